// The unattended mode of the real LngPack.exe, as a deployment tool starts it: no window and no box
// at any moment, the outcome in the exit code, the story in the log, the client not started, the
// pack and the installer kept.
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "Driver.h"
#include "Fixture.h"
#include "common/Links.h"
#include "common/Unix.h"
#include "common/Wide.h"

namespace {

const std::string DamagedText =
    "The language pack in this file is damaged or incomplete.\r\rPlease download it again.";

std::vector<Member> PackOf(const std::vector<std::string>& Names) {
  std::vector<Member> Pack;
  for (const std::string& Name : Names) Pack.push_back({Name, MemberData(Name, 3000)});
  return Pack;
}

std::vector<Member> EveryMemberBut(const std::set<std::string>& Left) {
  std::vector<std::string> Names;
  for (const std::string& Name : AllMemberNames())
    if (!Left.count(Name)) Names.push_back(Name);
  return PackOf(Names);
}

// The lines of the log at Path without their times; each must have one and end with CR LF.
std::vector<std::string> LogLines(const std::string& Path) {
  static const std::regex Stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  )");
  const std::string Text = ReadFileBytes(Path);
  std::vector<std::string> Lines;
  for (size_t At = 0; At < Text.size();) {
    const size_t End = Text.find("\r\n", At);
    EXPECT_NE(End, std::string::npos) << "a line without its CR LF at the end of " << Path;
    if (End == std::string::npos) break;
    const std::string Line = Text.substr(At, End - At);
    EXPECT_TRUE(Line.size() > 25 && std::regex_match(Line.substr(0, 25), Stamp)) << "no time: " << Line;
    EXPECT_EQ(Line.find('\r'), std::string::npos) << Line;
    EXPECT_EQ(Line.find('\n'), std::string::npos) << Line;
    Lines.push_back(Line.size() > 25 ? Line.substr(25) : Line);
    At = End + 2;
  }
  return Lines;
}

// Each of Expected stands in Lines, in this order (other lines may come between).
void ExpectInOrder(const std::vector<std::string>& Lines, const std::vector<std::string>& Expected) {
  size_t At = 0;
  for (const std::string& Line : Expected) {
    while (At < Lines.size() && Lines[At] != Line) ++At;
    std::string All;
    for (const std::string& L : Lines) All += "\n  " + L;
    ASSERT_LT(At, Lines.size()) << "not in the log, or not in its place: " << Line << "\nthe log:" << All;
    ++At;
  }
}

// A box's text as the log gives it: a line for each of its lines.
std::vector<std::string> Lines(const std::string& BoxText) {
  std::vector<std::string> Out;
  std::string Line;
  for (char C : BoxText + "\r") {
    if (C != '\r') {
      Line += C;
    } else if (!Line.empty()) {
      Out.push_back(Line);
      Line.clear();
    }
  }
  return Out;
}

std::string Replaced(std::string S, const std::map<std::string, std::string>& Values) {
  for (const auto& [Key, Value] : Values)
    for (size_t At; (At = S.find(Key)) != std::string::npos;) S.replace(At, Key.size(), Value);
  return S;
}

std::string FailureLine(const std::string& Message, DWORD Code) {
  return Message + " (error " + std::to_string(Code) + ": " + SystemText(Code) + ")";
}

enum class From { Loose, Bundle, DamagedBundle };

struct Case {
  const char* What;
  std::vector<Member> Pack;  // empty: none
  From Kind;
  bool Registered;  // the registry value names the stand-in client
  std::string Params;  // {LOG}, {OTHER}: a further folder, named in a script of its own
  DWORD Code;
  std::vector<std::string> Written;  // what the target folder holds afterwards, the stand-in aside
  std::vector<std::string> Log;      // lines of the log, in order; {EXE}, {SETUP}, {TARGET}, {LOG}
  bool IntoOther = false;            // the target is {OTHER}, not the registry's folder
  bool ClientRuns = false;           // a holder of the client's mutex runs meanwhile
  std::string Blocked = "";          // a folder below the target that stands where a member goes
  std::string Garbage = "";          // bytes of no pack, written as LNGPACK.PCK
};

const std::string Head = "LngPack 1.0.0.0, unattended";
const std::string Complete = "Language installation complete";

