// The draw-layer list over the engine's drawing preparation.
#include <gtest/gtest.h>

#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/mapview/draw_layers.h"

namespace {

// One map whose layers sit one per drawing stage.
struct Layers : kxIDrawLayers {
  // A layer's position in this vector is the number the range functions hand out and Layer takes.
  std::vector<kxDrawLayer_t> slots;
  bool complete = true, inRange = false;
  int32_t next = 0, end = 0;
  bool Complete() const override { return complete; }
  bool InRange() const override { return inRange; }
  // Opens the half-open range from start to start + count. A stage with start 1 and count 1
  // therefore yields position 1 and then the end mark.
  bool StartRange(uint16_t start, uint16_t count) override {
    inRange = true, next = start, end = start + count;
    return true;
  }
  // Returns -1 both at the end of the range and when no range is open, so a walk ends the same way
  // in either case.
  int32_t NextInRange() override { return inRange && next < end ? next++ : -1; }
  void EndRange() override { inRange = false; }
  bool Layer(int32_t pos, kxDrawLayer_t& out) override {
    if (pos < 0 || static_cast<size_t>(pos) >= slots.size()) return false;
    out = slots[static_cast<size_t>(pos)];
    return true;
  }
  bool SelectObjects(int32_t, const kxDblBox_t&, const kxDblBox_t&) override { return true; }
  // No layer has objects. The entries checked below must therefore come from the layers and stages
  // alone.
  const kxDrawObject_t* NextObject() override { return nullptr; }
  void ResetObjects() override {}
  int32_t StyleIndexOfType(uint16_t, int32_t) override { return 5; }
  bool TypeAllowed(uint16_t, uint8_t, int32_t) override { return true; }
  int32_t CategoryShown(int32_t, uint8_t, uint8_t) override { return -1; }
  int32_t ZoomLevel() override { return 5; }
  int32_t IconOfCategory(uint16_t, const uint8_t*) override { return 0; }
  int32_t ShieldStyleOfNumber(uint16_t, int32_t) override { return -1; }
  bool RegionBox(uint16_t, kxDblBox_t& box) override { return box = kxDblBox_t{}, true; }
  bool SkipBaseMapLabels() override { return false; }
};

// Binding succeeds but no record follows, so shape layers are accepted and turn out empty.
struct NoRecords : kxIShapeRecordSource {
  bool Bind(uint32_t, const void*) override { return true; }
  void Reset() override {}
  const kxShapeRecord_t* GetRecordFacet() override { return nullptr; }
};

TEST(DrawLayerList, EntriesFollowThePlanFromOpeningToClosingSteps) {
  kxCViewTransform view;
  // Puts 10 E, 50 N at pixel (240, 136), the middle of the screen, with 100 pixels to a degree of
  // longitude: 100 * 10 + (240 - 1000) = 240.
  view.SetMatrix({100, 0, 240 - 10.0 * 100, 0, 100, 136 - kxViewYFromLatitude(50) * 100}, 0);
  view.mapUnitLength = kxMetresPerDegree;
  view.ComputeGroundScale();
  // The visible area names its last pixels, so a 480 by 272 screen ends at 479 and 271.
  view.SetVisibleArea(0, 0, 479, 271);
  Layers layers;
  kxMapInfo_t map;
  map.loaded = true;
  // Layer s is the only layer of stage s, so the plan must visit three separate stages to find all
  // three layers.
  for (int s = 0; s < 3; ++s) {
    kxDrawLayer_t l;
    l.kind = 12;
    l.scaleWindow[0] = true;
    l.shapeLayer = {{0.001, 0.001, 0, 0}, {0, 20, 40, 60}};
    layers.slots.push_back(l);
    map.stages[s].start = static_cast<int16_t>(s);
    map.stages[s].count = 1;
  }
  kxMapInfo_t* maps[1] = {&map};
  NoRecords records;
  kxCDrawPreparation prep(nullptr, maps, 1);
  prep.AttachRegistry(&layers, &view, &records);
  kxCDrawLayerList list(&prep);
  ASSERT_EQ(0, list.QueryLayers({0, 0, 479, 271}, 0, nullptr));
  const auto& entries = list.GetDrawLayers();
  // Guards the indexing from the end below: with fewer than three entries, size() - 3 would wrap
  // around to a huge index.
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(1, entries.front().code);
  EXPECT_EQ(8, entries[entries.size() - 3].code);
  EXPECT_EQ(9, entries[entries.size() - 2].code);
  EXPECT_EQ(10, entries.back().code);
  int objectLayers = 0;
  for (const auto& e : entries) {
    // Code 4 marks the entries that stand for object layers, and the steps around them are left
    // out of the count. Three layers in three stages must give three such entries.
    if (e.code != 4) continue;
    ++objectLayers;
    kxCDrawSource* source = list.GetSource(e);
    ASSERT_NE(nullptr, source);
    EXPECT_NE(nullptr, source->AsLayerObjects());
  }
  EXPECT_EQ(3, objectLayers);
  // The opening step has a source too, so a caller can ask for one without testing the code first.
  EXPECT_NE(nullptr, list.GetSource(entries.front()));
  list.EndLayers();
  EXPECT_TRUE(list.GetDrawLayers().empty());

  // The clip rectangle goes to the preparation; the plan left it at the
  // drawn rectangle.
  const kxIntRect_t previous = list.SwapClipRect({10, 20, 30, 40});
  EXPECT_EQ(479, previous.xmax);
  EXPECT_EQ(271, previous.ymax);
  // The preparation itself must see the new rectangle, since the list keeps no separate copy for
  // drawing to miss.
  EXPECT_EQ(30, prep.clipRect.xmax);
  // Swapping back returns the rectangle set just before, whose ymax is 40, and restores the one
  // the plan left.
  EXPECT_EQ(40, list.SwapClipRect(previous).ymax);

  // Nothing to query: layers not complete, or no preparation.
  layers.complete = false;
  EXPECT_EQ(kxStatusNotReady, list.QueryLayers({0, 0, 479, 271}, 0, nullptr));
  kxCDrawLayerList none(nullptr);
  EXPECT_EQ(kxStatusNotReady, none.QueryLayers({0, 0, 479, 271}, 0, nullptr));
  // Takes no object, so it releases clip buffers that are not tied to the list or the preparation
  // and would outlast this test.
  kxClipBuffersDestroy();
}

}  // namespace
