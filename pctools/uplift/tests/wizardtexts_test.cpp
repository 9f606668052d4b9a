// Language choice, texts from the language libraries, checked formats and
// the file lister, over a package folder with the built libraries.
#include "uplift/wizardtexts.h"

#include <ce/utf.h>
#include <ce/winuser.h>
#include <gtest/gtest.h>

#include <fstream>

#include "package.h"

using uplift::Arg;
using uplift_test::Lang;
using uplift_test::Package;

TEST(UpliftLanguage, RowFollowsLangWithEnglishForTheRest) {
  struct Case {
    const char* lang;
    const char16_t* library;
  } cases[] = {{"de_DE.UTF-8", u"Gr.dll"}, {"sv_SE", u"Sw.dll"},       {"sv", u"Sw.dll"},
               {"nb_NO.UTF-8", u"No.dll"}, {"ja_JP.UTF-8", u"En.dll"}, {"en_GB", u"En.dll"},
               {"C.UTF-8", u"En.dll"},     {nullptr, u"En.dll"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "(unset)");
    Lang lang(c.lang);
    EXPECT_EQ(uplift::GetLanguageLibraryName(uplift::LanguageRowFor(uplift::UserLanguageId())),
              c.library);
  }
}

TEST(UpliftLanguage, MissingUserLibraryEndsWithTheBoxNamingOnlyTheFile) {
  Package pkg;  // En and Gr only
  Lang lang("sv_SE.UTF-8");
  std::u16string shown, caption;
  ce::set_message_box_hook([&](const std::u16string& t, const std::u16string& c, UINT) {
    shown = t;
    caption = c;
    return IDOK;
  });
  EXPECT_FALSE(uplift::LoadLanguageLibraries());
  ce::set_message_box_hook(nullptr);
  EXPECT_EQ(shown, u"Unable to load language library \"Sw.dll\"!");
  EXPECT_EQ(caption, u"Error");
  EXPECT_EQ(uplift::UserLanguageModule(), nullptr);
}

TEST(UpliftLanguage, MissingEnglishLibraryGetsTheDefaultBox) {
  Package pkg({"Gr"});
  Lang lang("de_DE");
  std::u16string shown;
  ce::set_message_box_hook([&](const std::u16string& t, const std::u16string&, UINT) {
    shown = t;
    return IDOK;
  });
  EXPECT_FALSE(uplift::LoadLanguageLibraries());
  ce::set_message_box_hook(nullptr);
  EXPECT_EQ(shown, u"Unable to load default language library \"En.dll\"!");
}

TEST(UpliftTexts, GermanThenEnglishThenTheIdentifier) {
  Package pkg;
  Lang lang("de_DE.UTF-8");
  ASSERT_TRUE(uplift::LoadLanguageLibraries());
  EXPECT_EQ(uplift::LoadText(10316), u"Schalten Sie das Gerät während des Updates nicht aus.");
  EXPECT_EQ(uplift::LoadText(10304), u"Checking the unit");  // only in English
  EXPECT_EQ(uplift::LoadText(4242), u"STRING_ID: 4242");
}

TEST(UpliftTexts, JapaneseUserGetsEnglishForBoth) {
  Package pkg;
  Lang lang("ja_JP.UTF-8");
  ASSERT_TRUE(uplift::LoadLanguageLibraries());
  EXPECT_EQ(uplift::LoadText(10316), u"Do not switch the unit off during the update.");
}

TEST(UpliftTexts, FormatsThatDoNotFitFallBackToEnglish) {
  Package pkg({"En", "Da"});
  Lang lang("da_DK.UTF-8");
  ASSERT_TRUE(uplift::LoadLanguageLibraries());
  const std::vector<uplift::FormatArg> model{Arg(u"Trailhand 140")};
  // Danish asks a number, two texts, or writes through %n: English is used.
  EXPECT_EQ(uplift::FormatText(10300, model), u"This update is for the Trailhand 140.");
  EXPECT_EQ(uplift::FormatText(10302, model), u"Connected unit: Trailhand 140");
  EXPECT_EQ(uplift::FormatText(10303, model),
            u"Please connect your Trailhand 140 with the USB cable.");
  // A number fits the Danish text alone; a double fits neither.
  EXPECT_EQ(uplift::FormatText(10300, {Arg(int32_t{5})}), u"Opdatering til 5");
  EXPECT_EQ(uplift::FormatText(10300, {Arg(1.5)}), u"STRING_ID: 10300");
  EXPECT_EQ(uplift::LoadText(10315), u"Hold enheden tilsluttet.");
}

