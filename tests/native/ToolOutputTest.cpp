// What build and extract leave on disk and where they write: a file that is no pack, outputs
// of every kind, interruptions, standard input and output, and what they tell as they go.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "ToolRun.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::vector<PackEntry> Members = {{"Larkpost.LNG", "interface"}, {"sscege.tlx", "tlx"}, {"sscege2.clx", "clx"}};

mode_t ModeOf(const fs::path& Path) {
  struct stat S {};
  EXPECT_EQ(stat(Path.c_str(), &S), 0) << Path;
  return S.st_mode & 07777;
}

}  // namespace

TEST_F(Tool, AFileThatIsNoPackExitsWith2AndWritesNothing) {
  const std::pair<const char*, std::string> Files[] = {
      {"notes.txt", "# not a pack\n"},
      {"two.bin", "\x91\x08"},
      {"random.bin", std::string("\x13\x37\xC0\xDE", 4) + std::string(1000, 'x')},
  };
  for (const auto& [Name, Bytes] : Files) {
    WriteBytes(Work / Name, Bytes);
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"list", Name}, {"list", "--json", Name}, {"check", Name}, {"extract", "-C", "out", Name}}) {
      SCOPED_TRACE(testing::PrintToString(Args));
      const Ran R = Run(Args);
      EXPECT_EQ(R.Status, 2);
      EXPECT_EQ(R.Out, "");
      EXPECT_EQ(R.Err.rfind("pcktool: '" + std::string(Name) + "' is not a pack: it begins with ", 0), 0u) << R.Err;
      EXPECT_FALSE(fs::exists(Work / "out"));
    }
  }
  EXPECT_EQ(Run({"list", "notes.txt"}).Err,
            "pcktool: 'notes.txt' is not a pack: it begins with 23 20 6e 6f, where a pack's first member header "
            "begins with 91 07 70 19\n");
  // From standard input too.
  EXPECT_EQ(Shell("\"$P\" check - <notes.txt").Err.rfind("pcktool: standard input is not a pack: ", 0), 0u);

  // A damaged pack is still a pack, and an empty file an empty one.
  WriteBytes(Work / "cut.pck", MakePack({{"Larkpost.LNG", ""}}).substr(0, 100));
  WriteBytes(Work / "empty.pck", "");
  EXPECT_NE(Run({"check", "cut.pck"}).Out.find("\ncut-header 0 "), std::string::npos);
  EXPECT_EQ(Run({"list", "empty.pck"}).Status, 0);
  EXPECT_EQ(Run({"extract", "-C", "out", "empty.pck"}).Status, 0);
  EXPECT_EQ(Run({"check", "empty.pck"}).Out.rfind("no-members 0 ", 0), 0u);
}

