#include "platform/MessageBox.h"

#include <utility>

#include "platform/SysUtils.h"

namespace {
const char* Captions[] = {InformationCaption, ErrorCaption};
// At namespace scope: a function's static would bring the runtime's locking of statics.
MessageBoxFn Responder;
}  // namespace

void SetBoxCaptions(const char* Information, const char* Error) {
  Captions[0] = Information;
  Captions[1] = Error;
}

const char* BoxCaption(bool Error) { return Captions[Error ? 1 : 0]; }

int ShowMessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags) {
  if (Responder) return Responder(Owner, Text, Caption, Flags);
  return MessageBoxW(Owner, Widen(Text).c_str(), Widen(Caption).c_str(), Flags);
}

MessageBoxFn SetMessageBoxResponder(MessageBoxFn Fn) { return std::exchange(Responder, std::move(Fn)); }

void ShowError(const std::string& Message, DWORD) { ShowMessageBox(nullptr, Message, BoxCaption(true), MB_OK | MB_ICONERROR); }
