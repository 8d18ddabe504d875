#pragma once
// Files for pcktool: 64-bit positions, no buffering beyond what each call asks for, and every
// failure raised as a TToolError that names the file and the system's reason.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

// A failure of one operation, its message ready for the user.
struct TToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A path from 8-bit bytes: unchanged where paths are bytes; on Windows read in the system's code
// page, as the installer's file calls read them (main sets the locale for that).
std::filesystem::path PathOf(const std::string& Name);
// 'path', for messages.
std::string Quoted(const std::filesystem::path& Path);

class TFile {
public:
  enum TMode { ReadOnly, Create };  // Create: for reading and writing, new or emptied

  // Shown: the name that messages give, where it is not Path itself.
  TFile(const std::filesystem::path& Path, TMode Mode, const std::filesystem::path& Shown = {});
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  int64_t Size();
  // From now on the file reads as its bytes [Offset, Offset + Size) alone: a pack in a bundle.
  void Narrow(int64_t Offset, int64_t Size);
  // Up to Count bytes at Offset; fewer only where the file ends.
  int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count);
  // Appends at the current position.
  void Write(const void* Buffer, int64_t Count);
  // Flushes and closes; a write the system refuses only now is a failure too.
  void Close();

private:
  [[noreturn]] void Fail(const char* What, int Error) const;
  void Seek(int64_t Offset, const char* What);

  std::FILE* File_ = nullptr;
  std::filesystem::path Shown_;
  int64_t Base_ = 0, Limit_ = -1;  // Narrow's; Limit_ -1: the whole file
};

// Count bytes from From at FromOffset, written at To's position; returns fewer when From ends first.
int64_t CopyBytes(TFile& From, int64_t FromOffset, TFile& To, int64_t Count);

// A file of its own beside Target, written in full and then put in Target's place, so that a
// failure part-way leaves Target as it was. Removed again unless Commit ran.
class TReplacement {
public:
  explicit TReplacement(const std::filesystem::path& Target);
  ~TReplacement();
  TReplacement(const TReplacement&) = delete;
  TReplacement& operator=(const TReplacement&) = delete;

  TFile& File() { return *File_; }
  void Commit();

private:
  std::filesystem::path Target_, Temp_;
  std::unique_ptr<TFile> File_;
  bool Committed_ = false;
};
