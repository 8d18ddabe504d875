/*
 * Starts or attaches to a program in its own process and works it through Win32 window messages,
 * reading back what it shows as text, control states and screen pixels. Installer finds windows by
 * the process id that Process holds, turns a message box into a Box and posts the clicks and keys;
 * the lookups rest on polling loops, and failures surface as std::runtime_error. Installer's Main_
 * is filled by MainWindow, which the input methods call themselves when it is still null.
 * WorkerWatch runs beside this on a thread of its own and shares its lists under a lock.
 */
#include "Driver.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Png.h"
#include "common/Wide.h"

namespace {

// Long enough for a cold Wine start, short enough that a stuck window fails soon.
constexpr DWORD Patience = 15000;
// The pause between two looks in the waiting loops, in milliseconds like Patience.
constexpr DWORD Poll = 10;
// MessageBoxA gives its text static this id.
constexpr int BoxTextId = 0xFFFF;

[[noreturn]] void Fail(const std::string& What) { throw std::runtime_error(What); }

// The unsigned subtraction stays right when the tick count wraps to 0: from Start 0xFFFFFFF0 to a
// count of 0x10 it gives 32 ms.
bool Elapsed(DWORD Start, DWORD Limit) { return GetTickCount() - Start > Limit; }

// Gives an empty string when the window has gone, since the buffer starts out empty.
std::string ClassOf(HWND Wnd) {
  char Name[256] = "";
  GetClassNameA(Wnd, Name, sizeof Name);
  return Name;
}

// Class #32770 is shared by ordinary dialogs, so the text static is what tells a message box from
// them. A main window that is a dialog with a control of this id would count as a box.
bool IsMessageBox(HWND Wnd) { return ClassOf(Wnd) == "#32770" && GetDlgItem(Wnd, BoxTextId) != nullptr; }

struct WindowSearch {
  DWORD Pid;
  std::vector<HWND> Found;
};

// Param points at the caller's WindowSearch on its stack, which works because EnumWindows returns
// only after the last callback. TRUE keeps the enumeration going.
BOOL CALLBACK CollectVisibleOf(HWND Wnd, LPARAM Param) {
  auto& S = *reinterpret_cast<WindowSearch*>(Param);
  DWORD Owner = 0;
  GetWindowThreadProcessId(Wnd, &Owner);
  if (Owner == S.Pid && IsWindowVisible(Wnd)) S.Found.push_back(Wnd);
  return TRUE;
}

BOOL CALLBACK CollectAll(HWND Wnd, LPARAM Param) {
  reinterpret_cast<std::vector<HWND>*>(Param)->push_back(Wnd);
  return TRUE;
}

// Top-level windows only, in the order EnumWindows gives them, normally from the top of the
// z-order down.
std::vector<HWND> VisibleWindowsOf(DWORD Pid) {
  WindowSearch S{Pid, {}};
  EnumWindows(CollectVisibleOf, reinterpret_cast<LPARAM>(&S));
  return S.Found;
}

HWND VisibleBoxOf(DWORD Pid) {
  for (HWND Wnd : VisibleWindowsOf(Pid))
    if (IsMessageBox(Wnd)) return Wnd;
  return nullptr;
}

// Four bytes per pixel, top row first, with no padding between rows. Equality takes in the size as
// well as the bytes, so icons of different sizes never match.
struct Pixels {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Bgra;
  bool operator==(const Pixels&) const = default;
};

// What the window shows on the screen now (what lies over it included).
Pixels Grab(HWND Wnd) {
  RECT R;
  if (!GetWindowRect(Wnd, &R)) Fail("no window to take a picture of");
  Pixels P;
  P.Width = R.right - R.left;
  P.Height = R.bottom - R.top;
  if (P.Width <= 0 || P.Height <= 0) Fail("the window has no size");
  // Widened before multiplying, so that the product is not computed in int.
  P.Bgra.resize(static_cast<std::size_t>(P.Width) * P.Height * 4);
  HDC Screen = GetDC(nullptr);
  HDC Memory = CreateCompatibleDC(Screen);
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = P.Width;
  Info.bmiHeader.biHeight = -P.Height;  // top row first
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HBITMAP Bitmap = CreateDIBSection(Memory, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  HGDIOBJ Old = SelectObject(Memory, Bitmap);
  const BOOL Copied = BitBlt(Memory, 0, 0, P.Width, P.Height, Screen, R.left, R.top, SRCCOPY);
  // GDI may still hold the blit in its batch; the flush makes it finish before the bitmap's memory
  // is read directly.
  GdiFlush();
  if (Copied && Bits) std::memcpy(P.Bgra.data(), Bits, P.Bgra.size());
  // The bitmap has to leave the device context before it can be deleted.
  SelectObject(Memory, Old);
  DeleteObject(Bitmap);
  DeleteDC(Memory);
  ReleaseDC(nullptr, Screen);
  // Raised only now, so that the GDI objects are released on this path too.
  if (!Copied) Fail("could not copy the screen");
  return P;
}

// Looks at direct children only. The mask cuts the style down to the static's type, so other style
// bits do not disturb the comparison.
HWND IconStaticOf(HWND Box) {
  for (HWND Child = GetWindow(Box, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT))
    if (ClassOf(Child) == "Static" && (GetWindowLongA(Child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      return Child;
  return nullptr;
}

// Another process's icon handle means nothing here, so a box's icon is told by its pixels:
// this process shows a box of its own with the system icon and keeps what that looks like.
Pixels ReferenceIcon(UINT IconFlag) {
  static std::mutex Lock;
  static std::map<UINT, Pixels> Known;
  // Held while the reference box is on screen, so a second caller waits and then finds the picture
  // in Known instead of showing another box.
  std::lock_guard<std::mutex> Guard(Lock);
  if (auto It = Known.find(IconFlag); It != Known.end()) return It->second;
  const std::string Caption = "icon reference " + std::to_string(IconFlag);
  // MessageBoxA blocks until it is answered, so it needs its own thread. Caption is captured by
  // reference and has to outlive the join below.
  std::thread Shower([&] { MessageBoxA(nullptr, "", Caption.c_str(), MB_OK | IconFlag); });
  HWND Box = nullptr;
  const DWORD Start = GetTickCount();
  while (!(Box = VisibleBoxOf(GetCurrentProcessId())) && !Elapsed(Start, Patience)) Sleep(Poll);
  Pixels P;
  if (Box) {
    // Into a corner and above everything, so that no box of the program under test hides it.
    SetWindowPos(Box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(200);  // let it paint
    if (HWND Icon = IconStaticOf(Box)) P = Grab(Icon);
    // Pressing OK lets MessageBoxA return, which ends the thread being joined.
    PostMessageA(Box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Box, IDOK)));
  }
  Shower.join();
  if (P.Bgra.empty()) Fail("could not show the reference box for the icon " + std::to_string(IconFlag));
  // Only a picture that was really taken is kept; after a failure the next call tries again.
  return Known[IconFlag] = P;
}

// No icon static gives None at once. Otherwise the icon is compared with both references until one
// matches, so Other, for example a warning icon, costs the full two seconds.
BoxIcon IconOf(HWND Box) {
  HWND Icon = IconStaticOf(Box);
  if (!Icon) return BoxIcon::None;
  const DWORD Start = GetTickCount();
  do {  // the box may still be painting
    const Pixels P = Grab(Icon);
    if (P == ReferenceIcon(MB_ICONERROR)) return BoxIcon::Error;
    if (P == ReferenceIcon(MB_ICONINFORMATION)) return BoxIcon::Information;
    Sleep(50);
  } while (!Elapsed(Start, 2000));
  return BoxIcon::Other;
}

Box ReadBox(HWND Wnd) {
  Box B;
  B.Wnd = Wnd;
  B.Owner = GetWindow(Wnd, GW_OWNER);
  B.Caption = TextOf(Wnd);
  B.Text = TextOf(GetDlgItem(Wnd, BoxTextId));
  // A button counts only if it exists and is visible; the ids are those a system message box can
  // use.
  for (int Id :
       {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDCLOSE, IDHELP, IDTRYAGAIN, IDCONTINUE})
    if (HWND Button = GetDlgItem(Wnd, Id); Button && IsWindowVisible(Button)) B.Buttons.insert(Id);
  B.Icon = IconOf(Wnd);
  return B;
}

// Keeps a failure message on one line. Backslashes already in the text are left alone, so the
// result is for reading and not for turning back.
std::string Escaped(const std::string& S) {
  std::string Out;
  for (char C : S) {
    if (C == '\r')
      Out += "\\r";
    else if (C == '\n')
      Out += "\\n";
    else
      Out += C;
  }
  return Out;
}

}  // namespace

std::string ProgramDir() {
  std::wstring Path(MAX_PATH * 8, L'\0');
  // The call returns the length without the terminator, so the resize cuts the buffer to the path
  // itself.
  Path.resize(GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size())));
  return Utf8(Path.substr(0, Path.find_last_of(L'\\') + 1));
}

std::string LongPath(const std::string& Path) {
  std::wstring Long(MAX_PATH * 8, L'\0');
  const DWORD Len = GetLongPathNameW(Wide(Path).c_str(), Long.data(), static_cast<DWORD>(Long.size()));
  // 0 means the path could not be resolved, for instance because it does not exist; a length at or
  // above the buffer size means it did not fit. Either way the caller gets its path back
  // unchanged.
  if (Len == 0 || Len >= Long.size()) return Path;
  Long.resize(Len);
  return Utf8(Long);
}

std::string Describe(const Box& B) {
  // Indexed by BoxIcon's value, so the order has to follow the enum: None is 0 and Other is 3.
  static const char* const Icons[] = {"no icon", "error icon", "information icon", "other icon"};
  std::string Buttons;
  // The set yields the ids in ascending order, so a box with OK and Cancel reads "buttons 1,2"
  // each time.
  for (int Id : B.Buttons) {
    if (!Buttons.empty()) Buttons += ',';
    Buttons += std::to_string(Id);
  }
  return "box \"" + Escaped(B.Caption) + "\": \"" + Escaped(B.Text) + "\" [buttons " + Buttons + "; " +
         Icons[static_cast<int>(B.Icon)] + "]";
}

// A null window reads as empty text, which lets ReadBox pass on the result of GetDlgItem
// unchecked. A window that does not answer fails the call instead of blocking it.
std::string TextOf(HWND Wnd) {
  if (!Wnd) return {};
  DWORD_PTR Length = 0;
  if (!SendMessageTimeoutW(Wnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &Length))
    Fail("the window does not answer WM_GETTEXTLENGTH");
  // One more than the length, because WM_GETTEXT counts the terminator in the buffer size but not
  // in what it returns.
  std::wstring Text(Length + 1, L'\0');
  DWORD_PTR Copied = 0;
  if (!SendMessageTimeoutW(Wnd, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data()),
                           SMTO_ABORTIFHUNG, 5000, &Copied))
    Fail("the window does not answer WM_GETTEXT");
  // The text can change between the two messages: a shorter one is cut to what was copied, a
  // longer one to the length asked for first.
  Text.resize(std::min<std::size_t>(Copied, Length));
  return Utf8(Text);
}

