// The list file's line rules over arbitrary bytes, against a model that reads one byte at a
// time; and the lines, written back with any kind of break, read back the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzRequire.h"
#include "pack/TextLines.h"

namespace {

std::vector<std::string> ModelLines(std::string_view Text) {
  std::vector<std::string> Lines;
  std::string Line;
  bool Open = false;  // bytes seen since the last break
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '\0') break;
    if (C == '\r' || C == '\n') {
      Lines.push_back(Line);
      Line.clear();
      Open = false;
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
    } else {
      Line += C;
      Open = true;
    }
  }
  if (Open) Lines.push_back(Line);
  return Lines;
}

std::string Joined(const std::vector<std::string>& Lines, std::string_view Break) {
  std::string Text;
  for (const std::string& Line : Lines) (Text += Line) += Break;
  return Text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  const std::vector<std::string> Lines = SplitTextLines(Text);
  FUZZ_REQUIRE(Lines == ModelLines(Text));
  for (const std::string& Line : Lines)
    FUZZ_REQUIRE(Line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);

  // Joined back with LF after each line: the text up to its first byte 0, every break an LF,
  // and an LF added where the text's last line had none.
  std::string Normal;
  const std::string_view Kept = Text.substr(0, Text.find('\0'));
  for (size_t I = 0; I < Kept.size(); ++I) {
    if (Kept[I] == '\r' && I + 1 < Kept.size() && Kept[I + 1] == '\n') continue;
    Normal += Kept[I] == '\r' ? '\n' : Kept[I];
  }
  if (!Normal.empty() && Normal.back() != '\n') Normal += '\n';
  FUZZ_REQUIRE(Joined(Lines, "\n") == Normal);

  for (std::string_view Break : {"\r\n", "\n", "\r"})
    FUZZ_REQUIRE(SplitTextLines(Joined(Lines, Break)) == Lines);
  // Whatever follows a byte 0 is ignored.
  FUZZ_REQUIRE(SplitTextLines(std::string(Text) + '\0' + "tail\r\nmore") == Lines);
  return 0;
}
