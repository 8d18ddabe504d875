// Sharing conflicts and read-only files: the pack being written also listed as a source, a
// file held open without sharing by another process, a read-only destination. Each shows
// its one error; what another process holds, and what is read-only, stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DamagedPacks.h"
#include "archive/ZeroArc.h"
#include "common/BoxRecorder.h"
#include "common/TempDir.h"
#include "platform/SysUtils.h"

namespace {

// Another process that keeps a file open for reading and writing without sharing.
class HeldElsewhere {
public:
  explicit HeldElsewhere(const std::string& Path) {
    static int Counter = 0;
    std::string Tag = "flt-hold-";
    Tag += std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Counter);
    Ready = CreateEventA(nullptr, TRUE, FALSE, (Tag + "-ready").c_str());
    Release = CreateEventA(nullptr, TRUE, FALSE, (Tag + "-release").c_str());
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal + string chain here.
    std::string Command = "\"";
    Command += ExtractFilePath(ModuleFileName());
    Command += "faults-holdfile.exe\" \"" + Path + "\" " + Tag + "-ready " + Tag + "-release";
    STARTUPINFOA Start{};
    Start.cb = sizeof Start;
    PROCESS_INFORMATION Info{};
    if (!CreateProcessA(nullptr, Command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Start, &Info))
      return;
    Process = Info.hProcess;
    CloseHandle(Info.hThread);
    HANDLE Either[] = {Ready, Process};
    Holding = WaitForMultipleObjects(2, Either, FALSE, 30000) == WAIT_OBJECT_0;
  }
  ~HeldElsewhere() {
    SetEvent(Release);
    if (Process && WaitForSingleObject(Process, 30000) != WAIT_OBJECT_0) TerminateProcess(Process, 1);
    if (Process) CloseHandle(Process);
    CloseHandle(Ready);
    CloseHandle(Release);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  bool Holding = false;

private:
  HANDLE Ready, Release, Process = nullptr;
};

// Whether this process can open Path at all: a held file refuses every opener.
DWORD OpenError(const std::string& Path) {
  HANDLE F = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (F == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(F);
  return 0;
}

class Sharing : public ::testing::Test {
protected:
  void SetUp() override {
    Out = Dir / "out\\";
    CreateDirectoryA(Out.substr(0, Out.size() - 1).c_str(), nullptr);
    WriteFileBytes(Pack, packgen::BuildPack({{"member.txt", "member bytes"}}));
    WriteFileBytes(Dir / "a.txt", "first source");
    WriteFileBytes(Dir / "b.txt", "second source");
  }

  TempDir Dir;
  std::string Out, Pack = Dir / "LNGPACK.PCK", NewPack = Dir / "new.pck";
  BoxRecorder Boxes;
};

TEST_F(Sharing, SavingAPackThatIsAlsoASourceFailsOnThatSourceAndDeletesThePack) {
  // The same file however the list spells it: the pack's own open shares nothing.
  std::string Lower = NewPack;
  CharLowerBuffA(Lower.data(), static_cast<DWORD>(Lower.size()));
  for (const std::string& Listed : {NewPack, Lower}) {
    SCOPED_TRACE(Listed);
    TZeroArchive A(ShowError);
    A.Add(Dir / "a.txt");
    A.Add(Listed);
    A.Add(Dir / "b.txt");
    EXPECT_NO_THROW(A.Save(NewPack));
    bool ErrorBoxes;
    EXPECT_EQ(Boxes.TakeErrors(ErrorBoxes), std::vector<std::string>{"Could not read file " + Listed});
    EXPECT_TRUE(ErrorBoxes);
    EXPECT_FALSE(FileExists(NewPack));
  }
}

struct HeldCase {
  const char* What;
  const char* Held;  // the file another process holds
  bool Save;         // Save new.pck from a.txt and b.txt; else Extract member.txt into out
  const char* Message;
  const char* Absent;  // a file that must not exist afterwards, or null
};

TEST_F(Sharing, AFileHeldByAnotherProcessIsReportedAndLeftAlone) {
  const HeldCase Cases[] = {
      {"destination of Extract", "out\\member.txt", false, "Error writing file ", nullptr},
      {"pack of Extract", "LNGPACK.PCK", false, "Could not read file ", "out\\member.txt"},
      {"pack written by Save", "new.pck", true, "Could not write to file ", nullptr},
      {"source of Save", "b.txt", true, "Could not read file ", "new.pck"},
  };
  for (const HeldCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Held = Dir / C.Held;
    if (!FileExists(Held)) WriteFileBytes(Held, "held content");
    const std::string Before = ReadFileBytes(Held);
    TZeroArchive A(ShowError);
    if (!C.Save) A.Open(Pack);  // before the pack is held
    {
      HeldElsewhere Holder(Held);
      ASSERT_TRUE(Holder.Holding) << "faults-holdfile did not start";
      ASSERT_EQ(OpenError(Held), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      if (C.Save) {
        A.Add(Dir / "a.txt");
        A.Add(Dir / "b.txt");
        EXPECT_NO_THROW(A.Save(NewPack));
      } else {
        EXPECT_NO_THROW(EXPECT_FALSE(A.Extract("member.txt", Out)));
      }
      bool ErrorBoxes;
      EXPECT_EQ(Boxes.TakeErrors(ErrorBoxes), std::vector<std::string>{C.Message + Held});
      EXPECT_TRUE(ErrorBoxes);
      if (C.Absent) {
        EXPECT_FALSE(FileExists(Dir / C.Absent));
      }
    }
    EXPECT_TRUE(FileExists(Held) && ReadFileBytes(Held) == Before) << "the held file was changed";
    DeleteFileA((Dir / "out\\member.txt").c_str());
    DeleteFileA(NewPack.c_str());
  }
}

// Extract of member.txt into Folder, and Save of new.pck in Folder, where both files stand
// already and may not be changed: each is reported and stays as it was.
void ExpectReadOnlyKept(TZeroArchive& Opened, const std::string& Source, const std::string& Folder,
                        BoxRecorder& Boxes) {
  for (const bool Save : {false, true}) {
    SCOPED_TRACE(Save ? "Save onto a read-only pack" : "Extract onto a read-only file");
    const std::string Dest = Folder + (Save ? "new.pck" : "member.txt");
    const std::string Before = ReadFileBytes(Dest);
    if (Save) {
      TZeroArchive A(ShowError);
      A.Add(Source);
      EXPECT_NO_THROW(A.Save(Dest));
    } else {
      EXPECT_NO_THROW(EXPECT_FALSE(Opened.Extract("member.txt", Folder)));
    }
    bool ErrorBoxes;
    EXPECT_EQ(Boxes.TakeErrors(ErrorBoxes),
              std::vector<std::string>{(Save ? "Could not write to file " : "Error writing file ") + Dest});
    EXPECT_TRUE(ErrorBoxes);
    EXPECT_TRUE(FileExists(Dest) && ReadFileBytes(Dest) == Before);
  }
}

// Wine keeps the read-only attribute as the file's write permission, which root does not
// need, so the attribute is tried only where it stops a writer; a read-only drive (FLT_READONLY_DRIVE)
// refuses everyone. Each way that the system offers here is tried; the case skips only when it offers
// neither.
TEST_F(Sharing, AReadOnlyDestinationIsReportedAndKept) {
  TZeroArchive A(ShowError);
  A.Open(Pack);
  int Tried = 0;

  bool AttributeHolds = true;
  for (const char* Name : {"member.txt", "new.pck"}) {
    WriteFileBytes(Out + Name, "old content");
    SetFileAttributesA((Out + Name).c_str(), FILE_ATTRIBUTE_READONLY);
    HANDLE Probe = CreateFileA((Out + Name).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (Probe != INVALID_HANDLE_VALUE) {
      AttributeHolds = false;
      CloseHandle(Probe);
    }
  }
  if (AttributeHolds) {
    SCOPED_TRACE("read-only attribute");
    ExpectReadOnlyKept(A, Dir / "a.txt", Out, Boxes);
    ++Tried;
  } else {
    std::printf("the system lets this user write over the read-only attribute (Wine as root): not tried\n");
  }

  const char* Root = std::getenv("FLT_READONLY_DRIVE");
  const std::string Drive = Root ? Root : "";
  if (Drive.empty()) {
    std::printf("no read-only drive: FLT_READONLY_DRIVE is not set\n");
  } else if (FileExists(Drive + "NOT-A-TMPFS.txt")) {
    std::printf("read-only drive not made: %s\n", ReadFileBytes(Drive + "NOT-A-TMPFS.txt").c_str());
  } else {
    SCOPED_TRACE("read-only drive");
    ASSERT_TRUE(FileExists(Drive + "member.txt") && FileExists(Drive + "new.pck"))
        << Drive << " is not mapped";
    ExpectReadOnlyKept(A, Dir / "a.txt", Drive, Boxes);
    ++Tried;
  }
  if (Tried == 0) GTEST_SKIP() << "no read-only destination can be made here";
}

}  // namespace
