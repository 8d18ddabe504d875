#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TempDir.h"
#include "platform/Exceptions.h"
#include "platform/Handle.h"
#include "platform/StringList.h"

namespace {

// Counts its own releases, so a test sees which carried object the list let go.
struct Tracked : TObject {
  Tracked(int Id, std::vector<int>& Released) : Id(Id), Released(Released) {}
  ~Tracked() override { Released.push_back(Id); }
  int Id;
  std::vector<int>& Released;
};

std::vector<std::string> Lines(const TStringList& L) {
  std::vector<std::string> Result;
  for (int I = 0; I < L.Count(); ++I) Result.push_back(L.Strings(I));
  return Result;
}

bool InOrder(const TStringList& L) {
  for (int I = 1; I < L.Count(); ++I) {
    const std::string& A = L.Strings(I - 1);
    const std::string& B = L.Strings(I);
    if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()), B.data(),
                       static_cast<int>(B.size())) != CSTR_LESS_THAN)
      return false;
  }
  return true;
}

TEST(SortedStringList, KeepsOrderFindsEveryKeyAndDropsEqualKeys) {
  std::vector<int> Released;
  TStringList L;
  L.SetSorted(true);
  const std::vector<std::string> Keys = {"SPELLER.DLL", "A.TXT", "", "ZZ", "LARKPOST.LNG", "B", "A.TX", "M"};
  for (size_t I = 0; I < Keys.size(); ++I)
    L.AddObject(Keys[I], std::make_unique<Tracked>(static_cast<int>(I), Released));
  ASSERT_EQ(L.Count(), static_cast<int>(Keys.size()));
  EXPECT_TRUE(InOrder(L));
  for (size_t I = 0; I < Keys.size(); ++I) {
    const int Index = L.IndexOf(Keys[I]);
    ASSERT_GE(Index, 0) << Keys[I];
    EXPECT_EQ(static_cast<Tracked*>(L.Objects(Index))->Id, static_cast<int>(I));
  }
  EXPECT_EQ(L.IndexOf("A"), -1);
  EXPECT_EQ(L.IndexOf("ZZZ"), -1);

  // A key equal to one present, here by letter case, adds nothing: the earlier one and its
  // object stay, the newcomer's object is released at once.
  const int Index = L.AddObject("a.txt", std::make_unique<Tracked>(99, Released));
  EXPECT_EQ(L.Count(), static_cast<int>(Keys.size()));
  EXPECT_EQ(L.Strings(Index), "A.TXT");
  EXPECT_EQ(static_cast<Tracked*>(L.Objects(Index))->Id, 1);
  EXPECT_EQ(Released, std::vector<int>{99});

  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(Released.size(), Keys.size() + 1);
}

int Compare(const std::string& A, const std::string& B) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()), B.data(),
                        static_cast<int>(B.size()));
}

// Strings from an alphabet with letters in both cases, accented letters, a digit, a hyphen,
// a soft hyphen and a byte 0, where the collation has the most room to differ from bytes.
std::vector<std::string> AwkwardStrings(int Count) {
  const std::string Alphabet(
      "aAbB\xE4\xC4\xE9-\xAD\0"
      "1.",
      12);
  std::vector<std::string> Result;
  uint32_t X = 12345;
  for (int I = 0; I < Count; ++I) {
    X = X * 1664525u + 1013904223u;
    std::string S;
    for (uint32_t Len = X >> 30; Len > 0; --Len) {
      X = X * 1664525u + 1013904223u;
      S += Alphabet[(X >> 24) % Alphabet.size()];
    }
    Result.push_back(S);
  }
  return Result;
}

TEST(SortedStringList, OrdersAndMatchesAsCompareStringADoes) {
  const std::vector<std::string> Inputs = AwkwardStrings(600);
  std::vector<int> Released;
  TStringList OneByOne, AllAtOnce;
  OneByOne.SetSorted(true);
  AllAtOnce.SetSorted(true);
  AllAtOnce.Add("b");  // present before the bulk add, so it beats a later "B"
  OneByOne.Add("b");
  std::vector<TStringList::TStringObject> Pairs;
  for (size_t I = 0; I < Inputs.size(); ++I) {
    OneByOne.AddObject(Inputs[I], std::make_unique<Tracked>(static_cast<int>(I), Released));
    Pairs.emplace_back(Inputs[I], std::make_unique<Tracked>(static_cast<int>(I), Released));
  }
  AllAtOnce.AddObjects(std::move(Pairs));

  // The reference: an input is listed when no earlier one compares equal to it.
  std::vector<size_t> Kept;
  for (size_t I = 0; I < Inputs.size(); ++I) {
    bool Duplicate = Compare(Inputs[I], "b") == CSTR_EQUAL;
    for (size_t K : Kept) Duplicate = Duplicate || Compare(Inputs[I], Inputs[K]) == CSTR_EQUAL;
    if (!Duplicate) Kept.push_back(I);
  }
  for (const TStringList* L : {&OneByOne, &AllAtOnce}) {
    ASSERT_EQ(L->Count(), static_cast<int>(Kept.size() + 1));
    EXPECT_TRUE(InOrder(*L));
    for (size_t K : Kept) {
      const int Index = L->IndexOf(Inputs[K]);
      ASSERT_GE(Index, 0);
      EXPECT_EQ(static_cast<Tracked*>(L->Objects(Index))->Id, static_cast<int>(K));
    }
    for (const std::string& S : Inputs) EXPECT_EQ(Compare(L->Strings(L->IndexOf(S)), S), CSTR_EQUAL);
    EXPECT_EQ(L->Strings(L->IndexOf("B")), "b");
  }
  // Every object of a dropped input was released, by both roads.
  EXPECT_EQ(Released.size(), 2 * (Inputs.size() - Kept.size()));
}

