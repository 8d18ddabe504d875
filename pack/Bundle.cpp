#include "pack/Bundle.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pack/Crc32.h"
#include "pack/PackFormat.h"

namespace {

// Where the fields stand, from the start of the structure named.
constexpr int64_t DosSize = 64, NewHeaderAt = 0x3C;                           // DOS header
constexpr int64_t CoffSize = 24, SectionCountAt = 6, OptionalSizeAt = 20;  // "PE\0\0", then COFF
constexpr int64_t HeadersSizeAt = 60, ChecksumAt = 64;                         // optional header
constexpr int64_t Pe32Directories = 96, Pe64Directories = 112;                 // ... its data directories
constexpr int64_t SecurityEntry = 4, DirectoryEntrySize = 8;
constexpr int64_t SectionSize = 40, RawSizeAt = 16, RawOffsetAt = 20;          // section header
// The loader takes no more sections than this.
constexpr int64_t MaxSections = 96;

uint32_t Le(const unsigned char* P, int Bytes) {
  uint32_t V = 0;
  for (int I = Bytes - 1; I >= 0; --I) V = V << 8 | P[I];
  return V;
}

// What a file is, and what is wrong with it where that is told.
struct TVerdict {
  TBundleKind Kind;
  const char* Problem = "";
};

// The checksum of Image computed again: a file whose bytes were changed on purpose is no damaged
// file to a tool that checks it.
void Checksummed(const TBundleInfo& Info, std::string& Image) {
  const uint32_t Sum = PeChecksum(Image, Info.ChecksumAt);
  for (int I = 0; I < 4; ++I) Image[static_cast<size_t>(Info.ChecksumAt + I)] = static_cast<char>(Sum >> (8 * I));
}

// ReadBundle's reading, into Info, whose FileSize is set: returned apart, so that no early return
// copies Info.
TVerdict Examine(TBundleInfo& Info, const TBundleRead& ReadAt) {
  const int64_t FileSize = Info.FileSize;
  // Exactly Count bytes at Offset, or false where the file ends first.
  const auto Read = [&](int64_t Offset, std::vector<unsigned char>& Bytes, int64_t Count) {
    if (Offset < 0 || Count > FileSize || Offset > FileSize - Count) return false;
    Bytes.resize(static_cast<size_t>(Count));
    return ReadAt(Offset, Bytes.data(), Count) == Count;
  };

  std::vector<unsigned char> B;
  if (!Read(0, B, DosSize) || B[0] != 'M' || B[1] != 'Z') return {TBundleKind::NotProgram, "no Windows program"};
  const int64_t Pe = Le(&B[NewHeaderAt], 4);
  if (!Read(Pe, B, CoffSize) || std::memcmp(B.data(), "PE\0\0", 4) != 0)
    return {TBundleKind::NotProgram, "no Windows program"};
  const int64_t SectionCount = Le(&B[SectionCountAt], 2);
  const int64_t OptionalSize = Le(&B[OptionalSizeAt], 2);
  if (SectionCount > MaxSections) return {TBundleKind::NotProgram, "a program header with too many sections"};
  const int64_t Optional = Pe + CoffSize;
  const int64_t Table = Optional + OptionalSize;
  if (!Read(Optional, B, OptionalSize + SectionCount * SectionSize))
    return {TBundleKind::NotProgram, "a program header cut short"};
  const std::vector<unsigned char> Headers = B;

  if (OptionalSize < ChecksumAt + 4) return {TBundleKind::NotProgram, "a program header cut short"};
  const uint32_t Magic = Le(&Headers[0], 2);
  if (Magic != 0x10B && Magic != 0x20B) return {TBundleKind::NotProgram, "a program header of an unknown kind"};
  Info.ChecksumAt = Optional + ChecksumAt;
  const int64_t Directories = Magic == 0x10B ? Pe32Directories : Pe64Directories;
  const int64_t Security = Directories + SecurityEntry * DirectoryEntrySize;
  if (OptionalSize >= Security + DirectoryEntrySize &&
      Le(&Headers[static_cast<size_t>(Directories - 4)], 4) > SecurityEntry) {
    Info.SecurityAt = Optional + Security;
    Info.CertOffset = Le(&Headers[static_cast<size_t>(Security)], 4);
    Info.CertSize = Le(&Headers[static_cast<size_t>(Security + 4)], 4);
  }

  // The image ends where the last of its parts ends: the headers, or a section's raw data.
  int64_t End = std::max<int64_t>(Table + SectionCount * SectionSize, Le(&Headers[HeadersSizeAt], 4));
  int64_t MarkAt = -1, MarkRoom = 0;
  for (int64_t S = 0; S < SectionCount; ++S) {
    const unsigned char* Header = &Headers[static_cast<size_t>(OptionalSize + S * SectionSize)];
    const int64_t RawSize = Le(Header + RawSizeAt, 4), RawOffset = Le(Header + RawOffsetAt, 4);
    if (RawSize == 0) continue;
    // Within the headers, a section would be changed by what changes them (a signature's entry).
    if (RawOffset < Table + SectionCount * SectionSize) return {TBundleKind::NotProgram, "a section inside the program's headers"};
    End = std::max(End, RawOffset + RawSize);
    if (std::memcmp(Header, InstallerSection, sizeof InstallerSection) == 0) {
      MarkAt = RawOffset;
      MarkRoom = RawSize;
    }
  }
  if (End > FileSize) return {TBundleKind::NotProgram, "a program cut short"};
  Info.ImageEnd = End;
  if (MarkAt < 0) return {TBundleKind::Foreign};
  // The installer's section with a broken mark, or a field that is neither of its two values.
  if (MarkRoom < InstallerMarkSize || !Read(MarkAt, B, InstallerMarkSize) ||
      std::memcmp(B.data(), InstallerMark, sizeof InstallerMark) != 0)
    return {TBundleKind::Damaged, "its mark is damaged"};
  const unsigned char* Field = &B[sizeof InstallerMark];
  Info.Marked = std::memcmp(Field, BundledMark, sizeof BundledMark) == 0;
  if (!Info.Marked && std::any_of(Field, Field + sizeof BundledMark, [](unsigned char C) { return C != 0; }))
    return {TBundleKind::Damaged, "its mark is damaged"};
  Info.MarkAt = MarkAt;

  // What signing appends to the image as built: up to 7 bytes of padding, then the table, to the
  // end of the file.
  const bool SignatureAfter = Info.CertSize > 0 && Info.CertOffset >= End && Info.CertOffset - End < 8 &&
                              Info.CertOffset + Info.CertSize == FileSize;
  if (!Info.Marked && (FileSize == End || SignatureAfter)) return {TBundleKind::Installer};
  if (!Read(End, B, sizeof BundleMagic))
    return {TBundleKind::Damaged, FileSize == End ? "it ends where its image ends, without its pack" : "its locator is cut short"};
  if (std::memcmp(B.data(), CheckedBundleMagic, sizeof CheckedBundleMagic) == 0)
    Info.Checked = true;
  // An image marked as bundled is always followed by the second form.
  else if (Info.Marked || std::memcmp(B.data(), BundleMagic, sizeof BundleMagic) != 0)
    return {TBundleKind::Damaged, "its locator is damaged"};
  const int64_t LocatorSize = Info.Checked ? CheckedLocatorSize : BundleLocatorSize;
  // An image that ends near 2 GiB (a reader of the file may see that far) leaves no room for a
  // pack; checked first, so that nothing below goes negative or overflows.
  if (End > ZeroMaxPackSize - LocatorSize) return {TBundleKind::Damaged, "its pack would reach past 2 GiB"};
  if (!Read(End, B, LocatorSize)) return {TBundleKind::Damaged, "its locator is cut short"};
  uint64_t Recorded = 0;
  for (int I = 15; I >= 8; --I) Recorded = Recorded << 8 | B[I];
  const int64_t PackOffset = End + LocatorSize;
  if (Recorded > static_cast<uint64_t>(ZeroMaxPackSize - PackOffset))
    return {TBundleKind::Damaged, "its pack would reach past 2 GiB"};
  if (Info.Checked) Info.Checksum = Le(&B[16], 4);
  Info.PackOffset = PackOffset;
  Info.PackRecorded = static_cast<int64_t>(Recorded);
  int64_t Held = std::min(PackOffset + Info.PackRecorded, FileSize);
  // What signing appends is not covered by its own signature: never read it as members.
  if (Info.CertSize > 0 && Info.CertOffset >= PackOffset) Held = std::min(Held, Info.CertOffset);
  Info.PackSize = std::max<int64_t>(0, Held - PackOffset);
  return {TBundleKind::Bundle};
}

}  // namespace

