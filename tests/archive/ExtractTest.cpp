#include <functional>

#include "ArchiveFixture.h"
#include "common/Links.h"
#include "fileio/NewFile.h"

namespace {

// An opened pack with a member that spans several copy chunks, an empty one and one whose
// header promises more than the pack holds; Out is an empty destination folder.
class Extract : public ArchiveTest {
protected:
  Extract() {
    CreateDirectoryA((Dir / "out").c_str(), nullptr);
    WriteFileBytes(PackPath, PackMember("Larkpost.LNG", Lng) + PackMember("empty.dat", "") +
                                 PackMember("short.dat", 1000, std::string(10, 's')));
    A.Open(PackPath);
    ExpectNoBox();
  }
  const std::string PackPath = Dir / "LNGPACK.PCK";
  const std::string Out = Dir / "out\\";
  const std::string Lng = Pattern(3 * 61440 + 17, 7);
  TZeroArchive A{ShowError};
};

std::string StoredName(const std::string& Path) {
  WIN32_FIND_DATAA Data;
  HANDLE Find = FindFirstFileA(Path.c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) return "";
  FindClose(Find);
  return Data.cFileName;
}

TEST_F(Extract, CopiesTheMemberUnderTheNameAsTheCallerWroteIt) {
  A.Extract("larkpost.lng", Out);
  ExpectNoBox();
  EXPECT_EQ(StoredName(Out + "larkpost.lng"), "larkpost.lng");
  EXPECT_EQ(ReadFileBytes(Out + "larkpost.lng"), Lng);
}

TEST_F(Extract, EmptiesAnExistingFileFirst) {
  WriteFileBytes(Out + "LARKPOST.LNG", Pattern(Lng.size() + 5000, 1));
  WriteFileBytes(Out + "empty.dat", "old content");
  A.Extract("LARKPOST.LNG", Out);
  A.Extract("empty.dat", Out);
  ExpectNoBox();
  EXPECT_EQ(ReadFileBytes(Out + "LARKPOST.LNG"), Lng);
  EXPECT_EQ(ReadFileBytes(Out + "empty.dat"), "");
}

TEST_F(Extract, EmptiesA4GiBFileWhoseLow32BitsSayEmpty) {
  if (!MakeSparseFile(Out + "larkpost.lng", int64_t{4} << 30)) GTEST_SKIP() << "no sparse 4 GiB file here";
  A.Extract("larkpost.lng", Out);
  ExpectNoBox();
  ASSERT_EQ(FileSize(Out + "larkpost.lng"), static_cast<int64_t>(Lng.size()));
  EXPECT_EQ(ReadFileBytes(Out + "larkpost.lng"), Lng);
}

TEST_F(Extract, AnEmptyMemberMakesAnEmptyFile) {
  A.Extract("EMPTY.DAT", Out);
  ExpectNoBox();
  ASSERT_TRUE(FileExists(Out + "EMPTY.DAT"));
  EXPECT_EQ(ReadFileBytes(Out + "EMPTY.DAT"), "");
}

TEST_F(Extract, EachFailureShowsItsTextAndLeavesNoFile) {
  A.Extract("missing.txt", Out);
  ExpectOneError("Could not find file missing.txt in archive");
  EXPECT_FALSE(FileExists(Out + "missing.txt"));

  // The header promises 1,000 bytes, 10 follow: the partial file goes, and the run goes on.
  A.Extract("short.dat", Out);
  ExpectOneError("Error writing file " + Out + "short.dat");
  EXPECT_FALSE(FileExists(Out + "short.dat"));
  A.Extract("larkpost.lng", Out);
  ExpectNoBox();

  const std::string NoDir = Dir / "nodir\\";
  A.Extract("larkpost.lng", NoDir);
  ExpectOneError("Error writing file " + NoDir + "larkpost.lng");

  // The catalogue holds its pack: nobody removes it under the run. Let go, it is read no more.
  EXPECT_FALSE(DeleteFileA(PackPath.c_str()));
  A.Close();
  A.Extract("empty.dat", Out);
  ExpectOneError("Could not read file " + PackPath);
  EXPECT_FALSE(FileExists(Out + "empty.dat"));
}

TEST_F(Extract, ADestinationHeldByAnotherHandleIsReported) {
  WriteFileBytes(Out + "larkpost.lng", "in use");
  UniqueFile Holder(
      CreateFileA((Out + "larkpost.lng").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(Holder);
  A.Extract("larkpost.lng", Out);
  ExpectOneError("Error writing file " + Out + "larkpost.lng");
}

// Extract tells its caller whether the file now holds the whole member: each failure answers
// false and shows its one box, each success answers true and shows none.
TEST_F(Extract, AnswersWhetherTheMemberWentIn) {
  TZeroArchive Sources{ShowError};
  Sources.Add(PackPath);
  const std::string NoDir = Dir / "nodir\\";
  const struct {
    const char* What;
    TZeroArchive& From;
    std::string Name, DestDir;
    std::function<UniqueFile()> Before;  // what stands in the way during the call
    std::string Error;                   // empty: the member goes in
    std::string Data;
  } Cases[] = {
      {"a member of several chunks", A, "Larkpost.LNG", Out, nullptr, "", Lng},
      {"an empty member", A, "empty.dat", Out, nullptr, "", ""},
      {"over a longer file", A, "Larkpost.LNG", Out,
       [&] {
         WriteFileBytes(Out + "Larkpost.LNG", Pattern(Lng.size() + 10, 3));
         return UniqueFile();
       },
       "", Lng},
      {"not in the pack", A, "missing.txt", Out, nullptr, "Could not find file missing.txt in archive", ""},
      {"a list of sources", Sources, "Larkpost.LNG", Out, nullptr,
       "Could not find file Larkpost.LNG in archive", ""},
      {"cut short", A, "short.dat", Out, nullptr, "Error writing file " + Out + "short.dat", ""},
      {"no such folder", A, "Larkpost.LNG", NoDir, nullptr, "Error writing file " + NoDir + "Larkpost.LNG",
       ""},
      {"destination held", A, "empty.dat", Out,
       [&] {
         return UniqueFile(
             CreateFileA((Out + "empty.dat").c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
       },
       "Error writing file " + Out + "empty.dat", ""},
      // Last: the pack is let go.
      {"the pack let go", A, "Larkpost.LNG", Out,
       [&] {
         A.Close();
         return UniqueFile();
       },
       "Could not read file " + PackPath, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    DeleteFileA((C.DestDir + C.Name).c_str());
    const UniqueFile InTheWay = C.Before ? C.Before() : UniqueFile();
    const bool WentIn = C.From.Extract(C.Name, C.DestDir);
    if (C.Error.empty()) {
      EXPECT_TRUE(WentIn);
      ExpectNoBox();
      EXPECT_TRUE(FileExists(C.DestDir + C.Name) && ReadFileBytes(C.DestDir + C.Name) == C.Data);
    } else {
      EXPECT_FALSE(WentIn);
      ExpectOneError(C.Error);
    }
  }
}

// A re-install that fails keeps the file that stood there byte for byte, and leaves nothing
// beside it; one that succeeds replaces it. A file that a killed run left beside the target is
// removed either way; a folder there is left alone.
TEST_F(Extract, AFailedReinstallKeepsTheOldFileAndLeavesNothingElse) {
  const std::string Old = Pattern(5000, 11);
  const std::string Leftover = NewFilePath(Out + "Larkpost.LNG");
  const struct {
    const char* What;
    std::string Name;
    std::function<UniqueFile()> Before;  // what stands in the way during the call
    std::string Data;                    // empty: the old file stays
  } Cases[] = {
      {"cut short", "short.dat", nullptr, ""},
      {"held without sharing", "Larkpost.LNG",
       [&] {
         return UniqueFile(CreateFileA((Out + "Larkpost.LNG").c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
       },
       ""},
      // Not the run's to remove: the new file takes another name.
      {"a folder where the new file goes", "Larkpost.LNG",
       [&] {
         CreateDirectoryA(Leftover.c_str(), nullptr);
         return UniqueFile();
       },
       Lng},
      {"whole", "Larkpost.LNG", nullptr, Lng},
      {"whole, over what a killed run left", "Larkpost.LNG",
       [&] {
         WriteFileBytes(Leftover, Pattern(70000, 12));
         return UniqueFile();
       },
       Lng},
      {"cut short, over what a killed run left", "short.dat",
       [&] {
         WriteFileBytes(NewFilePath(Out + "short.dat"), "left by a killed run");
         return UniqueFile();
       },
       ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteFileBytes(Out + C.Name, Old);
    bool WentIn;
    {
      const UniqueFile InTheWay = C.Before ? C.Before() : UniqueFile();
      WentIn = A.Extract(C.Name, Out);
    }
    EXPECT_EQ(WentIn, !C.Data.empty());
    if (WentIn)
      ExpectNoBox();
    else
      ExpectOneError("Error writing file " + Out + C.Name);
    EXPECT_EQ(ReadFileBytes(Out + C.Name), WentIn ? C.Data : Old);
    // Only what the run made may go: a folder in the way is not the run's.
    const DWORD Attributes = GetFileAttributesA(Leftover.c_str());
    const bool FolderInTheWay =
        Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(FolderInTheWay, std::string(C.What) == "a folder where the new file goes");
    if (FolderInTheWay) RemoveDirectoryA(Leftover.c_str());
    EXPECT_EQ(ListFolder(Out), std::vector<std::string>{C.Name});
    DeleteFileA((Out + C.Name).c_str());
  }
}

// Queued members: each one's flush and move run on while the next is written. The reports
// come in member order all the same, and each failure is answered once, by the call that
// reports it.
TEST_F(Extract, QueuedMembersReportInTheirOrderAndEachFailureOnce) {
  // A folder where Larkpost.LNG goes: the member is written whole, and its move fails later.
  ASSERT_TRUE(CreateDirectoryA((Out + "Larkpost.LNG").c_str(), nullptr));
  const struct {
    const char* Name;
    bool Answer;
  } Steps[] = {
      {"Larkpost.LNG", true},  // its failure is still to come
      {"missing.txt", false},  // reports the one before it first
      {"empty.dat", true},
      {"short.dat", false},
  };
  for (const auto& S : Steps) EXPECT_EQ(A.ExtractQueued(S.Name, Out), S.Answer) << S.Name;
  EXPECT_TRUE(A.Settle());
  std::vector<std::string> Texts;
  for (const ShownBox& B : Boxes) Texts.push_back(B.Text);
  EXPECT_EQ(Texts, (std::vector<std::string>{"Error writing file " + Out + "Larkpost.LNG",
                                             "Could not find file missing.txt in archive",
                                             "Error writing file " + Out + "short.dat"}));
  Boxes.clear();
  EXPECT_EQ(ListFolder(Out), (std::vector<std::string>{"Larkpost.LNG\\", "empty.dat"}));
  ASSERT_TRUE(RemoveDirectoryA((Out + "Larkpost.LNG").c_str()));

  // The last one's failure is Settle's; a member of the same name as the one still going
  // waits for it, so that the two never share the new file.
  ASSERT_TRUE(DeleteFileA((Out + "empty.dat").c_str()));
  ASSERT_TRUE(CreateDirectoryA((Out + "empty.dat").c_str(), nullptr));
  EXPECT_TRUE(A.ExtractQueued("larkpost.lng", Out));
  EXPECT_TRUE(A.ExtractQueued("LARKPOST.LNG", Out));
  EXPECT_TRUE(A.ExtractQueued("empty.dat", Out));
  EXPECT_FALSE(A.Settle());
  ExpectOneError("Error writing file " + Out + "empty.dat");
  EXPECT_EQ(ReadFileBytes(Out + "larkpost.lng"), Lng);
  EXPECT_EQ(ListFolder(Out).size(), 2u);
  EXPECT_TRUE(A.Settle());
  ExpectNoBox();
}

// A member of many pieces, written while the disk takes the ones before.
TEST_F(Extract, ALargeMemberComesOutWhole) {
  const std::string Large = Pattern((20 << 20) + 12345, 5);
  A.Close();  // the fixture's pack is written anew
  WriteFileBytes(PackPath, PackMember("sscege.tlx", Large) + PackMember("Larkpost.LNG", Lng));
  TZeroArchive Reader(ShowError);
  Reader.Open(PackPath);
  EXPECT_TRUE(Reader.Extract("sscege.tlx", Out));
  EXPECT_TRUE(Reader.Extract("Larkpost.LNG", Out));
  ExpectNoBox();
  EXPECT_TRUE(ReadFileBytes(Out + "sscege.tlx") == Large);
  EXPECT_EQ(ReadFileBytes(Out + "Larkpost.LNG"), Lng);
  EXPECT_EQ(ListFolder(Out), (std::vector<std::string>{"Larkpost.LNG", "sscege.tlx"}));
}

TEST_F(Extract, NothingCanBeExtractedFromAListOfSources) {
  TZeroArchive Sources{ShowError};
  Sources.Add(PackPath);
  Sources.Add("Larkpost.LNG");
  Sources.Extract("Larkpost.LNG", Out);
  ExpectOneError("Could not find file Larkpost.LNG in archive");
  EXPECT_FALSE(FileExists(Out + "Larkpost.LNG"));
}

}  // namespace

namespace {

// The pack is held from Open on: nobody writes, renames or removes it under the run, and what is
// extracted is the file that was listed, whatever else is put at its name. Others may still read
// it. Once let go, it is anyone's again.
TEST_F(Extract, ThePackIsHeldFromOpenUntilItIsLetGo) {
  EXPECT_FALSE(UniqueFile(CreateFileA(PackPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr)))
      << "written under the run";
  EXPECT_FALSE(DeleteFileA(PackPath.c_str()));
  EXPECT_TRUE(UniqueFile(
      CreateFileA(PackPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)))
      << "a reader is kept out";
  // Renamed and replaced by another valid pack, where the system lets a held file be renamed.
  const std::string Aside = Dir / "aside.pck";
  if (MoveFileA(PackPath.c_str(), Aside.c_str()))
    WriteFileBytes(PackPath, PackMember("Larkpost.LNG", std::string(Lng.size() + 5000, 'B')));
  EXPECT_TRUE(A.Extract("Larkpost.LNG", Out));
  ExpectNoBox();
  EXPECT_TRUE(ReadFileBytes(Out + "Larkpost.LNG") == Lng) << "bytes of another pack";

  A.Close();
  EXPECT_TRUE(UniqueFile(CreateFileA(PackPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
  EXPECT_FALSE(A.Extract("Larkpost.LNG", Out));
  ExpectOneError("Could not read file " + PackPath);
}

// InPlace answers true only for a plain file of one name that holds the member's very bytes.
TEST_F(Extract, InPlaceTellsAFileOfTheMembersBytesFromAnyOther) {
  const std::string Target = Out + "Larkpost.LNG";
  const std::string Copy = Dir / "copy.lng";
  std::string Changed = Lng;
  Changed[Lng.size() / 2] ^= 1;
  const struct {
    const char* What;
    std::string Name;
    std::function<bool()> Make;  // false: this system cannot make it
    bool InPlace;
  } Cases[] = {
      {"the member extracted", "Larkpost.LNG", [&] { return A.Extract("Larkpost.LNG", Out); }, true},
      {"an empty member, an empty file", "empty.dat", [&] { return A.Extract("empty.dat", Out); }, true},
      {"no file", "Larkpost.LNG", [] { return true; }, false},
      {"one byte changed", "Larkpost.LNG", [&] { return WriteFileBytes(Target, Changed), true; }, false},
      {"one byte more", "Larkpost.LNG", [&] { return WriteFileBytes(Target, Lng + "x"), true; }, false},
      {"one byte less", "Larkpost.LNG", [&] { return WriteFileBytes(Target, Lng.substr(1)), true; }, false},
      {"not in the pack", "missing.txt", [&] { return WriteFileBytes(Out + "missing.txt", ""), true; }, false},
      {"a hard link of the right bytes", "Larkpost.LNG",
       [&] {
         WriteFileBytes(Copy, Lng);
         return CreateHardLinkA(Target.c_str(), Copy.c_str(), nullptr) != FALSE;
       },
       false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    DeleteFileA(Target.c_str());
    DeleteFileA(Copy.c_str());
    ASSERT_TRUE(C.Make());
    ExpectNoBox();
    EXPECT_EQ(A.InPlace(C.Name, Out), C.InPlace);
  }
  DeleteFileA(Target.c_str());
  DeleteFileA(Copy.c_str());
  {
    WriteFileBytes(Copy, Lng);
    const PlantedLink Link(Target, Copy);
    if (Link) EXPECT_FALSE(A.InPlace("Larkpost.LNG", Out)) << "a link of the right bytes";
  }
  ASSERT_TRUE(A.Extract("Larkpost.LNG", Out));
  A.Close();
  EXPECT_FALSE(A.InPlace("Larkpost.LNG", Out)) << "the pack let go";
  ExpectNoBox();
}

}  // namespace
