#pragma once
// The installation without its window: plain steps over plain data, which the window calls in
// turn once the user has agreed to each: find the mail client, open the pack's catalogue,
// install the chosen rows of the component table, hand over to the client.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "archive/ZeroArc.h"

// The mail client, as its registry value names it.
struct TClient {
  std::string ExePath;  // its executable, exactly as read
  std::string Dir;      // ExePath up to and including its last backslash or colon
};

// None when the client is not installed as it should be: no key, no value or an empty one, or
// one without a directory part. A value of another type than a string raises.
std::optional<TClient> FindClient();

// The running installer's full path.
std::string InstallerPath();

// The catalogue of the pack: in a bundle the pack it carries, its checksum checked first;
// otherwise "LNGPACK.PCK" beside the installer. None for a damaged bundle, which the caller tells
// the user of. It reports its other failures to Report; a pack that could not be opened, or that
// another program holds for writing, leaves it empty. The catalogue holds the file it read (for a
// bundle, the one whose checksum it checked) until HandOver or its end.
std::unique_ptr<TZeroArchive> OpenCatalogue(const std::string& Installer, TZeroReporter Report);

// True when the catalogue lists any of Names, matched without regard to letter case.
bool HoldsAny(const TZeroArchive& Archive, std::span<const char* const> Names);

// True while the mail client runs: its named mutex exists, or a process runs its program ExePath
// (in any session, as far as this process may see: platform/Processes.h).
bool ClientRunning(const std::string& ExePath);

// Creates the folder of Row below Dir (the client's directory), one level at a time, as the run
// does, and sets Folder to it, ending with a backslash. True when the system refused a level
// for access; a level that exists or fails otherwise counts for nothing. Made and MadeTop, where
// given, are told whether this call made Row's own folder below Dir, and Dir itself.
struct TComponentDef;
bool MakeRowFolder(const std::string& Dir, const TComponentDef& Row, std::string& Folder, bool* Made = nullptr,
                   bool* MadeTop = nullptr);

// The record of the runs (pack/Record.h) in Dir, the client's folder ending with a backslash:
// there is none, it was read into Record, or it is there but cannot be read or is damaged.
struct TRecord;
enum class TRecordState { None, Read, Damaged };
TRecordState ReadRecord(const std::string& Dir, TRecord& Record);

// Installs each chosen row of the component table, in install order, into Dir (the client's
// directory) and its subdirectory; the catalogue reports each member that does not go in, and
// the others still do. Chosen is asked about each row as the run reaches it. False: some
// member did not go in, or the record of the run (and the uninstaller beside it) could not be
// written, which the catalogue reports too. Machine: the run is a machine-wide deployment, whose
// Uninstall entry is HKLM's.
bool InstallComponents(TZeroArchive& Archive, const std::string& Dir,
                       const std::function<bool(int Row)>& Chosen, bool Machine = false);
// The same for the rows decided before the run (a worker's, an unattended run's).
bool InstallComponents(TZeroArchive& Archive, const std::string& Dir, std::span<const int> Rows,
                       bool Machine = false);

// True when every member of Rows is in place below Dir with the bytes of the pack that Archive
// holds (TZeroArchive::InPlace): the outcome of a run that another process made, checked rather
// than believed. Missing, where given, is told the path of each member that is not.
bool VerifyInstalled(const TZeroArchive& Archive, const std::string& Dir, std::span<const int> Rows,
                     const std::function<void(const std::string& Path)>& Missing = {});

// Starts the mail client at ExePath, Archive's pack let go first. After a complete installation
// the pack beside Installer goes, unless the catalogue read the installer itself, and only when
// it is the very file the catalogue read; the client is told to remove the installer. After an
// incomplete one both stay for another try.
void HandOver(const std::string& ExePath, const std::string& Installer, TZeroArchive& Archive, bool Complete);
