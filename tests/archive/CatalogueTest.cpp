/*
 * Checks what opening a pack leaves in the archive object: the catalogue of members, the
 * remembered pack name and the error box, if one is due. Packs are built byte by byte with
 * PackMember, written to a temporary folder and opened, and the entries are then looked up by
 * upper-cased name. The fixture's recorder catches the boxes, and its checks empty the list, so
 * each check counts only what was shown since the one before. The last test covers the error box
 * itself.
 */
#include <climits>

#include "ArchiveFixture.h"
#include "platform/SysUtils.h"

namespace {

// DataOffset counts from the start of the pack to the member's first data byte, past its 284-byte
// header.
struct Listed {
  std::string Name;
  int32_t DataOffset;
  int32_t DataSize;
};

struct OpenCase {
  const char* Title;
  std::string Bytes;
  std::vector<Listed> Expected;
};

using Catalogue = ArchiveTest;

// The list's keys are upper-cased, so the name is too before the search; nullptr when the pack has
// no such member.
const TZeroFile* Entry(const TZeroArchive& A, const std::string& Name) {
  const int Index = A.Files.IndexOf(AnsiUpperCase(Name));
  return Index < 0 ? nullptr : static_cast<const TZeroFile*>(A.Files.Objects(Index));
}

TEST_F(Catalogue, ListsTheMembersBeforeWhateverEndsThePack) {
  const std::string Name255(255, 'n');
  // Offsets add up from header and data sizes: "a" has its data at 284 and is 1 byte long, so the
  // next header stands at 285 and its data at 569. A member is listed from its header alone, even
  // when its data is cut short.
  const OpenCase Cases[] = {
      {"empty pack", "", {}},
      {"empty name", PackMember("", "xy"), {{"", 284, 2}}},
      {"255-byte name", PackMember(Name255, "abc"), {{Name255, 284, 3}}},
      {"unused header bytes are ignored",
       PackMember("a.txt", 5, "hello", 0xAB) + PackMember("b", 1, "x", 0xCD),
       {{"a.txt", 284, 5}, {"b", 284 + 5 + 284, 1}}},
      {"empty member", PackMember("e", "") + PackMember("f", "1"), {{"e", 284, 0}, {"f", 568, 1}}},
      {"stray bytes at the end",
       PackMember("a", "1") + PackMember("b", "22") + Pattern(100, 1),
       {{"a", 284, 1}, {"b", 569, 2}}},
      {"wrong magic ends the catalogue",
       PackMember("a", "1") + PackMember("x", 1, "x", 0, 0x19700792) + PackMember("b", "2"),
       {{"a", 284, 1}}},
      {"header cut short", PackMember("a", "1") + PackMember("b", "2").substr(0, 283), {{"a", 284, 1}}},
      {"equal names: the first stays",
       PackMember("a.txt", "1") + PackMember("A.TXT", "22"),
       {{"a.txt", 284, 1}}},
      {"data past the end",
       PackMember("a", "1") + PackMember("big", 1000, std::string(10, 'z')),
       {{"a", 284, 1}, {"big", 569, 1000}}},
      // Outside the format: a negative size would lead back to this header and loop for ever.
      {"negative size ends the catalogue",
       PackMember("a", "1") + PackMember("neg", -284, "") + PackMember("b", "2"),
       {{"a", 284, 1}}},
      {"negative size first", PackMember("neg", -1, "abc"), {}},
      // The next header would stand past 2 GiB, where a 32-bit sum wraps.
      {"size reaching past 2 GiB",
       PackMember("huge", INT_MAX, "abc") + PackMember("b", "2"),
       {{"huge", 284, INT_MAX}}},
      {"size reaching 2 GiB - 1", PackMember("edge", INT_MAX - 284, "abc"), {{"edge", 284, INT_MAX - 284}}},
  };
  const std::string Path = Dir / "test.pck";
  for (const OpenCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    WriteFileBytes(Path, C.Bytes);
    // A new archive for each case, so no entry can come from the pack before.
    TZeroArchive A(ShowError);
    A.Open(Path);
    ExpectNoBox();
    EXPECT_EQ(A.ArchiveName, Path);
    // The count catches members listed in excess, which the lookups below would miss.
    EXPECT_EQ(A.Files.Count(), static_cast<int>(C.Expected.size()));
    for (const Listed& L : C.Expected) {
      const TZeroFile* E = Entry(A, L.Name);
      ASSERT_NE(E, nullptr) << L.Name;
      EXPECT_EQ(E->Name, L.Name);
      EXPECT_EQ(E->DataOffset, L.DataOffset) << L.Name;
      EXPECT_EQ(E->DataSize, L.DataSize) << L.Name;
    }
  }
}

// The fill byte 0x5A reaches the header bytes PackMember leaves unassigned, so the four reserved
// ones read 0x5A5A5A5A. The list key is upper-cased while the entry's Name keeps the pack's
// spelling.
TEST_F(Catalogue, KeepsTheReservedBytesAndMatchesNamesInAnyCase) {
  WriteFileBytes(Dir / "test.pck", PackMember("Larkpost.LNG", 3, "abc", 0x5A));
  TZeroArchive A(ShowError);
  A.Open(Dir / "test.pck");
  ASSERT_EQ(A.Files.Count(), 1);
  EXPECT_EQ(A.Files.Strings(0), "LARKPOST.LNG");
  const TZeroFile* E = Entry(A, "larkpost.lng");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->Name, "Larkpost.LNG");
  EXPECT_EQ(E->Reserved, 0x5A5A5A5Au);
}

