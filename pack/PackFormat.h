#pragma once
// The pack format and its reading rules, in portable C++: the installer's catalogue and the pack
// authors' tool both read and write packs through this one definition.
//
// A pack is members laid end to end, each a 284-byte header and then its data; no file header,
// no directory, no alignment. Integers are little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A member header as it stands in the pack, no padding.
#pragma pack(push, 1)
struct TZeroHeader {
  uint32_t Magic;
  uint8_t NameLength;
  char Name[255];    // NameLength bytes used, no terminator
  int32_t DataSize;  // the data bytes that follow the header
  uint8_t Reserved[20];
};
#pragma pack(pop)

constexpr uint32_t ZeroMagic = 0x19700791;
constexpr int32_t ZeroHeaderSize = 284;
// A pack's positions are signed 32-bit values, so it stays below 2 GiB.
constexpr int64_t ZeroMaxPackSize = 0x7FFFFFFF;

static_assert(sizeof(TZeroHeader) == ZeroHeaderSize);
static_assert(offsetof(TZeroHeader, Magic) == 0);
static_assert(offsetof(TZeroHeader, NameLength) == 4);
static_assert(offsetof(TZeroHeader, Name) == 5);
static_assert(offsetof(TZeroHeader, DataSize) == 260);
static_assert(offsetof(TZeroHeader, Reserved) == 264);

// What ends a folder in a source path: for the installer's building mode a backslash or a colon
// (a forward slash ends nothing); for pcktool, where lists are also written the Linux way, a
// forward slash as well.
inline constexpr std::string_view InstallerSeparators = "\\:";
inline constexpr std::string_view AnySeparators = "/\\:";

// The part of a source path a pack stores: after its last separator, cut to the 255 bytes a
// header holds.
std::string_view MemberNameOf(std::string_view Path, std::string_view Separators = InstallerSeparators);
// The header written before a source's data: magic, name, size, and zeros in every other byte.
TZeroHeader MakeHeader(std::string_view Path, int32_t DataSize,
                       std::string_view Separators = InstallerSeparators);

// Why a walk over the headers ended.
enum class TWalkEnd {
  EndOfFile,     // the last member's data ends exactly at the end of the pack
  CutHeader,     // fewer than 284 bytes where a header should stand
  BadMagic,      // a header without the magic: everything from there on is ignored
  NegativeSize,  // a header with a negative data size, not listed
  PastEnd,       // the last listed member's data reaches past the end of the pack
  Limit,         // a header or the data after it would lie past the 2 GiB a position can name
};
// "end-of-file", "cut-header", "bad-magic", "negative-size", "past-end", "limit".
const char* WalkEndName(TWalkEnd End);

// One member the walk lists.
struct TZeroMember {
  int64_t HeaderOffset = 0;
  int32_t DataOffset = 0;  // HeaderOffset + 284
  int32_t DataSize = 0;
  std::string Name;        // the stored bytes, letter case unchanged
  uint32_t Reserved = 0;   // header bytes 264 to 267
};

// The walk over a pack's headers, one header a step; the caller does the reading, through
// whatever file access it has:
//
//   TZeroWalk Walk(Size);
//   while (!Walk.Done()) { n = read up to 284 bytes at Walk.Next(); if (Walk.Take(buf, n, M)) list M; }
//   Walk.End(), Walk.At(): why and where it stopped.
class TZeroWalk {
public:
  // Size as the caller measures the pack; the walk reads nothing at or past it.
  explicit TZeroWalk(int64_t PackSize);

  bool Done() const { return Done_; }
  // Where the next header stands.
  int64_t Next() const { return Next_; }
  // Hands in what was read at Next(): Count bytes, fewer than 284 when the pack or the read
  // fell short; bytes past the pack's size are not taken. True when they make a listed member, filled into Member.
  bool Take(const void* Bytes, int64_t Count, TZeroMember& Member);

  TWalkEnd End() const { return End_; }
  // The pack's size at EndOfFile; else the offset of the header that ended the walk (for
  // PastEnd and Limit after a listed member, that member's header).
  int64_t At() const { return At_; }

private:
  void Stop(TWalkEnd End, int64_t At);

  int64_t Size_;
  int64_t Next_ = 0;
  bool Done_ = false;
  TWalkEnd End_ = TWalkEnd::EndOfFile;
  int64_t At_ = 0;
};
