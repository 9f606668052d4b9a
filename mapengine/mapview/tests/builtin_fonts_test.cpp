// The built-in label fonts and shield icons, drawn on the RGB565 canvas.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "kx/mapview/builtin_fonts.h"
#include "kx/mapview/palette.h"
#include "kx/mapview/style_table.h"
#include "kx/raster/canvas.h"
#include "kx/raster/label_drawers.h"
#include "kx/raster/view_services.h"

namespace {

// These fonts have fixed cells, so a text's width is its count of printable characters times the
// cell: "Main" is 4 x 6 = 24 in font 0, 28 in font 1 and 48 in font 2.
TEST(BuiltinFonts, CellsOfEachFontAndGlyphPixelsWhereTheTableSays) {
  struct Row {
    int32_t index;
    int32_t height, cell;
  } rows[] = {{0, 9, 6}, {1, 9, 7}, {2, 18, 12}};
  for (const Row& r : rows) {
    const kxFont_t* f = kxBuiltinFont(r.index);
    ASSERT_NE(nullptr, f) << r.index;
    EXPECT_EQ(1, f->kind);
    EXPECT_EQ(r.height, f->height) << r.index;
    EXPECT_EQ(4 * r.cell, TextWidth("Main", f)) << r.index;
    // 0x7E is the last code that has a cell. Its neighbour 0x7F and the control code 0x1F add no
    // width.
    EXPECT_EQ(r.cell, TextWidth("\x7e", f)) << r.index;
    EXPECT_EQ(0, TextWidth("\x7f\x1f", f)) << "codes outside the font";
  }
  EXPECT_EQ(nullptr, kxBuiltinFont(3));
  EXPECT_EQ(nullptr, kxBuiltinFont(-1));

  // 'I': blank first column, top and bottom bars in the second, a full stem
  // in the third; one blank row above the glyph.
  std::vector<uint16_t> px(40 * 30, 0);
  // The canvas draws straight into px, which is why the checks can read the vector. The vector has
  // to outlive the canvas.
  std::unique_ptr<kxCCanvas> canvas(kxCCanvas::Create(0, px.data(), 40, 30));
  // With the cell's corner at (10, 5), column 10 is the blank one, 11 holds the bars and 12 the
  // stem. Rows 6 to 12 carry the glyph, and 5 and 13 are the blank rows of the 9 pixel cell.
  canvas->DrawText("I", kxBuiltinFont(0), 10, 5, 0xF800, 0);
  auto at = [&](int32_t x, int32_t y) { return px[static_cast<size_t>(y * 40 + x)]; };
  for (int32_t y = 6; y <= 12; ++y) EXPECT_EQ(0xF800, at(12, y)) << y;
  EXPECT_EQ(0, at(12, 5));
  EXPECT_EQ(0, at(12, 13));
  EXPECT_EQ(0xF800, at(11, 6));
  EXPECT_EQ(0xF800, at(11, 12));
  // Row 9 lies midway between the two bars, where the second column must be empty.
  EXPECT_EQ(0, at(11, 9));
  for (int32_t y = 5; y < 14; ++y) EXPECT_EQ(0, at(10, y)) << y;
}

TEST(BuiltinFonts, ShieldsAreKeyedPlatesWithAWhiteEdge) {
  for (int32_t i = 0; i < kBuiltinShieldCount; ++i) {
    const kxBitmap_t* s = kxBuiltinShield(i);
    ASSERT_NE(nullptr, s) << i;
    EXPECT_EQ(16, s->bitsPerPixel);
    EXPECT_EQ(kBitmapColourKey, s->flags);
    const uint16_t* p = static_cast<const uint16_t*>(s->pixels);
    // The corner pixel is the colour key and so stays undrawn, and the pixel beside it already
    // belongs to the white edge. The centre must be neither, or the plate would have a hole or no
    // colour of its own.
    EXPECT_EQ(s->colourKey, p[0]);
    EXPECT_EQ(0xFFFF, p[1]);
    const uint16_t centre = p[(s->height / 2) * s->width + s->width / 2];
    EXPECT_NE(s->colourKey, centre);
    EXPECT_NE(0xFFFF, centre);
  }
  // Row 7, column 11 of plates 22 pixels wide: the first two shields must differ in their fill.
  EXPECT_NE(static_cast<const uint16_t*>(kxBuiltinShield(0)->pixels)[7 * 22 + 11],
            static_cast<const uint16_t*>(kxBuiltinShield(1)->pixels)[7 * 22 + 11]);
  EXPECT_EQ(nullptr, kxBuiltinShield(5));
}

TEST(BuiltinFonts, InstallFillsOnlyEmptyEntriesAndTextStylesMeasureWithThem) {
  const void* savedFonts[3];
  const void* savedShields[5];
  // The comma keeps the order: each entry is read before it is cleared. The registries are
  // process-wide, so the saved pointers go back at the end of the test.
  for (int32_t i = 0; i < 3; ++i) savedFonts[i] = kxGetFontData(i), kxSetFontData(i, nullptr);
  for (int32_t i = 0; i < 5; ++i)
    savedShields[i] = kxGetTextStyleData(i), kxSetTextStyleData(i, nullptr);
  // The copy has the same contents as built-in font 2 but another address, so the pointer check
  // below can tell a kept entry from an overwritten one.
  static const kxFont_t own = *kxBuiltinFont(2);
  kxSetFontData(2, &own);
  kxInstallBuiltinFonts();
  EXPECT_EQ(kxBuiltinFont(0), kxGetFontData(0));
  EXPECT_EQ(kxBuiltinFont(1), kxGetFontData(1));
  EXPECT_EQ(&own, kxGetFontData(2));
  EXPECT_EQ(kxBuiltinShield(4), kxGetTextStyleData(4));
  {
    // The inner block destroys the style table and its drawers before the font and shield entries
    // they were set up with are put back.
    std::vector<uint16_t> px(64 * 64, 0);
    std::unique_ptr<kxCCanvas> canvas(kxCCanvas::Create(0, px.data(), 64, 64));
    kxCStyleTable styles(canvas.get(), 1);
    kxCLabelDrawer* plain = styles.GetTextStyle(14);  // the medium font
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(TextWidth("Mill", kxBuiltinFont(1)), plain->GetWidth("Mill"));
    // Without this check the comparison above would also hold if both widths were 0.
    EXPECT_GT(plain->GetWidth("Mill"), 0);
  }
  for (int32_t i = 0; i < 3; ++i) kxSetFontData(i, savedFonts[i]);
  for (int32_t i = 0; i < 5; ++i) kxSetTextStyleData(i, savedShields[i]);
}

}  // namespace

