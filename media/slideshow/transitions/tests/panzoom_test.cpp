// Pan-and-zoom: rectangles along the motion, clipping and placement with
// the kept size of a pure pan, the blend weight, bilinear samples, the
// YUV and RGB renderers and the hand-over between slides.
#include <gtest/gtest.h>

#include <set>

#include "media/transition.h"
#include "oracles.h"
#include "transframes.h"

namespace {

constexpr int32_t kOne = 32768;

struct Pan {
  TransitionCtx* ctx = nullptr;
  TransitionMotion oldM{}, newM{};
  explicit Pan(uint32_t work) {
    TransitionParams p{nullptr, nullptr, nullptr, work};
    EXPECT_EQ(TransitionCreate(&ctx, &p), 0);
  }
  ~Pan() { TransitionDestroy(ctx); }
  int32_t frame(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o) {
    EXPECT_EQ(TransitionSetMotion(ctx, &oldM, &newM), 0);
    EXPECT_EQ(TransitionSetSize(ctx, o->width, o->height), 0);
    EXPECT_EQ(TransitionSetFrames(ctx, a, b, o), 0);
    return TransitionStep(ctx, 2);
  }
};

TransitionMotion Still(int32_t l, int32_t t, int32_t r, int32_t b) {
  return {{l, t, r, b}, {l, t, r, b}, 1000, 0};
}

TEST(PanZoom, RectangleAlongTheMotion) {
  struct Row {
    const char* legend;
    TransitionMotion m;
    int32_t expect[4];
  } rows[] = {
      {"elapsed 0", {{0, 0, 100, 50}, {100, 50, 200, 100}, 1000, 0}, {0, 0, 100, 50}},
      {"half way", {{0, 0, 100, 50}, {100, 50, 200, 100}, 1000, 500}, {50, 25, 150, 75}},
      {"the end", {{0, 0, 100, 50}, {100, 50, 200, 100}, 1000, 1000}, {100, 50, 200, 100}},
      {"duration 0", {{3, 4, 13, 24}, {100, 50, 200, 100}, 0, 700}, {3, 4, 13, 24}},
      {"zoom in", {{0, 0, 200, 100}, {50, 25, 150, 75}, 1000, 500}, {25, 12, 175, 87}},
      {"mirrored", {{40, 0, 0, 20}, {40, 0, 0, 20}, 1000, 300}, {40, 0, 0, 20}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    int32_t out[4];
    PanZoomRectAt(&r.m, out);
    if (std::string(r.legend) == "zoom in") {
      // Centre (100, 50), size (150, 75): top = 12.5 and bottom 87.5 pixels.
      EXPECT_EQ(out[1], 12 * kOne + kOne / 2);
      EXPECT_EQ(out[3], 87 * kOne + kOne / 2);
      continue;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], r.expect[i] * kOne) << i;
  }
  EXPECT_FLOAT_EQ(PanZoomLerp(10, 20, 0, 5), 10);
  EXPECT_FLOAT_EQ(PanZoomLerp(10, 20, 1000, 250), 12.5f);
  const int32_t odd[4] = {1, 2, 4, 7};
  EXPECT_FLOAT_EQ(PanZoomCentre(odd).x, 2.5f);
  EXPECT_FLOAT_EQ(PanZoomCentre(odd).y, 4.5f);
}

TEST(PanZoom, BlendWeightOfTheOldPicture) {
  struct Row {
    int32_t oldE, newE, dur, expect;
  } rows[] = {{600, 100, 1000, 204},
              {1000, 500, 1000, 0},
              {300, 500, 1000, 179},
              {0, 0, 1000, 256},
              {1000, 0, 1000, 256}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.oldE << "/" << r.newE);
    TransitionMotion a{{}, {}, r.dur, r.oldE}, b{{}, {}, r.dur, r.newE};
    EXPECT_EQ(PanZoomWeight(&a, &b), r.expect);
  }
}

