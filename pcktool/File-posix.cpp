// pcktool's files on Linux and other POSIX systems: paths are bytes, new files are unnamed where
// the system allows, and a new name is flushed into its folder.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <random>
#include <string>

#include "pcktool/File.h"

static_assert(sizeof(off_t) == 8, "positions past 2 GiB");

namespace fs = std::filesystem;
using namespace FileCalls;

namespace {

// A flushed file's pages are handed to the disk every this many bytes as they are written, so
// that the disk works while the next piece is read and the flush at the end waits only for the
// last ones.
constexpr int64_t WriteBackChunk = 8 << 20;

// What the umask leaves of rw-rw-rw-. umask(2) reads the mask only by setting it, and a file that
// another thread created in the meantime would be writable by everyone: read as the program
// starts, before main and so before any thread, and never again.
const mode_t NewFileMode = [] {
  const mode_t Mask = umask(0);
  umask(Mask);
  return 0666 & ~Mask;
}();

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

}  // namespace

namespace FileCalls {

int Open(const fs::path& Path, int Flags) { return open(Path.c_str(), Flags | O_CLOEXEC, 0666); }

int Close(int Fd) { return close(Fd); }

int64_t Read(int Fd, void* Buffer, int64_t Count) { return read(Fd, Buffer, static_cast<size_t>(Count)); }

// One call where a seek and a read would take two: a walk over many headers feels it.
int64_t ReadAt(int Fd, void* Buffer, int64_t Count, int64_t Offset) {
  return pread(Fd, Buffer, static_cast<size_t>(Count), Offset);
}

int64_t Write(int Fd, const void* Buffer, int64_t Count) { return write(Fd, Buffer, static_cast<size_t>(Count)); }

int64_t Seek(int Fd, int64_t Offset, int Origin) { return lseek(Fd, Offset, Origin); }

bool Stat(int Fd, int64_t& Size, bool& Regular) {
  struct stat S;
  if (fstat(Fd, &S) != 0) return false;
  Size = S.st_size;
  Regular = S_ISREG(S.st_mode);
  return true;
}

void FlushFolder(const fs::path& Dir, const std::string& Shown) {
  const int Fd = Open(Dir, O_RDONLY | O_DIRECTORY);
  // EINVAL: a file system that cannot flush a folder, and keeps none it could.
  if (Fd < 0 || (fsync(Fd) != 0 && errno != EINVAL)) {
    const int Error = errno;
    if (Fd >= 0) close(Fd);
    throw TToolError("cannot write " + Shown + ": " + std::strerror(Error));
  }
  close(Fd);
}

void BinaryMode(int) {}

}  // namespace FileCalls

fs::path PathOf(const std::string& Name) { return fs::path(Name); }

fs::path ArgPath(const std::string& Name) { return fs::path(Name); }

std::string MemberNameOf(const std::string& Arg) { return Arg; }

std::string Quoted(const fs::path& Path) { return '\'' + Path.string() + '\''; }

void CatchInterruptions() {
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
  if (fsync(Fd_) != 0) Fail("cannot write", errno);
}

TScratchFile::TScratchFile(const fs::path& Dir, const std::string& Shown)
    : Dir_(Dir.empty() ? fs::path(".") : Dir) {
  int Fd = -1;
#ifdef O_TMPFILE
  Fd = Open(Dir_, O_TMPFILE | O_RDWR);
  if (Fd >= 0 && !CanBeNamed(Fd, Dir_)) {
    close(Fd);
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
    Mode = NewFileMode;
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
      const fs::path Hidden = HiddenName(Dir_, static_cast<unsigned>(Random()));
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

int FileCalls::OpenSpool(const fs::path& Dir) {
  int Fd = -1;
#ifdef O_TMPFILE
  Fd = Open(Dir, O_TMPFILE | O_RDWR);
#endif
  if (Fd >= 0) return Fd;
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
  return Fd;
}

TReplacement::TReplacement(const fs::path& Target) : Target_(Target), Scratch_(Target.parent_path(), Quoted(Target)) {}