namespace {

// Puts the symbol and class icon registries back as they were: the
// built-in install is process-wide and other tests expect empty entries.
struct RestoreIcons {
  // kxGetPointSymbol can answer with entry 1's bitmap for another index, so kxHasPointSymbol is
  // asked first and an empty entry is saved as null. Otherwise the restore would register a
  // borrowed bitmap as the entry's own.
  RestoreIcons() {
    for (int32_t i = 0; i < kBuiltinSymbolCount; ++i)
      symbols[i] = {kxHasPointSymbol(i) ? kxGetPointSymbol(i) : nullptr, kxGetPointSymbolValue(i)};
    for (int32_t i = 0; i < kBuiltinClassIconCount; ++i) icons[i] = kxGetClassIcon(i);
  }
  // Being a destructor, this also runs when an ASSERT leaves the test early. Entries that were
  // empty are set back to null.
  ~RestoreIcons() {
    for (int32_t i = 0; i < kBuiltinSymbolCount; ++i)
      kxSetPointSymbol(i, symbols[i].first, symbols[i].second);
    for (int32_t i = 0; i < kBuiltinClassIconCount; ++i) kxSetClassIcon(i, icons[i]);
  }
  std::pair<const kxBitmap_t*, int32_t> symbols[kBuiltinSymbolCount];
  const kxBitmap_t* icons[kBuiltinClassIconCount];
};

// The point symbols and class icons: keyed-out discs and diamonds, one per
// entry; the install fills only the entries no map control registered.
TEST(BuiltinFonts, PointSymbolsAndClassIconsFillOnlyEmptyEntries) {
  // Taken before anything is registered, so it holds the state from before the test.
  const RestoreIcons restore;
  for (int32_t i = 0; i < kBuiltinSymbolCount; ++i) {
    const kxBitmap_t* b = kxBuiltinPointSymbol(i);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(16, b->bitsPerPixel);
    const auto* px = static_cast<const uint16_t*>(b->pixels);
    // The colour key field is wider than a pixel, so only its low 16 bits are compared.
    EXPECT_EQ(b->colourKey & 0xFFFF, px[0]) << "a keyed-out corner";
    EXPECT_EQ(0xFFFF, px[(b->height / 2) * b->width + b->width / 2]) << "the white middle";
    if (i > 0) {
      const auto* prev = static_cast<const uint16_t*>(kxBuiltinPointSymbol(i - 1)->pixels);
      // Row 3 of the middle column lies above the white middle, in the coloured part. Each symbol
      // is compared with the one before it, using the same width for both.
      EXPECT_NE(prev[3 * b->width + b->width / 2], px[3 * b->width + b->width / 2])
          << "symbols tell apart by colour";
    }
  }
  EXPECT_EQ(nullptr, kxBuiltinPointSymbol(kBuiltinSymbolCount));
  EXPECT_EQ(nullptr, kxBuiltinClassIcon(kBuiltinClassIconCount));
  EXPECT_NE(nullptr, kxBuiltinClassIcon(kBuiltinClassIconCount - 1));

  std::vector<uint16_t> own(4, 0x07E0);
  // The bitmap only points at the pixels in own, so both must stay alive while the registries
  // refer to them.
  kxBitmap_t mine{0, 16, 2, 2, 0xFFFFFFFFu, own.data()};
  ASSERT_TRUE(kxSetPointSymbol(4, &mine, 9));
  ASSERT_TRUE(kxSetClassIcon(2, &mine));
  kxInstallBuiltinIcons();
  EXPECT_EQ(&mine, kxGetPointSymbol(4));
  // The value registered along with the bitmap must survive the install too, not just the pointer.
  EXPECT_EQ(9, kxGetPointSymbolValue(4));
  EXPECT_EQ(&mine, kxGetClassIcon(2));
  EXPECT_EQ(kxBuiltinPointSymbol(5), kxGetPointSymbol(5));
  EXPECT_EQ(kxBuiltinClassIcon(3), kxGetClassIcon(3));
  // Past the built-in symbols, entry 1's.
  EXPECT_EQ(kxBuiltinPointSymbol(1), kxGetPointSymbol(kBuiltinSymbolCount + 40));
}

}  // namespace