std::vector<Case> Cases() {
  const std::vector<Member> Every = EveryMemberBut({});
  const std::string Registry = "folder: {TARGET} (from the registry)";
  const std::string Other = "folder: {TARGET} (from /DIR)";
  const std::string Loose = "pack: {SETUP}LNGPACK.PCK, {SIZE} bytes";
  const std::string Carried = "pack: {EXE}, {SIZE} bytes, carried in the installer, its check passed";
  const std::string Interface = "component: Multilingual interface";
  std::vector<std::string> NotInstalled = Lines(NotInstalledText);
  NotInstalled.push_back("exit code 1605: Larkpost is not installed, or /DIR names no folder");
  // Wine runs every process with an administrator's full token: no advice to get those rights.
  const std::vector<std::string> Incomplete = {
      "Language installation incomplete",
      "Some files could not be installed. The language pack was kept so that you can run this program again.",
      "exit code 1603: incomplete: some files could not be written (each one in the log)"};
  std::vector<std::string> Damaged = {"pack: carried in {EXE}, which fails its check"};
  for (const std::string& L : Lines(DamagedText)) Damaged.push_back(L);
  Damaged.push_back("exit code 1620: the pack is damaged, or holds none of the chosen components; nothing was written");
  const std::string BadLine = "exit code 1639: a bad command line, or a log that cannot be opened";
  const std::string NoneChosen = "the pack holds none of the chosen components";
  const std::string BadPack = "exit code 1620: the pack is damaged, or holds none of the chosen components; nothing was written";
  const std::string Done = "exit code 0: every chosen file is in place";

  const std::vector<Member> NoSwedish = EveryMemberBut({"sscesw.tlx", "sscesw2.clx", "Larkpost.LNG"});
  std::vector<std::string> AllSpellers;
  for (const Member& M : NoSwedish) AllSpellers.push_back("Speller\\" + M.Name);

  std::vector<Case> C = {
      {"the interface by default", Every, From::Loose, true, "/VERYSILENT /LOG={LOG}", 0, {"Larkpost.LNG"},
       {Head, "command line: \"{EXE}\" /VERYSILENT /LOG={LOG}", Registry, Loose, Interface,
        "written: {TARGET}Larkpost.LNG", Complete, Done}},
      {"components by name, other letter cases, dashes", Every, From::Loose, true,
       "-verysilent -Components=\"German, FRENCH\" -log={LOG} -suppressmsgboxes -NoRestart -sp-", 0,
       {"Speller\\sscefr.tlx", "Speller\\sscefr2.clx", "Speller\\sscege.tlx", "Speller\\sscege2.clx"},
       {Registry, "component: French", "component: German", "written: {TARGET}Speller\\sscefr.tlx",
        "written: {TARGET}Speller\\sscefr2.clx", "written: {TARGET}Speller\\sscege.tlx",
        "written: {TARGET}Speller\\sscege2.clx", Complete, Done}},
      {"all that the pack holds, in install order", NoSwedish, From::Loose, true,
       "/VerySilent /COMPONENTS=all /LOG={LOG}", 0, AllSpellers,
       {"component: British English", "component: Finnish", "component: Danish", "component: Brazilian",
        "component: Portuguese", "written: {TARGET}Speller\\ssceda2.clx", "written: {TARGET}Speller\\sscepo2.clx",
        Complete, Done}},
      {"/DIR without a registry value", Every, From::Loose, false, "/VERYSILENT \"/DIR={OTHER}\" /LOG={LOG}", 0,
       {"Larkpost.LNG"}, {Other, Loose, "written: {TARGET}Larkpost.LNG", Done}, true},
      {"/DIR before the registry value, without its backslash", Every, From::Loose, true,
       "/VERYSILENT /COMPONENTS=interface,danish /DIR=\"{OTHERBARE}\" /LOG={LOG}", 0,
       {"Larkpost.LNG", "Speller\\ssceda.tlx", "Speller\\ssceda2.clx"},
       {Other, Interface, "component: Danish", Done}, true},
      {"a bundle alone in its folder", PackOf({"Larkpost.LNG", "sscege.tlx", "sscege2.clx"}), From::Bundle, true,
       "/SILENT /COMPONENTS=all /LOG={LOG}", 0, {"Larkpost.LNG", "Speller\\sscege.tlx", "Speller\\sscege2.clx"},
       {Registry, Carried, Interface, "component: German", "written: {TARGET}Speller\\sscege2.clx", Complete, Done}},

      {"incomplete: a member the pack lacks", PackOf({"Larkpost.LNG", "sscege.tlx"}), From::Loose, true,
       "/VERYSILENT /COMPONENTS=german,interface /LOG={LOG}", 1603, {"Larkpost.LNG", "Speller\\sscege.tlx"},
       {"written: {TARGET}Larkpost.LNG", "written: {TARGET}Speller\\sscege.tlx",
        FailureLine("Could not find file sscege2.clx in archive", ERROR_FILE_NOT_FOUND), Incomplete[0],
        Incomplete[1], Incomplete[2]}},
      {"incomplete: a folder where a member goes", PackOf({"Larkpost.LNG", "sscege.tlx", "sscege2.clx"}),
       From::Loose, true, "/VERYSILENT /COMPONENTS=all /LOG={LOG}", 1603,
       {"Larkpost.LNG\\", "Speller\\sscege.tlx", "Speller\\sscege2.clx"},
       {FailureLine("Error writing file {TARGET}Larkpost.LNG", ERROR_ACCESS_DENIED),
        "written: {TARGET}Speller\\sscege.tlx", "written: {TARGET}Speller\\sscege2.clx", Incomplete[0],
        Incomplete[2]},
       false, false, "Larkpost.LNG"},
      {"Larkpost is running", Every, From::Loose, true, "/VERYSILENT /LOG={LOG}", 1618, {},
       {Loose, Interface, RunningText, "exit code 1618: Larkpost is running; nothing was written"}, false, true},
      {"not installed: no registry value", Every, From::Loose, false, "/VERYSILENT /LOG={LOG}", 1605, {},
       NotInstalled},
      {"not installed: /DIR names no folder", Every, From::Loose, true,
       "/VERYSILENT \"/DIR={OTHER}missing\" /LOG={LOG}", 1605, {},
       {"folder: {OTHER}missing\\ (from /DIR) is no folder", NotInstalled.back()}, true},
      {"no pack", {}, From::Loose, true, "/VERYSILENT /LOG={LOG}", 1619, {},
       {Registry, SystemText(ERROR_FILE_NOT_FOUND),
        FailureLine("{SETUP}LNGPACK.PCK", ERROR_FILE_NOT_FOUND), "exit code 1619: no pack, or it cannot be read"}},
      {"a pack of no member", {}, From::Loose, true, "/VERYSILENT /LOG={LOG}", 1620, {},
       {"pack: {SETUP}LNGPACK.PCK, 700 bytes", "the pack holds no member", BadPack}, false, false, "",
       std::string(700, 'x')},
      {"a damaged bundle", PackOf({"Larkpost.LNG", "sscege.tlx", "sscege2.clx"}), From::DamagedBundle, true,
       "/VERYSILENT /COMPONENTS=all /LOG={LOG}", 1620, {}, Damaged},
      {"a named component the pack lacks", EveryMemberBut({"sscesw.tlx", "sscesw2.clx"}), From::Loose, true,
       "/VERYSILENT /COMPONENTS=interface,Swedish /LOG={LOG}", 1620, {},
       {"component swedish (Swedish) is not in the pack", BadPack}},
      {"by default, a pack without the interface", EveryMemberBut({"Larkpost.LNG"}), From::Loose, true,
       "/VERYSILENT /LOG={LOG}", 1620, {}, {Loose, NoneChosen, BadPack}},
      {"an unknown switch", Every, From::Loose, true, "/VERYSILENT /Quiet /LOG={LOG}", 1639, {},
       {"bad command line: unknown switch /Quiet", BadLine}},
      {"an unknown component", Every, From::Loose, true, "/VERYSILENT /LOG={LOG} /COMPONENTS=german,klingon", 1639,
       {}, {"bad command line: unknown component klingon", BadLine}},
      {"a switch without its value", Every, From::Loose, true, "/VERYSILENT /DIR /LOG={LOG}", 1639, {},
       {"bad command line: no value: /DIR", BadLine}},
      {"a component list of no name", Every, From::Loose, true, "/VERYSILENT /LOG={LOG} \"/COMPONENTS= , \"", 1639,
       {}, {"bad command line: no component named: /COMPONENTS= , ", BadLine}},
      {"the mode twice", Every, From::Loose, true, "/VERYSILENT /LOG={LOG} /SILENT", 1639, {},
       {"bad command line: unknown switch /SILENT", BadLine}},
      // Nobody may be there to answer the help's box.
      {"help after the mode", Every, From::Loose, true, "/VERYSILENT /HELP /LOG={LOG}", 1639, {},
       {"bad command line: help only as the first parameter: /HELP", BadLine}},
      {"the question mark after the mode", Every, From::Loose, true, "-silent /LOG={LOG} -?", 1639, {},
       {"bad command line: help only as the first parameter: -?", BadLine}},
      {"a log that cannot be opened", Every, From::Loose, true, "/VERYSILENT \"/LOG={OTHER}missing\\install.log\"",
       1639, {}, {}},
  };
  return C;
}

