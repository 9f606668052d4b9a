// The routes of the scaled loops (levels 1 and 2) and the level-3 direct
// and scaled routines: the generated words run in the ARM interpreter give
// the native routine's bytes in every orientation, over the whole area and
// over a band inside it; and the chroma each route shares or picks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blit_testing.h"
#include "ce/bytes.h"
#include "media/blitnative.h"
#include "media/blitter.h"

namespace {

using blit_testing::Image;

constexpr uint32_t kYuv420 = 0x50000811, kYuv422 = 0x50000810, kYuv444 = 0x50000800,
                   kYuyv = 0x50000010, kUyvy = 0x50000410, kYuv420Full = 0x50001811,
                   kRgb565 = 0x15000454, kBgr24 = 0x16000777, kRgb24 = 0x16001777,
                   kRgb32 = 0x17000777, kGrey = 0x64000000, kPal1 = 0x41000000, kPal4 = 0x43000000,
                   kPal8 = 0x44000000;

struct Route {
  const char* what;
  uint32_t src;
  int32_t sw, sh;
  uint32_t dst;
  int32_t dw, dh;
  int32_t level, sampling, brightness;
  int32_t generator;  // of the general routine (or, split, of the quad one)
};

const Route kRoutes[] = {
    // The pair routine's scaled loop.
    {"L2 RGB565 16x16 to 24x24", kRgb565, 16, 16, kRgb565, 24, 24, 2, 0, 0, 2},
    {"L2 RGB565 to RGB24 bilinear", kRgb565, 16, 16, kRgb24, 24, 24, 2, 2, 0, 2},
    {"L2 4:2:0 to RGB565 1.5x shares chroma", kYuv420, 16, 16, kRgb565, 24, 24, 2, 0, 0, 2},
    {"L2 4:2:0 to RGB565 bilinear", kYuv420, 16, 16, kRgb565, 24, 24, 2, 2, 0, 2},
    {"L2 4:2:0 to RGB32 halved", kYuv420, 32, 24, kRgb32, 16, 12, 2, 0, 0, 2},
    {"L2 packed to RGB24", kYuyv, 16, 12, kBgr24, 24, 18, 2, 0, 0, 2},
    {"L2 4:2:2 to 4:2:0 with brightness", kYuv422, 16, 16, kYuv420, 24, 24, 2, 0, 20, 2},
    {"L2 RGB24 to 4:2:0", kRgb24, 16, 16, kYuv420, 24, 20, 2, 0, 0, 2},
    {"L2 RGB32 to packed bilinear", kRgb32, 32, 24, kUyvy, 24, 18, 2, 2, 0, 2},
    {"L2 grey to 4:4:4", kGrey, 16, 16, kYuv444, 24, 24, 2, 0, 0, 2},
    // The general routine: palettes, bilinear sampling, packed sides.
    {"L1 8-bit palette", kPal8, 16, 12, kRgb565, 23, 17, 1, 0, 0, 1},
    {"L1 4-bit palette bilinear", kPal4, 15, 12, kRgb24, 23, 17, 1, 2, 0, 1},
    {"L1 1-bit palette into 4:2:0", kPal1, 21, 12, kYuv420, 23, 17, 1, 0, 0, 1},
    {"L1 4:2:0 bilinear enlarged", kYuv420, 16, 12, kRgb565, 23, 17, 1, 2, 0, 1},
    {"L1 4:2:2 bilinear shrunk", kYuv422, 32, 24, kBgr24, 13, 11, 1, 2, 0, 1},
    {"L1 RGB32 bilinear to 4:2:0", kRgb32, 16, 12, kYuv420Full, 23, 17, 1, 2, 0, 1},
    {"L1 packed to packed", kUyvy, 16, 12, kYuyv, 22, 17, 1, 0, 0, 1},
    // The quad routines.
    {"L3 direct 4:2:0 to RGB565 1:1", kYuv420, 32, 24, kRgb565, 32, 24, 3, 0, 0, 4},
    {"L3 direct 4:2:2 to RGB24 1:1", kYuv422, 16, 16, kRgb24, 16, 16, 3, 0, 0, 4},
    {"L3 direct RGB565 to RGB32 1:1", kRgb565, 16, 16, kRgb32, 16, 16, 3, 0, 0, 4},
    {"L3 direct RGB565 to 4:2:0 1:1", kRgb565, 16, 16, kYuv420, 16, 16, 3, 0, 0, 4},
    {"L3 direct doubling 4:2:0 to RGB565", kYuv420, 16, 12, kRgb565, 32, 24, 3, 0, 0, 4},
    {"L3 4:2:0 to RGB565 1.5x", kYuv420, 32, 24, kRgb565, 48, 36, 3, 0, 0, 6},
    {"L3 4:2:0 to RGB565 half size", kYuv420, 32, 24, kRgb565, 16, 12, 3, 0, 0, 6},
    {"L3 4:2:0 doubled onto RGB24", kYuv420, 16, 12, kRgb24, 32, 24, 3, 0, 0, 6},
    {"L3 RGB24 to RGB565 1.5x", kRgb24, 16, 16, kRgb565, 24, 24, 3, 0, 0, 6},
    {"L3 grey to 4:2:0 1.5x", kGrey, 16, 16, kYuv420, 24, 24, 3, 0, 0, 5},
    {"L3 4:2:0 to 4:2:0 1.5x", kYuv420, 32, 24, kYuv420, 48, 36, 3, 0, 0, 5},
    {"L3 4:2:2 to grey half size", kYuv422, 32, 24, kGrey, 16, 12, 3, 0, 0, 5},
    {"L3 RGB565 to 4:2:0 half size", kRgb565, 32, 24, kYuv420, 16, 12, 3, 0, 0, 5},
    // All three routines of a split run.
    {"split 4:2:0 to RGB565 1.5x", kYuv420, 32, 24, kRgb565, 48, 36, 256, 0, 0, 6},
    {"split RGB565 to 4:2:0 bilinear", kRgb565, 32, 24, kYuv420, 40, 28, 256, 2, 0, 2},
};

std::vector<uint8_t> Palette(int32_t bits) {
  std::vector<uint8_t> p(size_t{4} << bits);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 53 + 17);
  return p;
}

}  // namespace

