#include "installer/Install.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "archive/Bundled.h"
#include "pack/Components.h"
#include "platform/Handle.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"

std::optional<TClient> FindClient() {
  TRegistry Registry(HKEY_CURRENT_USER);
  // Read access only: a key the user may read but not write still counts as installed.
  if (!Registry.OpenKeyReadOnly("\\Software\\Velbrin\\Larkpost")) return std::nullopt;
  TClient Client;
  Client.ExePath = Registry.ReadString("EXE path");
  Client.Dir = ExtractFilePath(Client.ExePath);
  if (Client.Dir.empty()) return std::nullopt;
  return Client;
}

std::string InstallerPath() { return ExpandFileName(ModuleFileName()); }

std::unique_ptr<TZeroArchive> OpenCatalogue(const std::string& Installer, TZeroReporter Report) {
  // A bundle installs the pack it carries, always: a LNGPACK.PCK beside it may be anything that
  // landed in the same Downloads folder, and the bundle's signature says nothing about it. The
  // installer alone reads the pack beside it; without one, Open says it is missing.
  const std::optional<TPackBounds> Carried = BundledPack(Installer);
  // A damaged download installs nothing, not even the members before the damage.
  if (Carried && Carried->Damaged) return nullptr;
  auto Archive = std::make_unique<TZeroArchive>(std::move(Report));
  if (Carried)
    Archive->Open(Installer, Carried->Offset, Carried->Size);
  else
    Archive->Open(ExtractFilePath(Installer) + "LNGPACK.PCK");
  return Archive;
}

bool HoldsAny(const TZeroArchive& Archive, std::span<const char* const> Names) {
  for (const char* Name : Names)
    if (Archive.Files.IndexOf(AnsiUpperCase(Name)) >= 0) return true;
  return false;
}

bool ClientRunning(const std::string& ExePath) {
  // The client holds its mutex while it runs. ERROR_ACCESS_DENIED means that the mutex exists
  // but belongs to a client running with higher rights than ours. The mutex is of its own
  // session: a client in another one (the user's, for a run as SYSTEM; another user's) is found
  // by its program.
  SetLastError(0);
  UniqueKernelHandle Mutex(CreateMutexA(nullptr, TRUE, "Larkpost"));
  const DWORD Error = GetLastError();
  return Error == ERROR_ALREADY_EXISTS || Error == ERROR_ACCESS_DENIED || ProgramRuns(ExePath);
}

static void AppendBackslash(std::string& Path) {
  if (Path.empty() || Path.back() != '\\') Path += '\\';
}

bool MakeRowFolder(const std::string& Dir, const TComponentDef& Row, std::string& Folder) {
  // One level at a time, results ignored by the run: the directory usually exists, and a missing
  // parent shows up as the failures that Extract reports.
  bool Refused = false;
  const auto CreateLevel = [&Refused](const std::string& Target) {
    if (!CreateDirectoryW(FilePathW(std::string(Target, 0, Target.size() - 1)).c_str(), nullptr) &&
        GetLastError() == ERROR_ACCESS_DENIED)
      Refused = true;
  };
  Folder = Dir;
  AppendBackslash(Folder);
  CreateLevel(Folder);
  Folder += Row.SubDir;
  AppendBackslash(Folder);
  CreateLevel(Folder);
  return Refused;
}

// One row: its directories, then its members. False when a member did not go in.
static bool InstallComponent(TZeroArchive& Archive, const std::string& Dir, const TComponentDef& Row) {
  std::string Target;
  MakeRowFolder(Dir, Row, Target);
  bool AllIn = true;
  for (int I = 0; I < Row.Count; ++I)
    if (!Archive.ExtractQueued(Row.Members[I], Target)) AllIn = false;
  return AllIn;
}

bool InstallComponents(TZeroArchive& Archive, const std::string& Dir,
                       const std::function<bool(int Row)>& Chosen) {
  // Every chosen component is tried, whatever failed before it.
  bool Complete = true;
  // A member's flush and move overlap with the write of the next one in its row. A row's box is
  // read only once the rows before it are in, their error boxes answered: one ticked while such
  // a box is open still counts.
  ForEachComponent(&TComponentDef::InstallOrder, [&](int Row) {
    if (!Archive.Settle()) Complete = false;
    if (Chosen(Row) && !InstallComponent(Archive, Dir, ComponentTable[Row])) Complete = false;
  });
  return Archive.Settle() && Complete;
}

bool InstallComponents(TZeroArchive& Archive, const std::string& Dir, std::span<const int> Rows) {
  const std::function<bool(int Row)> Chosen = [Rows](int Row) {
    return std::find(Rows.begin(), Rows.end(), Row) != Rows.end();
  };
  return InstallComponents(Archive, Dir, Chosen);
}

void HandOver(const std::string& ExePath, const std::string& Installer, const std::string& Pack,
              bool Complete) {
  std::string Parameters;
  if (Complete) {
    // A pack carried inside the installer goes with it, through the client's DELETE. One beside
    // it is the very pack that the catalogue opened as "LNGPACK.PCK": the file system ignores
    // letter case, and this spelling stays as it always was.
    if (Pack != Installer) DeleteFileW(FilePathW(ExtractFilePath(Installer) + "LngPack.PCK").c_str());
    // Word for word what the mail client looks for, three asterisks and all.
    Parameters = "DELETE \"***" + Installer + "\"";
  }
  // Without parameters the client is not asked to remove the installer, which stays with the pack.
  const std::wstring Params = Widen(Parameters);
  ShellExecuteW(nullptr, L"open", ShellPathW(ExePath).c_str(), Params.empty() ? nullptr : Params.c_str(), L"",
                SW_SHOW);
}
