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
#include <string>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>

#include "platform/Files.h"
#include "platform/SysUtils.h"
#else
#include <pthread.h>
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

// A flushed file's pages are handed to the disk every this many bytes as they are written, so
// that the disk works while the next piece is read and the flush at the end waits only for the
// last ones.
constexpr int64_t WriteBackChunk = 8 << 20;

// The signal that came, or 0.
std::atomic<int> Caught{0};
// How many named new files are being written: while there are any, a signal waits for the run
// to remove them.
std::atomic<int> Guards{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

#ifdef _WIN32
// Set when the last named new file is gone after an interruption, for OnConsoleEnd.
HANDLE Released = nullptr;
#endif

void Guard() { ++Guards; }

void Unguard() {
#ifdef _WIN32
  if (--Guards == 0 && Caught.load() && Released) SetEvent(Released);
#else
  --Guards;
#endif
}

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

#ifdef _WIN32
// Closing the console window, logging off and shutting down end the process as soon as this
// returns (and at the latest some five seconds after a close), on this thread of the system's:
// the run is told to stop and given that time to remove its named new files.
BOOL WINAPI OnConsoleEnd(DWORD Event) {
  if (Event != CTRL_CLOSE_EVENT && Event != CTRL_LOGOFF_EVENT && Event != CTRL_SHUTDOWN_EVENT) return FALSE;
  Caught = SIGTERM;
  if (Guards.load() > 0) WaitForSingleObject(Released, 4000);
  return TRUE;
}
#endif

}  // namespace

#ifdef _WIN32
// In the system's code page (CP_ACP), as the installer's file calls read 8-bit names; not
// through the C library, whose locale follows the user's regional format, which may differ.
fs::path PathOf(const std::string& Name) {
  if (Name.empty()) return {};
  const int Size = static_cast<int>(Name.size());
  std::wstring Wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, Name.data(), Size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, Name.data(), Size, Wide.data(), static_cast<int>(Wide.size()));
  return fs::path(Wide);
}

fs::path ArgPath(const std::string& Name) { return fs::path(std::u8string(Name.begin(), Name.end())); }

// Back into the system's code page, as PathOf reads list lines and member names. A letter the
// code page lacks would be written as a look-alike or '?', which could match another member: the
// name is left in UTF-8 then, which matches none.
std::string MemberNameOf(const std::string& Arg) {
  const std::wstring Wide = ArgPath(Arg).native();
  if (Wide.empty()) return Arg;
  const int Size = static_cast<int>(Wide.size());
  BOOL Lossy = FALSE;
  std::string Bytes(static_cast<size_t>(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), Size,
                                                            nullptr, 0, nullptr, &Lossy)),
                    '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Wide.data(), Size, Bytes.data(), static_cast<int>(Bytes.size()),
                      nullptr, &Lossy);
  return Lossy ? Arg : Bytes;
}

std::string Quoted(const fs::path& Path) {
  const std::u8string S = Path.u8string();
  return '\'' + std::string(S.begin(), S.end()) + '\'';
}
#else
fs::path PathOf(const std::string& Name) { return fs::path(Name); }

fs::path ArgPath(const std::string& Name) { return fs::path(Name); }

std::string MemberNameOf(const std::string& Arg) { return Arg; }

std::string Quoted(const fs::path& Path) { return '\'' + Path.string() + '\''; }
#endif

void CatchInterruptions() {
#ifdef _WIN32
  // A caller that ignores Ctrl+C starts the process with it ignored in the console, which no
  // handler set here undoes.
  for (const int Signal : {SIGINT, SIGBREAK, SIGTERM}) std::signal(Signal, OnSignal);
  // Called before the C library's handler, which gets the events this one passes on.
  Released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (Released) SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
#else
  // Without SA_RESTART: a read from a pipe or a terminal that waits returns, and the run stops.
  struct sigaction Action = {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored at start stays ignored: nohup, and a background job of a script, which
    // the terminal's Ctrl+C is not meant to reach.
    struct sigaction Old;
    if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN) continue;
    sigaction(Signal, &Action, nullptr);
  }
#endif
}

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
  if (WrittenBack_ >= 0) StartWriteBack(Count);
}

int64_t TFile::CopyIn(TFile& From, int64_t FromOffset, int64_t Count) {
#ifdef __linux__
  int64_t Done = 0;
  while (Done < Count) {
    loff_t In = FromOffset + Done;
    const ssize_t N = copy_file_range(From.Fd_, &In, Fd_, nullptr, static_cast<size_t>(Count - Done), 0);
    if (N < 0 && errno == EINTR) {
      CheckInterrupted();
      continue;
    }
    // Not between these two: a pipe, a terminal, an output opened to append, two file systems
    // or kernels that do not copy between files.
    if (N < 0 && Done == 0 &&
        (errno == EINVAL || errno == EBADF || errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP))
      return -1;
    if (N < 0) Fail("cannot write", errno);
    if (N == 0) break;
    Done += N;
  }
  if (WrittenBack_ >= 0) StartWriteBack(Done);
  return Done;
#else
  (void)From, (void)FromOffset, (void)Count;
  return -1;
#endif
}

