// Adjacent raster tiles on a world grid, drawn at arbitrary offsets and
// scales, fresh or over the last frame, north-up or as a turned view's image:
// no image pixel between them is left unpainted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "canvas_fixture.h"
#include "kx/raster/raster_renderer.h"
#include "kx/raster/tile_cache.h"
#include "kx/raster/view_services.h"
#include "tile_store_fixture.h"

using namespace kx_raster_test;

namespace {

constexpr uint16_t kBackground = 0x0841;

// cols x rows tiles of `size` pixels from (firstCol, firstRow) of a world
// grid whose cells are `cell` degrees, column 0 at 180 W, row 0 at 90 S; the
// renderer's y is minus the latitude.
struct WorldTiles {
  WorldTiles(int32_t firstCol, int32_t firstRow, int cols, int rows, int size, double cell) {
    const std::vector<uint8_t> bytes = EncodeJpeg(size, size, [](int, int) {
      return Rgb{30, 120, 60};
    });
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        const int32_t c = firstCol + i, r = firstRow + j;
        FakeStore::Tile t;
        const double west = c * cell - 180, east = (c + 1.0) * cell - 180;
        const double south = r * cell - 90, north = (r + 1.0) * cell - 90;
        t.rect = {west, east, -north, -south};
        t.w = t.h = size;
        t.a = static_cast<uint32_t>(c);
        t.b = static_cast<uint32_t>(r);
        t.image = 1;
        t.bytes = bytes;
        x1 = std::min(x1, t.rect.x1), y1 = std::min(y1, t.rect.y1);
        x2 = std::max(x2, t.rect.x2), y2 = std::max(y2, t.rect.y2);
        store.tiles.push_back(std::move(t));
      }
  }
  // The centre of image pixel (x, y) of an image whose top-left corner is
  // (ix, iy) lies inside the tiles by a pixel or more (the frame reuse may
  // move the image by up to half a pixel).
  bool Inside(double ix, double iy, double px, double py, int x, int y) const {
    const double mx = ix + (x + 0.5) * px, my = iy + (y + 0.5) * py;
    return mx > x1 + px && mx < x2 - px && my > y1 + py && my < y2 - py;
  }
  FakeStore store;
  double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
};

struct Rig {
  explicit Rig(WorldTiles& t, kxCImageTransformer* transformer = nullptr) {
    renderer.SetEngineContext(nullptr, &t.store);
    renderer.SetTileCache(&cache);  // no capacity: pans reuse the last frame
    if (transformer) renderer.SetImageTransformer(transformer);
  }
  kxCTileCache cache;
  kxCRasterRenderer renderer;
};

// The first unpainted pixel inside the tiles, as "x,y"; empty when none.
// The image shows the box (north, west, south, east) `view`.
std::string Hole(const WorldTiles& t, const uint16_t* px, int w, int h, const double view[4],
                 uint16_t unpainted) {
  const double ix = view[1], iy = -view[0];
  const double sx = (view[3] - view[1]) / w, sy = (view[0] - view[2]) / h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[size_t(y) * w + x] == unpainted && t.Inside(ix, iy, sx, sy, x, y))
        return std::to_string(x) + "," + std::to_string(y);
  return "";
}

// Keeps the north-up image a turned view hands to its transformer.
struct Capture : kxCImageTransformer {
  std::vector<uint16_t> image;
  int32_t w = 0, h = 0;
  const uint16_t* src = nullptr;
  void Setup(const uint16_t* s, int32_t sh, int32_t sw, uint16_t*, int32_t, int32_t) override {
    src = s, w = sw, h = sh;
  }
  void SetPerspective(kxIPerspective*) override {}
  void DrawRotated(float, float, int32_t) override { image.assign(src, src + size_t(w) * h); }
  void DrawPerspective(float, float, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                       int32_t) override {}
};

}  // namespace

