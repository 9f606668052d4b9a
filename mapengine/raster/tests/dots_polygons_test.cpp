// Filled dots and polygon fills: masks, disc, edge tables, patterns, gradients.
#include <gtest/gtest.h>

#include "canvas_fixture.h"
#include "kx/raster/raster_math.h"

using namespace kx_raster_test;

namespace {
// White over black at w parts of 32, each channel rounded down: w = 16 gives 15, 31 and 15, which
// is 0x7BEF.
uint16_t White(int w) { return Blend565(0, 0xFFFF, w); }

// Rows of "columns a-b" runs of changed pixels, for compact expectations.
std::string Runs(const Surface& s, int y, uint16_t background = 0) {
  // Each run ends in a blank and an unchanged row gives "", so expected rows need the trailing
  // blank too. A pixel painted in the background colour counts as unchanged.
  std::string out;
  for (int x = 0; x < s.w; ++x) {
    if (s.At(x, y) == background) continue;
    int e = x;
    while (e + 1 < s.w && s.At(e + 1, y) != background) ++e;
    out += std::to_string(x) + "-" + std::to_string(e) + " ";
    x = e;
  }
  return out;
}
}  // namespace

TEST(DrawDot, SmallDiametersAndMasks) {
  for (Kind k : {Kind::k565Q, Kind::k555}) {
    SCOPED_TRACE(KindName(k));
    Surface a(k, 9, 9), b(k, 9, 9);
    // Diameters of 0 and below draw nothing, and 2 draws the same single pixel as 1.
    a.canvas->DrawDot(4, 4, 0, 0x7FFF);
    a.canvas->DrawDot(4, 4, -3, 0x7FFF);
    EXPECT_EQ(a.Changed(), "");
    a.canvas->DrawDot(4, 4, 1, 0x7FFF);
    b.canvas->DrawDot(4, 4, 2, 0x7FFF);
    EXPECT_EQ(a.px, b.px);
    EXPECT_EQ(a.Changed(), "4,4=32767 ");
  }
  // Diameter 3 on 565Q over a grey: 75 % and 25 % cells by the mask formulas.
  Surface s(Kind::k565Q, 9, 9, 0x8410);
  s.canvas->DrawDot(4, 4, 3, 0xFFFF);
  const uint16_t d = 0x8410, c = 0xFFFF;
  // The mask clears the bits that the shift pushes into the neighbouring channel, so a quarter is
  // taken per channel: 0xFFFF - 0x39E7 + 0x2104 = 0xE71C here, and 0x8410 + 0x39E7 - 0x2104 =
  // 0x9CF3 for the 25 % cell.
  const uint16_t q75 = static_cast<uint16_t>(c - ((c >> 2) & 0x39E7) + ((d >> 2) & 0x39E7));
  const uint16_t q25 = static_cast<uint16_t>(d + ((c >> 2) & 0x39E7) - ((d >> 2) & 0x39E7));
  EXPECT_EQ(s.At(4, 4), 0xFFFF);
  EXPECT_EQ(s.At(4, 3), q75);
  EXPECT_EQ(s.At(3, 3), q25);
  EXPECT_EQ(s.At(2, 4), 0x8410);
  // Diameter 7: corners untouched, 50 % cells at (+-1, +-3).
  Surface t(Kind::k565Q, 9, 9);
  t.canvas->DrawDot(4, 4, 7, 0xFFFF);
  EXPECT_EQ(t.At(1, 1), 0);
  EXPECT_EQ(t.At(3, 1), 0x7BEF);
  EXPECT_EQ(t.At(4, 1), static_cast<uint16_t>(0xFFFF - 0x39E7));
  EXPECT_EQ(t.At(2, 2), static_cast<uint16_t>(0xFFFF - 0x39E7));
}

// The expected values follow i = 320 - 256 * D / r2, where D is the squared distance from the
// centre, and the weight is i >> 2. With r2 = 16, pixel (11, 7) has D = 16 and i = 64. A weight of
// 32 or more is the solid colour, and i <= 0 leaves the pixel alone.
TEST(DrawDot, DiameterEightDisc) {
  Surface s(Kind::k565Q, 15, 15);
  s.canvas->DrawDot(7, 7, 8, 0xFFFF);
  EXPECT_EQ(s.At(11, 7), 0x7BEF);   // i = 64, weight 16
  EXPECT_EQ(s.At(10, 9), 0xDEFB);   // i = 112, weight 28
  EXPECT_EQ(s.At(10, 10), 0x39E7);  // i = 32, weight 8
  EXPECT_EQ(s.At(11, 9), 0);        // i = 0
  EXPECT_EQ(s.At(3, 3), 0);
  EXPECT_EQ(s.At(11, 11), 0);
  // The farthest pixels of this block have D = 8, so i = 192 and all 25 are solid.
  for (int y = 5; y <= 9; ++y)
    for (int x = 5; x <= 9; ++x) EXPECT_EQ(s.At(x, y), 0xFFFF) << x << "," << y;
  // Diameter 9: the same half-extent, r2 = 20.
  Surface t(Kind::k565Q, 15, 15);
  t.canvas->DrawDot(7, 7, 9, 0xFFFF);
  EXPECT_EQ(t.At(11, 7), White((320 - 256 * 16 / 20) >> 2));
  EXPECT_EQ(t.At(12, 7), 0);
}

