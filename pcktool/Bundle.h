#pragma once
// pcktool bundle: the installer with a pack inside. Reading one is OpenPack's (PackFiles).
#include <string>

#include "pcktool/PackFiles.h"

// pcktool bundle: a copy of the installer, less any signature or pack it had, with the pack
// appended and its bounds recorded, written in place of Output. The pack is checked first: its
// errors refuse it, its warnings are shown. Returns the exit status.
int MakeBundle(const std::string& Installer, const std::string& Pack, const std::string& Output);
