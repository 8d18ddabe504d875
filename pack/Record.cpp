#include "pack/Record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pack/Components.h"

// The file, one line each, every line ending in LF, fields apart by one blank (no field holds a
// blank: the paths are the component table's, the rest are numbers and keys):
//
//   LngPack record 1
//   machine 0|1
//   component KEY                          each installed row, in install order
//   folder SUBDIR\                         each folder the runs made
//   file PATH SIZE CRC KEPT [SIZE CRC]     CRC as 8 lowercase hex digits, KEPT "-" for none;
//                                          the last two the former ones, where there are
//   stamp PATH WRITTEN CHANGED             a file's stamp, where it has one, in decimal
//   end
//
// Exactly one form is read for each record, the one written here: anything else, a line cut short
// by a power cut included (no "end"), is damage. The kinds of line may come in any order, each
// list keeps its own.

namespace {

constexpr std::string_view Header = "LngPack record 1";
constexpr std::string_view NoKept = "-";
constexpr std::string_view KeptEnding = ".kept";
constexpr char HexDigits[] = "0123456789abcdef";

bool IsTablePath(std::string_view Path) {
  for (const TComponentDef& Row : ComponentTable)
    for (int M = 0; M < Row.Count; ++M) {
      const std::string_view Dir = Row.SubDir, Name = Row.Members[M];
      if (Path.size() == Dir.size() + Name.size() && Path.starts_with(Dir) && Path.ends_with(Name)) return true;
    }
  return false;
}

bool IsTableFolder(std::string_view Folder) {
  return !Folder.empty() && std::any_of(std::begin(ComponentTable), std::end(ComponentTable),
                                        [&](const TComponentDef& Row) { return Folder == Row.SubDir; });
}

std::vector<std::string_view> Fields(std::string_view Line) {
  std::vector<std::string_view> Out;
  for (size_t Begin = 0;;) {
    const size_t End = std::min(Line.find(' ', Begin), Line.size());
    Out.push_back(Line.substr(Begin, End - Begin));
    if (End == Line.size()) return Out;
    Begin = End + 1;
  }
}

// Decimal digits alone, no sign and no leading zero, within int64_t.
std::optional<int64_t> ParseSize(std::string_view Text) {
  if (Text.empty() || Text.size() > 19 || (Text.size() > 1 && Text[0] == '0')) return std::nullopt;
  uint64_t Value = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9') return std::nullopt;
    Value = Value * 10 + static_cast<uint64_t>(C - '0');
  }
  if (Value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(Value);
}

std::optional<uint32_t> ParseCrc(std::string_view Text) {
  if (Text.size() != 8) return std::nullopt;
  uint32_t Value = 0;
  for (const char C : Text) {
    const char* Digit = std::strchr(HexDigits, C);
    if (C == 0 || !Digit) return std::nullopt;
    Value = Value << 4 | static_cast<uint32_t>(Digit - HexDigits);
  }
  return Value;
}

template <typename T, typename Same>
bool Seen(const std::vector<T>& List, Same IsSame) {
  return std::any_of(List.begin(), List.end(), IsSame);
}

std::string Sums(int64_t Size, uint32_t Crc) {
  std::string Text = std::to_string(Size) + " 00000000";
  for (size_t At = Text.size(); Crc; Crc >>= 4) Text[--At] = HexDigits[Crc & 15];
  return Text;
}

}  // namespace

std::string KeptFileName(std::string_view Path) {
  const size_t Slash = Path.find_last_of('\\');
  return std::string(Path.substr(Slash == std::string_view::npos ? 0 : Slash + 1)) + std::string(KeptEnding);
}

