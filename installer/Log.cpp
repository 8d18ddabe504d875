#include "installer/Log.h"

#include <windows.h>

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

// Holds the folder of Path (a file's path) when the path to it passes through no link or
// junction: the folder's final path is the path given, read by its long names. The folder is held
// without sharing its removal, and no folder above one that holds an open file can be renamed:
// none can be moved and a link put in its place until Held goes. False, with
// ERROR_ACCESS_DENIED, when the path passes through a link; false too when it cannot be opened.
bool HoldPlainFolder(const std::wstring& Path, UniqueFile& Held) {
  std::wstring Full(32768, L'\0');
  wchar_t* Name = nullptr;
  const DWORD Len = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(Full.size()), Full.data(), &Name);
  if (Len == 0 || Len >= Full.size() || !Name) return false;
  Full[static_cast<size_t>(Name - Full.data())] = L'\0';  // the folder, its backslash last
  // Short 8.3 names (a temporary folder often has them) are the long ones' other spelling, no link.
  const DWORD LongLen = GetLongPathNameW(Full.c_str(), Full.data(), static_cast<DWORD>(Full.size()));
  if (LongLen == 0 || LongLen >= Full.size()) return false;
  Full.resize(LongLen);
  Held.reset(CreateFileW(Full.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!Held) return false;
  std::string Final = PlainFinalPath(Held.get());
  if (!Final.empty() && Final.back() != '\\') Final += '\\';
  if (CompareStringOrdinal(Widen(Final).c_str(), -1, Full.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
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
  UniqueFile Folder;
  if (RunsElevated() && !HoldPlainFolder(Name, Folder)) return false;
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
  const std::string Temp = TempFolder();
  if (Temp.empty()) return false;
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  const std::string Stem = Temp + "LngPack " + DateAndTime(Now, '.');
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
