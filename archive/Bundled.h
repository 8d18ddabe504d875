#pragma once
// The pack a bundle carries: the installer's own file, when a pack was appended to it.
#include <cstdint>
#include <optional>
#include <string>

struct TPackBounds {
  int64_t Offset = 0;    // where the pack begins in the file
  int64_t Size = 0;      // its bytes that are there: fewer than recorded in a file cut short
  bool Damaged = false;  // it fails the checksum the bundle records, or its locator is broken
};

// The bounds of the pack that FileName carries, its checksum checked (the pack read once); none
// when it is no bundle or cannot be read.
std::optional<TPackBounds> BundledPack(const std::string& FileName);
