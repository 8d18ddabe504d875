// The real LngPack.exe from outside: how it starts, what it says when it cannot, and the window
// it shows over a pack.
#include <cstdlib>
#include <functional>
#include <set>

#include "Driver.h"
#include "Fixture.h"

namespace {

// One member for each name in AllMemberNames, the full pack that the tests below start from.
std::vector<Member> EveryMember() {
  std::vector<Member> Members;
  for (const std::string& Name : AllMemberNames()) Members.push_back({Name, MemberData(Name)});
  return Members;
}

// Converts a design size at 96 DPI to the screen's DPI, rounded to the nearest pixel as MulDiv
// does: 395 at 120 DPI is 493.75 and gives 494.
int Scaled(int Pixels) {
  HDC Screen = GetDC(nullptr);
  const int Dpi = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  return MulDiv(Pixels, Dpi, 96);
}

// Where a control stands relative to the top left of Origin's client area.
RECT Relative(const Control& C, HWND Origin) {
  POINT Corner{0, 0};
  ClientToScreen(Origin, &Corner);
  return {C.Screen.left - Corner.x, C.Screen.top - Corner.y, C.Screen.right - Corner.x,
          C.Screen.bottom - Corner.y};
}

// One expected control. Text is also the key for finding it, so it keeps the ampersands and the
// trailing space of "Portuguese ".
struct Placed {
  const char* Class;
  std::string Text;
  int Left, Top, Width, Height;  // at 96 DPI; a height of 0 is not checked (the label sizes itself)
  bool InGroup;
};

// Compares size, position and controls of the main window with the design, each number scaled on
// its own to the screen's DPI.
void ExpectLayout(HWND Main) {
  RECT Client;
  GetClientRect(Main, &Client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  EXPECT_EQ(Client.right, Scaled(395));
  EXPECT_EQ(Client.bottom, Scaled(280));

  // Centred on the screen (or on its work area, which a task bar makes smaller).
  RECT Frame, Work;
  GetWindowRect(Main, &Frame);
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &Work, 0);
  const int X = (Frame.left + Frame.right) / 2, Y = (Frame.top + Frame.bottom) / 2;
  // Two pixels of slack absorb the rounding of the halved sums.
  EXPECT_NEAR(X, GetSystemMetrics(SM_CXSCREEN) / 2, 2);
  EXPECT_TRUE(std::abs(Y - GetSystemMetrics(SM_CYSCREEN) / 2) <= 2 ||
              std::abs(Y - (Work.top + Work.bottom) / 2) <= 2)
      << "window centre " << X << "," << Y;

  // The entry with index 2 must stay the group box: it is looked up by that index below as the
  // origin for the entries marked InGroup.
  const Placed Layout[] = {
      {"Static", "&Larkpost directory:", 8, 16, 0, 0, false},
      {"Button", "Install &Multilingual Interface", 8, 72, 273, 17, false},
      {"Button", "Select languages you want to use for spell checker:", 8, 104, 377, 129, false},
      {"Button", "O&K", 99, 248, 75, 25, false},
      {"Button", "Cancel", 195, 248, 75, 25, false},
      {"Button", "&British English", 16, 24, 118, 17, true},
      {"Button", "&German", 16, 48, 118, 17, true},
      {"Button", "&Dutch", 16, 72, 118, 17, true},
      {"Button", "&French", 136, 72, 118, 17, true},
      {"Button", "&Italian", 136, 48, 118, 17, true},
      {"Button", "&Norwegian", 136, 24, 118, 17, true},
      {"Button", "&Spanish", 256, 24, 118, 17, true},
      {"Button", "S&wedish", 256, 48, 118, 17, true},
      {"Button", "Finnis&h", 256, 72, 118, 17, true},
      {"Button", "Portuguese ", 16, 96, 118, 17, true},
      {"Button", "Brazilian", 136, 96, 118, 17, true},
      {"Button", "Danish", 256, 96, 97, 17, true},
  };
  const std::vector<Control> Controls = ControlsOf(Main);
  const Control Group = FindControl(Controls, "Button", Layout[2].Text);
  for (const Placed& P : Layout) {
    SCOPED_TRACE(P.Text);
    const Control C = FindControl(Controls, P.Class, P.Text);
    EXPECT_TRUE(C.Visible);
    RECT R = Relative(C, Main);
    if (P.InGroup) {  // relative to the group box, whichever window is the check box's parent
      const RECT G = Relative(Group, Main);
      // Moves the origin to the group's corner. "&German" at 16,48 in a group at 8,104 stands at
      // 24,152 in the client area at 96 DPI.
      OffsetRect(&R, -G.left, -G.top);
    }
    EXPECT_EQ(R.left, Scaled(P.Left));
    EXPECT_EQ(R.top, Scaled(P.Top));
    // A height of 0 skips the width as well, so for the label only the position counts.
    if (P.Height) {
      EXPECT_EQ(R.right - R.left, Scaled(P.Width));
      EXPECT_EQ(R.bottom - R.top, Scaled(P.Height));
    }
  }
  // The edit is found by class, since its text is a folder that differs from run to run.
  std::vector<Control> Edits;
  for (const Control& C : Controls)
    if (lstrcmpiA(C.Class.c_str(), "Edit") == 0) Edits.push_back(C);
  // Stops here when the count is wrong, because the lines below use Edits[0].
  ASSERT_EQ(Edits.size(), 1u);
  const RECT R = Relative(Edits[0], Main);
  EXPECT_EQ(R.left, Scaled(8));
  EXPECT_EQ(R.top, Scaled(32));
  EXPECT_EQ(R.right - R.left, Scaled(353));
  EXPECT_EQ(R.bottom - R.top, Scaled(21));
  EXPECT_TRUE(GetWindowLongA(Edits[0].Wnd, GWL_STYLE) & ES_READONLY);
}

// Gives the text of the first edit found. Without one the test is marked as failed but goes on
// with an empty string.
std::string DirText(HWND Main) {
  for (const Control& C : ControlsOf(Main))
    if (lstrcmpiA(C.Class.c_str(), "Edit") == 0) return C.Text;
  ADD_FAILURE() << "no edit in the window";
  return {};
}

// Each component's check box: enabled and checked as expected, captions exactly as designed.
void ExpectBoxes(HWND Main, const std::set<std::string>& Enabled, const std::set<std::string>& Checked) {
  const std::vector<Control> Controls = ControlsOf(Main);
  for (const Component& C : Components()) {
    SCOPED_TRACE(C.Caption);
    const Control Box = FindControl(Controls, "Button", C.Caption);
    // Works both ways: a component whose caption is not in the set must be disabled, so an extra
    // enabled box fails too. The next line treats check marks alike.
    EXPECT_EQ(Box.Enabled, Enabled.count(C.Caption) == 1);
    EXPECT_EQ(Box.Check, Checked.count(C.Caption) ? BST_CHECKED : BST_UNCHECKED);
  }
}

// A full pack lies beside the installer in both cases, so the registry alone accounts for the
// error box.
TEST_F(BlackBox, NotInstalledShowsOneErrorBoxThenEnds) {
  struct Case {
    const char* What;
    std::function<void(TLarkpostKey&)> Prepare;
  };
  // A value that names only a file, with no folder to install into, must give the same box as a
  // missing key.
  const Case Cases[] = {
      {"no key", [](TLarkpostKey& R) { R.RemoveKey(); }},
      {"a value without a folder", [](TLarkpostKey& R) { R.SetExePath("Larkpost.exe"); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Stage S;
    WriteFileBytes(S.Pack(), MakePack(EveryMember()));
    C.Prepare(Registry);
    Installer Run(S.Installer(), "", S.Setup());
    const Box B = Run.NextBox();
    EXPECT_EQ(B.Caption, "Error");
    EXPECT_EQ(B.Text, NotInstalledText);
    EXPECT_EQ(B.Buttons, std::set<int>{IDOK});
    EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
    // No owner window: the box stands on its own, not over a main window.
    EXPECT_EQ(B.Owner, nullptr);
    Run.Answer(B, IDOK);
    // The exit code is 0 even after an error, here and in the other tests.
    EXPECT_EQ(Run.Exit(), 0u);
    // The key is read, never created.
    if (&C == &Cases[0]) {
      // Only the case that removed the key can check this, so "no key" must stay first in the
      // table.
      EXPECT_FALSE(TLarkpostKey::KeyExists());
    }
  }
}

TEST_F(BlackBox, MissingPackBesideTheInstallerIsReportedThenEnds) {
  Stage S;
  // With a valid client path the installed check passes, and the run gets as far as looking for
  // the pack.
  Registry.SetExePath(S.ClientExe());
  // A pack in the current folder must not stand in for the missing one.
  const std::string Cwd = S.MakeDir("cwd");
  WriteFileBytes(Cwd + "LNGPACK.PCK", MakePack(EveryMember()));
  Installer Run(S.Installer(), "", Cwd);
  const Box B = Run.NextBox();
  EXPECT_EQ(B.Caption, "Error");
  // The path in the message is the place beside the installer, which shows that the pack in Cwd
  // was not considered.
  EXPECT_EQ(B.Text, SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" + S.Pack());
  EXPECT_EQ(B.Buttons, std::set<int>{IDOK});
  EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
  Run.Answer(B, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
}

// A pack that another program has open for writing (a download still going, an unzip), even one
// that lets others read it, cannot be held for the run: it is a pack that cannot be read, in the
// window (its box, the end) and unattended (1619), and it stays as it is.
TEST_F(BlackBox, APackHeldForWritingIsOneThatCannotBeRead) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Pack = MakePack(EveryMember());
  WriteFileBytes(S.Pack(), Pack);
  const HANDLE Writer = CreateFileA(S.Pack().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(Writer, INVALID_HANDLE_VALUE);
  {
    Installer Run(S.Installer(), "", S.Setup());
    const Box B = Run.NextBox();
    EXPECT_EQ(B.Caption, "Error");
    EXPECT_EQ(B.Text, SystemText(ERROR_SHARING_VIOLATION) + "\r\n" + S.Pack());
    EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
    Run.Answer(B, IDOK);
    EXPECT_EQ(Run.Exit(), 0u);
  }
  {
    Installer Run(S.Installer(), "/VERYSILENT", S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 1619u);
  }
  CloseHandle(Writer);
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
  EXPECT_TRUE(ReadFileBytes(S.Pack()) == Pack);
}

// A value of another type names no client: the start-up fails where nothing is shown, and the
// window closes before it appears, as after any failure of the start-up.
TEST_F(BlackBox, AValueOfAnotherTypeEndsWithoutAWord) {
  Stage S;
  WriteFileBytes(S.Pack(), MakePack(EveryMember()));
  Registry.SetValue(REG_DWORD, std::string("\x01\x02\x03\x04", 4));
  Installer Run(S.Installer(), "", S.Setup());
  EXPECT_EQ(Run.ExitUnseen(), 0u);
  EXPECT_TRUE(FileExists(S.Pack())) << "the pack stays";
}

// A pack of zero bytes differs from a missing one: there is no box to answer and no window to
// close before the exit code is read.
TEST_F(BlackBox, EmptyPackEndsWithoutAWord) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), "");
  Installer Run(S.Installer(), "", S.Setup());
  EXPECT_EQ(Run.Exit(), 0u);
}

TEST_F(BlackBox, WindowOverAFullPackOffersEveryComponent) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack(EveryMember()));
  Installer Run(S.Installer(), "", S.Setup());
  const HWND Main = Run.MainWindow();
  Run.Settle();
  EXPECT_EQ(TextOf(Main), WindowCaption);
  EXPECT_EQ(DirText(Main), S.Client());
  std::set<std::string> All;
  for (const Component& C : Components()) All.insert(C.Caption);
  // Every component is enabled, but only the first starts out checked.
  ExpectBoxes(Main, All, {Components()[0].Caption});
  ExpectLayout(Main);
  EXPECT_TRUE(FindControl(Main, "Button", "O&K").Enabled);
  EXPECT_TRUE(FindControl(Main, "Button", "Cancel").Enabled);
  // Taken while the window is still open; the picture goes into the folder that ProgramDir names.
  SaveScreenshot(Main, ProgramDir() + "window.png");

