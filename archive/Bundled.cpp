#include "archive/Bundled.h"

#include <windows.h>

#include "fileio/Utils.h"
#include "pack/Bundle.h"

// The mark by which pcktool tells this program from any other: a section of its own, which the
// linker keeps because BundledPack uses it.
#ifdef _MSC_VER
#pragma section(".lngpk", read)
__declspec(allocate(".lngpk")) extern const char ProgramMark[InstallerMarkSize];
__declspec(allocate(".lngpk")) const char ProgramMark[InstallerMarkSize] = "LngPack install";
#else
extern const char ProgramMark[InstallerMarkSize];
__attribute__((section(".lngpk"), used)) const char ProgramMark[InstallerMarkSize] = "LngPack install";
#endif
// The field after the mark is zeros as built: pcktool bundle marks its copy.

static TBundleRead ReaderOf(TDosStream& File) {
  return [&File](int64_t Offset, void* Buffer, int64_t Count) -> int64_t {
    // The headers' offsets are 32-bit; a stream's positions stop below 2 GiB.
    if (Offset > 0x7FFFFFFF - Count) return 0;
    File.SetPosition(static_cast<int32_t>(Offset));
    return File.Read(Buffer, static_cast<int32_t>(Count));
  };
}

std::optional<TPackBounds> BundledPack(const THeldFile& Held) {
  LARGE_INTEGER Size;
  if (!Held.Held() || !GetFileSizeEx(Held.Handle(), &Size)) return std::nullopt;
  const std::unique_ptr<TDosStream> File = Held.Stream();
  const TBundleRead ReadAt = ReaderOf(*File);
  const TBundleInfo Info = ReadBundle(Size.QuadPart, ReadAt);
  // Read where the compiler cannot fold it away, so that the linker keeps the mark.
  const volatile char* Mark = ProgramMark;
  if (Mark[0] == 0) return std::nullopt;
  // This program's own file is the image as built, with at most a signature after it, or an
  // intact bundle: anything else (a mark or a locator with a changed byte, a cut anywhere after
  // the image) is a damaged download, never the installer alone.
  switch (Info.Kind) {
    case TBundleKind::Installer: return std::nullopt;
    case TBundleKind::Bundle: return TPackBounds{Info.PackOffset, Info.PackSize, !PackIntact(Info, ReadAt)};
    default: return TPackBounds{0, 0, true};
  }
}

std::string BareProgram(const THeldFile& Held) {
  LARGE_INTEGER Size;
  if (!Held.Held() || !GetFileSizeEx(Held.Handle(), &Size)) return {};
  const std::unique_ptr<TDosStream> File = Held.Stream();
  const TBundleRead ReadAt = ReaderOf(*File);
  const TBundleInfo Info = ReadBundle(Size.QuadPart, ReadAt);
  const int64_t Keep = Info.Kind == TBundleKind::Installer ? Info.FileSize
                       : Info.Kind == TBundleKind::Bundle  ? Info.ImageEnd
                                                           : 0;
  std::string Image(static_cast<size_t>(Keep), '\0');
  if (Keep == 0 || ReadAt(0, Image.data(), Keep) != Keep) return {};
  return Info.Kind == TBundleKind::Bundle ? BareImage(Info, std::move(Image)) : Image;
}
