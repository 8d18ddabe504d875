// pcktool-bench: times the real pcktool beside it against the plainest way to do the same work,
// each run right after its baselines (after one warm-up round), and prints the ratios.
//
//   build/native/pcktool-bench [FOLDER] [ROUNDS]
//
// build and extract of a 1 GiB pack (the 16 files of eight dictionaries, 64 MiB each) against cp
// of the same 16 files into a fresh folder, and against the same cp made durable by an fsync of
// each copied file (pcktool flushes what it writes): throughput ratios, the baseline's time over
// pcktool's (want >= 0.9). list of a 100,000-member pack against a loop that reads each header
// and seeks over the data: time ratio (want <= 1.2). Without FOLDER it runs twice, in a fresh
// folder under /dev/shm (a RAM disk) and in one beside the program (on the disk), and prints
// both; each needs about 4.2 GB free, and what a run puts there is removed at its end. An empty
// FOLDER ("") means both places as well. ROUNDS defaults to 8.
//
// A stall of the machine only ever makes a run slower, and on a RAM disk one stall can make a
// run three or four times as long: each figure compares the mean of the fastest three quarters
// of each side's runs (the slowest quarter of each side dropped), so that no single stall
// decides it. The environment variable PCKTOOL names another pcktool binary.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pack/Components.h"
#include "pack/PackFormat.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int64_t MiB = 1 << 20;
constexpr int SourceFiles = 16;
constexpr int64_t SourceSize = 64 * MiB;
constexpr int ListMembers = 100000;

// What the run put into the scratch folder, removed at the end and on failure.
std::vector<fs::path> Scratch;

void RemoveScratch() {
  std::error_code Ignored;
  for (const fs::path& P : Scratch) fs::remove_all(P, Ignored);
}

[[noreturn]] void Fail(const std::string& What) {
  std::fprintf(stderr, "pcktool-bench: %s\n", What.c_str());
  RemoveScratch();
  std::exit(1);
}

// Owns one file descriptor.
class TFd {
public:
  explicit TFd(int Fd) : Fd_(Fd) {}
  ~TFd() {
    if (Fd_ >= 0) close(Fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd_; }

private:
  int Fd_;
};

void WriteAll(int Fd, const void* Data, size_t Size, const std::string& Path) {
  const char* P = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t N = write(Fd, P, Size);
    if (N <= 0) Fail("cannot write " + Path);
    P += N;
    Size -= static_cast<size_t>(N);
  }
}

int Create(const std::string& Path) {
  const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Fd < 0) Fail("cannot create " + Path);
  return Fd;
}

// Size bytes of a pattern that no two files share, written in 1 MiB pieces.
void MakeFile(const std::string& Path, int64_t Size, uint32_t Seed) {
  const TFd F(Create(Path));
  std::vector<uint32_t> Block(MiB / 4);
  uint32_t X = Seed * 2654435761u + 1;
  for (int64_t Left = Size; Left > 0; Left -= MiB) {
    for (uint32_t& W : Block) W = X = X * 1664525u + 1013904223u;
    WriteAll(F.Get(), Block.data(), static_cast<size_t>(std::min(Left, MiB)), Path);
  }
}

// 100,000 members of 0 to 99 bytes, written as the format lays them out.
void MakeManyMemberPack(const std::string& Path) {
  std::string Bytes;
  for (int I = 0; I < ListMembers; ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "member%06d.dat", I);
    const int32_t Size = (I * 37) % 100;
    const TZeroHeader H = MakeHeader(Name, Size);
    Bytes.append(reinterpret_cast<const char*>(&H), sizeof H);
    Bytes.append(static_cast<size_t>(Size), static_cast<char>(I));
  }
  const TFd F(Create(Path));
  WriteAll(F.Get(), Bytes.data(), Bytes.size(), Path);
}

// Runs a program to its end with standard output thrown away; fails unless it exits with 0.
void Run(const std::vector<std::string>& Args) {
  std::vector<char*> Argv;
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t Pid;
  const int Error = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) Fail("cannot start " + Args[0] + ": " + std::strerror(Error));
  int Status = 0;
  waitpid(Pid, &Status, 0);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) Fail(Args[0] + " " + Args[1] + " failed");
}

// The least a lister must do: read each header and seek over the data.
int ScanHeaders(const std::string& Path) {
  const TFd F(open(Path.c_str(), O_RDONLY));
  if (F.Get() < 0) Fail("cannot open " + Path);
  int Members = 0;
  TZeroHeader H;
  while (read(F.Get(), &H, sizeof H) == static_cast<ssize_t>(sizeof H) && H.Magic == ZeroMagic &&
         H.DataSize >= 0) {
    ++Members;
    if (lseek(F.Get(), H.DataSize, SEEK_CUR) < 0) break;
  }
  return Members;
}

