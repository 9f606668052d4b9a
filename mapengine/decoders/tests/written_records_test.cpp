// Area and point records as the map-image writers write them read back
// through the decoders: the ring closes on its first point, every edge is
// drawn, the point is the box's corner with its kind and value.
#include <stdexcept>

#include "decoder_fixture.h"
#include "dbwriter/mapimage_records.h"
#include "kx/decoders/linedecoders.h"
#include "kx/decoders/pointdecoders.h"

namespace {

using dect::Decoders;

TEST_F(Decoders, WrittenAreasDecodeToTheirRing) {
  const std::vector<dbw::UnitPoint> rings[] = {
      {{1000, 2000}, {1100, 2000}, {1100, 2090}},                // odd body: padded
      {{-500, -400}, {-380, -420}, {-300, -300}, {-420, -250}},  // negative units
      {{0, 0}, {127, 0}, {127, 127}, {0, 127}, {-128, 50}},      // the widest steps
  };
  for (const auto& ring : rings) {
    SCOPED_TRACE(ring.size());
    auto* d = Decoder<kxCAreaDecoder>(12);
    const dbw::Bytes record = dbw::AreaRecord(ring, 7);
    ASSERT_TRUE(Decode(d, record));
    EXPECT_EQ(d->classByte, 7);
    EXPECT_EQ(d->labelRef, -1);
    ASSERT_EQ(d->ringCount, 1);
    ASSERT_EQ(d->pathCount, ring.size());
    for (size_t i = 0; i <= ring.size(); ++i) {
      const dbw::UnitPoint want = ring[i % ring.size()];
      EXPECT_EQ(d->points[i].x, want.x) << i;
      EXPECT_EQ(d->points[i].y, want.y) << i;
    }
    for (size_t i = 0; i < ring.size(); ++i) EXPECT_EQ(d->edgeFlags[i], 1) << i;
    EveryPrefix(d, record);
  }
  EXPECT_THROW(dbw::AreaRecord({{0, 0}, {1, 1}}, 1), std::invalid_argument);
  EXPECT_THROW(dbw::AreaRecord({{0, 0}, {128, 0}, {0, 5}}, 1), std::invalid_argument);
}

TEST_F(Decoders, WrittenPointsDecodeToTheirPlaceKindAndValue) {
  auto* d = Decoder<kxCBoxDecoder>(15);
  ASSERT_TRUE(Decode(d, dbw::PointRecord({-1234, 5678}, 3, 41, 9)));
  EXPECT_EQ(d->pointX, -1234);
  EXPECT_EQ(d->pointY, 5678);
  EXPECT_EQ(d->kindByte, 3);
  EXPECT_EQ(d->value, 41);
  EXPECT_EQ(d->value2, 9);
}

}  // namespace
