// The screen's primitives, bitmaps and kit-font text on a detached canvas,
// checked pixel by pixel; off-screen canvases; frames; damage handed to a
// bound blit target.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"

namespace {

constexpr PegColour kBg = 0x0000, kInk = 0xF800, kFill = 0x07E0;

struct PegCanvasTest : ::testing::Test {
  PegScreen s{{0, 0, 99, 79}};
  PegColour At(int x, int y) const { return s.GetPixel(x, y); }
  int Count(PegColour c) const {
    int n = 0;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) n += At(x, y) == c;
    return n;
  }
};

// Installs one font under `id` (the kit keeps the font, not the record).
void InstallFont(const PegFont* font, WORD id) {
  const PegFontEntry fonts[] = {{font, id, 0}, {nullptr, 0, 0}};
  PegResourceRecord record{};
  record.fonts = fonts;
  PegInstallResources(record);
}

PegBrush Brush(PegColour line, WORD width, bool filled = false, PegColour fill = kFill) {
  PegBrush b;
  b.line = line;
  b.width = width;
  b.filled = filled;
  b.fill = fill;
  return b;
}

TEST_F(PegCanvasTest, RectangleFillsInsideAndOutlinesWithItsWidth) {
  s.Rectangle({10, 10, 29, 19}, Brush(kInk, 2, true));
  EXPECT_EQ(At(10, 10), kInk);
  EXPECT_EQ(At(11, 15), kInk);  // second pixel of the outline
  EXPECT_EQ(At(29, 19), kInk);  // inclusive corner
  EXPECT_EQ(At(12, 12), kFill);
  EXPECT_EQ(At(9, 10), kBg);
  EXPECT_EQ(At(30, 19), kBg);
  EXPECT_EQ(Count(kInk) + Count(kFill), 20 * 10);
}

TEST_F(PegCanvasTest, LinesPlotTheirPixelsWithWidthAndDash) {
  s.Line(0, 0, 9, 9, Brush(kInk, 1));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(At(i, i), kInk) << i;
  EXPECT_EQ(Count(kInk), 10);

  PegBrush dashed = Brush(kFill, 1);
  dashed.dash = 0x0F0F0F0F;  // four on, four off
  s.Line(0, 20, 15, 20, dashed);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(At(x, 20), (x / 4) % 2 == 0 ? kFill : kBg) << x;

  s.Line(20, 40, 60, 40, Brush(kInk, 3));
  EXPECT_EQ(At(40, 39), kInk);
  EXPECT_EQ(At(40, 41), kInk);
  EXPECT_EQ(At(40, 42), kBg);

  const PegPoint corner[] = {{70, 5}, {90, 5}, {90, 25}};
  s.PolyLine(corner, 3, Brush(kInk, 1));
  EXPECT_EQ(At(80, 5), kInk);
  EXPECT_EQ(At(90, 15), kInk);
  EXPECT_EQ(At(80, 15), kBg);
}

// One-pixel vertical lines are written straight down the canvas: only the
// part inside the clip and the canvas, whatever the ends.
TEST_F(PegCanvasTest, VerticalLinesKeepToTheClipAndTheCanvas) {
  s.BeginDraw(nullptr, {20, 20, 39, 39});
  s.Line(25, 300, 25, -100, Brush(kInk, 1));  // through the clip, ends far outside
  s.Line(45, 0, 45, 79, Brush(kInk, 1));      // beside it
  s.Line(30, 10, 30, 15, Brush(kInk, 1));     // above it
  s.EndDraw();
  for (int y = 0; y < 80; ++y) EXPECT_EQ(At(25, y), y >= 20 && y <= 39 ? kInk : kBg) << y;
  EXPECT_EQ(Count(kInk), 20);
  s.Line(-5, 0, -5, 79, Brush(kInk, 1));
  s.Line(100, 0, 100, 79, Brush(kInk, 1));
  s.Line(99, 70, 99, 30000, Brush(kInk, 1));
  EXPECT_EQ(Count(kInk), 30);
  EXPECT_EQ(At(99, 79), kInk);
  EXPECT_EQ(At(99, 69), kBg);
}

