// The table of texts and the choice of its column: which language each Windows language and each
// /LANG= code gives, the access keys of the window in every language, and the language the
// window hands its worker.
#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <string>

#include "common/TempDir.h"
#include "installer/Language.h"
#include "installer/Texts.h"
#include "installer/Worker.h"
#include "pack/Components.h"
#include "platform/MessageBox.h"
#include "platform/SysUtils.h"

namespace {

TEST(Language, OfEachWindowsLanguageByItsPrimaryLanguageAndPortuguesesRegion) {
  const struct {
    LANGID Id;
    TLanguage Expected;
  } Cases[] = {
      {0x0407, lgGerman},     {0x0C07, lgGerman},   {0x0807, lgGerman},     {0x0413, lgDutch},
      {0x0813, lgDutch},      {0x040C, lgFrench},   {0x0C0C, lgFrench},     {0x0410, lgItalian},
      {0x0414, lgNorwegian},  {0x0814, lgNorwegian},  // Nynorsk: Bokmål's texts
      {0x0C0A, lgSpanish},    {0x040A, lgSpanish},  {0x080A, lgSpanish},    {0x041D, lgSwedish},
      {0x081D, lgSwedish},    {0x040B, lgFinnish},  {0x0416, lgBrazilian},  {0x0816, lgPortuguese},
      {0x0016, lgPortuguese}, {0x0406, lgDanish},
      // Every English, and whatever the pack does not speak.
      {0x0409, lgEnglish}, {0x0809, lgEnglish}, {0x0C09, lgEnglish}, {0x041F, lgEnglish}, {0x0411, lgEnglish},
      {0x0419, lgEnglish}, {0x0000, lgEnglish},
  };
  for (const auto& C : Cases) EXPECT_EQ(LanguageOf(C.Id), C.Expected) << std::hex << C.Id;
}

TEST(Language, CodesOfLangReadBackInAnyLetterCaseAndNothingElseNamesOne) {
  for (int L = 0; L < LanguageCount; ++L) {
    const auto Language = static_cast<TLanguage>(L);
    EXPECT_EQ(LanguageOfCode(CodeOf(Language)), Language) << CodeOf(Language);
    EXPECT_EQ(LanguageOfCode(UpperCase(CodeOf(Language))), Language) << CodeOf(Language);
  }
  EXPECT_EQ(LanguageOfCode("pt-br"), lgBrazilian);
  EXPECT_EQ(LanguageOfCode("pt-PT"), lgPortuguese);
  for (const char* Unknown : {"", "xx", "deu", "de-", "pt-", "pt_BR", "no", "tr", " de", "en-GB"})
    EXPECT_FALSE(LanguageOfCode(Unknown)) << Unknown;
}

TEST(Language, TheWindowTakesTheFirstLangAndElseTheUsersLanguage) {
  // This process runs in the C locale: its display language is English.
  ASSERT_EQ(LanguageOf(GetUserDefaultUILanguage()), lgEnglish);
  const struct {
    const char* CommandLine;
    TLanguage Expected;
  } Cases[] = {
      {"LngPack.exe", lgEnglish},
      {"LngPack.exe /LANG=de", lgGerman},
      {"\"C:\\a b\\LngPack.exe\" -lang=PT-BR", lgBrazilian},
      {"LngPack.exe /other /LANG=fi", lgFinnish},
      {"LngPack.exe /LANG=xx", lgEnglish},  // an unknown code: as without it
      {"LngPack.exe /LANG=", lgEnglish},
      {"LngPack.exe /LANG=xx /LANG=de", lgEnglish},
      {"LngPack.exe /LANGUAGE=de", lgEnglish},
  };
  for (const auto& C : Cases) EXPECT_EQ(WindowLanguage(C.CommandLine), C.Expected) << C.CommandLine;
}

// The window's texts that carry access keys, or might: the label, the group box, the buttons and
// the thirteen check boxes.
std::vector<TTextId> WindowTexts() {
  std::vector<TTextId> Ids = {txDirLabel, txLanguagesGroup, txOK, txCancel};
  for (int Row = 0; Row < ComponentCount; ++Row) Ids.push_back(static_cast<TTextId>(txInterfaceBox + Row));
  return Ids;
}

TEST(Texts, AccessKeysAreUniqueWithinTheWindowInEveryLanguage) {
  for (int L = 0; L < LanguageCount; ++L) {
    const auto Language = static_cast<TLanguage>(L);
    SCOPED_TRACE(CodeOf(Language));
    std::map<wchar_t, std::string> Keys;  // lower case -> the text that has it
    for (const TTextId Id : WindowTexts()) {
      const std::wstring Text = Widen(TextIn(Language, Id));
      const size_t Mark = Text.find(L'&');
      if (Mark == std::wstring::npos) continue;
      ASSERT_LT(Mark + 1, Text.size()) << TextIn(Language, Id);
      EXPECT_EQ(Text.find(L'&', Mark + 1), std::wstring::npos) << "one key a text: " << TextIn(Language, Id);
      const wchar_t Key = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(Text[Mark + 1])));
      EXPECT_TRUE(std::iswalnum(static_cast<wint_t>(Key))) << TextIn(Language, Id);
      const auto [At, New] = Keys.emplace(Key, TextIn(Language, Id));
      EXPECT_TRUE(New) << "\"" << TextIn(Language, Id) << "\" has the key of \"" << At->second << "\"";
    }
    // As the English window has them: the label, the interface, nine of the languages and, in
    // English alone, OK.
    EXPECT_EQ(Keys.size(), Language == lgEnglish ? 12u : 11u);
  }
}

