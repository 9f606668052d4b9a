// The 4:2:0 to 16-bit row pairs: their vector forms, their scalar form and
// the general 2x2 walk give the same bytes on every rectangle, odd sizes
// and origins included, and under gains that push indices off the clamps.
#include <gtest/gtest.h>

#include <vector>

#include "blit_testing.h"
#include "media/blitnative.h"
#include "media/blitter.h"

namespace {

using blit_testing::Image;

struct FastLevel {
  int32_t previous;
  explicit FastLevel(int32_t level) : previous(BlitNativeSetFastPaths(level)) {}
  ~FastLevel() { BlitNativeSetFastPaths(previous); }
};

std::vector<uint8_t> blit_at(int32_t level, Blitter* b, const Image& src, int32_t w, int32_t h,
                             uint32_t dstCode, const int32_t* rect) {
  FastLevel l(level);
  Image dst(dstCode, w, h);
  dst.fill(0x5A);
  uint8_t* sp[3] = {src.ptr[0], src.ptr[1], src.ptr[2]};
  EXPECT_EQ(BlitterRun(b, dst.ptr, rect, dst.pitch, sp, src.pitch), 0);
  return dst.data[0];
}

// A scaled blitter into a w x h destination: its scalar (1) and vector (3)
// routes give the general walk's (0) bytes on the whole area and the band.
void ExpectScaledRoutesAgree(const Image& src, uint32_t dc, int32_t w, int32_t h, int32_t level,
                             int32_t sampling, int32_t orientation, const int32_t* band) {
  BlitParams p{};
  p.level = level, p.sampling = sampling, p.orientation = orientation;
  const BlitImageDesc d{dc, w, h, nullptr}, s = src.desc();
  Blitter* b = nullptr;
  ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
  for (const int32_t* r : {static_cast<const int32_t*>(nullptr), band}) {
    const auto general = blit_at(0, b, src, w, h, dc, r);
    ASSERT_EQ(blit_at(1, b, src, w, h, dc, r), general) << "scalar, " << (r ? "band" : "whole");
    ASSERT_EQ(blit_at(3, b, src, w, h, dc, r), general) << "vector, " << (r ? "band" : "whole");
  }
  BlitterDestroy(b);
}

}  // namespace

TEST(BlitFast420, VectorScalarAndGeneralWalksAgreeOnEveryRectangle) {
  struct Case {
    uint32_t dst, src;
    int32_t w, h, level, orientation, brightness, contrast, saturation;
  } cases[] = {
      {0x15000454, 0x50000811, 53, 37, 256, 0, 0, 0, 0},  // RGB565, odd sizes
      {0x15000454, 0x50000811, 117, 9, 256, 0, 0, 0, 0},  // 512-bit lanes, 16 columns left
      {0x15000454, 0x50000811, 240, 6, 256, 0, 0, 0, 0},  // 64-column steps, the last overlapping
      {0x15000454, 0x50000811, 66, 4, 256, 0, 0, 0, 0},   // two steps, 62 columns shared
      {0x15000454, 0x50001811, 40, 18, 2, 0, 0, 0, 0},    // full range, pair routine
      {0x15000454, 0x50003811, 72, 20, 256, 4, 0, 0, 0},  // BT.709, mirrored rows
      {0x15000454, 0x50000811, 34, 22, 256, 0, 90, 60, 80},  // gains past the clamps
      {0x15000454, 0x50000811, 48, 16, 256, 0, -90, -40, -70},
      {0x15000333, 0x50000811, 24, 8, 256, 0, 0, 0, 0},  // refused layout stays refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.dst << " " << c.src << std::dec << " " << c.w
                                    << "x" << c.h << " gains " << c.brightness);
    Image src(c.src, c.w, c.h, 3);
    src.draw(2, static_cast<uint32_t>(c.w));
    BlitParams p{};
    p.level = c.level, p.orientation = c.orientation;
    p.brightness = c.brightness, p.contrast = c.contrast, p.saturation = c.saturation;
    const BlitImageDesc d{c.dst, c.w, c.h, nullptr}, s = src.desc();
    Blitter* b = nullptr;
    const int32_t status = BlitterCreate(&d, &s, &p, &b);
    if (c.dst == 0x15000333) {
      EXPECT_EQ(status, 3);
      continue;
    }
    ASSERT_EQ(status, 0);
    const int32_t rects[][4] = {{0, 0, c.w, c.h}, {1, 1, c.w - 1, c.h - 3}, {3, 2, 3 + 17, 2 + 6},
                                {0, 2, 16, 4},    {5, 0, c.w, 1},           {2, 4, c.w - 5, c.h}};
    for (const auto& r : rects) {
      if (c.level == 2 && ((r[2] - r[0]) % 2 || (r[3] - r[1]) % 2)) continue;
      SCOPED_TRACE(testing::Message() << r[0] << "," << r[1] << "-" << r[2] << "," << r[3]);
      const auto general = blit_at(0, b, src, c.w, c.h, c.dst, r);
      EXPECT_EQ(blit_at(1, b, src, c.w, c.h, c.dst, r), general);
      EXPECT_EQ(blit_at(2, b, src, c.w, c.h, c.dst, r), general);
      EXPECT_EQ(blit_at(3, b, src, c.w, c.h, c.dst, r), general);
      EXPECT_EQ(blit_at(4, b, src, c.w, c.h, c.dst, r), general);
      EXPECT_EQ(blit_at(5, b, src, c.w, c.h, c.dst, r), general);
    }
    BlitterDestroy(b);
  }
}

