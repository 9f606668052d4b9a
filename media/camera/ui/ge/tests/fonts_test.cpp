// Fonts, the glyph cache and text: hand-built fonts where exact levels and
// advances matter, a packed DejaVu face where real text does, and system
// texts from a test language library through GDI.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "camassets/fontpack.h"
#include "camui/gengine.h"
#include "ce/bytes.h"
#include "ce/module.h"

namespace camui {
namespace {

struct HandGlyph {
  char16_t code;
  int8_t xo, yo, w, h, ax;
  std::vector<uint8_t> levels;  // w * h, as drawn (the writer stores differences)
};

// A font resource in the engine's format from glyphs given by their levels.
std::vector<uint8_t> hand_font(uint32_t kind, char16_t default_char,
                               std::vector<HandGlyph> glyphs) {
  camassets::GlyphBitWriter bits;
  std::vector<uint32_t> offsets;
  for (HandGlyph& g : glyphs) {
    offsets.push_back(bits.bits);
    std::vector<uint8_t> d = g.levels;
    for (int32_t y = g.h - 1; y > 0; --y)
      for (int32_t x = 0; x < g.w; ++x) d[y * g.w + x] ^= d[(y - 1) * g.w + x];
    const uint32_t per = kind == 11 ? 1 : kind == 12 ? 2 : 4;
    for (size_t i = 0; i < d.size(); i += per) {
      uint32_t symbol = 0;
      for (uint32_t k = 0; k < per && i + k < d.size(); ++k)
        symbol |= uint32_t(d[i + k]) << (k * (kind == 12 ? 2 : kind == 13 ? 1 : 4));
      bits.put_symbol(symbol);
    }
  }
  const uint32_t table = 24, stream = table + uint32_t(glyphs.size() + 1) * 12;
  std::vector<uint8_t> out(stream);
  ce::put_le16(&out[0], 12);
  ce::put_le16(&out[2], 2);
  ce::put_le16(&out[6], 2);
  ce::put_le32(&out[8], kind);
  ce::put_le16(&out[12], default_char);
  ce::put_le16(&out[14], uint16_t(glyphs.size()));
  ce::put_le32(&out[16], table);
  ce::put_le32(&out[20], stream);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    uint8_t* r = &out[table + i * 12];
    ce::put_le16(r, glyphs[i].code);
    r[2] = uint8_t(glyphs[i].xo);
    r[3] = uint8_t(glyphs[i].yo);
    r[4] = uint8_t(glyphs[i].w);
    r[5] = uint8_t(glyphs[i].h);
    r[6] = uint8_t(glyphs[i].ax);
    ce::put_le32(r + 8, offsets[i]);
  }
  ce::put_le32(&out[table + glyphs.size() * 12 + 8], bits.bits);
  out.insert(out.end(), bits.bytes.begin(), bits.bytes.end());
  return out;
}

struct Font {
  std::vector<uint8_t> bytes;
  GeFontResource res;
  GeFont* font;
  explicit Font(std::vector<uint8_t> b) : bytes(std::move(b)) {
    res = GeFontResource{bytes.data(), uint32_t(bytes.size())};
    font = GenFontCreate(&res);
  }
  ~Font() { GenFontDestroy(font); }
};

// Glyphs of width 1 and height 1 with level 15, advance 5; the space has an
// empty box.
Font simple_font(char16_t default_char = u'?') {
  std::vector<HandGlyph> g;
  g.push_back({u' ', 0, 0, 0, 0, 5, {}});
  for (char16_t c : std::u16string(u"?abcdefgx")) g.push_back({c, 0, -1, 1, 1, 5, {15}});
  return Font(hand_font(11, default_char, g));
}

class Text : public ::testing::Test {
 protected:
  void SetUp() override { GenFontSetCacheLimit(10000); }
  void TearDown() override { GenFontFlushCache(); }
};

TEST_F(Text, GlyphLevelsDecodeForEachKind) {
  const std::vector<uint8_t> bang = {15, 14, 11, 11, 11, 7, 0, 0, 15};
  struct {
    uint32_t kind;
    std::vector<uint8_t> levels;
    int8_t w, h;
  } cases[] = {
      {11, bang, 1, 9}, {12, {3, 0, 1, 2, 2, 3}, 3, 2}, {13, {1, 0, 1, 1, 0, 0, 1, 1, 1}, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Font f(hand_font(c.kind, 0, {{33, 3, -9, c.w, c.h, 7, c.levels}}));
    ASSERT_NE(f.font, nullptr);
    GeGlyph* g = GenFontGetGlyph(f.font, 33);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xOffset, 3);
    EXPECT_EQ(g->yOffset, -9);
    EXPECT_EQ(g->xAdvance, 7);
    EXPECT_EQ(std::vector<uint8_t>(g->levels(), g->levels() + c.levels.size()), c.levels);
    GenFontReleaseGlyph(g);
  }
}

// A font's stream address is its identity in the cache: a font destroyed
// and another made in the same memory (a resource freed and the next one
// loaded there) gets its own glyphs, not the first font's; a glyph still
// held when its font goes stays readable until released.
TEST_F(Text, AFontMadeWhereADestroyedOneWasDecodesItsOwnGlyphs) {
  const std::vector<uint8_t> first = hand_font(11, 0, {{33, 0, -2, 2, 1, 4, {15, 7}}});
  const std::vector<uint8_t> second = hand_font(11, 0, {{33, 1, -1, 2, 1, 5, {3, 9}}});
  ASSERT_EQ(first.size(), second.size());
  std::vector<uint8_t> memory = first;
  GeFontResource res{memory.data(), uint32_t(memory.size())};
  GeFont* a = GenFontCreate(&res);
  ASSERT_NE(a, nullptr);
  GeGlyph* held = GenFontGetGlyph(a, 33);
  ASSERT_NE(held, nullptr);
  GenFontDestroy(a);
  std::copy(second.begin(), second.end(), memory.begin());
  GeFont* b = GenFontCreate(&res);
  ASSERT_NE(b, nullptr);
  GeGlyph* g = GenFontGetGlyph(b, 33);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g, held);
  EXPECT_EQ(g->xAdvance, 5);
  EXPECT_EQ(std::vector<uint8_t>(g->levels(), g->levels() + 2), (std::vector<uint8_t>{3, 9}));
  EXPECT_EQ(std::vector<uint8_t>(held->levels(), held->levels() + 2),
            (std::vector<uint8_t>{15, 7}));
  GenFontReleaseGlyph(held);
  GenFontReleaseGlyph(g);
  GenFontDestroy(b);
}

