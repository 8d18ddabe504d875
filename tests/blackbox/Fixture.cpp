#include "Fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

#include "Driver.h"
#include "pack/Crc32.h"
#include "common/Wide.h"

// Size is a minimum, not a cap: filler is added only until Size is reached. With the default 0,
// "sscege.tlx" gives 7 + 10 + 7 = 24 bytes. Equal arguments give equal bytes, so a case can
// rebuild what it expects.
std::string MemberData(const std::string& Name, std::size_t Size) {
  // The length 7 is needed because the literal holds a NUL, where the plain constructor would
  // stop.
  std::string Data = "member " + Name + std::string("\r\n\x1a\0\n\r\xff", 7);
  std::uint32_t Seed = 2166136261u;
  for (unsigned char C : Name) Seed = (Seed ^ C) * 16777619u;
  while (Data.size() < Size) {
    Seed = Seed * 1664525u + 1013904223u;
    Data += static_cast<char>(Seed >> 24);
  }
  return Data;
}

const std::vector<Component>& Components() {
  // Cases compare captions exactly, ampersand included, and take entry 0 as the interface, so both
  // spelling and order matter.
  static const std::vector<Component> Table = {
      {"Install &Multilingual Interface", {"Larkpost.LNG"}, false},
      {"&British English", {"sscebr.tlx", "sscebr12.clx"}, true},
      {"&Dutch", {"sscedu.tlx", "sscedu2.clx"}, true},
      {"&French", {"sscefr.tlx", "sscefr2.clx"}, true},
      {"&German", {"sscege.tlx", "sscege2.clx"}, true},
      {"&Italian", {"ssceit.tlx", "ssceit2.clx"}, true},
      {"&Norwegian", {"sscenb.tlx", "sscenb2.clx"}, true},
      {"&Spanish", {"sscesp.tlx", "sscesp2.clx"}, true},
      {"S&wedish", {"sscesw.tlx", "sscesw2.clx"}, true},
      {"Finnis&h", {"sscefi.tlx", "sscefi2.clx"}, true},
      {"Portuguese ", {"sscepo.tlx", "sscepo2.clx"}, true},
      {"Brazilian", {"sscepb.tlx", "sscepb2.clx"}, true},
      {"Danish", {"ssceda.tlx", "ssceda2.clx"}, true},
  };
  return Table;
}

std::vector<std::string> AllMemberNames() {
  std::vector<std::string> Names;
  for (const Component& C : Components()) Names.insert(Names.end(), C.Members.begin(), C.Members.end());
  return Names;
}

// LngPack.exe beside the driver, or the copy of it that LNGPACK_EXE names (a signed one).
static std::string ProgramUnderTest() {
  char Path[MAX_PATH];
  // The result is 0 for an unset variable and above MAX_PATH for a value that does not fit; both
  // fall back to the default.
  const DWORD Length = GetEnvironmentVariableA("LNGPACK_EXE", Path, MAX_PATH);
  return Length > 0 && Length < MAX_PATH ? std::string(Path, Length) : ProgramDir() + "LngPack.exe";
}

Stage::Stage(const std::string& SetupName, const std::string& ClientPath) {
  Root_ = LongPath(Dir_.Path());
  Setup_ = MakeDir(SetupName);
  // CreateDirectoryW makes one level at a time, so parents come first: "a\b\c" makes "a", then
  // "a\b", and the line after the loop makes the whole path.
  for (std::size_t End = ClientPath.find('\\'); End != std::string::npos; End = ClientPath.find('\\', End + 1))
    MakeDir(ClientPath.substr(0, End));
  Client_ = MakeDir(ClientPath);
  CopyBeside(ProgramUnderTest(), Installer());
  CopyBeside(ProgramDir() + "standin-client.exe", ClientExe());
}

