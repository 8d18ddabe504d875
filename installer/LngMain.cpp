#include "installer/LngMain.h"

#include <shellapi.h>

#include <iterator>
#include <optional>

#include "archive/Bundled.h"
#include "pack/Components.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Handle.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

namespace {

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

template <auto Member>
TControl& Ctl(TForm& Form) {
  return static_cast<TxForm&>(Form).*Member;
}

template <auto Handler>
constexpr TNotifyEvent Event = static_cast<TNotifyEvent>(Handler);

constexpr TFormDef Window = {
    "Larkpost International Pack Intstallation", 395, 280, "MS Sans Serif", 11, Event<&TxForm::FormShow>};

constexpr auto Group = Ctl<&TxForm::GroupBox1>;

// clang-format off
constexpr TControlDef Layout[] = {
  // control                    parent   kind        left top  width height caption                          tab  checked default click
  {Ctl<&TxForm::Label1>,       nullptr, ckLabel,      8,  16,  87, 13, "&Larkpost directory:",               -1, false, false, nullptr},
  {Ctl<&TxForm::eDir>,         nullptr, ckEdit,       8,  32, 353, 21, "",                                    0, false, false, nullptr},
  {Ctl<&TxForm::cbInterface>,  nullptr, ckCheckBox,   8,  72, 273, 17, "Install &Multilingual Interface",     1, true,  false, nullptr},
  {Ctl<&TxForm::GroupBox1>,    nullptr, ckGroupBox,   8, 104, 377, 129,
   "Select languages you want to use for spell checker:",                                                    2, false, false, nullptr},
  {Ctl<&TxForm::bOK>,          nullptr, ckButton,    99, 248,  75, 25, "O&K",                                 3, false, true,  Event<&TxForm::bOKClick>},
  {Ctl<&TxForm::bCancel>,      nullptr, ckButton,   195, 248,  75, 25, "Cancel",                              4, false, false, Event<&TxForm::bCancelClick>},
  {Ctl<&TxForm::cbEnglish>,    Group,   ckCheckBox,  16,  24, 118, 17, "&British English",                    0, false, false, nullptr},
  {Ctl<&TxForm::cbGerman>,     Group,   ckCheckBox,  16,  48, 118, 17, "&German",                             1, false, false, nullptr},
  {Ctl<&TxForm::cbDutch>,      Group,   ckCheckBox,  16,  72, 118, 17, "&Dutch",                              2, false, false, nullptr},
  {Ctl<&TxForm::cbFrench>,     Group,   ckCheckBox, 136,  72, 118, 17, "&French",                             3, false, false, nullptr},
  {Ctl<&TxForm::cbItalian>,    Group,   ckCheckBox, 136,  48, 118, 17, "&Italian",                            4, false, false, nullptr},
  {Ctl<&TxForm::cbNorwegian>,  Group,   ckCheckBox, 136,  24, 118, 17, "&Norwegian",                          5, false, false, nullptr},
  {Ctl<&TxForm::cbSpanish>,    Group,   ckCheckBox, 256,  24, 118, 17, "&Spanish",                            6, false, false, nullptr},
  {Ctl<&TxForm::cbSwedish>,    Group,   ckCheckBox, 256,  48, 118, 17, "S&wedish",                            7, false, false, nullptr},
  {Ctl<&TxForm::cbFinnish>,    Group,   ckCheckBox, 256,  72, 118, 17, "Finnis&h",                            8, false, false, nullptr},
  {Ctl<&TxForm::cbPortuguese>, Group,   ckCheckBox,  16,  96, 118, 17, "Portuguese ",                         9, false, false, nullptr},
  {Ctl<&TxForm::cbBrazilian>,  Group,   ckCheckBox, 136,  96, 118, 17, "Brazilian",                          10, false, false, nullptr},
  {Ctl<&TxForm::cbDanish>,     Group,   ckCheckBox, 256,  96,  97, 17, "Danish",                             11, false, false, nullptr},
};
// clang-format on

// The check box of each row of the component table, row for row.
constexpr TCheckBox TxForm::*ComponentBoxes[] = {
    &TxForm::cbInterface, &TxForm::cbEnglish, &TxForm::cbDutch,     &TxForm::cbFrench,
    &TxForm::cbGerman,    &TxForm::cbItalian, &TxForm::cbNorwegian, &TxForm::cbSpanish,
    &TxForm::cbSwedish,   &TxForm::cbFinnish, &TxForm::cbPortuguese, &TxForm::cbBrazilian,
    &TxForm::cbDanish,
};
static_assert(std::size(ComponentBoxes) == ComponentCount);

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

TxForm::TxForm() { CreateWindowFrom(Window, Layout); }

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
    // A pack beside the installer comes first, so that an author can try a new one with a
    // bundle; without one, the pack the installer carries; with neither, Open says it is missing.
    const std::string Self = InstallerPath(), Beside = ExtractFilePath(Self) + "LNGPACK.PCK";
    const std::optional<TPackBounds> Carried =
        GetFileAttributesA(Beside.c_str()) == INVALID_FILE_ATTRIBUTES ? BundledPack(Self) : std::nullopt;
    if (Carried)
      Archive->Open(Self, Carried->Offset, Carried->Size);
    else
      Archive->Open(Beside);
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
  if (MessageDlg(ConfirmText, mtInformation, mbOKCancel) != mrOk) {
    SetCaption(SavedCaption);
    return;
  }
  while (ClientRunning()) {
    if (MessageDlg(RunningText, mtError, mbOKCancel) != mrOk) {
      SetCaption(SavedCaption);
      return;
    }
  }
  // Every chosen component is tried, whatever failed before it.
  bool Complete = true;
  ForEachComponent(&TComponentDef::InstallOrder, [this, &Complete](int Row) {
    const TComponentDef& C = ComponentTable[Row];
    if (!ExtractComponent(C.Members, C.Count, this->*ComponentBoxes[Row], C.SubDir)) Complete = false;
  });

  Hide();
  std::string Parameters;
  if (Complete) {
    MessageDlg(CompletionText, mtInformation, mbOK);
    const std::string Self = InstallerPath();
    // A pack carried inside the installer goes with it, through the client's DELETE.
    if (Archive->ArchiveName != Self) DeleteFileA((ExtractFilePath(Self) + "LngPack.PCK").c_str());
    Parameters = "DELETE \"***" + Self + "\"";
  } else {
    // The pack and the installer stay for another try: the client is not asked to remove us.
    MessageDlg(IncompleteText, mtError, mbOK);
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
    CheckComponent(std::span(C.Members, static_cast<size_t>(C.Count)), this->*ComponentBoxes[Row]);
    // The interface is offered ticked exactly when the pack holds it, whatever the design says.
    if (ComponentBoxes[Row] == &TxForm::cbInterface) cbInterface.SetChecked(cbInterface.Enabled());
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
