// The demo's label font; see labelfont.h.
#include "trekdemo/labelfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace trekdemo {
namespace {

// Codes outside this range get no glyph. Glyph i stands for code 32 + i, so 95 glyphs need 96
// offsets.
constexpr int32_t kFirst = 32, kLast = 126;

// Frees what was opened on every way out of Load, also when only the library came up. The face
// goes first because it belongs to the library.
struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

}  // namespace

bool LabelFont::Load(const std::string& path, int32_t pixels, std::string* error) {
  m_loaded = false;
  Library ft;
  if (FT_Init_FreeType(&ft.lib) != 0 || FT_New_Face(ft.lib, path.c_str(), 0, &ft.face) != 0 ||
      FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(pixels)) != 0) {
    *error = "cannot read the font " + path;
    return false;
  }
  // FreeType's metrics are in 1/64 pixel. The ascent rounds up and the negative descent rounds
  // away from zero: 610 gives 10, -150 gives -3, so the height is 13. The cap of 255 lets it fit
  // the font's byte fields.
  const int32_t ascent = static_cast<int32_t>((ft.face->size->metrics.ascender + 63) >> 6);
  const int32_t height =
      std::min<int32_t>(255, ascent - static_cast<int32_t>(ft.face->size->metrics.descender >> 6));
  // Each glyph's coverage placed on its advance, baseline at `ascent`.
  struct Glyph {
    int32_t advance;
    std::vector<uint8_t> cells;  // height x advance, 0..15
  };
  std::vector<Glyph> glyphs;
  int32_t columns = 0;
  for (int32_t code = kFirst; code <= kLast; ++code) {
    Glyph g{0, {}};
    // A glyph that fails to load keeps advance 0 and takes no columns, but is still listed so that
    // later codes keep their index.
    if (FT_Load_Char(ft.face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot s = ft.face->glyph;
      g.advance = static_cast<int32_t>((s->advance.x + 32) >> 6);
      g.cells.assign(static_cast<size_t>(height) * std::max(g.advance, 0), 0);
      const FT_Bitmap& b = s->bitmap;
      for (int32_t r = 0; r < static_cast<int32_t>(b.rows); ++r) {
        const int32_t y = ascent - s->bitmap_top + r;
        if (y < 0 || y >= height) continue;
        for (int32_t c = 0; c < static_cast<int32_t>(b.width); ++c) {
          const int32_t x = s->bitmap_left + c;
          // Ink beyond the advance is dropped, or it would run into the neighbour's columns.
          if (x < 0 || x >= g.advance) continue;
          const uint8_t v = b.buffer[r * b.pitch + c];
          uint8_t& cell = g.cells[static_cast<size_t>(y) * g.advance + x];
          cell = std::max<uint8_t>(cell, static_cast<uint8_t>(v >> 4));
        }
      }
    }
    columns += g.advance;
    glyphs.push_back(std::move(g));
  }
  m_font = {};
  m_font.kind = 5;
  m_font.size = static_cast<uint8_t>(height);
  m_font.height = static_cast<uint8_t>(height);
  // Two pixels share a byte, and one byte is spare: 7 columns take 4 + 1 = 5.
  m_font.bytesPerRow = static_cast<uint16_t>((columns + 1) / 2 + 1);
  m_font.firstCode = kFirst;
  m_font.lastCode = kLast;
  m_offsets.assign(1, 0);
  m_strip.assign(static_cast<size_t>(m_font.bytesPerRow) * height, 0);
  int32_t u0 = 0;
  for (const Glyph& g : glyphs) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < g.advance; ++x) {
        const uint8_t v = g.cells[static_cast<size_t>(y) * g.advance + x];
        const int32_t u = u0 + x;
        uint8_t& byte = m_strip[static_cast<size_t>(y) * m_font.bytesPerRow + u / 2];
        // Even columns fill the high half: column 5 is the low half of byte 2.
        byte |= static_cast<uint8_t>(u % 2 == 0 ? v << 4 : v);
      }
    }
    u0 += g.advance;
    m_offsets.push_back(static_cast<uint16_t>(u0));
  }
  // Taken only once both vectors are complete, since growing them can move their storage.
  m_font.glyphOffsets = m_offsets.data();
  m_font.strip = m_strip.data();
  m_loaded = true;
  return true;
}

}  // namespace trekdemo
