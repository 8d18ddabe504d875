#pragma once
// Whole files by path: which file a path or handle names, and putting a finished file in the
// place of another in one step.
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Handle.h"

// The file behind a handle: two handles with equal ids are the same file, however their paths
// were spelt (letter case, relative or short forms, hard links).
struct TFileId {
  DWORD Volume = 0;
  DWORD IndexHigh = 0;
  DWORD IndexLow = 0;
  bool operator==(const TFileId&) const = default;
};
bool FileIdOf(HANDLE File, TFileId& Id);
// Of the file at Path, without hindering anyone who has it open; false when there is none.
bool FileIdOf(const std::string& Path, TFileId& Id);

// When the file behind a handle was last written and last changed in any way (its name, its
// attributes, its times): FILETIME values. A file whose stamp is what it was has not been written
// since, short of someone setting both times back on purpose, which the system lets no one do to
// the second without the rights to write the file anyway. All zero: not known.
struct TFileStamp {
  int64_t Written = 0;
  int64_t Changed = 0;
  bool operator==(const TFileStamp&) const = default;
};
// Cheap, unlike FileIdOf: no question to the volume.
TFileStamp StampOf(HANDLE File);
// The stamp and attributes of the file at Path, asked by its name. Under Wine the first question
// about a handle fetches the handle's Unix descriptor from the Wine server, a round trip that costs
// as much as removing the file; a name's is answered in the process. Sound only for a file that
// this process holds open without FILE_SHARE_DELETE, which nobody can rename or replace meanwhile:
// its name leads to it alone. False where the system does not say.
bool StampAt(const std::string& Path, TFileStamp& Stamp, DWORD& Attributes);

// Where the file behind File is, as GetFinalPathNameByHandleW gives it ("\\?\C:\..." or
// "\\?\UNC\server\share\..."); empty when the system does not say.
std::wstring FinalPath(HANDLE File);

// The final path of File in plain form: "\\?\C:\..." as "C:\...", "\\?\UNC\server\share\..." as
// "\\server\share\...": a drive letter of this logon session alone (a mapped or substituted
// drive) becomes the path that holds in any session. Empty when the system does not say.
std::string PlainFinalPath(HANDLE File);

// The plain final path of the folder at Folder, links and junctions followed, with its backslash;
// empty when it cannot be opened (GetLastError says why).
std::string FinalFolderPath(const std::string& Folder);

// The temporary folder, with its backslash; empty where there is none.
std::string TempFolder();

// True when File, opened at Path (as handed to CreateFileW, FILE_FLAG_OPEN_REPARSE_POINT given),
// is a plain file that has Path as its one name: no link, junction, hard link or folder, and no
// file that a link at Path led to.
bool PlainFileAlone(HANDLE File, const std::wstring& Path);

// Where a new file for Target is written: beside it, under a name that no installed file and no
// user's file has (its ending is reserved, pack/NewFileNames.h), the same one each time (what a
// killed run left there is taken over by the next run). Choice 0 is the usual name; the others
// serve when something else stands there. Target's name is cut where the whole would be longer
// than a name may be.
std::string NewFilePath(const std::string& Target, int Choice = 0);

// A file created new beside Target, to take Target's place in one step once it is whole. It is
// never a file that stood there before, nor anything a link at its name leads to; until it is
// moved or removed, no other program may open, rename or remove it.
class TNewFileHandle {
public:
  // Creates the file; Handle() is invalid when that failed, and Error() says why. What a killed
  // run left at the name is removed first, where it is a plain file with that name alone.
  explicit TNewFileHandle(const std::string& Target);
  ~TNewFileHandle() { Discard(); }
  TNewFileHandle(const TNewFileHandle&) = delete;
  TNewFileHandle& operator=(const TNewFileHandle&) = delete;

  HANDLE Handle() const { return File.get(); }
  const std::string& Path() const { return Path_; }
  DWORD Error() const { return Error_; }
  // Writes what the system still holds of the file to the disk.
  bool Flush();
  // Moves the file over Target in one step, replacing it, and closes it. While Target is held
  // by another program, as a virus scanner or an indexer briefly holds a file, the move is tried
  // again for about a second. False when it did not happen: Target is as it was and the new file
  // is gone. Once it happened, what killed runs left at Target's other new-file names goes, by
  // the rules of the constructor.
  // KeepAs, where given (a path in Target's volume at which nothing stands), takes the file that
  // stands at Target first, moved there rather than replaced: the one step becomes two, and should
  // the second fail, the previous file is moved back. No file at Target: nothing to keep. A
  // read-only Target refuses as it refuses to be replaced.
  bool MoveIntoPlace(const std::string& KeepAs = {});
  // Once MoveIntoPlace has put it in place: the file's stamp there.
  const TFileStamp& Placed() const { return Placed_; }
  // Removes the new file and closes it; Target is left as it was.
  void Discard();

private:
  std::string Target, Path_;
  int Choice = 0;  // of NewFilePath, for Path_
  UniqueFile File;
  DWORD Error_ = ERROR_SUCCESS;
  TFileStamp Placed_;
};
