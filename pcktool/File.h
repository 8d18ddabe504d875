#pragma once
// Files for pcktool: 64-bit positions, every failure raised as a TToolError that names the file
// and the system's reason, and new files that take an old file's place only when complete, so
// that a failure or an interruption leaves the old file whole and nothing else. What the systems
// share is in File.cpp; each system's own calls are in File-posix.cpp or File-win32.cpp.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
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
// page (CP_ACP), as the installer's file calls read them, whatever the user's regional format.
std::filesystem::path PathOf(const std::string& Name);
// A path named on the command line: on Windows main hands the arguments on in UTF-8, so that a
// folder named in any script comes through; elsewhere the bytes as given.
std::filesystem::path ArgPath(const std::string& Name);
// A member name given on the command line, as packs store names: on Windows in the system's
// code page, as PathOf reads it (a letter the code page lacks matches no member); elsewhere
// unchanged.
std::string MemberNameOf(const std::string& Arg);
// 'path', for messages.
std::string Quoted(const std::filesystem::path& Path);

// From now on SIGINT, SIGTERM and SIGHUP end the process at once, as by default, unless a named
// new file is being written: then the run stops at its next step, removes that file and ends
// by the same signal (EndByInterruption). A signal ignored at start stays ignored. On Windows
// Ctrl+C and Ctrl+Break do the same, and closing the console window, logging off or shutting
// down wait (within the few seconds Windows gives) until the run has removed that file.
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
  // Appends up to Count bytes of From at FromOffset, copied by the kernel from one file's cache
  // to the other's, where the system and the two files allow it: the bytes copied, fewer only
  // where From ends; -1, with nothing copied, where they do not.
  int64_t CopyIn(TFile& From, int64_t FromOffset, int64_t Count);
  // Until the disk holds what was written (and the file's size, permission bits and owner).
  void Flush();
  // Closes; a write the system refuses only now is a failure too.
  void Close();

  [[noreturn]] void Fail(const char* What, int Error) const;

private:
  friend class TScratchFile;
  friend class TSpoolFile;
  friend class TReplacement;
  TFile(int Fd, bool Owned, std::string Shown) : Fd_(Fd), Owned_(Owned), Shown_(std::move(Shown)) {}
  template <class TReadSome>
  int64_t ReadAll(void* Buffer, int64_t Count, TReadSome ReadSome);
  // Has the system start writing to the disk what has piled up since the last call.
  void StartWriteBack(int64_t Count);

  int Fd_ = -1;
  bool Owned_ = true;
  std::string Shown_;
  // Of a file that will be flushed, appended to from its start: bytes written, and bytes whose
  // writing to the disk has been started (-1: a file that will not be flushed).
  int64_t Written_ = 0, WrittenBack_ = -1;
};

// Makes Dir and the folders above it that are missing, each flushed into its parent as it is
// made, so that what is written in them is there after a power cut. A folder that cannot be made
// is left for the first file written in it to report.
void MakeFolders(const std::filesystem::path& Dir);

// Count bytes from From at FromOffset, written at To's position; returns fewer when From ends
// first. Done is told of each piece as it lands; the copy stops with TInterrupted between pieces.
int64_t CopyBytes(TFile& From, int64_t FromOffset, TFile& To, int64_t Count,
                  const std::function<void(int64_t)>& Done = {});

#ifndef _WIN32
// A new file in Dir, for reading and writing, gone when this goes: unnamed where the system
// allows (Linux's O_TMPFILE, where it can be named when complete), so that even a killed process
// leaves nothing; elsewhere under a hidden name that an interruption removes as well. Its pages
// go to the disk as it is written.
class TScratchFile {
public:
  // Shown: the name that messages give.
  TScratchFile(const std::filesystem::path& Dir, const std::string& Shown);
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  TFile& File() { return *File_; }
  // Gives the file the name Target, in Dir, replacing what stood there in one step, once the
  // file is on the disk; then flushes Dir, so that the new name is there after a power cut. Where
  // a regular file stood, the new one takes its permission bits, and its owner and group where
  // the user may set them.
  void MoveTo(const std::filesystem::path& Target);

private:
  std::filesystem::path Dir_, Named_;  // Named_: the hidden name, where the file has one
  std::unique_ptr<TFile> File_;
  bool Guarded_ = false;
};
#endif

