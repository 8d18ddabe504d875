#pragma once
// The window layer: an application object with its message loop, a dialog-framed form over a
// real top-level window, and non-owning views of the standard controls the form creates from
// a layout table.
#include <windows.h>

#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/StringList.h"

class TForm;
using TNotifyEvent = void (TForm::*)(TObject* Sender);

// A view of one control the form owns; empty (no handle) before the form creates it and after
// the window is destroyed.
class TControl : public TObject {
public:
  HWND Handle() const { return Handle_; }
  std::string Caption() const;
  void SetCaption(const std::string& Value);
  bool Enabled() const;
  void SetEnabled(bool Value);
  void SetFocus();

private:
  friend class TForm;
  HWND Handle_ = nullptr;
  TNotifyEvent OnClick = nullptr;
};

class TLabel : public TControl {};
class TGroupBox : public TControl {};
class TButton : public TControl {};

class TEdit : public TControl {
public:
  std::string Text() const { return Caption(); }
  void SetText(const std::string& Value) { SetCaption(Value); }
};

class TCheckBox : public TControl {
public:
  bool Checked() const;
  void SetChecked(bool Value);
};

enum TControlKind { ckLabel, ckEdit, ckCheckBox, ckGroupBox, ckButton };

// One row of a form's layout. Positions and sizes are pixels at 96 DPI, relative to the parent.
struct TControlDef {
  TControl* Control;  // the view the row fills, a member of the form
  TControl* Parent;   // null: the form itself; else a row before this one
  TControlKind Kind;
  int Left, Top, Width, Height;
  const char* Caption;
  int TabOrder;  // among the parent's children; -1: not in the tab order
  bool Checked;  // check boxes: the state as designed
  bool Default;  // push buttons: Enter activates it unless another push button has the focus
  TNotifyEvent OnClick;
};

// The window itself; sizes at 96 DPI.
struct TFormDef {
  const char* Caption;
  int ClientWidth, ClientHeight;
  const char* FontName;
  int FontHeight;       // character height in pixels
  TNotifyEvent OnShow;  // runs once, during the first showing, before the window is visible
};

// A top-level window with a dialog frame. Closing it destroys the window; the object stays.
class TForm : public TObject {
public:
  TForm() = default;
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  HWND Handle() const { return Handle_; }
  std::string Caption() const;
  void SetCaption(const std::string& Value);
  bool Visible() const;

  // The first showing runs OnShow before the window is visible, then centres it on the screen.
  void Show();
  void Hide();
  // Destroys the window at once.
  void Close();
  // Requests the close through the message loop (WM_CLOSE), after the running handler returns.
  void PostClose();

protected:
  // Takes Form's font at the system's DPI, for NeededWidth and then for the controls.
  void LoadFont(const TFormDef& Form);
  // The width, in pixels at 96 DPI rounded up, that a control of Kind needs to show Caption
  // whole on one line in that font: the text, and what the control draws beside it.
  int NeededWidth(TControlKind Kind, const char* Caption) const;
  // Creates the hidden window and its controls, in the font loaded (Form's, when none is yet).
  // Throws Exception when the system refuses.
  void CreateWindowFrom(const TFormDef& Form, std::span<const TControlDef> Layout);

private:
  static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  // True when the form handled the message and Result holds its answer.
  bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);
  void CreateControls(std::span<const TControlDef> Layout);
  int Scale(int Pixels) const { return MulDiv(Pixels, Dpi, 96); }  // from 96 DPI to the system's
  void RunEvent(TNotifyEvent Event, TObject* Sender);
  void OnCommand(WPARAM WParam, HWND Control);
  void SetDefaultButton(HWND Button);
  void Detach();

  struct FontDeleter {
    void operator()(HFONT Font) const { DeleteObject(Font); }
  };

  HWND Handle_ = nullptr;
  TNotifyEvent OnShow = nullptr;
  bool ClosePosted = false;  // PostClose has asked for the close
  int Dpi = 96;
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> Font;
  std::vector<TControl*> Controls;
  HWND DesignedDefault = nullptr;  // the Default row's button
  HWND CurrentDefault = nullptr;   // the designed one, or the push button that has the focus
  HWND SavedFocus = nullptr;       // restored when the window is activated again
  bool Shown = false;
  // Set while one of the form's event handlers runs: a click or a close arriving then, from
  // the loop of a box the handler shows, is ignored, so no handler starts inside another and
  // the window is never destroyed under one.
  bool Busy = false;
};

class TApplication {
public:
  // Loads the common controls and registers the form's window class.
  void Initialize();
  // Shows Form and runs the message loop until its window is destroyed.
  void Run(TForm& Form);
  // Call from inside a catch handler: shows the exception's message in an error box, except
  // for EAbort, which stays silent. Lets nothing out.
  void HandleException() noexcept;
  // The main form's window while it is visible, else null: the owner of the program's message
  // dialogs, which then hold the whole application.
  HWND VisibleMainWindow() const;

private:
  TForm* MainForm = nullptr;
};

extern TApplication Application;
