// The map renderer: the draw list's step order on the recording canvas and
// whole frames on the real RGB565 canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_render_engine.h"
#include "kx/mapview/builtin_fonts.h"
#include "kx/mapview/overlay.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/symbol_layer.h"
#include "kx/mapview/renderer.h"
#include "kx/raster/canvas.h"
#include "kx/raster_tools/scene.h"
#include "recording_canvas.h"

namespace {

using kx_mapview_test::FakeRenderEngine;
using kx_mapview_test::RecordingCanvas;
using kx_mapview_test::Road;

constexpr int32_t kRoundStyle = 5, kCasedStyle = 6;
constexpr int32_t kRoadWidth = 7;

void DefineStyles(kxCStyleTable& table) {
  kxLineStyle_t round{};
  kxLineStyle_t cased{};
  for (int32_t e = 0; e < kLevelEntries; ++e) {
    round.kind[e] = kLineRound;
    round.width[e] = kRoadWidth;
    cased.kind[e] = kLineCased;
    cased.width[e] = 3;
    cased.secondWidth[e] = 2;
  }
  round.lastEntry = cased.lastEntry = kLevelEntries - 1;
  cased.colour0 = 0xFFE0;  // inner
  cased.colour1 = 0x39E7;  // casing
  cased.colourMode = 2;
  ASSERT_TRUE(table.SetLineStyleDef(kRoundStyle, round));
  ASSERT_TRUE(table.SetLineStyleDef(kCasedStyle, cased));
  table.SetRebuild(1);
}

// Writes a marker text when drawn, and optionally a bitmap.
class MarkOverlay final : public kxIOverlayObject {
 public:
  explicit MarkOverlay(std::string mark, const kxBitmap_t* icon = nullptr, kxPoint_t at = {})
      : mark_(std::move(mark)), icon_(icon), at_(at) {}
  void Draw(kxCMapRenderer& r) override {
    if (icon_ != nullptr)
      r.Canvas()->DrawBitmap(at_.x, at_.y, icon_);
    else
      r.Canvas()->DrawText(mark_.c_str(), nullptr, 0, 0, 0, 0);
  }

 private:
  std::string mark_;
  const kxBitmap_t* icon_;
  kxPoint_t at_;
};

class FakeRaster final : public kxIRasterPlacement {
 public:
  bool covers = true;
  int draws = 0;
  int32_t rotation = -1;
  float metres = 0;
  bool Covers(const double[4]) override { return covers; }
  void Draw(kxCCanvas* canvas, const double[4], const kxIntRect_t&, int32_t r, float m,
            kxCPerspective*, bool) override {
    ++draws;
    rotation = r, metres = m;
    canvas->DrawText("raster", nullptr, 0, 0, 0, 0);
  }
  std::vector<kxRasterMapFrame_t> Frames(const double[4]) override { return {}; }
};

struct Rig {
  explicit Rig(kxCCanvas* canvas) : styles(canvas, 4) {
    DefineStyles(styles);
    renderer.Bind(canvas, &engine, &styles);
  }
  FakeRenderEngine engine;
  kxCStyleTable styles;
  kxCMapRenderer renderer;
};

TEST(MapRenderer, StepOrderOfFullAndFastPasses) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  rig.engine.AddLayer(0, kLayerLine).world.push_back(Road(kCasedStyle, {{10, 50}, {200, 50}}));
  FakeRaster raster;
  struct Case {
    const char* name;
    bool full;
    int32_t mode;
    bool withRaster, covers;
    std::vector<int32_t> steps;
  } cases[] = {
      {"full vector",
       true,
       1,
       true,
       true,
       {1, 12, 4, 8, 9, 11, 13, 17, 10, 14, 15, 24, 18, 19, 23, 16}},
      {"raster covers the view",
       true,
       2,
       true,
       true,
       {21, 1, 12, 11, 13, 17, 10, 14, 15, 24, 18, 19, 23, 16}},
      {"raster does not cover",
       true,
       2,
       true,
       false,
       {1, 12, 4, 8, 9, 11, 13, 17, 10, 14, 15, 24, 18, 19, 23, 16}},
      {"no full redraw", false, 1, false, false, {22, 14, 15, 24, 18, 19, 23, 16}},
  };
  for (const Case& c : cases) {
    raster.covers = c.covers;
    rig.renderer.SetRaster(c.withRaster ? &raster : nullptr);
    rig.renderer.DrawPass(c.full, true, c.mode, 0, 0);
    EXPECT_EQ(c.steps, rig.renderer.LastSteps()) << c.name;
  }
  // Switching place references off drops the label step.
  rig.renderer.SetLayerKind(kLayerPlaceRef, false);
  rig.renderer.DrawPass(false, true, 1, 0, 0);
  EXPECT_EQ((std::vector<int32_t>{22, 14, 15, 24, 18, 23, 16}), rig.renderer.LastSteps());
}

