#pragma once
// The Unix side under Wine, for what a test cannot make through Windows' calls there: links, and
// a folder that no process may write into, whatever its token.
#include <string>
#include <vector>

// Runs a Unix program and waits for it; false when it fails, or where there is no Unix side.
bool RunUnix(std::vector<std::string> Args);
// The Unix path of a Windows one; empty where there is none.
std::string UnixName(const std::string& Path);
// Whether the Unix side can be reached (the tests run under Wine).
bool HasUnixSide();

// A folder (a Windows path) made immutable (chattr +i, as root) while this lives: creating a
// file or folder in it is refused with ERROR_ACCESS_DENIED to every process, an administrator's
// elevated token included, as a Program Files folder refuses a limited one. Lift gives the
// rights back at once, also while a program runs.
class LockedFolder {
public:
  explicit LockedFolder(const std::string& Folder);
  ~LockedFolder() { Lift(); }
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;

  // False when this system could not lock it (tell the test to skip), with Why saying why.
  explicit operator bool() const { return Locked_; }
  const std::string& Why() const { return Why_; }
  void Lift();

private:
  std::string Unix_, Why_;
  bool Locked_ = false;
};
