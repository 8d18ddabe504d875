/*
 * Drives a form from within its own message loop and answers message boxes for the user. A copy of
 * the test program under the client's name takes another path: it appends a record and exits
 * during static initialisation. RunForm hands its steps to a hidden window through shared globals,
 * so only one run can be active at a time. MakeStandInClient passes the log and pack paths through
 * the environment, and WaitForClient reads the log back, deletes the copy and clears those
 * variables.
 */
#include "installer/Harness.h"

#include <stdexcept>

#include "common/CommandLine.h"
#include "common/TempDir.h"
#include "platform/Handle.h"
#include "platform/SysUtils.h"

namespace {

// Set by MakeStandInClient and read by the copy. InstallRunTest spells out the log variable's name
// itself, so a change here must be made there too.
constexpr char LogVariable[] = "LNGPACK_TEST_CLIENT_LOG";
constexpr char PackVariable[] = "LNGPACK_TEST_CLIENT_PACK";
constexpr char StandInName[] = "client.exe";

// A copy of this program under the stand-in's name is the mail client: it records its start
// and leaves before any test runs, whatever parameters it was given, none included.
const bool StandInClient = [] {
  // The comparison ignores case. In an ordinary run the initialiser ends here with false, and the
  // tests go on.
  if (lstrcmpiA(ExtractFileName(ModuleFileName()).c_str(), StandInName) != 0) return false;
  char Log[MAX_PATH], Pack[MAX_PATH];
  // Without both variables nothing is recorded, but the copy still exits below.
  if (GetEnvironmentVariableA(LogVariable, Log, sizeof Log) &&
      GetEnvironmentVariableA(PackVariable, Pack, sizeof Pack)) {
    // One record a start, appended in one write, so that a second start shows.
    const std::string Record =
        ParamsOf(GetCommandLineA()) + "\n" + (FileExists(Pack) ? "pack" : "no pack") + "\n";
    UniqueFile File(CreateFileA(Log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD Written;
    if (File) WriteFile(File.get(), Record.data(), static_cast<DWORD>(Record.size()), &Written, nullptr);
  }
  ExitProcess(0);
}();

HWND StepWindow = nullptr;
std::vector<std::function<void()>>* PendingSteps = nullptr;
size_t NextStep = 0;
TForm* RunningForm = nullptr;
TRun* RunResult = nullptr;
constexpr UINT StepMessage = WM_APP + 1;

LRESULT CALLBACK StepProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg != StepMessage) return DefWindowProcA(Wnd, Msg, WParam, LParam);
  // WParam tells the two hops apart: 0 comes once from RunForm, 1 each time the next step is due.
  if (WParam == 0) {
    // The first hop only queues the script behind what the show has posted.
    PostMessageA(Wnd, StepMessage, 1, 0);
  } else if (NextStep < PendingSteps->size()) {
    (*PendingSteps)[NextStep++]();
    // Counted only after the step returns, so a step that throws is not included.
    RunResult->StepsRun = NextStep;
    PostMessageA(Wnd, StepMessage, 1, 0);
  } else if (RunningForm->Handle()) {
    RunResult->ClosedDuringScript = false;
    RunningForm->Close();
  }
  return 0;
}

}  // namespace

TBoxes::TBoxes() {
  // The responder captures this, so the object must stay in place until its destructor puts the
  // previous responder back.
  Previous = SetMessageBoxResponder(
      [this](HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags) {
        char MainCaption[256] = "";
        if (Main) GetWindowTextA(Main, MainCaption, sizeof MainCaption);
        Shown.push_back({Owner, Text, Caption, Flags, MainCaption, Main && IsWindowVisible(Main) != FALSE});
        // A copy, because an Answer that leads to another box would grow Shown and could move its
        // elements.
        const TShownBox Box = Shown.back();
        return Answer ? Answer(Box) : IDOK;
      });
}

TBoxes::~TBoxes() { SetMessageBoxResponder(std::move(Previous)); }

std::vector<std::string> TBoxes::Texts() const {
  std::vector<std::string> Result;
  for (const TShownBox& Box : Shown) Result.push_back(Box.Text);
  return Result;
}

std::string ProgramDir() { return ExtractFilePath(ExpandFileName(ModuleFileName())); }
std::string PackBesideProgram() { return ProgramDir() + "LNGPACK.PCK"; }