TEST(MapRenderer, CanvasSeesOverlaysAroundTheLayersAndCasingsFirst) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  auto& layer = rig.engine.AddLayer(0, kLayerLine);
  layer.world.push_back(Road(kCasedStyle, {{10, 50}, {200, 50}}));
  layer.world.push_back(Road(kCasedStyle, {{10, 90}, {200, 90}}));
  std::vector<std::unique_ptr<MarkOverlay>> overlays;
  for (int32_t list = 16; list >= 12; --list) {
    overlays.push_back(std::make_unique<MarkOverlay>("ov" + std::to_string(list)));
    rig.renderer.AddOverlay(overlays.back().get(), list);
  }
  rig.renderer.AddOverlay(overlays.back().get(), 11);  // not a list: ignored
  rig.renderer.DrawPass(true, true, 1, 0, 0);

  std::vector<std::string> order;
  int32_t firstInner = -1, lastCasing = -1;
  for (size_t i = 0; i < canvas.calls.size(); ++i) {
    const std::string& c = canvas.calls[i];
    if (c.rfind("Text ov", 0) == 0) order.push_back(c.substr(5, 4));
    if (c.rfind("Wide", 0) == 0 || c.rfind("Dot", 0) == 0) {
      if (c.find("c14823") != std::string::npos) lastCasing = static_cast<int32_t>(i);
      if (c.find("c65504") != std::string::npos && firstInner < 0)
        firstInner = static_cast<int32_t>(i);
    }
  }
  EXPECT_EQ((std::vector<std::string>{"ov12", "ov13", "ov14", "ov15", "ov16"}), order);
  ASSERT_GE(firstInner, 0);
  ASSERT_GE(lastCasing, 0);
  EXPECT_LT(lastCasing, firstInner);

  // A removed overlay is no longer drawn; the engine's drawing ends each pass.
  rig.renderer.RemoveOverlay(overlays.front().get(), 16);
  canvas.calls.clear();
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_EQ(0u, canvas.Count("Text ov16"));
  EXPECT_EQ(2, rig.engine.ends);
}

TEST(MapRenderer, RasterCoveredViewDrawsNoVectorLayers) {
  RecordingCanvas canvas;
  Rig rig(&canvas);
  rig.engine.AddLayer(0, kLayerLine).world.push_back(Road(kRoundStyle, {{10, 50}, {200, 50}}));
  FakeRaster raster;
  rig.renderer.SetRaster(&raster);
  rig.renderer.DrawPass(true, true, 2, 0, 0);
  EXPECT_EQ(1, raster.draws);
  EXPECT_EQ(0, raster.rotation);
  EXPECT_FLOAT_EQ(91.44f, raster.metres);  // zoom class 3 after binding
  EXPECT_TRUE(rig.renderer.RasterDrawn());
  EXPECT_EQ(0u, canvas.Count("Dot"));
  EXPECT_EQ(0u, canvas.Count("Wide"));
}

// --- Pixels on the real canvas ---

constexpr int32_t kW = 240, kH = 160;

struct PixelRig {
  PixelRig() : px(kW * kH, 1), canvas(kxCCanvas565Q::Create(px.data(), kW, kH)), rig(canvas.get()) {
    kxMapPaletteReset(nullptr, canvas.get());
  }
  uint16_t At(int32_t x, int32_t y) const { return px[y * kW + x]; }
  std::vector<uint16_t> px;
  std::unique_ptr<kxCCanvas565Q> canvas;
  Rig rig;
};

