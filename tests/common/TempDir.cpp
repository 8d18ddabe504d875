/*
 * Gives each test its own folder and reads, writes and lists files in it. Paths pass through
 * FsPath on their way to the system, and names found on disk come back through Utf8. Folder paths
 * carry a closing backslash throughout, because names are simply appended to them.
 */
#include "common/TempDir.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/Wide.h"

// Dir must end with a backslash, which is cut off again for the final removal. Failures are
// ignored, so a file still held open leaves its folders behind.
static void RemoveTree(const std::string& Dir) {
  WIN32_FIND_DATAW Data;
  HANDLE Find = FindFirstFileW(FsPath(Dir + "*").c_str(), &Data);
  if (Find != INVALID_HANDLE_VALUE) {
    do {
      const std::string Name = Utf8(Data.cFileName);
      if (Name == "." || Name == "..") continue;
      const std::string Full = Dir + Name;
      // DeleteFileW and RemoveDirectoryW can refuse read-only entries, so attributes are cleared
      // first.
      SetFileAttributesW(FsPath(Full).c_str(), FILE_ATTRIBUTE_NORMAL);
      if (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(Full + "\\");
      else
        DeleteFileW(FsPath(Full).c_str());
    } while (FindNextFileW(Find, &Data));
    // An open search handle would keep the folder in use and block its removal below.
    FindClose(Find);
  }
  RemoveDirectoryW(FsPath(Dir.substr(0, Dir.size() - 1)).c_str());
}

TempDir::TempDir() {
  static std::atomic<unsigned> Counter{0};
  wchar_t Base[MAX_PATH];
  GetTempPathW(MAX_PATH, Base);
  // The process id separates concurrent processes and the counter separates folders within one. A
  // leftover from an earlier process with the same id just moves on to the next number, say from
  // -0 to -1.
  for (;;) {
    Path_ = Utf8(Base) + "lngpack-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(Counter++);
    if (CreateDirectoryW(FsPath(Path_).c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("no temp folder");
  }
  Path_ += "\\";
}

TempDir::~TempDir() { RemoveTree(Path_); }

void WriteFileBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream Out(FsPath(Path).c_str(), std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

std::string ReadFileBytes(const std::string& Path) {
  std::ifstream In(FsPath(Path).c_str(), std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Path);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// True for folders as well as files.
bool FileExists(const std::string& Path) {
  return GetFileAttributesW(FsPath(Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ListFolder(const std::string& Dir) {
  std::vector<std::string> Names;
  WIN32_FIND_DATAW Data;
  HANDLE Find = FindFirstFileW(FsPath(Dir + "*").c_str(), &Data);
  // A missing folder looks the same as an empty one.
  if (Find == INVALID_HANDLE_VALUE) return Names;
  do {
    const std::string Name = Utf8(Data.cFileName);
    if (Name == "." || Name == "..") continue;
    Names.push_back(Name + (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? "\\" : ""));
  } while (FindNextFileW(Find, &Data));
  FindClose(Find);
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::string SystemText(DWORD Code) {
  wchar_t Buffer[256];
  DWORD Len = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Code, 0,
                             Buffer, 256, nullptr);
  while (Len > 0 && (Buffer[Len - 1] <= L' ' || Buffer[Len - 1] == L'.')) --Len;
  return Utf8(std::wstring(Buffer, Len));
}
