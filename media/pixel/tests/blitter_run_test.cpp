// Routing of each build, the split of level-256 runs, clipping, rectangle
// mapping, refused requests and the colour facts of the conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "blit_testing.h"
#include "media/blitgen.h"
#include "media/blitnative.h"
#include "media/blitter.h"
#include "media/codebuffer.h"

namespace {

using blit_testing::Image;

constexpr uint32_t kYuv420 = 0x50000811, kYuv420Full = 0x50001811, kYuv709Full = 0x50003811,
                   kYuyv = 0x50000010, kRgb565 = 0x15000454, kRgb24 = 0x16001777,
                   kGrey = 0x64000000, kRgb444 = 0x15000333, kPalette8 = 0x44000000;

struct Built {
  Blitter* b = nullptr;
  int32_t status = 0;
  Built(uint32_t dst, int32_t dw, int32_t dh, uint32_t src, int32_t sw, int32_t sh,
        const BlitParams& p, const uint8_t* palette = nullptr) {
    const BlitImageDesc d{dst, dw, dh, nullptr}, s{src, sw, sh, palette};
    status = BlitterCreate(&d, &s, &p, &b);
  }
  ~Built() { BlitterDestroy(b); }
  BlitterRoute route(int32_t i) const {
    BlitterRoute r[3];
    BlitterGetRoutes(b, r);
    return r[i];
  }
};

BlitParams params(int32_t level, int32_t orientation = 0, int32_t sampling = 0) {
  BlitParams p{};
  p.level = level;
  p.orientation = orientation;
  p.sampling = sampling;
  return p;
}

int32_t run(Blitter* b, Image& dst, const Image& src, const int32_t* rect = nullptr) {
  uint8_t* sp[3] = {src.ptr[0], src.ptr[1], src.ptr[2]};
  return BlitterRun(b, dst.ptr, rect, dst.pitch, sp, src.pitch);
}

}  // namespace

TEST(BlitRouting, EachBuildGoesToTheGeneratorItsLevelStepsAndLayoutsChoose) {
  std::vector<uint8_t> palette(1024, 0x40);
  struct Case {
    const char* what;
    uint32_t dst;
    int32_t dw, dh;
    uint32_t src;
    int32_t sw, sh;
    int32_t level, sampling, brightness;
    int32_t generator, builtLevel, words;  // every route has words
  } cases[] = {
      {"1:1 YUV to RGB at 3: direct", kRgb565, 16, 16, kYuv420, 16, 16, 3, 0, 0, kBlitGenL3Direct,
       3, 1},
      {"1:1 packed side at 3: unscaled", kRgb565, 16, 16, kYuyv, 16, 16, 3, 0, 0, kBlitGenUnscaled,
       3, 1},
      {"doubled onto 16 bits: direct", kRgb565, 16, 16, kYuv420, 8, 8, 3, 0, 0, kBlitGenL3Direct, 3,
       1},
      {"doubled onto 24 bits: to RGB", kRgb24, 16, 16, kYuv420, 8, 8, 3, 0, 0, kBlitGenL3ToRgb, 3,
       1},
      {"bilinear scaling at 3: level 2", kRgb565, 24, 24, kYuv420, 16, 16, 3, 2, 0, kBlitGenL2, 2,
       1},
      {"palette source: level 1", kRgb565, 16, 16, kPalette8, 16, 16, 3, 0, 0, kBlitGenL1, 1, 1},
      {"1:1 YUV to YUV at 3: unscaled", kYuv420, 16, 16, kYuv420, 16, 16, 3, 0, 0, kBlitGenUnscaled,
       3, 1},
      {"remap at 1:1 level 3: level 2", kYuv420, 16, 16, kYuv420, 16, 16, 3, 0, 20,
       kBlitGenUnscaled, 2, 1},
      {"scaled YUV to YUV at 3", kYuv420, 16, 16, kYuv420, 32, 32, 3, 0, 0, kBlitGenL3ToYuv, 3, 1},
      {"scaled RGB to YUV at 3", kYuv420, 16, 16, kRgb565, 32, 32, 3, 0, 0, kBlitGenL3ToYuv, 3, 1},
      {"scaled RGB to RGB at 3", kRgb565, 16, 16, kRgb24, 32, 32, 3, 0, 0, kBlitGenL3ToRgb, 3, 1},
      {"1:1 at 2: unscaled", kRgb24, 16, 16, kRgb565, 16, 16, 2, 0, 0, kBlitGenUnscaled, 2, 1},
      {"scaled at 2", kRgb24, 16, 16, kRgb565, 32, 32, 2, 0, 0, kBlitGenL2, 2, 1},
      {"any other level: 1", kRgb24, 16, 16, kRgb565, 16, 16, 7, 0, 0, kBlitGenL1, 1, 1},
      {"generic planar: level 1", kRgb565, 18, 18, 0x50000822, 18, 18, 3, 0, 0, kBlitGenL1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlitParams p = params(c.level, 0, c.sampling);
    p.brightness = c.brightness;
    Built b(c.dst, c.dw, c.dh, c.src, c.sw, c.sh, p, palette.data());
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.route(0).generator, c.generator);
    EXPECT_EQ(b.route(0).level, c.builtLevel);
    EXPECT_EQ(b.route(0).hasWords, c.words);
    EXPECT_EQ(b.route(1).generator, 0);  // no split
  }
  // The unscaled generator's bodies at level 3.
  struct Body {
    uint32_t dst, src;
    int32_t orientation, body;
  } bodies[] = {
      {kRgb565, kYuyv, 0, 1},   {kRgb565, kYuyv, 2, 1},      {kRgb565, kYuyv, 1, 1},
      {kRgb565, kYuyv, 7, 1},   {kYuv420, kYuyv, 0, 2},      {0x50000810, kYuyv, 4, 2},
      {kYuv420, kYuyv, 2, 2},   {kYuv420, kYuyv, 3, 2},      {0x50000810, kYuyv, 1, 0},
      {kYuv420, kYuv420, 0, 4}, {0x50000810, kYuv420, 0, 4}, {kYuv420, kYuv420, 3, 4},
      {kYuv420, kYuv420, 2, 4}, {kYuv420, 0x50000810, 1, 0}, {kRgb24, kYuyv, 0, 0},
  };
  for (const Body& c : bodies) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.src << " -> " << c.dst << " o " << c.orientation);
    Built b(c.dst, 16, 16, c.src, 16, 16, params(3, c.orientation));
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.route(0).generator, kBlitGenUnscaled);
    EXPECT_EQ(b.route(0).body, c.body);
  }
  Built split(kRgb565, 16, 16, kYuv420, 16, 16, params(256));
  ASSERT_EQ(split.status, 0);
  EXPECT_EQ(split.route(0).generator, kBlitGenL1);
  EXPECT_EQ(split.route(1).generator, kBlitGenUnscaled);
  EXPECT_EQ(split.route(2).generator, kBlitGenL3Direct);
  EXPECT_EQ(split.route(1).level, 2);
  EXPECT_EQ(split.route(2).level, 3);
}

