// The window's run where the client's folder needs administrator rights, at the seam where the
// worker is started: what Wine cannot show (a process that is not elevated, the consent prompt,
// a declined prompt, a start that fails) is put in place there, and the run's answer to each is
// checked in this process. A Speller folder that no process may write stands for the folder.
#include <memory>

#include "installer/RightsSeam.h"
#include "platform/SysUtils.h"

namespace {

// German, as the pack of every case holds it.
const TMembers German = {{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}};

inline const char NoRightsText[] =
    "Nothing was installed\r\r"
    "Larkpost's folder needs administrator rights, and the installer could not be started with them.";

class WorkerSeamTest : public RightsSeamTest {
protected:
  // A new window with German ticked alone, whose OK is clicked.
  static void ClickOkForGerman(TxForm& Form) {
    for (TBox Box : AllBoxes) Box(Form).SetChecked(Box == cbGerman);
    SendMessageA(Form.bOK.Handle(), BM_CLICK, 0, 0);
  }
  void ExpectWindowBack(TxForm& Form) {
    EXPECT_EQ(Form.Caption(), WindowCaption);
    EXPECT_TRUE(Form.Visible());
    EXPECT_TRUE(IsWindowEnabled(Form.Handle()));
    EXPECT_TRUE(ListFolder(Mail + "Speller\\").empty());
    EXPECT_TRUE(FileExists(PackBesideProgram()));
    EXPECT_FALSE(FileExists(Mail + "client.log"));
  }
  void ExpectOneWorkerStart(HWND Main) {
    ASSERT_EQ(Calls.size(), 1u);
    const TShellCall& Call = Calls[0];
    EXPECT_EQ(Call.Verb, L"runas");
    EXPECT_EQ(Call.File, Widen(ExpandFileName(ModuleFileName())));
    EXPECT_EQ(Call.Parameters, Widen("/WORKER \"" + Mail + "\" 4"));
    EXPECT_TRUE(Call.Mask & SEE_MASK_NOCLOSEPROCESS);
    EXPECT_TRUE(Call.Mask & SEE_MASK_FLAG_NO_UI) << "a failed start shows the shell's own box";
    EXPECT_TRUE(Call.Mask & SEE_MASK_NOZONECHECKS) << "a second warning, or a refusal, before the prompt";
    EXPECT_EQ(Call.Owner, Main);
    EXPECT_FALSE(Call.OwnerEnabled) << "the window waits disabled";
  }
};

TEST_F(WorkerSeamTest, ADeclinedPromptBringsTheWindowBackAndOkWorksAgain) {
  Key.SetExePath(MakeStandInClient(Mail));
  WritePack({{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}});
  Shell = Refuses(ERROR_CANCELLED);
  auto Form = NewForm();
  const HWND Main = Form->Handle();
  const TRun Run = RunForm(*Form, {[&] { ClickOkForGerman(*Form); },
                                   [&] {
                                     ExpectOneWorkerStart(Main);
                                     EXPECT_EQ(Boxes.Texts(), std::vector<std::string>{ConfirmText})
                                         << "no box for a declined prompt";
                                     ExpectWindowBack(*Form);
                                     Shell = WorkerLeaves(0, German);
                                     SendMessageA(Form->bOK.Handle(), BM_CLICK, 0, 0);
                                   },
                                   [] {}});
  EXPECT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{ConfirmText, ConfirmText, CompletionText}));
  EXPECT_TRUE(Run.ClosedDuringScript);
  EXPECT_FALSE(FileExists(PackBesideProgram()));
  const TClientStart Client = WaitForClient(Mail);
  EXPECT_EQ(Client.Starts, 1);
  EXPECT_EQ(Client.Parameters, "DELETE \"***" + ExpandFileName(ModuleFileName()) + "\"");
}