// Running out of time does not throw here; the caller compares the result and can report the text
// that was really there.
std::string TextSoon(HWND Wnd, const std::string& Expected) {
  const DWORD Start = GetTickCount();
  std::string Text = TextOf(Wnd);
  while (Text != Expected && !Elapsed(Start, 2000)) {
    Sleep(Poll);
    Text = TextOf(Wnd);
  }
  return Text;
}

std::vector<Control> ControlsOf(HWND Main) {
  std::vector<HWND> Children;
  // EnumChildWindows descends into children of children, so nested controls are in the list too.
  EnumChildWindows(Main, CollectAll, reinterpret_cast<LPARAM>(&Children));
  std::vector<Control> Controls;
  for (HWND Wnd : Children) {
    Control C;
    C.Wnd = Wnd;
    C.Class = ClassOf(Wnd);
    C.Text = TextOf(Wnd);
    C.Enabled = IsWindowEnabled(Wnd) != FALSE;
    C.Visible = IsWindowVisible(Wnd) != FALSE;
    // Window class names ignore case. Other classes are not asked and keep BST_UNCHECKED.
    if (lstrcmpiA(C.Class.c_str(), "Button") == 0) {
      DWORD_PTR Check = 0;
      SendMessageTimeoutA(Wnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &Check);
      C.Check = static_cast<int>(Check);
    }
    GetWindowRect(Wnd, &C.Screen);
    Controls.push_back(C);
  }
  return Controls;
}