TEST(BlitSplit, MiddleGoesToTheFastestFittingRoutineAndEdgesToTheGeneral) {
  Image src(kYuv420, 16, 16);
  blit_testing::draw_cells(src, 0, 3);
  struct Case {
    const char* what;
    int32_t rect[4];
    int32_t pad, orientation;
    int32_t general, pair, quad;
  } cases[] = {
      {"whole aligned area", {0, 0, 16, 16}, 0, 0, 0, 0, 1},
      {"under 4 columns: empty middle", {1, 1, 3, 15}, 0, 0, 3, 0, 0},
      {"ragged edges: four strips", {1, 2, 15, 13}, 0, 0, 4, 0, 1},
      {"a pitch that is not a multiple of 4", {0, 0, 16, 16}, 2, 0, 0, 1, 0},
      {"mirrored columns take pairs", {0, 0, 16, 16}, 0, 2, 0, 1, 0},
      {"mirrored rows take pairs", {1, 0, 16, 16}, 0, 4, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b(kRgb565, 16, 16, kYuv420, 16, 16, params(256, c.orientation));
    Built one(kRgb565, 16, 16, kYuv420, 16, 16, params(1, c.orientation));
    ASSERT_EQ(b.status, 0);
    Image split(kRgb565, 16, 16, c.pad), whole(kRgb565, 16, 16, c.pad);
    split.fill(0x33);
    whole.fill(0x33);
    ASSERT_EQ(run(b.b, split, src, c.rect), 0);
    ASSERT_EQ(run(one.b, whole, src, c.rect), 0);
    EXPECT_EQ(b.b->general->bands, c.general);
    EXPECT_EQ(b.b->pair->bands, c.pair);
    EXPECT_EQ(b.b->quad->bands, c.quad);
    EXPECT_TRUE(split.same(whole));  // the pieces tile the rectangle exactly
  }
}

// Chroma planes that do not start or step on words keep the middle off
// the word-moving routine.
TEST(BlitSplit, ChromaPlanesOffWordsTakeThePairRoutine) {
  Image src(kYuv420, 16, 16), aligned(kYuv420, 16, 16), odd(kYuv420, 16, 16, 2);
  src.draw(0, 1);
  Built b(kYuv420, 16, 16, kYuv420, 16, 16, params(256));
  ASSERT_TRUE(b.route(2).hasWords);
  Image n, a;
  blit_testing::run_both(b.b, src, aligned, &n, &a);
  EXPECT_TRUE(n.same(a));
  EXPECT_EQ(b.b->quad->bands, 2);
  EXPECT_EQ(b.b->pair->bands, 0);
  odd.pitch[0] = 16;  // luma on words, chroma pitches 10
  blit_testing::run_both(b.b, src, odd, &n, &a);
  EXPECT_TRUE(n.same(a));
  EXPECT_EQ(b.b->quad->bands, 2);
  EXPECT_EQ(b.b->pair->bands, 2);
}

// Both sides clipped separately, and a split whose rectangle reaches past
// an area that is not a multiple of 4 never hands a ragged band to the
// word-moving routine (which would run past its loop end), nor a band
// whose source words lie off the destination's.
TEST(BlitSplit, RectanglesAreClippedToTheAreaBeforeTheMiddleIsAligned) {
  Image src(kYuv420, 18, 14);
  src.draw(2, 5);
  BlitParams p = params(256);
  p.dstX = 2, p.dstY = 1;
  Built b(kYuv420, 18, 14, kYuv420, 18, 14, p);
  ASSERT_EQ(b.status, 0);
  ASSERT_TRUE(b.route(2).hasWords);
  Image dst(kYuv420, 24, 20);
  dst.fill(0x5A);
  BlitParams q = params(256);
  q.dstX = 4, q.dstY = 4;
  Built words(kYuv420, 16, 12, kYuv420, 16, 12, q);
  Image n0, a0;
  blit_testing::run_both(words.b, src, dst, &n0, &a0);
  EXPECT_TRUE(n0.same(a0));
  EXPECT_EQ(words.b->quad->bands, 2);  // word-aligned origins take the quad routine
  const int32_t rects[][4] = {{-7, -3, 40, 50}, {0, 0, 24, 20}, {3, -9, 17, 8}};
  for (const auto& r : rects) {
    Image n, a;
    blit_testing::run_both(b.b, src, dst, &n, &a, r);
    EXPECT_TRUE(n.same(a));
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        const bool inside = x >= std::max(2, r[0]) && x < std::min(20, r[2]) &&
                            y >= std::max(1, r[1]) && y < std::min(15, r[3]);
        const uint8_t v = n.data[0][y * n.pitch[0] + x];
        if (inside)
          ASSERT_EQ(v, src.data[0][(y - 1) * src.pitch[0] + x - 2]) << x << "," << y;
        else
          ASSERT_EQ(v, 0x5A) << x << "," << y;
      }
  }
}

