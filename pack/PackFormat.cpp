#include "pack/PackFormat.h"

#include <algorithm>
#include <cstring>

std::string_view MemberNameOf(std::string_view Path, std::string_view Separators) {
  const size_t Delimiter = Path.find_last_of(Separators);
  if (Delimiter != std::string_view::npos) Path.remove_prefix(Delimiter + 1);
  return Path.substr(0, sizeof TZeroHeader::Name);
}

TZeroHeader MakeHeader(std::string_view Path, int32_t DataSize, std::string_view Separators) {
  TZeroHeader Header{};
  Header.Magic = ZeroMagic;
  const std::string_view Name = MemberNameOf(Path, Separators);
  Header.NameLength = static_cast<uint8_t>(Name.size());
  std::memcpy(Header.Name, Name.data(), Name.size());
  Header.DataSize = DataSize;
  return Header;
}

const char* WalkEndName(TWalkEnd End) {
  switch (End) {
    case TWalkEnd::EndOfFile: return "end-of-file";
    case TWalkEnd::CutHeader: return "cut-header";
    case TWalkEnd::BadMagic: return "bad-magic";
    case TWalkEnd::NegativeSize: return "negative-size";
    case TWalkEnd::PastEnd: return "past-end";
    case TWalkEnd::Limit: return "limit";
  }
  return "?";
}

TZeroWalk::TZeroWalk(int64_t PackSize) : Size_(PackSize) {
  if (Size_ <= 0) Stop(TWalkEnd::EndOfFile, 0);
}

void TZeroWalk::Stop(TWalkEnd End, int64_t At) {
  Done_ = true;
  End_ = End;
  At_ = At;
}

bool TZeroWalk::Take(const void* Bytes, int64_t Count, TZeroMember& Member) {
  if (Done_) return false;
  const int64_t Here = Next_;
  // Bytes read past the pack's end are not the pack's: a bundle's file goes on after it.
  Count = std::min(Count, Size_ - Here);
  if (Count < ZeroHeaderSize) {
    Stop(TWalkEnd::CutHeader, Here);
    return false;
  }
  // Copied out: the caller's buffer need not be aligned.
  TZeroHeader Header;
  std::memcpy(&Header, Bytes, sizeof Header);
  if (Header.Magic != ZeroMagic) {
    Stop(TWalkEnd::BadMagic, Here);
    return false;
  }
  // A negative size would lead back to this header or before it, round and round.
  if (Header.DataSize < 0) {
    Stop(TWalkEnd::NegativeSize, Here);
    return false;
  }
  const int64_t DataOffset = Here + ZeroHeaderSize;
  if (DataOffset > ZeroMaxPackSize) {
    Stop(TWalkEnd::Limit, Here);
    return false;
  }
  Member.HeaderOffset = Here;
  Member.DataOffset = static_cast<int32_t>(DataOffset);
  Member.DataSize = Header.DataSize;
  Member.Name.assign(Header.Name, Header.NameLength);
  std::memcpy(&Member.Reserved, Header.Reserved, sizeof Member.Reserved);

  const int64_t After = DataOffset + Header.DataSize;
  // Data reaching past 2 GiB cannot be followed by another header a position can name.
  if (After > ZeroMaxPackSize)
    Stop(TWalkEnd::Limit, Here);
  else if (After == Size_)
    Stop(TWalkEnd::EndOfFile, Size_);
  else if (After > Size_)
    Stop(TWalkEnd::PastEnd, Here);
  else
    Next_ = After;
  return true;
}
