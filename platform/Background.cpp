/*
 * Runs jobs one after another on a single thread made on demand. Start stores the job in Job_ and
 * wakes Serve, which runs it and then empties Job_; Busy, Wait and the destructor take an empty
 * Job_ to mean that the job has ended. Lock guards Job_ and Ending, and Changed signals changes in
 * both directions, so each sleeper rechecks its condition in a loop.
 */
#include "platform/Background.h"

TBackground::~TBackground() {
  if (!Thread_) return;
  AcquireSRWLockExclusive(&Lock);
  while (Job_) SleepConditionVariableSRW(&Changed, &Lock, INFINITE, 0);
  Ending = true;
  ReleaseSRWLockExclusive(&Lock);
  WakeAllConditionVariable(&Changed);
  WaitForSingleObject(Thread_.get(), INFINITE);
}

void TBackground::Start(std::function<void()> Job) {
  Wait();
  if (!Thread_) {
    // Started only once its handle and id are recorded, which Wait compares from the job.
    Thread_.reset(CreateThread(nullptr, 0, ThreadMain, this, CREATE_SUSPENDED, &ThreadId_));
    if (!Thread_) {
      Run(Job);
      return;
    }
    ResumeThread(Thread_.get());
  }
  AcquireSRWLockExclusive(&Lock);
  Job_ = std::move(Job);
  ReleaseSRWLockExclusive(&Lock);
  WakeAllConditionVariable(&Changed);
}

bool TBackground::Busy() {
  AcquireSRWLockShared(&Lock);
  const bool Running = static_cast<bool>(Job_);
  ReleaseSRWLockShared(&Lock);
  return Running;
}

void TBackground::Wait() {
  if (!Thread_ || GetCurrentThreadId() == ThreadId_) return;
  AcquireSRWLockExclusive(&Lock);
  while (Job_) SleepConditionVariableSRW(&Changed, &Lock, INFINITE, 0);
  ReleaseSRWLockExclusive(&Lock);
}

DWORD WINAPI TBackground::ThreadMain(void* Self) {
  static_cast<TBackground*>(Self)->Serve();
  return 0;
}

void TBackground::Serve() {
  AcquireSRWLockExclusive(&Lock);
  for (;;) {
    while (!Job_ && !Ending) SleepConditionVariableSRW(&Changed, &Lock, INFINITE, 0);
    // Awake without a job means that Ending is set.
    if (!Job_) break;
    ReleaseSRWLockExclusive(&Lock);
    // Runs unlocked, so that Busy can answer meanwhile; Job_ stays set until the job has ended.
    Run(Job_);
    AcquireSRWLockExclusive(&Lock);
    Job_ = nullptr;
    WakeAllConditionVariable(&Changed);
  }
  ReleaseSRWLockExclusive(&Lock);
}

// No exception may leave a thread's start routine.
void TBackground::Run(const std::function<void()>& Job) noexcept {
  try {
    Job();
  } catch (...) {
  }
}
