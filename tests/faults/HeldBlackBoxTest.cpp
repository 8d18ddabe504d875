// The real LngPack.exe re-installs a dictionary that another program (a search indexer, a
// backup program, a virus scanner) holds open while it lets others read, write and delete it.
// The dictionary is replaced or reported, never lost, and nothing is left beside it.
#include <cstdio>

#include "Driver.h"
#include "Fixture.h"
#include "HeldElsewhere.h"

namespace {

TEST_F(BlackBox, ADictionaryHeldWithFullSharingIsReplacedOrReported) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string German = MemberData("sscege.tlx", 3000), German2 = MemberData("sscege2.clx", 500);
  const std::string Pack = MakePack({{"sscege.tlx", German}, {"sscege2.clx", German2}});
  WriteFileBytes(S.Pack(), Pack);
  const std::string Held = S.MakeDir("Larkpost\\Speller") + "sscege.tlx";
  WriteFileBytes(Held, "the installed dictionary");
  bool Replaced = false;
  {
    HeldElsewhere Holder(Held, "rwd");
    ASSERT_TRUE(Holder.Holding) << "faults-holdfile did not start";
    Installer Run(S.Installer(), "", S.Setup());
    const HWND Main = Run.MainWindow();
    Run.Toggle("&German");
    Run.Click("O&K");
    Run.Answer(Run.NextBox(), IDOK);  // the confirmation
    const Box Next = Run.NextBox();
    Replaced = Next.Text != "Error writing file " + Held;
    if (Replaced) {
      EXPECT_EQ(Next.Text, "Language installation complete") << Describe(Next);
      Run.Answer(Next, IDOK);
      EXPECT_EQ(Run.Exit(), 0u);
    } else {
      EXPECT_EQ(Next.Caption, "Error");
      Run.Answer(Next, IDOK);
      ExpectIncompleteEnd(Run, Run.NextBox(), Main, S, Pack, S.Client());
    }
  }
  std::printf("the held dictionary was %s\n", Replaced ? "replaced" : "reported and kept");
  EXPECT_EQ(ReadFileBytes(Held), Replaced ? German : "the installed dictionary");
  EXPECT_EQ(ReadFileBytes(S.Client() + "Speller\\sscege2.clx"), German2);
  EXPECT_EQ(ListFolder(S.Client() + "Speller\\"), (std::vector<std::string>{"sscege.tlx", "sscege2.clx"}));
  EXPECT_EQ(Launches(S.Client(), 10000).size(), 1u) << "the client is started either way";
  EXPECT_EQ(ListFolder(S.Client()), (std::vector<std::string>{"Larkpost.exe", "LngPack\\", "Speller\\", "started.txt"}));
  // The dictionary that stood there is never lost: kept where it was replaced, else in place.
  EXPECT_EQ(FileExists(S.Client() + "LngPack\\sscege.tlx.kept"), Replaced);
  if (Replaced) EXPECT_EQ(ReadFileBytes(S.Client() + "LngPack\\sscege.tlx.kept"), "the installed dictionary");
}

}  // namespace
