#include "platform/StringList.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"
#include "pack/TextLines.h"

// Negative, zero or positive. Lengths are passed explicitly so that a name holding a byte 0
// is compared whole.
static int CompareKeys(const std::string& A, const std::string& B) {
  const int R = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()),
                               B.data(), static_cast<int>(B.size()));
  if (R != 0) return R - CSTR_EQUAL;
  // The call only fails on arguments it cannot take; a byte order still keeps the list
  // searchable rather than treating everything as equal.
  return A.compare(B);
}

// The bytes under which CompareStringA orders S, for the same locale and flags: the system
// defines sort keys so that comparing two bytewise gives what CompareString gives for their
// strings. One call per string instead of one per comparison; a catalogue of thousands of
// members otherwise spends most of its reading time in the collation.
static std::string SortKeyOf(const std::string& S) {
  constexpr DWORD Flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  // A length of 0 is refused; the empty string is passed by its terminator instead.
  const char* Source = S.empty() ? "" : S.data();
  const int Length = S.empty() ? -1 : static_cast<int>(S.size());
  char Buffer[512];
  int N = LCMapStringA(LOCALE_USER_DEFAULT, Flags, Source, Length, Buffer, sizeof Buffer);
  if (N > 0) return std::string(Buffer, N);
  N = LCMapStringA(LOCALE_USER_DEFAULT, Flags, Source, Length, nullptr, 0);
  if (N > 0) {
    std::string Key(static_cast<size_t>(N), '\0');
    if (LCMapStringA(LOCALE_USER_DEFAULT, Flags, Source, Length, Key.data(), N) == N) return Key;
  }
  return S;  // refused outright: the bytes at least keep the order total
}

static bool KeyLess(const std::string& A, const std::string& B) { return A < B; }

// One type for every sort and merge of items: each lambda would be a sort of its own in the exe.
struct ItemLess {
  template <typename T>
  bool operator()(const T& A, const T& B) const { return KeyLess(A.SortKey, B.SortKey); }
};

void TStringList::SetSorted(bool Value) {
  if (Value && !Sorted_) {
    for (Item& I : Items) I.SortKey = SortKeyOf(I.Text);
    std::stable_sort(Items.begin(), Items.end(), ItemLess{});
  }
  Sorted_ = Value;
}

// The index of the key when present (Found true), else the index it would be inserted at.
int TStringList::Find(const std::string& SortKey, bool& Found) const {
  const auto It = std::lower_bound(Items.begin(), Items.end(), SortKey,
                                   [](const Item& I, const std::string& K) { return KeyLess(I.SortKey, K); });
  Found = It != Items.end() && It->SortKey == SortKey;
  return static_cast<int>(It - Items.begin());
}

int TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const std::string& S, std::unique_ptr<TObject> Object) {
  if (!Sorted_) {
    Items.push_back(Item{S, std::move(Object), {}});
    return Count() - 1;
  }
  std::string SortKey = SortKeyOf(S);
  bool Found;
  const int Index = Find(SortKey, Found);
  if (Found) return Index;  // the earlier string stays; Object is released here
  Items.insert(Items.begin() + Index, Item{S, std::move(Object), std::move(SortKey)});
  return Index;
}

void TStringList::AddObjects(std::vector<TStringObject> Pairs) {
  if (!Sorted_) {
    for (TStringObject& P : Pairs) Items.push_back(Item{std::move(P.first), std::move(P.second), {}});
    return;
  }
  std::vector<Item> New;
  New.reserve(Pairs.size());
  for (TStringObject& P : Pairs) {
    std::string SortKey = SortKeyOf(P.first);
    New.push_back(Item{std::move(P.first), std::move(P.second), std::move(SortKey)});
  }
  const ItemLess Less;
  std::stable_sort(New.begin(), New.end(), Less);
  // Both merge and sort are stable, so of equal strings the one listed or added first leads
  // its run and stays; the rest are dropped with their objects.
  std::vector<Item> Merged;
  Merged.reserve(Items.size() + New.size());
  std::merge(std::make_move_iterator(Items.begin()), std::make_move_iterator(Items.end()),
             std::make_move_iterator(New.begin()), std::make_move_iterator(New.end()),
             std::back_inserter(Merged), Less);
  Merged.erase(std::unique(Merged.begin(), Merged.end(),
                           [](const Item& A, const Item& B) { return A.SortKey == B.SortKey; }),
               Merged.end());
  Items = std::move(Merged);
}

int TStringList::IndexOf(const std::string& S) const {
  if (Sorted_) {
    bool Found;
    const int Index = Find(SortKeyOf(S), Found);
    return Found ? Index : -1;
  }
  for (int I = 0; I < Count(); ++I)
    if (CompareKeys(Items[I].Text, S) == 0) return I;
  return -1;
}

void TStringList::Clear() { Items.clear(); }

static std::string ReadWholeFile(const std::string& FileName) {
  // Others may read the file while it is loaded, but nobody may be writing it: a writer
  // already holding it makes the open fail with a sharing violation.
  UniqueFile File(CreateFileW(FilePathW(FileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!File) {
    const DWORD Error = GetLastError();
    throw Exception("Cannot open file \"" + FileName + "\". " + SysErrorMessage(Error));
  }
  std::string Text;
  LARGE_INTEGER Size;
  if (GetFileSizeEx(File.get(), &Size) && Size.QuadPart > 0 && Size.QuadPart < 0x7FFFFFFF)
    Text.reserve(static_cast<size_t>(Size.QuadPart));
  char Buffer[65536];
  for (;;) {
    DWORD Done = 0;
    if (!ReadFile(File.get(), Buffer, sizeof Buffer, &Done, nullptr)) {
      const DWORD Error = GetLastError();
      throw Exception("Cannot read file \"" + FileName + "\". " + SysErrorMessage(Error));
    }
    if (Done == 0) return Text;
    Text.append(Buffer, Done);
  }
}

// 8-bit text read whole and split by the shared line rules.
void TStringList::LoadFromFile(const std::string& FileName) {
  const std::string Text = ReadWholeFile(FileName);
  Clear();
  for (std::string& Line : SplitTextLines(Text)) Add(Line);
}
