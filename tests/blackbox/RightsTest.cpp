// A client's folder that needs administrator rights, as Program Files does. Wine gives every
// process an administrator's full token, so these runs start the installer with the limited one
// that Windows gives an administrator's programs, and deny the folder by making it immutable
// (which refuses every token). Wine starts "runas" at once, without a prompt and without
// elevating: the worker runs limited here, and what it writes shows what it was handed.
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "Driver.h"
#include "Fixture.h"
#include "common/Unix.h"
#include "common/Wide.h"

namespace {

constexpr int Full = 2, Limited = 3;  // TokenElevationType


void ExpectErrorBox(const Box& B, const std::string& Text) {
  EXPECT_EQ(B.Caption, "Error") << Describe(B);
  EXPECT_EQ(B.Text, Text) << Describe(B);
  EXPECT_EQ(B.Buttons, std::set<int>{IDOK}) << Describe(B);
  EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
}

const std::string Lng = MemberData("Larkpost.LNG", 70000);
const std::string German = MemberData("sscege.tlx", 3000), German2 = MemberData("sscege2.clx", 500);
const std::vector<Member> InterfaceAndGerman = {
    {"Larkpost.LNG", Lng}, {"sscege.tlx", German}, {"sscege2.clx", German2}};
// The interface and German, as the window hands them over: rows 0 and 4 of the table.
const std::string WorkerRows = "0,4";

std::string WorkerParams(const std::string& Dir, const std::string& Rows) {
  return "/WORKER \"" + Dir + "\" " + Rows;
}

class Rights : public BlackBox {};

// A limited installer facing a folder it may not write: one worker, started through the shell
// with the window's folder (not the registry's, changed since the window opened) and the chosen
// rows; the worker's boxes come while the window waits; the outcome comes back to the window's
// process, which starts the client itself, with its limited token.
TEST_F(Rights, ALimitedInstallerHandsADeniedFolderToOneWorker) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Pack = MakePack(InterfaceAndGerman);
  WriteFileBytes(S.Pack(), Pack);
  const std::string Elsewhere = S.MakeDir("Elsewhere");
  LockedFolder Locked(S.Client());
  if (!Locked) GTEST_SKIP() << Locked.Why();

  Installer Run(S.Installer(), "", S.Setup(), Token::Limited);
  ASSERT_EQ(ElevationOf(Run.Handle()), Limited);
  const HWND Main = Run.MainWindow();
  Registry.SetExePath(Elsewhere + "Larkpost.exe");
  Run.Toggle("&German");
  WorkerWatch Watch(Run.Id());
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation

  const ProcessEntry W = Watch.First();
  EXPECT_EQ(ParamsOf(W.CommandLine), WorkerParams(S.Client(), WorkerRows)) << W.CommandLine;
  Installer Worker(W.Id);
  for (const char* Failed : {"Larkpost.LNG", "Speller\\sscege.tlx", "Speller\\sscege2.clx"}) {
    SCOPED_TRACE(Failed);
    const Box B = Worker.NextBox();
    ExpectErrorBox(B, "Error writing file " + S.Client() + Failed);
    EXPECT_EQ(GetForegroundWindow(), B.Wnd) << "the worker's box is in front";
    // The window waits on screen, disabled, with its caption, and handles its messages.
    EXPECT_TRUE(IsWindowVisible(Main));
    EXPECT_FALSE(IsWindowEnabled(Main));
    EXPECT_EQ(TextOf(Main), ExtractingCaption);
    EXPECT_FALSE(Run.ShowsBox());
    Worker.Answer(B, IDOK);
  }
  EXPECT_EQ(Worker.WaitExit(15000), 1603u);

  const Box Last = Run.NextBox();
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"}) << "nothing was written";
  Locked.Lift();  // for the client's record of its start
  // The worker had the rights (on Windows): no advice to get them.
  ExpectIncompleteEnd(Run, Last, Main, S, Pack, S.Client());
  const std::vector<Launch> Starts = Launches(S.Client(), 10000);
  ASSERT_EQ(Starts.size(), 1u);
  EXPECT_EQ(Starts[0].Parent, Run.Id());
  EXPECT_EQ(Starts[0].Elevation, Limited);
  EXPECT_EQ(Watch.Seen().size(), 1u);
  EXPECT_TRUE(ListFolder(Elsewhere).empty());
}

