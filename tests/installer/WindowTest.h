#pragma once
// The fixture of the window's tests: a temp folder, the registry value, the pack beside the test
// program (removed before and after each test) and the scripted message boxes.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/TempDir.h"
#include "installer/Harness.h"
#include "installer/LngMain.h"

inline const char NotInstalledText[] =
    "Larkpost is not correctly installed\ror an old Larkpost version is used.\r"
    "Please install Larkpost again and then\rrun this program once more";
inline const char ConfirmText[] =
    "You are about to install Larkpost Language Pack\r\r"
    "Please make sure that Larkpost is not currently running\r"
    "After the installation is finished, Larkpost will be launched\r\r"
    "Press OK if you wish to proceed";
inline const char RunningText[] =
    "Larkpost is currently running. Please quit the running copy to continue installation.";
inline const char CompletionText[] = "Language installation complete";
// As a run with administrator rights shows it (every run in this process under Wine); a run
// without them adds the advice.
inline const char IncompleteText[] =
    "Language installation incomplete\r\r"
    "Some files could not be installed. The language pack was kept so that you can run this program again.";
inline const char RunAsAdministratorText[] =
    "\rIf Larkpost is in a folder that needs administrator rights, such as Program Files, "
    "run this program as administrator.";
inline const char WindowCaption[] = "Larkpost International Pack Intstallation";

// A component's check box in a window, named by its row's name in the component table.
struct TBox {
  const char* Component;
  TCheckBox& operator()(TxForm& Form) const {
    for (int Row = 0; Row < ComponentCount; ++Row)
      if (std::string_view(ComponentTable[Row].Name) == Component) return Form.cbComponents[Row];
    throw std::logic_error(std::string("no component named ") + Component);
  }
  bool operator==(const TBox& Other) const { return std::string_view(Component) == Other.Component; }
};

inline const TBox cbInterface{"Multilingual interface"}, cbEnglish{"British English"}, cbDutch{"Dutch"},
    cbFrench{"French"}, cbGerman{"German"}, cbItalian{"Italian"}, cbNorwegian{"Norwegian"},
    cbSpanish{"Spanish"}, cbSwedish{"Swedish"}, cbFinnish{"Finnish"}, cbPortuguese{"Portuguese"},
    cbBrazilian{"Brazilian"}, cbDanish{"Danish"};

// The thirteen boxes, the interface first, then the languages in their table order.
inline const std::vector<TBox> AllBoxes = {cbInterface, cbEnglish,   cbDutch,      cbFrench,    cbGerman,
                                           cbItalian,   cbNorwegian, cbSpanish,    cbSwedish,   cbFinnish,
                                           cbPortuguese, cbBrazilian, cbDanish};

// Every member file the installer knows, as its table writes it.
inline const std::vector<std::string> AllFiles = {
    "Larkpost.LNG", "sscebr.tlx",  "sscebr12.clx", "sscedu.tlx",  "sscedu2.clx", "sscefr.tlx",  "sscefr2.clx",
    "sscege.tlx",   "sscege2.clx", "ssceit.tlx",   "ssceit2.clx", "sscenb.tlx",  "sscenb2.clx", "sscesp.tlx",
    "sscesp2.clx",  "sscesw.tlx",  "sscesw2.clx",  "sscefi.tlx",  "sscefi2.clx", "sscepo.tlx",  "sscepo2.clx",
    "sscepb.tlx",   "sscepb2.clx", "ssceda.tlx",   "ssceda2.clx"};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override { DeleteFileA(PackBesideProgram().c_str()); }
  void TearDown() override { DeleteFileA(PackBesideProgram().c_str()); }

  void WritePack(const TMembers& Members) { WritePackBytes(MakePack(Members)); }
  void WritePackBytes(const std::string& Bytes) {
    WriteFileBytes(PackBesideProgram(), Bytes);
    PackBytes = Bytes;
  }
  // A new main window whose boxes the responder records against.
  std::unique_ptr<TxForm> NewForm() {
    auto Form = std::make_unique<TxForm>();
    Boxes.Main = Form->Handle();
    return Form;
  }

  // The end of a run in which members failed: after the confirmation, one error box per
  // failure, then the incomplete box over the hidden window; the window closed by itself, the
  // pack stayed as it was, and the stand-in client in ClientDir was started once, with no
  // parameters.
  void ExpectIncompleteEnd(const TRun& Run, const std::vector<std::string>& Errors,
                           const std::string& ClientDir) {
    std::vector<std::string> Expected{ConfirmText};
    Expected.insert(Expected.end(), Errors.begin(), Errors.end());
    Expected.push_back(IncompleteText);
    EXPECT_EQ(Boxes.Texts(), Expected);
    for (const TShownBox& Box : Boxes.Shown) {
      if (Box.Text == ConfirmText) continue;
      SCOPED_TRACE(Box.Text);
      EXPECT_EQ(Box.Caption, "Error");
      EXPECT_EQ(Box.Owner, nullptr);
      EXPECT_EQ(Box.Flags & ~static_cast<UINT>(MB_TASKMODAL), static_cast<UINT>(MB_OK | MB_ICONERROR));
    }
    if (!Boxes.Shown.empty() && Boxes.Shown.back().Text == IncompleteText) {
      EXPECT_EQ(Boxes.Shown.back().Flags, static_cast<UINT>(MB_OK | MB_ICONERROR | MB_TASKMODAL));
      EXPECT_FALSE(Boxes.Shown.back().MainVisible);
    }
    EXPECT_TRUE(Run.ClosedDuringScript);
    EXPECT_EQ(Run.StepsRun, 1u) << "the run posts the close itself";
    EXPECT_TRUE(FileExists(PackBesideProgram()) && ReadFileBytes(PackBesideProgram()) == PackBytes)
        << "the pack is kept as it was";
    const TClientStart Client = WaitForClient(ClientDir);
    EXPECT_EQ(Client.Starts, 1);
    EXPECT_EQ(Client.Parameters, "") << "nothing asks the client to remove the installer";
    EXPECT_TRUE(Client.PackExisted);
  }

  TempDir Dir;
  TLarkpostKey Key;
  TBoxes Boxes;
  std::string PackBytes;  // as last written beside the test program
};