class Unattended : public BlackBox {};

TEST_F(Unattended, ExitCodesLogsAndWrites) {
  for (const Case& C : Cases()) {
    SCOPED_TRACE(C.What);
    Stage S("setup", "Larkpost");
    const std::string OtherDir = S.MakeDir("Ünïcode Łódź");
    const std::string LogPath = S.Root() + "install.log";
    const std::string Target = C.IntoOther ? OtherDir : S.Client();
    if (C.Registered)
      Registry.SetExePath(S.ClientExe());
    else
      Registry.RemoveKey();
    std::string Exe = S.Installer();
    if (C.Kind == From::Loose) {
      if (!C.Pack.empty() || !C.Garbage.empty())
        WriteFileBytes(S.Pack(), C.Garbage.empty() ? MakePack(C.Pack) : C.Garbage);
    } else {
      Exe = MakeBundle(S, C.Pack);
      if (C.Kind == From::DamagedBundle) {
        std::string Bytes = ReadFileBytes(Exe);
        Bytes[Bytes.size() - 100] ^= 0x10;  // inside the last member's data
        WriteFileBytes(Exe, Bytes);
      }
    }
    if (!C.Blocked.empty()) S.MakeDir((C.IntoOther ? "Ünïcode Łódź\\" : "Larkpost\\") + C.Blocked);
    const std::string Setup = Exe.substr(0, Exe.find_last_of('\\') + 1);
    const std::map<std::string, std::string> Values = {
        {"{LOG}", LogPath},     {"{OTHERBARE}", OtherDir.substr(0, OtherDir.size() - 1)},
        {"{OTHER}", OtherDir},  {"{EXE}", Exe},
        {"{SETUP}", Setup},     {"{TARGET}", Target},
        {"{SIZE}", std::to_string(C.Pack.empty() ? 0 : ReadFileBytes(C.Kind == From::Loose ? S.Pack() : Exe).size())},
    };
    const std::map<std::string, std::string> SetupBefore = Contents(Setup);

    std::unique_ptr<ClientMutex> Held;
    if (C.ClientRuns) Held = std::make_unique<ClientMutex>();
    DWORD Code = 0;
    {
      Installer Run(Exe, Replaced(C.Params, Values), Setup);
      Code = Run.ExitUnseen();  // fails on any window or box that shows on the way
    }
    if (Held) Held->Release();
    EXPECT_EQ(Code, C.Code);

    // What the target holds: the members written, each whole, and nothing else.
    std::map<std::string, std::string> Expected;
    if (Target == S.Client()) Expected["Larkpost.exe"] = ReadFileBytes(S.ClientExe());
    for (const std::string& Path : C.Written) {
      const size_t Slash = Path.find_last_of('\\');
      if (Slash != std::string::npos) Expected[Path.substr(0, Slash + 1)];
      for (const Member& M : C.Pack)
        if (M.Name == Path.substr(Slash + 1)) Expected[Path] = M.Data;
    }
    std::map<std::string, std::string> Got = Contents(Target);
    const std::vector<std::string> Recorded = TakeRecordFolder(Got);
    EXPECT_TRUE(Got == Expected) << ListFolder(Target).size() << " names in " << Target;
    // Beside them, once any went in, the record and the uninstaller (what they hold: RecordTest).
    EXPECT_EQ(Recorded, C.Written.empty() ? std::vector<std::string>{} : RecordFolderNames);
    if (Target != S.Client()) {
      EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
    } else {
      EXPECT_TRUE(ListFolder(OtherDir).empty());
    }
    // Nothing of the window's hand-over: the client is not started, pack and installer stay.
    EXPECT_TRUE(Launches(S.Client(), 300).empty()) << "the client was started";
    EXPECT_TRUE(Contents(Setup) == SetupBefore) << "the installer's folder changed";

    if (C.Log.empty()) {
      EXPECT_FALSE(FileExists(LogPath)) << "a log was written";
      continue;
    }
    std::vector<std::string> Expect;
    for (const std::string& L : C.Log) Expect.push_back(Replaced(L, Values));
    ExpectInOrder(LogLines(LogPath), Expect);
  }
}

