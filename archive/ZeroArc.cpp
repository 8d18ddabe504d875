#include "archive/ZeroArc.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fileio/NewFile.h"
#include "fileio/Utils.h"
#include "pack/Crc32.h"
#include "pack/NewFileNames.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

TZeroArchive::TZeroArchive(TZeroReporter Report) : Report(std::move(Report)) {}

TZeroArchive::~TZeroArchive() = default;

// Few calls for the bytes they carry (the streams' own pieces are 60 KiB), and a piece still
// stays in the processor's cache between its read and its write.
static constexpr int32_t CopyPiece = 256 << 10;

// Copies Count bytes from Source's position to the end of Dest, which holds Size bytes before
// and Size + Count after, the disk taking them behind the writes. EReadError when Source falls
// short, EWriteError when Dest takes less than it is given. Crc, where given, is chained over the
// bytes as they pass, while they are in the cache anyway.
static void CopyBehind(TDosStream& Source, TNewFile& Dest, int64_t Size, int64_t Count, TBackground& Disk,
                       uint32_t* Crc = nullptr) {
  std::vector<char> Buffer(static_cast<size_t>(std::min<int64_t>(Count, CopyPiece)));
  for (int64_t Left = Count; Left > 0;) {
    const auto N = static_cast<int32_t>(std::min<int64_t>(Left, CopyPiece));
    Source.ReadBuffer(Buffer.data(), N);
    if (Crc) *Crc = Crc32(*Crc, Buffer.data(), static_cast<size_t>(N));
    Dest.Stream().WriteBuffer(Buffer.data(), N);
    Left -= N;
    Size += N;
    Dest.WriteBehind(Size, Disk);
  }
}

// Some dozens of small members' headers; a large member's header costs one such read.
static constexpr int32_t HeaderWindow = 16 << 10;

void TZeroArchive::Open(const std::string& FileName, int64_t Base, int64_t Size) {
  Open(THeldFile(FileName), Base, Size);
}

void TZeroArchive::Open(THeldFile File, int64_t Base, int64_t Size) {
  Files.Clear();
  Files.SetSorted(true);
  Pack.Close();
  if (!File.Held()) {
    // The one message that breaks its line with "\r\n", not "\r" alone: kept as users of the
    // installer have always seen it.
    Report(SysErrorMessage(File.Error()) + "\r\n" + File.Path(), File.Error());
    return;
  }
  Pack = std::move(File);
  ArchiveName = Pack.Path();
  const std::unique_ptr<TDosStream> Reader = Pack.Stream();
  // Nobody may write the pack while we hold it, so its size stands still, and what was read
  // of it stays true.
  TZeroWalk Walk(Size < 0 ? Reader->Size() : Size);
  // Headers are read through a window of the pack: the headers of small members come many to
  // one call, which costs more than the bytes it carries. A header the window does not hold
  // whole starts the next window.
  std::vector<char> Window(HeaderWindow);
  int64_t WindowAt = 0;
  int32_t WindowLength = 0;
  // Listed together once the headers are read: one sort instead of one shift per member.
  std::vector<TStringList::TStringObject> Members;
  TZeroMember Member;
  while (!Walk.Done()) {
    // A bundle's bounds lie below 2 GiB, so every position in them fits.
    const int64_t Next = Base + Walk.Next();
    if (Next < WindowAt || Next + ZeroHeaderSize > WindowAt + WindowLength) {
      // A failed move leaves the stream failed; its read then comes up short and ends the walk.
      Reader->SetPosition(static_cast<int32_t>(Next));
      WindowAt = Next;
      WindowLength = Reader->Read(Window.data(), HeaderWindow);
    }
    const int64_t Count = std::min<int64_t>(ZeroHeaderSize, WindowAt + WindowLength - Next);
    if (!Walk.Take(Window.data() + (Next - WindowAt), Count, Member)) break;
    auto Entry = std::make_unique<TZeroFile>();
    Entry->Name = std::move(Member.Name);
    Entry->DataOffset = static_cast<int32_t>(Base + Member.DataOffset);
    Entry->DataSize = Member.DataSize;
    Entry->Reserved = Member.Reserved;
    std::string Key = AnsiUpperCase(Entry->Name);
    Members.emplace_back(std::move(Key), std::move(Entry));
  }
  Files.AddObjects(std::move(Members));
}

bool TZeroArchive::Extract(const std::string& Name, const std::string& DestDir) {
  const bool Queued = ExtractQueued(Name, DestDir);
  return Settle() && Queued;
}

