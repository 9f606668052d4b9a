// The cross-fade: the weight, the blend's rounding, the two ends, margins
// of narrower pictures in RGB and YUV, the scratch and direct YUV paths.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "media/transition.h"
#include "oracles.h"
#include "transition_int.h"
#include "transframes.h"

namespace {

struct Fade {
  TransitionCtx* ctx = nullptr;
  TransitionMotion oldM{}, newM{};
  explicit Fade(uint32_t work) {
    TransitionParams p{nullptr, nullptr, nullptr, work};
    EXPECT_EQ(TransitionCreate(&ctx, &p), 0);
  }
  ~Fade() { TransitionDestroy(ctx); }
  int32_t frame(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
                int32_t t) {
    oldM.elapsed = t;
    oldM.duration = 1000;
    EXPECT_EQ(TransitionSetMotion(ctx, &oldM, &newM), 0);
    EXPECT_EQ(TransitionSetSize(ctx, o->width, o->height), 0);
    EXPECT_EQ(TransitionSetFrames(ctx, a, b, o), 0);
    return TransitionStep(ctx, 3);
  }
};

TEST(CrossFade, WeightFallsLinearly) {
  EXPECT_EQ(CrossFadeWeight(0), 256);
  EXPECT_EQ(CrossFadeWeight(500), 128);
  EXPECT_EQ(CrossFadeWeight(1000), 0);
  EXPECT_EQ(CrossFadeWeight(999), 0);
  EXPECT_EQ(CrossFadeWeight(1), 255);
  EXPECT_EQ(CrossFadeWeight(1500), 0);  // held inside the byte range
  EXPECT_EQ(CrossFadeWeight(-20), 256);
}

// Mid-point: 100 + ((100 x 128) >> 8) = 150 and 200 + ((-100 x 128) >> 8)
// = 150; a negative product rounds toward minus infinity (99 -> 100 + -50).
TEST(CrossFade, MidPointValuesInEveryRoute) {
  struct Row {
    int oldV, newV, t, expect;
  } rows[] = {{200, 100, 500, 150},
              {100, 200, 500, 150},
              {99, 200, 500, 149},
              {200, 100, 0, 200},
              {200, 100, 1000, 100}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.oldV << "->" << r.newV << " at " << r.t);
    {
      Fade f(kTransRgb24);
      tt::Pic out(4, 2, kTransRgb24), a(4, 2, kTransRgb24), b(4, 2, kTransRgb24);
      a.fillRgb(static_cast<uint8_t>(r.oldV), 0, 0);
      b.fillRgb(static_cast<uint8_t>(r.newV), 0, 0);
      ASSERT_EQ(f.frame(&a.frame, &b.frame, &out.frame, r.t), 0);
      EXPECT_EQ(out.rgb(3, 1)[0], r.expect);
    }
    {
      Fade f(kTransYuv420Alt);
      tt::Pic out(4, 2, kTransYuv420Alt), a(4, 2, kTransYuv420Alt), b(4, 2, kTransYuv420Alt);
      a.fillYuv(static_cast<uint8_t>(r.oldV), static_cast<uint8_t>(r.oldV), 128);
      b.fillYuv(static_cast<uint8_t>(r.newV), static_cast<uint8_t>(r.newV), 128);
      ASSERT_EQ(f.frame(&a.frame, &b.frame, &out.frame, r.t), 0);
      EXPECT_EQ(*out.at(0, 3, 1), r.expect);
      EXPECT_EQ(*out.at(1, 1, 0), r.expect);
    }
  }
}

TEST(CrossFade, RgbEndsAndMarginsOfANarrowerNewPicture) {
  Fade f(kTransRgb24);
  tt::Pic out(8, 4, kTransRgb24), a(6, 4, kTransRgb24), b(4, 4, kTransRgb24);
  out.fillGrey(33);
  a.fillRgb(200, 200, 200);
  b.fillRgb(10, 20, 30);
  ASSERT_EQ(f.frame(&a.frame, &b.frame, &out.frame, 0), 0);
  const int t0[8] = {0, 200, 200, 200, 200, 200, 200, 0};  // old centred on black
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out.rgb(x, 2)[0], t0[x]) << x;
  ASSERT_EQ(f.frame(&a.frame, &b.frame, &out.frame, 500), 0);
  const int t5[8] = {0, 100, 105, 105, 105, 105, 100, 0};  // margins fade to black
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out.rgb(x, 2)[0], t5[x]) << x;
  ASSERT_EQ(f.frame(&a.frame, &b.frame, &out.frame, 1000), 0);
  const int t10[8] = {0, 0, 10, 10, 10, 10, 0, 0};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(out.rgb(x, 2)[0], t10[x]) << x;
}

