#include "platform/Files.h"

#include "platform/Handle.h"
#include "platform/SysUtils.h"

bool FileIdOf(HANDLE File, TFileId& Id) {
  BY_HANDLE_FILE_INFORMATION Info;
  if (!GetFileInformationByHandle(File, &Info)) return false;
  Id = {Info.dwVolumeSerialNumber, Info.nFileIndexHigh, Info.nFileIndexLow};
  return true;
}

bool FileIdOf(const std::string& Path, TFileId& Id) {
  // Asking for the attributes alone conflicts with no other program's sharing.
  const UniqueFile File(CreateFileW(FilePathW(Path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return File && FileIdOf(File.get(), Id);
}

// Whether a refused move may succeed a little later: another program holds one of the files.
// A folder or a read-only file in the way refuses the same, however long one waits.
static bool MayBeHeld(DWORD Error, const std::string& To) {
  if (Error == ERROR_SHARING_VIOLATION || Error == ERROR_LOCK_VIOLATION) return true;
  if (Error != ERROR_ACCESS_DENIED) return false;
  const DWORD Attributes = GetFileAttributesW(FilePathW(To).c_str());
  return Attributes == INVALID_FILE_ATTRIBUTES ||
         !(Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

bool MoveIntoPlace(const std::string& From, const std::string& To) {
  // MoveFileExW rather than ReplaceFileW: ReplaceFileW keeps the old file's attributes and
  // security, which an installed file need not keep (it takes its folder's, as a newly written
  // file does), and some of its failures leave the replaced file gone. A move that fails leaves
  // both files as they were.
  const std::wstring Source = FilePathW(From), Target = FilePathW(To);
  static constexpr DWORD Waits[] = {50, 100, 200, 250, 400};  // about a second in all
  for (const DWORD Wait : Waits) {
    if (MoveFileExW(Source.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    if (!MayBeHeld(GetLastError(), To)) return false;
    Sleep(Wait);
  }
  return MoveFileExW(Source.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