// Scaled and turned planar YUV into one-plane RGB: the route that
// interpolates each source row once gives the pixel walk's bytes, nearest
// and bilinear, shrinking and enlarging, in all eight orientations, on
// whole areas and odd bands.
TEST(BlitFastScaled, RowOnceRouteEqualsThePixelWalk) {
  const uint32_t sources[] = {0x50000811, 0x50000810, 0x50000800, 0x64000000};
  const uint32_t dsts[] = {0x15000454, 0x16000777, 0x15000555};
  // 1/7 to 1.5 across, 1/3 to 2 down, turned, and wide enough for the
  // vector lanes (chroma rows too)
  const int32_t sizes[][2] = {{10, 7},  {16, 11}, {35, 11}, {45, 31}, {105, 31},
                              {60, 42}, {31, 45}, {67, 9},  {24, 40}};
  for (uint32_t sc : sources) {
    Image src(sc, 70, 21, 1);
    src.draw(2, sc);
    for (uint32_t dc : dsts)
      for (const auto& size : sizes)
        for (int32_t sampling : {0, 2})
          for (int32_t level : {1, 256})
            for (int32_t o = 0; o < 8; ++o) {
              SCOPED_TRACE(testing::Message() << std::hex << sc << " -> " << dc << std::dec << " "
                                              << size[0] << "x" << size[1] << " sampling "
                                              << sampling << " level " << level << " turn " << o);
              const int32_t band[4] = {1, 2, size[0] - 2, size[1] - 1};
              ASSERT_NO_FATAL_FAILURE(
                  ExpectScaledRoutesAgree(src, dc, size[0], size[1], level, sampling, o, band));
            }
  }
}

