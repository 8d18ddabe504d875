#pragma once
// What the native tests share: packs written from the documented format (tests/common), damaged
// by hand, and a folder of their own.
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/Pack.h"

// Offsets within a header, for damaging packs.
constexpr size_t NameLengthAt = 4, NameAt = 5, SizeAt = 260, ReservedAt = 264, HeaderBytes = 284;

void PutLE32(std::string& Bytes, size_t At, uint32_t Value);
// A header alone whose data size says Size, whatever follows it.
std::string HeaderSaying(const std::string& Name, uint32_t Size);

void WriteBytes(const std::filesystem::path& Path, const std::string& Bytes);
std::string ReadBytes(const std::filesystem::path& Path);

// A fresh folder under the system's temp folder, removed with everything in it.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return Path_; }
  std::filesystem::path operator/(const std::string& Name) const { return Path_ / Name; }

private:
  std::filesystem::path Path_;
};
