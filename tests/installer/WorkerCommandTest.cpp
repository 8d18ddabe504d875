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
  // or escape; a trailing backslash before the closing quote.
  const std::string Folder = Dir / "Program Files (x86)\\Ларкпост";
  const std::string Odd = Dir / "100% %TEMP% a,b;c&d^e'f!g";
  CreateDirectoryW(Widen(Dir / "Program Files (x86)").c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryW(Widen(Folder).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Widen(Odd).c_str(), nullptr));
  for (const std::string& Given : {Folder + "\\", Odd + "\\"}) {
    SCOPED_TRACE(Given);
    const TWorkerCommand Sent{Given, {0, 4, 12}, true, std::string(32, 'a'), "0123456789abcdef0123456789abcdef"};
    const std::string Line = "\"C:\\some where\\LngPack.exe\" " + WorkerParameters(Sent);
    EXPECT_TRUE(SelectsWorker(Line.c_str()));
    const std::optional<TWorkerCommand> Read = ParseWorkerCommand(Line);
    ASSERT_TRUE(Read);
    EXPECT_EQ(Read->Dir, Given);
    EXPECT_EQ(Read->Rows, Sent.Rows);
    EXPECT_TRUE(Read->Quiet);
    EXPECT_EQ(Read->Pipe, Sent.Pipe);
    EXPECT_EQ(Read->Secret, Sent.Secret);
  }
}

// The folder is taken only in the one form that names one folder alone; the worker never makes
// sense of another (its checks would be of one folder, its writes into another).
TEST(WorkerCommand, TakesTheFolderOnlyInNormalForm) {
  const struct {
    const char* What;
    std::string Dir;
    bool Taken;
  } Cases[] = {
      {"a drive's folder", "C:\\Program Files\\Larkpost\\", true},
      {"a share's folder", "\\\\server\\share\\Larkpost\\", true},
      {"a drive's root", "D:\\", true},
      {"no backslash at the end", "C:\\Program Files\\Larkpost", false},
      {"relative", "Larkpost\\", false},
      {"relative to the drive's current folder", "C:Larkpost\\", false},
      {"rooted without a drive", "\\Larkpost\\", false},
      {"a level up", "C:\\Program Files\\..\\Windows\\", false},
      {"this level", "C:\\Program Files\\.\\Larkpost\\", false},
      {"a level ending in a dot", "C:\\Larkpost.\\", false},
      {"a level ending in a blank", "C:\\Larkpost \\", false},
      {"an empty level", "C:\\Program Files\\\\Larkpost\\", false},
      {"slashes", "C:/Program Files/Larkpost/", false},
      {"a second drive and command separators", "M:\\&W:\\evil.exe&\\..\\..\\", false},
      {"the device namespace", "\\\\.\\pipe\\x\\", false},
      {"the long-path prefix", "\\\\?\\C:\\Larkpost\\", false},
      {"a share without its name", "\\\\server\\", false},
      {"a wildcard", "C:\\Lark*\\", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Line = "LngPack.exe " + WorkerParameters({C.Dir, {0}});
    EXPECT_EQ(ParseWorkerCommand(Line).has_value(), C.Taken) << Line;
  }
}

}  // namespace
