#pragma once
// The pack catalogue: reads a pack's member headers, copies members out, writes packs.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "pack/PackFormat.h"
#include "platform/StringList.h"

// One listed member of an opened pack.
class TZeroFile : public TObject {
public:
  std::string Name;  // as stored in the header, letter case unchanged
  int32_t DataOffset = 0;
  int32_t DataSize = 0;
  uint32_t Reserved = 0;
};

// Where a catalogue reports its failures, one message each: its owner decides how they are shown.
using TZeroReporter = std::function<void(const std::string& Message)>;

class TZeroArchive {
public:
  explicit TZeroArchive(TZeroReporter Report) : Report(std::move(Report)) {}
  virtual ~TZeroArchive() = default;
  TZeroArchive(const TZeroArchive&) = delete;
  TZeroArchive& operator=(const TZeroArchive&) = delete;

  // Each operation reports its own failures through Report and lets no exception out but what
  // Report itself raises. The pack's path, DestDir and the messages are UTF-8, as every path;
  // member names and the paths given to Add are bytes in the system code page, as packs and
  // list files hold them.
  // Base and Size: the pack is those bytes of the file (a bundle's); Size -1 reads the whole file.
  // Entries' DataOffset is a position in the file either way.
  void Open(const std::string& FileName, int64_t Base = 0, int64_t Size = -1);
  bool Extract(const std::string& Name, const std::string& DestDir);  // true: the member is in place
  void Add(const std::string& FileName);
  void Save(const std::string& FileName);

  // After Open: upper-cased member names, sorted, each carrying its TZeroFile.
  // Before Save: source paths in the order added.
  TStringList Files;
  std::string ArchiveName;

private:
  TZeroReporter Report;
};
