// The texts the music views compose: counters, sizes, durations, years,
// formats and the library's "Unknown".
#include <gtest/gtest.h>

#include "ce/utf.h"
#include "musicview/mvservices.h"
#include "musicview/mvtexts.h"

namespace {

// Checks the text helpers against tables of inputs and expected strings, mostly at the edges where
// a unit changes or a 32-bit value would wrap. Results are turned into UTF-8 first, so that they
// compare with plain literals and print readably on failure.
std::string U8(const std::u16string& s) { return ce::to_utf8(s); }

// Values are cut, not rounded: 1048575 bytes is just under 1024 KB and shows 1023KB, and the last
// case, one byte short of 4097.5 MiB, shows 4097.4M.
TEST(MusicTexts, SongSizesInKibibytesThenMebibytesWithOneDecimal) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0KB"},
      {1023, "0KB"},
      {1048575, "1023KB"},
      {1048576, "1.0M"},
      {5500000, "5.2M"},
      // 4 GiB and more: no wrap to a small size.
      {4294967296ull, "4096.0M"},
      {4294967295ull + 1048576 * 3 / 2, "4097.4M"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(MvSizeText(c.bytes)), c.text) << c.bytes;
}

// The largest case is 4294967 whole seconds: 1193 hours take 4294800, and the 167 left are 2:47.
TEST(MusicTexts, DurationsShowHoursFromOneHourWithoutWrapping) {
  const struct {
    uint64_t ms;
    const char* text;
  } cases[] = {
      {0, "00:00"},
      {59999, "00:59"},
      {3599999, "59:59"},
      {3600000, "01:00:00"},
      {86400000, "24:00:00"},
      {90061000, "25:01:01"},
      // The player's 32-bit word at its largest: 1193 hours.
      {4294967295ull, "1193:02:47"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(MvDurationText(c.ms)), c.text) << c.ms;
}

TEST(MusicTexts, PlayTimeHasNoLeadingZeroHoursAndRefusesNegativeTimes) {
  const struct {
    int32_t ms;
    int32_t rc;
    const char* text;
  } cases[] = {
      {0, 1, "00:00"},         {999, 1, "00:00"},         {61000, 1, "01:01"},
      {3600000, 1, "1:00:00"}, {36000000, 1, "10:00:00"}, {-1, 0, "x"},
  };
  for (const auto& c : cases) {
    // The buffer starts as "x" so that the refused time can be seen to leave it untouched.
    WCHAR buffer[16] = {u'x'};
    EXPECT_EQ(FormatPlayTime(c.ms, buffer), c.rc) << c.ms;
    EXPECT_EQ(U8(buffer), c.text) << c.ms;
  }
}

// An index outside the list dashes only the position; an empty list dashes both sides, even at
// index 0.
TEST(MusicTexts, CounterIsOneBasedWithDashesOutsideTheList) {
  const struct {
    int32_t index, count;
    const char* text;
  } cases[] = {
      {0, 3, "1/3"}, {2, 3, "3/3"}, {3, 3, "-/3"}, {-1, 3, "-/3"}, {-1, 0, "-/-"}, {0, 0, "-/-"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(MvCounterText(c.index, c.count, u"/")), c.text);
}

TEST(MusicTexts, YearsFormatsUnknownAndInUsePaths) {
  // The year is the number the text begins with, so "19" gives 19, and text with no leading digits
  // gives 0, as null does.
  EXPECT_EQ(MvYearOf(u"2024-05-01"), 2024);
  EXPECT_EQ(MvYearOf(u"19"), 19);
  EXPECT_EQ(MvYearOf(u""), 0);
  EXPECT_EQ(MvYearOf(u"ab12"), 0);
  EXPECT_EQ(MvYearOf(nullptr), 0);
  // The format is the file name's extension in capitals; the dot in the folder a.b plays no part.
  EXPECT_EQ(U8(MvFormatOf(u"\\SDMMC\\My Music\\a.b\\song.mp3")), "MP3");
  EXPECT_EQ(U8(MvFormatOf(u"\\SDMMC\\x.WaV")), "WAV");
  EXPECT_EQ(U8(MvFormatOf(u"\\SDMMC\\noext")), "");
  // Exact and case-sensitive.
  EXPECT_EQ(U8(MvShown(u"Unknown", u"(n/a)")), "(n/a)");
  EXPECT_EQ(U8(MvShown(u"unknown", u"(n/a)")), "unknown");
  EXPECT_EQ(U8(MvShown(u"Unknown Pleasures", u"(n/a)")), "Unknown Pleasures");
  // The leading \SDMMC is dropped, but a file directly under the root keeps its whole path.
  EXPECT_EQ(U8(MvInUsePath(u"\\SDMMC\\Music\\a.mp3")), "\\Music\\a.mp3");
  EXPECT_EQ(U8(MvInUsePath(u"\\a.mp3")), "\\a.mp3");
}

}  // namespace
