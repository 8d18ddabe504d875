#pragma once
// A file held open to be read for as long as its owner lives, shared with readers alone: while it
// is held no program may write it, rename it or remove it, so that what was read of it stays
// true until it is let go.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fileio/Utils.h"
#include "platform/Files.h"
#include "platform/Handle.h"

class THeldFile {
public:
  THeldFile() = default;
  // Opens Path (UTF-8) as every reader of this program does; Held() tells whether that worked and
  // Error() why not: a missing file, or one that another program holds for writing
  // (ERROR_SHARING_VIOLATION), which cannot be held.
  explicit THeldFile(const std::string& Path);

  bool Held() const { return static_cast<bool>(File); }
  HANDLE Handle() const { return File.get(); }
  const std::string& Path() const { return Path_; }
  DWORD Error() const { return Error_; }
  // The file that is held, or that was until Close; none when there was none.
  TFileId Id() const;

  // A stream over the held handle, for one operation. It does not close the handle, and it shares
  // the handle's position with every other stream over it: each operation sets its position
  // before it reads.
  std::unique_ptr<TDosStream> Stream() const;
  // Lets the file go: others may write, rename or remove it again.
  void Close();

private:
  UniqueFile File;
  std::string Path_;
  DWORD Error_ = ERROR_INVALID_HANDLE;
  TFileId Id_;  // the file's, once Close has let it go
};
