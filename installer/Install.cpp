#include "installer/Install.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <memory>

#include "archive/Bundled.h"
#include "fileio/NewFile.h"
#include "pack/Components.h"
#include "pack/Record.h"
#include "platform/Background.h"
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

bool MakeRowFolder(const std::string& Dir, const TComponentDef& Row, std::string& Folder, bool* Made,
                   bool* MadeTop) {
  // One level at a time, results ignored by the run: the directory usually exists, and a missing
  // parent shows up as the failures that Extract reports.
  bool Refused = false;
  const auto CreateLevel = [&Refused](const std::string& Target) {
    if (CreateDirectoryW(FilePathW(std::string(Target, 0, Target.size() - 1)).c_str(), nullptr)) return true;
    if (GetLastError() == ERROR_ACCESS_DENIED) Refused = true;
    return false;
  };
  std::string Top = Dir;
  AppendBackslash(Top);
  const bool MadeDir = CreateLevel(Top);
  if (MadeTop) *MadeTop = MadeDir;
  Folder = RowFolder(Dir, Row);
  const bool MadeSubDir = *Row.SubDir && CreateLevel(Folder);
  if (Made) *Made = MadeSubDir;
  return Refused;
}

// The most a record may be: some thousand times what the component table's files take.
static constexpr int32_t MaxRecordBytes = 1 << 20;

TRecordState ReadRecord(const std::string& Dir, TRecord& Record) {
  TDosStream File(Dir + RecordFolder + RecordFileName, omReadShared, false);
  if (File.ErrorCode != TDosStream::errNone)
    return File.OSError == ERROR_FILE_NOT_FOUND || File.OSError == ERROR_PATH_NOT_FOUND ? TRecordState::None
                                                                                         : TRecordState::Damaged;
  const int32_t Size = File.Size();
  std::string Bytes(static_cast<size_t>(std::clamp(Size, 0, MaxRecordBytes)), '\0');
  if (Size < 0 || Size > MaxRecordBytes || File.Read(Bytes.data(), Size) != Size) return TRecordState::Damaged;
  std::optional<TRecord> Read = ParseRecord(Bytes);
  if (!Read) return TRecordState::Damaged;
  Record = std::move(*Read);
  return TRecordState::Read;
}