TEST(PanZoom, BilinearSamples) {
  const uint8_t row[4] = {10, 20, 20, 10};
  EXPECT_EQ(PanZoomBilinear(row, 4, 1, 4, 1, kOne / 2, 0), 15);
  EXPECT_EQ(PanZoomBilinear(row + 2, 4, 1, 2, 1, kOne / 2, 0), 15);
  EXPECT_EQ(PanZoomBilinear(row, 4, 1, 4, 1, kOne, 0), 20);
  // Vertically between 10 and 20, and held at the last column and row.
  const uint8_t col[4] = {10, 0, 20, 0};
  EXPECT_EQ(PanZoomBilinear(col, 2, 1, 1, 2, 0, kOne / 2), 15);
  EXPECT_EQ(PanZoomBilinear(col, 2, 1, 1, 2, 5 * kOne / 4, 3 * kOne), 20);
  EXPECT_EQ(PanZoomBilinear(col, 2, 1, 1, 2, -kOne, -kOne), 10);
}

TEST(PanZoom, ClipAndPlace) {
  const int32_t bounds[4] = {0, 0, 16, 8};
  int32_t c[4];
  const int32_t r[4] = {-4 * kOne, -2 * kOne, 12 * kOne, 6 * kOne};
  PanZoomClipRect(r, bounds, c);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 0);
  EXPECT_EQ(c[2], 12 * kOne);
  EXPECT_EQ(c[3], 6 * kOne);
  const int32_t mirrored[4] = {20 * kOne, 0, -2 * kOne, 8 * kOne};
  PanZoomClipRect(mirrored, bounds, c);
  EXPECT_EQ(c[0], 16 * kOne);
  EXPECT_EQ(c[2], 0);

  // 16 x 8 source pixels over 32 x 16: half-pixel steps; 4 source pixels
  // left of the picture skip 8 destination pixels, 2 above skip 4.
  const int32_t d[4] = {0, 0, 32, 16};
  int32_t sx = 0, sy = 0, out[4];
  PanZoomClipRect(r, bounds, c);
  PanZoomPlace(r, c, d, nullptr, nullptr, &sx, &sy, out);
  EXPECT_EQ(sx, kOne / 2);
  EXPECT_EQ(sy, kOne / 2);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(out[2], 32);
  EXPECT_EQ(out[3], 16);
  // A kept width is used as it stands, held inside the output.
  int32_t fw = 40, fh = 0;
  PanZoomPlace(r, c, d, &fw, &fh, &sx, &sy, out);
  EXPECT_EQ(out[2], 32);
  EXPECT_EQ(fh, 12);  // measured and stored
  // A source thinner than a destination pixel: no division by zero.
  const int32_t thin[4] = {0, 0, 3, 3};
  PanZoomPlace(thin, thin, d, nullptr, nullptr, &sx, &sy, out);
  EXPECT_EQ(sx, 1);
}

// A pan of a rectangle wider than the picture: the clipped width stays the
// same while the edges' fractions move; the kept width does not wobble.
TEST(PanZoom, PurePanKeepsTheDestinationSize) {
  const int32_t bounds[4] = {0, 0, 16, 8};
  const int32_t d[4] = {0, 0, 30, 10};
  const TransitionMotion m{{-2, 0, 21, 8}, {-6, 0, 17, 8}, 1000, 0};
  std::set<int32_t> free, kept;
  int32_t fixedW = 0, clipW = 0, fixedH = 0;
  for (int32_t e = 0; e <= 1000; e += 37) {
    TransitionMotion now = m;
    now.elapsed = e;
    int32_t r[4], c[4], sx, sy, out[4];
    PanZoomRectAt(&now, r);
    PanZoomClipRect(r, bounds, c);
    if (c[2] - c[0] != clipW) fixedW = 0;
    clipW = c[2] - c[0];
    PanZoomPlace(r, c, d, nullptr, nullptr, &sx, &sy, out);
    free.insert(out[2] - out[0]);
    PanZoomPlace(r, c, d, &fixedW, &fixedH, &sx, &sy, out);
    kept.insert(out[2] - out[0]);
  }
  EXPECT_GT(free.size(), 1u);
  EXPECT_EQ(kept.size(), 1u);
}

