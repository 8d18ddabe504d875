// The real LngPack.exe in folders whose names the system's code page cannot spell (1252 here:
// no Cyrillic letters, no Ł) and in folders deeper than 260 characters.
#include <set>

#include "Driver.h"
#include "Fixture.h"
#include "common/Wide.h"

namespace {

// UTF-8 spelled out, so that the source's own encoding does not matter.
const std::string Downloads = "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8";  // Загрузки
const std::string Documents =
    "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B";  // Документы
const std::string Lukasz = "\xC5\x81ukasz";                                     // Łukasz

// Wine takes its code page from the Unix locale; these cases mean something only where the
// 8-bit calls would turn the names above into "?".
class WideBlackBox : public BlackBox {
protected:
  void SetUp() override { ASSERT_EQ(GetACP(), 1252u) << "these cases need the system code page 1252"; }
};

void ExpectBox(const Box& B, const std::string& Caption, const std::string& Text) {
  EXPECT_EQ(B.Caption, Caption) << Describe(B);
  EXPECT_EQ(B.Text, Text) << Describe(B);
  EXPECT_EQ(B.Buttons, std::set<int>{IDOK}) << Describe(B);
}

TEST_F(WideBlackBox, TheMissingPackIsNamedWithTheFoldersRealLetters) {
  Stage S(Downloads, Lukasz);
  Registry.SetExePath(S.ClientExe());
  Installer Run(S.Installer(), "", S.Setup());
  const Box B = Run.NextBox();
  ExpectBox(B, "Error", SystemText(ERROR_FILE_NOT_FOUND) + "\r\n" + S.Setup() + "LNGPACK.PCK");
  EXPECT_EQ(B.Icon, BoxIcon::Error) << Describe(B);
  Run.Answer(B, IDOK);
  EXPECT_EQ(Run.Exit(), 0u);
}

}  // namespace
