// The uninstaller, LngPack.exe /UNINSTALL in the record's folder of a client's folder, over
// folders that an install left: the record made by the record's own writer, the files it names
// put in place by the test, each file they replaced kept where the record says. An uninstall
// gives the folder back byte for byte as it was before, or leaves what it must and says so.
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "Driver.h"
#include "Fixture.h"
#include "common/Links.h"
#include "common/Unix.h"
#include "common/Wide.h"
#include "pack/Crc32.h"
#include "pack/Record.h"

namespace {

const std::string UninstalledText = "Larkpost Language Pack has been removed";
const std::string IncompleteHead =
    "Larkpost Language Pack could not be removed completely\r\rThese files were left as they are:";
const std::string ChangedSince = "changed since it was installed";
const std::string ConfirmHead =
    "You are about to remove Larkpost Language Pack\r\rPlease make sure that Larkpost is not currently running\r\r"
    "These components will be removed:";
const std::string Proceed = "\r\rPress OK if you wish to proceed";
const std::string RunningText =
    "Larkpost is currently running. Please quit the running copy to remove the language pack.";

using Files = std::map<std::string, std::string>;

const std::string Lng = MemberData("Larkpost.LNG", 70000);
const std::string OriginalLng = MemberData("the client's own Larkpost.LNG", 50000);
const std::string German = MemberData("sscege.tlx", 3000), German2 = MemberData("sscege2.clx", 500);
const Files InterfaceAndGerman = {
    {"Larkpost.LNG", Lng}, {"Speller\\sscege.tlx", German}, {"Speller\\sscege2.clx", German2}};

// A client's folder as the runs of an install leave it.
struct Installed {
  Stage S;
  Files Before;    // the folder before the install
  TRecord Record;
  std::string Dir() const { return S.Client(); }
  std::string Own() const { return S.Client() + RecordFolder; }
  std::string Uninstaller() const { return Own() + UninstallerFileName; }
  std::string RecordFile() const { return Own() + RecordFileName; }

