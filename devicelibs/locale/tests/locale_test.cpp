// Locale data libraries loaded by name as the shell loads them: the text
// table's layout and reference texts, the translations' shape against the
// English block, and each library's time zone names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/module.h"
#include "decklang.h"

namespace {

struct Library {
  const char16_t* name;
  bool translatedZones;
};

const Library kLibraries[] = {
    {u"DecklangEng.dll", false}, {u"DecklangFra.dll", true},  {u"DecklangSpn.dll", true},
    {u"DecklangGrm.dll", true},  {u"DecklangDut.dll", true},  {u"DecklangFin.dll", false},
    {u"DecklangItl.dll", true},  {u"DecklangPrt.dll", false}, {u"DecklangDan.dll", false},
    {u"DecklangSwd.dll", true},  {u"DecklangNrw.dll", false},
};

const char* const kBlockNames[DECKLANG_BLOCKS] = {
    "English", "French",    "German",  "Dutch",   "Italian",    "Spanish",
    "Danish",  "Norwegian", "Finnish", "Swedish", "Portuguese", "English again"};

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// printf fields in order ("%d", "%2i", ...), "%%" left out.
std::vector<std::u16string> Fields(const std::u16string& s) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'%') continue;
    if (i + 1 < s.size() && s[i + 1] == u'%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() &&
           std::u16string_view(u"-+ #0123456789.lhI").find(s[j]) != std::u16string_view::npos)
      ++j;
    out.push_back(s.substr(i, j + 1 - i));
    i = j;
  }
  return out;
}

// Each line break with whether a space stands before and after it.
std::u16string Breaks(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'\n' && s[i] != u'\r') continue;
    out += (i > 0 && s[i - 1] == u' ') ? u'_' : u'.';
    out += s[i];
    out += (i + 1 < s.size() && s[i + 1] == u' ') ? u'_' : u'.';
  }
  return out;
}

struct LocaleFixture : ::testing::Test {
  HMODULE eng = nullptr;
  const WCHAR* const* table = nullptr;
  void SetUp() override {
    eng = LoadLibraryW(u"DecklangEng.dll");
    ASSERT_NE(eng, nullptr);
    auto get = reinterpret_cast<GetLocaleDataFn>(GetProcAddress(eng, "GetLocaleData"));
    ASSERT_NE(get, nullptr);
    table = get();
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override {
    if (eng) FreeLibrary(eng);
  }
  std::u16string Text(uint32_t block, uint32_t n) const {
    return table[block * DECKLANG_TEXTS_PER_BLOCK + n];
  }
};

}  // namespace

