#include "pack/NewFileNames.h"

#include <algorithm>

namespace {

char Folded(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

bool EndsInNewFileEnding(std::string_view Name) {
  while (!Name.empty() && (Name.back() == '.' || Name.back() == ' ')) Name.remove_suffix(1);
  return Name.size() >= NewFileEnding.size() &&
         std::equal(NewFileEnding.begin(), NewFileEnding.end(), Name.end() - NewFileEnding.size(),
                    [](char A, char B) { return Folded(A) == Folded(B); });
}

}  // namespace

bool NamesNewFile(std::string_view Path) {
  // Every name, not only the last: a colon may follow the file's name with a stream's
  // ("NAME.~LngPack::$DATA" is that very file).
  for (size_t Begin = 0;;) {
    const size_t End = std::min(Path.find_first_of("/\\:", Begin), Path.size());
    if (EndsInNewFileEnding(Path.substr(Begin, End - Begin))) return true;
    if (End == Path.size()) return false;
    Begin = End + 1;
  }
}
