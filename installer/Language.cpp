/*
 * One table ties each language to its code and its Windows identifier, and each lookup scans it
 * from the top, so the order of its rows decides between several matches. WindowLanguage joins the
 * lookups: the command line's code first, then the display language.
 */
#include "installer/Language.h"

#include "platform/SysUtils.h"

namespace {

struct TLanguageDef {
  TLanguage Language;
  const char* Code;  // as /LANG= names it
  WORD Primary;      // the primary language of Windows' identifiers
  WORD Sub;          // their region; 0: any, in a row after those with a region
};

// clang-format off
constexpr TLanguageDef Languages[] = {
  // language      code     primary           region
  {lgEnglish,    "en",    LANG_ENGLISH,     0},
  {lgGerman,     "de",    LANG_GERMAN,      0},
  {lgDutch,      "nl",    LANG_DUTCH,       0},
  {lgFrench,     "fr",    LANG_FRENCH,      0},
  {lgItalian,    "it",    LANG_ITALIAN,     0},
  {lgNorwegian,  "nb",    LANG_NORWEGIAN,   0},  // Nynorsk shares the primary language: Bokmål's texts
  {lgSpanish,    "es",    LANG_SPANISH,     0},
  {lgSwedish,    "sv",    LANG_SWEDISH,     0},
  {lgFinnish,    "fi",    LANG_FINNISH,     0},
  {lgBrazilian,  "pt-BR", LANG_PORTUGUESE,  SUBLANG_PORTUGUESE_BRAZILIAN},
  {lgPortuguese, "pt",    LANG_PORTUGUESE,  0},
  {lgPortuguese, "pt-PT", LANG_PORTUGUESE,  0},
  {lgDanish,     "da",    LANG_DANISH,      0},
};
// clang-format on

}  // namespace

// 0x0416 has region 1 and stops at the Brazilian row; 0x0816, region 2, passes it and meets the
// Portuguese row that takes any region.
TLanguage LanguageOf(LANGID Id) {
  for (const TLanguageDef& L : Languages)
    if (PRIMARYLANGID(Id) == L.Primary && (L.Sub == 0 || SUBLANGID(Id) == L.Sub)) return L.Language;
  return lgEnglish;
}

// The whole code must match: "de-AT" finds no row.
std::optional<TLanguage> LanguageOfCode(const std::string& Code) {
  for (const TLanguageDef& L : Languages)
    if (UpperCase(Code) == UpperCase(L.Code)) return L.Language;
  return std::nullopt;
}

const char* CodeOf(TLanguage Language) {
  // Portuguese has two rows: the first gives "pt".
  for (const TLanguageDef& L : Languages)
    if (L.Language == Language) return L.Code;
  return "en";
}

std::optional<std::string> LangParameter(const std::string& Param) {
  // The length is tested first, so that Param[0] exists. A bare "/LANG=" passes, with an empty
  // code.
  if (Param.size() < 6 || (Param[0] != '/' && Param[0] != '-') || UpperCase(Param.substr(1, 5)) != "LANG=")
    return std::nullopt;
  return Param.substr(6);
}

TLanguage WindowLanguage(const std::string& CommandLine) {
  const int Count = ParamCountOf(CommandLine.c_str());
  for (int I = 1; I <= Count; ++I)
    if (const std::optional<std::string> Code = LangParameter(ParamStrOf(CommandLine.c_str(), I))) {
      if (const std::optional<TLanguage> Language = LanguageOfCode(*Code)) return *Language;
      // An unknown code ends the search too: "/LANG=xx /LANG=de" gives the display language.
      break;
    }
  return LanguageOf(GetUserDefaultUILanguage());
}