TEST_F(PegCanvasTest, PolygonFillsByPixelCentresWithColourOrPattern) {
  const PegPoint tri[] = {{10, 10}, {50, 10}, {10, 50}};
  PegBrush b = Brush(0, 0, true);
  s.Polygon(tri, 3, b);
  EXPECT_EQ(At(15, 15), kFill);
  EXPECT_EQ(At(40, 40), kBg);  // beyond the hypotenuse
  EXPECT_EQ(At(10, 10), kFill);
  EXPECT_EQ(At(50, 10), kBg);  // right edge excluded by the centre rule
  EXPECT_EQ(At(10, 50), kBg);

  // A 2 × 2 checker pattern, tiled from the screen's origin.
  const WORD px[] = {0x001F, 0xFFFF, 0xFFFF, 0x001F};
  const PegBitmap pattern{0, 16, 2, 2, 0, 0, reinterpret_cast<const BYTE*>(px)};
  PegBrush p = Brush(kInk, 1);
  p.pattern = &pattern;
  const PegPoint box[] = {{60, 40}, {80, 40}, {80, 60}, {60, 60}};
  s.Polygon(box, 4, p);
  EXPECT_EQ(At(62, 42), 0x001F);
  EXPECT_EQ(At(63, 42), 0xFFFF);
  EXPECT_EQ(At(63, 43), 0x001F);
  EXPECT_EQ(At(60, 50), kInk);  // outline over the fill
  EXPECT_EQ(At(80, 60), kInk);
}

TEST_F(PegCanvasTest, CircleFillsWithinItsRadiusAndRingsItsOutline) {
  s.Circle(50, 40, 10, Brush(kInk, 2, true));
  EXPECT_EQ(At(50, 40), kFill);
  EXPECT_EQ(At(50, 30), kInk);
  EXPECT_EQ(At(60, 40), kInk);
  EXPECT_EQ(At(50, 29), kBg);
  EXPECT_EQ(At(61, 40), kBg);
  EXPECT_EQ(At(58, 48), kBg);  // the square's corner is outside
  s.PutPixel(1, 2, kInk);
  EXPECT_EQ(At(1, 2), kInk);
}

TEST_F(PegCanvasTest, DrawingClipsToTheClipAndTheCanvas) {
  s.BeginDraw(nullptr, {20, 20, 39, 39});
  s.Rectangle({0, 0, 99, 79}, Brush(kInk, 0, true, kFill));
  s.Line(-50, 30, 200, 30, Brush(kInk, 5));
  s.Circle(0, 0, 500, Brush(kInk, 1, true));
  const PegPoint far[] = {{-30000, -30000}, {30000, -30000}, {0, 30000}};
  s.Polygon(far, 3, Brush(kInk, 1, true));
  s.DrawText({-1000, 25}, u"clipped", kInk, PegDefaultFont());
  s.BeginDraw(nullptr, {30, 0, 99, 79});  // nested: the intersection
  s.PutPixel(25, 25, 0x1234);
  s.PutPixel(35, 25, 0x1234);
  s.EndDraw();
  s.EndDraw();
  EXPECT_EQ(At(19, 25), kBg);
  EXPECT_EQ(At(40, 25), kBg);
  EXPECT_EQ(At(25, 25), kFill);
  EXPECT_EQ(At(35, 25), 0x1234);
  EXPECT_EQ(Count(kBg), 100 * 80 - 20 * 20);
  // Off the canvas altogether, with no clip: nothing, and no fault.
  s.Rectangle({-10, -10, -1, -1}, Brush(kInk, 1, true));
  s.Line(200, 200, 300, 300, Brush(kInk, 9));
  EXPECT_EQ(Count(kBg), 100 * 80 - 20 * 20);
}