double DistanceToSegment(double x, double y, kxPoint_t a, kxPoint_t b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t = ((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy);
  t = std::fmax(0.0, std::fmin(1.0, t));
  return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

int32_t ChannelGap(uint16_t a, uint16_t b) {
  const int32_t dr = std::abs((a >> 11) - (b >> 11));
  const int32_t dg = std::abs(((a >> 5) & 63) - ((b >> 5) & 63));
  const int32_t db = std::abs((a & 31) - (b & 31));
  return std::max({dr, dg, db});
}

TEST(MapRendererPixels, EmptyMapIsUniformBackground) {
  PixelRig p;
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);
  const uint16_t background = static_cast<uint16_t>(kxMapPaletteGet(262));
  EXPECT_EQ(p.canvas->ColorFromRGB(197, 206, 156), background);
  for (uint16_t v : p.px) ASSERT_EQ(background, v);
}

// Both boxes of a full pass, the background and a tilted view's sky band,
// are filled with a one-pixel outline on every side, not only at the bottom.
TEST(MapRendererPixels, BackgroundAndSkyBandHaveAnOutlineOnEverySide) {
  PixelRig p;
  ASSERT_TRUE(kxMapPaletteSet(263, 0xF800));
  ASSERT_TRUE(kxMapPaletteSet(333, 0x001F));
  ASSERT_TRUE(kxMapPaletteSet(334, 0x07E0));
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);
  const uint16_t fill = static_cast<uint16_t>(kxMapPaletteGet(262)), rim = 0xF800;
  EXPECT_EQ(fill, p.At(kW / 2, kH / 2));
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
           {0, kH / 2}, {kW - 1, kH / 2}, {kW / 2, 0}, {kW / 2, kH - 1}})
    EXPECT_EQ(rim, p.At(x, y)) << x << "," << y;

  p.rig.renderer.SetTilt(0.9f);
  const int32_t horizon = p.rig.renderer.Perspective()->HorizonRow();
  ASSERT_GT(horizon, 2);
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);
  const int32_t band = horizon + 3, mid = band / 2;
  EXPECT_EQ(0x001F, p.At(kW / 2, mid));
  for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{
           {0, mid}, {kW - 1, mid}, {kW / 2, 0}, {kW / 2, band}})
    EXPECT_EQ(0x07E0, p.At(x, y)) << x << "," << y;
  kxMapPaletteReset(nullptr, p.canvas.get());
}

TEST(MapRendererPixels, RoadPixelsHugTheSegmentAndAnOverlayIconLiesOnTop) {
  PixelRig p;
  const kxPoint_t a{-60, 20}, b{300, 130};  // runs off both sides
  p.rig.engine.AddLayer(0, kLayerLine).world.push_back(Road(kRoundStyle, {a, b}));
  std::vector<uint16_t> iconPx(6 * 6, 0x001F);
  kxBitmap_t icon{0, 16, 6, 6, 0xFFFFFFFFu, iconPx.data()};
  MarkOverlay overlay("icon", &icon, {117, 72});
  p.rig.renderer.AddOverlay(&overlay, 16);
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);

  const uint16_t road = static_cast<uint16_t>(kxMapPaletteGet(11));
  const uint16_t background = static_cast<uint16_t>(kxMapPaletteGet(262));
  // Blended edge pixels lie on the rim; the core is the road colour and
  // nothing is drawn beyond half the width (plus the blended rim pixel).
  int32_t roadPixels = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint16_t v = p.At(x, y);
      if (x >= 117 && x < 123 && y >= 72 && y < 78) {
        EXPECT_EQ(0x001F, v);
        continue;
      }
      const double d = DistanceToSegment(x, y, a, b);
      if (d < kRoadWidth / 2.0 - 1.0) {
        EXPECT_EQ(road, v) << x << "," << y;
      }
      if (v != background) {
        EXPECT_LE(d, kRoadWidth / 2.0 + 1.0) << x << "," << y;
      }
      roadPixels += v == road;
    }
  EXPECT_GT(roadPixels, 240 * (kRoadWidth - 2));
  // The icon sits on the road's middle.
  EXPECT_LT(DistanceToSegment(120, 75, a, b), 2.0);

  const std::string path = ::testing::TempDir() + "mapview_frame.png";
  ASSERT_TRUE(kxWriteScenePng(path, p.px, kW, kH, false));
  std::remove(path.c_str());
}

