// The graphics engine's primitives on small bitmaps: one table of lines,
// fills, blends and blits, each case with every pixel it may change; misuse
// reports and draws nothing outside the bitmap.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camui/gengine.h"

namespace camui {
namespace {

// Opaque black is the background of the table cases, so a draw that changes only the alpha byte
// still counts as a change.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u;

// One expected pixel: its place in the target and the whole 32-bit word, alpha included.
struct Px {
  int32_t x, y;
  uint32_t value;
};

struct Case {
  const char* legend;
  std::function<void(GeBitmap*)> draw;
  // Each place may be listed once only: a repeated entry would be counted twice and break the
  // comparison of counts.
  std::vector<Px> changed;  // every pixel that differs afterwards
};

// Pixels x0..x1 of row y, all of one value.
std::vector<Px> run(int32_t x0, int32_t x1, int32_t y, uint32_t value) {
  std::vector<Px> out;
  // Both ends are included, so run(10, 19, ...) gives ten pixels; x1 below x0 gives an empty list.
  for (int32_t x = x0; x <= x1; ++x) out.push_back({x, y, value});
  return out;
}

// A 4 x 2 source: row 0 opaque red, green, transparent blue, half-opaque
// white; row 1 all 0x80FFFFFF.
GeBitmap* source() {
  // The caller owns the result and must hand it to GenBitmapDestroy.
  GeBitmap* s = GenBitmapCreate(4, 2, 0);
  const uint32_t px[8] = {kRed,        0xFF00FF00u, 0x000000FFu, 0x80FFFFFFu,
                          0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu};
  for (int i = 0; i < 8; ++i) s->pixels[i] = px[i];
  return s;
}

TEST(GraphicsEngine, PrimitivesPaintExactlyTheirPixels) {
  // Columns -5..2 and rows -5..99, as the far edges are exclusive; on the bitmap this leaves
  // columns 0..2. One case captures it by reference, so it has to outlive the loop that runs the
  // draws.
  const Rect clip_l{-5, -5, 3, 100};
  const std::vector<Case> cases = {
      {"horizontal line left to right: 10..19",
       [](GeBitmap* b) { GeDrawLine(b, nullptr, kRed, 10, 5, 20, 5, 0); }, run(10, 19, 5, kRed)},
      {"horizontal line right to left: 11..20",
       [](GeBitmap* b) { GeDrawLine(b, nullptr, kRed, 20, 5, 10, 5, 0); }, run(11, 20, 5, kRed)},
      {"vertical line downwards: rows 2..4",
       [](GeBitmap* b) { GeDrawLine(b, nullptr, kRed, 3, 2, 3, 5, 0); },
       {{3, 2, kRed}, {3, 3, kRed}, {3, 4, kRed}}},
      {"vertical line upwards: rows 3..5",
       [](GeBitmap* b) { GeDrawLine(b, nullptr, kRed, 3, 5, 3, 2, 0); },
       {{3, 3, kRed}, {3, 4, kRed}, {3, 5, kRed}}},
      {"diagonal down: (0,0) (1,1) (2,2), not (3,3)",
       [](GeBitmap* b) { GeDrawLine(b, nullptr, kRed, 0, 0, 3, 3, 0); },
       {{0, 0, kRed}, {1, 1, kRed}, {2, 2, kRed}}},
      {"diagonal up: (3,3) (2,2) (1,1), not (0,0)",
       [](GeBitmap* b) { GeDrawLine(b, nullptr, kRed, 3, 3, 0, 0, 0); },
       {{1, 1, kRed}, {2, 2, kRed}, {3, 3, kRed}}},
      {"shallow line: one run per row, last point left out",
       [](GeBitmap* b) { GeDrawLine(b, nullptr, kRed, 0, 0, 6, 2, 0); },
       {{0, 0, kRed}, {1, 0, kRed}, {2, 1, kRed}, {3, 1, kRed}, {4, 1, kRed}, {5, 2, kRed}}},
      {"shallow line reversed: the first point is the far one",
       [](GeBitmap* b) { GeDrawLine(b, nullptr, kRed, 6, 2, 0, 0, 0); },
       {{1, 0, kRed}, {2, 1, kRed}, {3, 1, kRed}, {4, 1, kRed}, {5, 2, kRed}, {6, 2, kRed}}},
      {"line cut by a clip with negative corner",
       [&](GeBitmap* b) { GeDrawLine(b, &clip_l, kRed, 0, 1, 10, 1, 0); }, run(0, 2, 1, kRed)},
      {"fill: reversed axes cover x1+1..x0",
       [](GeBitmap* b) { GeFillRect(b, nullptr, kRed, 3, 2, 1, 0, 0); },
       {{2, 1, kRed}, {3, 1, kRed}, {2, 2, kRed}, {3, 2, kRed}}},
      {"fill clipped to the bitmap",
       [](GeBitmap* b) { GeFillRect(b, nullptr, kRed, 22, 10, 40, 40, 0); },
       {{22, 10, kRed}, {23, 10, kRed}, {22, 11, kRed}, {23, 11, kRed}}},
      {"fill with an inverted clip draws nothing",
       [](GeBitmap* b) {
         // x1 = 5 lies right of x2 = 2, so no column satisfies both edges.
         Rect c{5, 5, 2, 9};
         // The rectangle spans the whole 24 x 12 bitmap, so any pixel let through by the clip
         // would show up in the count.
         GeFillRect(b, &c, kRed, 0, 0, 24, 12, 0);
       },
       {}},
      {"blend red at 128 over black: 127, alpha 255",
       [](GeBitmap* b) { GeFillRect(b, nullptr, 0x80FF0000u, 0, 0, 1, 1, 1); },
       {{0, 0, 0xFF7F0000u}}},
      {"blend at alpha 255 copies the word",
       [](GeBitmap* b) { GeFillRect(b, nullptr, 0xFF123456u, 0, 0, 1, 1, 1); },
       {{0, 0, 0xFF123456u}}},
      {"blend at alpha 0 draws nothing",
       [](GeBitmap* b) { GeFillRect(b, nullptr, 0x00FF0000u, 0, 0, 5, 5, 1); },
       {}},
      {"copy mode writes alpha too",
       [](GeBitmap* b) { GeSetPixel(b, nullptr, 0x10FF0000u, 4, 4, 0); },
       {{4, 4, 0x10FF0000u}}},
      {"unknown mode draws nothing",
       [](GeBitmap* b) { GeFillRect(b, nullptr, kRed, 0, 0, 5, 5, 7); },
       {}},
      {"blit copy",
       [](GeBitmap* b) {
         GeBitmap* s = source();
         // After the source come the target corner (1,1), the source corner (0,0), the size 4 x 1,
         // the mode and the opacity. Mode 0 copies words as they are, so even the fully
         // transparent blue arrives at (3,1).
         GeBlitBitmap(b, nullptr, s, 1, 1, 0, 0, 4, 1, 0, 255);
         GenBitmapDestroy(s);
       },
       {{1, 1, kRed}, {2, 1, 0xFF00FF00u}, {3, 1, 0x000000FFu}, {4, 1, 0x80FFFFFFu}}},
      {"blit blend at 255: opaque copied, transparent through the rule, half blended",
       [](GeBitmap* b) {
         GeBitmap* s = source();
         // The same blit in mode 1. Pixel (3,1) is not listed: source alpha 0 over black gives
         // 0xFF000000 again, which does not differ from the background.
         GeBlitBitmap(b, nullptr, s, 1, 1, 0, 0, 4, 1, 1, 255);
         GenBitmapDestroy(s);
       },
       // (0 x 255) >> 8 leaves black black; 0x80 of white: (255 x 128) >> 8 = 127.
       {{1, 1, kRed}, {2, 1, 0xFF00FF00u}, {4, 1, 0xFF7F7F7Fu}}},
      {"blit blend at 128 scales the source alpha: a = (255 x 128) >> 8 = 127",
       [](GeBitmap* b) {
         GeBitmap* s = source();
         // With a = 127 the red channel becomes (255 x 127) >> 8 = 126 = 0x7E: the shift rounds
         // down twice, once for the alpha and once for the channel.
         GeBlitBitmap(b, nullptr, s, 0, 0, 0, 0, 1, 1, 1, 128);
         GenBitmapDestroy(s);
       },
       {{0, 0, 0xFF7E0000u}}},
      {"blit with sx -3 lands column 0 at dx + 3",
       [](GeBitmap* b) {
         GeBitmap* s = source();
         // Source columns -3..0 would go to x = 5..8; only column 0 exists, and it must keep its
         // place at 5 + 3 = 8 rather than slide to x = 5.
         GeBlitBitmap(b, nullptr, s, 5, 0, -3, 0, 4, 1, 0, 255);
         GenBitmapDestroy(s);
       },
       {{8, 0, kRed}}},
      {"blit past the bitmap's corner is cut",
       [](GeBitmap* b) {
         GeBitmap* s = source();
         // The target's last pixel is (23,11), so of the 4 x 2 source only its top-left word fits.
         GeBlitBitmap(b, nullptr, s, 23, 11, 0, 0, 4, 2, 0, 255);
         GenBitmapDestroy(s);
       },
       {{23, 11, kRed}}},
      {"palettised blit takes the palette's words",
       [](GeBitmap* b) {
         // Pixel 0 and palette entry 0 are left as created, and the expected word 0 at (0,3)
         // relies on both being zero. That word differs from the black background, so it counts as
         // a change.
         GeBitmap8* s = GenBitmap8Create(2, 1);
         s->palette[7] = 0xFF0000FFu;
         s->pixels[1] = 7;
         GeBlitBitmap8(b, nullptr, s, 0, 3, 0, 0, 2, 1, 0, 255);
         GenBitmap8Destroy(s);
       },
       {{0, 3, 0u}, {1, 3, 0xFF0000FFu}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    GeBitmap* b = GenBitmapCreate(24, 12, 0);
    // A new bitmap holds zeros, not opaque black, so the background has to be written before the
    // draw.
    for (int32_t i = 0; i < 24 * 12; ++i) b->pixels[i] = kBlack;
    c.draw(b);
    size_t differ = 0;
    // Counts changes over the whole bitmap; checking the listed pixels alone would miss a stray
    // write elsewhere.
    for (int32_t i = 0; i < 24 * 12; ++i) differ += b->pixels[i] != kBlack;
    size_t expected_differ = 0;
    for (const Px& p : c.changed) {
      EXPECT_EQ(b->pixels[p.y * 24 + p.x], p.value) << "at " << p.x << "," << p.y;
      // A listed pixel expected to stay black is checked by value but cannot appear in the count
      // of changed ones.
      expected_differ += p.value != kBlack;
    }
    // Equal counts, together with the right value at each listed pixel, mean that no unlisted
    // pixel changed.
    EXPECT_EQ(differ, expected_differ);
    GenBitmapDestroy(b);
  }
}

// The blend rule as written, one channel at a time, against the engine's
// packed form (two channels per product).
TEST(GraphicsEngine, PackedBlendMatchesTheRuleChannelByChannel) {
  // Reference form of the blend: old is the target word, src the source word, and a the alpha to
  // use, which replaces the one in src.
  auto rule = [](uint32_t old, uint32_t src, uint32_t a) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      uint32_t o = (old >> shift) & 255, s = (src >> shift) & 255;
      // Each product is shifted down before the sum, so rounding is lost twice: white over white
      // at a = 128 gives 126 + 127 = 253, not 255. Shifting the sum once would give other results.
      out |= ((((o * (255 - a)) >> 8) + ((s * a) >> 8)) & 255) << shift;
    }
    uint32_t A = old >> 24;
    // Alpha is built from the transparencies: an opaque target stays at 255, while target alpha 0
    // with a = 128 gives 255 - ((255 x 127) >> 8) = 129.
    return out | ((255 - (((255 - A) * (255 - a)) >> 8)) & 255) << 24;
  };
  // The fixed seed yields the same words on every run, so a mismatch can be repeated; the 32-bit
  // product wraps by design.
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  // Channel extremes and the values either side of the middle, where a carry between packed
  // channels would be most likely to show.
  std::vector<uint32_t> words = {0,           0xFFFFFFFFu, 0x80808080u,
                                 0x7F7F7F7Fu, 0xFF000000u, 0x00FFFFFFu};
  for (int i = 0; i < 90; ++i) words.push_back(next());
  int32_t wrong = 0;
  for (uint32_t old : words)
    for (uint32_t src : words)
      for (uint32_t a = 0; a < 256; a += 3) wrong += GeBlend(old, src, a) != rule(old, src, a);
  EXPECT_EQ(wrong, 0);
  // The same rule over whole rows (the fill's run of several pixels at once).
  GeBitmap* row = GenBitmapCreate(37, 1, 0);
  for (uint32_t src : words) {
    // The row is refilled for each source word because the previous fill has overwritten it.
    for (int32_t x = 0; x < 37; ++x) row->pixels[x] = words[size_t(x) % words.size()];
    GeFillRect(row, nullptr, src, 0, 0, 37, 1, 1);
    // Source alphas 0 and 255 are left out: the fill draws nothing or copies there, while the rule
    // would turn a 255 channel into (255 x 255) >> 8 = 254.
    for (int32_t x = 0; x < 37; ++x)
      wrong += row->pixels[x] != rule(words[size_t(x) % words.size()], src, src >> 24) &&
               (src >> 24) != 255 && (src >> 24) != 0;
  }
  EXPECT_EQ(wrong, 0);
  GenBitmapDestroy(row);
}

// A blended blit over rows longer than a vector step and ending inside
// one, at several opacities and with a clip cutting odd columns: every
// pixel as one word's blend (or copy, opaque at full opacity), the rest
// of the target untouched.
TEST(GraphicsEngine, BlendedBlitMatchesTheRuleOverWideRows) {
  uint32_t seed = 11;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  GeBitmap* s = GenBitmapCreate(37, 3, 0);
  for (int32_t i = 0; i < 37 * 3; ++i) {
    // The top three bits give 0..7: 0 makes the pixel transparent, 1 and 2 make it opaque, and
    // 3..7 draw a random alpha. High bits are used because the low ones of such a generator repeat
    // with short periods.
    const uint32_t kind = next() >> 29;  // a third transparent or opaque
    s->pixels[i] = (next() & 0x00FFFFFFu) | (kind == 0  ? 0u
                                             : kind < 3 ? 0xFF000000u
                                                        : (next() >> 24) << 24);
  }
  // Cuts x = 3..6 on the left and x = 38 on the right of the blitted area; its rows 2..4 all lie
  // inside.
  const Rect clip{7, 2, 38, 9};
  struct {
    // Opacity 1 scales every source alpha to 0, yet the pixels still go through the blend, which
    // lowers a channel of 255 to 254; they are not expected to stay untouched.
    uint32_t opacity;
    const Rect* clip;
  } cases[] = {{255, nullptr}, {128, nullptr}, {1, nullptr}, {255, &clip}, {200, &clip}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << (c.clip ? " clipped" : ""));
    GeBitmap* b = GenBitmapCreate(50, 9, 0);
    for (int32_t i = 0; i < 50 * 9; ++i) b->pixels[i] = next();
    // The copy has to be taken before the blit, which overwrites the target the expected words are
    // computed from.
    std::vector<uint32_t> before(b->pixels, b->pixels + 50 * 9);
    // Source columns 1..36 to x = 3..38, rows 0..2 to y = 2..4.
    GeBlitBitmap(b, c.clip, s, 3, 2, 1, 0, 36, 3, 1, int32_t(c.opacity));
    int32_t wrong = 0;
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 50; ++x) {
        uint32_t want = before[size_t(y * 50 + x)];
        // The clip's lower edge, 9, needs no test here because y < 5 is already stricter.
        const bool inside = x >= 3 && x < 39 && y >= 2 && y < 5 &&
                            (!c.clip || (x >= clip.x1 && x < clip.x2 && y >= clip.y1));
        if (inside) {
          // Target x = 3 shows source column 1, hence x - 2; x = 38 reads column 36, the last of
          // the 37.
          const uint32_t src = s->pixels[(y - 2) * 37 + x - 2], sa = src >> 24;
          // The plain copy needs both alphas at 255. Below full opacity the source alpha is scaled
          // first: 255 at opacity 200 gives 51000 >> 8 = 199.
          want = c.opacity == 255 && sa == 255
                     ? src
                     : GeBlend(want, src, c.opacity == 255 ? sa : (sa * c.opacity) >> 8);
        }
        wrong += b->pixels[y * 50 + x] != want;
      }
    EXPECT_EQ(wrong, 0);
    GenBitmapDestroy(b);
  }
  GenBitmapDestroy(s);
}