// A failed open empties the catalogue but leaves ArchiveName at the last pack that opened, so a
// name there does not mean that members are loaded.
TEST_F(Catalogue, AMissingPackShowsTheSystemTextAndKeepsTheLastName) {
  const std::string Good = Dir / "good.pck";
  const std::string Missing = Dir / "missing.pck";
  TZeroArchive A(ShowError);
  A.Open(Missing);
  ExpectOneError(SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" + Missing);
  EXPECT_EQ(A.Files.Count(), 0);
  EXPECT_EQ(A.ArchiveName, "");

  WriteFileBytes(Good, PackMember("a", "1") + PackMember("b", "2"));
  A.Open(Good);
  EXPECT_EQ(A.Files.Count(), 2);
  A.Open(Missing);
  ExpectOneError(SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" + Missing);
  EXPECT_EQ(A.Files.Count(), 0);
  EXPECT_EQ(A.ArchiveName, Good);
}

// Entries do not add up over two opens: "a" and "b" are gone once the second pack is read.
TEST_F(Catalogue, ASecondOpenReplacesTheFirstCatalogue) {
  WriteFileBytes(Dir / "1.pck", PackMember("a", "1") + PackMember("b", "2"));
  WriteFileBytes(Dir / "2.pck", PackMember("c", "333"));
  TZeroArchive A(ShowError);
  A.Open(Dir / "1.pck");
  A.Open(Dir / "2.pck");
  ASSERT_EQ(A.Files.Count(), 1);
  EXPECT_EQ(A.Files.Strings(0), "C");
  EXPECT_EQ(A.ArchiveName, Dir / "2.pck");
}

TEST_F(Catalogue, APackHeldByAWriterCannotBeOpened) {
  const std::string Path = Dir / "test.pck";
  WriteFileBytes(Path, PackMember("a", "1"));
  // Share mode 0 refuses every further open while this handle lives, so it has to stay in scope
  // until Open has run.
  UniqueFile Writer(CreateFileA(Path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(Writer);
  TZeroArchive A(ShowError);
  A.Open(Path);
  ExpectOneError(SystemText(ERROR_SHARING_VIOLATION) + "\r\n" + Path);
  EXPECT_EQ(A.Files.Count(), 0);
}

// The text must reach the box unchanged, even when empty or holding a lone carriage return.
// Without the fixture, the test needs its own recorder, set up before the first call.
TEST(ShowError, IsTheErrorBoxWithoutOwner) {
  BoxRecorder Recorder;
  ShowError("");
  ShowError("two\rlines");
  const std::vector<ShownBox>& Boxes = Recorder.Boxes;
  // Ends the test on a wrong count, before Boxes[0] and Boxes[1] are read.
  ASSERT_EQ(Boxes.size(), 2u);
  for (const ShownBox& B : Boxes) {
    EXPECT_EQ(B.Owner, nullptr);
    EXPECT_EQ(B.Caption, "Error");
    EXPECT_EQ(B.Flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  }
  EXPECT_EQ(Boxes[0].Text, "");
  EXPECT_EQ(Boxes[1].Text, "two\rlines");
}

}  // namespace
