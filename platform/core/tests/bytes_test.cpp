/*
 * Checks the little-endian and big-endian byte helpers in both directions: reading fixed bytes,
 * writing values and appending to a vector. The static_asserts run while compiling, so a wrong
 * byte order there stops the build. The tests at run time add what a plain round trip cannot show:
 * the exact bytes written, untouched neighbours and unaligned positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <vector>

#include "ce/bytes.h"

namespace {

// Usable in constant expressions, so fixed record layouts can be checked at compile time.
constexpr uint8_t kSample[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
static_assert(ce::get_le16(kSample) == 0x0201);
static_assert(ce::get_le32(kSample) == 0x04030201u);
// The last sample byte, 0x88, has its top bit set, so it shows that the highest byte is carried
// over whole.
static_assert(ce::get_le64(kSample) == 0x8807060504030201ull);
static_assert(ce::get_be16(kSample) == 0x0102);
static_assert(ce::get_be32(kSample) == 0x01020304u);

// Being constexpr, it proves that put_le32 also works in a constant expression.
constexpr uint32_t RoundTripLe32(uint32_t v) {
  uint8_t b[4] = {};
  ce::put_le32(b, v);
  return ce::get_le32(b);
}
static_assert(RoundTripLe32(0xDEADBEEFu) == 0xDEADBEEFu);

}  // namespace

TEST(Bytes, PutWritesExpectedOrderAndTouchesOnlyItsField) {
  uint8_t buf[12];
  // The filler differs from the bytes written. The fields cover 1 to 6, so 0xEE must survive at 0
  // and 7.
  std::fill(std::begin(buf), std::end(buf), 0xEE);
  ce::put_le16(buf + 1, 0xA1B2);
  ce::put_le32(buf + 3, 0xC1C2C3C4u);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(buf[1], 0xB2);
  EXPECT_EQ(buf[2], 0xA1);
  EXPECT_EQ(buf[3], 0xC4);
  EXPECT_EQ(buf[6], 0xC1);
  EXPECT_EQ(buf[7], 0xEE);

  uint8_t be[6];
  std::fill(std::begin(be), std::end(be), 0xEE);
  ce::put_be16(be, 0xA1B2);
  ce::put_be32(be + 2, 0xC1C2C3C4u);
  const uint8_t wantBe[6] = {0xA1, 0xB2, 0xC1, 0xC2, 0xC3, 0xC4};
  EXPECT_TRUE(std::equal(std::begin(be), std::end(be), wantBe));
}

TEST(Bytes, RoundTripsAtOddOffsetsWithHighBitsSet) {
  // Odd offsets catch any aligned-cast shortcut under UBSan; the high bits
  // catch a sign-extended byte leaking into the upper half.
  uint8_t buf[20] = {};
  struct Case {
    const char* legend;
    uint64_t value;
  } cases[] = {{"zero", 0},
               {"all ones", ~0ull},
               {"top bit only", 1ull << 63},
               {"mixed", 0x80FF7F0100FE8081ull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::put_le16(buf + 1, static_cast<uint16_t>(c.value));
    EXPECT_EQ(ce::get_le16(buf + 1), static_cast<uint16_t>(c.value));
    ce::put_le32(buf + 3, static_cast<uint32_t>(c.value));
    EXPECT_EQ(ce::get_le32(buf + 3), static_cast<uint32_t>(c.value));
    ce::put_le64(buf + 7, c.value);
    EXPECT_EQ(ce::get_le64(buf + 7), c.value);
    ce::put_be16(buf + 15, static_cast<uint16_t>(c.value));
    EXPECT_EQ(ce::get_be16(buf + 15), static_cast<uint16_t>(c.value));
    ce::put_be32(buf + 15, static_cast<uint32_t>(c.value));
    EXPECT_EQ(ce::get_be32(buf + 15), static_cast<uint32_t>(c.value));
  }
}

TEST(Bytes, AppendGrowsBufferLittleEndian) {
  // The byte already present must stay in front, which shows that the helpers append and do not
  // overwrite.
  std::vector<uint8_t> out = {0x55};
  ce::append_le16(out, 0x0102);
  ce::append_le32(out, 0x03040506u);
  ce::append_le64(out, 0x0708090A0B0C0D0Eull);
  const std::vector<uint8_t> want = {0x55, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x0E,
                                     0x0D, 0x0C, 0x0B, 0x0A, 0x09, 0x08, 0x07};
  EXPECT_EQ(out, want);
}
