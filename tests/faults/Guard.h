#pragma once
// Turns a hang or a crash inside a long run of generated cases into one line that says
// which case it was, then ends the process with a non-zero code.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

class CaseGuard {
public:
  explicit CaseGuard(unsigned LimitMs) : Limit(LimitMs) {
    Self() = this;
    SetUnhandledExceptionFilter(&OnCrash);
    Watcher = std::thread([this] { Watch(); });
  }
  ~CaseGuard() {
    Stop = true;
    Watcher.join();
    SetUnhandledExceptionFilter(nullptr);
    Self() = nullptr;
  }
  CaseGuard(const CaseGuard&) = delete;
  CaseGuard& operator=(const CaseGuard&) = delete;

  // Names the case about to run and starts its clock.
  void Begin(const char* What) {
    std::strncpy(Current, What, sizeof Current - 1);
    Started = GetTickCount64();
  }
  void End() { Started = 0; }

private:
  void Watch() {
    while (!Stop) {
      Sleep(50);
      const unsigned long long S = Started;
      if (S != 0 && GetTickCount64() - S > Limit) {
        std::fprintf(stderr, "HANG: no return after %u ms in %s\n", Limit, Current);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    }
  }
  static LONG WINAPI OnCrash(EXCEPTION_POINTERS* Info) {
    std::fprintf(stderr, "CRASH: exception 0x%08lx in %s\n",
                 static_cast<unsigned long>(Info->ExceptionRecord->ExceptionCode),
                 Self() ? Self()->Current : "?");
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
  }
  static CaseGuard*& Self() {
    static CaseGuard* P = nullptr;
    return P;
  }

  unsigned Limit;
  char Current[256] = {};
  std::atomic<unsigned long long> Started{0};
  std::atomic<bool> Stop{false};
  std::thread Watcher;
};
