// What LngPack.exe carries besides its code: the icon, the version and the manifest that tells
// Windows how to run it.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Driver.h"

namespace {

// Maps LngPack.exe as data, so none of its code runs, and unmaps it at the end. Copying is off
// because two owners would free the same module twice. A failed load leaves a null module, and
// each lookup then gives an empty string.
class Image {
public:
  Image()
      : Module_(LoadLibraryExA((ProgramDir() + "LngPack.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~Image() {
    if (Module_) FreeLibrary(Module_);
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The bytes of one resource, empty when it is missing.
  std::string Resource(LPCSTR Type, LPCSTR Name) const {
    // FindResourceA takes the name before the type, the reverse of this method's order.
    HRSRC Found = Module_ ? FindResourceA(Module_, Name, Type) : nullptr;
    if (!Found) return {};
    // The locked pointer lies inside the mapped module, so the bytes are copied out and outlive
    // the Image.
    const void* Data = LockResource(LoadResource(Module_, Found));
    return Data ? std::string(static_cast<const char*>(Data), SizeofResource(Module_, Found)) : std::string();
  }

private:
  HMODULE Module_;
};

// Looks in one string table only; a string stored under another language or code page comes back
// empty, like a missing one.
std::string VersionString(const std::string& Block, const char* Name) {
  void* Value = nullptr;
  UINT Length = 0;
  const std::string Path = std::string("\\StringFileInfo\\040904e4\\") + Name;
  if (!VerQueryValueA(Block.data(), Path.c_str(), &Value, &Length) || Length == 0) return {};
  // Length counts the closing null, which is dropped: 12 for "LngPack.exe" gives 11 characters.
  return std::string(static_cast<const char*>(Value), Length - 1);
}

// Reads two bytes, low byte first. The caller must make sure that At + 1 is inside Bytes.
unsigned Word(const std::string& Bytes, std::size_t At) {
  return static_cast<unsigned char>(Bytes[At]) | static_cast<unsigned char>(Bytes[At + 1]) << 8;
}

// Each image of the icon as the system decodes it (the images are compressed): its width.
int DecodedWidth(const std::string& Image) {
  // Zero for both sizes, without the default-size flag, keeps the image's own size, so the width
  // returned is the stored one. Data that cannot be decoded gives 0, which matches no expected
  // size.
  HICON Icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(Image.data())),
                                        static_cast<DWORD>(Image.size()), TRUE, 0x00030000, 0, 0, 0);
  if (!Icon) return 0;
  ICONINFO Info{};
  BITMAP Colour{};
  if (GetIconInfo(Icon, &Info)) {
    // An icon without a colour bitmap has only its mask to measure. GetIconInfo makes new bitmaps,
    // so both are deleted here, apart from the icon.
    GetObjectA(Info.hbmColor ? Info.hbmColor : Info.hbmMask, sizeof Colour, &Colour);
    DeleteObject(Info.hbmColor);
    DeleteObject(Info.hbmMask);
  }
  DestroyIcon(Icon);
  return Colour.bmWidth;
}

TEST(Resources, IconInTheSizesWindowsAsksFor) {
  const Image Exe;
  const std::string Group = Exe.Resource(RT_GROUP_ICON, MAKEINTRESOURCEA(1));
  ASSERT_GE(Group.size(), 6u);
  // An icon group: 6-byte header with the count at offset 4, then 14-byte entries whose first
  // byte is the width (0 for 256) and whose last two bytes are the image's resource id.
  const unsigned Count = Word(Group, 4);
  // Checked before the loop so that no entry is read past the end: six entries need 6 + 84 = 90
  // bytes.
  ASSERT_EQ(Group.size(), 6u + 14u * Count);
  std::set<int> Sizes;
  for (unsigned I = 0; I < Count; ++I) {
    const int Width = static_cast<unsigned char>(Group[6 + 14 * I]);
    const int Size = Width == 0 ? 256 : Width;
    Sizes.insert(Size);
    // The id sits 12 bytes into its entry; for the entry with index 2, which starts at 34, it is
    // read at 46.
    const std::string Bytes = Exe.Resource(RT_ICON, MAKEINTRESOURCEA(Word(Group, 6 + 14 * I + 12)));
    EXPECT_EQ(DecodedWidth(Bytes), Size) << "the image of " << Size << " px";
  }
  // Further sizes are allowed; only a missing one of these fails.
  for (int Size : {16, 24, 32, 48, 64, 256}) EXPECT_EQ(Sizes.count(Size), 1u) << Size;
}

TEST(Resources, VersionNamesTheProgram) {
  const std::string Path = ProgramDir() + "LngPack.exe";
  DWORD Ignored = 0;
  // The size is 0 when the file has no version resource, which leaves Block empty. The pointers
  // that VerQueryValueA gives point into Block, so it must outlive them.
  std::string Block(GetFileVersionInfoSizeA(Path.c_str(), &Ignored), '\0');
  ASSERT_FALSE(Block.empty());
  ASSERT_TRUE(GetFileVersionInfoA(Path.c_str(), 0, static_cast<DWORD>(Block.size()), Block.data()));
  VS_FIXEDFILEINFO* Fixed = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(VerQueryValueA(Block.data(), "\\", reinterpret_cast<void**>(&Fixed), &Length));
  EXPECT_EQ(Fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(HIWORD(Fixed->dwFileVersionMS), 1);
  EXPECT_EQ(VersionString(Block, "OriginalFilename"), "LngPack.exe");
  EXPECT_EQ(VersionString(Block, "ProductName"), "Larkpost");
  EXPECT_FALSE(VersionString(Block, "FileDescription").empty());
  EXPECT_EQ(VersionString(Block, "FileVersion"), "1.0.0.0");
}

TEST(Resources, ManifestAsksForNoElevationControls6AndSystemDpi) {
  // The temporary Image is gone after this statement; the manifest stays valid because Resource
  // returns a copy.
  const std::string Manifest = Image().Resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
  ASSERT_FALSE(Manifest.empty());
  // A plain text search: a change of spacing, quotes or attribute order in the manifest fails
  // these checks even if its meaning stays the same.
  auto Has = [&](const std::string& Text) { return Manifest.find(Text) != std::string::npos; };
  EXPECT_TRUE(Has("level=\"asInvoker\""));
  EXPECT_TRUE(Has("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
  EXPECT_TRUE(Has(">true</dpiAware>"));
  EXPECT_FALSE(Has("dpiAwareness")) << "per-monitor awareness is not claimed";
  EXPECT_FALSE(Has("per monitor"));
  for (const char* Os : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a", "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
                         "1f676c76-80e1-4239-95bb-83d0f6d0da78", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
    EXPECT_TRUE(Has(std::string("<supportedOS Id=\"{") + Os + "}\"/>")) << Os;
}

}  // namespace
