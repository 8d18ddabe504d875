// The real LngPack.exe in the user's language, from outside: started in a Unix locale (Wine takes
// the user's display language from it) or with /LANG=, its window and its boxes; the unattended
// log in English whatever the locale; and every language's window at 96, 120, 144 and 192 DPI,
// each text whole in its control.
#include <windows.h>

#include <tlhelp32.h>

#include <memory>
#include <set>

#include "Driver.h"
#include "Fixture.h"
#include "common/Unix.h"

namespace {

std::set<DWORD> InstallersRunning() {
  std::set<DWORD> Ids;
  const HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 Entry{};
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Process32First(Snapshot, &Entry); More; More = Process32Next(Snapshot, &Entry))
    if (lstrcmpiA(Entry.szExeFile, "LngPack.exe") == 0) Ids.insert(Entry.th32ProcessID);
  CloseHandle(Snapshot);
  return Ids;
}

// Exe started with Params in the Unix locale Locale. Wine gives a program's children its own
// locale whatever their environment says, so the installer is started by a new start of Wine
// from a Unix process that sets LC_ALL (which overrides LANG, as the scripts set it), and is
// taken hold of once it runs.
void Spawn(const std::string& Locale, const std::string& Exe, const std::string& Params) {
  char Loader[MAX_PATH] = "wine";
  GetEnvironmentVariableA("WINELOADER", Loader, sizeof Loader);
  std::string Line = "/usr/bin/env LC_ALL=" + Locale + " " + Loader + " \"" + Exe + "\"" + (Params.empty() ? "" : " ") + Params;
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Started{};
  if (!CreateProcessA(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Started))
    throw std::runtime_error("cannot start " + Line);
  if (Started.hProcess) CloseHandle(Started.hProcess);
  if (Started.hThread) CloseHandle(Started.hThread);
}

std::unique_ptr<Installer> StartIn(const std::string& Locale, const std::string& Exe, const std::string& Params) {
  const std::set<DWORD> Before = InstallersRunning();
  Spawn(Locale, Exe, Params);
  for (const DWORD Start = GetTickCount(); GetTickCount() - Start < 20000; Sleep(20))
    for (const DWORD Id : InstallersRunning())
      if (!Before.count(Id)) return std::make_unique<Installer>(Id);
  throw std::runtime_error("no installer started: " + Exe + " " + Params);
}

// The system DPI of the processes started while it lives: Wine takes it, at a process's start,
// from the user's LogPixels.
class SystemDpi {
public:
  explicit SystemDpi(DWORD Dpi) {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &Key_, nullptr) != ERROR_SUCCESS)
      throw std::runtime_error("cannot open Control Panel\\Desktop");
    DWORD Size = sizeof Saved_;
    Had_ = RegQueryValueExA(Key_, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&Saved_), &Size) ==
           ERROR_SUCCESS;
    Set(Dpi);
  }
  ~SystemDpi() {
    if (Had_)
      Set(Saved_);
    else
      RegDeleteValueA(Key_, "LogPixels");
    RegCloseKey(Key_);
  }
  SystemDpi(const SystemDpi&) = delete;
  SystemDpi& operator=(const SystemDpi&) = delete;

private:
  void Set(DWORD Dpi) {
    RegSetValueExA(Key_, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Dpi), sizeof Dpi);
  }
  HKEY Key_ = nullptr;
  bool Had_ = false;
  DWORD Saved_ = 0;
};