// At one source pixel per destination pixel (a decoder's band at its own
// size) the scaled route takes the row pairs: the same bytes as the pixel
// walk on bands that start on odd rows, odd columns and end on odd widths,
// mirrored and turned ones staying on the row-once route.
TEST(BlitFastScaled, UnitStepBandsEqualThePixelWalk) {
  const int32_t w = 70, h = 21;
  Image src(0x50000811, w, h, 1);
  src.draw(2, 7);
  const int32_t bands[][4] = {{0, 0, w, h},  {0, 1, w, h - 2}, {2, 3, w - 1, 4}, {1, 2, w, h},
                              {4, 0, 37, 9}, {0, h - 1, w, h}, {2, 5, 54, 12}};
  for (uint32_t dc : {0x15000454u, 0x16000777u})
    for (int32_t sampling : {0, 2})
      for (int32_t o : {0, 4, 1}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << dc << std::dec << " sampling " << sampling << " turn " << o);
        BlitParams p{};
        p.level = 1, p.sampling = sampling, p.orientation = o;
        const int32_t dw = o & 1 ? h : w, dh = o & 1 ? w : h;
        const BlitImageDesc d{dc, dw, dh, nullptr}, s = src.desc();
        Blitter* b = nullptr;
        ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
        for (const auto& band : bands) {
          if (band[2] > dw || band[3] > dh) continue;
          SCOPED_TRACE(testing::Message()
                       << band[0] << "," << band[1] << "-" << band[2] << "," << band[3]);
          const auto general = blit_at(0, b, src, dw, dh, dc, band);
          EXPECT_EQ(blit_at(1, b, src, dw, dh, dc, band), general) << "scalar";
          EXPECT_EQ(blit_at(2, b, src, dw, dh, dc, band), general) << "pairs";
          EXPECT_EQ(blit_at(3, b, src, dw, dh, dc, band), general) << "vector";
          EXPECT_EQ(blit_at(4, b, src, dw, dh, dc, band), general) << "widest";
          EXPECT_EQ(blit_at(5, b, src, dw, dh, dc, band), general) << "carry-free";
        }
        BlitterDestroy(b);
      }
}

// Bilinear shrinks to half across read each pair of source bytes as their
// floor mean and each chroma byte as it is, with no positions: the same
// bytes as the pixel walk with rows halved too or mixed by fractions, on
// widths off the vector lanes, in every orientation and on odd bands, for
// 4:2:0 and grey sources into each 16- and 24-bit layout.
TEST(BlitFastScaled, HalvingShrinksEqualThePixelWalk) {
  struct Case {
    int32_t sw, sh, dw, dh;
  } cases[] = {{64, 48, 32, 24}, {74, 42, 37, 21}, {64, 21, 32, 14}, {96, 66, 48, 32}};
  for (uint32_t sc : {0x50000811u, 0x64000000u})
    for (uint32_t dc : {0x15000454u, 0x16000777u, 0x15000555u})
      for (const Case& c : cases) {
        Image src(sc, c.sw, c.sh, 1);
        src.draw(2, static_cast<uint32_t>(c.sw + c.dh));
        for (int32_t o = 0; o < 8; ++o) {
          SCOPED_TRACE(testing::Message() << std::hex << sc << " -> " << dc << std::dec << " "
                                          << c.sw << "x" << c.sh << " turn " << o);
          const int32_t dw = o & 1 ? c.dh : c.dw, dh = o & 1 ? c.dw : c.dh;
          BlitParams p{};
          p.level = 256, p.sampling = 2, p.orientation = o;
          const BlitImageDesc d{dc, dw, dh, nullptr}, s = src.desc();
          Blitter* b = nullptr;
          ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
          const int32_t band[4] = {1, 3, dw - 2, dh - 1};
          for (const int32_t* r : {static_cast<const int32_t*>(nullptr), band}) {
            const auto general = blit_at(0, b, src, dw, dh, dc, r);
            for (int32_t level : {1, 2, 3})
              ASSERT_EQ(blit_at(level, b, src, dw, dh, dc, r), general)
                  << "level " << level << (r ? ", band" : ", whole");
          }
          BlitterDestroy(b);
        }
      }
}

