// The overlay caches under the renderer: a view moved by whole pixels, by
// a full redraw or by a scroll pass, shows what a fresh drawing of the
// moved view shows; the line cache without asking its source again, the
// point cache placing the same names at the same points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fake_render_engine.h"
#include "kx/mapview/builtin_fonts.h"
#include "kx/mapview/overlay.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"
#include "kx/mapview/style_table.h"
#include "items/namecache.h"
#include "kx/raster/canvas.h"
#include "kx/raster/label_placer.h"
#include "lineoverlaycache.h"
#include "mapscreens/itemoverlays.h"
#include "mapscreens/routeoverlays.h"

namespace {

using kx_mapview_test::FakeRenderEngine;

constexpr int32_t kW = 240, kH = 180;
constexpr int32_t kTrailStyle = 5;

// Long trails across and beyond the view at 1e-4 degrees a pixel: wavy
// ones, a steep one and one doubling back, a point to about a pixel, so a
// strip of a few pixels meets a trail in the middle of its points.
class Trails final : public kxIOverlaySource {
 public:
  Trails() : kxIOverlaySource(kOverlayPolylines) {}
  int queries = 0;
  bool Query(const double*, int32_t, const double*) override {
    ++queries;
    m_next = 0;
    return true;
  }
  bool NextItem(kxOverlayItem_t* item) override {
    if (m_next >= 5) return false;
    const int k = m_next++;
    item->style = kTrailStyle;
    item->colour = 8 + k;
    for (int i = 0; i <= 400; ++i) {
      double x = -60 + i * 0.9, y = 20 + 30 * k + 12 * std::sin(i * (0.05 + 0.03 * k));
      if (k == 3) x = 30 + 8 * std::sin(i * 0.1), y = -50 + i * 0.7;
      if (k == 4)
        x = i < 200 ? -40 + i * 1.3 : 480 - i * 1.3, y = i < 200 ? 60 : 90 + (i - 200) * 0.1;
      item->points.push_back({x * 1e-4, -y * 1e-4});
    }
    return true;
  }
  void End() override {}

