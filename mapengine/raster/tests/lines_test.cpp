// Wide, thick and fixed-point lines: worked examples pixel by pixel.
#include <gtest/gtest.h>

#include <map>

#include "canvas_fixture.h"

using namespace kx_raster_test;

namespace {

// Weight of white over black on RGB565 (per-channel floor blend).
uint16_t White(int w) { return Blend565(0, 0xFFFF, w); }
uint16_t Half565(uint16_t d, uint16_t s) {
  return static_cast<uint16_t>(((d >> 1) & 0x7BEF) + ((s >> 1) & 0x7BEF) + (d & s & 0x0821));
}

std::map<std::pair<int, int>, uint16_t> Pixels(const Surface& s, int ox = 0, int oy = 0) {
  std::map<std::pair<int, int>, uint16_t> out;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if (s.At(x, y) != 0) out[{x - ox, y - oy}] = s.At(x, y);
  return out;
}

}  // namespace

TEST(DrawLine, OnePixelDiagonalWideLine) {
  // (10, 10)-(20, 20) width 1 goes past the stamps to the wide line.
  Surface s(Kind::k565Q, 32, 32);
  s.canvas->DrawLine(10, 10, 20, 20, 1, 0xFFFF);
  std::map<std::pair<int, int>, uint16_t> expected;
  for (int c = 11; c <= 19; ++c) {
    expected[{c, c}] = 0xFFFF;
    expected[{c, c - 1}] = White(6);
    expected[{c, c + 1}] = White(6);
  }
  expected[{10, 11}] = White(6);
  expected[{20, 19}] = White(32 - 25);  // old-pixel weight 25
  EXPECT_EQ(Pixels(s), expected);
  // Exchanged end points draw the same picture.
  Surface t(Kind::k565Q, 32, 32);
  t.canvas->DrawLine(20, 20, 10, 10, 1, 0xFFFF);
  EXPECT_EQ(t.px, s.px);
}

TEST(DrawLine, AxisAlignedBands) {
  {
    Surface s(Kind::k565Q, 12, 14, 0x1082);
    s.canvas->DrawLine(3, 10, 7, 10, 2, 0xFFFF);
    for (int x = 0; x < 12; ++x) {
      SCOPED_TRACE(x);
      const bool in = x >= 3 && x <= 7;
      EXPECT_EQ(s.At(x, 10), in ? 0xFFFF : 0x1082);
      EXPECT_EQ(s.At(x, 9), in ? Half565(0x1082, 0xFFFF) : 0x1082);
      EXPECT_EQ(s.At(x, 11), in ? Half565(0x1082, 0xFFFF) : 0x1082);
      EXPECT_EQ(s.At(x, 8), 0x1082);
      EXPECT_EQ(s.At(x, 12), 0x1082);
    }
  }
  {
    Surface s(Kind::k565Q, 8, 12);
    s.canvas->DrawLine(4, 9, 4, 5, 1, 0xFFFF);
    std::string expected;
    for (int y = 5; y <= 9; ++y) expected += "4," + std::to_string(y) + "=65535 ";
    EXPECT_EQ(s.Changed(), expected);
  }
  {
    // Top rows above the clip: the first half row is lost, the first row drawn is full.
    Surface s(Kind::k565Q, 10, 10);
    s.canvas->SetClip(0, 10, 2, 8);
    s.canvas->DrawLine(1, 2, 5, 2, 4, 0xFFFF);  // rows 0 half, 1-3 full, 4 half
    EXPECT_EQ(s.At(1, 2), 0xFFFF);
    EXPECT_EQ(s.At(1, 3), 0xFFFF);
    EXPECT_EQ(s.At(1, 4), Half565(0, 0xFFFF));
    EXPECT_EQ(s.At(1, 1), 0);
    s.canvas->DrawLine(1, 7, 5, 7, 4, 0xF800);  // rows 5 half, 6-8 full, 9 half: bottom cut
    EXPECT_EQ(s.At(1, 5), Half565(0, 0xF800));
    EXPECT_EQ(s.At(1, 7), 0xF800);
    EXPECT_EQ(s.At(1, 8), 0);
  }
}

