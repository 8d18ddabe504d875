// The unattended mode where the client's folder needs administrator rights, at the seam where the
// worker is started: a process that is not elevated, a declined prompt, a start that fails and
// the worker's outcome are put in place there (Wine shows none of them), and the mode's answer is
// checked in this process. A Speller folder that no process may write stands for the folder.
#include <algorithm>
#include <memory>
#include <regex>

#include "installer/RightsSeam.h"
#include "installer/Silent.h"
#include "installer/Worker.h"
#include "platform/SysUtils.h"

namespace {

// The log's lines, each less its time.
std::vector<std::string> LogLines(const std::string& Path) {
  std::vector<std::string> Lines;
  const std::string Text = FileExists(Path) ? ReadFileBytes(Path) : "";
  for (size_t At = 0, End; (End = Text.find("\r\n", At)) != std::string::npos; At = End + 2)
    Lines.push_back(Text.substr(At + 25, End - At - 25));
  return Lines;
}

class SilentSeamTest : public RightsSeamTest {
protected:
  void SetUp() override {
    RightsSeamTest::SetUp();
    if (IsSkipped()) return;
    WritePack({{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}});
  }

  // German into Mail, as a deployment tool asks for it; no box may show.
  uint32_t Run(const char* Mode) {
    const uint32_t Code = RunUnattended("\"" + ModuleFileName() + "\" " + Mode + " /COMPONENTS=german \"/DIR=" +
                                        Mail + "\" \"/LOG=" + Log + "\"");
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Text;
    return Code;
  }
  // The rest of the log from its first line that is Line on.
  std::vector<std::string> LogFrom(const std::string& Line) {
    std::vector<std::string> Lines = LogLines(Log);
    const auto At = std::find(Lines.begin(), Lines.end(), Line);
    EXPECT_NE(At, Lines.end()) << "not in the log: " << Line;
    return std::vector<std::string>(At, Lines.end());
  }
  void ExpectOneWorkerStart() {
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Verb, L"runas");
    EXPECT_EQ(Calls[0].File, Widen(ExpandFileName(ModuleFileName())));
    // The log goes as a channel of this process's, never by its name.
    const std::string Parameters = Narrow(Calls[0].Parameters);
    const std::string Head = "/WORKER \"" + Mail + "\" 4 /QUIET /PIPE=";
    EXPECT_EQ(Parameters.substr(0, Head.size()), Head);
    EXPECT_TRUE(std::regex_match(Parameters.substr(std::min(Head.size(), Parameters.size())),
                                 std::regex("[0-9a-f]{32}\\.[0-9a-f]{32}")))
        << Parameters;
    EXPECT_EQ(Parameters.find(Log), std::string::npos);
    EXPECT_EQ(Calls[0].Owner, nullptr);
    EXPECT_TRUE(Calls[0].Mask & SEE_MASK_FLAG_NO_UI) << "a failed start shows the shell's own box";
    EXPECT_TRUE(Calls[0].Mask & SEE_MASK_NOZONECHECKS);
  }

  const std::string Log = Dir / "deploy.log";
};

TEST_F(SilentSeamTest, VerySilentAsksForNoRights) {
  Shell = Refuses(ERROR_GEN_FAILURE);
  EXPECT_EQ(Run("/VERYSILENT"), 740u);
  EXPECT_TRUE(Calls.empty()) << "a worker was started";
  EXPECT_EQ(LogFrom("folder: " + Mail + " needs administrator rights"),
            (std::vector<std::string>{"folder: " + Mail + " needs administrator rights",
                                      "exit code 740: the folder needs administrator rights; nothing was written"}));
  EXPECT_TRUE(ListFolder(Mail + "Speller\\").empty());
}

TEST_F(SilentSeamTest, ADeclinedPromptEndsWith1602) {
  Shell = Refuses(ERROR_CANCELLED);
  EXPECT_EQ(Run("/SILENT"), 1602u);
  ExpectOneWorkerStart();
  EXPECT_EQ(LogFrom("folder: " + Mail + " needs administrator rights"),
            (std::vector<std::string>{"folder: " + Mail + " needs administrator rights",
                                      "starting the installer with administrator rights",
                                      "the consent prompt was declined",
                                      "exit code 1602: the consent prompt was declined; nothing was written"}));
  EXPECT_TRUE(ListFolder(Mail + "Speller\\").empty());
}