// The folder takes files again once the worker runs (as it does for an elevated one): the
// worker installs everything, the window's process finds it in place, says so, deletes the pack
// and starts the client with its DELETE line, itself and limited. A bundle, which the window's
// process holds for the run, is started as the worker all the same, and reads its pack itself.
TEST_F(Rights, AWorkerThatMayWriteCompletesTheRun) {
  for (const bool Bundled : {false, true}) {
    SCOPED_TRACE(Bundled ? "a bundle" : "a loose pack");
    bool Won = false;
    // The folder is unlocked the moment the worker shows; a slow watch may let it write first.
    for (int Attempt = 0; Attempt < 3 && !Won; ++Attempt) {
      SCOPED_TRACE("attempt " + std::to_string(Attempt));
      Stage S;
      Registry.SetExePath(S.ClientExe());
      const std::string Pack = MakePack(InterfaceAndGerman);
      // The bundle under the installer's own name, by which the watch knows a worker.
      std::string Exe = S.Installer();
      if (Bundled) {
        const std::string Made = MakeBundle(S, InterfaceAndGerman);
        Exe = Made.substr(0, Made.find_last_of('\\') + 1) + "LngPack.exe";
        ASSERT_TRUE(MoveFileA(Made.c_str(), Exe.c_str()));
      } else {
        WriteFileBytes(S.Pack(), Pack);
      }
      const std::string Folder = Exe.substr(0, Exe.find_last_of('\\') + 1);
      const std::map<std::string, std::string> Before = Contents(Folder);
      LockedFolder Locked(S.Client());
      if (!Locked) GTEST_SKIP() << Locked.Why();
      Installer Run(Exe, "", Folder, Token::Limited);
      const HWND Main = Run.MainWindow();
      Run.Toggle("&German");
      WorkerWatch Watch(Run.Id(), [&Locked] { Locked.Lift(); });
      Run.Click("O&K");
      Run.Answer(Run.NextBox(), IDOK);  // the confirmation
      Installer Worker(Watch.First().Id);
      while (Worker.Running() && !Worker.ShowsBox()) Sleep(5);
      if (Worker.ShowsBox()) {  // too late: answer its boxes and the window's last, then again
        while (Worker.Running())
          if (Worker.ShowsBox()) Worker.Answer(Worker.NextBox(), IDOK);
        Run.Answer(Run.NextBox(), IDOK);
        Run.Exit();
        continue;
      }
      Won = true;
      EXPECT_EQ(Worker.WaitExit(0), 0u);
      const Box Done = Run.NextBox();
      EXPECT_EQ(Done.Text, CompleteText) << Describe(Done);
      EXPECT_FALSE(IsWindowVisible(Main));
      EXPECT_TRUE(Contents(Folder) == Before) << "the pack goes only after the box";
      Run.Answer(Done, IDOK);
      EXPECT_EQ(Run.Exit(), 0u);
      EXPECT_TRUE(ReadFileBytes(S.Client() + "Larkpost.LNG") == Lng);
      EXPECT_TRUE(ReadFileBytes(S.Client() + "Speller\\sscege.tlx") == German);
      EXPECT_TRUE(ReadFileBytes(S.Client() + "Speller\\sscege2.clx") == German2);
      // A bundle goes through the client's DELETE; a loose pack beside the installer goes here.
      EXPECT_EQ(ListFolder(Folder), std::vector<std::string>{Exe.substr(Folder.size())});
      const std::vector<Launch> Starts = Launches(S.Client(), 10000);
      ASSERT_EQ(Starts.size(), 1u);
      EXPECT_EQ(ParamsOf(Starts[0].CommandLine), "DELETE \"***" + Exe + "\"");
      EXPECT_EQ(Starts[0].Parent, Run.Id());
      EXPECT_EQ(Starts[0].Elevation, Limited);
      EXPECT_EQ(Watch.Seen().size(), 1u);
      // The worker wrote the record beside the files, and made Speller\ (the probe could not);
      // the window's process, which keeps the registry, wrote the entry from it.
      EXPECT_EQ(ReadFileBytes(S.Client() + "LngPack\\LngPack.rec"),
                "LngPack record 1\nmachine 0\ncomponent interface\ncomponent german\nfolder Speller\\\n"
                "file Larkpost.LNG " + RecordSums(Lng) + " -\nfile Speller\\sscege.tlx " + RecordSums(German) +
                    " -\nfile Speller\\sscege2.clx " + RecordSums(German2) + " -\n" +
                    RecordStamps(S.Client(), {"Larkpost.LNG", "Speller\\sscege.tlx", "Speller\\sscege2.clx"}) +
                    "end\n");
      EXPECT_EQ(UninstallEntryValue(HKEY_CURRENT_USER, "InstallLocation"), S.Client());
      RemoveUninstallEntries();
    }
    EXPECT_TRUE(Won) << "each worker wrote before the folder was unlocked";
  }
}