// A registry value the window's start-up cannot use is no Larkpost here either: 1605, nothing written.
TEST_F(Unattended, ARegistryValueOfAnotherTypeIsNotInstalled) {
  Stage S;
  Registry.SetValue(REG_DWORD, std::string("\x01\0\0\0", 4));
  WriteFileBytes(S.Pack(), MakePack(EveryMemberBut({})));
  const std::string Log = S.Root() + "deploy.log";
  Installer Run(S.Installer(), "/VERYSILENT /COMPONENTS=all /LOG=" + Log, S.Setup());
  EXPECT_EQ(Run.ExitUnseen(), 1605u);
  ExpectInOrder(LogLines(Log), {"the registry value \"EXE path\": Invalid data type for 'EXE path'",
                                "exit code 1605: Larkpost is not installed, or /DIR names no folder"});
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
}

// The mode is chosen by the first parameter alone; after another one the window runs.
TEST_F(Unattended, OnlyTheFirstParameterSelectsIt) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack(EveryMemberBut({})));
  Installer Run(S.Installer(), "/X /VERYSILENT", S.Setup());
  const HWND Main = Run.MainWindow();
  EXPECT_EQ(TextOf(Main), WindowCaption);
  Run.Click("Cancel");
  EXPECT_EQ(Run.Exit(), 0u);
}

