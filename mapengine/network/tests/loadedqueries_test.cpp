// A layer of points of interest (record type 16) with inline names loaded
// through the map set: the layer cursor decodes it, the object-name paths
// name it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/decoders/namedecoders.h"
#include "kx/layers/layertable.h"
#include "kx/maps/featurequery.h"
#include "kxtest/loadedroadmap.h"

namespace {

// Type-16 record: header with the point as its box, then category,
// subcategory, the identifier and the name's bytes.
kxtest::Bytes PoiRecord(kxtest::NetPoint p, uint8_t category, uint8_t sub, uint32_t id,
                        const std::string& name) {
  kxtest::Bytes r;
  // The size is not known yet, so two zero bytes hold its place until the end.
  ce::append_le16(r, 0);
  ce::append_le16(r, 0);
  // The box's two corners are the same point, which gives it no extent.
  for (int32_t v : {p.x, p.y, p.x, p.y}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.push_back(category);
  r.push_back(sub);
  ce::append_le32(r, id);
  r.insert(r.end(), name.begin(), name.end());
  // The size counts the whole record, its own two bytes included: with the name "Mill" it is 2 + 2
  // + 16 + 1 + 1 + 4 + 4 = 30.
  ce::put_le16(r.data(), static_cast<uint16_t>(r.size()));
  return r;
}

TEST(LoadedPois, ALoadedLayerOfPointsOfInterestDecodesAndNamesItsObjects) {
  kxtest::LoadedRoadMap map;
  // The three records cover a name that fits the buffer limit used below, an empty one and one
  // that is too long.
  const std::vector<kxtest::Bytes> pois = {
      PoiRecord({1000, 1000}, 4, 2, 0xF8000000u, "Mill"),
      PoiRecord({1100, 1050}, 9, 1, 17, ""),
      PoiRecord({1200, 1200}, 4, 7, 3, "Harbour Office"),
  };
  ASSERT_EQ(map.LoadLayers({{16, pois}}, {1000, 1000}, {1200, 1200}), 0);
  kxCLayerTable* table = map.Table();
  ASSERT_NE(table, nullptr);
  kxCLayerCursor* layer = table->GetLayer(0);
  ASSERT_TRUE(layer && layer->info);
  EXPECT_EQ(layer->info->recordType, 16);

  // The rectangle holds all three points, so the loop must return each record.
  ASSERT_TRUE(layer->SelectRect({0, 0, 5000, 5000}));
  std::vector<std::string> seen;
  kxObjectRef ref{};
  const uint8_t* record = nullptr;
  kxCRecordDecoder* d = nullptr;
  while (layer->Next(&ref, &record, &d)) {
    ASSERT_TRUE(kxCPoiRecordDecoder::Is(d));
    const auto* poi = static_cast<const kxCPoiRecordDecoder*>(d);
    // Emptied on each pass, so a record without a name cannot show the text of the one before.
    char text[32] = "";
    // A limit of 6 leaves five characters and the terminator: "Mill" fits, "Harbour Office"
    // becomes "Harbo". The return value tells only whether there is an inline name.
    EXPECT_EQ(kxObjectInlineText(table, ref.Word0(), ref.block, ref.record, text, 6),
              poi->inlineName ? 1 : 0);
    seen.push_back(std::to_string(poi->firstByte) + "/" + std::to_string(poi->secondByte) + " " +
                   std::to_string(kxObjectNameId(d, nullptr, nullptr, nullptr)) + " " + text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"4/2 -134217727 Mill", "9/1 17 ", "4/7 3 Harbo"}));
  // A null buffer of size 0 must be accepted for a record that does not exist.
  EXPECT_EQ(kxObjectInlineText(table, ref.Word0(), ref.block, 9, nullptr, 0), 0);
  char text[8];
  EXPECT_EQ(kxObjectInlineText(table, ref.Word0(), ref.block, 9, text, sizeof text), 0)
      << "no such object";
  // The layer id is in the upper half of the word, so this raises it by 50 and leaves the map as
  // it is.
  EXPECT_EQ(kxObjectInlineText(table, ref.Word0() + (50u << 16), ref.block, 1, text, sizeof text),
            0)
      << "no such layer";
}

}  // namespace
