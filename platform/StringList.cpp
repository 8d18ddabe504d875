#include "platform/StringList.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"

// Negative, zero or positive. Lengths are passed explicitly so that a name holding a byte 0
// is compared whole.
static int CompareKeys(const std::string& A, const std::string& B) {
  const int R = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()),
                               B.data(), static_cast<int>(B.size()));
  if (R != 0) return R - CSTR_EQUAL;
  // The call only fails on arguments it cannot take; a byte order still keeps the list
  // searchable rather than treating everything as equal.
  const int C = std::memcmp(A.data(), B.data(), std::min(A.size(), B.size()));
  if (C != 0) return C;
  return A.size() < B.size() ? -1 : A.size() > B.size() ? 1 : 0;
}

void TStringList::SetSorted(bool Value) {
  if (Value && !Sorted_)
    std::stable_sort(Items.begin(), Items.end(),
                     [](const Item& A, const Item& B) { return CompareKeys(A.Text, B.Text) < 0; });
  Sorted_ = Value;
}

// The index of S when present (Found true), else the index it would be inserted at.
int TStringList::Find(const std::string& S, bool& Found) const {
  Found = false;
  int Low = 0;
  int High = Count() - 1;
  while (Low <= High) {
    const int Mid = Low + (High - Low) / 2;
    const int C = CompareKeys(Items[Mid].Text, S);
    if (C < 0) {
      Low = Mid + 1;
    } else {
      if (C == 0) Found = true;
      High = Mid - 1;
    }
  }
  return Low;
}

int TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const std::string& S, std::unique_ptr<TObject> Object) {
  if (!Sorted_) {
    Items.push_back(Item{S, std::move(Object)});
    return Count() - 1;
  }
  // Names usually arrive in order: one comparison with the last key saves the search.
  if (Items.empty() || CompareKeys(Items.back().Text, S) < 0) {
    Items.push_back(Item{S, std::move(Object)});
    return Count() - 1;
  }
  bool Found;
  const int Index = Find(S, Found);
  if (Found) return Index;  // the earlier key stays; Object is released here
  Items.insert(Items.begin() + Index, Item{S, std::move(Object)});
  return Index;
}

int TStringList::IndexOf(const std::string& S) const {
  if (Sorted_) {
    bool Found;
    const int Index = Find(S, Found);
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
  UniqueFile File(CreateFileA(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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

// 8-bit text read whole; CR, LF and CR LF each end a line, a byte 0 ends the text, a break
// at the very end adds no empty line, and lines are kept exactly as they stand.
void TStringList::LoadFromFile(const std::string& FileName) {
  std::string Text = ReadWholeFile(FileName);
  Text.resize(std::min(Text.size(), Text.find('\0')));
  Clear();
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string::npos) End = Text.size();
    Add(Text.substr(Start, End - Start));
    Start = End + 1;
    // CR LF is one break; LF CR is two, with an empty line between.
    if (End < Text.size() && Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n') ++Start;
  }
}