namespace {

// A folder in a member's way is not replaced, so not kept either: the member fails.
bool PlainFileThere(const std::string& Path) {
  const DWORD Attributes = GetFileAttributesW(FilePathW(Path).c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint32_t MakeRecordFolder(const std::string& Dir) {
  const std::string Folder = Dir + RecordFolder;
  if (CreateDirectoryW(FilePathW(Folder.substr(0, Folder.size() - 1)).c_str(), nullptr)) return ERROR_SUCCESS;
  const DWORD Error = GetLastError();
  return Error == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : Error;
}

// The record of one run, kept as the run goes, in the record folder of the client's folder.
//
// A file that stands where a member goes, and that no earlier run put there, is moved into the
// record folder, never copied, at the member's move into place. Before that move the record is
// written with the member's entry: its sums and the kept name. So whatever moment a kill
// chooses, the previous file is at its place, or kept under the name that the record on the
// disk already gives:
//   killed before the record is written  the previous file in place, the record without it
//   after the record, before the move    the previous file in place, no kept file: the next run
//                                        keeps it then, and an uninstall finds the file changed
//                                        and leaves it, the previous file that it is
//   after the move aside, before the     no file in place, the kept one there: an uninstall
//   move in                              moves it back
//   after the move in                    as recorded
// A member written anew over a file that an earlier run put there and that has a kept file is
// recorded first with both its sums, the former and the new, since a kill leaves either; the
// record at the end keeps the new alone. Every other member (a new file, or one over the runs'
// own without a kept file) costs no write of the record until the end of the run: killed before,
// such a file stays unrecorded, in place, and nothing the client had is lost.
class TRecording {
public:
  TRecording(TZeroArchive& Archive, std::string Dir, bool Machine)
      : Archive(Archive), Dir(std::move(Dir)), Folder(this->Dir + RecordFolder), Told(Archive.OnWritten) {
    // A damaged record is replaced by this run's: the files it kept stay in the folder, and a
    // name of theirs is never taken for another (the move aside replaces nothing).
    if (ReadRecord(this->Dir, Record) != TRecordState::Read) Record = TRecord();
    Had = !Record.Files.empty();
    Record.Machine = Machine;
    Archive.OnWhole = [this](const std::string& Path, int64_t Size, uint32_t Crc, TZeroArchive::TPlacing& Placing,
                             uint32_t& Error) { return Whole(Path, Size, Crc, Placing, Error); };
    Archive.OnWritten = [this](const std::string& Path, const TFileStamp& Stamp) {
      Written(Path, Stamp);
      if (Told) Told(Path, Stamp);
    };
  }
  ~TRecording() {
    Archive.OnWhole = nullptr;
    Archive.OnWritten = std::move(Told);
  }
  TRecording(const TRecording&) = delete;
  TRecording& operator=(const TRecording&) = delete;

  void FolderMade(const TComponentDef& Row) {
    if (std::find(Record.Folders.begin(), Record.Folders.end(), Row.SubDir) == Record.Folders.end())
      Record.Folders.emplace_back(Row.SubDir);
  }

  // Once the members are settled: the record as the run leaves it, and the uninstaller. False,
  // reported, where either could not be written.
  bool Finish();

private:
  struct TTouched {
    std::string Path;
    bool New;               // no earlier run recorded it
    TRecordedFile Before;   // else its entry before this run
    bool In = false;        // the member is in place
  };

  TRecordedFile* Entry(const std::string& Path) {
    const auto It = std::find_if(Record.Files.begin(), Record.Files.end(),
                                 [&](const TRecordedFile& F) { return F.Path == Path; });
    return It == Record.Files.end() ? nullptr : &*It;
  }
  bool Whole(const std::string& Path, int64_t Size, uint32_t Crc, TZeroArchive::TPlacing& Placing, uint32_t& Error);
  void Written(const std::string& Path, const TFileStamp& Stamp);
  // Puts the entries of the members that did not go in back as they were.
  void Undo(const TTouched& T);

  TZeroArchive& Archive;
  const std::string Dir, Folder;
  std::function<void(const std::string& Path, const TFileStamp& Stamp)> Told;  // the caller's own OnWritten
  TRecord Record;
  bool Had = false;    // an earlier run's record names files
  bool Saved = false;  // this run has written the record before a move: the end must write it again
  // Where those writes run, and how the last one ended. Shared with the moves that wait for
  // them, which may outlast this where an exception ends the run.
  struct TRecordWrites {
    TBackground Disk;
    uint32_t Result = ERROR_SUCCESS;
  };
  std::shared_ptr<TRecordWrites> RecordDisk = std::make_shared<TRecordWrites>();
  std::vector<TTouched> Touched;
};

bool TRecording::Whole(const std::string& Path, int64_t Size, uint32_t Crc, TZeroArchive::TPlacing& Placing,
                       uint32_t& Error) {
  if (Path.compare(0, Dir.size(), Dir) != 0) return true;  // not below the client's folder: not ours to record
  const std::string Relative = Path.substr(Dir.size());
  TRecordedFile* Known = Entry(Relative);
  bool Keep = false;
  if (!Known) {
    Touched.push_back({Relative, true, {}});
    Keep = PlainFileThere(Path);
    Record.Files.push_back({Relative, Size, Crc, Keep ? KeptFileName(Relative) : std::string()});
    Known = &Record.Files.back();
  } else {
    Touched.push_back({Relative, false, *Known});
    // Kept by name, but never moved aside (a run killed, or a move that failed and went back):
    // what stands there is still the previous file.
    Keep = !Known->Kept.empty() && !PathExists(Folder + Known->Kept);
    if (!Known->Kept.empty() && !Keep) {
      Known->FormerSize = Known->Size;
      Known->FormerCrc = Known->Crc;
    }
    Known->Size = Size;
    Known->Crc = Crc;
    Known->Written = Known->Changed = 0;  // the stamp of the file this one replaces
  }
  if (Known->Kept.empty()) return true;
  if (Keep && PathExists(Folder + Known->Kept)) {
    // A file the record does not know of: never taken for this one's previous. Nothing was
    // moved: the entry goes back to what it was, or goes.
    Error = ERROR_ALREADY_EXISTS;
    if (Touched.back().New)
      Record.Files.pop_back();
    else
      *Known = Touched.back().Before;
    Touched.pop_back();
    return false;
  }
  if (Keep) Placing.KeepAs = Folder + Known->Kept;
  // The record as it stands now, written while the member's bytes are flushed, and on the disk
  // before the move, which waits for it: its flush overlaps with the member's rather than coming
  // after it. Should it fail, the member does not go in, and the end of the run puts its entry
  // back. One result serves every write: the next member's write starts only once this move is
  // settled.
  RecordDisk->Disk.Start([Writes = RecordDisk.get(), Dir = Dir, Path = Folder + RecordFileName,
                          Bytes = FormatRecord(Record)] {
    Writes->Result = MakeRecordFolder(Dir);
    if (Writes->Result == ERROR_SUCCESS) Writes->Result = WriteNewFile(Path, Bytes);
  });
  Placing.First = [Writes = RecordDisk] {
    Writes->Disk.Wait();
    return Writes->Result;
  };
  Saved = true;
  return true;
}

void TRecording::Written(const std::string& Path, const TFileStamp& Stamp) {
  for (TTouched& T : Touched)
    if (Dir + T.Path == Path) {
      T.In = true;
      if (TRecordedFile* Known = Entry(T.Path)) {
        Known->FormerSize = -1;
        Known->Written = Stamp.Written;
        Known->Changed = Stamp.Changed;
      }
    }
}

void TRecording::Undo(const TTouched& T) {
  TRecordedFile* Known = Entry(T.Path);
  if (!Known) return;
  if (!T.New)
    *Known = T.Before;
  else if (Known->Kept.empty() || !PathExists(Folder + Known->Kept))  // a kept file that went nowhere stays recorded
    Record.Files.erase(Record.Files.begin() + (Known - Record.Files.data()));
}

bool TRecording::Finish() {
  for (const TTouched& T : Touched)
    if (!T.In) Undo(T);
  for (const TComponentDef& Row : ComponentTable)
    for (int M = 0; M < Row.Count; ++M)
      if (std::any_of(Touched.begin(), Touched.end(),
                      [&](const TTouched& T) { return T.In && T.Path == std::string(Row.SubDir) + Row.Members[M]; }) &&
          std::find(Record.Components.begin(), Record.Components.end(), Row.Key) == Record.Components.end())
        Record.Components.emplace_back(Row.Key);
  RecordDisk->Disk.Wait();  // the last write before a move: this one must come after it
  if (Record.Files.empty() && !Had && !Saved) return true;  // nothing went in, and nothing was there
  // The record first: it is what an uninstall needs to give back the kept files, and it takes
  // little room where the disk is full. Each failure is reported; the uninstaller comes again
  // with the next run.
  const std::string Uninstaller = Folder + UninstallerFileName, Image = BareProgram(THeldFile(InstallerPath()));
  bool Written = true;
  const auto Write = [&](const std::string& Path, const std::string& Bytes) {
    uint32_t Error = MakeRecordFolder(Dir);
    if (Error == ERROR_SUCCESS) Error = Bytes.empty() ? ERROR_FILE_CORRUPT : WriteNewFile(Path, Bytes);
    if (Error == ERROR_SUCCESS) return;
    Archive.Reporter()("Error writing file " + Path, Error);
    Written = false;
  };
  Write(Folder + RecordFileName, FormatRecord(Record));
  Write(Uninstaller, Image);
  return Written;
}

// One row: its directories, then its members. False when a member did not go in.
bool InstallComponent(TZeroArchive& Archive, const std::string& Dir, const TComponentDef& Row, TRecording& Recording) {
  std::string Target;
  bool Made = false;
  MakeRowFolder(Dir, Row, Target, &Made);
  if (Made) Recording.FolderMade(Row);
  bool AllIn = true;
  for (int I = 0; I < Row.Count; ++I)
    if (!Archive.ExtractQueued(Row.Members[I], Target)) AllIn = false;
  return AllIn;
}

}  // namespace

bool InstallComponents(TZeroArchive& Archive, const std::string& Dir,
                       const std::function<bool(int Row)>& Chosen, bool Machine) {
  std::string Client = Dir;
  AppendBackslash(Client);
  TRecording Recording(Archive, Client, Machine);
  // Every chosen component is tried, whatever failed before it.
  bool Complete = true;
  // A member's flush and move overlap with the write of the next one in its row. A row's box is
  // read only once the rows before it are in, their error boxes answered: one ticked while such
  // a box is open still counts.
  ForEachComponent(&TComponentDef::InstallOrder, [&](int Row) {
    if (!Archive.Settle()) Complete = false;
    if (Chosen(Row) && !InstallComponent(Archive, Client, ComponentTable[Row], Recording)) Complete = false;
  });
  if (!Archive.Settle()) Complete = false;
  return Recording.Finish() && Complete;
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

bool InstallComponents(TZeroArchive& Archive, const std::string& Dir, std::span<const int> Rows, bool Machine) {
  const std::function<bool(int Row)> Chosen = [Rows](int Row) {
    return std::find(Rows.begin(), Rows.end(), Row) != Rows.end();
  };
  return InstallComponents(Archive, Dir, Chosen, Machine);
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