std::string FormatRecord(const TRecord& Record) {
  std::string Text;
  (Text += Header) += '\n';
  (Text += "machine ") += Record.Machine ? "1\n" : "0\n";
  for (const std::string& Key : Record.Components) (Text += "component ") += Key + '\n';
  for (const std::string& Folder : Record.Folders) (Text += "folder ") += Folder + '\n';
  for (const TRecordedFile& File : Record.Files) {
    Text += "file " + File.Path + ' ' + Sums(File.Size, File.Crc) + ' ' +
            (File.Kept.empty() ? std::string(NoKept) : File.Kept);
    if (File.FormerSize >= 0) Text += ' ' + Sums(File.FormerSize, File.FormerCrc);
    Text += '\n';
  }
  for (const TRecordedFile& File : Record.Files)
    if (File.Written || File.Changed)
      Text += "stamp " + File.Path + ' ' + std::to_string(File.Written) + ' ' + std::to_string(File.Changed) + '\n';
  Text += "end\n";
  return Text;
}

std::optional<TRecord> ParseRecord(std::string_view Bytes) {
  TRecord Record;
  // Each stamp names a file that may come after it: they are matched once all are read.
  std::vector<TRecordedFile> Stamps;
  bool HaveMachine = false, HaveHeader = false, HaveEnd = false;
  while (!Bytes.empty()) {
    const size_t Break = Bytes.find('\n');
    if (Break == std::string_view::npos || HaveEnd) return std::nullopt;  // cut short, or past the end
    const std::string_view Line = Bytes.substr(0, Break);
    Bytes.remove_prefix(Break + 1);
    if (std::any_of(Line.begin(), Line.end(), [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7f; }))
      return std::nullopt;
    if (!HaveHeader) {
      if (Line != Header) return std::nullopt;
      HaveHeader = true;
      continue;
    }
    const std::vector<std::string_view> F = Fields(Line);
    const std::string_view Kind = F[0];
    if (Kind == "end" && F.size() == 1) {
      HaveEnd = true;
    } else if (Kind == "machine" && F.size() == 2 && !HaveMachine && (F[1] == "0" || F[1] == "1")) {
      HaveMachine = true;
      Record.Machine = F[1] == "1";
    } else if (Kind == "component" && F.size() == 2 && ComponentRow(F[1]) >= 0 &&
               !Seen(Record.Components, [&](const std::string& K) { return K == F[1]; })) {
      Record.Components.emplace_back(F[1]);
    } else if (Kind == "folder" && F.size() == 2 && IsTableFolder(F[1]) &&
               !Seen(Record.Folders, [&](const std::string& D) { return D == F[1]; })) {
      Record.Folders.emplace_back(F[1]);
    } else if (Kind == "file" && (F.size() == 5 || F.size() == 7) && IsTablePath(F[1]) &&
               !Seen(Record.Files, [&](const TRecordedFile& R) { return R.Path == F[1]; })) {
      const std::optional<int64_t> Size = ParseSize(F[2]), FormerSize = F.size() == 7 ? ParseSize(F[5]) : -1;
      const std::optional<uint32_t> Crc = ParseCrc(F[3]), FormerCrc = F.size() == 7 ? ParseCrc(F[6]) : 0u;
      if (!Size || !Crc || !FormerSize || !FormerCrc || (F[4] != NoKept && F[4] != KeptFileName(F[1])))
        return std::nullopt;
      Record.Files.push_back({std::string(F[1]), *Size, *Crc, F[4] == NoKept ? std::string() : std::string(F[4]),
                              *FormerSize, *FormerCrc});
    } else if (Kind == "stamp" && F.size() == 4 &&
               !Seen(Stamps, [&](const TRecordedFile& R) { return R.Path == F[1]; })) {
      const std::optional<int64_t> Written = ParseSize(F[2]), Changed = ParseSize(F[3]);
      if (!Written || !Changed) return std::nullopt;
      TRecordedFile& Stamp = Stamps.emplace_back();
      Stamp.Path = F[1];
      Stamp.Written = *Written;
      Stamp.Changed = *Changed;
    } else {
      return std::nullopt;
    }
  }
  if (!HaveEnd || !HaveMachine) return std::nullopt;
  for (const TRecordedFile& Stamp : Stamps) {
    const auto File = std::find_if(Record.Files.begin(), Record.Files.end(),
                                   [&](const TRecordedFile& R) { return R.Path == Stamp.Path; });
    if (File == Record.Files.end()) return std::nullopt;
    File->Written = Stamp.Written;
    File->Changed = Stamp.Changed;
  }
  return Record;
}
