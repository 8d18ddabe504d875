// The installer with its pack inside, one file as a user downloads it: bundles written here from
// the documented layout (the exe's image, marked as bundled by "bundled" after the mark of its
// section .lngpk, a 20-byte locator "LngPac2" 0x1A, the pack's size and its CRC-32, then the pack;
// the second form without the image's mark; or the first form's 16-byte locator "LngPack" 0x1A
// and the size), and a signed one that tests/release/signing-test.sh makes with pcktool.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

#include "Driver.h"
#include "Fixture.h"

namespace {

const std::string Publisher = "LarkpostLanguagePack-1.0.exe";
const std::string DamagedText =
    "The language pack in this file is damaged or incomplete.\r\rPlease download it again.";

uint32_t Le(const std::string& B, size_t At, int Bytes) {
  uint32_t V = 0;
  for (int I = Bytes - 1; I >= 0; --I) V = V << 8 | static_cast<unsigned char>(B.at(At + I));
  return V;
}

// Where the exe's last section ends, and where the raw data of its section .lngpk begins.
size_t ImageEnd(const std::string& Exe, size_t* MarkAt = nullptr) {
  const size_t Pe = Le(Exe, 0x3C, 4), Sections = Le(Exe, Pe + 6, 2), Table = Pe + 24 + Le(Exe, Pe + 20, 2);
  size_t End = 0;
  for (size_t S = 0; S < Sections; ++S) {
    End = std::max<size_t>(End, Le(Exe, Table + S * 40 + 20, 4) + Le(Exe, Table + S * 40 + 16, 4));
    if (MarkAt && Exe.compare(Table + S * 40, 8, std::string(".lngpk\0\0", 8)) == 0) *MarkAt = Le(Exe, Table + S * 40 + 20, 4);
  }
  return End;
}
size_t MarkAt(const std::string& Exe) {
  size_t At = 0;
  ImageEnd(Exe, &At);
  return At;
}

// CRC-32 of zip and PNG, a bit at a time: slow and plainly right.
uint32_t Crc32(const std::string& Bytes) {
  uint32_t C = 0xFFFFFFFF;
  for (const char Byte : Bytes) {
    C ^= static_cast<unsigned char>(Byte);
    for (int K = 0; K < 8; ++K) C = C >> 1 ^ (C & 1 ? 0xEDB88320u : 0);
  }
  return ~C;
}

std::string Le(uint64_t V, int Bytes) {
  std::string S;
  for (int I = 0; I < Bytes; ++I) S += static_cast<char>(V >> (8 * I));
  return S;
}

// The second form, with the pack's checksum, as bundles made before the image's mark hold it.
std::string MakeSecondFormBundle(const std::string& Exe, const std::string& Pack) {
  return Exe.substr(0, ImageEnd(Exe)) + "LngPac2\x1A" + Le(Pack.size(), 8) + Le(Crc32(Pack), 4) + Pack;
}

// The form that pcktool bundle writes: the second, its image marked as carrying a pack (the PE
// checksum, which the installer does not read, left as it was).
std::string MakeBundle(const std::string& Exe, const std::string& Pack) {
  std::string Bundle = MakeSecondFormBundle(Exe, Pack);
  Bundle.replace(MarkAt(Exe) + 16, 8, std::string("bundled\0", 8));
  return Bundle;
}

// The exe as signing leaves it: padded to 8 bytes, a certificate table after it that the security
// entry points to (its content is not checked when the program starts).
std::string Signed(std::string Exe) {
  const size_t Pe = Le(Exe, 0x3C, 4), Optional = Pe + 24;
  const size_t Security = Optional + (Le(Exe, Optional, 2) == 0x20B ? 112 : 96) + 4 * 8;
  Exe.append((8 - Exe.size() % 8) % 8, '\0');
  const size_t Cert = Exe.size();
  Exe += std::string("\x48\0\0\0\0\x02\x02\0", 8) + std::string(64, '\x30');
  Exe.replace(Security, 8, Le(Cert, 4) + Le(72, 4));
  return Exe;
}

// The first form, without a checksum, as bundles made before it hold it.
std::string MakeFirstFormBundle(const std::string& Exe, const std::string& Pack) {
  return Exe.substr(0, ImageEnd(Exe)) + "LngPack\x1A" + Le(Pack.size(), 8) + Pack;
}

// The pack a bundle of either form records, whatever follows it (a signature).
std::string PackOf(const std::string& Bundle) {
  const size_t At = ImageEnd(Bundle);
  const bool Checked = Bundle.compare(At, 8, std::string("LngPac2\x1A", 8)) == 0;
  if (!Checked && Bundle.compare(At, 8, std::string("LngPack\x1A", 8)) != 0)
    throw std::runtime_error("no locator");
  uint64_t Size = 0;
  for (int I = 7; I >= 0; --I) Size = Size << 8 | static_cast<unsigned char>(Bundle.at(At + 8 + I));
  return Bundle.substr(At + (Checked ? 20 : 16), Size);
}

std::string EnvText(const char* Name) {
  char Value[MAX_PATH];
  const DWORD Length = GetEnvironmentVariableA(Name, Value, MAX_PATH);
  return Length > 0 && Length < MAX_PATH ? std::string(Value, Length) : std::string();
}

// A pack with the interface, German and French, each member distinct.
std::vector<Member> ThreeComponents() {
  std::vector<Member> Pack;
  for (const char* Name : {"Larkpost.LNG", "sscege.tlx", "sscege2.clx", "sscefr.tlx", "sscefr2.clx"})
    Pack.push_back({Name, MemberData(Name, 3000)});
  return Pack;
}

// The captions of the offered components, in table order.
std::vector<std::string> Offered(HWND Main) {
  std::vector<std::string> Captions;
  const std::vector<Control> Controls = ControlsOf(Main);
  for (const Component& C : Components())
    if (FindControl(Controls, "Button", C.Caption).Enabled) Captions.push_back(C.Caption);
  return Captions;
}

// The captions of the components that Pack's members make the installer offer.
std::vector<std::string> OfferedBy(const std::vector<Member>& Pack) {
  std::set<std::string> Names;
  for (const Member& M : Pack) {
    std::string Key = M.Name;
    for (char& C : Key) C = static_cast<char>(toupper(static_cast<unsigned char>(C)));
    Names.insert(Key);
  }
  std::vector<std::string> Captions;
  for (const Component& C : Components())
    for (std::string Key : C.Members) {
      for (char& Ch : Key) Ch = static_cast<char>(toupper(static_cast<unsigned char>(Ch)));
      if (Names.count(Key)) {
        Captions.push_back(C.Caption);
        break;
      }
    }
  return Captions;
}

class Bundle : public BlackBox {
protected:
  Bundle() {
    Registry.SetExePath(S.ClientExe());
    Download = S.MakeDir("download");
    Path = Download + Publisher;
  }

