#pragma once
// What a pack holds and what the installer would make of it: every header its walk reads, which
// names hide which, the components it would offer, and what looks wrong. The caller does the
// reading, so a pack in memory and a pack on disk are looked at alike.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/Components.h"
#include "pack/PackFormat.h"

// One header the walk listed.
struct TListedMember : TZeroMember {
  int HiddenBy = -1;           // the earlier member of the same name (ASCII letter case aside), or -1
  bool NamePadding = false;    // non-zero bytes after the name in its 255-byte field
  bool ReservedBytes = false;  // non-zero bytes among header bytes 264 to 283
};

enum class TComponentState { Absent, Partial, Complete };
// "absent", "partial", "complete"; the installer offers every component that is not absent.
const char* ComponentStateName(TComponentState State);

struct TComponentInfo {
  TComponentState State = TComponentState::Absent;
  int Member[2] = {-1, -1};  // the listed member for each of the row's files, -1 where missing
};

struct TPackListing {
  int64_t Size = 0;
  std::vector<TListedMember> Members;  // file order, hidden ones included
  TWalkEnd End = TWalkEnd::EndOfFile;
  int64_t At = 0;
  std::string StopBytes;  // what was read at At when a header there ended the walk
  std::array<TComponentInfo, ComponentCount> Components{};  // table order
  // Every member under a hash of its name with ASCII letters folded, sorted by hash and then by
  // member: what FindMember searches.
  std::vector<std::pair<uint64_t, int>> ByName;
  // The pack came from a damaged bundle: what is wrong, as TPackReader::Damage says; else empty.
  std::string Damage;
};

// Reads up to Count bytes at Offset into Buffer and returns how many arrived; fewer only at the
// end of the pack. A failure to read is the reader's to raise.
using TReadAt = std::function<int64_t(int64_t Offset, void* Buffer, int64_t Count)>;
TPackListing ListPack(int64_t Size, const TReadAt& ReadAt);
TPackListing ListPack(std::string_view Bytes);

// The member the installer would find under Name (letter case of ASCII letters aside), or -1.
int FindMember(const TPackListing& Listing, std::string_view Name);

struct TFinding {
  std::string Code;  // short and stable, for scripts
  int64_t Offset = 0;
  std::string Message;
};
// Findings in the order of their offsets; none when the pack will install cleanly.
std::vector<TFinding> CheckPack(const TPackListing& Listing);
std::vector<TFinding> CheckPack(std::string_view Bytes);

// Why Name could not be written as a file of that name inside a folder, on Windows or elsewhere;
// nullptr for a plain file name.
const char* NameProblem(std::string_view Name);

// Name in double quotes, with backslash, double quote and every byte outside printable ASCII
// escaped (\\, \", \xNN).
std::string QuoteName(std::string_view Name);