// /LOG alone: a new file in the temporary folder, named by date and time, never one that is there.
TEST_F(Unattended, NewLogNeverOverwritesOne) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack(EveryMemberBut({})));
  char Temp[MAX_PATH];
  const std::string TempDir = LongPath(std::string(Temp, GetTempPathA(MAX_PATH, Temp)));
  const auto Logs = [&] {
    std::set<std::string> Found;
    for (const std::string& Name : ListFolder(TempDir))
      if (Name.rfind("LngPack ", 0) == 0 && Name.size() > 4 && Name.substr(Name.size() - 4) == ".log") Found.insert(Name);
    return Found;
  };
  // Every name the next seconds could give is taken already, by a file that must stay as it is.
  std::set<std::string> Planted;
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  FILETIME Time;
  SystemTimeToFileTime(&Now, &Time);
  for (int Second = 0; Second < 4; ++Second) {
    ULARGE_INTEGER T{{Time.dwLowDateTime, Time.dwHighDateTime}};
    T.QuadPart += Second * 10000000ULL;
    const FILETIME Later{T.LowPart, T.HighPart};
    SYSTEMTIME L;
    FileTimeToSystemTime(&Later, &L);
    char Name[64];
    wsprintfA(Name, "LngPack %04d-%02d-%02d %02d.%02d.%02d.log", L.wYear, L.wMonth, L.wDay, L.wHour, L.wMinute,
              L.wSecond);
    if (!FileExists(TempDir + Name)) {
      WriteFileBytes(TempDir + Name, "planted\r\n");
      Planted.insert(Name);
    }
  }
  const std::set<std::string> Before = Logs();
  for (const char* Params : {"/VERYSILENT /LOG", "-silent -log"}) {
    Installer Run(S.Installer(), Params, S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 0u);
  }
  std::vector<std::string> Made;
  for (const std::string& Name : Logs())
    if (!Before.count(Name)) Made.push_back(Name);
  ASSERT_EQ(Made.size(), 2u) << "one new log per run";
  for (const std::string& Name : Made) {
    EXPECT_TRUE(std::regex_match(Name, std::regex(R"(LngPack \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d( \(\d+\))?\.log)"))) << Name;
    ExpectInOrder(LogLines(TempDir + Name), {Head, Complete, "exit code 0: every chosen file is in place"});
    DeleteFileA((TempDir + Name).c_str());
  }
  for (const std::string& Name : Planted) {
    EXPECT_EQ(ReadFileBytes(TempDir + Name), "planted\r\n") << Name;
    DeleteFileA((TempDir + Name).c_str());
  }
}

