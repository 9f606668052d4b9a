// House-number ranges and text chains.
#include "blocks/addressrange.h"
#include "dbwriter/db_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

// Packs a range into the one-word form: the size of the difference in bits 0 to 11, its sign in
// bit 12, the first number from bit 13 and the kind from bit 29. So (120, -20) stores 20 with bit
// 12 set, plus 120 << 13. The first number must stay below 65536 or it runs into the kind, and a
// difference above 4095 loses its high bits.
uint32_t OneWord(int32_t first, int32_t diff, int32_t kind) {
  uint32_t mag = static_cast<uint32_t>(std::abs(diff)) & 0xFFF;
  return mag | (diff < 0 ? 1u << 12 : 0) | (static_cast<uint32_t>(first) << 13) |
         (static_cast<uint32_t>(kind) << 29);
}

// Puts the number into the answer, so a test can tell which postcode reached the resolver. Zero is
// the one value it refuses.
struct Resolver : kxIPostcodeResolver {
  bool Resolve(uint32_t postcode, std::string* out) override {
    if (postcode == 0) return false;
    *out = "PC" + std::to_string(postcode);
    return true;
  }
};

// Side 0 takes the kind named in the word and side 1 the other parity. For 100 with difference 20,
// the even side runs 100 to 120 and the odd side shrinks inward to 101 to 119. A single number
// goes to the side that matches its own parity, whatever the word says: 7 with kind even lands on
// side 1 and leaves side 0 undefined.
TEST(kxCAddressRange, PackedWordsSplitByParity) {
  struct Case {
    const char* legend;
    uint32_t word;
    int32_t lk, lf, ll, rk, rf, rl;
  } cases[] = {
      {"even range", OneWord(100, 20, kxEven), kxEven, 100, 120, kxOdd, 101, 119},
      {"odd range from an even start", OneWord(100, 20, kxOdd), kxOdd, 101, 119, kxEven, 100, 120},
      {"odd single number", OneWord(7, 0, kxOdd), kxOdd, 7, 7, kxUndefined, 0, 0},
      {"even kind, odd single number", OneWord(7, 0, kxEven), kxUndefined, 0, 0, kxOdd, 7, 7},
      {"descending even range", OneWord(120, -20, kxEven), kxEven, 120, 100, kxOdd, 119, 101},
      {"mixed", OneWord(3, 9, kxMixed), kxMixed, 3, 12, kxMixed, 3, 12},
      {"undefined", OneWord(3, 9, kxUndefined), kxUndefined, 0, 0, kxUndefined, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxCAddressRange r;
    r.SetRaw(static_cast<int32_t>(c.word), 42);
    Resolver resolver;
    r.SetResolver(&resolver);
    EXPECT_TRUE(r.Decode());
    EXPECT_EQ(r.postcode, "PC42");
    EXPECT_EQ(r.side[0].kind, c.lk);
    EXPECT_EQ(r.side[0].first, c.lf);
    EXPECT_EQ(r.side[0].last, c.ll);
    EXPECT_EQ(r.side[1].kind, c.rk);
    EXPECT_EQ(r.side[1].first, c.rf);
    EXPECT_EQ(r.side[1].last, c.rl);
  }
  // In the two-word form the first number has a word to itself. The other word holds the kind in
  // its top two bits, the sign in bit 29 and the difference below, so 1000 with a negative 50 ends
  // at 950.
  kxSideRange two;
  kxCAddressRange::DecodeRangeWords((2u << 30) | (1u << 29) | 50, 1000, &two);
  EXPECT_EQ(two.kind, kxMixed);
  EXPECT_EQ(two.first, 1000);
  EXPECT_EQ(two.last, 950);
  char text[16];
  kxCAddressRange r;
  EXPECT_TRUE(r.IsEmpty());
  r.GetParityText(text, sizeof text, 0);
  EXPECT_STREQ(text, "Undefined");
}

// Without anchors the position is the plain share of the side's own range: 110 is 10 of 20 steps
// from 100, while 111 is measured on the odd side as 10 of 18 steps from 101. A number on neither
// side reports side 3.
TEST(kxCAddressRange, MatchesAndInterpolatesWithoutAnchors) {
  kxCAddressRange r;
  r.SetRaw(static_cast<int32_t>(OneWord(100, 20, kxEven)), 1);
  // No resolver is set and the result is not checked, because matching needs just the two sides,
  // which are filled in all the same.
  r.Decode();
  struct Case {
    const char* legend;
    const char* text;
    int32_t result, side;
    double position;
  } cases[] = {
      {"middle of the even side", "110", 1, 0, 0.5},
      {"blanks around", "  110 ", 1, 0, 0.5},
      {"odd number on the odd side", "111", 1, 1, 10.0 / 18},
      {"start of the odd side", "101", 1, 1, 0.0},
      {"outside both", "130", 0, 3, 0},
      {"not a number", "11a", 0, 3, 0},
      {"empty", "", 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    int32_t side = -1;
    double pos = -1;
    EXPECT_EQ(r.MatchNumber(c.text, &side, &pos), c.result);
    EXPECT_EQ(side, c.side);
    // The position is compared for matches alone; the zeros in the other rows are placeholders.
    if (c.result) {
      EXPECT_DOUBLE_EQ(pos, c.position);
    }
  }
  double pos = 0;
  // 111 lies between 100 and 120 but has the wrong parity for an even range, so it is refused.
  EXPECT_EQ(kxCAddressRange::InterpolatePosition(111, 100, 120, kxEven, &pos, nullptr), 0);
  // A range of one number has no length to divide by, so the number is placed in the middle.
  EXPECT_EQ(kxCAddressRange::InterpolatePosition(7, 7, 7, kxOdd, &pos, nullptr), 1);
  EXPECT_DOUBLE_EQ(pos, 0.5);
}

TEST(kxCAddressRange, AnchorsPlaceNumbersAndTellExactness) {
  kxAnchorSide side;
  // Offsets are fractions of 65535, so 13107 is 0.2 and 52428 is 0.8. The first field of an anchor
  // counts from the range's first number, here 100.
  side.startOffset = 0;
  side.endOffset = 65535;
  side.anchors = {{10, 13107, 0}, {20, 52428, 1}};  // 110 at 0.2, 120 at 0.8
  struct Case {
    const char* legend;
    int32_t number, result;
    double position;
  } cases[] = {
      {"before the first anchor", 104, 1, 0.2 * 4 / 10},
      {"between anchors, next one exact from below", 116, 1, 0.2 + 0.6 * 6 / 10},
      {"after the last anchor", 130, 1, 0.8 + 0.2 * 10 / 20},
  };
  // Each number is interpolated between its nearest known points, which are the anchors and the
  // two ends. 104 is 4 of 10 steps towards 0.2, giving 0.08; 116 is 6 of 10 steps from 0.2 to 0.8,
  // giving 0.56; 130 is halfway from 0.8 to the end, giving 0.9.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    double pos = -1;
    EXPECT_EQ(kxCAddressRange::InterpolatePosition(c.number, 100, 140, kxEven, &pos, &side),
              c.result);
    EXPECT_NEAR(pos, c.position, 1e-4);  // offsets are in 1/65535 steps
  }
  // The result is 1 when a neighbouring anchor vouches for the number: flag 1 on the anchor after
  // it or flag 2 on the one before it. With neither flag the same number gives 2.
  side.anchors[1].flags = 0;
  double pos = 0;
  EXPECT_EQ(kxCAddressRange::InterpolatePosition(116, 100, 140, kxEven, &pos, &side), 2);
  side.anchors[0].flags = 2;
  EXPECT_EQ(kxCAddressRange::InterpolatePosition(116, 100, 140, kxEven, &pos, &side), 1);
  // With no anchors a single number falls midway between the side's own offsets, (1000 + 3000) /
  // 2, and not at 0.5 of the whole.
  kxAnchorSide point;
  point.startOffset = 1000;
  point.endOffset = 3000;
  EXPECT_EQ(kxCAddressRange::InterpolatePosition(8, 8, 8, kxEven, &pos, &point), 1);
  EXPECT_NEAR(pos, 2000.0 / 65535, 1e-12);
}

TEST(kxCAddressRange, TemplatesFormatAndMatch) {
  struct Case {
    const char* legend;
    std::string text;
    uint32_t word;
    const char* leftFirst;
    const char* typed;
    int32_t expectedNumber;
  } cases[] = {
      {"letter house numbers", std::string("\x02#%"), OneWord(66, 2, kxMixed), "B", "b", 66},
      {"prefix and suffix", std::string("\x02No.%a"), OneWord(12, 4, kxEven), "No.12a", "No.14a",
       14},
      {"head and tail digits with infix", std::string("\x02%%\x22\x22-"), OneWord(1205, 0, kxOdd),
       "12-05", "12-5", 1205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<kxRangeAttribute> attrs(2);
    attrs[0].code = 0xE001;  // kind 14: template text
    attrs[0].text = c.text;
    attrs[1].code = 0xA000;  // kind 10: one range word
    attrs[1].words[0] = c.word;
    kxCAddressRange r;
    // The range comes from the attribute list here, which the tests pair with a negative raw word.
    r.SetRaw(-5, 0);
    r.SetAttributes(&attrs);
    EXPECT_FALSE(r.Decode());  // no postcode resolver
    EXPECT_TRUE(r.decoded);
    EXPECT_TRUE(r.hasTemplate);
    // Decode leaves the caller's vector empty, so the vector must outlive that call and be filled
    // again before another use.
    EXPECT_TRUE(attrs.empty());
    r.FormatNumbers();
    EXPECT_STREQ(r.side[0].firstText, c.leftFirst);
    int32_t side = -1;
    double pos = -1;
    EXPECT_GT(r.MatchNumber(c.typed, &side, &pos), 0);
    // A match on both sides answers side 2, which is no index into side[], so it is read from side
    // 0. For 14 in 12 to 16 this expects 2 / 4; a single number expects the middle.
    double expected = r.side[side == 1 ? 1 : 0].first == r.side[side == 1 ? 1 : 0].last
                          ? 0.5
                          : double(c.expectedNumber - r.side[side == 1 ? 1 : 0].first) /
                                (r.side[side == 1 ? 1 : 0].last - r.side[side == 1 ? 1 : 0].first);
    EXPECT_DOUBLE_EQ(pos, expected);
  }
  // Both sides "Mixed" with the same numbers answer side 2.
  std::vector<kxRangeAttribute> attrs(1);
  attrs[0].code = 0xA000;
  attrs[0].words[0] = OneWord(66, 2, kxMixed);
  kxCAddressRange r;
  r.SetRaw(-1 - 1, 0);
  r.SetAttributes(&attrs);
  r.Decode();
  int32_t side = -1;
  double pos = 0;
  EXPECT_EQ(r.MatchNumber("67", &side, &pos), 1);
  EXPECT_EQ(side, 2);
}

// These faults leave decoded false, unlike a missing resolver, which makes Decode return false but
// still sets decoded.
TEST(kxCAddressRange, AttributeFaultsFailTheDecode) {
  struct Case {
    const char* legend;
    std::vector<kxRangeAttribute> attrs;
  } cases[] = {
      {"no range word", {[] {
         kxRangeAttribute a;
         a.code = 0xC000;
         a.postcode = 5;
         return a;
       }()}},
      {"code below the range", {[] {
         kxRangeAttribute a;
         a.code = 0x9000;
         return a;
       }()}},
      {"missing item", {[] {
         kxRangeAttribute a;
         a.code = 0xA000;
         a.present = false;
         return a;
       }()}},
  };
  // Not const, because SetAttributes takes a pointer to a list that Decode may change.
  for (Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxCAddressRange r;
    r.SetRaw(-3, 0);
    r.SetAttributes(&c.attrs);
    // A resolver is present so that the failure can only come from the attributes.
    Resolver resolver;
    r.SetResolver(&resolver);
    EXPECT_FALSE(r.Decode());
    EXPECT_FALSE(r.decoded);
  }
  kxCAddressRange r;
  r.SetRaw(-1, 0);
  EXPECT_FALSE(r.Decode());  // raw words absent
}

// A text database: one record type whose records hold 248 text bytes.
class TextChain : public ::testing::Test {
 protected:
  // The directory is named after the running test, so the tests do not share files, and leftovers
  // from an aborted run are removed first.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() / (std::string("mapdb_chain_") + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::string base = (dir_ / "texts").string();
    dbw::Dictionary d;
    d.pageSize = 512;
    // A slot of 254 bytes is a 6-byte record header plus 248 text bytes; two slots take 508 bytes
    // of a 512-byte page.
    d.files = {{"texts.d01", 'c', 'd', 2, 254, 512, 0}};
    d.records = {{0, 254, 6, 0, 1, 0}};
    d.fields = {{'n', 'c', 248, {248, 0, 0}, 6, 0, 0}};
    ASSERT_TRUE(dbw::WriteFile(base + ".dbd", dbw::EncodeDictionary(d)));
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    text_ = text;
    dbw::SlotFile f(2, 254, 512);
    for (int r = 0; r < 3; ++r) {
      uint32_t slot = f.Add();
      dbw::PutRecordHeader(f.Slot(slot), 0, (0u << 24) | slot);
      // The 300 letters fill record 1 and put the other 52 into record 2. Record 3 is a separate
      // text with a \x01 inside it.
      std::string part = r == 0 ? text.substr(0, 248) : r == 1 ? text.substr(248) : "x\x01y";
      std::copy(part.begin(), part.end(), f.Slot(slot) + 6);
    }
    ASSERT_TRUE(dbw::WriteFile(base + ".d01", f.Image()));
    ASSERT_EQ(d_opentask(&task_, nullptr), 0);
    ASSERT_EQ(d_open(base.c_str(), "s", task_), 0);
  }
  void TearDown() override {
    // The database is closed before its files are deleted, since an open file cannot be removed on
    // every platform.
    d_close(task_);
    d_closetask(task_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::filesystem::path dir_;
  DbTask* task_ = nullptr;
  std::string text_;
};

TEST_F(TextChain, ReadsAcrossRecordsWithinTheCapacity) {
  kxCTextChain chain;
  ASSERT_TRUE(chain.Init(nullptr, 0, DB_RECORD_BASE, task_, 0));
  EXPECT_EQ(chain.RecordCount(), 3u);
  std::vector<char> out(400);
  ASSERT_TRUE(chain.Read(1, out.data(), 400, false, false));
  EXPECT_EQ(std::string(out.data()), text_);
  // The capacity includes the terminator, so 100 bytes hold 99 letters.
  ASSERT_TRUE(chain.Read(1, out.data(), 100, false, false));
  EXPECT_EQ(std::string(out.data()), text_.substr(0, 99));
  // The top byte of the reference is the number of text bytes to skip and the low bits are the
  // record's slot.
  ASSERT_TRUE(chain.Read((10u << 24) | 1, out.data(), 400, false, false));
  EXPECT_EQ(std::string(out.data()), text_.substr(10));
  // With the first flag set, reading stops at the \x01 byte; without it the byte is returned as
  // part of the text.
  ASSERT_TRUE(chain.Read(3, out.data(), 400, true, false));
  EXPECT_STREQ(out.data(), "x");
  ASSERT_TRUE(chain.Read(3, out.data(), 400, false, false));
  EXPECT_STREQ(out.data(), "x\x01y");
  // From here on references are shifted by one slot, so 2 reads record 3.
  chain.SetStartOffset(true);
  ASSERT_TRUE(chain.Read(2, out.data(), 400, false, false));
  EXPECT_STREQ(out.data(), "x\x01y");
  EXPECT_FALSE(chain.Read(3, out.data(), 400, false, false));  // slot 4 does not exist
  // The top byte asks to skip 248 bytes, which is the whole text of a record, and the slot is 0.
  EXPECT_FALSE(chain.Read(0xF8000000u, out.data(), 400, false, false));
  EXPECT_FALSE(chain.LoadRecord(0));
  kxCTextChain none;
  EXPECT_FALSE(none.Init(nullptr, -1, DB_RECORD_BASE, task_, 0));
  EXPECT_FALSE(none.Read(1, out.data(), 400, false, false));
}

}  // namespace
