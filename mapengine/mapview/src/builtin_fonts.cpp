// Built-in label fonts from one 5 x 7 glyph table, and shield icons.
#include "kx/mapview/builtin_fonts.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "kx/mapview/palette.h"

namespace {

// Draws a small set of fonts, shields, symbols and class icons in memory, so that labels and
// points can be shown without loaded data. All of them live in one Set, built on the first valid
// lookup and kept until the program ends, and the lookup functions return pointers into it. The
// two install functions pass those pointers to the registry, but only for slots that are still
// empty. The glyph table, the offsets and the code range all depend on the two limits here and
// must change together.
constexpr int32_t kFirst = 32, kLast = 126, kGlyphs = kLast - kFirst + 1;

// Columns of each glyph, left to right; bit 0 is the top row.
constexpr uint8_t kGlyph5x7[kGlyphs][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00},  // ' '
    {0x00, 0x00, 0x5F, 0x00, 0x00},  // '!'
    {0x00, 0x07, 0x00, 0x07, 0x00},  // '"'
    {0x14, 0x7F, 0x14, 0x7F, 0x14},  // '#'
    {0x24, 0x2A, 0x7F, 0x2A, 0x12},  // '$'
    {0x23, 0x13, 0x08, 0x64, 0x62},  // '%'
    {0x36, 0x49, 0x55, 0x22, 0x50},  // '&'
    {0x00, 0x05, 0x03, 0x00, 0x00},  // "'"
    {0x00, 0x1C, 0x22, 0x41, 0x00},  // '('
    {0x00, 0x41, 0x22, 0x1C, 0x00},  // ')'
    {0x08, 0x2A, 0x1C, 0x2A, 0x08},  // '*'
    {0x08, 0x08, 0x3E, 0x08, 0x08},  // '+'
    {0x00, 0x50, 0x30, 0x00, 0x00},  // ','
    {0x08, 0x08, 0x08, 0x08, 0x08},  // '-'
    {0x00, 0x60, 0x60, 0x00, 0x00},  // '.'
    {0x20, 0x10, 0x08, 0x04, 0x02},  // '/'
    {0x3E, 0x51, 0x49, 0x45, 0x3E},  // '0'
    {0x00, 0x42, 0x7F, 0x40, 0x00},  // '1'
    {0x42, 0x61, 0x51, 0x49, 0x46},  // '2'
    {0x21, 0x41, 0x45, 0x4B, 0x31},  // '3'
    {0x18, 0x14, 0x12, 0x7F, 0x10},  // '4'
    {0x27, 0x45, 0x45, 0x45, 0x39},  // '5'
    {0x3C, 0x4A, 0x49, 0x49, 0x30},  // '6'
    {0x01, 0x71, 0x09, 0x05, 0x03},  // '7'
    {0x36, 0x49, 0x49, 0x49, 0x36},  // '8'
    {0x06, 0x49, 0x49, 0x29, 0x1E},  // '9'
    {0x00, 0x36, 0x36, 0x00, 0x00},  // ':'
    {0x00, 0x56, 0x36, 0x00, 0x00},  // ';'
    {0x00, 0x08, 0x14, 0x22, 0x41},  // '<'
    {0x14, 0x14, 0x14, 0x14, 0x14},  // '='
    {0x41, 0x22, 0x14, 0x08, 0x00},  // '>'
    {0x02, 0x01, 0x51, 0x09, 0x06},  // '?'
    {0x32, 0x49, 0x79, 0x41, 0x3E},  // '@'
    {0x7E, 0x11, 0x11, 0x11, 0x7E},  // 'A'
    {0x7F, 0x49, 0x49, 0x49, 0x36},  // 'B'
    {0x3E, 0x41, 0x41, 0x41, 0x22},  // 'C'
    {0x7F, 0x41, 0x41, 0x22, 0x1C},  // 'D'
    {0x7F, 0x49, 0x49, 0x49, 0x41},  // 'E'
    {0x7F, 0x09, 0x09, 0x01, 0x01},  // 'F'
    {0x3E, 0x41, 0x41, 0x51, 0x32},  // 'G'
    {0x7F, 0x08, 0x08, 0x08, 0x7F},  // 'H'
    {0x00, 0x41, 0x7F, 0x41, 0x00},  // 'I'
    {0x20, 0x40, 0x41, 0x3F, 0x01},  // 'J'
    {0x7F, 0x08, 0x14, 0x22, 0x41},  // 'K'
    {0x7F, 0x40, 0x40, 0x40, 0x40},  // 'L'
    {0x7F, 0x02, 0x04, 0x02, 0x7F},  // 'M'
    {0x7F, 0x04, 0x08, 0x10, 0x7F},  // 'N'
    {0x3E, 0x41, 0x41, 0x41, 0x3E},  // 'O'
    {0x7F, 0x09, 0x09, 0x09, 0x06},  // 'P'
    {0x3E, 0x41, 0x51, 0x21, 0x5E},  // 'Q'
    {0x7F, 0x09, 0x19, 0x29, 0x46},  // 'R'
    {0x46, 0x49, 0x49, 0x49, 0x31},  // 'S'
    {0x01, 0x01, 0x7F, 0x01, 0x01},  // 'T'
    {0x3F, 0x40, 0x40, 0x40, 0x3F},  // 'U'
    {0x1F, 0x20, 0x40, 0x20, 0x1F},  // 'V'
    {0x7F, 0x20, 0x18, 0x20, 0x7F},  // 'W'
    {0x63, 0x14, 0x08, 0x14, 0x63},  // 'X'
    {0x03, 0x04, 0x78, 0x04, 0x03},  // 'Y'
    {0x61, 0x51, 0x49, 0x45, 0x43},  // 'Z'
    {0x00, 0x00, 0x7F, 0x41, 0x41},  // '['
    {0x02, 0x04, 0x08, 0x10, 0x20},  // '\\'
    {0x41, 0x41, 0x7F, 0x00, 0x00},  // ']'
    {0x04, 0x02, 0x01, 0x02, 0x04},  // '^'
    {0x40, 0x40, 0x40, 0x40, 0x40},  // '_'
    {0x00, 0x01, 0x02, 0x04, 0x00},  // '`'
    {0x20, 0x54, 0x54, 0x54, 0x78},  // 'a'
    {0x7F, 0x48, 0x44, 0x44, 0x38},  // 'b'
    {0x38, 0x44, 0x44, 0x44, 0x20},  // 'c'
    {0x38, 0x44, 0x44, 0x48, 0x7F},  // 'd'
    {0x38, 0x54, 0x54, 0x54, 0x18},  // 'e'
    {0x08, 0x7E, 0x09, 0x01, 0x02},  // 'f'
    {0x08, 0x14, 0x54, 0x54, 0x3C},  // 'g'
    {0x7F, 0x08, 0x04, 0x04, 0x78},  // 'h'
    {0x00, 0x44, 0x7D, 0x40, 0x00},  // 'i'
    {0x20, 0x40, 0x44, 0x3D, 0x00},  // 'j'
    {0x00, 0x7F, 0x10, 0x28, 0x44},  // 'k'
    {0x00, 0x41, 0x7F, 0x40, 0x00},  // 'l'
    {0x7C, 0x04, 0x18, 0x04, 0x78},  // 'm'
    {0x7C, 0x08, 0x04, 0x04, 0x78},  // 'n'
    {0x38, 0x44, 0x44, 0x44, 0x38},  // 'o'
    {0x7C, 0x14, 0x14, 0x14, 0x08},  // 'p'
    {0x08, 0x14, 0x14, 0x18, 0x7C},  // 'q'
    {0x7C, 0x08, 0x04, 0x04, 0x08},  // 'r'
    {0x48, 0x54, 0x54, 0x54, 0x20},  // 's'
    {0x04, 0x3F, 0x44, 0x40, 0x20},  // 't'
    {0x3C, 0x40, 0x40, 0x20, 0x7C},  // 'u'
    {0x1C, 0x20, 0x40, 0x20, 0x1C},  // 'v'
    {0x3C, 0x40, 0x30, 0x40, 0x3C},  // 'w'
    {0x44, 0x28, 0x10, 0x28, 0x44},  // 'x'
    {0x0C, 0x50, 0x50, 0x50, 0x3C},  // 'y'
    {0x44, 0x64, 0x54, 0x4C, 0x44},  // 'z'
    {0x00, 0x08, 0x36, 0x41, 0x00},  // '{'
    {0x00, 0x00, 0x7F, 0x00, 0x00},  // '|'
    {0x00, 0x41, 0x36, 0x08, 0x00},  // '}'
    {0x02, 0x01, 0x02, 0x04, 0x02},  // '~'
};