// Turning runs walk the destination in bands of 32 rows (64 with tuning 4).
TEST(BlitSplit, TransposedRunsGoInBandsOfRows) {
  Image src(kYuv420, 72, 16);
  src.draw(0, 9);
  for (int32_t tuning : {0, 4}) {
    BlitParams p = params(2, 3);
    p.tuning = tuning;
    Built b(kRgb565, 16, 72, kYuv420, 72, 16, p);
    ASSERT_EQ(b.status, 0);
    Image dst(kRgb565, 16, 72);
    Image n, a;
    blit_testing::run_both(b.b, src, dst, &n, &a);
    EXPECT_TRUE(n.same(a));
    EXPECT_EQ(b.b->general->bands, tuning == 4 ? 4 : 6);  // both runs: 64 + 8, or 32 + 32 + 8
  }
}

// A turned 2:1 halving on the carry-free route walks its own strips: its
// whole bands of 32 rows go as one band and a short last one alone, while
// the interpreter keeps its bands of 32; both give the same bytes.
TEST(BlitSplit, TurnedHalvingsRunTheirWholeBandsAsOne) {
  // (250 rows: 248 in the middle, 224 + 24 of them, and two at the edge)
  struct Case {
    int32_t sw, native, interpreted;
  } cases[] = {{500, 3, 9}, {512, 1, 8}, {40, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << " source columns");
    Image src(kYuv420, c.sw, 64);
    src.draw(1, 7);
    Built b(kRgb565, 32, c.sw / 2, kYuv420, c.sw, 64, params(256, 1, 2));
    ASSERT_EQ(b.status, 0);
    const SubBlitter* subs[3] = {b.b->general, b.b->pair, b.b->quad};
    if (!std::any_of(subs, subs + 3, [](const SubBlitter* s) {
          return s && s->nativeState && s->nativeState->wholeTurns;
        }))
      GTEST_SKIP() << "no carry-free 512-bit route here";
    auto bands = [&] {
      int32_t n = 0;
      for (const SubBlitter* s : subs) n += s ? s->bands : 0;
      return n;
    };
    Image dst(kRgb565, 32, c.sw / 2);
    Image n, a;
    blit_testing::run_both(b.b, src, dst, &n, &a);
    EXPECT_EQ(bands(), c.native + c.interpreted);
    EXPECT_TRUE(n.same(a));
  }
}

// The frame of the generated routines: slots in their order, the largest
// frame within the 8-bit immediate that opens it.
TEST(BlitFrame, SlotsFollowTheFlags) {
  BlitBuildRecord r{};
  BlitGenLayoutFrame(&r, 0x10F, 0x203);
  EXPECT_EQ(r.slots.frameSize, 156);
  EXPECT_EQ(r.slots.srcBases, 28);
  EXPECT_EQ(r.slots.srcPitches, 64);
  EXPECT_EQ(r.slots.dstPlanes, 100);
  EXPECT_EQ(r.slots.dstPitches, 112);
  EXPECT_EQ(r.slots.rect, 136);
  BlitGenLayoutFrame(&r, 14, 518);
  EXPECT_EQ(r.slots.rowEnd, 4);
  EXPECT_EQ(r.slots.srcPitches, 12);
  EXPECT_EQ(r.slots.srcRowSkip, 24);
  EXPECT_EQ(r.slots.dstPitches, 48);
  EXPECT_EQ(r.slots.dstRowSkip, 60);
  EXPECT_EQ(r.slots.rect, 72);
  EXPECT_EQ(r.slots.frameSize, 92);
}