TEST_F(PegCanvasTest, BitmapsOfEachDepthDrawPlainKeyedBlendedStretchedAndTiled) {
  // 16 bpp with a colour key: the keyed pixel keeps the canvas.
  const WORD px16[] = {0x1111, 0x2222, 0xF81F, 0x3333};
  const PegBitmap keyed{
      kPegBitmapColourKey, 16, 2, 2, 0, 0xF81F, reinterpret_cast<const BYTE*>(px16)};
  s.Bitmap({0, 0}, &keyed);
  EXPECT_EQ(At(0, 0), 0x1111);
  EXPECT_EQ(At(1, 0), 0x2222);
  EXPECT_EQ(At(0, 1), kBg);
  EXPECT_EQ(At(1, 1), 0x3333);

  // 8 bpp: indexes of the kit colour table.
  const BYTE px8[] = {kPegRed, kPegWhite};
  const PegBitmap palette{0, 8, 2, 1, 0, 0, px8};
  s.Bitmap({10, 0}, &palette);
  EXPECT_EQ(At(10, 0), PegGetColour(kPegRed));
  EXPECT_EQ(At(11, 0), PegGetColour(kPegWhite));

  // 24 bpp, blue green red.
  const BYTE px24[] = {0, 0, 255, 255, 0, 0};
  const PegBitmap rgb{0, 24, 2, 1, 0, 0, px24};
  s.Bitmap({20, 0}, &rgb);
  EXPECT_EQ(At(20, 0), PegRgb(255, 0, 0));
  EXPECT_EQ(At(21, 0), PegRgb(0, 0, 255));

  // 32 bpp with alpha: opaque, half over white, clear.
  s.PutPixel(31, 0, 0xFFFF);
  const BYTE px32[] = {0, 0, 255, 255, 0, 0, 0, 128, 255, 255, 255, 0};
  const PegBitmap alpha{kPegBitmapAlpha, 32, 3, 1, 0, 0, px32};
  s.Bitmap({30, 0}, &alpha);
  EXPECT_EQ(At(30, 0), PegRgb(255, 0, 0));
  const PegColour half = At(31, 0);
  EXPECT_NEAR(half >> 11, 15, 1);  // white half-way to black
  EXPECT_EQ(At(32, 0), kBg);

  // Stretched 2 × 2 over 4 × 4: each source pixel becomes a 2 × 2 block.
  const WORD px4[] = {0x1000, 0x2000, 0x3000, 0x4000};
  const PegBitmap four{0, 16, 2, 2, 0, 0, reinterpret_cast<const BYTE*>(px4)};
  s.BitmapStretch({40, 10, 43, 13}, &four);
  EXPECT_EQ(At(41, 11), 0x1000);
  EXPECT_EQ(At(42, 11), 0x2000);
  EXPECT_EQ(At(41, 12), 0x3000);
  EXPECT_EQ(At(43, 13), 0x4000);

  // Tiled from the rectangle's corner, cut at its far edges.
  s.BitmapTile({50, 20, 54, 22}, &four);
  EXPECT_EQ(At(50, 20), 0x1000);
  EXPECT_EQ(At(52, 20), 0x1000);
  EXPECT_EQ(At(53, 21), 0x4000);
  EXPECT_EQ(At(54, 22), 0x1000);
  EXPECT_EQ(At(55, 22), kBg);
  EXPECT_EQ(At(54, 23), kBg);
}