  // Ticks every offered language, installs, and expects every member of Pack in place and the
  // client started with the line that names the bundle, which is left alone, as is whatever else
  // the bundle's folder held.
  void InstallAll(const std::vector<Member>& Pack) {
    const std::map<std::string, std::string> Folder = Contents(Download);
    const std::string Before = ReadFileBytes(Path);
    Installer Run(Path, "", Download);
    const HWND Main = Run.MainWindow();
    EXPECT_EQ(Offered(Main), OfferedBy(Pack));
    for (const Component& C : Components())
      if (C.Speller && FindControl(Main, "Button", C.Caption).Enabled) Run.Toggle(C.Caption);
    Run.Click("O&K");
    const Box Confirm = Run.NextBox();
    EXPECT_EQ(Confirm.Text, ConfirmText) << Describe(Confirm);
    Run.Answer(Confirm, IDOK);
    const Box Done = Run.NextBox();
    EXPECT_EQ(Done.Text, CompleteText) << Describe(Done);
    Run.Answer(Done, IDOK);
    EXPECT_EQ(Run.Exit(), 0u);

    const std::vector<Launch> Starts = Launches(S.Client(), 10000);
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(ParamsOf(Starts[0].CommandLine), "DELETE \"***" + Path + "\"") << Starts[0].CommandLine;
    for (const Member& M : Pack) {
      const std::string Where = S.Client() + (M.Name == "Larkpost.LNG" ? "" : "Speller\\") + M.Name;
      ASSERT_TRUE(FileExists(Where)) << Where;
      EXPECT_TRUE(ReadFileBytes(Where) == M.Data) << Where << " differs from its member";
    }
    // The client removes the bundle; the installer touched nothing in its folder.
    EXPECT_TRUE(Contents(Download) == Folder);
    EXPECT_TRUE(ReadFileBytes(Path) == Before);
  }

