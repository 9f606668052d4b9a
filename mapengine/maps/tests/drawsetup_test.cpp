// Drawing set-up: visibility by scale interval, overrides, detail maps,
// labels, order, categories and regions.
#include "kx/maps/drawsetup.h"

#include <gtest/gtest.h>

#include "kx/catalog/catalog.h"
#include "kx/configfile.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/layertable.h"
#include "kx/mapconfig/scales.h"
#include "kx/maps/layerareas.h"
#include "kx/maps/regionlist.h"
#include "kx/view/view_transform.h"
#include "kxtest/engineheap.h"

namespace {

// The tokenizer is given a writable buffer, so the literal is copied first. The copy has to live
// until the row is read.
void ReadRow(kxCScaleLevelTable* t, const char* text) {
  std::string copy(text);
  kxCTokenizer tokens(copy.data());
  kxScaleLevelTableRead(tokens, t);
}

// One database with two categories: category 1 has three subcategories, category 2 has one.
struct Categories : kxICategorySource {
  int32_t DatabaseCount() const override { return 1; }
  int32_t CategoryCount(int32_t) const override { return 2; }
  int32_t SubcategoryCount(int32_t, int32_t c) const override { return c == 1 ? 3 : 1; }
};

// Four layers: 0 lines of the base map (shown below 1000), 1 a static label
// layer of the base map, 2 areas of a detail map (shown below 5000, the map
// limited to 2000), 3 POI layer of database 0.
class DrawSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxtest::UseEngineHeap(region);
    kxResetEngineOptions();
    uint8_t level = 0;
    // At refresh level 0 a moved view alone does not make Update recompute. Something has to mark
    // a change, which is why At does so.
    kxSetEngineOption(0, &level);
    const uint8_t kinds[4] = {13, 15, 12, 16};
    const uint16_t maps[4] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
      layers[i].layerClass = kinds[i];
      layers[i].mapIndex = maps[i];
      layers[i].dbIndex = 0;
    }
    // Map 0 covers layers 0 and 1, map 1 covers layer 2. The POI layer 3 lies outside both ranges.
    mapInfo[0].firstLayer = 0;
    mapInfo[0].layerCount = 2;
    mapInfo[1].firstLayer = 2;
    mapInfo[1].layerCount = 1;
    // The first table limits the layer itself and the second its labels, so layer 0 shows below
    // 1000 and its labels below 500. Layers 1 and 3 get no row, and the tests expect them to show
    // at both 800 and 1200.
    ReadRow(scales.First(0), "1 1 1000 0");
    ReadRow(scales.First(2), "1 1 5000 0");
    ReadRow(scales.Second(0), "1 1 500 0");
    table = kxCLayerTable::Create(4, nullptr);
    setup = std::make_unique<kxCDrawSetup>(layers, 4);
    setup->Attach(&view, table, layers, mapInfo, 2);
    setup->SetScaleTables(&scales);
    setup->SetValid(true);
    const uint8_t on[4] = {1, 1, 1, 1};
    setup->SetSwitches(on);
  }
  void TearDown() override {
    // The set-up holds pointers to the table, the view and the layer arrays, so it goes first. The
    // heap hooks are reset last, once the table's memory is back.
    setup.reset();
    kxCLayerTable::Destroy(table);
    kxMemResetHooks();
  }
  // The set-up was attached to the address of view, so writing the scale here is enough for the
  // next Update to see it.
  void At(double scale) {
    view.groundScale = scale;
    setup->MarkChanged(true);
    setup->Update({0, 0, 10, 10});
  }
  std::vector<int> Visible() const {
    return {setup->Visibility()[0], setup->Visibility()[1], setup->Visibility()[2],
            setup->Visibility()[3]};
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  kxLayerInfo_t layers[4];
  kxMapInfo_t mapInfo[2];
  kxCMapScaleTables scales{4};
  kxCViewTransform view;
  kxCLayerTable* table = nullptr;
  std::unique_ptr<kxCDrawSetup> setup;
};

