// The texts of the audiobook screens: times, sizes, the rights notice,
// names cut for a row, code-page texts and the resource formats that
// must take exactly their one value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audiobooks/booktext.h"
#include "ce/utf.h"

namespace {

std::string U8(const std::u16string& s) { return ce::to_utf8(s); }

// The two clocks differ only in the hour: a play time leaves it unpadded (3600000 is 1:00:00), a
// duration pads it to two digits (01:00:00). Both drop the part of a second, so 3599999 stays
// 59:59, and a negative play time gives an empty text.
TEST(BookTexts, PlayTimesDurationsAndSizes) {
  struct {
    int32_t ms;
    const char* play;
  } times[] = {{0, "00:00"},         {5000, "00:05"},        {65000, "01:05"},
               {600000, "10:00"},    {3599999, "59:59"},     {3600000, "1:00:00"},
               {3725000, "1:02:05"}, {36000000, "10:00:00"}, {-1, ""}};
  for (const auto& t : times) {
    SCOPED_TRACE(t.ms);
    EXPECT_EQ(U8(PlayTimeText(t.ms)), t.play);
  }
  struct {
    uint32_t ms;
    const char* text;
  } durations[] = {{0, "00:00"}, {3599000, "59:59"}, {3600000, "01:00:00"}, {3725000, "01:02:05"}};
  for (const auto& d : durations) {
    SCOPED_TRACE(d.ms);
    EXPECT_EQ(U8(BookDurationText(d.ms)), d.text);
  }
  // Sizes are cut, not rounded. Below 1048576 bytes they are whole kilobytes, so 1023 bytes is
  // 0KB; from there on they are megabytes with one decimal. 1258291 bytes is just under 1.2 and
  // shows 1.1M, and the largest 32-bit value must come out as 4095.9M without overflowing on the
  // way.
  struct {
    uint32_t bytes;
    const char* text;
  } sizes[] = {{0, "0KB"},        {1023, "0KB"},           {1048575, "1023KB"},
               {1048576, "1.0M"}, {1572864, "1.5M"},       {1153433, "1.0M"},  // 1.1 not reached
               {1258291, "1.1M"}, {4294967295u, "4095.9M"}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.bytes);
    EXPECT_EQ(U8(BookSizeText(s.bytes)), s.text);
  }
}

TEST(BookTexts, RightsNoticeShowsTheSignAndAPlainNoticeAsWritten) {
  struct {
    const char* field;
    std::u16string shown;
  } rows[] = {
      {"&#169;2026 Ann", u"\u00A92026 Ann"},
      {"Copyright &#169; Ann", u"Copyright \u00A9 Ann"},
      // No marker: the whole text, first character included.
      {"(c) 2026 Ann", u"(c) 2026 Ann"},
      {"", u""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.field);
    // The size passed counts the terminator, as sizeof does for a filled array.
    EXPECT_EQ(BookRightsText(r.field, std::strlen(r.field) + 1), r.shown);
  }
}

TEST(BookTexts, MetadataTextsAreCodePageAndStayInsideTheirField) {
  const char latin[] = "Caf\xE9 \x80";  // 1252: e acute, euro sign
  EXPECT_EQ(BookMetaText(latin, sizeof latin), u"Caf\u00E9 \u20AC");
  // A field without a terminator ends at its size.
  const char full[4] = {'a', 'b', 'c', 'd'};
  // The array has no zero byte, so only the size argument keeps the read inside it.
  EXPECT_EQ(BookMetaText(full, sizeof full), u"abcd");
  // At most 259 characters.
  std::string big(400, 'x');
  EXPECT_EQ(BookMetaText(big.c_str(), big.size() + 1).size(), 259u);
  EXPECT_EQ(BookMetaText(nullptr, 10), u"");
}

TEST(BookTexts, LongNamesAreCutToTwentySixAndDots) {
  // The limit is on the input: 30 characters pass whole, while 31 become 26 and three dots, 29 in
  // all.
  const std::u16string n30(30, u'a'), n31 = u"abcdefghijklmnopqrstuvwxyz12345";
  ASSERT_EQ(n31.size(), 31u);
  EXPECT_EQ(BookListName(n30.c_str()), n30);
  EXPECT_EQ(BookListName(n31.c_str()), u"abcdefghijklmnopqrstuvwxyz...");
  EXPECT_EQ(BookListName(nullptr), u"");
}

// A format is used only when it holds a single conversion that suits the value: %d or %i, with a
// width allowed, for the number and %s for the name. %% does not count as one. A second
// conversion, a * width, an l modifier or a lone % at the end would make the formatter read
// arguments it was not given, so the value comes back alone.
TEST(BookTexts, FormatsTakeExactlyTheirOneValueElseThePlainValue) {
  struct {
    std::u16string format;
    std::u16string number, name;
  } rows[] = {
      {u"Section %d", u"Section 4", u"plain"},
      {u"%3d.", u"  4.", u"plain"},
      {u"100%% %i", u"100% 4", u"plain"},
      {u"Cannot delete %s", u"4", u"Cannot delete My Books\\a.aa"},
      {u"%d of %d", u"4", u"plain"},
      {u"%s %d", u"4", u"plain"},
      {u"%*d", u"4", u"plain"},
      {u"%ld", u"4", u"plain"},
      {u"no value", u"4", u"plain"},
      {u"trailing %", u"4", u"plain"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(U8(r.format));
    EXPECT_EQ(FormatWithNumber(r.format.c_str(), 4), r.number);
    // In the name column, "plain" stands for the unformatted argument, so it is swapped for the
    // path before the comparison.
    const std::u16string name = r.name == u"plain" ? u"My Books\\a.aa" : r.name;
    EXPECT_EQ(FormatWithName(r.format.c_str(), u"My Books\\a.aa"), name);
  }
}

}  // namespace
