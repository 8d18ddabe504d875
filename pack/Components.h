#pragma once
// The components a pack may hold, in portable C++: the installer offers and installs them, and
// the pack authors' tool reports what the installer would offer. One row is one component,
// everything about it included: adding a language is adding a row.
#include <cstddef>
#include <iterator>
#include <string_view>

// Where the installer's window shows a row's check box.
enum TBoxParent { bpWindow, bpLanguages };  // the window itself, or the group box of speller languages

// Its caption is the installer's, in each language (installer/Texts.h).
struct TComponentBox {
  TBoxParent Parent;
  int Left, Top, Width;  // pixels at 96 DPI, relative to Parent
  int TabOrder;          // among Parent's controls
  bool Ticked;           // as designed; the scan leaves it ticked only when the pack holds the row
};

struct TComponentDef {
  const char* Name;
  const char* Key;  // its name in the unattended mode's /COMPONENTS=, matched without letter case
  int Count;
  const char* Members[2];  // in lookup order; also the names, letter case and all, of the files written
  const char* SubDir;      // below the mail client's directory
  int ScanOrder;
  int InstallOrder;
  TComponentBox Box;
};

// Odd on purpose, and kept so, since translations, the mail client and packs in the field know
// them as they are:
// - "sscebr12.clx" has 12 where the other languages have 2: the spell checker loads its British
//   dictionary under that name, and packs in the field carry it so.
// - Portuguese and Danish swap places between the two orders: the scan takes Portuguese,
//   Brazilian, Danish, the installation Danish, Brazilian, Portuguese. The run's error boxes
//   come in install order, as users of earlier installers have seen them.
// clang-format off
inline constexpr TComponentDef ComponentTable[] = {
  // name                   key           members                           subdir       scan install
  //  check box: parent     left top width tab ticked
  {"Multilingual interface", "interface",  1, {"Larkpost.LNG"},                "",          1,  1,
   {bpWindow,      8,  72, 273,  1, true}},
  {"British English",        "british",    2, {"sscebr.tlx", "sscebr12.clx"}, "Speller\\",  2,  2,
   {bpLanguages,  16,  24, 118,  0, false}},
  {"Dutch",                  "dutch",      2, {"sscedu.tlx", "sscedu2.clx"},  "Speller\\",  3,  3,
   {bpLanguages,  16,  72, 118,  2, false}},
  {"French",                 "french",     2, {"sscefr.tlx", "sscefr2.clx"},  "Speller\\",  4,  4,
   {bpLanguages, 136,  72, 118,  3, false}},
  {"German",                 "german",     2, {"sscege.tlx", "sscege2.clx"},  "Speller\\",  5,  5,
   {bpLanguages,  16,  48, 118,  1, false}},
  {"Italian",                "italian",    2, {"ssceit.tlx", "ssceit2.clx"},  "Speller\\",  6,  6,
   {bpLanguages, 136,  48, 118,  4, false}},
  {"Norwegian",              "norwegian",  2, {"sscenb.tlx", "sscenb2.clx"},  "Speller\\",  7,  7,
   {bpLanguages, 136,  24, 118,  5, false}},
  {"Spanish",                "spanish",    2, {"sscesp.tlx", "sscesp2.clx"},  "Speller\\",  8,  8,
   {bpLanguages, 256,  24, 118,  6, false}},
  {"Swedish",                "swedish",    2, {"sscesw.tlx", "sscesw2.clx"},  "Speller\\",  9,  9,
   {bpLanguages, 256,  48, 118,  7, false}},
  {"Finnish",                "finnish",    2, {"sscefi.tlx", "sscefi2.clx"},  "Speller\\", 10, 10,
   {bpLanguages, 256,  72, 118,  8, false}},
  {"Portuguese",             "portuguese", 2, {"sscepo.tlx", "sscepo2.clx"},  "Speller\\", 11, 13,
   {bpLanguages,  16,  96, 118,  9, false}},
  {"Brazilian",              "brazilian",  2, {"sscepb.tlx", "sscepb2.clx"},  "Speller\\", 12, 12,
   {bpLanguages, 136,  96, 118, 10, false}},
  {"Danish",                 "danish",     2, {"ssceda.tlx", "ssceda2.clx"},  "Speller\\", 13, 11,
   {bpLanguages, 256, 96,  97, 11, false}},
};
// clang-format on
inline constexpr int ComponentCount = static_cast<int>(std::size(ComponentTable));

// The row whose key is Key (as a record and /COMPONENTS= name them), or -1 for none.
constexpr int ComponentRow(std::string_view Key) {
  for (int Row = 0; Row < ComponentCount; ++Row)
    if (Key == ComponentTable[Row].Key) return Row;
  return -1;
}

// Visits the rows' indexes in the order that Order (&TComponentDef::ScanOrder or InstallOrder)
// gives.
template <typename Fn>
void ForEachComponent(int TComponentDef::*Order, Fn Visit) {
  for (int Position = 1; Position <= ComponentCount; ++Position)
    for (int Row = 0; Row < ComponentCount; ++Row)
      if (ComponentTable[Row].*Order == Position) Visit(Row);
}
