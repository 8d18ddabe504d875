#include "archive/ZeroArc.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "fileio/Utils.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

// Cuts a freshly opened file to length 0. A file that is empty already is left alone: on
// ext4 under Wine, cutting even an empty file marks it to be flushed in full when it is
// closed, which makes writing a large file a good deal slower. The full size decides, since
// the low 32 bits of a 4 GiB file are 0 too.
static void EmptyFile(TDosStream& File) {
  LARGE_INTEGER Size;
  if (!GetFileSizeEx(File.Handle, &Size) || Size.QuadPart != 0) File.Truncate();
}

void TZeroArchive::Open(const std::string& FileName) {
  Files.Clear();
  Files.SetSorted(true);
  TDosStream Pack(FileName, omReadShared, false);
  if (Pack.ErrorCode != TDosStream::errNone) {
    // The one message that breaks its line with "\r\n", not "\r" alone: kept as users of the
    // installer have always seen it.
    Report(SysErrorMessage(static_cast<DWORD>(Pack.OSError)) + "\r\n" + FileName);
    return;
  }
  // Nobody may write the pack while we hold it, so its size stands still, and the position
  // follows from each read and each move: neither is asked again per member.
  TZeroWalk Walk(Pack.Size());
  int64_t Position = Pack.Position();
  // Listed together once the headers are read: one sort instead of one shift per member.
  std::vector<TStringList::TStringObject> Members;
  TZeroHeader Header;
  TZeroMember Member;
  while (!Walk.Done()) {
    // A failed move leaves the stream failed; its read then comes up short and ends the walk.
    if (Position != Walk.Next()) Pack.SetPosition(static_cast<int32_t>(Walk.Next()));
    const int32_t Count = Pack.Read(&Header, ZeroHeaderSize);
    Position = Walk.Next() + Count;
    if (!Walk.Take(&Header, Count, Member)) break;
    auto Entry = std::make_unique<TZeroFile>();
    Entry->Name = std::move(Member.Name);
    Entry->DataOffset = Member.DataOffset;
    Entry->DataSize = Member.DataSize;
    Entry->Reserved = Member.Reserved;
    std::string Key = AnsiUpperCase(Entry->Name);
    Members.emplace_back(std::move(Key), std::move(Entry));
  }
  Files.AddObjects(std::move(Members));
  ArchiveName = FileName;
}

bool TZeroArchive::Extract(const std::string& Name, const std::string& DestDir) {
  const int Index = Files.IndexOf(AnsiUpperCase(Name));
  // A list of source paths carries no entries: nothing in it can be extracted.
  const auto* Entry = Index < 0 ? nullptr : dynamic_cast<const TZeroFile*>(Files.Objects(Index));
  if (!Entry) {
    Report("Could not find file " + Name + " in archive");
    return false;
  }
  TDosStream Pack(ArchiveName, omReadShared, false);
  if (Pack.ErrorCode != TDosStream::errNone) {
    Report("Could not read file " + ArchiveName);
    return false;
  }
  // A failed move leaves the pack stream failed, and the copy below then falls short.
  Pack.SetPosition(Entry->DataOffset);

  const std::string DestPath = DestDir + Name;
  auto Dest = std::make_unique<TDosStream>(DestPath, omReadWriteAlways, false);
  bool CopyFailed = false;
  if (Dest->ErrorCode == TDosStream::errNone) {
    EmptyFile(*Dest);
    try {
      // A count of 0 would copy the whole pack.
      if (Entry->DataSize > 0 && Dest->ErrorCode == TDosStream::errNone)
        Dest->CopyFrom(Pack, Entry->DataSize);
    } catch (const EReadError&) {
      CopyFailed = true;
    } catch (const EWriteError&) {
      CopyFailed = true;
    } catch (...) {
      // Not ours to handle, but the half-written file is ours to remove.
      Dest.reset();
      DeleteFileA(DestPath.c_str());
      throw;
    }
  }
  if (Dest->ErrorCode != TDosStream::errNone || CopyFailed) {
    Report("Error writing file " + DestPath);
    Dest.reset();
    DeleteFileA(DestPath.c_str());
    return false;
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

static TSaveResult SaveMember(TDosStream& Pack, TDosStream& Source, const std::string& Path,
                              int64_t& PackSize) {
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
  if (Pack.Write(&Header, ZeroHeaderSize) != ZeroHeaderSize) R.WriteFailed = true;
  Source.SetPosition(0);
  try {
    // An empty source has nothing to copy, and a count of 0 would mean "all of it" anyway.
    if (Header.DataSize > 0) Pack.CopyFrom(Source, Header.DataSize);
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
  auto Pack = std::make_unique<TDosStream>(FileName, omReadWriteAlways, false);
  const bool PackOpened = Pack->ErrorCode == TDosStream::errNone;
  const auto DeletePack = [&] {
    Pack.reset();
    DeleteFileA(FileName.c_str());
  };
  try {
    bool WriteFailed = false;
    if (PackOpened) {
      EmptyFile(*Pack);
      int64_t PackSize = 0;
      for (int I = 0; I < Files.Count(); ++I) {
        const std::string Path = Files.Strings(I);
        auto Source = std::make_unique<TDosStream>(Path, omReadShared, false);
        TSaveResult R;
        if (Source->ErrorCode == TDosStream::errNone)
          R = SaveMember(*Pack, *Source, Path, PackSize);
        else
          R.ReadFailed = true;
        if (R.ReadFailed) {
          Report("Could not read file " + Path);
          Source.reset();
          DeletePack();
          return;
        }
        if (R.TooLarge) {
          // The pack cannot hold this source, so it cannot be written: the failure is the pack's.
          Report("Could not write to file " + FileName);
          Source.reset();
          DeletePack();
          return;
        }
        WriteFailed = WriteFailed || R.WriteFailed;
      }
    }
    if (Pack->ErrorCode != TDosStream::errNone || WriteFailed) {
      Report("Could not write to file " + FileName);
      DeletePack();
    }
  } catch (...) {
    // Only the platform raises here (memory); a partial pack must not stay behind.
    if (Pack && PackOpened) DeletePack();
    throw;
  }
}
