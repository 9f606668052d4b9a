// Raster tile drawing over an in-memory tile store: placement, presentation,
// image extents, transparency, coverage, the cache and the incremental pan.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas_fixture.h"
#include "kx/raster/raster_renderer.h"
#include "kx/raster/tile_cache.h"
#include "tile_store_fixture.h"

using namespace kx_raster_test;

namespace {

// Tiles of 1 x 1 degree on a grid from (0, 0), `size` pixels each, y down.
struct Grid {
  Grid(int cols, int rows, int size) : size(size) {
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < cols; ++i) {
        FakeStore::Tile t;
        t.rect = {double(i), double(i + 1), double(j), double(j + 1)};
        t.w = t.h = size;
        t.a = static_cast<uint32_t>(i);
        t.b = static_cast<uint32_t>(j);
        t.image = 1;
        t.bytes = EncodeJpeg(size, size, [i, j](int x, int y) {
          return Rgb{static_cast<uint8_t>(40 * i + 3 * x), static_cast<uint8_t>(60 * j + 2 * y),
                     static_cast<uint8_t>(90 + 10 * (i + j))};
        });
        int w, h;
        decoded.push_back(ReferenceDecode(t.bytes, &w, &h));
        store.tiles.push_back(std::move(t));
      }
    }
    this->cols = cols;
  }
  // What an image pixel of a view at 16 pixels a degree shows (x1, y1 its
  // top-left corner in degrees); 0xFFFF where no tile lies or the image
  // extent cuts.
  uint16_t Expected(double x1, double y1, int px, int py) const {
    const double x = x1 + px / 16.0, y = y1 + py / 16.0;
    for (size_t k = 0; k < store.tiles.size(); ++k) {
      const FakeStore::Tile& t = store.tiles[k];
      if (x < t.rect.x1 || x >= t.rect.x2 || y < t.rect.y1 || y >= t.rect.y2) continue;
      auto e = store.extents.find(t.image);
      if (e != store.extents.end() &&
          (x < e->second.x1 || x >= e->second.x2 || y < e->second.y1 || y >= e->second.y2)) {
        return 0xFFFF;
      }
      const int u = static_cast<int>((x - t.rect.x1) * t.w),
                v = static_cast<int>((y - t.rect.y1) * t.h);
      return decoded[k][static_cast<size_t>(v) * t.w + u];
    }
    return 0xFFFF;
  }
  int size, cols;
  FakeStore store;
  std::vector<std::vector<uint16_t>> decoded;
};

// View rectangle (north, west, south, east) of a w x h screen at 16 pixels a
// degree whose top-left corner is (x1, y1) in degrees (y = -latitude).
std::vector<double> View(double x1, double y1, int w, int h) {
  return {-y1, x1, -(y1 + h / 16.0), x1 + w / 16.0};
}

struct Rig {
  explicit Rig(Grid& g) {
    renderer.SetEngineContext(nullptr, &g.store);
    renderer.SetTileCache(&cache);
    renderer.SetImageTransformer(&transformer);
  }
  kxCTileCache cache;  // no block: no capacity
  RecordingTransformer transformer;
  kxCRasterRenderer renderer;
};

// Checks a centred 40 x 30 image at (10, 10) on a 60 x 50 canvas.
void ExpectCentredImage(const Grid& g, const Surface& s, double x1, double y1, uint16_t bg) {
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= 10 && x < 50 && y >= 10 && y < 40;
      uint16_t want = bg;
      if (inside) {
        want = g.Expected(x1, y1, x - 10, y - 10);
        if (want == 0xFFFF) want = bg;
      }
      ASSERT_EQ(s.At(x, y), want) << x << "," << y;
    }
  }
}

}  // namespace

TEST(RasterRenderer, CentredImageFromTilesCutAtTheirImageExtent) {
  Grid g(4, 4, 16);
  // Column 2 belongs to image 7, whose extent ends halfway through it:
  // those pixels stay transparent and the canvas shows through.
  for (auto& t : g.store.tiles) {
    if (t.a == 2) t.image = 7;
  }
  g.store.extents[7] = {2.0, 2.5, 0.0, 4.0};
  Rig st(g);
  Surface s(Kind::k565Q, 60, 50, 0x0841);
  const std::vector<double> view = View(0.5, 0.25, 40, 30);
  st.renderer.DrawRaster(s.canvas.get(), view.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr, true);
  ExpectCentredImage(g, s, 0.5, 0.25, 0x0841);
  EXPECT_EQ(s.At(10 + 32, 20), 0x0841);  // x = 2.5 degrees: cut
  EXPECT_NE(s.At(10 + 31, 20), 0x0841);
  EXPECT_TRUE(st.transformer.calls.empty());
}

