#pragma once
// The unattended mode's log: UTF-8 text, CRLF, each line with its local time. The file is opened
// to append alone and shared for writing, so that an elevated worker of the same run can append
// to it too: each line goes to the end of the file in one write, whole.
#include <string>

#include "platform/Handle.h"

class TLog {
public:
  // Appends to Path, created when missing unless MayCreate is false. False when it cannot be
  // opened.
  bool OpenAppending(const std::string& Path, bool MayCreate = true);
  // A new file in the temporary folder, named by the date and time; never one that was there.
  // False when none can be created.
  bool OpenNew();
  // The file's path; empty while none is open.
  const std::string& Path() const { return Path_; }

  // Text as it stands, each of its line breaks (CR, LF or CR LF) starting a line of its own;
  // nowhere while no file is open. A line that cannot be written is lost, and the run goes on.
  void Line(const std::string& Text);

private:
  bool Open(const std::string& Path, unsigned long Disposition);

  UniqueFile File;
  std::string Path_;
};