Control FindControl(HWND Main, const std::string& Class, const std::string& Text) {
  return FindControl(ControlsOf(Main), Class, Text);
}

// The class matches without regard to case, the text exactly, including any & that marks an access
// key. Several matches fail just as none does, so a click never lands on an arbitrary one of them.
Control FindControl(const std::vector<Control>& Controls, const std::string& Class, const std::string& Text) {
  std::vector<Control> Found;
  for (const Control& C : Controls)
    if (lstrcmpiA(C.Class.c_str(), Class.c_str()) == 0 && C.Text == Text) Found.push_back(C);
  if (Found.size() != 1)
    Fail(std::to_string(Found.size()) + " controls of class " + Class + " with the text \"" + Text + "\"");
  return Found.front();
}

void SaveScreenshot(HWND Wnd, const std::string& PngPath) {
  const Pixels P = Grab(Wnd);
  std::vector<std::uint8_t> Rgb;
  Rgb.reserve(static_cast<std::size_t>(P.Width) * P.Height * 3);
  // Swaps blue and red and drops the fourth byte: 10 20 30 00 becomes 30 20 10.
  for (std::size_t I = 0; I < P.Bgra.size(); I += 4) {
    Rgb.push_back(P.Bgra[I + 2]);
    Rgb.push_back(P.Bgra[I + 1]);
    Rgb.push_back(P.Bgra[I]);
  }
  WritePng(PngPath, P.Width, P.Height, Rgb);
}

