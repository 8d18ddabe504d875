// The hand-over to the worker: what the window's process writes on the worker's command line,
// the worker reads back as it was, for any folder Windows can hold.
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "installer/Worker.h"
#include "platform/SysUtils.h"

namespace {

TEST(WorkerCommand, ReadsBackWhatTheWindowHandsOver) {
  TempDir Dir;
  // Blanks, letters of another script, the row list's comma, what a shell or cmd would expand
  // or escape; a trailing backslash before the closing quote, and none.
  const std::string Folder = Dir / "Program Files (x86)\\Ларкпост";
  const std::string Odd = Dir / "100% %TEMP% a,b;c&d^e'f!g";
  CreateDirectoryW(Widen(Dir / "Program Files (x86)").c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryW(Widen(Folder).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Widen(Odd).c_str(), nullptr));
  for (const std::string& Given : {Folder + "\\", Folder, Odd + "\\"}) {
    SCOPED_TRACE(Given);
    const TWorkerCommand Sent{Given, {0, 4, 12}, true, Odd + "\\deploy 1%.log"};
    const std::string Line = "\"C:\\some where\\LngPack.exe\" " + WorkerParameters(Sent);
    EXPECT_TRUE(SelectsWorker(Line.c_str()));
    const std::optional<TWorkerCommand> Read = ParseWorkerCommand(Line);
    ASSERT_TRUE(Read);
    EXPECT_EQ(Read->Dir, Given);
    EXPECT_EQ(Read->Rows, Sent.Rows);
    EXPECT_TRUE(Read->Quiet);
    EXPECT_EQ(Read->Log, Sent.Log);
  }
}

}  // namespace
