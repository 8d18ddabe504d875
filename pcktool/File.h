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

// A path from 8-bit bytes that packs and lists hold (member names, the list file's lines):
// unchanged where paths are bytes; on Windows read in the system's code page, as the installer
// reads them (main sets the locale for that).
std::filesystem::path PathOf(const std::string& Name);
// A path named on the command line: on Windows main hands the arguments on in UTF-8, so that a
// folder named in any script comes through; elsewhere the bytes as given.
std::filesystem::path ArgPath(const std::string& Name);
// A member name given on the command line, as packs store names: on Windows in the system's
// code page (a letter the code page lacks matches no member); elsewhere unchanged.
std::string MemberNameOf(const std::string& Arg);
// 'path', for messages: in UTF-8 on Windows (as the standard library writes paths there).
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
