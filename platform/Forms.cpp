#include "platform/Forms.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

TApplication Application;

namespace {

constexpr wchar_t FormClassName[] = L"LngPackForm";
constexpr int FirstControlId = 100;  // clear of IDOK and IDCANCEL, which the dialog keys send

struct TKindInfo {
  const wchar_t* ClassName;
  DWORD Style;
  DWORD ExStyle;
  bool TabStop;
};

// Indexed by TControlKind. The group box is a control parent so that Tab walks into the
// check boxes it holds; BS_NOTIFY makes push buttons report focus, which moves the default look.
constexpr TKindInfo Kinds[] = {
    {L"Static", SS_LEFT, 0, false},
    {L"Edit", ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE, true},
    {L"Button", BS_AUTOCHECKBOX, 0, true},
    {L"Button", BS_GROUPBOX, WS_EX_CONTROLPARENT, false},
    {L"Button", BS_PUSHBUTTON | BS_NOTIFY, 0, true},
};

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// Once, by the thread of the windows. A flag rather than a static made by a call: that would
// bring the runtime's locking of statics.
bool FormClassRegistered = false;

void RegisterFormClass(WNDPROC Proc) {
  if (FormClassRegistered) return;
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof Class;
  Class.lpfnWndProc = Proc;
  Class.hInstance = Instance();
  Class.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
  Class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  Class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  Class.lpszClassName = FormClassName;
  if (!RegisterClassExW(&Class)) throw Exception(SysErrorMessage(GetLastError()));
  FormClassRegistered = true;
}

bool IsPushButton(HWND Wnd) {
  char Name[16];
  if (!GetClassNameA(Wnd, Name, sizeof Name) || lstrcmpiA(Name, "Button") != 0) return false;
  const LONG Type = GetWindowLongA(Wnd, GWL_STYLE) & BS_TYPEMASK;
  return Type == BS_PUSHBUTTON || Type == BS_DEFPUSHBUTTON;
}

// Windows and texts are wide, so that a path in any script shows and reads back whole.
std::string WindowText(HWND Wnd) {
  std::wstring Text(static_cast<size_t>(GetWindowTextLengthW(Wnd)) + 1, L'\0');
  Text.resize(static_cast<size_t>(GetWindowTextW(Wnd, Text.data(), static_cast<int>(Text.size()))));
  return Narrow(Text);
}

// The size of Caption drawn on one line in Font, its ampersand taken as the access key's mark.
RECT TextExtent(HFONT Font, const char* Caption) {
  HDC Dc = GetDC(nullptr);
  const HGDIOBJ Old = SelectObject(Dc, Font);
  RECT Text{};
  DrawTextW(Dc, Widen(Caption).c_str(), -1, &Text, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(Dc, Old);
  ReleaseDC(nullptr, Dc);
  return Text;
}

}  // namespace

std::string TControl::Caption() const { return WindowText(Handle_); }

void TControl::SetCaption(const std::string& Value) { SetWindowTextW(Handle_, Widen(Value).c_str()); }
bool TControl::Enabled() const { return IsWindowEnabled(Handle_) != FALSE; }
void TControl::SetEnabled(bool Value) { EnableWindow(Handle_, Value); }
void TControl::SetFocus() { ::SetFocus(Handle_); }

bool TCheckBox::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void TCheckBox::SetChecked(bool Value) {
  SendMessageA(Handle(), BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
}

TForm::~TForm() {
  if (Handle_) DestroyWindow(Handle_);
}

std::string TForm::Caption() const { return WindowText(Handle_); }

void TForm::SetCaption(const std::string& Value) { SetWindowTextW(Handle_, Widen(Value).c_str()); }
bool TForm::Visible() const { return Handle_ && IsWindowVisible(Handle_); }

void TForm::Show() {
  if (!Handle_) return;
  if (!Shown) {
    Shown = true;
    if (OnShow) RunEvent(OnShow, this);
    // A handler that has asked for the close (after an error box at start) keeps the window
    // hidden: shown now, it would flash until the close arrives.
    if (!Handle_ || ClosePosted) return;
    RECT R;
    GetWindowRect(Handle_, &R);
    const int Width = R.right - R.left, Height = R.bottom - R.top;
    SetWindowPos(Handle_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - Width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - Height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(Handle_, SW_SHOW);
}

void TForm::Hide() {
  if (Handle_) ShowWindow(Handle_, SW_HIDE);
}

void TForm::Close() {
  if (Handle_) DestroyWindow(Handle_);
}

void TForm::PostClose() {
  if (Handle_ && PostMessageA(Handle_, WM_CLOSE, 0, 0)) ClosePosted = true;
}

void TForm::LoadFont(const TFormDef& Def) {
  HDC Screen = GetDC(nullptr);
  Dpi = GetDeviceCaps(Screen, LOGPIXELSY);
  ReleaseDC(nullptr, Screen);
  Font.reset(CreateFontA(-Scale(Def.FontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, Def.FontName));
}

int TForm::NeededWidth(TControlKind Kind, const char* Caption) const {
  const RECT Text = TextExtent(Font.get(), Caption);
  // Beside the text, at 96 DPI: a check box's box and the gap to its text, the indents of a
  // group box's title, a push button's edges and focus frame, with a pixel to spare for each.
  constexpr int Beside[] = {0, 0, 20, 18, 12};  // indexed by TControlKind
  return (Text.right * 96 + Dpi - 1) / Dpi + Beside[Kind];
}

void TForm::CreateWindowFrom(const TFormDef& Def, std::span<const TControlDef> Layout) {
  RegisterFormClass(WndProc);
  OnShow = Def.OnShow;
  if (!Font) LoadFont(Def);

  // A dialog frame: fixed size, and a title bar with the close box only.
  constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  constexpr DWORD ExStyle = WS_EX_DLGMODALFRAME;
  RECT Frame{0, 0, Scale(Def.ClientWidth), Scale(Def.ClientHeight)};
  AdjustWindowRectEx(&Frame, Style, FALSE, ExStyle);
  if (!CreateWindowExW(ExStyle, FormClassName, Widen(Def.Caption).c_str(), Style, CW_USEDEFAULT, CW_USEDEFAULT,
                       Frame.right - Frame.left, Frame.bottom - Frame.top, nullptr, nullptr, Instance(),
                       this))
    throw Exception(SysErrorMessage(GetLastError()));
  try {
    CreateControls(Layout);
  } catch (...) {
    // The views are members of the derived form, which is gone before our destructor runs.
    DestroyWindow(Handle_);
    throw;
  }
}

void TForm::CreateControls(std::span<const TControlDef> Layout) {
  for (size_t I = 0; I < Layout.size(); ++I) {
    const TControlDef& Row = Layout[I];
    const TKindInfo& Kind = Kinds[Row.Kind];
    TControl& Control = *Row.Control;
    const HWND Parent = Row.Parent ? Row.Parent->Handle_ : Handle_;
    DWORD ControlStyle = WS_CHILD | WS_VISIBLE | Kind.Style;
    if (Kind.TabStop && Row.TabOrder >= 0) ControlStyle |= WS_TABSTOP;
    if (Row.Default) ControlStyle = (ControlStyle & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON;
    Control.Handle_ = CreateWindowExW(
        Kind.ExStyle, Kind.ClassName, Widen(Row.Caption).c_str(), ControlStyle, Scale(Row.Left), Scale(Row.Top),
        Scale(Row.Width), Scale(Row.Height), Parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(FirstControlId + I)), Instance(), nullptr);
    if (!Control.Handle_) throw Exception(SysErrorMessage(GetLastError()));
    Control.OnClick = Row.OnClick;
    Controls.push_back(&Control);
    SendMessageA(Control.Handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font.get()), FALSE);
    if (Row.Kind == ckCheckBox && Row.Checked) SendMessageA(Control.Handle_, BM_SETCHECK, BST_CHECKED, 0);
    if (Row.Default) DesignedDefault = Control.Handle_;
    if (Row.Kind == ckLabel) {
      // A label takes the size of its caption.
      const RECT Text = TextExtent(Font.get(), Row.Caption);
      SetWindowPos(Control.Handle_, nullptr, 0, 0, Text.right, Text.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  CurrentDefault = DesignedDefault;

  // Tab and the dialog keys walk the children in z-order: stack each parent's children in
  // their tab order; controls outside the tab order stay behind them.
  // A form has a few dozen controls and a few parents: each control is inserted after those of
  // its tab order and lower, so equal ones keep the layout's order, and the parents are looked
  // up in a list.
  std::vector<size_t> Order;
  for (size_t I = 0; I < Layout.size(); ++I)
    if (Layout[I].TabOrder >= 0)
      Order.insert(std::upper_bound(Order.begin(), Order.end(), Layout[I].TabOrder,
                                    [&](int TabOrder, size_t J) { return TabOrder < Layout[J].TabOrder; }),
                   I);
  std::vector<std::pair<HWND, HWND>> Last;  // parent -> the child stacked last
  for (size_t I : Order) {
    const HWND Wnd = Controls[I]->Handle_;
    const HWND Parent = GetParent(Wnd);
    auto It = std::find_if(Last.begin(), Last.end(), [&](const auto& P) { return P.first == Parent; });
    if (It == Last.end()) It = Last.insert(Last.end(), {Parent, nullptr});
    SetWindowPos(Wnd, It->second ? It->second : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    It->second = Wnd;
  }
}

LRESULT CALLBACK TForm::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TForm* Form;
  if (Msg == WM_NCCREATE) {
    Form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
    Form->Handle_ = Wnd;
    SetWindowLongPtrA(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Form));
  } else {
    Form = reinterpret_cast<TForm*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
  }
  try {
    if (Form) {
      LRESULT Result = 0;
      if (Form->HandleMessage(Msg, WParam, LParam, Result)) return Result;
      if (Msg == WM_NCDESTROY) Form->Detach();
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
  } catch (...) {
    Application.HandleException();
    return 0;
  }
}

bool TForm::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  switch (Msg) {
    case WM_COMMAND: OnCommand(WParam, reinterpret_cast<HWND>(LParam)); return true;
    case DM_GETDEFID: {
      // The dialog keys ask the window for its default button: the push button that has the
      // focus, else the designed one.
      const HWND Focus = GetFocus();
      const HWND Button = Focus && IsChild(Handle_, Focus) && IsPushButton(Focus) ? Focus : DesignedDefault;
      Result = Button ? MAKELRESULT(GetDlgCtrlID(Button), DC_HASDEFID) : 0;
      return true;
    }
    case WM_CLOSE:
      if (!Busy) Close();
      return true;
    case WM_ACTIVATE:
      // A plain window forgets its focused control when it loses activation; a dialog keeps it.
      if (LOWORD(WParam) == WA_INACTIVE) {
        const HWND Focus = GetFocus();
        if (Focus && IsChild(Handle_, Focus)) SavedFocus = Focus;
      } else {
        HWND Focus = SavedFocus;
        if (!Focus || !IsWindow(Focus) || !IsWindowEnabled(Focus) || !IsChild(Handle_, Focus))
          Focus = GetNextDlgTabItem(Handle_, nullptr, FALSE);
        ::SetFocus(Focus ? Focus : Handle_);
      }
      return true;
    default: return false;
  }
}

void TForm::OnCommand(WPARAM WParam, HWND Wnd) {
  // Escape arrives as IDCANCEL with no control; no control of ours answers to it.
  const auto Found = std::find_if(Controls.begin(), Controls.end(),
                                  [Wnd](const TControl* C) { return Wnd && C->Handle_ == Wnd; });
  if (Found == Controls.end()) return;
  TControl& Control = **Found;
  switch (HIWORD(WParam)) {
    case BN_SETFOCUS:
      if (IsPushButton(Wnd)) SetDefaultButton(Wnd);
      break;
    case BN_KILLFOCUS:
      if (IsPushButton(Wnd)) SetDefaultButton(DesignedDefault);
      break;
    case BN_CLICKED:
      if (Control.OnClick && !Busy) RunEvent(Control.OnClick, &Control);
      break;
  }
}

// The default look follows the focus between push buttons, as in a dialog.
void TForm::SetDefaultButton(HWND Button) {
  if (Button == CurrentDefault) return;
  const auto SetType = [](HWND Wnd, LONG Type) {
    if (!Wnd || !IsWindow(Wnd)) return;
    const LONG Style = GetWindowLongA(Wnd, GWL_STYLE) & 0xFFFF & ~BS_TYPEMASK;
    SendMessageA(Wnd, BM_SETSTYLE, static_cast<WPARAM>(Style | Type), TRUE);
  };
  SetType(CurrentDefault, BS_PUSHBUTTON);
  SetType(Button, BS_DEFPUSHBUTTON);
  CurrentDefault = Button;
}

void TForm::RunEvent(TNotifyEvent Event, TObject* Sender) {
  const bool WasBusy = std::exchange(Busy, true);
  try {
    (this->*Event)(Sender);
  } catch (...) {
    Busy = WasBusy;
    Application.HandleException();
  }
  Busy = WasBusy;
}

void TForm::Detach() {
  SetWindowLongPtrA(Handle_, GWLP_USERDATA, 0);
  Handle_ = nullptr;
  for (TControl* Control : Controls) Control->Handle_ = nullptr;
  SavedFocus = CurrentDefault = DesignedDefault = nullptr;
}

void TApplication::Initialize() {
  // Loaded here rather than imported: its start-up reaches for the display, which a run without
  // a window never needs. The manifest sends the name to the side-by-side store, and the entry
  // has kept the search to the system folder.
  using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const HMODULE Controls = LoadLibraryW(L"comctl32.dll");
  const auto Init = Controls ? reinterpret_cast<InitFn>(reinterpret_cast<void (*)()>(
                                   GetProcAddress(Controls, "InitCommonControlsEx")))
                             : nullptr;
  const INITCOMMONCONTROLSEX Classes{sizeof Classes, ICC_STANDARD_CLASSES};
  if (Init) Init(&Classes);
}

void TApplication::Run(TForm& Form) {
  MainForm = &Form;
  Form.Show();
  MSG Msg;
  while (Form.Handle()) {
    const BOOL Got = GetMessageW(&Msg, nullptr, 0, 0);
    if (Got == 0 || Got == -1) break;  // WM_QUIT, or a broken queue that would fail forever
    // Tab, Shift+Tab, Enter and the access keys, as in a dialog.
    if (!IsDialogMessageW(Form.Handle(), &Msg)) {
      TranslateMessage(&Msg);
      DispatchMessageW(&Msg);
    }
  }
  MainForm = nullptr;
}

void TApplication::HandleException() noexcept {
  try {
    try {
      throw;
    } catch (const EAbort&) {
    } catch (const std::exception& E) {
      MessageDlg(VisibleMainWindow(), E.what(), mtError, mbOK);
    } catch (...) {
      MessageDlg(VisibleMainWindow(), "Unknown exception", mtError, mbOK);
    }
  } catch (...) {
    // A failing report must not take the window procedure down with it.
  }
}

HWND TApplication::VisibleMainWindow() const {
  return MainForm && MainForm->Visible() ? MainForm->Handle() : nullptr;
}
