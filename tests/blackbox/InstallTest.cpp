// Installations by the real LngPack.exe, driven from outside, with a stand-in mail client.
#include <algorithm>
#include <map>
#include <set>

#include "Driver.h"
#include "Fixture.h"
#include "common/Links.h"

namespace {

std::string Upper(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}


void ExpectBox(const Box& B, const std::string& Caption, const std::string& Text, std::set<int> Buttons,
               BoxIcon Icon) {
  EXPECT_EQ(B.Caption, Caption) << Describe(B);
  EXPECT_EQ(B.Text, Text) << Describe(B);
  EXPECT_EQ(B.Buttons, Buttons) << Describe(B);
  EXPECT_EQ(B.Icon, Icon) << Describe(B);
}

// OK on the confirmation, then on the completion message, then the end.
void ConfirmAndComplete(Installer& Run) {
  const Box Confirm = Run.NextBox();
  ExpectBox(Confirm, "Information", ConfirmText, {IDOK, IDCANCEL}, BoxIcon::Information);
  Run.Answer(Confirm, IDOK);
  const Box Done = Run.NextBox();
  ExpectBox(Done, "Information", CompleteText, {IDOK}, BoxIcon::Information);
  Run.Answer(Done, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
}

// The stand-in client was started once, from the installer's current folder, with the
// parameters that name the installer.
void ExpectClientStarted(const Stage& S, const std::string& Cwd) {
  const std::vector<Launch> Starts = Launches(S.Client(), 10000);
  ASSERT_EQ(Starts.size(), 1u);
  EXPECT_EQ(ParamsOf(Starts[0].CommandLine), "DELETE \"***" + S.Installer() + "\"")
      << "command line: " << Starts[0].CommandLine;
  EXPECT_EQ(Starts[0].Directory + "\\", Cwd);
}

void ExpectFile(const std::string& Path, const std::string& Data) {
  ASSERT_TRUE(FileExists(Path)) << Path;
  const std::string Got = ReadFileBytes(Path);
  EXPECT_EQ(Got.size(), Data.size()) << Path;
  EXPECT_TRUE(Got == Data) << Path << " differs from its member";
}

TEST_F(BlackBox, FullInstallation) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  // Every component but Swedish, stored under names in other letter cases; a member larger
  // than one copy buffer and an empty one.
  std::vector<Member> Pack;
  std::map<std::string, std::string> Data;
  bool Flip = false;
  for (const Component& C : Components()) {
    if (std::string(C.Caption) == "S&wedish") continue;
    for (const std::string& Name : C.Members) {
      Data[Name] = Name == "ssceda2.clx" ? "" : MemberData(Name, Name == "sscege.tlx" ? 200000 : 1000);
      Pack.push_back({(Flip = !Flip) ? Upper(Name) : Name, Data[Name]});
    }
  }
  WriteFileBytes(S.Pack(), MakePack(Pack));
  const std::string Cwd = S.MakeDir("cwd");

  Installer Run(S.Installer(), "", Cwd);
  const HWND Main = Run.MainWindow();
  // Tick every offered language but Finnish.
  std::vector<std::string> Speller;
  for (const Component& C : Components()) {
    const std::string Caption = C.Caption;
    if (!C.Speller) continue;
    if (Caption == "S&wedish") {
      EXPECT_FALSE(FindControl(Main, "Button", Caption).Enabled);
      continue;
    }
    if (Caption == "Finnis&h") continue;
    Run.Toggle(Caption);
    Speller.insert(Speller.end(), C.Members.begin(), C.Members.end());
  }
  Run.Click("O&K");

  const Box Confirm = Run.NextBox();
  ExpectBox(Confirm, "Information", ConfirmText, {IDOK, IDCANCEL}, BoxIcon::Information);
  EXPECT_EQ(TextOf(Main), ExtractingCaption);
  EXPECT_FALSE(IsWindowEnabled(Main)) << "the confirmation is modal to the application";
  Run.Answer(Confirm, IDOK);
  const Box Done = Run.NextBox();
  ExpectBox(Done, "Information", CompleteText, {IDOK}, BoxIcon::Information);
  // The window is hidden and the files are in place; the pack goes and the client starts
  // only after this message.
  EXPECT_FALSE(IsWindowVisible(Main));
  EXPECT_TRUE(FileExists(S.Pack()));
  EXPECT_FALSE(FileExists(S.Client() + "started.txt"));
  EXPECT_EQ(ListFolder(S.Client() + "Speller\\"), Sorted(Speller));
  Run.Answer(Done, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);

  ExpectClientStarted(S, Cwd);
  EXPECT_EQ(ListFolder(S.Setup()), std::vector<std::string>{"LngPack.exe"});
  EXPECT_EQ(ListFolder(S.Client()), Sorted({"Larkpost.LNG", "Larkpost.exe", "LngPack\\", "Speller\\", "started.txt"}));
  EXPECT_EQ(ListFolder(S.Client() + "Speller\\"), Sorted(Speller));
  ExpectFile(S.Client() + "Larkpost.LNG", Data["Larkpost.LNG"]);
  for (const std::string& Name : Speller) ExpectFile(S.Client() + "Speller\\" + Name, Data[Name]);
}

TEST_F(BlackBox, CancelAtTheConfirmationChangesNothing) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Interface = MemberData("Larkpost.LNG", 5000);
  WriteFileBytes(S.Pack(),
                 MakePack({{"Larkpost.LNG", Interface}, {"sscege.tlx", "g"}, {"sscege2.clx", "g2"}}));
  Installer Run(S.Installer(), "", S.Setup());
  const HWND Main = Run.MainWindow();
  Run.Toggle("&German");
  Run.Click("O&K");
  const Box Confirm = Run.NextBox();
  ExpectBox(Confirm, "Information", ConfirmText, {IDOK, IDCANCEL}, BoxIcon::Information);
  EXPECT_EQ(TextOf(Main), ExtractingCaption);
  Run.Answer(Confirm, IDCANCEL);

