#pragma once
// The unattended mode's log: UTF-8 text, CRLF, each line with its local time. The file is opened
// to append alone: each line goes to the end of the file in one write, whole. An elevated worker
// of the run opens no log: its lines go to its caller's, through the caller (Rights.h).
#include <string>

#include "platform/Handle.h"

class TLog {
public:
  // Appends to Path, created when missing. False when it cannot be opened, or, in an elevated
  // process, when a level of its folder is a link or a junction (only the user's own run may
  // follow one).
  bool OpenAppending(const std::string& Path);
  // The lines go, without their times, to the caller's log channel of Id (Rights.h), Secret
  // first. False when the channel cannot be reached.
  bool OpenChannel(const std::string& Id, const std::string& Secret);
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
  bool Stamped = true;
  std::string Path_;
};
