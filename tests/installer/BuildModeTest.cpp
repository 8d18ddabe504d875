// The pack-building mode. The mode comes from the program's own command line, so its cases run
// in a child of this test program started with /make; in an ordinary run they are skipped.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "common/TempDir.h"
#include "installer/Harness.h"
#include "installer/WindowTest.h"
#include "platform/Exceptions.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"

namespace {

bool StartedToBuild() { return UpperCase(ParamStr(1)) == "/MAKE"; }

TEST(PackBuilding, RunsInAChildStartedWithSlashMake) {
  if (StartedToBuild()) GTEST_SKIP() << "this is the child";
  TempDir Out;
  const std::string Log = Out / "child.txt";
  SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
  UniqueFile Output(CreateFileA(Log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(Output);
  STARTUPINFOA Start{};
  Start.cb = sizeof Start;
  Start.dwFlags = STARTF_USESTDHANDLES;
  Start.hStdOutput = Start.hStdError = Output.get();
  std::string CommandLine = "\"";
  CommandLine += ModuleFileName() + "\" /make --gtest_filter=BuildModeTest.*";
  PROCESS_INFORMATION Process{};
  ASSERT_TRUE(CreateProcessA(nullptr, CommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Start,
                             &Process));
  UniqueKernelHandle Child(Process.hProcess), Thread(Process.hThread);
  if (WaitForSingleObject(Child.get(), 120000) != WAIT_OBJECT_0) {
    TerminateProcess(Child.get(), 1);
    WaitForSingleObject(Child.get(), 10000);
    ADD_FAILURE() << "the child did not end";
  }
  DWORD Code = 1;
  GetExitCodeProcess(Child.get(), &Code);
  Output.reset();
  const std::string Report = ReadFileBytes(Log);
  EXPECT_EQ(Code, 0u) << Report;
  EXPECT_NE(Report.find("[  PASSED  ]"), std::string::npos) << Report;
  EXPECT_EQ(Report.find("SKIPPED"), std::string::npos) << Report;
}

// Each case runs in a fresh current folder, which is where the list is read and the pack written.
class BuildModeTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!StartedToBuild())
      GTEST_SKIP() << "runs in the child of PackBuilding.RunsInAChildStartedWithSlashMake";
    GetCurrentDirectoryA(MAX_PATH, OldDir);
    SetCurrentDirectoryA(Dir.Path().c_str());
  }
  void TearDown() override {
    if (OldDir[0]) SetCurrentDirectoryA(OldDir);
  }

  TempDir Dir;
  TBoxes Boxes;
  char OldDir[MAX_PATH] = "";
};

struct TBuildCase {
  const char* Name;
  TMembers Sources;                    // files put into the folder first
  std::optional<std::string> List;     // LNGPACK.LST; none: no list
  std::optional<std::string> OldPack;  // an LNGPACK.PCK there before
  bool RaiseFromBox;                   // the user's answer to a box raises instead
  std::vector<std::string> Boxes;
  std::optional<std::string> Pack;  // LNGPACK.PCK afterwards; none: no pack
};

TEST_F(BuildModeTest, BuildsThePackThenOffersTheBareWindow) {
  const TMembers Sources = {{"a.txt", "alpha"}, {"b.dat", std::string("\0\1\2\xff", 4)}, {"empty.txt", ""}};
  const TBuildCase Cases[] = {
      {"a list of files",
       Sources,
       "a.txt\r\n" + (Dir / "b.dat") + "\nempty.txt\r\n",
       std::nullopt,
       false,
       {},
       MakePack(Sources)},
      {"no list", {}, std::nullopt, "old pack", false, {}, "old pack"},
      {"an empty list", {}, "", std::nullopt, false, {}, ""},
      // A failed build keeps the pack that stood there.
      {"one line break too many",
       Sources,
       "a.txt\r\n\r\n",
       "old pack",
       false,
       {"Could not read file "},
       "old pack"},
      {"an exception inside the build",
       {},
       "missing.txt",
       std::nullopt,
       true,
       {"Could not read file missing.txt"},
       std::nullopt},
  };
  std::set<std::string> Written;  // every source put into the folder so far
  for (const TBuildCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    DeleteFileA("LNGPACK.LST");
    DeleteFileA("LNGPACK.PCK");
    for (const auto& [Name, Bytes] : C.Sources) {
      WriteFileBytes(Dir / Name, Bytes);
      Written.insert(Name);
    }
    if (C.List) WriteFileBytes(Dir / "LNGPACK.LST", *C.List);
    if (C.OldPack) WriteFileBytes(Dir / "LNGPACK.PCK", *C.OldPack);
    Boxes.Shown.clear();
    Boxes.Answer = [&](const TShownBox&) {
      if (C.RaiseFromBox) throw Exception("Out of memory");
      return IDOK;
    };

    TxForm Form;
    Boxes.Main = Form.Handle();
    const TRun Run = RunForm(Form, {[&] {
                                      EXPECT_TRUE(Form.Visible());
                                      EXPECT_EQ(Form.Archive, nullptr);
                                      EXPECT_EQ(Form.eDir.Text(), "");
                                      for (TBox Box : AllBoxes) {
                                        EXPECT_TRUE(Box(Form).Enabled());
                                        EXPECT_EQ(Box(Form).Checked(), Box == cbInterface);
                                      }
                                      // Nothing to install: OK closes the window as Cancel does.
                                      SendMessageA(Form.bOK.Handle(), BM_CLICK, 0, 0);
                                    },
                                    [] {}});
    EXPECT_EQ(Run.StepsRun, 1u);
    EXPECT_TRUE(Run.ClosedDuringScript);
    EXPECT_EQ(Boxes.Texts(), C.Boxes);
    if (C.Pack) {
      EXPECT_EQ(ReadFileBytes(Dir / "LNGPACK.PCK"), *C.Pack);
    } else {
      EXPECT_FALSE(FileExists(Dir / "LNGPACK.PCK"));
    }
    // Nothing but the sources, the list and the pack.
    std::set<std::string> Expected = Written;
    if (C.List) Expected.insert("LNGPACK.LST");
    if (C.Pack) Expected.insert("LNGPACK.PCK");
    const std::vector<std::string> Listed = ListFolder(Dir.Path());
    EXPECT_EQ(std::set<std::string>(Listed.begin(), Listed.end()), Expected);
  }
}

}  // namespace
