// The map catalogue: table sizes within the 16-bit counts, group texts that
// take layers once, and the default group of a map.
#include <gtest/gtest.h>

#include <string>

#include "kx/catalog/catalog.h"

TEST(MapCatalog, TablesFitTheSixteenBitCounts) {
  kxCMapCatalog cat;
  EXPECT_EQ(cat.worldBounds[0], -180.0);
  EXPECT_EQ(cat.worldBounds[3], 90.0);
  EXPECT_EQ(cat.minScale, 30.0);
  EXPECT_EQ(cat.maxScale, 10000000.0);
  ASSERT_TRUE(cat.SetLayerCount(20));
  EXPECT_FALSE(cat.SetLayerCount(0x10000));  // would wrap to 0
  // The refused call must leave the 20 layers in place.
  EXPECT_EQ(cat.LayerCount(), 20);
  EXPECT_TRUE(cat.SetLayerCount(kxMaxCatalogCount));
  EXPECT_FALSE(cat.SetGroupCount(70000));
  EXPECT_FALSE(cat.SetMapCount(0x10000));
  ASSERT_TRUE(cat.SetMapCount(2));
  EXPECT_EQ(cat.GetMapInfo(1)->drawingClass, 2);
  cat.Clear();
  EXPECT_EQ(cat.LayerCount(), 0);
  // Clear releases the table as well as zeroing its count.
  EXPECT_EQ(cat.Layers(), nullptr);
}

TEST(MapCatalog, CurrentCatalogueGoesWithIt) {
  auto* cat = new kxCMapCatalog;
  kxCMapCatalog::SetCurrent(cat);
  EXPECT_EQ(kxCMapCatalog::Current(), cat);
  // Deleting the current catalogue must reset the pointer, not leave it dangling.
  delete cat;
  EXPECT_EQ(kxCMapCatalog::Current(), nullptr);
}

TEST(GroupInfo, GroupTextTakesFreeLayersAndNamesThemItsGroup) {
  // Parsed with firstLayer 10 and four layers, so the text's layers 0 to 3 are entries 10 to 13.
  kxLayerInfo_t layers[14];
  for (int i = 10; i < 14; ++i) layers[i].dbRef = 3;
  layers[11].layerClass = 11;
  layers[12].layerClass = 13;
  uint8_t marks[4] = {0, 0, 0, 1};  // layer 3 taken by another group
  kxGroupInfo_t g;
  ASSERT_TRUE(g.Parse("2 Shops 2 ( 1 ) 1 ( 4 5 )", marks, layers, 4, 7, 10, false));
  EXPECT_EQ(g.name, "Shops");
  EXPECT_EQ(g.number, 7);
  // Members keep the order of the text: layer 2 first, then layer 1, each moved up by 10.
  EXPECT_EQ(g.layers, (std::vector<uint16_t>{12, 11}));
  EXPECT_EQ(g.kindClasses, (std::vector<int16_t>{13, 11}));
  EXPECT_EQ(g.layerRefs, (std::vector<int16_t>{3, 3}));
  // Codes 1, 4 and 5 make three pairs; the last one belongs to the second member, position 1.
  ASSERT_EQ(g.pairs.size(), 3u);
  EXPECT_EQ(g.pairs[2].member, 1);
  EXPECT_EQ(g.pairs[2].value, 5);
  EXPECT_EQ(g.pairs[2].symbol, -1);
  // An object's class code names a pair, whose member gives the kind class.
  EXPECT_EQ(g.KindClassOfCode(0), 13);
  // Pair 2 belongs to member 1, whose kind class is 11.
  EXPECT_EQ(g.KindClassOfCode(2), 11);
  EXPECT_EQ(g.KindClassOfCode(9), 9);  // no pair: the code itself
  // The layers record their group; the marks hold what the group took.
  EXPECT_EQ(layers[11].group, 7);
  EXPECT_EQ(layers[12].group, 7);
  EXPECT_EQ(layers[10].group, kxNoIndex);
  EXPECT_EQ(marks[1], 1);
  EXPECT_EQ(marks[2], 1);
  EXPECT_TRUE(g.present);

  // The texts fail in turn on a missing second member, a layer number equal to the count, a
  // missing opening bracket, a code that is no number, a negative code, a layer already marked, a
  // count that is no number, an empty text and a repeated layer.
  struct {
    const char* text;
  } bad[] = {
      {"2 A 0 ( )"}, {"1 A 4 ( )"}, {"1 A 0 1 )"}, {"1 A 0 ( x )"},    {"1 A 0 ( -1 )"},
      {"1 A 3 ( )"}, {"x"},         {""},          {"2 A 0 ( ) 0 ( )"}};  // the same layer twice
  for (auto c : bad) {
    uint8_t m[4] = {0, 0, 0, 1};
    kxGroupInfo_t b;
    EXPECT_FALSE(b.Parse(c.text, m, layers, 4, 0, 10, false)) << c.text;
    EXPECT_TRUE(b.layers.empty()) << c.text;
    // The fourth mark is left out of the sum because it was set before the parse.
    EXPECT_EQ(m[0] + m[1] + m[2], 0) << c.text;  // a failed group takes no layer
  }
  kxGroupInfo_t unnamed;
  uint8_t m[4] = {};
  // A count of 1 with no member fails, while a count of 0 is a valid group that simply is not
  // present.
  ASSERT_FALSE(unnamed.Parse("1 ", m, layers, 4, 0, 10, false));
  ASSERT_TRUE(unnamed.Parse("0", m, layers, 4, 0, 10, false));
  EXPECT_EQ(unnamed.name, "not_defined");
  EXPECT_FALSE(unnamed.present);
}

