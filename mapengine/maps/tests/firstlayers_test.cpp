// The first usable layer list: per loaded map the first layer whose feature
// table is bound and holds a record.
#include <gtest/gtest.h>

#include "kx/catalog/catalog.h"
#include "kx/maps/firstlayers.h"

namespace {

TEST(FirstLayerList, OneEntryPerLoadedMapWithAUsableLayer) {
  kxCMapCatalog catalog;
  ASSERT_TRUE(catalog.SetMapCount(4));
  ASSERT_TRUE(catalog.SetLayerCount(8));
  struct {
    bool loaded;
    uint16_t first, count;
  } maps[] = {{true, 0, 3}, {true, 3, 2}, {false, 5, 1}, {true, 6, 2}};
  for (uint16_t m = 0; m < 4; ++m) {
    kxMapInfo_t* info = catalog.GetMapInfo(m);
    info->loaded = maps[m].loaded;
    info->firstLayer = maps[m].first;
    info->layerCount = maps[m].count;
  }
  kxLayerFeatureTable_t tables[8];
  tables[0] = {true, 0};   // bound but empty
  tables[1] = {false, 9};  // records but not bound
  tables[2] = {true, 4};   // map 0's first usable layer
  tables[3] = {true, 0};   // map 1 has none
  tables[5] = {true, 1};   // map 2 is not loaded
  tables[7] = {true, 2};   // map 3's

  kxCFirstLayerList list;
  list.entries.resize(5);  // a rebuild replaces what was there
  kxFirstLayerListBuild(&list, catalog, tables, 8);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].map, 0);
  EXPECT_EQ(list.entries[0].layer, 2);
  EXPECT_EQ(list.entries[0].record, &catalog.Layers()[2]);
  EXPECT_EQ(list.entries[0].value, 0u);
  EXPECT_EQ(list.entries[1].map, 3);
  EXPECT_EQ(list.entries[1].layer, 7);

  // Feature tables short of the last map's layers leave it out.
  kxFirstLayerListBuild(&list, catalog, tables, 7);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].map, 0);
  kxFirstLayerListBuild(&list, catalog, nullptr, 0);
  EXPECT_TRUE(list.entries.empty());
}

}  // namespace
