// Overlay objects over the fake engine view (1e-4 degrees a pixel): a track
// and the position marker on the real canvas, turned shapes, icon groups
// and picking of overlay points.
#include "kx/mapview/overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_render_engine.h"
#include "kx/mapview/palette.h"
#include "kx/raster/canvas.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::FakeRenderEngine;
using kx_mapview_test::RecordingCanvas;

// Draws overlay objects through a real map renderer bound to a fake engine, then checks pixels in
// an RGB565 buffer or the calls a recording canvas took. Rig joins engine, style table and
// renderer around a canvas, and PixelRig adds the pixel buffer. A test fills an overlay source,
// wraps it in an overlay object, adds that to the renderer and runs DrawPass. Picking goes through
// the same renderer, with screen pixels standing for degrees by way of Lon and Lat.
constexpr int32_t kW = 240, kH = 160;
constexpr int32_t kTrackStyle = 5;
constexpr uint16_t kMarker = 0xF800;

// Degrees of a screen pixel of the fake view.
double Lon(int32_t x) { return x * 1e-4; }
// Screen y grows downwards while latitude grows northwards, hence the minus: row 40 is latitude
// -0.004.
double Lat(int32_t y) { return -y * 1e-4; }

// The renderer is bound to the address of the engine and styles beside it, so a Rig must stay
// where it was built and not be copied or moved.
struct Rig {
  explicit Rig(kxCCanvas* canvas) : styles(canvas, 4) {
    kxLineStyle_t round{};
    // The same round line, 5 wide, goes into every level entry, so the track looks alike whichever
    // entry the view's level picks.
    for (int32_t e = 0; e < kLevelEntries; ++e) round.kind[e] = kLineRound, round.width[e] = 5;
    round.lastEntry = kLevelEntries - 1;
    EXPECT_TRUE(styles.SetLineStyleDef(kTrackStyle, round));
    styles.SetRebuild(1);
    renderer.Bind(canvas, &engine, &styles);
  }
  FakeRenderEngine engine;
  kxCStyleTable styles;
  kxCMapRenderer renderer;
};

// Members are initialised in declaration order, and each needs the one before: the canvas writes
// into px, and the rig takes the canvas pointer. Reordering them would hand out pointers to things
// not yet built.
struct PixelRig {
  PixelRig() : px(kW * kH, 1), canvas(kxCCanvas565Q::Create(px.data(), kW, kH)), rig(canvas.get()) {
    kxMapPaletteReset(nullptr, canvas.get());
  }
  // Rows lie one after another, kW pixels each: (120, 40) is index 40 x 240 + 120 = 9720. The
  // coordinates are not range-checked.
  uint16_t At(int32_t x, int32_t y) const { return px[y * kW + x]; }
  std::vector<uint16_t> px;
  std::unique_ptr<kxCCanvas565Q> canvas;
  Rig rig;
};

TEST(Overlays, TrackAndPositionMarkerDrawOverTheMap) {
  PixelRig p;
  kxCTrackOverlay track(kTrackStyle, 11);
  for (int32_t x : {20, 120, 220}) track.Add(Lon(x), Lat(40));
  kxCPositionMarker marker(kMarker, 10);
  marker.SetPosition(Lon(120), Lat(100), 0.0);
  kxCOverlayObject trackObject(&track), markerObject(&marker);
  p.rig.renderer.AddOverlay(&trackObject, 13);
  p.rig.renderer.AddOverlay(&markerObject, 16);
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);

  const uint16_t road = static_cast<uint16_t>(kxMapPaletteGet(11));
  const uint16_t background = static_cast<uint16_t>(kxMapPaletteGet(262));
  for (int32_t x : {30, 120, 210}) {
    EXPECT_EQ(road, p.At(x, 40)) << x;
    EXPECT_EQ(background, p.At(x, 46)) << x;
  }
  // North up at heading 0: the tip above the position, the wings below.
  EXPECT_EQ(kMarker, p.At(120, 100 - 7));
  EXPECT_EQ(kMarker, p.At(120, 100));
  EXPECT_EQ(background, p.At(120 + 8, 100 - 7));

  // Heading 90: the tip points east.
  marker.SetPosition(Lon(120), Lat(100), 90.0);
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);
  // The tip pixel has moved from (120, 93) to (127, 100), a quarter turn clockwise on the screen.
  EXPECT_EQ(kMarker, p.At(120 + 7, 100));
  EXPECT_EQ(background, p.At(120, 100 - 8));

  // Outside the view, or hidden: nothing.
  marker.Hide();
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);
  // This pixel held the marker colour before, so the pass must repaint the map and not just skip
  // the marker.
  EXPECT_EQ(background, p.At(120, 100));
}

// A source of fixed items.
class Items final : public kxIOverlaySource {
 public:
  explicit Items(int32_t kind) : kxIOverlaySource(kind) {}
  std::vector<kxOverlayItem_t> items;
  int32_t queries = 0, ends = 0;
  // Rewinds to the first item and ignores the area asked for, so each walk offers the whole list,
  // near or far.
  bool Query(const double[4], int32_t, const double[2]) override {
    ++queries;
    next = 0;
    return true;
  }
  bool NextItem(kxOverlayItem_t* item) override {
    if (next >= items.size()) return false;
    *item = items[next++];
    return true;
  }
  void End() override { ++ends; }

 private:
  size_t next = 0;
};

