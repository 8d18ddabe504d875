#include "Fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "Driver.h"

namespace {

constexpr std::uint32_t Magic = 0x19700791;
constexpr std::size_t HeaderSize = 284;
const char* const KeyPath = "Software\\Velbrin\\Larkpost";
const char* const ValueName = "EXE path";

void PutLE32(std::string& Out, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) Out[At + I] = static_cast<char>((V >> (8 * I)) & 0xFF);
}

std::uint32_t GetLE32(const std::string& In, std::size_t At) {
  std::uint32_t V = 0;
  for (int I = 3; I >= 0; --I) V = (V << 8) | static_cast<unsigned char>(In[At + I]);
  return V;
}

}  // namespace

std::string MakePack(const std::vector<Member>& Members) {
  std::string Out;
  for (const Member& M : Members) {
    std::string Header(HeaderSize, '\0');
    PutLE32(Header, 0, Magic);
    Header[4] = static_cast<char>(M.Name.size());
    Header.replace(5, M.Name.size(), M.Name);
    PutLE32(Header, 260, static_cast<std::uint32_t>(M.Data.size()));
    Out += Header + M.Data;
  }
  return Out;
}

std::vector<Member> ParsePack(const std::string& Bytes) {
  std::vector<Member> Members;
  std::size_t Pos = 0;
  while (Pos < Bytes.size()) {
    if (Bytes.size() - Pos < HeaderSize) throw std::runtime_error("pack ends inside a header");
    if (GetLE32(Bytes, Pos) != Magic) throw std::runtime_error("wrong magic at " + std::to_string(Pos));
    const std::size_t NameLen = static_cast<unsigned char>(Bytes[Pos + 4]);
    const std::string Name = Bytes.substr(Pos + 5, NameLen);
    if (Bytes.find_first_not_of('\0', Pos + 5 + NameLen) < Pos + 260)
      throw std::runtime_error("stray bytes after the name of " + Name);
    if (Bytes.find_first_not_of('\0', Pos + 264) < Pos + HeaderSize)
      throw std::runtime_error("reserved bytes not zero in the header of " + Name);
    const std::size_t Size = GetLE32(Bytes, Pos + 260);
    Pos += HeaderSize;
    if (Bytes.size() - Pos < Size) throw std::runtime_error("pack ends inside the data of " + Name);
    Members.push_back({Name, Bytes.substr(Pos, Size)});
    Pos += Size;
  }
  return Members;
}

std::string MemberData(const std::string& Name, std::size_t Size) {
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

ExePathValue::ExePathValue() {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, KEY_READ, &Key) != ERROR_SUCCESS) return;
  HadKey_ = true;
  DWORD Size = 0;
  if (RegQueryValueExA(Key, ValueName, nullptr, &Type_, nullptr, &Size) == ERROR_SUCCESS) {
    Data_.resize(Size);
    HadValue_ = RegQueryValueExA(Key, ValueName, nullptr, &Type_, reinterpret_cast<BYTE*>(Data_.data()),
                                 &Size) == ERROR_SUCCESS;
    Data_.resize(Size);
  }
  RegCloseKey(Key);
}

ExePathValue::~ExePathValue() {
  if (!HadKey_) {
    Remove();
    return;
  }
  HKEY Key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr) !=
      ERROR_SUCCESS)
    return;
  if (HadValue_)
    RegSetValueExA(Key, ValueName, 0, Type_, reinterpret_cast<const BYTE*>(Data_.data()),
                   static_cast<DWORD>(Data_.size()));
  else
    RegDeleteValueA(Key, ValueName);
  RegCloseKey(Key);
}

void ExePathValue::Set(const std::string& Value) {
  HKEY Key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &Key, nullptr) !=
      ERROR_SUCCESS)
    throw std::runtime_error("cannot create the registry key");
  const LONG Result = RegSetValueExA(Key, ValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                                     static_cast<DWORD>(Value.size() + 1));
  RegCloseKey(Key);
  if (Result != ERROR_SUCCESS) throw std::runtime_error("cannot set the registry value");
}

void ExePathValue::Remove() {
  RegDeleteKeyA(HKEY_CURRENT_USER, KeyPath);
  // The maker's key only when nothing else is left in it.
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Velbrin");
}

bool ExePathValue::KeyExists() {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath, 0, KEY_READ, &Key) != ERROR_SUCCESS) return false;
  RegCloseKey(Key);
  return true;
}

Stage::Stage() {
  Root_ = LongPath(Dir_.Path());
  Setup_ = MakeDir("setup");
  Client_ = MakeDir("Larkpost");
  CopyBeside(ProgramDir() + "LngPack.exe", Installer());
  CopyBeside(ProgramDir() + "standin-client.exe", ClientExe());
}

std::string Stage::MakeDir(const std::string& Name) const {
  const std::string Path = Root_ + Name;
  if (!CreateDirectoryA(Path.c_str(), nullptr)) throw std::runtime_error("cannot create " + Path);
  return Path + "\\";
}

void CopyBeside(const std::string& From, const std::string& To) {
  if (!CopyFileA(From.c_str(), To.c_str(), FALSE))
    throw std::runtime_error("cannot copy " + From + " to " + To);
}

std::vector<std::string> Listing(const std::string& Dir) {
  std::vector<std::string> Names;
  WIN32_FIND_DATAA Data;
  HANDLE Find = FindFirstFileA((Dir + "*").c_str(), &Data);
  if (Find == INVALID_HANDLE_VALUE) return Names;
  do {
    const std::string Name = Data.cFileName;
    if (Name == "." || Name == "..") continue;
    Names.push_back(Name + (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? "\\" : ""));
  } while (FindNextFileA(Find, &Data));
  FindClose(Find);
  std::sort(Names.begin(), Names.end());
  return Names;
}

std::vector<Launch> Launches(const std::string& Dir, DWORD Limit) {
  const std::string Path = Dir + "started.txt";
  const DWORD Start = GetTickCount();
  while (!FileExists(Path) && GetTickCount() - Start < Limit) Sleep(20);
  std::vector<Launch> Found;
  if (!FileExists(Path)) return Found;
  const std::string Text = ReadFileBytes(Path);
  std::size_t Pos = 0;
  for (;;) {
    const std::size_t End1 = Text.find('\n', Pos);
    if (End1 == std::string::npos) break;
    const std::size_t End2 = Text.find('\n', End1 + 1);
    if (End2 == std::string::npos) break;
    Found.push_back({Text.substr(Pos, End1 - Pos), Text.substr(End1 + 1, End2 - End1 - 1)});
    Pos = End2 + 1;
  }
  return Found;
}

std::string ParamsOf(const std::string& CommandLine) {
  std::size_t Pos = 0;
  if (!CommandLine.empty() && CommandLine[0] == '"') {
    Pos = CommandLine.find('"', 1);
    Pos = Pos == std::string::npos ? CommandLine.size() : Pos + 1;
  } else {
    Pos = std::min(CommandLine.find_first_of(" \t"), CommandLine.size());
  }
  while (Pos < CommandLine.size() && (CommandLine[Pos] == ' ' || CommandLine[Pos] == '\t')) ++Pos;
  return CommandLine.substr(Pos);
}
