// What the system around pcktool adds: power cuts (each new file on the disk before its rename,
// the folder after), signals its caller ignores, a system without /proc, owners and groups.
// Run as processes; what needs root (a mount namespace, other users) is skipped without it.
#include <sys/stat.h>

#include <cstring>

#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

const std::vector<PackEntry> Members = {{"Larkpost.LNG", "interface"}, {"sscege.tlx", "tlx"}, {"sscege2.clx", "clx"}};

// Each way a new file comes to its name: unnamed and linked by the empty path, unnamed and
// linked through /proc (kernels before 6.10 without CAP_DAC_READ_SEARCH), named from the start.
const struct {
  const char* Name;
  const char* Preload;
} Namings[] = {{"unnamed", ""}, {"unnamed, through /proc", NO_EMPTY_PATH}, {"named", NO_TMPFILE}};

bool IsRoot() { return geteuid() == 0; }

// The path that strace -y shows for the first file descriptor of Line, or empty.
std::string FdPath(const std::string& Line) {
  const size_t Open = Line.find('<'), Close = Line.find('>', Open);
  return Open == std::string::npos || Close == std::string::npos ? "" : Line.substr(Open + 1, Close - Open - 1);
}

class ToolSystem : public Tool {
protected:
  ToolSystem() {
    WriteSources(Members);
    fs::create_directory(Work / "out");
    for (const PackEntry& E : Members) WriteBytes(Work / "out" / E.Name, "old " + E.Name);
  }

  bool CanTrace() { return Shell("strace -o /dev/null true").Status == 0; }

  // strace's lines of `pcktool Command` in Work, followed into its threads, the calls named in
  // Calls and each descriptor's path shown; Preload preloaded, and Before run first in the shell.
  std::vector<std::string> Traced(const std::string& Calls, const std::string& Command, const char* Preload = "",
                                  const std::string& Before = "") {
    const fs::path Log = Root / "strace.log";
    const Ran Done = Shell(Before + "LD_PRELOAD=" + Preload + " strace -f -y -e trace=" + Calls + " -o " +
                           Sh(Log.string()) + " \"$P\" " + Command);
    EXPECT_EQ(Done.Status, 0) << Done.Err;
    return Lines(ReadBytes(Log));
  }

  const std::string Pack = MakePack(Members);
};

}  // namespace

// strace shows, for every rename that puts a file in place, a flush of a file before it and a
// flush of the folder after it; a pack that replaces another and members that replace files.
TEST_F(ToolSystem, EachNewFileIsOnTheDiskBeforeItsRenameAndTheFolderAfter) {
  if (!CanTrace()) GTEST_SKIP() << "no strace, or it may not trace here";
  WriteBytes(Work / "LNGPACK.PCK", "old pack");
  const struct {
    std::string Command, Folder;
    int Files;
  } Runs[] = {{"build LNGPACK.LST", Work.string(), 1}, {"extract -C out LNGPACK.PCK", (Work / "out").string(), 3}};
  for (const auto& Naming : Namings)
    for (const auto& R : Runs) {
      SCOPED_TRACE(std::string(Naming.Name) + ": " + R.Command);
      const std::vector<std::string> Trace =
          Traced("fsync,fdatasync,rename,renameat,renameat2", R.Command, Naming.Preload);
      const std::string Folder = fs::canonical(R.Folder).string();
      bool FileFlushed = false, AwaitFolder = false;
      int Renames = 0;
      for (const std::string& Line : Trace) {
        if (Line.find("sync(") != std::string::npos) {
          if (FdPath(Line) != Folder)
            FileFlushed = true;
          else
            AwaitFolder = false;
        } else if (Line.find("rename") != std::string::npos) {
          EXPECT_TRUE(FileFlushed) << "renamed before a flush: " << Line;
          EXPECT_FALSE(AwaitFolder) << "the folder was not flushed after the rename before: " << Line;
          FileFlushed = false;
          AwaitFolder = true;
          ++Renames;
        }
      }
      EXPECT_FALSE(AwaitFolder) << "the folder was not flushed after the last rename";
      EXPECT_EQ(Renames, R.Files);
    }
  EXPECT_EQ(ReadBytes(Work / "LNGPACK.PCK"), Pack);
  for (const PackEntry& E : Members) EXPECT_EQ(ReadBytes(Work / "out" / E.Name), E.Data);
}