// A keyed RGB565 bitmap cut by the clip on every side, tiled, and with a
// key no 16-bit pixel can equal: each pixel inside the clip is the
// source's own unless it is the key.
TEST_F(PegCanvasTest, KeyedBitmapsKeepTheCanvasUnderTheKeyWhereverTheClipCutsThem) {
  constexpr WORD kKey = 0xF81F;
  constexpr int kW = 7, kH = 5;
  WORD px[kW * kH];
  for (int i = 0; i < kW * kH; ++i) px[i] = i % 3 == 0 ? kKey : static_cast<WORD>(0x0100 + i);
  // Little-endian bytes, as a pack holds them, at an odd address.
  BYTE bytes[1 + 2 * kW * kH];
  for (int i = 0; i < kW * kH; ++i) ce::put_le16(bytes + 1 + 2 * i, px[i]);
  const PegBitmap keyed{kPegBitmapColourKey, 16, kW, kH, 0, kKey, bytes + 1};
  const PegBitmap farKey{kPegBitmapColourKey, 16, kW, kH, 0, 0x1F81F, bytes + 1};
  struct Case {
    const PegBitmap* b;
    PegPoint at;
    PegRect clip;
    bool tiled;
  };
  for (const Case& c : {Case{&keyed, {10, 10}, {12, 11, 15, 13}, false},
                        Case{&keyed, {-3, -2}, {0, 0, 99, 79}, false},
                        Case{&keyed, {96, 77}, {0, 0, 99, 79}, false},
                        Case{&farKey, {10, 10}, {11, 10, 16, 14}, false},
                        Case{&keyed, {20, 30}, {23, 31, 40, 42}, true}}) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << " tiled " << c.tiled);
    s.BeginDraw(nullptr);
    s.Rectangle({0, 0, 99, 79}, Brush(kFill, 0, true, kFill));
    s.EndDraw();
    s.BeginDraw(nullptr, c.clip);
    const PegRect tile{c.at.x, c.at.y, static_cast<SHORT>(c.at.x + 3 * kW - 2),
                       static_cast<SHORT>(c.at.y + 2 * kH + 1)};
    if (c.tiled)
      s.BitmapTile(tile, c.b);
    else
      s.Bitmap(c.at, c.b);
    s.EndDraw();
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        const int dx = x - c.at.x, dy = y - c.at.y;
        const bool inside =
            c.clip.Contains(x, y) &&
            (c.tiled ? tile.Contains(x, y) : dx >= 0 && dy >= 0 && dx < kW && dy < kH);
        PegColour want = kFill;
        if (inside) {
          const WORD v = px[(dy % kH) * kW + dx % kW];
          if (v != c.b->transparent) want = v;
        }
        ASSERT_EQ(At(x, y), want) << x << "," << y;
      }
  }
}

// The ink of a text: pixels that are not the background.
struct Ink {
  PegRect box = kPegEmptyRect;
  int pixels = 0;
};
Ink InkOf(const PegScreen& s, PegColour bg) {
  Ink ink;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.GetPixel(x, y) != bg) {
        ++ink.pixels;
        ink.box = ink.box | PegRect{SHORT(x), SHORT(y), SHORT(x), SHORT(y)};
      }
  return ink;
}

TEST_F(PegCanvasTest, DejaVuTextIsJournalledWithItsRectangleAndInksOnlyInsideIt) {
  const PegFont* f = PegDefaultFont();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->type & kPegFont4Bit);
  EXPECT_GE(f->height, 12);
  const int w = s.TextWidth(u"Waypoint 7", f);
  EXPECT_GT(w, 40);
  EXPECT_EQ(s.DrawText({5, 20}, u"Waypoint 7", 0xFFFF, f), w);
  ASSERT_EQ(s.TextJournal().size(), 1u);
  const PegTextRecord& r = s.TextJournal()[0];
  EXPECT_EQ(r.text, u"Waypoint 7");
  EXPECT_EQ(r.rect, (PegRect{5, 20, SHORT(5 + w - 1), SHORT(20 + f->height - 1)}));
  EXPECT_EQ(r.font, f);
  EXPECT_EQ(r.colour, 0xFFFF);
  const Ink ink = InkOf(s, kBg);
  EXPECT_GT(ink.pixels, 60);
  EXPECT_FALSE(ink.box.IsEmpty());
  EXPECT_EQ(ink.box & r.rect, ink.box);  // every glyph pixel within the measure
  // 4-bit coverage gives edge pixels between the two colours.
  bool partial = false;
  for (int y = r.rect.top; y <= r.rect.bottom; ++y)
    for (int x = r.rect.left; x <= r.rect.right; ++x)
      partial |= At(x, y) != kBg && At(x, y) != 0xFFFF;
  EXPECT_TRUE(partial);
}

