#pragma once
// The pack catalogue: reads a pack's member headers, copies members out, writes packs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "fileio/HeldFile.h"
#include "pack/PackFormat.h"
#include "platform/Background.h"
#include "platform/Files.h"
#include "platform/StringList.h"

class TNewFile;

// One listed member of an opened pack.
class TZeroFile : public TObject {
public:
  std::string Name;  // as stored in the header, letter case unchanged
  int32_t DataOffset = 0;
  int32_t DataSize = 0;
  uint32_t Reserved = 0;
};

// Where a catalogue reports its failures, one message each, with the Windows error code behind it
// (which the message itself does not always name): its owner decides how they are shown.
using TZeroReporter = std::function<void(const std::string& Message, uint32_t Error)>;
// The reporter that calls the function Show. A lambda rather than the function's address: a
// std::function that holds a pointer to a function keeps its type's information, and with it
// the runtime's classes for pointer and function types, 2-3 KB of the exe.
template <auto Show>
TZeroReporter ReporterOf() {
  return [](const std::string& Message, uint32_t Error) { Show(Message, Error); };
}

class TZeroArchive {
public:
  explicit TZeroArchive(TZeroReporter Report);
  // Waits for a member that ExtractQueued left going; its failure is no longer reported.
  virtual ~TZeroArchive();
  TZeroArchive(const TZeroArchive&) = delete;
  TZeroArchive& operator=(const TZeroArchive&) = delete;

  // Each operation reports its own failures through Report and lets no exception out but what
  // Report itself raises. The pack's path, DestDir and the messages are UTF-8, as every path;
  // member names and the paths given to Add are bytes in the system code page, as packs and
  // list files hold them.
  // Base and Size: the pack is those bytes of the file (a bundle's); Size -1 reads the whole file.
  // Entries' DataOffset is a position in the file either way.
  // The file is held from here on (see THeldFile): the catalogue and every member are read through
  // the one handle, so that what is extracted is the very file that was listed (and, in a bundle,
  // checked), whatever is put at its name meanwhile. A file that cannot be held so, as one that
  // another program has open for writing, is one that cannot be opened.
  void Open(const std::string& FileName, int64_t Base = 0, int64_t Size = -1);
  // The same for a file held already, which the catalogue takes over.
  void Open(THeldFile File, int64_t Base = 0, int64_t Size = -1);
  // Lets the pack go, so that it may be removed; nothing can be extracted after it.
  void Close() { Pack.Close(); }
  // The file Open held, known after Close too.
  const THeldFile& PackFile() const { return Pack; }
  bool Extract(const std::string& Name, const std::string& DestDir);  // true: the member is in place
  // Extract, but the member's flush to the disk and its move into place go on while the caller
  // writes the next one: the next ExtractQueued, Extract or Settle waits for them and reports
  // their failure before anything of its own, so that the reports come in member order. False:
  // this member did not go in, or the one that was left going. A member of the same name as that
  // one waits for it first.
  bool ExtractQueued(const std::string& Name, const std::string& DestDir);
  // Waits for the member that ExtractQueued left going and reports its failure. False: it did
  // not go in.
  bool Settle();
  // True when the file DestDir + Name holds exactly the member's bytes, read through the held
  // pack, and is a plain file of that one name: no link, junction or hard link, which would let
  // what the mail client reads there change after the look.
  bool InPlace(const std::string& Name, const std::string& DestDir) const;
  void Add(const std::string& FileName);
  // Where the catalogue reports; a caller that writes beside its members reports there too.
  const TZeroReporter& Reporter() const { return Report; }
  void Save(const std::string& FileName);

  // After Open: upper-cased member names, sorted, each carrying its TZeroFile.
  // Before Save: source paths in the order added.
  TStringList Files;
  std::string ArchiveName;  // the pack's path, once Open has opened it
  // Told the path of each member that Extract or ExtractQueued has put in place, and the file's
  // stamp there, in member order with the failures; none by default.
  std::function<void(const std::string& Path, const TFileStamp& Stamp)> OnWritten;
  // Asked once a member's new file is whole (Size bytes of CRC-32 Crc, summed as they were
  // copied), before it takes the place of what stands at Path, how it does: Placing.KeepAs, where
  // set, receives that file, moved there rather than replaced, and Placing.First runs before
  // that move, behind the caller's next member as the move itself (TNewFile::KeepPrevious).
  // False: the member does not go in, for Error. None by default: the member replaces it.
  struct TPlacing {
    std::string KeepAs;
    std::function<uint32_t()> First;
  };
  std::function<bool(const std::string& Path, int64_t Size, uint32_t Crc, TPlacing& Placing, uint32_t& Error)>
      OnWhole;

private:
  // Extract up to the commit: a file holding the member, or the report of what failed and its
  // error code.
  std::string WriteMember(const std::string& Name, const std::string& DestDir, std::unique_ptr<TNewFile>& Dest,
                          uint32_t& Error, int64_t& Size, uint32_t& Crc);

  TZeroReporter Report;
  THeldFile Pack;                     // the file Open opened, held until Close or the end
  TBackground Disk;                   // the flushes behind the writes and the commits; outlives Pending
  std::unique_ptr<TNewFile> Pending;  // the member that ExtractQueued left going
  std::string PendingKey;             // its name as the catalogue keys it
  std::string PendingPath;            // where it goes
};