namespace {

// The full token's linked one, as a primary token that a process can be started with.
HANDLE LimitedToken() {
  HANDLE Own = nullptr, Primary = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &Own)) Fail("cannot open our token");
  TOKEN_LINKED_TOKEN Linked{};
  DWORD Size = 0;
  const bool Got = GetTokenInformation(Own, TokenLinkedToken, &Linked, sizeof Linked, &Size);
  CloseHandle(Own);
  if (!Got) Fail("our token has no linked token (error " + std::to_string(GetLastError()) + ")");
  // CreateProcessAsUserW needs a primary token, and the linked token usually comes as an
  // impersonation token, hence the copy.
  const bool Duplicated =
      DuplicateTokenEx(Linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &Primary);
  CloseHandle(Linked.LinkedToken);
  if (!Duplicated) Fail("cannot make a primary token of the linked token");
  // The caller owns this handle and closes it.
  return Primary;
}

// The command line of another process of our bitness, from its process parameters.
std::string CommandLineOf(HANDLE Process) {
  using TQuery = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
  const auto Query = reinterpret_cast<TQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION Basic{};
  PEB Peb{};
  RTL_USER_PROCESS_PARAMETERS Parameters{};
  // Follows the pointers step by step: basic information gives the PEB's address, the PEB gives
  // the parameters, and those give the string. The addresses are valid only in the other process,
  // so each step is a ReadProcessMemory. A failure on the way gives an empty string, which
  // WorkerWatch takes as not readable yet.
  if (!Query || Query(Process, ProcessBasicInformation, &Basic, sizeof Basic, nullptr) != 0 ||
      !ReadProcessMemory(Process, Basic.PebBaseAddress, &Peb, sizeof Peb, nullptr) ||
      !ReadProcessMemory(Process, Peb.ProcessParameters, &Parameters, sizeof Parameters, nullptr))
    return {};
  // Length counts bytes, not characters: 40 bytes make a string of 20.
  std::wstring Line(Parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  if (!ReadProcessMemory(Process, Parameters.CommandLine.Buffer, Line.data(), Parameters.CommandLine.Length, nullptr))
    return {};
  return Utf8(Line);
}

}  // namespace

