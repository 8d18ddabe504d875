// The installation run behind OK: confirmation, the running-client test, extraction in install
// order, and the hand-over to the mail client.
#include <algorithm>

#include "installer/WindowTest.h"
#include "platform/Exceptions.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"

namespace {

// The mail client's folder holds a stand-in client that records how it was started.
class InstallRunTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    CreateDirectoryA((Dir / "Mail").c_str(), nullptr);
    Key.SetExePath(MakeStandInClient(Mail));
  }
  // A null value removes the variable from this process, so a program started by a later test does
  // not inherit it.
  void TearDown() override {
    SetEnvironmentVariableA("LNGPACK_TEST_CLIENT_LOG", nullptr);
    WindowTest::TearDown();
  }

  // Sets every box, not just those in Ticked, so the outcome does not depend on what a new form
  // has ticked. The click is sent, not posted: the call returns only when the click has been
  // handled, so the boxes that its handler shows are answered inside this call.
  static void TickAndClickOk(TxForm& Form, const std::vector<TBox>& Ticked) {
    for (TBox Box : AllBoxes) Box(Form).SetChecked(std::count(Ticked.begin(), Ticked.end(), Box) > 0);
    SendMessageA(Form.bOK.Handle(), BM_CLICK, 0, 0);
  }

  // The names in a folder as the file system stores them, the stand-in client left out.
  static std::vector<std::string> FilesIn(const std::string& Folder) {
    std::vector<std::string> Names;
    for (std::string Name : ListFolder(Folder)) {
      // ListFolder marks a folder with a trailing backslash. Dropping it lets the expected lists
      // name files and folders alike.
      if (Name.back() == '\\') Name.pop_back();
      if (Name != "client.exe" && Name != "client.log") Names.push_back(Name);
    }
    return Names;
  }

  // Ends with a backslash, so file names are appended as they are. Dir belongs to the base class
  // and is therefore constructed before this member uses it.
  const std::string Mail = Dir / "Mail\\";
  const std::string Self = ExpandFileName(ModuleFileName());
};

TEST_F(InstallRunTest, InstallsEveryTickedComponentThenHandsOverToTheClient) {
  TMembers Pack;
  // The pack holds the names in upper case, while the checks below want the case of AllFiles, so
  // the installed name cannot have come from the pack. The explicit length 2 keeps the zero byte,
  // at which a plain literal would end; a copy that treated the data as text would lose the tail.
  for (const std::string& File : AllFiles)
    Pack.push_back({UpperCase(File), "bytes of " + File + std::string("\0\xff", 2)});
  WritePack(Pack);
  // Both start with the value the checks below reject, so a completion box that never appears
  // fails the test too.
  bool PackAtCompletion = false, ClientAtCompletion = true;
  Boxes.Answer = [&](const TShownBox& Box) {
    if (Box.Text == CompletionText) {
      PackAtCompletion = FileExists(PackBesideProgram());
      ClientAtCompletion = FileExists(Mail + "client.log");
    }
    return IDOK;
  };
  auto Form = NewForm();
  // Taken before the run, because the window is gone by the time the boxes' owners are compared.
  const HWND Main = Form->Handle();
  // The empty second step is there to be left out. The close posted by the run is handled before
  // it, so the count stays at 1; without that close it would reach 2.
  const TRun Run = RunForm(*Form, {[&] { TickAndClickOk(*Form, AllBoxes); }, [] {}});

  EXPECT_TRUE(Run.ClosedDuringScript);
  EXPECT_EQ(Run.StepsRun, 1u) << "the run posts the close itself";
  // Stops the test on a mismatch, since the lines below index the first two boxes.
  ASSERT_EQ(Boxes.Texts(), (std::vector<std::string>{ConfirmText, CompletionText}));
  const TShownBox& Confirm = Boxes.Shown[0];
  EXPECT_EQ(Confirm.Caption, "Information");
  EXPECT_EQ(Confirm.Flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
  EXPECT_EQ(Confirm.Owner, Main);
  EXPECT_EQ(Confirm.MainCaption, "Extracting files...");
  const TShownBox& Completion = Boxes.Shown[1];
  EXPECT_EQ(Completion.Caption, "Information");
  EXPECT_EQ(Completion.Flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION | MB_TASKMODAL));
  EXPECT_EQ(Completion.Owner, nullptr) << "the main window is hidden by then";
  EXPECT_FALSE(Completion.MainVisible);
  EXPECT_TRUE(PackAtCompletion) << "the pack goes after the completion box";
  EXPECT_FALSE(ClientAtCompletion);

  // Each file under the table's name and letter case, the interface beside the client.
  for (const std::string& File : AllFiles) {
    const std::string Folder = File == "Larkpost.LNG" ? Mail : Mail + "Speller\\";
    const std::vector<std::string> Names = FilesIn(Folder);
    // Compares the stored name exactly. Opening the file, as the next check does, would succeed in
    // any letter case.
    EXPECT_TRUE(std::count(Names.begin(), Names.end(), File)) << File;
    EXPECT_EQ(ReadFileBytes(Folder + File), "bytes of " + File + std::string("\0\xff", 2));
  }
  // Beside them the record of the run and the uninstaller, in the folder of their own.
  EXPECT_EQ(FilesIn(Mail), (std::vector<std::string>{"Larkpost.LNG", "LngPack", "Speller"}));
  EXPECT_EQ(FilesIn(Mail + "LngPack\\"), (std::vector<std::string>{"LngPack.exe", "LngPack.rec"}));
  EXPECT_FALSE(FileExists(PackBesideProgram()));

  const TClientStart Client = WaitForClient(Mail);
  EXPECT_EQ(Client.Starts, 1);
  EXPECT_EQ(Client.Parameters, "DELETE \"***" + Self + "\"");
  EXPECT_FALSE(Client.PackExisted) << "the pack is gone before the client starts";
  // Windows drops a named mutex with its last handle, so a handle kept by the run would let this
  // open succeed.
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Larkpost"), nullptr) << "no handle of the mutex stays open";
}

