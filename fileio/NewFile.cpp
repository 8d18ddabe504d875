#include "fileio/NewFile.h"

#include <algorithm>
#include <cstdint>

TNewFile::TNewFile(const std::string& Target)
    : New(Target), File(StreamOverHandle(New.Handle(), omWrite, New.Path(), New.Error())) {}

bool TNewFile::Commit() {
  if (Disk) Disk->Wait();
  if (!File) return false;
  if (File->ErrorCode != TDosStream::errNone) WriteError = static_cast<uint32_t>(File->OSError);
  const bool Written = File->ErrorCode == TDosStream::errNone && !FlushFailed && New.Flush();
  File.reset();
  if (Written && First) WriteError = First();
  if (Written && !WriteError && New.MoveIntoPlace(KeepAs)) return true;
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

uint32_t WriteNewFile(const std::string& Path, const std::string& Bytes) {
  TNewFile File(Path);
  TDosStream& Stream = File.Stream();
  // A write may take part of what it is given; one that takes nothing is a full disk.
  for (size_t At = 0; At < Bytes.size() && Stream.ErrorCode == TDosStream::errNone;) {
    const int32_t Written = Stream.Write(Bytes.data() + At, static_cast<int32_t>(Bytes.size() - At));
    if (Written <= 0 && Stream.ErrorCode == TDosStream::errNone) {
      File.Discard();
      return ERROR_DISK_FULL;
    }
    At += static_cast<size_t>(std::max(Written, 0));
  }
  if (File.Commit()) return ERROR_SUCCESS;
  return File.Error() ? File.Error() : ERROR_WRITE_FAULT;
}
