// An impatient user: while an error box of Extract is open in the middle of a run (it has no
// owner, so the main window stays enabled), OK, Cancel and the close box of the main window
// are pressed. Nothing crashes, no second run starts inside the first, and the run ends as an
// incomplete one.
#include "DamagedPacks.h"
#include "Driver.h"
#include "Fixture.h"

namespace {

struct BoxSearch {
  DWORD Pid;
  int Count;
};

BOOL CALLBACK CountBox(HWND Wnd, LPARAM Param) {
  auto& S = *reinterpret_cast<BoxSearch*>(Param);
  DWORD Owner = 0;
  char Class[16] = "";
  GetWindowThreadProcessId(Wnd, &Owner);
  GetClassNameA(Wnd, Class, sizeof Class);
  if (Owner == S.Pid && IsWindowVisible(Wnd) && std::string(Class) == "#32770") ++S.Count;
  return TRUE;
}

// The visible message boxes of the process, however many there are.
int VisibleBoxes(DWORD Pid) {
  BoxSearch S{Pid, 0};
  EnumWindows(CountBox, reinterpret_cast<LPARAM>(&S));
  return S.Count;
}

// Everything a user can do to the main window while the box is up.
void PressEverything(Installer& Run, HWND Main) {
  for (const char* Button : {"O&K", "Cancel"})
    if (FindControl(Main, "Button", Button).Enabled) Run.Click(Button);
  Run.CloseBox();
  PostMessageA(Main, WM_SYSKEYDOWN, VK_F4, 1 << 29);  // Alt+F4
  Run.Settle();
}

TEST_F(BlackBox, PressingEverythingWhileAnExtractErrorIsShownStartsNothingAndTheRunEnds) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  // The German dictionary's header promises more than the pack holds: "Error writing file",
  // then its second member is missing: "Could not find file". Two boxes to be impatient at.
  const std::string Interface = MemberData("Larkpost.LNG", 5000);
  std::string Pack = packgen::BuildPack({{"Larkpost.LNG", Interface}, {"sscege.tlx", std::string(100, 'g')}});
  Pack.resize(Pack.size() - 10);
  WriteFileBytes(S.Pack(), Pack);

  Installer Run(S.Installer(), "", S.Setup());
  const HWND Main = Run.MainWindow();
  Run.Toggle("&German");
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation

  const std::vector<std::string> Errors = {"Error writing file " + S.Client() + "Speller\\sscege.tlx",
                                           "Could not find file sscege2.clx in archive"};
  for (const std::string& Text : Errors) {
    SCOPED_TRACE(Text);
    const Box Error = Run.NextBox();
    ASSERT_EQ(Error.Text, Text) << Describe(Error);
    ASSERT_EQ(Error.Owner, nullptr);
    PressEverything(Run, Main);
    // A second run would put its confirmation beside this box; a closed window would be gone.
    EXPECT_EQ(VisibleBoxes(Run.Id()), 1) << Run.Screen();
    EXPECT_TRUE(IsWindow(Main));
    EXPECT_TRUE(Run.Running());
    Run.Answer(Error, IDOK);
  }
  // One run, ended incomplete: one start of the client, the interface whole, the broken member
  // gone, the pack kept.
  ExpectIncompleteEnd(Run, Run.NextBox(), Main, S, Pack, S.Client());
  EXPECT_TRUE(FileExists(S.Client() + "Larkpost.LNG") &&
              ReadFileBytes(S.Client() + "Larkpost.LNG") == Interface);
  EXPECT_FALSE(FileExists(S.Client() + "Speller\\sscege.tlx"));
}

}  // namespace