// The font record points into the two vectors beside it. Moving a Font keeps those buffers and the
// pointers valid; a copy would still point into the original.
struct Font {
  kxFont_t font{};
  std::vector<uint16_t> offsets;
  std::vector<uint8_t> strip;
};

// Each glyph cell: the 5 x 7 pattern scaled, bold (each column also drawn
// one pixel to the right) when asked, one row above and a blank column after.
Font MakeFont(int32_t scale, bool bold) {
  Font f;
  // At scale 1 a cell is 6 wide and the 95 glyphs take 570 pixels, or 72 bytes a row. Bold cells
  // are 7 wide: 665 pixels, 84 bytes.
  const int32_t glyphW = 5 * scale + (bold ? 1 : 0), cellW = glyphW + scale;
  const int32_t height = 9 * scale;
  const int32_t total = cellW * kGlyphs;
  const int32_t bytesPerRow = (total + 7) / 8;
  f.strip.assign(static_cast<size_t>(bytesPerRow) * static_cast<size_t>(height), 0);
  // One more entry than glyphs: the last holds the strip's full width, so the final glyph has a
  // right limit like the others.
  f.offsets.resize(kGlyphs + 1);
  // One bit per pixel, leftmost in the high bit: x = 10 is byte 1 of its row, mask 0x20. Bits are
  // only ever added, so overlapping bold columns do no harm.
  auto set = [&](int32_t x, int32_t y) {
    f.strip[static_cast<size_t>(y) * static_cast<size_t>(bytesPerRow) +
            static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80u >> (x % 8));
  };
  for (int32_t g = 0; g < kGlyphs; ++g) {
    const int32_t left = g * cellW;
    f.offsets[static_cast<size_t>(g)] = static_cast<uint16_t>(left);
    for (int32_t c = 0; c < 5; ++c)
      for (int32_t r = 0; r < 7; ++r) {
        // For '!', column 2 is 0x5F: bits 0 to 4 and 6, a bar with a dot under a gap. At scale 1
        // its cell starts at x = 6, so the pixels land at x = 8, rows 1 to 5 and 7.
        if (((kGlyph5x7[g][c] >> r) & 1) == 0) continue;
        // Bold widens each block by one pixel to the right. The last column's extra pixel is
        // counted in glyphW, so the blank space after the glyph stays scale pixels wide. Of the 9
        // rows, the first and the last stay blank.
        for (int32_t dy = 0; dy < scale; ++dy)
          for (int32_t dx = 0; dx < scale + (bold ? 1 : 0); ++dx)
            set(left + c * scale + dx, (r + 1) * scale + dy);
      }
  }
  f.offsets[kGlyphs] = static_cast<uint16_t>(total);
  f.font.kind = 1;
  // The height must fit 8 bits, which holds up to scale 28 (252 rows); the offsets still fit 16
  // bits there.
  f.font.size = static_cast<uint8_t>(height);
  f.font.height = static_cast<uint8_t>(height);
  f.font.bytesPerRow = static_cast<uint16_t>(bytesPerRow);
  f.font.firstCode = kFirst;
  f.font.lastCode = kLast;
  // Taken only after both vectors have their final size, since a later resize could move the
  // buffers.
  f.font.glyphOffsets = f.offsets.data();
  f.font.strip = f.strip.data();
  return f;
}

