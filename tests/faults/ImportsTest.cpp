// A DLL planted beside the installer (in a download folder) must never be loaded into it. The
// entry's SetDefaultDllDirectories covers what is loaded by name once the entry runs; what
// the executable imports is loaded before that, so each import must be a DLL that Windows
// never seeks beside the program: one of its KnownDLLs on every version from 7 to 11, an API
// set, or comctl32, which the manifest sends to the side-by-side store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "platform/SysUtils.h"

namespace {

uint32_t Le(const std::string& B, size_t At, int Width) {
  if (At + Width > B.size()) throw std::runtime_error("not a PE file: truncated");
  uint32_t V = 0;
  for (int I = 0; I < Width; ++I)
    V |= static_cast<uint32_t>(static_cast<unsigned char>(B[At + I])) << (8 * I);
  return V;
}

// The names of the DLLs in a PE file's import and delay-import tables, lower-cased.
std::set<std::string> ImportedDlls(const std::string& Image) {
  const uint32_t Nt = Le(Image, 0x3C, 4);
  if (Image.compare(Nt, 4, std::string("PE\0\0", 4)) != 0) throw std::runtime_error("not a PE file");
  const uint32_t Sections = Le(Image, Nt + 6, 2);
  const uint32_t Optional = Nt + 24;
  const bool Pe32Plus = Le(Image, Optional, 2) == 0x20B;
  const uint64_t ImageBase = Pe32Plus
                                 ? Le(Image, Optional + 24, 4) | uint64_t{Le(Image, Optional + 28, 4)} << 32
                                 : Le(Image, Optional + 28, 4);
  const uint32_t Directories = Optional + (Pe32Plus ? 112 : 96);
  const uint32_t SectionTable = Optional + Le(Image, Nt + 20, 2);
  auto Offset = [&](uint32_t Rva) -> size_t {
    for (uint32_t S = 0; S < Sections; ++S) {
      const size_t H = SectionTable + 40 * S;
      const uint32_t Va = Le(Image, H + 12, 4), Size = std::max(Le(Image, H + 8, 4), Le(Image, H + 16, 4));
      if (Rva >= Va && Rva < Va + Size) return Le(Image, H + 20, 4) + (Rva - Va);
    }
    throw std::runtime_error("RVA outside every section");
  };
  auto Name = [&](uint32_t Rva) {
    std::string N = Image.c_str() + Offset(Rva);
    std::transform(N.begin(), N.end(), N.begin(),
                   [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
    return N;
  };
  std::set<std::string> Dlls;
  if (const uint32_t Imports = Le(Image, Directories + 8 * 1, 4))
    for (size_t D = Offset(Imports); Le(Image, D + 12, 4) != 0; D += 20)
      Dlls.insert(Name(Le(Image, D + 12, 4)));
  if (const uint32_t Delayed = Le(Image, Directories + 8 * 13, 4)) {
    for (size_t D = Offset(Delayed); Le(Image, D + 4, 4) != 0; D += 32) {
      // Attributes bit 0 clear: the old layout, with addresses instead of RVAs.
      const uint32_t At = Le(Image, D + 4, 4);
      Dlls.insert(Name(Le(Image, D, 4) & 1 ? At : static_cast<uint32_t>(At - ImageBase)));
    }
  }
  return Dlls;
}

// The application manifest (resource 1 of type RT_MANIFEST), or empty.
std::string Manifest(const std::string& Path) {
  HMODULE M =
      LoadLibraryExA(Path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!M) return "";
  std::string Text;
  if (HRSRC R = FindResourceA(M, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)))
    if (HGLOBAL G = LoadResource(M, R))
      Text.assign(static_cast<const char*>(LockResource(G)), SizeofResource(M, R));
  FreeLibrary(M);
  return Text;
}

// Imports of the program at Path that Windows would look for beside the program.
std::vector<std::string> PlantableImports(const std::string& Path) {
  static const std::set<std::string> KnownOnEveryWindows = {
      "advapi32.dll", "clbcatq.dll",  "comdlg32.dll", "difxapi.dll", "gdi32.dll",    "imagehlp.dll",
      "imm32.dll",    "kernel32.dll", "msctf.dll",    "msvcrt.dll",  "normaliz.dll", "nsi.dll",
      "ntdll.dll",    "ole32.dll",    "oleaut32.dll", "psapi.dll",   "rpcrt4.dll",   "sechost.dll",
      "setupapi.dll", "shell32.dll",  "shlwapi.dll",  "user32.dll",  "wldap32.dll",  "ws2_32.dll"};
  const std::string M = Manifest(Path);
  const bool ControlsFromStore = M.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
                                 M.find("\"6.0.0.0\"") != std::string::npos;
  std::vector<std::string> Plantable;
  for (const std::string& Dll : ImportedDlls(ReadFileBytes(Path))) {
    if (KnownOnEveryWindows.count(Dll) || Dll.rfind("api-ms-win-", 0) == 0 || Dll.rfind("ext-ms-", 0) == 0)
      continue;
    if (Dll == "comctl32.dll" && ControlsFromStore) continue;
    Plantable.push_back(Dll);
  }
  return Plantable;
}

TEST(PlantedDll, EveryImportOfTheInstallerIsOneWindowsNeverSeeksBesideIt) {
  const std::string Exe = ExtractFilePath(ModuleFileName()) + "LngPack.exe";
  ASSERT_TRUE(FileExists(Exe));
  EXPECT_TRUE(ImportedDlls(ReadFileBytes(Exe)).count("kernel32.dll")) << "import table not read";
  EXPECT_EQ(PlantableImports(Exe), std::vector<std::string>{});
}

// The check itself: a program that imports version.dll and uxtheme.dll, and comctl32 without
// a manifest, has all three flagged.
TEST(PlantedDll, ImportsThatWindowsSeeksBesideTheProgramAreFlagged) {
  const std::string Exe = ExtractFilePath(ModuleFileName()) + "faults-plantable.exe";
  ASSERT_TRUE(FileExists(Exe));
  EXPECT_EQ(PlantableImports(Exe), (std::vector<std::string>{"comctl32.dll", "uxtheme.dll", "version.dll"}));
}

}  // namespace