  EXPECT_EQ(TextSoon(Main, WindowCaption), WindowCaption);
  EXPECT_TRUE(IsWindowVisible(Main));
  EXPECT_TRUE(IsWindowEnabled(Main));
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
  EXPECT_TRUE(FileExists(S.Pack()));
  EXPECT_EQ(FindControl(Main, "Button", "&German").Check, BST_CHECKED);

  // OK works again, with the choices kept.
  Run.Click("O&K");
  ConfirmAndComplete(Run);
  ExpectClientStarted(S, S.Setup());
  ExpectFile(S.Client() + "Larkpost.LNG", Interface);
  ExpectFile(S.Client() + "Speller\\sscege.tlx", "g");
  ExpectFile(S.Client() + "Speller\\sscege2.clx", "g2");
  EXPECT_FALSE(FileExists(S.Pack()));
}

TEST_F(BlackBox, RunningClientIsWaitedFor) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", "interface"}}));

  ClientMutex Held;
  Installer Run(S.Installer(), "", S.Setup());
  Run.MainWindow();
  Run.Click("O&K");
  const Box Confirm = Run.NextBox();
  ExpectBox(Confirm, "Information", ConfirmText, {IDOK, IDCANCEL}, BoxIcon::Information);
  Run.Answer(Confirm, IDOK);
  // Each OK tests again while the client still runs.
  const Box Busy = Run.NextBox();
  ExpectBox(Busy, "Error", RunningText, {IDOK, IDCANCEL}, BoxIcon::Error);
  Run.Answer(Busy, IDOK);
  const Box Again = Run.NextBox();
  ExpectBox(Again, "Error", RunningText, {IDOK, IDCANCEL}, BoxIcon::Error);
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});

  EXPECT_EQ(Held.Release(), 0u);
  Run.Answer(Again, IDOK);
  const Box Done = Run.NextBox();
  ExpectBox(Done, "Information", CompleteText, {IDOK}, BoxIcon::Information);
  Run.Answer(Done, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
  ExpectClientStarted(S, S.Setup());
  ExpectFile(S.Client() + "Larkpost.LNG", "interface");
}