TEST_F(Text, MissingCharactersTakeTheDefaultGlyphOrNothing) {
  Font f = simple_font(u'?');
  GeGlyph* g = GenFontGetGlyph(f.font, u'Z');
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->xAdvance, 5);
  GenFontReleaseGlyph(g);
  Font bare = simple_font(u'#');  // no '#' in the font
  EXPECT_EQ(bare.font->defaultGlyph, nullptr);
  GeBitmap* b = GenBitmapCreate(20, 4, 0);
  testing::internal::CaptureStderr();
  GeDrawText(b, nullptr, 0, 2, bare.font, u"aZa", 0, 0, 0xFFFFFFFFu, 0, 0);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("Operation failed."), std::string::npos);
  // The missing character did not move the pen: the two a's are 5 apart.
  EXPECT_EQ(b->pixels[1 * 20 + 0], 0xFFFFFFFFu);
  EXPECT_EQ(b->pixels[1 * 20 + 5], 0xFFFFFFFFu);
  GenBitmapDestroy(b);
}

TEST_F(Text, LevelsMapToCoverageByTheColoursAlpha) {
  std::vector<uint8_t> ramp(16);
  for (uint8_t i = 0; i < 16; ++i) ramp[i] = i;
  Font f(hand_font(11, 0, {{u'r', 0, -1, 16, 1, 16, ramp}}));
  GeBitmap* b = GenBitmapCreate(16, 1, 0);
  GeDrawText(b, nullptr, 0, 1, f.font, u"r", 0, 0, 0xFFFFFFFFu, 1, 0);
  EXPECT_EQ(b->pixels[0], 0u);
  for (uint32_t i = 1; i < 16; ++i) {
    SCOPED_TRACE(i);
    if (i >= 7) {
      EXPECT_EQ(b->pixels[i], 0xFFFFFFFFu);
    } else {
      const uint32_t a = i * 17, v = (255 * a) >> 8;  // over transparent black
      EXPECT_EQ(b->pixels[i], ((255 - (((255u) * (255 - a)) >> 8)) << 24) | v << 16 | v << 8 | v);
    }
  }
  // Copy mode writes the coverage as the pixel's alpha.
  GeDrawText(b, nullptr, 0, 1, f.font, u"r", 0, 0, 0xFF00FF00u, 0, 0);
  EXPECT_EQ(b->pixels[3], 0x3300FF00u);
  EXPECT_EQ(b->pixels[9], 0xFF00FF00u);
  // One bit per pixel with an opaque colour: blend mode draws as copy.
  Font one(hand_font(13, 0, {{u'o', 0, -1, 4, 1, 4, {1, 0, 1, 1}}}));
  GeBitmap* c = GenBitmapCreate(4, 1, 0);
  for (int i = 0; i < 4; ++i) c->pixels[i] = 0x80102030u;
  GeDrawText(c, nullptr, 0, 1, one.font, u"o", 0, 0, 0xFF00FF00u, 1, 0);
  EXPECT_EQ(c->pixels[0], 0xFF00FF00u);
  EXPECT_EQ(c->pixels[1], 0x80102030u);
  GenBitmapDestroy(c);
  GenBitmapDestroy(b);
}

