// The id/code table in both directions and the per-id geometry.
#include "media/pixfmt.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Several ids can share a code, and the lookup answers the first row that has it. A code found in
// no row comes back unchanged, as 0x12345678 does.
TEST(PixFmt, CodesMapToTheFirstRowThatCarriesThem) {
  struct Case {
    uint32_t code, id;
  } cases[] = {{0x50001210, 7},         {0x50000210, 7},  {0x50001010, 8},  {0x50001610, 10},
               {0x50001410, 9},         {0x64000000, 18}, {0x64001000, 29}, {0x37001777, 35},
               {0x15000454, 5},         {0x15001454, 6},  {0x16000777, 2},  {0x50000A11, 39},
               {0x12345678, 0x12345678}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(PixFmtCodeToId(c.code), c.id);
  }
  EXPECT_EQ(PixFmtIdToCode(29), 0x64001000u);
  // Ids 7 and 11 share this code, so going from id 11 to its code and back ends at 7.
  EXPECT_EQ(PixFmtIdToCode(11), 0x50001210u);
  // An id without a row is answered as it is, matching the behaviour for unknown codes.
  EXPECT_EQ(PixFmtIdToCode(16), 16u);
}

TEST(PixFmt, TableHoldsEveryIdOnceCanonicallyWithItsSecondRowBehind) {
  size_t n = 0;
  const PixFmtRow* rows = PixFmtTable(&n);
  ASSERT_EQ(n, 55u);
  std::set<uint32_t> canonical;
  for (size_t i = 0; i < n; ++i) {
    // A second row must directly follow the canonical row of the same id, and two alternatives
    // never stand together.
    if (rows[i].alternative) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(rows[i - 1].id, rows[i].id);
      EXPECT_EQ(rows[i - 1].alternative, 0u);
    } else {
      EXPECT_TRUE(canonical.insert(rows[i].id).second) << rows[i].id;
    }
  }
  // With 55 rows in all, 39 canonical ones leave 16 alternatives.
  EXPECT_EQ(canonical.size(), 39u);
  EXPECT_EQ(canonical.count(16), 0u);
  EXPECT_EQ(canonical.count(38), 0u);
}

TEST(PixFmt, BitsAndGeometryByKind) {
  struct Case {
    uint32_t id;
    int32_t bits, h, v, sample, planes;
    uint32_t answer;
  } cases[] = {
      {2, 24, 1, 1, 24, 1, 0x16000777},  {5, 16, 1, 1, 16, 1, 0x15000454},
      {8, 0, 1, 1, 16, 1, 0x50001010},   {15, 0, 2, 2, 8, 3, 0x50001811},
      {19, 0, 1, 2, 8, 3, 0x50001801},   {20, 0, 2, 1, 8, 3, 0x50001810},
      {24, 4, 1, 1, 4, 1, 0x43000000},   {30, 16, 1, 1, 16, 1, 0x65000000},
      {37, 32, 1, 1, 32, 1, 0x37001777}, {0x70000002, 0, 2, 2, 8, 3, 0x70000002},
      {16, 0, 1, 1, 8, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Starting at -1, a value none of the cases expects, shows any output that was not written.
    int32_t h = -1, v = -1, sample = -1, planes = -1;
    EXPECT_EQ(PixFmtGeometry(c.id, &h, &v, &sample, &planes), c.answer);
    // Zero bits per pixel means that the id has no single packed size: id 15 has three planes of
    // 8-bit samples with factors 2 and 2.
    EXPECT_EQ(PixFmtBitsPerPixel(c.id), c.bits);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(sample, c.sample);
    EXPECT_EQ(planes, c.planes);
  }
  // Each output pointer may be null, so the call also serves to fetch the code alone.
  EXPECT_EQ(PixFmtGeometry(5, nullptr, nullptr, nullptr, nullptr), 0x15000454u);
}

}  // namespace