 private:
  int m_next = 0;
};

struct Rig {
  explicit Rig(Trails* trails = nullptr)
      : px(kW * kH, 1),
        canvas(kxCCanvas565Q::Create(px.data(), kW, kH)),
        styles(canvas.get(), 4),
        cache(trails) {
    kxMapPaletteReset(nullptr, canvas.get());
    kxLineStyle_t round{};
    for (int32_t e = 0; e < kLevelEntries; ++e) {
      round.kind[e] = kLineRound;
      round.width[e] = 3;
    }
    round.lastEntry = kLevelEntries - 1;
    EXPECT_TRUE(styles.SetLineStyleDef(kTrailStyle, round));
    styles.SetRebuild(1);
    renderer.Bind(canvas.get(), &engine, &styles);
    if (trails != nullptr) renderer.AddOverlay(&cache, 13);
  }
  std::vector<uint16_t> px;
  std::unique_ptr<kxCCanvas565Q> canvas;
  FakeRenderEngine engine;
  kxCStyleTable styles;
  kxCMapRenderer renderer;
  CLineOverlayCache cache;
};

TEST(LineOverlayCache, AMovedViewShowsAFreshDrawingOfIt) {
  const uint16_t background = static_cast<uint16_t>(kxMapPaletteGet(262));
  for (const bool scrollPass : {false, true})
    for (const kxPoint_t drag :
         {kxPoint_t{-3, 0}, kxPoint_t{3, 0}, kxPoint_t{0, -3}, kxPoint_t{0, 5}, kxPoint_t{-4, 7},
          kxPoint_t{11, -2}, kxPoint_t{-37, 0}, kxPoint_t{0, 29}}) {
      Trails freshTrails, keptTrails;
      Rig fresh(&freshTrails), kept(&keptTrails);
      kept.renderer.DrawPass(true, true, 1, 0, 0);
      // The content moves by the drag: the view's origin the other way.
      for (Rig* r : {&fresh, &kept}) {
        r->engine.originX -= drag.x;
        r->engine.originY -= drag.y;
      }
      fresh.renderer.DrawPass(true, true, 1, 0, 0);
      const int queries = keptTrails.queries;
      if (scrollPass)
        kept.renderer.DrawPass(true, false, 1, drag.x, drag.y);
      else
        kept.renderer.DrawPass(true, true, 1, 0, 0);
      EXPECT_EQ(queries, keptTrails.queries) << "the kept lines serve the move";
      int32_t differ = 0;
      for (size_t i = 0; i < fresh.px.size(); ++i) differ += fresh.px[i] != kept.px[i];
      EXPECT_EQ(0, differ) << drag.x << "," << drag.y << (scrollPass ? " scroll pass" : " redraw");
      const auto drawn = std::count_if(fresh.px.begin(), fresh.px.end(),
                                       [&](uint16_t p) { return p != background; });
      EXPECT_GT(drawn, kW * 10) << "the trails are in view";
    }
}

// Hundreds of small moves, as a held key gives: the kept pixels move on
// and on (and are packed together again now and then) and still show the
// fresh drawing.
TEST(LineOverlayCache, ALongPanShowsAFreshDrawingAllAlong) {
  Trails keptTrails;
  Rig kept(&keptTrails);
  kept.renderer.DrawPass(true, true, 1, 0, 0);
  for (int step = 1; step <= 240; ++step) {
    kept.engine.originX += step <= 120 ? 3 : -3;
    kept.engine.originY += step % 5 != 0 ? 0 : (step <= 120 ? -1 : 1);
    kept.renderer.DrawPass(true, true, 1, 0, 0);
    if (step % 60 != 0) continue;
    Trails freshTrails;
    Rig fresh(&freshTrails);
    fresh.engine.originX = kept.engine.originX, fresh.engine.originY = kept.engine.originY;
    fresh.renderer.DrawPass(true, true, 1, 0, 0);
    int32_t differ = 0;
    for (size_t i = 0; i < fresh.px.size(); ++i) differ += fresh.px[i] != kept.px[i];
    EXPECT_EQ(0, differ) << "after " << step << " moves";
  }
  EXPECT_EQ(1, keptTrails.queries);
}

class PointOverlayCache : public ::testing::Test {
 protected:
  PointOverlayCache() {
    SetOverlayBitmapLookup([this](int32_t) { return &m_icon; });
    // A grid every 6 by 12 pixels across and beyond the view.
    for (int i = 0; i < 400; ++i) {
      CItem* w = CItem::MakeNew();
      w->key = u"P" + std::u16string(1, char16_t(u'A' + i / 26 % 26)) +
               std::u16string(1, char16_t(u'a' + i % 26));
      w->longitude = -200 + (i % 25) * 60 + i / 25;
      w->latitude = 200 - (i / 25) * 120;
      EXPECT_TRUE(CWaypointNameCache::Instance().Add(w->key, w));
    }
  }
  ~PointOverlayCache() override {
    SetOverlayBitmapLookup(nullptr);
    CWaypointNameCache::Instance().Clear();
  }
  std::vector<uint16_t> m_iconPx = std::vector<uint16_t>(24, 0x07E0);
  const kxBitmap_t m_icon{0, 16, 6, 4, 0xFFFFFFFFu, m_iconPx.data()};
};

TEST_F(PointOverlayCache, TheMapsPointsAndLinesAreOverlayItemsOfTheirKindForLife) {
  WaypointsOverlay source(true);
  std::unique_ptr<CMapOverlayItem> points = std::make_unique<CPointOverlayCache>(&source);
  std::unique_ptr<CMapOverlayItem> lines = std::make_unique<CLineOverlayCache>(&source);
  EXPECT_EQ(points->GetKind(), 2);
  EXPECT_EQ(lines->GetKind(), 0);
  Rig rig;
  rig.renderer.AddOverlay(points.get(), 13);
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  points->Forget();
  lines->Forget();
  rig.renderer.DrawPass(true, true, 1, 0, 0);
  rig.renderer.RemoveOverlay(points.get(), 13);
  EXPECT_EQ(points->GetKind(), CMapOverlayItem::kKindSinglePoints);
  EXPECT_EQ(lines->GetKind(), CMapOverlayItem::kKindPointLists);
}

TEST_F(PointOverlayCache, KeptPointsPlaceWhatAFreshDrawingPlaces) {
  for (const bool scrollPass : {false, true})
    for (const kxPoint_t drag : {kxPoint_t{0, 0}, kxPoint_t{-3, 0}, kxPoint_t{3, 0},
                                 kxPoint_t{0, -5}, kxPoint_t{-4, 7}, kxPoint_t{23, -2}}) {
      WaypointsOverlay plainSource(true), keptSource(true);
      kxCOverlayObject plainObject(&plainSource);
      CPointOverlayCache keptObject(&keptSource);
      Rig plain, kept;
      kx_mapview_test::RecordingLabels plainNames, keptNames;
      plain.renderer.SetLabelSink(&plainNames);
      kept.renderer.SetLabelSink(&keptNames);
      plain.renderer.AddOverlay(&plainObject, 13);
      kept.renderer.AddOverlay(&keptObject, 13);
      for (int round = 0; round < 2; ++round) {
        for (Rig* r : {&plain, &kept}) {
          if (round == 1) r->engine.originX -= drag.x, r->engine.originY -= drag.y;
          if (round == 1 && scrollPass)
            r->renderer.DrawPass(true, true, 1, drag.x, drag.y);
          else
            r->renderer.DrawPass(true, true, 1, 0, 0);
        }
        const std::string what = std::to_string(drag.x) + "," + std::to_string(drag.y) +
                                 (scrollPass ? " scroll pass" : " redraw") + " round " +
                                 std::to_string(round);
        EXPECT_EQ(plainNames.added, keptNames.added) << what;
        EXPECT_GT(keptNames.added.size(), 100u) << what;
        int32_t differ = 0;
        for (size_t i = 0; i < plain.px.size(); ++i) differ += plain.px[i] != kept.px[i];
        EXPECT_EQ(0, differ) << what;
        EXPECT_GT(std::count(kept.px.begin(), kept.px.end(), uint16_t{0x07E0}), 24 * 100) << what;
      }
    }
}

// Through the renderer's own label placer, in the map's fonts: the names
// measured once give the boxes, the placement and the drawn picture a
// fresh drawing gives, also after the zoom class changes the fonts.
TEST_F(PointOverlayCache, NamesMeasuredOncePlaceAsAFreshDrawing) {
  kxInstallBuiltinFonts();
  WaypointsOverlay plainSource(true), keptSource(true);
  kxCOverlayObject plainObject(&plainSource);
  CPointOverlayCache keptObject(&keptSource);
  Rig plain, kept;
  plain.renderer.AddOverlay(&plainObject, 13);
  kept.renderer.AddOverlay(&keptObject, 13);
  auto placed = [](Rig& r) {
    std::vector<std::string> out;
    const kxCLabelPlacer* placer = r.renderer.Labels()->Placer();
    for (size_t i = 0; placer != nullptr && i < placer->GetCount(); ++i) {
      const kxLabel_t& l = placer->GetLabel(i);
      out.push_back(std::string(l.text) + " " + std::to_string(l.box.left) + "," +
                    std::to_string(l.box.top) + "," + std::to_string(l.box.right) + "," +
                    std::to_string(l.box.bottom));
    }
    return out;
  };
  for (const int32_t zoom : {3, 3, 8, 1}) {
    for (Rig* r : {&plain, &kept}) {
      r->renderer.SetZoomClass(zoom);
      r->engine.originX += 7;
      r->renderer.DrawPass(true, true, 1, 0, 0);
    }
    const std::vector<std::string> names = placed(kept);
    EXPECT_EQ(placed(plain), names) << "zoom class " << zoom;
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front().rfind("P", 0), 0u) << names.front();
    int32_t differ = 0;
    for (size_t i = 0; i < plain.px.size(); ++i) differ += plain.px[i] != kept.px[i];
    EXPECT_EQ(0, differ) << "zoom class " << zoom;
  }
}

}  // namespace