  // Existing (path below the client's folder: bytes) put there first; then one run of Put.
  Installed(const Files& Existing, const Files& Put, const std::vector<std::string>& Keys) {
    for (const auto& [Path, Bytes] : Existing) Place(Path, Bytes);
    Before = Contents(Dir());
    CreateDirectoryW(FsPath(Own()).c_str(), nullptr);
    Run(Put, Keys);
    CopyBeside(S.Installer(), Uninstaller());
  }
  void Place(const std::string& Path, const std::string& Bytes) {
    const size_t Slash = Path.find_last_of('\\');
    if (Slash != std::string::npos) CreateDirectoryW(FsPath(Dir() + Path.substr(0, Slash)).c_str(), nullptr);
    WriteFileBytes(Dir() + Path, Bytes);
  }
  // One run: what it replaces is kept, unless an earlier run put it there.
  void Run(const Files& Put, const std::vector<std::string>& Keys) {
    for (const std::string& Key : Keys) Record.Components.push_back(Key);
    for (const auto& [Path, Bytes] : Put) {
      const size_t Slash = Path.find_last_of('\\');
      const std::string Folder = Slash == std::string::npos ? "" : Path.substr(0, Slash + 1);
      if (!Folder.empty() && !FileExists(Dir() + Folder) &&
          std::find(Record.Folders.begin(), Record.Folders.end(), Folder) == Record.Folders.end())
        Record.Folders.push_back(Folder);
      auto Known = std::find_if(Record.Files.begin(), Record.Files.end(),
                                [&](const TRecordedFile& F) { return F.Path == Path; });
      std::string Kept;
      if (Known != Record.Files.end()) {
        Kept = Known->Kept;
        Record.Files.erase(Known);
      } else if (FileExists(Dir() + Path)) {
        Kept = KeptFileName(Path);
        EXPECT_TRUE(MoveFileW(FsPath(Dir() + Path).c_str(), FsPath(Own() + Kept).c_str()));
      }
      Place(Path, Bytes);
      // Stamped as an install stamps what it put in place: the uninstall need not read it.
      const auto [Written, Changed] = FileStamp(Dir() + Path);
      Record.Files.push_back(
          {Path, static_cast<int64_t>(Bytes.size()), Crc32(0, Bytes.data(), Bytes.size()), Kept, -1, 0, Written, Changed});
    }
    WriteFileBytes(RecordFile(), FormatRecord(Record));
  }
  // The uninstaller started with Params (after /UNINSTALL), its exit code once it ends unseen.
  DWORD Unattended(const std::string& Params = "/VERYSILENT", Token T = Token::Full, std::string Cwd = "") {
    Installer Run(Uninstaller(), "/UNINSTALL " + Params, Cwd.empty() ? S.Root() : Cwd, T);
    return Run.ExitUnseen();
  }
};

// A client that runs while this lives.
class RunningClient {
public:
  RunningClient()
      : Stop_(CreateEventA(nullptr, TRUE, FALSE, Name_.c_str())),
        Holder_(ProgramDir() + "mutex-holder.exe", Name_ + " 30000", "") {
    const DWORD Start = GetTickCount();
    HANDLE Seen = nullptr;
    while (!(Seen = OpenMutexA(SYNCHRONIZE, FALSE, "Larkpost")) && GetTickCount() - Start < 10000) Sleep(10);
    EXPECT_NE(Seen, nullptr) << "the mutex holder did not create the mutex";
    if (Seen) CloseHandle(Seen);
  }
  ~RunningClient() {
    SetEvent(Stop_);
    Holder_.WaitExit(10000);
    CloseHandle(Stop_);
  }

private:
  std::string Name_ = "lngpack-uninstall-stop-" + std::to_string(GetCurrentProcessId());
  HANDLE Stop_;
  Process Holder_;
};

std::string TempPath() {
  wchar_t Path[MAX_PATH + 1];
  const DWORD Length = GetTempPathW(MAX_PATH + 1, Path);
  return Utf8(std::wstring(Path, Length));
}

const char EntryKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velbrin.LarkpostLanguagePack";

// A value of the user's Uninstall entry; none when there is no entry or no such value.
std::optional<std::string> EntryValue(const std::string& Name) {
  wchar_t Value[4096];
  DWORD Size = sizeof Value;
  if (RegGetValueW(HKEY_CURRENT_USER, Wide(EntryKey).c_str(), Wide(Name).c_str(), RRF_RT_REG_SZ, nullptr, Value,
                   &Size) != ERROR_SUCCESS)
    return std::nullopt;
  return Utf8(Value);
}

// An entry of the user's that names Dir, as an install leaves it.
void WriteEntry(const std::string& Dir) {
  const std::wstring Value = Wide(Dir);
  RegSetKeyValueW(HKEY_CURRENT_USER, Wide(EntryKey).c_str(), L"InstallLocation", REG_SZ, Value.c_str(),
                  static_cast<DWORD>((Value.size() + 1) * sizeof(wchar_t)));
}

// The user's entry, gone again with the case.
struct EntryGuard {
  EntryGuard() { RegDeleteKeyW(HKEY_CURRENT_USER, Wide(EntryKey).c_str()); }
  ~EntryGuard() { RegDeleteKeyW(HKEY_CURRENT_USER, Wide(EntryKey).c_str()); }
};

std::string LogOf(const std::string& Path) { return FileExists(Path) ? ReadFileBytes(Path) : ""; }

class Uninstall : public BlackBox {};

// What an uninstall does to the interface and German of InterfaceAndGerman, step by step.
void GiveBackInterface(Installed& I) {
  MoveFileExW(FsPath(I.Own() + KeptFileName("Larkpost.LNG")).c_str(), FsPath(I.Dir() + "Larkpost.LNG").c_str(),
              MOVEFILE_REPLACE_EXISTING);
}
void GiveBackAll(Installed& I) {
  GiveBackInterface(I);
  for (const char* F : {"Speller\\sscege.tlx", "Speller\\sscege2.clx"}) DeleteFileW(FsPath(I.Dir() + F).c_str());
  RemoveDirectoryW(FsPath(I.Dir() + "Speller").c_str());
}

// Every state that an install, or an uninstall cut off at any step, leaves: another uninstall
// gives the folder back as it was before the install, the record's folder gone.
TEST_F(Uninstall, GivesTheFolderBackFromEveryStateItMayFind) {
  const Files Client = {{"Larkpost.LNG", OriginalLng}};
  const struct {
    const char* What;
    Files Existing;
    std::function<void(Installed&)> CutOff;  // what an uninstall cut off has done already
    DWORD Code;
  } Cases[] = {
      {"the client's own Larkpost.LNG kept, Speller\\ made by the run", Client, nullptr, 0},
      {"no Larkpost.LNG before", {}, nullptr, 0},
      {"a Speller\\ of the user's, with a dictionary the run replaced",
       {{"Larkpost.LNG", OriginalLng}, {"Speller\\sscege.tlx", "the user's own"}, {"Speller\\user.dic", "words"}},
       nullptr, 0},
      {"cut off after Larkpost.LNG went back", Client, GiveBackInterface, 0},
      {"cut off after a dictionary went", Client,
       [](Installed& I) { DeleteFileW(FsPath(I.Dir() + "Speller\\sscege.tlx").c_str()); }, 0},
      {"cut off after every file, before the record went", Client, GiveBackAll, 0},
      {"cut off after the record went, the entry still there", Client,
       [](Installed& I) {
         GiveBackAll(I);
         DeleteFileW(FsPath(I.RecordFile()).c_str());
         WriteEntry(I.Dir());
       },
       1605},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EntryGuard Entry;
    Installed I(C.Existing, InterfaceAndGerman, {"interface", "german"});
    if (C.CutOff) C.CutOff(I);
    const std::string Log = I.S.Root() + "uninstall.log";
    EXPECT_EQ(I.Unattended("/VERYSILENT \"/LOG=" + Log + "\""), C.Code) << LogOf(Log);
    EXPECT_TRUE(Contents(I.Dir()) == I.Before) << LogOf(Log);
    EXPECT_FALSE(EntryValue("InstallLocation"));
    if (C.Code == 0) {
      EXPECT_NE(LogOf(Log).find("  " + UninstalledText + "\r\n"), std::string::npos) << LogOf(Log);
      EXPECT_NE(LogOf(Log).find("  exit code 0: removed, and each replaced file given back\r\n"), std::string::npos);
    }
  }
}

// Two runs, the second writing the interface again and adding a language: the folder as before the
// first, the client's own Larkpost.LNG back, not the first run's.
TEST_F(Uninstall, TwoRunsThenOneUninstall) {
  Installed I({{"Larkpost.LNG", OriginalLng}}, {{"Larkpost.LNG", "the first run's"}}, {"interface"});
  I.Run(InterfaceAndGerman, {"german"});
  EXPECT_EQ(I.Unattended(), 0u);
  EXPECT_TRUE(Contents(I.Dir()) == I.Before);
}

// The running uninstaller leaves the client's folder for the temporary folder, the one thing of
// the program that stays there; the next start of the program removes it.
TEST_F(Uninstall, OnlyTheRunningUninstallerStaysAndOnlyUntilTheNextStart) {
  const auto Removed = [] {
    std::vector<std::string> Found;
    for (const std::string& Name : ListFolder(LongPath(TempPath())))
      if (Name.rfind("LngPack-removed-", 0) == 0) Found.push_back(Name);
    return Found;
  };
  Sleep(100);  // what earlier cases left, let go by their ended processes, goes first
  Installer(ProgramDir() + "LngPack.exe", "/UNINSTALL /VERYSILENT", "").ExitUnseen();
  ASSERT_TRUE(Removed().empty());
  Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
  const std::string Uninstaller = ReadFileBytes(I.Uninstaller());
  // Started in its own folder, as a list of programs may start it: that folder goes too.
  EXPECT_EQ(I.Unattended("/VERYSILENT", Token::Full, I.Own()), 0u);
  EXPECT_TRUE(Contents(I.Dir()) == I.Before);
  const std::vector<std::string> Left = Removed();
  ASSERT_EQ(Left.size(), 1u);
  EXPECT_TRUE(ReadFileBytes(LongPath(TempPath()) + Left[0]) == Uninstaller);
  Installer Next(I.S.Installer(), "/UNINSTALL /VERYSILENT", I.S.Setup());
  EXPECT_EQ(Next.ExitUnseen(), 1605u);
  EXPECT_TRUE(Removed().empty());
}

// What the uninstall must leave as it is, and says so; and what it refuses outright.
TEST_F(Uninstall, LeavesWhatIsNotItsOwn) {
  {
    SCOPED_TRACE("a dictionary changed since: it stays, its folder with it; the rest goes");
    Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
    WriteFileBytes(I.Dir() + "Speller\\sscege.tlx", "the user's additions");
    const std::string Log = I.S.Root() + "uninstall.log";
    EXPECT_EQ(I.Unattended("/SILENT /LOG=\"" + Log + "\""), 0u);
    Files Expected = I.Before;
    Expected["Speller\\"];
    Expected["Speller\\sscege.tlx"] = "the user's additions";
    EXPECT_TRUE(Contents(I.Dir()) == Expected) << LogOf(Log);
    EXPECT_NE(LogOf(Log).find("  " + I.Dir() + "Speller\\sscege.tlx: " + ChangedSince + "\r\n"), std::string::npos)
        << LogOf(Log);
  }
  {
    // What the install stamped is not taken for the file's bytes: only a file whose stamp is
    // untouched is spared the read, and no time set back hides a write.
    SCOPED_TRACE("a dictionary rewritten in place, same size, its write time set back: it stays");
    Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
    const std::string Path = I.Dir() + "Speller\\sscege.tlx";
    std::string Edited = ReadFileBytes(Path);
    ASSERT_FALSE(Edited.empty());
    Edited[0] ^= 1;
    const HANDLE File = CreateFileW(FsPath(Path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    FILETIME Written;
    DWORD Done = 0;
    ASSERT_TRUE(GetFileTime(File, nullptr, nullptr, &Written));
    Sleep(20);  // a write time of its own, whatever the clock's grain
    ASSERT_TRUE(WriteFile(File, Edited.data(), static_cast<DWORD>(Edited.size()), &Done, nullptr));
    ASSERT_TRUE(SetFileTime(File, nullptr, nullptr, &Written));
    CloseHandle(File);
    EXPECT_EQ(I.Unattended(), 0u);
    Files Expected = I.Before;
    Expected["Speller\\"];
    Expected["Speller\\sscege.tlx"] = Edited;
    EXPECT_TRUE(Contents(I.Dir()) == Expected);
  }
  {
    SCOPED_TRACE("a dictionary of the user's in Speller\\: the folder stays for it");
    Installed I({}, InterfaceAndGerman, {"interface", "german"});
    WriteFileBytes(I.Dir() + "Speller\\user.dic", "words");
    EXPECT_EQ(I.Unattended(), 0u);
    Files Expected = I.Before;
    Expected["Speller\\"];
    Expected["Speller\\user.dic"] = "words";
    EXPECT_TRUE(Contents(I.Dir()) == Expected);
  }
  {
    SCOPED_TRACE("the client runs: 1618, nothing changed");
    Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
    const Files Now = Contents(I.Dir());
    RunningClient Client;
    EXPECT_EQ(I.Unattended(), 1618u);
    EXPECT_TRUE(Contents(I.Dir()) == Now);
  }
  const std::string Outside = "outside.txt";
  const struct {
    const char* What;
    std::function<void(Installed&)> Spoil;
    DWORD Code;
  } Refused[] = {
      {"a record cut short", [](Installed& I) {
         std::string R = ReadFileBytes(I.RecordFile());
         WriteFileBytes(I.RecordFile(), R.substr(0, R.size() - 4));
       }, 1603},
      {"a record that names a file outside the folder", [&](Installed& I) {
         std::string R = ReadFileBytes(I.RecordFile());
         const std::string Line = "file Larkpost.LNG ";
         R.replace(R.find(Line), Line.size(), "file ..\\" + Outside + " ");
         WriteFileBytes(I.RecordFile(), R);
       }, 1603},
      {"a record that names its kept file outside", [&](Installed& I) {
         std::string R = ReadFileBytes(I.RecordFile());
         const std::string Kept = KeptFileName("Larkpost.LNG");
         R.replace(R.find(Kept), Kept.size(), "..\\..\\" + Outside);
         WriteFileBytes(I.RecordFile(), R);
       }, 1603},
  };
  for (const auto& C : Refused) {
    SCOPED_TRACE(C.What);
    Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
    // The very bytes of an installed file, where a hostile record would lead.
    WriteFileBytes(I.S.Root() + Outside, Lng);
    C.Spoil(I);
    const Files Now = Contents(I.Dir());
    EXPECT_EQ(I.Unattended(), C.Code);
    EXPECT_TRUE(Contents(I.Dir()) == Now) << "nothing removed";
    EXPECT_TRUE(ReadFileBytes(I.S.Root() + Outside) == Lng);
  }
  {
    SCOPED_TRACE("no record, nor an entry for the folder: 1605, nothing touched");
    EntryGuard Entry;
    Installed I({{"Larkpost.LNG", OriginalLng}}, {}, {});
    DeleteFileW(FsPath(I.RecordFile()).c_str());
    WriteEntry(I.S.Root() + "Elsewhere\\");
    const Files Now = Contents(I.Dir());
    EXPECT_EQ(I.Unattended(), 1605u);
    EXPECT_TRUE(Contents(I.Dir()) == Now);
    EXPECT_EQ(EntryValue("InstallLocation"), I.S.Root() + "Elsewhere\\") << "another folder's entry stays";
  }
  {
    SCOPED_TRACE("not run from a record's folder: 1605, nothing touched");
    Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface"});
    const Files Now = Contents(I.Dir());
    Installer Run(I.S.Installer(), "/UNINSTALL /VERYSILENT", I.S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), 1605u);
    EXPECT_TRUE(Contents(I.Dir()) == Now);
  }
}

// Speller\ replaced since by a link to a folder outside that holds the very bytes installed: the
// uninstall touches nothing there.
TEST_F(Uninstall, FollowsNoLinkOutOfTheFolder) {
  Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
  const std::string Elsewhere = I.S.MakeDir("Elsewhere");
  for (const char* F : {"sscege.tlx", "sscege2.clx"}) {
    MoveFileW(FsPath(I.Dir() + "Speller\\" + F).c_str(), FsPath(Elsewhere + F).c_str());
  }
  RemoveDirectoryW(FsPath(I.Dir() + "Speller").c_str());
  const Files Outside = Contents(Elsewhere);
  {
    PlantedLink Link(I.Dir() + "Speller", Elsewhere.substr(0, Elsewhere.size() - 1));
    if (!Link) GTEST_SKIP() << "no links here";
    EXPECT_EQ(I.Unattended(), 0u);
    EXPECT_TRUE(Contents(Elsewhere) == Outside);
  }
  EXPECT_TRUE(ReadFileBytes(I.Dir() + "Larkpost.LNG") == OriginalLng);
  EXPECT_FALSE(FileExists(I.Own()));
}

// The window's door, as Settings starts it: no window, one confirmation naming the components by
// their captions, the running client's retry box, one end box.
TEST_F(Uninstall, TheWindowsDoorConfirmsAndEndsWithOneBox) {
  {
    SCOPED_TRACE("cancelled: nothing changed");
    Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
    const Files Now = Contents(I.Dir());
    Installer Run(I.Uninstaller(), "/uninstall", I.S.Root());
    const Box Confirm = Run.NextBox();
    EXPECT_EQ(Confirm.Text, ConfirmHead + "\rInstall Multilingual Interface\rGerman" + Proceed) << Describe(Confirm);
    EXPECT_EQ(Confirm.Buttons, (std::set<int>{IDOK, IDCANCEL}));
    EXPECT_EQ(Confirm.Icon, BoxIcon::Information);
    Run.Answer(Confirm, IDCANCEL);
    EXPECT_EQ(Run.Exit(), 1602u);
    EXPECT_TRUE(Contents(I.Dir()) == Now);
  }
  {
    SCOPED_TRACE("confirmed, with the client running at first");
    Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
    auto Client = std::make_unique<RunningClient>();
    Installer Run(I.Uninstaller(), "-UNINSTALL", I.S.Root());
    Run.Answer(Run.NextBox(), IDOK);
    const Box Busy = Run.NextBox();
    EXPECT_EQ(Busy.Text, RunningText) << Describe(Busy);
    EXPECT_EQ(Busy.Buttons, (std::set<int>{IDOK, IDCANCEL}));
    Client.reset();
    Run.Answer(Busy, IDOK);
    const Box End = Run.NextBox();
    EXPECT_EQ(End.Text, UninstalledText) << Describe(End);
    EXPECT_EQ(End.Icon, BoxIcon::Information);
    Run.Answer(End, IDOK);
    EXPECT_EQ(Run.Exit(), 0u);
    EXPECT_TRUE(Contents(I.Dir()) == I.Before);
  }
  {
    SCOPED_TRACE("a file that could not go is named with its reason");
    Installed I({}, InterfaceAndGerman, {"interface", "german"});
    // Held open without sharing, as a scanner or the client's spell checker may hold it.
    const HANDLE Held = CreateFileW(FsPath(I.Dir() + "Speller\\sscege.tlx").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Held, INVALID_HANDLE_VALUE);
    Installer Run(I.Uninstaller(), "/UNINSTALL", I.S.Root());
    Run.Answer(Run.NextBox(), IDOK);
    const Box End = Run.NextBox();
    EXPECT_EQ(End.Text, IncompleteHead + "\r" + I.Dir() + "Speller\\sscege.tlx: error 32: " + SystemText(32))
        << Describe(End);
    EXPECT_EQ(End.Icon, BoxIcon::Error);
    Run.Answer(End, IDOK);
    EXPECT_EQ(Run.Exit(), 1603u);
    CloseHandle(Held);
    // What was left is what the record still names: another uninstall finishes.
    EXPECT_FALSE(FileExists(I.Dir() + "Larkpost.LNG"));
    EXPECT_TRUE(FileExists(I.Uninstaller()));
    EXPECT_EQ(I.Unattended(), 0u);
    EXPECT_TRUE(Contents(I.Dir()) == I.Before);
  }
}

// A limited user's folder that refuses it: one worker, through the shell, with the folder and the
// mode word; it reads the record there and removes; /VERYSILENT gives up with 740.
TEST_F(Uninstall, ALimitedUserRemovesThroughOneWorker) {
  {
    SCOPED_TRACE("/VERYSILENT: 740, nothing changed");
    Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
    const Files Now = Contents(I.Dir());
    LockedFolder Locked(I.Dir());
    if (!Locked) GTEST_SKIP() << Locked.Why();
    EXPECT_EQ(I.Unattended("/VERYSILENT", Token::Limited), 740u);
    Locked.Lift();
    EXPECT_TRUE(Contents(I.Dir()) == Now);
  }
  Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
  LockedFolder Locked(I.Dir());
  if (!Locked) GTEST_SKIP() << Locked.Why();
  const std::string Log = I.S.Root() + "uninstall.log";
  Installer Run(I.Uninstaller(), "/UNINSTALL /SILENT \"/LOG=" + Log + "\"", I.S.Root(), Token::Limited);
  // The folder takes changes once the worker runs, as an elevated one may.
  WorkerWatch Watch(Run.Id(), [&Locked] { Locked.Lift(); });
  const ProcessEntry W = Watch.First();
  // Its lines reach the log through this process's channel.
  EXPECT_EQ(ParamsOf(W.CommandLine).rfind("/WORKER \"" + I.Dir() + "\" /UNINSTALL /QUIET /PIPE=", 0), 0u)
      << W.CommandLine;
  EXPECT_EQ(Run.ExitUnseen(), 0u) << LogOf(Log);
  EXPECT_EQ(Watch.Seen().size(), 1u);
  EXPECT_TRUE(Contents(I.Dir()) == I.Before) << LogOf(Log);
}

// The worker's removal, started by hand: the record of the folder it is given and nothing else,
// the mode word in the place of the rows.
TEST_F(Uninstall, TheWorkerTakesTheRecordOfItsFolderAlone) {
  Installed I({{"Larkpost.LNG", OriginalLng}}, InterfaceAndGerman, {"interface", "german"});
  const std::string Other = I.S.MakeDir("Other");
  const Files Now = Contents(I.Dir());
  const std::string Worker = "/WORKER \"" + I.Dir() + "\" ";
  const struct {
    const char* What;
    std::string Params;
    DWORD Code;
  } Refused[] = {
      {"rows after the mode word", Worker + "/UNINSTALL 0", 1639},
      {"the mode word among rows", Worker + "/UNINSTALL,0", 1639},
      {"the mode word twice", Worker + "/UNINSTALL /UNINSTALL", 1639},
      {"a folder without a record", "/WORKER \"" + Other + "\" /UNINSTALL /QUIET", 1605},
  };
  for (const auto& C : Refused) {
    SCOPED_TRACE(C.What);
    Installer Run(I.S.Installer(), C.Params, I.S.Setup());
    EXPECT_EQ(Run.ExitUnseen(), C.Code);
    EXPECT_TRUE(Contents(I.Dir()) == Now);
  }
  Installer Run(I.S.Installer(), Worker + "/uninstall /QUIET", I.S.Setup());
  EXPECT_EQ(Run.ExitUnseen(), 0u);
  EXPECT_TRUE(Contents(I.Dir()) == I.Before);
  EXPECT_TRUE(ListFolder(Other).empty());
}

// Killed at any moment, then run again: every file as installed or as before, never lost, and
// the second run finishes.
TEST_F(Uninstall, KilledAndRunAgainFinishes) {
  const std::string Big = MemberData("sscebr.tlx", 24 << 20);
  for (const DWORD After : {30u, 80u, 150u, 300u}) {
    SCOPED_TRACE("killed after " + std::to_string(After) + " ms");
    Installed I({{"Larkpost.LNG", OriginalLng}, {"Speller\\sscebr.tlx", "the user's British"}},
                {{"Larkpost.LNG", Lng}, {"Speller\\sscebr.tlx", Big}, {"Speller\\sscebr12.clx", Big},
                 {"Speller\\sscege.tlx", German}},
                {"interface", "british", "german"});
    EntryGuard Entry;
    WriteEntry(I.Dir());  // as the install leaves it: an uninstall cut off after its record went finishes by it
    {
      Installer Run(I.Uninstaller(), "/UNINSTALL /VERYSILENT", I.S.Root());
      Sleep(After);
      Run.Kill();
    }
    // Each file whole: as the install put it, or as before it.
    for (const auto& [Path, Bytes] : std::vector<std::pair<std::string, std::string>>{
             {"Larkpost.LNG", OriginalLng}, {"Speller\\sscebr.tlx", "the user's British"}}) {
      const std::string Now = ReadFileBytes(I.Dir() + Path);
      EXPECT_TRUE(Now == Bytes || Now == (Path == "Larkpost.LNG" ? Lng : Big)) << Path;
    }
    Sleep(100);  // the killed image is let go
    if (FileExists(I.Uninstaller())) EXPECT_EQ(I.Unattended(), FileExists(I.RecordFile()) ? 0u : 1605u);
    EXPECT_TRUE(Contents(I.Dir()) == I.Before);
    EXPECT_FALSE(EntryValue("InstallLocation"));
  }
}

// A command line as the entry gives it, started as a program starts it: the quoted program, then
// its parameters. Returns its exit code once it ends unseen.
DWORD RunCommandLine(const std::string& Line, const std::string& Cwd) {
  const size_t End = Line.find('"', 1);
  EXPECT_TRUE(Line[0] == '"' && End != std::string::npos) << Line;
  Installer Run(Line.substr(1, End - 1), ParamsOf(Line), Cwd);
  return Run.ExitUnseen();
}

// Real installs by the program, then the uninstall by the entry they leave: the folder as it was
// before the first, the entry gone.
TEST_F(Uninstall, TheEntrysQuietUninstallStringGivesBackTheFolderOfRealInstalls) {
  const std::vector<Member> First = {{"Larkpost.LNG", Lng}, {"sscefr.tlx", MemberData("sscefr.tlx", 900)},
                                     {"sscefr2.clx", MemberData("sscefr2.clx", 400)}};
  const std::vector<Member> Second = {{"Larkpost.LNG", MemberData("a newer Larkpost.LNG", 80000)},
                                      {"sscege.tlx", German}, {"sscege2.clx", German2}};
  const struct {
    const char* What;
    struct {
      std::vector<Member> Pack;
      std::string Components;
      bool Machine;  // a machine-wide deployment: given its folder by /DIR
    } Runs[2];
  } Cases[] = {
      {"one install", {{First, "interface,french", false}}},
      {"the interface, then German and the interface again from another pack",
       {{First, "interface", false}, {Second, "german,interface", false}}},
      // Each run writes its own hive's entry: the uninstall takes both away.
      {"a machine-wide deployment, then the user's own run",
       {{First, "interface,french", true}, {Second, "german", false}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    EntryGuard Entry;
    NoUninstallEntry Machine;
    Stage S;
    Registry.SetExePath(S.ClientExe());
    WriteFileBytes(S.Client() + "Larkpost.LNG", OriginalLng);
    const Files Before = Contents(S.Client());
    for (const auto& R : C.Runs) {
      if (R.Pack.empty()) continue;
      WriteFileBytes(S.Pack(), MakePack(R.Pack));
      Installer Run(S.Installer(),
                    "/VERYSILENT /COMPONENTS=" + R.Components + (R.Machine ? " \"/DIR=" + S.Client() + "\"" : ""),
                    S.Setup());
      ASSERT_EQ(Run.ExitUnseen(), 0u);
    }
    ASSERT_TRUE(FileExists(S.Client() + "Speller\\"));
    const std::optional<std::string> Quiet = EntryValue("QuietUninstallString");
    ASSERT_TRUE(Quiet);
    EXPECT_EQ(*Quiet, "\"" + S.Client() + "LngPack\\LngPack.exe\" /UNINSTALL /VERYSILENT");
    EXPECT_EQ(RunCommandLine(*Quiet, S.Root()), 0u);
    EXPECT_TRUE(Contents(S.Client()) == Before);
    EXPECT_FALSE(EntryValue("DisplayName")) << "the entry is gone";
    EXPECT_EQ(UninstallEntryValue(HKEY_LOCAL_MACHINE, "DisplayName"), "") << "the machine's too";
  }
}

// Wine's own Add/Remove Programs lists the entry and runs its UninstallString: the window's door.
TEST_F(Uninstall, WinesAddRemoveProgramsRunsIt) {
  EntryGuard Entry;
  Stage S;
  Registry.SetExePath(S.ClientExe());
  WriteFileBytes(S.Client() + "Larkpost.LNG", OriginalLng);
  const Files Before = Contents(S.Client());
  WriteFileBytes(S.Pack(), MakePack({{"Larkpost.LNG", Lng}}));
  {
    Installer Run(S.Installer(), "/VERYSILENT", S.Setup());
    ASSERT_EQ(Run.ExitUnseen(), 0u);
  }
  // The system's own, as `wine uninstaller` starts it: from a 32-bit driver on a 64-bit system,
  // the 64-bit one behind Sysnative.
  wchar_t Windows[MAX_PATH];
  GetWindowsDirectoryW(Windows, MAX_PATH);
  BOOL Wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &Wow64);
  const std::string Tool = Utf8(Windows) + (Wow64 ? "\\Sysnative" : "\\System32") + "\\uninstaller.exe";
  if (!FileExists(Tool)) GTEST_SKIP() << "no " << Tool;
  Process Remove(Tool, "--remove Velbrin.LarkpostLanguagePack", S.Root());
  // The uninstaller it starts, found among its children.
  DWORD Started = 0;
  for (const DWORD Start = GetTickCount(); !Started && GetTickCount() - Start < 15000; Sleep(20))
    for (const ProcessEntry& Child : ChildrenOf(Remove.Id()))
      if (Child.Exe == "LngPack.exe") Started = Child.Id;
  ASSERT_NE(Started, 0u) << "Wine's uninstaller started no LngPack.exe";
  Installer Run(Started);
  const Box Confirm = Run.NextBox();
  EXPECT_EQ(Confirm.Text, ConfirmHead + "\rInstall Multilingual Interface" + Proceed) << Describe(Confirm);
  Run.Answer(Confirm, IDOK);
  const Box End = Run.NextBox();
  EXPECT_EQ(End.Text, UninstalledText) << Describe(End);
  Run.Answer(End, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
  Remove.WaitExit(15000);
  EXPECT_TRUE(Contents(S.Client()) == Before);
  EXPECT_FALSE(EntryValue("DisplayName"));
}

}  // namespace
