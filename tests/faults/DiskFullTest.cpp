// Extract and Save on a disk that fills up: each shows its one error, raises nothing and
// leaves no partial file. The disk is a small drive that the test run maps for this
// (FLT_SMALL_DRIVE, e.g. T:\ on a 2 MiB tmpfs); without one the tests skip and say why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DamagedPacks.h"
#include "archive/ZeroArc.h"
#include "common/BoxRecorder.h"
#include "common/TempDir.h"

namespace {

using packgen::BuildPack;
using packgen::HeaderSize;

constexpr uint64_t Page = 4096;  // tmpfs hands out whole pages

std::string Bytes(size_t Size, char Seed) {
  std::string S(Size, '\0');
  for (size_t I = 0; I < Size; ++I) S[I] = static_cast<char>(Seed + I * 31);
  return S;
}

class SmallDrive : public ::testing::Test {
protected:
  void SetUp() override {
    const char* Root = std::getenv("FLT_SMALL_DRIVE");
    if (!Root || !*Root) GTEST_SKIP() << "no small drive to fill: FLT_SMALL_DRIVE is not set";
    Drive = Root;
    if (FileExists(Drive + "NOT-A-TMPFS.txt"))
      GTEST_SKIP() << "full-disk cases not run: " << ReadFileBytes(Drive + "NOT-A-TMPFS.txt");
    ULARGE_INTEGER Free, Total;
    if (!GetDiskFreeSpaceExA(Drive.c_str(), &Free, &Total, nullptr))
      GTEST_SKIP() << "full-disk cases not run: drive " << Drive << " is not mapped";
    // It is filled to the brim below: never do that to a real disk.
    ASSERT_LE(Total.QuadPart, 16u << 20) << Drive << " is not a small drive";
    Empty = Free.QuadPart;
  }

  void TearDown() override {
    if (Drive.empty()) return;
    DeleteFileA((Drive + "filler").c_str());
  }

  uint64_t FreeBytes() const {
    ULARGE_INTEGER Free;
    return GetDiskFreeSpaceExA(Drive.c_str(), &Free, nullptr, nullptr) ? Free.QuadPart : 0;
  }

