// Time restriction sentences by code.
#include "kx/network/timerestriction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/heap.h"
#include "kx/kxstring.h"
#include "kxtest/engineheap.h"

namespace {

class TimeRestriction : public ::testing::Test {
 protected:
  // The engine heap has to be in place before the formatter first fills text.
  void SetUp() override { kxtest::UseEngineHeap(region); }
  void TearDown() override {
    // The string's memory belongs to the engine heap, so it is released before the hooks are
    // reset.
    text.Release();
    kxMemResetHooks();
  }
  std::string Format(const std::string& code) {
    // text is reused from call to call, so a code without a sentence has to empty it.
    kxFormatTimeRestriction(code.c_str(), &text);
    return text.c_str();
  }
  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  kxCString text;
};

TEST_F(TimeRestriction, SentencesByKind) {
  struct Case {
    // Position 0 picks the kind, and an unknown one such as Z gives an empty sentence. Y at
    // position 1 puts NOT in front. Kind 1 has its weekday flags at 3 to 9 from Sunday on, so a Y
    // at 5 is Tuesday. The times stand at 19 and 23. Numbers lose leading zeros: 20240105 reads
    // 2024.1.5.
    const char* code;
    const char* sentence;
  };
  // Positions:           0123456789012345678901234567
  const Case cases[] = {
      {"", ""},
      {"Z00000000000000000000000000", ""},
      {"1  NNYNNNN         07301800", " Restricted on Tuesday  since 07:30 to 18:00"},
      {"1Y YNNNNNY         00000600", "NOT Restricted on Sunday Saturday  since 00:00 to 06:00"},
      {"A  202401052024123108001700", " Restricted since 08:00 2024.1.5 to 17:00 2024.12.31"},
      {"B  0010    0020    06002200", " Restricted since 06:00 10 to 22:00 20 day of each year"},
      {"C  0001    0015    00002359", " Restricted since 00:00 1 to 23:59 15 day of each month"},
      {"D  000200030004000108001600",
       " Restricted since 08:00 2 of 3 week within month to 16:00 4 of 1 week within month"},
      {"E  000100020003000408001600",
       " Restricted since 08:00 1 of 2 week within year to 16:00 3 of 4 week within year"},
      {"F  0002    0003    09001000",
       " Restricted since 09:00 2 week within month to 10:00 3 "
       "week within month"},
      {"G  0010    0012    09001000",
       " Restricted since 09:00 10 week within year to 10:00 12 "
       "week within year"},
      {"H  0007            11001300", " Restricted on 11:00-13:00 7 month in year"},
      {"IY 00120025        11001300", "NOT Restricted on 11:00-13:00 12.25 each year "},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.code), c.sentence) << c.code;
}

TEST_F(TimeRestriction, ShortCodeReadsOnlyItsOwnCharacters) {
  // The code ends after the weekday flags: times past its end read as 0,
  // and nothing behind the terminator is read.
  std::string storage = std::string("1  NYNNNNN") + '\0' + "99999999999999999999";
  // The terminator is at position 10 and the nines fill 11 to 30, over both time fields. Reading
  // on would give 99:99 instead of 00:00.
  kxFormatTimeRestriction(storage.c_str(), &text);
  EXPECT_STREQ(text.c_str(), " Restricted on Monday  since 00:00 to 00:00");
  // With a length of 1 only the kind is read: no weekday flag is seen, so no day is named.
  kxFormatTimeRestriction("1", 1, &text);
  EXPECT_STREQ(text.c_str(), " Restricted on  since 00:00 to 00:00");
  // A null code empties the sentence left by the call before.
  kxFormatTimeRestriction(nullptr, &text);
  EXPECT_STREQ(text.c_str(), "");
}

}  // namespace
