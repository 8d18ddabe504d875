// The pcktool program run as a process: its exit statuses, its messages, its JSON, and what it
// leaves on disk.
#include <nlohmann/json.hpp>

#include "ToolRun.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// A pack is a 284-byte header before each member's data, one after another: 284 + 5 for "hello".
// Offsets in the tests below count on this length, so another text here would move them all.
const std::string Lng = MakePack({{"Larkpost.LNG", "hello"}});  // 289 bytes

}  // namespace

TEST_F(Tool, UsageErrorsExitWith2AndOneLineOnStandardError) {
  // An Error here is the start of the message. The two cases that leave an option without its
  // value fix only the "pcktool: " in front and leave the wording open.
  const std::pair<std::vector<std::string>, std::string> Cases[] = {
      {{}, "pcktool: a subcommand is required"},
      {{"frob"}, "pcktool: unknown command 'frob'"},
      {{"--frob"}, "pcktool: unknown option '--frob'"},
      {{"list"}, "pcktool: PACK is required"},
      {{"check", "--frob", "x.pck"}, "pcktool: the following argument was not expected: --frob"},
      {{"check", "a.pck", "b.pck"}, "pcktool: the following argument was not expected: b.pck"},
      {{"build"}, "pcktool: LIST is required"},
      {{"build", "-o"}, "pcktool: "},
      {{"extract", "-C"}, "pcktool: "},
      {{"-C", "no such folder", "list", "x.pck"}, "pcktool: -C: Directory does not exist"},
  };
  for (const auto& [Args, Error] : Cases) {
    SCOPED_TRACE(testing::PrintToString(Args));
    const Ran R = Run(Args);
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Out, "");
    // rfind with position 0 can match at the start alone, so this is a prefix test, not a search
    // through the message.
    EXPECT_EQ(R.Err.rfind(Error, 0), 0u) << R.Err;
    // The prefix test leaves the tail open; the count of lines makes sure that no usage text
    // follows the message.
    EXPECT_EQ(Lines(R.Err).size(), 1u) << R.Err;
  }
}

TEST_F(Tool, HelpAndVersion) {
  const Ran Help = Run({"--help"});
  EXPECT_EQ(Help.Status, 0);
  for (const char* Word : {"Usage: pcktool", "list", "check", "build", "extract", "--version", "Exit status"})
    EXPECT_NE(Help.Out.find(Word), std::string::npos) << Word;
  const Ran ExtractHelp = Run({"extract", "--help"});
  EXPECT_EQ(ExtractHelp.Status, 0);
  EXPECT_NE(ExtractHelp.Out.find("MEMBER"), std::string::npos);

  const Ran Version = Run({"--version"});
  EXPECT_EQ(Version.Status, 0);
  // The literals around PCKTOOL_VERSION are joined at compile time, so the macro has to be a
  // string literal. The whole output is compared, with its line break.
  EXPECT_EQ(Version.Out, "pcktool " PCKTOOL_VERSION "\n");
}

TEST_F(Tool, APackThatCannotBeReadExitsWith2) {
  fs::create_directory(Work / "folder.pck");
  for (const char* Command : {"list", "check", "extract"}) {
    SCOPED_TRACE(Command);
    // A relative path comes back in the message as it was typed, not made absolute.
    Ran R = Run({Command, "missing.pck"});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err, "pcktool: cannot read 'missing.pck': No such file or directory\n");
    R = Run({Command, "folder.pck"});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err, "pcktool: cannot read 'folder.pck': it is a folder\n");
  }
}

