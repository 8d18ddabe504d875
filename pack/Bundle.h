#pragma once
// A bundle: the installer with its pack inside, one file a user downloads and a publisher signs.
// Read here in portable C++, from the PE headers alone, by the installer (its own file) and by
// pcktool; every offset is checked against the file's size before it is used.
//
// The file, in order:
//
//   offset                what
//   0                     the installer's PE image, as built: headers, then each section's raw
//                         data; it ends where the section that ends last ends (ImageEnd)
//   ImageEnd              the locator, in one of two forms:
//                         the first (bundles made before the checksum), 16 bytes:
//                           0  8  BundleMagic, "LngPack" and 0x1A
//                           8  8  the pack's size in bytes, unsigned, little-endian
//                         the second, which pcktool writes, 20 bytes:
//                           0  8  CheckedBundleMagic, "LngPac2" and 0x1A
//                           8  8  the pack's size in bytes, unsigned, little-endian
//                          16  4  the CRC-32 of the pack's bytes (pack/Crc32.h), little-endian
//   after the locator     the pack, exactly as a pack file holds it
//   after the pack        what signing appends: up to 7 bytes of padding, then the certificate
//                         table that the PE header's security directory (entry 4) points to
//
// The installer is recognised by a section of its own, ".lngpk", whose raw data begins with
// InstallerMark: a PE file without it is some other program. After the mark, 8 bytes say whether
// the image carries a pack: zeros as built, BundledMark where pcktool bundle wrote it (bundles made
// before the field have zeros there too). The signature covers the field, and BareImage clears it.
//
// The installer's own file is one of three: the image as built, with at most a signature after
// it; an intact bundle; or a damaged bundle, whatever else it is. So a locator or a mark with a
// changed byte, or a download cut anywhere after the image (exactly at its end, for an image
// marked as bundled), is damage, never the installer alone.
//
// The pack's bounds are the locator's; a file cut short (an interrupted download) holds the pack
// up to the cut, and a certificate table within the bounds ends the pack where it begins, so a
// signature is never read as members. A bundle, like a pack, stays below 2 GiB, so that every
// position in it fits a signed 32-bit value. A pack under the second form is whole only when all
// its recorded bytes are there and match the checksum: a cut or a changed byte makes the bundle
// damaged.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

constexpr char BundleMagic[8] = {'L', 'n', 'g', 'P', 'a', 'c', 'k', 0x1A};
constexpr int64_t BundleLocatorSize = 16;
constexpr char CheckedBundleMagic[8] = {'L', 'n', 'g', 'P', 'a', 'c', '2', 0x1A};
constexpr int64_t CheckedLocatorSize = 20;
constexpr char InstallerSection[8] = {'.', 'l', 'n', 'g', 'p', 'k', 0, 0};
constexpr char InstallerMark[16] = "LngPack install";  // 15 letters and the NUL
constexpr char BundledMark[8] = {'b', 'u', 'n', 'd', 'l', 'e', 'd', 0};
// The mark and the field after it.
constexpr int64_t InstallerMarkSize = sizeof InstallerMark + sizeof BundledMark;

enum class TBundleKind {
  NotProgram,  // no PE image, or one cut short or malformed
  Foreign,     // a PE image without the installer's mark
  Installer,   // the installer as built, with at most a signature after it
  Bundle,      // the installer with a pack, whose bytes PackIntact checks
  Damaged,     // the installer, but neither of those: a bundle whose mark or locator is broken
};

struct TBundleInfo {
  TBundleKind Kind = TBundleKind::NotProgram;
  // For NotProgram and Damaged: what is wrong, for a message; else empty.
  const char* Problem = "";
  int64_t FileSize = 0;
  int64_t ImageEnd = 0;     // where the image's last section ends
  int64_t ChecksumAt = 0;   // the offset of the header's checksum
  int64_t SecurityAt = 0;   // the offset of the security directory entry; 0 where the header has none
  int64_t CertOffset = 0;   // the certificate table as that entry gives it; size 0: unsigned
  int64_t CertSize = 0;
  int64_t MarkAt = 0;       // the offset of InstallerMark, where it is whole; else 0
  bool Marked = false;      // the field after the mark holds BundledMark
  // For Bundle:
  int64_t PackOffset = 0;   // ImageEnd + the locator's size
  int64_t PackRecorded = 0; // the size the locator records
  int64_t PackSize = 0;     // the bytes of it that are there, up to a cut or a certificate table
  bool Checked = false;     // the locator is of the second form, with Checksum
  uint32_t Checksum = 0;
};

// Reads up to Count bytes at Offset into Buffer and returns how many arrived; fewer only at the
// end of the file. A failure to read is the reader's to raise.
using TBundleRead = std::function<int64_t(int64_t Offset, void* Buffer, int64_t Count)>;
TBundleInfo ReadBundle(int64_t FileSize, const TBundleRead& ReadAt);

// The locator, of the second form, for a pack of PackSize bytes whose CRC-32 is Checksum.
std::string BundleLocator(int64_t PackSize, uint32_t Checksum);

// The CRC-32 of Size bytes at Offset, read once, in pieces, through ReadAt; none where fewer
// bytes arrive. Take, where given, is handed each piece once it is summed: what it writes is
// exactly what the checksum covers.
using TBundleTake = std::function<void(const void* Piece, int64_t Count)>;
std::optional<uint32_t> ChecksumOf(const TBundleRead& ReadAt, int64_t Offset, int64_t Size,
                                   const TBundleTake& Take = {});

// False when Info (a Bundle) has a locator of the second form and its pack is cut short, ends
// at a certificate table, or does not match its checksum. A pack of the first form carries no
// checksum and passes.
bool PackIntact(const TBundleInfo& Info, const TBundleRead& ReadAt);

// The PE checksum of a whole file, its own checksum field (at ChecksumAt) taken as zero.
uint32_t PeChecksum(const std::string& File, int64_t ChecksumAt);

// The installer's image alone, from Info and the bytes [0, ImageEnd): without a signature (the
// security entry cleared) and without a pack (the field after the mark cleared), the checksum
// computed again where a byte changed, as removing a signature leaves it. The image as built
// comes out as it is.
std::string BareImage(const TBundleInfo& Info, std::string Image);
// The image that a bundle begins with: BareImage's, marked as carrying a pack.
std::string BundledImage(const TBundleInfo& Info, std::string Image);