// As with Font, the bitmap points into the pixels beside it, so a Shield may be moved but not
// copied.
struct Shield {
  kxBitmap_t bitmap{};
  std::vector<uint16_t> pixels;
};

// The pixel value that marks a see-through spot. It differs from black (0), which the class icon's
// rim uses. A fill that came out as this value, such as Rgb565(0, 0, 8), would vanish.
constexpr uint16_t kKey = 0x0001;

// A rounded plate in its fill colour with a white edge; the corner pixels
// are keyed out.
Shield MakeShield(uint16_t fill, int32_t width, int32_t height) {
  Shield s;
  s.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      const bool corner = (x == 0 || x == width - 1) && (y == 0 || y == height - 1);
      uint16_t& p =
          s.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      // Corner pixels also count as edge, so they are tested first; otherwise they would turn
      // white.
      if (corner)
        p = kKey;
      else if (edge)
        p = 0xFFFF;
    }
  s.bitmap = {
      kBitmapColourKey, 16, static_cast<uint16_t>(width), static_cast<uint16_t>(height), kKey,
      s.pixels.data()};
  return s;
}

// Expects components from 0 to 255; larger ones would spill into the neighbouring field. (200, 30,
// 30) becomes 25, 7 and 3, packed as 0xC8E3.
uint16_t Rgb565(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A point-of-interest symbol: a keyed-out disc of the fill colour with a
// dark rim and a white dot in its middle, so it reads on any ground.
Shield MakeSymbol(uint16_t fill, int32_t size) {
  Shield s;
  s.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), kKey);
  // At size 13 the centre is 6 and the radius 6.5. Along the middle row, x = 0 is rim (distance
  // 6), x = 1 is fill (5) and x = 5 is white (1).
  const double c = (size - 1) / 2.0, outer = size / 2.0;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const double d = std::hypot(x - c, y - c);
      uint16_t& p =
          s.pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
      if (d > outer) continue;
      // The dot's limit of 1.5 takes in the diagonal neighbours at 1.41, so at an odd size the dot
      // is a 3 x 3 block.
      p = d > outer - 1.5 ? Rgb565(40, 40, 40) : d < 1.5 ? 0xFFFF : fill;
    }
  s.bitmap = {kBitmapColourKey, 16, static_cast<uint16_t>(size), static_cast<uint16_t>(size), kKey,
              s.pixels.data()};
  return s;
}

