// Layer descriptions from the catalogue and styling the layers by their names.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "kx/layers/layercursor.h"
#include "kx/mapview/layer_access.h"
#include "recording_canvas.h"

namespace {

// Builds small layer catalogues in memory and checks what kxCLayerAccess reports about them. One
// test uses the catalogue alone, the other adds a callback that supplies parsed directory headers,
// whose values then win over the catalogue's. ShortHeader makes the raw bytes that
// kxParseLayerHeader turns into such a header. The first test also styles a table through the same
// access object, so the names set at the start decide the style numbers expected at the end.
TEST(LayerAccess, DescriptionsFromTheCatalogue) {
  kxCMapCatalog catalog;
  ASSERT_TRUE(catalog.SetLayerCount(3));
  ASSERT_TRUE(catalog.SetGroupCount(1));
  catalog.Groups()[0].SetName("Recreation");
  const char* names[3] = {"National Parks", "Rivers", "Peaks"};
  const uint8_t classes[3] = {12, 13, 11};
  for (int i = 0; i < 3; ++i) {
    catalog.Layers()[i].name = names[i];
    catalog.Layers()[i].layerClass = classes[i];
    // Only layer 0 has a group; its description must carry that group's name, "Recreation".
    catalog.Layers()[i].group = i == 0 ? 0 : kxNoIndex;
    catalog.Layers()[i].styleId = static_cast<uint16_t>(40 + i);
  }
  kxCLayerAccess access(nullptr, &catalog);
  // An index outside the catalogue still gives a description, marked by kind 5 and layer index -1.
  // Index 3 below is the first one past the three layers.
  const kxLayerDescription_t none = access.GetLayerDescription(0xFFFF);
  EXPECT_EQ(5, none.kind);
  EXPECT_EQ(-1, none.layerIndex);
  EXPECT_EQ(0xFFFF, none.word & 0xFFFF);
  EXPECT_EQ(5, access.GetLayerDescription(3).kind);
  const kxLayerDescription_t park = access.GetLayerDescription(0);
  // Kind follows the layer class: 12 gives 1, 13 gives 2 and 11 gives 0.
  EXPECT_EQ(1, park.kind);
  EXPECT_EQ("National Parks", park.name);
  EXPECT_EQ("Recreation", park.groupName);
  EXPECT_EQ(40, park.word);
  EXPECT_EQ(2, access.GetLayerDescription(1).kind);
  EXPECT_EQ(0, access.GetLayerDescription(2).kind);

  // Without a draw-layer list nothing is prepared.
  const int32_t rect[4] = {0, 0, 480, 272};
  EXPECT_EQ(kxStatusNotReady, access.Prepare(rect, 0, nullptr));
  EXPECT_EQ(0, access.GetLayerCount());
  EXPECT_EQ(nullptr, access.GetLayers());
  // Its own clip rectangle, swapped; no place names without place layers.
  EXPECT_EQ(0, access.SwapClipRect({1, 2, 3, 4}).xmax);
  // Each swap returns the rectangle set before it, so this call gets back {1, 2, 3, 4} with xmax
  // 3.
  EXPECT_EQ(3, access.SwapClipRect({}).xmax);
  // The buffer starts with text so that the check below proves a failed read empties it.
  char name[16] = "stale";
  EXPECT_FALSE(access.ReadPlaceName({1, 0}, name, sizeof name));
  EXPECT_STREQ("", name);

  kx_mapview_test::RecordingCanvas canvas;
  kxCStyleTable styles(&canvas, catalog.LayerCount());
  kxStyleLayersByName(styles, access.NamedLayers(), true, false);
  EXPECT_EQ(23, styles.ResolveAreaStyle(7, 0));
  EXPECT_EQ(16, styles.ResolveLineStyle(7, 1));
  // "Peaks" matches no styling name, so the style number passed in, 7, comes back unchanged.
  EXPECT_EQ(7, styles.ResolveAreaStyle(7, 2));
}

// An 88-byte layer header of the short form: id, float bounds, the 16-bit
// and 32-bit values, double scales, float origin, record type.
std::vector<uint8_t> ShortHeader(uint16_t value16, uint32_t value32, uint8_t recordType) {
  std::vector<uint8_t> h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], 7);
  const float bounds[4] = {-12.5f, 30.0f, 40.25f, 61.0f};  // x min, x max, y min, y max
  // The four floats take bytes 10 to 25, so value16 follows directly at 26.
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[10 + 4 * i], std::bit_cast<uint32_t>(bounds[i]));
  ce::put_le16(&h[26], value16);
  ce::put_le32(&h[28], value32);
  ce::put_le64(&h[32], std::bit_cast<uint64_t>(1e-5));
  ce::put_le64(&h[40], std::bit_cast<uint64_t>(2e-5));
  ce::put_le32(&h[48], std::bit_cast<uint32_t>(-12.5f));
  ce::put_le32(&h[52], std::bit_cast<uint32_t>(40.25f));
  h[72] = recordType;
  return h;
}