// Takes one set of entries through all four commands. The built pack is compared byte for byte
// with what MakePack writes, so the later steps read a pack already known to have the expected
// layout.
TEST_F(Tool, BuildListCheckExtractRoundTrip) {
  const std::vector<PackEntry> Entries = FullTable();
  WriteSources(Entries);
  Ran R = Run({"build", "LNGPACK.LST"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Err, "");
  // Without -o the pack takes its name from the list: LNGPACK.LST gives LNGPACK.PCK beside it.
  EXPECT_EQ(ReadBytes(Work / "LNGPACK.PCK"), MakePack(Entries));

  R = Run({"list", "--json", "LNGPACK.PCK"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const Json Doc = Json::parse(R.Out);
  // Has to stop the test when it fails: the loop indexes a const Json, where an index past the end
  // is undefined instead of adding an element.
  ASSERT_EQ(Doc["members"].size(), Entries.size());
  // Where the current member's header starts. With 5 bytes of data in the first member, its data
  // is at 284 and the next header at 289; after the last member the sum is the size of the whole
  // pack.
  int64_t Header = 0;
  for (size_t I = 0; I < Entries.size(); ++I) {
    const Json& M = Doc["members"][I];
    EXPECT_EQ(M["name"], Entries[I].Name);
    EXPECT_EQ(M["offset"], Header + 284);
    EXPECT_EQ(M["size"], Entries[I].Data.size());
    EXPECT_EQ(M["hidden"], false);
    Header += 284 + static_cast<int64_t>(Entries[I].Data.size());
  }
  // A well-formed pack ends exactly where the last data ends, so the final Header is also where
  // reading stops. The parentheses around the Json keep the commas within its braces from
  // splitting the macro's arguments.
  EXPECT_EQ(Doc["end"], (Json{{"reason", "end-of-file"}, {"at", Header}}));
  ASSERT_EQ(Doc["components"].size(), 13u);
  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentDef& Def = ComponentTable[Row];
    // Round brackets matter: with braces, Json's initializer-list constructor would be chosen and
    // wrap the array in a second one. The pack holds the full table, so the same list serves as
    // both "members" and "present".
    const Json Members(std::vector<std::string>(Def.Members, Def.Members + Def.Count));
    EXPECT_EQ(Doc["components"][Row],
              (Json{{"name", Def.Name}, {"state", "complete"}, {"members", Members}, {"present", Members}}));
  }

  R = Run({"check", "LNGPACK.PCK"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "");
  R = Run({"check", "--json", "LNGPACK.PCK"});
  EXPECT_EQ(R.Status, 0);
  // An empty array, not null and not a missing key: a reader of the JSON can loop over the
  // findings without a special case.
  EXPECT_EQ(Json::parse(R.Out), (Json{{"findings", Json::array()}}));

  // The folder out does not exist yet; extract makes it.
  R = Run({"extract", "-C", "out", "LNGPACK.PCK"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  std::set<std::string> Expected;
  for (const PackEntry& E : Entries) {
    EXPECT_EQ(ReadBytes(Work / "out" / E.Name), E.Data) << E.Name;
    Expected.insert(E.Name);
  }
  // Comparing the whole tree also catches files too many, such as a temporary file left behind,
  // which the reads above would miss.
  EXPECT_EQ(Tree(Work / "out"), Expected);
}

TEST_F(Tool, ListShowsEveryHeaderHiddenNamesAndWhereReadingStopped) {
  // The positions used below: a.txt has its header at 0 and ends at 284 + 5 = 289; A.TXT has its
  // data at 573 and ends at 579; the third member has its data at 863 and ends at 864. The 5 bytes
  // of "stray" are fewer than a header's 284, so reading stops there with cut-header.
  WriteBytes(Work / "p.pck",
             MakePack({{"a.txt", "first"}, {"A.TXT", "second"}, {"\xE9\x01\"", "x"}}) + "stray");
  Ran R = Run({"list", "--json", "p.pck"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  const Json Doc = Json::parse(R.Out);
  ASSERT_EQ(Doc["members"].size(), 3u);
  // Hidden because a.txt comes first and names are compared without regard to case. The member is
  // still listed, with its own offsets.
  EXPECT_EQ(Doc["members"][1],
            (Json{{"name", "A.TXT"}, {"header", 289}, {"offset", 573}, {"size", 6}, {"hidden", true}}));
  // The name's bytes as U+00E9, U+0001 and the double quote.
  EXPECT_EQ(Doc["members"][2]["name"], "\xC3\xA9\x01\"");
  EXPECT_EQ(Doc["members"][2]["hidden"], false);
  EXPECT_EQ(Doc["end"], (Json{{"reason", "cut-header"}, {"at", 864}}));
  EXPECT_EQ(Doc["components"][0]["state"], "absent");
  EXPECT_EQ(Doc["components"][0]["present"], Json::array());

  R = Run({"list", "p.pck"});
  ASSERT_EQ(R.Status, 0);
  const std::vector<std::string> L = Lines(R.Out);
  ASSERT_GE(L.size(), 6u);
  EXPECT_EQ(L[2], "       289         573           6  \"A.TXT\"  hidden by the member at 0");
  // The text form escapes what the JSON form maps to code points: the bytes E9 and 01 as \x and
  // two hex digits, the quote with a backslash. The header column is 579, the data 284 further.
  EXPECT_EQ(L[3], "       579         863           1  \"\\xE9\\x01\\\"\"");
  EXPECT_EQ(L[4], "end: cut-header at 864");
}

TEST_F(Tool, JsonNamesMapEveryByteOntoTheCodePointOfItsValue) {
  std::string Name;
  // The 256 byte values are shared between two members: 0 to 254 make up the first name, 255 is
  // the second. The name begins with a zero byte, so it must be built as a std::string and not
  // from a C string.
  for (int B = 0; B < 255; ++B) Name += static_cast<char>(B);
  WriteBytes(Work / "p.pck", MakePack({{Name, ""}, {"\xFF", ""}}));
  const Ran R = Run({"list", "--json", "p.pck"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  // parse throws on text that is not valid UTF-8, so a byte of 0x80 or more written out raw would
  // already fail here.
  const Json Doc = Json::parse(R.Out);
  std::u32string Expected;
  for (int B = 0; B < 255; ++B) Expected += static_cast<char32_t>(B);
  std::u32string Got;
  for (const Json& M : Doc["members"]) {
    // Decoded by hand from UTF-8: two bytes at most for these code points.
    const std::string U = M["name"];
    for (size_t I = 0; I < U.size(); ++I) {
      const auto C = static_cast<unsigned char>(U[I]);
      Got +=
          C < 0x80 ? C : static_cast<char32_t>((C & 0x1F) << 6 | (static_cast<unsigned char>(U[++I]) & 0x3F));
    }
  }
  // The names are decoded into one string, in the order of the members, so the second member's
  // single character comes last.
  EXPECT_EQ(Got, Expected + U"\u00FF");

  const Ran Check = Run({"check", "--json", "p.pck"});
  EXPECT_EQ(Check.Status, 1);
  EXPECT_EQ(Json::parse(Check.Out)["findings"].size(), 4u) << Check.Out;
}

TEST_F(Tool, ListTellsWhatTheInstallerWouldOffer) {
  // Two empty members are enough, since the offer depends on names, not on data. The lower-case
  // larkpost.lng counts as Larkpost.LNG.
  WriteBytes(Work / "p.pck", MakePack({{"larkpost.lng", ""}, {"sscebr12.clx", ""}}));
  const Ran R = Run({"list", "p.pck"});
  EXPECT_NE(R.Out.find("\n  Multilingual interface  offered\n"), std::string::npos) << R.Out;
  // One member of a component is enough for it to be offered, with the others named as missing;
  // with none present, as for Dutch below, it is not offered. The line breaks at both ends of the
  // pattern pin the whole line.
  EXPECT_NE(R.Out.find("\n  British English         offered, missing sscebr.tlx\n"), std::string::npos);
  EXPECT_NE(R.Out.find("\n  Dutch                   not offered\n"), std::string::npos);
}

TEST_F(Tool, CheckGivesOneFindingALineAndExits1) {
  // The second member's header is at 289 and has no data, so the third header is at 289 + 284 =
  // 573. Its size field 0x80000000, read as a signed 32-bit number, is -2147483648. Nothing
  // follows that header, hence "the 284 bytes" in the message.
  WriteBytes(Work / "p.pck", Lng + MakePack({{"LARKPOST.LNG", ""}}) + HeaderSaying("x", 0x80000000));
  Ran R = Run({"check", "p.pck"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "");
  const std::vector<std::string> L = Lines(R.Out);
  ASSERT_EQ(L.size(), 2u) << R.Out;
  EXPECT_EQ(L[0].rfind("hidden-duplicate 289 Member \"LARKPOST.LNG\" ", 0), 0u) << L[0];
  EXPECT_EQ(L[1],
            "negative-size 573 A header with the negative data size -2147483648; the installer ignores the "
            "284 bytes from here on.");

  R = Run({"check", "--json", "p.pck"});
  EXPECT_EQ(R.Status, 1);
  const Json Doc = Json::parse(R.Out);
  ASSERT_EQ(Doc["findings"].size(), 2u);
  EXPECT_EQ(Doc["findings"][1]["code"], "negative-size");
  EXPECT_EQ(Doc["findings"][1]["offset"], 573);
  // The JSON message is the text line without its code and offset, so cutting "negative-size 573 "
  // off that line must give the same words.
  EXPECT_EQ(Doc["findings"][1]["message"], L[1].substr(std::string("negative-size 573 ").size()));
}

// Each failure of a build, once into an empty folder and once over a good pack: every bad line
// reported with its number, no pack, or the good one unchanged, and nothing else left behind.
TEST_F(Tool, AFailedBuildLeavesNoPackAndKeepsAGoodOne) {
  WriteSources({{"Larkpost.LNG", "interface"}}, "good.lst");
  fs::create_directory(Work / "folder");
  // One byte more than the pack can take beside its header.
  WriteBytes(Work / "huge.tlx", "");
  // 2147483647 - 284 + 1 = 2147483364, the number in the message of the "2 GiB" case. resize_file
  // sets the size without the test writing that much data.
  fs::resize_file(Work / "huge.tlx", 0x7FFFFFFF - 284 + 1);

  const struct {
    const char* What;
    std::string List;
    std::string Error;
    // Taken from Error unless a case gives its own, which works because Error is declared, and so
    // initialised, first. The case "the pack itself" needs both: without a pack the name is a
    // missing file, over a pack it is the output.
    std::string ErrorOverPack = Error;
  } Cases[] = {
      {"missing second source", "src\\Larkpost.LNG\nsrc\\missing.tlx\nsrc\\Larkpost.LNG\n",
       "pcktool: bad.lst:2: cannot read \"src\\\\missing.tlx\": No such file or directory\n"},
      {"two bad lines, a control byte escaped", "src/missing.tlx\nsrc\\Larkpost.LNG\n\x1b[31m.clx\n",
       "pcktool: bad.lst:1: cannot read \"src/missing.tlx\": No such file or directory\n"
       "pcktool: bad.lst:3: cannot read \"\\x1B[31m.clx\": No such file or directory\n"},
      {"one more line break at the end", "src\\Larkpost.LNG\n\n", "pcktool: bad.lst:2: an empty line names no file\n"},
      {"a folder", "src\\Larkpost.LNG\rfolder", "pcktool: bad.lst:2: cannot read \"folder\": it is a folder\n"},
      {"the pack itself", "src\\Larkpost.LNG\r\nLNGPACK.PCK",
       "pcktool: bad.lst:2: cannot read \"LNGPACK.PCK\": No such file or directory\n",
       "pcktool: bad.lst:2: cannot read \"LNGPACK.PCK\": it is the pack being built\n"},
      {"2 GiB", "src\\Larkpost.LNG\nhuge.tlx",
       "pcktool: bad.lst:2: with \"huge.tlx\" (2147483364 bytes) the pack would reach 2 GiB, which a pack "
       "cannot\n"},
      {"nothing to install", "src/../good.lst\nfolder/../good.lst",
       "pcktool: bad.lst: no file it names is one that the installer installs (such as Larkpost.LNG or "
       "sscege.tlx, after the last /, \\ or :): the pack would offer nothing to install\n"},
      {"an empty list", "", "pcktool: bad.lst: it names no file: the pack would offer nothing to install\n"},
      {"a file of the new files' ending", "src\\Larkpost.LNG\nLNGPACK.PCK.~LngPack\nsrc/Larkpost.LNG.3.~lngpack",
       "pcktool: bad.lst:2: refusing \"LNGPACK.PCK.~LngPack\": names ending in .~LngPack are kept for the new "
       "files of the installer and pcktool\n"
       "pcktool: bad.lst:3: refusing \"src/Larkpost.LNG.3.~lngpack\": names ending in .~LngPack are kept for the "
       "new files of the installer and pcktool\n"},
  };
  // Files of that ending that someone put there: refused, and left as they are.
  WriteBytes(Work / "LNGPACK.PCK.~LngPack", "not the tool's");
  WriteBytes(Work / "src" / "Larkpost.LNG.3.~lngpack", "not the tool's either");
  ASSERT_EQ(Run({"build", "-o", "good.pck", "good.lst"}).Status, 0);
  const std::string Good = ReadBytes(Work / "good.pck");
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    WriteBytes(Work / "bad.lst", C.List);
    // Taken after bad.lst is written and while LNGPACK.PCK is absent, so both comparisons below
    // expect exactly this state.
    const std::set<std::string> Before = Tree(Work);
    Ran R = Run({"build", "bad.lst"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, C.Error);
    EXPECT_EQ(Tree(Work), Before);

    fs::copy_file(Work / "good.pck", Work / "LNGPACK.PCK");
    R = Run({"build", "-o", "LNGPACK.PCK", "bad.lst"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, C.ErrorOverPack);
    EXPECT_EQ(ReadBytes(Work / "LNGPACK.PCK"), Good);
    // Has to go before the next case: copy_file refuses a target that exists, and the first run of
    // each case expects no LNGPACK.PCK.
    fs::remove(Work / "LNGPACK.PCK");
    EXPECT_EQ(Tree(Work), Before);

    // Refused before the output is opened: a FIFO nobody reads would hold the run for ever.
    ASSERT_EQ(Shell("mkfifo pipe && timeout 60 \"$P\" build -o pipe bad.lst; echo $?; rm pipe").Out, "1\n");
  }
  const Ran R = Run({"build", "missing.lst"});
  // Status 1, a failed build; list, check and extract exit with 2 for a pack they cannot read.
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "pcktool: cannot read 'missing.lst': No such file or directory\n");
}

// A list written the Linux way gives the pack the author meant; the names still tell the
// author what the installer would make of the pack, unless -q.
TEST_F(Tool, ForwardSlashesEndFoldersAndBuildWarnsOfWhatCheckWouldFlag) {
  fs::create_directories(Work / "sub" / "dict");
  WriteBytes(Work / "sub" / "Larkpost.LNG", "x");
  WriteBytes(Work / "sub" / "dict" / "sscege.tlx", "y");
  WriteBytes(Work / "sub" / "dict" / "sscege2.clx", "z");
  WriteBytes(Work / "sub" / "readme.txt", "r");
  // Three ways to write a path: forward slashes, an absolute path, and both separators in one
  // line. In each the member's name is what follows the last separator.
  WriteBytes(Work / "l.lst", "sub/Larkpost.LNG\n" + Work.string() + "/sub/dict/sscege.tlx\nsub/dict\\sscege2.clx\n");
  Ran R = Run({"build", "-o", "p.pck", "l.lst"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Err, "");
  EXPECT_EQ(ReadBytes(Work / "p.pck"), MakePack({{"Larkpost.LNG", "x"}, {"sscege.tlx", "y"}, {"sscege2.clx", "z"}}));
  R = Run({"check", "p.pck"});
  EXPECT_EQ(R.Status, 0) << R.Out;

  WriteBytes(Work / "l.lst", "sub/Larkpost.LNG\nsub/readme.txt\n");
  R = Run({"build", "-o", "p.pck", "l.lst"});
  EXPECT_EQ(R.Status, 0);
  // Larkpost.LNG takes 284 + 1 bytes, so the header of readme.txt is at 285. The warning has the
  // code, offset and words of a finding of check, but the build still exits with 0.
  EXPECT_EQ(R.Err, "pcktool: warning: unused-member 285 Member \"readme.txt\" belongs to no component: the "
                   "installer never installs it.\n");
  R = Run({"build", "-q", "-o", "p.pck", "l.lst"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out + R.Err, "");
}

TEST_F(Tool, ExtractRefusesNamesThatWouldWriteOutsideTheFolder) {
  const std::string Absolute = (Root / "absolute.txt").string();
  // Names with a separator, absolute, of a Windows device with and without an ending, the parent
  // folder, empty, and with a drive. The device and drive names would be ordinary files on Linux
  // and are refused all the same.
  WriteBytes(Work / "p.pck", MakePack({{"../up.txt", "1"},
                                       {"..\\up2.txt", "2"},
                                       {Absolute, "3"},
                                       {"CON", "4"},
                                       {"nul.txt", "5"},
                                       {"..", "6"},
                                       {"", "7"},
                                       {"C:x.txt", "8"},
                                       {"good.txt", "9"}}));
  const Ran R = Run({"extract", "-C", "out", "p.pck"});
  EXPECT_EQ(R.Status, 1);
  // The tree is taken from Root, not from out: "../up.txt" would land in work and the absolute
  // name in Root itself. The files stderr and stdout belong to the test's own runs.
  EXPECT_EQ(Tree(Root.Path()), (std::set<std::string>{"stderr", "stdout", "work/", "work/p.pck", "work/out/",
                                                      "work/out/good.txt"}));
  EXPECT_EQ(ReadBytes(Work / "out" / "good.txt"), "9");
  const std::vector<std::string> L = Lines(R.Err);
  // Eight of the nine members are refused, each with a line of its own, and the ninth is still
  // written; the exit status is 1 even so.
  ASSERT_EQ(L.size(), 8u) << R.Err;
  EXPECT_EQ(L[0],
            "pcktool: refusing to extract member \"../up.txt\" at offset 0, no plain file name: it holds a "
            "path separator");
  for (const std::string& Line : L)
    EXPECT_EQ(Line.rfind("pcktool: refusing to extract member ", 0), 0u) << Line;
}

// The ending of the new files is reserved: a member with it is a bad name, which extract refuses
// and check reports, also beside the member whose new file would bear its name.
TEST_F(Tool, ExtractRefusesMembersOfTheNewFilesEnding) {
  // Each member takes 284 + 1 bytes, so the headers are at 0, 285 and 570. The third name has the
  // ending in capitals, which must be recognised too.
  WriteBytes(Work / "p.pck", MakePack({{"Larkpost.LNG.~LngPack", "1"}, {"Larkpost.LNG", "2"}, {"x.4.~LNGPACK", "3"}}));
  const Ran R = Run({"extract", "-C", "out", "p.pck"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err,
            "pcktool: refusing to extract member \"Larkpost.LNG.~LngPack\" at offset 0, no plain file name: it ends "
            "in .~LngPack, which the installer and pcktool keep for their new files\n"
            "pcktool: refusing to extract member \"x.4.~LNGPACK\" at offset 570, no plain file name: it ends in "
            ".~LngPack, which the installer and pcktool keep for their new files\n");
  EXPECT_EQ(Tree(Work / "out"), std::set<std::string>{"Larkpost.LNG"});
  EXPECT_EQ(ReadBytes(Work / "out" / "Larkpost.LNG"), "2");
  const Ran Check = Run({"check", "p.pck"});
  EXPECT_EQ(Check.Status, 1);
  EXPECT_EQ(Check.Out.rfind("bad-name 0 Member \"Larkpost.LNG.~LngPack\" is no plain file name: it ends in .~LngPack", 0),
            0u)
      << Check.Out;
  EXPECT_NE(Check.Out.find("\nbad-name 570 "), std::string::npos) << Check.Out;
}

TEST_F(Tool, ExtractOfAMemberCutShortLeavesNoFile) {
  // The header promises 1000 bytes and 10 follow. It stands right behind the 289 bytes of Lng, a
  // whole member that must still be extracted.
  WriteBytes(Work / "p.pck", Lng + HeaderSaying("cut.txt", 1000) + std::string(10, 'x'));
  const Ran R = Run({"extract", "-C", "out", "p.pck"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err,
            "pcktool: cannot extract member \"cut.txt\" at offset 289: it is cut short, 10 of its 1000 "
            "bytes are in the pack\n");
  EXPECT_EQ(Tree(Work / "out"), std::set<std::string>{"Larkpost.LNG"});
}

// A member goes into place while the next is written: a failure to put one in place is still
// told in the members' order, and the members after it still go in.
TEST_F(Tool, ExtractToldOfEachFailureInTheMembersOrder) {
  // The cut member's header is at 285 + 284 + 3 = 572, and no data at all follows it.
  WriteBytes(Work / "p.pck", MakePack({{"a.txt", "a"}, {"Larkpost.LNG", "lng"}}) + HeaderSaying("cut.txt", 1000));
  // A folder of the member's name makes the step into place fail, not the writing of the data, so
  // this failure can come to light after work on the next member has begun.
  fs::create_directories(Work / "out" / "a.txt");
  const Ran R = Run({"extract", "-C", "out", "p.pck"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err,
            "pcktool: cannot write 'out/a.txt': Is a directory\n"
            "pcktool: cannot extract member \"cut.txt\" at offset 572: it is cut short, 0 of its 1000 "
            "bytes are in the pack\n");
  EXPECT_EQ(Tree(Work / "out"), (std::set<std::string>{"Larkpost.LNG", "a.txt/"}));
  EXPECT_EQ(ReadBytes(Work / "out" / "Larkpost.LNG"), "lng");
}

TEST_F(Tool, ExtractTakesNamesInAnyCaseAndTheFirstOfEqualNames) {
  WriteBytes(Work / "p.pck", MakePack({{"a.txt", "first"}, {"A.TXT", "second"}, {"Larkpost.LNG", "lng"}}));
  fs::create_directory(Work / "out");
  WriteBytes(Work / "out" / "a.txt", std::string(100, 'o'));  // replaced in full

  // One name is found whatever its case and one is not: the first is extracted, the second
  // reported, and the status is 1.
  Ran R = Run({"extract", "-C", "out", "p.pck", "LARKPOST.lng", "nope.txt"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "pcktool: no member \"nope.txt\" in 'p.pck'\n");
  EXPECT_EQ(ReadBytes(Work / "out" / "Larkpost.LNG"), "lng");
  // Not among the names given, so the old file stays as it was.
  EXPECT_EQ(ReadBytes(Work / "out" / "a.txt"), std::string(100, 'o'));

  R = Run({"extract", "-C", "out", "p.pck"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  // On a file system that tells case apart, a second file A.TXT would show up here. The hidden
  // member is passed over without an error, as the status 0 shows.
  EXPECT_EQ(Tree(Work / "out"), (std::set<std::string>{"Larkpost.LNG", "a.txt"}));
  EXPECT_EQ(ReadBytes(Work / "out" / "a.txt"), "first");
}

TEST_F(Tool, ChangesFolderFirstWithC) {
  WriteBytes(Work / "p.pck", Lng);
  const Ran R = Run({"-C", "..", "check", "work/p.pck"});
  EXPECT_EQ(R.Status, 0) << R.Err;
  // The two options differ by place: the one before the command changes the folder first, and the
  // one after it names the target, taken from there. So both x and work/p.pck are looked up in
  // Root.
  EXPECT_EQ(Run({"-C", "..", "extract", "-C", "x", "work/p.pck"}).Status, 0);
  EXPECT_TRUE(fs::exists(Root / "x" / "Larkpost.LNG"));
}
