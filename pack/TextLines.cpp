/*
 * Cuts the text at each break and copies every line out of it.
 */
#include "pack/TextLines.h"

std::vector<std::string> SplitTextLines(std::string_view Text) {
  Text = Text.substr(0, Text.find('\0'));
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) End = Text.size();
    Lines.emplace_back(Text.substr(Start, End - Start));
    // With no break left, this passes the end and stops the loop.
    Start = End + 1;
    if (End < Text.size() && Text[End] == '\r' && Start < Text.size() && Text[Start] == '\n') ++Start;
  }
  return Lines;
}