TEST_F(LocaleFixture, EnglishBlockHoldsTheReferenceTexts) {
  struct Case {
    uint32_t n;
    const char16_t* text;
  };
  const Case cases[] = {
      {0, u"About"},
      {4, u"Cancel"},
      {7, u"\n\nAre you sure? This will ERASE all your information"},
      {8, u"Please select in %d seconds"},
      {9, u"Connected to\rBrimstead\r\r\r"},
      {14,
       u"Battery Level - Low.We recommend charging the device.Please press OK to continue, ESC to "
       u"suspend."},
      {15, u"Critical low warning\n\n"},
      {31, u"Maps Loaded: "},
      {43, u"Phone number can contain only digits or (,),-,+"},
      {47, u"To Cancel,\nPress ESC or\nRemove USB\nCable"},
      {49, u"To Suspend\nimmediately press\n'Select'"},
      {51, u"After PowerOff press \n Power button for \n reboot and connect to ZQ"},
      {53, u"Press %s"},
      {64, u"%2i sec"},
      {87, u"V2.1 GSA"},
      {92, u"Volume & Brightness"},
      {93, u"Waiting to Connect..."},
      {95, u"Zoom +"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(Text(0, c.n), c.text);
  }
  EXPECT_FALSE(Text(0, 13).empty());  // the legal notice
}

TEST_F(LocaleFixture, TableHas12BlocksOf96WithTheLastRepeatingEnglish) {
  for (uint32_t i = 0; i < DECKLANG_ENTRIES; ++i) ASSERT_NE(table[i], nullptr) << i;
  for (uint32_t n = 0; n < DECKLANG_TEXTS_PER_BLOCK; ++n) EXPECT_EQ(Text(11, n), Text(0, n)) << n;
  EXPECT_EQ(table[96 * 2 + 4], std::u16string(u"Zurück"));
}

TEST_F(LocaleFixture, TranslationsKeepFieldsBreaksAndTrailingSpaces) {
  for (uint32_t b = 1; b <= 10; ++b) {
    SCOPED_TRACE(kBlockNames[b]);
    uint32_t differing = 0;
    for (uint32_t n = 0; n < DECKLANG_TEXTS_PER_BLOCK; ++n) {
      const std::u16string en = Text(0, n);
      const std::u16string tr = Text(b, n);
      SCOPED_TRACE("text " + std::to_string(n) + ": " + Narrow(tr));
      EXPECT_FALSE(tr.empty());
      EXPECT_EQ(Fields(tr), Fields(en));
      EXPECT_EQ(Breaks(tr), Breaks(en));
      EXPECT_EQ(tr.back() == u' ', en.back() == u' ');
      EXPECT_EQ(tr.front() == u'\n', en.front() == u'\n');
      differing += tr != en;
    }
    // Units and names ("OK", "NMEA - USB", "V1.5 AP") stay; most texts change.
    EXPECT_GE(differing, 70u);
  }
}

TEST(LocaleLibraries, EachLoadsByNameAndAnswersTheTableAndItsZoneNames) {
  HMODULE eng = LoadLibraryW(u"DecklangEng.dll");
  ASSERT_NE(eng, nullptr);
  const WCHAR* const* reference =
      reinterpret_cast<GetLocaleDataFn>(GetProcAddress(eng, "GetLocaleData"))();
  WCHAR english[DECKLANG_TZ_COUNT][128];
  for (uint32_t i = 0; i < DECKLANG_TZ_COUNT; ++i)
    ASSERT_GT(LoadStringW(eng, DECKLANG_TZ_FIRST + i, english[i], 128), 0) << i;
  EXPECT_EQ(std::u16string(english[0]), u"(GMT-12:00) International date line - West");
  EXPECT_EQ(std::u16string(english[4]), u"(GMT-08:00) Pacific Time (US & Canada); Tijuana...");
  EXPECT_EQ(std::u16string(english[13]), u"(GMT) Ireland, Scotland, England, Portugal...");
  EXPECT_EQ(std::u16string(english[32]), u"(GMT+13:00) Tonga");

  for (const Library& lib : kLibraries) {
    SCOPED_TRACE(Narrow(lib.name));
    HMODULE h = LoadLibraryW(lib.name);
    ASSERT_NE(h, nullptr);
    auto get = reinterpret_cast<GetLocaleDataFn>(GetProcAddress(h, "GetLocaleData"));
    ASSERT_NE(get, nullptr);
    const WCHAR* const* t = get();
    EXPECT_EQ(get(), t);  // the stored address
    for (uint32_t i = 0; i < DECKLANG_ENTRIES; ++i)
      ASSERT_EQ(std::u16string(t[i]), std::u16string(reference[i])) << i;

    WCHAR name[128];
    EXPECT_EQ(LoadStringW(h, DECKLANG_TZ_FIRST - 1, name, 128), 0);
    EXPECT_EQ(LoadStringW(h, DECKLANG_TZ_FIRST + DECKLANG_TZ_COUNT, name, 128), 0);
    uint32_t translated = 0;
    for (uint32_t i = 0; i < DECKLANG_TZ_COUNT; ++i) {
      ASSERT_GT(LoadStringW(h, DECKLANG_TZ_FIRST + i, name, 128), 0) << i;
      const std::u16string got(name), en(english[i]);
      // Every translation keeps the offset in front.
      EXPECT_EQ(got.substr(0, got.find(u')') + 1), en.substr(0, en.find(u')') + 1)) << i;
      translated += got != en;
    }
    if (lib.translatedZones) {
      EXPECT_GE(translated, 20u);
    } else {
      EXPECT_EQ(translated, 0u);
    }
    EXPECT_TRUE(FreeLibrary(h));
  }
  EXPECT_TRUE(FreeLibrary(eng));
}

TEST(LocaleLibraries, SwitchingLanguageChangesZoneNamesNotTheTable) {
  HMODULE eng = LoadLibraryW(u"DecklangEng.dll");
  ASSERT_NE(eng, nullptr);
  WCHAR before[128];
  ASSERT_GT(LoadStringW(eng, 32782, before, 128), 0);
  const std::u16string cancel =
      reinterpret_cast<GetLocaleDataFn>(GetProcAddress(eng, "GetLocaleData"))()[4];
  EXPECT_TRUE(FreeLibrary(eng));

  HMODULE grm = LoadLibraryW(u"DecklangGrm.dll");
  ASSERT_NE(grm, nullptr);
  WCHAR after[128];
  ASSERT_GT(LoadStringW(grm, 32782, after, 128), 0);
  EXPECT_EQ(std::u16string(after),
            u"(GMT+01:00) Benelux, Frankreich, Deutschland, Italien, Norwegen, Spanien, Schweden, "
            u"Schweiz...");
  EXPECT_NE(std::u16string(after), std::u16string(before));
  EXPECT_EQ(
      std::u16string(reinterpret_cast<GetLocaleDataFn>(GetProcAddress(grm, "GetLocaleData"))()[4]),
      cancel);
  EXPECT_TRUE(FreeLibrary(grm));
}