TEST(DrawDot, ClippedDotKeepsItsInsidePixels) {
  for (Kind k : {Kind::k565Q, Kind::k565S, Kind::k555}) {
    for (int diameter : {1, 3, 4, 5, 6, 7, 8, 11, 20}) {
      SCOPED_TRACE(std::string(KindName(k)) + " d=" + std::to_string(diameter));
      Surface full(k, 40, 40), clipped(k, 40, 40);
      full.canvas->DrawDot(12, 30, diameter, 0xFFFF);
      // SetClip takes left, right, top and bottom, with right and bottom outside the clip. The
      // centre lies in the first column and the last row that are kept, so the dot is cut on two
      // sides.
      clipped.canvas->SetClip(12, 40, 0, 31);
      clipped.canvas->DrawDot(12, 30, diameter, 0xFFFF);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
          ASSERT_EQ(clipped.At(x, y), (x >= 12 && y < 31) ? full.At(x, y) : 0) << x << "," << y;
      Surface out(k, 40, 40);
      out.canvas->SetClip(0, 10, 0, 10);
      out.canvas->DrawDot(30, 30, diameter, 0xFFFF);
      EXPECT_EQ(out.Changed(), "");
    }
  }
}

TEST(DrawDot, TranslucentWeights) {
  // Opacity 0 changes nothing; 254 gives weights 31, 23, 15 and 7.
  Surface z(Kind::k565S, 20, 20, 0x1234);
  z.canvas->SetOpacity(0);
  for (int d : {1, 3, 7, 12}) z.canvas->DrawDot(10, 10, d, 0xFFFF);
  EXPECT_EQ(z.Changed(0x1234), "");
  Surface s(Kind::k565S, 9, 9);
  s.canvas->SetOpacity(254);
  s.canvas->DrawDot(4, 4, 7, 0xFFFF);
  // The four weights belong to the cell classes of diameter 7: full, 75 %, 50 % and 25 %.
  EXPECT_EQ(s.At(4, 4), White(31));
  EXPECT_EQ(s.At(4, 1), White(23));
  EXPECT_EQ(s.At(3, 1), White(15));
  EXPECT_EQ(s.At(2, 1), White(7));
}

TEST(DrawDot, HugeDiametersDrawADisc) {
  // From diameter 4096 on, 256 * D of a pixel far from the centre passes 32
  // bits. Diameter 8000 (r2 = 16e6) centred 3600 px left of the buffer: pixel
  // (32, 32) has D = 3600^2, 256 * D / r2 = 207, i = 113, weight 28.
  Surface s(Kind::k565Q, 64, 64);
  s.canvas->DrawDot(32 - 3600, 32, 8000, 0xFFFF);
  EXPECT_EQ(s.At(32, 32), White(28));
  // Here the quotient is 203, so i = 117 and the weight is 29. The LL is needed because the
  // product, about 3.26e9, does not fit a 32-bit int.
  EXPECT_EQ(s.At(0, 32), White(static_cast<int>(320 - 256LL * 3568 * 3568 / 16000000) >> 2));
  // 3368 px from the centre lies inside the solid core (D < 0.75 r2).
  Surface t(Kind::k565Q, 64, 64);
  t.canvas->DrawDot(-3368, 10, 8000, 0xFFFF);
  EXPECT_EQ(t.At(0, 10), 0xFFFF);
  EXPECT_EQ(t.At(63, 63), 0xFFFF);  // 256 * D / r2 = 188: i = 132, still solid
}

