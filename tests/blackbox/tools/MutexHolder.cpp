// Plays a running mail client: holds the named mutex "Larkpost" until the event named on the
// command line is set, or until the time limit (milliseconds, second parameter, 30 s when
// absent) runs out, so that it never outlives a failed test for long. A third parameter "-"
// plays a client whose mutex this session does not see (it runs in another one): it holds none.
#include <windows.h>

#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 1;
  const DWORD Limit = __argc > 2 ? static_cast<DWORD>(std::strtoul(__argv[2], nullptr, 10)) : 30000;
  HANDLE Stop = CreateEventA(nullptr, TRUE, FALSE, __argv[1]);
  if (!Stop) return 2;
  const bool Unseen = __argc > 3 && std::string(__argv[3]) == "-";
  HANDLE Mutex = Unseen ? nullptr : CreateMutexA(nullptr, TRUE, "Larkpost");
  if (!Mutex && !Unseen) return 3;
  const DWORD Waited = WaitForSingleObject(Stop, Limit);
  if (Mutex) {
    ReleaseMutex(Mutex);
    CloseHandle(Mutex);
  }
  CloseHandle(Stop);
  return Waited == WAIT_OBJECT_0 ? 0 : 4;
}