TEST_F(DrawSetup, VisibilityFollowsScaleIntervalsAndOverrides) {
  At(800);
  EXPECT_EQ(Visible(), (std::vector<int>{1, 1, 1, 1}));
  // 1200 is past the 1000 of layer 0 but well below the 5000 of layer 2, so just the first
  // disappears.
  At(1200);
  EXPECT_EQ(Visible(), (std::vector<int>{0, 1, 1, 1}));
  setup->SetOverride(0, kxCDrawSetup::kForceVisible);
  setup->SetOverride(2, kxCDrawSetup::kForceHidden);
  // The same scale as before, so a difference in the result can come only from the overrides:
  // layer 0 appears although it is out of range, layer 2 vanishes although it is in range.
  At(1200);
  EXPECT_EQ(Visible(), (std::vector<int>{1, 1, 0, 1}));
  At(1200);
  EXPECT_EQ(Visible(), (std::vector<int>{0, 1, 1, 1})) << "overrides last one update";

  setup->SetOverride(0, kxCDrawSetup::kForceVisible);
  view.groundScale = 100;
  // Update is called without MarkChanged. Scale 100 and the new override would both show layer 0,
  // yet the previous result stays.
  setup->Update({0, 0, 10, 10});
  EXPECT_EQ(Visible(), (std::vector<int>{0, 1, 1, 1})) << "level 0: nothing recomputed";
  EXPECT_EQ(setup->RefreshLevel(), 0);
}

TEST_F(DrawSetup, DetailMapsStopAtTheirLargestScale) {
  setup->ComputeMapMaxScales();
  // The map's limit is derived from its layers: layer 2 is the only one of map 1 and ends at 5000.
  EXPECT_EQ(mapInfo[1].maxScales[0], 5000);
  // Lowered by hand below the layer's own limit, so the two rules disagree between 2000 and 5000.
  // At 3000 the map's limit must win; at 1500 both allow the layer.
  mapInfo[1].maxScales[0] = 2000;
  At(3000);
  EXPECT_EQ(setup->Visibility()[2], 0) << "its own interval would show it";
  At(1500);
  EXPECT_EQ(setup->Visibility()[2], 1);
}

TEST_F(DrawSetup, LabelsAndStaticLabelLayers) {
  At(100);
  EXPECT_FALSE(setup->PastThreshold()) << "label check flag clear";
  // Scale 100 is within the label interval of layer 0, so the clear flag is what keeps the labels
  // off.
  EXPECT_EQ(setup->LabelVisibility()[0], 0);
  EXPECT_EQ(setup->Visibility()[1], 1) << "static labels stay";
  setup->SetLabelCheck(true);
  At(100);
  EXPECT_TRUE(setup->PastThreshold()) << "below the default threshold 8000";
  EXPECT_EQ(setup->LabelVisibility()[0], 1);
  EXPECT_EQ(setup->Visibility()[1], 0) << "dynamic labels take over";
  // 600 is beyond the label limit of 500 but still within the 1000 of the layer, so the labels go
  // before the lines do.
  At(600);
  EXPECT_EQ(setup->LabelVisibility()[0], 0);
  EXPECT_TRUE(setup->NeedsRefresh() == false);
}

TEST_F(DrawSetup, CategoriesOfPoiLayers) {
  Categories source;
  setup->Categories()->Build(&source);
  // IsObjectVisible counts categories and subcategories from 1, while the setters below count from
  // 0. SetSubcategory(0, 0, 2, 0) therefore hides what is asked for here as category 1,
  // subcategory 3.
  EXPECT_EQ(setup->IsObjectVisible(3, 1, 3), 1);
  EXPECT_EQ(setup->IsObjectVisible(3, 3, 1), 0) << "category beyond the database's";
  EXPECT_EQ(setup->IsObjectVisible(0, 99, 99), 1) << "not a POI layer";
  // Clears the flag, so that the checks below see just what the setters do to it.
  setup->MarkChanged(false);
  setup->Categories()->SetCategory(0, 0, 1);
  EXPECT_EQ(setup->Changed(), 0) << "same value: no change";
  setup->Categories()->SetSubcategory(0, 0, 2, 0);
  EXPECT_EQ(setup->Changed(), 1);
  EXPECT_EQ(setup->IsObjectVisible(3, 1, 3), 0);
  std::unique_ptr<kxCDrawSetup> clone(setup->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->IsObjectVisible(3, 1, 3), 0) << "the clone shares the rows";
  // The clone does not take over the source's level 0.
  EXPECT_EQ(clone->RefreshLevel(), 2);
  // A set-up marked invalid refuses to be cloned, so callers have to handle null.
  setup->SetValid(false);
  EXPECT_EQ(setup->Clone(), nullptr);
}

