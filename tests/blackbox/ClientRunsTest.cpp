// A client that runs where its mutex cannot be seen: in another logon session (the user's, for a
// deployment as SYSTEM; another user's). It is found by its program: a process runs the very file
// the registry names. Played by the mutex holder copied over the stand-in client, holding none.
#include <memory>
#include <set>

#include "Driver.h"
#include "Fixture.h"
#include "common/Unix.h"

namespace {

class ClientRuns : public BlackBox {
protected:
  // The client's program (or Exe, a program of its name elsewhere) runs, without its mutex,
  // until the test ends.
  void StartClient(const Stage& S, std::string Exe = "") {
    if (Exe.empty()) Exe = S.ClientExe();
    ASSERT_TRUE(CopyFileA((ProgramDir() + "mutex-holder.exe").c_str(), Exe.c_str(), FALSE));
    Client = std::make_unique<Process>(Exe, StopName + " 30000 -", S.Root());
    const DWORD Start = GetTickCount();
    while (!Client->Running() && GetTickCount() - Start < 5000) Sleep(10);
    HANDLE Seen = OpenMutexA(SYNCHRONIZE, FALSE, "Larkpost");
    EXPECT_EQ(Seen, nullptr) << "the client holds its mutex";
    if (Seen) CloseHandle(Seen);
  }
  void StopClient() {
    SetEvent(Stop);
    if (Client) EXPECT_EQ(Client->WaitExit(10000), 0u);
    Client.reset();
  }
  void TearDown() override {
    StopClient();
    CloseHandle(Stop);
    BlackBox::TearDown();
  }

  const std::string StopName = "lngpack-clientruns-stop-" + std::to_string(GetCurrentProcessId());
  HANDLE Stop = CreateEventA(nullptr, TRUE, FALSE, StopName.c_str());
  std::unique_ptr<Process> Client;
};

// The window: the same running box, asked again on OK, and the run once the client has ended.
TEST_F(ClientRuns, TheWindowWaitsForAClientWithoutItsMutex) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", "interface"}}));
  StartClient(S);
  Installer Run(S.Installer(), "", S.Setup());
  Run.MainWindow();
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  const Box Busy = Run.NextBox();
  EXPECT_EQ(Busy.Text, RunningText) << Describe(Busy);
  EXPECT_EQ(Busy.Buttons, (std::set<int>{IDOK, IDCANCEL}));
  Run.Answer(Busy, IDOK);
  const Box Again = Run.NextBox();
  EXPECT_EQ(Again.Text, RunningText) << Describe(Again);
  EXPECT_FALSE(FileExists(S.Client() + "Larkpost.LNG"));
  StopClient();
  Run.Answer(Again, IDOK);
  const Box Done = Run.NextBox();
  EXPECT_EQ(Done.Text, CompleteText) << Describe(Done);
  Run.Answer(Done, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
  EXPECT_EQ(ReadFileBytes(S.Client() + "Larkpost.LNG"), "interface");
}

// Unattended: 1618, nothing written, for the registry's client and for the one in /DIR's folder.
TEST_F(ClientRuns, UnattendedEndsWith1618) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", "interface"}}));
  StartClient(S);
  for (const std::string& Params : {std::string("/VERYSILENT"), "/VERYSILENT \"/DIR=" + S.Client() + "\""}) {
    SCOPED_TRACE(Params);
    Installer Run(S.Installer(), Params, S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 1618u);
    EXPECT_FALSE(FileExists(S.Client() + "Larkpost.LNG"));
  }
  StopClient();
  Installer Run(S.Installer(), "/VERYSILENT", S.Setup());
  EXPECT_EQ(Run.ExitUnseen(), 0u);
  EXPECT_EQ(ReadFileBytes(S.Client() + "Larkpost.LNG"), "interface");
}

// The registry's path and the running image's name differ in letter case only: the same client.
TEST_F(ClientRuns, ThePathIsComparedWithoutCase) {
  Stage S;
  std::string Upper = S.ClientExe();
  CharUpperBuffA(Upper.data(), static_cast<DWORD>(Upper.size()));
  Registry.SetExePath(Upper);
  WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", "interface"}}));
  StartClient(S);
  Installer Run(S.Installer(), "/VERYSILENT", S.Setup());
  EXPECT_EQ(Run.ExitUnseen(), 1618u);
  EXPECT_FALSE(FileExists(S.Client() + "Larkpost.LNG"));
}

// A program of the client's name that is not its file (another copy, elsewhere) is no running
// client: the file is compared, not the name.
TEST_F(ClientRuns, AnotherProgramOfItsNameIsNotTheClient) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", "interface"}}));
  StartClient(S, S.MakeDir("elsewhere") + "Larkpost.exe");
  Installer Run(S.Installer(), "/VERYSILENT", S.Setup());
  EXPECT_EQ(Run.ExitUnseen(), 0u);
  EXPECT_EQ(ReadFileBytes(S.Client() + "Larkpost.LNG"), "interface");
}

}  // namespace
