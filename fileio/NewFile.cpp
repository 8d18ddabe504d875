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
  Disk.Wait();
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
  Disk.Wait();
  if (!File) return;
  const std::string Path = File->FileName;
  File.reset();
  if (Opened) DeleteFileW(FilePathW(Path).c_str());
}

// A stretch long enough that the flushes, each a journal commit and a wait, stay few.
static constexpr int64_t FlushStretch = 8 << 20;

void TNewFile::WriteBehind(int64_t Size) {
  if (!File || File->ErrorCode != TDosStream::errNone || Size - FlushStarted < FlushStretch || Disk.Busy())
    return;
  FlushStarted = Size;
  // A failure that a flush reports is reported once: the flush of Commit may not see it again.
  Disk.Start([this, Handle = File->Handle] {
    if (!FlushFileBuffers(Handle)) FlushFailed = true;
  });
}

void TNewFile::StartCommit() {
  Committed = false;
  Disk.Start([this] { Committed = Commit(); });
}

bool TNewFile::FinishCommit() {
  Disk.Wait();
  return Committed;
}
