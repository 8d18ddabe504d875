#pragma once
// The components a pack may hold, in portable C++: the installer offers and installs them, and
// the pack authors' tool reports what the installer would offer.
#include <cstddef>
#include <iterator>

struct TComponentDef {
  const char* Name;
  int Count;
  const char* Members[2];  // in lookup order; also the names, letter case and all, of the files written
  const char* SubDir;      // below the mail client's directory
  int ScanOrder;
  int InstallOrder;
};

// clang-format off
inline constexpr TComponentDef ComponentTable[] = {
  {"Multilingual interface", 1, {"Larkpost.LNG"},                "",          1,  1},
  {"British English",        2, {"sscebr.tlx", "sscebr12.clx"}, "Speller\\",  2,  2},
  {"Dutch",                  2, {"sscedu.tlx", "sscedu2.clx"},  "Speller\\",  3,  3},
  {"French",                 2, {"sscefr.tlx", "sscefr2.clx"},  "Speller\\",  4,  4},
  {"German",                 2, {"sscege.tlx", "sscege2.clx"},  "Speller\\",  5,  5},
  {"Italian",                2, {"ssceit.tlx", "ssceit2.clx"},  "Speller\\",  6,  6},
  {"Norwegian",              2, {"sscenb.tlx", "sscenb2.clx"},  "Speller\\",  7,  7},
  {"Spanish",                2, {"sscesp.tlx", "sscesp2.clx"},  "Speller\\",  8,  8},
  {"Swedish",                2, {"sscesw.tlx", "sscesw2.clx"},  "Speller\\",  9,  9},
  {"Finnish",                2, {"sscefi.tlx", "sscefi2.clx"},  "Speller\\", 10, 10},
  {"Portuguese",             2, {"sscepo.tlx", "sscepo2.clx"},  "Speller\\", 11, 13},
  {"Brazilian",              2, {"sscepb.tlx", "sscepb2.clx"},  "Speller\\", 12, 12},
  {"Danish",                 2, {"ssceda.tlx", "ssceda2.clx"},  "Speller\\", 13, 11},
};
// clang-format on
inline constexpr int ComponentCount = static_cast<int>(std::size(ComponentTable));

// Visits the rows' indexes in the order that Order (&TComponentDef::ScanOrder or InstallOrder)
// gives.
template <typename Fn>
void ForEachComponent(int TComponentDef::*Order, Fn Visit) {
  for (int Position = 1; Position <= ComponentCount; ++Position)
    for (int Row = 0; Row < ComponentCount; ++Row)
      if (ComponentTable[Row].*Order == Position) Visit(Row);
}
