// Whole transitions over two drawn pictures, in both working formats:
// every frame is written as a PNG (build tree, "transitions/<name>/") and
// compared with the formula oracles. Converted outputs are compared with
// the converter applied to the oracle's YUV planes.
#include <gtest/gtest.h>

#include <string>

#include "media/transition.h"
#include "oracles.h"
#include "transframes.h"

namespace {

// Both are even, so the 2 x 2 block walks of the YUV oracles reach the last column and row.
constexpr int32_t kW = 96, kH = 64;

// Owns one context for its lifetime. The tests keep an Engine through all their time steps, so
// state carried between frames is exercised too. Creation is checked with EXPECT because a fatal
// ASSERT cannot be used in a constructor.
struct Engine {
  TransitionCtx* ctx = nullptr;
  explicit Engine(uint32_t work) {
    TransitionParams p{nullptr, nullptr, nullptr, work};
    EXPECT_EQ(TransitionCreate(&ctx, &p), 0);
  }
  ~Engine() { TransitionDestroy(ctx); }
};

std::string FrameName(int32_t t) {
  char name[32];
  // Zero padding to four digits keeps the files in time order by name, from frame-0000.png to
  // frame-1000.png.
  std::snprintf(name, sizeof name, "frame-%04d.png", t);
  return name;
}

// The 565 bytes the converter makes of YUV planes in the working layout.
std::vector<uint8_t> Converted(std::vector<uint8_t> yuv, int32_t w, int32_t h) {
  // U follows the n luma bytes and V follows n / 4 later, the order in which the YUV oracles
  // return their planes. The output pitch is 2 * w with no padding, so the result compares
  // directly with a tightly packed 565 buffer.
  const size_t n = static_cast<size_t>(tt::Up16(w)) * tt::Up16(h);
  uint8_t* planes[3] = {yuv.data(), yuv.data() + n, yuv.data() + n + n / 4};
  std::vector<uint8_t> out(static_cast<size_t>(2) * w * h);
  TransitionConvertOut(out.data(), planes, w, h, 2 * w, kTransYuv420Alt, kTransRgb565);
  return out;
}

std::vector<uint8_t> To565(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    // The third byte of each pixel goes to the top five bits and the first to the lowest five; the
    // word is then stored low byte first. Bytes 8, 4, 16 make 0x1021, stored as 0x21, 0x10.
    const uint32_t v = ((rgb[i + 2] >> 3) << 11) | ((rgb[i + 1] >> 2) << 5) | (rgb[i] >> 3);
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

// A round mask: the centre switches first.
void DrawMask(tt::Pic& m) {
  for (int32_t y = 0; y < m.h(); ++y)
    for (int32_t x = 0; x < m.w(); ++x) {
      // Doubled coordinates measure from the centre without fractions. In a 40 x 30 mask the
      // centre (20, 15) gets 0 and the corner (0, 0) gets (1600 + 900) / 10 = 250. Low values
      // switch first, since the wipe level rises from below.
      const int32_t dx = 2 * x - m.w(), dy = 2 * y - m.h();
      *m.at(0, x, y) = static_cast<uint8_t>(std::min(255, (dx * dx + dy * dy) / 10));
    }
}

TEST(TransitionSequences, MaskWipe) {
  tt::Pic mask(40, 30, kTransGrey);
  DrawMask(mask);
  // The old picture is smaller than the output, leaving margins of 8 columns and 2 rows that must
  // wipe from black; the new one covers the output exactly.
  tt::Pic ra(80, 60, kTransRgb24), rb(kW, kH, kTransRgb24);
  tt::DrawRgbPattern(ra, 0);
  tt::DrawRgbPattern(rb, 1);
  tt::Pic ya(80, 60, kTransYuv420Alt), yb(kW, kH, kTransYuv420Alt);
  tt::DrawYuvPattern(ya, 0);
  tt::DrawYuvPattern(yb, 1);
  Engine rgb(kTransRgb24), yuv(kTransYuv420Alt);
  const auto d24 = tt::PngDir("maskwipe-rgb24"), dyuv = tt::PngDir("maskwipe-yuv420"),
             d565 = tt::PngDir("maskwipe-yuv420-to-565");
  for (int32_t t = 0; t <= 1000; t += 100) {
    SCOPED_TRACE(t);
    TransitionMask m{&mask.frame, 1000, t};
    tt::Pic o24(kW, kH, kTransRgb24), oyuv(kW, kH, kTransYuv420Alt), o565(kW, kH, kTransRgb565);
    // The same YUV context renders twice per step, once straight into YUV and once converted to
    // 565. Mask, size and frames are all set before each step; kind 1 is the mask wipe, as 2 is
    // pan-and-zoom and 3 the cross-fade.
    for (auto [e, a, b, o] : {std::tuple{&rgb, &ra, &rb, &o24}, std::tuple{&yuv, &ya, &yb, &oyuv},
                              std::tuple{&yuv, &ya, &yb, &o565}}) {
      ASSERT_EQ(TransitionSetMask(e->ctx, &m), 0);
      ASSERT_EQ(TransitionSetSize(e->ctx, kW, kH), 0);
      ASSERT_EQ(TransitionSetFrames(e->ctx, &a->frame, &b->frame, &o->frame), 0);
      ASSERT_EQ(TransitionStep(e->ctx, 1), 0);
    }
    // The last argument holds the finished frame, not the earlier contents, which is harmless to
    // the result because the oracle reads it only when there is no old picture.
    EXPECT_EQ(tt::RgbBytes(o24.frame),
              tt::WipeRgbOracle(&ra.frame, &rb.frame, mask.frame, kW, kH, t, 1000, o24.bytes));
    const auto expect = tt::WipeYuvOracle(&ya.frame, yb.frame, mask.frame, kW, kH, t, 1000);
    EXPECT_EQ(tt::YuvBytes(oyuv.frame), expect);
    EXPECT_EQ(o565.bytes, Converted(expect, kW, kH));
    // The comparisons above are EXPECTs, so a frame that differs is still written and can be
    // looked at.
    EXPECT_TRUE(tt::WritePng(d24 / FrameName(t), o24.frame));
    EXPECT_TRUE(tt::WritePng(dyuv / FrameName(t), oyuv.frame));
    EXPECT_TRUE(tt::WritePng(d565 / FrameName(t), o565.frame));
  }
}

TEST(TransitionSequences, CrossFade) {
  tt::Pic ra(80, 60, kTransRgb24), rb(kW, kH, kTransRgb24);
  tt::DrawRgbPattern(ra, 0);
  tt::DrawRgbPattern(rb, 1);
  // The new YUV picture is smaller than the old one, so the frame also shows the border where the
  // old picture is not faded.
  tt::Pic ya(80, 60, kTransYuv420Alt), yb(64, 48, kTransYuv420Alt);
  tt::DrawYuvPattern(ya, 0);
  tt::DrawYuvPattern(yb, 1);
  Engine rgb(kTransRgb24), yuv(kTransYuv420Alt);
  const auto d24 = tt::PngDir("crossfade-rgb24"), d565 = tt::PngDir("crossfade-rgb24-to-565"),
             dyuv = tt::PngDir("crossfade-yuv420-to-565");
  for (int32_t t = 0; t <= 1000; t += 100) {
    SCOPED_TRACE(t);
    // The fade takes its time from the old picture's motion; the new motion stays zeroed. At t =
    // 300 the old weight is 179 of 256.
    TransitionMotion om{{}, {}, 1000, t}, nm{};
    tt::Pic o24(kW, kH, kTransRgb24), o565(kW, kH, kTransRgb565), oy565(kW, kH, kTransRgb565);
    for (auto [e, a, b, o] : {std::tuple{&rgb, &ra, &rb, &o24}, std::tuple{&rgb, &ra, &rb, &o565},
                              std::tuple{&yuv, &ya, &yb, &oy565}}) {
      ASSERT_EQ(TransitionSetMotion(e->ctx, &om, &nm), 0);
      ASSERT_EQ(TransitionSetSize(e->ctx, kW, kH), 0);
      ASSERT_EQ(TransitionSetFrames(e->ctx, &a->frame, &b->frame, &o->frame), 0);
      ASSERT_EQ(TransitionStep(e->ctx, 3), 0);
    }
    const auto expect = tt::FadeRgbOracle(ra.frame, rb.frame, kW, kH, t);
    EXPECT_EQ(tt::RgbBytes(o24.frame), expect);
    EXPECT_EQ(o565.bytes, To565(expect));
    EXPECT_EQ(oy565.bytes, Converted(tt::FadeYuvOracle(ya.frame, yb.frame, kW, kH, t), kW, kH));
    EXPECT_TRUE(tt::WritePng(d24 / FrameName(t), o24.frame));
    EXPECT_TRUE(tt::WritePng(d565 / FrameName(t), o565.frame));
    EXPECT_TRUE(tt::WritePng(dyuv / FrameName(t), oy565.frame));
  }
}

// The old picture zooms in while the new one pans (both inside their
// pictures, so the YUV destination is the whole output); the old one
// fades from the moment the new motion starts.
TEST(TransitionSequences, PanAndZoom) {
  // Both rectangles stay clear of the last column, which the 24-bit oracle leaves black: the old
  // one reaches at most column 105 of 120, the new one 84 of 100.
  tt::Pic ra(120, 80, kTransRgb24), rb(100, 70, kTransRgb24);
  tt::DrawRgbPattern(ra, 0);
  tt::DrawRgbPattern(rb, 1);
  tt::Pic ya(120, 80, kTransYuv420Alt), yb(100, 70, kTransYuv420Alt);
  tt::DrawYuvPattern(ya, 0);
  tt::DrawYuvPattern(yb, 1);
  // Each YUV output has its own context here, because pan-and-zoom keeps placement values from one
  // frame to the next.
  Engine rgb(kTransRgb24), yuv(kTransYuv420Alt), yuvDirect(kTransYuv420Alt);
  const auto d24 = tt::PngDir("panzoom-rgb24"), dyuv = tt::PngDir("panzoom-yuv420"),
             d565 = tt::PngDir("panzoom-yuv420-to-565");
  for (int32_t t = 0; t <= 1000; t += 100) {
    SCOPED_TRACE(t);
    // Both motions advance at the same pace, the old one 500 ahead: it runs from 500 to 1000 while
    // the new one runs from 0 to 500.
    TransitionMotion om{{0, 0, 120, 80}, {30, 20, 90, 60}, 1000, 500 + t / 2};
    TransitionMotion nm{{0, 0, 72, 48}, {24, 20, 96, 68}, 1000, t / 2};
    tt::Pic o24(kW, kH, kTransRgb24), oyuv(kW, kH, kTransYuv420Alt), o565(kW, kH, kTransRgb565);
    for (auto [e, a, b, o] :
         {std::tuple{&rgb, &ra, &rb, &o24}, std::tuple{&yuvDirect, &ya, &yb, &oyuv},
          std::tuple{&yuv, &ya, &yb, &o565}}) {
      ASSERT_EQ(TransitionSetMotion(e->ctx, &om, &nm), 0);
      ASSERT_EQ(TransitionSetSize(e->ctx, kW, kH), 0);
      ASSERT_EQ(TransitionSetFrames(e->ctx, &a->frame, &b->frame, &o->frame), 0);
      ASSERT_EQ(TransitionStep(e->ctx, 2), 0);
    }
    const int32_t w = PanZoomWeight(&om, &nm);
    // The old motion had 500 left when the new one started, so its weight falls over that span: at
    // t = 400 it is 300 * 256 / 500 = 153.
    EXPECT_EQ(w, (1000 - om.elapsed) * 256 / 500);
    int32_t rA[4], rB[4];
    // The rectangles come from the library's own function, so this test checks the sampling and
    // mixing that follow, not the motion itself.
    PanZoomRectAt(&om, rA);
    PanZoomRectAt(&nm, rB);
    // RGB: both pictures sampled over the whole output, then mixed.
    const auto sa = tt::ScaleRgbOracle(ra.frame, kW, kH, rA),
               sb = tt::ScaleRgbOracle(rb.frame, kW, kH, rB);
    std::vector<uint8_t> expect(sa.size());
    for (size_t i = 0; i < sa.size(); ++i) expect[i] = tt::FadeMix(sa[i], sb[i], w);
    EXPECT_EQ(tt::RgbBytes(o24.frame), expect);
    // YUV: old copied, new blended over it with the same weight.
    const auto ya2 = tt::ScaleYuvOracle(ya.frame, kW, kH, rA[0], rA[1], (rA[2] - rA[0]) / kW,
                                        (rA[3] - rA[1]) / kH);
    const auto yb2 = tt::ScaleYuvOracle(yb.frame, kW, kH, rB[0], rB[1], (rB[2] - rB[0]) / kW,
                                        (rB[3] - rB[1]) / kH);
    // The planes are appended as Y, U, V to match the order of YuvBytes and the offsets in
    // Converted.
    std::vector<uint8_t> planes;
    for (size_t i = 0; i < ya2.y.size(); ++i) planes.push_back(tt::FadeMix(ya2.y[i], yb2.y[i], w));
    for (size_t i = 0; i < ya2.u.size(); ++i) planes.push_back(tt::FadeMix(ya2.u[i], yb2.u[i], w));
    for (size_t i = 0; i < ya2.v.size(); ++i) planes.push_back(tt::FadeMix(ya2.v[i], yb2.v[i], w));
    EXPECT_EQ(tt::YuvBytes(oyuv.frame), planes);
    EXPECT_EQ(o565.bytes, Converted(planes, kW, kH));
    EXPECT_TRUE(tt::WritePng(d24 / FrameName(t), o24.frame));
    EXPECT_TRUE(tt::WritePng(dyuv / FrameName(t), oyuv.frame));
    EXPECT_TRUE(tt::WritePng(d565 / FrameName(t), o565.frame));
  }
}

}  // namespace