bool TZeroArchive::ExtractQueued(const std::string& Name, const std::string& DestDir) {
  const std::string Key = AnsiUpperCase(Name);
  // Both would write the same new file beside the same target.
  bool AllIn = Key == PendingKey ? Settle() : true;
  std::unique_ptr<TNewFile> Dest;
  uint32_t Error = ERROR_SUCCESS, Crc = 0;
  int64_t Size = 0;
  std::string Failure = WriteMember(Name, DestDir, Dest, Error, Size, Crc);
  if (!Settle()) AllIn = false;
  const std::string DestPath = DestDir + FromAnsi(Name);
  // Asked only once the member before is in: what the caller records of it comes in member order.
  TPlacing Placing;
  if (Failure.empty() && OnWhole && !OnWhole(DestPath, Size, Crc, Placing, Error)) {
    Dest->Discard();
    Failure = "Error writing file " + DestPath;
  }
  if (!Failure.empty()) {
    Report(Failure, Error);
    return false;
  }
  Dest->KeepPrevious(std::move(Placing.KeepAs), std::move(Placing.First));
  Dest->StartCommit(Disk);
  Pending = std::move(Dest);
  PendingKey = Key;
  PendingPath = DestPath;
  return AllIn;
}

bool TZeroArchive::Settle() {
  if (!Pending) return true;
  const bool In = Pending->FinishCommit();
  const uint32_t Error = Pending->Error();
  const TFileStamp Stamp = Pending->Placed();
  Pending.reset();
  PendingKey.clear();
  if (!In)
    Report("Error writing file " + PendingPath, Error);
  else if (OnWritten)
    OnWritten(PendingPath, Stamp);
  return In;
}

std::string TZeroArchive::WriteMember(const std::string& Name, const std::string& DestDir,
                                      std::unique_ptr<TNewFile>& Dest, uint32_t& Error, int64_t& Size, uint32_t& Crc) {
  const int Index = Files.IndexOf(AnsiUpperCase(Name));
  // A list of source paths carries no entries: nothing in it can be extracted.
  const auto* Entry = Index < 0 ? nullptr : dynamic_cast<const TZeroFile*>(Files.Objects(Index));
  if (!Entry) {
    Error = ERROR_FILE_NOT_FOUND;
    return "Could not find file " + FromAnsi(Name) + " in archive";
  }
  // Its own stream, at its own position, over the handle that the catalogue was read through.
  const std::unique_ptr<TDosStream> Source = Pack.Stream();
  if (Source->ErrorCode != TDosStream::errNone) {
    Error = static_cast<uint32_t>(Source->OSError);
    return "Could not read file " + ArchiveName;
  }
  // A failed move leaves the pack stream failed, and the copy below then falls short.
  Source->SetPosition(Entry->DataOffset);

  // The member goes into a new file beside the destination, which keeps what it held until
  // the member is whole: a cut pack, a full disk or a killed run costs no working file.
  // Name is the pack's, in the system code page; the folder is UTF-8, as every path.
  const std::string DestPath = DestDir + FromAnsi(Name);
  Dest = std::make_unique<TNewFile>(DestPath);
  // The code of whichever side failed; a pack that merely ends early has none of its own.
  Error = static_cast<uint32_t>(Dest->Stream().OSError);
  if (Dest->Stream().ErrorCode == TDosStream::errNone) {
    try {
      CopyBehind(*Source, *Dest, 0, Entry->DataSize, Disk, &Crc);
      Size = Entry->DataSize;
      return std::string();
    } catch (const EReadError&) {
      Error = Source->OSError ? static_cast<uint32_t>(Source->OSError) : ERROR_HANDLE_EOF;
    } catch (const EWriteError&) {
      Error = Dest->Stream().OSError ? static_cast<uint32_t>(Dest->Stream().OSError) : ERROR_DISK_FULL;
    }
  }
  Dest->Discard();
  return "Error writing file " + DestPath;
}