// A blitter without split whose routine moves 2x2 or 4x4 blocks refuses a
// rectangle of another size rather than run past its loop ends.
TEST(BlitFaults, UnsplitBlockRoutinesRefuseRaggedRectanglesWithoutWriting) {
  Image src(kYuv420, 16, 16);
  src.draw(0);
  struct Case {
    int32_t level;
    int32_t rect[4];
    int32_t result;
  } cases[] = {
      {2, {0, 0, 5, 4}, 2}, {2, {0, 0, 6, 3}, 2}, {2, {2, 2, 8, 6}, 0},
      {3, {0, 0, 6, 4}, 2}, {3, {0, 0, 8, 4}, 0}, {1, {1, 1, 6, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Built b(kYuv420, 16, 16, kYuv420, 16, 16, params(c.level));
    ASSERT_EQ(b.status, 0);
    for (int32_t arm : {0, 1}) {
      Image dst(kYuv420, 16, 16);
      dst.fill(0x11);
      const Image before = dst;
      BlitterSetRunArmexec(arm);
      EXPECT_EQ(run(b.b, dst, src, c.rect), c.result);
      BlitterSetRunArmexec(0);
      EXPECT_EQ(dst.same(before), c.result != 0);
    }
  }
}

// Found by running the generated words against the native routines: a
// 32-bit plane off a word, or a 16-bit destination at an odd address at
// level 3, was written, and the words then gave other bytes than the
// native routine. Such planes are refused on both runners with nothing
// written; planes on their boundaries (and 16-bit ones at other levels)
// are run.
TEST(BlitFaults, PlanesOffTheirPixelsAlignmentAreRefusedWithoutWriting) {
  constexpr uint32_t kRgb32 = 0x17000777;
  Image yuv(kYuv420, 16, 16), rgb565(kRgb565, 16, 16), rgb32(kRgb32, 16, 16);
  yuv.draw(0), rgb565.draw(1), rgb32.draw(2);
  struct Case {
    const char* what;
    uint32_t dst, src;
    int32_t level;
    int32_t dstOffset, dstPitch;  // bytes into the buffer, pitch (0: the width's)
    int32_t srcOffset, srcPitch;
    int32_t result;
  } cases[] = {
      {"32-bit destination on a word", kRgb32, kYuv420, 3, 0, 0, 0, 0, 0},
      {"32-bit destination two bytes off", kRgb32, kYuv420, 3, 2, 0, 0, 0, 2},
      {"32-bit destination one byte off, level 1", kRgb32, kYuv420, 1, 1, 0, 0, 0, 2},
      {"32-bit destination rows off words", kRgb32, kYuv420, 3, 0, 16 * 4 + 2, 0, 0, 2},
      {"32-bit source two bytes off", kRgb565, kRgb32, 3, 0, 0, 2, 0, 2},
      {"32-bit source rows off words", kRgb565, kRgb32, 2, 0, 0, 0, 16 * 4 + 2, 2},
      {"565 destination at an odd address, level 3", kRgb565, kYuv420, 3, 1, 0, 0, 0, 2},
      {"565 destination rows at odd addresses, level 3", kRgb565, kYuv420, 3, 0, 33, 0, 0, 2},
      {"565 destination on a halfword, level 3", kRgb565, kYuv420, 3, 2, 0, 0, 0, 0},
      {"565 destination at an odd address, level 1", kRgb565, kYuv420, 1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b(c.dst, 16, 16, c.src, 16, 16, params(c.level));
    ASSERT_EQ(b.status, 0);
    const Image& src = c.src == kYuv420 ? yuv : c.src == kRgb32 ? rgb32 : rgb565;
    const int32_t dstBytes = c.dst == kRgb32 ? 4 : 2;
    const int32_t dp[3] = {c.dstPitch ? c.dstPitch : 16 * dstBytes, 0, 0};
    std::vector<uint8_t> srcBuffer;
    uint8_t* sp[3] = {src.ptr[0], src.ptr[1], src.ptr[2]};
    int32_t sPitch[3] = {src.pitch[0], src.pitch[1], src.pitch[2]};
    if (c.src != kYuv420) {
      sPitch[0] = c.srcPitch ? c.srcPitch : src.pitch[0];
      srcBuffer.assign(static_cast<size_t>(sPitch[0]) * 16 + 8, 0);
      for (int32_t y = 0; y < 16; ++y)
        std::copy_n(src.ptr[0] + static_cast<ptrdiff_t>(y) * src.pitch[0], 16 * 4,
                    srcBuffer.data() + c.srcOffset + static_cast<ptrdiff_t>(y) * sPitch[0]);
      sp[0] = srcBuffer.data() + c.srcOffset;
    }
    for (int32_t arm : {0, 1}) {
      SCOPED_TRACE(arm ? "words" : "native");
      std::vector<uint8_t> dst(static_cast<size_t>(dp[0]) * 16 + 8, 0x5A);
      const std::vector<uint8_t> before = dst;
      uint8_t* planes[3] = {dst.data() + c.dstOffset, nullptr, nullptr};
      BlitterSetRunArmexec(arm);
      EXPECT_EQ(BlitterRun(b.b, planes, nullptr, dp, sp, sPitch), c.result);
      BlitterSetRunArmexec(0);
      EXPECT_EQ(dst == before, c.result != 0);
    }
  }
}

TEST(BlitFaults, RefusedLayoutsAndArguments) {
  Blitter* b = reinterpret_cast<Blitter*>(1);
  const BlitImageDesc yuv{kYuv420, 8, 8, nullptr}, rgb444{kRgb444, 8, 8, nullptr},
      rgb565{kRgb565, 8, 8, nullptr}, empty{kRgb565, 0, 8, nullptr},
      palette{kPalette8, 8, 8, nullptr}, family3{0x37000777, 8, 8, nullptr};
  const BlitParams p = params(256);
  // 4-4-4 has no clamp for YUV's colours; RGB into it is fine.
  EXPECT_EQ(BlitterCreate(&rgb444, &yuv, &p, &b), 3);
  EXPECT_EQ(b, nullptr);
  ASSERT_EQ(BlitterCreate(&rgb444, &rgb565, &p, &b), 0);
  BlitterDestroy(b);
  EXPECT_EQ(BlitterCreate(&rgb565, &empty, &p, &b), 2);
  EXPECT_EQ(BlitterCreate(&rgb565, &yuv, nullptr, &b), 2);
  EXPECT_EQ(BlitterCreate(&rgb565, &palette, &p, &b), 2);  // indices without a palette
  EXPECT_EQ(BlitterCreate(&rgb565, &family3, &p, &b), 3);
  EXPECT_EQ(b, nullptr);
  ASSERT_EQ(BlitterCreate(&rgb565, &yuv, &p, &b), 0);
  uint8_t* planes[3] = {};
  int32_t pitches[3] = {};
  EXPECT_EQ(BlitterRun(b, nullptr, nullptr, pitches, planes, pitches), 2);
  EXPECT_EQ(BlitterRun(b, planes, nullptr, pitches, planes, nullptr), 2);
  // Planes the layouts use must be given (a 4:2:0 source has three).
  std::vector<uint8_t> rgb(8 * 8 * 2), y(64), u(16);
  uint8_t* dst[3] = {rgb.data()};
  uint8_t* src[3] = {y.data(), u.data(), nullptr};
  const int32_t dp[3] = {16}, sp[3] = {8, 4, 4};
  EXPECT_EQ(BlitterRun(b, dst, nullptr, dp, src, sp), 2);
  EXPECT_EQ(rgb, std::vector<uint8_t>(8 * 8 * 2, 0));
  src[2] = u.data();
  EXPECT_EQ(BlitterRun(b, dst, nullptr, dp, src, sp), 0);
  BlitterDestroy(b);
  BlitterDestroy(nullptr);
}

TEST(BlitMapRect, MapsWhicheverRectangleIsGiven) {
  Built b(kRgb565, 16, 12, kRgb565, 32, 24, params(1));
  ASSERT_EQ(b.status, 0);
  int32_t d[4] = {2, 2, 6, 6}, s[4] = {1, 1, 1, 1};
  EXPECT_EQ(BlitterMapRect(b.b, d, s), 2);
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(s[0], 1);
  int32_t none[4] = {};
  EXPECT_EQ(BlitterMapRect(b.b, d, none), 0);
  EXPECT_EQ(std::vector<int32_t>(none, none + 4), (std::vector<int32_t>{4, 4, 11, 11}));
  int32_t back[4] = {}, from[4] = {4, 4, 12, 12};
  EXPECT_EQ(BlitterMapRect(b.b, back, from), 0);
  EXPECT_EQ(std::vector<int32_t>(back, back + 4), (std::vector<int32_t>{2, 2, 6, 6}));
  EXPECT_EQ(std::vector<int32_t>(from, from + 4), (std::vector<int32_t>{4, 4, 12, 12}));
  // Clamped to the source clip; bilinear widens by its margin.
  Built f(kRgb565, 16, 12, kRgb565, 32, 24, params(1, 0, 2));
  int32_t all[4] = {0, 0, 16, 12}, got[4] = {};
  EXPECT_EQ(BlitterMapRect(f.b, all, got), 0);
  EXPECT_EQ(std::vector<int32_t>(got, got + 4), (std::vector<int32_t>{0, 0, 32, 24}));
}

// The colour facts of the conversions, through both runners.
TEST(BlitColours, KnownColoursConvertAsTheStandardsSay) {
  struct Case {
    const char* what;
    uint32_t src, dst;
    int32_t in[3];   // source RGB or Y, U, V
    int32_t out[3];  // destination Y, Cb, Cr or red, green, blue (top at bit 7)
  } cases[] = {
      {"white, BT.601 video", kRgb24, kYuv420, {255, 255, 255}, {234, 128, 128}},
      {"black, BT.601 video", kRgb24, kYuv420, {0, 0, 0}, {16, 128, 128}},
      {"565 white, BT.601 video", kRgb565, kYuv420, {255, 255, 255}, {230, 126, 126}},
      {"565 white, BT.601 full", kRgb565, kYuv420Full, {255, 255, 255}, {250, 126, 126}},
      {"white, BT.709 full", kRgb24, kYuv709Full, {255, 255, 255}, {254, 128, 128}},
      {"black, BT.709 full", kRgb24, kYuv709Full, {0, 0, 0}, {0, 128, 128}},
      {"Y 16 video: black", kYuv420, kRgb24, {16, 128, 128}, {0, 0, 0}},
      {"Y 128 video", kYuv420, kRgb24, {128, 128, 128}, {131, 131, 131}},
      {"Y 235 video: white", kYuv420, kRgb24, {235, 128, 128}, {255, 255, 255}},
      {"Y 240 video: white", kYuv420, kRgb565, {240, 128, 128}, {248, 252, 248}},
      {"Y 77 full passes", kYuv420Full, kRgb24, {77, 128, 128}, {77, 77, 77}},
      {"grey source is grey", kGrey, kRgb24, {128, 0, 0}, {131, 131, 131}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image src(c.src, 2, 2), dst(c.dst, 2, 2);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 2; ++x) {
        if (blit_testing::is_rgb(c.src)) {
          blit_testing::write_rgb(src, x, y, c.in);
        } else {
          for (int32_t i = 0; i < ((c.src >> 28) == 6 ? 1 : 3); ++i)
            *blit_testing::yuv_at(src, i, x, y) = static_cast<uint8_t>(c.in[i]);
        }
      }
    Built b(c.dst, 2, 2, c.src, 2, 2, params(2));
    ASSERT_EQ(b.status, 0);
    Image n, a;
    blit_testing::run_both(b.b, src, dst, &n, &a);
    ASSERT_TRUE(n.same(a));
    int32_t got[3];
    if (blit_testing::is_rgb(c.dst))
      blit_testing::read_rgb(n, 1, 1, got);
    else
      blit_testing::read_yuv(n, 1, 1, got);
    EXPECT_EQ(std::vector<int32_t>(got, got + 3), std::vector<int32_t>(c.out, c.out + 3));
  }
}

// The shift-and-add sequences give what the formulas give for every
// standard over a grid of colours.
TEST(BlitColours, RgbToYuvSequencesEvaluateTheFormulas) {
  for (uint32_t code : {kYuv420, kYuv420Full, 0x50002811u, kYuv709Full}) {
    Image src(kRgb24, 16, 16), dst(code, 16, 16);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const int32_t c[3] = {x * 17, y * 17, (x * 5 + y * 11) * 3 % 256};
        blit_testing::write_rgb(src, x, y, c);
      }
    Built b(code, 16, 16, kRgb24, 16, 16, params(2));
    Image n, a;
    blit_testing::run_both(b.b, src, dst, &n, &a);
    ASSERT_TRUE(n.same(a));
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        int32_t in[3], w[3];
        blit_testing::read_rgb(src, x, y, in);
        BlitRgbToYuv(blit_testing::standard_of(code), in[0], in[1], in[2], &w[0], &w[1], &w[2]);
        ASSERT_EQ(*blit_testing::yuv_at(a, 0, x, y), w[0]) << x << "," << y;
        if (x % 2 == 0 && y % 2 == 0) {  // the cell's anchor pixel
          ASSERT_EQ(*blit_testing::yuv_at(a, 1, x, y), w[1]);
          ASSERT_EQ(*blit_testing::yuv_at(a, 2, x, y), w[2]);
        }
      }
  }
}

// Palette sources (level 1 only) look their indices up, most significant
// bits first for 4-bit indices.
TEST(BlitGeneral, PaletteIndicesBecomeTheirColours) {
  std::vector<uint8_t> palette(4 * 256, 0);
  for (int32_t i = 0; i < 256; ++i) {
    palette[4 * i] = static_cast<uint8_t>(i);            // blue
    palette[4 * i + 1] = static_cast<uint8_t>(255 - i);  // green
    palette[4 * i + 2] = static_cast<uint8_t>(i * 3);    // red
  }
  for (uint32_t code : {kPalette8, 0x43000000u}) {
    SCOPED_TRACE(code);
    const int32_t bits = code == kPalette8 ? 8 : 4;
    Built b(kRgb24, 8, 2, code, 8, 2, params(256), palette.data());
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(b.route(2).level, 1);  // every routine is built at level 1
    Image src(kGrey, 8, 2), dst(kRgb24, 8, 2);
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t index = x * 2 + 1;
      if (bits == 8)
        src.data[0][x] = static_cast<uint8_t>(index);
      else
        src.data[0][x / 2] |= static_cast<uint8_t>(index << (x % 2 ? 0 : 4));
    }
    ASSERT_EQ(run(b.b, dst, src), 0);
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t index = x * 2 + 1;
      int32_t c[3];
      blit_testing::read_rgb(dst, x, 0, c);
      EXPECT_EQ(c[0], (index * 3) & 0xFF) << x;
      EXPECT_EQ(c[1], 255 - index) << x;
      EXPECT_EQ(c[2], index) << x;
    }
  }
}