// Text blends each pixel over the colour beneath it, whatever colour the
// text starts on: over two colours side by side (and a third painted into
// one glyph), every pixel is the one the same text gives over its own
// colour alone.
TEST(PegScreen, TextOverSeveralColoursBlendsEachPixelOverItsOwn) {
  const PegFont* f = PegDefaultFont();
  ASSERT_NE(f, nullptr);
  const std::u16string text = u"Harbour Road 41";
  constexpr PegColour kLeft = 0x1234, kRight = 0xC618, kSpot = 0x07E0, kText = 0xFFE0;
  PegBrush fill;
  fill.filled = true;
  fill.width = 0;
  auto drawn = [&](PegColour left, PegColour right, bool spot) {
    auto s = std::make_unique<PegScreen>(PegRect{0, 0, 119, 29});
    fill.fill = left;
    s->Rectangle({0, 0, 59, 29}, fill);
    fill.fill = right;
    s->Rectangle({60, 0, 119, 29}, fill);
    if (spot) {
      fill.fill = kSpot;
      s->Rectangle({30, 8, 33, 14}, fill);
    }
    s->DrawText({2, 4}, text.c_str(), kText, f);
    return s;
  };
  const auto both = drawn(kLeft, kRight, true);
  const auto left = drawn(kLeft, kLeft, false), right = drawn(kRight, kRight, false);
  const auto spot = drawn(kSpot, kSpot, false);
  int blended = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) {
      const bool inSpot = x >= 30 && x <= 33 && y >= 8 && y <= 14;
      const PegScreen& alone = inSpot ? *spot : x < 60 ? *left : *right;
      const PegColour under = inSpot ? kSpot : x < 60 ? kLeft : kRight;
      ASSERT_EQ(both->GetPixel(x, y), alone.GetPixel(x, y)) << x << "," << y;
      blended += alone.GetPixel(x, y) != under && alone.GetPixel(x, y) != kText;
    }
  EXPECT_GT(blended, 40) << "the text has partial pixels over each colour";
}

// An installed font draws as the same glyphs would from the kit's own
// fonts, and a font installed again in the same place (its rows now holding
// other glyphs) draws its new glyphs, not the old ones.
TEST_F(PegCanvasTest, InstalledFontsDrawTheirGlyphsAlsoWhenInstalledAgainInPlace) {
  const PegFont* sans = PegDefaultFont();
  ASSERT_NE(sans, nullptr);
  auto drawn = [](const PegFont* f) {
    PegScreen c{{0, 0, 99, 29}};
    c.DrawText({3, 4}, u"Old Mill 7", 0xFFFF, f);
    std::vector<PegColour> px;
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) px.push_back(c.GetPixel(x, y));
    return px;
  };
  std::vector<BYTE> rows(sans->data, sans->data + size_t{sans->bytesPerRow} * sans->height);
  PegFont copy = *sans;
  copy.next = nullptr;
  copy.data = rows.data();
  InstallFont(&copy, 300);
  ASSERT_EQ(PegGetFont(300), &copy);
  const std::vector<PegColour> own = drawn(sans);
  EXPECT_EQ(drawn(&copy), own);
  EXPECT_EQ(drawn(&copy), own) << "drawn again from what the first text made";
  // Blank glyphs in the same rows, installed again: nothing inks.
  std::fill(rows.begin(), rows.end(), BYTE{0});
  InstallFont(&copy, 300);
  const std::vector<PegColour> blank = drawn(&copy);
  EXPECT_EQ(std::count(blank.begin(), blank.end(), kBg), static_cast<std::ptrdiff_t>(blank.size()));
  PegResetResources();
}