TEST_F(DrawSetup, OrderListsSwitchedOnVisibleLayers) {
  auto* order = new kxCLayerOrderTable();
  const uint16_t all[4] = {3, 2, 1, 0};
  order->Insert(-1.0, all, 4);
  setup->SetDrawOrder(order);
  const uint8_t sw[4] = {1, 1, 0, 1};
  setup->SetSwitches(sw);
  // Of the order 3, 2, 1, 0, layer 2 drops out because its switch is off and layer 0 because 1200
  // is past its limit. What is left keeps its order: 3, 1.
  At(1200);
  uint16_t n = 0;
  const uint16_t* list = setup->Order(&n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0], 3);
  EXPECT_EQ(list[1], 1);
}

TEST_F(DrawSetup, RegionsSwitchOffTheLayersOfAreasNotSelected) {
  // Map 0's layers 0 and 1 as two areas: layer 0 west, layer 1 east.
  kxLayerAreaMap m;
  m.mapNumber = 0;
  m.firstLayer = 0;
  m.layerCount = 2;
  m.xMax = m.yMax = 100;
  // The list copies the description, so the local m is not needed after this call.
  kxCRegionList* list = kxCRegionList::Create(1, &m);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->Empty());
  // The third and fourth numbers give the x range, here the western half from 0 to 50, and the
  // last two give the first and last layer of the area.
  ASSERT_TRUE(list->Add(0, "30 100000 0 50 0 100 0 0", false));
  ASSERT_TRUE(list->Add(0, "30 100000 50 100 0 100 1 1", false));
  EXPECT_FALSE(list->Add(0, "30 100000 0 50 0 100 5 6", false)) << "beyond the map's layers";
  EXPECT_FALSE(list->Add(3, "30 100000 0 50 0 100 0 0", false)) << "no such map";
  bool found = false, changed = false;
  double ref = 0;
  int32_t selected = -1;
  // The view from 10 to 20 lies inside the western area, so index 0 is chosen. As nothing was
  // chosen before, the choice counts as changed.
  ASSERT_TRUE(list->Select({10, 20, 10, 20}, 500, &found, &changed, &ref, &selected));
  EXPECT_TRUE(found);
  EXPECT_TRUE(changed);
  EXPECT_EQ(selected, 0);
  uint8_t vis[4] = {1, 1, 1, 1};
  EXPECT_TRUE(list->ApplyVisibility(vis, 4));
  EXPECT_EQ(vis[0], 1);
  EXPECT_EQ(vis[1], 0) << "the eastern area's layer";
  // The same view and scale give the same area again, so the call succeeds but reports no change.
  ASSERT_TRUE(list->Select({10, 20, 10, 20}, 500, &found, &changed, &ref, &selected));
  EXPECT_FALSE(changed);
  kxCRegionList* copy = kxCRegionList::Clone(list);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsCopy());
  // Frees the copy's set along a different path from the original's. The original must stay
  // intact, as it is handed on below.
  kxCRegionList::Destroy(copy);
  EXPECT_EQ(kxCRegionList::Clone(nullptr), nullptr);

  // No Destroy follows, because resetting the set-up in TearDown releases the list and a second
  // release would free it twice.
  setup->SetRegions(list);  // the set-up owns it from here
  EXPECT_EQ(setup->Regions(), list);
}

}  // namespace