// Scaled routes sample the nearest source pixel, inside the source clip.
TEST(BlitGeneral, NearestSamplingHalvesAndDoublesExactly) {
  Image big(kRgb565, 16, 16), small(kRgb565, 8, 8);
  big.draw(2, 4);
  for (int32_t level : {1, 2, 256}) {
    SCOPED_TRACE(level);
    Built down(kRgb565, 8, 8, kRgb565, 16, 16, params(level));
    ASSERT_EQ(down.status, 0);
    small.fill(0);
    ASSERT_EQ(run(down.b, small, big), 0);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        int32_t a[3], b[3];
        blit_testing::read_rgb(small, x, y, a);
        blit_testing::read_rgb(big, 2 * x, 2 * y, b);
        ASSERT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(b, b + 3)) << x << "," << y;
      }
    Built up(kRgb565, 16, 16, kRgb565, 8, 8, params(level));
    Image back(kRgb565, 16, 16);
    ASSERT_EQ(run(up.b, back, small), 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        int32_t a[3], b[3];
        blit_testing::read_rgb(back, x, y, a);
        blit_testing::read_rgb(small, x / 2, y / 2, b);
        ASSERT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(b, b + 3)) << x << "," << y;
      }
  }
  // Bilinear doubling of a flat picture stays flat; nothing is read
  // outside the source (ASan watches the buffers).
  Image flat(kRgb24, 5, 3), wide(kRgb24, 10, 6);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const int32_t c[3] = {200, 100, 50};
      blit_testing::write_rgb(flat, x, y, c);
    }
  Built lerp(kRgb24, 10, 6, kRgb24, 5, 3, params(1, 0, 2));
  ASSERT_EQ(run(lerp.b, wide, flat), 0);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) {
      int32_t c[3];
      blit_testing::read_rgb(wide, x, y, c);
      ASSERT_EQ(std::vector<int32_t>(c, c + 3), (std::vector<int32_t>{200, 100, 50}));
    }
}