// Installed 1-bit and 4-bit pages whose glyphs share strip bytes with their
// neighbours, with blank rows, gaps and partial coverage: every pixel of
// full coverage takes the ink, every blank one keeps the background, and
// partial ones lie between (one coverage, one colour).
TEST_F(PegCanvasTest, GlyphPixelsTakeTheirCoverageOnInstalledPages) {
  // Coverage of 'A' (3 wide), 'B' (5) and 'C' (4) side by side.
  const int kCov[4][12] = {{0, 0, 0, 15, 0, 7, 0, 15, 0, 0, 0, 0},
                           {15, 15, 15, 0, 0, 0, 0, 0, 3, 15, 15, 0},
                           {0, 9, 0, 15, 15, 15, 15, 15, 0, 0, 0, 9},
                           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  const WORD offsets[] = {0, 3, 8, 12, 12};
  for (const bool four : {true, false}) {
    const int bytesPerRow = four ? 6 : 2;
    std::vector<BYTE> rows(size_t(bytesPerRow) * 4, 0);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 12; ++c) {
        BYTE* b = &rows[size_t(r) * bytesPerRow];
        if (four)
          b[c >> 1] |= BYTE((c & 1) ? kCov[r][c] : kCov[r][c] << 4);
        else if (kCov[r][c] != 0)
          b[c >> 3] |= BYTE(0x80 >> (c & 7));
      }
    PegFont font{};
    font.type = four ? kPegFont4Bit : 0;
    font.height = 4;
    font.ascent = 4;
    font.bytesPerRow = WORD(bytesPerRow);
    font.first = 'A';
    font.last = 'D';  // 'D' has no columns
    font.offsets = offsets;
    font.data = rows.data();
    InstallFont(&font, 301);
    PegScreen c{{0, 0, 29, 9}};
    c.DrawText({5, 3}, u"ABDC", kInk, PegGetFont(301));
    std::map<int, PegColour> byCoverage;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 30; ++x) {
        const bool inGlyphs = x >= 5 && x < 17 && y >= 3 && y < 7;
        int v = inGlyphs ? kCov[y - 3][x - 5] : 0;
        if (!four && v != 0) v = 15;
        const PegColour got = c.GetPixel(x, y);
        if (v == 15) {
          EXPECT_EQ(got, kInk) << four << " at " << x << "," << y;
        } else if (v == 0) {
          EXPECT_EQ(got, kBg) << four << " at " << x << "," << y;
        } else {
          EXPECT_NE(got, kInk) << x << "," << y;
          EXPECT_NE(got, kBg) << x << "," << y;
          if (byCoverage.count(v) != 0) {
            EXPECT_EQ(got, byCoverage[v]) << "coverage " << v;
          }
          byCoverage[v] = got;
        }
      }
    PegResetResources();
  }
}

// A character's runs are made at its first drawing, whichever thread draws
// first: screens drawing the same new text at once all come out as one
// drawn alone.
TEST(PegGlyphRunsTest, ScreensDrawingAtOnceMakeEachCharacterOnce) {
  const PegFont* sans = PegDefaultFont();
  ASSERT_NE(sans, nullptr);
  std::vector<BYTE> rows(sans->data, sans->data + size_t{sans->bytesPerRow} * sans->height);
  PegFont copy = *sans;
  copy.next = nullptr;
  copy.data = rows.data();
  const std::u16string text = u"Harbour Road 41, Quay";
  auto drawn = [&] {
    PegScreen c{{0, 0, 199, 29}};
    c.DrawText({2, 4}, text.c_str(), 0xFFFF, PegGetFont(302));
    std::vector<PegColour> px;
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) px.push_back(c.GetPixel(x, y));
    return px;
  };
  InstallFont(&copy, 302);
  const std::vector<PegColour> alone = drawn();
  InstallFont(&copy, 302);  // the runs made again, now by four threads at once
  std::vector<std::vector<PegColour>> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&g, &drawn] { g = drawn(); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, alone);
  PegResetResources();
}

