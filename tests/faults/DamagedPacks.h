#pragma once
// Damaged packs made from valid ones, reproducible from a seed, and the catalogue that a
// reader following the format's stop rules must list for any byte string.
#include <cstdint>
#include <string>
#include <vector>

namespace packgen {

constexpr uint32_t Magic = 0x19700791;
constexpr int HeaderSize = 284;
constexpr int NameLengthAt = 4;
constexpr int NameAt = 5;
constexpr int MaxName = 255;
constexpr int DataSizeAt = 260;
constexpr int ReservedAt = 264;

struct Member {
  std::string Name;
  std::string Data;
};

// One 284-byte header as a writer lays it out: the name cut to 255 bytes, zeros elsewhere.
std::string Header(const std::string& Name, int32_t DataSize);
std::string BuildPack(const std::vector<Member>& Members);

enum class Fault {
  Cut,            // the pack ends at an offset inside a header or inside data
  WrongMagic,     // a header, usually not the first, loses its magic
  NegativeSize,   // -1, INT32_MIN, or a size pointing back at an earlier header
  HugeSize,       // sizes near 2 GiB, some overflowing the 32-bit next-header sum
  SizePastEnd,    // a size larger than what follows the header
  EmptyName,      // name length 0
  LongName,       // name length 255
  CaseTwin,       // a later member named like an earlier one in another letter case
  ReservedBytes,  // non-zero bytes after the name text and in the reserved field
  ByteFlips,      // a few random bytes changed, often inside headers
  StrayTail,      // bytes after the last member, sometimes beginning with the magic
  CollationTwin,  // a later member named like an earlier one but for a byte 0, or ß for ss
};
constexpr int FaultKinds = 12;
const char* FaultName(Fault F);

struct DamagedPack {
  uint64_t Seed = 0;
  std::vector<Fault> Faults;
  std::string Bytes;
  std::string Describe() const;  // seed and faults, to reproduce a failure
};

// Deterministic: the same seed gives the same bytes on every platform.
DamagedPack MakeDamagedPack(uint64_t Seed);

// A valid pack of many members whose short names come from bytes that the system's comparison
// weighs in its own way (byte 0, hyphens, sharp s, ligatures, accented and undefined bytes), so
// that many of them compare equal and only the first of each is to be listed.
std::string CollidingNamesPack(uint64_t Seed);

// A small valid pack of three members (one empty) whose every prefix is worth reading.
std::string SweepPack();

struct Listed {
  std::string Key;  // Name upper-cased the way the catalogue keys it
  std::string Name;
  int32_t DataOffset;
  int32_t DataSize;
  uint32_t Reserved;
};

// What Open must list, in the order met: reading stops at the end, at a header cut short,
// at a wrong magic and at a negative data size (that member unlisted); a member whose data
// runs past the end is listed and then reading stops; of keys comparing equal the first stays.
std::vector<Listed> ExpectedCatalogue(const std::string& Bytes);

// The listed member that a lookup of Name finds (Name upper-cased, compared as the catalogue
// compares), or null.
const Listed* Lookup(const std::vector<Listed>& Catalogue, const std::string& Name);

// The member's data lies wholly inside a file of FileSize bytes.
bool DataWhole(const Listed& L, uint64_t FileSize);

// A name that can stand as one file in a folder on Windows, so that extracting it under
// its own name touches nothing outside that folder and names exactly one file.
bool PlainFileName(const std::string& Name);

}  // namespace packgen
