// The demo's hands: scripts/demo.sh lets this driver build the demo pack with LngPack.exe /MAKE
// and, with nobody at the screen, click through a whole installation.
#include <cstdio>
#include <stdexcept>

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

}  // namespace

int RunDemo(int Argc, char** Argv) {
  try {
    const std::string Mode = Argv[1];
    if (Mode == "--demo-make" && Argc == 4) return Make(Argv[2], Argv[3]);
    if (Mode == "--demo-install" && Argc == 4) return Install(Argv[2], Argv[3]);
    Say("usage: --demo-make LngPack.exe FOLDER | --demo-install LngPack.exe PICTURE.png");
    return 2;
  } catch (const std::exception& E) {
    Say(std::string("demo failed: ") + E.what());
    return 1;
  }
}