// Keeping the aspect: letterboxing shrinks the destination area (the same
// for all three routines of a split), cropping cuts the source.
TEST(BlitGeneral, FitModesKeepTheAspect) {
  Image src(kRgb565, 32, 16);
  src.draw(0, 2);
  for (int32_t level : {1, 256}) {
    SCOPED_TRACE(level);
    BlitParams p = params(level);
    p.fitMode = 1;
    Built box(kRgb565, 16, 16, kRgb565, 32, 16, p);
    ASSERT_EQ(box.status, 0);
    if (level == 256) {
      EXPECT_EQ(box.b->quad->dstY, box.b->general->dstY);
      EXPECT_EQ(box.b->quad->dstHeight, box.b->general->dstHeight);
    }
    Image dst(kRgb565, 16, 16);
    dst.fill(0x77);
    ASSERT_EQ(run(box.b, dst, src), 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const bool inside = y >= 4 && y < 12;
        const uint8_t* p0 = &dst.data[0][y * dst.pitch[0] + 2 * x];
        if (!inside) {
          ASSERT_EQ(p0[0], 0x77) << x << "," << y;
          continue;
        }
        int32_t a[3], b[3];
        blit_testing::read_rgb(dst, x, y, a);
        blit_testing::read_rgb(src, 2 * x, 2 * (y - 4), b);
        ASSERT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(b, b + 3)) << x << "," << y;
      }
  }
  BlitParams p = params(1);
  p.fitMode = 2;
  Built crop(kRgb565, 16, 16, kRgb565, 32, 16, p);
  ASSERT_EQ(crop.status, 0);
  Image dst(kRgb565, 16, 16);
  ASSERT_EQ(run(crop.b, dst, src), 0);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      int32_t a[3], b[3];
      blit_testing::read_rgb(dst, x, y, a);
      blit_testing::read_rgb(src, x + 8, y, b);  // the middle 16 columns, 1:1
      ASSERT_EQ(std::vector<int32_t>(a, a + 3), std::vector<int32_t>(b, b + 3)) << x << "," << y;
    }
}

