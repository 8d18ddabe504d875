#include "archive/Bundled.h"

#include <windows.h>

#include "fileio/Utils.h"
#include "pack/Bundle.h"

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
  return TPackBounds{Info.PackOffset, Info.PackSize, !PackIntact(Info, ReadAt)};
}
