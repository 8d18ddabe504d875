// The start-up over the registry and the pack, the availability scan, and the window's layout
// and keyboard.
#include <algorithm>
#include <optional>

#include "installer/WindowTest.h"
#include "platform/SysUtils.h"

namespace {

// The command line is taken apart as one string whose first word is the program, so "/MAKE" alone
// names a program and selects nothing. Quotes are removed wherever they stand, which makes /MA"KE"
// read as /MAKE, while a blank inside them stays part of the word, so "/MAKE " does not match.
TEST(ModeSelection, FirstParameterUpperCasedEqualsSlashMake) {
  const struct {
    const char* CommandLine;
    bool Building;
  } Cases[] = {
      {"LngPack.exe /MAKE", true},
      {"LngPack.exe /make", true},
      {"LngPack.exe /Make", true},
      {"\"C:\\Program Files\\LngPack.exe\" /mAkE", true},
      {"LngPack.exe \"/MAKE\"", true},
      {"LngPack.exe /MA\"KE\" other", true},
      {"LngPack.exe\t/make\tx", true},
      {"LngPack.exe", false},
      {"LngPack.exe other /MAKE", false},
      {"LngPack.exe -MAKE", false},
      {"LngPack.exe /MAKEX", false},
      {"LngPack.exe \"/MAKE \"", false},
      {"/MAKE", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(SelectsBuilding(C.CommandLine), C.Building) << C.CommandLine;
}

// What lies beside the program at start-up: no file, a file of 0 bytes, or a pack with two
// members. The first two differ in outcome: a missing file is reported in a box, an empty one
// closes the form without a word.
enum TPack { NoPack, EmptyPack, FullPack };

struct TStartCase {
  const char* Name;
  std::optional<DWORD> Type;  // none: no key at all
  std::string Data;           // the value's bytes; empty with a type of REG_NONE: key without value
  TPack Pack;
  std::vector<std::string> Boxes;  // "open error" stands for the box of a pack that failed to open
  bool Closes;
  std::string Dir;      // what eDir shows when the window stays
  std::string ExePath;  // likewise ExePath
};

// The registry value is judged before the pack: with neither usable, the one box is
// NotInstalledText and no open error follows. A path needs a folder part, so "client.exe" counts
// as not installed while "C:client.exe" passes with "C:" as its folder. A value of another type
// than the two string types closes the form silently.
TEST_F(WindowTest, StartUpOutcomes) {
  // 3 + 300 + 11 = 314 characters, beyond the 260 of MAX_PATH, so a fixed buffer of that size
  // would cut the path short.
  const std::string LongPath = "C:\\" + std::string(300, 'a') + "\\client.exe";
  // Strings that carry a NUL are built with an explicit length, because construction from a plain
  // literal stops at the first NUL. The length counts the terminator: C:\Mail\client.exe is 18
  // characters, hence 19.
  const TStartCase Cases[] = {
      {"key missing", std::nullopt, "", NoPack, {NotInstalledText}, true, "", ""},
      {"value missing", REG_NONE, "", NoPack, {NotInstalledText}, true, "", ""},
      {"zero bytes", REG_SZ, "", NoPack, {NotInstalledText}, true, "", ""},
      {"empty string", REG_SZ, std::string(1, '\0'), NoPack, {NotInstalledText}, true, "", ""},
      {"zero-byte binary", REG_BINARY, "", NoPack, {NotInstalledText}, true, "", ""},
      {"number", REG_DWORD, std::string("\x01\x02\x03\x04", 4), FullPack, {}, true, "", ""},
      {"binary data", REG_BINARY, "C:\\x\\y.exe", FullPack, {}, true, "", ""},
      {"file name only", REG_SZ, std::string("client.exe\0", 11), FullPack, {NotInstalledText}, true, "", ""},
      {"pack missing",
       REG_SZ,
       std::string("C:\\Mail\\client.exe\0", 19),
       NoPack,
       {"open error"},
       true,
       "",
       ""},
      {"pack of 0 bytes", REG_SZ, std::string("C:\\Mail\\client.exe\0", 19), EmptyPack, {}, true, "", ""},
      {"full pack",
       REG_SZ,
       std::string("C:\\Mail\\client.exe\0", 19),
       FullPack,
       {},
       false,
       "C:\\Mail\\",
       "C:\\Mail\\client.exe"},
      {"drive and name",
       REG_SZ,
       std::string("C:client.exe\0", 13),
       FullPack,
       {},
       false,
       "C:",
       "C:client.exe"},
      {"expandable",
       REG_EXPAND_SZ,
       std::string("%ProgramFiles%\\Mail\\client.exe\0", 31),
       FullPack,
       {},
       false,
       "%ProgramFiles%\\Mail\\",
       "%ProgramFiles%\\Mail\\client.exe"},
      {"up to the first NUL",
       REG_SZ,
       std::string("C:\\M\\a.exe\0C:\\N\\b.exe\0", 22),
       FullPack,
       {},
       false,
       "C:\\M\\",
       "C:\\M\\a.exe"},
      {"longer than MAX_PATH",
       REG_SZ,
       LongPath + '\0',
       FullPack,
       {},
       false,
       ExtractFilePath(LongPath),
       LongPath},
  };
  // Built at run time because it holds the full path of the pack; the case table can only carry
  // the placeholder "open error".
  const std::string OpenError = SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" + PackBesideProgram();

  // A pack in the current directory must not stand in for the missing one beside the program.
  char OldDir[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, OldDir);
  // A valid pack holding the interface, so a start-up that looked it up by bare name would find
  // it, and the "pack missing" case would show no open error.
  WriteFileBytes(Dir / "LNGPACK.PCK", MakePack({{"Larkpost.LNG", "x"}}));
  SetCurrentDirectoryA(Dir.Path().c_str());

  for (const TStartCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (!C.Type) {
      Key.RemoveKey();
    } else if (*C.Type == REG_NONE) {
      // The value is written first so that the key exists, as the case before this one has removed
      // it; taking the value away again leaves a key without a value.
      Key.SetValue(REG_SZ, "");
      Key.RemoveValue();
    } else {
      Key.SetValue(*C.Type, C.Data);
    }
    // Each case starts without a pack, whatever the case before it left; NoPack then needs no step
    // of its own.
    DeleteFileA(PackBesideProgram().c_str());
    if (C.Pack == EmptyPack) WriteFileBytes(PackBesideProgram(), "");
    if (C.Pack == FullPack) WritePack({{"Larkpost.LNG", "interface"}, {"sscege.tlx", "de"}});
    Boxes.Shown.clear();

    auto Form = NewForm();
    std::string ShownDir, ExePath;
    // The step only copies what the form shows while the window is alive. The comparison waits
    // until the loop has ended, when Run tells whether the form stayed open at all.
    const TRun Run = RunForm(*Form, {[&] {
      ShownDir = Form->eDir.Text();
      ExePath = Form->ExePath;
    }});

    std::vector<std::string> Expected = C.Boxes;
    std::replace(Expected.begin(), Expected.end(), std::string("open error"), OpenError);
    EXPECT_EQ(Boxes.Texts(), Expected);
    for (const TShownBox& Box : Boxes.Shown) {
      EXPECT_EQ(Box.Caption, "Error");
      EXPECT_EQ(Box.Flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
      EXPECT_EQ(Box.Owner, nullptr);
      EXPECT_FALSE(Box.MainVisible) << "shown during the start-up, before the window appears";
    }
    EXPECT_EQ(Run.ClosedDuringScript, C.Closes);
    if (!C.Closes) {
      EXPECT_EQ(ShownDir, C.Dir);
      EXPECT_EQ(ExePath, C.ExePath);
    }
    // Applies to the "key missing" case alone. A start-up that opened its key with a call that
    // also creates it would leave one behind here.
    if (!C.Type) {
      EXPECT_FALSE(TLarkpostKey::KeyExists()) << "the key must not be created";
    }
  }
  SetCurrentDirectoryA(OldDir);
}

// Enabled lists the boxes expected to be offered; a box left out is expected to be disabled. A
// TBox is called with a form to get the control, so the table can be filled before a form exists.
struct TScanCase {
  const char* Name;
  TMembers Pack;
  std::vector<TBox> Enabled;
};

// One member of a component is enough to offer it, and names must match in full apart from letter
// case: sscebr12.clx enables British English, but sscebr2.clx, short of the 1, enables nothing. A
// pack without any known file still leaves the window open.
TEST_F(WindowTest, ScanEnablesTheComponentsThePackHolds) {
  TMembers Everything;
  for (const std::string& File : AllFiles) Everything.push_back({File, File});
  const TScanCase Cases[] = {
      {"second member alone", {{"sscebr12.clx", "x"}}, {cbEnglish}},
      {"letter case ignored",
       {{"LARKPOST.lng", "x"}, {"SsCeGe2.ClX", "y"}},
       {cbInterface, cbGerman}},
      {"a near miss", {{"sscebr2.clx", "x"}}, {}},
      {"no file of the table", {{"readme.txt", "x"}, {"setup.ini", "y"}}, {}},
      {"the last rows by either member",
       {{"sscepo2.clx", "x"}, {"sscepb.tlx", "y"}, {"ssceda2.clx", "z"}},
       {cbPortuguese, cbBrazilian, cbDanish}},
      {"every file", Everything, AllBoxes},
  };
  Key.SetExePath(Dir / "client.exe");
  for (const TScanCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WritePack(C.Pack);
    auto Form = NewForm();
    // Set inside the step's loop, so that a step that never ran, or an empty AllBoxes, fails the
    // test instead of passing with nothing checked.
    bool Checked = false;
    const TRun Run = RunForm(*Form, {[&] {
      for (TBox Box : AllBoxes) {
        // With LARKPOST.lng and SsCeGe2.ClX in the pack, the interface is enabled and ticked,
        // German is enabled but not ticked, and Dutch is neither.
        const bool Offered = std::count(C.Enabled.begin(), C.Enabled.end(), Box) > 0;
        EXPECT_EQ(Box(*Form).Enabled(), Offered);
        // Only the interface starts ticked, and only when the pack holds it.
        EXPECT_EQ(Box(*Form).Checked(), Offered && Box == cbInterface);
        Checked = true;
      }
    }});
    EXPECT_TRUE(Checked);
    EXPECT_FALSE(Run.ClosedDuringScript) << "the window stays open";
    EXPECT_TRUE(Boxes.Shown.empty());
  }
}

// Gives a window's rectangle relative to the client area of Parent. A null source window means
// screen coordinates, and the count of 2 makes MapWindowPoints convert both corners of the RECT.
RECT RectIn(HWND Wnd, HWND Parent) {
  RECT R;
  GetWindowRect(Wnd, &R);
  MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&R), 2);
  return R;
}

TEST_F(WindowTest, LayoutAtTheSystemDpi) {
  Key.SetExePath(Dir / "client.exe");
  WritePack({{"Larkpost.LNG", "x"}});
  HDC Screen = GetDC(nullptr);
  const int Dpi = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  // Scales a length given for 96 dpi. MulDiv rounds to the nearest, where plain integer division
  // would cut off: at 120 dpi, 395 becomes 493.75 and so 494, not 493.
  const auto S = [Dpi](int V) { return MulDiv(V, Dpi, 96); };

  auto Form = NewForm();
  EXPECT_FALSE(IsWindowVisible(Form->Handle())) << "hidden until the loop shows it";
  RunForm(*Form, {[&] {
    const HWND Wnd = Form->Handle();
    char Class[64];
    GetClassNameA(Wnd, Class, sizeof Class);
    EXPECT_STREQ(Class, "LngPackForm");
    EXPECT_EQ(Form->Caption(), WindowCaption);
    EXPECT_TRUE(IsWindowVisible(Wnd));
    RECT Client;
    GetClientRect(Wnd, &Client);
    EXPECT_EQ(Client.right, S(395));
    EXPECT_EQ(Client.bottom, S(280));
    RECT Frame;
    GetWindowRect(Wnd, &Frame);
    // One pixel of play, as both halvings round down: a frame 401 wide on a screen of 1920 runs
    // from 759 to 1160, which gives 959 against 960.
    EXPECT_NEAR((Frame.left + Frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((Frame.top + Frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    const LONG Style = GetWindowLongA(Wnd, GWL_STYLE);
    // The mask includes the bits that must be clear: no sizing border and no minimize or maximize
    // button.
    EXPECT_EQ(Style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              WS_CAPTION | WS_SYSMENU);

    // Positions are relative to the parent: the language boxes sit in the group box.
    EXPECT_EQ(GetParent(cbDanish(*Form).Handle()), Form->GroupBox1.Handle());
    const RECT Danish = RectIn(cbDanish(*Form).Handle(), Form->GroupBox1.Handle());
    EXPECT_EQ(Danish.left, S(256));
    EXPECT_EQ(Danish.top, S(96));
    EXPECT_EQ(Danish.right - Danish.left, S(97));
    // Every component's box: caption, parent and place, all 17 high.
    const struct {
      TBox Box;
      const char* Caption;
      bool InGroup;
      int Left, Top, Width;
    } Grid[] = {
        {cbInterface, "Install &Multilingual Interface", false, 8, 72, 273},
        {cbEnglish, "&British English", true, 16, 24, 118},
        {cbGerman, "&German", true, 16, 48, 118},
        {cbDutch, "&Dutch", true, 16, 72, 118},
        {cbFrench, "&French", true, 136, 72, 118},
        {cbItalian, "&Italian", true, 136, 48, 118},
        {cbNorwegian, "&Norwegian", true, 136, 24, 118},
        {cbSpanish, "&Spanish", true, 256, 24, 118},
        {cbSwedish, "S&wedish", true, 256, 48, 118},
        {cbFinnish, "Finnis&h", true, 256, 72, 118},
        {cbPortuguese, "Portuguese ", true, 16, 96, 118},
        {cbBrazilian, "Brazilian", true, 136, 96, 118},
        {cbDanish, "Danish", true, 256, 96, 97},
    };
    for (const auto& G : Grid) {
      SCOPED_TRACE(G.Caption);
      const HWND Box = G.Box(*Form).Handle();
      // Left and Top count from this parent: 8 for the interface box is measured from the window,
      // 256 for Danish from the group box.
      const HWND Parent = G.InGroup ? Form->GroupBox1.Handle() : Wnd;
      EXPECT_EQ(GetParent(Box), Parent);
      EXPECT_EQ(G.Box(*Form).Caption(), G.Caption);
      const RECT R = RectIn(Box, Parent);
      EXPECT_EQ(R.left, S(G.Left));
      EXPECT_EQ(R.top, S(G.Top));
      EXPECT_EQ(R.right - R.left, S(G.Width));
      EXPECT_EQ(R.bottom - R.top, S(17));
    }
    const RECT Ok = RectIn(Form->bOK.Handle(), Wnd);
    EXPECT_EQ(Ok.left, S(99));
    EXPECT_EQ(Ok.top, S(248));
    EXPECT_EQ(Ok.bottom - Ok.top, S(25));

    LOGFONTA Font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(cbGerman(*Form).Handle(), WM_GETFONT, 0, 0)), sizeof Font,
               &Font);
    EXPECT_STREQ(Font.lfFaceName, "MS Sans Serif");
    // A negative lfHeight asks for the character height without internal leading. At 96 dpi 8
    // points are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    EXPECT_EQ(Font.lfHeight, -S(11));

    EXPECT_TRUE(GetWindowLongA(Form->eDir.Handle(), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(cbPortuguese(*Form).Caption(), "Portuguese ");
    // IsDialogMessage turns Escape into a command with the id IDCANCEL, so a Cancel button with
    // that id would be pressed by it. EscapeDoesNothingAnywhere relies on this.
    EXPECT_NE(GetDlgCtrlID(Form->bCancel.Handle()), IDCANCEL);
  }});
}

// Runs a form over a pack of every file, with Steps acting inside its loop.
class KeyboardTest : public WindowTest {
protected:
  // The pack holds every file so that all boxes are enabled; a disabled one would be passed over
  // by Tab and could not take the focus. The base SetUp has to run before the key and the pack are
  // written.
  void SetUp() override {
    WindowTest::SetUp();
    Key.SetExePath(Dir / "client.exe");
    TMembers Everything;
    for (const std::string& File : AllFiles) Everything.push_back({File, File});
    WritePack(Everything);
    // Declines the confirmation, so pressing OK can be seen by its box while the form stays open.
    Boxes.Answer = [](const TShownBox&) { return IDCANCEL; };
  }
};

// The order follows the columns: down the first, up the second, down the third, then along the
// bottom row to OK and Cancel. eDir stands at both ends of the list to show that Tab wraps round.
TEST_F(KeyboardTest, TabWalksTheControlsInTheirTabOrder) {
  auto Form = NewForm();
  TControl* const Expected[] = {&Form->eDir,        &cbInterface(*Form), &cbEnglish(*Form), &cbGerman(*Form),
                                &cbDutch(*Form),     &cbFrench(*Form),    &cbItalian(*Form), &cbNorwegian(*Form),
                                &cbSpanish(*Form),   &cbSwedish(*Form),   &cbFinnish(*Form), &cbPortuguese(*Form),
                                &cbBrazilian(*Form), &cbDanish(*Form),    &Form->bOK,       &Form->bCancel,
                                &Form->eDir};
  std::vector<std::function<void()>> Steps;
  for (TControl* Control : Expected)
    Steps.push_back([Control] {
      EXPECT_EQ(GetFocus(), Control->Handle()) << "expected the focus on " << Control->Caption();
      // Posted, not sent, so that the key passes through the message loop, where Tab is turned
      // into a change of focus. The next step sees the result.
      PostKey(GetFocus(), VK_TAB);
    });
  const TRun Run = RunForm(*Form, Steps);
  // The focus is checked inside the steps, so a form that closed early would otherwise leave the
  // remaining checks out unnoticed.
  EXPECT_EQ(Run.StepsRun, std::size(Expected));
}

TEST_F(KeyboardTest, EnterActivatesOkUnlessCancelHasTheFocus) {
  const struct {
    const char* Name;
    // A function and not a reference, since each case makes its own form after the table is built.
    TControl& (*Focus)(TxForm&);
    bool Confirms;  // OK ran: its confirmation was asked
    bool Closes;    // Cancel ran
  } Cases[] = {
      {"edit", [](TxForm& F) -> TControl& { return F.eDir; }, true, false},
      {"check box", [](TxForm& F) -> TControl& { return cbInterface(F); }, true, false},
      {"check box in the group", [](TxForm& F) -> TControl& { return cbDanish(F); }, true, false},
      {"OK", [](TxForm& F) -> TControl& { return F.bOK; }, true, false},
      {"Cancel", [](TxForm& F) -> TControl& { return F.bCancel; }, false, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Boxes.Shown.clear();
    auto Form = NewForm();
    TControl& Focus = C.Focus(*Form);
    // The empty second step keeps the script going while the posted Enter is handled, so that a
    // close by Cancel falls within it.
    const TRun Run = RunForm(*Form, {[&] {
                                       Focus.SetFocus();
                                       PostKey(Focus.Handle(), VK_RETURN);
                                     },
                                     [] {}});
    EXPECT_EQ(Boxes.Texts(), C.Confirms ? std::vector<std::string>{ConfirmText} : std::vector<std::string>{});
    EXPECT_EQ(Run.ClosedDuringScript, C.Closes);
  }
}

TEST_F(KeyboardTest, EscapeDoesNothingAnywhere) {
  auto Form = NewForm();
  std::vector<std::function<void()>> Steps;
  for (TControl* Control : std::initializer_list<TControl*>{&Form->eDir, &cbInterface(*Form), &cbGerman(*Form),
                                                            &Form->bOK, &Form->bCancel}) {
    // Two steps for each control: this one posts the key, and the next looks at the focus once the
    // loop has handled it. Control is captured by value because the loop variable is gone when the
    // steps run.
    Steps.push_back([Control] {
      Control->SetFocus();
      PostKey(Control->Handle(), VK_ESCAPE);
    });
    Steps.push_back([Control] { EXPECT_EQ(GetFocus(), Control->Handle()); });
  }
  const TRun Run = RunForm(*Form, Steps);
  EXPECT_FALSE(Run.ClosedDuringScript);
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(KeyboardTest, AccessKeysTickBoxesAndPressOk) {
  auto Form = NewForm();
  const TRun Run = RunForm(*Form, {[&] {
                                     Form->eDir.SetFocus();
                                     PostAltChar(Form->eDir.Handle(), 'g');
                                   },
                                   [&] {
                                     EXPECT_TRUE(cbGerman(*Form).Checked());
                                     // The label has no control to hand its key to.
                                     cbDutch(*Form).SetFocus();
                                     PostAltChar(cbDutch(*Form).Handle(), 'l');
                                   },
                                   [&] {
                                     EXPECT_EQ(GetFocus(), cbDutch(*Form).Handle());
                                     PostAltChar(cbDutch(*Form).Handle(), 'k');
                                   },
                                   [] {}});
  // Exactly one confirmation: Alt+K pressed OK, and neither Alt+G nor Alt+L brought up a box. It
  // was declined, so the form is still open.
  EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{ConfirmText});
  EXPECT_FALSE(Run.ClosedDuringScript);
}

TEST_F(KeyboardTest, CloseBoxAndAltF4Close) {
  const struct {
    const char* Name;
    // SC_CLOSE is the command that the caption's close box sends, and default processing turns
    // Alt+F4 into the same one. Keys go to the focused window; the form itself stands in when
    // GetFocus returns null.
    void (*Press)(TxForm&);
  } Cases[] = {
      {"close box", [](TxForm& F) { PostMessageA(F.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Alt+F4", [](TxForm& F) { PostKey(GetFocus() ? GetFocus() : F.Handle(), VK_F4, true); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Form = NewForm();
    const TRun Run = RunForm(*Form, {[&] { C.Press(*Form); }, [] {}});
    EXPECT_TRUE(Run.ClosedDuringScript);
    // Closing this way asks nothing, unlike OK.
    EXPECT_TRUE(Boxes.Shown.empty());
  }
}

}  // namespace
