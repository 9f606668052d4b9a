// Byte-built layers of record types 16 and 11 decoded by the engine's own
// decoders: through the layer cursor (its area test is the object's point,
// not its box) and through the map object record (category, subcategory,
// class code, place key from the name identifier).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/core/feature.h"
#include "kx/core/objrecord.h"
#include "kx/decoders/namedecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/blocklistindex.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "test_map.h"

namespace {

using namespace coretest;

constexpr double kScale = 1e-5;  // degrees per unit; origin 10 E, 50 N

// Type-16 body: category, subcategory, the identifier, the inline name.
Bytes Poi(uint8_t category, uint8_t sub, uint32_t id, const std::string& name = "") {
  Bytes p{category, sub};
  ce::append_le32(p, id);
  p.insert(p.end(), name.begin(), name.end());
  return p;
}

class PoiLayer : public TwoLayerTest {
 protected:
  void SetUp() override {
    TwoLayerTest::SetUp();
    kxRegisterAllRecordDecoders();
    headers = FastCacheEntry(3, 16, kScale);
    const Bytes second = FastCacheEntry(4, 11, kScale);
    headers.insert(headers.end(), second.begin(), second.end());
    // The third object's box meets the walks' area; its point does not.
    AddBlock(0, {{{1000, 2000, 1000, 2000}, Poi(5, 3, 0xF8000000u, "Old Inn")},
                 {{3000, 500, 3000, 500}, Poi(7, 1, 42)},
                 {{-500, -500, 1500, 1500}, Poi(9, 9, 1, "Far")},
                 {{2000, 2000, 2000, 2000}, Bytes{1, 2, 0x0A, 0x0B}}});
    // Type 11: prefix 0, class code 2, value 7; the second has no items.
    AddBlock(1, {{{100, 100, 100, 100}, Bytes{0, 2, 7, 0, 0, 0}}, {{200, 200, 200, 200}, Bytes{}}});

    ASSERT_NO_FATAL_FAILURE(Build(16, 11));
  }
};

// 10.0 to 10.05 E, 50.0 to 50.05 N.
const double kArea[4] = {10.0, 10.05, 50.0, 50.05};

TEST_F(PoiLayer, TheLayerCursorDecodesPointsOfInterest) {
  kxCLayerCursor* layer = map->GetLayer(0);
  ASSERT_NE(layer, nullptr);
  for (int pass = 0; pass < 2; ++pass) {  // a second walk reuses the decoder
    ASSERT_TRUE(layer->SelectArea(kArea, 0, nullptr));
    std::vector<std::string> seen;
    kxObjectRef ref{};
    const uint8_t* record = nullptr;
    kxCRecordDecoder* d = nullptr;
    while (layer->Next(&ref, &record, &d)) {
      ASSERT_TRUE(kxCPoiRecordDecoder::Is(d));
      const auto* poi = static_cast<const kxCPoiRecordDecoder*>(d);
      const char* name = kxCPoiRecordDecoder::InlineNameOf(d);
      seen.push_back(std::to_string(poi->firstByte) + "/" + std::to_string(poi->secondByte) + " " +
                     std::to_string(static_cast<uint32_t>(poi->nameId)) + " " +
                     (name ? name : "-"));
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"5/3 4160749568 Old Inn", "7/1 42 -", "1/2 167772171 -"}));
  }
}

TEST_F(PoiLayer, ObjectRecordsTakeCategoriesClassCodesAndPlaceKeys) {
  struct Row {
    int16_t layerId;
    uint32_t record;
    uint8_t category, subcategory, classCode;
    int16_t kindClass;
    kxIntPoint_t point;
    int32_t externalRef, placeKey, direct;
  } rows[] = {
      // 0xF8000000: a row index; the key is the row plus one.
      {3, 1, 5, 3, 255, -1, {1000, 2000}, static_cast<int32_t>(0xF8000001u), 1, 0},
      {3, 2, 7, 1, 255, -1, {3000, 500}, 42, 42, 1},
      {4, 1, 255, 255, 2, 102, {100, 100}, 7, 7, 1},
      {4, 2, 255, 255, 255, -1, {200, 200}, -1, -1, 0},
  };
  kxCObjectRecord rec(map, &catalog);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.layerId * 10 + static_cast<int>(r.record));
    rec.SetReference({0, r.layerId, 1, r.record}, nullptr);
    ASSERT_TRUE(rec.Decode());
    EXPECT_EQ(rec.ShapeKind(), kxShapePoint);
    EXPECT_EQ(rec.Category(), r.category);
    EXPECT_EQ(rec.Subcategory(), r.subcategory);
    EXPECT_EQ(rec.ClassCode(), r.classCode);
    EXPECT_EQ(rec.KindClass(), r.kindClass);
    EXPECT_EQ(rec.Point().x, r.point.x);
    EXPECT_EQ(rec.Point().y, r.point.y);
    EXPECT_EQ(rec.ExternalRef(), r.externalRef);
    EXPECT_EQ(rec.PlaceKey(), r.placeKey);
    EXPECT_EQ(rec.KeyIsDirect(), r.direct);
  }

  // Cursor mode borrows the layer cursor's decoder.
  ASSERT_TRUE(rec.SelectLayer(0));
  ASSERT_TRUE(map->GetLayer(0)->SelectArea(kArea, 0, nullptr));
  std::vector<int> codes;
  while (rec.Next()) codes.push_back(rec.Category() * 100 + rec.Subcategory());
  EXPECT_EQ(codes, (std::vector<int>{503, 701, 102}));
}

TEST_F(PoiLayer, FeaturesClassifyPointsOfInterestByTheirCodes) {
  struct Classifier : kxIFeatureClassifier {
    uint16_t lastCode = 0;
    uint16_t Classify(uint16_t, uint16_t code, uint8_t, int16_t, int16_t*) override {
      lastCode = code;
      return 77;
    }
  } classifier;
  kxSetFeatureClassifier(&classifier);
  kxCFeature feature(map, &catalog);
  feature.SetObject({0, 3, 1, 2}, nullptr);
  kxCNameFacet* name = feature.GetNameFacet();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->m_bIsPoi, 1);
  EXPECT_EQ(classifier.lastCode, 0x0701);
  EXPECT_EQ(name->Category(), 7);
  EXPECT_EQ(name->Subcategory(), 1);
  EXPECT_EQ(name->PlaceKey(), 42);
  kxSetFeatureClassifier(nullptr);
}

}  // namespace
