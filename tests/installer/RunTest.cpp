// The installation run without its window: the chosen rows of a pack go into the client's
// folder, in install order, and each member that does not go in is reported to the catalogue's
// owner while the others still go in.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/BoxRecorder.h"
#include "common/Pack.h"
#include "common/TempDir.h"
#include "installer/Install.h"
#include "pack/Components.h"
#include "platform/SysUtils.h"

namespace {

int RowOf(const std::string& Name) {
  for (int Row = 0; Row < ComponentCount; ++Row)
    if (ComponentTable[Row].Name == Name) return Row;
  throw std::logic_error("no component named " + Name);
}

struct TRunCase {
  const char* Name;
  std::vector<PackEntry> Pack;
  size_t CutShort;                   // bytes cut off the pack's end
  std::vector<std::string> Chosen;   // components, by name
  std::string Client;                // the client's folder below the temp folder
  std::vector<std::string> Blocked;  // files put in the way of folders first, below the temp folder
  bool Complete;
  std::vector<std::string> Reports;  // "~" stands for the temp folder
  std::vector<std::string> Written;  // below the temp folder, each holding its member's bytes
  std::vector<std::string> Failed;   // members that do not go in, below the temp folder
  std::vector<std::string> Absent;   // folders not made
  std::vector<std::string> FoldersInTheWay = {};  // made first, where members go, below the temp folder
};

TEST(InstallRun, InstallsTheChosenRowsAndReportsWhatDidNotGoIn) {
  const std::vector<PackEntry> Good = {
      {"Larkpost.LNG", std::string("interface\0\xff\r\n", 13)},
      {"sscege.tlx", std::string(70000, 'g') + "\r\n"},
      {"sscege2.clx", std::string("de2\0\n", 5)},
  };
  const std::vector<PackEntry> SecondsOnly = {{"sscepo2.clx", "po"}, {"sscepb2.clx", "pb"}, {"ssceda2.clx", "da"}};
  const TRunCase Cases[] = {
      {"all good",
       Good,
       0,
       {"Multilingual interface", "German"},
       "Mail\\",
       {},
       true,
       {},
       {"Mail\\Larkpost.LNG", "Mail\\Speller\\sscege.tlx", "Mail\\Speller\\sscege2.clx"},
       {},
       {}},
      {"one member missing",
       {Good[0], Good[2]},
       0,
       {"Multilingual interface", "German"},
       "Mail\\",
       {},
       false,
       {"Could not find file sscege.tlx in archive"},
       {"Mail\\Larkpost.LNG", "Mail\\Speller\\sscege2.clx"},
       {"Mail\\Speller\\sscege.tlx"},
       {}},
      {"the last member cut short",
       Good,
       1,
       {"Multilingual interface", "German"},
       "Mail\\",
       {},
       false,
       {"Error writing file ~Mail\\Speller\\sscege2.clx"},
       {"Mail\\Larkpost.LNG", "Mail\\Speller\\sscege.tlx"},
       {"Mail\\Speller\\sscege2.clx"},
       {}},
      {"target not writable: a file stands where the Speller folder goes",
       Good,
       0,
       {"Multilingual interface", "German"},
       "Mail\\",
       {"Mail\\Speller"},
       false,
       {"Error writing file ~Mail\\Speller\\sscege.tlx", "Error writing file ~Mail\\Speller\\sscege2.clx"},
       {"Mail\\Larkpost.LNG"},
       {},
       {}},
      {"nothing ticked", Good, 0, {}, "Mail\\", {}, true, {}, {}, {}, {"Mail"}},
      {"interface only: no Speller folder",
       Good,
       0,
       {"Multilingual interface"},
       "Mail\\",
       {},
       true,
       {},
       {"Mail\\Larkpost.LNG"},
       {},
       {"Mail\\Speller"}},
      {"a missing client folder is made",
       Good,
       0,
       {"Multilingual interface", "German"},
       "New\\",
       {},
       true,
       {},
       {"New\\Larkpost.LNG", "New\\Speller\\sscege.tlx", "New\\Speller\\sscege2.clx"},
       {},
       {}},
      {"two missing levels: only one is made",
       Good,
       0,
       {"Multilingual interface"},
       "A\\B\\",
       {},
       false,
       {"Error writing file ~A\\B\\Larkpost.LNG"},
       {},
       {},
       {"A"}},
      {"install order: Danish before Portuguese",
       SecondsOnly,
       0,
       {"Portuguese", "Brazilian", "Danish"},
       "Mail\\",
       {},
       false,
       {"Could not find file ssceda.tlx in archive", "Could not find file sscepb.tlx in archive",
        "Could not find file sscepo.tlx in archive"},
       {"Mail\\Speller\\ssceda2.clx", "Mail\\Speller\\sscepb2.clx", "Mail\\Speller\\sscepo2.clx"},
       {"Mail\\Speller\\ssceda.tlx", "Mail\\Speller\\sscepb.tlx", "Mail\\Speller\\sscepo.tlx"},
       {}},
      // A member's move into place fails while the next one is written: its report still comes
      // first, and the last member's failure still counts.
      {"a folder where a member goes, then the next cut short",
       Good,
       1,
       {"Multilingual interface", "German"},
       "Mail\\",
       {},
       false,
       {"Error writing file ~Mail\\Speller\\sscege.tlx", "Error writing file ~Mail\\Speller\\sscege2.clx"},
       {"Mail\\Larkpost.LNG"},
       {"Mail\\Speller\\sscege2.clx"},
       {},
       {"Mail\\Speller\\sscege.tlx"}},
      {"a folder where the last member goes",
       Good,
       0,
       {"Multilingual interface"},
       "Mail\\",
       {},
       false,
       {"Error writing file ~Mail\\Larkpost.LNG"},
       {},
       {},
       {"Mail\\Speller"},
       {"Mail\\Larkpost.LNG"}},
  };
  for (const TRunCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TempDir Dir;
    const auto Path = [&Dir](std::string Text) {
      if (const size_t At = Text.find('~'); At != std::string::npos) Text.replace(At, 1, Dir.Path());
      return Text;
    };
    const std::string Bytes = MakePack(C.Pack);
    WriteFileBytes(Dir / "LNGPACK.PCK", Bytes.substr(0, Bytes.size() - C.CutShort));
    for (const std::string& File : C.Blocked) {
      CreateDirectoryA(ExtractFilePath(Dir / File).c_str(), nullptr);
      WriteFileBytes(Dir / File, "in the way");
    }
    for (const std::string& Folder : C.FoldersInTheWay)
      for (size_t End = 0; End != std::string::npos;) {
        End = Folder.find('\\', End + 1);
        CreateDirectoryA((Dir / Folder.substr(0, End)).c_str(), nullptr);
      }
    std::vector<bool> Chosen(ComponentCount, false);
    for (const std::string& Name : C.Chosen) Chosen[RowOf(Name)] = true;

    BoxRecorder Boxes;
    std::vector<std::string> Reports;
    const auto Catalogue = OpenCatalogue(Dir / "LngPack.exe", [&](const std::string& M, uint32_t) { Reports.push_back(M); });
    ASSERT_TRUE(Reports.empty());
    // No rollback, and the pack serves again: a second run writes the same files anew. A member
    // that fails leaves no file on the first run, and on the second keeps the one that an
    // earlier installation left there.
    const std::string Old = "installed before";
    for (const bool Again : {false, true}) {
      SCOPED_TRACE(Again ? "second run over the same pack" : "first run");
      for (const std::string& File : C.Written) DeleteFileA((Dir / File).c_str());
      for (const std::string& File : C.Failed) {
        if (Again)
          WriteFileBytes(Dir / File, Old);
        else
          DeleteFileA((Dir / File).c_str());
      }
      Reports.clear();
      std::vector<int> Asked;
      const bool Complete = InstallComponents(*Catalogue, Dir / C.Client, [&](int Row) {
        Asked.push_back(Row);
        return Chosen[Row];
      });
      EXPECT_EQ(Complete, C.Complete);
      std::vector<std::string> Expected;
      for (const std::string& R : C.Reports) Expected.push_back(Path(R));
      EXPECT_EQ(Reports, Expected);
      for (const std::string& File : C.Written) {
        const std::string Name = File.substr(File.rfind('\\') + 1);
        std::string Member;
        for (const PackEntry& E : C.Pack)
          if (E.Name == Name) Member = E.Data;
        EXPECT_TRUE(FileExists(Dir / File) && ReadFileBytes(Dir / File) == Member) << File;
      }
      for (const std::string& File : C.Failed) {
        if (Again)
          EXPECT_TRUE(FileExists(Dir / File) && ReadFileBytes(Dir / File) == Old) << File;
        else
          EXPECT_FALSE(FileExists(Dir / File)) << File;
      }
      for (const std::string& Folder : C.Absent) EXPECT_FALSE(FileExists(Dir / Folder)) << Folder;
      // Nothing else is left beside them.
      std::map<std::string, std::vector<std::string>> Folders;  // folder, the files it holds
      const auto Add = [&](const std::string& File) {
        const size_t Slash = File.rfind('\\');
        Folders[File.substr(0, Slash + 1)].push_back(File.substr(Slash + 1));
      };
      for (const std::string& File : C.Written) Add(File);
      for (const std::string& File : C.Blocked) Add(File);
      if (Again)
        for (const std::string& File : C.Failed) Add(File);
      for (auto& [Folder, Files] : Folders) {
        std::vector<std::string> Held;
        for (const std::string& Name : ListFolder(Dir / Folder))
          if (Name.back() != '\\') Held.push_back(Name);
        std::sort(Files.begin(), Files.end());
        EXPECT_EQ(Held, Files) << Folder;
      }
      // Each row is asked about once, as the run reaches it: in install order.
      std::vector<int> Order;
      for (const char* Name : {"Multilingual interface", "British English", "Dutch", "French", "German",
                               "Italian", "Norwegian", "Spanish", "Swedish", "Finnish", "Danish", "Brazilian",
                               "Portuguese"})
        Order.push_back(RowOf(Name));
      EXPECT_EQ(Asked, Order);
    }
    EXPECT_TRUE(Boxes.Boxes.empty()) << "the catalogue's owner reports, not the catalogue";
  }
}

TEST(InstallRun, APackThatCannotBeOpenedIsReportedToTheOwner) {
  TempDir Dir;
  BoxRecorder Boxes;
  std::vector<std::string> Reports;
  const auto Catalogue = OpenCatalogue(Dir / "LngPack.exe", [&](const std::string& M, uint32_t) { Reports.push_back(M); });
  EXPECT_EQ(Catalogue->Files.Count(), 0);
  EXPECT_EQ(Reports, std::vector<std::string>{SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" + (Dir / "LNGPACK.PCK")});
  EXPECT_TRUE(Boxes.Boxes.empty());
}

}  // namespace