int ElevationOf(HANDLE Process) {
  HANDLE Token = nullptr;
  if (!OpenProcessToken(Process, TOKEN_QUERY, &Token)) return 0;
  TOKEN_ELEVATION_TYPE Type{};
  DWORD Size = 0;
  const bool Got = GetTokenInformation(Token, TokenElevationType, &Type, sizeof Type, &Size);
  CloseHandle(Token);
  return Got ? static_cast<int>(Type) : 0;
}

std::vector<ProcessEntry> ChildrenOf(DWORD Parent) {
  std::vector<ProcessEntry> Found;
  const HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (Snapshot == INVALID_HANDLE_VALUE) Fail("cannot list the processes");
  PROCESSENTRY32W Entry{};
  // Process32FirstW fails unless the size is set beforehand.
  Entry.dwSize = sizeof Entry;
  for (BOOL More = Process32FirstW(Snapshot, &Entry); More; More = Process32NextW(Snapshot, &Entry)) {
    // The second test keeps out a process that is listed as its own parent.
    if (Entry.th32ParentProcessID != Parent || Entry.th32ProcessID == Parent) continue;
    ProcessEntry P{Entry.th32ProcessID, Utf8(Entry.szExeFile), {}};
    // A process that has ended or cannot be opened stays in the list, with an empty command line.
    if (const HANDLE H = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, P.Id)) {
      P.CommandLine = CommandLineOf(H);
      CloseHandle(H);
    }
    Found.push_back(P);
  }
  CloseHandle(Snapshot);
  return Found;
}

Process::Process(const std::string& Exe, const std::string& Params, const std::string& Cwd, Token T) {
  // The quotes keep a path with spaces together as the first argument. The string is not const
  // because CreateProcessW may write into the buffer it is given.
  std::wstring CommandLine = Wide("\"" + Exe + "\"" + (Params.empty() ? "" : " " + Params));
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Info{};
  const HANDLE Limited = T == Token::Limited ? LimitedToken() : nullptr;
  // Wine now and then refuses a start with ERROR_INTERNAL_ERROR (seen on the first start of a
  // test run, once) and takes the same start a moment later; Windows never does.
  for (int Try = 1;; ++Try) {
    const std::wstring Program = Wide(Exe), Folder = Wide(Cwd);
    const BOOL Started =
        Limited ? CreateProcessAsUserW(Limited, Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0,
                                       nullptr, Cwd.empty() ? nullptr : Folder.c_str(), &Startup, &Info)
                : CreateProcessW(Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 Cwd.empty() ? nullptr : Folder.c_str(), &Startup, &Info);
    if (Started) break;
    const DWORD Error = GetLastError();
    // Any other error fails at once. The internal error gets three starts in all, with half a
    // second between them.
    if (Error != ERROR_INTERNAL_ERROR || Try == 3) {
      if (Limited) CloseHandle(Limited);
      Fail("cannot start " + Exe + " (error " + std::to_string(Error) + ")");
    }
    Sleep(500);
  }
  if (Limited) CloseHandle(Limited);
  // The main thread's handle is not needed; the process handle stays with this object until the
  // destructor.
  CloseHandle(Info.hThread);
  Handle_ = Info.hProcess;
  Id_ = Info.dwProcessId;
}