// No worker where it cannot help: a process with the full token goes on as before, a box for
// each member the folder refuses, and the incomplete box without the advice it has followed.
TEST_F(Rights, AFullTokenInstallerStartsNoWorker) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Pack = MakePack(InterfaceAndGerman);
  WriteFileBytes(S.Pack(), Pack);
  S.MakeDir("Larkpost\\Speller");
  LockedFolder Locked(S.Client() + "Speller\\");
  if (!Locked) GTEST_SKIP() << Locked.Why();
  Installer Run(S.Installer(), "", S.Setup());
  ASSERT_EQ(ElevationOf(Run.Handle()), Full);
  WorkerWatch Watch(Run.Id());
  const HWND Main = Run.MainWindow();
  Run.Toggle("&German");
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  for (const char* Failed : {"Speller\\sscege.tlx", "Speller\\sscege2.clx"}) {
    const Box B = Run.NextBox();
    ExpectErrorBox(B, "Error writing file " + S.Client() + Failed);
    Run.Answer(B, IDOK);
  }
  ExpectIncompleteEnd(Run, Run.NextBox(), Main, S, Pack, S.Client());
  EXPECT_TRUE(ReadFileBytes(S.Client() + "Larkpost.LNG") == Lng);
  EXPECT_TRUE(Watch.Seen().empty());
}

// Without a folder to refuse it, a limited run is today's run in its own process, and its
// incomplete box still advises running as administrator: that may help it.
TEST_F(Rights, ALimitedInstallerWithAWritableFolderRunsItselfAndAdvises) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Pack = MakePack({{"Larkpost.LNG", Lng}, {"sscege.tlx", German}});
  WriteFileBytes(S.Pack(), Pack);
  Installer Run(S.Installer(), "", S.Setup(), Token::Limited);
  WorkerWatch Watch(Run.Id());
  const HWND Main = Run.MainWindow();
  Run.Toggle("&German");
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  const Box Missing = Run.NextBox();
  ExpectErrorBox(Missing, "Could not find file sscege2.clx in archive");
  Run.Answer(Missing, IDOK);
  ExpectIncompleteEnd(Run, Run.NextBox(), Main, S, Pack, S.Client(), IncompleteText + RunAsAdministratorText);
  EXPECT_TRUE(ReadFileBytes(S.Client() + "Larkpost.LNG") == Lng);
  EXPECT_EQ(ListFolder(S.Client()), Sorted({"Larkpost.LNG", "Larkpost.exe", "LngPack\\", "Speller\\", "started.txt"}))
      << "the probe leaves nothing";
  EXPECT_EQ(ListFolder(S.Client() + "Speller\\"), std::vector<std::string>{"sscege.tlx"});
  EXPECT_TRUE(Watch.Seen().empty());
}