TEST(Texts, EveryCellIsWrittenAndThePiecesJoinAsTheEnglishOnesDo) {
  for (int L = 0; L < LanguageCount; ++L) {
    const auto Language = static_cast<TLanguage>(L);
    for (int T = 0; T < TextCount; ++T) {
      const auto Id = static_cast<TTextId>(T);
      const std::string Text = TextIn(Language, Id), English = EnglishText(Id);
      SCOPED_TRACE(std::string(CodeOf(Language)) + ": " + Text);
      ASSERT_FALSE(Text.empty());
      // The texts that are appended to another begin with its breaks; no text ends with one.
      EXPECT_EQ(Text.find_first_not_of('\r'), English.find_first_not_of('\r'));
      EXPECT_NE(Text.back(), '\r');
      EXPECT_EQ(Text.find('\n'), std::string::npos) << "boxes break lines with \\r";
      // OK, Information and Error are the same words in some of the languages.
      if (Language != lgEnglish && Id != txOK && Id != txInformation && Id != txError)
        EXPECT_NE(Text, English) << "left in English";
    }
  }
}

TEST(Texts, TheRunsLanguageGivesTheTextsAndTheBoxesCaptions) {
  EXPECT_STREQ(Text(txConfirm), EnglishText(txConfirm));
  SetRunLanguage(lgGerman);
  EXPECT_STREQ(Text(txCancel), "Abbrechen");
  EXPECT_STREQ(BoxText(4), "&Deutsch");
  EXPECT_STREQ(BoxCaption(true), "Fehler");
  EXPECT_STREQ(EnglishText(txCancel), "Cancel");
  SetRunLanguage(lgEnglish);
  EXPECT_STREQ(BoxCaption(false), "Information");
  EXPECT_STREQ(BoxText(10), "Portuguese ");
}

TEST(WorkerCommand, HandsOverTheWindowsLanguage) {
  TempDir Dir;
  for (int L = 0; L < LanguageCount; ++L) {
    const TWorkerCommand Sent{Dir.Path(), {1, 2}, false, {}, {}, static_cast<TLanguage>(L)};
    const std::string Line = "LngPack.exe " + WorkerParameters(Sent);
    SCOPED_TRACE(Line);
    EXPECT_EQ(Line.find("/LANG=") == std::string::npos, L == lgEnglish) << "English needs no parameter";
    const std::optional<TWorkerCommand> Read = ParseWorkerCommand(Line);
    ASSERT_TRUE(Read);
    EXPECT_EQ(Read->Language, L);
    EXPECT_EQ(Read->Rows, Sent.Rows);
  }
  const std::string Start = "LngPack.exe /WORKER \"" + Dir.Path() + "\" 1";
  EXPECT_EQ(ParseWorkerCommand(Start + " /LANG=fr /QUIET")->Language, lgFrench);
  for (const char* Wrong : {" /LANG=xx", " /LANG=", " /LANG=de /LANG=fr", " /LANG=de /QUIET /LOG=x /LANG=de"})
    EXPECT_FALSE(ParseWorkerCommand(Start + Wrong)) << Wrong;
}

}  // namespace