Process::Process(DWORD Id) : Handle_(OpenProcess(PROCESS_ALL_ACCESS, FALSE, Id)), Id_(Id) {
  if (!Handle_) Fail("process " + std::to_string(Id) + " has gone");
}

// A manual-reset event stays set, so Release followed by the destructor's SetEvent does no harm.
// The driver's process id in the name keeps drivers running side by side apart. StopName_ is
// declared before Stop_ and so is ready when the event is created.
ClientMutex::ClientMutex()
    : StopName_("lngpack-client-stop-" + std::to_string(GetCurrentProcessId())),
      Stop_(CreateEventA(nullptr, TRUE, FALSE, StopName_.c_str())) {
  if (!Stop_) Fail("cannot create the event " + StopName_);
  Holder_ = std::make_unique<Process>(ProgramDir() + "mutex-holder.exe", StopName_ + " 30000", "");
  const DWORD Start = GetTickCount();
  HANDLE Seen = nullptr;
  while (!(Seen = OpenMutexA(SYNCHRONIZE, FALSE, "Larkpost")) && GetTickCount() - Start < 10000) Sleep(10);
  if (!Seen) {
    // The destructor does not run when a constructor throws, so the event is closed by hand.
    // Holder_ is already a complete member and ends its process itself.
    CloseHandle(Stop_);
    Fail("the mutex holder did not create the mutex");
  }
  // An open handle would keep the mutex in existence after the holder has ended.
  CloseHandle(Seen);
}

// Gives the holder up to ten seconds to end by itself; Holder_ is destroyed after this body, and
// ~Process then ends whatever still runs.
ClientMutex::~ClientMutex() {
  SetEvent(Stop_);
  if (Holder_ && Holder_->Running()) WaitForSingleObject(Holder_->Handle(), 10000);
  CloseHandle(Stop_);
}

DWORD ClientMutex::Release() {
  SetEvent(Stop_);
  return Holder_->WaitExit(10000);
}

Process::~Process() {
  Kill();
  CloseHandle(Handle_);
}

bool Process::Running() const { return WaitForSingleObject(Handle_, 0) == WAIT_TIMEOUT; }

DWORD Process::WaitExit(DWORD Limit) {
  // The wait comes first because a running process would report STILL_ACTIVE as its exit code. A
  // Limit of 0 suits a process known to have ended.
  if (WaitForSingleObject(Handle_, Limit) != WAIT_OBJECT_0) Fail("the process did not end in time");
  DWORD Code = 0;
  GetExitCodeProcess(Handle_, &Code);
  return Code;
}

void Process::Kill() {
  if (!Running()) return;
  TerminateProcess(Handle_, 255);
  // TerminateProcess only starts the ending, so this waits until the process is really gone.
  WaitForSingleObject(Handle_, 5000);
}

std::string Installer::Screen() const {
  std::string S;
  for (HWND Wnd : VisibleWindowsOf(Id_)) {
    S += S.empty() ? "" : "; ";
    if (IsMessageBox(Wnd))
      S += "box \"" + Escaped(TextOf(Wnd)) + "\": \"" + Escaped(TextOf(GetDlgItem(Wnd, BoxTextId))) + "\"";
    else
      S += "window " + ClassOf(Wnd) + " \"" + Escaped(TextOf(Wnd)) + "\"";
  }
  if (!Running()) S += S.empty() ? "process ended" : "; process ended";
  return S.empty() ? "nothing visible" : S;
}

