/*
 * Keeps the entry in Windows' list of installed programs, under HKEY_LOCAL_MACHINE or
 * HKEY_CURRENT_USER as Machine says. Its values come from the install's record, which
 * EnterRecordedRun reads from the folder and hands to WriteUninstallEntry. EntryNames later ties
 * an entry to a folder by its InstallLocation, so it needs Dir in the form that was written,
 * closing backslash included.
 */
#include "installer/Entry.h"

#include <windows.h>

#include "Version.h"
#include "installer/Install.h"
#include "pack/Components.h"
#include "pack/Record.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"

namespace {

HKEY RootOf(bool Machine) { return Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// The 64-bit view, also from the 32-bit exe: where Windows' own list and winget look on a
// 64-bit system. HKCU's Software is not redirected; the flag is ignored on 32-bit Windows.
constexpr REGSAM View = KEY_WOW64_64KEY;

// Keys that the component table does not know are left out.
std::string InstalledNames(const TRecord& Record) {
  std::string Names;
  for (const std::string& Key : Record.Components)
    if (const int Row = ComponentRow(Key); Row >= 0)
      Names += (Names.empty() ? "" : ", ") + std::string(ComponentTable[Row].Name);
  return Names;
}

std::string Today() {
  SYSTEMTIME Now;
  GetLocalTime(&Now);
  // Eight digits and the closing null fill it exactly.
  char Date[9];
  wsprintfA(Date, "%04u%02u%02u", Now.wYear, Now.wMonth, Now.wDay);
  return Date;
}

}  // namespace

// Dir must end in a backslash, as the names are appended to it directly. After a failure the
// values already written stay.
uint32_t WriteUninstallEntry(const std::string& Dir, const TRecord& Record, bool Machine) {
  int64_t Bytes = 0;
  for (const TRecordedFile& File : Record.Files) Bytes += File.Size;
  const std::string Uninstaller = Dir + RecordFolder + UninstallerFileName;
  TRegistryWriter Key(RootOf(Machine), UninstallKey, View);
  // Each value anew, in this order; the first that fails ends the writing.
  LONG Result = Key.Opened();
  const auto Text = [&](const char* Name, const std::string& Value) {
    if (Result == ERROR_SUCCESS) Result = Key.WriteString(Name, Value);
  };
  const auto Number = [&](const char* Name, DWORD Value) {
    if (Result == ERROR_SUCCESS) Result = Key.WriteInteger(Name, Value);
  };
  Text("DisplayName", EntryDisplayName);
  Text("DisplayVersion", LNGPACK_DISPLAY_VERSION);
  Text("Publisher", EntryPublisher);
  Text("InstallLocation", Dir);
  Text("InstallDate", Today());
  // In KiB, rounded up: 1024 bytes give 1, 1025 give 2.
  Number("EstimatedSize", static_cast<DWORD>((Bytes + 1023) / 1024));
  // The quotes keep a path with spaces in one piece when the command line is split.
  Text("UninstallString", "\"" + Uninstaller + "\" /UNINSTALL");
  Text("QuietUninstallString", "\"" + Uninstaller + "\" /UNINSTALL /VERYSILENT");
  Text("DisplayIcon", Uninstaller);
  Number("NoModify", 1);
  Number("NoRepair", 1);
  Text("Comments", InstalledNames(Record));
  return static_cast<uint32_t>(Result);
}

// An entry that is already gone counts as removed, so a second call succeeds too.
uint32_t RemoveUninstallEntry(bool Machine) {
  const LONG Result = DeleteRegistryKey(RootOf(Machine), UninstallKey, View);
  return Result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<uint32_t>(Result);
}

bool EntryNames(const std::string& Dir, bool Machine) {
  TRegistry Registry(RootOf(Machine), View);
  try {
    return Registry.OpenKeyReadOnly(UninstallKey) && SameText(Registry.ReadString("InstallLocation"), Dir);
  } catch (const ERegistryException&) {  // a value of another type names no folder
    return false;
  }
}

uint32_t EnterRecordedRun(const std::string& Folder, bool Machine) {
  // The test for empty comes first because back() needs at least one character.
  const std::string Dir = Folder.empty() || Folder.back() != '\\' ? Folder + '\\' : Folder;
  TRecord Record;
  switch (ReadRecord(Dir, Record)) {
    case TRecordState::None: return ERROR_SUCCESS;
    case TRecordState::Damaged: return ERROR_FILE_CORRUPT;
    case TRecordState::Read: break;
  }
  // A record without files gets no entry, and that is a success.
  return Record.Files.empty() ? ERROR_SUCCESS : WriteUninstallEntry(Dir, Record, Machine);
}
