// The direct routines' own shapes: running pointers with post-indexed
// loads and stores, 16-bit pairs joined into one word, 24-bit pairs
// stored by the row's alignment at run time, RGB re-packed channel by
// channel, RGB to YUV stored a halfword of lumas per row; and rows the
// word stores cannot take going the byte-wise way with the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "blitint.h"
#include "camblit_testing.h"
#include "camimg/blitcontext.h"
#include "camimg/camblitgen.h"

namespace camimg {
namespace {

using namespace camimg_testing;

// Post-indexed transfers in a routine's words (condition AL; stores to
// the frame not counted), and the 24-bit row test AND rX, r4/r5, #3.
struct Shape {
  int postLoads = 0, postWord = 0, postHalf = 0, postByte = 0, andThree = 0;
};

Shape shape_of(const BlitContext* c) {
  Shape s;
  for (int32_t i = 0; i < c->routineWords; ++i) {
    const uint32_t w = c->routine[i];
    if (w >> 28 != 0xE) continue;
    const bool load = (w >> 20) & 1, post = !((w >> 24) & 1);
    const uint32_t rn = (w >> 16) & 0xF;
    const bool single = ((w >> 26) & 3) == 1 && !((w >> 25) & 1);  // immediate offset
    const bool half = ((w >> 25) & 7) == 0 && (w & 0xF0) == 0xB0 && ((w >> 22) & 1);
    if ((single || half) && post && rn != 13) {
      if (load)
        ++s.postLoads;
      else
        ++(half ? s.postHalf : ((w >> 22) & 1) ? s.postByte : s.postWord);
    }
    if ((w & 0x0FF00FFF) == 0x02000003 && (rn == 4 || rn == 5)) ++s.andThree;
  }
  return s;
}

struct DirectMade {
  BlitContext* ctx = nullptr;
  Image dst, src;
  ~DirectMade() { BlitContextDestroy(ctx); }
};

void make_direct(uint32_t dstKind, uint32_t dw, uint32_t dh, uint32_t srcKind, uint32_t sw,
                 uint32_t sh, int32_t flags, DirectMade* m) {
  m->dst = make_image(dstKind, dw, dh);
  m->src = make_image(srcKind, sw, sh);
  BlitParams p{};
  p.mode = 1, p.flags = flags;
  ASSERT_EQ(BlitContextCreate(&m->dst.desc, &m->src.desc, &p, &m->ctx), 0);
}

// Each direct kind's routine has the shape its body is written in
// (counts of one block's code): loads run their pointers, 16-bit pixels
// go a word per two, 32-bit ones a word each, 24-bit pairs through the
// row's alignment test, RGB to YUV one halfword of two lumas per row and
// a byte of U and of V per 4:2:0 block.
TEST(CamBlitDirect, RoutinesHaveTheirShapes) {
  struct Case {
    const char* legend;
    uint32_t dstKind, dw, dh, srcKind, sw, sh;
    BlitGenerator kind;
    Shape want;
  };
  const Case cases[] = {
      // Four lumas and one U and one V.
      {"4:2:0 to RGB565", 5, 32, 24, 15, 32, 24, kGenDirect, {6, 2, 0, 0, 0}},
      // A word of two 16-bit pixels per source row.
      {"RGB565 to 32-bit", 256, 16, 12, 5, 16, 12, kGenDirect, {2, 4, 0, 0, 0}},
      {"RGB565 to 24-bit", 1, 16, 12, 5, 16, 12, kGenDirect, {2, 0, 0, 0, 2}},
      {"RGB565 to its mirror image", 6, 16, 12, 5, 16, 12, kGenDirect, {2, 2, 0, 0, 0}},
      {"24-bit to 4:2:0", 15, 32, 24, 1, 32, 24, kGenDirect, {0, 0, 2, 2, 0}},
      {"RGB565 to 4:2:2", 20, 32, 24, 5, 32, 24, kGenDirect, {0, 0, 2, 2, 0}},
      {"scaled 4:2:0 to RGB565", 5, 32, 24, 15, 48, 36, kGenScaledToRgb, {0, 2, 0, 0, 0}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.legend);
    DirectMade m;
    make_direct(cs.dstKind, cs.dw, cs.dh, cs.srcKind, cs.sw, cs.sh, 0, &m);
    ASSERT_EQ(m.ctx->generator, cs.kind);
    const Shape s = shape_of(m.ctx);
    EXPECT_EQ(s.postLoads, cs.want.postLoads);
    EXPECT_EQ(s.postWord, cs.want.postWord);
    EXPECT_EQ(s.postHalf, cs.want.postHalf);
    EXPECT_EQ(s.postByte, cs.want.postByte);
    EXPECT_EQ(s.andThree, cs.want.andThree);
  }
}

// Widens every destination row by `by` bytes (the interpreter maps the
// planes word-aligned, so strides decide the rows' alignment).
void widen(Image* im, int32_t by) {
  for (int i = 0; i < 3; ++i) {
    if (im->plane[i].empty()) continue;
    im->stride[i] += by;
    im->plane[i].assign(static_cast<size_t>(im->stride[i]) * im->rows[i], 0);
  }
}

// A 24-bit destination with rows at 2 modulo 4 (every other row of a
// stride of 2 modulo 4) takes the halfword-first stores and gets the
// native bytes in about the aligned rows' instructions; odd rows go byte
// by byte, again with the native bytes, and take far more.
TEST(CamBlitDirect, TwentyFourBitRowsByAlignment) {
  Image src = make_image(5, 16, 12);
  fill(src, Pattern::kGradient);
  Image dst = make_image(1, 16, 12);
  BlitParams p{};
  p.mode = 1;
  BlitContext* c = nullptr;
  ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
  ASSERT_EQ(c->generator, kGenDirect);
  ASSERT_EQ(dst.stride[0] % 4, 0);
  uint64_t steps[3] = {0, 0, 0};
  for (int by : {0, 2, 1}) {
    SCOPED_TRACE(by);
    Image native = dst, words = dst;
    widen(&native, by);
    widen(&words, by);
    ASSERT_EQ(run(c, native, src, false), 0);
    ASSERT_EQ(run(c, words, src, true), 0);
    steps[by] = BlitContextLastArmexecSteps();
    EXPECT_EQ(native.plane[0], words.plane[0]);
  }
  EXPECT_LT(steps[2], steps[0] + steps[0] / 8);
  EXPECT_GT(steps[1], steps[0] + steps[0] / 4);
  BlitContextDestroy(c);
}

// Rows the word and halfword stores cannot take (16-bit rows at 2 modulo
// 4, odd 24-bit or YUV rows), and 16-bit source rows off word boundaries,
// give every direct kind the native bytes through the block-wise way, in
// every orientation.
TEST(CamBlitDirect, UnalignedRowsGetTheNativeBytes) {
  struct Case {
    const char* legend;
    uint32_t dstKind, dw, dh, srcKind, sw, sh;
    int32_t widenBy, widenSource;
  };
  const Case cases[] = {
      {"4:2:0 to RGB565", 5, 16, 12, 15, 16, 12, 2, 0},
      {"RGB565 to 24-bit", 1, 16, 12, 5, 16, 12, 1, 0},
      {"24-bit to 4:4:4", 21, 16, 12, 1, 16, 12, 1, 0},
      {"RGB565 to 4:2:0", 15, 16, 12, 5, 16, 12, 1, 0},
      {"scaled 4:2:0 to RGB565", 5, 16, 12, 15, 24, 18, 2, 0},
      // Source rows at 2 modulo 4: no word of two pixels.
      {"RGB565 source rows at 2 modulo 4 to 32-bit", 256, 16, 12, 5, 16, 12, 0, 2},
  };
  for (const Case& cs : cases)
    for (int32_t flags = 0; flags < 8; ++flags) {
      SCOPED_TRACE(std::string(cs.legend) + ", flags " + std::to_string(flags));
      DirectMade m;
      uint32_t dw = cs.dw, dh = cs.dh;
      if (flags & 1) std::swap(dw, dh);
      make_direct(cs.dstKind, dw, dh, cs.srcKind, cs.sw, cs.sh, flags, &m);
      fill(m.src, Pattern::kBars);
      widen(&m.dst, cs.widenBy);
      if (cs.widenSource) {
        widen(&m.src, cs.widenSource);
        fill(m.src, Pattern::kBars);
      }
      Image native = m.dst, words = m.dst;
      ASSERT_EQ(run(m.ctx, native, m.src, false), 0);
      ASSERT_EQ(run(m.ctx, words, m.src, true), 0);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
    }
}

// The scaled routine into YUV writes each plane in a pass of its own,
// four samples a post-indexed STR and the row's rest a byte each, rows
// in groups of four luma rows (heights that end a group early): rows
// of every width (words and 1 to 3 left over), every orientation, equal
// the native blitter; the word passes run (fewer instructions than the
// block-wise way the same routine takes for rows off word boundaries).
TEST(CamBlitDirect, ScaledToYuvWritesFourSamplesAWord) {
  struct Case {
    const char* legend;
    uint32_t dstKind, dw, dh, srcKind, sw, sh;
    int32_t wordStores;  // one a row of a four-luma-row group, per plane
  };
  const Case cases[] = {
      {"4:2:0 to 4:2:0, chroma rows of 11", 15, 22, 14, 15, 40, 30, 4 + 2 + 2},
      {"24-bit to 4:2:2", 20, 26, 18, 1, 40, 30, 4 + 4 + 4},
      {"4:2:0 to 4:4:4", 21, 18, 10, 15, 28, 20, 4 + 4 + 4},
      {"32-bit to luma only", 18, 20, 12, 256, 30, 18, 4},
  };
  for (const Case& cs : cases) {
    DirectMade m;
    make_direct(cs.dstKind, cs.dw, cs.dh, cs.srcKind, cs.sw, cs.sh, 0, &m);
    ASSERT_EQ(m.ctx->generator, kGenScaledToYuv) << cs.legend;
    int32_t stores = 0;
    for (int32_t i = 0; i < m.ctx->routineWords; ++i)
      stores += (m.ctx->routine[i] & 0xFFFF0000u) == 0xE4840000u;  // STR rX, [r4], #4
    EXPECT_EQ(stores, cs.wordStores) << cs.legend;
    for (int32_t flags = 0; flags < 8; ++flags) {
      SCOPED_TRACE(std::string(cs.legend) + ", flags " + std::to_string(flags));
      DirectMade t;
      uint32_t dw = cs.dw, dh = cs.dh;
      if (flags & 1) std::swap(dw, dh);
      make_direct(cs.dstKind, dw, dh, cs.srcKind, cs.sw, cs.sh, flags, &t);
      fill(t.src, Pattern::kSquare, 2);
      uint64_t steps[2] = {0, 0};
      for (int odd = 0; odd < 2; ++odd) {
        Image dst = t.dst;
        for (int i = 0; i < 3; ++i)
          if (!dst.plane[i].empty()) {
            const int32_t to = (dst.stride[i] + 3) / 4 * 4 + odd;
            widen(&dst, 0);
            dst.stride[i] = to;
            dst.plane[i].assign(static_cast<size_t>(to) * dst.rows[i], 0);
          }
        Image native = dst, words = dst;
        clear(native, 0xA5);
        clear(words, 0xA5);
        ASSERT_EQ(run(t.ctx, native, t.src, false), 0);
        ASSERT_EQ(run(t.ctx, words, t.src, true), 0);
        steps[odd] = BlitContextLastArmexecSteps();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
      }
      EXPECT_LT(steps[0], steps[1]);
    }
  }
}

// A luminance-only source scaled into 4:2:0 gives every chroma sample
// 0x80, a word at a time.
TEST(CamBlitDirect, LumaOnlySourceGivesNeutralChroma) {
  DirectMade m;
  make_direct(15, 24, 16, 18, 40, 30, 0, &m);
  ASSERT_EQ(m.ctx->generator, kGenScaledToYuv);
  fill(m.src, Pattern::kGradient);
  clear(m.dst, 0);
  ASSERT_EQ(run(m.ctx, m.dst, m.src, true), 0);
  for (int i = 1; i < 3; ++i)
    for (int32_t y = 0; y < m.dst.rows[i]; ++y)
      for (int32_t x = 0; x < 12; ++x)
        EXPECT_EQ(m.dst.plane[i][static_cast<size_t>(y) * m.dst.stride[i] + x], 0x80);
}

// Every source layout the direct bodies read into every destination
// layout they write, unscaled and scaled, in every orientation: the words
// equal the native blitter and its pixel-by-pixel walk.
TEST(CamBlitDirect, EveryLayoutPairEqualsTheNativeBlitter) {
  const uint32_t yuvSources[] = {15, 20, 21, 18, 576, 579};
  const uint32_t rgbKinds[] = {5, 6, 1, 256};
  const uint32_t yuvDests[] = {15, 20, 21, 18};
  struct Pair {
    uint32_t dst, src;
  };
  std::vector<Pair> pairs;
  for (uint32_t d : rgbKinds)
    for (uint32_t s : yuvSources) pairs.push_back({d, s});
  for (uint32_t d : rgbKinds)
    for (uint32_t s : rgbKinds)
      if (d != s) pairs.push_back({d, s});
  for (uint32_t d : yuvDests)
    for (uint32_t s : rgbKinds) pairs.push_back({d, s});
  for (const Pair& pr : pairs)
    for (bool scaled : {false, true})
      for (int32_t flags = 0; flags < 8; ++flags) {
        SCOPED_TRACE(std::to_string(pr.src) + " to " + std::to_string(pr.dst) +
                     (scaled ? " scaled" : "") + ", flags " + std::to_string(flags));
        uint32_t dw = 16, dh = 12;
        if (flags & 1) std::swap(dw, dh);
        DirectMade m;
        make_direct(pr.dst, dw, dh, pr.src, scaled ? 24 : 16, scaled ? 20 : 12, flags, &m);
        const bool rgbDst = pr.dst != 15 && pr.dst != 20 && pr.dst != 21 && pr.dst != 18;
        const bool rgbSrc = pr.src == 5 || pr.src == 6 || pr.src == 1 || pr.src == 256;
        if (!scaled)
          EXPECT_EQ(m.ctx->generator, kGenDirect);
        else
          EXPECT_EQ(m.ctx->generator, rgbDst ? kGenScaledToRgb : kGenScaledToYuv);
        (void)rgbSrc;
        fill(m.src, Pattern::kSquare, 3);
        Image native = m.dst, words = m.dst, walked = m.dst;
        clear(native, 0xA5);
        clear(words, 0xA5);
        clear(walked, 0xA5);
        ASSERT_EQ(run(m.ctx, native, m.src, false), 0);
        ASSERT_EQ(run(m.ctx, words, m.src, true), 0);
        NativeSetFastPaths(0);
        ASSERT_EQ(run(m.ctx, walked, m.src, false), 0);
        NativeSetFastPaths(2);
        for (int i = 0; i < 3; ++i) {
          ASSERT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
          ASSERT_EQ(walked.plane[i], words.plane[i]) << "walked plane " << i;
        }
      }
}

// A source clip inside the source and a run rectangle inside the
// destination: the direct bodies clamp to the clip and start at the run
// rectangle's corner as the native blitter does.
TEST(CamBlitDirect, ClipAndRunRectangleEqualTheNativeBlitter) {
  struct Case {
    uint32_t dstKind, srcKind, sw, sh;
  };
  const Case cases[] = {{5, 15, 16, 12},   {1, 5, 16, 12},    {15, 1, 16, 12},
                        {256, 15, 28, 20}, {20, 256, 28, 20}, {5, 6, 28, 20}};
  const int32_t runRect[4] = {4, 2, 12, 10};
  for (const Case& cs : cases)
    for (int32_t flags : {0, 3, 6}) {
      SCOPED_TRACE(std::to_string(cs.srcKind) + " to " + std::to_string(cs.dstKind) + ", flags " +
                   std::to_string(flags));
      uint32_t dw = 16, dh = 12;
      if (flags & 1) std::swap(dw, dh);
      Image dst = make_image(cs.dstKind, dw, dh), src = make_image(cs.srcKind, cs.sw, cs.sh);
      fill(src, Pattern::kGradient);
      BlitParams p{};
      p.mode = 1, p.flags = flags, p.useRunRect = 1;
      p.srcClip[0] = 2, p.srcClip[1] = 2;
      p.srcClip[2] = static_cast<int32_t>(cs.sw) - 4,
      p.srcClip[3] = static_cast<int32_t>(cs.sh) - 2;
      BlitContext* c = nullptr;
      ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
      EXPECT_GE(c->generator, kGenDirect);
      int32_t rect[4] = {runRect[0], runRect[1], runRect[2], runRect[3]};
      if (flags & 1) rect[0] = 2, rect[1] = 4, rect[2] = 10, rect[3] = 12;
      Image native = dst, words = dst;
      clear(native, 0xA5);
      clear(words, 0xA5);
      ASSERT_EQ(run(c, native, src, false, rect), 0);
      ASSERT_EQ(run(c, words, src, true, rect), 0);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
      // The rectangle written, the rest untouched.
      size_t written = 0;
      for (uint8_t b : words.plane[0]) written += b != 0xA5;
      const size_t bytes = cs.dstKind == 5 ? 2 : cs.dstKind == 1 ? 3 : cs.dstKind == 256 ? 4 : 1;
      EXPECT_GT(written, 8 * 8 * bytes / 2);
      EXPECT_LE(written, 8 * 8 * bytes);
      BlitContextDestroy(c);
    }
}

}  // namespace
}  // namespace camimg