TEST(Overlays, ShapesTurnOnlyWhenTheHeadingLeavesTheViewRotationByMoreThanFourDegrees) {
  // Heading and view rotation are added modulo 360 in these cases: 93 + 270 leaves 3 degrees,
  // within the limit, while 100 + 270 leaves 10 and turns the shape. 270 + 90 comes to a full
  // circle and leaves 0.
  struct Case {
    double heading;
    int32_t rotation;
    bool turned;
  } cases[] = {{93, 270, false}, {100, 270, true}, {0, 0, false}, {90, 0, true}, {270, 90, false}};
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    Rig rig(&canvas);
    rig.engine.rotation = c.rotation;
    Items shapes(kOverlayShapes);
    kxOverlayItem_t item;
    item.position = {Lon(50), Lat(60)};
    item.heading = c.heading;
    item.shape = {{0, -20, 0}, {10, 10, 0}, {-10, 10, 0}};
    item.fill = true;
    shapes.items.push_back(item);
    kxCOverlayObject object(&shapes);
    rig.renderer.AddOverlay(&object, 16);
    rig.renderer.DrawPass(true, false, 1, 0, 0);
    const std::vector<std::string> fills = canvas.Only("Fill ");
    ASSERT_FALSE(fills.empty());
    // Unturned, the offsets are simply added to the position (50, 60): (0, -20) gives 50,40, then
    // 60,70 and 40,70. The last fill is examined because the pass may fill other things before the
    // overlay.
    const bool unturned = fills.back().find("50,40 60,70 40,70") != std::string::npos;
    EXPECT_EQ(!c.turned, unturned) << c.heading << " on " << c.rotation << ": " << fills.back();
    EXPECT_EQ(1, shapes.ends);
  }
}

TEST(Overlays, RotationRoundsTowardsZeroAndKeepsHeights) {
  const kxShapePoint_t in[2] = {{10, 0, 5}, {0, 7, -3}};
  kxShapePoint_t out[2];
  // The angle is a quarter turn in single precision, a hair above the exact value, so its cosine
  // is a tiny negative number. 10 times that is cut to 0, where rounding down would give -1.
  kxRotateShape(in, 2, 1.57079637f, out);
  EXPECT_EQ(0, out[0].x);
  EXPECT_EQ(10, out[0].y);
  EXPECT_EQ(5, out[0].z);
  EXPECT_EQ(-7, out[1].x);
  EXPECT_EQ(0, out[1].y);
  EXPECT_EQ(-3, out[1].z);
}

TEST(Overlays, IconGroupsSpreadByDescendingPriority) {
  std::vector<uint16_t> px(8 * 8, 0x001F);
  kxBitmap_t icon{0, 16, 8, 8, 0xFFFFFFFFu, px.data()};
  RecordingCanvas canvas;
  // Sorted, the priorities run 5, 3, 1. The first icon is centred s = 6 above (100, 50), the
  // others 6 below and 6 to either side: (100, 44) less half an icon is corner 96,40, and (94, 56)
  // gives 90,52. Empty slots draw nothing, and a lone icon stays on its position.
  kxIconGroup_t three{100, 50, {{1, &icon}, {5, &icon}, {3, &icon}, {}}};
  kxIconGroup_t one{20, 20, {{7, &icon}, {}, {}, {}}};
  kxIconGroup_t none{0, 0, {}};
  kxDrawIconClusters(&canvas, {three, one, none});
  // s = 8 / 2 + 2; the corner is the position minus half the icon.
  EXPECT_EQ(
      (std::vector<std::string>{"Bitmap 96,40", "Bitmap 90,52", "Bitmap 102,52", "Bitmap 16,16"}),
      canvas.Only("Bitmap"));
}

TEST(Overlays, PointItemsDrawTheirIconsWithLabelsAndArePickedNearAPoint) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  std::vector<uint16_t> px(6 * 6, 0x001F);
  kxBitmap_t icon{0, 16, 6, 6, 0xFFFFFFFFu, px.data()};
  Items points(kOverlayPointItems);
  for (int32_t x : {30, 60, 200}) {
    kxOverlayItem_t item;
    item.position = {Lon(x), Lat(80)};
    item.icons[0] = {1, &icon};
    points.items.push_back(item);
  }
  kxCOverlayObject object(&points);
  rig.renderer.AddOverlay(&object, 16);
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_EQ(3u, canvas.Count("Bitmap"));
  canvas.calls.clear();
  rig.renderer.DrawPass(true, false, 1, 0, 0);
  EXPECT_EQ(0u, canvas.Count("Bitmap")) << "icons only with labels and symbols";

  std::vector<kxOverlayItem_t> found;
  // The item at x 60 is 2 across and 1 down from the point, within the radius of 5. The next
  // nearest, at x 30, is 32 away.
  EXPECT_TRUE(kxFindOverlayPoints(rig.renderer, points, 62, 81, 5, &found));
  ASSERT_EQ(1u, found.size());
  EXPECT_DOUBLE_EQ(Lon(60), found[0].position.lon);
  found.clear();
  EXPECT_FALSE(kxFindOverlayPoints(rig.renderer, points, 120, 81, 5, &found));
  // A polyline under the point is not a point item.
  Items line(kOverlayPolylines);
  // The line runs exactly through the point asked for, so only the kind of its source can keep it
  // out of the result.
  kxOverlayItem_t l;
  l.points = {{Lon(0), Lat(81)}, {Lon(200), Lat(81)}};
  line.items.push_back(l);
  EXPECT_FALSE(kxFindOverlayPoints(rig.renderer, line, 120, 81, 5, &found));
  EXPECT_TRUE(found.empty());
}

}  // namespace
