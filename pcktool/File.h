#pragma once
// Files for pcktool: 64-bit positions, every failure raised as a TToolError that names the file
// and the system's reason, and new files that take an old file's place only when complete, so
// that a failure or an interruption leaves the old file whole and nothing else.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// A failure of one operation, its message ready for the user.
struct TToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// SIGINT, SIGTERM or SIGHUP (Ctrl+C or Ctrl+Break on Windows) came while a named new file was
// being written: raised at the next step, so that unwinding removes that file.
struct TInterrupted {
  int Signal;
};

// A path from 8-bit bytes: unchanged where paths are bytes; on Windows read in the system's code
// page, as the installer's file calls read them (main sets the locale for that).
std::filesystem::path PathOf(const std::string& Name);
// A path named on the command line: on Windows main hands the arguments on in UTF-8, so that a
// folder named in any script comes through; elsewhere the bytes as given.
std::filesystem::path ArgPath(const std::string& Name);
// A member name given on the command line, as packs store names: on Windows in the system's
// code page (a letter the code page lacks matches no member); elsewhere unchanged.
std::string MemberNameOf(const std::string& Arg);
// 'path', for messages.
std::string Quoted(const std::filesystem::path& Path);

// From now on SIGINT, SIGTERM and SIGHUP end the process at once, as by default, unless a named
// new file is being written: then the run stops at its next step, removes that file and ends
// by the same signal (EndByInterruption).
void CatchInterruptions();
// Throws TInterrupted when a signal came.
void CheckInterrupted();
// Ends the process by the signal that interrupted it.
[[noreturn]] void EndByInterruption(const TInterrupted& Interruption);

class TFile {
public:
  enum TMode { ReadOnly, WriteOnly };  // WriteOnly: an existing file, not emptied (a FIFO, a device)

  // Shown: the name that messages give, 'path' where empty.
  TFile(const std::filesystem::path& Path, TMode Mode, std::string Shown = {});
  // Standard input (0) or standard output (1), in binary mode; left open.
  static std::unique_ptr<TFile> Standard(int Fd);
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  const std::string& Shown() const { return Shown_; }
  bool IsRegular();
  int64_t Size();
  // Where a sequential reader stands (standard input need not be at its start).
  int64_t Position();
  // Up to Count bytes at Offset; fewer only where the file ends.
  int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count);
  // Up to Count bytes from the current position; fewer only where the input ends.
  int64_t Read(void* Buffer, int64_t Count);
  // Appends at the current position.
  void Write(const void* Buffer, int64_t Count);
  // Closes; a write the system refuses only now is a failure too.
  void Close();

  [[noreturn]] void Fail(const char* What, int Error) const;

private:
  friend class TScratchFile;
  friend class TReplacement;
  TFile(int Fd, bool Owned, std::string Shown) : Fd_(Fd), Owned_(Owned), Shown_(std::move(Shown)) {}
  template <class TReadSome>
  int64_t ReadAll(void* Buffer, int64_t Count, TReadSome ReadSome);

  int Fd_ = -1;
  bool Owned_ = true;
  std::string Shown_;
};

// Count bytes from From at FromOffset, written at To's position; returns fewer when From ends
// first. Done is told of each piece as it lands; the copy stops with TInterrupted between pieces.
int64_t CopyBytes(TFile& From, int64_t FromOffset, TFile& To, int64_t Count,
                  const std::function<void(int64_t)>& Done = {});

// A new file in Dir, for reading and writing, gone when this goes: unnamed where the system
// allows (Linux's O_TMPFILE), so that even a killed process leaves nothing; elsewhere under a
// hidden name that an interruption removes as well.
class TScratchFile {
public:
  // Shown: the name that messages give.
  TScratchFile(const std::filesystem::path& Dir, const std::string& Shown);
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  TFile& File() { return *File_; }
  // Gives the file the name Target, in Dir, replacing what stood there in one step. Where a
  // regular file stood, the new one takes its permission bits.
  void MoveTo(const std::filesystem::path& Target);

private:
  std::filesystem::path Dir_, Named_;  // Named_: the hidden name, where the file has one
  std::unique_ptr<TFile> File_;
  bool Guarded_ = false;
};

#ifdef _WIN32
class TNewFileHandle;  // platform/Files.h
#endif

// A new file written in full and then put in Target's place, so that a failure or an
// interruption part-way leaves Target as it was, and nothing beside it.
class TReplacement {
public:
  explicit TReplacement(const std::filesystem::path& Target);
#ifdef _WIN32
  ~TReplacement();
  TFile& File() { return *File_; }
  void Commit();
#else
  TFile& File() { return Scratch_.File(); }
  void Commit() { Scratch_.MoveTo(Target_); }
#endif

private:
  std::filesystem::path Target_;
#ifdef _WIN32
  // On Windows, the installer's own new file beside Target (its name, its leftovers, its move
  // and the move's retry), and that file as a TFile.
  std::unique_ptr<TNewFileHandle> New_;
  std::unique_ptr<TFile> File_;
#else
  TScratchFile Scratch_;
#endif
};
