// The real LngPack.exe, driven from another process, onto the drive that the test run maps for
// it (FLT_INCOMPLETE_DRIVE): a client folder whose Speller folder is a read-only mount, and one
// on a disk that fills up. Each member that cannot be written shows its box, the others go in
// whole, and the run ends incomplete: the pack and the installer kept, the client started once
// with no parameters, exit code 0. Where the drive cannot be made, the cases skip and say why.
#include "DriveCases.h"
#include "Driver.h"
#include "Fixture.h"

namespace {

class BlackBoxOnDrive : public BlackBox {
protected:
  void SetUp() override { RequireDrive(Drive); }

  MappedDrive Drive{"FLT_INCOMPLETE_DRIVE"};
};

TEST_F(BlackBoxOnDrive, MembersThatCannotBeWrittenEndTheRunIncomplete) {
  for (const DriveCase& C : DriveCases) {
    SCOPED_TRACE(C.What);
    Stage S;
    const std::string Client = Drive.Root + C.Folder;
    ClearClientFolder(Client);
    CreateDirectoryA(Client.substr(0, Client.size() - 1).c_str(), nullptr);
    CopyBeside(ProgramDir() + "standin-client.exe", Client + "Larkpost.exe");
    Registry.SetExePath(Client + "Larkpost.exe");
    const std::string Pack = MakePack(DrivePack);
    WriteFileBytes(S.Pack(), Pack);
    PlaceOldFiles(C, Client);
    const std::vector<std::string> Before = ClientFiles(Client);
    if (C.Leave) {
      ASSERT_TRUE(Drive.FillLeaving(C.Leave)) << "free: " << Drive.FreeBytes();
    }

    Installer Run(S.Installer(), "", S.Setup());
    const HWND Main = Run.MainWindow();
    Run.Toggle("&German");
    Run.Click("O&K");
    Run.Answer(Run.NextBox(), IDOK);  // the confirmation
    for (const std::string& Failed : C.Failed) {
      const Box Error = Run.NextBox();
      EXPECT_EQ(Error.Text, "Error writing file " + Client + Failed) << Describe(Error);
      EXPECT_EQ(Error.Caption, "Error");
      EXPECT_EQ(Error.Icon, BoxIcon::Error);
      EXPECT_EQ(Error.Buttons, std::set<int>{IDOK});
      Run.Answer(Error, IDOK);
    }
    ExpectIncompleteEnd(Run, Run.NextBox(), Main, S, Pack, Client);
    ExpectDriveFiles(C, Client, Before, "started.txt");

    Drive.Unfill();
    ClearClientFolder(Client);
  }
}

}  // namespace
