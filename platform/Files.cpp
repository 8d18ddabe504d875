#include "platform/Files.h"

#include <winternl.h>

#include <algorithm>
#include <vector>

#include "pack/NewFileNames.h"
#include "platform/SysUtils.h"

bool FileIdOf(HANDLE File, TFileId& Id) {
  BY_HANDLE_FILE_INFORMATION Info;
  if (!GetFileInformationByHandle(File, &Info)) return false;
  Id = {Info.dwVolumeSerialNumber, Info.nFileIndexHigh, Info.nFileIndexLow};
  return true;
}

TFileStamp StampOf(HANDLE File) {
  FILE_BASIC_INFO Basic;
  if (!GetFileInformationByHandleEx(File, FileBasicInfo, &Basic, sizeof Basic)) return {};
  return {Basic.LastWriteTime.QuadPart, Basic.ChangeTime.QuadPart};
}

// Documented for drivers (ZwQueryFullAttributesFile); no user-mode header declares it.
extern "C" NTSTATUS NTAPI NtQueryFullAttributesFile(POBJECT_ATTRIBUTES Attributes,
                                                    PFILE_NETWORK_OPEN_INFORMATION Information);

bool StampAt(const std::string& Path, TFileStamp& Stamp, DWORD& Attributes) {
  // The system's own name for the path: "\??\C:\...", "\??\UNC\server\share\...".
  std::wstring Name = Widen(ExpandFileName(Path));
  if (Name.rfind(L"\\\\?\\", 0) == 0)
    Name.erase(0, 4);
  else if (Name.rfind(L"\\\\", 0) == 0)
    Name.replace(0, 2, L"UNC\\");
  Name.insert(0, L"\\??\\");
  if (Name.size() * sizeof(wchar_t) > 0xfffe) return false;
  UNICODE_STRING Unicode{static_cast<USHORT>(Name.size() * sizeof(wchar_t)),
                         static_cast<USHORT>(Name.size() * sizeof(wchar_t)), Name.data()};
  OBJECT_ATTRIBUTES Object;
  InitializeObjectAttributes(&Object, &Unicode, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  FILE_NETWORK_OPEN_INFORMATION Information;
  if (NtQueryFullAttributesFile(&Object, &Information) < 0) return false;
  Stamp = {Information.LastWriteTime.QuadPart, Information.ChangeTime.QuadPart};
  Attributes = Information.FileAttributes;
  return true;
}

bool FileIdOf(const std::string& Path, TFileId& Id) {
  // Asking for the attributes alone conflicts with no other program's sharing.
  const UniqueFile File(CreateFileW(FilePathW(Path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return File && FileIdOf(File.get(), Id);
}

std::wstring FinalPath(HANDLE File) {
  std::wstring Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Len = GetFinalPathNameByHandleW(File, Path.data(), static_cast<DWORD>(Path.size()), 0);
    if (Len == 0) return {};
    if (Len < Path.size()) {
      Path.resize(Len);
      return Path;
    }
    Path.resize(Len);  // the size needed, terminator included
  }
}

std::string PlainFinalPath(HANDLE File) {
  const std::wstring Final = FinalPath(File);
  if (Final.rfind(L"\\\\?\\UNC\\", 0) == 0) return Narrow(L"\\\\" + Final.substr(8));
  if (Final.rfind(L"\\\\?\\", 0) == 0) return Narrow(Final.substr(4));
  return Narrow(Final);
}

std::string FinalFolderPath(const std::string& Folder) {
  const UniqueFile Handle(CreateFileW(FilePathW(Folder).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  std::string Final = Handle ? PlainFinalPath(Handle.get()) : std::string();
  if (!Final.empty() && !Final.ends_with('\\')) Final += '\\';
  return Final;
}

std::string TempFolder() {
  std::wstring Temp(MAX_PATH + 1, L'\0');
  Temp.resize(GetTempPathW(static_cast<DWORD>(Temp.size()), Temp.data()));
  return Narrow(Temp);
}

namespace {

constexpr int Choices = 10;
constexpr FILE_DISPOSITION_INFO Remove{TRUE};

// An ending of no known kind: a wildcard such as *.LNG does not find it, not even through its
// short 8.3 name (NAME~1.~LN).
std::string EndingOf(int Choice) {
  return (Choice == 0 ? "" : "." + std::to_string(Choice)) + std::string(NewFileEnding);
}

// Target, its name cut where the name and Room more units would be longer than a name may be
// (255 UTF-16 units), never inside a pair of surrogates. Names cut alike share a new file's
// name, and then the next choice serves, as for any name in use.
std::string StemOf(const std::string& Target, size_t Room) {
  constexpr size_t MaxName = 255;
  const size_t NameAt = Target.find_last_of("\\/:") + 1;
  std::wstring Name = Widen(Target.substr(NameAt));
  if (Name.size() + Room <= MaxName) return Target;
  Name.resize(MaxName - Room);
  if (IS_HIGH_SURROGATE(Name.back())) Name.pop_back();
  return Target.substr(0, NameAt) + Narrow(Name);
}

// CREATE_NEW makes the file or fails: it never opens what stands at the name, a link included.
HANDLE CreateNew(const std::wstring& Path) {
  return CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The folder that holds Path, opened to ask where it really is.
HANDLE OpenFolderOf(const std::wstring& Path) {
  wchar_t* Name = nullptr;
  std::wstring Full(32768, L'\0');
  const DWORD Len = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), &Name);
  if (Len == 0 || Len >= Full.size() || !Name) return INVALID_HANDLE_VALUE;
  Full.resize(Name - Full.data());
  return CreateFileW(Full.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Removes what a killed run left at Path, found by the handle opened on the name itself, so that
// nothing can be swapped in between the look and the removal. Only a plain file that has Path as
// its one name goes: a link, a junction, a hard link or a folder is left alone.
bool RemoveLeftover(const std::wstring& Path) {
  const UniqueFile File(CreateFileW(Path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!File || !PlainFileAlone(File.get(), Path)) return false;
  // Read-only refuses removal; hidden and system go too, as a backup or sync program may set them.
  FILE_BASIC_INFO Plain{};  // times of 0 stay as they are
  Plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(File.get(), FileBasicInfo, &Plain, sizeof Plain) &&
         SetFileInformationByHandle(File.get(), FileDispositionInfo, const_cast<FILE_DISPOSITION_INFO*>(&Remove),
                                    sizeof Remove);
}

// Removes what killed runs left at Target's new-file names other than the choice Used, each by
// RemoveLeftover. One search of the folder finds them, for what the longest ending leaves of
// Target, which every one begins with: where names are matched without regard to letter case by
// reading the folder (Wine), a look at each name would cost a read of the folder apiece.
void TakeBackLeftovers(const std::string& Target, int Used) {
  WIN32_FIND_DATAW Found;
  const UniqueFind Find(FindFirstFileExW(FilePathW(StemOf(Target, EndingOf(Choices - 1).size()) + "*").c_str(),
                                         FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0));
  if (!Find) return;
  std::vector<std::wstring> Others;  // the other names, once, not for every name found
  for (int Choice = 0; Choice < Choices; ++Choice)
    if (Choice != Used) Others.push_back(FilePathW(NewFilePath(Target, Choice)));
  do {
    for (const std::wstring& Path : Others)
      if (CompareStringOrdinal(Found.cFileName, -1, Path.c_str() + Path.find_last_of(L"\\/:") + 1, -1, TRUE) ==
          CSTR_EQUAL)
        RemoveLeftover(Path);
  } while (FindNextFileW(Find.get(), &Found));
}

// Whether CREATE_NEW failed for what stands at the name (a file, a link, a file being removed
// that someone still holds) rather than for the folder.
bool NameTaken(DWORD Error) {
  return Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS || Error == ERROR_ACCESS_DENIED ||
         Error == ERROR_SHARING_VIOLATION;
}

// Whether a refused move may succeed a little later: another program holds one of the files.
// A folder or a read-only file in the way refuses the same, however long one waits.
bool MayBeHeld(DWORD Error, const std::string& To) {
  if (Error == ERROR_SHARING_VIOLATION || Error == ERROR_LOCK_VIOLATION) return true;
  if (Error != ERROR_ACCESS_DENIED) return false;
  const DWORD Attributes = GetFileAttributesW(FilePathW(To).c_str());
  return Attributes == INVALID_FILE_ATTRIBUTES ||
         !(Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// Gives the open file the name To (a path as the file calls take it), replacing what is there.
// Through the handle rather than by the new file's name: nothing can take that name's place
// between closing the file and moving it.
bool RenameTo(HANDLE File, const std::wstring& Name, bool Replace) {
  std::vector<char> Buffer(sizeof(FILE_RENAME_INFO) + Name.size() * sizeof(wchar_t));
  auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
  Info->ReplaceIfExists = Replace;
  Info->RootDirectory = nullptr;
  Info->FileNameLength = static_cast<DWORD>(Name.size() * sizeof(wchar_t));
  std::copy(Name.begin(), Name.end(), Info->FileName);
  return SetFileInformationByHandle(File, FileRenameInfo, Info, static_cast<DWORD>(Buffer.size())) != 0;
}

// Step (true once done, else GetLastError() says why), tried again for about a second while
// another program may still hold the file at To for a moment, as a scanner or an indexer does.
template <typename TStep>
bool Patiently(const std::string& To, DWORD& Error, TStep Step) {
  static constexpr DWORD Waits[] = {50, 100, 200, 250, 400, 0};  // about a second in all
  for (const DWORD Wait : Waits) {
    if (Step()) return true;
    Error = GetLastError();
    if (!Wait || !MayBeHeld(Error, To)) break;
    Sleep(Wait);
  }
  return false;
}

// Gives File the name To, as RenameTo, while another program may still hold a file for a moment.
bool RenamePatiently(HANDLE File, const std::string& To, bool Replace, DWORD& Error) {
  const std::wstring Name = FilePathW(To);
  return Patiently(To, Error, [&] { return RenameTo(File, Name, Replace); });
}

// The file at Target, opened to be moved aside: the name itself, a link included, as the move
// into place would replace it. None, with no error, where nothing stands there.
UniqueFile OpenToKeep(const std::string& Target, DWORD& Error) {
  Error = ERROR_SUCCESS;
  // Waited for as the move that replaces a file waits: a program that holds it without sharing its
  // removal lets it go in a moment.
  UniqueFile File;
  const std::wstring Name = FilePathW(Target);
  Patiently(Target, Error, [&] {
    File.reset(CreateFileW(Name.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return File || GetLastError() == ERROR_FILE_NOT_FOUND;
  });
  // The attributes alone: GetFileInformationByHandle asks the volume too, which under Wine costs
  // more than the move itself.
  FILE_BASIC_INFO Info;
  if (!File) {
    // Nothing stands there (no error), or it could not be opened (Error).
  } else if (!GetFileInformationByHandleEx(File.get(), FileBasicInfo, &Info, sizeof Info)) {
    Error = GetLastError();
    File.reset();
  } else if (Info.FileAttributes & FILE_ATTRIBUTE_READONLY) {
    Error = ERROR_ACCESS_DENIED;
    File.reset();
  }
  return File;
}

}  // namespace

std::string NewFilePath(const std::string& Target, int Choice) {
  const std::string Ending = EndingOf(Choice);
  return StemOf(Target, Ending.size()) + Ending;
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself on Windows; Wine 8 follows a link even so,
// which the final path shows: it is not the name's.
bool PlainFileAlone(HANDLE File, const std::wstring& Path) {
  BY_HANDLE_FILE_INFORMATION Info;
  if (!GetFileInformationByHandle(File, &Info)) return false;
  if ((Info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      Info.nNumberOfLinks != 1)
    return false;
  // Where the name is: its folder's final path, and the name in it.
  const UniqueFile Folder(OpenFolderOf(Path));
  std::wstring Expected = Folder ? FinalPath(Folder.get()) : L"";
  if (!Expected.empty() && Expected.back() != L'\\') Expected += L'\\';
  Expected += Path.substr(Path.find_last_of(L"\\/:") + 1);
  const std::wstring Final = FinalPath(File);
  return !Final.empty() && CompareStringOrdinal(Final.c_str(), -1, Expected.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TNewFileHandle::TNewFileHandle(const std::string& ATarget) : Target(ATarget) {
  for (Choice = 0; Choice < Choices; ++Choice) {
    Path_ = NewFilePath(Target, Choice);
    const std::wstring Name = FilePathW(Path_);
    File.reset(CreateNew(Name));
    if (!File) Error_ = GetLastError();
    if (!File && NameTaken(Error_) && RemoveLeftover(Name)) {
      File.reset(CreateNew(Name));
      if (!File) Error_ = GetLastError();
    }
    if (File || !NameTaken(Error_)) break;
  }
}

bool TNewFileHandle::Flush() {
  if (File && FlushFileBuffers(File.get())) return true;
  Error_ = File ? GetLastError() : Error_;
  return false;
}

bool TNewFileHandle::MoveIntoPlace(const std::string& KeepAs) {
  if (!File) return false;
  // The previous file is held from its move aside on, so that it goes back as the very file it was.
  UniqueFile Previous;
  if (!KeepAs.empty()) {
    Previous = OpenToKeep(Target, Error_);
    if (Error_ != ERROR_SUCCESS || (Previous && !RenamePatiently(Previous.get(), KeepAs, false, Error_))) {
      Discard();
      return false;
    }
  }
  // MOVEFILE_WRITE_THROUGH has no counterpart here: it waits only for a move that copies,
  // across volumes, and this one never leaves its folder.
  if (RenamePatiently(File.get(), Target, true, Error_)) {
    // Taken through the handle that made it: no one else can have written the file meanwhile.
    // Where the system stamps the close as well, the stamp merely fails to match later, and the
    // file is then read whole to be known.
    Placed_ = StampOf(File.get());
    File.reset();
    // A killed run may have had to take another of the target's new-file names.
    TakeBackLeftovers(Target, Choice);
    return true;
  }
  // Should even this fail, the previous file stays where it was kept, which the caller knows of.
  DWORD Ignored = ERROR_SUCCESS;
  if (Previous) RenamePatiently(Previous.get(), Target, false, Ignored);
  Discard();
  return false;
}

void TNewFileHandle::Discard() {
  if (!File) return;
  // Through the handle: the file this run made, whatever its name leads to by now. Should the
  // system refuse, the file stays behind as a killed run's would, and the next run removes it.
  SetFileInformationByHandle(File.get(), FileDispositionInfo, const_cast<FILE_DISPOSITION_INFO*>(&Remove),
                             sizeof Remove);
  File.reset();
}
