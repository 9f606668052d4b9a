// Bitmap-font text, rotated labels, bitmap conversion and the view helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "canvas_fixture.h"
#include "font_fixture.h"
#include "kx/raster/view_services.h"

using namespace kx_raster_test;

namespace {

// Kind 1, codes 'A'..'D' ('C' absent: zero width), 5 rows.
TestFont Font1() {
  // With widths 3, 2, 0 and 4 the strip is nine columns wide, so 'D' runs over a byte boundary.
  return TestFont(1, 'A', 'D',
                  {{'A', {"1.1", ".1.", "111", "1.1", "..1"}},
                   {'B', {"11", "1.", "11", "1.", "11"}},
                   {'D', {"1..1", ".11.", "....", "1111", "1..1"}}});
}

// What the walk must draw: every set pixel of every glyph at its unclipped
// place, kept when inside the clip rectangle.
std::set<std::pair<int, int>> Reference(const TestFont& f, const char* text, int x, int y, int l,
                                        int r, int t, int b) {
  std::set<std::pair<int, int>> out;
  for (const char* p = text; *p; ++p) {
    // The cast keeps codes from 0x80 up positive where char is signed.
    const int c = static_cast<uint8_t>(*p);
    // A code outside the font draws nothing and does not move x, so "xAyB" gives the same pixels
    // as "AB".
    if (c < f.font.firstCode || c > f.font.lastCode) continue;
    // The offsets need one entry more than there are codes, as the last glyph's end is read from
    // the entry after it. Equal neighbours mean a glyph of zero width.
    const int u0 = f.offsets[c - f.font.firstCode], u1 = f.offsets[c - f.font.firstCode + 1];
    for (int row = 0; row < f.font.height; ++row) {
      for (int u = u0; u < u1; ++u) {
        // The leftmost column is the top bit of a byte: column 9 is byte 1, shifted down by 6.
        const uint8_t byte = f.strip[static_cast<size_t>(row) * f.font.bytesPerRow + u / 8];
        if (((byte >> (7 - u % 8)) & 1) == 0) continue;
        const int px = x + (u - u0), py = y + row;
        if (px >= l && px < r && py >= t && py < b) out.insert({px, py});
      }
    }
    // x moves on by the full width even when the glyph was clipped away, so later glyphs keep
    // their place.
    x += u1 - u0;
  }
  return out;
}

// Kind 1 with glyphs wide enough to hold blank strip bytes, starting off a
// byte boundary ('A' 3 wide, 'B' 22, 'C' 13): B's first row has ink right
// after two blank bytes.
TestFont Font1Wide() {
  return TestFont(
      1, 'A', 'C',
      {{'A', {"1.1", "...", ".1."}},
       {'B', {"1....................1", "......................", ".........1.....1......"}},
       {'C', {".............", "1...........1", "......1......"}}});
}

}  // namespace

TEST(DrawText, GlyphWalkEqualsTheClippedGlyphsAtEveryPlacement) {
  const TestFont narrow = Font1(), wide = Font1Wide();
  const std::pair<const TestFont*, const char*> texts[] = {
      {&narrow, "ABD"},      {&narrow, "DCAB"}, {&narrow, "xAyB"}, {&narrow, ""},
      {&narrow, "AAAAAAAA"}, {&wide, "ABC"},    {&wide, "CBA"},    {&wide, "BB"}};
  // These two classes store the text colour unchanged, so a drawn pixel can be compared with
  // 0x1234. The translucent class blends and would give other values.
  for (Kind kind : {Kind::k565Q, Kind::k555}) {
    for (const auto& [font, text] : texts) {
      const TestFont& f = *font;
      // The range slides each text across the clip columns 2 to 12: at -40 the 44-pixel "BB" still
      // reaches into them, and at 14 every text starts to their right.
      for (int x = -40; x <= 14; x += 1) {
        for (int y = -6; y <= 12; y += 3) {
          Surface s(kind, 16, 12);
          // The clip is smaller than the surface on all sides, so a pixel drawn outside it lands
          // in memory that is examined and fails the comparison.
          s.canvas->SetClip(2, 13, 3, 9);
          s.canvas->DrawText(text, &f.font, x, y, 0x1234, 0);
          std::set<std::pair<int, int>> got;
          for (int py = 0; py < s.h; ++py)
            for (int px = 0; px < s.w; ++px)
              if (s.At(px, py) != 0) {
                EXPECT_EQ(s.At(px, py), 0x1234);
                got.insert({px, py});
              }
          ASSERT_EQ(got, Reference(f, text, x, y, 2, 13, 3, 9))
              << KindName(kind) << " '" << text << "' at " << x << "," << y;
        }
      }
    }
  }
}

