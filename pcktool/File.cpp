#include "pcktool/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#ifdef __unix__
#include <unistd.h>
static_assert(sizeof(off_t) == 8, "positions past 2 GiB");
#endif

namespace fs = std::filesystem;

namespace {

// One call per megabyte; larger buffers measured slower.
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

std::string Quoted(const fs::path& Path) {
  std::string S = Path.string();
  return S.insert(0, 1, '\'') + '\'';
}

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

void TFile::Narrow(int64_t Offset, int64_t Size) {
  Base_ = Offset;
  Limit_ = Size;
}

int64_t TFile::Size() {
  if (Limit_ >= 0) return Limit_;
  int64_t Size = -1;
  if (Seek64(File_, 0, SEEK_END) == 0) Size = Tell64(File_);
  if (Size < 0) Fail("cannot read", errno);
  return Size;
}

int64_t TFile::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  if (Limit_ >= 0) {
    Count = std::max<int64_t>(0, std::min(Count, Limit_ - Offset));
    Offset += Base_;
  }
#ifdef __unix__
  // One call where a seek and a read would take two: a walk over many headers feels it.
  int64_t Got = 0;
  while (Got < Count) {
    const ssize_t N = pread(fileno(File_), static_cast<char*>(Buffer) + Got, static_cast<size_t>(Count - Got),
                            static_cast<off_t>(Offset + Got));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Fail("cannot read", errno);
    if (N == 0) break;
    Got += N;
  }
  return Got;
#else
  Seek(Offset, "cannot read");
  const size_t Got = std::fread(Buffer, 1, static_cast<size_t>(Count), File_);
  if (std::ferror(File_)) Fail("cannot read", errno);
  return static_cast<int64_t>(Got);
#endif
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
  // Through a buffer rather than the kernel's file-to-file copy: a member's data stands 284 bytes
  // after its header, so the two files' offsets seldom agree within a page, and that copy then
  // loses more than the second pass through a buffer costs.
  const std::unique_ptr<char[]> Buffer(new char[std::max<int64_t>(1, std::min(Count, CopyChunk))]);
  int64_t Done = 0;
  while (Done < Count) {
    // Chunks end at the source's whole megabytes, so an extracted member's writes fall between
    // the destination's: writes of whole aligned megabytes to a fresh file were at times several
    // times slower here.
    const int64_t Want = std::min(Count - Done, CopyChunk - (FromOffset + Done) % CopyChunk);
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
