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

// Once a new file is in place, what killed runs left at its target's other names (a killed run
// may have had to take a numbered one) goes too, by the rules of the usual name; a file dropped
// unfinished takes nothing back.
TEST_F(NewFile, ItsTargetsOtherLeftoversGoOnceItIsInPlace) {
  const std::string Name = NewFilePath(Target, 3);
  for (const Obstacle& O : Obstacles) {
    SCOPED_TRACE(O.What);
    WriteFileBytes(Target, "old");
    WriteFileBytes(NewFilePath(Target, 1), "left by a killed run");
    WriteFileBytes(NewFilePath(Target, 9), "left by another");
    {
      Planted P;
      O.Plant(Name, Outside, P);
      if (!P.Made()) GTEST_SKIP() << "this system makes no symbolic links";
      const std::vector<std::string> Before = ListFolder(Client);
      EXPECT_FALSE(Write("new", false));
      EXPECT_EQ(ListFolder(Client), Before);
      EXPECT_TRUE(Write("new", true));
      EXPECT_EQ(ReadFileBytes(Target), "new");
      ExpectOutsideUntouched(Outside);
      ExpectOnly(Client, {"Larkpost.LNG"}, "Larkpost.LNG.3.~LngPack", O);
    }
    ClearObstacle(Name);
  }
}

// A name too long to take the ending is cut to make room for it (a name holds 255 UTF-16 units),
// never inside a pair of surrogates; and the new file for such a target takes its place.
TEST_F(NewFile, ALongNameIsCutToKeepItsEnding) {
  for (const size_t Length : {244, 246, 247, 250, 255})
    for (const int Choice : {0, 3}) {
      SCOPED_TRACE(std::to_string(Length) + " letters, choice " + std::to_string(Choice));
      const std::string Name(Length, 'n'), Ending = Choice ? ".3.~LngPack" : ".~LngPack";
      const std::string Path = NewFilePath(Client + Name, Choice);
      ASSERT_EQ(Path.compare(0, Client.size(), Client), 0) << Path;
      const std::string New = Path.substr(Client.size());
      EXPECT_EQ(New.size(), std::min<size_t>(Length + Ending.size(), 255));
      EXPECT_EQ(New, Name.substr(0, New.size() - Ending.size()) + Ending);
    }
  // U+1F600, two units: 1 + 2 * 125 units, cut to 246 would end inside a pair.
  std::string Smiles = "a";
  for (int I = 0; I < 125; ++I) Smiles += "\xF0\x9F\x98\x80";
  EXPECT_EQ(NewFilePath(Client + Smiles), Client + Smiles.substr(0, 1 + 122 * 4) + ".~LngPack");

  const std::string Long = Client + std::string(250, 'n');
  WriteFileBytes(Long, "old");
  {
    TNewFile New(Long);
    ASSERT_EQ(New.Stream().ErrorCode, TDosStream::errNone);
    New.Stream().Write("new", 3);
    ASSERT_TRUE(New.Commit());
  }
  EXPECT_EQ(ReadFileBytes(Long), "new");
  EXPECT_EQ(ListFolder(Client), std::vector<std::string>{std::string(250, 'n')});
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