TEST_F(SilentSeamTest, AWorkerThatCannotStartEndsWith740) {
  for (const DWORD Error : {static_cast<DWORD>(ERROR_FILE_NOT_FOUND), static_cast<DWORD>(ERROR_ACCESS_DENIED)}) {
    SCOPED_TRACE(Error);
    Calls.clear();
    DeleteFileA(Log.c_str());
    Shell = Refuses(Error);
    EXPECT_EQ(Run("/SILENT"), 740u);
    ExpectOneWorkerStart();
    const std::vector<std::string> Lines = LogFrom("starting the installer with administrator rights");
    EXPECT_EQ(Lines, (std::vector<std::string>{
                         "starting the installer with administrator rights", "Nothing was installed",
                         "Larkpost's folder needs administrator rights, and the installer could not be started "
                         "with them. (error " + std::to_string(Error) + ": " + SystemText(Error) + ")",
                         "exit code 740: the folder needs administrator rights; nothing was written"}));
  }
}

// The worker's outcome is the run's. A code that is none of the run's (a worker that crashed or
// was ended) is incomplete, as the window takes it: the files written are whole, nothing lost.
// A complete one counts only once every chosen file is found in place with the pack's bytes;
// else the run is incomplete, and the log names each file that is not.
TEST_F(SilentSeamTest, TheWorkersExitCodeIsHandedOnOnceItsFilesAreChecked) {
  const TMembers German = {{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}};
  const std::string Tlx = "not in place with the pack's bytes: " + Mail + "Speller\\sscege.tlx";
  const std::string Clx = "not in place with the pack's bytes: " + Mail + "Speller\\sscege2.clx";
  // The incomplete text, as the log breaks its lines.
  const std::vector<std::string> Incomplete = {
      "Language installation incomplete",
      "Some files could not be installed. The language pack was kept so that you can run this program again."};
  const auto Said = [&](std::vector<std::string> Lines) {
    Lines.insert(Lines.end(), Incomplete.begin(), Incomplete.end());
    return Lines;
  };
  const struct {
    DWORD Worker;
    TMembers Leaves;
    DWORD Run;
    std::vector<std::string> Said;  // between the worker's code and the run's
  } Cases[] = {
      {0, German, 0, {}},
      {0, {}, 1603, Said({Tlx, Clx})},
      {0, {{"sscege.tlx", "de"}, {"sscege2.clx", "DE2"}}, 1603, Said({Clx})},
      {0, {{"sscege2.clx", "de2"}}, 1603, Said({Tlx})},
      {1603, German, 1603, {}},
      {1620, {}, 1620, {}},
      {1619, {}, 1619, {}},
      // The worker's command line is the run's own making: the caller's was good.
      {1639, {}, 1603, {}},
      {1, {}, 1603, {}},
      {3, {}, 1603, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Worker << ", " << C.Leaves.size() << " files left");
    Calls.clear();
    DeleteFileA(Log.c_str());
    Shell = WorkerLeaves(C.Worker, C.Leaves);
    EXPECT_EQ(Run("/SILENT"), C.Run);
    ExpectOneWorkerStart();
    const std::vector<std::string> Lines = LogFrom("the installer with administrator rights ended with " +
                                             std::to_string(C.Worker));
    ASSERT_EQ(Lines.size(), C.Said.size() + 2);
    EXPECT_EQ(Lines.back().rfind("exit code " + std::to_string(C.Run) + ": ", 0), 0u) << Lines.back();
    EXPECT_EQ(std::vector<std::string>(Lines.begin() + 1, Lines.end() - 1), C.Said);
  }
}

// A process that does not run this program's own file gives no outcome, whatever its code: the
// run says so, and ends as one whose worker could not be started.
TEST_F(SilentSeamTest, AWorkerThatIsNotThisProgramGivesNoOutcome) {
  StartsThisProgram = false;
  Shell = WorkerEndsWith(0);
  EXPECT_EQ(Run("/SILENT"), 740u);
  ExpectOneWorkerStart();
  const std::vector<std::string> Lines = LogFrom("starting the installer with administrator rights");
  ASSERT_GE(Lines.size(), 3u);
  EXPECT_EQ(Lines[1], "the process started is not this installer: no outcome");
  EXPECT_EQ(Lines.back(), "exit code 740: the folder needs administrator rights; nothing was written");
}

