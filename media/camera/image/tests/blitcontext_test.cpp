// The blit context: steps, matrices, table blocks and coordinate map as
// creation builds them; colours against the published matrices; the
// checks that keep a run inside the caller's planes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "camblit_testing.h"
#include "camimg/blitcontext.h"

namespace camimg {
namespace {

using namespace camimg_testing;

// Holds one context for one scope, so an ASSERT_ that returns early from a test still reaches
// BlitContextDestroy. Copying a filled Ctx would destroy the same context twice.
struct Ctx {
  BlitContext* c = nullptr;
  ~Ctx() { BlitContextDestroy(c); }
};

// Overwrites out->c without destroying what it held, so every call needs a fresh Ctx. Creation
// returns 0 on success.
int32_t create(const Image& dst, const Image& src, const BlitParams& p, Ctx* out) {
  return BlitContextCreate(&dst.desc, &src.desc, &p, &out->c);
}

// Value initialisation zeroes every field but the mode: no flags, no clip, no rectangle, neutral
// adjustments. The tests then set just what they vary.
BlitParams mode(int32_t m) {
  BlitParams p{};
  p.mode = m;
  return p;
}

TEST(CamBlitContext, StepsSwapAndUniformScale) {
  struct Row {
    const char* legend;
    uint32_t dw, dh, sw, sh;
    int32_t flags, uniform;
    // Steps are source pixels per destination pixel in 16.16, then their reciprocals. Under swap,
    // 640 source columns over 480 gives 1.3333 (0x15555) and 480 rows over 640 gives 0.75
    // (0xC000). Under uniform scale, 64/32 is 2 and 48/32 is 1.5, so both axes take 1.5 (0x18000),
    // whose reciprocal truncates to 0xAAAA.
    uint32_t sx, sy, ix, iy;
  } rows[] = {
      {"equal sizes", 64, 48, 64, 48, 0, 0, 0x10000, 0x10000, 0x10000, 0x10000},
      {"swap: steps against 480 x 640", 640, 480, 640, 480, 1, 0, 0x15555, 0xC000, 0xC000, 0x15555},
      {"uniform: the smaller step", 32, 32, 64, 48, 0, 1, 0x18000, 0x18000, 0xAAAA, 0xAAAA},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Image dst = make_image(5, r.dw, r.dh), src = make_image(15, r.sw, r.sh);
    BlitParams p = mode(3);
    p.flags = r.flags, p.uniformScale = r.uniform;
    Ctx c;
    ASSERT_EQ(create(dst, src, p, &c), 0);
    EXPECT_EQ(c.c->stepX, r.sx);
    EXPECT_EQ(c.c->stepY, r.sy);
    EXPECT_EQ(c.c->invStepX, r.ix);
    EXPECT_EQ(c.c->invStepY, r.iy);
  }
}

// The block size depends on the destination as well as on the conversion: the two YUV to RGB rows
// differ in it. RGB to RGB needs no tables at all.
TEST(CamBlitContext, TableBlocksByConversionAndMatrixRewrite) {
  struct Row {
    const char* legend;
    uint32_t dstKind, srcKind;
    int32_t block, conversion;
  } rows[] = {
      {"YUV to 16-bit RGB", 5, 15, 3552, kYuvToRgb},
      {"YUV to 24-bit RGB", 1, 15, 4352, kYuvToRgb},
      {"RGB to YUV", 15, 1, 8192, kRgbToYuv},
      {"YUV to YUV", 20, 15, 512, kYuvToYuv},
      {"RGB to RGB", 1, 5, 0, kRgbToRgb},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // The last argument is the image's matrix code. Zero leaves it unstated, which lets the check
    // below see what creation puts in the context's own source description.
    Image dst = make_image(r.dstKind, 16, 16, 0), src = make_image(r.srcKind, 16, 16, 0);
    Ctx c;
    ASSERT_EQ(create(dst, src, mode(1), &c), 0);
    EXPECT_EQ(c.c->blockSize, r.block);
    EXPECT_EQ(c.c->conversion, r.conversion);
    if (r.srcKind == 15) {
      EXPECT_EQ(c.c->src.bitsOrMatrix, 0x10001u) << "matrix 0 read as BT.601 studio";
    }
  }
  // Neutral adjustments keep the coefficients; contrast -128 zeroes gains.
  Image dst = make_image(5, 16, 16), src = make_image(15, 16, 16);
  Ctx plain, flat;
  ASSERT_EQ(create(dst, src, mode(3), &plain), 0);
  // Divided by 65536, 76608 is about 1.169, 104984 about 1.602 and -25744 about -0.393, close to
  // the factors of the matrix test further down. The comparison is exact, so a change in how
  // coefficients are rounded shows up here.
  EXPECT_EQ(plain.c->lumaGain, 76608);
  EXPECT_EQ(plain.c->rFromV, 104984);
  EXPECT_EQ(plain.c->gFromU, -25744);
  EXPECT_EQ(plain.c->bOffset, -18214912);
  BlitParams p = mode(3);
  p.contrast = -128;
  ASSERT_EQ(create(dst, src, p, &flat), 0);
  // The chroma gains have to vanish together with the luma gain; otherwise a picture at the lowest
  // contrast would keep its colour differences.
  EXPECT_EQ(flat.c->lumaGain, 0);
  EXPECT_EQ(flat.c->rFromV, 0);
  EXPECT_EQ(flat.c->bFromU, 0);
}

TEST(CamBlitContext, CoordinateMapClampsToTheClipRectangle) {
  Image dst = make_image(5, 32, 8), src = make_image(15, 64, 16);
  BlitParams p = mode(3);
  // Left, top, right, bottom, with right and bottom exclusive, so columns 8 to 39 may be read. The
  // clip does not alter the step, which stays 64/32 = 2; it only limits the coordinates.
  p.srcClip[0] = 8, p.srcClip[1] = 0, p.srcClip[2] = 40, p.srcClip[3] = 16;
  Ctx c;
  ASSERT_EQ(create(dst, src, p, &c), 0);
  ASSERT_TRUE(c.c->filtered);
  // The map lies inside the context's block and is gone once the context is destroyed. It has one
  // word per destination column, then one per row.
  const auto* map = reinterpret_cast<const uint32_t*>(c.c->block + c.c->workOffset);
  // Step 2: columns 0-4 lie at or left of the clip's left edge.
  for (int x = 0; x <= 4; ++x) EXPECT_EQ(map[x], 8u) << x;
  // Column 5 maps to 5 * 2 = 10, the first coordinate to the right of the clip's left edge.
  EXPECT_EQ(map[5], 10u);
  // Column 20 would read source column 40, one past the clip, so it is held at 39. From there on
  // the upper halfword is 0xFFFF, while the words checked before it have zero there.
  for (int x = 20; x < 32; ++x) EXPECT_EQ(map[x], 39u | 0xFFFFu << 16) << x;
  // Column 19 gives 38, still inside the clip, so the upper halfword stays zero.
  EXPECT_EQ(map[19], 38u);
  // The 32 column words come first, so row 3 is word 35 and reads source row 3 * 2 = 6.
  EXPECT_EQ(map[32 + 3], 6u) << "rows follow the columns";
}

// The odd origin row keeps mode 1, so it shows that geometry overrides the mode: an origin of 1
// turns the direct routine into the general one.
TEST(CamBlitContext, OddGeometryAndModeChooseTheGenerator) {
  struct Row {
    const char* legend;
    int32_t mode, originX;
    BlitGenerator g;
  } rows[] = {
      {"RGB to RGB unscaled, mode 1", 1, 0, kGenDirect},
      {"the same in mode 3", 3, 0, kGenBlock},
      {"an odd destination origin", 1, 1, kGenGeneral},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Image dst = make_image(1, 16, 16), src = make_image(5, 16, 16);
    BlitParams p = mode(r.mode);
    p.dstOriginX = r.originX;
    dst = make_image(1, 16 + static_cast<uint32_t>(r.originX), 16);
    // The image is allocated 17 columns wide so that an origin of 1 still leaves room for 16
    // pixels. The described width goes back to 16, as 17 would make this a scaled blit and test
    // something else.
    dst.desc.width = 16;
    Ctx c;
    ASSERT_EQ(create(dst, src, p, &c), 0);
    EXPECT_EQ(c.c->generator, r.g);
  }
}

// BT.601 studio range: the routine's colours within one step of the
// published matrix, in words and natively.
TEST(CamBlitContext, YuvToRgb565FollowsTheMatrix) {
  Image src = make_image(15, 32, 16), dst = make_image(5, 32, 16);
  fill(src, Pattern::kGradient);
  // Both ways are held to the matrix itself and not to each other, so an error they share would
  // still be seen.
  for (bool words : {false, true}) {
    Ctx c;
    ASSERT_EQ(create(dst, src, mode(3), &c), 0);
    ASSERT_EQ(run(c.c, dst, src, words), 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        // One chroma sample serves a two-by-two block of lumas: pixel (5, 3) takes column 2 of
        // chroma row 1. Chroma is centred on 128, hence the subtraction.
        const double Y = src.plane[0][y * src.stride[0] + x];
        const double U = src.plane[1][(y / 2) * src.stride[1] + x / 2] - 128.0;
        const double V = src.plane[2][(y / 2) * src.stride[2] + x / 2] - 128.0;
        const double l = 1.164 * (Y - 16);
        const auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
        const double R = clamp(l + 1.596 * V), G = clamp(l - 0.392 * U - 0.813 * V),
                     B = clamp(l + 2.017 * U);
        // Pixels are stored low byte first, with red in the top five bits, green in the middle six
        // and blue in the low five.
        const uint16_t px = static_cast<uint16_t>(dst.plane[0][y * dst.stride[0] + 2 * x] |
                                                  dst.plane[0][y * dst.stride[0] + 2 * x + 1] << 8);
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        // One 5- or 6-bit step: the tables truncate where the formula rounds.
        EXPECT_NEAR(px >> 11, R / 8, 1.01);
        // Green has six bits, so its reference is divided by 4 and not by 8. The reference keeps
        // its fraction: neutral Y 235 gives 254.9 / 4 = 63.7 against a stored 63, which the
        // tolerance has to allow.
        EXPECT_NEAR((px >> 5) & 63, G / 4, 1.01);
        EXPECT_NEAR(px & 31, B / 8, 1.01);
      }
  }
}

// A uniform 1600 x 1200 frame scaled to the 240 x 180 review picture: the
// three grey levels give the words the tables give.
TEST(CamBlitContext, UniformFrameScaledToTheReviewPictureAtThreeGreys) {
  Image src = make_image(15, 1600, 1200), dst = make_image(5, 240, 180);
  struct Row {
    uint8_t y;
    // Y 128 gives 1.164 * 112 = 130, that is 16, 32 and 16 in 5, 6 and 5 bits, or 0x8410. Y 16 and
    // Y 235 are the ends of the studio range and must reach full black and full white.
    uint16_t word;
  } rows[] = {{16, 0x0000}, {128, 0x8410}, {235, 0xFFFF}};
  for (const Row& r : rows) {
    SCOPED_TRACE("Y " + std::to_string(r.y));
    fill(src, Pattern::kUniform, 0, r.y);
    Ctx c;
    ASSERT_EQ(create(dst, src, mode(3), &c), 0);
    EXPECT_EQ(c.c->generator, kGenBlockScaled);
    // An unwritten pixel would read 0xA5A5, which is none of the expected words. Clearing also
    // removes the previous grey's result.
    clear(dst, 0xA5);
    // Only the middle grey runs the routine's words; the two extremes take the native way.
    ASSERT_EQ(run(c.c, dst, src, r.y == 128), 0);
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 240; ++x) {
        const uint16_t px = static_cast<uint16_t>(dst.plane[0][y * dst.stride[0] + 2 * x] |
                                                  dst.plane[0][y * dst.stride[0] + 2 * x + 1] << 8);
        // ASSERT stops at the first wrong pixel, where EXPECT could report all 43200.
        ASSERT_EQ(px, r.word) << x << "," << y;
      }
  }
}

TEST(CamBlitContext, DirectRgbToYuvOfRedAndBlack) {
  struct Row {
    // The matrix code decides the range: black has luma 16 under 0x10001 and 0 under 0x10002, with
    // both chromas at 128 either way. The values are compared exactly, so they fix the integer
    // arithmetic and its rounding.
    uint32_t code;
    int32_t r, y, u, v;
  } rows[] = {{0x10001, 255, 79, 88, 239},
              {0x10002, 255, 75, 88, 255},
              {0x10001, 0, 16, 128, 128},
              {0x10002, 0, 0, 128, 128}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.code) + " red " + std::to_string(row.r));
    int32_t y, u, v;
    DirectRgbToYuv(row.code, row.r, 0, 0, &y, &u, &v);
    EXPECT_EQ(y, row.y);
    EXPECT_EQ(u, row.u);
    EXPECT_EQ(v, row.v);
    // The same through a direct routine's words into 4:2:0 planes.
    Image src = make_image(1, 16, 8), dst = make_image(15, 16, 8, row.code);
    // Only the red byte is set. The expected values are those of red with zero green and blue, so
    // the other two bytes must be zero from make_image.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)  // kind 1: red in the top byte
        src.plane[0][static_cast<size_t>(y * src.stride[0] + 3 * x + 2)] =
            static_cast<uint8_t>(row.r);
    Ctx c;
    ASSERT_EQ(create(dst, src, mode(1), &c), 0);
    ASSERT_EQ(c.c->generator, kGenDirect);
    ASSERT_EQ(run(c.c, dst, src, true), 0);
    // Row 1, column 3 in each plane is reached through that plane's own stride. The picture is
    // uniform, so the position does not affect the value.
    EXPECT_EQ(dst.plane[0][dst.stride[0] + 3], row.y);
    EXPECT_EQ(dst.plane[1][dst.stride[1] + 3], row.u);
    EXPECT_EQ(dst.plane[2][dst.stride[2] + 3], row.v);
  }
}