// Bound without sinks of its own, the renderer draws points of interest
// through its own symbol layer (each point symbol centred on its point;
// two that would overlap share a cluster, drawn side by side) and names
// through its own label placer in the built-in fonts; only in passes with
// labels and symbols.
// Puts the symbol, class icon, font and shield registries back as they
// were: the built-in installs are process-wide and other tests expect
// empty entries.
struct RestoreIcons {
  RestoreIcons() {
    for (int32_t i = 0; i < kBuiltinSymbolCount; ++i)
      symbols[i] = {kxHasPointSymbol(i) ? kxGetPointSymbol(i) : nullptr, kxGetPointSymbolValue(i)};
    for (int32_t i = 0; i < kBuiltinClassIconCount; ++i) icons[i] = kxGetClassIcon(i);
    for (int32_t i = 0; i < kFontDataCount; ++i) fonts[i] = kxGetFontData(i);
    for (int32_t i = 0; i < kTextStyleDataCount; ++i) shields[i] = kxGetTextStyleData(i);
  }
  ~RestoreIcons() {
    for (int32_t i = 0; i < kBuiltinSymbolCount; ++i)
      kxSetPointSymbol(i, symbols[i].first, symbols[i].second);
    for (int32_t i = 0; i < kBuiltinClassIconCount; ++i) kxSetClassIcon(i, icons[i]);
    for (int32_t i = 0; i < kFontDataCount; ++i) kxSetFontData(i, fonts[i]);
    for (int32_t i = 0; i < kTextStyleDataCount; ++i) kxSetTextStyleData(i, shields[i]);
  }
  std::pair<const kxBitmap_t*, int32_t> symbols[kBuiltinSymbolCount];
  const kxBitmap_t* icons[kBuiltinClassIconCount];
  const void* fonts[kFontDataCount];
  const void* shields[kTextStyleDataCount];
};

TEST(MapRendererPixels, OwnSymbolLayerAndLabelPlacerDrawPointsAndNames) {
  const RestoreIcons restore;
  kxInstallBuiltinFonts();
  kxInstallBuiltinIcons();
  PixelRig p;
  ASSERT_NE(nullptr, p.rig.renderer.Symbols());
  ASSERT_NE(nullptr, p.rig.renderer.Labels());
  auto poi = [](int32_t symbol, kxPoint_t at, const char* name) {
    kxRenderObject_t o{};
    o.objectClass = 16;
    o.displayType = symbol;
    o.points = {at};
    o.name = name;
    return o;
  };
  auto& layer = p.rig.engine.AddLayer(0, kLayerPoi).world;
  layer = {poi(3, {60, 100}, "Cafe"), poi(5, {180, 60}, ""), poi(7, {186, 62}, "")};
  const kxBitmap_t* three = kxBuiltinPointSymbol(3);
  auto shows = [&](int32_t symbol, int32_t cx, int32_t cy) {
    const kxBitmap_t* b = kxBuiltinPointSymbol(symbol);
    const auto* bits = static_cast<const uint16_t*>(b->pixels);
    for (int32_t v = b->height / 2; v < b->height; ++v)
      for (int32_t u = 0; u < b->width; ++u) {
        const uint16_t want = bits[v * b->width + u];
        if (want != (b->colourKey & 0xFFFF) &&
            p.At(cx - b->width / 2 + u, cy - b->height / 2 + v) != want)
          return false;
      }
    return true;
  };
  p.rig.renderer.DrawPass(true, false, 1, 0, 0);
  EXPECT_FALSE(shows(3, 60, 100)) << "no symbols without labels and symbols";
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_TRUE(shows(3, 60, 100));
  // The cluster of the two close points: both symbols in a row around the
  // first one's point.
  const int32_t w = three->width;
  EXPECT_TRUE(shows(5, 180 - (2 * w + 1) / 2 + w / 2, 60));
  EXPECT_TRUE(shows(7, 180 - (2 * w + 1) / 2 + w + 1 + w / 2, 60));
  // The name in the points' text style, over the symbol's upper half.
  const auto* placer = p.rig.renderer.Labels()->Placer();
  ASSERT_NE(nullptr, placer);
  ASSERT_EQ(1u, placer->GetCount());
  EXPECT_STREQ("Cafe", placer->GetLabel(0).text);
  EXPECT_EQ(19, placer->GetLabel(0).style);
  const uint16_t background = static_cast<uint16_t>(kxMapPaletteGet(262));
  int32_t ink = 0;
  for (int32_t y = 80; y < 100; ++y)
    for (int32_t x = 40; x < 110; ++x) ink += p.At(x, y) != background;
  EXPECT_GT(ink, 20) << "the label's pixels";

  // A sink put in from outside replaces the own one until the next bind.
  struct Count final : kxISymbolLayer {
    int added = 0;
    void Reset() override {}
    void Add(int32_t, int32_t, int32_t) override { ++added; }
    void Draw(kxCCanvas*) override {}
  } count;
  p.rig.renderer.SetSymbolLayer(&count);
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);
  EXPECT_EQ(3, count.added);
  p.rig.renderer.Bind(p.canvas.get(), &p.rig.engine, &p.rig.styles);
  EXPECT_EQ(&count, p.rig.renderer.Symbols());
}