  Run.Click("Cancel");
  EXPECT_EQ(Run.Exit(), 0u);
  // Cancel must leave the client folder as it was, with nothing unpacked, and the pack in its
  // place.
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
  EXPECT_TRUE(FileExists(S.Pack()));
}

TEST_F(BlackBox, EscapeDoesNothingAndEnterMeansOK) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  // One member is enough to give OK something to install, so Enter can lead to the confirmation.
  WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", "interface"}}));
  Installer Run(S.Installer(), "", S.Setup());
  const HWND Main = Run.MainWindow();
  Run.Settle();
  Run.Key(VK_ESCAPE);
  Run.Settle();
  // Escape could end the program, hide the window or raise a question; each of the three is ruled
  // out.
  EXPECT_TRUE(Run.Running());
  EXPECT_TRUE(IsWindowVisible(Main));
  EXPECT_FALSE(Run.ShowsBox());

  Run.Key(VK_RETURN);
  // The confirmation box is the proof that Enter pressed OK.
  const Box Confirm = Run.NextBox();
  EXPECT_EQ(Confirm.Text, ConfirmText);
  // Declining the confirmation installs nothing and does not end the run, so the window is closed
  // separately afterwards.
  Run.Answer(Confirm, IDCANCEL);
  Run.CloseBox();
  EXPECT_EQ(Run.Exit(), 0u);
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
}

// Checks how members map to check boxes: one member of a component is enough to enable it.
TEST_F(BlackBox, WindowEnablesOnlyWhatThePackHolds) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  // No interface; British English by its second member only; names in any letter case; a
  // near miss (sscebr2.clx) and a stranger offer nothing.
  WriteFileBytes(S.Pack(), MakePack({{"SSCEBR12.CLX", "a"},
                                     {"sscebr2.clx", "b"},
                                     {"SsceDu.Tlx", "c"},
                                     {"ssceda2.clx", ""},
                                     {"readme.txt", "d"}}));
  Installer Run(S.Installer(), "", S.Setup());
  const HWND Main = Run.MainWindow();
  EXPECT_EQ(DirText(Main), S.Client());
  // Danish is enabled although its member ssceda2.clx has no bytes: being listed counts, not the
  // size. Unlike the full pack, this one leaves every box unchecked.
  ExpectBoxes(Main, {"&British English", "&Dutch", "Danish"}, {});

  // Closing the window this way, like Cancel, ends with code 0 and leaves the client folder alone.
  Run.CloseBox();
  EXPECT_EQ(Run.Exit(), 0u);
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
}

}  // namespace
