#pragma once
// The names of the new files that the installer and pcktool.exe write beside the files they
// replace (NAME.~LngPack, NAME.1.~LngPack to NAME.9.~LngPack, NAME shortened where the whole
// would be too long for a file name). Whatever stands at such a name may be a killed run's
// leftover, which the next run removes; so the ending is reserved: no member and no source of a
// pack may bear it, and the program never removes a file it did not make.
#include <string_view>

inline constexpr std::string_view NewFileEnding = ".~LngPack";

// Whether a name in Path, between the separators / \ and :, ends in NewFileEnding, in any letter
// case, also with the dots and blanks after it that Windows drops from a file name.
bool NamesNewFile(std::string_view Path);
