#pragma once
// The pack authors' mode of the installer: a pack built from a list of files.

// Builds LNGPACK.PCK from the files LNGPACK.LST names, both in the current directory. The
// catalogue reports its own failures in error boxes; anything else that goes wrong ends the
// build without a word.
void BuildPack();
