// What stands at a new file's name, left by a killed run or planted by another program, neither
// blocks the new file nor is written through: it is removed only where it is a plain file of
// that name alone, and otherwise left as it is while the file goes in under another name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Links.h"
#include "common/TempDir.h"
#include "fileio/NewFile.h"

namespace {

class NewFile : public testing::Test {
protected:
  NewFile() {
    CreateDirectoryA((Dir / "client").c_str(), nullptr);
    CreateDirectoryA((Dir / "outside").c_str(), nullptr);
    MakeOutside(Outside);
  }
  // Writes Data as Target's new content through a TNewFile; whether it went in.
  bool Write(const std::string& Data, bool Commit) {
    TNewFile New(Target);
    if (New.Stream().ErrorCode != TDosStream::errNone) return false;
    New.Stream().Write(Data.data(), static_cast<int32_t>(Data.size()));
    if (!Commit) return false;  // dropped unfinished, as a failed copy drops it
    return New.Commit();
  }

  TempDir Dir;
  const std::string Client = Dir / "client\\";
  const std::string Outside = Dir / "outside\\";
  const std::string Target = Client + "Larkpost.LNG";
};

TEST_F(NewFile, WhatStandsAtTheNameNeitherBlocksNorIsWrittenThrough) {
  const std::string Name = NewFilePath(Target);
  for (const Obstacle& O : Obstacles) {
    for (const bool Commit : {true, false}) {
      SCOPED_TRACE(std::string(O.What) + (Commit ? ", committed" : ", dropped"));
      WriteFileBytes(Target, "old");
      {
        Planted P;
        O.Plant(Name, Outside, P);
        if (!P.Made()) GTEST_SKIP() << "this system makes no symbolic links";
        EXPECT_EQ(Write("new", Commit), Commit);
        EXPECT_EQ(ReadFileBytes(Target), Commit ? "new" : "old");
        EXPECT_TRUE(IsPlainFile(Target));
        ExpectOutsideUntouched(Outside);
        ExpectOnly(Client, {"Larkpost.LNG"}, "Larkpost.LNG.~LngPack", O);
      }
      ClearObstacle(Name);
      EXPECT_EQ(ListFolder(Client), std::vector<std::string>{"Larkpost.LNG"});
      ExpectOutsideUntouched(Outside);
    }
  }
}

// Whichever name a new file takes, a search for an installed kind of file (*.LNG) does not find
// it: the client's own searches never meet a half-written file.
TEST_F(NewFile, NoNameItMayTakeIsFoundAsAnInstalledKindOfFile) {
  WriteFileBytes(Target, "old");
  for (int Choice = 0; Choice < 10; ++Choice) WriteFileBytes(NewFilePath(Target, Choice), "new");
  WIN32_FIND_DATAA Data;
  const HANDLE Find = FindFirstFileA((Client + "*.LNG").c_str(), &Data);
  ASSERT_NE(Find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(Data.cFileName, "Larkpost.LNG");
  EXPECT_FALSE(FindNextFileA(Find, &Data)) << Data.cFileName;
  FindClose(Find);
  EXPECT_EQ(ListFolder(Client).size(), 11u);
}

}  // namespace
