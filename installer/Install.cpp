#include "installer/Install.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "archive/Bundled.h"
#include "pack/Components.h"
#include "platform/Files.h"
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
  // The bundle is held from its check on: the bytes extracted are the bytes that passed it, even
  // where the running installer is renamed and another file put at its name.
  THeldFile Own(Installer);
  const std::optional<TPackBounds> Carried = BundledPack(Own);
  // A damaged download installs nothing, not even the members before the damage.
  if (Carried && Carried->Damaged) return nullptr;
  auto Archive = std::make_unique<TZeroArchive>(std::move(Report));
  if (Carried)
    Archive->Open(std::move(Own), Carried->Offset, Carried->Size);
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

// The folder of Row below Dir, ending with a backslash.
static std::string RowFolder(const std::string& Dir, const TComponentDef& Row) {
  std::string Folder = Dir;
  AppendBackslash(Folder);
  Folder += Row.SubDir;
  AppendBackslash(Folder);
  return Folder;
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
  std::string Top = Dir;
  AppendBackslash(Top);
  CreateLevel(Top);
  Folder = RowFolder(Dir, Row);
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

bool VerifyInstalled(const TZeroArchive& Archive, const std::string& Dir, std::span<const int> Rows,
                     const std::function<void(const std::string& Path)>& Missing) {
  bool AllIn = true;
  for (const int Row : Rows) {
    const TComponentDef& Def = ComponentTable[Row];
    const std::string Folder = RowFolder(Dir, Def);
    for (int I = 0; I < Def.Count; ++I)
      if (!Archive.InPlace(Def.Members[I], Folder)) {
        AllIn = false;
        if (Missing) Missing(Folder + FromAnsi(Def.Members[I]));
      }
  }
  return AllIn;
}

bool InstallComponents(TZeroArchive& Archive, const std::string& Dir, std::span<const int> Rows) {
  const std::function<bool(int Row)> Chosen = [Rows](int Row) {
    return std::find(Rows.begin(), Rows.end(), Row) != Rows.end();
  };
  return InstallComponents(Archive, Dir, Chosen);
}

// Removes the pack at Path when it is the very file the catalogue read (Read): whatever has been
// put at its name since is someone else's.
static void RemovePack(const std::string& Path, const TFileId& Read) {
  const UniqueFile File(CreateFileW(FilePathW(Path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  TFileId Id;
  FILE_DISPOSITION_INFO Remove{TRUE};
  if (File && FileIdOf(File.get(), Id) && Id == Read)
    SetFileInformationByHandle(File.get(), FileDispositionInfo, &Remove, sizeof Remove);
}

void HandOver(const std::string& ExePath, const std::string& Installer, TZeroArchive& Archive, bool Complete) {
  // No more is read of the pack: it is let go, so that it can be removed, or the user may have it.
  Archive.Close();
  std::string Parameters;
  if (Complete) {
    // A pack carried inside the installer goes with it, through the client's DELETE. One beside
    // it is the very pack that the catalogue opened as "LNGPACK.PCK": the file system ignores
    // letter case, and this spelling stays as it always was.
    if (Archive.ArchiveName != Installer)
      RemovePack(ExtractFilePath(Installer) + "LngPack.PCK", Archive.PackFile().Id());
    // Word for word what the mail client looks for, three asterisks and all.
    Parameters = "DELETE \"***" + Installer + "\"";
  }
  // Without parameters the client is not asked to remove the installer, which stays with the pack.
  const std::wstring Params = Widen(Parameters);
  ShellExecuteW(nullptr, L"open", ShellPathW(ExePath).c_str(), Params.empty() ? nullptr : Params.c_str(), L"",
                SW_SHOW);
}
