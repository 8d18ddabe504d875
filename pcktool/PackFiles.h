#pragma once
// Packs on disk: reading their headers, building them from a list, copying members out. Every
// failure is a TToolError whose message names the file.
#include <filesystem>
#include <string>
#include <vector>

#include "pcktool/File.h"
#include "pcktool/PackInfo.h"

// Reads only the headers, moving over the data.
TPackListing ListPackFile(TFile& Pack);

// The list file's lines, by the installer's line rules.
std::vector<std::string> ReadListFile(const std::filesystem::path& List);

// Writes the pack that the installer's building mode writes for these sources: each under the
// file-name part of its path, in order. A failure leaves whatever stood at Pack before; so does a
// pack that would reach 2 GiB. Returns the listing of the pack written.
TPackListing BuildPack(const std::vector<std::string>& Sources, const std::filesystem::path& Pack);

// Copies the member at Index into Dir under its stored name, replacing a file of that name. A
// name that is no plain file name is refused, and a member cut short leaves no file.
void ExtractMember(TFile& Pack, const TPackListing& Listing, int Index, const std::filesystem::path& Dir);