// Every Y byte meets every U and every V byte (Y = column + row, U the
// chroma column, V the chroma row), so each carry between the table
// words' low halves is taken somewhere: the vector forms give the general
// walk's bytes, row pairs and the turned per-pixel route alike.
TEST(BlitFast420, EveryLumaAgainstEveryChromaByte) {
  const int32_t n = 512;
  Image src(0x50000811, n, n);
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      src.ptr[0][y * src.pitch[0] + x] = static_cast<uint8_t>(x + y);
      src.ptr[1][y / 2 * src.pitch[1] + x / 2] = static_cast<uint8_t>(x / 2);
      src.ptr[2][y / 2 * src.pitch[2] + x / 2] = static_cast<uint8_t>(y / 2);
    }
  for (int32_t orientation : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "turn " << orientation);
    BlitParams p{};
    p.level = orientation ? 1 : 256, p.orientation = orientation;
    const BlitImageDesc d{0x15000454, n, n, nullptr}, s = src.desc();
    Blitter* b = nullptr;
    ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
    const auto general = blit_at(0, b, src, n, n, 0x15000454, nullptr);
    EXPECT_EQ(blit_at(3, b, src, n, n, 0x15000454, nullptr), general);
    EXPECT_EQ(blit_at(4, b, src, n, n, 0x15000454, nullptr), general);
    EXPECT_EQ(blit_at(5, b, src, n, n, 0x15000454, nullptr), general);
    BlitterDestroy(b);
  }
}

// The same meetings of every Y byte with every chroma byte under each
// colour standard and under gains that move the table words (and their
// low halves' carries) and push indices off both ends of the clamps: the
// clamp-window row pairs, their 128-bit and scalar forms and the general
// walk agree, over the whole picture and over a band whose odd start and
// width leave columns to the narrower forms.
TEST(BlitFast420, WindowRowPairsAgreeUnderEveryStandardAndGain) {
  const int32_t n = 512;
  struct Case {
    uint32_t src;
    int32_t brightness, contrast, saturation;
  } cases[] = {
      {0x50000811, 0, 0, 0},     {0x50001811, 0, 0, 0},        {0x50003811, 0, 0, 0},
      {0x50000811, 90, 60, 80},  {0x50001811, -90, -40, -70},  {0x50003811, 30, -20, 10},
      {0x50000811, -60, 90, 90}, {0x50001811, 100, 100, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.src << std::dec << " gains " << c.brightness
                                    << " " << c.contrast << " " << c.saturation);
    Image src(c.src, n, n);
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < n; ++x) {
        src.ptr[0][y * src.pitch[0] + x] = static_cast<uint8_t>(x + 3 * y);
        src.ptr[1][y / 2 * src.pitch[1] + x / 2] = static_cast<uint8_t>(x / 2);
        src.ptr[2][y / 2 * src.pitch[2] + x / 2] = static_cast<uint8_t>(y / 2);
      }
    BlitParams p{};
    p.level = 256;
    p.brightness = c.brightness, p.contrast = c.contrast, p.saturation = c.saturation;
    const BlitImageDesc d{0x15000454, n, n, nullptr}, s = src.desc();
    Blitter* b = nullptr;
    ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
    const int32_t band[4] = {3, 1, n - 6, n - 1};
    for (const int32_t* r : {static_cast<const int32_t*>(nullptr), band}) {
      const auto general = blit_at(0, b, src, n, n, 0x15000454, r);
      for (int32_t level : {1, 2, 3, 4, 5})
        ASSERT_EQ(blit_at(level, b, src, n, n, 0x15000454, r), general)
            << "level " << level << (r ? ", band" : ", whole");
    }
    BlitterDestroy(b);
  }
}