TEST(GraphicsEngine, LongLinesStayInsideAClippedBitmap) {
  // Lines far outside the bitmap, steep and shallow, both directions: every
  // write lands inside the clip (the sanitizer sees any other).
  GeBitmap* b = GenBitmapCreate(16, 16, 0);
  Rect clip{2, 2, 14, 14};
  // Most lines come in both directions, since the start point decides which end is painted and how
  // the steps round.
  const int32_t ends[][4] = {{-500, -30, 900, 40}, {900, 40, -500, -30}, {5, -1000, 9, 1000},
                             {9, 1000, 5, -1000},  {-40, 20, 60, -3},    {0, 0, 15, 15}};
  for (const auto& e : ends) GeDrawLine(b, &clip, kRed, e[0], e[1], e[2], e[3], 1);
  // Only the border outside columns and rows 2..13 is checked, against the zeros of a new bitmap;
  // what is painted inside is not examined.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      if (x < 2 || x >= 14 || y < 2 || y >= 14) {
        EXPECT_EQ(b->pixels[y * 16 + x], 0u);
      }
  GenBitmapDestroy(b);
}

// Returns what f writes to stderr. The test library allows one capture at a time, so f must not
// call this function itself.
std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// Found while building: misuse must be reported and then clipped or skipped,
// never written outside a bitmap.
TEST(GraphicsEngine, MisuseIsReportedAndDrawsNothing) {
  // rfind from position 0 returns 0 only when the report starts with this text; the line number
  // after it is left open so that the module can change.
  EXPECT_EQ(
      captured([] { GeFillRect(nullptr, nullptr, kRed, 0, 0, 5, 5, 0); })
          .rfind("\nERROR: Invalid parameter given to function. Module graphicsengine.cpp at line ",
                 0),
      0u);
  // The returned pointer is checked inside the lambda because captured() hands back only the text.
  std::string out = captured([] { EXPECT_EQ(GenBitmapCreate(0, 5, 0), nullptr); });
  EXPECT_NE(out.find("Invalid parameter given to function. Module genbitmap.cpp"),
            std::string::npos);
  out = captured([] { EXPECT_EQ(GenBitmapCreate(4, 4, 1), nullptr); });
  EXPECT_NE(out.find("Unsupported color format."), std::string::npos);
  GeBitmap* small = GenBitmapCreate(2, 2, 0);
  out = captured([&] { GeBlitBitmap(small, nullptr, nullptr, 0, 0, 0, 0, 1, 1, 0, 255); });
  EXPECT_NE(out.find("Invalid parameter"), std::string::npos);
  GenBitmapDestroy(small);
  // A format-1 bitmap is reported and still drawn into.
  GeBitmap* b = GenBitmapCreate(2, 2, 0);
  // The format is changed after creation because GenBitmapCreate refuses format 1 and returns
  // null.
  b->format = 1;
  out = captured([&] { GeSetPixel(b, nullptr, kRed, 1, 1, 0); });
  EXPECT_NE(out.find("Unsupported color format."), std::string::npos);
  // Pixel (1,1) of a bitmap two wide is index 1 x 2 + 1 = 3.
  EXPECT_EQ(b->pixels[3], kRed);
  GenBitmapDestroy(b);
  out = captured([] { GenBitmapDestroy(nullptr); });
  EXPECT_NE(out.find("Invalid parameter"), std::string::npos);
}

