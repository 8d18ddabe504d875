// Stands in for the Larkpost mail client: appends its command line and its working directory
// to "started.txt" beside itself and exits. One record per start, so a double start shows.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char Module[MAX_PATH * 4];
  const DWORD Len = GetModuleFileNameA(nullptr, Module, sizeof Module);
  if (Len == 0 || Len >= sizeof Module) return 1;
  std::string Record(Module, Len);
  Record.erase(Record.find_last_of("\\/") + 1);
  const std::string RecordPath = Record + "started.txt";

  char Cwd[MAX_PATH * 4];
  const DWORD CwdLen = GetCurrentDirectoryA(sizeof Cwd, Cwd);
  Record = std::string(GetCommandLineA()) + "\n" + std::string(Cwd, CwdLen < sizeof Cwd ? CwdLen : 0) + "\n";

  // One write in append mode, so that a reader never sees half a record.
  HANDLE File = CreateFileA(RecordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return 2;
  DWORD Written = 0;
  const BOOL Ok = WriteFile(File, Record.data(), static_cast<DWORD>(Record.size()), &Written, nullptr);
  CloseHandle(File);
  return Ok && Written == Record.size() ? 0 : 3;
}
