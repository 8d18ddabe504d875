// faults-holdfile PATH READY RELEASE [SHARE]: opens the existing file PATH for reading and
// writing, signals the event READY, and keeps the file until the event RELEASE is signalled (at
// most a minute, so that a failed test leaves no holder behind). SHARE is what others may do
// meanwhile, any of r (read), w (write) and d (delete); by default nothing, as a program that
// keeps a file to itself.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: faults-holdfile PATH READY RELEASE [SHARE]\n");
    return 2;
  }
  DWORD Share = 0;
  for (const char* C = argc == 5 ? argv[4] : ""; *C; ++C)
    Share |= *C == 'r' ? FILE_SHARE_READ : *C == 'w' ? FILE_SHARE_WRITE : *C == 'd' ? FILE_SHARE_DELETE : 0;
  HANDLE File = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, Share, nullptr, OPEN_EXISTING,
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
