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
// InstallerMark: a PE file without it is some other program. The pack's bounds are the
// locator's; a file cut short (an interrupted download) holds the pack up to the cut, and a
// certificate table within the bounds ends the pack where it begins, so a signature is never
// read as members. A bundle, like a pack, stays below 2 GiB, so that every position in it fits
// a signed 32-bit value. A pack under the second form is whole only when all its recorded bytes
// are there and match the checksum: a cut or a changed byte makes the bundle damaged.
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

enum class TBundleKind {
  NotProgram,  // no PE image, or one cut short or malformed
  Foreign,     // a PE image without the installer's section
  Installer,   // the installer, no pack after it
  Bundle,      // the installer with a pack
};

struct TBundleInfo {
  TBundleKind Kind = TBundleKind::NotProgram;
  // For NotProgram: what is wrong, for a message. For Installer: a locator begins, but it is cut
  // short or its pack cannot fit below 2 GiB: a damaged bundle.
  std::string Problem;
  int64_t FileSize = 0;
  int64_t ImageEnd = 0;     // where the image's last section ends
  int64_t ChecksumAt = 0;   // the offset of the header's checksum
  int64_t SecurityAt = 0;   // the offset of the security directory entry; 0 where the header has none
  int64_t CertOffset = 0;   // the certificate table as that entry gives it; size 0: unsigned
  int64_t CertSize = 0;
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
// bytes arrive.
std::optional<uint32_t> ChecksumOf(const TBundleRead& ReadAt, int64_t Offset, int64_t Size);

// False when Info (a Bundle) has a locator of the second form and its pack is cut short, ends
// at a certificate table, or does not match its checksum. A pack of the first form carries no
// checksum and passes.
bool PackIntact(const TBundleInfo& Info, const TBundleRead& ReadAt);

// The PE checksum of a whole file, its own checksum field (at ChecksumAt) taken as zero.
uint32_t PeChecksum(const std::string& File, int64_t ChecksumAt);

// The installer's image alone, from Info and the bytes [0, ImageEnd): without a signature (the
// security entry cleared and the checksum computed again, as removing a signature leaves them),
// and without a pack. An unsigned installer comes out as it is.
std::string BareImage(const TBundleInfo& Info, std::string Image);