TEST(GraphicsEngine, ReportsNameTheModuleFileAndUnknownCodesInHex) {
  // The directory is dropped at either kind of slash, and a bare name is kept whole. Code 6 has no
  // text of its own and is printed as two hex digits with a different wording.
  EXPECT_EQ(captured([] { GeReportError(2, "/src/ge/genbitmap.cpp", 41); }),
            "\nERROR: Can not allocate memory. Module genbitmap.cpp at line 41\n");
  EXPECT_EQ(captured([] { GeReportError(6, "C:\\ge\\GenFont.c", 7); }),
            "\nERROR: Error code 0x06 in module GenFont.c at line 7\n");
  EXPECT_EQ(captured([] { GeReportError(19, "plain.c", 3); }),
            "\nERROR: Resource is corrupted. Module plain.c at line 3\n");
  EXPECT_EQ(GeColorsDiffer(0x11223344u, 0x11223344u), 0);
  // The two words differ in the alpha byte only, so alpha takes part in the comparison.
  EXPECT_EQ(GeColorsDiffer(0x11223344u, 0x12223344u), 1);
}

TEST(GraphicsEngine, ResourceImagesExpandThroughTheLzwStream) {
  // Hand-built stream: the literal bytes of one word 0xFF0000FF (blue) and
  // the end code, 9 bits each.
  std::vector<uint8_t> stream;
  uint64_t acc = 0;
  uint32_t held = 0;
  for (uint32_t code : {0xFFu, 0u, 0u, 0xFFu, 257u}) {
    // The first code takes the lowest bits. The cast must come before the shift, as the last code
    // is shifted by 36, beyond 32 bits.
    acc |= uint64_t(code) << held;
    held += 9;
  }
  // The five codes take 45 bits, rounded up to three 16-bit units, that is six bytes with the low
  // byte of each unit first.
  for (uint32_t i = 0; i < (held + 15) / 16; ++i) {
    stream.push_back(uint8_t(acc >> (16 * i)));
    stream.push_back(uint8_t(acc >> (16 * i + 8)));
  }
  // The image holds a pointer into the stream's buffer, so the vector must stay alive and
  // unchanged while either image is used.
  GeResourceImage img{2, 1, stream.data(), uint32_t(stream.size()), 0};
  GeBitmap* b = GenBitmapCreateFromResource(&img);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pixels[0], 0xFF0000FFu);
  EXPECT_EQ(b->pixels[1], 0u);  // the stream was short: the rest stays clear
  GenBitmapDestroy(b);
  // Only the width differs from the good image, so the report comes from the zero size and not
  // from the data.
  GeResourceImage bad{0, 1, stream.data(), uint32_t(stream.size()), 0};
  EXPECT_NE(captured([&] {
              EXPECT_EQ(GenBitmapCreateFromResource(&bad), nullptr);
            }).find("Resource is corrupted."),
            std::string::npos);
}

TEST(GraphicsEngine, ViewerSurfaceIsA24BitDib) {
  EXPECT_EQ(GenViewerInit(0, 297), 0);
  // The remaining checks describe the surface, so the test stops here if it was not created.
  ASSERT_EQ(GenViewerInit(240, 297), 1);
  GeViewerInfo v = GenViewerGet();
  // Three bytes for each of 240 pixels make 720, already a multiple of four, so the rows need no
  // padding; 297 such rows make the 213840 bytes.
  EXPECT_EQ(v.stride, 720);
  EXPECT_EQ(v.image_bytes, 213840u);
  GenViewerRelease();
  EXPECT_EQ(GenViewerGet().pixels, nullptr);
}

}  // namespace
}  // namespace camui
