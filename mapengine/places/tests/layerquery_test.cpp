// Layer query objects over a layer table of two layers (points of interest
// and areas) whose headers come from the table's own fast-cache entries and
// whose blocks come from memory through the block-list index.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "blocks/blockfile.h"
#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/core/objrecord.h"
#include "kx/enginelock.h"
#include "kx/layers/blocklistindex.h"
#include "kx/layers/decoder.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/layers/objcache.h"
#include "kx/places/layerquery.h"
#include "kx/platformsvc.h"
#include "kxtest/memorylayers.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr double kScale = 1e-5;  // degrees per unit; origin 10 E, 50 N

struct Poi {
  uint8_t category, subcategory;
  int32_t x, y;
};

// One plain block of points of interest: boxes are the points.
Bytes Block(const std::vector<Poi>& pois) {
  Bytes out;
  ce::append_le16(out, static_cast<uint16_t>(pois.size()));
  ce::append_le16(out, 0);
  for (const Poi& p : pois) {
    ce::append_le16(out, 10 + 18);
    out.push_back(0);  // four-byte box values
    for (int32_t v : {p.x, p.y, p.x, p.y}) ce::append_le32(out, static_cast<uint32_t>(v));
    out.push_back(p.category);
    out.push_back(p.subcategory);
    ce::append_le32(out, static_cast<uint32_t>(p.x));
    ce::append_le32(out, static_cast<uint32_t>(p.y));
  }
  return out;
}

using kxtest::MemoryBlocks;

struct PoiDecoder : kxCRecordDecoder {
  uint8_t category, subcategory;
  kxIntPoint_t point;
};

void PoiDecode(kxCRecordDecoder* d) {
  auto* p = static_cast<PoiDecoder*>(d);
  if (d->length < 20 + 10) {
    d->error = 1;
    return;
  }
  const uint8_t* b = d->record + 20;
  p->category = b[0];
  p->subcategory = b[1];
  p->point = {static_cast<int32_t>(ce::get_le32(b + 2)), static_cast<int32_t>(ce::get_le32(b + 6))};
}

kxCRecordDecoder* MakePoiDecoder() {
  kxCRecordDecoder* d = kxCRecordDecoder::Allocate(sizeof(PoiDecoder));
  if (!d || !kxCRecordDecoder::Init(d, 2)) {
    kxCRecordDecoder::Destroy(d);
    return nullptr;
  }
  d->recordType = 16;
  d->extendedHeader = 0;
  kxCRecordDecoder::Push(d, kxChainDecode, reinterpret_cast<void*>(&PoiDecode));
  return d;
}

bool ReadPoi(const kxCRecordDecoder* d, kxDecodedValues_t* out) {
  const auto* p = static_cast<const PoiDecoder*>(d);
  out->category = p->category;
  out->subcategory = p->subcategory;
  out->point = p->point;
  return true;
}

// About 1.1 m of latitude per unit: along the corridor's line (y = 0),
// 55 m and 222 m north of it, and one past its east end.
const std::vector<Poi> kPois = {
    {5, 3, 1000, 0},  {5, 9, 1900, 50}, {7, 1, 1500, 200},
    {7, 1, 2500, 20}, {7, 2, 500, 10},  {5, 1, 9000, 0},
};

class LayerQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxCMutexTable::SetService(kxCPlatformServices::Sync());
    ASSERT_TRUE(kxLayerLockPoolInit(5));
    kxRegisterDecoderType(16, &MakePoiDecoder);
    kxRegisterDecodedReader(16, &ReadPoi);

    headers = kxtest::FastCacheEntry(3, 16, kScale);
    const Bytes second = kxtest::FastCacheEntry(4, 16, kScale);
    headers.insert(headers.end(), second.begin(), second.end());
    for (int layer = 0; layer < 2; ++layer) {
      const Bytes b = Block(kPois);
      sources[layer].entries.push_back({0, static_cast<uint32_t>(b.size()), {0, 0, 9000, 200}});
      files[layer].data = b;
      sources[layer].file = &files[layer];
    }
    map = kxtest::TableOfEntries(
        headers, 2, {&kxCBlockListIndex::Create, &kxCBlockListIndex::IndexValue, sources});
    ASSERT_NE(map, nullptr);

    ASSERT_TRUE(catalog.SetMapCount(1));
    ASSERT_TRUE(catalog.SetLayerCount(2));
    catalog.GetMapInfo(0)->firstLayer = 0;
    catalog.GetMapInfo(0)->layerCount = 2;
    catalog.Layers()[0].layerClass = 16;
    catalog.Layers()[1].layerClass = 12;  // the same records, as a layer of another kind
  }
  void TearDown() override {
    kxCLayerTable::Destroy(map);
    kxRegisterDecodedReader(16, nullptr);
    kxLayerLockPoolDestroy();
  }

  // Category codes of the objects the cursor hands out, in order.
  std::vector<int> Walk(kxCSpatialCursor* cursor, std::vector<int32_t>* pieces = nullptr) {
    kxCObjectRecordFactory factory(map, &catalog);
    std::unique_ptr<kxCObjectRecord> rec(factory.CreateObjectRecord());
    std::vector<int> out;
    while (cursor->Next(rec.get())) {
      EXPECT_TRUE(rec->Decode());
      out.push_back(rec->Category() * 100 + rec->Subcategory());
      if (pieces) pieces->push_back(cursor->GetNearestPiece());
    }
    return out;
  }

  Bytes headers;
  MemoryBlocks files[2];
  kxCBlockListSource sources[2];
  kxCLayerTable* map = nullptr;
  kxCMapCatalog catalog;
};

