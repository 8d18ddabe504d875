#include "archive/Bundled.h"

#include <windows.h>

#include <exception>

#include "fileio/Utils.h"
#include "pack/Bundle.h"
#include "pack/Crc32.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"

// The mark by which pcktool tells this program from any other: a section of its own, which the
// linker keeps because BundledPack uses it.
#ifdef _MSC_VER
#pragma section(".lngpk", read)
__declspec(allocate(".lngpk")) extern const char ProgramMark[sizeof InstallerMark];
__declspec(allocate(".lngpk")) const char ProgramMark[sizeof InstallerMark] = "LngPack install";
#else
extern const char ProgramMark[sizeof InstallerMark];
__attribute__((section(".lngpk"), used)) const char ProgramMark[sizeof InstallerMark] = "LngPack install";
#endif

namespace {

// Reads at an offset through a handle of its own, so that two threads never share a file
// position, and a synchronous handle never makes one wait for the other's read.
TBundleRead ReaderOf(HANDLE File) {
  return [File](int64_t Offset, void* Buffer, int64_t Count) -> int64_t {
    OVERLAPPED At{};
    At.Offset = static_cast<DWORD>(Offset);
    At.OffsetHigh = static_cast<DWORD>(Offset >> 32);
    DWORD Got = 0;
    return ReadFile(File, Buffer, static_cast<DWORD>(Count), &Got, &At) ? Got : 0;
  };
}

// One half of the pack, checksummed on a thread of its own.
struct THalf {
  HANDLE File;
  int64_t Offset, Size;
  std::optional<uint32_t> Crc;
  std::exception_ptr Error;  // raised again on the thread that waits for it
};

DWORD WINAPI ChecksumHalf(void* Argument) {
  THalf& Half = *static_cast<THalf*>(Argument);
  try {
    Half.Crc = ChecksumOf(ReaderOf(Half.File), Half.Offset, Half.Size);
  } catch (...) {
    Half.Error = std::current_exception();
  }
  return 0;
}

// The CRC-32 of a large pack in two halves at once, the second on a thread with a handle of its
// own: copying a cached file out of the system's cache is most of the cost, and one thread's
// copy and checksum, one after the other, take half as long again as a plain read. Where the
// second handle or thread cannot be had, the whole on this one.
std::optional<uint32_t> ChecksumInHalves(HANDLE File, const std::string& FileName, int64_t Offset, int64_t Size) {
  constexpr int64_t Worth = 1 << 20;  // below it, starting the thread costs more than it saves
  // Our first handle lets nobody write, rename or delete the file: the name still means it.
  UniqueFile Second(CreateFileW(FilePathW(FileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (Size < Worth || !Second) return ChecksumOf(ReaderOf(File), Offset, Size);
  const int64_t FirstSize = Size / 2;
  THalf Half{Second.get(), Offset + FirstSize, Size - FirstSize, std::nullopt, nullptr};
  const UniqueKernelHandle Thread(CreateThread(nullptr, 0, ChecksumHalf, &Half, 0, nullptr));
  if (!Thread) return ChecksumOf(ReaderOf(File), Offset, Size);
  std::optional<uint32_t> First;
  std::exception_ptr Error;
  try {
    First = ChecksumOf(ReaderOf(File), Offset, FirstSize);
  } catch (...) {
    Error = std::current_exception();
  }
  WaitForSingleObject(Thread.get(), INFINITE);
  if (Error) std::rethrow_exception(Error);
  if (Half.Error) std::rethrow_exception(Half.Error);
  if (!First || !Half.Crc) return std::nullopt;
  return Crc32Combine(*First, *Half.Crc, static_cast<uint64_t>(Half.Size));
}

}  // namespace

std::optional<TPackBounds> BundledPack(const std::string& FileName) {
  TDosStream File(FileName, omReadShared, false);
  LARGE_INTEGER Size;
  if (File.ErrorCode != TDosStream::errNone || !GetFileSizeEx(File.Handle, &Size)) return std::nullopt;
  const TBundleRead ReadAt = [&File](int64_t Offset, void* Buffer, int64_t Count) -> int64_t {
    // The headers' offsets are 32-bit; a stream's positions stop below 2 GiB.
    if (Offset > 0x7FFFFFFF - Count) return 0;
    File.SetPosition(static_cast<int32_t>(Offset));
    return File.Read(Buffer, static_cast<int32_t>(Count));
  };
  const TBundleInfo Info = ReadBundle(Size.QuadPart, ReadAt);
  // Read where the compiler cannot fold it away, so that the linker keeps the mark.
  const volatile char* Mark = ProgramMark;
  if (Mark[0] == 0) return std::nullopt;
  // A locator that begins but is cut short or records a size past 2 GiB is a damaged bundle too.
  if (Info.Kind == TBundleKind::Installer && !Info.Problem.empty()) return TPackBounds{0, 0, true};
  if (Info.Kind != TBundleKind::Bundle) return std::nullopt;
  const TBundleChecksum ChecksumAt = [&](int64_t Offset, int64_t Size) {
    return ChecksumInHalves(File.Handle, FileName, Offset, Size);
  };
  return TPackBounds{Info.PackOffset, Info.PackSize, !PackIntact(Info, ChecksumAt)};
}
