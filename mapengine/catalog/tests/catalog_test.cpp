// The map catalogue: table sizes within the 16-bit counts, group texts that
// take layers once, and the default group of a map.
#include <gtest/gtest.h>

#include "kx/catalog/catalog.h"

TEST(MapCatalog, TablesFitTheSixteenBitCounts) {
  kxCMapCatalog cat;
  EXPECT_EQ(cat.worldBounds[0], -180.0);
  EXPECT_EQ(cat.worldBounds[3], 90.0);
  EXPECT_EQ(cat.minScale, 30.0);
  EXPECT_EQ(cat.maxScale, 10000000.0);
  ASSERT_TRUE(cat.SetLayerCount(20));
  EXPECT_FALSE(cat.SetLayerCount(0x10000));  // would wrap to 0
  EXPECT_EQ(cat.LayerCount(), 20);
  EXPECT_TRUE(cat.SetLayerCount(kxMaxCatalogCount));
  EXPECT_FALSE(cat.SetGroupCount(70000));
  EXPECT_FALSE(cat.SetMapCount(0x10000));
  ASSERT_TRUE(cat.SetMapCount(2));
  EXPECT_EQ(cat.GetMapInfo(1)->drawingClass, 2);
  cat.Clear();
  EXPECT_EQ(cat.LayerCount(), 0);
  EXPECT_EQ(cat.Layers(), nullptr);
}

TEST(MapCatalog, CurrentCatalogueGoesWithIt) {
  auto* cat = new kxCMapCatalog;
  kxCMapCatalog::SetCurrent(cat);
  EXPECT_EQ(kxCMapCatalog::Current(), cat);
  delete cat;
  EXPECT_EQ(kxCMapCatalog::Current(), nullptr);
}

TEST(GroupInfo, GroupTextTakesEachLayerOnce) {
  kxLayerInfo_t layers[14];
  layers[12].dbRef = 3;
  uint8_t marks[4] = {0, 0, 1, 0};  // layer 2 already taken
  kxGroupInfo_t g;
  ASSERT_TRUE(g.Parse("3 Shops 2 ( 1 ) 1 ( 4 5 ) 2 ( )", marks, layers, 4, 7, 10, false));
  EXPECT_EQ(g.name, "Shops");
  EXPECT_EQ(g.number, 7);
  EXPECT_EQ(g.layers, (std::vector<uint16_t>{11}));  // 2 was taken, repeated 2 ignored
  EXPECT_EQ(g.codes, (std::vector<uint16_t>{1, 4, 5}));
  EXPECT_EQ(marks[1], 1);
  EXPECT_TRUE(g.present);

  struct {
    const char* text;
  } bad[] = {{"2 A 0 ( )"}, {"1 A 4 ( )"}, {"1 A 0 1 )"}, {"1 A 0 ( x )"}, {"x"}, {""}};
  for (auto c : bad) {
    uint8_t m[4] = {};
    kxGroupInfo_t b;
    EXPECT_FALSE(b.Parse(c.text, m, layers, 4, 0, 0, false)) << c.text;
    EXPECT_TRUE(b.layers.empty()) << c.text;
  }
  kxGroupInfo_t unnamed;
  uint8_t m[4] = {};
  ASSERT_TRUE(unnamed.Parse("1 ", m, layers, 4, 0, 10, false) == false);
  ASSERT_TRUE(unnamed.Parse("0", m, layers, 4, 0, 10, false));
  EXPECT_EQ(unnamed.name, "not_defined");
  EXPECT_FALSE(unnamed.present);
}

TEST(MapInfo, DefaultGroupIsTheFirstPresentOne) {
  kxGroupInfo_t groups[5];
  groups[3].present = true;
  groups[4].present = true;
  kxMapInfo_t info;
  info.firstGroup = 2;
  info.groupCount = 3;
  info.ChooseDefaultGroup(groups, 5);
  EXPECT_EQ(info.selectedGroup, 3);
  info.selectedGroup = 4;
  info.ChooseDefaultGroup(groups, 5);  // a selection stays
  EXPECT_EQ(info.selectedGroup, 4);
  kxMapInfo_t none;
  none.groupCount = 2;
  none.ChooseDefaultGroup(groups, 5);
  EXPECT_EQ(none.selectedGroup, kxNoIndex);
  double scales[5] = {1, 2, 3, 4, 5};
  none.SetDetailStart(scales);
  EXPECT_EQ(none.detailStart[4], 5.0);
  none.maxScales[2] = 9e6;
  EXPECT_EQ(none.CurrentMaxScale(7), 0.0);
  EXPECT_EQ(none.CurrentMaxScale(2), 9e6);
}
