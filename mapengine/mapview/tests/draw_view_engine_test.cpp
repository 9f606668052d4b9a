// The map view context over the engine side's map view context: picking,
// views and screen rectangles.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "kx/catalog/catalog.h"
#include "kx/draw/viewcontext.h"
#include "kx/mapview/draw_view_engine.h"
#include "kx/view/map_axes.h"

namespace {

using namespace kxmapview;

// Layers 0 and 1 with their objects; layer 2 holds labels (kind 15), which
// picks skip.
struct Layers : kxIDrawLayers {
  // Keyed by layer position. NextObject looks positions up with operator[], so a layer without an
  // entry simply gets an empty list.
  std::map<int32_t, std::vector<kxDrawObject_t>> objects;
  int32_t selected = -1;
  size_t next = 0;
  bool Complete() const override { return true; }
  bool InRange() const override { return false; }
  bool StartRange(uint16_t, uint16_t) override { return false; }
  int32_t NextInRange() override { return -1; }
  void EndRange() override {}
  // Position 2 is the label layer and the others have kind 12. Positions outside 0 to 2 return
  // false, although out has been filled by then.
  bool Layer(int32_t pos, kxDrawLayer_t& out) override {
    out = kxDrawLayer_t{};
    out.kind = pos == 2 ? 15 : 12;
    return pos >= 0 && pos <= 2;
  }
  // Ignores both boxes and offers the layer's whole list, so the picks below are decided by layer
  // kind, marine flag and skip count rather than by position.
  bool SelectObjects(int32_t pos, const kxDblBox_t&, const kxDblBox_t&) override {
    selected = pos, next = 0;
    return true;
  }
  const kxDrawObject_t* NextObject() override {
    auto& list = objects[selected];
    return next < list.size() ? &list[next++] : nullptr;
  }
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

// The marine value defaults to -1, which means not a marine object. Only object 12 in the fixture
// gets another value.
kxDrawObject_t Object(uint32_t reference, int32_t marine = -1) {
  kxDrawObject_t o;
  o.reference = reference;
  o.marine = marine;
  return o;
}

struct DrawViewEngine : ::testing::Test {
  DrawViewEngine() {
    // 100 pixels a degree; (10 E, 50 N) at pixel (240, 136).
    view.SetMatrix({100, 0, 240 - 10.0 * 100, 0, 100, 136 - kxViewYFromLatitude(50) * 100}, 0);
    view.mapUnitLength = kxMetresPerDegree;
    view.ComputeGroundScale();
    view.SetVisibleArea(0, 0, 479, 271);
    // The screen rectangle ends one past the last pixel, at 480 and 272, whereas the visible area
    // above names the last pixel.
    drawContext.SetScreenRect({0, 0, 480, 272});
    layers.objects[0] = {Object(11), Object(12, 1)};
    layers.objects[1] = {Object(21)};
    layers.objects[2] = {Object(31)};
    maps[0] = &map;
    drawContext.AttachLayers(&layers, nullptr, maps, 1);
    // The label layer is listed as visible too, so its absence from a pick is due to its kind.
    drawContext.visibleLayers = {0, 1, 2};
  }
  // The view and the catalog are declared before the draw context, which takes their addresses,
  // because members are constructed in the order of declaration.
  kxCViewTransform view;
  kxCMapCatalog catalog;
  ::kxCMapViewContext drawContext{"Map0", &view, &catalog};
  Layers layers;
  kxMapInfo_t map;
  kxMapInfo_t* maps[1] = {};
};

TEST_F(DrawViewEngine, ThePickerCollectsTheContextsPickedObjects) {
  // Both the global namespace and kxmapview have a class of this name, and the using directive
  // makes the bare name ambiguous, so it must be qualified. The engine is handed over by
  // unique_ptr and is reached through the context from then on.
  kxmapview::kxCMapViewContext context(
      std::make_unique<kxCDrawViewEngine>(&drawContext, &view, nullptr, &catalog, nullptr), "Map0",
      1);
  kxCObjectPicker* picker = context.GetPicker();
  int32_t point[2];
  context.GetEngine()->DegreesToMap(10.0, 50.0, point);
  EXPECT_EQ(240, point[0]);
  EXPECT_EQ(136, point[1]);
  // Every object but the labels; marine texts only: the one marine object.
  EXPECT_EQ(3, picker->Collect(point, 5, 0, 0));
  // The third argument restricts the pick to marine objects, which leaves object 12 out of 11, 12
  // and 21.
  EXPECT_EQ(1, picker->Collect(point, 5, 1, 0));
  // Skipping the first two leaves one.
  EXPECT_EQ(1, picker->Collect(point, 5, 0, 2));
  // A detached context cannot walk: the list stays, a nearest search fails.
  drawContext.Detach();
  // The 1 is the count left by the previous pick. A fresh pick with these arguments would have
  // given 3.
  EXPECT_EQ(1, picker->Collect(point, 5, 0, 0));
  kxCMapObjectItem item;
  const double position[2] = {10.0, 50.0};
  // A nearest search has no earlier result to fall back on, so it returns null.
  EXPECT_EQ(nullptr, picker->FindNearest(position, &item, 100.0, 0, 0));
}

TEST_F(DrawViewEngine, ViewsRectanglesAndPoints) {
  kxCDrawViewEngine engine(&drawContext, &view, nullptr, &catalog, nullptr);
  int32_t rect[4];
  engine.GetViewRect(rect);
  EXPECT_EQ(480, rect[2]);
  EXPECT_EQ(272, rect[3]);
  // The first rectangle sticks out past the corner at (480, 272) but still overlaps the screen.
  // The second begins at x = 480, exactly on the edge, and so does not.
  const int32_t inside[4] = {470, 260, 500, 300}, outside[4] = {480, 0, 600, 100};
  EXPECT_TRUE(engine.TestRect(inside));
  EXPECT_FALSE(engine.TestRect(outside));
  // Coordinates are whole numbers in steps of 1/100000 degree, longitude first.
  const int32_t lonLat[2] = {1010000, 5000000};  // 10.1 E, 50 N
  int32_t px[2];
  EXPECT_TRUE(engine.TransformPoint(lonLat, px));
  // A tenth of a degree east of the centre is 10 pixels at 100 pixels a degree, so 240 becomes
  // 250.
  EXPECT_EQ(250, px[0]);
  EXPECT_EQ(136, px[1]);
  // Recentred on (10.5 E, 50.2 N), that point comes to the screen's centre.
  const double scale = engine.StoredMetres();
  EXPECT_GT(scale, 0);
  // SetView takes the latitude with its sign reversed, while DegreesToMap below takes it as it is:
  // -50.2 here and 50.2 there name the same place.
  engine.SetView({10.5, -50.2, 0.0, 0.0});
  int32_t centre[2];
  engine.DegreesToMap(10.5, 50.2, centre);
  // One pixel of tolerance allows for rounding when the new centre is turned into whole pixels.
  EXPECT_NEAR(240, centre[0], 1);
  EXPECT_NEAR(136, centre[1], 1);
  const int32_t smaller[4] = {0, 0, 400, 200};
  engine.SetScreenRect(smaller);
  engine.GetViewRect(rect);
  EXPECT_EQ(400, rect[2]);
  // The engine was built with two null arguments, and it answers these requests with null and
  // false instead of failing.
  EXPECT_EQ(nullptr, engine.Terrain());
  EXPECT_FALSE(engine.HasRoutingData());
}

}  // namespace