// What tells one language's window from every other's: its title, its label, the Dutch speller's
// box and Cancel.
struct WindowTexts {
  const char* Code;
  const char* Caption;
  const char* Label;
  const char* Dutch;
  const char* Cancel;
};
// clang-format off
const WindowTexts English    {"en", "Larkpost International Pack Intstallation", "&Larkpost directory:", "&Dutch", "Cancel"};
const WindowTexts German     {"de", "Larkpost International Pack – Installation", "&Larkpost-Ordner:", "&Niederländisch", "Abbrechen"};
const WindowTexts Dutch      {"nl", "Larkpost International Pack – installatie", "&Larkpost-map:", "&Nederlands", "Annuleren"};
const WindowTexts French     {"fr", "Installation de Larkpost International Pack", "Dossier de &Larkpost\u00a0:", "&Néerlandais", "Annuler"};
const WindowTexts Italian    {"it", "Installazione di Larkpost International Pack", "Cartella di &Larkpost:", "&Olandese", "Annulla"};
const WindowTexts Norwegian  {"nb", "Installasjon av Larkpost International Pack", "&Larkpost-mappe:", "&Nederlandsk", "Avbryt"};
const WindowTexts Spanish    {"es", "Instalación de Larkpost International Pack", "Carpeta de &Larkpost:", "&Neerlandés", "Cancelar"};
const WindowTexts Swedish    {"sv", "Installation av Larkpost International Pack", "&Larkpost-mapp:", "&Nederländska", "Avbryt"};
const WindowTexts Finnish    {"fi", "Larkpost International Pack -asennus", "&Larkpost-kansio:", "&Hollanti", "Peruuta"};
const WindowTexts Portuguese {"pt", "Instalação do Larkpost International Pack", "Pasta do &Larkpost:", "&Neerlandês", "Cancelar"};
const WindowTexts Brazilian  {"pt-BR", "Instalação do Larkpost International Pack", "Pasta do &Larkpost:", "&Holandês", "Cancelar"};
const WindowTexts Danish     {"da", "Installation af Larkpost International Pack", "&Larkpost-mappe:", "&Nederlandsk", "Annuller"};
// clang-format on
const WindowTexts* const Every[] = {&English, &German,     &Dutch,     &French, &Italian, &Norwegian,
                                    &Spanish, &Swedish,    &Finnish,   &Portuguese, &Brazilian, &Danish};

// The locale in which each language's window is started by the cases below.
const char* LocaleOf(const WindowTexts& T) {
  const struct {
    const WindowTexts* Texts;
    const char* Locale;
  } Locales[] = {{&English, "en_US.UTF-8"},    {&German, "de_DE.UTF-8"},  {&Dutch, "nl_NL.UTF-8"},
                 {&French, "fr_FR.UTF-8"},     {&Italian, "it_IT.UTF-8"}, {&Norwegian, "nb_NO.UTF-8"},
                 {&Spanish, "es_ES.UTF-8"},    {&Swedish, "sv_SE.UTF-8"}, {&Finnish, "fi_FI.UTF-8"},
                 {&Portuguese, "pt_PT.UTF-8"}, {&Brazilian, "pt_BR.UTF-8"}, {&Danish, "da_DK.UTF-8"}};
  for (const auto& L : Locales)
    if (L.Texts == &T) return L.Locale;
  throw std::logic_error("no locale");
}

std::vector<Member> EveryMember() {
  std::vector<Member> Members;
  for (const std::string& Name : AllMemberNames()) Members.push_back({Name, MemberData(Name)});
  return Members;
}

class Languages : public BlackBox {
protected:
  Languages() {
    Registry.SetExePath(S.ClientExe());
    WriteFileBytes(S.Pack(), MakePack(EveryMember()));
  }
  Stage S;
};