  // Fills the drive with one file until exactly Leave bytes (whole pages) stay free.
  void FillLeaving(uint64_t Leave) {
    HANDLE F = CreateFileA((Drive + "filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(F, INVALID_HANDLE_VALUE);
    const std::string Chunk(Page, '\0');
    while (FreeBytes() > Leave) {
      DWORD Done = 0;
      if (!WriteFile(F, Chunk.data(), static_cast<DWORD>(Chunk.size()), &Done, nullptr) ||
          Done != Chunk.size())
        break;
    }
    CloseHandle(F);
    ASSERT_EQ(FreeBytes(), Leave);
  }

  std::string Drive;
  uint64_t Empty = 0;
  TempDir Dir;
  BoxRecorder Boxes;
};

struct ExtractCase {
  const char* What;
  uint64_t Leave;  // 0: nothing filled beforehand
  size_t MemberSize;
  bool Fits;
};

TEST_F(SmallDrive, ExtractOfAMemberLargerThanTheFreeSpaceIsReportedAndRemoved) {
  const ExtractCase Cases[] = {
      {"member larger than the whole drive", 0, 3u << 20, false},
      {"one byte more than the space left", 2 * Page, 2 * Page + 1, false},
      {"a chunk of the copy more than the space left", 20 * Page, 20 * Page + 61440, false},
      {"exactly the space left", 2 * Page, 2 * Page, true},
  };
  for (const ExtractCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Data = Bytes(C.MemberSize, 'm');
    WriteFileBytes(Dir / "LNGPACK.PCK", BuildPack({{"small.txt", "fits"}, {"big.bin", Data}}));
    if (C.Leave) FillLeaving(C.Leave);
    const uint64_t Before = FreeBytes();

    TZeroArchive A;
    A.Open(Dir / "LNGPACK.PCK");
    ASSERT_EQ(A.Files.Count(), 2);
    EXPECT_NO_THROW(A.Extract("big.bin", Drive));
    bool ErrorBoxes;
    const std::vector<std::string> Shown = Boxes.TakeErrors(ErrorBoxes);
    if (C.Fits) {
      EXPECT_TRUE(Shown.empty());
      EXPECT_TRUE(FileExists(Drive + "big.bin") && ReadFileBytes(Drive + "big.bin") == Data);
    } else {
      EXPECT_EQ(Shown, std::vector<std::string>{"Error writing file " + Drive + "big.bin"});
      EXPECT_TRUE(ErrorBoxes);
      EXPECT_FALSE(FileExists(Drive + "big.bin"));
      EXPECT_EQ(FreeBytes(), Before) << "a partial file still takes space";
    }
    DeleteFileA((Drive + "big.bin").c_str());
    DeleteFileA((Drive + "filler").c_str());
    ASSERT_EQ(FreeBytes(), Empty);

    // The drive itself works: a member that fits comes out whole after the failure.
    EXPECT_NO_THROW(A.Extract("small.txt", Drive));
    EXPECT_TRUE(Boxes.TakeErrors().empty());
    EXPECT_TRUE(FileExists(Drive + "small.txt") && ReadFileBytes(Drive + "small.txt") == "fits");
    DeleteFileA((Drive + "small.txt").c_str());
  }
}

struct SaveCase {
  const char* What;
  uint64_t Leave;
  std::vector<size_t> Sources;
  bool Fits;
};

TEST_F(SmallDrive, SaveOfAPackLargerThanTheFreeSpaceIsReportedAndRemoved) {
  const size_t FirstPage = Page - HeaderSize - 100;  // the next header would cross the page by 100 bytes
  const SaveCase Cases[] = {
      {"pack larger than the whole drive", 0, {1536u << 10, 1536u << 10, 10}, false},
      {"disk full inside the data of the first member", 4 * Page, {5 * Page, 10}, false},
      {"disk full inside the header of an empty member", Page, {FirstPage, 0}, false},
      {"disk full inside the header of the last member", Page, {FirstPage, 5}, false},
      {"one byte more than the space left", Page, {Page - 2 * HeaderSize + 1, 0}, false},
      {"exactly the space left", Page, {Page - 2 * HeaderSize, 0}, true},
  };
  for (const SaveCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TZeroArchive A;
    std::vector<packgen::Member> Expected;
    for (size_t I = 0; I < C.Sources.size(); ++I) {
      const std::string Name = "src" + std::to_string(I) + ".bin";
      Expected.push_back({Name, Bytes(C.Sources[I], static_cast<char>('a' + I))});
      WriteFileBytes(Dir / Name, Expected.back().Data);
      A.Add(Dir / Name);
    }
    if (C.Leave) FillLeaving(C.Leave);
    const uint64_t Before = FreeBytes();
    const std::string Pack = Drive + "LNGPACK.PCK";

    EXPECT_NO_THROW(A.Save(Pack));
    bool ErrorBoxes;
    const std::vector<std::string> Shown = Boxes.TakeErrors(ErrorBoxes);
    if (C.Fits) {
      EXPECT_TRUE(Shown.empty());
      EXPECT_TRUE(FileExists(Pack) && ReadFileBytes(Pack) == BuildPack(Expected));
    } else {
      EXPECT_EQ(Shown, std::vector<std::string>{"Could not write to file " + Pack});
      EXPECT_TRUE(ErrorBoxes);
      EXPECT_FALSE(FileExists(Pack));
      EXPECT_EQ(FreeBytes(), Before) << "a partial pack still takes space";
    }
    DeleteFileA(Pack.c_str());
    DeleteFileA((Drive + "filler").c_str());
    ASSERT_EQ(FreeBytes(), Empty);
  }
}

}  // namespace