TEST(RasterRenderer, RotatedAndPerspectivePresentationGoThroughTheTransformer) {
  Grid g(4, 4, 16);
  const std::vector<double> view = View(0.5, 0.25, 40, 30);
  {
    Rig st(g);
    Surface s(Kind::k565Q, 60, 50);
    st.renderer.DrawRaster(s.canvas.get(), view.data(), {0, 0, 40, 30}, 90, 1.0f, nullptr, true);
    const kxRotatedRect_t r = kxRotatedBoundingBox({0, 0, 40, 30}, 90);
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    EXPECT_NEAR(w, 30, 1);
    EXPECT_NEAR(h, 40, 1);
    EXPECT_EQ(st.transformer.calls,
              (std::vector<std::string>{
                  "Setup " + std::to_string(h) + " " + std::to_string(w) + " 60 50",
                  "DrawRotated " + std::to_string(w / 2) + " " + std::to_string(h / 2) + " 90"}));
    EXPECT_EQ(s.Changed(), "");  // the canvas itself draws nothing
  }
  {
    Rig st(g);
    FakePerspective perspective(5);
    Surface s(Kind::k565Q, 60, 50);
    st.renderer.DrawRaster(s.canvas.get(), view.data(), {0, 0, 40, 30}, 0, 1.0f, &perspective,
                           true);
    EXPECT_EQ(st.transformer.calls,
              (std::vector<std::string>{"Setup 30 40 40 30", "SetPerspective",
                                        "DrawPerspective 20 15 0 0 0 40 30 60 50"}));
  }
}

TEST(RasterRenderer, NothingDrawnWithoutTilesOrWithoutRoom) {
  Grid g(2, 2, 16);
  Rig st(g);
  Surface s(Kind::k565Q, 60, 50, 0x1234);
  const std::vector<double> far = View(10, 10, 40, 30);
  st.renderer.DrawRaster(s.canvas.get(), far.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr, true);
  EXPECT_EQ(s.Changed(0x1234), "");
  // A screen image beyond any work buffer's limit skips the frame's raster
  // layer rather than ending the program.
  const std::vector<double> near = View(0, 0, 60000, 60000);
  st.renderer.DrawRaster(s.canvas.get(), near.data(), {0, 0, 60000, 60000}, 0, 1.0f, nullptr, true);
  EXPECT_EQ(s.Changed(0x1234), "");
  kxGrowBuffer b;
  EXPECT_EQ(b.Reserve(kxGrowBuffer::kLimit + 1), nullptr);
  ASSERT_NE(b.Reserve(1000), nullptr);
  EXPECT_EQ(b.Capacity(), 1000u);
  b.Reserve(10);  // within the slack: kept
  EXPECT_EQ(b.Capacity(), 1000u);
  b.Reserve(kxGrowBuffer::kSlack + 2000);
  b.Reserve(100);  // more than 256 KB idle: shrunk
  EXPECT_EQ(b.Capacity(), 100u);
}

