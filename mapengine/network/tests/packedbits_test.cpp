// Packed road pieces whose words hold a road class beside the one-way code:
// each piece's class and one-way come through unmixed, whatever the other.
#include "kx/network/packedseg.h"
#include "network_fixture.h"

using namespace nett;

TEST_F(Grid, PackedPiecesKeepClassAndOneWayApart) {
  context.kinds = {1, 2};
  Load();
  kxLineKey key;
  key.map = 1;
  key.level = 0;
  key.id = 9;
  ASSERT_TRUE(store->AddLine(
      key, kxtest::NetworkLineRecord({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}})));
  // Classes 5 (bits 10 and 12), 2, 7 and 4 beside one-way codes 1, 3, 0 and
  // 2: any mask that lets class bits into the code, or code bits into the
  // class, changes one of them.
  const struct { uint16_t roadClass, oneWay; } want[] = {{5, 1}, {2, 3}, {7, 0}, {4, 2}};
  std::vector<kxtest::PackedPieceDesc> pieces;
  for (uint16_t i = 0; i < 4; ++i)
    pieces.push_back({9, 0, want[i].oneWay, want[i].roadClass, i, static_cast<uint16_t>(i + 1)});
  ASSERT_TRUE(store->AddPieceRecord(1, 0, kxtest::NetworkRecord18(pieces, 40, {0, 0}, {400, 0})));

  kxCSegIDList out;
  ASSERT_EQ(network->Segments().EnumerateObjectSegments(key, 0, &out), 1);
  ASSERT_EQ(out.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const kxSegID_t& s = *out.GetAt(i);
    ASSERT_TRUE(kxSegRunsStored(s));
    EXPECT_EQ(s.StartIndex(), i);
    EXPECT_EQ(s.EndIndex(), i + 1);
    EXPECT_EQ((s.m_nClassWord >> 10) & 7u, want[i].roadClass);
    EXPECT_EQ(kxSegOneWay(s), want[i].oneWay);
    EXPECT_EQ(s.m_nClassWord >> 13, 0u) << "no attribute bits from the class";
    EXPECT_EQ(kxSegSource(s), kxSegSourcePacked);
  }
}

// Every one-way code beside every attribute bit, for pieces that run with
// the line's points and against them: packing and reading back give the
// same code, class and attributes. A reversed piece swaps codes 0 and 1, so
// any attribute bit read into the code turns the swap off.
TEST(PackedBits, OneWayCodesSurviveTheWordBesideEveryAttributeBitInBothDirections) {
  for (const bool stored : {true, false}) {
    for (uint32_t oneWay = 0; oneWay < 4; ++oneWay) {
      for (uint32_t attributes = 0; attributes < 8; ++attributes) {
        for (uint32_t roadClass : {0u, 5u, 7u}) {
          SCOPED_TRACE(::testing::Message()
                       << "stored " << stored << " one-way " << oneWay << " attributes "
                       << attributes << " class " << roadClass);
          kxSegID_t id = stored ? kxMakeSegment(1, 0, 9, 0, 2, 3) : kxMakeSegment(1, 0, 9, 0, 3, 2);
          id.m_nClassWord =
              static_cast<uint16_t>((id.m_nClassWord & 0x3FF) | roadClass << 10 | attributes << 13);
          kxSegSetOneWay(&id, oneWay);
          kxPackedSegment packed;
          kxPackSegment(id, &packed);
          kxSegID_t back =
              stored ? kxMakeSegment(1, 0, 9, 0, 2, 3) : kxMakeSegment(1, 0, 9, 0, 3, 2);
          kxUnpackSegmentBits(packed, &back);
          EXPECT_EQ(kxSegOneWay(back), oneWay);
          EXPECT_EQ(back.m_nClassWord >> 10, id.m_nClassWord >> 10);
        }
      }
    }
  }
}