// The pack and the ticks both put Portuguese first, yet the reports expected below start with
// Danish: the order is the installer's own. No report names Larkpost.LNG, because a disabled box
// counts as not chosen even when ticked.
TEST_F(InstallRunTest, InstallOrderMissingMembersAndDisabledBoxes) {
  // Only the second member of the last three rows; the interface is absent, so its box stays
  // disabled even when ticked.
  WritePack({{"sscepo2.clx", "po"}, {"sscepb2.clx", "pb"}, {"ssceda2.clx", "da"}});
  auto Form = NewForm();
  const TRun Run = RunForm(*Form, {[&] {
    TickAndClickOk(*Form,
                   {cbInterface, cbPortuguese, cbBrazilian, cbDanish});
  }});
  EXPECT_EQ(FilesIn(Mail), (std::vector<std::string>{"LngPack", "Speller"}));
  EXPECT_EQ(FilesIn(Mail + "Speller\\"),
            (std::vector<std::string>{"ssceda2.clx", "sscepb2.clx", "sscepo2.clx"}));
  EXPECT_EQ(ReadFileBytes(Mail + "Speller\\ssceda2.clx"), "da");
  ExpectIncompleteEnd(
      Run,
      {"Could not find file ssceda.tlx in archive", "Could not find file sscepb.tlx in archive",
       "Could not find file sscepo.tlx in archive"},
      Mail);
}

TEST_F(InstallRunTest, CancelAtTheConfirmationTouchesNothing) {
  // With the client's mutex held, a test of it would show its box: none may appear.
  UniqueKernelHandle Held(CreateMutexA(nullptr, FALSE, "Larkpost"));
  WritePack({{"Larkpost.LNG", "lng"}});
  Boxes.Answer = [](const TShownBox&) { return IDCANCEL; };
  auto Form = NewForm();
  const TRun Run = RunForm(*Form, {[&] { TickAndClickOk(*Form, {cbInterface}); },
                                   [&] {
                                     EXPECT_EQ(Form->Caption(), WindowCaption);
                                     EXPECT_TRUE(Form->Visible());
                                     // A second click inside the same loop shows that the
                                     // cancelled run left the form ready for another. It gets the
                                     // same answer, so the confirmation appears twice and nothing
                                     // follows either one.
                                     SendMessageA(Form->bOK.Handle(), BM_CLICK, 0, 0);
                                   }});
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{ConfirmText, ConfirmText})) << "OK works again";
  EXPECT_EQ(Boxes.Shown[0].MainCaption, "Extracting files...");
  EXPECT_TRUE(Boxes.Shown[0].MainVisible);
  EXPECT_FALSE(Run.ClosedDuringScript);
  EXPECT_TRUE(FilesIn(Mail).empty());
  EXPECT_TRUE(FileExists(PackBesideProgram()));
}

