#pragma once
// The pack catalogue: reads a pack's member headers, copies members out, writes packs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/StringList.h"

// A member header as it stands in the pack, little-endian, no padding.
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

// One listed member of an opened pack.
class TZeroFile : public TObject {
public:
  std::string Name;  // as stored in the header, letter case unchanged
  int32_t DataOffset = 0;
  int32_t DataSize = 0;
  uint32_t Reserved = 0;
};

class TZeroArchive {
public:
  TZeroArchive() = default;
  virtual ~TZeroArchive() = default;
  TZeroArchive(const TZeroArchive&) = delete;
  TZeroArchive& operator=(const TZeroArchive&) = delete;

  // Each operation reports its own failures through ShowError and lets no exception out.
  void Open(const std::string& FileName);
  bool Extract(const std::string& Name, const std::string& DestDir);  // true: written in full
  void Add(const std::string& FileName);
  void Save(const std::string& FileName);

  // After Open: upper-cased member names, sorted, each carrying its TZeroFile.
  // Before Save: source paths in the order added.
  TStringList Files;
  std::string ArchiveName;
};

// A system message box with no owner window, caption "Error", OK and the error icon.
void ShowError(const std::string& Message);