// A glyph wider than two vector steps with every level, over a random
// background: each pixel keeps, takes the word or blends by its level's
// coverage, for colours that write, blend or keep and with a clip cutting
// odd columns and the top row.
TEST_F(Text, WideGlyphRowsFollowTheLevelsPixelByPixel) {
  uint32_t seed = 5;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  std::vector<uint8_t> levels(37 * 3);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = i % 5 == 0 ? 0 : uint8_t(next() >> 28);
  Font f(hand_font(11, 0, {{u'w', 0, -3, 37, 3, 40, levels}}));
  const Rect clip{9, 1, 30, 4};
  struct {
    uint32_t colour;
    int32_t mode;
    const Rect* clip;
  } cases[] = {{0xFFFFFFFFu, 1, nullptr}, {0x80FF8040u, 1, nullptr}, {0x0CFFFFFFu, 1, nullptr},
               {0x33123456u, 0, nullptr}, {0xC0405060u, 1, &clip},   {0xFF00FF00u, 0, &clip}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.colour << " mode " << c.mode << (c.clip ? " clipped" : ""));
    GeBitmap* b = GenBitmapCreate(45, 4, 0);
    for (int32_t i = 0; i < 45 * 4; ++i) b->pixels[i] = next();
    const std::vector<uint32_t> before(b->pixels, b->pixels + 45 * 4);
    GeDrawText(b, c.clip, 2, 3, f.font, u"w", 0, 0, c.colour, c.mode, 0);
    const uint32_t a = c.colour >> 24, rgb = c.colour & 0x00FFFFFFu;
    int32_t wrong = 0;
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 45; ++x) {
        uint32_t want = before[size_t(y * 45 + x)];
        const bool inside =
            x >= 2 && x < 39 && y < 3 && (!c.clip || (x >= clip.x1 && x < clip.x2 && y >= clip.y1));
        const uint32_t level = inside ? levels[size_t(y * 37 + x - 2)] : 0;
        uint32_t cover = level * (a / 15);
        if (cover >= 112) cover = 255;
        if (level && c.mode == 0)
          want = cover << 24 | rgb;
        else if (level && cover == 255)
          want = 0xFF000000u | rgb;
        else if (level && cover)
          want = GeBlend(want, c.colour, cover);
        wrong += b->pixels[y * 45 + x] != want;
      }
    EXPECT_EQ(wrong, 0);
    GenBitmapDestroy(b);
  }
}