TEST(CrossFade, YuvKeepsTheOldSidesAndLeavesAnOddLastRow) {
  Fade f(kTransYuv420Alt);
  tt::Pic out(8, 5, kTransRgb565), a(8, 4, kTransYuv420Alt), b(4, 4, kTransYuv420Alt);
  a.fillYuv(200, 128, 128);
  b.fillYuv(10, 128, 128);
  tt::Pic yout(8, 5, kTransYuv420Alt);
  yout.fillYuv(55, 55, 55);
  ASSERT_EQ(f.frame(&a.frame, &b.frame, &yout.frame, 1000), 0);
  // Drawn into the output's own planes: not cleared, the old sides stay.
  EXPECT_EQ(*yout.at(0, 0, 0), 200);
  EXPECT_EQ(*yout.at(0, 2, 0), 10);
  EXPECT_EQ(*yout.at(0, 7, 3), 200);
  EXPECT_EQ(*yout.at(0, 3, 4), 55);  // odd last row not drawn
  // Through the scratch buffer and the converter the last row is black.
  ASSERT_EQ(f.frame(&a.frame, &b.frame, &out.frame, 1000), 0);
  EXPECT_EQ(out.px565(3, 4), 0);
  EXPECT_NE(out.px565(0, 0), 0);
}

TEST(CrossFade, FramesMatchTheOracle) {
  tt::Pic ra(10, 6, kTransRgb24), rb(14, 4, kTransRgb24);
  tt::DrawRgbPattern(ra, 0);
  tt::DrawRgbPattern(rb, 1);
  tt::Pic ya(10, 6, kTransYuv420Alt), yb(7, 5, kTransYuv420Alt);
  tt::DrawYuvPattern(ya, 0);
  tt::DrawYuvPattern(yb, 1);
  for (int32_t t : {0, 250, 500, 999, 1000}) {
    SCOPED_TRACE(t);
    Fade fr(kTransRgb24);
    tt::Pic out(12, 6, kTransRgb24);
    ASSERT_EQ(fr.frame(&ra.frame, &rb.frame, &out.frame, t), 0);
    EXPECT_EQ(tt::RgbBytes(out.frame), tt::FadeRgbOracle(ra.frame, rb.frame, 12, 6, t));
    // The direct CrossFadeYuv420 into a cleared buffer of the output size.
    tt::Pic yout(12, 8, kTransYuv420Alt);
    EXPECT_EQ(CrossFadeYuv420(&ya.frame, &yb.frame, &yout.frame, yout.planes, (10 - 7) >> 1,
                              (6 - 5) >> 1, CrossFadeWeight(t)),
              0);
    EXPECT_EQ(tt::YuvBytes(yout.frame), tt::FadeYuvOracle(ya.frame, yb.frame, 12, 8, t));
  }
}

// YUV pictures larger than the output (wider, higher or both, odd sizes,
// the new one on either side of the old) show their centres cropped, the
// same as the formula placement clipped to the output.
TEST(CrossFade, YuvPicturesLargerThanTheOutputAreCroppedCentred) {
  struct Case {
    int32_t aw, ah, bw, bh;
  } cases[] = {{20, 14, 17, 11}, {12, 8, 30, 20}, {31, 5, 9, 19},
               {6, 4, 13, 3},    {40, 30, 12, 8}, {13, 9, 14, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.aw << "x" << c.ah << " -> " << c.bw << "x" << c.bh);
    tt::Pic ya(c.aw, c.ah, kTransYuv420Alt), yb(c.bw, c.bh, kTransYuv420Alt);
    tt::DrawYuvPattern(ya, 2);
    tt::DrawYuvPattern(yb, 3);
    for (int32_t t : {0, 400, 1000}) {
      SCOPED_TRACE(t);
      tt::Pic yout(12, 8, kTransYuv420Alt);
      ASSERT_EQ(CrossFadeYuv420(&ya.frame, &yb.frame, &yout.frame, yout.planes, (c.aw - c.bw) >> 1,
                                (c.ah - c.bh) >> 1, CrossFadeWeight(t)),
                0);
      EXPECT_EQ(tt::YuvBytes(yout.frame), tt::FadeYuvOracle(ya.frame, yb.frame, 12, 8, t));
    }
  }
  // Through the engine into a 565 screen: at t = 1000 the new picture's
  // centre, the same as the direct routine's bytes converted.
  tt::Pic big(64, 48, kTransYuv420Alt), old(16, 16, kTransYuv420Alt);
  big.fillYuv(180, 128, 128);
  *big.at(0, 31, 23) = 20;  // the centre, 16 x 16 around it lands at (7, 7)
  old.fillYuv(60, 128, 128);
  Fade f(kTransYuv420Alt);
  tt::Pic screen(16, 16, kTransRgb565), direct(16, 16, kTransYuv420Alt);
  ASSERT_EQ(f.frame(&old.frame, &big.frame, &direct.frame, 1000), 0);
  EXPECT_EQ(*direct.at(0, 0, 0), 180);
  EXPECT_EQ(*direct.at(0, 7, 7), 20);
  ASSERT_EQ(f.frame(&old.frame, &big.frame, &screen.frame, 1000), 0);
  EXPECT_NE(screen.px565(7, 7), screen.px565(0, 0));
  EXPECT_EQ(screen.px565(0, 0), screen.px565(15, 15));
}