TEST_F(PegCanvasTest, OneBitFontContinuationPagesAndMissingCharacters) {
  const PegFont* mono = PegGetFont(kPegFontSans12Mono);
  ASSERT_NE(mono, nullptr);
  EXPECT_FALSE(mono->type & kPegFont4Bit);
  s.DrawText({0, 0}, u"N", kInk, mono);
  const Ink ink = InkOf(s, kBg);
  EXPECT_GT(ink.pixels, 10);
  EXPECT_EQ(Count(kInk), ink.pixels);  // one bit: full ink or nothing
  // "°" and "é" sit on the second page, "…" on the third; a code no page
  // holds takes no room.
  EXPECT_GT(s.TextWidth(u"\u00b0", mono), 0);
  EXPECT_EQ(s.TextWidth(u"e\u00e9", mono), 2 * s.TextWidth(u"e", mono));
  EXPECT_GT(s.TextWidth(u"\u2026", mono), 0);
  EXPECT_EQ(s.TextWidth(u"\u4e00", mono), 0);
  EXPECT_EQ(s.TextWidth(u"abc", mono, 2), s.TextWidth(u"ab", mono));
  EXPECT_EQ(s.TextHeight(mono), mono->height);
}

TEST_F(PegCanvasTest, OffScreenCanvasBecomesABitmapAndLeavesTheScreenAlone) {
  PegBitmap* b = s.CreateBitmap(20, 10);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(s.CreateBitmap(0, 5), nullptr);
  s.OpenCanvas(b, {50, 50});  // screen point (50, 50) is the bitmap's (0, 0)
  s.Rectangle({50, 50, 59, 54}, Brush(kInk, 0, true, kFill));
  s.PutPixel(69, 59, kInk);
  s.PutPixel(70, 60, kInk);  // past the bitmap: clipped
  s.CloseCanvas();
  EXPECT_EQ(Count(kBg), 100 * 80);
  s.Bitmap({0, 0}, b);
  EXPECT_EQ(At(0, 0), kFill);
  EXPECT_EQ(At(9, 4), kFill);
  EXPECT_EQ(At(10, 4), kBg);
  EXPECT_EQ(At(19, 9), kInk);
  s.DestroyBitmap(b);
}

// Notes each blit.
struct FakeTarget : PegBlitTarget {
  void Blit(const WORD* pixels, int stride, int width, int height, const PegRect& damage) override {
    EXPECT_EQ(stride, width);
    blits.push_back(damage);
    last = pixels[damage.top * stride + damage.left];
    (void)height;
  }
  std::vector<PegRect> blits;
  PegColour last = 0;
};

TEST_F(PegCanvasTest, BoundScreenBlitsTheDamageAtTheOutermostEnd) {
  FakeTarget t;
  s.Bind(&t);
  s.BeginDraw(nullptr);
  s.Rectangle({10, 10, 19, 19}, Brush(kInk, 0, true));
  s.BeginDraw(nullptr, {0, 0, 14, 79});
  s.PutPixel(30, 30, kInk);  // clipped away: no damage
  s.EndDraw();
  EXPECT_TRUE(t.blits.empty());
  s.PutPixel(40, 5, kInk);
  s.EndDraw();
  ASSERT_EQ(t.blits.size(), 1u);
  EXPECT_EQ(t.blits[0], (PegRect{10, 5, 40, 19}));
  s.BeginDraw(nullptr);
  s.EndDraw();  // nothing drawn, nothing sent
  EXPECT_EQ(t.blits.size(), 1u);
}

