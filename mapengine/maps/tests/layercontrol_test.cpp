// The layer control through the map load: each map's [LAYER_CTRL] entries
// become that map's layer control areas in the loaded set's region list,
// with the map's choice rule; and the layer control lists the readers fill.
#include <gtest/gtest.h>

#include <cmath>

#include "kx/catalog/catalog.h"
#include "kx/configfile.h"
#include "kx/mapconfig/scales.h"
#include "kx/maps/drawsetup.h"
#include "kx/maps/layercontrol.h"
#include "kx/maps/regionlist.h"
#include "loading_fixture.h"

namespace {

using ld::LoadingTest;

TEST_F(LoadingTest, LayerControlEntriesBecomeEachMapsAreas) {
  // The added map (layers 10 to 13): two areas chosen by the view's centre;
  // the third names layer 4 of a map of four and ends the list. The last
  // map's only entry names layer 9 of six: no list.
  ld::MapDesc add("add", 4, {-5, 5, 2, 20});
  add.mapInfo = false;  // an added map, not a region map
  add.more = {{"MAP_INFO", {{"BND_BOX", "-5 5 2 20"}, {"IS_ADD", "1"}}},
              {"LAYER_CTRL",
               {{"NUM_MAPS", "4"},
                {"SCREEN_CENTER_REF", "1"},
                {"MAP0", "20 500 -5 0 2 20 0 1"},
                {"MAP1", "100 5000 0 5 2 20 2 3"},
                {"MAP2", "100 5000 0 5 2 20 3 4"},
                {"MAP3", "100 5000 0 5 2 20 1 1"}}}};
  ld::MapDesc more("more", 6, {1, 2, 3, 4});
  more.more = {{"LAYER_CTRL", {{"NUM_MAPS", "1"}, {"MAP0", "1000 2000 1 2 3 4 5 9"}}}};
  Write({{"base", 10, {0, 10, 0, 10}}, add, more});
  ASSERT_EQ(Load(), kxCMapSet::kLoadOk);
  kxCDrawSetup* setup = set->Registry()->m_pDrawSetup;
  ASSERT_NE(setup, nullptr);
  kxCRegionList* regions = setup->Regions();
  ASSERT_NE(regions, nullptr);
  const kxLayerAreaSet* areas = regions->Set();
  ASSERT_EQ(areas->count, 3);
  EXPECT_EQ(areas->lists[0].count, 0);
  EXPECT_EQ(areas->lists[2].count, 0);
  const kxLayerAreaList& list = areas->lists[1];
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.centreRule, 1);
  ASSERT_NE(list.map, nullptr);
  EXPECT_EQ(list.map->firstLayer, 10);
  EXPECT_EQ(list.map->layerCount, 4);
  const kxLayerArea& first = list.areas[0];
  EXPECT_EQ(first.lowerScale, 30.0);  // raised to the least lower limit
  EXPECT_EQ(first.upperScale, 500.0);
  EXPECT_EQ(first.xMin, -5.0);
  EXPECT_EQ(first.xMax, 0.0);
  EXPECT_EQ(first.firstLayer, 0);
  EXPECT_EQ(first.lastLayer, 1);
  EXPECT_EQ(list.areas[1].firstLayer, 2);
  EXPECT_EQ(list.areas[1].lastLayer, 3);

  // A view wider than the first area but centred inside it chooses that
  // area by the map's centre rule; the other area's layers go off.
  bool found = false, changed = false;
  double reference = 0;
  int32_t selected = -1;
  ASSERT_TRUE(regions->Select({-10, 5, 0, 20}, 100.0, &found, &changed, &reference, &selected));
  EXPECT_TRUE(found);
  EXPECT_EQ(selected, 0);
  std::vector<uint8_t> visible(20, 1);
  ASSERT_TRUE(regions->ApplyVisibility(visible.data(), 20));
  for (uint16_t l = 0; l < 20; ++l) EXPECT_EQ(visible[l], l == 12 || l == 13 ? 0 : 1) << l;
}

// The lists as the readers fill them: zoom levels through the map's row of
// the zoom scale table, the layer range checked against the map's record.
TEST(AreaLayerControl, ListsParseAndCheckWhatTheyAreHanded) {
  kxZoomTableDestroy();
  ASSERT_EQ(kxZoomTableAllocRows(2), 1);
  char row[] = "4 100 200 400 800";
  kxCTokenizer tokens(row);
  ASSERT_EQ(kxZoomTableLoadRow(1, tokens), 1);
  kxMapInfo_t info;
  info.firstLayer = 3;
  info.layerCount = 5;
  info.bounds[0] = 0;
  info.bounds[1] = 10;
  info.bounds[2] = 40;
  info.bounds[3] = 50;
  kxCAreaLayerControl control;
  std::unique_ptr<kxCLayerControlList> list(control.CreateList(&info, 1, 2, false));
  ASSERT_NE(list, nullptr);
  // Levels 2 and 3: from the scale of level 1 to that of level 3; level 9
  // is beyond the row's last level, 4.
  EXPECT_TRUE(list->Add("2 3 1 2 41 42 0 4", true, 1));
  EXPECT_FALSE(list->Add("1 2 1 2 41 42 3 2", true, 1)) << "an empty layer range";
  EXPECT_FALSE(list->Add("1 2 1 2 41 42 0 5", true, 1)) << "beyond the map's five layers";
  EXPECT_TRUE(list->Add("2 9 1 2 41 42 4 4", true, 1));
  EXPECT_FALSE(list->Add("2 9 1 2 41 42 4 4", true, 1)) << "the list is full";
  EXPECT_EQ(list->Count(), 2);
  const auto& areas = static_cast<kxCAreaLayerControlList&>(*list).Areas();
  EXPECT_EQ(areas.areas[0].lowerScale, 100.0);
  EXPECT_EQ(areas.areas[0].upperScale, 400.0);
  EXPECT_EQ(areas.areas[1].upperScale, 800.0);
  EXPECT_LT(areas.areas[0].yMin, areas.areas[0].yMax);  // view Y: north first
  // A map without a row of its own has the default levels.
  std::unique_ptr<kxCLayerControlList> other(control.CreateList(&info, 0, 1, true));
  ASSERT_TRUE(other->Add("2 3 1 2 41 42 0 0", true, 0));
  EXPECT_EQ(static_cast<kxCAreaLayerControlList&>(*other).Areas().areas[0].lowerScale,
            kxCZoomTable::kDefaultScales[1]);
  EXPECT_EQ(static_cast<kxCAreaLayerControlList&>(*other).Areas().centreRule, 1);
  kxZoomTableDestroy();
}

}  // namespace