// Two pieces from 10.0 E to 10.03 E along 50 N, 100 m wide.
const kxDblPoint_t kLine[] = {{10.0, 50.0}, {10.02, 50.0}, {10.03, 50.0}};

TEST_F(LayerQuery, CorridorKeepsObjectsWithinItsWidthAndOfTheListedCodes) {
  kxCLayerQueryObject query(map, &catalog);
  EXPECT_EQ(query.GetCursor(), nullptr);  // no layer yet
  ASSERT_TRUE(query.SelectLayer(0, 0));
  kxCSpatialCursor* cursor = query.GetCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->GetDistanceResult(), nullptr);

  struct Case {
    std::vector<uint8_t> pairs;
    std::vector<int> expected;
  } cases[] = {
      {{}, {503, 509, 701, 702}},  // every code; 222 m and past the end are out
      {{5, 255}, {503, 509}},      // every subcategory of 5
      {{7, 1}, {701}},
      {{7, 1, 5, 9}, {509, 701}},
      {{9, 255}, {}},
  };
  for (const Case& c : cases) {
    kxCorridorQuery_t q;
    q.points = kLine;
    q.count = 3;
    q.width = 100;
    q.pairs = c.pairs.empty() ? nullptr : c.pairs.data();
    q.pairCount = static_cast<uint16_t>(c.pairs.size() / 2);
    ASSERT_TRUE(cursor->SelectCorridor(q, 7));
    EXPECT_EQ(cursor->CorridorMode(), 7);
    EXPECT_EQ(Walk(cursor), c.expected) << c.pairs.size();
  }

  // The nearest piece of each object (2500 units, 10.025 E, lies along the
  // second piece) and the nearest corridor point of the last one, 10 units
  // north of 10.005 E.
  kxCorridorQuery_t q;
  q.points = kLine;
  q.count = 3;
  q.width = 100;
  ASSERT_TRUE(cursor->SelectCorridor(q, 1));
  std::vector<int32_t> pieces;
  EXPECT_EQ(Walk(cursor, &pieces), (std::vector<int>{503, 509, 701, 702}));
  EXPECT_EQ(pieces, (std::vector<int32_t>{0, 0, 1, 0}));
  const uint8_t* result = cursor->GetDistanceResult();
  ASSERT_NE(result, nullptr);
  EXPECT_NEAR(std::bit_cast<double>(ce::get_le64(result)), 10.005, 1e-9);
  EXPECT_NEAR(std::bit_cast<double>(ce::get_le64(result + 8)), 50.0, 1e-9);

  cursor->Reset();
  EXPECT_EQ(cursor->PointCount(), 0);
  EXPECT_EQ(cursor->GetNearestPiece(), -1);
  EXPECT_EQ(cursor->CorridorMode(), 1);
  EXPECT_FALSE(cursor->IsActive());
  EXPECT_EQ(cursor->GetDistanceResult(), nullptr);
}

TEST_F(LayerQuery, CorridorRefusedOnOtherKindsAndWithoutPoints) {
  kxCLayerQueryObject query(map, &catalog);
  kxCorridorQuery_t q;
  q.points = kLine;
  q.count = 3;
  q.width = 100;
  ASSERT_TRUE(query.SelectLayer(1));  // kind 12
  EXPECT_FALSE(query.GetCursor()->SelectCorridor(q, 1));
  EXPECT_FALSE(query.GetCursor()->IsActive());

  ASSERT_TRUE(query.SelectLayer(0));
  kxCorridorQuery_t empty = q;
  empty.count = 0;
  EXPECT_FALSE(query.GetCursor()->SelectCorridor(empty, 1));
  empty.points = nullptr;
  empty.count = 3;
  EXPECT_FALSE(query.GetCursor()->SelectCorridor(empty, 1));

  // Unknown layers keep the binding.
  EXPECT_FALSE(query.SelectLayer(2));
  EXPECT_FALSE(query.SelectLayer(0, 2));
  EXPECT_FALSE(query.SelectLayer(1, 0));
  EXPECT_EQ(query.Layer(), map->GetLayer(0));
  double bounds[4];
  ASSERT_TRUE(query.GetLayerBounds(bounds));
  EXPECT_EQ(bounds[0], 10.0);
  EXPECT_EQ(bounds[1], 11.0);
  EXPECT_EQ(bounds[2], 50.0);
  EXPECT_EQ(bounds[3], 51.0);
}

TEST_F(LayerQuery, AreaKeyAndRecordRangeSelections) {
  kxCLayerQueryObject query(map, &catalog);
  ASSERT_TRUE(query.SelectLayer(0));
  kxCSpatialCursor* cursor = query.GetCursor();
  // 10.0-10.016 E, 49.9-50.0006 N: the points up to 1500 units east and
  // 60 units north.
  const double area[4] = {10.0, 10.016, 49.9, 50.0006};
  ASSERT_TRUE(cursor->SelectArea(area, 3, nullptr));
  EXPECT_EQ(Walk(cursor), (std::vector<int>{503, 702}));

  ASSERT_TRUE(cursor->SelectKey(1));  // the whole block
  EXPECT_EQ(Walk(cursor).size(), kPois.size());

  ASSERT_TRUE(cursor->SelectKey(1));
  kxCObjectRecord rec(map, &catalog);
  std::vector<uint32_t> records;
  while (cursor->NextInRange(0, 2, 4, &rec)) records.push_back(rec.Reference().record);
  EXPECT_EQ(records, (std::vector<uint32_t>{2, 3, 4}));

  const int32_t values[7] = {};
  EXPECT_FALSE(cursor->SelectRange(values));
  EXPECT_EQ(cursor->GetRangeCount(), -1);
}

}  // namespace
