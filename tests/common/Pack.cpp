/*
 * Builds packs for the installer to read and takes apart the ones it writes. MakePack trusts its
 * input, while ParsePack walks header by header and throws at the first deviation, so a pack that
 * parses has no stray bytes. Empty input gives an empty list.
 */
#include "common/Pack.h"

#include <cstdint>
#include <stdexcept>

namespace {

constexpr std::uint32_t Magic = 0x19700791;
constexpr std::size_t HeaderSize = 284;

// Low byte first whatever the machine: Magic is stored as 91 07 70 19.
void PutLE32(std::string& Out, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) Out[At + I] = static_cast<char>((V >> (8 * I)) & 0xFF);
}

std::uint32_t GetLE32(const std::string& In, std::size_t At) {
  std::uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = (V << 8) | static_cast<unsigned char>(In[At + I]);
  return V;
}

}  // namespace

std::string MakePack(const std::vector<PackEntry>& Members) {
  std::string Out;
  for (const PackEntry& M : Members) {
    std::string Header(HeaderSize, '\0');
    PutLE32(Header, 0, Magic);
    // The length is one byte, so names may have at most 255 bytes; 5 + 255 ends exactly at 260,
    // where the size begins.
    Header[4] = static_cast<char>(M.Name.size());
    Header.replace(5, M.Name.size(), M.Name);
    PutLE32(Header, 260, static_cast<std::uint32_t>(M.Data.size()));
    Out += Header + M.Data;
  }
  return Out;
}

std::vector<PackEntry> ParsePack(const std::string& Bytes) {
  std::vector<PackEntry> Members;
  std::size_t Pos = 0;
  while (Pos < Bytes.size()) {
    if (Bytes.size() - Pos < HeaderSize) throw std::runtime_error("pack ends inside a header");
    if (GetLE32(Bytes, Pos) != Magic) throw std::runtime_error("wrong magic at " + std::to_string(Pos));
    const std::size_t NameLen = static_cast<unsigned char>(Bytes[Pos + 4]);
    const std::string Name = Bytes.substr(Pos + 5, NameLen);
    // The search finds the first nonzero byte after the name; npos, the largest value, passes. A
    // 12-byte name at Pos 0 has bytes 17 to 259 checked.
    if (Bytes.find_first_not_of('\0', Pos + 5 + NameLen) < Pos + 260)
      throw std::runtime_error("stray bytes after the name of " + Name);
    if (Bytes.find_first_not_of('\0', Pos + 264) < Pos + HeaderSize)
      throw std::runtime_error("reserved bytes not zero in the header of " + Name);
    const std::size_t Size = GetLE32(Bytes, Pos + 260);
    Pos += HeaderSize;
    if (Bytes.size() - Pos < Size) throw std::runtime_error("pack ends inside the data of " + Name);
    Members.push_back({Name, Bytes.substr(Pos, Size)});
    Pos += Size;
  }
  return Members;
}
