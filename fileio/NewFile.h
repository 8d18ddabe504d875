#pragma once
// A file that takes the place of another only once it is whole. It is written beside its
// target under a name of its own (see NewFilePath), flushed to the disk and then moved over the
// target in one step, so that until then the target keeps what it held, whatever happens to the
// run.
#include <memory>
#include <string>

#include "fileio/Utils.h"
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
  // Removes the new file; the target is left as it was.
  void Discard();

private:
  TNewFileHandle New;
  std::unique_ptr<TDosStream> File;  // over New's handle, which it does not close
};