std::string MakeStandInClient(const std::string& Dir) {
  const std::string Client = Dir + StandInName;
  if (!CopyFileA(ModuleFileName().c_str(), Client.c_str(), FALSE))
    throw std::runtime_error("cannot copy the stand-in client");
  // A process started from this one inherits the environment, so the copy finds both paths
  // whatever its parameters are.
  SetEnvironmentVariableA(LogVariable, (Dir + "client.log").c_str());
  SetEnvironmentVariableA(PackVariable, PackBesideProgram().c_str());
  return Client;
}

// The records of whole starts in the log: parameters, then whether the pack stood.
static std::vector<std::pair<std::string, bool>> ClientRecords(const std::string& Log) {
  std::vector<std::pair<std::string, bool>> Records;
  const std::string Text = FileExists(Log) ? ReadFileBytes(Log) : "";
  for (size_t Pos = 0;;) {
    const size_t End1 = Text.find('\n', Pos);
    // A record counts only once both its line breaks are there. For "/x\npack\n" End1 is 2 and
    // End2 is 7, which gives "/x" and true, and Pos moves to 8.
    const size_t End2 = End1 == std::string::npos ? End1 : Text.find('\n', End1 + 1);
    if (End2 == std::string::npos) break;
    Records.emplace_back(Text.substr(Pos, End1 - Pos), Text.substr(End1 + 1, End2 - End1 - 1) == "pack");
    Pos = End2 + 1;
  }
  return Records;
}

TClientStart WaitForClient(const std::string& Dir) {
  TClientStart Start;
  const std::string Log = Dir + "client.log";
  std::vector<std::pair<std::string, bool>> Records;
  // Polling stops at the first whole record, so Starts counts just what the log held at that
  // moment.
  for (int I = 0; I < 200 && (Records = ClientRecords(Log)).empty(); ++I) Sleep(50);
  if (!Records.empty()) {
    Start.Started = true;
    Start.Starts = static_cast<int>(Records.size());
    Start.Parameters = Records[0].first;
    Start.PackExisted = Records[0].second;
  }
  // The copy leaves right after writing its record; until then it cannot be deleted.
  const std::string Client = Dir + StandInName;
  for (int I = 0; I < 100 && FileExists(Client) && !DeleteFileA(Client.c_str()); ++I) Sleep(50);
  DeleteFileA(Log.c_str());
  SetEnvironmentVariableA(LogVariable, nullptr);
  SetEnvironmentVariableA(PackVariable, nullptr);
  return Start;
}

TRun RunForm(TForm& Form, std::vector<std::function<void()>> Steps) {
  // A static local, since registering the same class name twice in one process fails.
  static const bool Registered = [] {
    WNDCLASSA Class{};
    Class.lpfnWndProc = StepProc;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.lpszClassName = "LngPackTestSteps";
    return RegisterClassA(&Class) != 0;
  }();
  (void)Registered;
  TRun Result;
  // True until StepProc finds the window still standing after the last step.
  Result.ClosedDuringScript = true;
  StepWindow = CreateWindowExA(0, "LngPackTestSteps", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  PendingSteps = &Steps;
  NextStep = 0;
  RunningForm = &Form;
  RunResult = &Result;
  PostMessageA(StepWindow, StepMessage, 0, 0);
  Application.Run(Form);
  // Must go before Steps and Result leave scope, since StepProc reaches both through pointers.
  DestroyWindow(StepWindow);
  StepWindow = nullptr;
  RunningForm = nullptr;
  return Result;
}

void PumpMessages() {
  MSG Msg;
  // A step may call this without starting the next step, which is posted only when the current one
  // has returned.
  while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessageA(&Msg);
  }
}

void PostKey(HWND Wnd, WORD Key, bool Alt) {
  // The key message layout: repeat count 1 in the low word, the scan code from bit 16, Alt in bit
  // 29. A key-up also sets bits 30 and 31, for a key that was down and is being released.
  const LPARAM Scan = static_cast<LPARAM>(MapVirtualKeyA(Key, 0)) << 16;
  const LPARAM AltBit = Alt ? (1 << 29) : 0;
  PostMessageA(Wnd, Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, 1 | Scan | AltBit);
  PostMessageA(Wnd, Alt ? WM_SYSKEYUP : WM_KEYUP, Key, static_cast<LPARAM>(1 | Scan | AltBit | 0xC0000000u));
}

void PostAltChar(HWND Wnd, char Letter) {
  PostMessageA(Wnd, WM_SYSCHAR, static_cast<WPARAM>(Letter), 1 | (1 << 29));
}
