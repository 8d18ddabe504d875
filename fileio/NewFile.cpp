#include "fileio/NewFile.h"

#include "platform/Files.h"
#include "platform/SysUtils.h"

std::string NewFilePath(const std::string& Target) {
  // An ending of no known kind: a wildcard such as *.LNG does not find it, not even through
  // its short 8.3 name.
  return Target + ".~LngPack";
}

TNewFile::TNewFile(const std::string& ATarget)
    : Target(ATarget),
      File(std::make_unique<TDosStream>(NewFilePath(ATarget), omWriteNew, false)),
      Opened(File->ErrorCode == TDosStream::errNone) {}

bool TNewFile::Commit() {
  if (Disk) Disk->Wait();
  if (!File) return false;
  if (File->ErrorCode != TDosStream::errNone || FlushFailed || !FlushFileBuffers(File->Handle)) {
    Discard();
    return false;
  }
  const std::string Path = File->FileName;
  File.reset();
  if (MoveIntoPlace(Path, Target)) return true;
  DeleteFileW(FilePathW(Path).c_str());
  return false;
}

void TNewFile::Discard() {
  if (Disk) Disk->Wait();
  if (!File) return;
  const std::string Path = File->FileName;
  File.reset();
  if (Opened) DeleteFileW(FilePathW(Path).c_str());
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
    if (!FlushFileBuffers(Handle)) FlushFailed = true;
  });
}

void TNewFile::StartCommit(TBackground& Worker) {
  Committed = false;
  Disk = &Worker;
  Worker.Start([this] { Committed = Commit(); });
}

bool TNewFile::FinishCommit() {
  if (Disk) Disk->Wait();
  return Committed;
}