double TimeOf(const std::function<void()>& Work) {
  const auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The share of each side's runs that a figure drops, the slowest first.
constexpr double DroppedShare = 0.25;

// The mean of Times without their slowest DroppedShare (at least one run is kept).
double KeptMean(std::vector<double> Times) {
  std::sort(Times.begin(), Times.end());
  const size_t Kept = std::max<size_t>(1, Times.size() - static_cast<size_t>(Times.size() * DroppedShare));
  double Sum = 0;
  for (size_t I = 0; I < Kept; ++I) Sum += Times[I];
  return Sum / static_cast<double>(Kept);
}

struct TSide {
  const char* Name;
  std::function<void()> Run;
  std::vector<double> Times = {};
};

// What each run reads, back in the page cache before it starts (see SameStart).
std::vector<std::string> Inputs;

// On this kind of machine (a VM whose host takes back the memory its guest leaves free) the time
// a run takes to write depends on what the runs before it left in memory: the same extract took
// 0.9 s or 1.75 s by its place in a round, and so did cp. So every run starts from one state:
// the page cache dropped (this needs root; without it the figures stand as they come, and the
// bench says so) and every input read back in.
void SameStart() {
  static bool Warned = false;
  FILE* Drop = std::fopen("/proc/sys/vm/drop_caches", "w");
  if (!Drop || std::fputs("1\n", Drop) < 0 || std::fclose(Drop) != 0) {
    if (!Warned) std::printf("  (the page cache cannot be dropped without root: each run starts as the last left it)\n");
    Warned = true;
  }
  std::vector<char> Buffer(MiB);
  for (const std::string& Path : Inputs) {
    const TFd F(open(Path.c_str(), O_RDONLY));
    while (F.Get() >= 0 && read(F.Get(), Buffer.data(), Buffer.size()) > 0) {
    }
  }
}

// One warm-up round, then Rounds rounds of each side in turn (the baselines first, pcktool
// last); Prepare runs untimed before each run, and then sync and SameStart, so that no run pays
// for writing back what the one before it left in the page cache, or gains or loses by what it
// left in memory. Returns, for each baseline, pcktool's kept mean time over the baseline's.
std::vector<double> Interleave(const char* Label, int Rounds, const std::function<void()>& Prepare,
                               std::vector<TSide> Sides) {
  for (int I = 0; I <= Rounds; ++I) {
    std::printf("  %-8s %s", Label, I == 0 ? "warm-up" : ("round " + std::to_string(I)).c_str());
    for (TSide& S : Sides) {
      Prepare();
      sync();
      SameStart();
      const double T = TimeOf(S.Run);
      if (I > 0) S.Times.push_back(T);
      std::printf("  %s %.3f s", S.Name, T);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  const double Ours = KeptMean(Sides.back().Times);
  std::vector<double> Ratios;
  for (size_t I = 0; I + 1 < Sides.size(); ++I) Ratios.push_back(Ours / KeptMean(Sides[I].Times));
  return Ratios;
}

std::string Beside(const char* Name) {
  if (const char* Own = std::getenv("PCKTOOL")) return Own;
  return (fs::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

struct TRatios {
  double Build, Extract, List, DurableBuild, DurableExtract;
};

// Each regular file in Folder flushed to the disk, as a durable copy must be.
void FsyncEach(const std::string& Folder) {
  for (const fs::directory_entry& E : fs::directory_iterator(Folder)) {
    const TFd F(open(E.path().c_str(), O_RDONLY));
    if (F.Get() < 0 || fsync(F.Get()) != 0) Fail("cannot flush " + E.path().string());
  }
}

// The three comparisons in Dir; Own: the folder is the run's own, removed at the end.
TRatios RunIn(const std::string& Tool, const fs::path& Dir, bool OwnFolder, int Rounds) {
  Scratch.clear();
  if (OwnFolder)
    Scratch = {Dir};
  else
    for (const char* Name : {"src", "big.pck", "copied", "extracted", "many.pck"})
      Scratch.push_back(Dir / Name);
  fs::create_directories(Dir);
  const std::string Src = (Dir / "src").string(), Pack = (Dir / "big.pck").string();
  const std::string Copied = (Dir / "copied").string(), Extracted = (Dir / "extracted").string();
  // The list names the files as they stand in Src, where pcktool builds, so that each is stored
  // under its own name.
  const std::string List = Src + "/files.lst", Many = (Dir / "many.pck").string();

  std::printf("pcktool-bench: %s, scratch folder %s, %d rounds\n", Tool.c_str(), Dir.c_str(), Rounds);
  fs::create_directories(Src);
  std::vector<std::string> Sources;
  std::string Lines;
  for (int I = 0; I < SourceFiles; ++I) {
    // The files of the first eight two-file components: a pack with nothing to report.
    const TComponentDef& Row = ComponentTable[1 + I / 2];
    Sources.push_back(Src + "/" + Row.Members[I % 2]);
    MakeFile(Sources.back(), SourceSize, static_cast<uint32_t>(I + 1));
    Lines += fs::path(Sources.back()).filename().string() + "\n";
  }
  {
    const TFd F(Create(List));
    WriteAll(F.Get(), Lines.data(), Lines.size(), List);
  }
  MakeManyMemberPack(Many);
  Inputs = Sources;
  Inputs.push_back(Pack);
  Inputs.push_back(Many);
  const fs::path Before = fs::current_path();
  fs::current_path(Src);
  if (ScanHeaders(Many) != ListMembers) Fail("the many-member pack does not scan");
  auto Fresh = [](const std::string& Folder) {
    return [Folder] {
      fs::remove_all(Folder);
      fs::create_directory(Folder);
    };
  };
  std::vector<std::string> Cp = {"cp"};
  Cp.insert(Cp.end(), Sources.begin(), Sources.end());
  Cp.push_back(Copied);
  auto CopySources = [&] { Run(Cp); };
  auto CopySourcesDurably = [&] {
    Run(Cp);
    FsyncEach(Copied);
  };

  std::printf("build: %d files of %lld MiB into one pack\n", SourceFiles,
              static_cast<long long>(SourceSize / MiB));
  const std::vector<double> Build = Interleave(
      "build", Rounds,
      [&] {
        Fresh(Copied)();
        fs::remove(Pack);
      },
      {{"cp", CopySources}, {"cp+fsync", CopySourcesDurably}, {"pcktool", [&] {
         Run({Tool, "build", "-o", Pack, List});
       }}});
  if (static_cast<int64_t>(fs::file_size(Pack)) != SourceFiles * (SourceSize + ZeroHeaderSize))
    Fail("the pack has the wrong size");

  std::printf("extract: every member of that pack into a fresh folder\n");
  const std::vector<double> Extract = Interleave(
      "extract", Rounds,
      [&] {
        Fresh(Copied)();
        Fresh(Extracted)();
      },
      {{"cp", CopySources}, {"cp+fsync", CopySourcesDurably}, {"pcktool", [&] {
         Run({Tool, "extract", "-C", Extracted, Pack});
       }}});
  for (const std::string& S : Sources)
    if (fs::file_size(fs::path(Extracted) / fs::path(S).filename()) != static_cast<uintmax_t>(SourceSize))
      Fail("extract left " + fs::path(S).filename().string() + " short");

  std::printf("list: a pack of %d members\n", ListMembers);
  const std::vector<double> ListRatio = Interleave(
      "list", Rounds, [] {}, {{"scan", [&] { ScanHeaders(Many); }}, {"pcktool", [&] {
                              Run({Tool, "list", Many});
                            }}});

  fs::current_path(Before);
  if (OwnFolder)
    fs::remove_all(Dir);
  else {
    for (const std::string& P : {Src, Pack, Copied, Extracted, Many}) fs::remove_all(P);
  }
  return {1 / Build[0], 1 / Extract[0], ListRatio[0], 1 / Build[1], 1 / Extract[1]};
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc > 3 || (Argc > 1 && Argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: pcktool-bench [FOLDER] [ROUNDS]\n");
    return 2;
  }
  const std::string Tool = Beside("pcktool");
  if (access(Tool.c_str(), X_OK) != 0) Fail("no pcktool at " + Tool);
  const int Rounds = Argc > 2 ? std::max(1, std::atoi(Argv[2])) : 8;
  const std::string Run = "pcktool-bench-" + std::to_string(getpid());
  std::vector<std::pair<fs::path, bool>> Places;  // folder, the run's own
  if (Argc > 1 && Argv[1][0])
    Places.emplace_back(fs::absolute(Argv[1]), false);
  else
    Places = {{fs::path("/dev/shm") / Run, true},
              {fs::read_symlink("/proc/self/exe").parent_path() / Run, true}};

  std::vector<TRatios> Results;
  for (const auto& [Dir, Own] : Places) Results.push_back(RunIn(Tool, Dir, Own, Rounds));
  std::printf("want: throughput >= 0.9, time <= 1.2; each the kept mean of %d rounds, the slowest %d%% of each side dropped\n",
              Rounds, static_cast<int>(DroppedShare * 100));
  for (size_t I = 0; I < Places.size(); ++I)
    std::printf(
        "%s: build/cp throughput=%.2f extract/cp throughput=%.2f list/scan time=%.2f "
        "build/cp+fsync throughput=%.2f extract/cp+fsync throughput=%.2f\n",
        (Places[I].second ? Places[I].first.parent_path() : Places[I].first).c_str(), Results[I].Build,
        Results[I].Extract, Results[I].List, Results[I].DurableBuild, Results[I].DurableExtract);
  return 0;
}