// One look goes through all visible windows, so a message box fails the wait even when the main
// window is there as well. With several other windows the last one enumerated is taken and
// remembered in Main_.
HWND Installer::MainWindow() {
  const DWORD Start = GetTickCount();
  for (;;) {
    HWND Main = nullptr;
    for (HWND Wnd : VisibleWindowsOf(Id_)) {
      if (IsMessageBox(Wnd)) Fail("waiting for the main window, but on screen: " + Describe(ReadBox(Wnd)));
      Main = Wnd;
    }
    if (Main) return Main_ = Main;
    if (!Running())
      Fail("the program ended without showing its window (exit code " + std::to_string(WaitExit(0)) + ")");
    if (Elapsed(Start, Patience)) Fail("no main window in time; on screen: " + Screen());
    Sleep(Poll);
  }
}

Box Installer::NextBox() {
  const DWORD Start = GetTickCount();
  for (;;) {
    if (HWND Wnd = VisibleBoxOf(Id_)) {
      // Gives the program time to finish setting up the box before its parts are read.
      WaitForInputIdle(Handle_, 2000);
      return ReadBox(Wnd);
    }
    if (!Running()) Fail("waiting for a message box, but the program ended");
    if (Elapsed(Start, Patience)) Fail("no message box in time; on screen: " + Screen());
    Sleep(Poll);
  }
}

void Installer::Answer(const Box& B, int Id) {
  HWND Button = GetDlgItem(B.Wnd, Id);
  if (!Button) Fail("no button " + std::to_string(Id) + " on the " + Describe(B));
  // The same message the button would send its parent. It is posted, so a handler that opens the
  // next box does not hold up the driver.
  PostMessageA(B.Wnd, WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(Button));
  const DWORD Start = GetTickCount();
  // A box that is merely hidden counts as gone too.
  while (IsWindow(B.Wnd) && IsWindowVisible(B.Wnd)) {
    if (Elapsed(Start, Patience)) Fail("the box stays after its button was clicked: " + Describe(B));
    Sleep(Poll);
  }
}

DWORD Installer::Exit() { return AwaitEnd(false); }

DWORD Installer::ExitUnseen() { return AwaitEnd(true); }

// Windows are looked at before the process on each round, so a box on screen is reported and not
// waited out until the time limit.
DWORD Installer::AwaitEnd(bool Unseen) {
  const DWORD Start = GetTickCount();
  for (;;) {
    // Not described: a window on its way out may no longer answer.
    if (Unseen && !VisibleWindowsOf(Id_).empty()) Fail("waiting for the end, but a window showed");
    if (HWND Wnd = VisibleBoxOf(Id_)) Fail("waiting for the end, but on screen: " + Describe(ReadBox(Wnd)));
    // The wait doubles as the pause between looks, 1 ms or Poll, and returns as soon as the
    // process ends. WaitExit(0) then just fetches the code.
    if (WaitForSingleObject(Handle_, Unseen ? 1 : Poll) == WAIT_OBJECT_0) return WaitExit(0);
    if (Elapsed(Start, Patience)) Fail("the program did not end in time; on screen: " + Screen());
  }
}

void Installer::Click(const std::string& Caption) {
  if (!Main_) MainWindow();
  // Controls are read afresh for each click, so the caption and state are the current ones.
  const Control C = FindControl(Main_, "Button", Caption);
  if (!C.Enabled || !C.Visible) Fail("the button \"" + Caption + "\" cannot be clicked");
  // What the button itself sends its parent when it is clicked. Posted: the handler may run a
  // whole modal sequence before it returns.
  PostMessageA(GetParent(C.Wnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(C.Wnd), BN_CLICKED),
               reinterpret_cast<LPARAM>(C.Wnd));
}

void Installer::Toggle(const std::string& Caption) {
  if (!Main_) MainWindow();
  const Control C = FindControl(Main_, "Button", Caption);
  if (!C.Enabled || !C.Visible) Fail("the check box \"" + Caption + "\" cannot be clicked");
  DWORD_PTR Ignored = 0;
  // Sent, not posted, so the click has normally been handled before the state is read again. That
  // state is compared with C.Check, taken before the click: 0 then 1 passes, 0 then 0 fails.
  SendMessageTimeoutA(C.Wnd, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &Ignored);
  DWORD_PTR Check = 0;
  SendMessageTimeoutA(C.Wnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &Check);
  if (static_cast<int>(Check) == C.Check) Fail("the check box \"" + Caption + "\" did not change");
}