// The overlays under the saved background (list 13) ride along with it:
// a scroll pass draws only the segments of a line that reach the uncovered
// strips and skips point items, whose labels and symbols it does not draw,
// and still gives the full redraw's picture.
TEST(MapRendererPixels, ScrollAndPatchEqualsAFullRedrawOfTheMovedView) {
  auto town = [](FakeRenderEngine& e) {
    auto& l = e.AddLayer(0, kLayerLine);
    for (int32_t i = 0; i < 8; ++i) {
      l.world.push_back(Road(kRoundStyle, {{-100 + 50 * i, -50}, {-40 + 50 * i, 250}}));
      l.world.push_back(Road(kCasedStyle, {{-200, 20 * i}, {400, 15 + 20 * i}}));
    }
  };
  struct Points final : kxIOverlaySource {
    Points() : kxIOverlaySource(kOverlayPointItems) {}
    int queries = 0;
    bool Query(const double*, int32_t, const double*) override { return ++queries, false; }
    bool NextItem(kxOverlayItem_t*) override { return false; }
    void End() override {}
  };
  for (const kxPoint_t drag : {kxPoint_t{-20, 0}, kxPoint_t{20, 0}, kxPoint_t{0, -20},
                               kxPoint_t{0, 13}, kxPoint_t{-20, 7}}) {
    PixelRig moved, patched;
    town(moved.rig.engine);
    town(patched.rig.engine);
    // A zigzag track across the whole image, points 1e-4 degrees a pixel.
    kxCTrackOverlay track(kRoundStyle, 11);
    for (int32_t i = 0; i <= 12; ++i)
      track.Add((-30 + 25 * i) * 1e-4, -(i % 2 == 0 ? 20 : 140) * 1e-4);
    kxCOverlayObject trackObject(&track);
    Points points;
    kxCOverlayObject pointsObject(&points);
    for (PixelRig* r : {&moved, &patched}) {
      r->rig.renderer.AddOverlay(&trackObject, 13);
      r->rig.renderer.AddOverlay(&pointsObject, 13);
    }
    patched.rig.renderer.DrawPass(true, true, 1, 0, 0);
    // Content moves by the drag: the view origin moves the other way.
    for (PixelRig* r : {&moved, &patched}) {
      r->rig.engine.originX -= drag.x;
      r->rig.engine.originY -= drag.y;
    }
    moved.rig.renderer.DrawPass(true, true, 1, 0, 0);
    points.queries = 0;
    // As the view's scroll path runs it: no labels and symbols.
    patched.rig.renderer.DrawPass(true, false, 1, drag.x, drag.y);
    EXPECT_TRUE(patched.rig.renderer.PatchRects().empty());
    EXPECT_EQ(0, points.queries) << drag.x << "," << drag.y;
    EXPECT_EQ(moved.px, patched.px) << drag.x << "," << drag.y;
  }
}