TEST(LayerAccess, TheDirectoryHeaderGivesTheDescriptionsValuesAndRecordType) {
  kxCMapCatalog catalog;
  ASSERT_TRUE(catalog.SetLayerCount(2));
  for (int i = 0; i < 2; ++i) {
    catalog.Layers()[i].name = i == 0 ? "Lakes" : "Rivers";
    catalog.Layers()[i].layerClass = 13;
    catalog.Layers()[i].group = kxNoIndex;
    catalog.Layers()[i].styleId = static_cast<uint16_t>(0x40 + i);
  }
  kxLayerInfo header{};
  ASSERT_TRUE(kxParseLayerHeader(ShortHeader(0xBEEF, 0x89ABCDEFu, 12).data(), false, &header));
  // Records every layer index the callback is asked for, to be compared at the end.
  std::vector<uint16_t> asked;
  kxCLayerAccess access(nullptr, &catalog, [&](uint16_t layer) -> const kxLayerInfo* {
    asked.push_back(layer);
    return layer == 0 ? &header : nullptr;
  });

  const kxLayerDescription_t lakes = access.GetLayerDescription(0);
  // The style word 0x40 fills the low half and 0xBEEF the high half. The cast is needed because
  // word is signed and this value has its top bit set.
  EXPECT_EQ(static_cast<int32_t>(0xBEEF0040u), lakes.word) << "value16 above the style word";
  EXPECT_EQ(0x89ABCDEFu, lakes.value);
  EXPECT_EQ(1, lakes.kind) << "the header's record type 12, not the catalogue's 13";
  const double params[4] = {1e-5, 2e-5, -12.5, 40.25};
  const double bounds[4] = {-12.5, 30.0, 40.25, 61.0};
  // Exact comparison works because the bounds and origin are exactly representable as floats, and
  // the two scales are stored as doubles.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(params[i], lakes.params[i]) << i;
    EXPECT_EQ(bounds[i], lakes.bounds[i]) << i;
  }

  // A layer the directory has no header of keeps the catalogue's entry.
  const kxLayerDescription_t rivers = access.GetLayerDescription(1);
  EXPECT_EQ(0x41, rivers.word);
  EXPECT_EQ(0u, rivers.value);
  EXPECT_EQ(2, rivers.kind);
  EXPECT_EQ(0.0, rivers.bounds[1]);

  // Outside the catalogue the directory is not asked.
  EXPECT_EQ(5, access.GetLayerDescription(2).kind);
  EXPECT_EQ(5, access.GetLayerDescription(0xFFFF).kind);
  // One lookup for each valid index, and none for 2 or 0xFFFF.
  EXPECT_EQ((std::vector<uint16_t>{0, 1}), asked);
  EXPECT_FALSE(kxLayerHeadersOf(nullptr));
}

}  // namespace