TEST_F(Text, CacheDecodesEachGlyphOnceAndKeepsReferencedOnes) {
  Font f = simple_font();
  GeCacheStats before = GenFontCacheStats();
  GeBitmap* b = GenBitmapCreate(100, 4, 0);
  for (int i = 0; i < 3; ++i)
    GeDrawText(b, nullptr, 0, 2, f.font, u"abcabc", 0, 0, 0xFFFFFFFFu, 1, 0);
  GeCacheStats after = GenFontCacheStats();
  EXPECT_EQ(after.decoded - before.decoded, 3u);
  EXPECT_EQ(after.hits - before.hits, 15u);
  GenBitmapDestroy(b);

  GenFontSetCacheLimit(0);
  EXPECT_EQ(GenFontCacheStats().limit, 4096u);
  // Big glyphs over the limit: the referenced ones stay.
  std::vector<uint8_t> block(60 * 60, 1);
  Font big(hand_font(11, 0, {{u'A', 0, 0, 60, 60, 1, block}, {u'B', 0, 0, 60, 60, 1, block}}));
  GeGlyph* a = GenFontGetGlyph(big.font, u'A');
  GeGlyph* bb = GenFontGetGlyph(big.font, u'B');
  GeGlyph* again = GenFontGetGlyph(big.font, u'x');  // trims: A and B are in use
  EXPECT_EQ(again, nullptr);
  EXPECT_GT(GenFontCacheStats().bytes, 4096u);
  GenFontReleaseGlyph(a);
  GenFontReleaseGlyph(bb);
  GenFontFlushCache();
  EXPECT_EQ(GenFontCacheStats().entries, 0u);
  EXPECT_EQ(GenFontCacheStats().limit, 0u);
}

TEST_F(Text, JustifiedTextSharesTheRoomOverItsSpaces) {
  Font f = simple_font();
  GeBitmap* b = GenBitmapCreate(60, 2, 0);
  // "a b c d" is 35 wide; 45 leaves 10 over three spaces: 3, 3, 4.
  GeDrawJustifiedText(b, nullptr, 0, 1, 45, f.font, u"a b c d", 0, 0, 0xFFFFFFFFu, 0);
  std::vector<int32_t> ink;
  for (int32_t x = 0; x < 60; ++x)
    if (b->pixels[x]) ink.push_back(x);
  EXPECT_EQ(ink, (std::vector<int32_t>{0, 13, 26, 40}));
  // Narrower than the text: drawn as plain text.
  for (auto& p : ink) b->pixels[p] = 0;
  GeDrawJustifiedText(b, nullptr, 0, 1, 12, f.font, u"a b", 0, 0, 0xFFFFFFFFu, 0);
  EXPECT_EQ(b->pixels[10], 0xFFFFFFFFu);
  GenBitmapDestroy(b);
}

TEST_F(Text, ExtentsAndWidths) {
  Font f = simple_font();
  Rect r{};
  GeGetTextExtent(f.font, u"", 0, 0, &r);
  EXPECT_EQ(r.x1, 65535);
  EXPECT_EQ(r.y1, 65535);
  EXPECT_EQ(r.x2, -65535);
  EXPECT_EQ(r.y2, -65535);
  GeGetTextExtent(f.font, u"ab", 0, 0, &r);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 6);
  EXPECT_EQ(r.y1, -1);
  EXPECT_EQ(GeGetTextWidth(f.font, u"abcd", 1, 2), 10);
}

std::vector<std::u16string> lines_of(const uint16_t* list, std::vector<int>* consumed) {
  std::vector<std::u16string> out;
  const uint16_t* p = list + 1;
  for (int i = 0; i < list[0]; ++i) {
    out.emplace_back(p + 2, p + p[0]);
    if (consumed) consumed->push_back(p[1]);
    p += p[0];
  }
  EXPECT_EQ(*p, 0);
  return out;
}