TEST(RasterRenderer, DamagedOversizedAndMixedSizeTiles) {
  Grid g(3, 1, 16);
  // Tile 1 truncated, tile 2 claims more data than any tile may have.
  g.store.tiles[1].bytes.resize(g.store.tiles[1].bytes.size() / 2);
  g.store.tiles[2].claimedSize = kMaxTileBytes + 1;
  Rig st(g);
  Surface s(Kind::k565Q, 60, 50, 0x0841);
  const std::vector<double> view = View(0.5, 0.25, 40, 30);
  st.renderer.DrawRaster(s.canvas.get(), view.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr, true);
  for (int x = 10; x < 50; ++x) {
    const bool first = x - 10 < 8;
    EXPECT_EQ(s.At(x, 15) != 0x0841, first) << x;
  }

  // A tile whose picture is smaller than the size the store reports is read
  // only inside its picture.
  Grid liar(1, 1, 16);
  liar.store.tiles[0].bytes = EncodeJpeg(4, 4, [](int, int) { return Rgb{200, 10, 10}; });
  Rig st3(liar);
  Surface s3(Kind::k565Q, 60, 50, 0x0841);
  st3.renderer.DrawRaster(s3.canvas.get(), view.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr, true);
  EXPECT_EQ(s3.Changed(0x0841), "");  // its pixels all lie beyond the picture

  // A later tile larger than the first decoded one gets its own array.
  Grid mixed(2, 1, 16);
  FakeStore::Tile& big = mixed.store.tiles[1];
  big.w = big.h = 64;
  big.bytes = EncodeJpeg(64, 64, [](int x, int y) {
    return Rgb{uint8_t(x * 4), uint8_t(y * 4), 9};
  });
  int w, h;
  mixed.decoded[1] = ReferenceDecode(big.bytes, &w, &h);
  Rig st2(mixed);
  Surface s2(Kind::k565Q, 60, 50);
  st2.renderer.DrawRaster(s2.canvas.get(), view.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr, true);
  // 64 pixels a degree scaled to 16: every fourth source pixel.
  ExpectCentredImage(mixed, s2, 0.5, 0.25, 0);
}

TEST(RasterRenderer, HalfScreenCoverageRule) {
  struct Case {
    int cols;
    bool covered;
  };
  // The view spans x 0.5 .. 3.0: one column covers 20 %, two 60 %, three 100 %.
  const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
  for (const Case& c : cases) {
    Grid g(std::max(c.cols, 1), 4, 16);
    if (c.cols == 0) g.store.tiles.clear();
    Rig st(g);
    const std::vector<double> view = View(0.5, 0.25, 40, 30);
    EXPECT_EQ(st.renderer.IsAreaCovered(view.data(), 0, 0, 39, 29), c.covered) << c.cols;
  }
}

TEST(RasterRenderer, TheCacheKeepsTheMostRecentlyUsedTiles) {
  Grid g(2, 1, 256);
  const std::vector<double> view = View(0.5, 0.25, 40, 30);
  struct Case {
    int slots, opensAfterTwoFrames;
  };
  // Two slots keep both tiles; one slot is thrashed by the second tile.
  const Case cases[] = {{2, 2}, {1, 4}, {0, 4}};
  for (const Case& c : cases) {
    g.store.opens = 0;
    Rig st(g);
    std::vector<uint8_t> block(std::max(c.slots, 1) * kTileSlotBytes);
    if (c.slots > 0)
      st.cache.SetBuffer(block.data(), static_cast<size_t>(c.slots) * kTileSlotBytes);
    Surface first(Kind::k565Q, 60, 50), second(Kind::k565Q, 60, 50);
    st.renderer.DrawRaster(first.canvas.get(), view.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr, true);
    st.renderer.DrawRaster(second.canvas.get(), view.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr,
                           true);
    EXPECT_EQ(g.store.opens, c.opensAfterTwoFrames) << c.slots;
    EXPECT_EQ(first.px, second.px) << c.slots;
    EXPECT_EQ(first.At(10, 10), g.Expected(0.5, 0.25, 0, 0));
  }
}

