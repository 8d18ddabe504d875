#include "installer/LngMain.h"

#include <optional>
#include <vector>

#include "installer/Build.h"
#include "installer/Entry.h"
#include "installer/ExitCodes.h"
#include "installer/Install.h"
#include "installer/Rights.h"
#include "installer/Texts.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "platform/SysUtils.h"

namespace {

template <auto Handler>
constexpr TNotifyEvent Event = static_cast<TNotifyEvent>(Handler);

// "Intstallation" is the title this window has always had: translations of its texts and
// whatever finds the window by its title know it so.
constexpr TFormDef Window = {
    "Larkpost International Pack Intstallation", 395, 280, "MS Sans Serif", 11, Event<&TxForm::FormShow>};

constexpr int BoxHeight = 17;

// The run's own dialogs are modal to the application, held by the window while it is visible.
int Ask(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return MessageDlg(Application.VisibleMainWindow(), Text, Type, Buttons);
}

}  // namespace

bool SelectsBuilding(const char* CommandLine) { return UpperCase(ParamStrOf(CommandLine, 1)) == "/MAKE"; }

TxForm::TxForm() {
  // Kept as users and translations know the window: "O&K" puts OK's access key on its K, and
  // the label's key has no control to pass the focus to.
  // clang-format off
  std::vector<TControlDef> Layout = {
    // control      parent  kind        left top  width height caption                          tab  checked default click
    {&Label1,      nullptr, ckLabel,      8,  16,  87, 13, "&Larkpost directory:",               -1, false, false, nullptr},
    {&eDir,        nullptr, ckEdit,       8,  32, 353, 21, "",                                    0, false, false, nullptr},
    {&GroupBox1,   nullptr, ckGroupBox,   8, 104, 377, 129,
     "Select languages you want to use for spell checker:",                                      2, false, false, nullptr},
    {&bOK,         nullptr, ckButton,    99, 248,  75, 25, "O&K",                                 3, false, true,  Event<&TxForm::bOKClick>},
    {&bCancel,     nullptr, ckButton,   195, 248,  75, 25, "Cancel",                              4, false, false, Event<&TxForm::bCancelClick>},
  };
  // clang-format on
  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentBox& Box = ComponentTable[Row].Box;
    Layout.push_back({&cbComponents[Row], Box.Parent == bpLanguages ? &GroupBox1 : nullptr, ckCheckBox,
                      Box.Left, Box.Top, Box.Width, BoxHeight, Box.Caption, Box.TabOrder, Box.Ticked, false,
                      nullptr});
  }
  CreateWindowFrom(Window, Layout);
}

// The controls are members: the window goes before they do.
TxForm::~TxForm() { Close(); }

void TxForm::FormShow(TObject*) {
  Archive.reset();
  if (SelectsBuilding(GetCommandLineA())) {
    BuildPack();
    return;
  }
  // Every failure of the installing mode ends here in one way: the window closes.
  try {
    const std::optional<TClient> Client = FindClient();
    if (!Client) {
      ShowError(NotInstalledText);
      Abort();
    }
    ExePath = Client->ExePath;
    eDir.SetText(Client->Dir);
    // A bundle's pack is checked here, before the window shows.
    Archive = OpenCatalogue(InstallerPath(), ShowError);
    if (!Archive) {
      ShowError(DamagedText);
      Abort();
    }
    if (Archive->Files.Count() == 0)
      PostClose();  // the catalogue has reported a pack it could not open
    else
      ScanComponents();
  } catch (...) {
    PostClose();
  }
}

void TxForm::bOKClick(TObject* Sender) {
  // After a build the window holds no catalogue and no directory: nothing to install.
  if (!Archive) {
    bCancelClick(Sender);
    return;
  }
  const std::string SavedCaption = Caption();
  SetCaption("Extracting files...");
  if (Ask(ConfirmText, mtInformation, mbOKCancel) != mrOk) {
    SetCaption(SavedCaption);
    return;
  }
  while (ClientRunning()) {
    if (Ask(RunningText, mtError, mbOKCancel) != mrOk) {
      SetCaption(SavedCaption);
      return;
    }
  }
  const std::vector<int> Rows = ChosenRows();
  const bool Elevated = RunsElevated();
  if (!Rows.empty() && !Elevated && ProbeFolders(eDir.Text(), Rows) == TFolderAccess::Denied) {
    InstallByWorker({eDir.Text(), Rows, false, {}}, SavedCaption);
    return;
  }
  // Each box is read as the run reaches its row: one ticked while an error box is open counts.
  const bool Complete = InstallComponents(*Archive, eDir.Text(), [this](int Row) { return Chosen(Row); });
  Finish(Complete, !Elevated);
}

void TxForm::InstallByWorker(const TWorkerCommand& Command, const std::string& SavedCaption) {
  const TWorkerStart Worker = StartWorker(Command, Handle());
  // Declined: nothing was written, and the user knows why. Back to the window, as after Cancel.
  if (Worker.Error == ERROR_CANCELLED) {
    SetCaption(SavedCaption);
    return;
  }
  if (Worker.Error != ERROR_SUCCESS) {
    Ask(NoRightsText, mtError, mbOK);
    SetCaption(SavedCaption);
    return;
  }
  // A pack the worker could not open or found damaged: it has said so, and written nothing.
  if (Worker.ExitCode == exitBadPack || Worker.ExitCode == exitNoPack) {
    Hide();
    PostClose();
    return;
  }
  // Any other end than a complete one may have left some files out: the pack stays.
  Finish(Worker.ExitCode == exitComplete, false);
}

void TxForm::Finish(bool Complete, bool AdviseAdministrator) {
  Hide();
  // Whoever wrote the files, the entry is this process's to write, from the record they left.
  // Its failure has no box: the files are in place, and the window's texts are the translated ones.
  EnterRecordedRun(eDir.Text(), false);
  if (Complete)
    Ask(CompletionText, mtInformation, mbOK);
  else
    Ask(std::string(IncompleteText) + (AdviseAdministrator ? RunAsAdministratorText : ""), mtError, mbOK);
  HandOver(ExePath, InstallerPath(), Archive->ArchiveName, Complete);
  PostClose();
}

bool TxForm::Chosen(int Row) const { return cbComponents[Row].Enabled() && cbComponents[Row].Checked(); }

std::vector<int> TxForm::ChosenRows() const {
  std::vector<int> Rows;
  for (int Row = 0; Row < ComponentCount; ++Row)
    if (Chosen(Row)) Rows.push_back(Row);
  return Rows;
}

void TxForm::bCancelClick(TObject*) { Close(); }

void TxForm::ScanComponents() {
  if (!Archive) return;
  ForEachComponent(&TComponentDef::ScanOrder, [this](int Row) {
    const TComponentDef& C = ComponentTable[Row];
    TCheckBox& Box = cbComponents[Row];
    CheckComponent(std::span(C.Members, static_cast<size_t>(C.Count)), Box);
    // A box ticked as designed (the interface's) is offered ticked exactly when the pack holds
    // its row; the others start unticked.
    if (C.Box.Ticked) Box.SetChecked(Box.Enabled());
  });
}

void TxForm::CheckComponent(std::span<const char* const> Names, TCheckBox& Box) {
  Box.SetChecked(false);
  Box.SetEnabled(HoldsAny(*Archive, Names));
}
