#pragma once
// The pack catalogue: reads a pack's member headers, copies members out, writes packs.
#include <cstdint>
#include <string>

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

class TZeroArchive {
public:
  TZeroArchive() = default;
  virtual ~TZeroArchive() = default;
  TZeroArchive(const TZeroArchive&) = delete;
  TZeroArchive& operator=(const TZeroArchive&) = delete;

  // Each operation reports its own failures through ShowError and lets no exception out. The
  // pack's path, DestDir and the messages are UTF-8, as every path; member names and the paths
  // given to Add are bytes in the system code page, as packs and list files hold them.
  void Open(const std::string& FileName);
  bool Extract(const std::string& Name, const std::string& DestDir);  // true: the member is in place
  void Add(const std::string& FileName);
  void Save(const std::string& FileName);

  // After Open: upper-cased member names, sorted, each carrying its TZeroFile.
  // Before Save: source paths in the order added.
  TStringList Files;
  std::string ArchiveName;
};

// A system message box with no owner window, caption "Error", OK and the error icon.
void ShowError(const std::string& Message);
