#include "pcktool/PackFiles.h"

#include <algorithm>
#include <cstring>

#include "pack/TextLines.h"

namespace fs = std::filesystem;

namespace {

// Lists are written for Windows, where a backslash separates folders: so it does everywhere.
// The member's name still comes from the line as it stands.
fs::path SourcePath(std::string Line) {
  if (fs::path::preferred_separator == '/') std::replace(Line.begin(), Line.end(), '\\', '/');
  return PathOf(Line);
}

// Reads headers through a window. Where members are small, one read brings many headers; where
// they are large, each header is read alone and the data is passed over.
class THeaderReader {
public:
  explicit THeaderReader(TFile& Pack) : Pack_(Pack) {}

  int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
    const bool Inside = Offset >= Start_ && (Offset + Count <= Start_ + Length_ || AtEnd_);
    if (!Inside) {
      const int64_t Want = Offset - Previous_ <= SmallStride ? WindowSize : Count;
      Start_ = Offset;
      Length_ = Pack_.ReadAt(Offset, Window_.get(), Want);
      AtEnd_ = Length_ < Want;
    }
    Previous_ = Offset;
    const int64_t Got = std::min(Count, Start_ + Length_ - Offset);
    if (Got <= 0) return 0;
    std::memcpy(Buffer, Window_.get() + (Offset - Start_), static_cast<size_t>(Got));
    return Got;
  }

private:
  static constexpr int64_t WindowSize = 16 << 10, SmallStride = 1 << 10;
  TFile& Pack_;
  std::unique_ptr<char[]> Window_{new char[WindowSize]};
  int64_t Start_ = 0, Length_ = 0, Previous_ = 0;
  bool AtEnd_ = false;
};

}  // namespace

TPackListing ListPackFile(TFile& Pack) {
  THeaderReader Reader(Pack);
  return ListPack(Pack.Size(), [&Reader](int64_t Offset, void* Buffer, int64_t Count) {
    return Reader.ReadAt(Offset, Buffer, Count);
  });
}

std::vector<std::string> ReadListFile(const fs::path& List) {
  TFile File(List, TFile::ReadOnly);
  std::string Text(static_cast<size_t>(File.Size()), '\0');
  Text.resize(static_cast<size_t>(File.ReadAt(0, Text.data(), static_cast<int64_t>(Text.size()))));
  return SplitTextLines(Text);
}

TPackListing BuildPack(const std::vector<std::string>& Sources, const fs::path& Pack) {
  TReplacement Out(Pack);
  int64_t PackSize = 0;
  for (const std::string& Source : Sources) {
    const fs::path Path = SourcePath(Source);
    // The installer cannot read the pack it is writing; nor should a pack hold its predecessor.
    std::error_code Ec;
    if (fs::equivalent(Path, Pack, Ec))
      throw TToolError("cannot read " + Quoted(Path) + ": it is the pack being built");
    TFile From(Path, TFile::ReadOnly);
    const int64_t Size = From.Size();
    if (PackSize + ZeroHeaderSize + Size > ZeroMaxPackSize)
      throw TToolError("cannot write " + Quoted(Pack) + ": with " + Quoted(Path) + " (" +
                       std::to_string(Size) + " bytes) it would reach 2 GiB, which a pack cannot");
    const TZeroHeader Header = MakeHeader(Source, static_cast<int32_t>(Size));
    Out.File().Write(&Header, sizeof Header);
    if (CopyBytes(From, 0, Out.File(), Size) < Size)
      throw TToolError("cannot read " + Quoted(Path) + ": it grew shorter while it was read");
    PackSize += ZeroHeaderSize + Size;
  }
  TPackListing Listing = ListPackFile(Out.File());
  Out.Commit();
  return Listing;
}

void ExtractMember(TFile& Pack, const TPackListing& Listing, int Index, const fs::path& Dir) {
  const TListedMember& M = Listing.Members[Index];
  const std::string Where = "member " + QuoteName(M.Name) + " at offset " + std::to_string(M.HeaderOffset);
  if (const char* Problem = NameProblem(M.Name))
    throw TToolError("refusing to extract " + Where + ", no plain file name: " + Problem);
  const int64_t Held = std::max<int64_t>(0, std::min<int64_t>(M.DataSize, Listing.Size - M.DataOffset));
  if (Held < M.DataSize)
    throw TToolError("cannot extract " + Where + ": it is cut short, " + std::to_string(Held) + " of its " +
                     std::to_string(M.DataSize) + " bytes are in the pack");
  TReplacement Out(Dir / PathOf(M.Name));
  if (CopyBytes(Pack, M.DataOffset, Out.File(), M.DataSize) < M.DataSize)
    throw TToolError("cannot extract " + Where + ": the pack grew shorter while it was read");
  Out.Commit();
}
