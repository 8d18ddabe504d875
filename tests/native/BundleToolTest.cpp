// pcktool and bundles, on a stand-in installer made here from the documented layout: a small PE
// image whose section ".lngpk" begins with the installer's mark. The real LngPack.exe, signed and
// run, is tests/release/signing-test.sh's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Support.h"
#include "pack/Bundle.h"
#include "pack/Crc32.h"

namespace fs = std::filesystem;

namespace {

void Put(std::string& B, size_t At, uint32_t V, int Bytes) {
  for (int I = 0; I < Bytes; ++I) B[At + I] = static_cast<char>(V >> (8 * I));
}

constexpr size_t OptionalAt = 64 + 24, SecurityAt = OptionalAt + 112 + 32, ChecksumAt = OptionalAt + 64;

// A PE32+ image of two sections, .text and Mark's section, 0x600 bytes, its checksum right.
std::string StandInInstaller(const char* Section = ".lngpk") {
  std::string B(0x600, '\0');
  B.replace(0, 2, "MZ");
  Put(B, 0x3C, 64, 4);
  B.replace(64, 4, std::string("PE\0\0", 4));
  Put(B, 68, 0x8664, 2);
  Put(B, 70, 2, 2);
  Put(B, 84, 240, 2);
  Put(B, OptionalAt, 0x20B, 2);
  Put(B, OptionalAt + 60, 0x200, 4);
  Put(B, OptionalAt + 108, 16, 4);
  const size_t Table = OptionalAt + 240;
  const std::string Names[] = {".text", Section};
  for (size_t S = 0; S < 2; ++S) {
    B.replace(Table + S * 40, Names[S].size(), Names[S]);
    Put(B, Table + S * 40 + 16, 0x200, 4);
    Put(B, Table + S * 40 + 20, 0x200 * (S + 1), 4);
  }
  B.replace(0x400, 16, std::string("LngPack install\0", 16));
  Put(B, ChecksumAt, PeChecksum(B, ChecksumAt), 4);
  return B;
}

// Installer's image as pcktool bundle writes it: marked, after its mark, as carrying a pack.
std::string Marked(std::string Installer) {
  Installer.replace(0x400 + 16, 8, std::string("bundled\0", 8));
  Put(Installer, ChecksumAt, PeChecksum(Installer, ChecksumAt), 4);
  return Installer;
}

// Installer as signing leaves it: padded to 8 bytes, a certificate table after it that the
// security entry points to, and the checksum of the whole.
std::string Signed(std::string Installer) {
  Installer.append((8 - Installer.size() % 8) % 8, '\0');
  const size_t Cert = Installer.size();
  Installer += std::string("\x48\0\0\0\0\x02\x02\0", 8) + std::string(64, '\x30');
  Put(Installer, SecurityAt, static_cast<uint32_t>(Cert), 4);
  Put(Installer, SecurityAt + 4, 72, 4);
  Put(Installer, ChecksumAt, PeChecksum(Installer, ChecksumAt), 4);
  return Installer;
}

// A locator of the first form, as bundles made before the checksum hold it.
std::string FirstLocator(size_t PackSize) {
  std::string L("LngPack\x1A", 8);
  for (int I = 0; I < 8; ++I) L += static_cast<char>(static_cast<uint64_t>(PackSize) >> (8 * I));
  return L;
}

std::string Le(uint64_t V, int Bytes) {
  std::string S;
  for (int I = 0; I < Bytes; ++I) S += static_cast<char>(V >> (8 * I));
  return S;
}

struct Ran {
  int Status;
  std::string Out, Err;
};

std::string Sh(const std::string& Arg) {
  std::string S = "'";
  for (const char C : Arg) S += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return S + "'";
}

std::set<std::string> Tree(const fs::path& Dir) {
  std::set<std::string> Names;
  for (const fs::directory_entry& E : fs::recursive_directory_iterator(Dir))
    Names.insert(fs::relative(E.path(), Dir).string());
  return Names;
}

class BundleTool : public testing::Test {
protected:
  BundleTool() {
    fs::create_directory(Work);
    WriteBytes(Work / "LngPack.exe", StandInInstaller());
    WriteBytes(Work / "LNGPACK.PCK", Pack);
  }

