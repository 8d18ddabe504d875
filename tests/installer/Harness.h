#pragma once
// What the in-process tests of the window need: scripted message boxes, the registry value the
// installer reads, packs beside the test program, a stand-in mail client and a way to act inside
// the window's message loop.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/LarkpostKey.h"
#include "common/Pack.h"
#include "platform/Forms.h"
#include "platform/MessageBox.h"

// One message box as it would have been shown, with the main window's state at that moment.
struct TShownBox {
  HWND Owner;
  std::string Text;
  std::string Caption;
  UINT Flags;
  std::string MainCaption;
  bool MainVisible;
};

// Answers every message box for the user while it lives. Answer decides (default: IDOK).
class TBoxes {
public:
  TBoxes();
  ~TBoxes();
  TBoxes(const TBoxes&) = delete;
  TBoxes& operator=(const TBoxes&) = delete;

  HWND Main = nullptr;  // the window whose state each box records
  std::vector<TShownBox> Shown;
  std::function<int(const TShownBox&)> Answer;

  std::vector<std::string> Texts() const;

private:
  MessageBoxFn Previous;
};

using TMembers = std::vector<PackEntry>;

// The folder of the running test program, ending with a backslash.
std::string ProgramDir();
// Where the form looks for its pack: beside the test program.
std::string PackBesideProgram();

// Makes Dir\client.exe a stand-in mail client: a copy of this test program that, started,
// records its parameters in Dir\client.log and leaves.
std::string MakeStandInClient(const std::string& Dir);
struct TClientStart {
  bool Started = false;
  int Starts = 0;          // a second start of one run shows here
  std::string Parameters;  // of the first start: everything after the program's own name
  bool PackExisted = false;
};
// Waits up to ten seconds for the stand-in to record a start; then removes the copy and its log.
TClientStart WaitForClient(const std::string& Dir);

// Runs Form's message loop. After the show, each step runs inside the loop, posted when the
// previous one has returned, so anything the program posted in between is handled first. When
// the script is through and the window still stands, the harness closes it.
struct TRun {
  size_t StepsRun = 0;
  bool ClosedDuringScript = false;  // closed by the program (or the steps), not by the harness
};
TRun RunForm(TForm& Form, std::vector<std::function<void()>> Steps = {});

// Handles what is queued, as the loop of a modal box would: no dialog keys for the main window.
void PumpMessages();
// Posts a key press (down and up) to Wnd, as the keyboard would deliver it to the focus.
void PostKey(HWND Wnd, WORD Key, bool Alt = false);
// Posts the character an Alt+letter access key produces.
void PostAltChar(HWND Wnd, char Letter);