void Installer::CloseBox() {
  if (!Main_) MainWindow();
  // Takes the same route as a click on the close box, through WM_SYSCOMMAND, and does not wait for
  // the outcome.
  PostMessageA(Main_, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Installer::Key(UINT VirtualKey) {
  if (!Main_) MainWindow();
  GUITHREADINFO Info{};
  Info.cbSize = sizeof Info;
  // The focus belongs to the other program's thread, where GetFocus would not see it.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(Main_, nullptr), &Info) || !Info.hwndFocus)
    Fail("no window of the program has the keyboard focus");
  const UINT Scan = MapVirtualKeyA(VirtualKey, MAPVK_VK_TO_VSC);
  // The low word is the repeat count and the scan code starts at bit 16; a release also sets bits
  // 30 and 31. For Enter, with scan code 0x1C, that gives 0x001C0001 and 0xC01C0001.
  PostMessageA(Info.hwndFocus, WM_KEYDOWN, VirtualKey, 1 | (Scan << 16));
  PostMessageA(Info.hwndFocus, WM_KEYUP, VirtualKey, 1 | (Scan << 16) | 0xC0000000u);
}

bool Installer::ShowsBox() const { return VisibleBoxOf(Id_) != nullptr; }

void Installer::Settle() {
  WaitForInputIdle(Handle_, 2000);
  Sleep(100);
}

std::vector<ProcessEntry> WorkerWatch::Seen() {
  // The copy is made under the lock, so the caller can go through it while the watch adds more.
  std::lock_guard<std::mutex> Guard(Lock_);
  return Seen_;
}

ProcessEntry WorkerWatch::First() {
  // 1500 rounds of 10 ms make up the 15 seconds. The lock is dropped before each sleep, or Watch
  // could not add anything.
  for (int I = 0; I < 1500; ++I) {
    {
      std::lock_guard<std::mutex> Guard(Lock_);
      // Seen_ and Held_ run in parallel, so index 0 is the same process in both. Once it has ended
      // its command line can no longer be read, so the entry is returned as it is.
      if (!Seen_.empty() && (!Seen_[0].CommandLine.empty() || WaitForSingleObject(Held_[0], 0) == WAIT_OBJECT_0))
        return Seen_[0];
    }
    Sleep(10);
  }
  throw std::runtime_error("no worker was started");
}

// Runs on Thread_ until the destructor sets Stop_. Thread_ is the last field declared, so the
// others are built before this starts.
void WorkerWatch::Watch() {
  while (!Stop_) {
    for (const ProcessEntry& P : ChildrenOf(Parent_)) {
      if (lstrcmpiA(P.Exe.c_str(), "LngPack.exe") != 0) continue;
      // Checked on each look, before known workers are skipped, so a window that shows late is
      // noticed as well.
      if (!VisibleWindowsOf(P.Id).empty()) WindowShown_ = true;
      std::lock_guard<std::mutex> Guard(Lock_);
      // A process just made may not have its command line in place yet: read again later.
      const auto Known = std::find_if(Seen_.begin(), Seen_.end(), [&](const ProcessEntry& E) { return E.Id == P.Id; });
      if (Known != Seen_.end()) {
        if (Known->CommandLine.empty()) Known->CommandLine = P.CommandLine;
        continue;
      }
      Seen_.push_back(P);
      // Held, the process keeps its id and its exit code after its end.
      Held_.push_back(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, P.Id));
      // Runs with Lock_ held, so OnFirst_ must not call Seen or First, which would wait for the
      // same lock. Seen_ never shrinks, so this happens at most once.
      if (Seen_.size() == 1 && OnFirst_) OnFirst_();
    }
    Sleep(2);
  }
}