TEST(BlitWalkWords, EveryRouteEqualsTheNativeRoutineInEveryOrientation) {
  for (const Route& c : kRoutes) {
    for (int32_t o = 0; o < 8; ++o) {
      SCOPED_TRACE(std::string(c.what) + " orientation " + std::to_string(o));
      const bool t = o & 1;
      Image src(c.src, c.sw, c.sh);
      src.draw(o % 3, c.src ^ c.dst);
      Image dst(c.dst, t ? c.dh : c.dw, t ? c.dw : c.dh);
      dst.fill(0x5A);
      const std::vector<uint8_t> palette = Palette(src.paletteBits ? src.paletteBits : 1);
      const BlitImageDesc dd = dst.desc(),
                          sd{c.src, c.sw, c.sh, src.paletteBits ? palette.data() : nullptr};
      BlitParams p{};
      p.level = c.level;
      p.orientation = o;
      p.sampling = c.sampling;
      p.brightness = c.brightness;
      Blitter* b = nullptr;
      ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
      BlitterRoute routes[3];
      ASSERT_EQ(BlitterGetRoutes(b, routes), 0);
      EXPECT_EQ(routes[c.level == 256 ? 2 : 0].generator, c.generator);
      for (const BlitterRoute& r : routes)
        if (r.generator) {
          EXPECT_EQ(r.hasWords, 1) << "generator " << r.generator;
        }
      const int32_t n = c.level == 256 || c.level == 1 ? 1 : c.level == 2 ? 2 : 4;
      // A band off the area's edges (odd for the general routine).
      const int32_t band[4] = {n == 1 ? 3 : n, n == 1 ? 1 : n, dst.width - n, dst.height - n};
      for (const int32_t* rect : {static_cast<const int32_t*>(nullptr), band}) {
        Image native, arm;
        blit_testing::run_both(b, src, dst, &native, &arm, rect);
        ASSERT_TRUE(native.same(arm)) << (rect ? "band" : "whole");
        ASSERT_FALSE(native.same(dst)) << "nothing written";
      }
      BlitterDestroy(b);
    }
  }
}