TEST_F(BlackBox, MissingMemberIsReportedAndTheRunEndsIncomplete) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string German = MemberData("sscege.tlx", 3000);
  const std::string Pack = MakePack({{"sscege.tlx", German}});
  WriteFileBytes(S.Pack(), Pack);
  Installer Run(S.Installer(), "", S.Setup());
  const HWND Main = Run.MainWindow();
  EXPECT_FALSE(FindControl(Main, "Button", Components()[0].Caption).Enabled);
  Run.Toggle("&German");
  Run.Click("O&K");
  const Box Confirm = Run.NextBox();
  ExpectBox(Confirm, "Information", ConfirmText, {IDOK, IDCANCEL}, BoxIcon::Information);
  Run.Answer(Confirm, IDOK);
  const Box Missing = Run.NextBox();
  ExpectBox(Missing, "Error", "Could not find file sscege2.clx in archive", {IDOK}, BoxIcon::Error);
  EXPECT_EQ(Missing.Owner, nullptr);
  EXPECT_TRUE(IsWindowEnabled(Main));
  // This box has no owner, so the window stays enabled; while the run goes on, it must still
  // take no order to close.
  if (FindControl(Main, "Button", "Cancel").Enabled) Run.Click("Cancel");
  Run.CloseBox();
  Run.Settle();
  EXPECT_TRUE(IsWindow(Main));
  Run.Answer(Missing, IDOK);
  ExpectIncompleteEnd(Run, Run.NextBox(), Main, S, Pack, S.Client());

  EXPECT_EQ(ListFolder(S.Client() + "Speller\\"), std::vector<std::string>{"sscege.tlx"});
  ExpectFile(S.Client() + "Speller\\sscege.tlx", German);
}

