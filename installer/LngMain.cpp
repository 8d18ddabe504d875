#include "installer/LngMain.h"

#include <shellapi.h>

#include <vector>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Handle.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace {

// The texts are the ones translations of this installer were made from, and are kept word for
// word, odd spots and all: the not-installed text ends without a full stop, and the
// running-client text is the one message that does not break its two sentences with "\r".
const char NotInstalledText[] =
    "Larkpost is not correctly installed\ror an old Larkpost version is used.\r"
    "Please install Larkpost again and then\rrun this program once more";
const char ConfirmText[] =
    "You are about to install Larkpost Language Pack\r\r"
    "Please make sure that Larkpost is not currently running\r"
    "After the installation is finished, Larkpost will be launched\r\r"
    "Press OK if you wish to proceed";
const char RunningText[] =
    "Larkpost is currently running. Please quit the running copy to continue installation.";
const char CompletionText[] = "Language installation complete";
const char IncompleteText[] =
    "Language installation incomplete\r\r"
    "Some files could not be installed. The language pack was kept so that you can run this program again.\r"
    "If Larkpost is in a folder that needs administrator rights, such as Program Files, "
    "run this program as administrator.";

template <auto Handler>
constexpr TNotifyEvent Event = static_cast<TNotifyEvent>(Handler);

// "Intstallation" is the title this window has always had: translations of its texts and
// whatever finds the window by its title know it so.
constexpr TFormDef Window = {
    "Larkpost International Pack Intstallation", 395, 280, "MS Sans Serif", 11, Event<&TxForm::FormShow>};

constexpr int BoxHeight = 17;

std::string InstallerPath() { return ExpandFileName(ModuleFileName()); }

// The mail client holds the mutex while it runs. ERROR_ACCESS_DENIED means that the mutex exists
// but belongs to a client running with higher rights than ours.
bool ClientRunning() {
  SetLastError(0);
  UniqueKernelHandle Mutex(CreateMutexA(nullptr, TRUE, "Larkpost"));
  const DWORD Error = GetLastError();
  return Error == ERROR_ALREADY_EXISTS || Error == ERROR_ACCESS_DENIED;
}

void AppendBackslash(std::string& Path) {
  if (Path.empty() || Path.back() != '\\') Path += '\\';
}

// Builds LNGPACK.PCK from the files LNGPACK.LST names, both in the current directory. Save and
// Add report their own failures; anything else that goes wrong ends the build without a word.
void BuildPack(std::unique_ptr<TZeroArchive>& Archive) {
  try {
    {
      TStringList Lines;
      Lines.LoadFromFile("LNGPACK.LST");
      Archive = std::make_unique<TZeroArchive>();
      for (int I = 0; I < Lines.Count(); ++I) Archive->Add(Lines.Strings(I));
    }
    Archive->Save("LNGPACK.PCK");
  } catch (...) {
  }
  Archive.reset();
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
    BuildPack(Archive);
    return;
  }
  // Every failure of the installing mode ends here in one way: the window closes.
  try {
    std::string Dir;
    {
      TRegistry Registry(HKEY_CURRENT_USER);
      // Read access only: a key the user may read but not write still counts as installed.
      if (Registry.OpenKeyReadOnly("\\Software\\Velbrin\\Larkpost")) {
        const std::string Value = Registry.ReadString("EXE path");
        if (!Value.empty()) {
          ExePath = Value;
          Dir = ExtractFilePath(ExePath);
        }
      }
    }
    if (Dir.empty()) {
      ShowError(NotInstalledText);
      Abort();
    }
    eDir.SetText(Dir);
    Archive = std::make_unique<TZeroArchive>();
    Archive->Open(ExtractFilePath(InstallerPath()) + "LNGPACK.PCK");
    if (Archive->Files.Count() == 0)
      PostClose();  // Open has reported a pack it could not open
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
  if (MessageDlg(Application.VisibleMainWindow(), ConfirmText, mtInformation, mbOKCancel) != mrOk) {
    SetCaption(SavedCaption);
    return;
  }
  while (ClientRunning()) {
    if (MessageDlg(Application.VisibleMainWindow(), RunningText, mtError, mbOKCancel) != mrOk) {
      SetCaption(SavedCaption);
      return;
    }
  }
  // Every chosen component is tried, whatever failed before it.
  bool Complete = true;
  ForEachComponent(&TComponentDef::InstallOrder, [this, &Complete](int Row) {
    const TComponentDef& C = ComponentTable[Row];
    if (!ExtractComponent(C.Members, C.Count, cbComponents[Row], C.SubDir)) Complete = false;
  });

  Hide();
  std::string Parameters;
  if (Complete) {
    MessageDlg(Application.VisibleMainWindow(), CompletionText, mtInformation, mbOK);
    const std::string Self = InstallerPath();
    // The very pack that start-up opened as "LNGPACK.PCK": the file system ignores letter case,
    // and this spelling stays as it always was.
    DeleteFileA((ExtractFilePath(Self) + "LngPack.PCK").c_str());
    // Word for word what the mail client looks for, three asterisks and all.
    Parameters = "DELETE \"***" + Self + "\"";
  } else {
    // The pack and the installer stay for another try: the client is not asked to remove us.
    MessageDlg(Application.VisibleMainWindow(), IncompleteText, mtError, mbOK);
  }
  ShellExecuteA(nullptr, "open", ExePath.c_str(), Parameters.empty() ? nullptr : Parameters.c_str(), "",
                SW_SHOW);
  PostClose();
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
  Box.SetEnabled(false);
  Box.SetChecked(false);
  for (const char* Name : Names) {
    if (Archive->Files.IndexOf(AnsiUpperCase(Name)) >= 0) {
      Box.SetEnabled(true);
      return;
    }
  }
}

bool TxForm::ExtractComponent(const char* const* Members, int Count, TCheckBox& CheckBox,
                              const std::string& SubDir) {
  if (!CheckBox.Enabled() || !CheckBox.Checked()) return true;
  // One level at a time, results ignored: the directory usually exists, and a missing parent
  // shows up as the failures that Extract reports.
  std::string Target = eDir.Text();
  AppendBackslash(Target);
  CreateDirectoryA(Target.substr(0, Target.size() - 1).c_str(), nullptr);
  Target += SubDir;
  AppendBackslash(Target);
  CreateDirectoryA(Target.substr(0, Target.size() - 1).c_str(), nullptr);
  bool AllIn = true;
  for (int I = 0; I < Count; ++I)
    if (!Archive->Extract(Members[I], Target)) AllIn = false;
  return AllIn;
}
