#pragma once
// Which of the pack's languages (Texts.h) a run speaks: the user's display language, or the one
// that /LANG=CODE names.
#include <windows.h>

#include <optional>
#include <string>

#include "installer/Texts.h"

// The language of a Windows language identifier, by its primary language and, for Portuguese,
// its region: Brazil's is Brazilian, every other Portuguese Portugal's. Every English, and every
// language the pack does not speak, is English.
TLanguage LanguageOf(LANGID Id);

// The language a code of /LANG= names (de, fr, pt, pt-BR, nb, ...; any letter case); none for
// any other code.
std::optional<TLanguage> LanguageOfCode(const std::string& Code);
// The code of Language that LanguageOfCode reads back.
const char* CodeOf(TLanguage Language);

// The code of a "/LANG=CODE" or "-LANG=CODE" parameter (any letter case); none when Param is no
// such parameter.
std::optional<std::string> LangParameter(const std::string& Param);

// The window's language: that of the first /LANG= on CommandLine (UTF-8, the program first) when
// it names one of the pack's, else the user's display language.
TLanguage WindowLanguage(const std::string& CommandLine);
