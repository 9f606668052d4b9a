// Segment identifiers and positions: byte images, reversal, sameness and
// the growable identifier list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kx/segid.h"

namespace {

// A valid identifier built field by field.
kxSegID_t Seg(uint32_t feature, uint16_t start, uint16_t end, uint32_t flags = 0,
              uint16_t classWord = 0x0085) {
  kxSegID_t s;
  s.m_nFeature = feature;
  s.m_nPart = 3;
  s.m_nClassWord = classWord;
  s.m_nStartWord = start;
  s.m_nEndWord = end;
  s.m_StartPoint = kxPosition_t(200, -400);
  s.m_EndPoint = kxPosition_t(-7, 9);
  // The valid bit is added whatever flags are passed, because an identifier without it matches
  // nothing in IsSameSegment.
  s.m_nFlags = flags | KX_SEG_FLAG_VALID;
  return s;
}

std::vector<uint8_t> Image(const kxSegID_t& s) {
  // The image is 32 bytes: 4 + 2 + 2 + 2 + 2 for the words, 8 for each point and 4 for the flags.
  std::vector<uint8_t> b(32);
  s.Save(b.data());
  return b;
}

TEST(kxSegID, ImageIsLittleEndianAtTheDocumentedOffsetsAndRoundTrips) {
  kxSegID_t s = Seg(0x01020304, 0xA005, 0x6009, 0x00ABCDEF);
  s.m_nPart = -2;
  const std::vector<uint8_t> b = Image(s);
  // Negative values are stored in two's complement, low byte first: part -2 is FE FF, and -400 is
  // 0xFFFFFE70, so 70 FE FF FF.
  const std::vector<uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0x85, 0x00, 0x05,
                                         0xA0, 0x09, 0x60, 0xC8, 0x00, 0x00, 0x00, 0x70, 0xFE,
                                         0xFF, 0xFF, 0xF9, 0xFF, 0xFF, 0xFF, 0x09, 0x00, 0x00,
                                         0x00, 0xEF, 0xCF, 0xAB, 0x00};  // valid bit 9 added
  EXPECT_EQ(expected, b);
  kxSegID_t back;
  back.Load(b.data());
  // Comparing images covers every stored field at once.
  EXPECT_EQ(b, Image(back));

  kxPosition_t p(-5, 0x12345678), q(0, 0);
  uint8_t pb[8];
  p.Save(pb);
  q.Load(pb);
  EXPECT_EQ(p, q);
  // -5 is 0xFFFFFFFB, so its low byte FB comes first; y starts at byte 4.
  EXPECT_EQ(0xFB, pb[0]);
  EXPECT_EQ(0x78, pb[4]);
  EXPECT_EQ(8u, p.GetSize());
  EXPECT_EQ(32u, s.GetSize());
}

TEST(kxSegID, ResetIsAllOnesButNotValidAndNotTheSameSegmentAsItself) {
  kxSegID_t s;
  EXPECT_FALSE(s.IsValid());
  s.Reset();
  EXPECT_FALSE(s.IsValid());
  std::vector<uint8_t> ones(32, 0xFF);
  // The flag word fills bytes 28 to 31, so bit 9 is bit 1 of byte 29: 0xFF without 0x02 is 0xFD.
  ones[29] = 0xFD;  // bit 9 of the flag word
  EXPECT_EQ(ones, Image(s));
  // Validity is part of the comparison, so even identical bytes do not match until SetValid is
  // called.
  EXPECT_FALSE(s.IsSameSegment(s));
  s.SetValid(true);
  EXPECT_TRUE(s.IsSameSegment(s));
}

