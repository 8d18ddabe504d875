// Stands in for the Larkpost mail client: appends its command line, its working directory and
// who started it with which token (the parent's process id and the token's elevation type) to
// "started.txt" beside itself and exits, a line each. One record per start, so a double start
// shows. The paths are written in UTF-8, from the wide forms, so that a path in any script shows
// as it is.
#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "common/Wide.h"

namespace {

DWORD ParentId() {
  DWORD Parent = 0;
  const HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Process32FirstW(Snapshot, &Entry); More; More = Process32NextW(Snapshot, &Entry))
    if (Entry.th32ProcessID == GetCurrentProcessId()) Parent = Entry.th32ParentProcessID;
  CloseHandle(Snapshot);
  return Parent;
}

int Elevation() {
  HANDLE Token = nullptr;
  TOKEN_ELEVATION_TYPE Type{};
  DWORD Size = 0;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Token)) return 0;
  const bool Got = GetTokenInformation(Token, TokenElevationType, &Type, sizeof Type, &Size);
  CloseHandle(Token);
  return Got ? static_cast<int>(Type) : 0;
}

// One write in append mode, so that a reader never sees half a record; false when it failed.
bool Append(const std::string& Path, const std::string& Record) {
  HANDLE File = CreateFileW(FsPath(Path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  DWORD Written = 0;
  const BOOL Ok = WriteFile(File, Record.data(), static_cast<DWORD>(Record.size()), &Written, nullptr);
  CloseHandle(File);
  return Ok && Written == Record.size();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::wstring Module(32768, L'\0');
  const DWORD Len = GetModuleFileNameW(nullptr, Module.data(), static_cast<DWORD>(Module.size()));
  if (Len == 0 || Len >= Module.size()) return 1;
  Module.resize(Len);
  const std::string RecordPath = Utf8(Module.substr(0, Module.find_last_of(L"\\/") + 1)) + "started.txt";

  std::wstring Cwd(32768, L'\0');
  const DWORD CwdLen = GetCurrentDirectoryW(static_cast<DWORD>(Cwd.size()), Cwd.data());
  Cwd.resize(CwdLen < Cwd.size() ? CwdLen : 0);
  const std::string Record = Utf8(GetCommandLineW()) + "\n" + Utf8(Cwd) + "\n" + std::to_string(ParentId()) +
                             " " + std::to_string(Elevation()) + "\n";
  return Append(RecordPath, Record) ? 0 : 3;
}