TEST(PanZoom, YuvPictureOfTheOutputsSizeIsCopiedUnchanged) {
  Pan p(kTransYuv420Alt);
  tt::Pic pic(16, 8, kTransYuv420Alt), out(16, 8, kTransYuv420Alt);
  tt::DrawYuvPattern(pic, 1);
  p.newM = Still(0, 0, 16, 8);
  ASSERT_EQ(p.frame(nullptr, &pic.frame, &out.frame), 0);
  EXPECT_EQ(tt::YuvBytes(out.frame), tt::YuvBytes(pic.frame));
  EXPECT_EQ(p.ctx->twoPictures, 0);
}

TEST(PanZoom, YuvBlendWeightsAndDimming) {
  tt::Pic pic(4, 2, kTransYuv420Alt), dst(4, 2, kTransYuv420Alt);
  pic.fillYuv(200, 10, 20);
  const int32_t src[4] = {0, 0, 4 * kOne, 2 * kOne}, rect[4] = {0, 0, 4, 2};
  for (int32_t w : {256, 0, 128}) {
    SCOPED_TRACE(w);
    dst.fillYuv(100, 100, 100);
    EXPECT_EQ(PanZoomScaleBlendYuv(&pic.frame, src, rect, kOne, kOne, dst.planes, 16, w), 0);
    const int expect = w == 256 ? 100 : w == 0 ? 200 : 150;
    EXPECT_EQ(*dst.at(0, 3, 1), expect);
    EXPECT_EQ(*dst.at(1, 1, 0), w == 256 ? 100 : w == 0 ? 10 : 55);
  }
  // Dimming: nothing when the old rectangle lies inside the new one.
  tt::Pic big(8, 4, kTransYuv420Alt);
  big.fillYuv(200, 200, 200);
  const int32_t a[4] = {2, 0, 6, 4}, b[4] = {0, 0, 8, 4};
  EXPECT_EQ(PanZoomDimOutsideYuv(big.planes, a, b, 16, 0), 0);
  EXPECT_EQ(*big.at(0, 2, 0), 200);
  // Otherwise old pixels outside the new (its last column and row count
  // as outside) take the weight; chroma at even offsets from A.
  const int32_t inner[4] = {2, 0, 6, 3};
  EXPECT_EQ(PanZoomDimOutsideYuv(big.planes, b, inner, 16, 128), 0);
  const int row0[8] = {100, 100, 200, 200, 200, 100, 100, 100};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(*big.at(0, x, 0), row0[x]) << x;
  EXPECT_EQ(*big.at(0, 3, 2), 100);  // row 2 = inner's last row
  EXPECT_EQ(*big.at(1, 0, 0), 164);
  EXPECT_EQ(*big.at(1, 1, 0), 200);
  EXPECT_EQ(*big.at(1, 3, 0), 164);
}

// An odd output width leaves the last column to the clearing (black),
// never to an earlier frame's pixels in the reused buffer.
TEST(PanZoom, YuvOddWidthLeavesTheLastColumnBlack) {
  Pan p(kTransYuv420Alt);
  tt::Pic pic(9, 4, kTransYuv420Alt), out(9, 4, kTransYuv420Alt);
  pic.fillYuv(150, 100, 100);
  out.fillYuv(77, 77, 77);
  p.newM = Still(0, 0, 9, 4);
  ASSERT_EQ(p.frame(nullptr, &pic.frame, &out.frame), 0);
  EXPECT_EQ(*out.at(0, 7, 1), 150);
  EXPECT_EQ(*out.at(0, 8, 1), 0);
  tt::Pic old(9, 4, kTransYuv420Alt);
  old.fillYuv(30, 128, 128);
  p.oldM = Still(0, 0, 9, 4);
  ASSERT_EQ(p.frame(&old.frame, &pic.frame, &out.frame), 0);
  EXPECT_EQ(*out.at(0, 8, 1), 0);
}

