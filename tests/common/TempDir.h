#pragma once
// A fresh folder under the system's temp folder for one test, removed with its files after it.
// Paths here are UTF-8 (common/Wide.h), of any length.
#include <windows.h>

#include <string>
#include <vector>

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path, ending with a backslash.
  const std::string& Path() const { return Path_; }
  std::string operator/(const std::string& Name) const { return Path_ + Name; }

private:
  std::string Path_;
};

// Whole-file helpers for fixtures and checks.
void WriteFileBytes(const std::string& Path, const std::string& Bytes);
std::string ReadFileBytes(const std::string& Path);
bool FileExists(const std::string& Path);
// The names in a folder as the file system stores them, sorted; a folder's name ends with a
// backslash.
std::vector<std::string> ListFolder(const std::string& Dir);
// The system's own text for an error code, as the program must show it: trailing blanks,
// control characters and periods removed.
std::string SystemText(DWORD Code);