// The turned route works out what its band's columns read once and keeps
// it for the next band of the same columns: two blits of one size but
// other steps, run by turns on one thread, each keep the pixel walk's bytes.
TEST(BlitFastScaled, ColumnPlansOfAlternatingBlitsStayTheirOwn) {
  Image big(0x50000811, 96, 64, 1), small(0x50000811, 40, 30, 1);
  big.draw(2, 5);
  small.draw(2, 9);
  BlitParams p{};
  p.level = 256, p.sampling = 2, p.orientation = 1;
  const BlitImageDesc d{0x15000454, 32, 48, nullptr};
  const BlitImageDesc sb = big.desc(), ss = small.desc();
  Blitter *shrink = nullptr, *grow = nullptr;
  ASSERT_EQ(BlitterCreate(&d, &sb, &p, &shrink), 0);
  ASSERT_EQ(BlitterCreate(&d, &ss, &p, &grow), 0);
  const auto shrunk = blit_at(0, shrink, big, 32, 48, 0x15000454, nullptr);
  const auto grown = blit_at(0, grow, small, 32, 48, 0x15000454, nullptr);
  for (int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    EXPECT_EQ(blit_at(3, shrink, big, 32, 48, 0x15000454, nullptr), shrunk);
    EXPECT_EQ(blit_at(3, grow, small, 32, 48, 0x15000454, nullptr), grown);
  }
  BlitterDestroy(shrink);
  BlitterDestroy(grow);
}

// Halving shrinks into RGB565 read one chroma byte a pixel: under each
// colour standard and under gains that move the words and push indices off
// the clamps, the clamp-window halving rows (rows stepping evenly, rows
// mixed by fractions, a band with odd edges, turned bands of 64 rows walked
// in two runs of columns) give the pixel walk's bytes, upright and turned,
// with every chroma pair met.
TEST(BlitFastScaled, WindowHalvingsAgreeUnderEveryStandardAndGain) {
  struct Gain {
    uint32_t src;
    int32_t brightness, contrast, saturation;
  } gains[] = {{0x50000811, 0, 0, 0},     {0x50001811, 0, 0, 0},       {0x50003811, 0, 0, 0},
               {0x50000811, 90, 60, 80},  {0x50001811, -90, -40, -70}, {0x50003811, 30, -20, 10},
               {0x50000811, -60, 90, 90}, {0x50001811, 100, 100, -100}};
  struct Size {
    int32_t sw, sh, dw, dh, tuning;
  } sizes[] = {{512, 512, 256, 256, 0},
               {512, 500, 256, 256, 0},
               {200, 90, 100, 45, 0},
               {256, 128, 128, 64, 4}};
  for (const Gain& g : gains)
    for (const Size& z : sizes) {
      Image src(g.src, z.sw, z.sh);
      for (int32_t y = 0; y < z.sh; ++y)
        for (int32_t x = 0; x < z.sw; ++x) {
          src.ptr[0][y * src.pitch[0] + x] =
              static_cast<uint8_t>(x / 2 + 3 * (y / 2) + (x & y & 1));
          src.ptr[1][y / 2 * src.pitch[1] + x / 2] = static_cast<uint8_t>(x / 2);
          src.ptr[2][y / 2 * src.pitch[2] + x / 2] = static_cast<uint8_t>(y / 2 + x / 8);
        }
      for (int32_t o : {0, 1, 6}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << g.src << std::dec << " gains " << g.brightness << " "
                     << g.contrast << " " << g.saturation << ", " << z.sw << "x" << z.sh
                     << " tuning " << z.tuning << " turn " << o);
        const int32_t dw = o & 1 ? z.dh : z.dw, dh = o & 1 ? z.dw : z.dh;
        BlitParams p{};
        p.level = 256, p.sampling = 2, p.orientation = o, p.tuning = z.tuning;
        p.brightness = g.brightness, p.contrast = g.contrast, p.saturation = g.saturation;
        const BlitImageDesc d{0x15000454, dw, dh, nullptr}, s = src.desc();
        Blitter* b = nullptr;
        ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
        const int32_t band[4] = {1, 3, dw - 2, dh - 1};
        for (const int32_t* r : {static_cast<const int32_t*>(nullptr), band}) {
          const auto general = blit_at(0, b, src, dw, dh, 0x15000454, r);
          ASSERT_EQ(blit_at(3, b, src, dw, dh, 0x15000454, r), general) << (r ? "band" : "whole");
        }
        BlitterDestroy(b);
      }
    }
}