TEST(RasterRenderer, APanDrawsTilesOnlyForTheExposedBand) {
  Grid g(5, 4, 16);
  Rig st(g);
  Surface s(Kind::k565Q, 60, 50);
  const std::vector<double> before = View(0.5, 0.25, 40, 30);
  st.renderer.DrawRaster(s.canvas.get(), before.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr, false);
  ASSERT_EQ(g.store.queries.size(), 1u);
  const int opensFull = g.store.opens;

  // East by 10 pixels' worth: the old image lands at x = -10 and one band,
  // 12 pixels wide and 32 high with its margins, is drawn from tiles.
  g.store.queries.clear();
  g.store.opens = 0;
  const std::vector<double> after = View(0.5 + 10 / 16.0, 0.25, 40, 30);
  Surface panned(Kind::k565Q, 60, 50);
  st.renderer.DrawRaster(panned.canvas.get(), after.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr,
                         false);
  ASSERT_EQ(g.store.queries.size(), 1u);
  EXPECT_DOUBLE_EQ((g.store.queries[0].x2 - g.store.queries[0].x1) * 16, 12);
  EXPECT_DOUBLE_EQ((g.store.queries[0].y2 - g.store.queries[0].y1) * 16, 32);
  EXPECT_LT(g.store.opens, opensFull);
  ExpectCentredImage(g, panned, 0.5 + 10 / 16.0, 0.25, 0);
  EXPECT_DOUBLE_EQ(st.renderer.GetFrame().area.x1, 0.5 + 10 / 16.0);

  // A jump beyond the image, or a new scale, draws the whole image again.
  struct Case {
    double x1;
    float scale;
  };
  for (const Case c : {Case{3.5, 1.0f}, Case{2.0, 2.0f}}) {
    g.store.queries.clear();
    Surface again(Kind::k565Q, 60, 50);
    const std::vector<double> v = View(c.x1, 0.25, 40, 30);
    st.renderer.DrawRaster(again.canvas.get(), v.data(), {0, 0, 40, 30}, 0, c.scale, nullptr,
                           false);
    ASSERT_EQ(g.store.queries.size(), 1u);
    EXPECT_DOUBLE_EQ((g.store.queries[0].x2 - g.store.queries[0].x1) * 16, 40) << c.x1;
    ExpectCentredImage(g, again, c.x1, 0.25, 0);
  }
}

TEST(RasterRenderer, AnExposedBandWithoutTilesKeepsTheFrame) {
  // Tiles end at x = 2: the old image's right part is already empty, and so
  // is the band a pan east exposes.
  Grid g(2, 4, 16);
  Rig st(g);
  Surface s(Kind::k565Q, 60, 50);
  const std::vector<double> before = View(0.5, 0.25, 40, 30);  // x 0.5 .. 3.0
  st.renderer.DrawRaster(s.canvas.get(), before.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr, false);
  const std::vector<double> after = View(0.5 + 8 / 16.0, 0.25, 40, 30);
  Surface panned(Kind::k565Q, 60, 50, 0x0841);
  st.renderer.DrawRaster(panned.canvas.get(), after.data(), {0, 0, 40, 30}, 0, 1.0f, nullptr,
                         false);
  EXPECT_DOUBLE_EQ(st.renderer.GetFrame().area.x1, 0.5);  // not replaced
  ExpectCentredImage(g, panned, 0.5 + 8 / 16.0, 0.25, 0x0841);
}

TEST(RasterRenderer, RectDifferenceCopyAndExtents) {
  struct Case {
    kxPixelRect_t inner;
    std::vector<std::vector<int>> bands;
  };
  const kxPixelRect_t o{0, 0, 40, 30};
  const Case cases[] = {
      {{-10, 0, 30, 30}, {{30, 0, 40, 30}}},
      {{5, 5, 35, 25}, {{0, 0, 5, 30}, {5, 0, 35, 5}, {35, 0, 40, 30}, {5, 25, 35, 30}}},
      {{50, 0, 90, 30}, {}},
      {{0, 0, 40, 30}, {}},
  };
  for (const Case& c : cases) {
    const kxRectList_t d = kxRectDifference(o, c.inner);
    std::vector<std::vector<int>> got;
    for (int i = 0; i < d.count; ++i)
      got.push_back({d.rects[i].left, d.rects[i].top, d.rects[i].right, d.rects[i].bottom});
    EXPECT_EQ(got, c.bands) << c.inner.left;
  }
  std::vector<uint16_t> dp(4 * 3, 0), sp(2 * 2, 0xFFFF);
  kxBitmap_t dst{0, 16, 4, 3, 0, dp.data()}, src{0, 16, 2, 2, 0, sp.data()};
  kxCopyBitmap(dst, src, 3, -1);  // 0xFFFF copied like any value, clipped
  EXPECT_EQ(dp, (std::vector<uint16_t>{0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0}));

  FakeStore store;
  store.maps = {{1, 2, 3, 4}};
  kxCRasterRenderer r;
  r.SetEngineContext(nullptr, &store);
  std::vector<kxRasterExtent_t> out;
  ASSERT_EQ(r.GetRasterMapExtents(out).size(), 1u);
  store.maps.push_back({5, 6, 7, 8});  // built once
  EXPECT_EQ(r.GetRasterMapExtents(out).size(), 1u);
  EXPECT_EQ(out[0].y2, 4);
}