// -o: a link is followed, a replaced file keeps its permission bits, what is no regular file is
// written through, and - is standard output.
TEST_F(Tool, BuildWritesWhereTheOutputLeads) {
  WriteSources(Members);
  const std::string Pack = MakePack(Members);

  WriteBytes(Work / "old.pck", "old");
  fs::permissions(Work / "old.pck", fs::perms(0640));
  fs::create_directory(Work / "real");
  WriteBytes(Work / "real" / "linked.pck", "old");
  fs::permissions(Work / "real" / "linked.pck", fs::perms(0604));
  fs::create_symlink("real/linked.pck", Work / "link.pck");
  fs::create_symlink("real/new.pck", Work / "dangling.pck");
  for (const char* Output : {"old.pck", "link.pck", "dangling.pck", "fresh.pck"}) {
    SCOPED_TRACE(Output);
    const Ran R = Run({"build", "-o", Output, "LNGPACK.LST"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(ReadBytes(Work / Output), Pack);
  }
  EXPECT_TRUE(fs::is_symlink(Work / "link.pck"));
  EXPECT_TRUE(fs::is_symlink(Work / "dangling.pck"));
  EXPECT_EQ(ModeOf(Work / "old.pck"), 0640u);
  EXPECT_EQ(ModeOf(Work / "real" / "linked.pck"), 0604u);
  const mode_t Mask = umask(0);
  umask(Mask);
  EXPECT_EQ(ModeOf(Work / "fresh.pck"), 0666u & ~Mask);
  EXPECT_EQ(ModeOf(Work / "real" / "new.pck"), 0666u & ~Mask);

  // Written through in order: a FIFO, /dev/stdout that is a pipe, standard output.
  const std::string Scripts[] = {
      "mkfifo fifo && { \"$P\" build -o fifo LNGPACK.LST & cat fifo; wait $!; } && rm fifo",
      "\"$P\" build -o /dev/stdout LNGPACK.LST | cat",
      "\"$P\" build -o - LNGPACK.LST",
      "\"$P\" build -o - - <LNGPACK.LST",
  };
  for (const std::string& Script : Scripts) {
    SCOPED_TRACE(Script);
    const std::set<std::string> Before = Tree(Work);
    const Ran R = Shell(Script);
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_TRUE(R.Out == Pack) << R.Out.size() << " bytes";
    EXPECT_EQ(Tree(Work), Before);
  }
  // A device: its special file stays what it was.
  EXPECT_EQ(Run({"build", "-o", "/dev/null", "LNGPACK.LST"}).Status, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(Tool, BuildRefusesToWriteOverItsListOrASource) {
  WriteSources(Members);
  fs::create_symlink("LNGPACK.LST", Work / "list-link");
  const std::string List = ReadBytes(Work / "LNGPACK.LST");
  const struct {
    std::string Output, Error;
  } Cases[] = {
      {"LNGPACK.LST", "pcktool: cannot write 'LNGPACK.LST': it is the list file\n"},
      {"list-link", "pcktool: cannot write 'list-link': it is the list file\n"},
      {"src/sscege.tlx", "pcktool: LNGPACK.LST:2: cannot read \"src\\\\sscege.tlx\": it is the pack being built\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Output);
    const std::set<std::string> Before = Tree(Work);
    const Ran R = Run({"build", "-o", C.Output, "LNGPACK.LST"});
    EXPECT_EQ(R.Status, 1);
    EXPECT_EQ(R.Err, C.Error);
    EXPECT_EQ(Tree(Work), Before);
    EXPECT_EQ(ReadBytes(Work / "LNGPACK.LST"), List);
    EXPECT_EQ(ReadBytes(Work / "src" / "sscege.tlx"), "tlx");
  }
  // Standard output that is a source.
  const Ran R = Shell("\"$P\" build -o - LNGPACK.LST >>src/sscege2.clx");
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "pcktool: LNGPACK.LST:3: cannot read \"src\\\\sscege2.clx\": it is the pack being built\n");
  EXPECT_EQ(ReadBytes(Work / "src" / "sscege2.clx"), "clx");
}

TEST_F(Tool, StandardInputAndOutputCarryPacksAndMembers) {
  WriteSources(Members);
  ASSERT_EQ(Run({"build", "LNGPACK.LST"}).Status, 0);
  const std::string Pack = ReadBytes(Work / "LNGPACK.PCK");

  const std::pair<std::string, std::string> Cases[] = {
      {"\"$P\" extract -O LNGPACK.PCK sscege.TLX", "tlx"},
      {"cat LNGPACK.PCK | \"$P\" extract -O - sscege2.clx larkpost.lng", "clxinterface"},
      {"\"$P\" extract -O - <LNGPACK.PCK", "interfacetlxclx"},
      {"cat LNGPACK.PCK | \"$P\" list --json - | grep -c '\"header\"'", "3\n"},
      {"\"$P\" check - <LNGPACK.PCK && echo clean", "clean\n"},
  };
  for (const auto& [Script, Out] : Cases) {
    SCOPED_TRACE(Script);
    const Ran R = Shell(Script);
    EXPECT_EQ(R.Out, Out) << R.Err;
  }
  // Standard input that is a file is read from where it stands: here the second member's header.
  Ran R = Shell("{ head -c 293 >/dev/null; \"$P\" extract -O - sscege2.clx; } <LNGPACK.PCK");
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out, "clx");

  // From a pipe into a folder, and back through a pipe into a pack of the same bytes.
  R = Shell("cat LNGPACK.PCK | \"$P\" extract -C out - && cd out && printf '%s\\n' Larkpost.LNG sscege.tlx sscege2.clx | "
            "\"$P\" build -o - -");
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(R.Out == Pack);
  EXPECT_EQ(ReadBytes(Work / "out" / "sscege2.clx"), "clx");

  R = Shell("\"$P\" extract -O LNGPACK.PCK nope.tlx");
  EXPECT_EQ(R.Status, 1);
  EXPECT_EQ(R.Err, "pcktool: no member \"nope.tlx\" in 'LNGPACK.PCK'\n");
  EXPECT_EQ(Run({"extract", "-O", "-C", "out", "LNGPACK.PCK"}).Status, 2);
}

TEST_F(Tool, AByteOrderMarkBeforeTheListIsSkippedWithAWarning) {
  WriteSources(Members);
  WriteBytes(Work / "bom.lst", "\xEF\xBB\xBF" + ReadBytes(Work / "LNGPACK.LST"));
  Ran R = Run({"build", "-o", "p.pck", "bom.lst"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Err, "pcktool: warning: bom.lst:1: a UTF-8 byte order mark at the start of the list is skipped\n");
  EXPECT_EQ(ReadBytes(Work / "p.pck"), MakePack(Members));
  R = Run({"build", "-q", "-o", "p.pck", "bom.lst"});
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out + R.Err, "");
}

// On a terminal, work of more than half a second shows its progress; nothing in a pipe or with
// -q. A reader that starts a second late holds each run up.
TEST_F(Tool, ProgressShowsOnATerminalOnly) {
  WriteSources(Members);
  fs::create_directory(Work / "big");
  WriteBytes(Work / "big" / "sscege.tlx", std::string(8 << 20, 'b'));
  WriteBytes(Work / "big.lst", "src/Larkpost.LNG\nbig/sscege.tlx\nsrc/sscege2.clx\n");
  const std::string Build = "\"$P\" build %Q -o - big.lst | { sleep 1; cat >/dev/null; }";
  const std::string Extract = "\"$P\" extract %Q -O big.pck | { sleep 1; cat >/dev/null; }";
  ASSERT_EQ(Run({"build", "-q", "-o", "big.pck", "big.lst"}).Status, 0);
  const auto With = [](std::string Script, const std::string& Flag) {
    return Script.replace(Script.find("%Q"), 2, Flag);
  };
  for (const std::string& Script : {Build, Extract}) {
    SCOPED_TRACE(Script);
    Ran R = Shell("script -qec " + Sh(With(Script, "")) + " /dev/null");
    EXPECT_EQ(R.Status, 0) << R.Out;
    EXPECT_NE(R.Out.find("pcktool: 8.0 MiB of 8.0 MiB (100%), "), std::string::npos) << R.Out;
    EXPECT_EQ(R.Out.substr(R.Out.size() - 2), "\r\n") << R.Out;
    R = Shell("script -qec " + Sh(With(Script, "-q")) + " /dev/null");
    EXPECT_EQ(R.Out, "");
    R = Shell(With(Script, ""));
    EXPECT_EQ(R.Status, 0);
    EXPECT_EQ(R.Out + R.Err, "");
  }
  // -v names each member as it is written.
  const Ran R = Run({"extract", "-v", "-C", "out", "big.pck"});
  EXPECT_EQ(R.Err, "\"Larkpost.LNG\"\n\"sscege.tlx\"\n\"sscege2.clx\"\n");
}


// A big source of holes keeps each run writing long enough to be caught at it; the signal then
// leaves the old file whole and nothing beside it, whether the new file was unnamed or not.
TEST_F(Tool, AnInterruptedRunLeavesTheOldFileWholeAndNothingElse) {
  WriteSources(Members);
  constexpr int64_t Big = int64_t{1} << 30;
  WriteBytes(Work / "src" / "big.clx", "");
  fs::resize_file(Work / "src" / "big.clx", Big);
  WriteBytes(Work / "big.lst", ReadBytes(Work / "LNGPACK.LST") + "src\\big.clx\r\n");
  ASSERT_EQ(Run({"build", "LNGPACK.LST"}).Status, 0);
  const std::string Old = ReadBytes(Work / "LNGPACK.PCK");
  // A pack whose one member is the same holes.
  WriteBytes(Work / "big.pck", MakePack({{"sscege.tlx", ""}}));
  {
    std::string Header = ReadBytes(Work / "big.pck");
    PutLE32(Header, SizeAt, static_cast<uint32_t>(Big));
    WriteBytes(Work / "big.pck", Header);
    fs::resize_file(Work / "big.pck", HeaderBytes + Big);
  }
  fs::create_directory(Work / "out");
  WriteBytes(Work / "out" / "sscege.tlx", "old member");

  for (const bool Unnamed : {true, false})
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(Unnamed ? "unnamed, " : "named, ") + strsignal(Signal));
      const std::set<std::string> Before = Tree(Work);
      EXPECT_EQ(InterruptWhileWriting(Work, {"build", "big.lst"}, Work, Signal, Unnamed ? "" : NO_TMPFILE),
                128 + Signal);
      EXPECT_EQ(Tree(Work), Before);
      EXPECT_TRUE(ReadBytes(Work / "LNGPACK.PCK") == Old);
      EXPECT_EQ(InterruptWhileWriting(Work, {"extract", "-C", "out", "big.pck"}, Work / "out", Signal,
                                      Unnamed ? "" : NO_TMPFILE),
                128 + Signal);
      EXPECT_EQ(Tree(Work), Before);
      EXPECT_EQ(ReadBytes(Work / "out" / "sscege.tlx"), "old member");
    }
}