// A source clip one column (or row) short of the picture, enlarged 1.5x at
// level 3: the area's last sample falls on the clip's edge, outside it, so
// the routes clamp it to the clip's last column (row) as the native routine
// does. The route that does not clamp is only for areas whose every sample
// lies inside; the pixels past the clip differ from those inside it, so a
// sample read one past the clip shows.
TEST(BlitWalkWords, Level3ScaledSamplesOnTheClipsEdgeClampInsideIt) {
  const struct {
    const char* what;
    uint32_t src, dst;
    int32_t clip[4];
  } cases[] = {
      {"into RGB, clip a column short", kYuv420, kRgb565, {0, 0, 31, 24}},
      {"into RGB, clip a row short", kYuv420, kRgb565, {0, 0, 32, 23}},
      {"into RGB from RGB, both", kRgb24, kRgb565, {0, 0, 31, 23}},
      {"into 4:2:0, clip a column short", kYuv420, kYuv420, {0, 0, 31, 24}},
      {"into grey from RGB, clip a row short", kRgb565, kGrey, {0, 0, 32, 23}},
  };
  for (const auto& c : cases) {
    for (int32_t o : {0, 2, 5}) {
      SCOPED_TRACE(std::string(c.what) + " orientation " + std::to_string(o));
      const bool t = o & 1;
      Image src(c.src, 32, 24);
      src.draw(0, 7);
      Image dst(c.dst, t ? 36 : 48, t ? 48 : 36);
      dst.fill(0x5A);
      const BlitImageDesc dd = dst.desc(), sd = src.desc();
      BlitParams p{};
      p.level = 3;
      p.orientation = o;
      std::copy(c.clip, c.clip + 4, p.srcRect);
      Blitter* b = nullptr;
      ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
      Image native, arm;
      blit_testing::run_both(b, src, dst, &native, &arm);
      EXPECT_TRUE(native.same(arm));
      BlitterDestroy(b);
      // The clip shows: unclipped, the last column or row reads otherwise.
      BlitParams whole = p;
      std::fill(whole.srcRect, whole.srcRect + 4, 0);
      ASSERT_EQ(BlitterCreate(&dd, &sd, &whole, &b), 0);
      Image unclipped, unclippedArm;
      blit_testing::run_both(b, src, dst, &unclipped, &unclippedArm);
      EXPECT_FALSE(native.same(unclipped)) << "the fixture does not reach past the clip";
      BlitterDestroy(b);
    }
  }
}

namespace {

// A 4:2:0 source whose luma is flat and whose chroma differs from column
// to column (rows alike), so each pixel shows which chroma column it read.
Image ChromaColumns(int32_t w, int32_t h) {
  Image im(kYuv420, w, h);
  std::fill(im.data[0].begin(), im.data[0].end(), 120);
  for (int32_t i = 1; i < 3; ++i)
    for (int32_t y = 0; y < (h + 1) / 2; ++y)
      for (int32_t x = 0; x < (w + 1) / 2; ++x)
        im.data[i][static_cast<size_t>(y) * im.pitch[i] + x] =
            static_cast<uint8_t>(40 + 23 * x + (i == 2 ? 50 : 0));
  return im;
}

uint16_t Pixel565(const Image& im, int32_t x, int32_t y) {
  return ce::get_le16(im.data[0].data() + static_cast<size_t>(y) * im.pitch[0] + 2 * x);
}

Image Blit(const Image& src, uint32_t dstCode, int32_t dw, int32_t dh, int32_t level,
           int32_t orientation, int32_t arm) {
  Image dst(dstCode, dw, dh);
  Blitter* b = nullptr;
  BlitParams p{};
  p.level = level;
  p.orientation = orientation;
  const BlitImageDesc dd = dst.desc(), sd = src.desc();
  EXPECT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
  if (!b) return dst;
  uint8_t* sp[3] = {src.ptr[0], src.ptr[1], src.ptr[2]};
  const int32_t before = BlitterSetRunArmexec(arm);
  EXPECT_EQ(BlitterRun(b, dst.ptr, nullptr, dst.pitch, sp, src.pitch), 0);
  BlitterSetRunArmexec(before);
  if (arm) {
    EXPECT_EQ(BlitterArmexecFaulted(), 0) << BlitterArmexecError();
  }
  BlitterDestroy(b);
  return dst;
}

}  // namespace

