#include "pcktool/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#ifdef __linux__
#include <unistd.h>
static_assert(sizeof(off_t) == 8, "positions past 2 GiB");
#endif

namespace fs = std::filesystem;

namespace {

// Large enough that a copy costs one call per megabyte, small enough to stay in the caches.
constexpr int64_t CopyChunk = 1 << 20;

int Seek64(std::FILE* File, int64_t Offset, int Origin) {
#ifdef _WIN32
  return _fseeki64(File, Offset, Origin);
#else
  return fseeko(File, Offset, Origin);
#endif
}

int64_t Tell64(std::FILE* File) {
#ifdef _WIN32
  return _ftelli64(File);
#else
  return ftello(File);
#endif
}

}  // namespace

fs::path PathOf(const std::string& Name) { return fs::path(Name); }

std::string Quoted(const fs::path& Path) { return "'" + Path.string() + "'"; }

TFile::TFile(const fs::path& Path, TMode Mode, const fs::path& Shown) : Shown_(Shown.empty() ? Path : Shown) {
  // Opening a folder for reading succeeds on some systems; reading it then fails less clearly.
  std::error_code Ec;
  if (Mode == ReadOnly && fs::is_directory(Path, Ec))
    throw TToolError("cannot read " + Quoted(Shown_) + ": it is a folder");
#ifdef _WIN32
  File_ = _wfopen(Path.c_str(), Mode == ReadOnly ? L"rb" : L"w+b");
#else
  File_ = std::fopen(Path.c_str(), Mode == ReadOnly ? "rb" : "w+b");
#endif
  if (!File_) Fail(Mode == ReadOnly ? "cannot read" : "cannot write", errno);
  // Every call asks for what it needs at once: a buffer between would only copy it again.
  std::setvbuf(File_, nullptr, _IONBF, 0);
}

TFile::~TFile() {
  if (File_) std::fclose(File_);
}

void TFile::Fail(const char* What, int Error) const {
  throw TToolError(std::string(What) + " " + Quoted(Shown_) + ": " +
                   (Error ? std::strerror(Error) : "failed"));
}

void TFile::Seek(int64_t Offset, const char* What) {
  if (Seek64(File_, Offset, SEEK_SET) != 0) Fail(What, errno);
}

int64_t TFile::Size() {
  int64_t Size = -1;
  if (Seek64(File_, 0, SEEK_END) == 0) Size = Tell64(File_);
  if (Size < 0) Fail("cannot read", errno);
  return Size;
}

int64_t TFile::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  Seek(Offset, "cannot read");
  const size_t Got = std::fread(Buffer, 1, static_cast<size_t>(Count), File_);
  if (std::ferror(File_)) Fail("cannot read", errno);
  return static_cast<int64_t>(Got);
}

void TFile::Write(const void* Buffer, int64_t Count) {
  if (std::fwrite(Buffer, 1, static_cast<size_t>(Count), File_) != static_cast<size_t>(Count))
    Fail("cannot write", errno);
}

void TFile::Close() {
  std::FILE* File = File_;
  File_ = nullptr;
  if (std::fclose(File) != 0) Fail("cannot write", errno);
}

int64_t CopyBytes(TFile& From, int64_t FromOffset, TFile& To, int64_t Count) {
  int64_t Done = 0;
#ifdef __linux__
  // In the kernel, as cp copies: the bytes never pass through this process. Wherever it cannot
  // (another kind of file system, a special file) or fails, the loop below goes on from there
  // and reports what went wrong on which side.
  off_t In = FromOffset;
  off_t Out = Tell64(To.File_);
  if (Out >= 0) {
    while (Done < Count) {
      const ssize_t N = copy_file_range(fileno(From.File_), &In, fileno(To.File_), &Out,
                                        static_cast<size_t>(std::min<int64_t>(Count - Done, 1 << 30)), 0);
      if (N <= 0) break;
      Done += N;
    }
    To.Seek(Out, "cannot write");
  }
#endif
  if (Done == Count) return Done;
  const std::unique_ptr<char[]> Buffer(new char[std::min(Count - Done, CopyChunk)]);
  while (Done < Count) {
    const int64_t Want = std::min(Count - Done, CopyChunk);
    const int64_t Got = From.ReadAt(FromOffset + Done, Buffer.get(), Want);
    To.Write(Buffer.get(), Got);
    Done += Got;
    if (Got < Want) break;
  }
  return Done;
}

TReplacement::TReplacement(const fs::path& Target) : Target_(Target) {
  std::random_device Random;
  do {
    char Name[32];
    std::snprintf(Name, sizeof Name, ".pcktool-%08x.tmp", static_cast<unsigned>(Random()));
    Temp_ = Target.parent_path() / Name;
  } while (fs::exists(Temp_));
  File_ = std::make_unique<TFile>(Temp_, TFile::Create, Target);
}

TReplacement::~TReplacement() {
  if (Committed_) return;
  File_.reset();
  std::error_code Ec;
  fs::remove(Temp_, Ec);
}

void TReplacement::Commit() {
  File_->Close();
  std::error_code Ec;
  fs::rename(Temp_, Target_, Ec);
  if (Ec) throw TToolError("cannot write " + Quoted(Target_) + ": " + Ec.message());
  Committed_ = true;
}
