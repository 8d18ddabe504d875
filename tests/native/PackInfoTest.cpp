// pcktool's library: what a pack's listing says and what check finds in it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Support.h"
#include "pack/NewFileNames.h"
#include "pcktool/PackInfo.h"

namespace {

using Found = std::vector<std::pair<std::string, int64_t>>;  // code, offset

// Reduces each finding to its code and offset, in the order CheckPack gives them. Found is a
// vector, so a case in the Check table also pins that order, while the message texts are left to a
// test of their own.
Found Codes(const std::string& Pack) {
  Found F;
  for (const TFinding& Finding : CheckPack(Pack)) F.emplace_back(Finding.Code, Finding.Offset);
  return F;
}

// Every file of the component table, so that nothing else is found.
std::vector<PackEntry> FullTable() {
  // Walks the rows in table order and takes Count names from each, so a row added to
  // ComponentTable enters the "every component" case without a change here.
  std::vector<PackEntry> All;
  for (const TComponentDef& Def : ComponentTable)
    for (int K = 0; K < Def.Count; ++K)
      All.push_back({Def.Members[K], "data of " + std::string(Def.Members[K])});
  return All;
}

// The header takes 284 bytes and "hello" five, so whatever a case appends to Lng starts at offset
// 289, and an empty member appended there puts the next one at 289 + 284 = 573. Changing the data
// here shifts those offsets throughout the tests.
const std::string Lng = MakePack({{"Larkpost.LNG", "hello"}});  // 289 bytes, installs cleanly

// Takes the pack by value, so the shared Lng stays as it is for the other cases. At must lie
// inside the pack, since operator[] does not check it.
std::string WithByte(std::string Pack, size_t At, char Byte) {
  Pack[At] = Byte;
  return Pack;
}

// What labels a failure, Pack is the input, and Expected lists all findings in order; an empty
// list means that check must find nothing.
struct CheckCase {
  const char* What;
  std::string Pack;
  Found Expected;
};

}  // namespace

// Member findings carry the offset of the member's header, not of the field at fault: a byte
// changed at 283 or 259 in Lng is still reported at 0. One member may give several findings, as a
// bad name that also belongs to no component does.
TEST(Check, FindsWhatKeepsAPackFromInstallingCleanly) {
  // Some inputs sit on an edge. Size 0xFFFFFF00 reads as -256 in a signed 32-bit field; 0x7FFFFFFF
  // is still positive, but with the 284 header bytes before it the data would end past 2 GiB. Two
  // bytes that start like the magic count as a cut header, whereas 100 that do not are trailing
  // bytes, and 300, enough for a whole header, are a bad magic. Names holding a byte 0 are built
  // with an explicit length, because a plain literal would end at it.
  const CheckCase Cases[] = {
      {"every component", MakePack(FullTable()), {}},
      {"the interface alone", Lng, {}},
      {"a language alone", MakePack({{"SSCEGE2.CLX", "x"}, {"sscege.tlx", ""}}), {}},
      {"empty pack", "", {{"no-members", 0}}},
      {"nothing of the table",
       MakePack({{"a.txt", ""}, {"b.txt", ""}}),
       {{"unused-member", 0}, {"no-component", 0}, {"unused-member", 284}}},
      {"header cut short", Lng + HeaderSaying("x", 0).substr(0, 200), {{"cut-header", 289}}},
      {"magic cut short", Lng + "\x91\x07", {{"cut-header", 289}}},
      {"stray bytes", Lng + std::string(100, 'z'), {{"trailing-bytes", 289}}},
      {"wrong magic", Lng + std::string(300, 'z'), {{"bad-magic", 289}}},
      {"wrong magic before a member", Lng + std::string(284, '\0') + Lng, {{"bad-magic", 289}}},
      {"negative size", Lng + HeaderSaying("a", 0xFFFFFF00), {{"negative-size", 289}}},
      {"data past the end",
       Lng + HeaderSaying("sscege.tlx", 10) + "12345",
       {{"partial-component", 289}, {"past-end", 289}}},
      {"data past 2 GiB", HeaderSaying("Larkpost.LNG", 0x7FFFFFFF), {{"limit", 0}, {"past-end", 0}}},
      {"hidden duplicate", Lng + MakePack({{"LARKPOST.lng", "other"}}), {{"hidden-duplicate", 289}}},
      {"partial component", Lng + MakePack({{"sscebr12.clx", ""}}), {{"partial-component", 289}}},
      {"member no component uses", Lng + MakePack({{"sscebr2.clx", ""}}), {{"unused-member", 289}}},
      {"path in the name",
       Lng + MakePack({{"../evil.dll", ""}}),
       {{"bad-name", 289}, {"unused-member", 289}}},
      {"empty name", Lng + MakePack({{"", ""}}), {{"bad-name", 289}, {"unused-member", 289}}},
      {"reserved bytes", WithByte(Lng, 283, 1), {{"reserved-bytes", 0}}},
      {"first reserved byte", WithByte(Lng, ReservedAt, 1), {{"reserved-bytes", 0}}},
      {"bytes after the name", WithByte(Lng, 259, 'x'), {{"name-padding", 0}}},
      {"letters outside ASCII",
       Lng + MakePack({{"\xC9t\xC9.dat", ""}, {"\xE9t\xE9.dat", ""}}),
       {{"unused-member", 289}, {"case-rules", 573}, {"unused-member", 573}}},
      {"sharp s",
       Lng + MakePack({{"MASSE.dat", ""},
                       {"Ma\xDF"
                        "e.dat",
                        ""}}),
       {{"unused-member", 289}, {"case-rules", 573}, {"unused-member", 573}}},
      // The system's comparison passes over a byte 0: the installer may take this for the table's file.
      {"byte 0 in a table name",
       Lng + MakePack({{std::string("sscebr.t\0lx", 11), ""}}),
       {{"bad-name", 289}, {"case-rules", 289}, {"unused-member", 289}}},
  };
  for (const CheckCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // Compares whole lists, so a finding too many fails a case just as a missing one does.
    EXPECT_EQ(Codes(C.Pack), C.Expected);
  }
}

