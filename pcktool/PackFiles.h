#pragma once
// Packs on disk and in streams: opening one for reading, building one from a list, copying
// members out. Every failure is a TToolError whose message names the file.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pcktool/File.h"
#include "pcktool/PackInfo.h"

// The bytes of one pack: Size bytes from Base on in File. File may be larger than the pack, or
// a copy of standard input.
struct TPackReader {
  std::string Shown;  // for messages: 'path' or standard input
  std::unique_ptr<TSpoolFile> Spool;
  std::unique_ptr<TFile> Own;
  TFile* File = nullptr;
  int64_t Base = 0, Size = 0;
  // A damaged bundle: what is wrong with it, as the finding damaged-bundle tells it; empty for
  // a pack, or a bundle whose pack passes the checksum it records.
  std::string Damage;

  // Up to Count bytes at the pack's Offset; fewer only where the pack ends.
  int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count);
};

// Every PACK argument is opened here, a bundle as the pack inside it: "-" is standard input,
// read where it stands (or copied first, where it is a pipe or a terminal); anything else a file.
TPackReader OpenPack(const std::string& Name);

// Reads only the headers, moving over the data.
TPackListing ListPackFile(TPackReader& Pack);

// Why a listing is of no pack at all (a file whose first bytes are no member header), or empty.
// An empty file is an empty pack.
std::string NotAPack(const TPackListing& Listing);

// A list file, split into lines by the installer's rules.
struct TListFile {
  std::string Shown;            // for LIST:LINE: messages: the name given, or standard input
  std::filesystem::path Path;   // empty for standard input
  std::vector<std::string> Lines;
  bool ByteOrderMark = false;   // a UTF-8 byte order mark stood at the start, and was skipped
};
TListFile ReadListFile(const std::string& Name);

// Where a pack goes.
struct TOutputTarget {
  std::string Shown;
  std::filesystem::path Path;  // empty: standard output
  bool Replace = false;        // a regular file, or none yet: a new file takes its place when complete
};
// "-": standard output. A FIFO, a device, anything but a regular file is written through in
// order; a symbolic link is followed and the file it names is replaced.
// A name of the reserved ending (pack/NewFileNames.h) is refused: the next run that writes beside
// it would take it for its own leftover.
TOutputTarget ResolveOutput(const std::string& Name);
// Throws when Path, a file to write, bears the reserved ending.
void RefuseReservedName(const std::filesystem::path& Path);

// The sources of a pack, checked before anything is written.
struct TBuildSource {
  std::filesystem::path Path;
  std::string Line;
  int LineNumber = 0;
  int64_t Size = 0;
};
struct TBuildPlan {
  std::vector<TBuildSource> Sources;
  std::vector<std::string> Errors;  // each bad line as LIST:LINE: ..., and what else stops the build
  TPackListing Listing;              // of the pack to be written, for the warnings of check
  int64_t Size = 0;
};
// Checks every line: each source must be a regular file that can be read and is not the output;
// the pack must stay below 2 GiB and must offer something to install.
TBuildPlan PlanBuild(const TListFile& List, const TOutputTarget& Output);

// What a long copy tells as it goes: each member as its data begins, and each piece of data.
struct TProgressSink {
  std::function<void(const std::string& Name)> Member;
  std::function<void(int64_t Bytes)> Bytes;
};
// Writes the pack that the installer's building mode writes for these sources, except that each
// is stored under the part of its path after the last /, \ or :. A failure leaves whatever stood
// at the output before.
void WritePack(const TBuildPlan& Plan, const TOutputTarget& Output, const TProgressSink& Progress);

// Copies the member at Index into a new file that will replace the file of its stored name in
// Dir, and returns that file, complete, for the caller to commit; or, where To is given, copies
// it to To and returns null. A name that is no plain file name is refused (it is not needed for
// To), and a member cut short leaves no file and writes nothing.
std::unique_ptr<TReplacement> ExtractMember(TPackReader& Pack, const TPackListing& Listing, int Index, const std::filesystem::path& Dir,
                   TFile* To, const TProgressSink& Progress);