TEST(DrawText, RowsAboveTheClipTop) {
  // 14 rows: at clipTop - 14 nothing, at clipTop - 13 only the last row.
  std::vector<std::string> rows(14, "1");
  const TestFont f(1, 'A', 'A', {{'A', rows}});
  Surface s(Kind::k565Q, 4, 20);
  s.canvas->SetClip(0, 4, 5, 20);
  // At y = -9 the rows are -9 to 4, all above clip top 5. One further down, the last row lands on
  // 5. The same surface serves for both because the first call leaves it empty.
  s.canvas->DrawText("A", &f.font, 0, 5 - 14, 0xFFFF, 0);
  EXPECT_EQ(s.Changed(), "");
  s.canvas->DrawText("A", &f.font, 0, 5 - 13, 0xFFFF, 0);
  EXPECT_EQ(s.Changed(), "0,5=65535 ");
}

TEST(DrawText, PixelRulesPerKindAndClass) {
  // The glyph text gives one digit per pixel: 0 to 3 for kind 2, a hexadecimal coverage of 0 to 15
  // for kind 5.
  const TestFont two(2, 'a', 'a', {{'a', {"0123"}}});
  const TestFont nib(5, 'a', 'a', {{'a', {"f81"}}});
  const TestFont one(1, 'a', 'a', {{'a', {"1"}}});
  struct Case {
    const char* name;
    Kind kind;
    const TestFont* font;
    uint16_t background, colour, second;
    std::vector<uint16_t> expected;
  };
  // For kind 2, value 0 leaves the background, 1 stores the colour, and 2 and 3 both store the
  // second colour. For kind 5 white over black gives 31 * k / 16 rounded down: coverage 15, 8 and
  // 1 become 29, 15 and 1 in red and blue. Green is 58, 30 and 2 in 565, and 28, 14 and 0 in 555,
  // even in each case.
  const Case cases[] = {
      {"kind 2 stores colour / second colour",
       Kind::k565Q,
       &two,
       0x0001,
       0xF800,
       0x07E0,
       {0x0001, 0xF800, 0x07E0, 0x07E0}},
      // Green loses its lowest bit: 8 gives green 30, not 31.
      {"kind 5 white over black, 565", Kind::k565Q, &nib, 0, 0xFFFF, 0, {0xEF5D, 0x7BCF, 0x0841}},
      {"kind 5 white over black, 555", Kind::k555, &nib, 0, 0x7FFF, 0, {0x779D, 0x3DCF, 0x0401}},
      {"kind 1 on the translucent class at opacity 155",
       Kind::k565S,
       &one,
       0,
       0xFFFF,
       0,
       {Blend565(0, 0xFFFF, 155 >> 3)}},
  };
  for (const Case& c : cases) {
    Surface s(c.kind, 4, 1, c.background);
    // No opacity is set in this loop, so the translucent case runs at the value the surface starts
    // with; 155 >> 3 makes it weight 19.
    s.canvas->DrawText("a", &c.font->font, 0, 0, c.colour, c.second);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(s.At(static_cast<int>(i), 0), c.expected[i]) << c.name << " pixel " << i;
    }
  }
  // Nibbles on the translucent class blend with (k * opacity) >> 8 sixteenths:
  // 15 at opacity 255 gives 14/16.
  Surface t(Kind::k565S, 3, 1);
  t.canvas->SetOpacity(255);
  t.canvas->DrawText("a", &nib.font, 0, 0, 0xFFFF, 0);
  Surface q(Kind::k565Q, 3, 1);
  // (15 * 255) >> 8 is 14, so an opaque glyph of coverage e has to give the same pixel.
  const TestFont fourteen(5, 'a', 'a', {{'a', {"e"}}});
  q.canvas->DrawText("a", &fourteen.font, 0, 0, 0xFFFF, 0);
  EXPECT_EQ(t.At(0, 0), q.At(0, 0));
}