// A pan draws with labels and symbols over the shifted image: point items
// draw only the icons that reach the uncovered strips (the rest come with
// the image) and place their names afresh, giving a fresh drawing's
// picture, also for icons that straddle a strip's edge.
TEST(MapRendererPixels, PanWithPointItemsEqualsAFullRedrawOfTheMovedView) {
  auto town = [](FakeRenderEngine& e) {
    auto& l = e.AddLayer(0, kLayerLine);
    for (int32_t i = 0; i < 8; ++i)
      l.world.push_back(Road(kRoundStyle, {{-200, 20 * i}, {400, 9 + 20 * i}}));
  };
  // Two icons of 6 by 4 pixels, one with a colour key hole.
  std::vector<uint16_t> solid(24, 0xF800), holed(24, 0x07E0);
  holed[7] = holed[8] = 0x001F;
  const kxBitmap_t a{0, 16, 6, 4, 0xFFFFFFFFu, solid.data()};
  const kxBitmap_t b{kBitmapColourKey, 16, 6, 4, 0x001F, holed.data()};
  // Items every 5 pixels across and beyond the view (1e-4 degrees a pixel),
  // some with two icons, every seventh named.
  struct Points final : kxIOverlaySource {
    Points(const kxBitmap_t* a, const kxBitmap_t* b)
        : kxIOverlaySource(kOverlayPointItems), a(a), b(b) {}
    const kxBitmap_t *a, *b;
    int32_t next = 0;
    bool Query(const double*, int32_t, const double*) override { return next = 0, true; }
    bool NextItem(kxOverlayItem_t* item) override {
      const int32_t across = 56, down = 38;
      if (next >= across * down) return false;
      const int32_t x = -20 + 5 * (next % across), y = -20 + 5 * (next / across);
      item->position = {x * 1e-4, -y * 1e-4};
      item->icons[0] = {0, next % 3 == 0 ? b : a};
      if (next % 4 == 0) item->icons[1] = {1, b};
      if (next % 7 == 0) item->name = "P" + std::to_string(next);
      ++next;
      return true;
    }
    void End() override {}
  };
  for (const kxPoint_t drag : {kxPoint_t{-3, 0}, kxPoint_t{3, 0}, kxPoint_t{0, -3}, kxPoint_t{0, 5},
                               kxPoint_t{-4, 7}, kxPoint_t{11, -2}}) {
    PixelRig moved, panned;
    town(moved.rig.engine);
    town(panned.rig.engine);
    Points points(&a, &b);
    kxCOverlayObject object(&points);
    for (PixelRig* r : {&moved, &panned}) r->rig.renderer.AddOverlay(&object, 13);
    panned.rig.renderer.DrawPass(true, true, 1, 0, 0);
    for (PixelRig* r : {&moved, &panned}) {
      r->rig.engine.originX -= drag.x;
      r->rig.engine.originY -= drag.y;
    }
    moved.rig.renderer.DrawPass(true, true, 1, 0, 0);
    panned.rig.renderer.DrawPass(true, true, 1, drag.x, drag.y);
    int32_t differ = 0;
    for (size_t i = 0; i < moved.px.size(); ++i) differ += moved.px[i] != panned.px[i];
    EXPECT_EQ(0, differ) << drag.x << "," << drag.y;
    EXPECT_NE(std::count(moved.px.begin(), moved.px.end(), uint16_t{0xF800}), 0);
  }
}

TEST(MapRendererPixels, MirrorSymmetricMapDrawsMirrorSymmetric) {
  PixelRig p;
  auto& l = p.rig.engine.AddLayer(0, kLayerLine);
  // Pairs mirrored about x = (kW - 1) / 2.
  const kxPoint_t pts[][2] = {
      {{20, 10}, {100, 140}}, {{119, 0}, {119, 159}}, {{30, 80}, {209, 80}}};
  for (const auto& s : pts) {
    l.world.push_back(Road(kRoundStyle, {s[0], s[1]}));
    l.world.push_back(Road(kRoundStyle, {{kW - 1 - s[0].x, s[0].y}, {kW - 1 - s[1].x, s[1].y}}));
  }
  p.rig.renderer.DrawPass(true, true, 1, 0, 0);
  // The footprint mirrors exactly; the blended edge pixels of slanted lines
  // may differ by a rounding step per channel.
  const uint16_t background = static_cast<uint16_t>(kxMapPaletteGet(262));
  int32_t asymmetric = 0, drawn = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW / 2; ++x) {
      const uint16_t a = p.At(x, y), b = p.At(kW - 1 - x, y);
      drawn += a != background;
      if ((a == background) != (b == background) || ChannelGap(a, b) > 2) ++asymmetric;
    }
  EXPECT_GT(drawn, 1000);
  EXPECT_EQ(0, asymmetric);
}

TEST(MapRenderer, VisibleBoundsAndLabelHitTestForwarding) {
  RecordingCanvas canvas(200, 100);
  Rig rig(&canvas);
  rig.engine.originX = 1000;
  rig.engine.originY = -500;
  double b[4];
  rig.renderer.GetVisibleBounds(b);
  EXPECT_NEAR(0.05, b[0], 1e-9);  // north
  EXPECT_NEAR(0.1, b[1], 1e-9);   // west
  EXPECT_NEAR(0.04, b[2], 1e-9);  // south
  EXPECT_NEAR(0.12, b[3], 1e-9);  // east
  EXPECT_EQ(-1, rig.renderer.HitTestLabel(5, 5));
}

}  // namespace