TEST_F(Text, WrapBreaksAtSpacesLineFeedsAndTooLongWords) {
  Font f = simple_font();  // every character 5 wide, line height 16
  struct {
    const char16_t* text;
    int32_t width, height;
    std::vector<std::u16string> lines;
    std::vector<int> consumed;
  } cases[] = {
      {u"ab cd", 17, 100, {u"ab", u"cd"}, {3, 2}},
      {u"ab\ncd", 100, 100, {u"ab\n", u"cd"}, {3, 2}},
      {u"abcdefg", 12, 100, {u"ab", u"cd", u"ef", u"g"}, {2, 2, 2, 1}},
      {u"ab cd", 3, 100, {}, {}},
      {u"ab cd ef", 17, 20, {u"ab", u"cd"}, {3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    uint16_t* list = GeWrapText(f.font, c.text, 0, c.width, c.height);
    ASSERT_NE(list, nullptr);
    std::vector<int> consumed;
    EXPECT_EQ(lines_of(list, &consumed), c.lines);
    EXPECT_EQ(consumed, c.consumed);
    GeFreeWrappedText(list);
  }
}

// ---- a packed DejaVu face and system texts ------------------------------------

std::vector<uint8_t> dejavu(int32_t pixels) {
  auto s = camassets::AsciiFontSpec("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", pixels);
  std::string error;
  auto blob = camassets::PackFont(s, &error);
  EXPECT_FALSE(blob.empty()) << error;
  return blob;
}

TEST_F(Text, PackedDejaVuDrawsInsideItsClip) {
  Font f(dejavu(13));
  ASSERT_NE(f.font, nullptr);
  GeBitmap* b = GenBitmapCreate(80, 20, 0);
  Rect clip{10, 0, 40, 20};
  GeDrawText(b, &clip, 2, 14, f.font, u"Hello, camera", 0, 0, 0xFFFFFFFFu, 1, 0);
  int32_t inside = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      if (!b->pixels[y * 80 + x]) continue;
      EXPECT_TRUE(x >= 10 && x < 40) << x;
      ++inside;
    }
  EXPECT_GT(inside, 30);
  GenBitmapDestroy(b);
}

TEST_F(Text, NumberedSystemTextsComeFromTheLanguageLibrary) {
  HMODULE lng = LoadLibraryW(u"SnapresTest.dll");
  ASSERT_NE(lng, nullptr);
  Font f = simple_font();
  GeBitmap* b = GenBitmapCreate(240, 40, 0);
  EXPECT_EQ(SysTextRender(b->pixels, {240, 40}, 10, {0, 0, 240, 40}, 13, 0xFF00FF00u, 1), 0);
  ASSERT_EQ(SysTextInit(lng), 1);
  auto ink = [&](const Rect& in) {
    int32_t n = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 240; ++x) {
        uint32_t p = b->pixels[y * 240 + x];
        if (!p) continue;
        EXPECT_EQ(p, 0xFF00FF00u);
        EXPECT_TRUE(x >= in.x1 && x < in.x2 && y >= in.y1 && y < in.y2) << x << "," << y;
        ++n;
      }
    return n;
  };
  Rect clip{20, 5, 200, 35};
  // "10" is string 15 ("Saved") of the library, left-aligned in the clip.
  GeDrawText(b, &clip, 0, 0, f.font, u"10", 0, 0, 0x0000FF00u, 1, 1);
  const int32_t saved = ink(clip);
  EXPECT_GT(saved, 40);
  int32_t leftmost = 240;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 240; ++x)
      if (b->pixels[y * 240 + x] && x < leftmost) leftmost = x;
  EXPECT_LT(leftmost, 25);
  // "99" is no system text: nothing more is drawn.
  GeDrawSystemText(b, &clip, 0, 0, f.font, u" 99", 0, 0, 0xFF00FF00u, 0);
  EXPECT_EQ(ink(clip), saved);
  // A wider text ("Card full", number 11) sets more pixels than "Saved".
  std::fill(b->pixels, b->pixels + 240 * 40, 0u);
  GeDrawSystemText(b, &clip, 0, 0, f.font, u"11", 0, 0, 0xFF00FF00u, 0);
  EXPECT_GT(ink(clip), saved);
  SysTextShutdown();
  GenBitmapDestroy(b);
  FreeLibrary(lng);
}

}  // namespace
}  // namespace camui