// Drawn 1:1, a motion whose rectangle runs right to left (or bottom to
// top) shows the picture exactly as the forward one does, flipped: the
// walk starts on the last pixel inside the exclusive edge.
TEST(PanZoom, MirroredOneToOneEqualsTheForwardPictureFlipped) {
  constexpr int32_t kW = 16, kH = 8;
  struct Row {
    const char* legend;
    TransitionMotion m;
    bool flipX, flipY;
  } rows[] = {
      {"left to right", Still(kW, 0, 0, kH), true, false},
      {"upside down", Still(0, kH, kW, 0), false, true},
      {"both", Still(kW, kH, 0, 0), true, true},
  };
  tt::Pic ypic(kW, kH, kTransYuv420Alt), rpic(kW, kH, kTransRgb24);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      *ypic.at(0, x, y) = static_cast<uint8_t>(7 * x + 23 * y + 3);
      uint8_t* d = rpic.rgb(x, y);
      d[0] = static_cast<uint8_t>(11 * x + 5), d[1] = static_cast<uint8_t>(29 * y + 1);
      d[2] = static_cast<uint8_t>(x * y + 7);
    }
  for (int32_t y = 0; y < kH / 2; ++y)
    for (int32_t x = 0; x < kW / 2; ++x) {
      *ypic.at(1, x, y) = static_cast<uint8_t>(20 * x + y);
      *ypic.at(2, x, y) = static_cast<uint8_t>(200 - 9 * x - 30 * y);
    }
  tt::Pic yfwd(kW, kH, kTransYuv420Alt), rfwd(kW, kH, kTransRgb24);
  {
    Pan p(kTransYuv420Alt);
    p.newM = Still(0, 0, kW, kH);
    ASSERT_EQ(p.frame(nullptr, &ypic.frame, &yfwd.frame), 0);
    Pan q(kTransRgb24);
    q.newM = Still(0, 0, kW, kH);
    ASSERT_EQ(q.frame(nullptr, &rpic.frame, &rfwd.frame), 0);
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    tt::Pic yout(kW, kH, kTransYuv420Alt), rout(kW, kH, kTransRgb24);
    Pan p(kTransYuv420Alt);
    p.newM = r.m;
    ASSERT_EQ(p.frame(nullptr, &ypic.frame, &yout.frame), 0);
    Pan q(kTransRgb24);
    q.newM = r.m;
    ASSERT_EQ(q.frame(nullptr, &rpic.frame, &rout.frame), 0);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const int32_t fx = r.flipX ? kW - 1 - x : x, fy = r.flipY ? kH - 1 - y : y;
        ASSERT_EQ(*yout.at(0, x, y), *yfwd.at(0, fx, fy)) << "luma " << x << "," << y;
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(rout.rgb(x, y)[c], rfwd.rgb(fx, fy)[c]) << "rgb " << x << "," << y;
      }
    for (int32_t y = 0; y < kH / 2; ++y)
      for (int32_t x = 0; x < kW / 2; ++x) {
        const int32_t fx = r.flipX ? kW / 2 - 1 - x : x, fy = r.flipY ? kH / 2 - 1 - y : y;
        for (int pl = 1; pl < 3; ++pl)
          ASSERT_EQ(*yout.at(pl, x, y), *yfwd.at(pl, fx, fy)) << "chroma " << x << "," << y;
      }
  }
  // The forward pictures are the source itself.
  EXPECT_EQ(tt::RgbBytes(rfwd.frame), tt::RgbBytes(rpic.frame));
  EXPECT_EQ(*yfwd.at(0, kW - 1, kH - 1), *ypic.at(0, kW - 1, kH - 1));
}

TEST(PanZoom, RgbOutsideThePictureIsBlack) {
  tt::Pic pic(16, 8, kTransRgb24);
  tt::DrawRgbPattern(pic, 1);
  struct Row {
    const char* legend;
    int32_t src[4];
    uint32_t out;
  } rows[] = {
      {"left of the picture", {-4 * kOne, 0, 12 * kOne, 8 * kOne}, kTransRgb24},
      {"zoomed in, fractions", {3 * kOne + 100, kOne / 3, 11 * kOne, 6 * kOne}, kTransRgb24},
      {"above and below", {0, -3 * kOne, 8 * kOne, 12 * kOne}, kTransRgb24},
      {"565 output", {2 * kOne, 0, 14 * kOne, 8 * kOne}, kTransRgb565},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    tt::Pic out(16, 8, r.out);
    out.fillGrey(0x55);
    EXPECT_EQ(PanZoomScaleRgb(&pic.frame, &out.frame, r.src), 0);
    std::vector<uint8_t> expect = tt::ScaleRgbOracle(pic.frame, 16, 8, r.src);
    if (r.out == kTransRgb565) {
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
          const uint8_t* e = &expect[(y * 16 + x) * 3];
          const uint16_t v =
              static_cast<uint16_t>(((e[2] >> 3) << 11) | ((e[1] >> 2) << 5) | (e[0] >> 3));
          EXPECT_EQ(out.px565(x, y), v) << x << "," << y;
        }
    } else {
      EXPECT_EQ(tt::RgbBytes(out.frame), expect);
    }
  }
  tt::Pic out(16, 8, kTransRgb24);
  const int32_t left[4] = {-4 * kOne, 0, 12 * kOne, 8 * kOne};
  PanZoomScaleRgb(&pic.frame, &out.frame, left);
  EXPECT_EQ(out.rgb(3, 4)[1], 0);
  EXPECT_EQ(out.rgb(4, 4)[1], pic.rgb(0, 4)[1]);
}

