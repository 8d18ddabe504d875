#include "platform/MessageBox.h"

#include <utility>

#include "platform/SysUtils.h"

static MessageBoxFn& Responder() {
  static MessageBoxFn Fn;
  return Fn;
}

int ShowMessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags) {
  if (Responder()) return Responder()(Owner, Text, Caption, Flags);
  return MessageBoxW(Owner, Widen(Text).c_str(), Widen(Caption).c_str(), Flags);
}

MessageBoxFn SetMessageBoxResponder(MessageBoxFn Fn) { return std::exchange(Responder(), std::move(Fn)); }

void ShowError(const std::string& Message, DWORD) { ShowMessageBox(nullptr, Message, "Error", MB_OK | MB_ICONERROR); }
