#pragma once
// Packs written and read by the tests themselves, from the documented format and not through
// the program's own code: per member a 284-byte header (magic 0x19700791, name length, 255
// name bytes, data size at 260, 20 reserved bytes), then the data.
#include <string>
#include <vector>

struct PackEntry {
  std::string Name;
  std::string Data;
  bool operator==(const PackEntry&) const = default;
};

std::string MakePack(const std::vector<PackEntry>& Members);
// The members of a pack; throws on anything but a well-formed pack.
std::vector<PackEntry> ParsePack(const std::string& Bytes);