  // Env: assignments for pcktool's environment.
  Ran Run(const std::vector<std::string>& Args, const std::string& Env = "") {
    std::string Command = "cd " + Sh(Work.string()) + " && " + Env + " " + Sh(PCKTOOL);
    for (const std::string& A : Args) Command.append(" ").append(Sh(A));
    Command += " >" + Sh((Root / "stdout").string()) + " 2>" + Sh((Root / "stderr").string()) + " </dev/null";
    const int Raw = std::system(Command.c_str());
    return {WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, ReadBytes(Root / "stdout"), ReadBytes(Root / "stderr")};
  }

  TempFolder Root;
  const fs::path Work = Root / "work";
  const std::string Pack = MakePack({{"Larkpost.LNG", std::string(3000, 'i')},
                                     {"sscege.tlx", "ge"}, {"sscege2.clx", std::string(5000, '\0')}});
};

TEST_F(BundleTool, BundleIsTheImageTheLocatorAndThePack) {
  const Ran R = Run({"bundle", "-o", "LarkpostLanguagePack-1.0.exe", "LngPack.exe", "LNGPACK.PCK"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  // 3 headers and 8002 data bytes: 8854, 0x2296; then the pack's CRC-32.
  EXPECT_TRUE(ReadBytes(Work / "LarkpostLanguagePack-1.0.exe") ==
              Marked(StandInInstaller()) + "LngPac2\x1A" + std::string("\x96\x22\0\0\0\0\0\0", 8) +
                  Le(Crc32(0, Pack.data(), Pack.size()), 4) + Pack);
  EXPECT_EQ(Tree(Work), (std::set<std::string>{"LngPack.exe", "LNGPACK.PCK", "LarkpostLanguagePack-1.0.exe"}));
}

// list, check and extract see in a bundle what they see in its pack; a bundle of the first form
// (no checksum) cut short reads as the pack cut at the same byte, and one signed as the pack
// without the signature.
TEST_F(BundleTool, ListCheckExtractReadTheBundleAsItsPack) {
  const std::string Bundle = StandInInstaller() + FirstLocator(Pack.size()) + Pack;
  const std::string Checked =
      StandInInstaller() +
      BundleLocator(static_cast<int64_t>(Pack.size()), Crc32(0, Pack.data(), Pack.size())) + Pack;
  const size_t Head = Bundle.size() - Pack.size();
  const struct {
    const char* What;
    std::string Bundle, Pack;
  } Cases[] = {
      {"whole", Bundle, Pack},
      {"cut inside a member", Bundle.substr(0, Head + 4000), Pack.substr(0, 4000)},
      {"cut inside a header", Bundle.substr(0, Head + 3300), Pack.substr(0, 3300)},
      {"signed", Signed(Bundle), Pack},
      {"with a checksum", Checked, Pack},
      {"with a checksum, signed", Signed(Checked), Pack},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBytes(Work / "b.exe", C.Bundle);
    WriteBytes(Work / "p.pck", C.Pack);
    for (const std::vector<std::string>& Args : {std::vector<std::string>{"list"}, {"list", "--json"}, {"check"}}) {
      std::vector<std::string> OnBundle = Args, OnPack = Args;
      OnBundle.push_back("b.exe");
      OnPack.push_back("p.pck");
      const Ran B = Run(OnBundle), P = Run(OnPack);
      EXPECT_EQ(B.Status, P.Status) << Args[0];
      EXPECT_EQ(B.Out, P.Out) << Args[0];
    }
    const Ran B = Run({"extract", "-C", "from-bundle", "b.exe"}), P = Run({"extract", "-C", "from-pack", "p.pck"});
    EXPECT_EQ(B.Status, P.Status);
    const std::set<std::string> Names = Tree(Work / "from-pack");
    EXPECT_EQ(Tree(Work / "from-bundle"), Names);
    for (const std::string& N : Names) EXPECT_TRUE(ReadBytes(Work / "from-bundle" / N) == ReadBytes(Work / "from-pack" / N)) << N;
    fs::remove_all(Work / "from-bundle");
    fs::remove_all(Work / "from-pack");
  }
}

// The bundle is signed as a whole afterwards: a signature on the installer goes, and so does a
// pack it carried, so that signed or not, bundled or not, it makes the same bytes.
TEST_F(BundleTool, SignedInstallersAndBundlesBundleToTheSameBytes) {
  ASSERT_EQ(Run({"bundle", "-o", "plain.exe", "LngPack.exe", "LNGPACK.PCK"}).Status, 0);
  const std::string Plain = ReadBytes(Work / "plain.exe");
  WriteBytes(Work / "other.pck", MakePack({{"Larkpost.LNG", "older"}}));
  ASSERT_EQ(Run({"bundle", "-o", "older.exe", "LngPack.exe", "other.pck"}).Status, 0);
  const std::pair<const char*, std::string> Installers[] = {
      {"signed installer", Signed(StandInInstaller())},
      {"bundle with another pack", ReadBytes(Work / "older.exe")},
      {"signed bundle", Signed(Plain)},
  };
  for (const auto& [What, Bytes] : Installers) {
    SCOPED_TRACE(What);
    WriteBytes(Work / "in.exe", Bytes);
    const Ran R = Run({"bundle", "-o", "out.exe", "in.exe", "LNGPACK.PCK"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(ReadBytes(Work / "out.exe") == Plain);
  }
  // The pack may come from a bundle as well.
  ASSERT_EQ(Run({"bundle", "-o", "again.exe", "LngPack.exe", "plain.exe"}).Status, 0);
  EXPECT_TRUE(ReadBytes(Work / "again.exe") == Plain);
}

// A pack that another program rewrites while bundle reads it (a build still writing it, a sync
// client) is never bundled under a checksum that its bytes fail: bundle stops and leaves the old
// OUT.exe whole, nothing beside it. The byte changes once the first pass has read it.
TEST_F(BundleTool, APackRewrittenWhileItIsReadIsNotBundled) {
  const std::string Big = MakePack({{"Larkpost.LNG", std::string(1 << 20, 'i')}, {"sscege.tlx", "ge"}, {"sscege2.clx", "c"}});
  WriteBytes(Work / "big.pck", Big);
  WriteBytes(Work / "out.exe", "what stood here before");
  const std::set<std::string> Before = Tree(Work);
  const Ran R = Run({"bundle", "-o", "out.exe", "LngPack.exe", "big.pck"},
                    "REWRITE_FILE=big.pck REWRITE_AT=600000 LD_PRELOAD=" REWRITE_ON_READ);
  ASSERT_NE(ReadBytes(Work / "big.pck"), Big) << "the pack was not rewritten";
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "pcktool: not bundled: 'big.pck' changed while it was read\n");
  EXPECT_TRUE(ReadBytes(Work / "out.exe") == "what stood here before");
  EXPECT_EQ(Tree(Work), Before);
  // Left alone, the pack as it is now bundles, under its own checksum.
  ASSERT_EQ(Run({"bundle", "-o", "out.exe", "LngPack.exe", "big.pck"}).Status, 0);
  const std::string Now = ReadBytes(Work / "big.pck");
  EXPECT_TRUE(ReadBytes(Work / "out.exe") ==
              Marked(StandInInstaller()) + BundleLocator(static_cast<int64_t>(Now.size()), Crc32(0, Now.data(), Now.size())) + Now);
}

// The checksum is CRC-32 as zip and PNG have it, chained piece by piece, whatever the length and
// the alignment (the wide folding takes 256 bytes and more where the processor has it, the
// narrow 64 and more, the tables the rest).
TEST(Crc32, KnownValuesAndPieces) {
  const auto BitByBit = [](uint32_t Crc, const char* P, size_t N) {
    uint32_t C = ~Crc;
    for (size_t I = 0; I < N; ++I) {
      C ^= static_cast<unsigned char>(P[I]);
      for (int K = 0; K < 8; ++K) C = C >> 1 ^ (C & 1 ? 0xEDB88320u : 0);
    }
    return ~C;
  };
  std::string Varied(4096, '\0');
  for (size_t I = 0; I < Varied.size(); ++I) Varied[I] = static_cast<char>(I * 2654435761u >> 13);
  std::vector<size_t> Lengths = {511, 512, 513, 1104, 4000, 4001, 4090};
  for (size_t Length = 0; Length < 300; ++Length) Lengths.push_back(Length);
  for (size_t Offset = 0; Offset < 4; ++Offset)
    for (const size_t Length : Lengths)
      ASSERT_EQ(Crc32(7, Varied.data() + Offset, Length), BitByBit(7, Varied.data() + Offset, Length))
          << Offset << " " << Length;
  EXPECT_EQ(Crc32(0, "", 0), 0u);
  EXPECT_EQ(Crc32(0, "a", 1), 0xE8B7BE43u);
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, std::string(32, '\0').data(), 32), 0x190A55ADu);
  std::string Long;
  for (int I = 0; I < 100000; ++I) Long += static_cast<char>(I * 7 + I / 251);
  const uint32_t Whole = Crc32(0, Long.data(), Long.size());
  for (const size_t Cut : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{65537}}) {
    SCOPED_TRACE(Cut);
    EXPECT_EQ(Crc32(Crc32(0, Long.data(), Cut), Long.data() + Cut, Long.size() - Cut), Whole);
  }
}

// A damaged bundle is a finding of its own, and an error: check reports it (exit 1), list lists
// what it can find of the pack and says so (exit 1), extract writes nothing, and bundle refuses
// its pack. Damaged is whatever is neither the installer as built (signed or not) nor an intact
// bundle: a pack that is not what its checksum says, and a mark or a locator broken, or a cut
// anywhere after the image, exactly at its end too when the image is marked as bundled.
TEST_F(BundleTool, DamagedBundleIsReportedAndRefused) {
  ASSERT_EQ(Run({"bundle", "-o", "good.exe", "LngPack.exe", "LNGPACK.PCK"}).Status, 0);
  const std::string Good = ReadBytes(Work / "good.exe");
  const size_t Head = Good.size() - Pack.size(), End = Head - 20;
  const auto Changed = [&Good](size_t At, char To) {
    std::string Bytes = Good;
    Bytes[At] = To;
    return Bytes;
  };
  std::string Longer = Good;
  Longer.replace(Head - 12, 8, Le(Pack.size() + 1, 8));
  const std::string InPack = Changed(Head + 284 + 1500, 'j');  // inside Larkpost.LNG's data
  const std::string Checksum = "The bundle's pack is cut short or does not match the checksum";
  const std::string Locator = "The bundle is damaged: its locator is damaged", Mark = "The bundle is damaged: its mark is damaged";
  const std::string Cut = "The bundle is damaged: its locator is cut short";
  const struct {
    const char* What;
    std::string Bytes;
    std::string Says;  // the finding's message begins so
    bool Located;      // the pack is found, and listed
    bool Image;        // the image is whole, and bundles as the installer does
  } Cases[] = {
      {"one byte changed inside a member", InPack, Checksum, true, true},
      {"cut inside its pack", Good.substr(0, Head + 4000), Checksum, true, true},
      {"cut after its members", Good.substr(0, Good.size() - 1), Checksum, true, true},
      {"a size one byte past the file", Longer, Checksum, true, true},
      {"signed after the damage", Signed(InPack), Checksum, true, true},
      {"its locator's magic changed", Changed(End + 6, '3'), Locator, false, true},
      {"its locator's magic changed to the first form's", Changed(End + 6, 'k'), Locator, false, true},
      {"cut 1 byte after its image", Good.substr(0, End + 1), Cut, false, true},
      {"cut 7 bytes after its image", Good.substr(0, End + 7), Cut, false, true},
      {"cut exactly at its image's end", Good.substr(0, End),
       "The bundle is damaged: it ends where its image ends, without its pack", false, true},
      {"a byte of its mark changed", Changed(0x400 + 3, 'p'), Mark, false, false},
      {"a byte of the field after its mark changed", Changed(0x400 + 16, 'B'), Mark, false, false},
      {"an unmarked image, then bytes that are no locator", StandInInstaller() + "LngPac3\x1A" + Good.substr(End + 8),
       Locator, false, true},
      {"an unmarked image, then a locator cut short", StandInInstaller() + "LngP", Cut, false, true},
      {"an unmarked image, then a signature and more", Signed(StandInInstaller()) + "x", Locator, false, true},
  };
  WriteBytes(Work / "out.exe", "what stood here before");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBytes(Work / "bad.exe", C.Bytes);
    const Ran Check = Run({"check", "bad.exe"});
    EXPECT_EQ(Check.Status, 1);
    EXPECT_EQ(Check.Out.rfind("damaged-bundle 0 " + C.Says, 0), 0u) << Check.Out;
    const Ran Json = Run({"check", "--json", "bad.exe"});
    EXPECT_EQ(Json.Status, 1);
    EXPECT_NE(Json.Out.find("{\"code\": \"damaged-bundle\", \"offset\": 0,"), std::string::npos) << Json.Out;
    const Ran List = Run({"list", "bad.exe"});
    EXPECT_EQ(List.Status, 1);
    EXPECT_EQ(List.Out.find("\"Larkpost.LNG\"") != std::string::npos, C.Located) << List.Out;
    EXPECT_EQ(List.Err.rfind("pcktool: error: damaged-bundle 0 " + C.Says, 0), 0u) << List.Err;
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"extract", "-C", "out", "bad.exe"}, {"extract", "-O", "bad.exe"}}) {
      const Ran Extract = Run(Args);
      EXPECT_EQ(Extract.Status, 1);
      EXPECT_EQ(Extract.Err.rfind("pcktool: error: damaged-bundle 0 ", 0), 0u) << Extract.Err;
      EXPECT_EQ(Extract.Out, "");
    }
    EXPECT_FALSE(fs::exists(Work / "out"));
    const Ran Bundle = Run({"bundle", "-o", "out.exe", "LngPack.exe", "bad.exe"});
    EXPECT_EQ(Bundle.Status, 1);
    EXPECT_NE(Bundle.Err.find("pcktool: error: damaged-bundle 0 "), std::string::npos) << Bundle.Err;
    EXPECT_EQ(ReadBytes(Work / "out.exe"), "what stood here before");
    // As the installer, only its image is taken: whole, it makes the good bundle; with its mark
    // broken it is refused.
    const Ran Again = Run({"bundle", "-o", "again.exe", "bad.exe", "LNGPACK.PCK"});
    if (C.Image) {
      EXPECT_EQ(Again.Status, 0) << Again.Err;
      EXPECT_TRUE(ReadBytes(Work / "again.exe") == Good);
    } else {
      EXPECT_EQ(Again.Status, 1);
      EXPECT_EQ(Again.Err, "pcktool: 'bad.exe' is a damaged installer: its mark is damaged\n");
    }
    fs::remove(Work / "again.exe");
  }
  for (const char* Command : {"check", "list", "extract"}) {
    const Ran R = Run({Command, "good.exe"});
    EXPECT_EQ(R.Status, 0) << Command;
    EXPECT_EQ(R.Err, "") << Command;
  }
}

