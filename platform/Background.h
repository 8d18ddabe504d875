#pragma once
// One job at a time on a thread of its own, for the waits on the disk that the caller need not
// sit through. The thread is made once, at the first job, and serves every job after it: under
// Wine, making a thread costs some milliseconds. A Win32 thread rather than a std::thread: the
// latter would link the threads library into the exe, statically and at a size that the job
// does not warrant. Handing a job over takes a lock and a condition variable, which Wine keeps
// in the process, not a round trip to its server as an event takes.
#include <windows.h>

#include <functional>

#include "platform/Handle.h"

class TBackground {
public:
  TBackground() = default;
  // Waits for the job, then ends the thread.
  ~TBackground();
  TBackground(const TBackground&) = delete;
  TBackground& operator=(const TBackground&) = delete;

  // Waits for the job before, then hands Job to the thread and returns. An exception ends Job
  // quietly: Job records its result as it goes. Where no thread can be made, Job runs here,
  // before Start returns.
  void Start(std::function<void()> Job);
  // True while a job runs.
  bool Busy();
  // Returns once the job has ended; at once when called from the job itself.
  void Wait();

private:
  static DWORD WINAPI ThreadMain(void* Self);
  void Serve();
  static void Run(const std::function<void()>& Job) noexcept;

  SRWLOCK Lock = SRWLOCK_INIT;
  CONDITION_VARIABLE Changed = CONDITION_VARIABLE_INIT;
  std::function<void()> Job_;  // the job handed over, until it has ended
  bool Ending = false;
  UniqueKernelHandle Thread_;
  DWORD ThreadId_ = 0;
};
