// The real LngPack.exe in folders whose names the system's code page cannot spell (1252 here:
// no Cyrillic letters, no Ł) and in folders deeper than 260 characters.
#include <windows.h>

#include <shellapi.h>

#include <set>

#include "Driver.h"
#include "Fixture.h"
#include "common/Wide.h"

namespace {

// UTF-8 spelled out, so that the source's own encoding does not matter.
const std::string Downloads = "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8";  // Загрузки
const std::string Documents =
    "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B";  // Документы
const std::string Lukasz = "\xC5\x81ukasz";                                     // Łukasz

// Wine takes its code page from the Unix locale; these cases mean something only where the
// 8-bit calls would turn the names above into "?".
class WideBlackBox : public BlackBox {
protected:
  void SetUp() override { ASSERT_EQ(GetACP(), 1252u) << "these cases need the system code page 1252"; }
};

// Łukasz\Документы\ and then levels of 50 letters until the path below the stage's root alone
// is 300 characters long.
std::string DeepClientPath() {
  std::string Path = Lukasz + "\\" + Documents;
  for (char Letter = 'a'; Wide(Path).size() < 300; ++Letter) Path += "\\" + std::string(50, Letter);
  return Path;
}

// Whether this system starts the program Exe, deeper than MAX_PATH, by its short form, as the
// installer starts the client. Wine 8 does not always: CreateProcess looks up the long form of
// the program's path into a buffer of MAX_PATH characters and, when it does not fit, goes on
// with whatever that buffer held (in the 32-bit build, never the path). Windows takes the short
// form as it is. The record of a start made here goes again.
bool SystemStartsDeep(const Stage& S) {
  const std::wstring Exe = FsPath(S.ClientExe());
  std::wstring Short(GetShortPathNameW(Exe.c_str(), nullptr, 0), L'\0');
  Short.resize(GetShortPathNameW(Exe.c_str(), Short.data(), static_cast<DWORD>(Short.size())));
  if (Short.rfind(L"\\\\?\\", 0) == 0) Short.erase(0, 4);
  ShellExecuteW(nullptr, L"open", Short.c_str(), nullptr, L"", SW_SHOW);
  const bool Started = !Launches(S.Client(), 10000).empty();
  DeleteFileW(FsPath(S.Client() + "started.txt").c_str());
  return Started;
}

std::string EditText(HWND Main) {
  for (const Control& C : ControlsOf(Main))
    if (lstrcmpiA(C.Class.c_str(), "Edit") == 0) return C.Text;
  return "(no edit)";
}

void ExpectBox(const Box& B, const std::string& Caption, const std::string& Text) {
  EXPECT_EQ(B.Caption, Caption) << Describe(B);
  EXPECT_EQ(B.Text, Text) << Describe(B);
  EXPECT_EQ(B.Buttons, std::set<int>{IDOK}) << Describe(B);
}

TEST_F(WideBlackBox, InstallsFromACyrillicFolderIntoPolishCyrillicAndDeepFolders) {
  const std::string Interface = MemberData("Larkpost.LNG", 70000);
  const std::string German = MemberData("sscege.tlx", 3000), German2 = MemberData("sscege2.clx", 500);
  for (const std::string& ClientPath : {Lukasz + "\\" + Documents + "\\Larkpost", DeepClientPath()}) {
    SCOPED_TRACE(ClientPath);
    Stage S(Downloads, ClientPath);
    Registry.SetExePath(S.ClientExe());
    if (ClientPath != Lukasz + "\\" + Documents + "\\Larkpost" &&
        !SystemStartsDeep(S))
      GTEST_SKIP() << "this system starts no program at " << S.ClientExe();
    WriteFileBytes(S.Pack(),
                   MakePack({{"Larkpost.LNG", Interface}, {"sscege.tlx", German}, {"sscege2.clx", German2}}));

    Installer Run(S.Installer(), "", S.Setup());
    const HWND Main = Run.MainWindow();
    EXPECT_EQ(EditText(Main), S.Client());
    Run.Toggle("&German");
    Run.Click("O&K");
    const Box Confirm = Run.NextBox();
    EXPECT_EQ(Confirm.Text, ConfirmText) << Describe(Confirm);
    Run.Answer(Confirm, IDOK);
    const Box Done = Run.NextBox();
    ExpectBox(Done, "Information", CompleteText);
    Run.Answer(Done, IDOK);
    EXPECT_EQ(Run.Exit(), 0u);

    EXPECT_EQ(ListFolder(S.Setup()), std::vector<std::string>{"LngPack.exe"}) << "the pack is deleted";
    EXPECT_EQ(ReadFileBytes(S.Client() + "Larkpost.LNG"), Interface);
    EXPECT_EQ(ReadFileBytes(S.Client() + "Speller\\sscege.tlx"), German);
    EXPECT_EQ(ReadFileBytes(S.Client() + "Speller\\sscege2.clx"), German2);
    const std::vector<Launch> Starts = Launches(S.Client(), 10000);
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(ParamsOf(Starts[0].CommandLine), "DELETE \"***" + S.Installer() + "\"")
        << "command line: " << Starts[0].CommandLine;
  }
}

TEST_F(WideBlackBox, TheMissingPackIsNamedWithTheFoldersRealLetters) {
  Stage S(Downloads, Lukasz);
  Registry.SetExePath(S.ClientExe());
  Installer Run(S.Installer(), "", S.Setup());
  const Box B = Run.NextBox();
  ExpectBox(B, "Error", SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" + S.Setup() + "LNGPACK.PCK");
  EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
  Run.Answer(B, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
}

// The list's lines are bytes in the code page (é is 0xE9 in 1252); the folder they are relative
// to is not in it. The pack must be the one that the same list builds in a plain folder.
TEST_F(WideBlackBox, MakeInACyrillicFolderBuildsWhatItBuildsElsewhere) {
  Stage S;
  Registry.RemoveKey();
  const std::string List = "Larkpost.LNG\r\ncaf\xE9.tlx\r\nd\xE9j\xE0\\sscege2.clx\r\n";
  std::string Packs[2];
  for (int I = 0; I < 2; ++I) {
    const std::string Work = S.MakeDir(I == 0 ? "plain" : Downloads);
    S.MakeDir((I == 0 ? "plain" : Downloads) + "\\d\xC3\xA9j\xC3\xA0");
    WriteFileBytes(Work + "Larkpost.LNG", "interface");
    WriteFileBytes(Work + "caf\xC3\xA9.tlx", MemberData("cafe", 2000));
    WriteFileBytes(Work + "d\xC3\xA9j\xC3\xA0\\sscege2.clx", "clx");
    WriteFileBytes(Work + "LNGPACK.LST", List);
    Installer Run(S.Installer(), "/MAKE", Work);
    Run.MainWindow();
    Run.Click("Cancel");
    EXPECT_EQ(Run.Exit(), 0u);
    ASSERT_TRUE(FileExists(Work + "LNGPACK.PCK")) << Work;
    Packs[I] = ReadFileBytes(Work + "LNGPACK.PCK");
  }
  EXPECT_TRUE(Packs[1] == Packs[0]) << "the pack differs from the one built in a plain folder";
  const std::vector<Member> Want = {
      {"Larkpost.LNG", "interface"}, {"caf\xE9.tlx", MemberData("cafe", 2000)}, {"sscege2.clx", "clx"}};
  EXPECT_EQ(ParsePack(Packs[1]), Want);

  // A line that names no file is shown with its letters, the folder's with theirs.
  const std::string Work = S.Root() + Downloads + "\\";
  WriteFileBytes(Work + "LNGPACK.LST", "caf\xE9.tlx\r\nmissing-caf\xE9.tlx\r\n");
  Installer Run(S.Installer(), "/MAKE", Work);
  const Box B = Run.NextBox();
  ExpectBox(B, "Error", "Could not read file missing-caf\xC3\xA9.tlx");
  Run.Answer(B, IDOK);
  Run.MainWindow();
  Run.Click("Cancel");
  EXPECT_EQ(Run.Exit(), 0u);
}

}  // namespace