// /LOG=FILE appends, and keeps what the file held.
TEST_F(Unattended, NamedLogIsAppendedTo) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack(EveryMemberBut({})));
  const std::string Log = S.Root() + "deploy.log";
  WriteFileBytes(Log, "2026-12-31 23:59:59.999  an earlier line\r\n");
  for (const char* Mode : {"/VERYSILENT", "/SILENT"}) {
    Installer Run(S.Installer(), std::string(Mode) + " /LOG=\"" + Log + "\"", S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 0u);
  }
  const std::vector<std::string> Lines = LogLines(Log);
  EXPECT_EQ(Lines.front(), "an earlier line");
  ExpectInOrder(Lines, {"an earlier line", Head, "command line: \"" + S.Installer() + "\" /VERYSILENT /LOG=\"" + Log + "\"",
                        "exit code 0: every chosen file is in place", Head,
                        "command line: \"" + S.Installer() + "\" /SILENT /LOG=\"" + Log + "\"",
                        "exit code 0: every chosen file is in place"});
}

// A named log is often in a folder that others may write (C:\Windows\Temp under SYSTEM): a link
// or a second name planted at its name is refused, and the file it leads to is not written.
TEST_F(Unattended, NamedLogThroughALinkIsRefused) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack(EveryMemberBut({})));
  const std::string Victim = S.Root() + "victim.txt", Log = S.Root() + "deploy.log";
  const std::string Kept = "not the log's\r\n";
  for (const bool Symbolic : {true, false}) {
    SCOPED_TRACE(Symbolic ? "a symbolic link" : "a second name");
    WriteFileBytes(Victim, Kept);
    std::unique_ptr<PlantedLink> Link;
    if (Symbolic) {
      Link = std::make_unique<PlantedLink>(Log, Victim);
      if (!*Link) continue;  // this system makes no symbolic link
    } else {
      ASSERT_TRUE(CreateHardLinkA(Log.c_str(), Victim.c_str(), nullptr));
    }
    Installer Run(S.Installer(), "/VERYSILENT \"/LOG=" + Log + "\"", S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 1639u);
    EXPECT_EQ(ReadFileBytes(Victim), Kept);
    EXPECT_FALSE(FileExists(S.Client() + "Larkpost.LNG")) << "installed though its log was refused";
    Link.reset();
    DeleteFileA(Log.c_str());
  }
}

// An elevated run (under Wine, every run) writes its log only where the path says: a folder on
// the way that is a link is refused, and nothing is made where it leads. The user's own run, with
// a limited token, may follow it.
TEST_F(Unattended, AnElevatedRunsLogGoesThroughNoFolderLink) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack(EveryMemberBut({})));
  const std::string Elsewhere = S.MakeDir("elsewhere");
  PlantedLink Link(S.Root() + "logs", Elsewhere.substr(0, Elsewhere.size() - 1));
  if (!Link) GTEST_SKIP() << "this system makes no symbolic link";
  const std::string Params = "/VERYSILENT \"/LOG=" + S.Root() + "logs\\lp.log\"";
  {
    Installer Run(S.Installer(), Params, S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 1639u);
  }
  EXPECT_TRUE(ListFolder(Elsewhere).empty()) << "a log was made through the link";
  EXPECT_FALSE(FileExists(S.Client() + "Larkpost.LNG")) << "installed though its log was refused";
  {
    Installer Run(S.Installer(), Params, S.Setup(), Token::Limited);
    EXPECT_EQ(Run.ExitUnseen(), 0u);
  }
  EXPECT_EQ(ListFolder(Elsewhere), std::vector<std::string>{"lp.log"});
}

