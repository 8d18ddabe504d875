#pragma once
// The pack a bundle carries: the installer's own file, when a pack was appended to it.
#include <cstdint>
#include <optional>
#include <string>

#include "fileio/HeldFile.h"

struct TPackBounds {
  int64_t Offset = 0;    // where the pack begins in the file
  int64_t Size = 0;      // its bytes that are there: fewer than recorded in a file cut short
  bool Damaged = false;  // it fails the checksum the bundle records, or its mark or locator is broken
};

// The bounds of the pack that File, the installer's own file, carries, its checksum checked
// (the pack read once, through File's handle, which the catalogue then reads its members through);
// none when it is the installer alone or cannot be read. Read as the installer's own file: what is
// neither the installer alone nor an intact bundle is damaged.
std::optional<TPackBounds> BundledPack(const THeldFile& File);

// This program without any pack, as the uninstaller kept beside the record: the installer's own
// file as it is (its signature, if any, kept), or a bundle's image made bare (pack/Bundle.h); empty
// where File cannot be read or is neither.
std::string BareProgram(const THeldFile& File);
