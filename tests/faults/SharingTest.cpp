// Sharing conflicts and read-only files: the pack being written also listed as a source, a
// file held open without sharing by another process, a read-only destination. Each shows
// its one error; what another process holds, and what is read-only, stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DamagedPacks.h"
#include "HeldElsewhere.h"
#include "archive/ZeroArc.h"
#include "common/BoxRecorder.h"
#include "common/TempDir.h"
#include "platform/SysUtils.h"

namespace {

// Whether this process can open Path at all: a held file refuses every opener.
DWORD OpenError(const std::string& Path) {
  HANDLE F = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(F);
  return 0;
}

class Sharing : public ::testing::Test {
protected:
  void SetUp() override {
    Out = Dir / "out\\";
    CreateDirectoryA(Out.substr(0, Out.size() - 1).c_str(), nullptr);
    WriteFileBytes(Pack, packgen::BuildPack({{"member.txt", "member bytes"}}));
    WriteFileBytes(Dir / "a.txt", "first source");
    WriteFileBytes(Dir / "b.txt", "second source");
  }

  TempDir Dir;
  std::string Out, Pack = Dir / "LNGPACK.PCK", NewPack = Dir / "new.pck";
  BoxRecorder Boxes;
};

TEST_F(Sharing, SavingAPackThatIsAlsoASourceFailsOnThatSourceAndKeepsTheOldPack) {
  // The same file however the list spells it. With no pack there, it is missing; an old pack
  // stays readable while the new one is written, and must not be copied into it.
  std::string Lower = NewPack;
  CharLowerBuffA(Lower.data(), static_cast<DWORD>(Lower.size()));
  for (const bool OldPack : {false, true}) {
    for (const std::string& Listed : {NewPack, Lower}) {
      SCOPED_TRACE(Listed + (OldPack ? " over an old pack" : ""));
      if (OldPack) WriteFileBytes(NewPack, "the old pack");
      const std::vector<std::string> Before = ListFolder(Dir.Path());
      TZeroArchive A(ShowError);
      A.Add(Dir / "a.txt");
      A.Add(Listed);
      A.Add(Dir / "b.txt");
      EXPECT_NO_THROW(A.Save(NewPack));
      bool ErrorBoxes;
      EXPECT_EQ(Boxes.TakeErrors(ErrorBoxes), std::vector<std::string>{"Could not read file " + Listed});
      EXPECT_TRUE(ErrorBoxes);
      EXPECT_EQ(FileExists(NewPack), OldPack);
      if (OldPack) EXPECT_EQ(ReadFileBytes(NewPack), "the old pack");
      EXPECT_EQ(ListFolder(Dir.Path()), Before);
    }
  }
}

// A search indexer, a backup program or a virus scanner keeps an installed dictionary open and
// lets others read, write and delete it. Replacing it may then succeed or be refused; either
// way the dictionary is never lost, and nothing is left beside it.
TEST_F(Sharing, ADictionaryHeldWithFullSharingIsReplacedOrReported) {
  TZeroArchive A(ShowError);
  A.Open(Pack);
  const std::string Dest = Out + "member.txt";
  WriteFileBytes(Dest, "the installed dictionary");
  const std::vector<std::string> Before = ListFolder(Out);
  bool WentIn = false;
  {
    HeldElsewhere Holder(Dest, "rwd");
    ASSERT_TRUE(Holder.Holding) << "faults-holdfile did not start";
    EXPECT_NO_THROW(WentIn = A.Extract("member.txt", Out));
  }
  bool ErrorBoxes;
  const std::vector<std::string> Shown = Boxes.TakeErrors(ErrorBoxes);
  if (WentIn) {
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(ReadFileBytes(Dest), "member bytes");
  } else {
    EXPECT_EQ(Shown, std::vector<std::string>{"Error writing file " + Dest});
    EXPECT_TRUE(ErrorBoxes);
    EXPECT_EQ(ReadFileBytes(Dest), "the installed dictionary");
  }
  std::printf("a dictionary held with full sharing was %s\n", WentIn ? "replaced" : "reported and kept");
  EXPECT_EQ(ListFolder(Out), Before);
}

struct HeldCase {
  const char* What;
  const char* Held;  // the file another process holds
  bool Save;         // Save new.pck from a.txt and b.txt; else Extract member.txt into out
  const char* Message;
  const char* Absent;  // a file that must not exist afterwards, or null
};

TEST_F(Sharing, AFileHeldByAnotherProcessIsReportedAndLeftAlone) {
  const HeldCase Cases[] = {
      {"destination of Extract", "out\\member.txt", false, "Error writing file ", nullptr},
      {"pack written by Save", "new.pck", true, "Could not write to file ", nullptr},
      {"source of Save", "b.txt", true, "Could not read file ", "new.pck"},
  };
  for (const HeldCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Held = Dir / C.Held;
    if (!FileExists(Held)) WriteFileBytes(Held, "held content");
    const std::string Before = ReadFileBytes(Held);
    const std::vector<std::string> ListedBefore = ListFolder(Dir.Path()), OutBefore = ListFolder(Out);
    TZeroArchive A(ShowError);
    if (!C.Save) A.Open(Pack);
    {
      HeldElsewhere Holder(Held);
      ASSERT_TRUE(Holder.Holding) << "faults-holdfile did not start";
      ASSERT_EQ(OpenError(Held), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      if (C.Save) {
        A.Add(Dir / "a.txt");
        A.Add(Dir / "b.txt");
        EXPECT_NO_THROW(A.Save(NewPack));
      } else {
        EXPECT_NO_THROW(EXPECT_FALSE(A.Extract("member.txt", Out)));
      }
      bool ErrorBoxes;
      EXPECT_EQ(Boxes.TakeErrors(ErrorBoxes), std::vector<std::string>{C.Message + Held});
      EXPECT_TRUE(ErrorBoxes);
      if (C.Absent) {
        EXPECT_FALSE(FileExists(Dir / C.Absent));
      }
    }
    EXPECT_TRUE(FileExists(Held) && ReadFileBytes(Held) == Before) << "the held file was changed";
    EXPECT_EQ(ListFolder(Dir.Path()), ListedBefore);
    EXPECT_EQ(ListFolder(Out), OutBefore);
    DeleteFileA((Dir / "out\\member.txt").c_str());
    DeleteFileA(NewPack.c_str());
  }
}

// The catalogue holds its pack from Open on: another process that wants it without sharing is
// kept out, and the members come out whole. One that holds it first keeps the catalogue out:
// Open reports the pack as one it cannot open, and nothing can be extracted.
TEST_F(Sharing, APackIsHeldByTheCatalogueOrCannotBeOpened) {
  {
    TZeroArchive A(ShowError);
    A.Open(Pack);
    {
      const HeldElsewhere Holder(Pack);
      EXPECT_FALSE(Holder.Holding) << "another process took the pack from the catalogue";
    }
    EXPECT_TRUE(A.Extract("member.txt", Out));
    EXPECT_EQ(ReadFileBytes(Out + "member.txt"), "member bytes");
  }
  DeleteFileA((Out + "member.txt").c_str());
  bool ErrorBoxes;
  EXPECT_TRUE(Boxes.TakeErrors(ErrorBoxes).empty());
  const std::string Before = ReadFileBytes(Pack);
  {
    HeldElsewhere Holder(Pack);
    ASSERT_TRUE(Holder.Holding) << "faults-holdfile did not start";
    TZeroArchive A(ShowError);
    A.Open(Pack);
    EXPECT_EQ(A.Files.Count(), 0);
    EXPECT_FALSE(A.Extract("member.txt", Out));
    EXPECT_EQ(Boxes.TakeErrors(ErrorBoxes),
              (std::vector<std::string>{SystemText(ERROR_SHARING_VIOLATION) + "\r\n" + Pack,
                                        "Could not find file member.txt in archive"}));
    EXPECT_TRUE(ErrorBoxes);
  }
  EXPECT_TRUE(ListFolder(Out).empty());
  EXPECT_TRUE(ReadFileBytes(Pack) == Before);
}

// Extract of member.txt into Folder, and Save of new.pck in Folder, where both files stand
// already and may not be changed: each is reported and stays as it was.
void ExpectReadOnlyKept(TZeroArchive& Opened, const std::string& Source, const std::string& Folder,
                        BoxRecorder& Boxes) {
  for (const bool Save : {false, true}) {
    SCOPED_TRACE(Save ? "Save onto a read-only pack" : "Extract onto a read-only file");
    const std::string Dest = Folder + (Save ? "new.pck" : "member.txt");
    const std::string Before = ReadFileBytes(Dest);
    const std::vector<std::string> Listed = ListFolder(Folder);
    if (Save) {
      TZeroArchive A(ShowError);
      A.Add(Source);
      EXPECT_NO_THROW(A.Save(Dest));
    } else {
      EXPECT_NO_THROW(EXPECT_FALSE(Opened.Extract("member.txt", Folder)));
    }
    bool ErrorBoxes;
    EXPECT_EQ(Boxes.TakeErrors(ErrorBoxes),
              std::vector<std::string>{(Save ? "Could not write to file " : "Error writing file ") + Dest});
    EXPECT_TRUE(ErrorBoxes);
    EXPECT_TRUE(FileExists(Dest) && ReadFileBytes(Dest) == Before);
    EXPECT_EQ(ListFolder(Folder), Listed);
  }
}

// Wine keeps the read-only attribute as the file's write permission, which root does not
// need, so the attribute is tried only where it stops a writer; a read-only drive (FLT_READONLY_DRIVE)
// refuses everyone. Each way that the system offers here is tried; the case skips only when it offers
// neither.
TEST_F(Sharing, AReadOnlyDestinationIsReportedAndKept) {
  TZeroArchive A(ShowError);
  A.Open(Pack);
  int Tried = 0;

  bool AttributeHolds = true;
  for (const char* Name : {"member.txt", "new.pck"}) {
    WriteFileBytes(Out + Name, "old content");
    SetFileAttributesA((Out + Name).c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE Probe = CreateFileA((Out + Name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Probe != INVALID_HANDLE_VALUE) {
      AttributeHolds = false;
      CloseHandle(Probe);
    }
  }
  if (AttributeHolds) {
    SCOPED_TRACE("read-only attribute");
    ExpectReadOnlyKept(A, Dir / "a.txt", Out, Boxes);
    ++Tried;
  } else {
    std::printf("the system lets this user write over the read-only attribute (Wine as root): not tried\n");
  }

  const char* Root = std::getenv("FLT_READONLY_DRIVE");
  const std::string Drive = Root ? Root : "";
  if (Drive.empty()) {
    std::printf("no read-only drive: FLT_READONLY_DRIVE is not set\n");
  } else if (FileExists(Drive + "NOT-A-TMPFS.txt")) {
    std::printf("read-only drive not made: %s\n", ReadFileBytes(Drive + "NOT-A-TMPFS.txt").c_str());
  } else {
    SCOPED_TRACE("read-only drive");
    ASSERT_TRUE(FileExists(Drive + "member.txt") && FileExists(Drive + "new.pck"))
        << Drive << " is not mapped";
    ExpectReadOnlyKept(A, Dir / "a.txt", Drive, Boxes);
    ++Tried;
  }
  if (Tried == 0) GTEST_SKIP() << "no read-only destination can be made here";
}

}  // namespace
