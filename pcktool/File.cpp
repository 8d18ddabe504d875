// What every system shares of pcktool's files; each system's own calls are in File-posix.cpp and
// File-win32.cpp, which the build picks.
#include "pcktool/File.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One call per megabyte; larger buffers measured slower.
constexpr int64_t CopyChunk = 1 << 20;

// The signal that came, or 0.
std::atomic<int> Caught{0};
// How many named new files are being written: while there are any, a signal waits for the run
// to remove them.
std::atomic<int> Guards{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

}  // namespace

namespace FileCalls {

void Guard() { ++Guards; }

bool Unguard() { return --Guards == 0 && Caught.load() != 0; }

bool Interrupt(int Signal) {
  Caught = Signal;
  return Guards.load() > 0;
}

extern "C" void OnSignal(int Signal) {
  if (Interrupt(Signal)) return;
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

fs::path HiddenName(const fs::path& Dir, unsigned Number) {
  char Name[32];
  std::snprintf(Name, sizeof Name, ".pcktool-%08x.tmp", Number);
  return Dir / Name;
}

int CreateHidden(const fs::path& Dir, int Flags, fs::path& Named) {
  std::random_device Random;
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    Named = HiddenName(Dir, static_cast<unsigned>(Random()));
    const int Fd = Open(Named, Flags | O_RDWR | O_CREAT | O_EXCL);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

}  // namespace FileCalls

using namespace FileCalls;

void CheckInterrupted() {
  if (const int Signal = Caught.load()) throw TInterrupted{Signal};
}

void EndByInterruption(const TInterrupted& Interruption) {
  std::fflush(stdout);
  std::signal(Interruption.Signal, SIG_DFL);
  std::raise(Interruption.Signal);
  std::_Exit(128 + Interruption.Signal);
}

TFile::TFile(const fs::path& Path, TMode Mode, std::string Shown)
    : Shown_(Shown.empty() ? Quoted(Path) : std::move(Shown)) {
  // Windows refuses to open a folder, with a reason that does not say so.
  std::error_code Ec;
  if (Mode == ReadOnly && fs::is_directory(Path, Ec)) throw TToolError("cannot read " + Shown_ + ": it is a folder");
  Fd_ = Open(Path, Mode == ReadOnly ? O_RDONLY : O_WRONLY);
  if (Fd_ < 0) Fail(Mode == ReadOnly ? "cannot read" : "cannot write", errno);
}

std::unique_ptr<TFile> TFile::Standard(int Fd) {
  BinaryMode(Fd);
  return std::unique_ptr<TFile>(new TFile(Fd, false, Fd == 0 ? "standard input" : "standard output"));
}

TFile::~TFile() {
  if (Fd_ >= 0 && Owned_) FileCalls::Close(Fd_);
}

void TFile::Fail(const char* What, int Error) const {
  throw TToolError(std::string(What) + " " + Shown_ + ": " + (Error ? std::strerror(Error) : "failed"));
}

bool TFile::IsRegular() {
  int64_t Bytes;
  bool Regular;
  return Stat(Fd_, Bytes, Regular) && Regular;
}

int64_t TFile::Size() {
  int64_t Bytes;
  bool Regular;
  if (!Stat(Fd_, Bytes, Regular)) Fail("cannot read", errno);
  return Bytes;
}

int64_t TFile::Position() {
  const int64_t At = Seek(Fd_, 0, SEEK_CUR);
  return At < 0 ? 0 : At;
}

// Reads until Count bytes are in or the input ends, through ReadSome(To, Want, Got), which
// answers as read(2) does; a signal that cuts a read short is looked at, not taken for an error.
template <class TReadSome>
int64_t TFile::ReadAll(void* Buffer, int64_t Count, TReadSome ReadSome) {
  int64_t Got = 0;
  while (Got < Count) {
    const int64_t N = ReadSome(static_cast<char*>(Buffer) + Got, Count - Got, Got);
    if (N < 0 && errno == EINTR) {
      CheckInterrupted();
      continue;
    }
    if (N < 0) Fail("cannot read", errno);
    if (N == 0) break;
    Got += N;
  }
  return Got;
}

int64_t TFile::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  return ReadAll(Buffer, Count, [&](char* To, int64_t Want, int64_t Got) {
    return FileCalls::ReadAt(Fd_, To, Want, Offset + Got);
  });
}

int64_t TFile::Read(void* Buffer, int64_t Count) {
  return ReadAll(Buffer, Count, [&](char* To, int64_t Want, int64_t) { return FileCalls::Read(Fd_, To, Want); });
}

void TFile::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  while (Done < Count) {
    const int64_t N = FileCalls::Write(Fd_, static_cast<const char*>(Buffer) + Done, Count - Done);
    if (N < 0 && errno == EINTR) {
      CheckInterrupted();
      continue;
    }
    if (N <= 0) Fail("cannot write", N < 0 ? errno : ENOSPC);
    Done += N;
  }
  if (WrittenBack_ >= 0) StartWriteBack(Count);
}

