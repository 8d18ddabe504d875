#include "installer/LngMain.h"

#include <algorithm>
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

// The window as designed, in pixels at 96 DPI; its texts are the run's language's (Texts.h).
constexpr TFormDef Window = {nullptr, 395, 280, "MS Sans Serif", 11, Event<&TxForm::FormShow>};

constexpr int BoxHeight = 17;

// The run's own dialogs are modal to the application, held by the window while it is visible.
int Ask(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return MessageDlg(Application.VisibleMainWindow(), Text, Type, Buttons);
}

}  // namespace

bool SelectsBuilding(const char* CommandLine) { return UpperCase(ParamStrOf(CommandLine, 1)) == "/MAKE"; }

TxForm::TxForm() {
  LoadFont(Window);
  const auto Need = [this](TControlKind Kind, TTextId Id) { return NeededWidth(Kind, Text(Id)); };
  // clang-format off
  std::vector<TControlDef> Layout = {
    // control      parent  kind        left top  width height caption                      tab  checked default click
    {&Label1,      nullptr, ckLabel,      8,  16,  87, 13, Text(txDirLabel),                  -1, false, false, nullptr},
    {&eDir,        nullptr, ckEdit,       8,  32, 353, 21, "",                                 0, false, false, nullptr},
    {&GroupBox1,   nullptr, ckGroupBox,   8, 104, 377, 129, Text(txLanguagesGroup),            2, false, false, nullptr},
    {&bOK,         nullptr, ckButton,    99, 248,  75, 25, Text(txOK),                         3, false, true,  Event<&TxForm::bOKClick>},
    {&bCancel,     nullptr, ckButton,   195, 248,  75, 25, Text(txCancel),                     4, false, false, Event<&TxForm::bCancelClick>},
  };
  // clang-format on
  TControlDef &Group = Layout[2], &OK = Layout[3], &Cancel = Layout[4];
  TFormDef Def = Window;
  Def.Caption = Text(txWindowCaption);

  // Each text is measured in the window's font: a control too narrow for it grows, and what
  // stands beside or around it moves with it, so that no language's text is ever cut. English
  // fits the design as it is. The speller boxes stand in columns by their designed left edge: a
  // column takes its widest box, and the ones after it move along, their designed gaps kept.
  std::vector<int> Lefts;
  for (const TComponentDef& C : ComponentTable)
    if (C.Box.Parent == bpLanguages) Lefts.push_back(C.Box.Left);
  std::sort(Lefts.begin(), Lefts.end());
  Lefts.erase(std::unique(Lefts.begin(), Lefts.end()), Lefts.end());
  const auto ColumnOf = [&Lefts](const TComponentBox& Box) {
    return static_cast<size_t>(std::find(Lefts.begin(), Lefts.end(), Box.Left) - Lefts.begin());
  };
  std::vector<int> Widths(Lefts.size()), Fitted(Lefts.size()), Boxes(ComponentCount);
  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentBox& Box = ComponentTable[Row].Box;
    Boxes[Row] = std::max(Box.Width, Need(ckCheckBox, static_cast<TTextId>(txInterfaceBox + Row)));
    if (Box.Parent != bpLanguages) continue;
    Widths[ColumnOf(Box)] = std::max(Widths[ColumnOf(Box)], Box.Width);
    Fitted[ColumnOf(Box)] = std::max(Fitted[ColumnOf(Box)], Boxes[Row]);
  }
  std::vector<int> Moved = Lefts;
  for (size_t K = 1; K < Lefts.size(); ++K)
    Moved[K] = Moved[K - 1] + Fitted[K - 1] + Lefts[K] - Lefts[K - 1] - Widths[K - 1];
  const int Margin = Def.ClientWidth - Group.Left - Group.Width;  // the window's right margin
  Group.Width = std::max({Group.Width, Moved.back() + Fitted.back() + Group.Width - Lefts.back() - Widths.back(),
                          Need(ckGroupBox, txLanguagesGroup)});

  // The window grows to hold them, its margin kept; the folder's edit spans what it gained, and
  // the buttons, both as wide as the wider needs, keep their place against its middle.
  int ClientWidth = std::max({Def.ClientWidth, Group.Left + Group.Width + Margin,
                              Layout[0].Left + Need(ckLabel, txDirLabel) + Margin});
  for (int Row = 0; Row < ComponentCount; ++Row)
    if (ComponentTable[Row].Box.Parent == bpWindow)
      ClientWidth = std::max(ClientWidth, ComponentTable[Row].Box.Left + Boxes[Row] + Margin);
  Layout[1].Width += ClientWidth - Def.ClientWidth;
  const int ButtonWidth = std::max({OK.Width, Need(ckButton, txOK), Need(ckButton, txCancel)});
  const int Gap = Cancel.Left - OK.Left - OK.Width;
  OK.Left += (ClientWidth - Def.ClientWidth) / 2 - (ButtonWidth - OK.Width);
  Cancel.Left = OK.Left + ButtonWidth + Gap;
  OK.Width = Cancel.Width = ButtonWidth;
  Def.ClientWidth = ClientWidth;

  for (int Row = 0; Row < ComponentCount; ++Row) {
    const TComponentBox& Box = ComponentTable[Row].Box;
    const bool InGroup = Box.Parent == bpLanguages;
    Layout.push_back({&cbComponents[Row], InGroup ? &GroupBox1 : nullptr, ckCheckBox,
                      InGroup ? Moved[ColumnOf(Box)] : Box.Left, Box.Top, Boxes[Row], BoxHeight, BoxText(Row),
                      Box.TabOrder, Box.Ticked, false, nullptr});
  }
  CreateWindowFrom(Def, Layout);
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
      ShowError(Text(txNotInstalled));
      Abort();
    }
    ExePath = Client->ExePath;
    eDir.SetText(Client->Dir);
    // A bundle's pack is checked here, before the window shows.
    Archive = OpenCatalogue(InstallerPath(), ReporterOf<ShowError>());
    if (!Archive) {
      ShowError(Text(txDamaged));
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
  SetCaption(Text(txExtracting));
  if (Ask(Text(txConfirm), mtInformation, mbOKCancel) != mrOk) {
    SetCaption(SavedCaption);
    return;
  }
  while (ClientRunning(ExePath)) {
    if (Ask(Text(txRunning), mtError, mbOKCancel) != mrOk) {
      SetCaption(SavedCaption);
      return;
    }
  }
  const std::vector<int> Rows = ChosenRows();
  const bool Elevated = RunsElevated();
  if (!Rows.empty() && !Elevated && ProbeFolders(eDir.Text(), Rows) == TFolderAccess::Denied) {
    InstallByWorker({eDir.Text(), Rows, false, {}, {}, RunLanguage()}, SavedCaption);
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
    Ask(Text(txNoRights), mtError, mbOK);
    SetCaption(SavedCaption);
    return;
  }
  // A pack the worker could not open or found damaged: it has said so, and written nothing.
  if (Worker.ExitCode == exitBadPack || Worker.ExitCode == exitNoPack) {
    Hide();
    PostClose();
    return;
  }
  // Any other end than a complete one may have left some files out: the pack stays. And a
  // complete one is taken only when every chosen file holds the pack's bytes.
  Finish(Worker.ExitCode == exitComplete && VerifyInstalled(*Archive, Command.Dir, Command.Rows), false);
}

void TxForm::Finish(bool Complete, bool AdviseAdministrator) {
  Hide();
  // Whoever wrote the files, the entry is this process's to write, from the record they left.
  // Its failure has no box: the files are in place, and the window's texts are the translated ones.
  EnterRecordedRun(eDir.Text(), false);
  if (Complete)
    Ask(Text(txCompletion), mtInformation, mbOK);
  else
    Ask(std::string(Text(txIncomplete)) + (AdviseAdministrator ? Text(txRunAsAdministrator) : ""), mtError, mbOK);
  HandOver(ExePath, InstallerPath(), *Archive, Complete);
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
