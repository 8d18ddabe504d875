#include "platform/Background.h"

void TBackground::Start(std::function<void()> Job) {
  Wait();
  Job_ = std::move(Job);
  // Started only once its handle and id are recorded, which Wait compares from the job.
  Thread_.reset(CreateThread(nullptr, 0, ThreadMain, this, CREATE_SUSPENDED, &ThreadId_));
  if (Thread_)
    ResumeThread(Thread_.get());
  else
    Run();
}

bool TBackground::Busy() const { return Thread_ && WaitForSingleObject(Thread_.get(), 0) == WAIT_TIMEOUT; }

void TBackground::Wait() {
  if (!Thread_ || GetCurrentThreadId() == ThreadId_) return;
  WaitForSingleObject(Thread_.get(), INFINITE);
  Thread_.reset();
}

DWORD WINAPI TBackground::ThreadMain(void* Self) {
  static_cast<TBackground*>(Self)->Run();
  return 0;
}

// No exception may leave a thread's start routine.
void TBackground::Run() noexcept {
  try {
    Job_();
  } catch (...) {
  }
}
