// What the runs leave for an uninstall: the record in the client's folder, the files they
// replaced kept beside it, the uninstaller, and the Uninstall entry that Windows' own list,
// winget and deployment tools read. The entry is read back from the registry and through Wine's
// own Add/Remove Programs ("uninstaller --list"), a real client of it.
#include <cstdio>
#include <cstring>

#include "Driver.h"
#include "Fixture.h"
#include "common/Wide.h"

namespace {

std::string Kib(size_t Bytes) { return "dword " + std::to_string((Bytes + 1023) / 1024); }

// The window's run with what it ticks at start and Toggles, confirmed and complete.
void InstallByWindow(const std::string& Exe, const std::string& Cwd, std::vector<std::string> Toggles = {}) {
  Installer Run(Exe, "", Cwd);
  Run.MainWindow();
  for (const std::string& Box : Toggles) Run.Toggle(Box);
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  const Box Done = Run.NextBox();
  ASSERT_EQ(Done.Text, CompleteText) << Describe(Done);
  Run.Answer(Done, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
}

std::string SystemFolder() {
  wchar_t Path[MAX_PATH];
  GetSystemDirectoryW(Path, MAX_PATH);
  return Utf8(Path) + "\\";
}

// What Wine's Add/Remove Programs lists, one "KEY|||NAME" a line.
std::string ListedPrograms(const std::string& Scratch) {
  const std::string Out = Scratch + "programs.txt";
  Process List(SystemFolder() + "cmd.exe", "/c uninstaller.exe --list > \"" + Out + "\"", Scratch);
  List.WaitExit(30000);
  return ReadFileBytes(Out);
}

class Record : public BlackBox {};

// Two window runs of two packs: the interface over the client's own file, then a newer interface
// and German. The record grows; the client's own Larkpost.LNG stays kept, byte for byte, as the
// first run found it; the entry says what is in place.
TEST_F(Record, TwoRunsAddToOneRecordAndKeepTheFirstPreviousFile) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Original = "the client's own interface" + std::string("\r\n\0\xff", 4);
  WriteFileBytes(S.Client() + "Larkpost.LNG", Original);
  const std::string Lng = MemberData("Larkpost.LNG", 70000), German = MemberData("sscege.tlx", 3000),
                    German2 = MemberData("sscege2.clx", 500), Newer = MemberData("Larkpost.LNG", 90000) + "v2";
  WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", Lng}, {"sscege.tlx", German}}));
  const std::string Program = ReadFileBytes(S.Installer());

  InstallByWindow(S.Installer(), S.Setup());
  const std::string Folder = S.Client() + "LngPack\\";
  EXPECT_EQ(ListFolder(Folder), Sorted({"Larkpost.LNG.kept", "LngPack.exe", "LngPack.rec"}));
  EXPECT_EQ(ReadFileBytes(Folder + "LngPack.rec"), "LngPack record 1\nmachine 0\ncomponent interface\n"
                                                   "file Larkpost.LNG " + RecordSums(Lng) + " Larkpost.LNG.kept\n" +
                                                   RecordStamps(S.Client(), {"Larkpost.LNG"}) + "end\n");
  EXPECT_TRUE(ReadFileBytes(Folder + "Larkpost.LNG.kept") == Original);
  EXPECT_TRUE(ReadFileBytes(Folder + "LngPack.exe") == Program) << "the uninstaller is the program itself";
  EXPECT_TRUE(ReadFileBytes(S.Client() + "Larkpost.LNG") == Lng);

  const std::string Uninstaller = Folder + "LngPack.exe";
  const struct {
    const char* Name;
    std::string Value;
  } Values[] = {
      {"DisplayName", "Larkpost Language Pack"},
      {"DisplayVersion", LNGPACK_TEST_VERSION},
      {"Publisher", "Velbrin"},
      {"InstallLocation", S.Client()},
      {"EstimatedSize", Kib(Lng.size())},
      {"UninstallString", "\"" + Uninstaller + "\" /UNINSTALL"},
      {"QuietUninstallString", "\"" + Uninstaller + "\" /UNINSTALL /VERYSILENT"},
      {"DisplayIcon", Uninstaller},
      {"NoModify", "dword 1"},
      {"NoRepair", "dword 1"},
      {"Comments", "Multilingual interface"},
  };
  for (const auto& V : Values) EXPECT_EQ(UninstallEntryValue(HKEY_CURRENT_USER, V.Name), V.Value) << V.Name;
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  char Today[9];
  std::snprintf(Today, sizeof Today, "%04u%02u%02u", Now.wYear, Now.wMonth, Now.wDay);
  EXPECT_EQ(UninstallEntryValue(HKEY_CURRENT_USER, "InstallDate"), Today);
  EXPECT_EQ(UninstallEntryValue(HKEY_LOCAL_MACHINE, "DisplayName"), "") << "a user's run writes the user's entry alone";
  const std::string Listed = ListedPrograms(S.Root());
  EXPECT_NE(Listed.find("Velbrin.LarkpostLanguagePack|||Larkpost Language Pack"), std::string::npos) << Listed;

  // Another pack, from another folder: a newer interface and German, into a Speller\ the run makes.
  const std::string Setup2 = S.MakeDir("setup2");
  CopyBeside(S.Installer(), Setup2 + "LngPack.exe");
  WriteFileBytes(Setup2 + "LNGPACK.PCK",
                 MakePack({{"Larkpost.LNG", Newer}, {"sscege.tlx", German}, {"sscege2.clx", German2}}));
  InstallByWindow(Setup2 + "LngPack.exe", Setup2, {"&German"});
  EXPECT_EQ(ReadFileBytes(Folder + "LngPack.rec"),
            "LngPack record 1\nmachine 0\ncomponent interface\ncomponent german\nfolder Speller\\\n"
            "file Larkpost.LNG " + RecordSums(Newer) + " Larkpost.LNG.kept\n"
            "file Speller\\sscege.tlx " + RecordSums(German) + " -\n"
            "file Speller\\sscege2.clx " + RecordSums(German2) + " -\n" +
                RecordStamps(S.Client(), {"Larkpost.LNG", "Speller\\sscege.tlx", "Speller\\sscege2.clx"}) + "end\n");
  EXPECT_TRUE(ReadFileBytes(Folder + "Larkpost.LNG.kept") == Original) << "the first previous version stays";
  EXPECT_EQ(ListFolder(Folder), Sorted({"Larkpost.LNG.kept", "LngPack.exe", "LngPack.rec"}));
  EXPECT_EQ(UninstallEntryValue(HKEY_CURRENT_USER, "Comments"), "Multilingual interface, German");
  EXPECT_EQ(UninstallEntryValue(HKEY_CURRENT_USER, "EstimatedSize"), Kib(Newer.size() + German.size() + German2.size()));
}

// A bundle's uninstaller is the program without the pack it carries.
TEST_F(Record, ABundlesUninstallerIsTheBareProgram) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  const std::string Bare = ReadFileBytes(S.Installer());
  const std::string Bundle = MakeBundle(S, {{"Larkpost.LNG", MemberData("Larkpost.LNG", 5000)}});
  ASSERT_NE(ReadFileBytes(Bundle), Bare);
  InstallByWindow(Bundle, S.Setup());
  EXPECT_TRUE(ReadFileBytes(S.Client() + "LngPack\\LngPack.exe") == Bare);
}