TEST(PegThing, FrameKindsSetTheClientAreaAndDrawTheirEdges) {
  struct {
    DWORD kind;
    int width;
  } const rows[] = {{kPegFrameNone, 0},
                    {kPegFrameThin, 1},
                    {kPegFrameRaised, 2},
                    {kPegFrameRecessed, 2},
                    {kPegFrameThick, 5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    PegKit kit(60, 40);
    auto* p = new PegPrompt({10, 10, 49, 29}, u"", 0, row.kind);
    p->SetColour(kPegColourNormal, kPegGreen);
    kit.Presentation().Add(p);
    EXPECT_EQ(p->ClientRect(), (PegRect{SHORT(10 + row.width), SHORT(10 + row.width),
                                        SHORT(49 - row.width), SHORT(29 - row.width)}));
    kit.Presentation().DrawPending();
    const PegColour green = PegGetColour(kPegGreen);
    EXPECT_EQ(kit.Screen().GetPixel(10 + row.width, 20), green);
    if (row.width > 0) {
      EXPECT_NE(kit.Screen().GetPixel(10, 20), green);
    }
    EXPECT_EQ(kit.Screen().GetPixel(9, 20), PegGetColour(kPegBlack));  // the root's own colour
  }
}

TEST(PegScreen, AnObjectRendersIntoABitmapOfItsSize) {
  PegKit kit(60, 40);
  PegPrompt p({5, 5, 44, 24}, u"Go", 0, kPegFrameThin | kPegTextLeft);
  p.SetColour(kPegColourNormal, kPegYellow);
  PegBitmap* b = kit.Screen().RenderToBitmap(&p);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 40);
  EXPECT_EQ(b->height, 20);
  EXPECT_EQ(ce::get_le16(b->data + 2 * (5 * 40 + 30)), PegGetColour(kPegYellow));
  EXPECT_EQ(ce::get_le16(b->data), PegGetColour(kPegBlack));  // the thin frame
  ASSERT_EQ(kit.Screen().TextJournal().size(), 1u);
  EXPECT_EQ(kit.Screen().TextJournal()[0].text, u"Go");
  EXPECT_FALSE(p.IsVisible());
  kit.Screen().DestroyBitmap(b);
}

}  // namespace

namespace {

// Paints nothing of its own.
struct Glass : PegThing {
  using PegThing::PegThing;
  void Draw() override {}
};

TEST(PegWindow, BackgroundUnderAnOpaqueChildIsSkippedButShowsThroughATransparentOne) {
  PegKit kit(40, 30);
  auto* w = new PegWindow({0, 0, 39, 29}, kPegFrameNone);
  w->SetColour(kPegColourNormal, kPegRed);
  auto* glass = new Glass({0, 0, 39, 29});
  w->Add(glass);
  kit.Presentation().Add(w);
  kit.Presentation().DrawPending();
  EXPECT_EQ(kit.Screen().GetPixel(20, 15), 0);  // hidden behind the child: not drawn
  glass->AddStatus(kPegStatTransparent);
  w->Invalidate();
  kit.Presentation().DrawPending();
  EXPECT_EQ(kit.Screen().GetPixel(20, 15), PegGetColour(kPegRed));
}

}  // namespace

namespace {

TEST(PegScreen, TextJournalKeepsItsNewestRecordsPastItsLimit) {
  PegScreen s({0, 0, 9, 9});
  for (size_t i = 0; i <= PegScreen::kJournalLimit; ++i)
    s.DrawText({0, 0}, i == PegScreen::kJournalLimit ? u"last" : u"x", 0xFFFF, PegDefaultFont());
  EXPECT_LE(s.TextJournal().size(), PegScreen::kJournalLimit);
  EXPECT_GT(s.TextJournal().size(), PegScreen::kJournalLimit / 2);
  EXPECT_EQ(s.TextJournal().back().text, u"last");
}

}  // namespace
