// Stands in for the Larkpost mail client: appends its command line and its working directory
// to "started.txt" beside itself and exits. One record per start, so a double start shows. Both
// are written in UTF-8, from the wide forms, so that a path in any script shows as it is.
#include <windows.h>

#include <string>

#include "common/Wide.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::wstring Module(32768, L'\0');
  const DWORD Len = GetModuleFileNameW(nullptr, Module.data(), static_cast<DWORD>(Module.size()));
  if (Len == 0 || Len >= Module.size()) return 1;
  Module.resize(Len);
  const std::string RecordPath = Utf8(Module.substr(0, Module.find_last_of(L"\\/") + 1)) + "started.txt";

  std::wstring Cwd(32768, L'\0');
  const DWORD CwdLen = GetCurrentDirectoryW(static_cast<DWORD>(Cwd.size()), Cwd.data());
  Cwd.resize(CwdLen < Cwd.size() ? CwdLen : 0);
  const std::string Record = Utf8(GetCommandLineW()) + "\n" + Utf8(Cwd) + "\n";

  // One write in append mode, so that a reader never sees half a record.
  HANDLE File = CreateFileW(FsPath(RecordPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return 2;
  DWORD Written = 0;
  const BOOL Ok = WriteFile(File, Record.data(), static_cast<DWORD>(Record.size()), &Written, nullptr);
  CloseHandle(File);
  return Ok && Written == Record.size() ? 0 : 3;
}