TEST(Check, MessagesAreSentencesThatNameTheMember) {
  // The second member repeats the first one's name in other letter case and holds no data, so it
  // runs from 289 to 573 and the single byte \x01 is left over there. That byte does not begin the
  // magic, so it is reported as trailing rather than as a cut header.
  const std::vector<TFinding> F = CheckPack(Lng + MakePack({{"LARKPOST.lng", ""}}) + "\x01");
  // Stops the test here if the count is off, as the lines below index into F.
  ASSERT_EQ(F.size(), 2u);
  EXPECT_EQ(
      F[0].Message,
      "Member \"LARKPOST.lng\" has the name of the member at offset 0, \"Larkpost.LNG\": the installer sees "
      "only that one.");
  // A single byte also pins the singular "1 byte".
  EXPECT_EQ(F[1].Message, "1 byte after the last member that are no member; the installer ignores them.");
}

TEST(Listing, HidesLaterNamesThatDifferOnlyInAsciiCase) {
  const TPackListing L = ListPack(MakePack({{"a.txt", "1"},
                                            {"A.TXT", "2"},
                                            {"\xE9.txt", "3"},
                                            {"\xC9.txt", "4"},  // only the system knows
                                            {"a.TxT", "5"}}));
  ASSERT_EQ(L.Members.size(), 5u);
  // The index of the member that hides each one, or -1 if it is visible. The fifth, "a.TxT",
  // points to member 0 and not to member 1, which is itself hidden: the first bearer of a name
  // hides all later ones.
  const int Hidden[] = {-1, 0, -1, -1, 0};
  for (int I = 0; I < 5; ++I) EXPECT_EQ(L.Members[I].HiddenBy, Hidden[I]) << I;
  // A lookup ignores ASCII case and gives the visible member, so "A.txt" finds 0 although "A.TXT"
  // stands at 1.
  EXPECT_EQ(FindMember(L, "A.txt"), 0);
  // Only the ASCII letters of the ending are folded. The byte C9 must match exactly, which passes
  // over E9 at index 2 and gives 3.
  EXPECT_EQ(FindMember(L, "\xC9.TXT"), 3);
  EXPECT_EQ(FindMember(L, "b.txt"), -1);
}

TEST(Listing, TellsWhichComponentsTheInstallerWouldOfferAndWhetherWhole) {
  // The Danish files stand in the opposite order to the table's, so that an index into the pack
  // cannot be mistaken for a place in the component's row.
  const TPackListing L = ListPack(MakePack({{"larkpost.lng", ""},
                                            {"SSCEBR12.CLX", ""},  // British English without sscebr.tlx
                                            {"ssceda2.clx", ""},
                                            {"ssceda.tlx", ""},
                                            {"sscebr2.clx", ""}}));  // no file of the table
  // L.Components runs parallel to ComponentTable. Every row is checked, and one not named below
  // must be absent; if a named component were renamed in the table, its row would fall to that
  // last branch and fail.
  for (int Row = 0; Row < ComponentCount; ++Row) {
    SCOPED_TRACE(ComponentTable[Row].Name);
    const TComponentInfo& C = L.Components[Row];
    const std::string Name = ComponentTable[Row].Name;
    if (Name == "Multilingual interface") {
      EXPECT_EQ(C.State, TComponentState::Complete);
      EXPECT_EQ(C.Member[0], 0);
    } else if (Name == "British English") {
      EXPECT_EQ(C.State, TComponentState::Partial);
      // Member[K] is the pack index of the component's K-th file, or -1 where the pack lacks it.
      // Here the .tlx is missing and the .clx is member 1.
      EXPECT_EQ(C.Member[0], -1);
      EXPECT_EQ(C.Member[1], 1);
    } else if (Name == "Danish") {
      EXPECT_EQ(C.State, TComponentState::Complete);
      EXPECT_EQ(C.Member[0], 3);
      EXPECT_EQ(C.Member[1], 2);
    } else {
      EXPECT_EQ(C.State, TComponentState::Absent);
    }
  }
}