// A bottom-up destination (pointer at its last row, negative pitch) holds
// what a mirrored-rows blit writes top-down, in both runners.
TEST(BlitGeneral, BottomUpDestinationsEqualMirroredRows) {
  Image src(kYuv420, 16, 12);
  src.draw(1, 3);
  for (int32_t level : {2, 3}) {
    SCOPED_TRACE(level);
    for (uint32_t code : {kRgb565, kYuv420}) {
      if (level == 3 && code == kRgb565) continue;  // no words at 3
      Built up(code, 16, 12, kYuv420, 16, 12, params(level));
      Built flipped(code, 16, 12, kYuv420, 16, 12, params(level, 4));
      Image a(code, 16, 12), b(code, 16, 12);
      for (int32_t arm : {0, 1}) {
        a.fill(0), b.fill(0);
        Image bottomUp = a;
        uint8_t* planes[3] = {};
        int32_t pitches[3] = {};
        for (int32_t i = 0; i < bottomUp.planes; ++i) {
          const int32_t rows = i ? 6 : 12;
          planes[i] = bottomUp.data[i].data() + (rows - 1) * bottomUp.pitch[i];
          pitches[i] = -bottomUp.pitch[i];
        }
        uint8_t* sp[3] = {src.ptr[0], src.ptr[1], src.ptr[2]};
        BlitterSetRunArmexec(arm);
        ASSERT_EQ(BlitterRun(up.b, planes, nullptr, pitches, sp, src.pitch), 0);
        ASSERT_EQ(run(flipped.b, b, src), 0);
        BlitterSetRunArmexec(0);
        EXPECT_EQ(BlitterArmexecFaulted(), 0) << BlitterArmexecError();
        EXPECT_TRUE(bottomUp.same(b)) << "arm " << arm;
      }
    }
  }
}

