#pragma once
// The modal message dialog: a text, a kind and a set of buttons; answers which button closed it.
#include <windows.h>

#include <string>

enum TMsgDlgType { mtInformation, mtError };  // BoxCaption's two, with their icons
enum TMsgDlgButtons { mbOK, mbOKCancel };     // OK is the default; Escape and the close box answer Cancel

constexpr int mrOk = IDOK;
constexpr int mrCancel = IDCANCEL;

// Modal to the whole application: owned by Owner, the caller's visible main window, or, with
// none (the main window hidden or gone), task-modal, so that it holds all the same.
int MessageDlg(HWND Owner, const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
