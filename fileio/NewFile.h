#pragma once
// A file that takes the place of another only once it is whole. It is written beside its
// target under a name of its own (see NewFilePath), flushed to the disk and then moved over the
// target in one step, so that until then the target keeps what it held, whatever happens to the
// run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "fileio/Utils.h"
#include "platform/Background.h"
#include "platform/Files.h"

class TNewFile {
public:
  // Creates the new file; Stream().ErrorCode tells whether it opened.
  explicit TNewFile(const std::string& Target);
  ~TNewFile() { Discard(); }
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  TDosStream& Stream() { return *File; }
  // Flushes the new file to the disk, closes it and moves it over the target. False on any
  // failure; the target is then as it was, and the new file is gone.
  bool Commit();

  // The disk's work overlapped with the caller's, on Worker's thread. Size: what the caller has
  // written so far. Each time a stretch more is written and the last flush has ended, a flush
  // of what the file holds starts while the writes go on, so that the disk works all along and
  // the flush of Commit waits for the last stretch alone (Linux, under Wine, holds the whole file
  // back until asked). Windows' own cache writes behind as well, and lets a flush and a write
  // through one handle take turns rather than overlap.
  void WriteBehind(int64_t Size, TBackground& Worker);
  // Commit in two halves: StartCommit hands the flush and the move to Worker's thread and
  // returns; FinishCommit waits for them and answers as Commit does. The file is not to be
  // touched in between. Worker outlives the file.
  void StartCommit(TBackground& Worker);
  bool FinishCommit();
  // Before Commit or StartCommit: the file that stands at the target is to be moved to Path
  // rather than replaced (TNewFileHandle::MoveIntoPlace); First, where given, runs once the new
  // file is flushed, just before that move, on the thread of the commit, and a code other than
  // ERROR_SUCCESS fails the commit with it.
  void KeepPrevious(std::string Path, std::function<uint32_t()> Before) {
    KeepAs = std::move(Path);
    First = std::move(Before);
  }
  // Removes the new file; the target is left as it was.
  void Discard();
  // After Commit or FinishCommit failed: the system's error code of the step that failed (writing,
  // flushing, moving).
  uint32_t Error() const;
  // Once Commit or FinishCommit succeeded: the file's stamp in its place.
  const TFileStamp& Placed() const { return New.Placed(); }

private:
  TNewFileHandle New;
  std::unique_ptr<TDosStream> File;  // over New's handle, which it does not close
  TBackground* Disk = nullptr;  // the worker of the flushes behind the writes and of StartCommit
  int64_t FlushStarted = 0;     // the Size of WriteBehind's last start
  bool FlushFailed = false;     // a flush behind the writes failed: the file cannot be trusted
  uint32_t WriteError = 0;      // the code of a failed write or flush behind; else New's
  bool Committed = false;       // StartCommit's outcome
  std::string KeepAs;           // where the previous file goes; empty: replaced
  std::function<uint32_t()> First;  // what must be done before the move
};

// Bytes as the file at Path, by the rules of every file that may hold something: written beside,
// flushed, moved in. ERROR_SUCCESS, or the code of the step that failed.
uint32_t WriteNewFile(const std::string& Path, const std::string& Bytes);

