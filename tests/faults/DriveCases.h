#pragma once
// Installations that cannot write every member, on the drive that small-drive.sh maps with
// the kind "speller": the interface and German ticked, the client's folder on the drive, each
// failed member reported, the others in place. Shared by the runs in this process and the
// runs of the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "SmallDrive.h"
#include "common/Pack.h"
#include "common/TempDir.h"

struct DriveCase {
  const char* What;
  std::string Folder;                 // the client's folder below the drive's root
  uint64_t Leave;                     // bytes left free once the client stands there; 0: not filled
  std::vector<std::string> Failed;    // below Folder, each shown as "Error writing file " + its path
  std::vector<std::string> Written;   // below Folder, each the whole member
  std::vector<std::string> Old = {};  // below Folder, installed before the run (a re-install)
};

constexpr uint64_t DrivePage = MappedDrive::Page;

// On the full disk, German's first dictionary needs more room than the interface leaves; its
// second, and the stand-in's record of its start, still fit.
inline const std::vector<PackEntry> DrivePack = {
    {"Larkpost.LNG", std::string(3000, 'L') + std::string("\0\r\n\xff", 4)},
    {"sscege.tlx", std::string(4 * DrivePage + 1, 'g')},
    {"sscege2.clx", std::string(500, 'G') + std::string("\0\n", 2)},
};

inline const std::vector<DriveCase> DriveCases = {
    {"a Speller folder that cannot be written (a read-only mount)",
     "ReadOnly\\",
     0,
     {"Speller\\sscege.tlx", "Speller\\sscege2.clx"},
     {"Larkpost.LNG"}},
    // The run's record still fits, the uninstaller (this program) does not.
    {"a disk that fills up",
     "Full\\",
     4 * DrivePage,
     {"Speller\\sscege.tlx", "LngPack\\LngPack.exe"},
     {"Larkpost.LNG", "Speller\\sscege2.clx"}},
    // Each new file is written beside its old one, which keeps its room until the new one is
    // whole: the same members fit, and the one that does not keeps its old file.
    {"a re-install on a disk that fills up",
     "Again\\",
     4 * DrivePage,
     {"Speller\\sscege.tlx", "LngPack\\LngPack.exe"},
     {"Larkpost.LNG", "Speller\\sscege2.clx"},
     {"Larkpost.LNG", "Speller\\sscege.tlx", "Speller\\sscege2.clx"}},
};

inline const std::string& DriveMember(const std::string& Path) {
  const std::string Name = Path.substr(Path.find_last_of('\\') + 1);
  for (const PackEntry& M : DrivePack)
    if (M.Name == Name) return M.Data;
  throw std::runtime_error("no member " + Name);
}

// What a re-install finds in place of Path: of a size that takes one page, as the members do.
inline std::string OldFile(const std::string& Path) { return "installed before: " + Path; }

// Installs the case's old files below Client.
inline void PlaceOldFiles(const DriveCase& C, const std::string& Client) {
  CreateDirectoryA((Client + "Speller").c_str(), nullptr);
  for (const std::string& Path : C.Old) WriteFileBytes(Client + Path, OldFile(Path));
}

// The files below Client and its Speller folder, the latter's as "Speller\NAME".
inline std::vector<std::string> ClientFiles(const std::string& Client) {
  std::vector<std::string> Names;
  for (const std::string& Name : ListFolder(Client))
    if (Name.back() != '\\') Names.push_back(Name);
  for (const std::string& Name : ListFolder(Client + "Speller\\")) Names.push_back("Speller\\" + Name);
  return Names;
}

// After a case: each member written in place byte for byte below Client; each failed one as it
// was before, its old file or none; and no other file that was not there before the run
// (Before, from ClientFiles) but the client's record of its start (Record).
inline void ExpectDriveFiles(const DriveCase& C, const std::string& Client,
                             const std::vector<std::string>& Before, const std::string& Record) {
  for (const std::string& Path : C.Written)
    EXPECT_TRUE(FileExists(Client + Path) && ReadFileBytes(Client + Path) == DriveMember(Path)) << Path;
  for (const std::string& Path : C.Failed) {
    if (std::find(C.Old.begin(), C.Old.end(), Path) != C.Old.end())
      EXPECT_TRUE(FileExists(Client + Path) && ReadFileBytes(Client + Path) == OldFile(Path)) << Path;
    else
      EXPECT_FALSE(FileExists(Client + Path)) << Path;
  }
  for (const std::string& Name : ClientFiles(Client)) {
    const bool Known = std::find(Before.begin(), Before.end(), Name) != Before.end() ||
                       std::find(C.Written.begin(), C.Written.end(), Name) != C.Written.end() ||
                       Name == Record;
    EXPECT_TRUE(Known) << Name << " was left in the client's folder";
  }
}

// Empties the client's folder, its Speller folder and the runs' record folder, and removes them
// where they may go.
inline void ClearClientFolder(const std::string& Folder) {
  for (const std::string& Sub : {Folder + "Speller\\", Folder + "LngPack\\", Folder}) {
    for (const std::string& Name : ListFolder(Sub))
      if (Name.back() != '\\') DeleteFileA((Sub + Name).c_str());
    RemoveDirectoryA(Sub.substr(0, Sub.size() - 1).c_str());
  }
}

// Whether a new file can be made in Folder.
inline bool CanWrite(const std::string& Folder) {
  const std::string Probe = Folder + "probe";
  HANDLE F = CreateFileA(Probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (F == INVALID_HANDLE_VALUE) return false;
  CloseHandle(F);
  DeleteFileA(Probe.c_str());
  return true;
}

// For a fixture's SetUp: skips the test, saying why, when the drive could not be made, and
// fails it when the drive is not what the cases need.
inline void RequireDrive(const MappedDrive& Drive) {
  if (!Drive.Missing.empty()) GTEST_SKIP() << "not run: " << Drive.Missing;
  ASSERT_LE(Drive.Size, MappedDrive::Largest) << Drive.Root << " is not a small drive";
  ASSERT_FALSE(CanWrite(Drive.Root + "ReadOnly\\Speller\\")) << "the read-only Speller folder is missing";
}