// Bounds the installer cannot reach: a pack recorded as reaching near 2^63, and an image whose
// last section ends past 2 GiB (a sparse file), make a damaged bundle, whose pack is not read.
TEST_F(BundleTool, LocatorsPastTwoGibAreRefused) {
  const std::string Installer = StandInInstaller();
  std::string FarImage = Installer;
  const size_t Table = OptionalAt + 240;
  Put(FarImage, 70, 3, 2);
  FarImage.replace(Table + 80, 5, ".data");
  Put(FarImage, Table + 80 + 16, 0x200, 4);
  Put(FarImage, Table + 80 + 20, 0x80000000u, 4);
  const uint64_t FarEnd = 0x80000200u;
  const struct {
    const char* What;
    std::string Head;
    uint64_t At;  // where the locator goes
    uint64_t Recorded;
  } Cases[] = {
      {"a size near 2^63", Installer, Installer.size(), 0x7FFFFFFFFFFFFFF0u},
      {"a size of 2 GiB", Installer, Installer.size(), 0x80000000u},
      {"an image past 2 GiB", FarImage, FarEnd, Pack.size()},
      {"an image past 2 GiB and a size near 2^63", FarImage, FarEnd, 0x7FFFFFFFFFFFFFF0u},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const fs::path Bad = Work / "bad.exe";
    WriteBytes(Bad, C.Head);
    fs::resize_file(Bad, C.At);
    {
      std::ofstream Out(Bad, std::ios::binary | std::ios::app);
      Out << BundleLocator(static_cast<int64_t>(C.Recorded), 0) << Pack;
    }
    const std::string Says = "damaged-bundle 0 The bundle is damaged: its pack would reach past 2 GiB: ";
    const Ran Check = Run({"check", "bad.exe"}), List = Run({"list", "bad.exe"});
    EXPECT_EQ(Check.Status, 1);
    EXPECT_EQ(Check.Out.rfind(Says, 0), 0u) << Check.Out;
    EXPECT_EQ(List.Status, 1);
    EXPECT_EQ(List.Err.rfind("pcktool: error: " + Says, 0), 0u) << List.Err;
    EXPECT_EQ(List.Out.find("\"Larkpost.LNG\""), std::string::npos) << List.Out;
    fs::remove(Bad);
  }
}

