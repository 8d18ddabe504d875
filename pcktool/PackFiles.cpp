#include "pcktool/PackFiles.h"

#include <algorithm>
#include <cstring>

#include "pack/Bundle.h"
#include "pack/NewFileNames.h"
#include "pack/TextLines.h"

namespace fs = std::filesystem;

namespace {

// Lists are written for Windows, where a backslash separates folders: so it does everywhere.
fs::path SourcePath(std::string Line) {
  if (fs::path::preferred_separator == '/') std::replace(Line.begin(), Line.end(), '\\', '/');
  return PathOf(Line);
}

bool SameFile(const fs::path& A, const fs::path& B) {
  std::error_code Ec;
  return !A.empty() && !B.empty() && fs::equivalent(A, B, Ec) && !Ec;
}

// Reads all that File holds from where it stands, in pieces: the size of a pipe is not known.
int64_t ReadAll(TFile& From, const std::function<void(const char*, int64_t)>& Take) {
  const std::unique_ptr<char[]> Buffer(new char[1 << 20]);
  int64_t Total = 0;
  for (int64_t Got; (Got = From.Read(Buffer.get(), 1 << 20)) > 0; Total += Got) Take(Buffer.get(), Got);
  return Total;
}

// Reads headers through a window. Where members are small, one read brings many headers; where
// they are large, each header is read alone and the data is passed over.
class THeaderReader {
public:
  explicit THeaderReader(TPackReader& Pack) : Pack_(Pack) {}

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
  TPackReader& Pack_;
  std::unique_ptr<char[]> Window_{new char[WindowSize]};
  int64_t Start_ = 0, Length_ = 0, Previous_ = 0;
  bool AtEnd_ = false;
};

}  // namespace

int64_t TPackReader::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  if (Offset >= Size) return 0;
  return File->ReadAt(Base + Offset, Buffer, std::min(Count, Size - Offset));
}

// Where Pack is a bundle, it reads as the pack inside it from now on; any other file is left as
// it is, a pack. The installer alone, which carries no pack, is refused; a damaged bundle whose
// pack cannot be found reads as an empty pack, damaged.
static void NarrowToPack(TPackReader& Pack) {
  const TBundleRead ReadAt = [&Pack](int64_t Offset, void* Buffer, int64_t Count) {
    return Pack.ReadAt(Offset, Buffer, Count);
  };
  const TBundleInfo Info = ReadBundle(Pack.Size, ReadAt);
  if (Info.Kind == TBundleKind::Installer) throw TToolError(Pack.Shown + " is the installer alone: it carries no pack");
  if (Info.Kind == TBundleKind::Damaged) {
    Pack.Damage = std::string("the bundle is damaged: ") + Info.Problem;
    Pack.Size = 0;
  }
  if (Info.Kind == TBundleKind::Bundle) {
    if (!PackIntact(Info, ReadAt))
      Pack.Damage = "the bundle's pack is cut short or does not match the checksum that the bundle records";
    Pack.Base += Info.PackOffset;
    Pack.Size = Info.PackSize;
  }
}

TPackReader OpenPack(const std::string& Name) {
  TPackReader Pack;
  Pack.Own = Name == "-" ? TFile::Standard(0) : std::make_unique<TFile>(ArgPath(Name), TFile::ReadOnly);
  Pack.Shown = Pack.Own->Shown();
  Pack.File = Pack.Own.get();
  if (Pack.File->IsRegular()) {
    // Standard input may stand anywhere in its file: the pack begins there.
    Pack.Base = Pack.File->Position();
    Pack.Size = std::max<int64_t>(0, Pack.File->Size() - Pack.Base);
    NarrowToPack(Pack);
    return Pack;
  }
  // A pipe, a terminal or a device is read once, into a file of the pack's own, where the walk
  // and the copies can go back and forth.
  const fs::path Temp = fs::temp_directory_path();
  Pack.Spool = std::make_unique<TSpoolFile>(Temp, "a copy of " + Pack.Shown + " in " + Quoted(Temp));
  TFile& Copy = Pack.Spool->File();
  Pack.Size = ReadAll(*Pack.File, [&Copy](const char* Bytes, int64_t Count) { Copy.Write(Bytes, Count); });
  Pack.File = &Copy;
  NarrowToPack(Pack);
  return Pack;
}

TPackListing ListPackFile(TPackReader& Pack) {
  THeaderReader Reader(Pack);
  TPackListing Listing = ListPack(Pack.Size, [&Reader](int64_t Offset, void* Buffer, int64_t Count) {
    return Reader.ReadAt(Offset, Buffer, Count);
  });
  Listing.Damage = Pack.Damage;
  return Listing;
}