TEST_F(InstallRunTest, WaitsWhileTheClientRuns) {
  UniqueKernelHandle Held(CreateMutexA(nullptr, FALSE, "Larkpost"));
  int Asked = 0;
  // Asked counts over both runs. Box 1 is cancelled and ends the first run. In the second, box 2
  // is answered OK with the mutex still held, so the run tests again and asks a third time; box 3
  // releases the mutex before answering OK, and the next test lets the run go on.
  Boxes.Answer = [&](const TShownBox& Box) {
    if (Box.Text != RunningText) return IDOK;
    ++Asked;
    if (Asked == 1) return IDCANCEL;  // gives up the first run
    if (Asked == 3) Held.reset();     // the client quits while the box is open
    return IDOK;
  };
  WritePack({{"Larkpost.LNG", "lng"}});
  auto Form = NewForm();
  const HWND Main = Form->Handle();
  const TRun Run = RunForm(*Form, {[&] { TickAndClickOk(*Form, {cbInterface}); },
                                   [&] {
                                     EXPECT_EQ(Form->Caption(), WindowCaption);
                                     EXPECT_TRUE(FilesIn(Mail).empty());
                                     SendMessageA(Form->bOK.Handle(), BM_CLICK, 0, 0);
                                   },
                                   [] {}});
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{ConfirmText, RunningText, ConfirmText, RunningText,
                                                     RunningText, CompletionText}));
  const TShownBox& Running = Boxes.Shown[1];
  EXPECT_EQ(Running.Caption, "Error");
  EXPECT_EQ(Running.Flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONERROR));
  EXPECT_EQ(Running.Owner, Main);
  EXPECT_EQ(Running.MainCaption, "Extracting files...");
  // The second click's run posts the close, so the empty third step is not reached.
  EXPECT_EQ(Run.StepsRun, 2u);
  EXPECT_EQ(ReadFileBytes(Mail + "Larkpost.LNG"), "lng");
  EXPECT_TRUE(WaitForClient(Mail).Started);
}

TEST_F(InstallRunTest, AMutexWeMayNotOpenCountsAsRunning) {
  // A client running with higher rights: the mutex exists, and its security refuses us.
  SECURITY_DESCRIPTOR Descriptor;
  InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION);
  // An access list that is present but empty grants nobody anything; a null list would let
  // everybody in. The bare ACL header is enough room, as no entry is added.
  ACL NoAccess;
  InitializeAcl(&NoAccess, sizeof NoAccess, ACL_REVISION);
  SetSecurityDescriptorDacl(&Descriptor, TRUE, &NoAccess, FALSE);
  SECURITY_ATTRIBUTES Attributes{sizeof Attributes, &Descriptor, FALSE};
  UniqueKernelHandle Held(CreateMutexA(&Attributes, FALSE, "Larkpost"));
  ASSERT_TRUE(Held);
  // Cleared so that the code read below can only come from the probe. It must also be read before
  // Probe is reset, since closing a handle may change it.
  SetLastError(0);
  UniqueKernelHandle Probe(CreateMutexA(nullptr, TRUE, "Larkpost"));
  const DWORD Error = GetLastError();
  Probe.reset();
  if (Error != ERROR_ACCESS_DENIED)
    GTEST_SKIP() << "this system lets us open a mutex whose security refuses us (error " << Error << ")";

  Boxes.Answer = [&](const TShownBox& Box) {
    // This is the only handle to the mutex, so closing it removes the name and the run's next test
    // finds no client.
    if (Box.Text == RunningText) Held.reset();
    return IDOK;
  };
  WritePack({{"Larkpost.LNG", "lng"}});
  auto Form = NewForm();
  RunForm(*Form, {[&] { TickAndClickOk(*Form, {cbInterface}); }});
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{ConfirmText, RunningText, CompletionText}));
  EXPECT_TRUE(WaitForClient(Mail).Started);
}