// Enlarging into RGB, the pair and quad routines share one chroma sample
// per 2x2 block, read at its top-left pixel; the general routine reads
// each pixel's own.
TEST(BlitWalkChroma, EnlargingBlocksShareTheirTopLeftPixelsChroma) {
  const Image src = ChromaColumns(32, 24);
  // The colour of each chroma column: a 1:1 blit shows column c at 2c.
  const Image ref = Blit(src, kRgb565, 32, 24, 1, 0, 0);
  struct Case {
    int32_t level, dstColumn, chromaColumn;
  } cases[] = {
      {3, 7, 1},    // 7 x 0xAAAA >> 17 is 2, but its block starts at column 6 (source 3)
      {3, 8, 2},    // the next block: column 8 reads source 5
      {3, 43, 13},  // 43 reads source 28, its block's 42 source 27
      {2, 7, 1},   {2, 43, 13}, {1, 7, 2},  // the general routine: each pixel's own sample
      {1, 43, 14},
  };
  for (const Case& c : cases)
    for (int32_t arm : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "level " << c.level << " column " << c.dstColumn
                                      << (arm ? " words" : " native"));
      const Image out = Blit(src, kRgb565, 48, 36, c.level, 0, arm);
      for (int32_t y : {0, 1, 17, 35})
        ASSERT_EQ(Pixel565(out, c.dstColumn, y), Pixel565(ref, 2 * c.chromaColumn, 0)) << y;
    }
}

// Shrinking, every pixel of the quad routine's blocks reads its own chroma.
TEST(BlitWalkChroma, ShrinkingReadsEachPixelsOwnChroma) {
  const Image src = ChromaColumns(32, 24);
  const Image ref = Blit(src, kRgb565, 32, 24, 1, 0, 0);
  for (int32_t arm : {0, 1}) {
    const Image out = Blit(src, kRgb565, 16, 12, 3, 0, arm);
    for (int32_t x = 0; x < 16; ++x)  // column x reads source 2x, chroma column x
      ASSERT_EQ(Pixel565(out, x, 5), Pixel565(ref, 2 * x, 0)) << x << (arm ? " words" : "");
  }
}

namespace {

// An RGB565 source whose every pixel has its own colour.
Image DistinctRgb(int32_t w, int32_t h) {
  Image im(kRgb565, w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t c[3] = {(x * 16 + 8) & 0xF8, (y * 20 + x * 4) & 0xFC, (200 - x * 12) & 0xF8};
      blit_testing::write_rgb(im, x, y, c);
    }
  return im;
}

int32_t ChromaOf(const Image& rgb, int32_t x, int32_t y, int32_t plane) {
  int32_t c[3], yuv[3];
  blit_testing::read_rgb(rgb, x, y, c);
  BlitRgbToYuv(0x10001, c[0], c[1], c[2], &yuv[0], &yuv[1], &yuv[2]);
  return yuv[plane];
}

}  // namespace

