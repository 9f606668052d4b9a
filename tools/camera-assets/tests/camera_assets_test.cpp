// The font packer against FreeType itself: a packed DejaVu glyph, decoded by
// the engine's glyph cache, gives FreeType's coverage in 4-bit levels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <vector>

#include "camassets/fontpack.h"
#include "camui/gengine.h"
#include "ce/bytes.h"

namespace {

// The expected values come from FreeType reading this same face, so the packed font and the
// reference have to use one path and one pixel size.
const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

camassets::FontSpec spec(int32_t pixels) { return camassets::AsciiFontSpec(kFace, pixels); }

// Packs at 13 pixels, loads the blob through the engine, then renders the same codes with FreeType
// and compares metrics and levels glyph by glyph.
TEST(FontPack, GlyphsDecodeToFreeTypeCoverage) {
  std::string error;
  std::vector<uint8_t> blob = camassets::PackFont(spec(13), &error);
  ASSERT_FALSE(blob.empty()) << error;
  EXPECT_EQ(ce::get_le32(&blob[8]), 11u);
  EXPECT_EQ(ce::get_le16(&blob[12]), 0x25A1);
  EXPECT_EQ(ce::get_le16(&blob[14]), 96);  // 32-126 and the white square
  // The resource only points into blob, so blob has to stay alive and unchanged while the resource
  // is in use.
  camui::GeFontResource res{blob.data(), uint32_t(blob.size())};
  camui::GeFont* font = camui::GenFontCreate(&res);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->defaultGlyph, nullptr);

  FT_Library lib;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  ASSERT_EQ(FT_New_Face(lib, kFace, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, 13);
  for (char16_t c : {u'A', u'g', u'@', u'W', u'\x25A1'}) {
    SCOPED_TRACE(int(c));
    ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
    // This refers to the face's one glyph slot, which the next FT_Load_Char overwrites, so all
    // comparing is done within the same turn.
    const FT_Bitmap& bm = face->glyph->bitmap;
    camui::GeGlyph* g = camui::GenFontGetGlyph(font, c);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, int32_t(bm.width));
    EXPECT_EQ(g->height, int32_t(bm.rows));
    EXPECT_EQ(g->xOffset, face->glyph->bitmap_left);
    // FreeType measures bitmap_top upwards from the baseline, while the engine's offset grows
    // downwards.
    EXPECT_EQ(g->yOffset, -face->glyph->bitmap_top);
    // The advance is in 1/64 pixels; adding 32 before the shift rounds it, so 500 (7.8 pixels)
    // gives 8.
    EXPECT_EQ(g->xAdvance, (face->glyph->advance.x + 32) >> 6);
    int32_t wrong = 0;
    for (uint32_t y = 0; y < bm.rows; ++y)
      for (uint32_t x = 0; x < bm.width; ++x) {
        // Rounds 0-255 to 0-15: coverage 8 gives 247 / 255 = 0, 9 gives 262 / 255 = 1 and 255
        // gives 15. FreeType's rows are pitch bytes apart, the engine's width levels.
        uint32_t want = (uint32_t(bm.buffer[y * uint32_t(bm.pitch) + x]) * 15 + 127) / 255;
        wrong += g->levels()[y * bm.width + x] != want;
      }
    EXPECT_EQ(wrong, 0);
    camui::GenFontReleaseGlyph(g);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  camui::GenFontDestroy(font);
  camui::GenFontFlushCache();
}

TEST(FontPack, MissingFaceFileIsAnError) {
  auto s = spec(13);
  s.path = "/nonexistent/face.ttf";
  std::string error;
  EXPECT_TRUE(camassets::PackFont(s, &error).empty());
  EXPECT_NE(error.find("/nonexistent/face.ttf"), std::string::npos);
}

// The twelve bits in order are 1000 0111 1111. Filled from bit 0 up, the first eight set bits 0,
// 5, 6 and 7, which is 0xE1, and the last four give 0x0F.
TEST(FontPack, SymbolsAreWrittenLeastSignificantBitFirst) {
  camassets::GlyphBitWriter w;
  w.put_symbol(1);   // 1000
  w.put_symbol(0);   // 0
  w.put_symbol(13);  // 1111111
  ASSERT_EQ(w.bits, 12u);
  EXPECT_EQ(w.bytes, (std::vector<uint8_t>{0xE1, 0x0F}));
}

}  // namespace
