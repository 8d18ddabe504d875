// Reading a bundle from arbitrary bytes. Every read stays inside the file; the bounds it gives
// lie inside the file, after the image and its locator, short of a certificate table and of
// 2 GiB; and an image it accepts, bundled again with a pack, gives back that image and that pack.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzRequire.h"
#include "pack/Bundle.h"
#include "pack/PackFormat.h"

namespace {

TBundleInfo Read(const std::string& File) {
  const auto Size = static_cast<int64_t>(File.size());
  return ReadBundle(Size, [&](int64_t Offset, void* Buffer, int64_t Count) -> int64_t {
    FUZZ_REQUIRE(Offset >= 0 && Count >= 0 && Offset + Count <= Size);
    std::memcpy(Buffer, File.data() + Offset, static_cast<size_t>(Count));
    return Count;
  });
}

void CheckBounds(const std::string& File, const TBundleInfo& Info) {
  const auto Size = static_cast<int64_t>(File.size());
  FUZZ_REQUIRE(Info.FileSize == Size);
  if (Info.Kind == TBundleKind::NotProgram) {
    FUZZ_REQUIRE(!Info.Problem.empty());
    return;
  }
  FUZZ_REQUIRE(Info.ImageEnd > 0 && Info.ImageEnd <= Size);
  FUZZ_REQUIRE(Info.ChecksumAt + 4 <= Info.ImageEnd);
  FUZZ_REQUIRE(Info.SecurityAt == 0 || Info.SecurityAt + 8 <= Info.ImageEnd);
  if (Info.Kind != TBundleKind::Bundle) {
    FUZZ_REQUIRE(Info.PackOffset == 0 && Info.PackSize == 0);
    return;
  }
  FUZZ_REQUIRE(File.compare(static_cast<size_t>(Info.ImageEnd), 8, BundleMagic, 8) == 0);
  FUZZ_REQUIRE(Info.PackOffset == Info.ImageEnd + BundleLocatorSize);
  FUZZ_REQUIRE(Info.PackSize >= 0 && Info.PackSize <= Info.PackRecorded);
  FUZZ_REQUIRE(Info.PackOffset + Info.PackSize <= Size);
  FUZZ_REQUIRE(Info.PackOffset + Info.PackRecorded <= ZeroMaxPackSize);
  if (Info.CertSize > 0 && Info.CertOffset >= Info.PackOffset)
    FUZZ_REQUIRE(Info.PackOffset + Info.PackSize <= Info.CertOffset);
  // Nothing but a cut or a certificate table holds the pack short of what was recorded.
  if (Info.PackSize < Info.PackRecorded)
    FUZZ_REQUIRE(Info.PackOffset + Info.PackSize == Size ||
                 (Info.CertSize > 0 && Info.PackOffset + Info.PackSize == Info.CertOffset));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Length) {
  const std::string File(reinterpret_cast<const char*>(Data), Length);
  const TBundleInfo Info = Read(File);
  CheckBounds(File, Info);
  if (Info.Kind != TBundleKind::Installer && Info.Kind != TBundleKind::Bundle) return 0;

  // The image bare, bundled with what followed it as the pack.
  const std::string Image = BareImage(Info, File.substr(0, static_cast<size_t>(Info.ImageEnd)));
  FUZZ_REQUIRE(Image.size() == static_cast<size_t>(Info.ImageEnd));
  const std::string Pack = File.substr(static_cast<size_t>(Info.ImageEnd));
  const std::string Bundle = Image + BundleLocator(static_cast<int64_t>(Pack.size())) + Pack;
  const TBundleInfo Again = Read(Bundle);
  CheckBounds(Bundle, Again);
  FUZZ_REQUIRE(Again.Kind == TBundleKind::Bundle);
  FUZZ_REQUIRE(Again.ImageEnd == Info.ImageEnd);
  // No signature is left, so nothing holds the pack short.
  FUZZ_REQUIRE(Again.CertOffset == 0 && Again.CertSize == 0);
  FUZZ_REQUIRE(Again.PackRecorded == static_cast<int64_t>(Pack.size()));
  FUZZ_REQUIRE(Again.PackSize == Again.PackRecorded);
  // Bare is bare: a second pass changes nothing.
  FUZZ_REQUIRE(BareImage(Again, Image) == Image);
  return 0;
}
