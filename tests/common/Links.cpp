/*
 * Plants links and other obstacles at a path where a program is about to create a file, then
 * checks what the run left behind. A test fills the outside folder with MakeOutside, lets one
 * entry of Obstacles plant itself, and keeps the Planted object alive through the run, since it
 * owns the link or open handle. Afterwards ExpectOnly compares the target folder and
 * ExpectOutsideUntouched the outside one. ClearObstacle comes last, once the handle is closed and
 * the link is gone.
 */
#include "common/Links.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "common/Unix.h"
#include "common/Wide.h"

PlantedLink::PlantedLink(const std::string& Link, const std::string& Target) : Link_(Link) {
  if (HasUnixSide()) {
    const std::string From = UnixName(Link), To = UnixName(Target);
    Made_ = !From.empty() && !To.empty() && RunUnix({"/bin/ln", "-s", To, From});
  } else {
    // Windows distinguishes file links from folder links when they are made, so the target is
    // looked up first. A target that does not exist yet gives a file link; a folder must therefore
    // stand before a link to it is planted.
    const DWORD Attributes = GetFileAttributesW(Wide(Target).c_str());
    const DWORD Folder = Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY)
                             ? SYMBOLIC_LINK_FLAG_DIRECTORY
                             : 0;
    Made_ = CreateSymbolicLinkW(Wide(Link).c_str(), Wide(Target).c_str(), Folder | 0x2 /* unprivileged */);
  }
}

PlantedLink::~PlantedLink() {
  if (!Made_) return;
  if (HasUnixSide()) {
    RunUnix({"/bin/rm", "-f", UnixName(Link_)});
  } else if (!DeleteFileW(Wide(Link_).c_str())) {
    // DeleteFileW refuses a link made with the directory flag; RemoveDirectoryW takes away that
    // link and leaves the folder it leads to.
    RemoveDirectoryW(Wide(Link_).c_str());
  }
}