TEST(kxSegID, ReversalTable) {
  // Flags are listed without the valid bit and class words without the base 0x0085; both are added
  // in the loop. Rows that start with direction 0 also expect 1 << 3 afterwards, since the
  // direction flips along with whatever the row is about.
  struct Case {
    const char* legend;
    uint32_t flags;
    uint16_t classWord;
    uint32_t flagsAfter;
    uint16_t classAfter;
  } cases[] = {
      {"direction 0 becomes 1", 0u << 3, 0, 1u << 3, 0},
      {"direction 1 becomes 0", 1u << 3, 0, 0u << 3, 0},
      {"direction 2 stays", 2u << 3, 0, 2u << 3, 0},
      {"direction 3 stays", 3u << 3, 0, 3u << 3, 0},
      {"bits 7/8 and class bits 13/14 exchange", 1u << 7, 1u << 13, (1u << 8) | (1u << 3),
       1u << 14},
      {"headings 1 and 6 exchange", (1u << 12) | (6u << 15), 0, (6u << 12) | (1u << 15) | (1u << 3),
       0},
      {"no-heading bit keeps the codes", (1u << 12) | (6u << 15) | (1u << 18), 0,
       (1u << 12) | (6u << 15) | (1u << 18) | (1u << 3), 0},
      {"unrelated bits carried", (1u << 10) | (1u << 20) | (0x1FFu << 23), 1u << 15,
       (1u << 10) | (1u << 20) | (0x1FFu << 23) | (1u << 3), 1u << 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The words have different high bits to show that these stay put: 0xE005 and 0x2009 swap only
    // 5 and 9, giving 0xE009 and 0x2005.
    kxSegID_t s = Seg(7, 0xE005, 0x2009, c.flags, static_cast<uint16_t>(0x0085 | c.classWord));
    const std::vector<uint8_t> before = Image(s);
    s.Reverse();
    EXPECT_EQ(c.flagsAfter | KX_SEG_FLAG_VALID, s.m_nFlags);
    EXPECT_EQ(0x0085 | c.classAfter, s.m_nClassWord);
    EXPECT_EQ(0xE009, s.m_nStartWord);  // low 13 bits exchanged, high bits stay
    EXPECT_EQ(0x2005, s.m_nEndWord);
    EXPECT_EQ(kxPosition_t(-7, 9), s.m_StartPoint);
    EXPECT_EQ(kxPosition_t(200, -400), s.m_EndPoint);
    // Reversing twice must restore each byte, including rows where the direction or headings stay
    // unchanged.
    s.Reverse();
    EXPECT_EQ(before, Image(s));
  }
}

TEST(kxSegID, SamenessLooksAtFeaturePartClassAndMapLevelOnly) {
  const kxSegID_t base = Seg(7, 5, 9);
  kxSegID_t speed = base;
  // Flipping these bits must not matter, while the single flip of bit 7 below must.
  speed.m_nClassWord ^= 0xFC00;  // bits 10-15
  kxSegID_t level = base;
  level.m_nClassWord ^= 0x0080;  // bit 7: map level
  kxSegID_t part = base;
  part.m_nPart = 4;
  kxSegID_t invalid = base;
  // One invalid side is enough to make the comparison fail.
  invalid.SetValid(false);
  EXPECT_TRUE(base.IsSameSegment(speed));
  EXPECT_FALSE(base.IsSameSegment(level));
  EXPECT_FALSE(base.IsSameSegment(part));
  EXPECT_FALSE(base.IsSameSegment(invalid));
}

TEST(kxSegID, DecodedFieldsAndHeadingAngles) {
  kxSegID_t s =
      Seg(1, 7, 3, (5u << 0) | (2u << 3), static_cast<uint16_t>(0x45 | (3u << 7) | (6u << 10)));
  // -3 >> 1 is -2, where a division would give -1; 5 >> 1 is 2.
  s.m_StartPoint = kxPosition_t(-3, 5);  // halving is an arithmetic shift
  EXPECT_EQ(kxPosition_t(-2, 2), s.StartPoint());
  // The flag word is 5 | (2 << 3) = 21: the low three bits hold the point count 5, the next two
  // the direction 2.
  EXPECT_EQ(5u, s.PointCount());
  // The class word packs 0x45 in the low seven bits, the map level 3 from bit 7 and the road class
  // 6 from bit 10.
  EXPECT_EQ(0x45, s.MapNumber());
  EXPECT_EQ(3, s.MapLevel());
  EXPECT_EQ(6, s.RoadClass());
  EXPECT_EQ(5, s.NetworkLevel());
  EXPECT_EQ(2u, s.DirectionCode());
  // Codes start at 90 degrees and go down by 45, wrapping at 0: code 3 is 90 - 135 = -45, which
  // becomes 315.
  const int16_t angles[8] = {90, 45, 0, 315, 270, 225, 180, 135};
  for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(angles[c], kxHeadingCodeToDegrees(c)) << c;
}

TEST(kxCSegIDList, GrowsByTenKeepsOrderAndRefusesIndexesPastTheCount) {
  kxCSegIDList list;
  kxISegIDList& api = list;
  EXPECT_EQ(nullptr, api.GetAt(0));
  for (uint32_t i = 0; i < 10; ++i) ASSERT_EQ(1, api.Add(Seg(i, 1, 2)));
  EXPECT_EQ(10, list.GetCapacity());
  // The eleventh entry no longer fits ten slots, so the list grows to 20 and must carry the first
  // ten over in order.
  ASSERT_EQ(1, api.Add(Seg(10, 1, 2)));
  EXPECT_EQ(20, list.GetCapacity());
  EXPECT_EQ(11, api.GetCount());
  for (uint16_t i = 0; i < 11; ++i) EXPECT_EQ(i, api.GetAt(i)->m_nFeature);
  EXPECT_EQ(nullptr, api.GetAt(11));
  // The const overload is a separate function and needs its own bounds check.
  EXPECT_EQ(nullptr, static_cast<const kxISegIDList&>(api).GetAt(11));
  EXPECT_EQ(api.GetAt(0), api.GetData());
  api.Clear();
  EXPECT_EQ(0, api.GetCount());
  // Clear gives the storage back as well as resetting the count.
  EXPECT_EQ(0, list.GetCapacity());
  EXPECT_EQ(nullptr, api.GetData());
}

}  // namespace
