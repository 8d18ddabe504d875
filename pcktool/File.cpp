#include "pcktool/File.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cwchar>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <io.h>
#include <share.h>

#include "platform/Files.h"
#include "platform/SysUtils.h"
#else
#include <unistd.h>
static_assert(sizeof(off_t) == 8, "positions past 2 GiB");
#endif

namespace fs = std::filesystem;

namespace {

// One call per megabyte; larger buffers measured slower.
constexpr int64_t CopyChunk = 1 << 20;

#ifdef _WIN32
using TStat = struct _stat64;
int Fstat(int Fd, TStat* S) { return _fstat64(Fd, S); }
int64_t Lseek(int Fd, int64_t Offset, int Origin) { return _lseeki64(Fd, Offset, Origin); }
int ReadFd(int Fd, void* Buffer, int64_t Count) {
  return _read(Fd, Buffer, static_cast<unsigned>(std::min<int64_t>(Count, 1 << 30)));
}
int WriteFd(int Fd, const void* Buffer, int64_t Count) {
  return _write(Fd, Buffer, static_cast<unsigned>(std::min<int64_t>(Count, 1 << 30)));
}
int CloseFd(int Fd) { return _close(Fd); }
int OpenFd(const fs::path& Path, int Flags) {
  int Fd = -1;
  _wsopen_s(&Fd, Path.c_str(), Flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  return Fd;
}
#else
using TStat = struct stat;
int Fstat(int Fd, TStat* S) { return fstat(Fd, S); }
int64_t Lseek(int Fd, int64_t Offset, int Origin) { return lseek(Fd, Offset, Origin); }
ssize_t ReadFd(int Fd, void* Buffer, int64_t Count) { return read(Fd, Buffer, static_cast<size_t>(Count)); }
ssize_t WriteFd(int Fd, const void* Buffer, int64_t Count) {
  return write(Fd, Buffer, static_cast<size_t>(Count));
}
int CloseFd(int Fd) { return close(Fd); }
int OpenFd(const fs::path& Path, int Flags) { return open(Path.c_str(), Flags | O_CLOEXEC, 0666); }
#endif

// The signal that came, or 0.
volatile std::sig_atomic_t Caught = 0;
// How many named new files are being written: while there are any, a signal waits for the run
// to remove them.
std::atomic<int> Guards{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

extern "C" void OnSignal(int Signal) {
  if (Guards.load() == 0) {
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
    return;
  }
  Caught = Signal;
#ifdef _WIN32
  std::signal(Signal, OnSignal);  // the C library resets it before each call
#endif
}


}  // namespace

fs::path PathOf(const std::string& Name) { return fs::path(Name); }

#ifdef _WIN32
fs::path ArgPath(const std::string& Name) { return fs::path(std::u8string(Name.begin(), Name.end())); }

// Through the C library, whose locale main has set to the system's code page, as PathOf reads
// list lines and member names.
std::string MemberNameOf(const std::string& Arg) {
  std::string Bytes;
  std::mbstate_t State{};
  char Buffer[MB_LEN_MAX];
  const fs::path Wide = ArgPath(Arg);
  for (const wchar_t C : Wide.native()) {
    const size_t N = std::wcrtomb(Buffer, C, &State);
    if (N == static_cast<size_t>(-1)) return Arg;
    Bytes.append(Buffer, N);
  }
  return Bytes;
}

std::string Quoted(const fs::path& Path) {
  const std::u8string S = Path.u8string();
  return '\'' + std::string(S.begin(), S.end()) + '\'';
}
#else
fs::path ArgPath(const std::string& Name) { return fs::path(Name); }

std::string MemberNameOf(const std::string& Arg) { return Arg; }

std::string Quoted(const fs::path& Path) { return '\'' + Path.string() + '\''; }
#endif

void CatchInterruptions() {
#ifdef _WIN32
  for (const int Signal : {SIGINT, SIGBREAK, SIGTERM}) std::signal(Signal, OnSignal);
#else
  // Without SA_RESTART: a read from a pipe or a terminal that waits returns, and the run stops.
  struct sigaction Action = {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(Signal, &Action, nullptr);
#endif
}

void CheckInterrupted() {
  if (Caught) throw TInterrupted{Caught};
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
  Fd_ = OpenFd(Path, Mode == ReadOnly ? O_RDONLY : O_WRONLY);
  if (Fd_ < 0) Fail(Mode == ReadOnly ? "cannot read" : "cannot write", errno);
}

std::unique_ptr<TFile> TFile::Standard(int Fd) {
#ifdef _WIN32
  _setmode(Fd, _O_BINARY);
#endif
  return std::unique_ptr<TFile>(new TFile(Fd, false, Fd == 0 ? "standard input" : "standard output"));
}

TFile::~TFile() {
  if (Fd_ >= 0 && Owned_) CloseFd(Fd_);
}

void TFile::Fail(const char* What, int Error) const {
  throw TToolError(std::string(What) + " " + Shown_ + ": " + (Error ? std::strerror(Error) : "failed"));
}

bool TFile::IsRegular() {
  TStat S;
  return Fstat(Fd_, &S) == 0 && S_ISREG(S.st_mode);
}

int64_t TFile::Size() {
  TStat S;
  if (Fstat(Fd_, &S) != 0) Fail("cannot read", errno);
  return static_cast<int64_t>(S.st_size);
}

int64_t TFile::Position() {
  const int64_t At = Lseek(Fd_, 0, SEEK_CUR);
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
#ifdef _WIN32
  if (Lseek(Fd_, Offset, SEEK_SET) < 0) Fail("cannot read", errno);
  return Read(Buffer, Count);
#else
  // One call where a seek and a read would take two: a walk over many headers feels it.
  return ReadAll(Buffer, Count, [&](char* To, int64_t Want, int64_t Got) {
    return static_cast<int64_t>(pread(Fd_, To, static_cast<size_t>(Want), Offset + Got));
  });
#endif
}

int64_t TFile::Read(void* Buffer, int64_t Count) {
  return ReadAll(Buffer, Count, [&](char* To, int64_t Want, int64_t) {
    return static_cast<int64_t>(ReadFd(Fd_, To, Want));
  });
}

void TFile::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  while (Done < Count) {
    const auto N = WriteFd(Fd_, static_cast<const char*>(Buffer) + Done, Count - Done);
    if (N < 0 && errno == EINTR) {
      CheckInterrupted();
      continue;
    }
    if (N <= 0) Fail("cannot write", N < 0 ? errno : ENOSPC);
    Done += N;
  }
}

void TFile::Close() {
  const int Fd = Fd_;
  Fd_ = -1;
  if (Owned_ && CloseFd(Fd) != 0) Fail("cannot write", errno);
}

int64_t CopyBytes(TFile& From, int64_t FromOffset, TFile& To, int64_t Count,
                  const std::function<void(int64_t)>& Done) {
  int64_t Copied = 0;
  const auto Landed = [&](int64_t N) {
    Copied += N;
    if (Done) Done(N);
    CheckInterrupted();
  };
  // Through a buffer rather than the kernel's copy (copy_file_range, sendfile, splice): a
  // member's data stands 284 bytes after its header, so the two files' offsets seldom agree
  // within a page, and the kernel's copies measured slower then, by a third on ext4 and no
  // faster on tmpfs; so did larger buffers and mmap.
  const std::unique_ptr<char[]> Buffer(new char[std::max<int64_t>(1, std::min(Count - Copied, CopyChunk))]);
  while (Copied < Count) {
    // Chunks end at the source's whole megabytes, so an extracted member's writes fall between
    // the destination's: writes of whole aligned megabytes to a fresh file were at times several
    // times slower here.
    const int64_t At = FromOffset + Copied;
    const int64_t Want = std::min(Count - Copied, CopyChunk - At % CopyChunk);
    const int64_t Got = From.ReadAt(At, Buffer.get(), Want);
    To.Write(Buffer.get(), Got);
    Landed(Got);
    if (Got < Want) break;
  }
  return Copied;
}

TScratchFile::TScratchFile(const fs::path& Dir, const std::string& Shown)
    : Dir_(Dir.empty() ? fs::path(".") : Dir) {
  int Fd = -1;
#ifdef O_TMPFILE
  Fd = OpenFd(Dir_, O_TMPFILE | O_RDWR);
#endif
  if (Fd < 0) {
    // Counted before the file exists, so that no signal ends the run between its making and its
    // counting; let go again below unless the file came to be.
    Guarded_ = true;
    ++Guards;
    std::random_device Random;
    for (int Attempt = 0; Fd < 0 && Attempt < 100; ++Attempt) {
      char Name[32];
      std::snprintf(Name, sizeof Name, ".pcktool-%08x.tmp", static_cast<unsigned>(Random()));
      Named_ = Dir_ / Name;
      Fd = OpenFd(Named_, O_RDWR | O_CREAT | O_EXCL);
      if (Fd < 0 && errno != EEXIST) break;
    }
    if (Fd < 0) {
      const int Error = errno;
      Named_.clear();
      Guarded_ = false;
      --Guards;
      throw TToolError("cannot write " + Shown + ": " + std::strerror(Error));
    }
  }
  File_.reset(new TFile(Fd, true, Shown));
}

TScratchFile::~TScratchFile() {
  File_.reset();
  std::error_code Ec;
  if (!Named_.empty()) fs::remove(Named_, Ec);
  if (Guarded_) --Guards;
}

void TScratchFile::MoveTo(const fs::path& Target) {
  const std::string Shown = File_->Shown();
#ifdef _WIN32
  // Never called: on Windows a replacement is the installer's own new file (TReplacement), and a
  // scratch file only spools.
  throw TToolError("cannot write " + Shown + " as " + Quoted(Target));
#else
  // A replaced file keeps its permission bits; a new one gets what the umask leaves of rw-rw-rw-,
  // as the unnamed file does not everywhere.
  struct stat Old;
  mode_t Mode;
  if (lstat(Target.c_str(), &Old) == 0 && S_ISREG(Old.st_mode)) {
    Mode = Old.st_mode & 07777;
  } else {
    const mode_t Mask = umask(0);
    umask(Mask);
    Mode = 0666 & ~Mask;
  }
  if (fchmod(File_->Fd_, Mode) != 0) File_->Fail("cannot write", errno);

  // The unnamed file gets a hidden name first: rename then replaces the old file in one step.
  if (Named_.empty()) {
    Guarded_ = true;
    ++Guards;
    std::random_device Random;
    const std::string Proc = "/proc/self/fd/" + std::to_string(File_->Fd_);
    for (int Attempt = 0; Named_.empty() && Attempt < 100; ++Attempt) {
      char Name[32];
      std::snprintf(Name, sizeof Name, ".pcktool-%08x.tmp", static_cast<unsigned>(Random()));
      const fs::path Hidden = Dir_ / Name;
      if (linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, Hidden.c_str(), AT_SYMLINK_FOLLOW) == 0)
        Named_ = Hidden;
      else if (errno != EEXIST)
        throw TToolError("cannot write " + Shown + ": " + std::strerror(errno));
    }
  }
  File_->Close();
  if (std::rename(Named_.c_str(), Target.c_str()) != 0) {
    const int Error = errno;
    std::error_code Ec;
    fs::remove(Named_, Ec);
    Named_.clear();
    throw TToolError("cannot write " + Shown + ": " + std::strerror(Error));
  }
  Named_.clear();
#endif
}

#ifdef _WIN32
TReplacement::TReplacement(const fs::path& Target) : Target_(Target) {
  const std::string Shown = Quoted(Target);
  const std::u8string Path = Target.u8string();
  // Counted before the file exists, so that no signal ends the run between its making and its
  // counting.
  ++Guards;
  try {
    New_ = std::make_unique<TNewFileHandle>(std::string(Path.begin(), Path.end()));
    // The C library's descriptor closes its handle: it gets a second one to the same open file.
    if (New_->Handle() == INVALID_HANDLE_VALUE)
      throw TToolError("cannot write " + Shown + ": " + SysErrorMessage(New_->Error()));
    HANDLE Own;
    if (!DuplicateHandle(GetCurrentProcess(), New_->Handle(), GetCurrentProcess(), &Own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      throw TToolError("cannot write " + Shown + ": " + SysErrorMessage(GetLastError()));
    const int Fd = _open_osfhandle(reinterpret_cast<intptr_t>(Own), _O_BINARY);
    if (Fd < 0) {
      CloseHandle(Own);
      throw TToolError("cannot write " + Shown + ": " + std::strerror(errno));
    }
    File_.reset(new TFile(Fd, true, Shown));
  } catch (...) {
    New_.reset();
    --Guards;
    throw;
  }
}

TReplacement::~TReplacement() {
  File_.reset();
  New_.reset();  // removes the new file unless it was moved into place
  --Guards;
}

void TReplacement::Commit() {
  File_->Close();
  if (!New_->Flush() || !New_->MoveIntoPlace())
    throw TToolError("cannot write " + File_->Shown() + ": " + SysErrorMessage(New_->Error()));
}
#else
TReplacement::TReplacement(const fs::path& Target) : Target_(Target), Scratch_(Target.parent_path(), Quoted(Target)) {}
#endif
