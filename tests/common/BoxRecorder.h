#pragma once
// Answers every message box of the program with OK and keeps what it would have shown.
#include <string>
#include <vector>

#include "platform/MessageBox.h"

struct ShownBox {
  HWND Owner;
  std::string Text;
  std::string Caption;
  UINT Flags;
};

class BoxRecorder {
public:
  BoxRecorder() {
    Previous = SetMessageBoxResponder(
        [this](HWND Owner, const std::string& Text, const std::string& Caption, UINT Flags) {
          Boxes.push_back({Owner, Text, Caption, Flags});
          return IDOK;
        });
  }
  ~BoxRecorder() { SetMessageBoxResponder(Previous); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  // The texts shown since the last call, each checked to be the archive's error box.
  std::vector<std::string> TakeErrors(bool& AllErrorBoxes) {
    std::vector<std::string> Texts;
    AllErrorBoxes = true;
    for (const ShownBox& B : Boxes) {
      Texts.push_back(B.Text);
      if (B.Owner != nullptr || B.Caption != "Error" || B.Flags != (MB_OK | MB_ICONERROR))
        AllErrorBoxes = false;
    }
    Boxes.clear();
    return Texts;
  }
  std::vector<std::string> TakeErrors() {
    bool Ignored;
    return TakeErrors(Ignored);
  }

  std::vector<ShownBox> Boxes;

private:
  MessageBoxFn Previous;
};
