// faults-holdfile PATH READY RELEASE: opens the existing file PATH for reading and writing
// without sharing, signals the event READY, and keeps the file until the event RELEASE is
// signalled (at most a minute, so that a failed test leaves no holder behind).
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: faults-holdfile PATH READY RELEASE\n");
    return 2;
  }
  HANDLE File = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "faults-holdfile: cannot open %s (%lu)\n", argv[1], GetLastError());
    return 1;
  }
  HANDLE Ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE Release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (!Ready || !Release) return 1;
  SetEvent(Ready);
  WaitForSingleObject(Release, 60000);
  CloseHandle(File);
  return 0;
}
