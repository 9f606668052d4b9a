// Primitives on the real RGB565 canvases: casings around inner lines, the
// same picture through the canvas pair, and a PNG snapshot that reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/tilt_projection.h"
#include "kx/mapview/primitives.h"
#include "kx/raster/canvas.h"
#include "kx/raster_tools/scene.h"

namespace {

constexpr int32_t kW = 240, kH = 160;
constexpr uint16_t kBackground = 0x0000, kCasing = 0x39E7, kInner = 0xFFE0, kFill = 0x07E0;

void DrawScene(kxCCanvas* canvas) {
  canvas->FillClip(kBackground);
  kxCDeferredList list(1 << 14);
  std::unique_ptr<kxCLinePrimitive> cased(
      CreateLinePrimitive(kLineCased, canvas, &list, 2, 3, kCasing, kInner, 0, true, false));
  std::unique_ptr<kxCLinePrimitive> corridor(
      CreateLinePrimitive(kLineCorridor, canvas, &list, 1, 6, kCasing, kFill, 0, true, false));
  std::unique_ptr<kxCLinePrimitive> arrows(
      CreateLinePrimitive(kLineArrows, canvas, &list, 1, 3, kCasing, kInner, 0, false, false));
  const kxPoint_t a[] = {{20, 40}, {120, 40}, {200, 90}};
  const kxPoint_t b[] = {{-400, 70}, {220, 70}};  // runs off the canvas
  const kxPoint_t c[] = {{30, 120}, {110, 140}};
  const kxPoint_t d[] = {{130, 120}, {230, 120}, {230, 150}};
  cased->Draw(a, 3, 0);
  cased->Draw(b, 2, 0);
  corridor->Draw(c, 2, 0);
  list.Flush(0, nullptr);
  arrows->Draw(d, 3, 0);
}

TEST(PrimitivePixels, CasingsSurroundInnerLinesOnTheCanvas) {
  std::vector<uint16_t> px(kW * kH, 1);
  std::unique_ptr<kxCCanvas565Q> canvas(kxCCanvas565Q::Create(px.data(), kW, kH));
  DrawScene(canvas.get());
  auto at = [&](int32_t x, int32_t y) { return px[y * kW + x]; };
  // Inner width 3, casing 3 + 2 x 2 = 7: the middle row is inner, rows two
  // and three off the middle casing, four off background.
  for (int32_t x : {30, 60, 110}) {
    EXPECT_EQ(kInner, at(x, 40)) << x;
    EXPECT_EQ(kInner, at(x, 41)) << x;
    EXPECT_EQ(kCasing, at(x, 43)) << x;
    EXPECT_EQ(kCasing, at(x, 37)) << x;
    EXPECT_EQ(kBackground, at(x, 45)) << x;
  }
  // The line from far off the canvas is drawn edge to edge.
  EXPECT_EQ(kInner, at(0, 70));
  EXPECT_EQ(kInner, at(219, 70));
  // The corridor's capsule is filled.
  EXPECT_EQ(kFill, at(70, 130));
  int arrowBody = 0;
  for (int32_t y = 110; y < kH; ++y)
    for (int32_t x = 130; x < kW; ++x) arrowBody += at(x, y) != kBackground;
  EXPECT_GT(arrowBody, 50);
}

TEST(PrimitivePixels, PairDrawsTheSamePictureAndTheSnapshotReadsBack) {
  std::vector<uint16_t> q(kW * kH, 1), p(kW * kH, 1);
  std::unique_ptr<kxCCanvas565Q> direct(kxCCanvas565Q::Create(q.data(), kW, kH));
  std::unique_ptr<kxCCanvas> pair(kxCCanvas::Create(0, p.data(), kW, kH));
  DrawScene(direct.get());
  DrawScene(pair.get());
  EXPECT_EQ(q, p);
  const std::string path = ::testing::TempDir() + "mapview_primitives.png";
  ASSERT_TRUE(kxWriteScenePng(path, q, kW, kH, false));
  std::vector<uint16_t> back;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(kxReadScenePng(path, false, &back, &w, &h));
  EXPECT_EQ(kW, w);
  EXPECT_EQ(kH, h);
  EXPECT_EQ(q, back);
  std::remove(path.c_str());
}

}  // namespace
