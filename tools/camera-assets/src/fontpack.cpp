// Rasterises glyphs with FreeType (8-bit coverage, hinted) and writes them in
// the engine's 4-bit font format.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "camassets/fontpack.h"
#include "ce/bytes.h"

namespace camassets {

// Turns a TrueType face into the packed font resource in one pass over the characters. PackFont
// sorts the list, renders each glyph, reduces it to 4-bit levels, replaces rows by their XOR with
// the row above and sends the levels through put_symbol. Repeated rows become zeros, which this
// table codes in a single bit. Header and glyph table are built last, when the glyph count and
// every start bit are known.
const char* const kGlyphCodes[16] = {"0",     "1000",    "1001",  "11000",  "1010",   "111100",
                                     "11001", "11010",   "1011",  "111101", "111110", "1111110",
                                     "11011", "1111111", "11100", "11101"};

void GlyphBitWriter::put_symbol(uint32_t symbol) {
  // Only the low four bits of the symbol count. The code's first character goes to the lowest free
  // bit: symbol 1 in an empty writer gives the byte 0x01 and leaves four bits used.
  for (const char* c = kGlyphCodes[symbol & 15]; *c; ++c) {
    if (bits % 8 == 0) bytes.push_back(0);
    if (*c == '1') bytes.back() |= uint8_t(1u << (bits % 8));
    ++bits;
  }
}

FontSpec AsciiFontSpec(const std::string& path, int32_t pixels, char16_t default_char) {
  FontSpec s;
  s.path = path;
  s.pixels = pixels;
  for (char16_t c = 32; c < 127; ++c) s.chars.push_back(c);
  s.default_char = default_char;
  // This may repeat a character already in the list; PackFont removes duplicates.
  s.chars.push_back(default_char);
  return s;
}

namespace {

// The table keeps one signed byte per measure, so a glyph wider or taller than 127 pixels is
// cropped.
int8_t clamp8(int32_t v) { return int8_t(std::clamp<int32_t>(v, -128, 127)); }

struct Packed {
  char16_t code;
  int8_t x, y, w, h, ax, ay;
  uint32_t bit;
};

}  // namespace

std::vector<uint8_t> PackFont(const FontSpec& spec, std::string* error) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    if (error) *error = "FreeType did not start";
    return {};
  }
  if (FT_New_Face(lib, spec.path.c_str(), 0, &face) != 0) {
    if (error) *error = "cannot open " + spec.path;
    FT_Done_FreeType(lib);
    return {};
  }
  // Width 0 tells FreeType to use the same value as the height.
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(spec.pixels));
  // FreeType metrics count 64ths of a pixel. Adding 63 rounds up: 656, or 10.25 pixels, becomes
  // 11.
  const int32_t ascent = int32_t((face->size->metrics.ascender + 63) >> 6);
  const int32_t descent = int32_t((-face->size->metrics.descender + 63) >> 6);
  const int32_t line = int32_t((face->size->metrics.height + 63) >> 6);

  std::vector<char16_t> chars = spec.chars;
  // The glyph table must be ordered by code, and unique only removes neighbours.
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
  std::vector<Packed> glyphs;
  GlyphBitWriter stream;
  for (char16_t c : chars) {
    FT_UInt index = FT_Get_Char_Index(face, c);
    // Index 0 is the face's missing-glyph shape, kept for the default character alone.
    if (index == 0 && c != spec.default_char) continue;  // the default glyph stands in
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    Packed p{c,
             clamp8(g->bitmap_left),
             clamp8(-g->bitmap_top),
             clamp8(int32_t(bm.width)),
             clamp8(int32_t(bm.rows)),
             clamp8(int32_t((g->advance.x + 32) >> 6)),
             0,
             stream.bits};
    // A blank such as the space has no symbols but keeps its record for the advance.
    if (bm.width == 0 || bm.rows == 0) p.w = p.h = 0;
    std::vector<uint8_t> levels(size_t(p.w) * size_t(p.h));
    for (int32_t y = 0; y < p.h; ++y)
      for (int32_t x = 0; x < p.w; ++x) {
        // Source rows are addressed by pitch, because a bitmap row can be longer than p.w.
        uint32_t v = bm.buffer[size_t(y) * size_t(std::abs(bm.pitch)) + size_t(x)];
        // Scales 0-255 to 0-15 with rounding: 255 gives 15, 128 gives 8 and 8 gives 0.
        levels[size_t(y) * size_t(p.w) + size_t(x)] = uint8_t((v * 15 + 127) / 255);
      }
    // Rows as differences from the row above, as the decoder undoes them.
    for (int32_t y = p.h - 1; y > 0; --y)
      for (int32_t x = 0; x < p.w; ++x)
        levels[size_t(y) * size_t(p.w) + size_t(x)] ^=
            levels[size_t(y - 1) * size_t(p.w) + size_t(x)];
    // Glyphs follow each other without byte alignment, so a table entry holds a bit position.
    for (uint8_t l : levels) stream.put_symbol(l);
    glyphs.push_back(p);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (glyphs.empty()) {
    if (error) *error = "no glyph of the list is in " + spec.path;
    return {};
  }

  const uint32_t table_at = 24;
  const uint32_t stream_at = table_at + uint32_t(glyphs.size() + 1) * 12;
  std::vector<uint8_t> out(stream_at);
  ce::put_le16(&out[0], uint16_t(ascent));
  ce::put_le16(&out[2], uint16_t(descent));
  ce::put_le16(&out[4], 0);
  // Each measure was rounded up separately, so the difference can be negative: 13 - 11 - 3 is
  // stored as 0.
  ce::put_le16(&out[6], uint16_t(std::max(0, line - ascent - descent)));
  ce::put_le32(&out[8], 11);
  ce::put_le16(&out[12], uint16_t(spec.default_char));
  ce::put_le16(&out[14], uint16_t(glyphs.size()));
  ce::put_le32(&out[16], table_at);
  ce::put_le32(&out[20], stream_at);
  uint8_t* rec = &out[table_at];
  for (const Packed& p : glyphs) {
    ce::put_le16(rec, p.code);
    rec[2] = uint8_t(p.x);
    rec[3] = uint8_t(p.y);
    rec[4] = uint8_t(p.w);
    rec[5] = uint8_t(p.h);
    rec[6] = uint8_t(p.ax);
    rec[7] = uint8_t(p.ay);
    ce::put_le32(rec + 8, p.bit);
    rec += 12;
  }
  // The loop has left rec on the closing record. Its bit position ends the last glyph, as each
  // next record ends the one before.
  ce::put_le32(rec + 8, stream.bits);
  out.insert(out.end(), stream.bytes.begin(), stream.bytes.end());
  return out;
}

}  // namespace camassets
