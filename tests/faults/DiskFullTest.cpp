// Extract and Save on a disk that fills up: each shows its one error, raises nothing, leaves
// no partial file and keeps the file that stood there. The disk is a small drive that the test
// run maps for this (FLT_SMALL_DRIVE, e.g. T:\ on a 2 MiB tmpfs); without one the tests skip and
// say why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DamagedPacks.h"
#include "SmallDrive.h"
#include "archive/ZeroArc.h"
#include "common/BoxRecorder.h"
#include "common/TempDir.h"

namespace {

using packgen::BuildPack;
using packgen::HeaderSize;

// The cases count room in whole pages, as the drive hands it out: a file of 2 * Page + 1 bytes
// needs three pages, so it fails where two are free.
constexpr uint64_t Page = MappedDrive::Page;

// Fills by position, stepping 31 per byte and wrapping at 256 values, so shifted or cut data
// compares unequal. Different seeds give contents that differ at each index, which tells an old
// file from a new one.
std::string Bytes(size_t Size, char Seed) {
  std::string S(Size, '\0');
  for (size_t I = 0; I < Size; ++I) S[I] = static_cast<char>(Seed + I * 31);
  return S;
}

class SmallDrive : public ::testing::Test {
protected:
  void SetUp() override {
    // The skip returns from SetUp and keeps the test body from running, so nothing below touches a
    // drive that is not there.
    if (!Small.Missing.empty()) GTEST_SKIP() << "full-disk cases not run: " << Small.Missing;
    Drive = Small.Root;
    // Guards against filling a real disk: the tests use up nearly all free space, so a drive above
    // the limit fails here first.
    ASSERT_LE(Small.Size, MappedDrive::Largest) << Drive << " is not a small drive";
    Empty = FreeBytes();
  }

  uint64_t FreeBytes() const { return Small.FreeBytes(); }
  void FillLeaving(uint64_t Leave) { ASSERT_TRUE(Small.FillLeaving(Leave)) << "free: " << FreeBytes(); }

