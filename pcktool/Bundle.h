#pragma once
// Bundles for pcktool: the pack inside one read as a pack, and bundles made.
#include <string>

#include "pcktool/PackFiles.h"

// Where Pack is a bundle, it reads as the pack inside it from now on; any other file is left as
// it is, a pack. The installer alone, which carries no pack, is refused.
void NarrowToPack(TPackReader& Pack);

// pcktool bundle: a copy of the installer, less any signature or pack it had, with the pack
// appended and its bounds recorded, written in place of Output. The pack is checked first: its
// errors refuse it, its warnings are shown. Returns the exit status.
int MakeBundle(const std::string& Installer, const std::string& Pack, const std::string& Output);
