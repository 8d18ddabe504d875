// The window's uninstall where the client's folder needs administrator rights, at the seam where
// the worker is started: the consent prompt, a declined prompt, a start that fails, and a process
// that is elevated already (Wine shows none of them). The Speller folder that no process may write
// stands for the folder; the record names a dictionary there.
#include "installer/RightsSeam.h"
#include "installer/Uninstall.h"
#include "pack/Crc32.h"
#include "pack/Record.h"
#include "platform/SysUtils.h"

namespace {

const char UninstallNoRightsText[] =
    "Nothing was removed\r\r"
    "Larkpost's folder needs administrator rights, and the uninstaller could not be started with them.";

class UninstallSeamTest : public RightsSeamTest {
protected:
  void SetUp() override {
    RightsSeamTest::SetUp();
    if (IsSkipped()) return;
    CreateDirectoryA((Mail + RecordFolder).c_str(), nullptr);
    WriteFileBytes(Mail + "Larkpost.LNG", Lng);
    TRecord Record;
    Record.Components = {"interface", "german"};
    Record.Files = {{"Larkpost.LNG", static_cast<int64_t>(Lng.size()), Crc32(0, Lng.data(), Lng.size()), ""},
                    {"Speller\\sscege.tlx", 2, 0x12345678, ""}};
    WriteFileBytes(Mail + RecordFolder + RecordFileName, FormatRecord(Record));
    Before = ListFolder(Mail);
  }
  void ExpectOneWorkerStart() {
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Verb, L"runas");
    EXPECT_EQ(Calls[0].File, Widen(ExpandFileName(ModuleFileName())));
    EXPECT_EQ(Calls[0].Parameters, Widen("/WORKER \"" + Mail + "\" /UNINSTALL"));
    EXPECT_EQ(Calls[0].Owner, nullptr);
    EXPECT_TRUE(Calls[0].Mask & SEE_MASK_FLAG_NO_UI) << "a failed start shows the shell's own box";
  }
  // Nothing was removed: the files, the record and its folder as they were.
  void ExpectNothingRemoved() {
    EXPECT_EQ(ListFolder(Mail), Before);
    EXPECT_TRUE(ReadFileBytes(Mail + "Larkpost.LNG") == Lng);
  }

  const std::string Lng = "the pack's Larkpost.LNG";
  std::vector<std::string> Before;
};

TEST_F(UninstallSeamTest, TheWorkerIsAskedForAfterTheConfirmation) {
  Shell = WorkerEndsWith(1603);
  EXPECT_EQ(UninstallWithBoxes(Mail), 1603u);
  ExpectOneWorkerStart();
  // The worker tells its own end; this process adds nothing after the confirmation.
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Text.rfind("You are about to remove Larkpost Language Pack", 0), 0u);
  ExpectNothingRemoved();
}

TEST_F(UninstallSeamTest, ADeclinedPromptRemovesNothingAndSaysNothing) {
  Shell = Refuses(ERROR_CANCELLED);
  EXPECT_EQ(UninstallWithBoxes(Mail), 1602u);
  ExpectOneWorkerStart();
  EXPECT_EQ(Boxes.Shown.size(), 1u) << "the confirmation alone";
  ExpectNothingRemoved();
}

// A worker's 0 is not taken on its word: what it was to remove is looked at again.
TEST_F(UninstallSeamTest, AWorkerThatSaysDoneButLeftTheFilesIsIncomplete) {
  Shell = WorkerEndsWith(0);
  EXPECT_EQ(UninstallWithBoxes(Mail), 1603u);
  ExpectOneWorkerStart();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Text, "Larkpost Language Pack could not be removed completely\r\r"
                                 "These files were left as they are:\r" +
                                     Mail + "Larkpost.LNG: still in place after the removal\r" + Mail +
                                     RecordFolder + ": still in place after the removal");
  EXPECT_EQ(Boxes.Shown[1].Caption, "Error");
  ExpectNothingRemoved();
}

TEST_F(UninstallSeamTest, AWorkerThatCannotStartGetsOneBox) {
  Shell = Refuses(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(UninstallWithBoxes(Mail), 740u);
  ExpectOneWorkerStart();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Text, UninstallNoRightsText);
  EXPECT_EQ(Boxes.Shown[1].Caption, "Error");
  ExpectNothingRemoved();
}

TEST_F(UninstallSeamTest, AnElevatedProcessStartsNoWorker) {
  Elevated = true;
  Shell = Refuses(ERROR_GEN_FAILURE);
  EXPECT_EQ(UninstallWithBoxes(Mail), 0u) << Boxes.Shown.back().Text;
  EXPECT_TRUE(Calls.empty());
  // The dictionary was never there; the interface and the record's folder are gone.
  EXPECT_EQ(ListFolder(Mail), std::vector<std::string>{"Speller\\"});
}

}  // namespace