// Turned 2:1 halvings in 512-bit lanes without carries, 32 columns a step
// with the columns past the last step and the rows past the last tile of
// eight left to the narrower forms: every level gives the pixel walk's
// bytes, in each turn and mirror, whole and on bands with odd edges, under
// gains and standards that move the clamps, with every chroma pair met.
TEST(BlitFastScaled, WideTurnedHalvingsEqualThePixelWalk) {
  struct Case {
    uint32_t src;
    int32_t brightness, contrast, saturation;
    int32_t sw, sh;
  } cases[] = {{0x50000811, 0, 0, 0, 640, 480},    {0x50000811, 0, 0, 0, 512, 512},
               {0x50001811, 0, 0, 0, 192, 100},    {0x50003811, 30, -20, 10, 96, 66},
               {0x50000811, 90, 60, 80, 160, 128}, {0x50001811, -90, -40, -70, 320, 84},
               {0x50000811, 0, 0, 0, 74, 42},      {0x50003811, -60, 90, 90, 128, 46}};
  for (const Case& z : cases) {
    Image src(z.src, z.sw, z.sh);
    for (int32_t y = 0; y < z.sh; ++y)
      for (int32_t x = 0; x < z.sw; ++x) {
        src.ptr[0][y * src.pitch[0] + x] =
            static_cast<uint8_t>(x * 7 + 3 * y + (x & y & 1) * 91 + (x >> 3) * (y >> 2));
        src.ptr[1][y / 2 * src.pitch[1] + x / 2] = static_cast<uint8_t>(x / 2 + 37 * (y / 2));
        src.ptr[2][y / 2 * src.pitch[2] + x / 2] = static_cast<uint8_t>(5 * (y / 2) + x / 8);
      }
    const int32_t bw = z.sw / 2, bh = z.sh / 2;
    for (int32_t o : {1, 3, 5, 7, 0}) {
      SCOPED_TRACE(testing::Message() << std::hex << z.src << std::dec << " gains " << z.brightness
                                      << " " << z.contrast << " " << z.saturation << ", " << z.sw
                                      << "x" << z.sh << " turn " << o);
      const int32_t dw = o & 1 ? bh : bw, dh = o & 1 ? bw : bh;
      BlitParams p{};
      p.level = 256, p.sampling = 2, p.orientation = o;
      p.brightness = z.brightness, p.contrast = z.contrast, p.saturation = z.saturation;
      const BlitImageDesc d{0x15000454, dw, dh, nullptr}, s = src.desc();
      Blitter* b = nullptr;
      ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
      const int32_t bands[][4] = {{1, 3, dw - 2, dh - 1}, {0, 0, dw, 17}, {3, 0, dw - 5, dh}};
      for (const int32_t* r :
           {static_cast<const int32_t*>(nullptr), bands[0], bands[1], bands[2]}) {
        const auto general = blit_at(0, b, src, dw, dh, 0x15000454, r);
        for (int32_t level : {3, 4, 5})
          ASSERT_EQ(blit_at(level, b, src, dw, dh, 0x15000454, r), general)
              << "level " << level << (r ? ", band" : ", whole");
      }
      BlitterDestroy(b);
    }
  }
}

// Rows of 64 columns and more take the carry-free steps, the last one
// overlapping the one before: the same bytes as the pair routine's
// generated words in the interpreter, whole and over a band (its start
// and width even, as the pair routine needs), on each pattern and both
// ranges.
TEST(BlitFast420, WideRowsEqualThePairWordsInTheInterpreter) {
  for (uint32_t code : {0x50000811u, 0x50001811u})
    for (int32_t pattern : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " pattern " << pattern);
      Image src(code, 240, 8);
      src.draw(pattern, 5);
      const BlitImageDesc d{0x15000454, 240, 8, nullptr}, s = src.desc();
      BlitParams p{};
      p.level = 256;
      Blitter* wide = nullptr;
      ASSERT_EQ(BlitterCreate(&d, &s, &p, &wide), 0);
      p.level = 2;
      Blitter* words = nullptr;
      ASSERT_EQ(BlitterCreate(&d, &s, &p, &words), 0);
      const int32_t band[4] = {6, 2, 206, 8};
      for (const int32_t* r : {static_cast<const int32_t*>(nullptr), band}) {
        Image dst(0x15000454, 240, 8), native, arm, unused;
        dst.fill(0x5A);
        blit_testing::run_both(wide, src, dst, &native, &unused, r);
        blit_testing::run_both(words, src, dst, &unused, &arm, r);
        EXPECT_TRUE(native.same(arm)) << (r ? "band" : "whole");
        EXPECT_FALSE(native.same(dst));
      }
      BlitterDestroy(wide);
      BlitterDestroy(words);
    }
}