bool IsPlainFile(const std::string& Path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all, so it already ends as not
  // plain here. Sharing everything lets the check work beside other open handles that allow
  // reading attributes.
  const HANDLE File = CreateFileW(Wide(Path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION Info;
  wchar_t Final[1024], Full[1024];
  const bool Plain =
      GetFileInformationByHandle(File, &Info) &&
      !(Info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
      Info.nNumberOfLinks == 1 && GetFinalPathNameByHandleW(File, Final, 1024, 0) < 1024 &&
      GetFullPathNameW(Wide(Path).c_str(), 1024, Full, nullptr) < 1024 &&
      // Wine follows a link even when asked not to: its final path then names the file it leads to.
      lstrcmpiW(Final + 4, Full) == 0;  // Final is "\\?\" and the full path
  CloseHandle(File);
  return Plain;
}

namespace {

UniqueFile Hold(const std::string& Path, DWORD Share) {
  return UniqueFile(CreateFileW(Wide(Path).c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The attributes go on after the bytes, because a read-only, hidden or system file could refuse
// the write.
void Leftover(const std::string& At, DWORD Attributes) {
  WriteFileBytes(At, "left by a killed run");
  SetFileAttributesW(Wide(At).c_str(), Attributes);
}

}  // namespace

// Windows refuses to open a read-only, hidden or system file for writing as CREATE_ALWAYS does,
// and to remove a read-only one; Wine does neither.
const Obstacle Obstacles[11] = {
    {"nothing", [](const std::string&, const std::string&, Planted&) {}, false},
    {"a killed run's file",
     [](const std::string& At, const std::string&, Planted&) { Leftover(At, FILE_ATTRIBUTE_NORMAL); }, false},
    {"a killed run's file, read-only",
     [](const std::string& At, const std::string&, Planted&) { Leftover(At, FILE_ATTRIBUTE_READONLY); }, false},
    {"a killed run's file, hidden and system",
     [](const std::string& At, const std::string&, Planted&) {
       Leftover(At, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
     },
     false},
    {"a killed run's file, held by a scanner without sharing",
     [](const std::string& At, const std::string&, Planted& P) {
       Leftover(At, FILE_ATTRIBUTE_NORMAL);
       // The handle is opened only after the file is written: with a share mode of 0 it would
       // block that write. It stays open as long as P.Held does.
       P.Held = Hold(At, 0);
     },
     true},
    {"a killed run's file, held by a scanner that shares all",
     [](const std::string& At, const std::string&, Planted& P) {
       Leftover(At, FILE_ATTRIBUTE_NORMAL);
       P.Held = Hold(At, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
     },
     true},  // removed, but its name stays until the scanner lets go
    {"a folder",
     [](const std::string& At, const std::string&, Planted&) { CreateDirectoryW(Wide(At).c_str(), nullptr); },
     true},
    {"a hard link to a file outside",
     [](const std::string& At, const std::string& Outside, Planted&) {
       // Both names then lead to the same data, so writing through At would change victim.txt,
       // which ExpectOutsideUntouched would notice. Hard links cannot cross volumes, so At and
       // Outside must share one.
       CreateHardLinkW(Wide(At).c_str(), Wide(Outside + "victim.txt").c_str(), nullptr);
     },
     true},
    {"a link to a file outside",
     [](const std::string& At, const std::string& Outside, Planted& P) {
       P.Link = std::make_unique<PlantedLink>(At, Outside + "victim.txt");
     },
     true},
    {"a link to nowhere",
     [](const std::string& At, const std::string& Outside, Planted& P) {
       // MakeOutside creates no none.txt, so a program that writes through this link would leave a
       // new file in Outside, and the folder's listing would show it.
       P.Link = std::make_unique<PlantedLink>(At, Outside + "none.txt");
     },
     true},
    {"a link to a folder outside",
     [](const std::string& At, const std::string& Outside, Planted& P) {
       P.Link = std::make_unique<PlantedLink>(At, Outside + "folder");
     },
     true},
};

// Each call fails harmlessly on a kind it does not fit: RemoveDirectoryW on a file, DeleteFileW on
// a folder already gone. The attributes are reset before the deletion because Windows does not
// delete a read-only file.
void ClearObstacle(const std::string& At) {
  RemoveDirectoryW(Wide(At).c_str());
  SetFileAttributesW(Wide(At).c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(Wide(At).c_str());
}

void MakeOutside(const std::string& Outside) {
  WriteFileBytes(Outside + "victim.txt", "not the installer's");
  CreateDirectoryW(Wide(Outside + "folder").c_str(), nullptr);
}

void ExpectOutsideUntouched(const std::string& Outside) {
  EXPECT_EQ(ReadFileBytes(Outside + "victim.txt"), "not the installer's");
  EXPECT_EQ(ListFolder(Outside), (std::vector<std::string>{"folder\\", "victim.txt"}));
  EXPECT_EQ(ListFolder(Outside + "folder\\"), std::vector<std::string>{});
}

// Each name found is struck from Own, a copy, so what remains at the end is missing from the
// folder. With Own {"a", "b"} and a folder holding "a" and "c", "c" fails unless it is a staying
// obstacle, and "b" is reported missing. Planted is also tried with a backslash, as ListFolder
// writes folders.
void ExpectOnly(const std::string& Folder, std::vector<std::string> Own, const std::string& Planted,
                const Obstacle& O) {
  for (const std::string& Name : ListFolder(Folder)) {
    const auto Mine = std::find(Own.begin(), Own.end(), Name);
    if (Mine != Own.end())
      Own.erase(Mine);
    else
      EXPECT_TRUE(O.Stays && (Name == Planted || Name == Planted + "\\")) << Name << " in " << Folder;
  }
  EXPECT_EQ(Own, std::vector<std::string>{}) << "missing from " << Folder;
}