TEST(CamBlitContext, CreationRejectsBadArguments) {
  Image dst = make_image(5, 16, 16), src = make_image(15, 16, 16);
  BlitContext* c = nullptr;
  BlitParams p = mode(3);
  EXPECT_EQ(BlitContextCreate(&dst.desc, &src.desc, nullptr, &c), 2);
  // A copy takes the zero width, so dst stays valid for the checks that follow.
  Image zero = dst;
  zero.desc.width = 0;
  EXPECT_EQ(BlitContextCreate(&zero.desc, &src.desc, &p, &c), 2);
  p.srcClip[0] = 0, p.srcClip[1] = 0, p.srcClip[2] = 17, p.srcClip[3] = 16;
  EXPECT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 2) << "clip beyond the source";
  // Starting again from fresh parameters drops the bad clip; otherwise it would cause the next
  // rejection as well.
  p = mode(3);
  // 18 is even, so the rectangle is refused for its extent beyond 16 columns and not for an odd
  // edge.
  p.dstRect[0] = 0, p.dstRect[1] = 0, p.dstRect[2] = 18, p.dstRect[3] = 16;
  EXPECT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 2)
      << "rectangle beyond the destination";
  // The pointer started null and must still be null after four failed creations, which leaves the
  // caller nothing to destroy.
  EXPECT_EQ(c, nullptr);
}

