// House numbers: parsing, comparison and distance, and the address ranges
// built from the texts of an address range record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/places/housenumber.h"

namespace {

// Checks house numbers from the single text up to sets of ranges. A text is parsed into a leading
// part and a number, two parsed numbers are compared or measured, and ranges apply the same rules
// to their ends. The set keeps the result of its last match, which the pick calls then read.
kxHouseNumber_t Parse(const char* text) {
  kxHouseNumber_t n;
  kxParseHouseNumber(text, &n);
  return n;
}

// A failed build is reported with its two ends, but the range is still returned, so the calling
// test runs on.
kxAddressRange_t Range(const char* from, const char* to, const char* tag = "") {
  kxAddressRange_t r;
  EXPECT_TRUE(kxBuildAddressRange(from, to, tag, true, 1, &r)) << from << "-" << to;
  return r;
}

TEST(kxParseHouseNumber, TheLastRunOfDigitsIsTheNumber) {
  struct Case {
    const char* text;
    int16_t start;
    uint32_t value;
    bool odd;
  } cases[] = {
      {"12A", 0, 12, false}, {"A-5", 2, 5, true},     {"ABC", -1, 0, false},
      {"7B", 0, 7, true},    {"12-14", 3, 14, false}, {"", -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kxHouseNumber_t n = Parse(c.text);
    EXPECT_EQ(n.start, c.start);
    // A start of -1 means no digits were found, so value and parity are not compared.
    if (c.start < 0) continue;
    EXPECT_EQ(n.value, c.value);
    EXPECT_EQ((n.flags & kxHouseNumber_t::kOdd) != 0, c.odd);
  }
  // Only 12 characters are kept.
  EXPECT_STREQ(Parse("1234567890123").text, "123456789012");
}

// Letters after the number do not count, so 12 equals 12A. Leading texts are compared first and
// without case: A5 comes before B1 although 5 is larger. The distance 0xFFFFFFFF means there is
// none, as for two equal texts without digits.
TEST(kxCompareHouseNumbers, ValuesAndLeadingTexts) {
  struct Case {
    const char *a, *b;
    int32_t compare;
    uint32_t distance;
  } cases[] = {
      {"12", "12A", 0, 0},
      {"7", "12", -1, 5},
      {"ABC", "ABC", 0, 0xFFFFFFFFu},
      {"ABC", "3", -1, 0xFFFFFFFFu},
      {"3", "ABC", 1, 0xFFFFFFFFu},
      {"a5", "A7", -1, 2},
      {"A5", "B1", -1, 0xFFFFFFFFu},
      {"B9", "A12", 1, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(kxCompareHouseNumbers(Parse(c.a), Parse(c.b)), c.compare);
    EXPECT_EQ(kxHouseNumberDistance(Parse(c.a), Parse(c.b)), c.distance);
  }
}

TEST(kxCompareHouseNumberTexts, DigitsLettersAndTrailingNumbers) {
  EXPECT_EQ(kxCompareHouseNumberTexts(nullptr, "12A", "12B"), 0);
  // Digits compare as numbers; character by character, A12 would come before A7.
  EXPECT_EQ(kxCompareHouseNumberTexts(nullptr, "A7", "A12"), -1);
  EXPECT_EQ(kxCompareHouseNumberTexts(nullptr, "9", "10"), -1);
  EXPECT_EQ(kxCompareHouseNumberTexts(nullptr, "B1", "A9"), 1);
  EXPECT_EQ(kxCompareHouseNumberTexts(nullptr, "10", "10"), 0);
}

TEST(kxAddressRange, SidesParityAndContainment) {
  kxAddressRange_t r;
  // Zero at both ends is no range, while zero at one end is a real number.
  EXPECT_FALSE(kxBuildAddressRange("0", "0", "", true, 1, &r));
  kxAddressRange_t zeroTen = Range("0", "10");
  EXPECT_EQ(zeroTen.low.value, 0u);
  EXPECT_EQ(zeroTen.high.value, 10u);
  EXPECT_EQ(zeroTen.flags & (kxAddressRange_t::kMixed | kxAddressRange_t::kOddRange), 0u);
  kxAddressRange_t reversed = Range("10", "2");
  // Ends given in falling order are swapped, so low is the smaller one.
  EXPECT_EQ(reversed.low.value, 2u);

  // Equal parity at both ends limits the range to that parity: 2-10 refuses 5, whose distance is 3
  // to the nearer end, while 1-10 is mixed and takes it.
  struct Case {
    const char *from, *to, *number;
    bool contained;
    uint32_t distance;
  } cases[] = {
      {"2", "10", "5", false, 3},  {"1", "10", "5", true, 0},
      {"1", "9", "7B", true, 0},   {"B1", "B9", "A5", false, 0xFFFFFFFFu},
      {"2", "10", "12", false, 2}, {"1", "9", "ABC", false, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to + " " + c.number);
    kxAddressRange_t range = Range(c.from, c.to);
    EXPECT_EQ(kxAddressRangeContains(range, Parse(c.number)), c.contained);
    EXPECT_EQ(kxAddressRangeDistance(range, Parse(c.number)), c.distance);
  }
}

TEST(kxCAddressRangeSet, InnermostRangeAndTags) {
  kxCAddressRangeSet set;
  set.Add(Range("1", "99", "A"));
  set.Add(Range("11", "19", "A"));
  set.Add(Range("2", "40", "B"));
  set.Add(Range("10", "20", "A"));
  // False does not mean nothing was found: 15 lies in 1-99 and 11-19, both tagged A, and the
  // narrower one is index 1. True reports matches under more than one tag.
  EXPECT_FALSE(set.Match("15"));
  EXPECT_EQ(set.Matches().size(), 2u);
  EXPECT_EQ(set.PickInnermost(nullptr), 1);
  EXPECT_EQ(set.PickInnermost("B"), -1);
  // 12 lies in ranges of both tags.
  EXPECT_TRUE(set.Match("12"));
  // One range is kept for each tag: index 2 for B and 3 for A.
  EXPECT_EQ(set.TagMatches(), (std::vector<int32_t>{2, 3}));
  EXPECT_FALSE(set.Match("51"));
  // The new match replaced the last one, and only 1-99 holds 51.
  EXPECT_EQ(set.PickInnermost("A"), 0);
}

}  // namespace