DWORD WINAPI ResumeLater(void* Thread) {
  Sleep(1500);
  ResumeThread(Thread);
  return 0;
}

// A channel closed early (here: another process came to it and left) leaves the run waiting for
// its worker without spinning: over a worker of a second and a half, this thread takes a fraction.
TEST_F(SilentSeamTest, AChannelClosedEarlyLeavesTheWaitIdle) {
  HANDLE Worker = nullptr;
  Shell = [&Worker](SHELLEXECUTEINFOW& Info) {
    const std::wstring Parameters = Info.lpParameters;
    const size_t At = Parameters.find(L"/PIPE=") + 6;
    const HANDLE Intruder = CreateFileW((L"\\\\.\\pipe\\LngPack-" + Parameters.substr(At, 32)).c_str(),
                                        GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Intruder != INVALID_HANDLE_VALUE) CloseHandle(Intruder);
    std::wstring Line = L"cmd.exe /c exit 0";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    PROCESS_INFORMATION Process{};
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                        nullptr, &Startup, &Process))
      return FALSE;
    // Resumed by a timer of its own: this thread is the one that waits.
    Worker = Process.hThread;
    CloseHandle(CreateThread(nullptr, 0, ResumeLater, Worker, 0, nullptr));
    Info.hProcess = Process.hProcess;
    return TRUE;
  };
  FILETIME Created, Exited, Kernel0, User0, Kernel1, User1;
  GetThreadTimes(GetCurrentThread(), &Created, &Exited, &Kernel0, &User0);
  Run("/SILENT");
  GetThreadTimes(GetCurrentThread(), &Created, &Exited, &Kernel1, &User1);
  const auto Ticks = [](const FILETIME& T) { return (uint64_t(T.dwHighDateTime) << 32) | T.dwLowDateTime; };
  const uint64_t Used = Ticks(Kernel1) - Ticks(Kernel0) + Ticks(User1) - Ticks(User0);
  EXPECT_LT(Used, 2000000u) << "100 ns ticks busy while the worker ran";
  EXPECT_NE(LogFrom("another process came to the worker's channel, and was turned away").size(), 0u);
  if (Worker) CloseHandle(Worker);
}

// With the full token, no worker: the members fail here, each in the log with its code.
TEST_F(SilentSeamTest, AnElevatedRunStartsNoWorker) {
  Elevated = true;
  Shell = Refuses(ERROR_GEN_FAILURE);
  EXPECT_EQ(Run("/SILENT"), 1603u);
  EXPECT_TRUE(Calls.empty());
  const std::vector<std::string> Lines = LogFrom("component: German");
  ASSERT_GE(Lines.size(), 3u);
  EXPECT_EQ(Lines[1], "Error writing file " + Mail + "Speller\\sscege.tlx (error 5: " + SystemText(5) + ")");
  EXPECT_EQ(Lines[2], "Error writing file " + Mail + "Speller\\sscege2.clx (error 5: " + SystemText(5) + ")");
  EXPECT_EQ(Lines.back(), "exit code 1603: incomplete: some files could not be written (each one in the log)");
}

// The system's own boxes (no disk in a drive, a crash's report) would wait for nobody: the
// unattended run and its worker turn them off for their process.
TEST_F(SilentSeamTest, TheSystemShowsNoBoxOfItsOwn) {
  constexpr UINT Quiet = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  const UINT Before = SetErrorMode(0);
  Shell = WorkerLeaves(0, {{"sscege.tlx", "de"}, {"sscege2.clx", "de2"}});
  EXPECT_EQ(Run("/SILENT"), 0u);
  EXPECT_EQ(SetErrorMode(0) & Quiet, Quiet) << "the unattended run";
  RunQuietWorker(TWorkerCommand{Mail, {4}, true});
  EXPECT_EQ(SetErrorMode(Before) & Quiet, Quiet) << "the worker";
}

}  // namespace
