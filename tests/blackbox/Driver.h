#pragma once
// Drives a real LngPack.exe from outside, the way a user would: finds its windows, reads them,
// answers its message boxes and clicks its buttons. Every wait has a time limit and throws
// std::runtime_error with what is on the screen when it runs out, so a stuck window fails the
// case instead of hanging the suite.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The folder of the running driver (the build folder, where LngPack.exe and the tools are),
// ending with a backslash.
std::string ProgramDir();
// Path with every component in its long form (the temp folder may come in 8.3 form).
std::string LongPath(const std::string& Path);

enum class BoxIcon { None, Error, Information, Other };

// A message box of the program, as read from the screen.
struct Box {
  HWND Wnd = nullptr;
  HWND Owner = nullptr;
  std::string Caption;
  std::string Text;
  std::set<int> Buttons;  // IDOK, IDCANCEL, ...
  BoxIcon Icon = BoxIcon::None;
};
std::string Describe(const Box& B);

// One control of the main window, any depth below it.
struct Control {
  HWND Wnd = nullptr;
  std::string Class;
  std::string Text;
  bool Enabled = false;
  bool Visible = false;
  int Check = BST_UNCHECKED;  // BM_GETCHECK, for buttons
  RECT Screen{};              // window rectangle in screen coordinates
};

// Reads another process's window text through WM_GETTEXT (GetWindowText does not ask a
// window of another process, so an edit's text would come back empty); in UTF-8, as every text
// and path of the driver.
std::string TextOf(HWND Wnd);
// The window's text once it reads Expected, or what it reads after two seconds.
std::string TextSoon(HWND Wnd, const std::string& Expected);
std::vector<Control> ControlsOf(HWND Main);
// The control of the given class whose text is Text; throws when there is none or several.
Control FindControl(const std::vector<Control>& Controls, const std::string& Class, const std::string& Text);
Control FindControl(HWND Main, const std::string& Class, const std::string& Text);

// Writes the window's current look, taken from the screen, as a PNG file.
void SaveScreenshot(HWND Wnd, const std::string& PngPath);

// The token a process is started with. Wine gives every process an administrator's full token;
// Limited is the one Windows gives an administrator's programs under UAC (the full token's
// linked token), and a standard user's programs have one as limited.
enum class Token { Full, Limited };

// TokenElevationType of the process (1 default, 2 full, 3 limited); 0 when it cannot be read.
int ElevationOf(HANDLE Process);

class Process {
public:
  // Starts Exe with the command line "Exe" Params in the folder Cwd.
  Process(const std::string& Exe, const std::string& Params, const std::string& Cwd, Token T = Token::Full);
  // Takes hold of a running process (one that another started); fails when it has gone.
  explicit Process(DWORD Id);
  ~Process();  // ends the process if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  DWORD Id() const { return Id_; }
  HANDLE Handle() const { return Handle_; }
  bool Running() const;
  // Waits for the process to end; returns its exit code.
  DWORD WaitExit(DWORD Limit);
  void Kill();

protected:
  HANDLE Handle_ = nullptr;
  DWORD Id_ = 0;
};

// The mail client's mutex "Larkpost", as a running client holds it: held by a process of its own
// (mutex-holder.exe beside the driver) from construction, once it exists, until Release.
class ClientMutex {
public:
  ClientMutex();
  ~ClientMutex();  // releases it if still held
  ClientMutex(const ClientMutex&) = delete;
  ClientMutex& operator=(const ClientMutex&) = delete;
  // Lets the holder end; returns its exit code.
  DWORD Release();

private:
  std::string StopName_;
  HANDLE Stop_ = nullptr;
  std::unique_ptr<Process> Holder_;
};

// A running process, as the system lists it.
struct ProcessEntry {
  DWORD Id = 0;
  std::string Exe;          // the file name of its program
  std::string CommandLine;  // in UTF-8, read from its memory
};
// The running processes that process Parent started.
std::vector<ProcessEntry> ChildrenOf(DWORD Parent);

// The installers that process Parent starts, watched from another thread every few milliseconds,
// each once. OnFirst runs on that thread as soon as the first shows.
class WorkerWatch {
public:
  explicit WorkerWatch(DWORD Parent, std::function<void()> OnFirst = {})
      : Parent_(Parent), OnFirst_(std::move(OnFirst)), Thread_([this] { Watch(); }) {}
  ~WorkerWatch() {
    Stop_ = true;
    Thread_.join();
    for (const HANDLE H : Held_) CloseHandle(H);
  }
  std::vector<ProcessEntry> Seen();
  // The first worker once its command line could be read (or it has ended), waiting for it up
  // to 15 seconds. It can be taken hold of by its id as long as the watch lives.
  ProcessEntry First();
  // Whether a window of a worker (a box included) was on the screen at any look.
  bool WindowShown() const { return WindowShown_; }

private:
  void Watch();

  DWORD Parent_;
  std::function<void()> OnFirst_;
  std::mutex Lock_;
  std::vector<ProcessEntry> Seen_;
  std::vector<HANDLE> Held_;
  std::atomic<bool> Stop_{false}, WindowShown_{false};
  std::thread Thread_;
};

class Installer : public Process {
public:
  using Process::Process;

  // The visible main window; fails on a message box or the end of the process.
  HWND MainWindow();
  // The next visible message box; fails when the process ends first.
  Box NextBox();
  // Clicks the box's button Id and waits until the box is gone.
  void Answer(const Box& B, int Id);
  // Waits for the process to end and returns its exit code; fails on any message box.
  DWORD Exit();
  // The same, failing as well on any window that shows on the way, looked for every
  // millisecond: a window shown for an instant before a posted close.
  DWORD ExitUnseen();

  // Clicks a push button of the main window, without waiting for what follows.
  void Click(const std::string& Caption);
  // Clicks a check box (an auto check box toggles).
  void Toggle(const std::string& Caption);
  // The close box of the main window.
  void CloseBox();
  // A key pressed and released where the program has its keyboard focus.
  void Key(UINT VirtualKey);
  // Whether a message box of the program is on the screen now.
  bool ShowsBox() const;
  // Waits until the program waits for input, so the window has been painted.
  void Settle();

  // The state of the process's windows, for failure messages.
  std::string Screen() const;

private:
  // Exit's wait; Unseen: ExitUnseen's.
  DWORD AwaitEnd(bool Unseen);

  HWND Main_ = nullptr;
};