// The installer's file is held from its start: while the window is open it can be neither renamed
// nor replaced, by a move or by a write, so that the worker that OK starts is this very program.
// Whatever was tried, the run never says "complete" for a worker that could not write, and
// nothing is deleted.
TEST_F(Rights, TheInstallerCanBeNeitherRenamedNorReplacedWhileItRuns) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Pack = MakePack(InterfaceAndGerman);
  WriteFileBytes(S.Pack(), Pack);
  const std::string Installed = ReadFileBytes(S.Installer());
  const std::string Other = S.Root() + "other.exe";  // a program that ends with 0 at once
  ASSERT_TRUE(CopyFileW(Wide(ProgramDir() + "standin-client.exe").c_str(), Wide(Other).c_str(), FALSE));
  LockedFolder Locked(S.Client());
  if (!Locked) GTEST_SKIP() << Locked.Why();
  Installer Run(S.Installer(), "", S.Setup(), Token::Limited);
  Run.MainWindow();
  const std::wstring Exe = Wide(S.Installer());
  EXPECT_FALSE(MoveFileW(Exe.c_str(), Wide(S.Root() + "moved.exe").c_str())) << "renamed";
  EXPECT_FALSE(MoveFileExW(Wide(Other).c_str(), Exe.c_str(), MOVEFILE_REPLACE_EXISTING)) << "replaced";
  EXPECT_FALSE(CopyFileW(Wide(Other).c_str(), Exe.c_str(), FALSE)) << "written over";
  EXPECT_FALSE(DeleteFileW(Exe.c_str())) << "removed";

  WorkerWatch Watch(Run.Id());
  Run.Toggle("&German");
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  Installer Worker(Watch.First().Id);
  while (Worker.Running()) {
    if (Worker.ShowsBox()) Worker.Answer(Worker.NextBox(), IDOK);
    Sleep(5);
  }
  const Box Last = Run.NextBox();
  EXPECT_NE(Last.Text, CompleteText) << Describe(Last);
  Run.Answer(Last, IDOK);
  Run.Exit();
  EXPECT_TRUE(ReadFileBytes(S.Installer()) == Installed);
  EXPECT_TRUE(ReadFileBytes(S.Pack()) == Pack) << "the pack went";
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
}

// A worker that cannot reach what it was handed (its caller's log channel, a drive that is not
// there in its logon session) says so by 1603, never by 1639, which stays for a command line that
// does not parse; it writes nothing.
TEST_F(Rights, AWorkerThatCannotReachWhatItWasHandedEndsWith1603) {
  Stage S;
  WriteFileBytes(S.Pack(), MakePack(InterfaceAndGerman));
  std::string Missing;  // a drive that is not there
  for (char Letter = 'Q'; Letter <= 'Y' && Missing.empty(); ++Letter)
    if (!(GetLogicalDrives() & (1u << (Letter - 'A')))) Missing = std::string(1, Letter) + ":\\Larkpost\\";
  ASSERT_FALSE(Missing.empty());
  const std::string NoChannel = " /PIPE=" + std::string(32, '0') + "." + std::string(32, '1');
  const struct {
    const char* What;
    std::string Params;
  } Cases[] = {
      {"a log channel that is not there", WorkerParams(S.Client(), "0") + " /QUIET" + NoChannel},
      {"a drive that is not there, quiet", WorkerParams(Missing, "0") + " /QUIET"},
      {"a drive that is not there, for the window", WorkerParams(Missing, "0")},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Installer Run(S.Installer(), C.Params, S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 1603u);
    EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
  }
}