TEST(DrawText, HighCodesAreSkippedOnlyByTheTranslucentClass) {
  std::map<int, std::vector<std::string>> glyphs{{0xE9, {"1"}}, {'b', {"1"}}};
  const TestFont f(1, 32, 255, glyphs);
  const char text[] = {static_cast<char>(0xE9), 'b', 0};
  for (Kind kind : {Kind::k565Q, Kind::k565S, Kind::k555}) {
    Surface s(kind, 4, 1);
    s.canvas->DrawText(text, &f.font, 0, 0, 0x7BEF, 0);
    const bool skipped = kind == Kind::k565S;
    // Column 0 is drawn in either case, by the high code or by 'b' moved into its place, so it is
    // column 1 that tells the classes apart.
    EXPECT_EQ(s.At(0, 0) != 0, true) << KindName(kind);
    // Skipped: 'b' moves into column 0 and column 1 stays clear.
    EXPECT_EQ(s.At(1, 0) != 0, !skipped) << KindName(kind);
  }
}

namespace {

// "AB": a solid 4x6 block, then 4 empty columns.
TestFont Block() {
  // The ink sits wholly at the start of the label, so the centre of the drawn pixels shows which
  // way the label was turned.
  return TestFont(1, 'A', 'B',
                  {{'A', {"1111", "1111", "1111", "1111", "1111", "1111"}},
                   {'B', {"....", "....", "....", "....", "....", "...."}}});
}

struct Mass {
  double x = 0, y = 0;
  int n = 0;
};

// Centre of the pixels at or near the text colour (green channel high).
Mass TextMass(const Surface& s) {
  // A green level of 40 or more out of 63 picks out the text colour 0x07E0 and leaves out the halo
  // colour 0x001F, which has no green. With no such pixel the centre stays at 0,0, so callers have
  // to look at n first.
  Mass m;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if (((s.At(x, y) >> 5) & 63) >= 40) m.x += x, m.y += y, ++m.n;
  if (m.n) m.x /= m.n, m.y /= m.n;
  return m;
}

}  // namespace

TEST(DrawRotatedText, DirectionsTurnTheLabelAboutItsAnchor) {
  const TestFont f = Block();
  struct Case {
    int dx, dy;
    int sideX, sideY;  // where the solid half lies relative to the anchor
  };
  // The label is centred on its anchor, so the solid glyph lies opposite to the reading direction.
  // For (0,1) it lies below the anchor and the text runs up the surface: a positive dy points
  // towards smaller rows. For (7,7) it lies to the left and below.
  const Case cases[] = {{1, 0, -1, 0},  {0, 1, 0, 1},  {-1, 0, 1, 0},
                        {0, -1, 0, -1}, {0, 0, -1, 0}, {7, 7, -1, 1}};
  for (const Case& c : cases) {
    Surface s(Kind::k565S, 40, 40);
    s.canvas->DrawRotatedText("ABB", &f.font, 20, 20, c.dx, c.dy, 0x07E0, 0x001F);
    const Mass m = TextMass(s);
    // The centre means little when few pixels pass the threshold, so the case stops here unless
    // more than 8 of the block's 24 do.
    ASSERT_GT(m.n, 8) << c.dx << "," << c.dy;
    // The text copy sits one pixel right of and below the centred place, which puts the label's
    // middle at 20.5. Level "ABB" starts at x = 14, so its block covers about columns 15 to 18,
    // with a mean of 16.5: 4 to the left, side -1. Differences of up to 1 count as no side.
    auto side = [](double v) { return v < -1 ? -1 : (v > 1 ? 1 : 0); };
    EXPECT_EQ(side(m.x - 20.5), c.sideX) << c.dx << "," << c.dy;
    EXPECT_EQ(side(m.y - 20.5), c.sideY) << c.dx << "," << c.dy;
  }
  // A zero direction draws exactly what the level direction draws.
  Surface level(Kind::k565S, 40, 40), zero(Kind::k565S, 40, 40);
  level.canvas->DrawRotatedText("AB", &f.font, 20, 20, 5, 0, 0x07E0, 0x001F);
  zero.canvas->DrawRotatedText("AB", &f.font, 20, 20, 0, 0, 0x07E0, 0x001F);
  EXPECT_EQ(level.px, zero.px);
}