TEST_F(Languages, TheWindowSpeaksTheLocalesLanguageOrLangs) {
  const struct {
    const char* Locale;
    const char* Params;
    const WindowTexts& Expected;
  } Cases[] = {
      {"de_DE.UTF-8", "", German},         {"de_AT.UTF-8", "", German},       {"nl_NL.UTF-8", "", Dutch},
      {"fr_FR.UTF-8", "", French},         {"fr_CA.UTF-8", "", French},       {"it_IT.UTF-8", "", Italian},
      {"nb_NO.UTF-8", "", Norwegian},      {"nn_NO.UTF-8", "", Norwegian},    {"es_ES.UTF-8", "", Spanish},
      {"es_MX.UTF-8", "", Spanish},        {"sv_SE.UTF-8", "", Swedish},      {"fi_FI.UTF-8", "", Finnish},
      {"pt_PT.UTF-8", "", Portuguese},     {"pt_BR.UTF-8", "", Brazilian},    {"da_DK.UTF-8", "", Danish},
      // Every English, and a language the pack does not speak.
      {"en_GB.UTF-8", "", English},        {"en_US.UTF-8", "", English},      {"tr_TR.UTF-8", "", English},
      {"ja_JP.UTF-8", "", English},        {"C.UTF-8", "", English},
      // /LANG= over the locale, in any letter case; an unknown code changes nothing.
      {"de_DE.UTF-8", "/LANG=fr", French}, {"C.UTF-8", "/LANG=pt-BR", Brazilian},
      {"pt_BR.UTF-8", "-lang=PT", Portuguese}, {"fi_FI.UTF-8", "/LANG=en", English},
      {"de_DE.UTF-8", "/LANG=xx", German}, {"C.UTF-8", "/LANG=zz", English},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Locale) + " " + C.Params);
    try {
      const std::unique_ptr<Installer> Run = StartIn(C.Locale, S.Installer(), C.Params);
      const HWND Main = Run->MainWindow();
      EXPECT_EQ(TextOf(Main), C.Expected.Caption);
      const std::vector<Control> Controls = ControlsOf(Main);
      FindControl(Controls, "Static", C.Expected.Label);
      EXPECT_TRUE(FindControl(Controls, "Button", C.Expected.Dutch).Enabled);
      Run->Click(C.Expected.Cancel);
      EXPECT_EQ(Run->Exit(), 0u);
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
  }
}