// At 1:1 into 24- and 32-bit RGB the scaled route converts a row pair over
// its chroma row directly: every U and V byte against many Y bytes, under
// each colour standard and gains past the clamps, on bands that start on
// odd rows and columns and end on odd widths, narrower than a vector step
// and one step plus the two columns a 24-bit step reaches past, upright and
// with mirrored rows: the pixel walk's bytes, in scalar code and in lanes.
TEST(BlitFastScaled, UnitStepWideBandsEqualThePixelWalk) {
  const int32_t w = 512, h = 64;
  struct Gain {
    uint32_t src;
    int32_t brightness, contrast, saturation;
  } gains[] = {{0x50000811, 0, 0, 0},
               {0x50001811, 0, 0, 0},
               {0x50003811, 90, 60, 80},
               {0x50001811, -90, -40, -70}};
  // BGR and RGB, 5-bit channels in 24 bits (each channel cut), 32 bits
  const uint32_t dsts[] = {0x16000777, 0x16001777, 0x16000555, 0x17000777};
  const int32_t bands[][4] = {{0, 0, w, h},      {1, 1, w - 3, h - 2}, {3, 2, 3 + 15, 5},
                              {2, 3, 2 + 18, 9}, {0, h - 1, w, h},     {5, 4, 5 + 41, 13}};
  for (const Gain& g : gains) {
    Image src(g.src, w, h, 3);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        src.ptr[0][y * src.pitch[0] + x] = static_cast<uint8_t>(x + 3 * y);
        src.ptr[1][y / 2 * src.pitch[1] + x / 2] = static_cast<uint8_t>(x / 2);
        src.ptr[2][y / 2 * src.pitch[2] + x / 2] = static_cast<uint8_t>(y / 2 * 8 + x / 2 % 8);
      }
    for (uint32_t dc : dsts)
      for (int32_t o : {0, 4, 2}) {
        SCOPED_TRACE(testing::Message() << std::hex << g.src << " -> " << dc << std::dec
                                        << " gains " << g.brightness << " turn " << o);
        BlitParams p{};
        p.level = 1, p.orientation = o;
        p.brightness = g.brightness, p.contrast = g.contrast, p.saturation = g.saturation;
        const BlitImageDesc d{dc, w, h, nullptr}, s = src.desc();
        Blitter* b = nullptr;
        ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
        for (const auto& band : bands) {
          SCOPED_TRACE(testing::Message()
                       << band[0] << "," << band[1] << "-" << band[2] << "," << band[3]);
          const auto general = blit_at(0, b, src, w, h, dc, band);
          EXPECT_EQ(blit_at(1, b, src, w, h, dc, band), general) << "scalar";
          EXPECT_EQ(blit_at(3, b, src, w, h, dc, band), general) << "vector";
        }
        BlitterDestroy(b);
      }
  }
}