TEST(DrawRotatedText, LevelLabelGeometryAndWeights) {
  // Level: W3 = 8, H2 = 6, centred: X0 = 20 - 4, Y0 = 20 - 3; the text copy at
  // (+1, +1). Full coverage keeps 247 after the first pass, so the text colour
  // is blended, never stored.
  const TestFont f = Block();
  Surface s(Kind::k565S, 40, 40);
  // Halo colour 0 equals the background, so a pixel that is not zero has text colour in it.
  s.canvas->DrawRotatedText("AB", &f.font, 20, 20, 1, 0, 0xFFFF, 0);
  uint16_t brightest = 0;
  for (uint16_t p : s.px) brightest = std::max(brightest, p);
  EXPECT_GT(brightest, 0);
  EXPECT_LT(brightest, 0xFFFF);
  // Nothing beyond the label's box plus the halo offsets.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (x < 16 || x > 16 + 8 + 2 || y < 17 || y > 17 + 6 + 2) {
        EXPECT_EQ(s.At(x, y), 0) << x << "," << y;
      }
}

TEST(DrawRotatedText, ClipEdgesLeaveTheBorderColumnAndRowClear) {
  // "AAAA" level at (20, 20): 16 x 6 from (12, 17); every copy straddles a
  // clip of left 15 and top 20, and one of right 22 and bottom 21.
  const TestFont f = Block();
  struct Case {
    int l, r, t, b;
    int clearCol, drawnCol, clearRow, drawnRow;
  };
  // The outermost column and row inside the clip stay empty: with left 15 and top 20 drawing
  // begins at column 16 and row 21; with right 22 and bottom 21, which are exclusive, it ends at
  // column 20 and row 19.
  const Case cases[] = {{15, 40, 20, 40, 15, 16, 20, 21}, {0, 22, 0, 21, 21, 20, 20, 19}};
  for (const Case& c : cases) {
    Surface s(Kind::k565S, 40, 40);
    s.canvas->SetClip(c.l, c.r, c.t, c.b);
    // Both colours are white, so the text or any halo copy straying into the border would be
    // counted.
    s.canvas->DrawRotatedText("AAAA", &f.font, 20, 20, 1, 0, 0xFFFF, 0xFFFF);
    int inClearCol = 0, inDrawnCol = 0, inClearRow = 0, inDrawnRow = 0;
    for (int i = 0; i < 40; ++i) {
      inClearCol += s.At(c.clearCol, i) != 0;
      inDrawnCol += s.At(c.drawnCol, i) != 0;
      inClearRow += s.At(i, c.clearRow) != 0;
      inDrawnRow += s.At(i, c.drawnRow) != 0;
    }
    EXPECT_EQ(inClearCol, 0) << c.l;
    EXPECT_GT(inDrawnCol, 0) << c.l;
    EXPECT_EQ(inClearRow, 0) << c.l;
    EXPECT_GT(inDrawnRow, 0) << c.l;
  }
}