// umask(2) reads the mask only by setting it, and a file that another thread created meanwhile
// would be writable by everyone: pcktool reads it before its first thread and never after. Its
// new files get what the umask leaves, however they are named.
TEST_F(ToolSystem, TheUmaskIsReadBeforeTheFirstThreadAndNeverAfter) {
  if (!CanTrace()) GTEST_SKIP() << "no strace, or it may not trace here";
  WriteBytes(Work / "LNGPACK.PCK", Pack);
  for (const auto& Naming : Namings) {
    SCOPED_TRACE(Naming.Name);
    fs::remove_all(Work / "fresh");
    fs::create_directory(Work / "fresh");
    bool Read = false, Threaded = false;
    for (const std::string& Line :
         Traced("umask,clone,clone3", "extract -C fresh LNGPACK.PCK", Naming.Preload, "umask 027 && ")) {
      if (Line.find("clone") != std::string::npos) {
        Threaded = true;
      } else if (Line.find("umask(") != std::string::npos) {
        EXPECT_FALSE(Threaded) << "once a thread exists: " << Line;
        Read = true;
      }
    }
    EXPECT_TRUE(Read);
    EXPECT_TRUE(Threaded) << "no second thread: the trace shows nothing";
    for (const PackEntry& E : Members) {
      EXPECT_EQ(ReadBytes(Work / "fresh" / E.Name), E.Data);
      EXPECT_EQ(fs::status(Work / "fresh" / E.Name).permissions(), fs::perms(0640)) << E.Name;
    }
  }
}