TEST(DrawLine, EmptySegmentsAndWidthsDrawNothing) {
  Surface s(Kind::k565Q, 10, 10);
  for (int w : {1, 3, 8, 40}) s.canvas->DrawLine(5, 5, 5, 5, w, 0xFFFF);
  s.canvas->DrawLine(1, 1, 8, 3, 0, 0xFFFF);
  s.canvas->DrawLine(1, 1, 8, 3, -2, 0xFFFF);
  EXPECT_EQ(s.Changed(), "");
}

TEST(DrawLine, ShortDiagonalStampsMirrorBySign) {
  struct Case {
    int dx, dy;
    std::map<std::pair<int, int>, uint16_t> pixels;
  } cases[] = {
      {1, 1, {{{0, 0}, White(14)}, {{1, 1}, White(14)}, {{1, 0}, White(8)}, {{0, 1}, White(8)}}},
      {-1, 1, {{{0, 0}, White(14)}, {{-1, 1}, White(14)}, {{-1, 0}, White(8)}, {{0, 1}, White(8)}}},
      // d = 5 transposed: (2, 1) uses the (1, 2) stamp with offsets exchanged.
      {2,
       1,
       {{{0, 0}, 0xFFFF},
        {{2, 1}, 0xFFFF},
        {{1, 0}, White(20)},
        {{1, 1}, White(20)},
        {{0, 1}, White(4)},
        {{2, 0}, White(4)}}},
      {1,
       -3,
       {{{0, 0}, 0xFFFF},
        {{1, -3}, 0xFFFF},
        {{0, -1}, White(24)},
        {{1, -2}, White(24)},
        {{1, -1}, White(12)},
        {{0, -2}, White(12)},
        {{1, 0}, White(3)},
        {{0, -3}, White(3)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    Surface s(Kind::k565Q, 16, 16);
    s.canvas->DrawLine(8, 8, 8 + c.dx, 8 + c.dy, 1, 0xFFFF);
    EXPECT_EQ(Pixels(s, 8, 8), c.pixels);
  }
  // Width 4 at d = 8: the 3 x 3 block solid and four half pixels.
  Surface s(Kind::k565Q, 16, 16);
  s.canvas->DrawLine(8, 8, 10, 10, 4, 0xFFFF);
  EXPECT_EQ(Pixels(s, 8, 8).size(), 13u);
  EXPECT_EQ(s.At(10, 7), Half565(0, 0xFFFF));
  EXPECT_EQ(s.At(8, 11), Half565(0, 0xFFFF));
}

TEST(DrawLine, WidthsPastTheStampsGoToTheWideLine) {
  // Width 8 at d = 2 and width 7 at d = 5 are drawn as the general case:
  // the same picture as an equivalent 24.8 call.
  for (auto [dx, dy, w] : {std::tuple{1, 1, 8}, std::tuple{1, 2, 7}}) {
    Surface a(Kind::k565Q, 32, 32), b(Kind::k565Q, 32, 32);
    a.canvas->DrawLine(15, 15, 15 + dx, 15 + dy, w, 0xFFFF);
    b.canvas->DrawLineFixed(15 * 256, 15 * 256, (15 + dx) * 256, (15 + dy) * 256, w * 256, 0xFFFF);
    EXPECT_EQ(a.px, b.px) << w;
    EXPECT_NE(a.Changed(), "");
  }
}

TEST(DrawLine, FarEndPointsAreHalvedTowardTheOrigin) {
  // 40000 -> 20000 -> 10000, its y halved with it.
  Surface a(Kind::k565Q, 64, 64), b(Kind::k565Q, 64, 64);
  a.canvas->DrawLine(3, 5, 40000, 160, 3, 0xFFFF);
  b.canvas->DrawLine(3, 5, 10000, 40, 3, 0xFFFF);
  EXPECT_EQ(a.px, b.px);
  EXPECT_NE(a.Changed(), "");
}

TEST(DrawLine, TranslucentBandsAndStampsScaleByOpacity) {
  Surface s(Kind::k565S, 12, 12);
  s.canvas->SetOpacity(255);
  s.canvas->DrawLine(2, 5, 6, 5, 2, 0xFFFF);
  EXPECT_EQ(s.At(2, 5), White(31));
  EXPECT_EQ(s.At(2, 4), White(15));
  Surface t(Kind::k565S, 12, 12);
  t.canvas->SetOpacity(128);
  t.canvas->DrawLine(4, 4, 5, 5, 1, 0xFFFF);
  EXPECT_EQ(t.At(4, 4), White((14 * 128) >> 8));
  EXPECT_EQ(t.At(5, 4), White((8 * 128) >> 8));
}

TEST(DrawLineFixed, AntialiasedRectangles) {
  {
    Surface s(Kind::k565Q, 20, 16);
    s.canvas->DrawLineFixed(10 * 256, 5 * 256, 10 * 256, 9 * 256, 3 * 256, 0xFFFF);
    std::string expected;
    for (int y = 5; y <= 9; ++y)
      for (int x = 9; x <= 11; ++x)
        expected += std::to_string(x) + "," + std::to_string(y) + "=65535 ";
    EXPECT_EQ(s.Changed(), expected);
  }
  {
    Surface s(Kind::k565Q, 20, 16);
    s.canvas->DrawLineFixed(10 * 256 + 64, 5 * 256 + 128, 10 * 256 + 64, 9 * 256 + 64, 3 * 256,
                            0xFFFF);
    struct Px {
      int x, y, w;
    } cells[] = {{9, 5, 12}, {10, 5, 16}, {11, 5, 16}, {12, 5, (8 * 16) >> 5},
                 {9, 6, 24}, {10, 6, 32}, {11, 7, 32}, {12, 8, 8},
                 {9, 10, 6}, {10, 10, 8}, {11, 10, 8}, {12, 10, (8 * 8) >> 5},
                 {9, 4, 0},  {13, 6, 0},  {10, 11, 0}};
    for (const Px& c : cells) {
      SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
      EXPECT_EQ(s.At(c.x, c.y), White(c.w));
    }
  }
  {
    // 2.5 px wide: column 10 full, 9 and 11 with weight 24; under a pixel: one pixel.
    Surface s(Kind::k565Q, 20, 16);
    s.canvas->DrawLineFixed(10 * 256, 2 * 256, 10 * 256, 4 * 256, 640, 0xFFFF);
    EXPECT_EQ(s.At(10, 3), 0xFFFF);
    EXPECT_EQ(s.At(9, 3), White(24));
    EXPECT_EQ(s.At(11, 3), White(24));
    EXPECT_EQ(s.At(8, 3), 0);
    Surface t(Kind::k565Q, 20, 16);
    t.canvas->DrawLineFixed(2 * 256, 7 * 256, 6 * 256, 7 * 256, 100, 0xFFFF);
    EXPECT_EQ(t.Changed(), "2,7=65535 3,7=65535 4,7=65535 5,7=65535 6,7=65535 ");
  }
  {
    // Partly right of the clip: ends exactly at the clip edge.
    Surface s(Kind::k565Q, 20, 8);
    s.canvas->SetClip(0, 12, 0, 8);
    s.canvas->DrawLineFixed(8 * 256 + 100, 3 * 256, 30 * 256, 3 * 256, 256, 0xFFFF);
    EXPECT_EQ(s.At(11, 3), 0xFFFF);
    EXPECT_EQ(s.At(12, 3), 0);
    EXPECT_EQ(s.At(8, 3), White((256 - 100) >> 3));
  }
  {
    // Translucent corner weight (e * o * f) >> 13.
    Surface s(Kind::k565S, 20, 16);
    s.canvas->SetOpacity(200);
    s.canvas->DrawLineFixed(10 * 256 + 64, 5 * 256 + 128, 10 * 256 + 64, 9 * 256 + 64, 3 * 256,
                            0xFFFF);
    EXPECT_EQ(s.At(9, 5), White((24 * 200 * 16) >> 13));
    EXPECT_EQ(s.At(10, 7), White(200 >> 3));
    EXPECT_EQ(s.At(12, 7), White((8 * 200) >> 8));
  }
}

TEST(DrawWideLine, CapBiasChangesAtFiveAndTwelvePixels) {
  // The cap rows grow with the bias: at 1279 only fully covered rows, at 1280
  // rows whose centre is covered; 3071 and 3072 likewise.
  auto count = [](int w) {
    Surface s(Kind::k565Q, 64, 64);
    s.canvas->DrawLineFixed(20 * 256, 20 * 256, 40 * 256, 27 * 256, w, 0xFFFF);
    int n = 0;
    for (uint16_t p : s.px) n += p == 0xFFFF;
    return n;
  };
  EXPECT_LT(count(1279), count(1280));
  EXPECT_LT(count(3071), count(3072));
}

TEST(DrawWideLine, FlatLineWiderThan64PixelsHasFullCaps) {
  // The cap span products (T + S)(256 - frac) are 64-bit: a very flat line 80
  // px wide draws its caps, symmetric under exchange, and stays inside the clip.
  Surface s(Kind::k565Q, 400, 200);
  s.canvas->DrawLineFixed(50 * 256, 100 * 256, 350 * 256, 100 * 256 + 3, 80 * 256, 0xFFFF);
  int solid = 0;
  for (uint16_t p : s.px) solid += p == 0xFFFF;
  EXPECT_GT(solid, 300 * 78);
  EXPECT_LT(solid, 302 * 81);
  Surface t(Kind::k565Q, 400, 200);
  t.canvas->DrawLineFixed(350 * 256, 100 * 256 + 3, 50 * 256, 100 * 256, 80 * 256, 0xFFFF);
  EXPECT_EQ(s.px, t.px);
}

TEST(DrawWideLine, SlopeRoundingToZeroStillClips) {
  // |dy| * 65536 < |dx|: S is 0. The band must not divide in its clip steps
  // and still fill the clipped columns with the band's rows only.
  Surface s(Kind::k565Q, 100, 40);
  s.canvas->SetClip(10, 90, 15, 25);
  s.canvas->DrawLineFixed(-200000, 20 * 256, 200000, 20 * 256 + 1, 6 * 256, 0xFFFF);
  for (int x = 0; x < 100; ++x) {
    SCOPED_TRACE(x);
    const bool in = x >= 10 && x < 90;
    EXPECT_EQ(s.At(x, 20), in ? 0xFFFF : 0);
    EXPECT_EQ(s.At(x, 14), 0);
    EXPECT_EQ(s.At(x, 26), 0);
  }
}

TEST(DrawWideLine, LineOutsideTheClipWritesNothing) {
  Surface s(Kind::k565Q, 40, 40, 7);
  s.canvas->SetClip(10, 20, 10, 20);
  s.canvas->DrawLine(0, 0, 30, 5, 4, 0xFFFF);
  s.canvas->DrawLine(25, 0, 39, 39, 6, 0xFFFF);
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 20; ++x) EXPECT_EQ(s.At(x, y), 7);
}

TEST(DrawWideLine, ShortWideLineIsDrawnFromItsCaps) {
  // Xa > Xc: a 12 px wide line 2 px long. Filled, symmetric under exchange.
  Surface s(Kind::k565Q, 40, 40), t(Kind::k565Q, 40, 40);
  s.canvas->DrawLine(18, 18, 20, 19, 12, 0xFFFF);
  t.canvas->DrawLine(20, 19, 18, 18, 12, 0xFFFF);
  EXPECT_EQ(s.px, t.px);
  EXPECT_EQ(s.At(19, 18), 0xFFFF);
  int solid = 0;
  for (uint16_t p : s.px) solid += p == 0xFFFF;
  EXPECT_GT(solid, 10);
  EXPECT_LT(solid, 60);
}
