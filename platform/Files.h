#pragma once
// Whole files by path: which file a path or handle names, and putting a finished file in the
// place of another in one step.
#include <windows.h>

#include <string>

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

// Moves the file From over To in one step (MoveFileExW, replacing, written through). While To
// is held by another program, as a virus scanner or an indexer briefly holds a file, the move
// is tried again for about a second. False when it did not happen; To is then as it was.
bool MoveIntoPlace(const std::string& From, const std::string& To);
