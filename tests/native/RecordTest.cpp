// The record of the runs: what is written is read back, and anything damaged or hostile is
// refused whole, whichever line is wrong.
#include <gtest/gtest.h>

#include <string>

#include "pack/Record.h"

namespace {

// The record that Good spells out; the two must be changed together. Its three files cover the
// forms of a file line: one kept and stamped, one with a former size and crc but nothing kept, and
// one with the largest size and crc.
TRecord TwoRuns() {
  TRecord R;
  R.Machine = true;
  R.Components = {"interface", "german"};
  R.Folders = {"Speller\\"};
  // The first entry gives -1 and 0 for the former size and crc just to reach the two stamp times
  // after them. A former size of -1 means there is none, and the file line then ends after the
  // kept name.
  R.Files = {{"Larkpost.LNG", 431, 0x0a1b2c3d, "Larkpost.LNG.kept", -1, 0, 134000000000000000, 134000000000000001},
             {"Speller\\sscege.tlx", 0, 0, "", 7, 0x00abcdef},
             {"Speller\\sscege2.clx", 9223372036854775807, 0xffffffff, "sscege2.clx.kept"}};
  return R;
}

// The cases of damage below edit this text by searching it, so a change here must keep their
// search strings present. An empty kept name is written as "-", a crc as eight lowercase hex
// digits even when it is 0, and stamps follow the file lines on lines of their own.
const std::string Good = "LngPack record 1\n"
                         "machine 1\n"
                         "component interface\n"
                         "component german\n"
                         "folder Speller\\\n"
                         "file Larkpost.LNG 431 0a1b2c3d Larkpost.LNG.kept\n"
                         "file Speller\\sscege.tlx 0 00000000 - 7 00abcdef\n"
                         "file Speller\\sscege2.clx 9223372036854775807 ffffffff sscege2.clx.kept\n"
                         "stamp Larkpost.LNG 134000000000000000 134000000000000001\n"
                         "end\n";

// Checks both directions against fixed text as well as against each other; a round trip alone
// would pass if writer and reader shared the same mistake.
TEST(Record, WrittenAsDocumentedAndReadBack) {
  EXPECT_EQ(FormatRecord(TwoRuns()), Good);
  // ParseRecord gives an optional, and an empty one equals no record, so a refusal fails here too.
  EXPECT_EQ(ParseRecord(Good), TwoRuns());
  // With no runs the record still has its header, its machine line and its end, the least that is
  // accepted.
  const TRecord Empty;
  EXPECT_EQ(FormatRecord(Empty), "LngPack record 1\nmachine 0\nend\n");
  EXPECT_EQ(ParseRecord(FormatRecord(Empty)), Empty);
  // The kinds of line in another order: each list keeps its own.
  const std::optional<TRecord> Shuffled =
      ParseRecord("LngPack record 1\ncomponent german\nstamp Larkpost.LNG 5 6\nfile Larkpost.LNG 1 00000001 -\n"
                  "machine 0\ncomponent interface\nend\n");
  // The lines below reach into the optional, so the test must stop here if the record was refused.
  ASSERT_TRUE(Shuffled);
  // The order is that of the lines read, not sorted and not that of TwoRuns, even with other kinds
  // of line in between.
  EXPECT_EQ(Shuffled->Components, (std::vector<std::string>{"german", "interface"}));
  // A stamp before the file it names still belongs to it.
  EXPECT_EQ(Shuffled->Files.at(0).Written, 5);
  // The first number of a stamp goes to Written and the second to Changed; 5 and 6 differ so that
  // a swap would show.
  EXPECT_EQ(Shuffled->Files.at(0).Changed, 6);
}

TEST(Record, KeptNamesArePlainAndOnePerPath) {
  // The name is the path's last part with ".kept" added. The folder is dropped, so kept files of
  // both kinds of path lie side by side under plain names.
  EXPECT_EQ(KeptFileName("Larkpost.LNG"), "Larkpost.LNG.kept");
  EXPECT_EQ(KeptFileName("Speller\\sscebr12.clx"), "sscebr12.clx.kept");
}

// Each a change of one line of Good, or of its ending.
TEST(Record, DamagedOrHostileRefusedWhole) {
  // From is the text sought in Good and To what takes its place. Many cases keep the value and
  // change only its spelling: 0x1af is 431, and so are +431 and 0431, yet each is refused, so that
  // a value has a single written form. Others move just past a limit, as 9223372036854775808 is
  // one more than int64 holds. The case with a byte 0 gives its length, 16 letters and blanks plus
  // the 0 and the line break, 18 in all.
  const struct {
    const char* What;
    std::string From, To;
  } Cases[] = {
      {"another version", "LngPack record 1\n", "LngPack record 2\n"},
      {"no header", "LngPack record 1\n", ""},
      {"cut before the end", "end\n", ""},
      {"cut inside the last line", "end\n", "en"},
      {"a line without its break", "end\n", "end"},
      {"after the end", "end\n", "end\nend\n"},
      {"CR LF", "machine 1\n", "machine 1\r\n"},
      {"a byte 0", "component german\n", std::string("component german\0\n", 18)},
      {"machine twice", "machine 1\n", "machine 1\nmachine 0\n"},
      {"machine missing", "machine 1\n", ""},
      {"machine 2", "machine 1\n", "machine 2\n"},
      {"unknown component", "component german\n", "component klingon\n"},
      {"component in capitals", "component german\n", "component German\n"},
      {"component twice", "component german\n", "component german\ncomponent german\n"},
      {"a folder not the table's", "folder Speller\\\n", "folder Windows\\\n"},
      {"the client's folder itself", "folder Speller\\\n", "folder \n"},
      {"folder twice", "folder Speller\\\n", "folder Speller\\\nfolder Speller\\\n"},
      {"a path outside", "file Larkpost.LNG 431", "file ..\\Larkpost.LNG 431"},
      {"an absolute path", "file Larkpost.LNG 431", "file C:\\Windows\\win.ini 431"},
      {"a table name in the wrong folder", "file Larkpost.LNG 431", "file Speller\\Larkpost.LNG 431"},
      {"a speller file at the top", "file Speller\\sscege.tlx 0", "file sscege.tlx 0"},
      {"a path in other letter case", "file Larkpost.LNG 431", "file larkpost.lng 431"},
      {"a path twice", "file Speller\\sscege.tlx 0 00000000 - 7 00abcdef\n",
       "file Speller\\sscege.tlx 0 00000000 - 7 00abcdef\nfile Speller\\sscege.tlx 0 00000000 -\n"},
      {"a former size alone", " - 7 00abcdef\n", " - 7\n"},
      {"a former size negative", " - 7 00abcdef\n", " - -1 00abcdef\n"},
      {"a former crc not hex", " - 7 00abcdef\n", " - 7 00abcdeg\n"},
      {"kept outside the folder", "Larkpost.LNG.kept\n", "..\\Larkpost.LNG.kept\n"},
      {"kept as the record", "Larkpost.LNG.kept\n", "LngPack.rec\n"},
      {"kept as the uninstaller", "Larkpost.LNG.kept\n", "LngPack.exe\n"},
      {"kept as another path's", "Larkpost.LNG.kept\n", "sscege2.clx.kept\n"},
      {"kept empty", "Larkpost.LNG.kept\n", "\n"},
      {"negative size", " 431 ", " -431 "},
      {"size with a sign", " 431 ", " +431 "},
      {"size with a leading zero", " 431 ", " 0431 "},
      {"size past int64", " 9223372036854775807 ", " 9223372036854775808 "},
      {"size in hex", " 431 ", " 0x1af "},
      {"short crc", " 0a1b2c3d ", " a1b2c3d "},
      {"crc in capitals", " 0a1b2c3d ", " 0A1B2C3D "},
      {"crc not hex", " 0a1b2c3d ", " 0a1b2c3g "},
      {"a field missing", " 0a1b2c3d Larkpost.LNG.kept\n", " 0a1b2c3d\n"},
      {"a field more", "Larkpost.LNG.kept\n", "Larkpost.LNG.kept x\n"},
      {"two blanks", "file Larkpost.LNG 431", "file  Larkpost.LNG 431"},
      {"a trailing blank", "machine 1\n", "machine 1 \n"},
      {"a stamp of a file not recorded", "stamp Larkpost.LNG ", "stamp Speller\\sscefr.tlx "},
      {"a stamp of a path outside", "stamp Larkpost.LNG ", "stamp ..\\Larkpost.LNG "},
      {"a stamp twice", "stamp Larkpost.LNG 134000000000000000 134000000000000001\n",
       "stamp Larkpost.LNG 134000000000000000 134000000000000001\nstamp Larkpost.LNG 1 2\n"},
      {"a stamp's time missing", " 134000000000000001\n", "\n"},
      {"a stamp's time negative", " 134000000000000001\n", " -134000000000000001\n"},
      {"an unknown line", "end\n", "uninstall everything\nend\n"},
      {"an empty line", "end\n", "\nend\n"},
  };
  for (const auto& Case : Cases) {
    // A fresh copy for each case, so that one change is tested at a time and no refusal comes from
    // an earlier case.
    std::string Bytes = Good;
    // Finds the first place only. A From that occurs more than once in Good must therefore be long
    // enough to hit the line meant, as "stamp Larkpost.LNG " does where the bare name would hit
    // the file line.
    const size_t At = Bytes.find(Case.From);
    // Guards against a From that no longer occurs in Good after an edit; replace would throw on
    // npos.
    ASSERT_NE(At, std::string::npos) << Case.What;
    Bytes.replace(At, Case.From.size(), Case.To);
    // Refusal is an empty optional: no part of the record is handed back, even when the lines
    // before the damaged one are good.
    EXPECT_FALSE(ParseRecord(Bytes)) << Case.What;
  }
  // Nothing at all is no empty record, since the header and the end line are required. It stands
  // apart from the table, whose cases each edit Good.
  EXPECT_FALSE(ParseRecord(""));
}

}  // namespace