// A source exactly as wide as the output pans vertically without
// horizontal filtering and reaches the picture's last column.
TEST(PanZoom, RgbVerticalPanReadsWholeColumns) {
  tt::Pic pic(16, 8, kTransRgb24), out(16, 4, kTransRgb24);
  tt::DrawRgbPattern(pic, 0);
  const int32_t src[4] = {0, kOne / 2, 16 * kOne, 4 * kOne + kOne / 2};
  EXPECT_EQ(PanZoomDrawRgb(&pic.frame, nullptr, &out.frame, src, nullptr, nullptr, 256), 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const int a = pic.rgb(x, y)[2], b = pic.rgb(x, y + 1)[2];
      EXPECT_EQ(out.rgb(x, y)[2], a + (((b - a) * (kOne / 2)) >> 15)) << x << "," << y;
    }
}

TEST(PanZoom, ChangeHandsThePlacementToTheOldPicture) {
  Pan p(kTransYuv420Alt);
  tt::Pic a(16, 8, kTransYuv420Alt), b(16, 8, kTransYuv420Alt), out(20, 10, kTransYuv420Alt);
  tt::DrawYuvPattern(a, 0);
  tt::DrawYuvPattern(b, 1);
  p.newM = {{-2, 0, 21, 8}, {-6, 0, 17, 8}, 1000, 300};
  ASSERT_EQ(p.frame(nullptr, &a.frame, &out.frame), 0);
  const int32_t fixedW = p.ctx->newFixedW, clipW = p.ctx->newClipW;
  EXPECT_NE(fixedW, 0);
  p.oldM = p.newM;
  p.oldM.elapsed = 600;
  p.newM = Still(0, 0, 16, 8);
  p.newM.elapsed = 100;
  ASSERT_EQ(p.frame(&a.frame, &b.frame, &out.frame), 0);
  EXPECT_EQ(p.ctx->twoPictures, 1);
  EXPECT_EQ(p.ctx->oldFixedW, fixedW);
  EXPECT_EQ(p.ctx->oldClipW, clipW);
  ASSERT_EQ(p.frame(nullptr, &b.frame, &out.frame), 0);
  EXPECT_EQ(p.ctx->twoPictures, 0);
}

TEST(PanZoom, Refusals) {
  Pan p(kTransYuv420Alt);
  tt::Pic pic(16, 8, kTransYuv420Alt), out(16, 8, kTransYuv420Alt), rgb(16, 8, kTransRgb24);
  EXPECT_EQ(PanZoomRun(nullptr), 2);
  p.newM = Still(0, 0, 16, 8);
  EXPECT_EQ(p.frame(&pic.frame, nullptr, &out.frame), 2);  // no new picture
  EXPECT_EQ(p.frame(nullptr, &rgb.frame, &out.frame), 2);  // not the working kind
  // The working buffer must be the output's size when converting.
  tt::Pic o565(16, 8, kTransRgb565);
  ASSERT_EQ(TransitionSetFrames(p.ctx, nullptr, &pic.frame, &o565.frame), 0);
  ASSERT_EQ(TransitionSetSize(p.ctx, 8, 8), 0);
  EXPECT_EQ(TransitionStep(p.ctx, 2), 2);
}

}  // namespace