// The worker mode started by hand: it takes exactly a folder and rows, runs with its caller's
// rights, shows no window, reads no registry, keeps the pack and starts no client.
TEST_F(Rights, TheWorkerModeTakesAFolderAndRowsAndNothingElse) {
  Stage S;
  Registry.RemoveKey();  // the worker never needs it
  const std::string Pack = MakePack(InterfaceAndGerman);
  WriteFileBytes(S.Pack(), Pack);
  const std::string Dir = S.Client();
  const std::string Task = S.Root() + "task.cmd", Commands = "@echo off\r\n";
  WriteFileBytes(Task, Commands);
  const struct {
    const char* What;
    std::string Params;
  } Refused[] = {
      {"no folder", "/WORKER"},
      {"no rows", "/WORKER \"" + Dir + "\""},
      {"empty rows", WorkerParams(Dir, "\"\"")},
      {"a missing folder", WorkerParams(Dir + "missing\\", "0")},
      {"a file for the folder", WorkerParams(S.ClientExe(), "0")},
      {"an empty folder name", WorkerParams("", "0")},
      {"a row past the table", WorkerParams(Dir, "0,13")},
      {"a negative row", WorkerParams(Dir, "-1")},
      {"a row twice", WorkerParams(Dir, "4,4")},
      {"an empty row", WorkerParams(Dir, "0,,4")},
      {"a trailing comma", WorkerParams(Dir, "0,")},
      {"a blank in the list", WorkerParams(Dir, "\"0, 4\"")},
      {"a row in hex", WorkerParams(Dir, "0x4")},
      {"another separator", WorkerParams(Dir, "0;4")},
      {"a parameter more", WorkerParams(Dir, "0") + " /MAKE"},
      {"quiet twice", WorkerParams(Dir, "0") + " /QUIET /quiet"},
      {"a log without its file", WorkerParams(Dir, "0") + " /QUIET /LOG="},
      {"two logs", WorkerParams(Dir, "0") + " /LOG=one.log /LOG=two.log"},
      {"a parameter after the quiet ones", WorkerParams(Dir, "0") + " /QUIET /LOG=one.log /MAKE"},
      {"a log that is not there", WorkerParams(Dir, "0") + " /QUIET \"/LOG=" + S.Setup() + "worker.log\""},
      // The worker opens no log by a name it is given, nor takes a folder in any other than the
      // one form: a file of commands named as its log stays as it was.
      {"a log that is there", WorkerParams(Dir, "0") + " /QUIET \"/LOG=" + Task + "\""},
      {"a folder of & and ..", "/WORKER " + Dir.substr(0, 3) + "&" + S.Root() + "evil.exe&\\..\\.. 0 /QUIET \"/LOG=" +
                                   Task + "\""},
      {"a folder without its backslash", WorkerParams(Dir.substr(0, Dir.size() - 1), "0")},
      {"a relative folder", WorkerParams("..\\Larkpost\\", "0")},
      {"a folder with a level up", WorkerParams(S.Setup() + "..\\Larkpost\\", "0")},
      {"a channel by a path", WorkerParams(Dir, "0") + " /QUIET \"/PIPE=" + Task + "\""},
  };
  for (const auto& C : Refused) {
    SCOPED_TRACE(C.What);
    Installer Run(S.Installer(), C.Params, S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 1639u);
    EXPECT_EQ(ListFolder(Dir), std::vector<std::string>{"Larkpost.exe"});
    EXPECT_EQ(ListFolder(S.Setup()), (std::vector<std::string>{"LNGPACK.PCK", "LngPack.exe"})) << "a log was made";
    EXPECT_EQ(ReadFileBytes(Task), Commands);
  }
  {
    SCOPED_TRACE("taken, in another letter case");
    Installer Run(S.Installer(), "/wOrKeR \"" + Dir + "\" 4,0", S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 0u);
    EXPECT_TRUE(ReadFileBytes(Dir + "Larkpost.LNG") == Lng);
    EXPECT_TRUE(ReadFileBytes(Dir + "Speller\\sscege2.clx") == German2);
    EXPECT_TRUE(ReadFileBytes(S.Pack()) == Pack) << "the pack stays";
    EXPECT_TRUE(Launches(Dir, 500).empty()) << "no client started";
    EXPECT_FALSE(TLarkpostKey::KeyExists());
  }
}

// A worker started by hand with a limited token, facing a folder it may not write: it asks for
// no rights and starts no other worker; its boxes, then the outcome.
TEST_F(Rights, AWorkerStartsNoWorker) {
  Stage S;
  WriteFileBytes(S.Pack(), MakePack(InterfaceAndGerman));
  LockedFolder Locked(S.Client());
  if (!Locked) GTEST_SKIP() << Locked.Why();
  Installer Run(S.Installer(), WorkerParams(S.Client(), "0"), S.Setup(), Token::Limited);
  WorkerWatch Watch(Run.Id());
  const Box B = Run.NextBox();
  ExpectErrorBox(B, "Error writing file " + S.Client() + "Larkpost.LNG");
  Run.Answer(B, IDOK);
  EXPECT_EQ(Run.ExitUnseen(), 1603u);
  EXPECT_TRUE(Watch.Seen().empty());
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
}

}  // namespace
