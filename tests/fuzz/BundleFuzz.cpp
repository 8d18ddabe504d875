// Reading a bundle from arbitrary bytes. Every read stays inside the file; the bounds it gives
// lie inside the file, after the image and its locator (of either form), short of a certificate
// table and of 2 GiB; the installer alone is its image with at most a signature after it, and an
// image marked as bundled is a bundle of the second form or damaged; an image it accepts, bundled
// again with a pack, gives back that image and that pack, and cut at or just after the image, or
// with its locator changed, is damaged; and the pack's checksum holds for that pack and fails for
// it changed or cut.
// The input is read twice: as the file it is, and as a file of up to 2^62 bytes (its last 8
// bytes give the length beyond the rest), whose far bytes repeat the rest, so that images and
// locators past 2 GiB and recorded sizes near 2^63 are reached.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzRequire.h"
#include "pack/Bundle.h"
#include "pack/Crc32.h"
#include "pack/PackFormat.h"

namespace {

// A file of Size bytes whose byte I is Bytes[I % Bytes.size()].
struct TFile {
  std::string Bytes;
  int64_t Size;
  char At(int64_t I) const { return Bytes[static_cast<size_t>(I % static_cast<int64_t>(Bytes.size()))]; }
};

TBundleRead Reader(const TFile& File) {
  return [&File](int64_t Offset, void* Buffer, int64_t Count) -> int64_t {
    FUZZ_REQUIRE(Offset >= 0 && Count >= 0 && Count <= File.Size && Offset <= File.Size - Count);
    auto* Out = static_cast<char*>(Buffer);
    for (int64_t I = 0; I < Count; ++I) Out[I] = File.At(Offset + I);
    return Count;
  };
}

TBundleInfo Read(const TFile& File) { return ReadBundle(File.Size, Reader(File)); }

bool Holds(const TFile& File, int64_t At, const char (&Magic)[8]) {
  for (int I = 0; I < 8; ++I)
    if (File.At(At + I) != Magic[I]) return false;
  return true;
}

void CheckBounds(const TFile& File, const TBundleInfo& Info) {
  const int64_t Size = File.Size;
  FUZZ_REQUIRE(Info.FileSize == Size);
  if (Info.Kind == TBundleKind::NotProgram) {
    FUZZ_REQUIRE(*Info.Problem);
    return;
  }
  FUZZ_REQUIRE(Info.ImageEnd > 0 && Info.ImageEnd <= Size);
  FUZZ_REQUIRE(Info.ChecksumAt + 4 <= Info.ImageEnd);
  FUZZ_REQUIRE(Info.SecurityAt == 0 || Info.SecurityAt + 8 <= Info.ImageEnd);
  FUZZ_REQUIRE(Info.MarkAt == 0 || Info.MarkAt + InstallerMarkSize <= Info.ImageEnd);
  FUZZ_REQUIRE(!Info.Marked || Info.MarkAt > 0);
  if (Info.Kind != TBundleKind::Bundle) {
    FUZZ_REQUIRE(Info.PackOffset == 0 && Info.PackSize == 0);
    FUZZ_REQUIRE(!*Info.Problem == (Info.Kind != TBundleKind::Damaged));
    if (Info.Kind == TBundleKind::Installer) {
      FUZZ_REQUIRE(!Info.Marked && Info.MarkAt > 0);
      FUZZ_REQUIRE(Size == Info.ImageEnd ||
                   (Info.CertSize > 0 && Info.CertOffset >= Info.ImageEnd && Info.CertOffset - Info.ImageEnd < 8 &&
                    Info.CertOffset + Info.CertSize == Size));
    }
    return;
  }
  FUZZ_REQUIRE(Info.MarkAt > 0 && (!Info.Marked || Info.Checked));
  FUZZ_REQUIRE(Holds(File, Info.ImageEnd, Info.Checked ? CheckedBundleMagic : BundleMagic));
  FUZZ_REQUIRE(Info.PackOffset == Info.ImageEnd + (Info.Checked ? CheckedLocatorSize : BundleLocatorSize));
  FUZZ_REQUIRE(Info.PackSize >= 0 && Info.PackSize <= Info.PackRecorded);
  FUZZ_REQUIRE(Info.PackRecorded <= ZeroMaxPackSize - Info.PackOffset);
  FUZZ_REQUIRE(Info.PackOffset + Info.PackSize <= Size);
  if (Info.CertSize > 0 && Info.CertOffset >= Info.PackOffset)
    FUZZ_REQUIRE(Info.PackOffset + Info.PackSize <= Info.CertOffset);
  // Nothing but a cut or a certificate table holds the pack short of what was recorded.
  if (Info.PackSize < Info.PackRecorded)
    FUZZ_REQUIRE(Info.PackOffset + Info.PackSize == Size ||
                 (Info.CertSize > 0 && Info.PackOffset + Info.PackSize == Info.CertOffset));
}

TBundleInfo Read(const std::string& Bytes) {
  const TFile File{Bytes, static_cast<int64_t>(Bytes.size())};
  const TBundleInfo Info = Read(File);
  CheckBounds(File, Info);
  return Info;
}

bool Intact(const std::string& Bundle) {
  const TFile File{Bundle, static_cast<int64_t>(Bundle.size())};
  const TBundleInfo Info = Read(File);
  FUZZ_REQUIRE(Info.Kind == TBundleKind::Bundle && Info.Checked);
  return PackIntact(Info, Reader(File));
}

// A and B alike but for the 4 bytes at ChecksumAt.
bool AlikeButTheChecksum(std::string A, std::string B, int64_t ChecksumAt) {
  if (A.size() != B.size()) return false;
  std::fill_n(A.begin() + ChecksumAt, 4, '\0');
  std::fill_n(B.begin() + ChecksumAt, 4, '\0');
  return A == B;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Length) {
  const std::string Bytes(reinterpret_cast<const char*>(Data), Length);
  if (Length > 8) {
    uint64_t Beyond = 0;
    for (size_t I = Length - 1; I >= Length - 8; --I) Beyond = Beyond << 8 | Data[I];
    const TFile Far{Bytes.substr(0, Length - 8), static_cast<int64_t>(Length - 8 + (Beyond >> 2))};
    CheckBounds(Far, Read(Far));
  }
  if (Length == 0) return 0;

  const TFile File{Bytes, static_cast<int64_t>(Length)};
  const TBundleInfo Info = Read(File);
  CheckBounds(File, Info);
  // Only an image whose mark is whole can be taken for the installer's.
  if (Info.MarkAt == 0) return 0;
  // A first-form pack has no checksum to fail.
  if (Info.Kind == TBundleKind::Bundle && !Info.Checked) FUZZ_REQUIRE(PackIntact(Info, Reader(File)));

  // The image bare, and bundled with what followed it as the pack.
  const std::string Original = Bytes.substr(0, static_cast<size_t>(Info.ImageEnd));
  const std::string Image = BareImage(Info, Original), Marked = BundledImage(Info, Original);
  FUZZ_REQUIRE(Image.size() == static_cast<size_t>(Info.ImageEnd));
  const std::string Field = Marked.substr(static_cast<size_t>(Info.MarkAt + sizeof InstallerMark), sizeof BundledMark);
  FUZZ_REQUIRE(Field == std::string(BundledMark, sizeof BundledMark));
  const std::string Pack = Bytes.substr(static_cast<size_t>(Info.ImageEnd));
  const uint32_t Crc = Crc32(0, Pack.data(), Pack.size());
  const std::string Locator = BundleLocator(static_cast<int64_t>(Pack.size()), Crc);
  const std::string Bundle = Marked + Locator + Pack;
  const TBundleInfo Second = Read(Bundle);
  FUZZ_REQUIRE(Second.Kind == TBundleKind::Bundle && Second.Checked && Second.Marked && Second.Checksum == Crc);
  FUZZ_REQUIRE(Second.ImageEnd == Info.ImageEnd && Second.MarkAt == Info.MarkAt);
  // No signature is left, so nothing holds the pack short.
  FUZZ_REQUIRE(Second.CertOffset == 0 && Second.CertSize == 0);
  FUZZ_REQUIRE(Second.PackRecorded == static_cast<int64_t>(Pack.size()));
  FUZZ_REQUIRE(Second.PackSize == Second.PackRecorded);
  // Bare is bare: a second pass changes nothing, and the mark is all that marking changed.
  FUZZ_REQUIRE(BareImage(Second, Image) == Image);
  FUZZ_REQUIRE(AlikeButTheChecksum(BareImage(Second, Marked), Image, Info.ChecksumAt));
  // The bare image alone is the installer, and with the locator and the pack a bundle of the
  // second form as bundles before the mark hold it.
  FUZZ_REQUIRE(Read(Image).Kind == TBundleKind::Installer);
  const TBundleInfo Unmarked = Read(Image + Locator + Pack);
  FUZZ_REQUIRE(Unmarked.Kind == TBundleKind::Bundle && Unmarked.Checked && !Unmarked.Marked);
  // Marked, it is damaged when cut at the image's end or just after it, or when the locator's
  // magic changes, to the first form's too.
  for (size_t Cut = 0; Cut < sizeof CheckedBundleMagic; ++Cut)
    FUZZ_REQUIRE(Read(Bundle.substr(0, Marked.size() + Cut)).Kind == TBundleKind::Damaged);
  std::string Broken = Bundle;
  Broken[Marked.size() + Crc % sizeof CheckedBundleMagic] ^= static_cast<char>(1 << (Crc >> 3) % 8);
  FUZZ_REQUIRE(Read(Broken).Kind == TBundleKind::Damaged);
  Broken = Bundle;
  Broken.replace(Marked.size(), sizeof BundleMagic, BundleMagic, sizeof BundleMagic);
  FUZZ_REQUIRE(Read(Broken).Kind == TBundleKind::Damaged);

  // The checksum holds for that pack, and fails for any byte of it changed or the file cut in it.
  FUZZ_REQUIRE(Intact(Bundle));
  if (!Pack.empty()) {
    std::string Changed = Bundle;
    const size_t At = Bundle.size() - 1 - Crc % Pack.size();
    Changed[At] = static_cast<char>(Changed[At] ^ (1 << (Crc >> 8) % 8));
    FUZZ_REQUIRE(!Intact(Changed));
    FUZZ_REQUIRE(!Intact(Bundle.substr(0, Bundle.size() - 1 - (Crc >> 16) % Pack.size())));
  }
  return 0;
}