// Fault found in review: a run trusted the caller's rectangle, strides and
// plane sizes, so a short plane or a rectangle beyond the destination made
// the routine read or write outside the caller's memory. Each is now a 2
// before the routine runs, and the planes are left untouched.
TEST(CamBlitContext, RunRejectsWhatWouldLeaveThePlanes) {
  Image dst = make_image(5, 16, 16), src = make_image(15, 16, 16);
  BlitParams p = mode(3);
  // With this set, the rectangle comes with each run and not from creation, so it has to be
  // checked on every run.
  p.useRunRect = 1;
  Ctx c;
  ASSERT_EQ(create(dst, src, p, &c), 0);
  // The odd edge row below is refused because this routine works in two-by-two blocks, so the
  // generator must be this one.
  ASSERT_EQ(c.c->generator, kGenBlock);
  const int32_t whole[4] = {0, 0, 16, 16}, inner[4] = {2, 4, 10, 12};
  // Two accepted runs come first, one each way, so that a later 2 can be put down to the single
  // thing its row changes.
  ASSERT_EQ(run(c.c, dst, src, false, whole), 0);
  ASSERT_EQ(run(c.c, dst, src, true, inner), 0);
  struct Row {
    const char* legend;
    int32_t rect[4];
    int plane;  // -1 none
    bool srcSide;
    int32_t stride;  // 0 keep
    // The last row needs its pixels but not its padding, so a cut must exceed that padding to
    // matter. Nine bytes leave the plane one short where 32 bytes of pixels are followed by 8 of
    // padding.
    size_t shrink;   // bytes taken off the plane
  } rows[] = {
      {"rectangle beyond the right edge", {0, 0, 18, 16}, -1, false, 0, 0},
      {"empty rectangle", {4, 4, 4, 8}, -1, false, 0, 0},
      {"negative corner", {-2, 0, 16, 16}, -1, false, 0, 0},
      {"odd edge for a two-by-two routine", {0, 0, 15, 16}, -1, false, 0, 0},
      {"destination stride below a row", {0, 0, 16, 16}, 0, false, 30, 0},
      {"destination plane a byte short", {0, 0, 16, 16}, 0, false, 0, 9},
      {"source chroma plane short", {0, 0, 16, 16}, 2, true, 0, 17},
      {"source luma stride negative", {0, 0, 16, 16}, 0, true, -24, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    // Fresh copies for each row keep one row's damaged stride or plane out of the next.
    Image d = dst, s = src;
    clear(d, 0x5A);
    Image& side = r.srcSide ? s : d;
    if (r.plane >= 0 && r.stride) side.stride[r.plane] = r.stride;
    if (r.plane >= 0 && r.shrink) side.plane[r.plane].resize(side.plane[r.plane].size() - r.shrink);
    EXPECT_EQ(run(c.c, d, s, false, r.rect), 2);
    // The return code alone would not show a routine that wrote some rows before giving up, so the
    // destination is checked byte by byte.
    for (uint8_t b : d.plane[0]) ASSERT_EQ(b, 0x5A);
  }
  uint8_t* dp[3] = {dst.ptr(0), nullptr, nullptr};
  // The source is 4:2:0 and needs all three planes, so a null U plane must be refused. The null
  // entries in dp are allowed, since a 16-bit RGB destination has one plane.
  uint8_t* sp[3] = {src.ptr(0), nullptr, src.ptr(2)};
  const size_t db[3] = {dst.bytes(0), 0, 0}, sb[3] = {src.bytes(0), 0, src.bytes(2)};
  EXPECT_EQ(BlitContextRun(c.c, dp, whole, dst.stride, sp, src.stride, db, sb), 2)
      << "missing plane";
  EXPECT_EQ(BlitContextRun(c.c, dp, whole, dst.stride, sp, src.stride, nullptr, sb), 2);
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// Kind 528 is kind 512 with the two luma samples of every pair exchanged.
TEST(CamBlitContext, ExchangedLumaKindReadsThePairTheOtherWayRound) {
  Image a = make_image(7, 16, 8), b = make_image(528, 16, 8);
  fill(a, Pattern::kGradient);
  // Both images start with the same bytes, which needs equal strides. The loop then exchanges the
  // lumas in b alone, and reading b as its own kind must undo that.
  b.plane[0] = a.plane[0];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; x += 2) {
      // A pair of pixels takes four bytes, so pair x = 6 starts at byte 12 of its row.
      uint8_t* p = &b.plane[0][static_cast<size_t>(y * b.stride[0] + 2 * x)];
      std::swap(p[0], p[2]);  // Y0 V Y1 U: luma at bytes 0 and 2
    }
  for (bool words : {false, true}) {
    Image da = make_image(5, 16, 8), db = make_image(5, 16, 8);
    BlitContext* ca = nullptr;
    BlitContext* cb = nullptr;
    BlitParams p{};
    p.mode = 3;
    ASSERT_EQ(BlitContextCreate(&da.desc, &a.desc, &p, &ca), 0);
    ASSERT_EQ(BlitContextCreate(&db.desc, &b.desc, &p, &cb), 0);
    ASSERT_EQ(run(ca, da, a, words), 0);
    ASSERT_EQ(run(cb, db, b, words), 0);
    // Whole planes are compared, row padding included, so neither run may write beyond its pixels
    // in a way the other does not.
    EXPECT_EQ(da.plane[0], db.plane[0]);
    BlitContextDestroy(ca);
    BlitContextDestroy(cb);
  }
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// A caller's rectangle gets exactly the pixels the whole blit gives it and
// nothing outside it changes.
TEST(CamBlitContext, RunRectangleWritesItsPixelsOnly) {
  struct Row {
    const char* legend;
    uint32_t sw, sh, dw, dh;
    // The block rows have even edges, as two-by-two work needs. The general row has odd edges on
    // purpose, covering 17 by 17 pixels from (3, 5).
    int32_t rect[4];
    BlitGenerator g;
  } rows[] = {
      {"block", 32, 24, 32, 24, {4, 6, 20, 18}, kGenBlock},
      {"block scaled through the map", 48, 36, 32, 24, {6, 2, 30, 14}, kGenBlockScaled},
      {"general, odd", 31, 23, 31, 23, {3, 5, 20, 22}, kGenGeneral},
  };
  // Flag bit 0 swaps the axes and is left out, so each row's destination size and rectangle fit
  // every flag value used.
  for (const Row& r : rows)
    for (int32_t flags : {0, 2, 4, 6}) {
      SCOPED_TRACE(std::string(r.legend) + ", flags " + std::to_string(flags));
      Image src = make_image(15, r.sw, r.sh), whole = make_image(5, r.dw, r.dh);
      fill(src, Pattern::kSquare, 2);
      BlitParams p{};
      p.mode = 3, p.useRunRect = 1, p.flags = flags;
      BlitContext* c = nullptr;
      ASSERT_EQ(BlitContextCreate(&whole.desc, &src.desc, &p, &c), 0);
      EXPECT_EQ(c->generator, r.g);
      const int32_t all[4] = {0, 0, static_cast<int32_t>(r.dw), static_cast<int32_t>(r.dh)};
      // The native whole blit is the reference for both partial runs, so the words are also
      // compared with native output.
      ASSERT_EQ(run(c, whole, src, false, all), 0);
      for (bool words : {false, true}) {
        Image part = whole;
        clear(part, 0x5A);
        ASSERT_EQ(run(c, part, src, words, r.rect), 0);
        for (int32_t y = 0; y < static_cast<int32_t>(r.dh); ++y)
          for (int32_t x = 0; x < static_cast<int32_t>(r.dw) * 2; ++x) {
            // x counts bytes, so x / 2 is the pixel column: a rectangle from column 4 to 20 covers
            // bytes 8 to 39.
            const size_t i = static_cast<size_t>(y * part.stride[0] + x);
            const bool in =
                y >= r.rect[1] && y < r.rect[3] && x / 2 >= r.rect[0] && x / 2 < r.rect[2];
            ASSERT_EQ(part.plane[0][i], in ? whole.plane[0][i] : 0x5A) << x / 2 << "," << y;
          }
      }
      BlitContextDestroy(c);
    }
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// Chroma as the block and direct plans say: a luminance-only image scaled
// into 4:2:0 has 0x80 in every chroma sample; RGB to 4:2:0 takes each
// block's chroma from the pixel that lands top-left, unaveraged.
TEST(CamBlitContext, ChromaFollowsTheBlockPlans) {
  {
    Image src = make_image(18, 40, 30), dst = make_image(15, 24, 18);
    // The lumas vary, so any that leaked into the chroma planes would show as something other than
    // 0x80.
    fill(src, Pattern::kGradient);
    BlitParams p{};
    p.mode = 1;
    BlitContext* c = nullptr;
    ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
    EXPECT_EQ(c->generator, kGenScaledToYuv);
    ASSERT_EQ(run(c, dst, src, true), 0);
    // Chroma is 12 samples wide for 24 lumas; the padding after them is not checked.
    for (int i = 1; i < 3; ++i)
      for (int y = 0; y < dst.rows[i]; ++y)
        for (int x = 0; x < 12; ++x)
          ASSERT_EQ(dst.plane[i][static_cast<size_t>(y * dst.stride[i] + x)], 0x80);
    BlitContextDestroy(c);
  }
  for (int32_t mode : {3, 1}) {
    SCOPED_TRACE(mode == 3 ? "block" : "direct");
    Image src = make_image(1, 8, 4), dst = make_image(15, 8, 4, 0x10002);
    // Every pixel its own colour: red and blue from the position.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        // The largest values are 155 and 231, so nothing wraps in a byte and no two pixels share a
        // colour. In the block at pixel (6, 2) the first byte is 110, while the block's average
        // would be 132.5, which tells the two rules apart.
        uint8_t* px = &src.plane[0][static_cast<size_t>(y * src.stride[0] + 3 * x)];
        px[0] = static_cast<uint8_t>(40 * y + 5 * x), px[1] = 90,
        px[2] = static_cast<uint8_t>(30 * x + 7 * y);
      }
    BlitParams p{};
    p.mode = mode;
    BlitContext* c = nullptr;
    ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
    ASSERT_EQ(run(c, dst, src, true), 0);
    Image single = make_image(15, 2, 2, 0x10002), one = make_image(1, 2, 2);
    for (int by = 0; by < 2; ++by)
      for (int bx = 0; bx < 4; ++bx) {
        // The block's top-left pixel blitted alone (a uniform 2 x 2 image).
        for (int i = 0; i < 4; ++i)
          std::memcpy(&one.plane[0][static_cast<size_t>((i / 2) * one.stride[0] + 3 * (i % 2))],
                      &src.plane[0][static_cast<size_t>(2 * by * src.stride[0] + 6 * bx)], 3);
        BlitContext* s = nullptr;
        ASSERT_EQ(BlitContextCreate(&single.desc, &one.desc, &p, &s), 0);
        // Four equal pixels give the same chroma with or without averaging, so this result stands
        // for the top-left pixel alone. It runs natively while the full picture ran as words,
        // which compares the two ways too.
        ASSERT_EQ(run(s, single, one, false), 0);
        EXPECT_EQ(dst.plane[1][static_cast<size_t>(by * dst.stride[1] + bx)], single.plane[1][0])
            << bx << "," << by;
        EXPECT_EQ(dst.plane[2][static_cast<size_t>(by * dst.stride[2] + bx)], single.plane[2][0])
            << bx << "," << by;
        BlitContextDestroy(s);
      }
    BlitContextDestroy(c);
  }
}

}  // namespace
}  // namespace camimg