TBundleInfo ReadBundle(int64_t FileSize, const TBundleRead& ReadAt) {
  TBundleInfo Info;
  Info.FileSize = FileSize;
  const TVerdict Verdict = Examine(Info, ReadAt);
  Info.Kind = Verdict.Kind;
  Info.Problem = Verdict.Problem;
  return Info;
}

std::string BundleLocator(int64_t PackSize, uint32_t Checksum) {
  std::string Locator(CheckedBundleMagic, sizeof CheckedBundleMagic);
  for (int I = 0; I < 8; ++I) Locator += static_cast<char>(static_cast<uint64_t>(PackSize) >> (8 * I) & 0xFF);
  for (int I = 0; I < 4; ++I) Locator += static_cast<char>(Checksum >> (8 * I) & 0xFF);
  return Locator;
}

std::optional<uint32_t> ChecksumOf(const TBundleRead& ReadAt, int64_t Offset, int64_t Size, const TBundleTake& Take) {
  // Pieces large enough that a read's own cost vanishes, small enough to stay in the cache
  // while the checksum goes over them.
  constexpr int64_t Piece = 256 << 10;
  std::vector<unsigned char> Buffer(static_cast<size_t>(std::min(Size, Piece)));
  uint32_t Crc = 0;
  for (int64_t Done = 0; Done < Size;) {
    const int64_t Want = std::min(Size - Done, Piece);
    if (ReadAt(Offset + Done, Buffer.data(), Want) != Want) return std::nullopt;
    Crc = Crc32(Crc, Buffer.data(), static_cast<size_t>(Want));
    if (Take) Take(Buffer.data(), Want);
    Done += Want;
  }
  return Crc;
}