// A file in Dir for reading and writing that keeps no name, so that nothing outlives the
// process however it ends: unnamed where the system allows (Linux's O_TMPFILE), elsewhere named
// only for a moment (on Windows, until its handle closes).
class TSpoolFile {
public:
  // Shown: the name that messages give.
  TSpoolFile(const std::filesystem::path& Dir, const std::string& Shown);
  TSpoolFile(const TSpoolFile&) = delete;
  TSpoolFile& operator=(const TSpoolFile&) = delete;

  TFile& File() { return *File_; }

private:
  std::unique_ptr<TFile> File_;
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

// Puts complete replacements into place on a second thread, one behind the writer, so that the
// disk takes one file's flush while the next file is written, rather than idling between them.
// The files go into place in the order they came; each failure is handed back, on the caller's
// thread, by the call that follows it.
class TCommitBehind {
public:
  TCommitBehind() = default;
  ~TCommitBehind();  // waits for the file in hand
  TCommitBehind(const TCommitBehind&) = delete;
  TCommitBehind& operator=(const TCommitBehind&) = delete;

  // Waits for the file before, then starts putting File into place. Returns the failure of the
  // file before, or nothing.
  std::string Add(std::unique_ptr<TReplacement> File);
  // Waits for the last file. Returns its failure, or nothing.
  std::string Settle();

private:
  std::future<std::string> Pending_;
};

// Between File.cpp and each system's file: the system's calls on a descriptor, each answering as
// its POSIX namesake does (-1 with errno on a failure), and the interruption's bookkeeping. Not
// for the rest of the program.
namespace FileCalls {
// Defined by each system's file. Open never lets a child inherit the descriptor, and a file it
// creates gets rw-rw-rw- less the umask.
int Open(const std::filesystem::path& Path, int Flags);
int Close(int Fd);
int64_t Read(int Fd, void* Buffer, int64_t Count);
int64_t ReadAt(int Fd, void* Buffer, int64_t Count, int64_t Offset);
int64_t Write(int Fd, const void* Buffer, int64_t Count);
int64_t Seek(int Fd, int64_t Offset, int Origin);
// Fd's size, and whether it is a regular file; false with errno.
bool Stat(int Fd, int64_t& Size, bool& Regular);
// A file in Dir for reading and writing that keeps no name, as TSpoolFile describes.
int OpenSpool(const std::filesystem::path& Dir);
// Dir's entries on the disk, as far as the system leaves that to the program; Shown names Dir in
// the failure it raises.
void FlushFolder(const std::filesystem::path& Dir, const std::string& Shown);
// Standard input or output as binary, where the system's C library would translate line ends.
void BinaryMode(int Fd);

// Defined in File.cpp. While any named new file is counted (Guard), a signal leaves the run to
// remove it; Unguard tells whether that was the last one and a signal came.
void Guard();
bool Unguard();
// Records that Signal came; whether a named new file is being written, which the run removes
// before it ends.
bool Interrupt(int Signal);
// The handler of the ending signals: ends the process at once unless a named new file is being
// written.
extern "C" void OnSignal(int Signal);
// A hidden name in Dir, from a random Number.
std::filesystem::path HiddenName(const std::filesystem::path& Dir, unsigned Number);
// A new file under a hidden name in Dir, created new (never an existing file, never through a
// link), opened with Flags as well; -1 with errno.
int CreateHidden(const std::filesystem::path& Dir, int Flags, std::filesystem::path& Named);
}  // namespace FileCalls
