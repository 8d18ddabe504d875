// The Uninstall entry at the seam: where it is written, which Wine cannot show from the x86 exe
// on a 64-bit system (HKLM's Software has a 32-bit view of its own there, which neither
// Windows' list of programs nor winget reads for a 64-bit entry).
#include <gtest/gtest.h>

#include <windows.h>

#include "installer/Entry.h"
#include "pack/Record.h"

namespace {

const std::wstring Key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velbrin.LarkpostLanguagePack";

bool EntryIn(HKEY Root, REGSAM View) {
  HKEY Opened = nullptr;
  if (RegOpenKeyExW(Root, Key.c_str(), 0, KEY_READ | View, &Opened) != ERROR_SUCCESS) return false;
  RegCloseKey(Opened);
  return true;
}

TEST(EntrySeam, AMachineEntryIsInTheSixtyFourBitViewAndTheUsersInTheUsers) {
  TRecord Record;
  Record.Components = {"interface"};
  Record.Files = {{"Larkpost.LNG", 2048, 0x12345678, ""}};
  for (const bool Machine : {true, false}) {
    SCOPED_TRACE(Machine ? "machine" : "user");
    RemoveUninstallEntry(true);
    RemoveUninstallEntry(false);
    const HKEY Root = Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, Other = Machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    ASSERT_EQ(WriteUninstallEntry("C:\\Program Files\\Larkpost\\", Record, Machine), static_cast<uint32_t>(ERROR_SUCCESS));
    EXPECT_TRUE(EntryIn(Root, KEY_WOW64_64KEY));
    if (Machine) EXPECT_FALSE(EntryIn(Root, KEY_WOW64_32KEY)) << "not the 32-bit view";
    EXPECT_FALSE(EntryIn(Other, KEY_WOW64_64KEY));
    EXPECT_EQ(RemoveUninstallEntry(Machine), static_cast<uint32_t>(ERROR_SUCCESS));
    EXPECT_FALSE(EntryIn(Root, KEY_WOW64_64KEY));
    EXPECT_EQ(RemoveUninstallEntry(Machine), static_cast<uint32_t>(ERROR_SUCCESS)) << "none is no failure";
  }
}

}  // namespace