// extract -C makes the folders that are missing, and each is there after a power cut once it
// exits 0: strace shows, after each level it made, that level's parent flushed. A level that
// stands is not made again; ".." is the kernel's to follow.
TEST_F(ToolSystem, EachFolderThatExtractMakesIsFlushedIntoItsParent) {
  if (!CanTrace()) GTEST_SKIP() << "no strace, or it may not trace here";
  WriteBytes(Work / "LNGPACK.PCK", Pack);
  const struct {
    std::string Dir;
    std::set<std::string> Made;  // below Work
  } Cases[] = {
      {"new/sub/", {"new", "new/sub"}},
      {"out/a/../b", {"out/a", "out/b"}},
      {(Work / "abs" / "x").string(), {"abs", "abs/x"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Dir);
    std::set<std::string> Made, Unflushed;  // canonical paths
    for (const std::string& Line : Traced("mkdir,mkdirat,fsync", "extract -C " + Sh(C.Dir) + " LNGPACK.PCK")) {
      if (Line.find("fsync(") != std::string::npos) {
        Unflushed.erase(FdPath(Line));
      } else if (Line.find("mkdir") != std::string::npos && Line.size() > 4 &&
                 Line.compare(Line.size() - 4, 4, " = 0") == 0) {
        const size_t Open = Line.find('"'), Close = Line.find('"', Open + 1);
        const fs::path Level = Work / Line.substr(Open + 1, Close - Open - 1);
        Made.insert(fs::canonical(Level).string());
        Unflushed.insert(fs::canonical(Level.parent_path()).string());
      }
    }
    std::set<std::string> Expected;
    for (const std::string& M : C.Made) Expected.insert(fs::canonical(Work / M).string());
    EXPECT_EQ(Made, Expected);
    EXPECT_EQ(Unflushed, std::set<std::string>{}) << "made in these, which were not flushed after";
    for (const PackEntry& E : Members) EXPECT_EQ(ReadBytes(Work / C.Dir / E.Name), E.Data);
  }
}

// In a mount namespace whose /proc is an empty folder, as in a bare chroot or a sandbox, build
// and extract write their files, whole, and nothing beside them, however the new files are named.
TEST_F(ToolSystem, BuildAndExtractWorkWithoutProc) {
  if (!IsRoot() || Shell("unshare -m true").Status != 0) GTEST_SKIP() << "needs root and unshare -m";
  for (const auto& Naming : Namings) {
    SCOPED_TRACE(Naming.Name);
    fs::remove(Work / "LNGPACK.PCK");
    for (const PackEntry& E : Members) WriteBytes(Work / "out" / E.Name, "old " + E.Name);
    const std::set<std::string> Before = Tree(Work);
    const Ran R = Shell(std::string("unshare -m sh -c 'mount -t tmpfs none /proc && test ! -e /proc/self && ") +
                        "LD_PRELOAD=" + Naming.Preload + " \"$P\" build LNGPACK.LST && " +
                        "LD_PRELOAD=" + Naming.Preload + " \"$P\" extract -C out LNGPACK.PCK'");
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    std::set<std::string> After = Before;
    After.insert("LNGPACK.PCK");
    EXPECT_EQ(Tree(Work), After);
    EXPECT_TRUE(ReadBytes(Work / "LNGPACK.PCK") == Pack);
    for (const PackEntry& E : Members) EXPECT_EQ(ReadBytes(Work / "out" / E.Name), E.Data);
  }
}

// nohup, or a script's background job, starts pcktool with SIGHUP or SIGINT ignored: the signal
// then changes nothing, and the run writes its files in full.
TEST_F(ToolSystem, ASignalIgnoredAtStartStaysIgnored) {
  constexpr int64_t Big = int64_t{256} << 20;
  WriteBytes(Work / "src" / "big.clx", "");
  fs::resize_file(Work / "src" / "big.clx", Big);
  WriteBytes(Work / "big.lst", ReadBytes(Work / "LNGPACK.LST") + "src\\big.clx\r\n");
  for (const auto& [Signal, Trap] : {std::pair{SIGHUP, "trap '' HUP"}, std::pair{SIGINT, "trap '' INT"}}) {
    SCOPED_TRACE(Trap);
    fs::remove(Work / "big.pck");
    EXPECT_EQ(InterruptWhileWriting(Work, {"build", "-o", "big.pck", "big.lst"}, Work, Signal, "", Trap), 0);
    EXPECT_EQ(fs::file_size(Work / "big.pck"), 4 * HeaderBytes + 15 + Big);
    fs::remove_all(Work / "out");
    fs::create_directory(Work / "out");
    EXPECT_EQ(InterruptWhileWriting(Work, {"extract", "-C", "out", "big.pck"}, Work / "out", Signal, "", Trap), 0);
    EXPECT_EQ(fs::file_size(Work / "out" / "big.clx"), Big);
  }
}

// list - and check - copy a pipe into a file of their own in TMPDIR: stopped while they copy, by
// a signal they do not catch, they leave nothing there, even where the system refuses unnamed
// files.
TEST_F(ToolSystem, InterruptedListOfStandardInputLeavesNothing) {
  constexpr int64_t Big = int64_t{1} << 30;
  WriteBytes(Work / "big.pck", MakePack({{"sscege.tlx", ""}}));
  fs::resize_file(Work / "big.pck", Big);
  const fs::path Temp = Root / "tmp";
  fs::create_directory(Temp);
  ASSERT_EQ(mkfifo((Root / "fifo").c_str(), 0600), 0);
  const std::string Prelude = "export TMPDIR=" + Sh(Temp.string()) + "\ncat big.pck >" +
                              Sh((Root / "fifo").string()) + " &\nexec <" + Sh((Root / "fifo").string());
  for (const char* Preload : {"", NO_TMPFILE})
    for (const char* Command : {"list", "check"})
      for (const int Signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(std::string(Command) + (*Preload ? ", named" : ", unnamed") + ", " + strsignal(Signal));
        EXPECT_EQ(InterruptWhileWriting(Work, {Command, "-"}, Temp, Signal, Preload, Prelude), 128 + Signal);
        EXPECT_EQ(Tree(Temp), std::set<std::string>{});
      }
}

// A file that extract replaces keeps its owner and group as far as the user may set them: root
// both; another user the group of which it is a member, and its own where it is not.
TEST_F(ToolSystem, AReplacedFileKeepsItsOwnerAndGroupWhereTheUserMaySetThem) {
  if (!IsRoot() || Shell("setpriv --reuid=4242 --regid=4242 --groups=4343 true").Status != 0)
    GTEST_SKIP() << "needs root and setpriv";
  WriteBytes(Work / "LNGPACK.PCK", Pack);
  fs::permissions(Root.Path(), fs::perms::all);
  fs::permissions(Work, fs::perms::all);
  fs::permissions(Work / "out", fs::perms::all);
  const struct {
    const char* As;  // setpriv's options, or none for root
    uid_t Uid;
    gid_t Gid;
  } Cases[] = {
      {"", 4545, 4343},
      {"setpriv --reuid=4242 --regid=4242 --groups=4343", 4242, 4343},
      {"setpriv --reuid=4242 --regid=4242 --groups=4444", 4242, 4242},
  };
  const fs::path Replaced = Work / "out" / "sscege.tlx";
  for (const auto& C : Cases) {
    SCOPED_TRACE(*C.As ? C.As : "root");
    WriteBytes(Replaced, "old");
    ASSERT_EQ(chown(Replaced.c_str(), 4545, 4343), 0);
    ASSERT_EQ(chmod(Replaced.c_str(), 0640), 0);
    const Ran R = Shell(std::string(C.As) + " \"$P\" extract -C out LNGPACK.PCK sscege.tlx");
    EXPECT_EQ(R.Status, 0) << R.Err;
    struct stat S {};
    ASSERT_EQ(stat(Replaced.c_str(), &S), 0);
    EXPECT_EQ(ReadBytes(Replaced), "tlx");
    EXPECT_EQ(S.st_uid, C.Uid);
    EXPECT_EQ(S.st_gid, C.Gid);
    EXPECT_EQ(S.st_mode & 07777, 0640u);
  }
}
