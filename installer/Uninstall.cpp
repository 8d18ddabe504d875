#include "installer/Uninstall.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "fileio/NewFile.h"
#include "installer/Entry.h"
#include "installer/ExitCodes.h"
#include "installer/Install.h"
#include "installer/Rights.h"
#include "installer/Texts.h"
#include "installer/Worker.h"
#include "pack/Components.h"
#include "pack/Crc32.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Handle.h"
#include "platform/MessageBox.h"
#include "platform/SysUtils.h"

namespace {

// Where earlier uninstalls left their running uninstallers, in the temporary folder.
constexpr char RemovedPrefix[] = "LngPack-removed-";
constexpr char RemovedEnding[] = ".exe";

std::string RecordPath(const std::string& Dir) { return Dir + RecordFolder + RecordFileName; }

bool Below(const std::string& Final, const std::string& Root) {
  return !Root.empty() && Final.size() > Root.size() && SameText(Final.substr(0, Root.size()), Root);
}

std::string Reason(DWORD Error) { return "error " + std::to_string(Error) + ": " + SysErrorMessage(Error); }

// Whether Folder is below Root, where the client's folder really is (every file the uninstall
// touches must be below it, whatever a link in the folder leads to); a missing one is, for
// nothing can be led elsewhere through it.
bool InsideRoot(const std::string& Folder, const std::string& Root) {
  const std::string Final = FinalFolderPath(Folder);
  if (Final.empty()) return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
  return Below(Final, Root);
}

// What stands at a recorded file's place.
enum TFound { fnOurs, fnOther, fnMissing, fnUnreadable };

// The file at Path, opened so that nobody may write it while it is looked at, and never through a
// link; Ours when it is a plain file with the size and CRC-32 that a run put there. Handle may
// remove it where Removable; else it is opened for reading alone, as a user may open a file that
// only a worker may remove.
TFound Look(const std::string& Path, const TRecordedFile& File, std::string& Buffer, UniqueFile& Handle,
            DWORD& Error, bool Removable = true) {
  Handle.reset(CreateFileW(FilePathW(Path).c_str(), GENERIC_READ | (Removable ? DELETE : 0), FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!Handle) {
    Error = GetLastError();
    return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? fnMissing : fnUnreadable;
  }
  // Not written since the run put it there (a write changes both times, the size with it): its
  // bytes are the ones summed then. Asked by its name, which leads to the held file alone.
  TFileStamp Stamp;
  DWORD Attributes = 0;
  if (File.Written && StampAt(Path, Stamp, Attributes) &&
      !(Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
      Stamp == TFileStamp{File.Written, File.Changed})
    return fnOurs;
  // Not GetFileInformationByHandle: it asks for the volume as well, which costs as much as the
  // removal itself.
  FILE_BASIC_INFO Basic;
  FILE_STANDARD_INFO Standard;
  if (!GetFileInformationByHandleEx(Handle.get(), FileBasicInfo, &Basic, sizeof Basic)) {
    Error = GetLastError();
    return fnUnreadable;
  }
  if (Basic.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return fnOther;
  // Any other file is read, where its size may be the runs'.
  if (!GetFileInformationByHandleEx(Handle.get(), FileStandardInfo, &Standard, sizeof Standard)) {
    Error = GetLastError();
    return fnUnreadable;
  }
  const int64_t Size = Standard.EndOfFile.QuadPart;
  // A run killed before its move left what an earlier run put there: the runs' own too.
  const bool Former = File.FormerSize >= 0 && Size == File.FormerSize;
  if (Size != File.Size && !Former) return fnOther;
  uint32_t Crc = 0;
  if (Buffer.empty()) Buffer.resize(1 << 20);  // made at the first read: most files need none
  for (int64_t Left = Size; Left > 0;) {
    DWORD Read = 0;
    if (!ReadFile(Handle.get(), Buffer.data(), static_cast<DWORD>(std::min<int64_t>(Left, Buffer.size())), &Read,
                  nullptr) ||
        Read == 0) {
      Error = Read == 0 ? ERROR_HANDLE_EOF : GetLastError();
      return fnUnreadable;
    }
    Crc = Crc32(Crc, Buffer.data(), Read);
    Left -= Read;
  }
  return (Size == File.Size && Crc == File.Crc) || (Former && Crc == File.FormerCrc) ? fnOurs : fnOther;
}

bool RemoveByHandle(HANDLE File) {
  FILE_DISPOSITION_INFO Remove{TRUE};
  return SetFileInformationByHandle(File, FileDispositionInfo, &Remove, sizeof Remove) != 0;
}

enum TUndone { unDone, unChanged, unFailed };
// The outcome, and why where it is not done: a text, or else the system's error; OfKept: that
// error is the kept file's, not the installed one's.
struct TStep {
  TUndone Outcome;
  DWORD Error = ERROR_SUCCESS;
  const char* Why = nullptr;
  bool OfKept = false;
};

// One recorded file given back. Each case leaves the file whole, as installed or as before, and
// is found again as the same case or as done by another uninstall after a kill. Inside: the
// file's folder is still below the client's, not led elsewhere by a link; else what stands there
// is not the runs'.
TStep Undo(const std::string& Dir, const TRecordedFile& File, bool Inside, std::string& Buffer) {
  const std::string Target = Dir + File.Path;
  const std::string Kept = File.Kept.empty() ? "" : Dir + RecordFolder + File.Kept;
  const bool HasKept = !Kept.empty() && PathExists(Kept);
  UniqueFile Handle;
  DWORD Error = ERROR_SUCCESS;
  const TFound Found = Inside ? Look(Target, File, Buffer, Handle, Error) : fnOther;
  if (Found == fnUnreadable) return {unFailed, Error};
  // Its previous version is gone from where the run kept it: the installed file is all there is.
  if (Found == fnOurs && !File.Kept.empty() && !HasKept) return {unChanged, ERROR_FILE_NOT_FOUND, nullptr, true};
  if (Found == fnOurs && !HasKept) return RemoveByHandle(Handle.get()) ? TStep{unDone} : TStep{unFailed, GetLastError()};
  Handle.reset();
  if (Found == fnOther) {
    // Restored by an earlier uninstall that was cut off before it could rewrite the record.
    if (!File.Kept.empty() && !HasKept) return {unDone};
    if (HasKept && !DeleteFileW(FilePathW(Kept).c_str())) return {unFailed, GetLastError()};
    return {unChanged, 0, Text(txChangedSince)};
  }
  if (!HasKept) return {unDone};  // removed already
  // The kept version takes the installed file's place in one rename, or the empty place of one
  // deleted since.
  if (!MoveFileExW(FilePathW(Kept).c_str(), FilePathW(Target).c_str(), Found == fnOurs ? MOVEFILE_REPLACE_EXISTING : 0))
    return {unFailed, GetLastError()};
  return {unDone};
}

// The record rewritten with Files alone, as every file that may hold something is written.
// Returns the error that kept it as it was, or 0.
DWORD Rewrite(const std::string& Dir, TRecord Record, std::vector<TRecordedFile> Files) {
  Record.Files = std::move(Files);
  return WriteNewFile(RecordPath(Dir), FormatRecord(Record));
}

// The uninstaller at Path removed. While it runs (this process, or the waiting process that
// started this worker) Windows refuses to delete it but lets it be renamed on its volume: it is
// moved into the temporary folder, where the next start of this program removes it, and the next
// boot too where this process may ask for that. Returns the error that kept it, or 0.
DWORD RemoveUninstaller(const std::string& Path) {
  if (DeleteFileW(FilePathW(Path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  DWORD Error = GetLastError();
  if (Error != ERROR_ACCESS_DENIED && Error != ERROR_SHARING_VIOLATION) return Error;
  const std::string Temp = TempFolder();
  if (Temp.empty()) return Error;
  const std::string Stem = Temp + RemovedPrefix + std::to_string(GetCurrentProcessId()) + "-";
  for (int Choice = 0; Choice < 10; ++Choice) {
    const std::wstring To = FilePathW(Stem + std::to_string(Choice) + RemovedEnding);
    // No copy: the running file itself must leave the folder.
    if (MoveFileExW(FilePathW(Path).c_str(), To.c_str(), 0)) {
      if (RunsElevated()) MoveFileExW(To.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
      return ERROR_SUCCESS;
    }
    Error = GetLastError();
    if (Error != ERROR_ALREADY_EXISTS && Error != ERROR_FILE_EXISTS) return Error;
  }
  return Error;
}

// Once every file is given back: the folders the runs made (each a row's, one level below the
// client's folder) where nothing else is in them; then the record, so that an uninstall cut off
// from here on finds none and removes what is left of it (FinishUnrecorded); the uninstaller; the
// record's folder.
void RemoveRecordFolder(const std::string& Dir, const TRecord& Record, std::vector<TLeftFile>& Left) {
  // A link put in a folder's place since is not the runs' folder, and is left alone.
  for (const std::string& Folder : Record.Folders) {
    const std::wstring Path = FilePathW(Dir + Folder);
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      RemoveDirectoryW(Path.c_str());
  }
  const std::string Own = Dir + RecordFolder;
  if (!DeleteFileW(FilePathW(RecordPath(Dir)).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    Left.push_back({RecordPath(Dir), Reason(GetLastError()), true});
    return;
  }
  if (const DWORD Error = RemoveUninstaller(Own + UninstallerFileName))
    Left.push_back({Own + UninstallerFileName, Reason(Error), true});
  else if (!RemoveDirectoryW(FilePathW(Own).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    Left.push_back({Own, Reason(GetLastError()), GetLastError() != ERROR_DIR_NOT_EMPTY});
}

// What an uninstall cut off after its record went leaves: the uninstaller and its folder. True
// once the uninstaller is gone.
bool FinishUnrecorded(const std::string& Dir) {
  if (RemoveUninstaller(Dir + RecordFolder + UninstallerFileName) != ERROR_SUCCESS) return false;
  RemoveDirectoryW(FilePathW(Dir + RecordFolder).c_str());
  return true;
}

// What a worker that says it removed everything left, its word checked rather than taken: it
// removes the record's folder last, once every file is given back; and no file a run put there
// without a kept one may still be the runs' own. (One with a kept file may stay where the kept
// one was lost, as the worker's own box has told.)
std::vector<TLeftFile> LeftByWorker(const std::string& Dir, const TRecord& Record) {
  std::vector<TLeftFile> Left;
  std::string Buffer;
  for (const TRecordedFile& File : Record.Files) {
    UniqueFile Handle;
    DWORD Error = ERROR_SUCCESS;
    if (File.Kept.empty() && Look(Dir + File.Path, File, Buffer, Handle, Error, false) == fnOurs)
      Left.push_back({Dir + File.Path, Text(txStillThere), true});
  }
  if (PathExists(Dir + RecordFolder)) Left.push_back({Dir + RecordFolder, Text(txStillThere), true});
  return Left;
}

// The client's program in Dir: the one the registry names where it is there, else the one the
// client installs there.
std::string ClientProgram(const std::string& Dir) {
  try {
    if (const std::optional<TClient> Client = FindClient(); Client && SameText(Client->Dir, Dir)) return Client->ExePath;
  } catch (const std::exception&) {  // a value of another type names no program
  }
  return Dir + "Larkpost.exe";
}

// Whether this process may not write where the removal goes, as the install probes its folders.
bool NeedsRights(const std::string& Dir, const TRecord& Record) {
  std::vector<std::string> Folders = {Dir, Dir + RecordFolder};
  for (const TRecordedFile& File : Record.Files) {
    const std::string Folder = ExtractFilePath(Dir + File.Path);
    if (std::find(Folders.begin(), Folders.end(), Folder) == Folders.end()) Folders.push_back(Folder);
  }
  return std::any_of(Folders.begin(), Folders.end(),
                     [](const std::string& F) { return ProbeExistingFolder(F) == TFolderAccess::Denied; });
}

// The window's door: its boxes, with no window of their own.
class TBoxesDoor : public TUninstallDoor {
public:
  void Tell(const std::string& Message, bool Failure) override {
    MessageDlg(nullptr, Message, Failure ? mtError : mtInformation, mbOK);
  }
  bool Confirm(const std::string&, const TRecord& Record) override {
    return MessageDlg(nullptr, ConfirmationText(Record), mtInformation, mbOKCancel) == mrOk;
  }
  bool RetryClient() override { return MessageDlg(nullptr, Text(txUninstallRunning), mtError, mbOKCancel) == mrOk; }
  uint32_t ByWorker(const TWorkerCommand& Command) override {
    const TWorkerStart Worker = StartWorker(Command, nullptr);
    if (Worker.Error == ERROR_CANCELLED) return exitDeclined;
    if (Worker.Error != ERROR_SUCCESS) {
      Tell(Text(txUninstallNoRights), true);
      return exitNeedsRights;
    }
    return Worker.ExitCode;
  }
};

// The window's worker: its end box comes in front of the window that waits for it.
class TWorkerDoor : public TBoxesDoor {
public:
  void Tell(const std::string& Message, bool Failure) override {
    ShowMessageBox(nullptr, Message, Text(Failure ? txError : txInformation),
                   MB_OK | MB_SETFOREGROUND | (Failure ? MB_ICONERROR : MB_ICONINFORMATION));
  }
};

}  // namespace

std::optional<std::string> UninstallerDir() {
  const std::string Folder = ExtractFilePath(ExpandFileName(ModuleFileName()));
  const size_t Own = std::string(RecordFolder).size();
  if (Folder.size() <= Own || !SameText(Folder.substr(Folder.size() - Own), RecordFolder)) return std::nullopt;
  return Folder.substr(0, Folder.size() - Own);
}

std::string ConfirmationText(const TRecord& Record) {
  std::string Said = Text(txUninstallConfirm);
  for (const std::string& Key : Record.Components)
    if (const int Row = ComponentRow(Key); Row >= 0) {
      std::string Caption = BoxText(Row);
      Caption.erase(std::remove(Caption.begin(), Caption.end(), '&'), Caption.end());
      Said += "\r" + Caption;
    }
  return Said + Text(txUninstallProceed);
}

std::vector<TLeftFile> RemoveRecorded(const std::string& Dir, const TRecord& Record) {
  std::vector<TLeftFile> Left;
  std::vector<TRecordedFile> Failed;
  const std::string Root = FinalFolderPath(Dir);
  if (Root.empty()) return {{Dir, Reason(GetLastError()), true}};
  // Where each folder of the record really is, looked at once.
  std::vector<std::pair<std::string, bool>> Inside;
  std::string Buffer;  // the reads of every file
  for (const TRecordedFile& File : Record.Files) {
    const std::string Folder = ExtractFilePath(Dir + File.Path);
    auto Known = std::find_if(Inside.begin(), Inside.end(), [&](const auto& F) { return F.first == Folder; });
    if (Known == Inside.end())
      Known = Inside.insert(Inside.end(), {Folder, Folder == Dir || InsideRoot(Folder, Root)});
    const TStep Step = Undo(Dir, File, Known->second, Buffer);
    if (Step.Outcome != unDone)
      Left.push_back({Step.OfKept ? Dir + RecordFolder + File.Kept : Dir + File.Path,
                      Step.Why ? Step.Why : Reason(Step.Error), Step.Outcome == unFailed});
    if (Step.Outcome == unFailed) Failed.push_back(File);
  }
  if (Failed.empty())
    RemoveRecordFolder(Dir, Record, Left);
  else if (Failed.size() < Record.Files.size())
    if (const DWORD Error = Rewrite(Dir, Record, Failed)) Left.push_back({RecordPath(Dir), Reason(Error), true});
  return Left;
}

bool AnyFailed(const std::vector<TLeftFile>& Left) {
  return std::any_of(Left.begin(), Left.end(), [](const TLeftFile& L) { return L.Failed; });
}

std::string EndText(const std::vector<TLeftFile>& Left) {
  if (Left.empty()) return Text(txUninstalled);
  std::string Said = Text(txUninstallIncomplete);
  for (const TLeftFile& L : Left) Said += "\r" + L.Path + ": " + L.Reason;
  return Said;
}

uint32_t UninstallIn(const std::string& Dir, TUninstallDoor& Door) {
  TRecord Record;
  const TRecordState State = ReadRecord(Dir, Record);
  if (State != TRecordState::Read) {
    Door.Tell(Text(State == TRecordState::None ? txNotRecorded : txDamagedRecord), State == TRecordState::Damaged);
    return State == TRecordState::None ? exitNotInstalled : exitIncomplete;
  }
  // The record's folder goes too, also where this process was started in it, as a list of
  // programs may start it: Windows keeps a process's current folder from being removed.
  wchar_t System[MAX_PATH];
  if (GetSystemDirectoryW(System, MAX_PATH)) SetCurrentDirectoryW(System);
  const std::vector<TLeftFile> Left = RemoveRecorded(Dir, Record);
  Door.Tell(EndText(Left), !Left.empty());
  return AnyFailed(Left) ? exitIncomplete : exitComplete;
}

uint32_t Uninstall(TUninstallDoor& Door, const std::optional<std::string>& Dir) {
  if (!Dir) {
    Door.Tell(Text(txNotRecorded), false);
    return exitNotInstalled;
  }
  TRecord Record;
  const TRecordState State = ReadRecord(*Dir, Record);
  uint32_t Code = exitNotInstalled;
  const auto Remove = [&](bool Machine) {
    if (const uint32_t Error = RemoveUninstallEntry(Machine)) {
      // A machine-wide entry that a user's process may not remove: the files are gone, the entry
      // is what is left.
      Door.Tell(EndText({{std::string(Machine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\") + UninstallKey,
                          Reason(Error), true}}),
                true);
      Code = exitIncomplete;
    }
  };
  if (State == TRecordState::None) {
    Door.Tell(Text(txNotRecorded), false);
    // Where the entry says the pack was installed here, an uninstall was cut off after its record
    // went: what is left of it goes now, the entry last. Anything else in a folder of that name is
    // not this program's to remove.
    for (const bool Machine : {false, true})
      if (EntryNames(*Dir, Machine) && FinishUnrecorded(*Dir)) Remove(Machine);
    return Code;
  }
  if (State == TRecordState::Read) {
    if (!Door.Confirm(*Dir, Record)) return exitDeclined;
    const std::string Client = ClientProgram(*Dir);
    while (ClientRunning(Client))
      if (!Door.RetryClient()) return exitClientRunning;
  }
  // A damaged record is told by UninstallIn, which removes nothing.
  TWorkerCommand Removal;
  Removal.Dir = *Dir;
  Removal.Uninstall = true;
  Removal.Language = RunLanguage();  // the end box the window's worker shows speaks it too
  if (State == TRecordState::Read && !RunsElevated() && NeedsRights(*Dir, Record)) {
    Code = Door.ByWorker(Removal);
    if (Code == exitComplete)
      if (const std::vector<TLeftFile> Left = LeftByWorker(*Dir, Record); !Left.empty()) {
        Door.Tell(EndText(Left), true);
        Code = exitIncomplete;
      }
  } else {
    Code = UninstallIn(*Dir, Door);
  }
  // The entry goes with the last of what it names; so does the other hive's, where a run of the
  // other kind (a machine-wide deployment, a user's own run) wrote one for this folder too.
  if (Code == exitComplete) {
    Remove(Record.Machine);
    if (EntryNames(*Dir, !Record.Machine)) Remove(!Record.Machine);
  }
  return Code;
}

uint32_t UninstallWithBoxes(const std::optional<std::string>& Dir) {
  TBoxesDoor Door;
  return Uninstall(Door, Dir);
}

uint32_t RunUninstallWorker(const TWorkerCommand& Command) {
  TWorkerDoor Door;
  return UninstallIn(Command.Dir, Door);
}

bool SelectsRemoval(const char* CommandLine) {
  const std::string First = UpperCase(ParamStrOf(CommandLine, 1));
  return First == "/UNINSTALL" || First == "-UNINSTALL" ||
         (First == "/WORKER" && UpperCase(ParamStrOf(CommandLine, 3)) == "/UNINSTALL");
}

void SweepRemovedUninstallers() {
  const std::string Temp = TempFolder();
  if (Temp.empty()) return;
  WIN32_FIND_DATAW Found;
  const UniqueFind Find(FindFirstFileExW(FilePathW(Temp + RemovedPrefix + "*" + RemovedEnding).c_str(),
                                         FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0));
  if (!Find) return;
  // One that still runs refuses, and waits for the next start.
  do
    DeleteFileW(FilePathW(Temp + Narrow(Found.cFileName)).c_str());
  while (FindNextFileW(Find.get(), &Found));
}
