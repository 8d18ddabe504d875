#include "installer/Log.h"

#include <windows.h>

#include <vector>

#include "installer/Rights.h"
#include "installer/Worker.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace {

// Value in Width decimal digits, zeros in front.
std::string Digits(unsigned Value, int Width) {
  std::string S(static_cast<size_t>(Width), '0');
  for (int I = Width - 1; I >= 0 && Value > 0; --I, Value /= 10) S[static_cast<size_t>(I)] = static_cast<char>('0' + Value % 10);
  return S;
}

// 2027-01-31 17:05:09, with TimeMark between hours, minutes and seconds.
std::string DateAndTime(const SYSTEMTIME& T, char TimeMark) {
  return Digits(T.wYear, 4) + "-" + Digits(T.wMonth, 2) + "-" + Digits(T.wDay, 2) + " " + Digits(T.wHour, 2) +
         TimeMark + Digits(T.wMinute, 2) + TimeMark + Digits(T.wSecond, 2);
}

// Holds each folder of Path (a file's path) from its root down, none of them a link or a
// junction: each one's final path is its parent's with its own name. Each is held without sharing
// its removal, so that none can be moved and a link put in its place until Held goes. False,
// with ERROR_ACCESS_DENIED, when a level is a link; false too when one cannot be opened.
bool HoldPlainFolders(const std::wstring& Path, std::vector<UniqueFile>& Held) {
  std::wstring Full(32768, L'\0');
  wchar_t* Name = nullptr;
  const DWORD Len = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), &Name);
  if (Len == 0 || Len >= Full.size() || !Name) return false;
  Full[static_cast<size_t>(Name - Full.data())] = L'\0';  // the folder, its backslash last
  // Short 8.3 names (a temporary folder often has them) are the long ones' other spelling, no link.
  const DWORD LongLen = GetLongPathNameW(Full.c_str(), Full.data(), static_cast<DWORD>(Full.size()));
  if (LongLen == 0 || LongLen >= Full.size()) return false;
  Full.resize(LongLen);
  if (Full.back() != L'\\') Full += L'\\';
  // The root ("C:\", "\\server\share\", "\\?\C:\") is taken as it is; the levels below it are checked.
  size_t End = Full.find(L'\\');
  if (Full.rfind(L"\\\\", 0) == 0) End = Full.find(L'\\', Full.find(L'\\', 2) + 1);
  std::wstring Parent;  // the final path of the level above, no backslash at its end
  for (; End != std::wstring::npos; End = Full.find(L'\\', End + 1)) {
    const std::wstring Level = Full.substr(0, End);
    UniqueFile Folder(CreateFileW((Level + L'\\').c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    BY_HANDLE_FILE_INFORMATION Info;
    if (!Folder || !GetFileInformationByHandle(Folder.get(), &Info)) return false;
    std::wstring Final = FinalPath(Folder.get());
    if (!Final.empty() && Final.back() == L'\\') Final.pop_back();
    const bool Root = Parent.empty();
    if (Final.empty() || (!Root && ((Info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                                    CompareStringOrdinal(Final.c_str(), -1,
                                                         (Parent + Level.substr(Level.rfind(L'\\'))).c_str(), -1,
                                                         TRUE) != CSTR_EQUAL))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    Parent = Final;
    Held.push_back(std::move(Folder));
  }
  return true;
}

}  // namespace

bool TLog::Open(const std::string& Path, unsigned long Disposition) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end, whoever else appends.
  // A log named on the command line often lies in a folder that others may write (C:\Windows\Temp
  // for SYSTEM): a link, or a second name, planted there would have this run, maybe elevated,
  // append to a file of somebody else's choosing. Only a plain file of that name alone is taken.
  const std::wstring Name = FilePathW(Path);
  // Under SYSTEM, a folder that users may make (in C:\ProgramData, say) may be a junction to
  // wherever they like: an elevated run's log goes only where its path says.
  std::vector<UniqueFile> Folders;
  if (RunsElevated() && !HoldPlainFolders(Name, Folders)) return false;
  File.reset(CreateFileW(Name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, Disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (File && !PlainFileAlone(File.get(), Name)) {
    File.reset();
    SetLastError(ERROR_ACCESS_DENIED);
  }
  if (File) Path_ = Path;
  return static_cast<bool>(File);
}

bool TLog::OpenAppending(const std::string& Path) { return Open(Path, OPEN_ALWAYS); }

bool TLog::OpenChannel(const std::string& Id, const std::string& Secret) {
  // The caller's pipe may not act with this process's rights: it may only identify it.
  File.reset(CreateFileW(WorkerPipeName(Id).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  Stamped = false;
  Line(Secret);
  return static_cast<bool>(File);
}

bool TLog::OpenNew() {
  std::wstring Temp(MAX_PATH + 1, L'\0');
  Temp.resize(GetTempPathW(static_cast<DWORD>(Temp.size()), Temp.data()));
  if (Temp.empty()) return false;
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  const std::string Stem = Narrow(Temp) + "LngPack " + DateAndTime(Now, '.');
  // Two runs in the same second each get a file of their own.
  for (unsigned Try = 1; Try < 100; ++Try) {
    if (Open(Stem + (Try == 1 ? "" : " (" + Digits(Try, Try < 10 ? 1 : 2) + ")") + ".log", CREATE_NEW)) return true;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

void TLog::Line(const std::string& Text) {
  if (!File) return;
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  const std::string Stamp = Stamped ? DateAndTime(Now, ':') + "." + Digits(Now.wMilliseconds, 3) + "  " : "";
  // A box's blank lines (its "\r\r") carry nothing here.
  for (size_t At = 0; At < Text.size();) {
    size_t End = Text.find_first_of("\r\n", At);
    if (End == std::string::npos) End = Text.size();
    if (End > At) {
      const std::string Whole = Stamp + Text.substr(At, End - At) + "\r\n";
      DWORD Written = 0;
      WriteFile(File.get(), Whole.data(), static_cast<DWORD>(Whole.size()), &Written, nullptr);
    }
    At = End + 1;
  }
}
