#pragma once
// A file that takes the place of another only once it is whole. It is written beside its
// target under a name of its own, flushed to the disk and then moved over the target in one
// step, so that until then the target keeps what it held, whatever happens to the run.
#include <memory>
#include <string>

#include "fileio/Utils.h"

// The same folder as Target, and a name that no installed file and no user's file has. One
// name per target: what a killed run left there is taken over by the next run that writes
// that target, so such files never pile up.
std::string NewFilePath(const std::string& Target);

class TNewFile {
public:
  // Creates the new file, or empties the one a killed run left; Stream().ErrorCode tells
  // whether it opened.
  explicit TNewFile(const std::string& Target);
  ~TNewFile() { Discard(); }
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  TDosStream& Stream() { return *File; }
  // Flushes the new file to the disk, closes it and moves it over the target. False on any
  // failure; the target is then as it was, and the new file is gone.
  bool Commit();
  // Closes the new file and removes it; the target is left as it was. Nothing is removed when
  // the new file never opened: the file at that name is then not ours.
  void Discard();

private:
  std::string Target;
  std::unique_ptr<TDosStream> File;  // none once committed or discarded
  bool Opened;
};
