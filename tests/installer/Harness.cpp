#include "installer/Harness.h"

#include <cstring>
#include <stdexcept>

#include "common/TempDir.h"
#include "platform/SysUtils.h"

namespace {

constexpr char LogVariable[] = "LNGPACK_TEST_CLIENT_LOG";
constexpr char StandInMark[] = " DELETE \"***";

// Started by the installer as its mail client: record the start and leave before any test runs.
const bool StandInClient = [] {
  const std::string CommandLine = GetCommandLineA();
  const size_t Mark = CommandLine.find(StandInMark);
  if (Mark == std::string::npos) return false;
  char Log[MAX_PATH];
  if (GetEnvironmentVariableA(LogVariable, Log, sizeof Log)) {
    // The parameters name the installer; its pack must be gone by now.
    const size_t PathStart = Mark + std::strlen(StandInMark);
    const std::string Installer = CommandLine.substr(PathStart, CommandLine.rfind('"') - PathStart);
    const bool Pack = FileExists(ExtractFilePath(Installer) + "LNGPACK.PCK");
    const std::string Record = CommandLine.substr(Mark + 1) + "\n" + (Pack ? "pack" : "no pack");
    const std::string Partial = std::string(Log) + ".part";
    WriteFileBytes(Partial, Record);
    MoveFileA(Partial.c_str(), Log);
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
  if (WParam == 0) {
    // The first hop only queues the script behind what the show has posted.
    PostMessageA(Wnd, StepMessage, 1, 0);
  } else if (NextStep < PendingSteps->size()) {
    (*PendingSteps)[NextStep++]();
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
  Previous = SetMessageBoxResponder(
      [this](HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags) {
        char MainCaption[256] = "";
        if (Main) GetWindowTextA(Main, MainCaption, sizeof MainCaption);
        Shown.push_back({Owner, Text, Caption, Flags, MainCaption, Main && IsWindowVisible(Main) != FALSE});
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
  const std::string Client = Dir + "client.exe";
  if (!CopyFileA(ModuleFileName().c_str(), Client.c_str(), FALSE))
    throw std::runtime_error("cannot copy the stand-in client");
  SetEnvironmentVariableA(LogVariable, (Dir + "client.log").c_str());
  return Client;
}

TClientStart WaitForClient(const std::string& Dir) {
  TClientStart Start;
  const std::string Log = Dir + "client.log";
  for (int I = 0; I < 200 && !FileExists(Log); ++I) Sleep(50);
  if (FileExists(Log)) {
    const std::string Record = ReadFileBytes(Log);
    const size_t Break = Record.find('\n');
    Start.Started = true;
    Start.Parameters = Record.substr(0, Break);
    Start.PackExisted = Record.substr(Break + 1) == "pack";
  }
  // The copy leaves right after writing its record; until then it cannot be deleted.
  const std::string Client = Dir + "client.exe";
  for (int I = 0; I < 100 && FileExists(Client) && !DeleteFileA(Client.c_str()); ++I) Sleep(50);
  SetEnvironmentVariableA(LogVariable, nullptr);
  return Start;
}

TRun RunForm(TForm& Form, std::vector<std::function<void()>> Steps) {
  static const bool Registered = [] {
    WNDCLASSA Class{};
    Class.lpfnWndProc = StepProc;
    Class.hInstance = GetModuleHandleA(nullptr);
    Class.lpszClassName = "LngPackTestSteps";
    return RegisterClassA(&Class) != 0;
  }();
  (void)Registered;
  TRun Result;
  Result.ClosedDuringScript = true;
  StepWindow = CreateWindowExA(0, "LngPackTestSteps", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  PendingSteps = &Steps;
  NextStep = 0;
  RunningForm = &Form;
  RunResult = &Result;
  PostMessageA(StepWindow, StepMessage, 0, 0);
  Application.Run(Form);
  DestroyWindow(StepWindow);
  StepWindow = nullptr;
  RunningForm = nullptr;
  return Result;
}

void PumpMessages() {
  MSG Msg;
  while (PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessageA(&Msg);
  }
}

void PostKey(HWND Wnd, WORD Key, bool Alt) {
  const LPARAM Scan = static_cast<LPARAM>(MapVirtualKeyA(Key, 0)) << 16;
  const LPARAM AltBit = Alt ? (1 << 29) : 0;
  PostMessageA(Wnd, Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, Key, 1 | Scan | AltBit);
  PostMessageA(Wnd, Alt ? WM_SYSKEYUP : WM_KEYUP, Key, static_cast<LPARAM>(1 | Scan | AltBit | 0xC0000000u));
}

void PostAltChar(HWND Wnd, char Letter) {
  PostMessageA(Wnd, WM_SYSCHAR, static_cast<WPARAM>(Letter), 1 | (1 << 29));
}
