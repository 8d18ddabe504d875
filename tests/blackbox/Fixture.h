#pragma once
// What the black-box cases share: packs written and read by the test itself, the component
// table as the window must show it, the folders of one case, the registry value, and the
// record of the stand-in mail client.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/CommandLine.h"
#include "common/LarkpostKey.h"
#include "common/Pack.h"
#include "common/TempDir.h"

// The program's fixed texts, as the user must see them.
inline const std::string WindowCaption = "Larkpost International Pack Intstallation";
inline const std::string NotInstalledText =
    "Larkpost is not correctly installed\ror an old Larkpost version is used.\rPlease install Larkpost "
    "again and then\rrun this program once more";
inline const std::string ConfirmText =
    "You are about to install Larkpost Language Pack\r\rPlease make sure that Larkpost is not currently "
    "running\rAfter the installation is finished, Larkpost will be launched\r\rPress OK if you wish to "
    "proceed";
inline const std::string RunningText =
    "Larkpost is currently running. Please quit the running copy to continue installation.";
inline const std::string CompleteText = "Language installation complete";
// The incomplete box as a run with administrator rights shows it (every run under Wine but those
// started with a limited token); a run without them adds the advice.
inline const std::string IncompleteText =
    "Language installation incomplete\r\rSome files could not be installed. The language pack was kept so "
    "that you can run this program again.";
inline const std::string RunAsAdministratorText =
    "\rIf Larkpost is in a folder that needs administrator rights, such as Program Files, run this program as "
    "administrator.";
inline const std::string NoRightsText =
    "Nothing was installed\r\rLarkpost's folder needs administrator rights, and the installer could not be "
    "started with them.";
inline const std::string ExtractingCaption = "Extracting files...";

using Member = PackEntry;

// Content for a member file: distinct per name, with bytes a text copy would damage.
std::string MemberData(const std::string& Name, std::size_t Size = 0);

struct Component {
  const char* Caption;
  std::vector<std::string> Members;  // letter case as installed
  bool Speller;                      // installed into "Speller\"
};
// The thirteen components in table order: the interface first, then the languages.
const std::vector<Component>& Components();
// Every member of every component.
std::vector<std::string> AllMemberNames();

// The folders of one case: the installer in "setup\" beside where its pack goes, and a
// stand-in mail client "Larkpost.exe" in "Larkpost\"; or in the folders named (UTF-8; the
// client's may go several levels down, separated by backslashes).
class Stage {
public:
  Stage(const std::string& SetupName = "setup", const std::string& ClientPath = "Larkpost");
  const std::string& Root() const { return Root_; }
  const std::string& Setup() const { return Setup_; }
  const std::string& Client() const { return Client_; }
  std::string Installer() const { return Setup_ + "LngPack.exe"; }
  std::string ClientExe() const { return Client_ + "Larkpost.exe"; }
  std::string Pack() const { return Setup_ + "LNGPACK.PCK"; }
  std::string MakeDir(const std::string& Name) const;  // a further folder under the root

private:
  TempDir Dir_;
  std::string Root_, Setup_, Client_;
};

void CopyBeside(const std::string& From, const std::string& To);
// A bundle of the stage's installer and Pack as pcktool makes it, in a folder of its own
// ("download\"); returns its path.
std::string MakeBundle(const Stage& S, const std::vector<Member>& Pack);
inline std::vector<std::string> Sorted(std::vector<std::string> V) {
  std::sort(V.begin(), V.end());
  return V;
}

// What a run leaves in the client's folder beside the members, by their paths below it: the
// record's folder, the record and the uninstaller, as Contents names them.
inline const std::vector<std::string> RecordFolderNames = {"LngPack\\", "LngPack\\LngPack.exe", "LngPack\\LngPack.rec"};
// A value of the Uninstall entry in Root's 64-bit view: a string as it stands, a DWORD as
// "dword N"; empty where there is none.
std::string UninstallEntryValue(HKEY Root, const std::string& Name);
// Removes the entry from HKCU and HKLM: the prefix is shared by the cases.
void RemoveUninstallEntries();
// "SIZE CRC" of Bytes, as the record gives a file's.
std::string RecordSums(const std::string& Bytes);
// The record's stamp lines of the files at Paths below Dir, from the files as they stand: the
// last write and change times that a run saw once it had put each in place.
std::string RecordStamps(const std::string& Dir, const std::vector<std::string>& Paths);
// The last write and change times of the file at Path, as FILETIME values; zeros for none.
std::pair<int64_t, int64_t> FileStamp(const std::string& Path);
// Takes the record folder's entries out of Contents (a client folder's), and returns their paths.
std::vector<std::string> TakeRecordFolder(std::map<std::string, std::string>& Contents);
// Every file and folder below Dir, by its path below Dir, with its bytes (a folder's are none;
// its name ends with a backslash).
std::map<std::string, std::string> Contents(const std::string& Dir);

struct Launch {
  std::string CommandLine;
  std::string Directory;
  DWORD Parent = 0;   // the process that started it
  int Elevation = 0;  // its token's TokenElevationType: 2 full, 3 limited
};
// The starts that the stand-in client in Dir recorded, after waiting up to Limit ms for one.
std::vector<Launch> Launches(const std::string& Dir, DWORD Limit);

class Installer;
struct Box;
// The end of a run in which members failed, from its last box on: Last is the incomplete box
// (error kind, OK only; its text Text) over the hidden window Main. After OK the installer ends with code 0,
// itself and its pack (still PackBytes) left in setup\, and the stand-in client in ClientDir
// was started once, with no parameters. Returns the exit code.
DWORD ExpectIncompleteEnd(Installer& Run, const Box& Last, HWND Main, const Stage& S,
                          const std::string& PackBytes, const std::string& ClientDir,
                          const std::string& Text = IncompleteText);

// Every case leaves the registry value as it found it.
// The Uninstall entry that a case's runs write goes with the case, as the registry value does.
struct NoUninstallEntry {
  NoUninstallEntry();
  ~NoUninstallEntry();
};

class BlackBox : public testing::Test {
protected:
  TLarkpostKey Registry;
  NoUninstallEntry Entry;
};