std::string MakeBundle(const Stage& S, const std::vector<Member>& Pack) {
  const std::string Folder = S.MakeDir("download");
  WriteFileBytes(Folder + "pack.pck", MakePack(Pack));
  Process Tool(ProgramDir() + "pcktool.exe", "bundle -o LarkpostLanguagePack-1.0.exe \"" + S.Installer() + "\" pack.pck",
               Folder);
  EXPECT_EQ(Tool.WaitExit(30000), 0u) << "pcktool bundle";
  DeleteFileW(Wide(Folder + "pack.pck").c_str());
  return Folder + "LarkpostLanguagePack-1.0.exe";
}

// Throws if the folder exists already or its parent does not. The closing backslash lets callers
// append a file name directly.
std::string Stage::MakeDir(const std::string& Name) const {
  const std::string Path = Root_ + Name;
  if (!CreateDirectoryW(FsPath(Path).c_str(), nullptr)) throw std::runtime_error("cannot create " + Path);
  return Path + "\\";
}

void CopyBeside(const std::string& From, const std::string& To) {
  if (!CopyFileW(FsPath(From).c_str(), FsPath(To).c_str(), FALSE))
    throw std::runtime_error("cannot copy " + From + " to " + To);
}

std::map<std::string, std::string> Contents(const std::string& Dir) {
  std::map<std::string, std::string> Files;
  for (const std::string& Name : ListFolder(Dir)) {
    if (Name.back() == '\\') {
      // A folder's name ends with a backslash, so it joins on both sides as it is: "Speller\" and
      // "sscege.tlx" give "Speller\sscege.tlx".
      for (const auto& [Below, Bytes] : Contents(Dir + Name)) Files[Name + Below] = Bytes;
      // Adds the folder itself with no bytes, so that an empty folder shows too.
      Files[Name];
    } else {
      Files[Name] = ReadFileBytes(Dir + Name);
    }
  }
  return Files;
}

// The whole records in a stand-in's file: command line, working directory, then the parent's id
// and the token's elevation type.
static std::vector<Launch> Records(const std::string& Text) {
  std::vector<Launch> Found;
  for (std::size_t Pos = 0;;) {
    std::string Lines[3];
    for (std::string& Line : Lines) {
      const std::size_t End = Text.find('\n', Pos);
      // A line without its newline may still be being written: its record is dropped and the whole
      // ones before it are returned.
      if (End == std::string::npos) return Found;
      Line = Text.substr(Pos, End - Pos);
      Pos = End + 1;
    }
    Launch L{Lines[0], Lines[1]};
    std::sscanf(Lines[2].c_str(), "%lu %d", &L.Parent, &L.Elevation);
    Found.push_back(L);
  }
}

std::vector<Launch> Launches(const std::string& Dir, DWORD Limit) {
  const std::string Path = Dir + "started.txt";
  const DWORD Start = GetTickCount();
  // The stand-in creates its file before it writes to it: wait for a whole record.
  for (;;) {
    std::vector<Launch> Found;
    if (FileExists(Path)) Found = Records(ReadFileBytes(Path));
    // Returns at the first whole record, so a start recorded later is not seen. The unsigned
    // difference stays right when the tick count wraps to 0.
    if (!Found.empty() || GetTickCount() - Start >= Limit) return Found;
    Sleep(20);
  }
}

DWORD ExpectIncompleteEnd(Installer& Run, const Box& Last, HWND Main, const Stage& S,
                          const std::string& PackBytes, const std::string& ClientDir, const std::string& Text) {
  EXPECT_EQ(Last.Text, Text) << Describe(Last);
  EXPECT_EQ(Last.Caption, "Error") << Describe(Last);
  EXPECT_EQ(Last.Buttons, std::set<int>{IDOK}) << Describe(Last);
  EXPECT_EQ(Last.Icon, BoxIcon::Error) << Describe(Last);
  EXPECT_FALSE(IsWindowVisible(Main));
  // Nothing has started the client before the user has read the box.
  EXPECT_FALSE(FileExists(ClientDir + "started.txt"));
  Run.Answer(Last, IDOK);
  const DWORD Code = Run.Exit();
  EXPECT_EQ(Code, 0u);
  EXPECT_TRUE(FileExists(S.Installer()));
  EXPECT_TRUE(FileExists(S.Pack()) && ReadFileBytes(S.Pack()) == PackBytes) << "the pack is kept as it was";
  // The client may record its start after the installer has ended, hence the wait of up to 10
  // seconds.
  const std::vector<Launch> Starts = Launches(ClientDir, 10000);
  EXPECT_EQ(Starts.size(), 1u);
  for (const Launch& Start : Starts)
    EXPECT_EQ(ParamsOf(Start.CommandLine), "") << "command line: " << Start.CommandLine;
  return Code;
}