// A member that cannot come out of the pack: the others go in whole, the pack and the installer
// stay for another run, and that run installs the same again.
TEST_F(BlackBox, AMemberThatDidNotGoInKeepsThePackAndTheInstaller) {
  const std::string Lng = MemberData("Larkpost.LNG", 70000);
  const std::string German = MemberData("sscege.tlx", 3000), German2 = MemberData("sscege2.clx", 500);
  const std::string Whole =
      MakePack({{"Larkpost.LNG", Lng}, {"sscege.tlx", German}, {"sscege2.clx", German2}});
  const Stage Missing, CutShort;
  const struct {
    const char* What;
    const Stage& S;
    std::string Pack;
    std::string Error;
    std::vector<std::pair<std::string, std::string>> Written;  // below the client's folder, bytes
  } Cases[] = {
      {"a member of a ticked component missing",
       Missing,
       MakePack({{"Larkpost.LNG", Lng}, {"sscege2.clx", German2}}),
       "Could not find file sscege.tlx in archive",
       {{"Larkpost.LNG", Lng}, {"Speller\\sscege2.clx", German2}}},
      {"the last member cut short",
       CutShort,
       Whole.substr(0, Whole.size() - 1),
       "Error writing file " + CutShort.Client() + "Speller\\sscege2.clx",
       {{"Larkpost.LNG", Lng}, {"Speller\\sscege.tlx", German}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const Stage& S = C.S;
    Registry.SetExePath(S.ClientExe());
    WriteFileBytes(S.Pack(), C.Pack);
    for (const char* Attempt : {"first run", "second run over the kept pack"}) {
      SCOPED_TRACE(Attempt);
      for (const auto& [Name, Data] : C.Written) DeleteFileA((S.Client() + Name).c_str());
      DeleteFileA((S.Client() + "started.txt").c_str());
      Installer Run(S.Installer(), "", S.Setup());
      const HWND Main = Run.MainWindow();
      Run.Toggle("&German");
      Run.Click("O&K");
      Run.Answer(Run.NextBox(), IDOK);  // the confirmation
      const Box Failed = Run.NextBox();
      ExpectBox(Failed, "Error", C.Error, {IDOK}, BoxIcon::Error);
      EXPECT_EQ(Failed.Owner, nullptr);
      Run.Answer(Failed, IDOK);
      ExpectIncompleteEnd(Run, Run.NextBox(), Main, S, C.Pack, S.Client());
      for (const auto& [Name, Data] : C.Written) ExpectFile(S.Client() + Name, Data);
      EXPECT_EQ(ListFolder(S.Client() + "Speller\\").size(), 1u) << "the failed member leaves no file";
    }
  }
}

}  // namespace

namespace {

// What a re-install finds in place: an older version of each file.
std::string OldVersion(const std::string& Name) { return "the old " + Name + std::string("\r\n\0", 3); }

// A re-install from a pack whose interface member was cut short, as by an interrupted
// download: the interface is ticked by itself, its copy falls short, and the Larkpost.LNG that
// worked stays byte for byte; the good members replace theirs, and nothing else is left.
TEST_F(BlackBox, AReinstallFromACutPackKeepsTheOldInterface) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string German = MemberData("sscege.tlx", 3000), German2 = MemberData("sscege2.clx", 500);
  const std::string Whole = MakePack({{"sscege.tlx", German},
                                      {"sscege2.clx", German2},
                                      {"Larkpost.LNG", MemberData("Larkpost.LNG", 200000)}});
  const std::string Pack = Whole.substr(0, Whole.size() - 70000);
  WriteFileBytes(S.Pack(), Pack);
  S.MakeDir("Larkpost\\Speller");
  for (const char* Name : {"Larkpost.LNG", "Speller\\sscege.tlx", "Speller\\sscege2.clx"})
    WriteFileBytes(S.Client() + Name, OldVersion(Name));
  const std::vector<std::string> Setup = ListFolder(S.Setup());

  Installer Run(S.Installer(), "", S.Setup());
  const HWND Main = Run.MainWindow();
  EXPECT_EQ(FindControl(Main, "Button", Components()[0].Caption).Check, BST_CHECKED);
  Run.Toggle("&German");
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  const Box Failed = Run.NextBox();
  ExpectBox(Failed, "Error", "Error writing file " + S.Client() + "Larkpost.LNG", {IDOK}, BoxIcon::Error);
  Run.Answer(Failed, IDOK);
  ExpectIncompleteEnd(Run, Run.NextBox(), Main, S, Pack, S.Client());

  ExpectFile(S.Client() + "Larkpost.LNG", OldVersion("Larkpost.LNG"));
  ExpectFile(S.Client() + "Speller\\sscege.tlx", German);
  ExpectFile(S.Client() + "Speller\\sscege2.clx", German2);
  EXPECT_EQ(ListFolder(S.Client()), Sorted({"Larkpost.LNG", "Larkpost.exe", "LngPack\\", "Speller\\", "started.txt"}));
  EXPECT_EQ(ListFolder(S.Client() + "Speller\\"), Sorted({"sscege.tlx", "sscege2.clx"}));
  EXPECT_EQ(ListFolder(S.Setup()), Setup);
}

// The installer ended from outside (Task Manager, a shutdown) while it copies a large member:
// the old file stays whole, and the next run installs cleanly and leaves no extra file.
TEST_F(BlackBox, AKilledRunKeepsTheOldFileAndTheNextRunInstallsCleanly) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Lng = MemberData("Larkpost.LNG", 64 << 20);
  const std::string Pack = MakePack({{"Larkpost.LNG", Lng}});
  WriteFileBytes(S.Pack(), Pack);
  const std::string Old = OldVersion("Larkpost.LNG");
  const std::vector<std::string> Setup = ListFolder(S.Setup());
  // A slow disk or a busy machine may let the copy end before the kill lands: try again.
  bool Killed = false;
  for (int Attempt = 0; Attempt < 3 && !Killed; ++Attempt) {
    WriteFileBytes(S.Client() + "Larkpost.LNG", Old);
    const std::vector<std::string> Before = ListFolder(S.Client());
    Installer Run(S.Installer(), "", S.Setup());
    Run.MainWindow();
    Run.Click("O&K");
    Run.Answer(Run.NextBox(), IDOK);  // the confirmation
    // The copy has begun once a file appears beside the old one.
    const DWORD Start = GetTickCount();
    while (ListFolder(S.Client()) == Before && Run.Running() && GetTickCount() - Start < 30000) Sleep(1);
    Run.Kill();
    ASSERT_FALSE(Run.Running());
    ASSERT_TRUE(FileExists(S.Client() + "Larkpost.LNG"));
    const std::string Now = ReadFileBytes(S.Client() + "Larkpost.LNG");
    if (Now == Lng) continue;  // too late: the member was in place
    Killed = true;
    EXPECT_TRUE(Now == Old) << "the old Larkpost.LNG was changed by the killed run";
    EXPECT_EQ(ListFolder(S.Setup()), Setup) << "the pack stays for the next run";
  }
  ASSERT_TRUE(Killed) << "each run ended its copy before it could be killed";
  // An earlier killed run had to take a numbered name: the good run takes it back too.
  WriteFileBytes(S.Client() + "Larkpost.LNG.3.~LngPack", "left by an earlier killed run");

  Installer Run(S.Installer(), "", S.Setup());
  Run.MainWindow();
  Run.Click("O&K");
  ConfirmAndComplete(Run);
  ExpectClientStarted(S, S.Setup());
  ExpectFile(S.Client() + "Larkpost.LNG", Lng);
  EXPECT_EQ(ListFolder(S.Client()), Sorted({"Larkpost.LNG", "Larkpost.exe", "LngPack\\", "started.txt"}));
  EXPECT_EQ(ListFolder(S.Setup()), std::vector<std::string>{"LngPack.exe"});
}

