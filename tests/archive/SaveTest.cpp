#include "ArchiveFixture.h"
#include "platform/SysUtils.h"

namespace {

class Save : public ArchiveTest {
protected:
  Save() {
    CreateDirectoryA((Dir / "src").c_str(), nullptr);
    CreateDirectoryA((Dir / "out").c_str(), nullptr);
  }
  std::string PackBytes() { return FileExists(PackPath) ? ReadFileBytes(PackPath) : "(no pack)"; }

  const std::string Src = Dir / "src\\";
  const std::string Out = Dir / "out\\";
  const std::string PackPath = Dir / "LNGPACK.PCK";
};

// Drive-relative paths ("C:name") resolve against the current folder.
class CurrentFolder {
public:
  explicit CurrentFolder(const std::string& Path) {
    char Buffer[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, Buffer);
    Saved = Buffer;
    SetCurrentDirectoryA(Path.c_str());
  }
  ~CurrentFolder() { SetCurrentDirectoryA(Saved.c_str()); }

private:
  std::string Saved;
};

TEST_F(Save, WritesEverySourceThatOpenReadsBackAndExtractReproduces) {
  struct Source {
    std::string Path;    // as listed
    std::string Member;  // the file-name part stored
    std::string Bytes;
  };
  CreateDirectoryA((Src + "sub").c_str(), nullptr);
  CreateDirectoryA((Out + "sub").c_str(), nullptr);
  const std::string Drive = Src.substr(0, 2);
  const Source Sources[] = {
      {Src + "a.txt", "a.txt", Pattern(1000, 1)},
      {Src + "empty.bin", "empty.bin", ""},
      {Drive + "sscege2.clx", "sscege2.clx", Pattern(3 * 61440 + 1, 2)},
      // A forward slash does not end a folder part.
      {Src + "sub/sscedu.tlx", "sub/sscedu.tlx", Pattern(61440, 3)},
      {Src + "a.txt", "a.txt", Pattern(1000, 1)},  // listed twice, packed twice
  };
  CurrentFolder InSrc(Src);
  std::string Expected;
  TZeroArchive Writer(ShowError);
  for (const Source& S : Sources) {
    WriteFileBytes(Src + (S.Member == "sub/sscedu.tlx" ? "sub\\sscedu.tlx" : S.Member), S.Bytes);
    Writer.Add(S.Path);
    Expected += PackMember(S.Member, S.Bytes);
  }
  WriteFileBytes(PackPath, Pattern(Expected.size() + 777, 9));  // an older, longer pack
  Writer.Save(PackPath);
  ExpectNoBox();
  EXPECT_EQ(Writer.Files.Count(), 5);
  ASSERT_EQ(PackBytes(), Expected);

  TZeroArchive Reader(ShowError);
  Reader.Open(PackPath);
  ExpectNoBox();
  EXPECT_EQ(Reader.Files.Count(), 4);  // the second a.txt is not listed
  EXPECT_EQ(Reader.Files.IndexOf("SSCEDU.TLX"), -1);
  int32_t Offset = 0;
  for (size_t I = 0; I < 4; ++I) {
    const Source& S = Sources[I];
    SCOPED_TRACE(S.Member);
    const int Index = Reader.Files.IndexOf(AnsiUpperCase(S.Member));
    ASSERT_GE(Index, 0);
    const auto* E = static_cast<const TZeroFile*>(Reader.Files.Objects(Index));
    EXPECT_EQ(E->DataOffset, Offset + 284);
    EXPECT_EQ(E->DataSize, static_cast<int32_t>(S.Bytes.size()));
    Offset += 284 + static_cast<int32_t>(S.Bytes.size());
    Reader.Extract(S.Member, Out);
    ExpectNoBox();
    EXPECT_EQ(ReadFileBytes(Out + S.Member), S.Bytes);
  }
}

// Sources of many pieces, the pack written while the disk takes what came before.
TEST_F(Save, LargeSourcesArePackedWhole) {
  const std::string Big = Pattern((17 << 20) + 77, 1), Next = Pattern((3 << 20) + 5, 2);
  WriteFileBytes(Src + "sscege.tlx", Big);
  WriteFileBytes(Src + "sscege2.clx", Next);
  TZeroArchive Writer(ShowError);
  Writer.Add(Src + "sscege.tlx");
  Writer.Add(Src + "sscege2.clx");
  Writer.Save(PackPath);
  ExpectNoBox();
  EXPECT_TRUE(PackBytes() == PackMember("sscege.tlx", Big) + PackMember("sscege2.clx", Next));
  EXPECT_EQ(ListFolder(Dir.Path()), (std::vector<std::string>{"LNGPACK.PCK", "out\\", "src\\"}));
}

TEST_F(Save, AnEmptyListWritesAnEmptyPack) {
  WriteFileBytes(PackPath, "older pack");
  TZeroArchive A(ShowError);
  A.Save(PackPath);
  ExpectNoBox();
  EXPECT_EQ(PackBytes(), "");
}

TEST_F(Save, EmptiesA4GiBPackWhoseLow32BitsSayEmpty) {
  if (!MakeSparseFile(PackPath, int64_t{4} << 30)) GTEST_SKIP() << "no sparse 4 GiB file here";
  WriteFileBytes(Src + "a", "first");
  TZeroArchive A(ShowError);
  A.Add(Src + "a");
  A.Save(PackPath);
  ExpectNoBox();
  ASSERT_EQ(FileSize(PackPath), 284 + 5);
  EXPECT_EQ(PackBytes(), PackMember("a", "first"));
}

TEST_F(Save, KeepsTheFirst255BytesOfALongFileNamePart) {
  // Written with a forward slash, a relative path is one file-name part of 258 bytes, still
  // short enough for the ANSI functions.
  const std::string Folder(100, 'd');
  const std::string Name = Folder + "/" + std::string(157, 'f');
  CreateDirectoryA((Src + Folder).c_str(), nullptr);
  CurrentFolder InSrc(Src);
  UniqueFile File(CreateFileA(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!File) GTEST_SKIP() << "the system refuses the path " << Src + Name;
  File.reset();
  // Its full path is too long for the folder's own clean-up: removed by the short name.
  struct RemoveAfter {
    const std::string& Name;
    const std::string& Folder;
    ~RemoveAfter() {
      DeleteFileA(Name.c_str());
      RemoveDirectoryA(Folder.c_str());
    }
  } Cleanup{Name, Folder};
  TZeroArchive Writer(ShowError);
  Writer.Add(Name);
  Writer.Save(PackPath);
  ExpectNoBox();
  EXPECT_EQ(PackBytes(), PackMember(Name.substr(0, 255), ""));
  TZeroArchive Reader(ShowError);
  Reader.Open(PackPath);
  EXPECT_GE(Reader.Files.IndexOf(AnsiUpperCase(Name.substr(0, 255))), 0);
}

// Each failure shows its one box and leaves the pack that stood there byte for byte, or none,
// and nothing beside it.
TEST_F(Save, EachFailureShowsItsTextAndKeepsTheOldPack) {
  WriteFileBytes(Src + "a", "first");
  WriteFileBytes(Src + "c", "third");
  struct FailCase {
    const char* Title;
    std::vector<std::string> List;
    std::string PackPath;
    std::string Message;
  };
  // The pack named otherwise: in other letters, and through a second link to its file.
  std::string Lower = PackPath;
  CharLowerBuffA(Lower.data(), static_cast<DWORD>(Lower.size()));
  const std::string Link = Dir / "link.pck";
  const std::string NoDirPack = Dir / "nodir\\LNGPACK.PCK";
  const FailCase Cases[] = {
      {"missing second source",
       {Src + "a", Src + "missing", Src + "c"},
       PackPath,
       "Could not read file " + Src + "missing"},
      {"empty line", {Src + "a", ""}, PackPath, "Could not read file "},
      // The pack cannot be its own source: with no pack there, it is missing; with one, it
      // would be copied into its own replacement.
      {"the pack as a source", {Src + "a", PackPath}, PackPath, "Could not read file " + PackPath},
      {"the pack in other letters", {Src + "a", Lower, Src + "c"}, PackPath, "Could not read file " + Lower},
      {"the pack through another link", {Link}, PackPath, "Could not read file " + Link},
      {"a folder as a source", {Src + "a", Dir / "src"}, PackPath, "Could not read file " + Dir / "src"},
      // No source is opened when the pack is not: the missing one would say so.
      {"pack cannot be opened", {Src + "missing"}, NoDirPack, "Could not write to file " + NoDirPack},
  };
  for (const bool OldPack : {false, true}) {
    SCOPED_TRACE(OldPack ? "over an old pack" : "no pack before");
    const std::string Old = PackMember("old", Pattern(70000, 5));
    if (OldPack) {
      WriteFileBytes(PackPath, Old);
      ASSERT_TRUE(CreateHardLinkA(Link.c_str(), PackPath.c_str(), nullptr));
    }
    const std::vector<std::string> Before = ListFolder(Dir.Path());
    for (const FailCase& C : Cases) {
      SCOPED_TRACE(C.Title);
      if (!OldPack && C.List[0] == Link) continue;  // no pack, no link to it
      TZeroArchive A(ShowError);
      for (const std::string& Path : C.List) A.Add(Path);
      A.Save(C.PackPath);
      ExpectOneError(C.Message);
      if (OldPack && C.PackPath == PackPath)
        EXPECT_EQ(PackBytes(), Old);
      else
        EXPECT_FALSE(FileExists(C.PackPath));
      EXPECT_EQ(ListFolder(Dir.Path()), Before);
    }
  }
}

TEST_F(Save, APackHeldByAnotherHandleIsReportedAndLeftAlone) {
  WriteFileBytes(Src + "a", "first");
  WriteFileBytes(PackPath, "someone else's");
  UniqueFile Holder(CreateFileA(PackPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(Holder);
  TZeroArchive A(ShowError);
  A.Add(Src + "a");
  A.Save(PackPath);
  ExpectOneError("Could not write to file " + PackPath);
  Holder.reset();
  EXPECT_EQ(PackBytes(), "someone else's");  // the system refused the move
  EXPECT_EQ(ListFolder(Dir.Path()), (std::vector<std::string>{"LNGPACK.PCK", "out\\", "src\\"}));
}

TEST_F(Save, APackThatWouldReach2GiBIsNotWritten) {
  constexpr int64_t GiB = int64_t{1} << 30;
  struct BigCase {
    const char* Title;
    int64_t SmallSize;  // a first, ordinary source (none if negative)
    int64_t BigSize;
  };
  const BigCase Cases[] = {
      {"a 2 GiB source", -1, 2 * GiB},
      // Its low 32 bits alone would say 10 bytes.
      {"a 4 GiB + 10 bytes source", -1, 4 * GiB + 10},
      {"a source that fills 2 GiB exactly", 10, 2 * GiB - 2 * 284 - 10},
      {"a source one byte short of 2 GiB", -1, 2 * GiB - 1},
  };
  for (const BigCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    if (!MakeSparseFile(Src + "big", C.BigSize)) {
      DeleteFileA((Src + "big").c_str());
      GTEST_SKIP() << "this file system cannot hold a sparse file of " << C.BigSize << " bytes";
    }
    TZeroArchive A(ShowError);
    if (C.SmallSize >= 0) {
      WriteFileBytes(Src + "small", Pattern(static_cast<size_t>(C.SmallSize), 4));
      A.Add(Src + "small");
    }
    A.Add(Src + "big");
    A.Add(Src + "missing");  // never reached: the pack fails at once
    A.Save(PackPath);
    ExpectOneError("Could not write to file " + PackPath);
    EXPECT_FALSE(FileExists(PackPath));
    DeleteFileA((Src + "big").c_str());
  }
}

}  // namespace