// Words of the 2x2 bodies' plane accesses and of the frame's row skips,
// compared with encodings assembled by hand.
namespace {

using BlockWords = std::vector<uint32_t>;

constexpr int32_t kWordsSrcPitches = 12, kWordsDstPitches = 48;

struct WordsRecord {
  SubBlitter sub{};
  BlitBuildRecord r{};
  BlitGenScratch s{};
  WordsRecord(int32_t srcFactor, int32_t dstFactor, bool transpose) {
    r.sub = &sub;
    r.slots.srcPitches = kWordsSrcPitches;
    r.slots.dstPitches = kWordsDstPitches;
    for (int32_t i = 0; i < 3; ++i) {
      sub.src.step[i] = sub.dst.step[i] = 1;
      const int32_t sf = i ? srcFactor : 1, df = i ? dstFactor : 1;
      r.srcSub.horizontal[i] = r.srcSub.vertical[i] = sf;
      r.dstSub.horizontal[i] = r.dstSub.vertical[i] = df;
    }
    sub.transpose = transpose;
    s.srcPlanes = s.dstPlanes = 3;
    s.rowsPerStep = 2;
  }
  template <typename F>
  BlockWords emit(F calls) {
    ArmCodeGen g;
    ArmCodeGenInit(&g);
    s.g = &g;
    calls();
    BlockWords out(static_cast<size_t>(g.count));
    ArmCodeGenInit(&g);
    g.cursor = out.data();
    calls();
    EXPECT_EQ(g.cursor, out.data() + out.size());
    return out;
  }
};

// Both chroma pitches are loaded, then both bases formed, then U and V
// accessed, so no access waits on the load before it.
TEST(BlitBlockWords, ChromaAccessLoadsBothPitchesThenBothBasesThenTheSamples) {
  struct Case {
    const char* what;
    int32_t side, srcFactor, dstFactor;
    bool transpose;
    int32_t row, col;
    BlockWords words;
  } cases[] = {
      {"4:4:4 source at (1, 1)",
       1,
       1,
       1,
       false,
       1,
       1,
       {
           0xE59D7010,  // ldr r7, [sp, #16]
           0xE59D8014,  // ldr r8, [sp, #20]
           0xE2819001,  // add r9, r1, #1
           0xE282A001,  // add r10, r2, #1
           0xE7D97007,  // ldrb r7, [r9, r7]
           0xE7DA8008,  // ldrb r8, [r10, r8]
       }},
      {"4:4:4 destination at (1, 1)",
       0,
       1,
       1,
       false,
       1,
       1,
       {
           0xE59DB034,  // ldr r11, [sp, #52]
           0xE59DC038,  // ldr r12, [sp, #56]
           0xE2849001,  // add r9, r4, #1
           0xE285A001,  // add r10, r5, #1
           0xE7C9700B,  // strb r7, [r9, r11]
           0xE7CA800C,  // strb r8, [r10, r12]
       }},
      {"transposed 4:4:4 destination at (1, 0): the row moves along the pointer",
       0,
       1,
       1,
       true,
       1,
       0,
       {
           0xE2849001,  // add r9, r4, #1
           0xE285A001,  // add r10, r5, #1
           0xE5C97000,  // strb r7, [r9]
           0xE5CA8000,  // strb r8, [r10]
       }},
      {"4:2:0 source at (1, 1): the block's one sample",
       1,
       2,
       2,
       false,
       1,
       1,
       {
           0xE5D17000,  // ldrb r7, [r1]
           0xE5D28000,  // ldrb r8, [r2]
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WordsRecord rec(c.srcFactor, c.dstFactor, c.transpose);
    const int32_t op = c.side == 1 ? kArmLdr : kArmStr;
    EXPECT_EQ(rec.emit([&] { BlitGenEmitChromaAccess(&rec.r, &rec.s, op, c.side, c.row, c.col); }),
              c.words);
  }
}

// A transposed destination's row skip: (width / a) pitches back up the
// column, then the row step's bytes along the row, the latter one RSB.
TEST(BlitBlockWords, TransposedRowSkipsTakeTheRowStepInOneReverseSubtraction) {
  struct Case {
    const char* what;
    int32_t step;
    BlockWords words;
  } cases[] = {
      {"16-bit pixels",
       2,
       {
           0xE1A0C00E,  // mov r12, r14
           0xE00C0C99,  // mul r12, r9, r12
           0xE26CC004,  // rsb r12, r12, #4
           0xE58DC018,  // str r12, [sp, #24]
       }},
      {"mirrored 16-bit pixels",
       -2,
       {
           0xE1A0C00E,  // mov r12, r14
           0xE00C0C99,  // mul r12, r9, r12
           0xE28CCF01,  // add r12, r12, #4 (1 ror 30)
           0xE26CC000,  // rsb r12, r12, #0
           0xE58DC018,  // str r12, [sp, #24]
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WordsRecord rec(1, 1, true);
    EXPECT_EQ(rec.emit([&] { BlitGenEmitRowSkip(&rec.r, &rec.s, 1, 24, 1, 1, c.step, 14, 9, 12); }),
              c.words);
  }
}

}  // namespace

// Blitters built alike share one generated routine: a second context of
// the same build, held beside the first or made after both are gone, runs
// the same words to the same pixels as the native routine.
namespace blitshared {
namespace {

using blit_testing::Image;

constexpr uint32_t kYuv420 = 0x50000811, kRgb565 = 0x15000454, kRgb24 = 0x16001777;

struct Case {
  const char* what;
  uint32_t dst;
  int32_t dw, dh;
  uint32_t src;
  int32_t sw, sh;
  int32_t level, orientation, sampling;
};

const Case kCases[] = {
    {"4:2:0 doubled onto 24 bits, level 3", kRgb24, 16, 16, kYuv420, 8, 8, 3, 0, 0},
    {"24-bit halved into 565, level 3", kRgb565, 16, 16, kRgb24, 32, 32, 3, 0, 0},
    {"565 into 24 bits unscaled, level 2", kRgb24, 16, 16, kRgb565, 16, 16, 2, 0, 0},
    {"565 halved into 24 bits, level 2", kRgb24, 16, 16, kRgb565, 32, 32, 2, 0, 0},
    {"565 into 24 bits, level 1", kRgb24, 16, 16, kRgb565, 16, 16, 1, 0, 0},
    {"4:2:0 fitted into 565 turned, bilinear", kRgb565, 24, 16, kYuv420, 32, 24, 3, 1, 1},
    {"4:2:0 halved into 4:2:0, level 3", kYuv420, 16, 16, kYuv420, 32, 32, 3, 0, 0},
    {"4:2:0 into odd 565 turned and mirrored, level 1", kRgb565, 17, 13, kYuv420, 32, 24, 1, 6, 0},
};

struct Built {
  Blitter* b = nullptr;
  explicit Built(const Case& c) {
    const BlitImageDesc d{c.dst, c.dw, c.dh, nullptr}, s{c.src, c.sw, c.sh, nullptr};
    BlitParams p{};
    p.level = c.level, p.orientation = c.orientation, p.sampling = c.sampling;
    EXPECT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
  }
  ~Built() { BlitterDestroy(b); }
  Built(const Built&) = delete;
  Built& operator=(const Built&) = delete;
};

// The words of each routine of a blitter, general, pair and quad in turn.
std::vector<std::vector<uint32_t>> words_of(const Blitter* b) {
  std::vector<std::vector<uint32_t>> out;
  for (const SubBlitter* s : {b->general, b->pair, b->quad})
    for (const CodeBuffer* code : {s ? s->code : nullptr, s ? s->pairedCode : nullptr}) {
      if (!code) continue;
      const auto* w = static_cast<const uint32_t*>(code->base);
      out.emplace_back(w, w + code->size / 4);
    }
  return out;
}

TEST(BlitSharedRoutines, ContextsBuiltAlikeRunOneRoutineToTheNativePixels) {
  struct Seen {
    Image native;
    std::vector<std::vector<uint32_t>> words;
  };
  std::vector<Seen> seen;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Image src(c.src, c.sw, c.sh), dst(c.dst, c.dw, c.dh);
    src.draw(2, 3);
    dst.fill(0x5A);
    Built first(c);
    ASSERT_NE(first.b, nullptr);
    Image native, arm;
    blit_testing::run_both(first.b, src, dst, &native, &arm);
    EXPECT_TRUE(arm.same(native));
    {
      Built beside(c);  // while the first holds the routine
      ASSERT_NE(beside.b, nullptr);
      ASSERT_NE(beside.b->general, nullptr);
      EXPECT_EQ(beside.b->general->code, first.b->general->code);
      Image native2, arm2;
      blit_testing::run_both(beside.b, src, dst, &native2, &arm2);
      EXPECT_TRUE(arm2.same(native));
    }
    seen.push_back({native, words_of(first.b)});
    EXPECT_FALSE(seen.back().words.empty());
  }
  // Every context gone: each build again, in the other order.
  for (size_t i = std::size(kCases); i-- > 0;) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.what);
    Image src(c.src, c.sw, c.sh), dst(c.dst, c.dw, c.dh);
    src.draw(2, 3);
    dst.fill(0x5A);
    Built again(c);
    ASSERT_NE(again.b, nullptr);
    EXPECT_EQ(words_of(again.b), seen[i].words);
    Image native, arm;
    blit_testing::run_both(again.b, src, dst, &native, &arm);
    EXPECT_TRUE(arm.same(seen[i].native));
    EXPECT_TRUE(native.same(seen[i].native));
  }
}

}  // namespace
}  // namespace blitshared