TEST_F(InstallRunTest, TheWindowIgnoresTheUserWhileAnErrorBoxOfTheRunIsOpen) {
  WritePack({{"Larkpost.LNG", "lng"}, {"sscege2.clx", "de2"}});
  std::unique_ptr<TxForm> Form = NewForm();
  const HWND Main = Form->Handle();
  // Set only inside the error box, so the test also fails if that box never comes. German has just
  // its second member in the pack, which brings the box up in the middle of the run.
  bool Survived = false;
  Boxes.Answer = [&](const TShownBox& Box) {
    if (Box.Text == "Could not find file sscege.tlx in archive") {
      // The box has no owner: the main window stays enabled, and the box's loop delivers this.
      PostMessageA(Main, WM_SYSCOMMAND, SC_CLOSE, 0);
      PostKey(Main, VK_F4, true);
      PostMessageA(Form->bOK.Handle(), BM_CLICK, 0, 0);
      PostMessageA(Form->bCancel.Handle(), BM_CLICK, 0, 0);
      PostMessageA(Main, WM_CLOSE, 0, 0);
      PumpMessages();
      // Checks the handle from both sides: the window still exists, and the form has not made
      // itself another one.
      Survived = IsWindow(Main) && Form->Handle() == Main;
    }
    return IDOK;
  };
  const TRun Run = RunForm(*Form, {[&] {
                                     TickAndClickOk(*Form, {cbInterface, cbGerman});
                                   },
                                   [] {}});
  EXPECT_TRUE(Survived);
  // This member is installed after the box, so its presence shows that the run went on despite the
  // messages.
  EXPECT_EQ(ReadFileBytes(Mail + "Speller\\sscege2.clx"), "de2");
  ExpectIncompleteEnd(Run, {"Could not find file sscege.tlx in archive"}, Mail);
}

// The exception is thrown from the answer to a message box and so passes through the extraction
// that showed it. An ordinary exception is reported in one more box; Abort ends the run without a
// word.
TEST_F(InstallRunTest, AnExceptionDuringExtractionStopsTheRun) {
  const struct {
    const char* Name;
    void (*Raise)();
    std::vector<std::string> Report;
  } Cases[] = {
      {"reported", [] { throw Exception("Out of memory"); }, {"Out of memory"}},
      {"silent abort", [] { Abort(); }, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WritePack({{"Larkpost.LNG", "lng"}, {"sscege2.clx", "de2"}});
    // Removes what the previous case wrote, so the check at the end proves that this case wrote
    // the file itself.
    DeleteFileA((Mail + "Larkpost.LNG").c_str());
    Boxes.Shown.clear();
    Boxes.Answer = [&](const TShownBox& Box) {
      // Only the missing member's box throws. The box that then reports the exception has another
      // text and is answered normally.
      if (Box.Text.starts_with("Could not find file")) C.Raise();
      return IDOK;
    };
    auto Form = NewForm();
    const TRun Run = RunForm(*Form, {[&] {
                                       TickAndClickOk(*Form, {cbInterface, cbGerman});
                                     },
                                     [&] {
                                       // That this step runs at all shows the window outlived the
                                       // exception. The caption stays as the run set it, unlike
                                       // after a cancelled confirmation, which restores it.
                                       EXPECT_EQ(Form->Caption(), "Extracting files...");
                                       EXPECT_TRUE(Form->Visible());
                                     }});
    std::vector<std::string> Expected{ConfirmText, "Could not find file sscege.tlx in archive"};
    Expected.insert(Expected.end(), C.Report.begin(), C.Report.end());
    EXPECT_EQ(Boxes.Texts(), Expected);
    // With no report, the last box is the one about the missing member, which these checks are not
    // meant for.
    if (!C.Report.empty()) {
      EXPECT_EQ(Boxes.Shown.back().Caption, "Error");
      EXPECT_EQ(Boxes.Shown.back().Flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    }
    EXPECT_FALSE(Run.ClosedDuringScript) << "the window stays open";
    // The interface comes before German in install order, so its file is already written when the
    // exception strikes.
    EXPECT_TRUE(FileExists(Mail + "Larkpost.LNG")) << "what was written stays";
    EXPECT_TRUE(FileExists(PackBesideProgram()));
    EXPECT_FALSE(FileExists(Mail + "client.log")) << "the client is not started";
  }
}

}  // namespace