TEST(DrawRotatedText, OnlyTheTranslucentClassDrawsAndThePairAlwaysUsesIt) {
  const TestFont f = Block();
  for (Kind kind : {Kind::k565Q, Kind::k555}) {
    Surface s(kind, 20, 20);
    s.canvas->DrawRotatedText("AB", &f.font, 10, 10, 1, 0, 0xFFFF, 0xFFFF);
    EXPECT_EQ(s.Changed(), "") << KindName(kind);
  }
  std::vector<uint16_t> px(400, 0);
  // px is declared first and so outlives the canvas that draws into it; the unique_ptr owns the
  // canvas.
  std::unique_ptr<kxCCanvas> pair(kxCCanvas::Create(0, px.data(), 20, 20));
  pair->SetOpacity(255);  // A is current
  pair->DrawRotatedText("AB", &f.font, 10, 10, 1, 0, 0xFFFF, 0xFFFF);
  // The buffer has 400 pixels, so fewer than 400 zeros means that something was drawn.
  EXPECT_NE(std::count(px.begin(), px.end(), 0), 400);
}

TEST(ConvertBitmap, ConversionTable) {
  struct Case {
    const char* name;
    Kind kind;
    uint8_t flags, bits;
    std::vector<uint8_t> bytes;  // one pixel
    int dither;
    // -3 stands for dithered black, where the result is random and gets an upper bound instead of
    // a value.
    int expected;  // -1: source returned, -2: none
  };
  // Flag 0x40 means red first for 24-bit pixels and RGB555 for 16-bit ones; without it they are
  // blue first and RGB565. With flag 0x10 the pixel {1,0,0} comes out as exactly 1 even when
  // dithered, while without the flag it becomes 0. In the two RGB555 rows green 31 becomes 63 for
  // white but 62 for 0x7FEF.
  const Case cases[] = {
      {"white, 565", Kind::k565Q, 0, 24, {255, 255, 255}, 0, 0xFFFF},
      {"white dithered saturates", Kind::k565Q, 0, 24, {255, 255, 255}, 1, 0xFFFF},
      {"black dithered", Kind::k565Q, 0, 24, {0, 0, 0}, 1, -3},
      {"BGR order", Kind::k565Q, 0, 24, {0, 0, 255}, 0, 0xF800},
      {"RGB order", Kind::k565Q, 0x40, 24, {0, 0, 255}, 0, 0x001F},
      {"key pixel, BGR", Kind::k565Q, 0x10, 24, {1, 0, 0}, 1, 1},
      {"key pixel, RGB", Kind::k565Q, 0x50, 24, {1, 0, 0}, 1, 1},
      {"no key flag", Kind::k565Q, 0x00, 24, {1, 0, 0}, 0, 0},
      {"555 white", Kind::k555, 0, 24, {255, 255, 255}, 0, 0x7FFF},
      {"555 from 24 bits sets the flag",
       Kind::k555,
       0x40,
       24,
       {8, 16, 24},
       0,
       (1 << 10) | (2 << 5) | 3},
      {"RGB555 0x7FFF to 565", Kind::k565Q, 0x40, 16, {0xFF, 0x7F}, 0, 0xFFFF},
      {"RGB555 0x7FEF to 565", Kind::k565Q, 0x40, 16, {0xEF, 0x7F}, 0, 0xFFCF},
      {"RGB565 on 565 is the source", Kind::k565S, 0, 16, {0x12, 0x34}, 0, -1},
      {"RGB555 on 555 is the source", Kind::k555, 0x40, 16, {0x12, 0x34}, 0, -1},
      {"RGB565 to 555", Kind::k555, 0, 16, {0xFF, 0xFF}, 0, 0x7FFF},
      {"alpha flag refused", Kind::k565Q, 0x80, 24, {1, 2, 3}, 0, -2},
      {"stray flag refused", Kind::k565Q, 0x01, 24, {1, 2, 3}, 0, -2},
      {"8 bits refused", Kind::k565Q, 0, 8, {1}, 0, -2},
  };
  for (const Case& c : cases) {
    Surface s(c.kind, 1, 1);
    // A copy, because the cases are const and the bitmap record takes a pointer to writable
    // pixels.
    std::vector<uint8_t> bytes = c.bytes;
    kxBitmap_t src{c.flags, c.bits, 1, 1, 0x55, bytes.data()};
    kxBitmap_t* out = s.canvas->ConvertBitmap(&src, c.dither);
    if (c.expected == -1) {
      // A bitmap already in the canvas's format comes back as the same pointer. It is a local
      // here, so the loop must skip kxFreeBitmap for it.
      EXPECT_EQ(out, &src) << c.name;
      continue;
    }
    if (c.expected == -2) {
      EXPECT_EQ(out, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(out, nullptr) << c.name;
    EXPECT_EQ(out->bitsPerPixel, 16) << c.name;
    // The key is carried over unchanged, not converted to the new pixel format.
    EXPECT_EQ(out->colourKey, 0x55u) << c.name;
    // The flag describes the result: set for a 555 canvas and clear for a 565 one, whatever the
    // source had.
    EXPECT_EQ(out->flags & 0x40, c.kind == Kind::k555 ? 0x40 : 0) << c.name;
    const uint16_t v = static_cast<uint16_t*>(out->pixels)[0];
    if (c.expected == -3) {
      // The bound is 0x0821, black with each channel raised by one step.
      EXPECT_LE(v, (1 << 11) | (1 << 5) | 1) << c.name;
    } else {
      EXPECT_EQ(v, c.expected) << c.name;
    }
    kxFreeBitmap(out);
  }
}

TEST(ConvertBitmap, DitherSpreadsOneStepAndTheRecordSitsBeforeItsPixels) {
  // Red 4 dithered comes out as red level 0 or 1 about equally often.
  const int n = 4000;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) bytes.insert(bytes.end(), {0, 0, 4});  // B, G, R
  kxBitmap_t src{0, 24, static_cast<uint16_t>(n), 1, 0, bytes.data()};
  Surface s(Kind::k565Q, 1, 1);
  // A fixed seed makes the std::rand sequence, and so the count below, repeatable.
  std::srand(7);
  kxBitmap_t* out = s.canvas->ConvertBitmap(&src, 1);
  ASSERT_NE(out, nullptr);
  // The pixels begin right behind the record, so the record is all that is handed to kxFreeBitmap;
  // out->pixels is not released separately.
  EXPECT_EQ(static_cast<void*>(out + 1), out->pixels);
  int ones = 0;
  for (int i = 0; i < n; ++i) {
    const int red = static_cast<uint16_t*>(out->pixels)[i] >> 11;
    ASSERT_LE(red, 1);
    ones += red;
  }
  // About 2000 of the 4000 pixels should be one. The limits 1600 and 2400 are some twelve standard
  // deviations away, far beyond chance.
  EXPECT_GT(ones, n * 4 / 10);
  EXPECT_LT(ones, n * 6 / 10);
  kxFreeBitmap(out);
}

TEST(ViewHelpers, TextWidthRotatedBoundsAndClipper) {
  const TestFont f = Font1();
  // 0xC1 is 'A' with the top bit set. It lies outside the font and adds nothing, so the width is 3
  // + 4 = 7; masked to 7 bits it would count as another 'A' and give 10.
  const char high[] = {'A', static_cast<char>(0xC1), 'D', 0};
  EXPECT_EQ(TextWidth("ABCD", &f.font), 3 + 2 + 0 + 4);
  EXPECT_EQ(TextWidth("", &f.font), 0);
  EXPECT_EQ(TextWidth("AB", nullptr), 0);
  EXPECT_EQ(TextWidth(high, &f.font), 7);

  struct Rot {
    int angle;
    kxRotatedRect_t expected;
  };
  const kxRotatedRect_t r{0, 0, 100, 40};
  // The box turns about its own centre, (50,20): at 90 degrees it is 40 wide and 100 high, so x
  // runs from 30 to 70 and y from -30 to 70.
  const Rot rots[] = {{0, {0, 0, 100, 40}},     {360, {0, 0, 100, 40}},   {90, {30, -30, 70, 70}},
                      {-90, {30, -30, 70, 70}}, {270, {30, -30, 70, 70}}, {180, {0, 0, 100, 40}}};
  for (const Rot& c : rots) {
    const kxRotatedRect_t b = kxRotatedBoundingBox(r, c.angle);
    EXPECT_NEAR(b.x0, c.expected.x0, 1) << c.angle;
    EXPECT_NEAR(b.y0, c.expected.y0, 1) << c.angle;
    EXPECT_NEAR(b.x1, c.expected.x1, 1) << c.angle;
    EXPECT_NEAR(b.y1, c.expected.y1, 1) << c.angle;
  }
  const kxRotatedRect_t a = RotatedBounds(r, 45);
  EXPECT_NEAR(a.x1 - a.x0, (100 + 40) * 0.7071, 2);

  struct Clip {
    int x0, y0, x1, y1;
    bool visible;
    int ex0, ey0, ex1, ey1;
  };
  // The limits are inclusive, as a clipped end may lie on 10 itself. A rejected segment keeps its
  // ends as they were.
  const Clip clips[] = {{-10, 5, 20, 5, true, 0, 5, 10, 5},
                        {2, 2, 8, 8, true, 2, 2, 8, 8},
                        {-5, -5, -1, 20, false, -5, -5, -1, 20},
                        {0, 10, 10, 0, true, 0, 10, 10, 0},
                        {-10, -10, 20, 20, true, 0, 0, 10, 10}};
  for (const Clip& c : clips) {
    // The clipper writes the new ends back into its arguments, so it works on copies.
    int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    EXPECT_EQ(kxClipSegment(x0, y0, x1, y1, 0, 10, 0, 10), c.visible);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({c.ex0, c.ey0, c.ex1, c.ey1}))
        << c.x0 << "," << c.y0;
  }
}

