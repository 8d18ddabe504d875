// Installation runs in this process onto the drive that the test run maps for them
// (FLT_INCOMPLETE_DRIVE): a client folder whose Speller folder is a read-only mount, and one on
// a disk that fills up. Each member that cannot be written is reported once, the others go in
// whole, and the run ends incomplete: the pack kept, the client started with no parameters.
// Where the drive cannot be made, the cases skip and say why.
#include "DriveCases.h"
#include "installer/WindowTest.h"

namespace {

class IncompleteRun : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    RequireDrive(Drive);
  }

  MappedDrive Drive{"FLT_INCOMPLETE_DRIVE"};
};

TEST_F(IncompleteRun, MembersThatCannotBeWrittenEndTheRunIncomplete) {
  for (const DriveCase& C : DriveCases) {
    SCOPED_TRACE(C.What);
    const std::string Client = Drive.Root + C.Folder;
    ClearClientFolder(Client);
    CreateDirectoryA(Client.substr(0, Client.size() - 1).c_str(), nullptr);
    Key.SetExePath(MakeStandInClient(Client));
    WritePack(DrivePack);
    PlaceOldFiles(C, Client);
    const std::vector<std::string> Before = ClientFiles(Client);
    if (C.Leave) {
      ASSERT_TRUE(Drive.FillLeaving(C.Leave)) << "free: " << Drive.FreeBytes();
    }
    Boxes.Shown.clear();

    auto Form = NewForm();
    const TRun Run = RunForm(*Form, {[&] {
                                       cbGerman(*Form).SetChecked(true);
                                       SendMessageA(Form->bOK.Handle(), BM_CLICK, 0, 0);
                                     },
                                     [] {}});
    std::vector<std::string> Errors;
    for (const std::string& Failed : C.Failed) Errors.push_back("Error writing file " + Client + Failed);
    ExpectIncompleteEnd(Run, Errors, Client);
    ExpectDriveFiles(C, Client, Before, "client.log");

    Drive.Unfill();
    ClearClientFolder(Client);
  }
}

}  // namespace