std::string NotAPack(const TPackListing& L) {
  if (!L.Members.empty() || L.Size == 0 || L.At != 0) return "";
  // A header that begins with the magic, or with as much of it as there is, makes a damaged
  // pack, which check describes; anything else is another kind of file.
  const size_t Start = std::min<size_t>(L.StopBytes.size(), sizeof ZeroMagic);
  if (std::memcmp(L.StopBytes.data(), &ZeroMagic, Start) == 0) return "";
  std::string Bytes;
  for (size_t I = 0; I < Start; ++I) {
    char Hex[4];
    std::snprintf(Hex, sizeof Hex, "%02x", static_cast<unsigned char>(L.StopBytes[I]));
    if (I) Bytes += ' ';
    Bytes += Hex;
  }
  return "it begins with " + Bytes + ", where a pack's first member header begins with 91 07 70 19";
}

TListFile ReadListFile(const std::string& Name) {
  TListFile List;
  std::unique_ptr<TFile> File;
  if (Name == "-") {
    File = TFile::Standard(0);
    List.Shown = "standard input";
  } else {
    List.Path = ArgPath(Name);
    File = std::make_unique<TFile>(List.Path, TFile::ReadOnly);
    List.Shown = Name;
  }
  std::string Text;
  ReadAll(*File, [&Text](const char* Bytes, int64_t Count) { Text.append(Bytes, static_cast<size_t>(Count)); });
  static const char Mark[] = "\xEF\xBB\xBF";
  List.ByteOrderMark = Text.compare(0, 3, Mark) == 0;
  if (List.ByteOrderMark) Text.erase(0, 3);
  List.Lines = SplitTextLines(Text);
  return List;
}

void RefuseReservedName(const fs::path& Path) {
  if (NamesNewFile(Path.string()))
    throw TToolError("cannot write " + Quoted(Path) + ": its name ends in " + std::string(NewFileEnding) +
                     ", which the installer and pcktool keep for their new files");
}

TOutputTarget ResolveOutput(const std::string& Name) {
  TOutputTarget Out;
  if (Name == "-") {
    Out.Shown = "standard output";
    return Out;
  }
  Out.Path = ArgPath(Name);
  Out.Shown = Quoted(Out.Path);
  std::error_code Ec;
  const fs::file_status Status = fs::status(Out.Path, Ec);
  if (fs::is_directory(Status)) throw TToolError("cannot write " + Out.Shown + ": it is a folder");
  if (fs::exists(Status) && !fs::is_regular_file(Status)) return Out;
  // The file a link names is replaced, not the link: a link of a dangling chain names the file
  // to create.
  Out.Replace = true;
  for (int Hops = 0; Hops < 40 && fs::is_symlink(fs::symlink_status(Out.Path, Ec)); ++Hops) {
    const fs::path Link = fs::read_symlink(Out.Path, Ec);
    if (Ec) break;
    Out.Path = Link.is_absolute() ? Link : Out.Path.parent_path() / Link;
  }
  RefuseReservedName(Out.Path);
  return Out;
}