void TFile::Close() {
  const int Fd = Fd_;
  Fd_ = -1;
  if (Owned_ && FileCalls::Close(Fd) != 0) Fail("cannot write", errno);
}

void MakeFolders(const fs::path& Dir) {
  // The levels missing, deepest first; a trailing slash names no level of its own, and a level
  // that stands, whatever it is, ends the walk.
  std::vector<fs::path> Missing;
  std::error_code Ec;
  for (fs::path Level = Dir.has_filename() ? Dir : Dir.parent_path();
       Level.has_relative_path() && !fs::exists(fs::symlink_status(Level, Ec)); Level = Level.parent_path())
    Missing.push_back(Level);
  for (auto Level = Missing.rbegin(); Level != Missing.rend(); ++Level) {
    // false without a failure: a level that stands after all (a "..", another program's).
    if (fs::create_directory(*Level, Ec)) {
      const fs::path Parent = Level->parent_path();
      FlushFolder(Parent.empty() ? fs::path(".") : Parent, Quoted(*Level));
    } else if (Ec) {
      return;
    }
  }
}

int64_t CopyBytes(TFile& From, int64_t FromOffset, TFile& To, int64_t Count,
                  const std::function<void(int64_t)>& Done) {
  int64_t Copied = 0;
  const auto Landed = [&](int64_t N) {
    Copied += N;
    if (Done) Done(N);
    CheckInterrupted();
  };
  // The kernel's copy first (CopyIn): one copy of each byte where a buffer takes two, and the
  // destination written in the small pieces the kernel moves, where a buffer's large writes were
  // at times twice as slow on this kind of virtual machine (their new pages lay on memory that
  // its host had taken back): build and extract of 1 GiB took 0.9-1.0 s against 1.5-1.8 s on
  // ext4, and as long as cp on tmpfs.
  std::unique_ptr<char[]> Buffer;  // made only where the kernel cannot copy between the two
  while (Copied < Count) {
    // Chunks end at the source's whole megabytes, so an extracted member's writes fall between
    // the destination's: writes of whole aligned megabytes to a fresh file were at times several
    // times slower here.
    const int64_t At = FromOffset + Copied;
    const int64_t Want = std::min(Count - Copied, CopyChunk - At % CopyChunk);
    int64_t Got = Buffer ? -1 : To.CopyIn(From, At, Want);
    if (Got < 0) {
      if (!Buffer) Buffer.reset(new char[std::max<int64_t>(1, std::min(Count - Copied, CopyChunk))]);
      Got = From.ReadAt(At, Buffer.get(), Want);
      To.Write(Buffer.get(), Got);
    }
    Landed(Got);
    if (Got < Want) break;
  }
  return Copied;
}

TSpoolFile::TSpoolFile(const fs::path& Dir, const std::string& Shown) {
  const int Fd = OpenSpool(Dir);
  if (Fd < 0) throw TToolError("cannot write " + Shown + ": " + std::strerror(errno));
  File_.reset(new TFile(Fd, true, Shown));
}

TCommitBehind::~TCommitBehind() {
  if (Pending_.valid()) Pending_.wait();
}

std::string TCommitBehind::Add(std::unique_ptr<TReplacement> File) {
  std::string Failure = Settle();
  Pending_ = std::async(std::launch::async, [File = std::move(File)]() mutable -> std::string {
    try {
      File->Commit();
      return {};
    } catch (const TToolError& E) {
      File.reset();  // a file that did not go into place goes, here rather than on the caller's thread
      return E.what();
    }
  });
  return Failure;
}

std::string TCommitBehind::Settle() { return Pending_.valid() ? Pending_.get() : std::string(); }
