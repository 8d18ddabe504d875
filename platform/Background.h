#pragma once
// One job at a time on a thread of its own, for the waits on the disk that the caller need not
// sit through. A Win32 thread rather than a std::thread: the latter would link the threads
// library into the exe, statically and at a size that the job does not warrant.
#include <windows.h>

#include <functional>

#include "platform/Handle.h"

class TBackground {
public:
  TBackground() = default;
  ~TBackground() { Wait(); }
  TBackground(const TBackground&) = delete;
  TBackground& operator=(const TBackground&) = delete;

  // Waits for the job before, then runs Job on a thread of its own and returns. An exception
  // ends Job quietly: Job records its result as it goes. Where no thread can be made, Job runs
  // here, before Start returns.
  void Start(std::function<void()> Job);
  // True while a job runs.
  bool Busy() const;
  // Returns once the job has ended; at once when called from the job itself.
  void Wait();

private:
  static DWORD WINAPI ThreadMain(void* Self);
  void Run() noexcept;

  std::function<void()> Job_;
  UniqueKernelHandle Thread_;
  DWORD ThreadId_ = 0;
};