bool TZeroArchive::InPlace(const std::string& Name, const std::string& DestDir) const {
  const int Index = Files.IndexOf(AnsiUpperCase(Name));
  const auto* Entry = Index < 0 ? nullptr : dynamic_cast<const TZeroFile*>(Files.Objects(Index));
  const std::unique_ptr<TDosStream> Member = Pack.Stream();
  if (!Entry || Member->ErrorCode != TDosStream::errNone) return false;
  // Shared with readers alone: nobody changes it while it is compared.
  const std::wstring Path = FilePathW(DestDir + FromAnsi(Name));
  const UniqueFile Target(CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER Size;
  if (!Target || !PlainFileAlone(Target.get(), Path) || !GetFileSizeEx(Target.get(), &Size) ||
      Size.QuadPart != Entry->DataSize)
    return false;
  // Compared byte for byte: no cheaper than a checksum of both sides, which reads them as well,
  // and no crafted file passes it.
  Member->SetPosition(Entry->DataOffset);
  std::vector<char> Ours(static_cast<size_t>(std::min<int64_t>(Entry->DataSize, CopyPiece)));
  std::vector<char> Theirs(Ours.size());
  for (int32_t Left = Entry->DataSize; Left > 0;) {
    const auto N = static_cast<int32_t>(std::min<int64_t>(Left, CopyPiece));
    DWORD Done = 0;
    if (Member->Read(Ours.data(), N) != N || !ReadFile(Target.get(), Theirs.data(), static_cast<DWORD>(N), &Done, nullptr) ||
        Done != static_cast<DWORD>(N) || std::memcmp(Ours.data(), Theirs.data(), static_cast<size_t>(N)) != 0)
      return false;
    Left -= N;
  }
  return true;
}

void TZeroArchive::Add(const std::string& FileName) { Files.Add(FileName); }

// Copies one source into the pack behind its header. ReadFailed: the source could not be
// read in full; WriteFailed: the pack took less than it was given; TooLarge: the pack would
// reach 2 GiB, where its signed 32-bit sizes and positions wrap.
struct TSaveResult {
  bool ReadFailed = false;
  bool WriteFailed = false;
  bool TooLarge = false;
};

static TSaveResult SaveMember(TNewFile& Pack, TDosStream& Source, const std::string& Path,
                              int64_t& PackSize, TBackground& Disk) {
  TSaveResult R;
  // GetFileSize without its high half cannot tell 4 GiB + 10 bytes from 10 bytes.
  LARGE_INTEGER SourceSize;
  if (!GetFileSizeEx(Source.Handle, &SourceSize)) {
    R.ReadFailed = true;
    return R;
  }
  if (PackSize + ZeroHeaderSize + SourceSize.QuadPart > ZeroMaxPackSize) {
    R.TooLarge = true;
    return R;
  }
  const TZeroHeader Header = MakeHeader(Path, static_cast<int32_t>(SourceSize.QuadPart));
  if (Pack.Stream().Write(&Header, ZeroHeaderSize) != ZeroHeaderSize) R.WriteFailed = true;
  Source.SetPosition(0);
  try {
    CopyBehind(Source, Pack, PackSize + ZeroHeaderSize, Header.DataSize, Disk);
  } catch (const EReadError&) {
    R.ReadFailed = true;
  } catch (const EWriteError&) {
    R.WriteFailed = true;
  }
  if (Source.ErrorCode != TDosStream::errNone) R.ReadFailed = true;
  PackSize += ZeroHeaderSize + int64_t{Header.DataSize};
  return R;
}

void TZeroArchive::Save(const std::string& FileName) {
  // The old pack stays, readable by anyone, until the new one is whole. So a list that names
  // it would copy it into its own replacement: it is told by its identity, whatever the path.
  TFileId OldPack;
  const bool HadPack = FileIdOf(FileName, OldPack);
  const auto IsOldPack = [&](const TDosStream& Source) {
    TFileId Id;
    return HadPack && FileIdOf(Source.Handle, Id) && Id == OldPack;
  };
  // A source of that ending may be a killed run's leftover, which the new file below, or one of
  // a member later, would take back: refused before anything is written.
  for (int I = 0; I < Files.Count(); ++I)
    if (NamesNewFile(Files.Strings(I))) {
      Report("Could not read file " + FromAnsi(Files.Strings(I)), ERROR_INVALID_NAME);
      return;
    }
  TNewFile Pack(FileName);
  // No source is opened when the pack cannot be written at all. A write that fails later
  // does not stop the loop: a source that cannot be read is still reported as such.
  const bool PackOpened = Pack.Stream().ErrorCode == TDosStream::errNone;
  bool WriteFailed = !PackOpened;
  int64_t PackSize = 0;
  for (int I = 0; PackOpened && I < Files.Count(); ++I) {
    // A line of the list, in the system code page; the member is named by its very bytes.
    const std::string Path = Files.Strings(I);
    auto Source = std::make_unique<TDosStream>(FromAnsi(Path), omReadShared, false);
    TSaveResult R;
    if (Source->ErrorCode != TDosStream::errNone || IsOldPack(*Source))
      R.ReadFailed = true;
    else
      R = SaveMember(Pack, *Source, Path, PackSize, Disk);
    Source.reset();
    if (R.ReadFailed || R.TooLarge) {
      Pack.Discard();
      // A source too large for the pack is a failure to write the pack, which cannot hold it.
      Report(R.ReadFailed ? "Could not read file " + FromAnsi(Path) : "Could not write to file " + FileName,
             ERROR_SUCCESS);
      return;
    }
    WriteFailed = WriteFailed || R.WriteFailed;
  }
  if (WriteFailed || !Pack.Commit()) {
    const uint32_t Error = Pack.Error();
    Pack.Discard();
    Report("Could not write to file " + FileName, Error);
  }
}