TEST_F(WorkerSeamTest, AWorkerThatCannotStartSaysNothingWasInstalled) {
  Key.SetExePath(MakeStandInClient(Mail));
  WritePack({{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}});
  for (const DWORD Error : {static_cast<DWORD>(ERROR_FILE_NOT_FOUND), static_cast<DWORD>(ERROR_ACCESS_DENIED)}) {
    SCOPED_TRACE(Error);
    Calls.clear();
    Boxes.Shown.clear();
    Shell = Refuses(Error);
    auto Form = NewForm();
    const HWND Main = Form->Handle();
    const TRun Run = RunForm(*Form, {[&] { ClickOkForGerman(*Form); }, [&] { ExpectWindowBack(*Form); }});
    ExpectOneWorkerStart(Main);
    ASSERT_EQ(Boxes.Texts(), (std::vector<std::string>{ConfirmText, NoRightsText}));
    const TShownBox& Box = Boxes.Shown[1];
    EXPECT_EQ(Box.Caption, "Error");
    EXPECT_EQ(Box.Flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(Box.Owner, Main);
    EXPECT_EQ(Box.MainCaption, "Extracting files...");
    EXPECT_FALSE(Run.ClosedDuringScript);
  }
}

// The worker's exit code is the run's outcome, but a complete one only once the window's process
// has found every chosen file in place with the pack's bytes; it ends the run by that.
TEST_F(WorkerSeamTest, TheWorkersExitCodeDecidesTheEndOnceItsFilesAreChecked) {
  const TMembers Changed = {{"sscege.tlx", "dE"}, {"sscege2.clx", "de2"}};
  const TMembers Longer = {{"sscege.tlx", "de"}, {"sscege2.clx", "de2!"}};
  const TMembers Half = {{"sscege.tlx", "de"}};
  const struct {
    DWORD Code;
    TMembers Leaves;                 // what the worker leaves in the folder
    std::vector<std::string> Boxes;  // after the confirmation
    bool Complete, HandsOver;
  } Cases[] = {
      {0, German, {CompletionText}, true, true},
      {0, {}, {IncompleteText}, false, true},  // a worker that says 0 and wrote nothing
      {0, Half, {IncompleteText}, false, true},
      {0, Changed, {IncompleteText}, false, true},
      {0, Longer, {IncompleteText}, false, true},
      {1603, German, {IncompleteText}, false, true},  // no advice: the worker had the rights
      {1620, {}, {}, false, false},                   // damaged: the worker said so, and wrote nothing
      {1619, {}, {}, false, false},                   // no pack: the same
      {1639, {}, {IncompleteText}, false, true},      // anything else keeps the pack for another try
      {3, {}, {IncompleteText}, false, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Code << ", " << C.Leaves.size() << " files left");
    // Where the client is not started, the registry names one that is not there.
    Key.SetExePath(C.HandsOver ? MakeStandInClient(Mail) : Mail + "client.exe");
    WritePack({{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}});
    Calls.clear();
    Boxes.Shown.clear();
    Shell = WorkerLeaves(C.Code, C.Leaves);
    auto Form = NewForm();
    const TRun Run = RunForm(*Form, {[&] { ClickOkForGerman(*Form); }, [] {}});
    std::vector<std::string> Expected{ConfirmText};
    Expected.insert(Expected.end(), C.Boxes.begin(), C.Boxes.end());
    EXPECT_EQ(Boxes.Texts(), Expected);
    for (const TShownBox& Box : Boxes.Shown) EXPECT_FALSE(Box.Text != ConfirmText && Box.MainVisible);
    EXPECT_TRUE(Run.ClosedDuringScript);
    EXPECT_EQ(FileExists(PackBesideProgram()), !C.Complete);
    if (C.HandsOver) {
      const TClientStart Client = WaitForClient(Mail);
      EXPECT_EQ(Client.Starts, 1);
      EXPECT_EQ(Client.Parameters, C.Complete ? "DELETE \"***" + ExpandFileName(ModuleFileName()) + "\"" : "");
    } else {
      EXPECT_FALSE(FileExists(Mail + "client.log")) << "the client is not started";
    }
  }
}

// A process that does not run this program's own file (another program put at its name) gives no
// outcome, whatever its code: nothing counts as installed, the pack stays, the client is not
// started, and the window comes back as after a start that failed.
TEST_F(WorkerSeamTest, AWorkerThatIsNotThisProgramGivesNoOutcome) {
  Key.SetExePath(MakeStandInClient(Mail));
  WritePack({{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}});
  StartsThisProgram = false;
  Shell = WorkerEndsWith(0);
  auto Form = NewForm();
  const HWND Main = Form->Handle();
  const TRun Run = RunForm(*Form, {[&] { ClickOkForGerman(*Form); }, [&] { ExpectWindowBack(*Form); }});
  ExpectOneWorkerStart(Main);
  EXPECT_EQ(Boxes.Texts(), (std::vector<std::string>{ConfirmText, NoRightsText}));
  EXPECT_FALSE(Run.ClosedDuringScript);
  EXPECT_TRUE(FileExists(PackBesideProgram()));
  EXPECT_FALSE(FileExists(Mail + "client.log")) << "the client was started";
}

// An elevated process has the rights a worker would get: it writes itself, a box for each member
// the folder refuses, and no advice to get rights it has.
TEST_F(WorkerSeamTest, AnElevatedProcessStartsNoWorker) {
  Elevated = true;
  Key.SetExePath(MakeStandInClient(Mail));
  WritePack({{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}});
  auto Form = NewForm();
  const TRun Run = RunForm(*Form, {[&] { ClickOkForGerman(*Form); }});
  EXPECT_TRUE(Calls.empty());
  ExpectIncompleteEnd(Run, {"Error writing file " + Mail + "Speller\\sscege.tlx",
                            "Error writing file " + Mail + "Speller\\sscege2.clx"},
                      Mail);
}

// The probe of rights makes the folders it tries and removes what it made, the client's own
// folder too; a folder that was there stays.
TEST_F(WorkerSeamTest, TheProbeLeavesNoFolderItMade) {
  const std::string Missing = Dir / "Missing\\";
  EXPECT_EQ(ProbeFolders(Missing, std::vector<int>{0, 4}), TFolderAccess::Writable);
  EXPECT_FALSE(DirectoryExists(Missing));
  EXPECT_EQ(ProbeFolders(Mail, std::vector<int>{0, 4}), TFolderAccess::Denied);
  EXPECT_TRUE(DirectoryExists(Mail + "Speller"));
}

// Elevated is the token's elevation, not its kind: SYSTEM's token and an administrator's without
// UAC are of the kind that a standard user's is too, and elevated all the same. Wine has no such
// token to give (its own is of the full kind, the limited one linked to it): these two, then, and
// the seam above stands for the others.
TEST(Elevation, IsTheTokensElevation) {
  HANDLE Own = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Own));
  const UniqueKernelHandle OwnHolder(Own);
  EXPECT_TRUE(TokenElevated(Own));
  TOKEN_LINKED_TOKEN Linked{};
  DWORD Size = 0;
  if (!GetTokenInformation(Own, TokenLinkedToken, &Linked, sizeof Linked, &Size)) GTEST_SKIP() << "no linked token";
  const UniqueKernelHandle LinkedHolder(Linked.LinkedToken);
  EXPECT_FALSE(TokenElevated(Linked.LinkedToken)) << "the limited token";
}

}  // namespace
