// Byte-built area records (type 12) decoded by the engine's own decoder
// through the map object record: the closed ring as the area's point list,
// the class byte and the kind class from the layer's group.
#include <gtest/gtest.h>

#include <vector>

#include "ce/bytes.h"
#include "kx/core/objrecord.h"
#include "kx/decoders/segmentdecoders.h"
#include "test_map.h"

namespace {

using namespace coretest;

constexpr double kScale = 1e-5;  // degrees per unit

// A one-ring area: its label code (0 and no tail: no label), the class
// byte, the stored points (the first absolute, then byte deltas), every
// edge drawn, then the label tail.
Bytes Area(uint8_t classByte, const std::vector<kxIntPoint_t>& ring, uint8_t label = 0,
           const Bytes& tail = {}) {
  Bytes b{label, classByte};
  ce::append_le16(b, static_cast<uint16_t>(ring.size()));
  ce::append_le16(b, 1);
  ce::append_le32(b, static_cast<uint32_t>(ring[0].x));
  ce::append_le32(b, static_cast<uint32_t>(ring[0].y));
  for (size_t i = 1; i < ring.size(); ++i) {
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(ring[i].x - ring[i - 1].x)));
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(ring[i].y - ring[i - 1].y)));
  }
  b.push_back(1);
  if (b.size() % 2) b.push_back(0);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

class AreaLayer : public TwoLayerTest {
 protected:
  void SetUp() override {
    TwoLayerTest::SetUp();
    kxRegisterAllRecordDecoders();
    headers = FastCacheEntry(3, 12, kScale);
    const Bytes second = FastCacheEntry(4, 12, kScale);
    headers.insert(headers.end(), second.begin(), second.end());
    AddBlock(0, {{{1000, 1000, 1100, 1100},
                  Area(1, {{1000, 1000}, {1100, 1000}, {1100, 1100}, {1000, 1100}})},
                 {{2000, 2000, 2050, 2040}, Area(7, {{2000, 2000}, {2050, 2000}, {2050, 2040}})}});
    AddBlock(1, {{{0, 0, 10, 10}, Area(2, {{0, 0}, {10, 0}, {10, 10}})},
                 {{0, 0, 10, 10}, Area(2, {{0, 0}, {10, 0}, {10, 10}}, 0xF8, {2, 0})},
                 {{0, 0, 10, 10}, Area(2, {{0, 0}, {10, 0}, {10, 10}}, 7, {0x34, 0x12})}});
    ASSERT_NO_FATAL_FAILURE(Build(12, 12));
  }
};

TEST_F(AreaLayer, ObjectRecordsGiveTheRingTheClassAndTheKindClass) {
  struct Row {
    int16_t layerId;
    uint32_t record;
    std::vector<kxIntPoint_t> ring;  // closed
    uint8_t classCode;
    int16_t kindClass;
  } rows[] = {
      {3, 1, {{1000, 1000}, {1100, 1000}, {1100, 1100}, {1000, 1100}, {1000, 1000}}, 1, 101},
      // Class 7 lies past the group's code pairs: its own code.
      {3, 2, {{2000, 2000}, {2050, 2000}, {2050, 2040}, {2000, 2000}}, 7, 7},
      {4, 1, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 2, 102},
  };
  kxCObjectRecord rec(map, &catalog);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.layerId * 10 + static_cast<int>(r.record));
    rec.SetReference({0, r.layerId, 1, r.record}, nullptr);
    ASSERT_TRUE(rec.Decode());
    EXPECT_EQ(kxShapeArea, rec.ShapeKind());
    const kxPointListView_t& a = rec.Area();
    ASSERT_EQ(r.ring.size(), a.count);
    for (size_t i = 0; i < r.ring.size(); ++i) {
      EXPECT_EQ(r.ring[i].x, a.points[i].x) << i;
      EXPECT_EQ(r.ring[i].y, a.points[i].y) << i;
    }
    ASSERT_EQ(1, a.partCount);
    EXPECT_EQ(0, a.parts[0]);
    EXPECT_EQ(r.classCode, rec.ClassCode());
    EXPECT_EQ(r.kindClass, rec.KindClass());
    EXPECT_EQ(-1, rec.ExternalRef());
  }

  // The label reference is the area's reference into its place table: a
  // top byte 0xF8 names a row (0-based), any other a record key.
  const struct {
    uint32_t record;
    int32_t externalRef, placeKey, direct;
  } labelled[] = {{2, static_cast<int32_t>(0xF8000003u), 3, 0}, {3, 0x07001234, 0x07001234, 1}};
  for (const auto& l : labelled) {
    SCOPED_TRACE(l.record);
    rec.SetReference({0, 4, 1, l.record}, nullptr);
    ASSERT_TRUE(rec.Decode());
    EXPECT_EQ(l.externalRef, rec.ExternalRef());
    EXPECT_EQ(l.placeKey, rec.PlaceKey());
    EXPECT_EQ(l.direct, rec.KeyIsDirect());
  }

  // A reader registered for the type replaces the built-in one.
  kxRegisterDecodedReader(12, [](const kxCRecordDecoder*, kxDecodedValues_t* out) {
    out->classCode = 0;
    return true;
  });
  rec.SetReference({0, 3, 1, 1}, nullptr);
  ASSERT_TRUE(rec.Decode());
  EXPECT_EQ(0, rec.Area().count);
  EXPECT_EQ(100, rec.KindClass());
  kxRegisterDecodedReader(12, nullptr);
}

}  // namespace