// The clipper moves an end onto the y edges before the x edges and adds the
// truncated integer step from the first point: (-2,2)-(1,1) meets x = 0 at
// y = 2 + trunc(-2/3) = 2, and (2,2)-(0,-5) meets y = 0 at x = 2 + trunc(4/-7)
// = 2, where truncating the exact crossing would give 1.
TEST(ViewHelpers, ClipperStepsAreIntegerAndYEdgesComeFirst) {
  struct Clip {
    int32_t x0, y0, x1, y1;
    int32_t xmin, xmax, ymin, ymax;
    bool visible;
    int32_t ex0, ey0, ex1, ey1;
  };
  // The distance from lo to hi is 2^32 - 1, which does not fit in 32 bits, so the differences and
  // products need a wider type.
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  // The first end is settled before the second, and the second is measured from it. In the corner
  // cut the first end becomes (0,1); the second then gets x = 0 + trunc(4/3) = 1. Measured from
  // the original (-1,1) it would be -1 + trunc(5/3) = 0.
  const Clip clips[] = {
      {-2, 2, 1, 1, 0, 10, 0, 10, true, 0, 2, 1, 1},
      {2, 2, 0, -5, 0, 10, 0, 10, true, 2, 2, 2, 0},
      {2, 1, -3, 0, 0, 10, 0, 10, true, 2, 1, 0, 1},
      {6, 1, -1, -1, 0, 10, 0, 10, true, 6, 1, 3, 0},
      // A corner cut: the y edge is taken first, then the x edge.
      {-1, 1, 4, -2, 0, 10, 0, 10, true, 0, 1, 1, 0},
      // Spans of the whole 32-bit range do not overflow the step.
      {lo + 5, lo + 5, hi, hi, lo, hi - 10, lo, hi - 10, true, lo + 5, lo + 5, hi - 10, hi - 10},
      {lo, lo, hi, hi, 0, 100, 0, 100, true, 0, 0, 100, 100},
  };
  for (const Clip& c : clips) {
    int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    EXPECT_EQ(ClipSegmentInt(x0, y0, x1, y1, c.xmin, c.xmax, c.ymin, c.ymax), c.visible);
    EXPECT_EQ(std::vector<int32_t>({x0, y0, x1, y1}),
              std::vector<int32_t>({c.ex0, c.ey0, c.ex1, c.ey1}))
        << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}