// Both end columns are filled but the bottom vertex row is not: the rectangle from y = 1 to 5
// fills rows 1 to 4, columns 2 to 10. Edges that coincide leave nothing between them, so the spur,
// the two points and the collinear points add no pixels. The bow tie crosses at y = 4.5, and its
// rows 5 to 7 are full runs, not a mirror image of the rows above.
TEST(FillPolygon, EdgeTableCases) {
  struct Case {
    const char* legend;
    std::vector<kxPoint_t> points;
    std::vector<std::string> rows;  // rows 0..9
  } cases[] = {
      {"rectangle",
       {{2, 1}, {10, 1}, {10, 5}, {2, 5}},
       {"", "2-10 ", "2-10 ", "2-10 ", "2-10 ", "", "", "", "", ""}},
      {"first point repeated",
       {{2, 1}, {10, 1}, {10, 5}, {2, 5}, {2, 1}},
       {"", "2-10 ", "2-10 ", "2-10 ", "2-10 ", "", "", "", "", ""}},
      {"spur cancels",
       {{2, 1}, {10, 1}, {10, 5}, {14, 8}, {10, 5}, {2, 5}},
       {"", "2-10 ", "2-10 ", "2-10 ", "2-10 ", "", "", "", "", ""}},
      {"reverse order",
       {{2, 5}, {10, 5}, {10, 1}, {2, 1}},
       {"", "2-10 ", "2-10 ", "2-10 ", "2-10 ", "", "", "", "", ""}},
      {"two points", {{1, 1}, {8, 8}}, {"", "", "", "", "", "", "", "", "", ""}},
      {"collinear", {{0, 0}, {5, 5}, {10, 10}}, {"", "", "", "", "", "", "", "", "", ""}},
      {"bow tie",
       {{2, 1}, {12, 8}, {12, 1}, {2, 8}},
       {"", "", "2-3 11-12 ", "2-4 10-12 ", "2-6 8-12 ", "2-12 ", "2-12 ", "2-12 ", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Surface s(Kind::k565Q, 16, 10);
    s.canvas->FillPolygon(c.points.data(), static_cast<int32_t>(c.points.size()), 0xFFFF);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(Runs(s, y), c.rows[y]) << "row " << y;
  }
  Surface t(Kind::k565Q, 16, 10);
  const kxPoint_t tri[] = {{1, 1}, {9, 3}, {3, 8}};
  t.canvas->FillPolygon(tri, 3, 0xFFFF);
  EXPECT_EQ(Runs(t, 1), "");
  // At row 2 the edges are at x = 1 + 2/7 and x = 5, and the left end is rounded up to 2. At row 1
  // both edges meet, so nothing is drawn.
  EXPECT_EQ(Runs(t, 2), "2-5 ");
}

TEST(FillPolygon, ClipsAndTopClipProductIs64Bit) {
  // An edge from far above with a wide x span: (clipTop - yTop)(xBottom - xTop)
  // is past 32 bits; the clipped picture equals the unclipped one inside.
  const kxPoint_t tall[] = {{-30000, -100000}, {30000, 100000}, {30000, -100000}};
  Surface full(Kind::k565Q, 64, 48), clipped(Kind::k565Q, 64, 48);
  // Even with the clip top at 0 the product is 100000 * 60000 = 6e9. The slanted edge passes x = 0
  // at row 0 and moves right by 0.3 pixels a row.
  full.canvas->FillPolygon(tall, 3, 0xFFFF);
  clipped.canvas->SetClip(5, 60, 10, 40);
  clipped.canvas->FillPolygon(tall, 3, 0xFFFF);
  int inside = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool in = x >= 5 && x < 60 && y >= 10 && y < 40;
      ASSERT_EQ(clipped.At(x, y), in ? full.At(x, y) : 0) << x << "," << y;
      inside += in && full.At(x, y) != 0;
    }
  // Two blank pictures would also compare equal, so filled pixels inside the clip are required.
  EXPECT_GT(inside, 100);
  // Translucent fill at opacity 255.
  Surface b(Kind::k565S, 8, 8);
  b.canvas->SetOpacity(255);
  const kxPoint_t sq[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  b.canvas->FillPolygon(sq, 4, 0xFFFF);
  // Opacity 255 is still only weight 31 of 32, so white over black gives 30, 61 and 30.
  EXPECT_EQ(b.At(2, 2), 0xF7BE);
}

TEST(FillPolygonPattern, TilesFromTheCanvasOriginOnePixelRight) {
  const uint16_t tile[] = {1, 2, 3, 4};
  kxFillPattern_t pattern{2, 2, 0, 0, tile};
  const kxPoint_t rect[] = {{2, 1}, {10, 1}, {10, 5}, {2, 5}};
  Surface s(Kind::k565Q, 16, 8);
  s.canvas->FillPolygonPattern(rect, 4, &pattern, 0xFFFF, 1);
  // The run lies one pixel right of the 2-10 that FillPolygon gives for this rectangle. Tile cells
  // are picked by canvas position, not from the polygon's corner.
  EXPECT_EQ(Runs(s, 1), "3-11 ");
  EXPECT_EQ(s.At(3, 1), 4);  // row 1 -> pattern row 1, column 3 -> pattern column 1
  EXPECT_EQ(s.At(4, 2), 1);
  EXPECT_EQ(s.At(11, 4), 2);
  // Key and stencil.
  pattern.flags = kPatternColourKey;
  pattern.key = 0x10001;  // low 16 bits compared
  Surface k(Kind::k555, 16, 8);
  k.canvas->FillPolygonPattern(rect, 4, &pattern, 0x7C00, 0);
  EXPECT_EQ(k.At(4, 2), 0);
  EXPECT_EQ(k.At(5, 2), 2);
  // With the stencil flag, a cell that passes the key takes the colour of the call instead of the
  // tile's value.
  pattern.flags = kPatternColourKey | kPatternStencil;
  Surface st(Kind::k565Q, 16, 8);
  st.canvas->FillPolygonPattern(rect, 4, &pattern, 0xF800, 0);
  EXPECT_EQ(st.At(4, 2), 0);
  EXPECT_EQ(st.At(5, 2), 0xF800);
  // The translucent class ignores flags: 0x7FFF is transparent.
  const uint16_t tile2[] = {0x7FFF, 0};
  // One row of two cells. The 0 cell is painted in the call's white at weight 31, not in its own
  // value.
  kxFillPattern_t p2{1, 2, kPatternStencil, 0, tile2};
  Surface b(Kind::k565S, 16, 8);
  b.canvas->SetOpacity(255);
  b.canvas->FillPolygonPattern(rect, 4, &p2, 0xFFFF, 0);
  EXPECT_EQ(b.At(4, 2), 0);
  EXPECT_EQ(b.At(5, 2), 0xF7BE);
}

TEST(FillPolygonGradient, RowsAndDither) {
  const kxPoint_t rect[] = {{0, 0}, {4, 0}, {4, 10}, {0, 10}};
  // Row y holds y tenths of 248 for red and blue and of 252 for green: row 1 is 24 / 8 = 3 and 25
  // / 4 = 6, which gives 0x18C3. The last row stands at nine tenths and does not reach the second
  // colour.
  const uint16_t expected[] = {0x0000, 0x18C3, 0x3186, 0x4A49, 0x632C,
                               0x7BEF, 0x94B2, 0xAD95, 0xC658, 0xDF1B};
  Surface s(Kind::k565Q, 6, 12);
  s.canvas->FillPolygonGradient(rect, 4, 0, 0xFFFF, 0, kGradientRowDefault, kGradientRowDefault);
  for (int y = 0; y < 10; ++y) {
    EXPECT_EQ(s.At(0, y), expected[y]) << y;
    EXPECT_EQ(s.At(4, y), expected[y]) << y;
  }
  EXPECT_EQ(s.At(5, 0), 0);
  EXPECT_EQ(s.At(0, 10), 0);

  Surface d1(Kind::k565Q, 6, 12), d2(Kind::k565Q, 6, 12);
  // The fill restarts the random stream itself: two fills after one seeding are equal, and this
  // seed has no influence on them.
  kxSeedRandom(12345);
  d1.canvas->FillPolygonGradient(rect, 4, 0, 0xFFFF, 1, kGradientRowDefault, kGradientRowDefault);
  d2.canvas->FillPolygonGradient(rect, 4, 0, 0xFFFF, 1, kGradientRowDefault, kGradientRowDefault);
  EXPECT_EQ(d1.px, d2.px);
  // The noise stays below one output step, so it cannot lift a held value of 0.
  for (int x = 0; x <= 4; ++x) EXPECT_EQ(d1.At(x, 0), 0);
  EXPECT_NE(d1.px, s.px);
  // First pixel of row 1: held 24 + noise of the seed-0 stream's 6th value.
  kxSeedRandom(0);
  uint16_t h = 0;
  // Each pixel draws one value, and row 0 uses up five for columns 0 to 4.
  for (int i = 0; i < 6; ++i) h = kxRandom();
  EXPECT_EQ(d1.At(0, 1), static_cast<uint16_t>((((24 + (h & 7)) / 8) << 11) |
                                               (((25 + ((h >> 4) & 3)) / 4) << 5) |
                                               ((24 + ((h >> 8) & 7)) / 8)));

  // Explicit rows: above rowFrom the first colour, past rowTo the last step.
  Surface e(Kind::k555, 6, 12);
  e.canvas->FillPolygonGradient(rect, 4, 0x001F, 0x7C00, 0, 2, 6);
  EXPECT_EQ(e.At(1, 0), 0x001F);
  EXPECT_EQ(e.At(1, 2), 0x001F);
  EXPECT_EQ(e.At(1, 6), e.At(1, 9));
  // The translucent class does nothing.
  Surface b(Kind::k565S, 6, 12);
  b.canvas->FillPolygonGradient(rect, 4, 0, 0xFFFF, 0, kGradientRowDefault, kGradientRowDefault);
  EXPECT_EQ(b.Changed(), "");
}