// Rows both pictures cover take the one-pass blend-and-pack (16 pixels a
// step and a scalar tail); the bytes equal the 24-bit blend packed.
TEST(CrossFade, Rgb565RowsCoveredByBothPictures) {
  tt::Pic a(41, 9, kTransRgb24), b(39, 7, kTransRgb24);
  tt::DrawRgbPattern(a, 0);
  tt::DrawRgbPattern(b, 1);
  for (size_t i = 0; i < a.bytes.size(); ++i)
    a.bytes[i] = static_cast<uint8_t>(a.bytes[i] ^ (i * 37));
  for (int32_t t : {0, 1, 333, 500, 999, 1000}) {
    SCOPED_TRACE(t);
    Fade f(kTransRgb24);
    tt::Pic out(37, 8, kTransRgb565), ref(37, 8, kTransRgb24);
    ASSERT_EQ(f.frame(&a.frame, &b.frame, &out.frame, t), 0);
    const auto expect = tt::FadeRgbOracle(a.frame, b.frame, 37, 8, t);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 37; ++x) {
        const uint8_t* e = &expect[(y * 37 + x) * 3];
        const uint16_t v =
            static_cast<uint16_t>(((e[2] >> 3) << 11) | ((e[1] >> 2) << 5) | (e[0] >> 3));
        ASSERT_EQ(out.px565(x, y), v) << x << "," << y;
      }
  }
}

// Every blend-and-pack routine the processor runs gives the plain loop's
// bytes, for lengths around the 16- and 32-pixel steps and every weight
// class, and writes nothing past its row.
TEST(CrossFade, VectorRoutinesGiveThePlainLoopsBytes) {
  const trans::BlendPackRoutine* routines = nullptr;
  const int32_t count = trans::BlendPack565Routines(&routines);
  ASSERT_GE(count, 1);
  EXPECT_STREQ(routines[0].name, "plain");
  std::mt19937 rng(155);
  std::vector<uint8_t> a(3 * 260), n(3 * 260);
  for (uint8_t& v : a) v = static_cast<uint8_t>(rng());
  for (uint8_t& v : n) v = static_cast<uint8_t>(rng());
  a[0] = 255, n[0] = 0, a[1] = 0, n[1] = 255;  // the extremes of the 16-bit sums
  for (int32_t k = 1; k < count; ++k) {
    SCOPED_TRACE(routines[k].name);
    for (int32_t len : {0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 240, 257})
      for (uint16_t w : {0, 1, 2, 127, 128, 129, 254, 255, 256}) {
        std::vector<uint8_t> want(2 * 260 + 8, 0xA5), got(2 * 260 + 8, 0xA5);
        routines[0].fn(want.data(), a.data(), n.data(), len, w);
        routines[k].fn(got.data(), a.data(), n.data(), len, w);
        ASSERT_EQ(got, want) << "length " << len << " weight " << w;
      }
  }
}

TEST(CrossFade, RefusalsLeaveTheOutputAlone) {
  Fade f(kTransYuv420Alt);
  tt::Pic out(4, 2, kTransRgb24), a(4, 2, kTransRgb24), small(4, 2, kTransYuv420Alt),
      yout(4, 2, kTransYuv420Alt);
  out.fillGrey(9);
  EXPECT_EQ(CrossFadeRun(nullptr), 2);
  ASSERT_EQ(TransitionSetFrames(f.ctx, nullptr, &a.frame, &out.frame), 0);
  EXPECT_EQ(CrossFadeRun(f.ctx), 2);
  EXPECT_EQ(CrossFadeDraw(&a.frame, &a.frame, nullptr, 0, 0, 0), 2);
  yout.fillYuv(9, 9, 9);
  // A 24-bit new picture into a YUV output: no routine, 0, nothing drawn.
  EXPECT_EQ(CrossFadeDraw(&a.frame, &a.frame, &yout.frame, 0, 0, 500), 0);
  EXPECT_EQ(*yout.at(0, 0, 0), 9);
  // RGB routines refuse a YUV picture.
  EXPECT_EQ(CrossFadeRgb24(&small.frame, &a.frame, &out.frame, 128), 2);
  EXPECT_EQ(out.bytes[0], 9);
}

}  // namespace
