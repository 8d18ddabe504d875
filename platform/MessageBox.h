#pragma once
// The one road of every message box of the program. A test may put a responder in its
// place that records what would be shown and answers for the user.
#include <windows.h>

#include <functional>
#include <string>

using MessageBoxFn =
    std::function<int(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags)>;

// MessageBoxW with the UTF-8 texts, or the responder when one is set.
int ShowMessageBox(HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags);
// Sets the responder (an empty function restores the system's box); returns the previous one.
MessageBoxFn SetMessageBoxResponder(MessageBoxFn Responder);

// The captions of the boxes by their kind: these English ones until the program sets those of the
// language it speaks (texts that outlive every box).
inline constexpr char InformationCaption[] = "Information";
inline constexpr char ErrorCaption[] = "Error";
void SetBoxCaptions(const char* Information, const char* Error);
const char* BoxCaption(bool Error);

// The program's error box: no owner window, so the main window stays enabled, the error
// caption, one OK button and the error icon. Error, the system's code behind the message, is not
// shown: the box says what it always said. It is there so that the box can be a catalogue's
// reporter.
void ShowError(const std::string& Message, DWORD Error = 0);
