// Pack building by the real LngPack.exe: started with /MAKE in a folder that holds LNGPACK.LST.
#include <set>

#include "Driver.h"
#include "Fixture.h"
#include "common/Links.h"

namespace {

std::string EditText(HWND Main) {
  for (const Control& C : ControlsOf(Main))
    if (lstrcmpiA(C.Class.c_str(), "Edit") == 0) return C.Text;
  return "(no edit)";
}

TEST_F(BlackBox, MakeBuildsThePackListedInTheCurrentFolder) {
  struct Case {
    const char* Param;
    const char* Close;  // after a build OK does what Cancel does
  };
  for (const Case& C : {Case{"/MAKE", "Cancel"}, Case{"/make", "O&K"}}) {
    SCOPED_TRACE(C.Param);
    Stage S;
    // Installing mode would stop at the not-installed box: building must not look there.
    Registry.RemoveKey();
    const std::string Work = S.MakeDir("work");
    const std::string Source = S.MakeDir("source");
    S.MakeDir("work\\sub");
    const std::vector<Member> Want = {
        {"Larkpost.LNG", MemberData("Larkpost.LNG", 4000)},
        {"sscege.tlx", MemberData("sscege.tlx", 150000)},
        {"sscege2.clx", MemberData("sscege2.clx", 700)},
        {"empty.dat", ""},
    };
    WriteFileBytes(Work + "Larkpost.LNG", Want[0].Data);
    WriteFileBytes(Source + "sscege.tlx", Want[1].Data);
    WriteFileBytes(Work + "sub\\sscege2.clx", Want[2].Data);
    WriteFileBytes(Source + "empty.dat", "");
    // Relative and absolute paths, one in a subfolder.
    WriteFileBytes(Work + "LNGPACK.LST", "Larkpost.LNG\r\n" + Source + "sscege.tlx\r\nsub\\sscege2.clx\r\n" +
                                             Source + "empty.dat\r\n");

    Installer Run(S.Installer(), C.Param, Work);
    const HWND Main = Run.MainWindow();
    EXPECT_EQ(EditText(Main), "");
    ASSERT_TRUE(FileExists(Work + "LNGPACK.PCK"));
    EXPECT_EQ(ParsePack(ReadFileBytes(Work + "LNGPACK.PCK")), Want);
    EXPECT_FALSE(FileExists(S.Setup() + "LNGPACK.PCK"));
    Run.Click(C.Close);
    EXPECT_EQ(Run.Exit(), 0u);
  }
}

// A build that fails leaves the pack that stood in the working folder byte for byte, or none,
// and nothing beside it: a listed file that is missing, or the pack itself listed as a source,
// or a file whose name has the new files' ending, which stays as it was.
TEST_F(BlackBox, AFailedMakeKeepsTheOldPack) {
  const struct {
    const char* What;
    std::string Listed;  // the second line of the list, the one that cannot be read
    bool OldPack;
    bool Exists = false;  // the listed file is there
  } Cases[] = {
      {"a missing file, no pack before", "sscege2.clx", false},
      {"a missing file, an old pack", "sscege2.clx", true},
      {"the pack listed, no pack before", "LNGPACK.PCK", false},
      {"the pack listed, an old pack", "LNGPACK.PCK", true},
      {"the pack listed in other letters, an old pack", "lngpack.pck", true},
      {"the new pack's new file listed", "LNGPACK.PCK.~LngPack", true, true},
      {"a numbered new file listed in other letters", "sscege.tlx.2.~lngpack", false, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Stage S;
    Registry.RemoveKey();
    const std::string Work = S.MakeDir("work");
    WriteFileBytes(Work + "Larkpost.LNG", "interface");
    WriteFileBytes(Work + "sscege.tlx", "german");
    WriteFileBytes(Work + "LNGPACK.LST", "Larkpost.LNG\r\n" + C.Listed + "\r\nsscege.tlx\r\n");
    if (C.Exists) WriteFileBytes(Work + C.Listed, "the user's own");
    const std::string Old = MakePack({{"Larkpost.LNG", MemberData("Larkpost.LNG", 70000)}});
    if (C.OldPack) WriteFileBytes(Work + "LNGPACK.PCK", Old);
    const std::vector<std::string> Before = ListFolder(Work);

    Installer Run(S.Installer(), "/MAKE", Work);
    const Box B = Run.NextBox();
    EXPECT_EQ(B.Caption, "Error");
    EXPECT_EQ(B.Text, "Could not read file " + C.Listed);
    EXPECT_EQ(B.Buttons, std::set<int>{IDOK});
    EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
    Run.Answer(B, IDOK);
    Run.MainWindow();
    if (C.OldPack)
      EXPECT_TRUE(FileExists(Work + "LNGPACK.PCK") && ReadFileBytes(Work + "LNGPACK.PCK") == Old);
    else
      EXPECT_FALSE(FileExists(Work + "LNGPACK.PCK"));
    EXPECT_EQ(ListFolder(Work), Before);
    if (C.Exists) {
      EXPECT_EQ(ReadFileBytes(Work + C.Listed), "the user's own");
    }
    Run.Click("Cancel");
    EXPECT_EQ(Run.Exit(), 0u);
  }
}

// Without a list the build fails where nothing is shown: the pack that stood there stays, and
// the window is offered as after any build.
TEST_F(BlackBox, AMakeWithoutAListKeepsThePackAndOffersTheWindow) {
  Stage S;
  Registry.RemoveKey();
  const std::string Work = S.MakeDir("work");
  WriteFileBytes(Work + "LNGPACK.PCK", "old pack");
  Installer Run(S.Installer(), "/MAKE", Work);
  Run.MainWindow();
  EXPECT_EQ(ListFolder(Work), std::vector<std::string>{"LNGPACK.PCK"});
  EXPECT_EQ(ReadFileBytes(Work + "LNGPACK.PCK"), "old pack");
  Run.Click("Cancel");
  EXPECT_EQ(Run.Exit(), 0u);
}

// A build over an old pack replaces it whole.
TEST_F(BlackBox, MakeReplacesAnOldPack) {
  Stage S;
  Registry.RemoveKey();
  const std::string Work = S.MakeDir("work");
  WriteFileBytes(Work + "sscege.tlx", "german");
  WriteFileBytes(Work + "LNGPACK.LST", "sscege.tlx\r\n");
  WriteFileBytes(Work + "LNGPACK.PCK", MakePack({{"Larkpost.LNG", MemberData("Larkpost.LNG", 70000)}}));
  Installer Run(S.Installer(), "/MAKE", Work);
  Run.MainWindow();
  EXPECT_EQ(ParsePack(ReadFileBytes(Work + "LNGPACK.PCK")), (std::vector<Member>{{"sscege.tlx", "german"}}));
  EXPECT_EQ(ListFolder(Work), (std::vector<std::string>{"LNGPACK.LST", "LNGPACK.PCK", "sscege.tlx"}));
  Run.Click("Cancel");
  EXPECT_EQ(Run.Exit(), 0u);
}

// The same for the pack that /MAKE writes: whatever stands at its new file's name, the pack is
// built, as a plain file, and nothing outside the working folder changes.
TEST_F(BlackBox, WhatStandsAtTheNewPacksNameNeitherBlocksTheBuildNorIsWrittenThrough) {
  for (const Obstacle& O : Obstacles) {
    SCOPED_TRACE(O.What);
    Stage S;
    Registry.RemoveKey();
    const std::string Work = S.MakeDir("work");
    const std::string Outside = S.MakeDir("outside");
    MakeOutside(Outside);
    WriteFileBytes(Work + "sscege.tlx", "german");
    WriteFileBytes(Work + "LNGPACK.LST", "sscege.tlx\r\n");
    WriteFileBytes(Work + "LNGPACK.PCK", "an old pack");
    const std::string At = Work + "LNGPACK.PCK.~LngPack";
    {
      Planted P;
      O.Plant(At, Outside, P);
      if (!P.Made()) GTEST_SKIP() << "this system makes no symbolic links";
      Installer Run(S.Installer(), "/MAKE", Work);
      Run.MainWindow();
      EXPECT_EQ(ParsePack(ReadFileBytes(Work + "LNGPACK.PCK")), (std::vector<Member>{{"sscege.tlx", "german"}}));
      EXPECT_TRUE(IsPlainFile(Work + "LNGPACK.PCK"));
      ExpectOutsideUntouched(Outside);
      ExpectOnly(Work, {"LNGPACK.LST", "LNGPACK.PCK", "sscege.tlx"}, "LNGPACK.PCK.~LngPack", O);
      Run.Click("Cancel");
      EXPECT_EQ(Run.Exit(), 0u);
    }
    ClearObstacle(At);
    EXPECT_EQ(ListFolder(Work), (std::vector<std::string>{"LNGPACK.LST", "LNGPACK.PCK", "sscege.tlx"}));
  }
}

}  // namespace