// /HELP and /? as the first parameter show the switches and the exit codes in one box, and do
// nothing else.
TEST_F(Unattended, HelpShowsOneBox) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack(EveryMemberBut({})));
  for (const char* Params : {"/HELP", "/?", "-Help /LOG=x"}) {
    SCOPED_TRACE(Params);
    Installer Run(S.Installer(), Params, S.Setup());
    const Box B = Run.NextBox();
    for (const char* Word : {"/VERYSILENT", "/SILENT", "/COMPONENTS=LIST", "/DIR=FOLDER", "/LOG[=FILE]",
                             "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-", "/HELP", "/?", "interface", "brazilian",
                             "danish"})
      EXPECT_NE(B.Text.find(Word), std::string::npos) << Word << " not in " << Describe(B);
    for (const char* Code : {"0\t", "1603\t", "1618\t", "1605\t", "1619\t", "1620\t", "740\t", "1602\t", "1639\t"})
      EXPECT_NE(B.Text.find(std::string("\n") + Code), std::string::npos) << Code << " not in " << Describe(B);
    EXPECT_EQ(B.Buttons, std::set<int>{IDOK});
    Run.Answer(B, IDOK);
    EXPECT_EQ(Run.ExitUnseen(), 0u);
    EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
    EXPECT_FALSE(FileExists(S.Setup() + "x"));
  }
}

// A limited installer (as Windows starts an administrator's programs) facing a client folder that
// no process may write. /VERYSILENT asks for no rights: 740, no worker, nothing written. /SILENT
// starts one worker through the shell, quiet, with the folder, the rows and the log; Wine starts it
// without elevating, so it meets the same folder: each member's failure goes into the same log,
// no box shows, and its code is the run's.
TEST_F(Unattended, AFolderThatNeedsRights) {
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Pack(), MakePack(EveryMemberBut({})));
  const std::string Log = S.Root() + "deploy.log";
  LockedFolder Locked(S.Client());
  if (!Locked) GTEST_SKIP() << Locked.Why();
  const std::string Needs = "folder: " + S.Client() + " needs administrator rights";
  const std::string Starting = "starting the installer with administrator rights";

  {
    Installer Run(S.Installer(), "/VERYSILENT /COMPONENTS=interface,german /LOG=" + Log, S.Setup(), Token::Limited);
    WorkerWatch Workers(Run.Id());
    EXPECT_EQ(Run.ExitUnseen(), 740u);
    EXPECT_TRUE(Workers.Seen().empty()) << "a worker was started";
  }
  std::vector<std::string> Lines = LogLines(Log);
  ExpectInOrder(Lines, {"component: German", Needs,
                        "exit code 740: the folder needs administrator rights; nothing was written"});
  EXPECT_EQ(std::count(Lines.begin(), Lines.end(), Starting), 0);

  DeleteFileA(Log.c_str());
  {
    Installer Run(S.Installer(), "/SILENT /COMPONENTS=interface,german /LOG=" + Log, S.Setup(), Token::Limited);
    WorkerWatch Workers(Run.Id());
    EXPECT_EQ(Run.ExitUnseen(), 1603u);
    const ProcessEntry Worker = Workers.First();
    EXPECT_EQ(Workers.Seen().size(), 1u);
    // The log goes as this process's channel, never by its name.
    const std::string Params = ParamsOf(Worker.CommandLine), Given = "/WORKER \"" + S.Client() + "\" 0,4 /QUIET /PIPE=";
    EXPECT_EQ(Params.substr(0, Given.size()), Given) << Worker.CommandLine;
    EXPECT_TRUE(std::regex_match(Params.substr(std::min(Given.size(), Params.size())),
                                 std::regex("[0-9a-f]{32}\\.[0-9a-f]{32}")))
        << Worker.CommandLine;
    EXPECT_FALSE(Workers.WindowShown()) << "the worker showed a window";
  }
  EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"}) << "nothing was written";
  Lines = LogLines(Log);
  for (const std::string& Line : Lines) EXPECT_EQ(Line.find("/PIPE="), std::string::npos) << "the secret in the log";
  ExpectInOrder(Lines, {Head, Needs, Starting, "LngPack 1.0.0.0, worker",
                        "worker: folder " + S.Client(),
                        FailureLine("Error writing file " + S.Client() + "Larkpost.LNG", ERROR_ACCESS_DENIED),
                        FailureLine("Error writing file " + S.Client() + "Speller\\sscege.tlx", ERROR_PATH_NOT_FOUND),
                        "Language installation incomplete",
                        "exit code 1603: incomplete: some files could not be written (each one in the log)",
                        "the installer with administrator rights ended with 1603",
                        "exit code 1603: incomplete: some files could not be written (each one in the log)"});
  Locked.Lift();
  EXPECT_TRUE(Launches(S.Client(), 300).empty()) << "the client was started";
  EXPECT_TRUE(FileExists(S.Pack()));
}

}  // namespace
