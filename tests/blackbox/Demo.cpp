// The demo's hands: scripts/demo.sh lets this driver build the demo pack with LngPack.exe /MAKE
// and, with nobody at the screen, click through a whole installation and take pictures of the
// window in other languages; and it times the start-up of a bundle against the plain installer's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "Demo.h"
#include "Driver.h"
#include "Fixture.h"

namespace {

void Say(const std::string& Line) {
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
}

std::string Folder(const std::string& Path) { return Path.substr(0, Path.find_last_of('\\') + 1); }

// LngPack.exe /MAKE in Dir, which holds LNGPACK.LST; the window that stays open is closed.
int Make(const std::string& Exe, const std::string& Dir) {
  Installer Run(Exe, "/MAKE", Dir);
  Run.MainWindow();
  const std::string Pack = Dir + (Dir.back() == '\\' ? "" : "\\") + "LNGPACK.PCK";
  if (!FileExists(Pack)) throw std::runtime_error("no pack was written");
  Run.Click("Cancel");
  const DWORD Code = Run.Exit();
  for (const Member& M : ParsePack(ReadFileBytes(Pack)))
    Say("  packed " + M.Name + " (" + std::to_string(M.Data.size()) + " bytes)");
  return static_cast<int>(Code);
}

// Starts the installer beside its pack, ticks every language offered, takes a picture of the
// window and answers every message with OK.
int Install(const std::string& Exe, const std::string& Screenshot) {
  Installer Run(Exe, "", Folder(Exe));
  const HWND Main = Run.MainWindow();
  const std::vector<Control> Offered = ControlsOf(Main);
  for (const Component& C : Components()) {
    const Control Box = FindControl(Offered, "Button", C.Caption);
    if (C.Speller && Box.Enabled && Box.Check != BST_CHECKED) Run.Toggle(C.Caption);
  }
  Run.Settle();
  SaveScreenshot(Main, Screenshot);
  Say("  window shown; picture saved to " + Screenshot);
  const std::vector<Control> Controls = ControlsOf(Main);
  for (const Component& C : Components()) {
    const Control Box = FindControl(Controls, "Button", C.Caption);
    if (Box.Enabled) Say(std::string("  [") + (Box.Check == BST_CHECKED ? "x" : " ") + "] " + C.Caption);
  }
  Run.Click("O&K");
  Say("  clicked OK");
  for (;;) {
    const Box B = Run.NextBox();
    std::string Text;
    for (char Ch : B.Text) Text += Ch == '\r' ? std::string("\n      ") : std::string(1, Ch);
    Say("  " + B.Caption + " box:\n      " + Text + "\n    -> OK");
    Run.Answer(B, IDOK);
    if (B.Text == CompleteText || B.Text == IncompleteText) break;
  }
  const DWORD Code = Run.Exit();
  Say("  the installer ended with exit code " + std::to_string(Code));
  return static_cast<int>(Code);
}

// Starts the installer beside its pack in the driver's own locale, which Wine hands it, ticks
// every box offered, takes a picture of the window and closes it.
int Picture(const std::string& Exe, const std::string& Screenshot) {
  Installer Run(Exe, "", Folder(Exe));
  const HWND Main = Run.MainWindow();
  for (const Control& C : ControlsOf(Main))
    if (lstrcmpiA(C.Class.c_str(), "Button") == 0 && (GetWindowLongA(C.Wnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX &&
        C.Enabled && C.Check != BST_CHECKED)
      Run.Toggle(C.Text);
  Run.Settle();
  SaveScreenshot(Main, Screenshot);
  Say("  \"" + TextOf(Main) + "\"; picture saved to " + Screenshot);
  Run.CloseBox();
  return static_cast<int>(Run.Exit());
}

// The time from the start of the process to its visible window, one run of each exe in turn,
// Pairs times: a bundle against the plain installer beside its pack, or one build against another.
// Each window is closed.
int TimeStartup(const std::string& First, const std::string& Second, int Pairs) {
  LARGE_INTEGER Frequency;
  QueryPerformanceFrequency(&Frequency);
  const auto Time = [&](const std::string& Exe) {
    LARGE_INTEGER Start, End;
    QueryPerformanceCounter(&Start);
    Installer Run(Exe, "", Folder(Exe));
    Run.MainWindow();
    QueryPerformanceCounter(&End);
    Run.CloseBox();  // in whatever language the window speaks
    Run.Exit();
    return 1000.0 * static_cast<double>(End.QuadPart - Start.QuadPart) / static_cast<double>(Frequency.QuadPart);
  };
  std::vector<double> Ratios;
  double SumFirst = 0, SumSecond = 0;
  for (int I = 0; I < Pairs; ++I) {
    // Interleaved, and the order swapped every other pair, so that a drift of the machine's load
    // falls on both.
    double A, B;
    if (I % 2 == 0) {
      A = Time(First);
      B = Time(Second);
    } else {
      B = Time(Second);
      A = Time(First);
    }
    SumFirst += A;
    SumSecond += B;
    Ratios.push_back(A / B);
    char Line[120];
    std::snprintf(Line, sizeof Line, "  pair %2d: %7.1f ms  %7.1f ms  ratio %.3f", I + 1, A, B, A / B);
    Say(Line);
  }
  std::sort(Ratios.begin(), Ratios.end());
  char Line[160];
  std::snprintf(Line, sizeof Line, "  mean %7.1f ms  %7.1f ms; median ratio %.3f (min %.3f, max %.3f)",
                SumFirst / Pairs, SumSecond / Pairs, Ratios[Ratios.size() / 2], Ratios.front(), Ratios.back());
  Say(Line);
  return 0;
}

}  // namespace

int RunDemo(int Argc, char** Argv) {
  try {
    const std::string Mode = Argv[1];
    if (Mode == "--demo-make" && Argc == 4) return Make(Argv[2], Argv[3]);
    if (Mode == "--demo-install" && Argc == 4) return Install(Argv[2], Argv[3]);
    if (Mode == "--demo-picture" && Argc == 4) return Picture(Argv[2], Argv[3]);
    if (Mode == "--demo-startup" && Argc == 5) return TimeStartup(Argv[2], Argv[3], std::atoi(Argv[4]));
    Say("usage: --demo-make LngPack.exe FOLDER | --demo-install LngPack.exe PICTURE.png |\n"
        "       --demo-picture LngPack.exe PICTURE.png (in the driver's locale) |\n"
        "       --demo-startup BUNDLE.exe LngPack.exe PAIRS (LngPack.exe beside its pack)");
    return 2;
  } catch (const std::exception& E) {
    Say(std::string("demo failed: ") + E.what());
    return 1;
  }
}