TEST_F(BundleTool, RefusedInputsLeaveNothing) {
  WriteBytes(Work / "foreign.exe", StandInInstaller(".rdata"));
  WriteBytes(Work / "signed.exe", Signed(StandInInstaller()));
  WriteBytes(Work / "empty.pck", "");
  WriteBytes(Work / "partial.pck", MakePack({{"sscege.tlx", "ge"}}));
  WriteBytes(Work / "odd.pck", MakePack({{"Larkpost.LNG", "i"}, {"notes.txt", "n"}}));
  WriteBytes(Work / "out.exe", "what stood here before");
  const struct {
    std::vector<std::string> Args;
    int Status;
    std::string Says;
  } Cases[] = {
      {{"LNGPACK.PCK", "LNGPACK.PCK"}, 1, "pcktool: 'LNGPACK.PCK' is not the installer: no Windows program\n"},
      {{"foreign.exe", "LNGPACK.PCK"}, 1, "pcktool: 'foreign.exe' is not the installer: a Windows program, but another one\n"},
      {{"missing.exe", "LNGPACK.PCK"}, 1, "pcktool: cannot read 'missing.exe': No such file or directory\n"},
      {{"LngPack.exe", "LngPack.exe"}, 1, "pcktool: 'LngPack.exe' is the installer alone: it carries no pack\n"},
      {{"LngPack.exe", "signed.exe"}, 1, "pcktool: 'signed.exe' is the installer alone: it carries no pack\n"},
      {{"LngPack.exe", "empty.pck"}, 1, "pcktool: error: no-members 0 "},
      {{"LngPack.exe", "partial.pck"}, 1, "pcktool: error: partial-component 0 "},
  };
  const std::set<std::string> Before = Tree(Work);
  for (const auto& C : Cases) {
    std::vector<std::string> Args = {"bundle", "-o", "out.exe"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    SCOPED_TRACE(testing::PrintToString(Args));
    const Ran R = Run(Args);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_EQ(R.Err.rfind(C.Says, 0), 0u) << R.Err;
    EXPECT_EQ(Tree(Work), Before);
    EXPECT_EQ(ReadBytes(Work / "out.exe"), "what stood here before");
  }
  // Warnings are shown, and the bundle is written all the same.
  const Ran R = Run({"bundle", "-o", "out.exe", "LngPack.exe", "odd.pck"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Err.rfind("pcktool: warning: unused-member ", 0), 0u) << R.Err;
  EXPECT_EQ(ReadBytes(Work / "out.exe").size(), 0x600 + 20 + ReadBytes(Work / "odd.pck").size());
}

// In a mount namespace whose /proc is an empty folder, as in a bare chroot or a sandbox, the
// bundle is written, whole, with nothing beside it, however the new file comes to its name.
TEST_F(BundleTool, BundleWorksWithoutProc) {
  if (geteuid() != 0 || std::system("unshare -m true") != 0) GTEST_SKIP() << "needs root and unshare -m";
  ASSERT_EQ(Run({"bundle", "-o", "expected.exe", "LngPack.exe", "LNGPACK.PCK"}).Status, 0);
  const std::string Expected = ReadBytes(Work / "expected.exe");
  for (const char* Preload : {"", NO_EMPTY_PATH, NO_TMPFILE}) {
    SCOPED_TRACE(Preload);
    WriteBytes(Work / "out.exe", "what stood here before");
    const std::set<std::string> Before = Tree(Work);
    const std::string Command = "cd " + Sh(Work.string()) + " && unshare -m sh -c " +
                                Sh("mount -t tmpfs none /proc && test ! -e /proc/self && LD_PRELOAD=" +
                                   std::string(Preload) + " " + Sh(PCKTOOL) +
                                   " bundle -o out.exe LngPack.exe LNGPACK.PCK");
    EXPECT_EQ(std::system(Command.c_str()), 0);
    EXPECT_EQ(Tree(Work), Before);
    EXPECT_TRUE(ReadBytes(Work / "out.exe") == Expected);
  }
}

}  // namespace

// An output of the new files' ending would be taken for a killed run's leftover by the next run
// that writes beside it: build and bundle refuse it, named or reached through a link, and write
// nothing.
TEST_F(BundleTool, AnOutputOfTheNewFilesEndingIsRefused) {
  WriteBytes(Work / "Larkpost.LNG", "interface");
  WriteBytes(Work / "p.lst", "Larkpost.LNG\n");
  fs::create_symlink("LNGPACK.PCK.~lngpack", Work / "link.pck");
  const std::set<std::string> Before = Tree(Work);
  const struct {
    std::vector<std::string> Args;
    std::string Shown;
  } Cases[] = {
      {{"build", "-o", "LNGPACK.PCK.~LngPack", "p.lst"}, "LNGPACK.PCK.~LngPack"},
      {{"build", "-o", "link.pck", "p.lst"}, "LNGPACK.PCK.~lngpack"},
      {{"bundle", "-o", "out.exe.3.~LNGPACK", "LngPack.exe", "LNGPACK.PCK"}, "out.exe.3.~LNGPACK"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args[2]);
    const Ran R = Run(C.Args);
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find("cannot write '" + C.Shown + "': its name ends in .~LngPack"), std::string::npos) << R.Err;
    EXPECT_EQ(Tree(Work), Before);
  }
}