TEST(RasterSeam, FreshImagesAtAnyOffsetAndScale) {
  // Magnified and reduced 16-pixel tiles: a tile whose part inside the image
  // is thinner than half a tile pixel still paints the image pixels it
  // claims.
  const double cell = 360.0 / 65536;
  WorldTiles tiles(36000, 20000, 6, 6, 16, cell);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> frac(0, 1);
  for (int k = 0; k < 400; ++k) {
    Rig rig(tiles);
    const int w = 40 + k % 7, h = 30 + k % 5;
    const double ppd = 16 / cell * (0.6 + 2.0 * frac(rng));
    const double vx = tiles.x1 + frac(rng) * cell * 2, vy = tiles.y1 + frac(rng) * cell * 2;
    const double view[4] = {-vy, vx, -(vy + h / ppd), vx + w / ppd};
    Surface s(Kind::k565Q, w, h, kBackground);
    rig.renderer.DrawRaster(s.canvas.get(), view, {0, 0, w, h}, 0, 1.0f, nullptr, true);
    ASSERT_EQ("", Hole(tiles, s.px.data(), w, h, view, kBackground))
        << "case " << k << ", " << ppd << " pixels a degree";
  }
}

TEST(RasterSeam, PansOverTheLastFrame) {
  // Each frame copies the last one at a whole-pixel offset and draws the
  // bands it leaves open; the image may also grow or shrink by a few pixels
  // for the same map box, as a turned view's image does.
  const double cell = 360.0 / 65536;
  WorldTiles tiles(36000, 20000, 10, 10, 16, cell);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> frac(0, 1);
  for (int k = 0; k < 60; ++k) {
    Rig rig(tiles);
    const double ppd = 16 / cell * (0.8 + 1.5 * frac(rng));
    double vx = tiles.x1 + (tiles.x2 - tiles.x1) * 0.3, vy = tiles.y1 + (tiles.y2 - tiles.y1) * 0.3;
    for (int step = 0; step < 8; ++step) {
      vx += (frac(rng) - 0.5) * 12 / ppd;
      vy += (frac(rng) - 0.5) * 12 / ppd;
      const bool stretched = k % 2 == 1;
      const int w = 40 + (stretched ? (step % 3) * 2 : 0), h = 30 + (stretched ? step % 2 : 0);
      const double view[4] = {-vy, vx, -(vy + 30 / ppd), vx + 40 / ppd};
      Surface s(Kind::k565Q, w, h, kBackground);
      rig.renderer.DrawRaster(s.canvas.get(), view, {0, 0, w, h}, 0, 1.0f, nullptr, false);
      ASSERT_EQ("", Hole(tiles, s.px.data(), w, h, view, kBackground))
          << "case " << k << " step " << step;
    }
  }
}

TEST(RasterSeam, TurnedViewsMagnifyingLargeTiles) {
  // 256-pixel tiles shown larger than life, the image sized for the turned
  // screen; the transformer gets an image without holes.
  const double cell = 0.0073123;
  WorldTiles tiles(25000, 19000, 6, 6, 256, cell);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> frac(0, 1);
  for (int k = 0; k < 6; ++k) {
    Capture cap;
    Rig rig(tiles, &cap);
    const int w = 480, h = 272;
    const double ppd = 256 / cell * (1.2 + 1.5 * frac(rng));
    double cx = (tiles.x1 + tiles.x2) / 2, cy = (tiles.y1 + tiles.y2) / 2;
    for (int step = 0; step < 4; ++step) {
      cx += (frac(rng) - 0.5) * 30 / ppd;
      cy += (frac(rng) - 0.5) * 30 / ppd;
      const int angle = 1 + static_cast<int>(frac(rng) * 358);
      const kxRotatedRect_t r = RotatedBounds({0, 0, w, h}, angle);
      const int iw = r.x1 - r.x0, ih = r.y1 - r.y0;
      const double ix = cx - iw / 2.0 / ppd, iy = cy - ih / 2.0 / ppd;
      const double view[4] = {-iy, ix, -(iy + ih / ppd), ix + iw / ppd};
      Surface s(Kind::k565Q, w, h, kBackground);
      rig.renderer.DrawRaster(s.canvas.get(), view, {0, 0, w, h}, angle, 1.0f, nullptr,
                              step % 2 == 0);
      ASSERT_EQ(iw, cap.w);
      ASSERT_EQ("", Hole(tiles, cap.image.data(), cap.w, cap.h, view, 0xFFFF))
          << "case " << k << " step " << step << " angle " << angle;
    }
  }
}