// The whole run in German: the title while it asks, the confirmation, the running client's box
// and the completion, each with its German caption.
TEST_F(Languages, TheRunsBoxesSpeakGerman) {
  ClientMutex Held;
  const std::unique_ptr<Installer> Started = StartIn("de_DE.UTF-8", S.Installer(), "");
  Installer& Run = *Started;
  const HWND Main = Run.MainWindow();
  Run.Click("OK");
  const Box Confirm = Run.NextBox();
  EXPECT_EQ(Confirm.Caption, "Information");
  EXPECT_EQ(Confirm.Text,
            "Sie sind dabei, das Larkpost-Sprachpaket zu installieren.\r\r"
            "Stellen Sie sicher, dass Larkpost nicht ausgeführt wird.\r"
            "Nach Abschluss der Installation wird Larkpost gestartet.\r\r"
            "Klicken Sie auf \"OK\", um fortzufahren.");
  EXPECT_EQ(TextSoon(Main, "Dateien werden extrahiert..."), "Dateien werden extrahiert...");
  Run.Answer(Confirm, IDOK);
  const Box Busy = Run.NextBox();
  EXPECT_EQ(Busy.Caption, "Fehler");
  EXPECT_EQ(Busy.Text, "Larkpost wird gerade ausgeführt. Beenden Sie Larkpost, um die Installation fortzusetzen.");
  EXPECT_EQ(Busy.Buttons, (std::set<int>{IDOK, IDCANCEL}));
  EXPECT_EQ(Held.Release(), 0u);
  Run.Answer(Busy, IDOK);
  const Box Done = Run.NextBox();
  EXPECT_EQ(Done.Caption, "Information");
  EXPECT_EQ(Done.Text, "Installation der Sprachen abgeschlossen");
  Run.Answer(Done, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
}

// A limited window facing a folder it may not write (as RightsTest makes one) hands its worker its
// language, whose boxes then speak it: the worker's error box and the window's last box in German.
TEST_F(Languages, TheWorkerSpeaksTheWindowsLanguage) {
  LockedFolder Locked(S.Client());
  if (!Locked) GTEST_SKIP() << Locked.Why();
  Installer Run(S.Installer(), "/LANG=de", S.Setup(), Token::Limited);
  const HWND Main = Run.MainWindow();
  WorkerWatch Watch(Run.Id());
  Run.Click("OK");
  Run.Answer(Run.NextBox(), IDOK);  // the confirmation
  const ProcessEntry W = Watch.First();
  EXPECT_EQ(ParamsOf(W.CommandLine), "/WORKER \"" + S.Client() + "\" 0 /LANG=de") << W.CommandLine;
  Installer Worker(W.Id);
  const Box Failed = Worker.NextBox();
  EXPECT_EQ(Failed.Caption, "Fehler") << Describe(Failed);
  Worker.Answer(Failed, IDOK);
  EXPECT_EQ(Worker.WaitExit(15000), 1603u);
  const Box Last = Run.NextBox();
  EXPECT_EQ(Last.Caption, "Fehler");
  EXPECT_EQ(Last.Text,
            "Installation der Sprachen unvollständig\r\r"
            "Einige Dateien konnten nicht installiert werden. Das Sprachpaket bleibt erhalten, damit Sie dieses "
            "Programm erneut ausführen können.");
  EXPECT_FALSE(IsWindowVisible(Main));
  Locked.Lift();
  Run.Answer(Last, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
}

// The unattended run's log, once the run has ended: the line of its exit code is the last.
std::string EndedLog(const std::string& Path) {
  for (const DWORD Start = GetTickCount(); GetTickCount() - Start < 20000; Sleep(50)) {
    const std::string Log = FileExists(Path) ? ReadFileBytes(Path) : "";
    if (Log.find("exit code ") != std::string::npos) return Log;
  }
  throw std::runtime_error("the run wrote no exit code to " + Path);
}

// Tools and admins read the log: English, whatever the locale; /LANG= is checked, and a code of
// no language of the pack is a bad command line.
TEST_F(Languages, TheUnattendedLogStaysEnglish) {
  const struct {
    const char* Params;
    bool Installed;
    std::string Expected;
    const char* Code;
  } Cases[] = {
      // The log gives each of a box's lines a line of its own.
      {"/VERYSILENT /LANG=fr", false, "Larkpost is not correctly installed", "exit code 1605"},
      {"/VERYSILENT", true, CompleteText, "exit code 0"},
      {"/VERYSILENT /LANG=de /COMPONENTS=german", true, CompleteText, "exit code 0"},
      {"/VERYSILENT /LANG=xx", true, "bad command line: unknown language /LANG=xx", "exit code 1639"},
      {"/VERYSILENT /LANG=", true, "bad command line: no value: /LANG=", "exit code 1639"},
      {"/VERYSILENT -lang", true, "bad command line: no value: -lang", "exit code 1639"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Params);
    if (C.Installed)
      Registry.SetExePath(S.ClientExe());
    else
      Registry.RemoveKey();
    const std::string Log = S.Root() + "deploy.log";
    DeleteFileA(Log.c_str());
    try {
      Spawn("fr_FR.UTF-8", S.Installer(), std::string(C.Params) + " \"/LOG=" + Log + "\"");
      const std::string Text = EndedLog(Log);
      EXPECT_NE(Text.find(C.Expected), std::string::npos) << Text;
      EXPECT_NE(Text.find(C.Code), std::string::npos) << Text;
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
  }
}

// The font the window draws in, at Dpi: the window's, as it asks for it.
HFONT WindowFont(int Dpi) {
  return CreateFontA(-MulDiv(11, Dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
}

SIZE Extent(HFONT Font, const std::string& Text) {
  HDC Dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ Old = SelectObject(Dc, Font);
  std::wstring Wide(Text.size() + 1, L'\0');
  Wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, Text.c_str(), -1, Wide.data(),
                                                      static_cast<int>(Wide.size()))) - 1);
  RECT R{};
  DrawTextW(Dc, Wide.c_str(), -1, &R, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(Dc, Old);
  DeleteDC(Dc);
  return {R.right, R.bottom};
}

RECT ClientRectOnScreen(HWND Wnd) {
  RECT R;
  GetClientRect(Wnd, &R);
  MapWindowPoints(Wnd, nullptr, reinterpret_cast<POINT*>(&R), 2);
  return R;
}

bool Inside(const RECT& Inner, const RECT& Outer) {
  return Inner.left >= Outer.left && Inner.top >= Outer.top && Inner.right <= Outer.right &&
         Inner.bottom <= Outer.bottom;
}

// Each control's text whole in its control, each control whole in its parent, none over another.
void ExpectFits(HWND Main, int Dpi) {
  const auto S = [Dpi](int Pixels) { return MulDiv(Pixels, Dpi, 96); };
  const HFONT Font = WindowFont(Dpi);
  const std::vector<Control> Controls = ControlsOf(Main);
  for (const Control& C : Controls) {
    SCOPED_TRACE(C.Class + " \"" + C.Text + "\"");
    const SIZE Text = Extent(Font, C.Text);
    const int Width = C.Screen.right - C.Screen.left, Height = C.Screen.bottom - C.Screen.top;
    const LONG Type = GetWindowLongA(C.Wnd, GWL_STYLE) & BS_TYPEMASK;
    int Beside = 0;  // what the control draws beside its text
    if (lstrcmpiA(C.Class.c_str(), "Static") == 0) {
      // The label takes the size of its text: measured here as the window measures it, or the
      // font here is not the window's.
      EXPECT_EQ(Width, Text.cx) << "the test's font is not the window's";
    } else if (lstrcmpiA(C.Class.c_str(), "Button") == 0) {
      Beside = Type == BS_AUTOCHECKBOX ? S(13) + S(3) : Type == BS_GROUPBOX ? S(8) + S(2) : S(6);
    } else {
      continue;  // the folder's edit scrolls
    }
    EXPECT_LE(Text.cx + Beside, Width) << "cut";
    EXPECT_LE(Text.cy, Height) << "cut";
    const HWND Parent = GetParent(C.Wnd);
    EXPECT_TRUE(Inside(C.Screen, ClientRectOnScreen(Parent))) << "outside its parent";
    for (const Control& Other : Controls) {
      RECT Both;
      if (Other.Wnd != C.Wnd && GetParent(Other.Wnd) == Parent && IntersectRect(&Both, &C.Screen, &Other.Screen))
        ADD_FAILURE() << "over \"" << Other.Text << "\"";
    }
  }
  DeleteObject(Font);
}

TEST_F(Languages, EveryTextFitsAtEveryDpi) {
  for (const int Dpi : {96, 120, 144, 192}) {
    const SystemDpi Set(static_cast<DWORD>(Dpi));
    for (const WindowTexts* T : Every) {
      SCOPED_TRACE(std::string(T->Code) + " at " + std::to_string(Dpi) + " DPI");
      try {
        const std::unique_ptr<Installer> Started = StartIn(LocaleOf(*T), S.Installer(), "");
        Installer& Run = *Started;
        const HWND Main = Run.MainWindow();
        EXPECT_EQ(TextOf(Main), T->Caption);
        Run.Settle();
        ExpectFits(Main, Dpi);
        // The window on the screen, and its client area at least as designed.
        RECT Client;
        GetClientRect(Main, &Client);
        EXPECT_GE(Client.right, MulDiv(395, Dpi, 96));
        EXPECT_EQ(Client.bottom, MulDiv(280, Dpi, 96));
        Run.Click(T->Cancel);
        EXPECT_EQ(Run.Exit(), 0u);
      } catch (const std::exception& E) {
        ADD_FAILURE() << E.what();
      }
    }
  }
}

}  // namespace