void TFile::StartWriteBack(int64_t Count) {
  Written_ += Count;
#ifdef SYNC_FILE_RANGE_WRITE
  if (Written_ - WrittenBack_ < WriteBackChunk) return;
  // Only a hint: a failure to write shows in the flush that follows.
  sync_file_range(Fd_, WrittenBack_, Written_ - WrittenBack_, SYNC_FILE_RANGE_WRITE);
  WrittenBack_ = Written_;
#endif
}

void TFile::Flush() {
#ifdef _WIN32
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(Fd_)))) Fail("cannot write", EIO);
#else
  if (fsync(Fd_) != 0) Fail("cannot write", errno);
#endif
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

namespace {

// A hidden name in Dir that no file has yet.
fs::path HiddenName(const fs::path& Dir, std::random_device& Random) {
  char Name[32];
  std::snprintf(Name, sizeof Name, ".pcktool-%08x.tmp", static_cast<unsigned>(Random()));
  return Dir / Name;
}

// A new file under a hidden name in Dir, created new (never an existing file, never through a
// link), opened with Flags as well; -1 with errno.
int CreateHidden(const fs::path& Dir, int Flags, fs::path& Named) {
  std::random_device Random;
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    Named = HiddenName(Dir, Random);
    const int Fd = OpenFd(Named, Flags | O_RDWR | O_CREAT | O_EXCL);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  return -1;
}

#ifndef _WIN32
// Whether the unnamed file Fd in Dir can be given a name when complete: by linkat's empty path,
// which kernels before 6.10 grant only with CAP_DAC_READ_SEARCH (asked of linkat to the folder's
// own name: it answers EEXIST where the empty path is granted, ENOENT where not), or else through
// /proc/self/fd, which a bare chroot or a sandbox lacks.
bool CanBeNamed(int Fd, const fs::path& Dir) {
  if (linkat(Fd, "", AT_FDCWD, Dir.c_str(), AT_EMPTY_PATH) != 0 && errno == EEXIST) return true;
  char Target[PATH_MAX];
  return readlink(("/proc/self/fd/" + std::to_string(Fd)).c_str(), Target, sizeof Target) > 0;
}

// Gives the unnamed file Fd the name Hidden: 0, or -1 with errno.
int NameUnnamed(int Fd, const fs::path& Hidden) {
  if (linkat(Fd, "", AT_FDCWD, Hidden.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return -1;
  const std::string Proc = "/proc/self/fd/" + std::to_string(Fd);
  return linkat(AT_FDCWD, Proc.c_str(), AT_FDCWD, Hidden.c_str(), AT_SYMLINK_FOLLOW);
}

// Dir's entries as they are now, on the disk.
void FlushFolder(const fs::path& Dir, const std::string& Shown) {
  const int Fd = OpenFd(Dir, O_RDONLY | O_DIRECTORY);
  // EINVAL: a file system that cannot flush a folder, and keeps none it could.
  if (Fd < 0 || (fsync(Fd) != 0 && errno != EINVAL)) {
    const int Error = errno;
    if (Fd >= 0) CloseFd(Fd);
    throw TToolError("cannot write " + Shown + ": " + std::strerror(Error));
  }
  CloseFd(Fd);
}

// The new file Fd takes the replaced file's owner and group where this user may give them: root
// both, anyone else the group if a member of it. What the user may not set stays the user's own.
// 0, or the system's reason.
int TakeOwner(int Fd, const struct stat& Old) {
  struct stat New;
  if (fstat(Fd, &New) != 0) return errno;
  if (New.st_uid == Old.st_uid && New.st_gid == Old.st_gid) return 0;
  if (fchown(Fd, Old.st_uid, Old.st_gid) == 0) return 0;
  if (errno != EPERM) return errno;
  if (New.st_gid == Old.st_gid || fchown(Fd, static_cast<uid_t>(-1), Old.st_gid) == 0 || errno == EPERM) return 0;
  return errno;
}
#endif

}  // namespace

#ifndef _WIN32
// On Windows a replacement is the installer's own new file (TReplacement below).
TScratchFile::TScratchFile(const fs::path& Dir, const std::string& Shown)
    : Dir_(Dir.empty() ? fs::path(".") : Dir) {
  int Fd = -1;
#ifdef O_TMPFILE
  Fd = OpenFd(Dir_, O_TMPFILE | O_RDWR);
  if (Fd >= 0 && !CanBeNamed(Fd, Dir_)) {
    CloseFd(Fd);
    Fd = -1;
  }
#endif
  if (Fd < 0) {
    // Counted before the file exists, so that no signal ends the run between its making and its
    // counting; let go again below unless the file came to be.
    Guarded_ = true;
    Guard();
    Fd = CreateHidden(Dir_, 0, Named_);
    if (Fd < 0) {
      const int Error = errno;
      Named_.clear();
      Guarded_ = false;
      Unguard();
      throw TToolError("cannot write " + Shown + ": " + std::strerror(Error));
    }
  }
  File_.reset(new TFile(Fd, true, Shown));
  File_->WrittenBack_ = 0;
}

TScratchFile::~TScratchFile() {
  File_.reset();
  std::error_code Ec;
  if (!Named_.empty()) fs::remove(Named_, Ec);
  if (Guarded_) Unguard();
}

void TScratchFile::MoveTo(const fs::path& Target) {
  const std::string Shown = File_->Shown();
  // A replaced file keeps its owner and group where it may, then its permission bits (a change
  // of owner clears the set-user-ID bit); a new one gets what the umask leaves of rw-rw-rw-, as
  // the unnamed file does not everywhere.
  struct stat Old;
  mode_t Mode;
  if (lstat(Target.c_str(), &Old) == 0 && S_ISREG(Old.st_mode)) {
    if (const int Error = TakeOwner(File_->Fd_, Old)) File_->Fail("cannot write", Error);
    Mode = Old.st_mode & 07777;
  } else {
    // Read once: umask(2) can only be read by setting it, and a commit may run beside a thread
    // that creates files.
    static const mode_t Mask = [] {
      const mode_t M = umask(0);
      umask(M);
      return M;
    }();
    Mode = 0666 & ~Mask;
  }
  if (fchmod(File_->Fd_, Mode) != 0) File_->Fail("cannot write", errno);
  // On the disk before it has a name that replaces anything: a power cut after the rename must
  // not leave an empty or zero-filled file where the old one stood.
  File_->Flush();

  // The unnamed file gets a hidden name first: rename then replaces the old file in one step.
  if (Named_.empty()) {
    Guarded_ = true;
    Guard();
    std::random_device Random;
    for (int Attempt = 0; Named_.empty() && Attempt < 100; ++Attempt) {
      const fs::path Hidden = HiddenName(Dir_, Random);
      if (NameUnnamed(File_->Fd_, Hidden) == 0)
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
  // The rename itself on the disk, so that the old file does not come back after a power cut.
  FlushFolder(Dir_, Shown);
}
#endif

TSpoolFile::TSpoolFile(const fs::path& Dir, const std::string& Shown) {
  int Fd = -1;
#ifdef _WIN32
  // Windows deletes it when its last handle closes, which it does however the process ends.
  fs::path Named;
  Fd = CreateHidden(Dir, _O_TEMPORARY | _O_SHORT_LIVED, Named);
#else
#ifdef O_TMPFILE
  Fd = OpenFd(Dir, O_TMPFILE | O_RDWR);
#endif
  if (Fd < 0) {
    // Named for a moment only, with the signals that would end the run held back meanwhile.
    sigset_t Ending, Before;
    sigemptyset(&Ending);
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&Ending, Signal);
    pthread_sigmask(SIG_BLOCK, &Ending, &Before);
    fs::path Named;
    Fd = CreateHidden(Dir, 0, Named);
    const int Error = errno;
    if (Fd >= 0) unlink(Named.c_str());
    pthread_sigmask(SIG_SETMASK, &Before, nullptr);
    errno = Error;
  }
#endif
  if (Fd < 0) throw TToolError("cannot write " + Shown + ": " + std::strerror(errno));
  File_.reset(new TFile(Fd, true, Shown));
}

#ifdef _WIN32
TReplacement::TReplacement(const fs::path& Target) : Target_(Target) {
  const std::string Shown = Quoted(Target);
  const std::u8string Path = Target.u8string();
  // Counted before the file exists, so that no signal ends the run between its making and its
  // counting.
  Guard();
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
    Unguard();
    throw;
  }
}

TReplacement::~TReplacement() {
  File_.reset();
  New_.reset();  // removes the new file unless it was moved into place
  Unguard();
}

void TReplacement::Commit() {
  File_->Close();
  if (!New_->Flush() || !New_->MoveIntoPlace())
    throw TToolError("cannot write " + File_->Shown() + ": " + SysErrorMessage(New_->Error()));
}
#else
TReplacement::TReplacement(const fs::path& Target) : Target_(Target), Scratch_(Target.parent_path(), Quoted(Target)) {}
#endif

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