TEST(Listing, KeepsWhatEndedTheWalk) {
  // Three of the magic's four bytes follow a whole member, so the walk stops at 289 with 292 - 289
  // = 3 bytes left, and those are kept in StopBytes.
  const TPackListing L = ListPack(Lng + "\x91\x07\x70");
  EXPECT_EQ(L.End, TWalkEnd::CutHeader);
  EXPECT_EQ(L.At, 289);
  EXPECT_EQ(L.StopBytes, "\x91\x07\x70");
  EXPECT_EQ(L.Size, 292);
}

TEST(Names, PlainFileNamesOnly) {
  // Near misses of the refused names: COM10, LPT0 and CONIN are no devices, a device name counts
  // before the first dot but not after it as in x.CON, and the new files' ending must be complete
  // and stand last.
  for (const char* Plain : {"Larkpost.LNG", "a b.txt", ".profile", "console.txt", "COM10", "LPT0", "CONIN",
                            "nul-device", "\xE9t\xE9.txt", "x.CON", "[a]{b}~!@#$%^&()_+=;,'", "x.~LngPack.txt",
                            "x~LngPack", "x.LngPack", "x.~LngPac"})
    EXPECT_EQ(NameProblem(Plain), nullptr) << Plain;
  // A device name is refused in any letter case and with any ending, even with a blank before the
  // dot, as in "CON .txt". COM\xB9 is COM with a superscript one in Windows-1252, which Windows
  // takes for a digit.
  for (const char* Bad :
       {"",     ".",        "..",   "../x",    "..\\x",   "a/b",      "/etc",       "\\x",       "C:x",
        "C:",   "a:stream", "CON",  "con",     "Con.txt", "CON .txt", "nul.tar.gz", "AUX",       "prn",
        "COM1", "com9.log", "LPT5", "COM\xB9", "CONOUT$", "a\x01",    "a\x7F",      "tab\tname", "a<b",
        "a>b",  "a|b",      "a?",   "*",       "\"q\"",   "end.",     "end ",       "...",
        "x.~LngPack", "X.~LNGPACK", "a.3.~lngpack", ".~LngPack"})
    EXPECT_NE(NameProblem(Bad), nullptr) << QuoteName(Bad);
  // The length 3 keeps the byte 0 and the b after it; without it the name would be a plain "a".
  EXPECT_NE(NameProblem(std::string("a\0b", 3)), nullptr);
}

// The new files' ending, wherever a name in a path bears it, in any letter case, and also with
// what Windows drops from a name's end or reads as a stream of it after a colon.
TEST(Names, TheNewFilesEndingIsFoundInEveryNameOfAPath) {
  // A name counts in any place of the path, so "x.~LngPack\\y" matches by its folder. In
  // "x.~LngPack . " the blanks and dots at the end go first, and in "x.~LngPack::$DATA" all from
  // the colon on.
  for (const char* Path : {"LNGPACK.PCK.~LngPack", "dir\\x.~lngpack", "dir/x.7.~LNGPACK", ".~LngPack",
                           "x.~LngPack.", "x.~LngPack . ", "C:x.~LngPack", "x.~LngPack::$DATA", "x.~LngPack\\y"})
    EXPECT_TRUE(NamesNewFile(Path)) << Path;
  // The ending needs its leading dot and must close the name: "~LngPack" lacks the dot, and
  // "x.~LngPack.txt" goes on after it.
  for (const char* Path : {"", "LNGPACK.PCK", "x.~LngPack.txt", "x~LngPack", "~LngPack", "dir\\.~LngPac",
                           "x.~LngPack_"})
    EXPECT_FALSE(NamesNewFile(Path)) << Path;
}

TEST(Names, QuotedWithTheirBytesEscaped) {
  EXPECT_EQ(QuoteName("plain name.txt"), "\"plain name.txt\"");
  // Nine bytes, the last a 0 that the length keeps in. Quote and backslash get a backslash, while
  // control bytes, 7F and bytes above ASCII become \x with two hex digits. The expected text is a
  // raw string, so its backslashes stand for themselves.
  EXPECT_EQ(QuoteName(std::string("q\"b\\s\x01\x7F\xE9\0", 9)), R"("q\"b\\s\x01\x7F\xE9\x00")");
}
