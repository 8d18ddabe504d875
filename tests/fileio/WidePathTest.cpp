// Paths in any script and of any length through the platform and the handle stream; member
// names and list lines stay the bytes they are. The system code page must be 1252, where
// Cyrillic letters and Ł are missing: names written in them would come out as "?" through the
// 8-bit calls.
#include <gtest/gtest.h>

#include <string>

#include "common/TempDir.h"
#include "common/Wide.h"
#include "fileio/Utils.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace {

// UTF-8 spelled out, so that the source's own encoding does not matter.
const std::string Downloads = "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8";  // Загрузки
const std::string Lukasz = "\xC5\x81ukasz";                                                           // Łukasz

// A folder 300 characters deep below Root, in levels of at most 60, created.
std::string DeepFolder(const std::string& Root) {
  std::string Path = Root;
  for (int Level = 0; Wide(Path).size() < 300; ++Level) {
    Path += Lukasz + "-" + std::string(50, static_cast<char>('a' + Level)) + "\\";
    EXPECT_TRUE(CreateDirectoryW(FsPath(Path.substr(0, Path.size() - 1)).c_str(), nullptr)) << Path;
  }
  return Path;
}

class WidePath : public testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(GetACP(), 1252u) << "these cases need the system code page 1252"; }
  TempDir Dir;
};