// A map point's class icon: a small dark-rimmed diamond.
Shield MakeClassIcon(uint16_t fill) {
  constexpr int32_t size = 9;
  Shield s;
  s.pixels.assign(size * size, kKey);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      // Counting steps across plus steps down gives a diamond: exactly 4 is the black rim, less is
      // fill, and more stays keyed out. The odd size puts the centre on a pixel.
      const int32_t d = std::abs(x - size / 2) + std::abs(y - size / 2);
      if (d <= size / 2) s.pixels[static_cast<size_t>(y * size + x)] = d == size / 2 ? 0 : fill;
    }
  s.bitmap = {kBitmapColourKey, 16, size, size, kKey, s.pixels.data()};
  return s;
}

// One row per symbol, in index order. More rows than the count would not compile; missing ones
// would be black.
constexpr int32_t kSymbolRgb[kBuiltinSymbolCount][3] = {
    {200, 30, 30},  {230, 120, 0}, {120, 60, 160}, {30, 110, 200}, {0, 150, 90},  {200, 60, 150},
    {150, 100, 40}, {0, 140, 160}, {90, 90, 90},   {180, 160, 0},  {230, 70, 70}, {60, 60, 170},
    {20, 120, 40},  {170, 80, 0},  {120, 0, 60},   {0, 90, 120}};

