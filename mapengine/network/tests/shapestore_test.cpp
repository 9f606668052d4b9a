// The shape store: the candidate list the rectangle search fills with line
// record references, and a cached line taken from a decoder that has just
// decoded it instead of decoding it again.
#include <algorithm>

#include "kx/core/growarray.h"
#include "kx/decoders/linedecoders.h"
#include "kx/layers/decoder.h"
#include "kx/layers/layertable.h"
#include "kx/network/shapecache.h"
#include "network_fixture.h"

using namespace nett;

TEST(LineRecordRef, TwelveBytesOfIdPartMapAndLevel) {
  kxLineKey key;
  key.map = 3;
  key.level = 2;
  key.id = -70000;
  key.part = 5;
  uint8_t ref[12];
  // A filler other than zero shows that the zero bytes expected below are really written.
  std::fill(ref, ref + 12, 0xCC);
  kxPutLineRecordRef(key, ref);
  // Low byte first: -70000 is 0xFFFEEE90, so the id begins with 0x90, 0xEE. The part starts at
  // byte 4, the map is byte 8 and the level byte 9.
  const uint8_t want[12] = {0x90, 0xEE, 0xFE, 0xFF, 5, 0, 0, 0, 3, 2, 0, 0};
  EXPECT_TRUE(std::equal(ref, ref + 12, want));
  EXPECT_EQ(kxGetLineRecordRef(ref), key);
}

TEST_F(Grid, TheRectangleSearchFillsTheStoresCandidateList) {
  Load();
  kxCCandidateList* list = network->Store().Candidates();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Array()->m_nCapacity, 100u) << "room for 100 references at first";
  const kxtest::NetPoint c = grid.Node(1, 1);
  // A square of 20 units around the node where row 1 and column 1 cross, too small to touch the
  // other lines.
  const kxIntRect_t around{c.x - 10, c.y - 10, c.x + 10, c.y + 10};
  std::vector<kxLineKey> want;
  // Asked of the store directly, as the reference for both the content and the order of the
  // candidate list.
  store->LinesInRect(0, 0, around, &want);
  ASSERT_EQ(want.size(), 2u) << "row 1 and column 1";
  for (int pass = 0; pass < 2; ++pass) {
    // A second search starts from a cleared list.
    kxCSegIDList out;
    ASSERT_EQ(network->Segments().FindSegmentsInRect(around, 0, 1, 3, &out), 0);
    EXPECT_EQ(out.GetCount(), 8);
    ASSERT_EQ(list->Count(), want.size()) << pass;
    for (uint32_t i = 0; i < list->Count(); ++i)
      EXPECT_EQ(kxGetLineRecordRef(list->At(i)), want[i]) << i;
  }
}

TEST_F(Grid, ALineIsTakenFromADecoderThatHasJustDecodedIt) {
  Load();
  ASSERT_FALSE(grid.lines.empty());
  const auto& [id, record] = grid.lines.front();
  kxLineKey key;
  key.map = 0;
  key.level = 0;
  key.id = id;

  kxCLayerTable* table = kxCLayerTable::Create(1, nullptr);
  ASSERT_NE(table, nullptr);
  table->transform = context.transform;
  kxCRecordDecoder* d = kxCRecordDecoder::Create(13);
  ASSERT_NE(d, nullptr);
  kxCRecordDecoder::SetMap(d, table);
  kxCShapeCache& cache = network->Cache();
  EXPECT_EQ(cache.EnsureLineFrom(key, d), 0) << "nothing decoded yet";
  ASSERT_TRUE(kxCRecordDecoder::Decode(d, record.data(), 0, 0, 0));
  const auto* line = static_cast<const kxCLineDecoder*>(d);

  // Taken after the decoder has done its work, so a later rise could only come from the cache or
  // the reader decoding the line through the store.
  const uint32_t decodes = store->m_nDecodes;
  ASSERT_EQ(cache.EnsureLineFrom(key, d), 1);
  kxLineData data;
  ASSERT_EQ(cache.GetLineData(key, &data), 1);
  EXPECT_EQ(store->m_nDecodes, decodes) << "not decoded again";
  ASSERT_EQ(data.count, line->pointCount);
  // The copy is what lets the decoder be destroyed below while the cached line stays readable.
  EXPECT_NE(data.points, line->points) << "the cache keeps its own copy";
  for (uint16_t i = 0; i < data.count; ++i) {
    EXPECT_EQ(data.points[i].x, line->points[i].x) << i;
    EXPECT_EQ(data.points[i].y, line->points[i].y) << i;
  }
  EXPECT_EQ(data.nameRef, line->labelRef);
  EXPECT_EQ(data.attributes[0], line->classByte);
  // An entry that has its line keeps it.
  EXPECT_EQ(cache.EnsureLineFrom(key, nullptr), 1);
  // The decoder goes before the table it was bound to, and both go before the segment is read, so
  // the read depends on the cache alone.
  kxCRecordDecoder::Destroy(d);
  kxCLayerTable::Destroy(table);
  // Segments of the line read what the decoder gave.
  uint16_t count = 0;
  // Positions 0 to 1 take in two points, hence the count of 2 below.
  kxSegID_t s = kxMakeSegment(0, 0, id, 0, 0, 1);
  s.m_nFlags |= KX_SEG_FLAG_VALID;
  EXPECT_NE(network->Reader().GetShapePoints(s, &count), nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(store->m_nDecodes, decodes);
}