TEST_F(WidePath, TextComesThroughInUtf8AndCodePageBytesAreReadInTheCodePage) {
  EXPECT_EQ(Widen(Downloads), L"\x0417\x0430\x0433\x0440\x0443\x0437\x043A\x0438");
  EXPECT_EQ(Narrow(Widen(Downloads + "\\" + Lukasz)), Downloads + "\\" + Lukasz);
  EXPECT_EQ(FromAnsi("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");  // é and the euro sign of 1252
  EXPECT_EQ(FromAnsi(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST_F(WidePath, OnlyPathsTooLongForThePlainCallsTakeTheLongForm) {
  const std::string Short = Dir.Path() + Downloads + "\\f.txt";
  EXPECT_EQ(FilePathW(Short), Widen(Short));
  EXPECT_EQ(FilePathW("LNGPACK.PCK"), L"LNGPACK.PCK") << "a relative name goes as it is";
  EXPECT_EQ(FilePathW("dir\\name with blanks at the end  "), L"dir\\name with blanks at the end  ");
  EXPECT_EQ(FilePathW(""), L"");

  // Made absolute and normal, which the long form needs: no "..", no forward slashes.
  const std::string Level(100, 'x');
  const std::string Long = "C:\\" + Level + "\\" + Level + "/skipped\\..\\" + Level + "\\f.txt";
  EXPECT_EQ(FilePathW(Long), Widen("\\\\?\\C:\\" + Level + "\\" + Level + "\\" + Level + "\\f.txt"));
  EXPECT_EQ(FilePathW("\\\\server\\share\\" + Level + "\\" + Level + "\\" + Level),
            Widen("\\\\?\\UNC\\server\\share\\" + Level + "\\" + Level + "\\" + Level));
  EXPECT_EQ(FilePathW("\\\\?\\C:\\" + Level), Widen("\\\\?\\C:\\" + Level)) << "already in the long form";
}

TEST_F(WidePath, TheShellIsGivenAShortFormOfADeepPath) {
  const std::string Near = Dir.Path() + Downloads + ".exe";
  WriteFileBytes(Near, "");
  EXPECT_EQ(ShellPathW(Near), Widen(Near));
  const std::string Deep = DeepFolder(Dir.Path()) + Downloads + ".exe";
  WriteFileBytes(Deep, "deep");
  const std::wstring Short = ShellPathW(Deep);
  ASSERT_LT(Short.size(), MAX_PATH);
  EXPECT_EQ(Short.rfind(L"\\\\?\\", 0), std::wstring::npos) << "the shell knows no long form";
  EXPECT_EQ(ReadFileBytes(Narrow(Short)), "deep") << "the same file";
  const std::string Missing = DeepFolder(Dir.Path() + "m") + "none.exe";
  EXPECT_EQ(ShellPathW(Missing), Widen(Missing)) << "nothing to shorten";
}

// A short form can be longer than its long one: "a b" is "AB~1" on Windows and "A_B~~XYZ" under
// Wine. A path just long enough for the long form, whose short one is longer still but fits the
// shell, is given to the shell in that short form.
TEST_F(WidePath, TheShellIsGivenAShortFormLongerThanTheLongOne) {
  const auto ShortLength = [](const std::string& Path) {
    return static_cast<size_t>(GetShortPathNameW(FsPath(Path).c_str(), nullptr, 0));  // with "\\?\" and 0
  };
  const auto Add = [](std::string& Folder, const std::string& Name) {
    Folder += Name + "\\";
    EXPECT_TRUE(CreateDirectoryW(FsPath(Folder).c_str(), nullptr)) << Folder;
  };
  std::string Folder = Dir.Path();
  for (char Letter = 'a'; ShortLength(Folder) <= FsPath(Folder).size() + 1 && Letter < 'k'; ++Letter)
    Add(Folder, std::string(1, Letter) + " b");
  // Names of the 8.3 form keep it: up to 248 characters, where the long form begins.
  while (Wide(Folder).size() + 9 <= 243) Add(Folder, "ABCDEFGH");
  const size_t Left = 243 - Wide(Folder).size();
  if (Left >= 2) Add(Folder, std::string(Left - 1, 'X'));
  const std::string Exe = Folder + (Left == 1 ? "AB.EXE" : "A.EXE");
  WriteFileBytes(Exe, "client");
  ASSERT_EQ(Wide(Exe).size(), 248u);
  const size_t Short = ShortLength(Exe) - 5;  // less "\\?\" and the terminator
  if (Short <= Wide(Exe).size() || Short >= MAX_PATH) GTEST_SKIP() << "no short form longer than " << Exe;
  const std::wstring Given = ShellPathW(Exe);
  EXPECT_EQ(Given.size(), Short) << Narrow(Given);
  EXPECT_EQ(Given.rfind(L"\\\\?\\", 0), std::wstring::npos);
  EXPECT_EQ(ReadFileBytes(Narrow(Given)), "client") << "the same file";
}

TEST_F(WidePath, StreamsOpenCreateAndNameFilesInAnyScriptAndAtAnyDepth) {
  const std::string Cyrillic = Dir.Path() + Downloads + "\\";
  const std::string Polish = Dir.Path() + Lukasz + "\\";
  ASSERT_TRUE(CreateDirectoryW(Wide(Cyrillic).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Wide(Polish).c_str(), nullptr));
  for (const std::string& Folder : {Cyrillic, Polish, DeepFolder(Dir.Path())}) {
    SCOPED_TRACE(Folder);
    const std::string Path = Folder + Lukasz + ".dat";
    {
      TDosStream Out(Path, omReadWriteAlways, false);
      ASSERT_EQ(Out.ErrorCode, TDosStream::errNone) << Out.ErrorMessage;
      EXPECT_EQ(Out.Write("bytes", 5), 5);
      EXPECT_EQ(Out.FileName, Path);
    }
    EXPECT_EQ(ListFolder(Folder), std::vector<std::string>{Lukasz + ".dat"}) << "one file, named as asked";
    EXPECT_EQ(ReadFileBytes(Path), "bytes");
    TDosStream In(Path, omReadShared, false);
    char Buffer[8] = {};
    EXPECT_EQ(In.Read(Buffer, sizeof Buffer), 5);

    // The message names the file with its real letters.
    const std::string Missing = Folder + Downloads + ".dat";
    TDosStream None(Missing, omReadShared, false);
    EXPECT_EQ(None.ErrorCode, TDosStream::errOpen);
    EXPECT_EQ(None.OSError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(None.ErrorMessage, "Could not open file " + Missing + "\r\n" + SystemText(ERROR_FILE_NOT_FOUND));
  }
}

TEST_F(WidePath, AListInSuchAFolderGivesItsLinesAsTheBytesTheyAre) {
  const std::string Lines = "caf\xE9.tlx\r\n" + Downloads + "\r\n";
  for (const std::string& Folder : {Dir.Path() + Downloads + "\\", DeepFolder(Dir.Path())}) {
    SCOPED_TRACE(Folder);
    CreateDirectoryW(Wide(Folder).c_str(), nullptr);
    WriteFileBytes(Folder + "LNGPACK.LST", Lines);
    TStringList List;
    List.LoadFromFile(Folder + "LNGPACK.LST");
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(List.Strings(0), "caf\xE9.tlx");
    EXPECT_EQ(List.Strings(1), Downloads);
  }
}

TEST_F(WidePath, RegistryStringsComeInUtf8WithTheChecksOfBefore) {
  const std::wstring Key = L"Software\\LngPack-test-" + std::to_wstring(GetCurrentProcessId());
  HKEY Raw;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &Raw, nullptr),
            ERROR_SUCCESS);
  struct Remover {
    std::wstring Key;
    ~Remover() { RegDeleteKeyW(HKEY_CURRENT_USER, Key.c_str()); }
  } Remove{Key};
  const auto Set = [Raw](const wchar_t* Name, DWORD Type, const void* Data, DWORD Size) {
    ASSERT_EQ(RegSetValueExW(Raw, Name, 0, Type, static_cast<const BYTE*>(Data), Size), ERROR_SUCCESS);
  };
  const std::wstring Path = Wide("C:\\Users\\" + Lukasz + "\\" + Downloads + "\\Larkpost.exe");
  const std::wstring Long = Wide("C:\\" + std::string(400, 'x') + "\\Larkpost.exe");
  const std::wstring Cut = Wide("C:\\" + Downloads) + L'\0' + L"rest";
  const DWORD Number = 7;
  Set(L"sz", REG_SZ, Path.c_str(), static_cast<DWORD>((Path.size() + 1) * 2));
  Set(L"expand", REG_EXPAND_SZ, L"%X%\\a", 12);
  Set(L"long", REG_SZ, Long.c_str(), static_cast<DWORD>((Long.size() + 1) * 2));
  Set(L"cut", REG_SZ, Cut.data(), static_cast<DWORD>(Cut.size() * 2));
  Set(L"number", REG_DWORD, &Number, sizeof Number);
  Set(L"empty", REG_DWORD, nullptr, 0);
  RegCloseKey(Raw);

  TRegistry Registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(Registry.OpenKeyReadOnly("\\" + Narrow(Key)));
  EXPECT_EQ(Registry.ReadString("sz"), Narrow(Path));
  EXPECT_EQ(Registry.ReadString("expand"), "%X%\\a");
  EXPECT_EQ(Registry.ReadString("long"), Narrow(Long));
  EXPECT_EQ(Registry.ReadString("cut"), "C:\\" + Downloads);
  EXPECT_EQ(Registry.ReadString("missing"), "");
  EXPECT_EQ(Registry.ReadString("empty"), "");
  EXPECT_THROW(Registry.ReadString("number"), ERegistryException);
}

// A file's stamp asked by its name is the one its handle gives, in every spelling a path takes;
// a folder says it is one; a missing name says nothing.
TEST_F(WidePath, AStampByNameIsTheFilesOwnAtAnyDepth) {
  const std::string Deep = DeepFolder(Dir.Path());
  for (const std::string& Path : {Dir.Path() + "plain.dic", Deep + Lukasz + ".dic", "\\\\?\\" + Dir.Path() + "long.dic"}) {
    SCOPED_TRACE(Path);
    const UniqueFile File(CreateFileW(FilePathW(Path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(File);
    DWORD Written = 0;
    ASSERT_TRUE(WriteFile(File.get(), "words", 5, &Written, nullptr));
    TFileStamp ByName;
    DWORD Attributes = 0;
    ASSERT_TRUE(StampAt(Path, ByName, Attributes));
    EXPECT_EQ(ByName, StampOf(File.get()));
    EXPECT_NE(ByName, TFileStamp{});
    EXPECT_FALSE(Attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  TFileStamp Stamp;
  DWORD Attributes = 0;
  ASSERT_TRUE(StampAt(Deep, Stamp, Attributes));
  EXPECT_TRUE(Attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(StampAt(Deep + "missing.dic", Stamp, Attributes));
}

}  // namespace