// A context's row-pair checks are kept per colour block and layout: blits
// made by turns from other blocks (each standard and range, gains) and
// 16-bit layouts (565, 555, each channel order), more of them than are
// kept, each give the general walk's bytes at every fast level, the first
// ones met again after the others pushed them out.
TEST(BlitFast420, ContextsMadeByTurnsKeepTheirOwnColourBlocks) {
  struct Case {
    uint32_t dst, src;
    int32_t brightness, contrast, saturation;
  } cases[] = {
      {0x15000454, 0x50000811, 0, 0, 0},       {0x15001454, 0x50000811, 0, 0, 0},
      {0x15000444, 0x50000811, 0, 0, 0},       {0x15001444, 0x50000811, 0, 0, 0},
      {0x15000454, 0x50001811, 0, 0, 0},       {0x15000454, 0x50003811, 0, 0, 0},
      {0x15000454, 0x50000811, 90, 60, 80},    {0x15000454, 0x50000811, 91, 60, 80},
      {0x15001454, 0x50001811, -90, -40, -70},
  };
  const int32_t w = 96, h = 20;
  const int32_t band[4] = {3, 1, w - 5, h - 1};
  for (int32_t round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "round " << round << std::hex << " " << c.dst << " " << c.src << std::dec
                   << " gains " << c.brightness << " " << c.contrast << " " << c.saturation);
      Image src(c.src, w, h, 3);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          src.ptr[0][y * src.pitch[0] + x] = static_cast<uint8_t>(x * 5 + 37 * y);
          src.ptr[1][y / 2 * src.pitch[1] + x / 2] = static_cast<uint8_t>(x * 11 + y);
          src.ptr[2][y / 2 * src.pitch[2] + x / 2] = static_cast<uint8_t>(y * 23 + x * 3);
        }
      for (int32_t sampling : {0, 2}) {
        BlitParams p{};
        p.level = 256, p.sampling = sampling;
        p.brightness = c.brightness, p.contrast = c.contrast, p.saturation = c.saturation;
        const BlitImageDesc d{c.dst, w, h, nullptr}, s = src.desc();
        Blitter* b = nullptr;
        ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
        for (const int32_t* r : {static_cast<const int32_t*>(nullptr), band}) {
          const auto general = blit_at(0, b, src, w, h, c.dst, r);
          for (int32_t level : {1, 2, 3, 4, 5})
            EXPECT_EQ(blit_at(level, b, src, w, h, c.dst, r), general)
                << "level " << level << " sampling " << sampling << (r ? ", band" : ", whole");
        }
        BlitterDestroy(b);
      }
    }
}

// Scaled RGB into RGB (a picture fitted into a window): the band's column
// taps, its scalar pixels and its 16-bit vector rows give the pixel walk's
// bytes, shrinking and enlarging, odd widths, bands, every turn, nearest
// and bilinear.
TEST(BlitFastScaled, RgbFitsEqualThePixelWalk) {
  const uint32_t sources[] = {0x15000454, 0x15000555, 0x16000777, 0x17000777};
  const uint32_t dsts[] = {0x15000454, 0x15001454, 0x16000777};
  // 320 x 240 into 240 x 180 (the photo view's fit) and odd sizes both ways
  const int32_t sourceSizes[][2] = {{320, 240}, {37, 29}};
  const int32_t sizes[][2] = {{240, 180}, {17, 13}, {53, 41}, {3, 90}, {641, 9}};
  for (uint32_t sc : sources)
    for (const auto& from : sourceSizes) {
      Image src(sc, from[0], from[1]);
      src.draw(2, sc);
      for (uint32_t dc : dsts)
        for (const auto& size : sizes)
          for (int32_t sampling : {0, 2})
            for (int32_t o : {0, 1, 6}) {
              SCOPED_TRACE(testing::Message()
                           << std::hex << sc << " -> " << dc << std::dec << " " << from[0] << "x"
                           << from[1] << " -> " << size[0] << "x" << size[1] << " sampling "
                           << sampling << " turn " << o);
              const int32_t band[4] = {1, 2, size[0] - 1, size[1] - 1};
              ASSERT_NO_FATAL_FAILURE(
                  ExpectScaledRoutesAgree(src, dc, size[0], size[1], 256, sampling, o, band));
            }
    }
}