TEST(UpliftTexts, FormatFitsTable) {
  struct Case {
    const char16_t* format;
    std::vector<uplift::FormatArg> args;
    bool fits;
  } cases[] = {
      {u"plain", {}, true},
      {u"100%% done", {}, true},
      {u"%s", {Arg(u"x")}, true},
      {u"%ls and %ws", {Arg(u"x"), Arg(u"y")}, true},
      {u"%hs", {Arg("x")}, true},
      {u"%S", {Arg("x")}, true},
      {u"%s", {Arg("narrow")}, false},
      {u"%d of %u (%08X)", {Arg(int32_t{1}), Arg(uint32_t{2}), Arg(uint32_t{3})}, true},
      {u"%I64u bytes", {Arg(uint64_t{1})}, true},
      {u"%I64u bytes", {Arg(uint32_t{1})}, false},
      {u"%lld", {Arg(int64_t{1})}, true},
      {u"%s", {}, false},
      {u"%d", {Arg(u"x")}, false},
      {u"%*d", {Arg(int32_t{3}), Arg(int32_t{4})}, false},
      {u"%n", {Arg(int32_t{0})}, false},
      {u"%p", {Arg(int32_t{0})}, false},
      {u"%.2f%%", {Arg(1.5)}, true},
      {u"trailing %", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.format));
    EXPECT_EQ(uplift::FormatFits(c.format, c.args), c.fits);
  }
}

// A format of 8-bit text reads %s as narrow: the reason it carries is filled
// in, and a wide argument for it is refused rather than misread.
TEST(UpliftTexts, NarrowRulesSwapUnsizedStrings) {
  using uplift::FormatRules;
  struct Case {
    const char16_t* format;
    std::vector<uplift::FormatArg> args;
    const char16_t* filled;  // null: does not fit
  } cases[] = {
      {u"%s", {Arg("reason")}, u"reason"}, {u"[%-4s]", {Arg("ab")}, u"[ab  ]"},
      {u"%S", {Arg(u"wide")}, u"wide"},    {u"%hs/%ls", {Arg("n"), Arg(u"w")}, u"n/w"},
      {u"%s", {Arg(u"wide")}, nullptr},    {u"%S", {Arg("narrow")}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.format));
    const bool fits = uplift::FormatFits(c.format, c.args, FormatRules::kNarrow);
    EXPECT_EQ(fits, c.filled != nullptr);
    if (fits) {
      EXPECT_EQ(uplift::FillFormat(c.format, c.args, FormatRules::kNarrow), c.filled);
    }
  }
}

TEST(UpliftTexts, FilledTextIsCutTo511) {
  const std::u16string longText(700, u'x');
  const std::u16string out = uplift::FillFormat(u"[%s]", {Arg(longText)});
  ASSERT_EQ(out.size(), uplift::kTextMax);
  EXPECT_EQ(out.substr(0, 2), u"[x");
  EXPECT_EQ(uplift::FillFormat(u"%d-%5.1f-%hs", {Arg(int32_t{-3}), Arg(2.25), Arg("n")}),
            u"-3-  2.2-n");
}

TEST(UpliftFiles, ListFilesOneLevelFilesOnly) {
  Package pkg;
  std::filesystem::create_directories(pkg.host("Backups/sub.bck"));
  std::ofstream(pkg.host("Backups/a.bck")) << "a";
  std::ofstream(pkg.host("Backups/b.bck")) << "b";
  std::ofstream(pkg.host("Backups/c.txt")) << "c";
  std::vector<std::u16string> bare, full;
  ASSERT_TRUE(uplift::ListFiles(u"*.bck", bare, u"C:\\Backups", false));
  ASSERT_TRUE(uplift::ListFiles(u"*.bck", full, u"C:\\Backups\\", true));
  std::sort(bare.begin(), bare.end());
  std::sort(full.begin(), full.end());
  EXPECT_EQ(bare, (std::vector<std::u16string>{u"a.bck", u"b.bck"}));
  EXPECT_EQ(full, (std::vector<std::u16string>{u"C:\\Backups\\a.bck", u"C:\\Backups\\b.bck"}));
  // Only a folder matched: found, but the list stays empty.
  std::vector<std::u16string> dirs{u"stale"};
  EXPECT_TRUE(uplift::ListFiles(u"sub.*", dirs, u"C:\\Backups", false));
  EXPECT_TRUE(dirs.empty());
  EXPECT_FALSE(uplift::ListFiles(u"*.none", dirs, u"C:\\Backups", false));
  EXPECT_FALSE(uplift::ListFiles(u"*.bck", dirs, u"", false));
  EXPECT_FALSE(uplift::ListFiles(u"*.bck", dirs, u"C:\\Nowhere", false));
}