  Stage S;
  std::string Download, Path;
};

TEST_F(Bundle, AloneInAFolderInstallsItsPack) {
  const std::vector<Member> Pack = ThreeComponents();
  WriteFileBytes(Path, MakeBundle(ReadFileBytes(S.Installer()), MakePack(Pack)));
  InstallAll(Pack);
}

// Bundles made before the image's mark, and before the checksum, keep working.
TEST_F(Bundle, SecondFormInstallsItsPack) {
  const std::vector<Member> Pack = ThreeComponents();
  WriteFileBytes(Path, MakeSecondFormBundle(ReadFileBytes(S.Installer()), MakePack(Pack)));
  InstallAll(Pack);
}

TEST_F(Bundle, FirstFormInstallsItsPack) {
  const std::vector<Member> Pack = ThreeComponents();
  WriteFileBytes(Path, MakeFirstFormBundle(ReadFileBytes(S.Installer()), MakePack(Pack)));
  InstallAll(Pack);
}

// The installer alone, signed or not, reads the pack beside it: nothing after its image but a
// signature is no damage.
TEST_F(Bundle, ThePlainInstallerSignedOrNotReadsThePackBesideIt) {
  const std::vector<Member> Loose = {{"Larkpost.LNG", "interface"}, {"sscesp.tlx", "es"}, {"sscesp2.clx", "es2"}};
  const std::string Exe = ReadFileBytes(S.Installer());
  for (const bool IsSigned : {false, true}) {
    SCOPED_TRACE(IsSigned ? "signed" : "unsigned");
    WriteFileBytes(Download + "LngPack.exe", IsSigned ? Signed(Exe) : Exe);
    WriteFileBytes(Download + "LNGPACK.PCK", MakePack(Loose));
    Installer Run(Download + "LngPack.exe", "", Download);
    EXPECT_EQ(Offered(Run.MainWindow()), OfferedBy(Loose));
    Run.Click("Cancel");
    EXPECT_EQ(Run.Exit(), 0u);
  }
}

// A damaged download says so before the window shows, and then ends: nothing written, nothing
// deleted, the client not started, the bundle kept. Also with a loose pack beside it, which
// must not stand in for the damaged one: a damaged pack, and a damaged mark or locator, or a
// cut after the image (exactly at its end too, for an image marked as bundled), are never taken
// for the installer alone.
TEST_F(Bundle, DamagedShowsTheBoxAndTouchesNothing) {
  const std::string Exe = ReadFileBytes(S.Installer());
  const std::string Pack = MakePack(ThreeComponents());
  const std::string Whole = MakeBundle(Exe, Pack), Unmarked = MakeSecondFormBundle(Exe, Pack);
  const size_t Head = Whole.size() - Pack.size(), End = ImageEnd(Exe);
  const auto Changed = [](std::string Bytes, size_t At) {
    Bytes[At] ^= 0x10;
    return Bytes;
  };
  std::string Longer = Whole;
  Longer.replace(Head - 12, 8, Le(Pack.size() + 1, 8));
  const struct {
    const char* What;
    std::string Bytes;
  } Cases[] = {
      {"one byte changed inside a member", Changed(Whole, Head + 284 + 1000)},
      {"cut inside its pack", Whole.substr(0, Head + 2 * 284 + 3000 + 100)},
      {"a size past the end of the file", Longer},
      {"its locator's magic changed", Changed(Whole, End + 6)},
      {"cut 1 byte after its image", Whole.substr(0, End + 1)},
      {"cut 7 bytes after its image", Whole.substr(0, End + 7)},
      {"cut exactly at its image's end", Whole.substr(0, End)},
      {"a byte of its mark changed", Changed(Whole, MarkAt(Exe) + 3)},
      {"unmarked, its locator's magic changed", Changed(Unmarked, End + 6)},
      {"unmarked, cut 1 byte after its image", Unmarked.substr(0, End + 1)},
      {"unmarked, a byte of its mark changed", Changed(Unmarked, MarkAt(Exe) + 3)},
  };
  for (const auto& C : Cases)
    for (const bool Loose : {false, true}) {
      SCOPED_TRACE(std::string(C.What) + (Loose ? ", a loose pack beside it" : ""));
      WriteFileBytes(Path, C.Bytes);
      if (Loose) WriteFileBytes(Download + "LNGPACK.PCK", MakePack(ThreeComponents()));
      const std::map<std::string, std::string> Client = Contents(S.Client()), Folder = Contents(Download);
      Installer Run(Path, "", Download);
      const Box B = Run.NextBox();
      EXPECT_EQ(B.Caption, "Error");
      EXPECT_EQ(B.Text, DamagedText);
      EXPECT_EQ(B.Buttons, std::set<int>{IDOK});
      EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
      EXPECT_EQ(B.Owner, nullptr);
      const HWND Main = FindWindowW(nullptr, L"Larkpost International Pack Intstallation");
      EXPECT_FALSE(Main && IsWindowVisible(Main)) << "the window shows with the box";
      Run.Answer(B, IDOK);
      EXPECT_EQ(Run.ExitUnseen(), 0u);
      EXPECT_TRUE(Launches(S.Client(), 1000).empty());
      EXPECT_TRUE(Contents(S.Client()) == Client);
      EXPECT_TRUE(Contents(Download) == Folder);
      if (Loose) DeleteFileA((Download + "LNGPACK.PCK").c_str());
    }
}

// A worker checks the bundle again, as the start-up does, and trusts no earlier look: a damaged
// one gives the same box and writes nothing; a whole one installs the rows it is given, with a
// loose pack beside it left alone.
TEST_F(Bundle, AWorkerChecksItsBundleAgain) {
  const std::string Pack = MakePack(ThreeComponents());
  std::string Damaged = MakeBundle(ReadFileBytes(S.Installer()), Pack);
  Damaged[Damaged.size() - Pack.size() + 284 + 1000] ^= 0x10;  // inside Larkpost.LNG's data
  const std::string Worker = "/WORKER \"" + S.Client() + "\" 0,3";
  WriteFileBytes(Path, Damaged);
  WriteFileBytes(Download + "LNGPACK.PCK", MakePack(ThreeComponents()));
  {
    Installer Run(Path, Worker, Download);
    const Box B = Run.NextBox();
    EXPECT_EQ(B.Caption, "Error");
    EXPECT_EQ(B.Text, DamagedText);
    EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
    Run.Answer(B, IDOK);
    EXPECT_EQ(Run.ExitUnseen(), 1620u);
    EXPECT_EQ(ListFolder(S.Client()), std::vector<std::string>{"Larkpost.exe"});
  }
  WriteFileBytes(Path, MakeBundle(ReadFileBytes(S.Installer()), Pack));
  Installer Run(Path, Worker, Download);
  EXPECT_EQ(Run.ExitUnseen(), 0u);
  for (const Member& M : ThreeComponents())
    if (M.Name != "sscege.tlx" && M.Name != "sscege2.clx") {
      const std::string Where = S.Client() + (M.Name == "Larkpost.LNG" ? "" : "Speller\\") + M.Name;
      EXPECT_TRUE(FileExists(Where) && ReadFileBytes(Where) == M.Data) << Where;
    }
  EXPECT_FALSE(FileExists(S.Client() + "Speller\\sscege.tlx"));
  EXPECT_EQ(ListFolder(Download), (std::vector<std::string>{"LNGPACK.PCK", Publisher}));
  EXPECT_TRUE(Launches(S.Client(), 200).empty());
}

// LNGPACK_SIGNED_BUNDLE names a bundle that signing-test.sh made with pcktool and signed.
TEST_F(Bundle, SignedInstallsItsPack) {
  const std::string Signed = EnvText("LNGPACK_SIGNED_BUNDLE");
  if (Signed.empty()) GTEST_SKIP() << "no LNGPACK_SIGNED_BUNDLE (tests/release/signing-test.sh sets it)";
  CopyBeside(Signed, Path);
  InstallAll(ParsePack(PackOf(ReadFileBytes(Path))));
}

TEST_F(Bundle, IncompleteRunKeepsTheBundle) {
  // German without its second member: installing it fails there.
  const std::string Bytes = MakeBundle(ReadFileBytes(S.Installer()),
                                       MakePack({{"Larkpost.LNG", "interface"}, {"sscege.tlx", "g"}}));
  WriteFileBytes(Path, Bytes);
  Installer Run(Path, "", Download);
  const HWND Main = Run.MainWindow();
  Run.Toggle("&German");
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  const Box Missing = Run.NextBox();
  EXPECT_EQ(Missing.Text, "Could not find file sscege2.clx in archive") << Describe(Missing);
  Run.Answer(Missing, IDOK);
  const Box Last = Run.NextBox();
  EXPECT_EQ(Last.Text, IncompleteText) << Describe(Last);
  EXPECT_FALSE(IsWindowVisible(Main));
  Run.Answer(Last, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
  const std::vector<Launch> Starts = Launches(S.Client(), 10000);
  ASSERT_EQ(Starts.size(), 1u);
  EXPECT_EQ(ParamsOf(Starts[0].CommandLine), "") << Starts[0].CommandLine;
  EXPECT_EQ(ListFolder(Download), std::vector<std::string>{Publisher});
  EXPECT_TRUE(ReadFileBytes(Path) == Bytes) << "the bundle is kept as it was";
}

// A LNGPACK.PCK beside a bundle (an earlier two-file run's, or anybody's) is neither read nor
// deleted: the bundle installs the pack it carries, and the loose one stays byte for byte.
TEST_F(Bundle, ALoosePackBesideItIsLeftAlone) {
  const std::vector<Member> Pack = ThreeComponents();
  WriteFileBytes(Path, MakeBundle(ReadFileBytes(S.Installer()), MakePack(Pack)));
  const std::vector<Member> Loose = {{"Larkpost.LNG", MemberData("Larkpost.LNG", 700)},
                                     {"sscesp.tlx", "es"}, {"sscesp2.clx", "es2"}};
  WriteFileBytes(Download + "LNGPACK.PCK", MakePack(Loose));
  InstallAll(Pack);
  EXPECT_TRUE(ReadFileBytes(Download + "LNGPACK.PCK") == MakePack(Loose));
  EXPECT_FALSE(FileExists(S.Client() + "Speller\\sscesp2.clx"));
}

// An interrupted download of a bundle made before the checksum: the file ends inside the header
// of French's first member, and what lies before the cut is offered, as from a cut pack.
TEST_F(Bundle, FirstFormCutShortOffersTheMembersBeforeTheCut) {
  const std::vector<Member> Pack = ThreeComponents();
  const std::string Whole = MakeFirstFormBundle(ReadFileBytes(S.Installer()), MakePack(Pack));
  const size_t French = Whole.size() - 2 * (284 + 3000);
  WriteFileBytes(Path, Whole.substr(0, French + 100));
  Installer Run(Path, "", Download);
  const HWND Main = Run.MainWindow();
  EXPECT_EQ(Offered(Main), OfferedBy({Pack.begin(), Pack.begin() + 3}));
  Run.Toggle("&German");
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);
  const Box Done = Run.NextBox();
  EXPECT_EQ(Done.Text, CompleteText) << Describe(Done);
  Run.Answer(Done, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
  for (int I = 0; I < 3; ++I) {
    const std::string Where = S.Client() + (I == 0 ? "" : "Speller\\") + Pack[I].Name;
    EXPECT_TRUE(FileExists(Where) && ReadFileBytes(Where) == Pack[I].Data) << Where;
  }
}

// The running bundle cannot be overwritten, but another program could rename it and put another
// file at its name: the run holds the file it checked, so that neither can happen under it, and
// what it installs are the bytes that passed the check.
TEST_F(Bundle, RenamedAndReplacedUnderTheWindowItInstallsTheBytesItChecked) {
  const std::vector<Member> Pack = ThreeComponents();
  const std::string Exe = ReadFileBytes(S.Installer());
  const std::string Bytes = MakeBundle(Exe, MakePack(Pack));
  WriteFileBytes(Path, Bytes);
  Installer Run(Path, "", Download);
  const HWND Main = Run.MainWindow();
  const bool Renamed = MoveFileExA(Path.c_str(), (Path + ".old").c_str(), 0) != FALSE;
  EXPECT_FALSE(Renamed) << "the running bundle was renamed";
  if (Renamed)
    WriteFileBytes(Path, MakeBundle(Exe, MakePack({{"filler.bin", std::string(300000, 'B')},
                                                   {"LARKPOST.LNG", MemberData("other", 5000)}})));
  Run.Toggle("&German");
  Run.Click("O&K");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  const Box Done = Run.NextBox();
  EXPECT_EQ(Done.Text, CompleteText) << Describe(Done);
  EXPECT_FALSE(IsWindowVisible(Main));
  Run.Answer(Done, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
  for (int I = 0; I < 3; ++I) {
    const std::string Where = S.Client() + (I == 0 ? "" : "Speller\\") + Pack[I].Name;
    EXPECT_TRUE(FileExists(Where) && ReadFileBytes(Where) == Pack[I].Data) << Where;
  }
  if (!Renamed) EXPECT_TRUE(ReadFileBytes(Path) == Bytes);
}

}  // namespace