bool PackIntact(const TBundleInfo& Info, const TBundleRead& ReadAt) {
  if (!Info.Checked) return true;
  return Info.PackSize == Info.PackRecorded &&
         ChecksumOf(ReadAt, Info.PackOffset, Info.PackSize) == Info.Checksum;
}

uint32_t PeChecksum(const std::string& File, int64_t ChecksumAt) {
  uint64_t Sum = 0;
  const size_t Size = File.size();
  // The checksum's own bytes count as zero; an odd last byte as a word with a zero above it.
  const auto Byte = [&](size_t I) -> uint32_t {
    const auto At = static_cast<int64_t>(I);
    return I >= Size || (At >= ChecksumAt && At < ChecksumAt + 4) ? 0 : static_cast<unsigned char>(File[I]);
  };
  for (size_t I = 0; I < Size; I += 2) {
    Sum += Byte(I) | Byte(I + 1) << 8;
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return static_cast<uint32_t>(Sum + Size);
}

std::string BareImage(const TBundleInfo& Info, std::string Image) {
  bool Changed = false;
  if (Info.SecurityAt != 0 && (Info.CertOffset != 0 || Info.CertSize != 0)) {
    std::fill_n(Image.begin() + Info.SecurityAt, DirectoryEntrySize, '\0');
    Changed = true;
  }
  const auto Field = Image.begin() + (Info.MarkAt ? Info.MarkAt + sizeof InstallerMark : 0);
  if (Info.MarkAt != 0 && std::any_of(Field, Field + sizeof BundledMark, [](char C) { return C != 0; })) {
    std::fill_n(Field, sizeof BundledMark, '\0');
    Changed = true;
  }
  if (Changed) Checksummed(Info, Image);
  return Image;
}

std::string BundledImage(const TBundleInfo& Info, std::string Image) {
  Image = BareImage(Info, std::move(Image));
  std::copy(std::begin(BundledMark), std::end(BundledMark), Image.begin() + Info.MarkAt + sizeof InstallerMark);
  Checksummed(Info, Image);
  return Image;
}