// RGB into 4:2:0 takes each chroma sample from one source pixel: at 1:1 the
// quad routine's destination anchor (the block's top-left pixel, its
// top-right one when columns are mirrored), scaled the top-left pixel of
// the block in the band.
TEST(BlitWalkChroma, RgbInto420TakesTheAnchorPixelsChroma) {
  const Image src = DistinctRgb(32, 24);
  struct Case {
    int32_t dw, dh, orientation;
    int32_t cx, cy;  // destination chroma sample
    int32_t sx, sy;  // the source pixel it comes from
  } cases[] = {
      {32, 24, 0, 3, 2, 6, 4},   // 1:1: the block's top-left
      {32, 24, 2, 0, 0, 31, 0},  // mirrored: destination columns 0-1 show 31 and 30
      {32, 24, 2, 3, 1, 25, 2},
      {16, 12, 0, 2, 1, 8, 4},   // halved: luma (4, 2) of the band reads (8, 4)
      {16, 12, 2, 0, 0, 28, 0},  // mirrored: the band's left pixel of the pair, source 28
  };
  for (const Case& c : cases)
    for (int32_t arm : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " o " << c.orientation << " ("
                                      << c.cx << "," << c.cy << ")" << (arm ? " words" : ""));
      const Image out = Blit(src, kYuv420, c.dw, c.dh, 3, c.orientation, arm);
      for (int32_t plane : {1, 2})
        ASSERT_EQ(out.data[plane][static_cast<size_t>(c.cy) * out.pitch[plane] + c.cx],
                  ChromaOf(src, c.sx, c.sy, plane))
            << "plane " << plane;
    }
}

// A source that carries a palette pointer but has 16-bit pixels reads its
// pixels: no palette goes after the code, and the bytes are the palette-free
// build's.
TEST(BlitWalkWords, SixteenBitSourcesIgnoreAPalettePointer) {
  Image src(kRgb565, 16, 12);
  src.draw(2, 7);
  const std::vector<uint8_t> palette = Palette(8);
  Image out[2];
  for (int32_t withPalette : {0, 1}) {
    Image dst(kRgb24, 23, 17);
    const BlitImageDesc dd = dst.desc(),
                        sd{kRgb565, 16, 12, withPalette ? palette.data() : nullptr};
    BlitParams p{};
    p.level = 1;
    Blitter* b = nullptr;
    ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
    Image native;
    blit_testing::run_both(b, src, dst, &native, &out[withPalette]);
    ASSERT_TRUE(native.same(out[withPalette]));
    BlitterDestroy(b);
  }
  EXPECT_TRUE(out[0].same(out[1]));
}

// A plane factor whose reciprocal division is not exact over the build's
// coordinates gets no words: the blitter still builds and runs natively,
// and a run in the interpreter faults rather than running the native
// routine in their place.
TEST(BlitWalkWords, InexactPlaneFactorsRunNativelyAndFaultInTheInterpreter) {
  constexpr uint32_t kNinths = 0x50000888;  // generic planar, chroma at 1/9 each way
  constexpr int32_t kW = 9400, kH = 18;     // dividing by 9 is exact to 9368 only
  std::vector<uint8_t> planes[3];
  for (auto& p : planes) p.assign(static_cast<size_t>(kW) * kH, 90);
  Image dst(kRgb565, 16, 12);
  const BlitImageDesc dd = dst.desc(), sd{kNinths, kW, kH, nullptr};
  BlitParams p{};
  p.level = 1;
  Blitter* b = nullptr;
  ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
  BlitterRoute routes[3];
  ASSERT_EQ(BlitterGetRoutes(b, routes), 0);
  EXPECT_EQ(routes[0].hasWords, 0);
  uint8_t* sp[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const int32_t pitches[3] = {kW, kW, kW};
  Image native = dst, arm = dst;
  native.fill(0x5A), arm.fill(0x5A);
  ASSERT_EQ(BlitterRun(b, native.ptr, nullptr, native.pitch, sp, pitches), 0);
  EXPECT_FALSE(native.same(dst));
  const int32_t before = BlitterSetRunArmexec(1);
  ASSERT_EQ(BlitterRun(b, arm.ptr, nullptr, arm.pitch, sp, pitches), 0);
  BlitterSetRunArmexec(before);
  EXPECT_EQ(BlitterArmexecFaulted(), 1);
  EXPECT_NE(std::string(BlitterArmexecError()).find("no words"), std::string::npos);
  dst.fill(0x5A);
  EXPECT_TRUE(arm.same(dst));  // nothing written
  BlitterDestroy(b);
}