// The fonts and shields are made by their initialisers before the constructor's body fills in the
// symbols and class icons.
struct Set {
  Set() {
    for (int32_t i = 0; i < kBuiltinSymbolCount; ++i) {
      const uint16_t fill = Rgb565(kSymbolRgb[i][0], kSymbolRgb[i][1], kSymbolRgb[i][2]);
      symbols[i] = MakeSymbol(fill, 13);
    }
    // Class icons reuse the symbol colours and start over when there are more icons than colours.
    for (int32_t i = 0; i < kBuiltinClassIconCount; ++i)
      classIcons[i] = MakeClassIcon(Rgb565(kSymbolRgb[i % kBuiltinSymbolCount][0],
                                           kSymbolRgb[i % kBuiltinSymbolCount][1],
                                           kSymbolRgb[i % kBuiltinSymbolCount][2]));
  }
  // A copy's bitmaps and fonts would point into the vectors of the Set it came from.
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;
  Shield symbols[kBuiltinSymbolCount];
  Shield classIcons[kBuiltinClassIconCount];
  // The position is the public font index: 0 is plain and 9 rows high, 1 the same in bold, 2 plain
  // at double size, 18 rows high.
  Font fonts[kBuiltinFontCount] = {MakeFont(1, false), MakeFont(1, true), MakeFont(2, false)};
  // Number shields: blue, red, green; text shields: brown, dark grey.
  Shield shields[kBuiltinShieldCount] = {
      MakeShield(Rgb565(0, 0, 160), 22, 15), MakeShield(Rgb565(200, 0, 0), 22, 15),
      MakeShield(Rgb565(0, 120, 0), 22, 15), MakeShield(Rgb565(120, 70, 20), 30, 15),
      MakeShield(Rgb565(80, 80, 80), 30, 15)};
};

// Built on the first call; the language guarantees this happens once, even when several threads
// arrive together.
const Set& Builtins() {
  static const Set set;
  return set;
}

}  // namespace

// An index out of range gives null, without building the set. The result belongs to the set and
// must not be freed.
const kxFont_t* kxBuiltinFont(int32_t index) {
  if (index < 0 || index >= kBuiltinFontCount) return nullptr;
  return &Builtins().fonts[index].font;
}

const kxBitmap_t* kxBuiltinShield(int32_t index) {
  if (index < 0 || index >= kBuiltinShieldCount) return nullptr;
  return &Builtins().shields[index].bitmap;
}

const kxBitmap_t* kxBuiltinPointSymbol(int32_t index) {
  if (index < 0 || index >= kBuiltinSymbolCount) return nullptr;
  return &Builtins().symbols[index].bitmap;
}

const kxBitmap_t* kxBuiltinClassIcon(int32_t index) {
  if (index < 0 || index >= kBuiltinClassIconCount) return nullptr;
  return &Builtins().classIcons[index].bitmap;
}

void kxInstallBuiltinIcons() {
  // Symbols past the built-in ones fall back to entry 1 in the registry.
  for (int32_t i = 0; i < kBuiltinSymbolCount; ++i)
    if (!kxHasPointSymbol(i)) kxSetPointSymbol(i, kxBuiltinPointSymbol(i), 0);
  // The same rule as for the symbols: a slot that already has an icon keeps it.
  for (int32_t i = 0; i < kBuiltinClassIconCount; ++i)
    if (kxGetClassIcon(i) == nullptr) kxSetClassIcon(i, kxBuiltinClassIcon(i));
}

// Only slots without a font receive a built-in one, so fonts set earlier are kept.
void kxInstallBuiltinFonts() {
  for (int32_t i = 0; i < kBuiltinFontCount; ++i)
    if (kxGetFontData(i) == nullptr) kxSetFontData(i, kxBuiltinFont(i));
  // A shield's index is also its text style slot: 0 to 2 are the number shields, 3 and 4 the wider
  // text shields.
  for (int32_t i = 0; i < kBuiltinShieldCount; ++i)
    if (kxGetTextStyleData(i) == nullptr) kxSetTextStyleData(i, kxBuiltinShield(i));
}
