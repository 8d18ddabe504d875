/*
 * Translates the dialog's kind and buttons into Win32 message box flags, then hands
 * ShowMessageBox's answer back to the caller.
 */
#include "platform/Dialogs.h"

#include "platform/MessageBox.h"

int MessageDlg(HWND Owner, const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  UINT Flags = (DlgType == mtError ? MB_ICONERROR : MB_ICONINFORMATION) |
               (Buttons == mbOKCancel ? MB_OKCANCEL : MB_OK) | MB_DEFBUTTON1;
  if (!Owner) Flags |= MB_TASKMODAL;
  return ShowMessageBox(Owner, Msg, BoxCaption(DlgType == mtError), Flags);
}