  MappedDrive Small{"FLT_SMALL_DRIVE"};
  std::string Drive;
  // Free bytes before a test writes anything; each case must return to this figure before the next
  // one starts.
  uint64_t Empty = 0;
  TempDir Dir;
  BoxRecorder Boxes;
};

struct ExtractCase {
  const char* What;
  uint64_t Leave;  // 0: nothing filled beforehand
  size_t MemberSize;
  bool Fits;
  // The old file is written before the drive is filled, so Leave counts only the room beside it.
  size_t OldSize = 0;  // an installed file of this size stands there already (a re-install)
};

TEST_F(SmallDrive, ExtractOfAMemberLargerThanTheFreeSpaceIsReportedAndRemoved) {
  const ExtractCase Cases[] = {
      {"member larger than the whole drive", 0, 3u << 20, false},
      {"one byte more than the space left", 2 * Page, 2 * Page + 1, false},
      {"a chunk of the copy more than the space left", 20 * Page, 20 * Page + 61440, false},
      {"exactly the space left", 2 * Page, 2 * Page, true},
      // The new file is written beside the old one, which takes its room until the end.
      {"a re-install whose new file does not fit beside the old one", 4 * Page, 4 * Page + 1, false,
       2 * Page},
      {"a re-install whose member is larger than the whole drive", 0, 3u << 20, false, Page + 7},
      {"a re-install that fits beside the old file", 4 * Page, 4 * Page, true, 2 * Page},
  };
  for (const ExtractCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Data = Bytes(C.MemberSize, 'm');
    // The pack lies in the temporary folder, not on the small drive, so only the extracted file
    // uses up the room under test.
    WriteFileBytes(Dir / "LNGPACK.PCK", BuildPack({{"small.txt", "fits"}, {"big.bin", Data}}));
    const std::string Old = Bytes(C.OldSize, 'o');
    if (C.OldSize) WriteFileBytes(Drive + "big.bin", Old);
    if (C.Leave) FillLeaving(C.Leave);
    // Taken after the old file and the filling are in place, so both count as present and only
    // what Extract leaves behind can differ.
    const std::vector<std::string> Listed = ListFolder(Drive);
    const uint64_t Before = FreeBytes();

    TZeroArchive A(ShowError);
    A.Open(Dir / "LNGPACK.PCK");
    ASSERT_EQ(A.Files.Count(), 2);
    // Starts as the wrong answer, so an Extract that throws before returning also fails the
    // comparison below.
    bool WentIn = !C.Fits;
    EXPECT_NO_THROW(WentIn = A.Extract("big.bin", Drive));
    EXPECT_EQ(WentIn, C.Fits);
    bool ErrorBoxes;
    const std::vector<std::string> Shown = Boxes.TakeErrors(ErrorBoxes);
    if (C.Fits) {
      EXPECT_TRUE(Shown.empty());
      EXPECT_TRUE(FileExists(Drive + "big.bin") && ReadFileBytes(Drive + "big.bin") == Data);
    } else {
      // Comparing the whole list also catches a second box for the same failure.
      EXPECT_EQ(Shown, std::vector<std::string>{"Error writing file " + Drive + "big.bin"});
      EXPECT_TRUE(ErrorBoxes);
      if (C.OldSize)
        EXPECT_TRUE(FileExists(Drive + "big.bin") && ReadFileBytes(Drive + "big.bin") == Old);
      else
        EXPECT_FALSE(FileExists(Drive + "big.bin"));
      EXPECT_EQ(FreeBytes(), Before) << "a partial file still takes space";
      // The free space alone would miss an empty leftover, which takes no page; the listing shows
      // it by name.
      EXPECT_EQ(ListFolder(Drive), Listed);
    }
    // The result is ignored because a failed first install leaves no file to delete.
    DeleteFileA((Drive + "big.bin").c_str());
    Small.Unfill();
    // Fatal, since a drive that is not back to its starting room would make the page counts of the
    // later cases wrong.
    ASSERT_EQ(FreeBytes(), Empty);

    // The drive itself works: a member that fits comes out whole after the failure.
    EXPECT_NO_THROW(EXPECT_TRUE(A.Extract("small.txt", Drive)));
    EXPECT_TRUE(Boxes.TakeErrors().empty());
    EXPECT_TRUE(FileExists(Drive + "small.txt") && ReadFileBytes(Drive + "small.txt") == "fits");
    DeleteFileA((Drive + "small.txt").c_str());
  }
}

struct SaveCase {
  const char* What;
  uint64_t Leave;
  // Data sizes of the members in the order they are added; a size of 0 makes a member that is a
  // header and nothing more.
  std::vector<size_t> Sources;
  bool Fits;
  size_t OldSize = 0;  // a pack of this size stands there already
};

TEST_F(SmallDrive, SaveOfAPackLargerThanTheFreeSpaceIsReportedAndRemoved) {
  // The first header and its data end at Page - 100, so with one page free the second header finds
  // only 100 bytes.
  const size_t FirstPage = Page - HeaderSize - 100;  // the next header would cross the page by 100 bytes
  // Each member costs HeaderSize plus its data. Two headers and Page - 2 * HeaderSize bytes fill
  // one page exactly, and one byte more needs a second. In the failing case with an old pack,
  // overwriting in place would have five pages to use; only writing beside it runs out at two.
  const SaveCase Cases[] = {
      {"pack larger than the whole drive", 0, {1536u << 10, 1536u << 10, 10}, false},
      {"disk full inside the data of the first member", 4 * Page, {5 * Page, 10}, false},
      {"disk full inside the header of an empty member", Page, {FirstPage, 0}, false},
      {"disk full inside the header of the last member", Page, {FirstPage, 5}, false},
      {"one byte more than the space left", Page, {Page - 2 * HeaderSize + 1, 0}, false},
      {"exactly the space left", Page, {Page - 2 * HeaderSize, 0}, true},
      {"a new pack that does not fit beside the old one", 2 * Page, {2 * Page, 10}, false, 3 * Page},
      {"a new pack that fits beside the old one", 2 * Page, {Page, 10}, true, 3 * Page},
  };
  for (const SaveCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TZeroArchive A(ShowError);
    std::vector<packgen::Member> Expected;
    for (size_t I = 0; I < C.Sources.size(); ++I) {
      const std::string Name = "src" + std::to_string(I) + ".bin";
      // Keeps name and data in the order of the Add calls, because the saved pack is compared byte
      // for byte with one built from this list. The seed moves on with each member, so swapped
      // data would show.
      Expected.push_back({Name, Bytes(C.Sources[I], static_cast<char>('a' + I))});
      WriteFileBytes(Dir / Name, Expected.back().Data);
      A.Add(Dir / Name);
    }
    const std::string Pack = Drive + "LNGPACK.PCK";
    const std::string Old = Bytes(C.OldSize, 'p');
    if (C.OldSize) WriteFileBytes(Pack, Old);
    if (C.Leave) FillLeaving(C.Leave);
    const uint64_t Before = FreeBytes();
    const std::vector<std::string> Listed = ListFolder(Drive);

    // The outcome is judged from the boxes shown and from what is on the drive, not from a return
    // value.
    EXPECT_NO_THROW(A.Save(Pack));
    bool ErrorBoxes;
    const std::vector<std::string> Shown = Boxes.TakeErrors(ErrorBoxes);
    if (C.Fits) {
      EXPECT_TRUE(Shown.empty());
      EXPECT_TRUE(FileExists(Pack) && ReadFileBytes(Pack) == BuildPack(Expected));
    } else {
      EXPECT_EQ(Shown, std::vector<std::string>{"Could not write to file " + Pack});
      EXPECT_TRUE(ErrorBoxes);
      if (C.OldSize)
        EXPECT_TRUE(FileExists(Pack) && ReadFileBytes(Pack) == Old);
      else
        EXPECT_FALSE(FileExists(Pack));
      EXPECT_EQ(FreeBytes(), Before) << "a partial pack still takes space";
      EXPECT_EQ(ListFolder(Drive), Listed);
    }
    // Removes the new or the kept old pack, so that the next case starts without one.
    DeleteFileA(Pack.c_str());
    Small.Unfill();
    ASSERT_EQ(FreeBytes(), Empty);
  }
}

}  // namespace