// A run that writes nothing leaves no record and no entry.
TEST_F(Record, NothingWrittenNothingRecorded) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack({{"sscege.tlx", "de"}}));
  CreateDirectoryW(FsPath(S.Client() + "Speller").c_str(), nullptr);
  CreateDirectoryW(FsPath(S.Client() + "Speller\\sscege.tlx").c_str(), nullptr);  // a folder in its way
  Installer Run(S.Installer(), "/VERYSILENT /COMPONENTS=german", S.Setup());
  EXPECT_EQ(Run.ExitUnseen(), 1603u);
  EXPECT_EQ(ListFolder(S.Client()), Sorted({"Larkpost.exe", "Speller\\"}));
  EXPECT_EQ(UninstallEntryValue(HKEY_CURRENT_USER, "DisplayName"), "");
  EXPECT_EQ(UninstallEntryValue(HKEY_LOCAL_MACHINE, "DisplayName"), "");
}

// An elevated unattended run given its folder is a machine-wide deployment: its entry is HKLM's
// (the 64-bit view, whichever exe), and says so in the record; without /DIR it is the user's.
TEST_F(Record, AnElevatedRunGivenItsFolderEntersTheMachine) {
  for (const bool Dir : {true, false}) {
    SCOPED_TRACE(Dir ? "/DIR" : "the registry's folder");
    RemoveUninstallEntries();
    Stage S;
    Registry.SetExePath(S.ClientExe());
    WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", "interface"}}));
    Installer Run(S.Installer(), Dir ? "/VERYSILENT \"/DIR=" + S.Client() + "\"" : "/VERYSILENT", S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 0u);
    EXPECT_EQ(UninstallEntryValue(Dir ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, "DisplayName"), "Larkpost Language Pack");
    EXPECT_EQ(UninstallEntryValue(Dir ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, "DisplayName"), "");
    EXPECT_EQ(ReadFileBytes(S.Client() + "LngPack\\LngPack.rec"),
              std::string("LngPack record 1\nmachine ") + (Dir ? "1" : "0") + "\ncomponent interface\n" +
                  "file Larkpost.LNG " + RecordSums("interface") + " -\n" +
                  RecordStamps(S.Client(), {"Larkpost.LNG"}) + "end\n");
  }
}

}  // namespace
