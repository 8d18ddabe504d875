#include "fileio/NewFile.h"

#include <cstdint>

// The stream adopts the handle (a name of code 0 and its number), and then names the file.
static std::unique_ptr<TDosStream> StreamOver(const TNewFileHandle& New) {
  auto File = std::make_unique<TDosStream>(
      std::string(1, '\0') + std::to_string(reinterpret_cast<intptr_t>(New.Handle())), omWrite, false);
  File->FileName = New.Path();
  if (File->ErrorCode != TDosStream::errNone) {  // said again, now naming the file and the reason
    File->OSError = static_cast<int32_t>(New.Error());
    SetLastError(New.Error());
    File->SetError(TDosStream::errOpen);
  }
  return File;
}

TNewFile::TNewFile(const std::string& Target) : New(Target), File(StreamOver(New)) {}

bool TNewFile::Commit() {
  if (Disk) Disk->Wait();
  if (!File) return false;
  if (File->ErrorCode != TDosStream::errNone) WriteError = static_cast<uint32_t>(File->OSError);
  const bool Written = File->ErrorCode == TDosStream::errNone && !FlushFailed && New.Flush();
  File.reset();
  if (Written && New.MoveIntoPlace(KeepAs)) return true;
  New.Discard();
  return false;
}

void TNewFile::Discard() {
  if (Disk) Disk->Wait();
  File.reset();
  New.Discard();
}

// A stretch long enough that the flushes, each a journal commit and a wait, stay few.
static constexpr int64_t FlushStretch = 32 << 20;

void TNewFile::WriteBehind(int64_t Size, TBackground& Worker) {
  if (!File || File->ErrorCode != TDosStream::errNone || Size - FlushStarted < FlushStretch || Worker.Busy())
    return;
  FlushStarted = Size;
  Disk = &Worker;
  // A failure that a flush reports is reported once: the flush of Commit may not see it again.
  Worker.Start([this, Handle = File->Handle] {
    if (!FlushFileBuffers(Handle)) {
      FlushFailed = true;
      WriteError = GetLastError();
    }
  });
}

void TNewFile::StartCommit(TBackground& Worker) {
  Committed = false;
  Disk = &Worker;
  Worker.Start([this] { Committed = Commit(); });
}

uint32_t TNewFile::Error() const {
  return WriteError ? WriteError : New.Error();
}

bool TNewFile::FinishCommit() {
  if (Disk) Disk->Wait();
  return Committed;
}