// Whatever stands at the name of an installed file's new file, left by a killed run or planted by
// another program, the member goes in, as a plain file, and nothing outside the client's folder
// changes: no file written or removed through a link.
TEST_F(BlackBox, WhatStandsAtANewFilesNameNeitherBlocksTheMemberNorIsWrittenThrough) {
  const std::string Lng = MemberData("Larkpost.LNG", 70000);
  const std::string Pack = MakePack({{"Larkpost.LNG", Lng}});
  for (const Obstacle& O : Obstacles) {
    SCOPED_TRACE(O.What);
    Stage S;
    Registry.SetExePath(S.ClientExe());
    const std::string Outside = S.MakeDir("outside");
    MakeOutside(Outside);
    WriteFileBytes(S.Pack(), Pack);
    WriteFileBytes(S.Client() + "Larkpost.LNG", OldVersion("Larkpost.LNG"));
    const std::string At = S.Client() + "Larkpost.LNG.~LngPack";
    {
      Planted P;
      O.Plant(At, Outside, P);
      if (!P.Made()) GTEST_SKIP() << "this system makes no symbolic links";
      Installer Run(S.Installer(), "", S.Setup());
      Run.MainWindow();
      Run.Click("O&K");
      ConfirmAndComplete(Run);
      ExpectClientStarted(S, S.Setup());
      ExpectFile(S.Client() + "Larkpost.LNG", Lng);
      EXPECT_TRUE(IsPlainFile(S.Client() + "Larkpost.LNG"));
      ExpectOutsideUntouched(Outside);
      ExpectOnly(S.Client(), {"Larkpost.LNG", "Larkpost.exe", "LngPack\\", "started.txt"}, "Larkpost.LNG.~LngPack", O);
    }
    ClearObstacle(At);
    EXPECT_EQ(ListFolder(S.Client()), Sorted({"Larkpost.LNG", "Larkpost.exe", "LngPack\\", "started.txt"}));
  }
}

// Another program's ways of putting a new file at Path while the run holds the old one: true
// when the new file took its place.
bool RenameAndPut(const std::string& Path, const std::string& Bytes) {
  if (!MoveFileExA(Path.c_str(), (Path + ".old").c_str(), 0)) return false;
  WriteFileBytes(Path, Bytes);
  return true;
}
bool WriteOver(const std::string& Path, const std::string& Bytes) {
  const HANDLE File = CreateFileA(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  DWORD Done = 0;
  const bool Written = WriteFile(File, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Done, nullptr);
  CloseHandle(File);
  return Written && Done == Bytes.size();
}

// Another valid pack put at the pack's name while the window waits (a new download or unzip of
// the same name, a sync client): its first member is larger than the first pack's interface, so
// that the interface's old place in it holds bytes of neither pack's interface. The run holds the
// pack it listed, so nobody may replace it; what is installed is that pack's, and the pack
// removed is that one, never another.
TEST_F(BlackBox, APackReplacedUnderTheWindowIsNeverMixedWithAnother) {
  const std::string Interface = MemberData("Larkpost.LNG", 200000);
  const std::string Checked = MakePack({{"Larkpost.LNG", Interface}});
  const std::string Other =
      MakePack({{"filler.bin", std::string(300000, 'B')}, {"LARKPOST.LNG", MemberData("other", 5000)}});
  const struct {
    const char* What;
    bool (*Replace)(const std::string& Path, const std::string& Bytes);
  } Cases[] = {{"renamed aside and another put at its name", RenameAndPut},
               {"written over in place", WriteOver}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Stage S;
    Registry.SetExePath(S.ClientExe());
    WriteFileBytes(S.Pack(), Checked);
    Installer Run(S.Installer(), "", S.Setup());
    Run.MainWindow();
    const bool Replaced = C.Replace(S.Pack(), Other);
    EXPECT_FALSE(Replaced) << "the pack was replaced under the run";
    Run.Click("O&K");
    ConfirmAndComplete(Run);
    ExpectClientStarted(S, S.Setup());
    ExpectFile(S.Client() + "Larkpost.LNG", Interface);
    if (Replaced)
      EXPECT_TRUE(ReadFileBytes(S.Pack()) == Other) << "another pack than the one read was removed";
    else
      EXPECT_EQ(ListFolder(S.Setup()), std::vector<std::string>{"LngPack.exe"});
  }
}

}  // namespace
