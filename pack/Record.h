#pragma once
// The record of what this program's runs put into the client's folder, so that an uninstall can
// give the folder back as the pack found it. Portable C++: written and read here alone, one
// function each, and fuzzed as the pack's other readers are.
//
// It lives in the client's folder, in a folder of this program's own (RecordFolder), beside the
// uninstaller and the previous versions of the files that the runs replaced: the same rights as
// the files it describes, so that whoever may not write those files cannot steer an uninstall
// either.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Below the client's folder, with its trailing backslash.
inline constexpr char RecordFolder[] = "LngPack\\";
// In RecordFolder: the record itself, and the uninstaller (this program without any pack).
inline constexpr char RecordFileName[] = "LngPack.rec";
inline constexpr char UninstallerFileName[] = "LngPack.exe";

// One file that a run put in place.
struct TRecordedFile {
  std::string Path;  // relative to the client's folder, as the component table names it: "Larkpost.LNG", "Speller\\sscege.tlx"
  int64_t Size = 0;
  uint32_t Crc = 0;  // CRC-32 of its bytes (pack/Crc32.h)
  // The file of that name that the first run to write it replaced, moved into RecordFolder under
  // this plain file name; empty where there was none. A later run that writes the file again keeps
  // this one: the uninstall gives back what stood before the pack ever came.
  std::string Kept;
  // While a run writes the file anew over what an earlier run put there: the size and CRC-32 it
  // held before, which it still holds where the run was killed before its move; -1 for none. A
  // finished run leaves none. The file is the runs' own if it holds either.
  int64_t FormerSize = -1;
  uint32_t FormerCrc = 0;
  // The file's stamp (its last write and change times, as FILETIME values) once the run had put
  // it in place; 0 for none. A file that still has it has not been written since, and need not be
  // read whole to be known as the runs' own; any other is read and summed.
  int64_t Written = 0;
  int64_t Changed = 0;

  bool operator==(const TRecordedFile&) const = default;
};

struct TRecord {
  bool Machine = false;                 // the Uninstall entry is HKLM's (a machine-wide deployment), else HKCU's
  std::vector<std::string> Components;  // keys of the component table's rows installed, in install order, each once
  std::vector<std::string> Folders;     // folders the runs made, relative, with their trailing backslash ("Speller\\")
  std::vector<TRecordedFile> Files;     // each path once

  bool operator==(const TRecord&) const = default;
};

// The name in RecordFolder under which the previous file at Path (a component table's file) is
// kept: one name per path, so that no two kept files can meet and a record cannot name any other
// file of the folder.
std::string KeptFileName(std::string_view Path);

// The record as its file holds it.
std::string FormatRecord(const TRecord& Record);
// The record that Bytes hold; none for anything damaged or hostile, which is refused whole: a path
// that is not one of the component table's files, a kept name that is not KeptFileName's, a
// component that is not a row's key, a repeat, a line cut short.
std::optional<TRecord> ParseRecord(std::string_view Bytes);
