#include "pcktool/Bundle.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "pack/Bundle.h"
#include "pcktool/PackFiles.h"

namespace {

TBundleInfo ReadBundleFile(TFile& File) {
  return ReadBundle(File.Size(), [&File](int64_t Offset, void* Buffer, int64_t Count) {
    return File.ReadAt(Offset, Buffer, Count);
  });
}

// Findings that mean the installer would fail on the pack or offer nothing; the others it installs
// around.
bool IsError(const TFinding& F) {
  // Codes are compared as text: one missing from this list counts as a warning and lets the bundle
  // be made.
  static const char* const Errors[] = {"past-end",      "cut-header", "bad-magic",    "negative-size",
                                       "limit",         "no-members", "no-component", "partial-component",
                                       "damaged-bundle"};
  return std::find(std::begin(Errors), std::end(Errors), F.Code) != std::end(Errors);
}

}  // namespace

int MakeBundle(const std::string& InstallerName, const std::string& PackName, const std::string& OutputName) {
  RefuseReservedName(ArgPath(OutputName));
  TFile Installer(ArgPath(InstallerName), TFile::ReadOnly);
  const TBundleInfo Info = ReadBundleFile(Installer);
  if (Info.Kind == TBundleKind::NotProgram)
    throw TToolError(Quoted(ArgPath(InstallerName)) + " is not the installer: " + Info.Problem);
  if (Info.Kind == TBundleKind::Foreign)
    throw TToolError(Quoted(ArgPath(InstallerName)) + " is not the installer: a Windows program, but another one");
  // A damaged bundle still holds the image, which is all that is taken; but not with a broken mark.
  if (Info.MarkAt == 0)
    throw TToolError(Quoted(ArgPath(InstallerName)) + " is a damaged installer: " + Info.Problem);

  TPackReader Pack = OpenPack(PackName);
  const TPackListing Listing = ListPackFile(Pack);
  int Errors = 0;
  for (const TFinding& F : CheckPack(Listing)) {
    Errors += IsError(F);
    std::fprintf(stderr, "pcktool: %s: %s %lld %s\n", IsError(F) ? "error" : "warning", F.Code.c_str(),
                 static_cast<long long>(F.Offset), F.Message.c_str());
  }
  if (Errors)
    throw TToolError("not bundled: " + Quoted(ArgPath(PackName)) + " has " + std::to_string(Errors) +
                     (Errors == 1 ? " error" : " errors") + " (see pcktool check)");
  if (Info.ImageEnd + CheckedLocatorSize + Listing.Size > ZeroMaxPackSize)
    throw TToolError("not bundled: with " + Quoted(ArgPath(PackName)) + " the bundle would reach 2 GiB, which the installer cannot read");

  std::string Image(static_cast<size_t>(Info.ImageEnd), '\0');
  if (Installer.ReadAt(0, Image.data(), Info.ImageEnd) < Info.ImageEnd)
    throw TToolError("cannot read " + Quoted(ArgPath(InstallerName)) + ": it grew shorter while it was read");
  Image = BundledImage(Info, std::move(Image));

  // The locator, which comes first, holds the checksum: one pass over the pack for it, and one
  // that copies and sums again what it writes, so that a pack that changed in between (a build
  // still writing it, a sync client) is never bundled under a checksum it fails.
  const TBundleRead ReadPack = [&Pack](int64_t Offset, void* Buffer, int64_t Count) {
    return Pack.ReadAt(Offset, Buffer, Count);
  };
  const std::string Shorter = "cannot read " + Quoted(ArgPath(PackName)) + ": it grew shorter while it was read";
  const std::optional<uint32_t> Checksum = ChecksumOf(ReadPack, 0, Listing.Size);
  if (!Checksum) throw TToolError(Shorter);

  TReplacement Out(ArgPath(OutputName));
  Out.File().Write(Image.data(), static_cast<int64_t>(Image.size()));
  const std::string Locator = BundleLocator(Listing.Size, *Checksum);
  Out.File().Write(Locator.data(), static_cast<int64_t>(Locator.size()));
  const std::optional<uint32_t> Written = ChecksumOf(ReadPack, 0, Listing.Size, [&Out](const void* Piece, int64_t Count) {
    CheckInterrupted();
    Out.File().Write(Piece, Count);
  });
  if (!Written) throw TToolError(Shorter);
  if (*Written != *Checksum)
    throw TToolError("not bundled: " + Quoted(ArgPath(PackName)) + " changed while it was read");
  Out.Commit();
  return 0;
}