TBuildPlan PlanBuild(const TListFile& List, const TOutputTarget& Output) {
  TBuildPlan Plan;
#ifdef _WIN32
  const fs::path Written = Output.Path;
#else
  const fs::path Written = Output.Path.empty() ? fs::path("/dev/stdout") : Output.Path;
#endif
  if (SameFile(List.Path, Written)) Plan.Errors.push_back("cannot write " + Output.Shown + ": it is the list file");

  bool TooLarge = false;
  for (size_t I = 0; I < List.Lines.size(); ++I) {
    const std::string& Line = List.Lines[I];
    const std::string Where = List.Shown + ":" + std::to_string(I + 1) + ": ";
    const std::string Shown = QuoteName(Line);
    TBuildSource Source{SourcePath(Line), Line, static_cast<int>(I + 1), 0};
    try {
      if (Line.empty()) throw TToolError("an empty line names no file");
      // Such a file may be a killed run's leftover, which writing the pack would remove first.
      if (NamesNewFile(Line))
        throw TToolError("refusing " + Shown + ": names ending in .~LngPack are kept for the new files of the installer and pcktool");
      TFile File(Source.Path, TFile::ReadOnly, Shown);
      if (!File.IsRegular()) throw TToolError("cannot read " + Shown + ": it is no regular file");
      // The installer cannot read the pack it is writing; nor should a pack hold its predecessor.
      if (SameFile(Source.Path, Written)) throw TToolError("cannot read " + Shown + ": it is the pack being built");
      Source.Size = File.Size();
    } catch (const TToolError& E) {
      Plan.Errors.push_back(Where + E.what());
      continue;
    }
    if (!TooLarge && Plan.Size + ZeroHeaderSize + Source.Size > ZeroMaxPackSize) {
      TooLarge = true;
      Plan.Errors.push_back(Where + "with " + Shown + " (" + std::to_string(Source.Size) +
                            " bytes) the pack would reach 2 GiB, which a pack cannot");
    }
    Plan.Size += ZeroHeaderSize + Source.Size;
    Plan.Sources.push_back(std::move(Source));
  }
  if (!Plan.Errors.empty()) return Plan;

  // The pack as it will be, read by the walk from its headers alone.
  std::vector<std::pair<int64_t, TZeroHeader>> Headers;
  int64_t At = 0;
  for (const TBuildSource& S : Plan.Sources) {
    Headers.emplace_back(At, MakeHeader(S.Line, static_cast<int32_t>(S.Size), AnySeparators));
    At += ZeroHeaderSize + S.Size;
  }
  Plan.Listing = ListPack(Plan.Size, [&Headers](int64_t Offset, void* Buffer, int64_t Count) -> int64_t {
    const auto It = std::lower_bound(Headers.begin(), Headers.end(), Offset,
                                     [](const auto& H, int64_t O) { return H.first < O; });
    if (It == Headers.end() || It->first != Offset) return 0;
    Count = std::min<int64_t>(Count, ZeroHeaderSize);
    std::memcpy(Buffer, &It->second, static_cast<size_t>(Count));
    return Count;
  });
  const bool Offered = std::any_of(Plan.Listing.Components.begin(), Plan.Listing.Components.end(),
                                   [](const TComponentInfo& C) { return C.State != TComponentState::Absent; });
  if (Plan.Sources.empty())
    Plan.Errors.push_back(List.Shown + ": it names no file: the pack would offer nothing to install");
  else if (!Offered)
    Plan.Errors.push_back(List.Shown +
                          ": no file it names is one that the installer installs (such as Larkpost.LNG or "
                          "sscege.tlx, after the last /, \\ or :): the pack would offer nothing to install");
  return Plan;
}

void WritePack(const TBuildPlan& Plan, const TOutputTarget& Output, const TProgressSink& Progress) {
  std::unique_ptr<TReplacement> Replacement;
  std::unique_ptr<TFile> Through;
  if (Output.Replace)
    Replacement = std::make_unique<TReplacement>(Output.Path);
  else
    Through = Output.Path.empty() ? TFile::Standard(1)
                                  : std::make_unique<TFile>(Output.Path, TFile::WriteOnly, Output.Shown);
  TFile& Out = Replacement ? Replacement->File() : *Through;
  for (const TBuildSource& S : Plan.Sources) {
    const std::string Shown = QuoteName(S.Line);
    TFile From(S.Path, TFile::ReadOnly, Shown);
    const TZeroHeader Header = MakeHeader(S.Line, static_cast<int32_t>(S.Size), AnySeparators);
    if (Progress.Member) Progress.Member(std::string(Header.Name, Header.NameLength));
    Out.Write(&Header, sizeof Header);
    if (CopyBytes(From, 0, Out, S.Size, Progress.Bytes) < S.Size)
      throw TToolError("cannot read " + Shown + ": it grew shorter while it was read");
  }
  if (Replacement)
    Replacement->Commit();
  else
    Through->Close();
}

std::unique_ptr<TReplacement> ExtractMember(TPackReader& Pack, const TPackListing& Listing, int Index, const fs::path& Dir, TFile* To,
                   const TProgressSink& Progress) {
  const TListedMember& M = Listing.Members[Index];
  const std::string Where = "member " + QuoteName(M.Name) + " at offset " + std::to_string(M.HeaderOffset);
  if (const char* Problem = NameProblem(M.Name); Problem && !To)
    throw TToolError("refusing to extract " + Where + ", no plain file name: " + Problem);
  const int64_t Held = std::max<int64_t>(0, std::min<int64_t>(M.DataSize, Listing.Size - M.DataOffset));
  if (Held < M.DataSize)
    throw TToolError("cannot extract " + Where + ": it is cut short, " + std::to_string(Held) + " of its " +
                     std::to_string(M.DataSize) + " bytes are in the pack");
  if (Progress.Member) Progress.Member(M.Name);
  std::unique_ptr<TReplacement> Out;
  if (!To) {
    Out = std::make_unique<TReplacement>(Dir / PathOf(M.Name));
    To = &Out->File();
  }
  if (CopyBytes(*Pack.File, Pack.Base + M.DataOffset, *To, M.DataSize, Progress.Bytes) < M.DataSize)
    throw TToolError("cannot extract " + Where + ": the pack grew shorter while it was read");
  return Out;
}