std::vector<std::string> TakeRecordFolder(std::map<std::string, std::string>& Contents) {
  std::vector<std::string> Taken;
  // erase returns the next entry, so It is advanced by hand only for entries that stay. The paths
  // come out in map order, the order RecordFolderNames uses.
  for (auto It = Contents.begin(); It != Contents.end();)
    if (It->first.rfind("LngPack\\", 0) == 0) {
      Taken.push_back(It->first);
      It = Contents.erase(It);
    } else {
      ++It;
    }
  return Taken;
}


static const std::wstring UninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velbrin.LarkpostLanguagePack";

std::string UninstallEntryValue(HKEY Root, const std::string& Name) {
  HKEY Key = nullptr;
  if (RegOpenKeyExW(Root, UninstallKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &Key) != ERROR_SUCCESS) return "";
  BYTE Data[4096] = {};
  // A stored string may lack its terminator: the two bytes held back from the zeroed buffer keep a
  // wide NUL after it. A value over 4094 bytes fails the query and gives "".
  DWORD Size = sizeof Data - 2, Type = REG_NONE;
  const LONG Result = RegQueryValueExW(Key, Wide(Name).c_str(), nullptr, &Type, Data, &Size);
  RegCloseKey(Key);
  if (Result != ERROR_SUCCESS) return "";
  if (Type == REG_DWORD) {
    DWORD Number = 0;
    std::memcpy(&Number, Data, sizeof Number);
    return "dword " + std::to_string(Number);
  }
  return Type == REG_SZ ? Utf8(reinterpret_cast<const wchar_t*>(Data)) : "type " + std::to_string(Type);
}

void RemoveUninstallEntries() {
  RegDeleteKeyExW(HKEY_CURRENT_USER, UninstallKey.c_str(), KEY_WOW64_64KEY, 0);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, UninstallKey.c_str(), KEY_WOW64_64KEY, 0);
}

std::string RecordSums(const std::string& Bytes) {
  char Crc[9];
  std::snprintf(Crc, sizeof Crc, "%08x", static_cast<unsigned>(Crc32(0, Bytes.data(), Bytes.size())));
  return std::to_string(Bytes.size()) + " " + Crc;
}

std::pair<int64_t, int64_t> FileStamp(const std::string& Path) {
  // Attribute access is enough to read the times. A folder cannot be opened without backup
  // semantics, so it gives zeros like a missing file.
  const HANDLE File =
      CreateFileW(FsPath(Path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  FILE_BASIC_INFO Basic{};
  if (File != INVALID_HANDLE_VALUE) {
    GetFileInformationByHandleEx(File, FileBasicInfo, &Basic, sizeof Basic);
    CloseHandle(File);
  }
  return {Basic.LastWriteTime.QuadPart, Basic.ChangeTime.QuadPart};
}

std::string RecordStamps(const std::string& Dir, const std::vector<std::string>& Paths) {
  std::string Lines;
  for (const std::string& Path : Paths) {
    const auto [Written, Changed] = FileStamp(Dir + Path);
    Lines += "stamp " + Path + " " + std::to_string(Written) + " " + std::to_string(Changed) + "\n";
  }
  return Lines;
}

// Clears what an earlier run may have left, so that the case starts without an entry.
NoUninstallEntry::NoUninstallEntry() { RemoveUninstallEntries(); }
NoUninstallEntry::~NoUninstallEntry() { RemoveUninstallEntries(); }
