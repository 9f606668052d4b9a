// Layer descriptions from the catalogue and styling the layers by their names.
#include <gtest/gtest.h>

#include "kx/mapview/layer_access.h"
#include "recording_canvas.h"

namespace {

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
    catalog.Layers()[i].group = i == 0 ? 0 : kxNoIndex;
    catalog.Layers()[i].styleId = static_cast<uint16_t>(40 + i);
  }
  kxCLayerAccess access(nullptr, &catalog);
  const kxLayerDescription_t none = access.GetLayerDescription(0xFFFF);
  EXPECT_EQ(5, none.kind);
  EXPECT_EQ(-1, none.layerIndex);
  EXPECT_EQ(0xFFFF, none.word & 0xFFFF);
  EXPECT_EQ(5, access.GetLayerDescription(3).kind);
  const kxLayerDescription_t park = access.GetLayerDescription(0);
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
  EXPECT_EQ(3, access.SwapClipRect({}).xmax);
  char name[16] = "stale";
  EXPECT_FALSE(access.ReadPlaceName({1, 0}, name, sizeof name));
  EXPECT_STREQ("", name);

  kx_mapview_test::RecordingCanvas canvas;
  kxCStyleTable styles(&canvas, catalog.LayerCount());
  kxStyleLayersByName(styles, access.NamedLayers(), true, false);
  EXPECT_EQ(23, styles.ResolveAreaStyle(7, 0));
  EXPECT_EQ(16, styles.ResolveLineStyle(7, 1));
  EXPECT_EQ(7, styles.ResolveAreaStyle(7, 2));
}

}  // namespace
