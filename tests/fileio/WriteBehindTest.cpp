// The disk's work on another thread: the background job itself, and a new file flushed behind
// its writes and committed in two halves.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "fileio/NewFile.h"
#include "platform/Background.h"

namespace {

TEST(Background, RunsOneJobAtATimeAndOutlivesAJobThatThrows) {
  std::vector<std::string> Done;
  TBackground Job;
  EXPECT_FALSE(Job.Busy());
  HANDLE Go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Job.Start([&] {
    WaitForSingleObject(Go, INFINITE);
    Done.push_back("first");
  });
  EXPECT_TRUE(Job.Busy());
  SetEvent(Go);
  // The second starts only after the first has ended.
  Job.Start([&] { Done.push_back("second"); });
  Job.Start([] { throw std::runtime_error("lost on the way"); });
  // A job that waits for itself, as a commit on the thread does, goes on at once.
  Job.Start([&] {
    Job.Wait();
    Done.push_back("after its own wait");
  });
  Job.Wait();
  EXPECT_FALSE(Job.Busy());
  EXPECT_EQ(Done, (std::vector<std::string>{"first", "second", "after its own wait"}));
  CloseHandle(Go);
}

// Writes Size bytes of a pattern in 1 MiB pieces, flushing behind them as the archive does.
std::string WriteBehind(TNewFile& File, size_t Size, TBackground& Worker) {
  std::string Bytes(Size, '\0');
  for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<char>(I * 7 + I / 4096);
  for (size_t At = 0; At < Size; At += 1 << 20) {
    const auto N = static_cast<int32_t>(std::min<size_t>(Size - At, 1 << 20));
    EXPECT_EQ(File.Stream().Write(Bytes.data() + At, N), N);
    File.WriteBehind(static_cast<int64_t>(At + N), Worker);
  }
  return Bytes;
}

// Large enough for flushes behind the writes.
constexpr size_t Large = 40 << 20;

TEST(WriteBehind, FlushedBehindItsWritesAndCommittedInHalvesItTakesThePlaceWhole) {
  TempDir Dir;
  const std::string Target = Dir / "target.bin";
  WriteFileBytes(Target, "old");
  TBackground Worker;
  std::string Bytes;
  {
    TNewFile File(Target);
    Bytes = WriteBehind(File, Large, Worker);
    File.StartCommit(Worker);
    EXPECT_TRUE(File.FinishCommit());
  }
  EXPECT_TRUE(ReadFileBytes(Target) == Bytes);
  EXPECT_EQ(ListFolder(Dir.Path()), std::vector<std::string>{"target.bin"});

  // The synchronous commit, after flushes behind the writes, the same.
  {
    TNewFile File(Target);
    Bytes = WriteBehind(File, Large / 2, Worker);
    EXPECT_TRUE(File.Commit());
  }
  EXPECT_TRUE(ReadFileBytes(Target) == Bytes);
  EXPECT_EQ(ListFolder(Dir.Path()), std::vector<std::string>{"target.bin"});
}

// A commit on the other thread that fails, or a discard while a flush is still going, leave
// the old file and nothing beside it.
TEST(WriteBehind, AFailedCommitInHalvesOrADiscardBehindAFlushKeepsTheOldFile) {
  TempDir Dir;
  TBackground Worker;
  {
    // A folder where the file goes refuses the move however long one waits.
    ASSERT_TRUE(CreateDirectoryA((Dir / "target.bin").c_str(), nullptr));
    TNewFile File(Dir / "target.bin");
    WriteBehind(File, Large, Worker);
    File.StartCommit(Worker);
    EXPECT_FALSE(File.FinishCommit());
    // A second wait answers the same.
    EXPECT_FALSE(File.FinishCommit());
  }
  EXPECT_EQ(ListFolder(Dir.Path()), std::vector<std::string>{"target.bin\\"});
  ASSERT_TRUE(RemoveDirectoryA((Dir / "target.bin").c_str()));

  const std::string Target = Dir / "target.bin";
  WriteFileBytes(Target, "old");
  {
    TNewFile File(Target);
    WriteBehind(File, Large, Worker);
    File.Discard();
  }
  EXPECT_TRUE(ReadFileBytes(Target) == "old");
  EXPECT_EQ(ListFolder(Dir.Path()), std::vector<std::string>{"target.bin"});
  {
    // Dropped with its commit under way: the commit ends first.
    TNewFile File(Target);
    WriteBehind(File, Large, Worker);
    File.StartCommit(Worker);
  }
  EXPECT_EQ(ReadFileBytes(Target).size(), Large);
  EXPECT_EQ(ListFolder(Dir.Path()), std::vector<std::string>{"target.bin"});
}

}  // namespace