TEST(MapInfo, DefaultGroupIsTheFirstPresentOne) {
  kxGroupInfo_t groups[5];
  groups[3].present = true;
  groups[4].present = true;
  kxMapInfo_t info;
  // The range covers groups 2 to 4; group 2 is not present, so 3 is chosen.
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
  // No present group in the range leaves the selection unset.
  EXPECT_EQ(none.selectedGroup, kxNoIndex);
  double scales[5] = {1, 2, 3, 4, 5};
  none.SetDetailStart(scales);
  EXPECT_EQ(none.detailStart[4], 5.0);
  none.maxScales[2] = 9e6;
  // Level 7 is clamped to 4, whose scale is still 0; only level 2 was changed.
  EXPECT_EQ(none.CurrentMaxScale(7), 0.0);
  EXPECT_EQ(none.CurrentMaxScale(2), 9e6);
}

TEST(MapCatalog, LayerInfoRecordsFromTheEntryAndTheDirectory) {
  kxCMapCatalog cat;
  ASSERT_TRUE(cat.SetLayerCount(2));
  kxLayerInfo_t& e = cat.Layers()[1];
  e.name = "Roads";
  e.mapIndex = 3;
  e.layerClass = 13;
  // Bits 0 and 1 are both set, so a record that copied the whole byte would show 3 instead of 1.
  e.flags = 0x03;

  const kxLayerInfoRecord_t r = cat.GetLayerInfo(1);
  EXPECT_STREQ(r.name, "Roads");
  EXPECT_EQ(r.key, -1);
  EXPECT_EQ(r.mapWord, 0x00010003) << "layer index above the map word";
  EXPECT_EQ(r.value, -1);
  EXPECT_EQ(r.recordType, 13);
  EXPECT_EQ(r.flag, 1) << "bit 0 of the flag byte only";
  EXPECT_EQ(cat.GetLayerInfo(0).recordType, 21) << "a layer not opened has none";

  kxLayerDirectoryInfo_t dir;
  dir.params[0] = 1e-4;
  dir.params[3] = 46.0;
  dir.bounds[1] = 7.5;
  dir.value16 = 9;
  dir.recordType = 17;
  dir.value32 = 0x12345;
  const kxLayerInfoRecord_t d = cat.GetLayerInfo(1, &dir);
  EXPECT_EQ(d.params[0], 1e-4);
  EXPECT_EQ(d.params[3], 46.0);
  EXPECT_EQ(d.bounds[1], 7.5);
  EXPECT_EQ(d.value16, 9);
  // The directory's type wins over the entry's class 13.
  EXPECT_EQ(d.recordType, 17);
  EXPECT_EQ(d.value32, 0x12345u);

  // At the count (and beyond) the initial record, whatever the directory says.
  for (uint16_t i : {uint16_t{2}, uint16_t{0xFFFF}}) {
    // Index 2 equals the layer count, the first one out of range, and the directory must not fill
    // any field either.
    const kxLayerInfoRecord_t n = cat.GetLayerInfo(i, &dir);
    EXPECT_EQ(n.name, nullptr);
    EXPECT_EQ(n.mapWord, -1);
    EXPECT_EQ(n.key, -1);
    EXPECT_EQ(n.value, -1);
    EXPECT_EQ(n.recordType, 21);
    EXPECT_EQ(n.params[0], 0.0);
    EXPECT_EQ(n.flag, 0);
  }
}