TEST(SortedStringList, KeysAreComparedOverTheirFullLength) {
  TStringList L;
  L.SetSorted(true);
  L.Add(std::string("AB\0C", 4));
  L.Add("AB");
  // Whatever the collation makes of the byte 0, "AB" must not be cut to match "AB\0C".
  EXPECT_EQ(L.IndexOf("AB"), L.IndexOf("ab"));
  EXPECT_GE(L.IndexOf("AB"), 0);
  EXPECT_EQ(L.Strings(L.IndexOf("AB")), "AB");
}

TEST(UnsortedStringList, KeepsOrderAndDuplicates) {
  TStringList L;
  for (const char* S : {"b", "a", "b", "A"}) L.Add(S);
  EXPECT_EQ(Lines(L), (std::vector<std::string>{"b", "a", "b", "A"}));
  EXPECT_EQ(L.IndexOf("a"), 1);
  EXPECT_EQ(L.IndexOf("c"), -1);

  L.SetSorted(true);  // sorts what is there
  EXPECT_EQ(L.Count(), 4);
  EXPECT_LT(L.IndexOf("A"), L.IndexOf("B"));
}

struct LoadCase {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Expected;
};

TEST(StringListLoadFromFile, SplitsLinesByTheListFileRules) {
  using namespace std::string_literals;
  const LoadCase Cases[] = {
      {"each break kind", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"final break adds no line", "a\r\nb\r\n", {"a", "b"}},
      {"two final breaks add one", "a\r\n\r\n", {"a", ""}},
      {"lone break", "\n", {""}},
      {"empty file", "", {}},
      {"byte 0 ends the text", "a\r\nb\0c\r\nd"s, {"a", "b"}},
      {"byte 0 first", "\0a"s, {}},
      {"lines unchanged", " C:\\x y.dll \t\r\n;not a comment", {" C:\\x y.dll \t", ";not a comment"}},
      {"no byte-order mark",
       "\xEF\xBB\xBF"
       "a",
       {"\xEF\xBB\xBF"
        "a"}},
      {"8-bit bytes", "\xE4\xF6\xFC\x80\xFF", {"\xE4\xF6\xFC\x80\xFF"}},
  };
  TempDir Dir;
  for (const LoadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFileBytes(Dir / "list.lst", C.Bytes);
    TStringList L;
    L.Add("old content");
    L.LoadFromFile(Dir / "list.lst");
    EXPECT_EQ(Lines(L), C.Expected);
  }
}

TEST(StringListLoadFromFile, ReadsAFileLongerThanOneChunk) {
  TempDir Dir;
  std::string Bytes;
  std::vector<std::string> Expected;
  for (int I = 0; I < 20000; ++I) {
    Expected.push_back("C:\\source\\file" + std::to_string(I) + ".dat");
    Bytes += Expected.back() + (I % 2 ? "\r\n" : "\n");
  }
  WriteFileBytes(Dir / "list.lst", Bytes);
  TStringList L;
  L.LoadFromFile(Dir / "list.lst");
  EXPECT_EQ(Lines(L), Expected);
}

TEST(StringListLoadFromFile, RaisesWhenTheFileCannotBeOpenedAndKeepsTheList) {
  TempDir Dir;
  TStringList L;
  L.Add("kept");
  EXPECT_THROW(L.LoadFromFile(Dir / "missing.lst"), Exception);
  EXPECT_THROW(L.LoadFromFile(Dir.Path()), Exception);  // a folder
  EXPECT_EQ(Lines(L), std::vector<std::string>{"kept"});
}

TEST(StringListLoadFromFile, SharesReadingButNotWriting) {
  TempDir Dir;
  const std::string Name = Dir / "list.lst";
  WriteFileBytes(Name, "a\r\nb");
  {
    // Another reader that lets others read: loading goes ahead.
    UniqueFile Reader(
        CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(Reader);
    TStringList L;
    L.LoadFromFile(Name);
    EXPECT_EQ(Lines(L), (std::vector<std::string>{"a", "b"}));
  }
  {
    // A writer, however much it shares, keeps the list from being loaded while it may change.
    UniqueFile Writer(CreateFileA(Name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(Writer);
    TStringList L;
    EXPECT_THROW(L.LoadFromFile(Name), Exception);
  }
}

}  // namespace
