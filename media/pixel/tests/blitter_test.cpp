// The blit context over the layouts and orientations at 1:1: the native
// routines against the generated words run in the ARM interpreter, and
// both against the colour formulas; the routing of each build; the split
// of level-256 runs; rectangle mapping; refused requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "blit_testing.h"
#include "media/blitnative.h"
#include "media/blitter.h"

namespace {

using blit_testing::Image;

constexpr uint32_t kYuv420 = 0x50000811, kYuv420Full = 0x50001811, kYuyv = 0x50000010,
                   kUyvy = 0x50000410, kYuv422 = 0x50000810, kYuv444 = 0x50000800,
                   kRgb565 = 0x15000454, kBgr24 = 0x16000777, kRgb24 = 0x16001777,
                   kGrey = 0x64000000;

const uint32_t kLayouts[] = {kYuv420, kYuv420Full, kYuyv,  kUyvy,  kYuv422,
                             kYuv444, kRgb565,     kBgr24, kRgb24, kGrey};

// Owns one context for a scope. The descriptors carry sizes but a null last member, because the
// images are handed over later, in run_both. Do not copy a Built: both copies would destroy the
// same context. Check status before using b.
struct Built {
  Blitter* b = nullptr;
  int32_t status = 0;
  Built(uint32_t dst, int32_t dw, int32_t dh, uint32_t src, int32_t sw, int32_t sh,
        const BlitParams& p) {
    const BlitImageDesc d{dst, dw, dh, nullptr}, s{src, sw, sh, nullptr};
    status = BlitterCreate(&d, &s, &p, &b);
  }
  ~Built() { BlitterDestroy(b); }
  // Fetches all three routes and returns one, so i must be 0 to 2.
  BlitterRoute route(int32_t i) const {
    BlitterRoute r[3];
    BlitterGetRoutes(b, r);
    return r[i];
  }
};

BlitParams params(int32_t level, int32_t orientation = 0) {
  BlitParams p{};
  p.level = level;
  p.orientation = orientation;
  return p;
}

std::string name(uint32_t code) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08x", code);
  return buf;
}

bool yuv(uint32_t code) { return !blit_testing::is_rgb(code); }

// Bits kept per colour channel. The masks are stored in the reverse of the channel order, hence 2
// - channel; for 565 the results are 5, 6 and 5.
int32_t dst_bits(uint32_t code, int32_t channel) {
  uint32_t m[3];
  blit_testing::rgb_masks(code, m);
  return blit_testing::mask_bits(m[2 - channel]);
}

// Expected against got for one destination pixel; empty when it matches.
std::string check_pixel(const Image& src, const Image& dst, int32_t x, int32_t y, int32_t o) {
  int32_t sx, sy;
  // Works backwards from the destination pixel, so every output pixel has exactly one source
  // position to be judged against.
  blit_testing::source_of(o, dst.width, dst.height, x, y, &sx, &sy);
  int32_t in[3], got[3];
  const bool sy_ = yuv(src.code), dy = yuv(dst.code);
  if (sy_)
    blit_testing::read_yuv(src, sx, sy, in);
  else
    blit_testing::read_rgb(src, sx, sy, in);
  if (dy)
    blit_testing::read_yuv(dst, x, y, got);
  else
    blit_testing::read_rgb(dst, x, y, got);
  // Grey takes the YUV branches below, but only its channel 0 is compared.
  const bool greyDst = (dst.code >> 28) == 6;
  char msg[160];
  auto fail = [&](int32_t c, double want) {
    snprintf(msg, sizeof msg, "(%d,%d) from (%d,%d) channel %d: want %.1f got %d", x, y, sx, sy, c,
             want, got[c]);
    return std::string(msg);
  };
  if (sy_ && dy) {
    const uint32_t ss = blit_testing::standard_of(src.code),
                   ds = blit_testing::standard_of(dst.code);
    // The low two bits of the standard equal 2 for full range. Levels are rescaled only when the
    // two sides differ: full-range luma 255 becomes 255 * 219 / 256 + 16 = 234.1 in limited range.
    const bool sFull = (ss & 3) == 2, dFull = (ds & 3) == 2;
    for (int32_t c = 0; c < (greyDst ? 1 : 3); ++c) {
      double want = in[c];
      if (sFull && !dFull) want = c ? (in[c] - 128) * 224.0 / 256 + 128 : in[c] * 219.0 / 256 + 16;
      if (!sFull && dFull)
        want = c ? (in[c] - 128) * 256.0 / 224 + 128 : (in[c] - 16) * 256.0 / 219;
      // Expansion can overshoot: limited luma 235 gives 219 * 256 / 219 = 256, which has to become
      // 255.
      want = std::clamp(want, 0.0, 255.0);
      if (std::fabs(got[c] - want) > 1.0) return fail(c, want);
    }
    return {};
  }
  if (sy_) {
    double lv[3];
    blit_testing::yuv_to_rgb_levels(blit_testing::standard_of(src.code), in[0], in[1], in[2], lv);
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t b = dst_bits(dst.code, c);
      // Size of one destination step in 8-bit levels. For 5 bits it is 8, so a level of 100 gives
      // floor(100.5 / 8) = 12, within 0 to 31. The comparison allows one such step either way, and
      // the message scales the value back to 8 bits, here 96.
      const double scale = std::ldexp(1.0, 8 - b);
      const double want =
          std::clamp(std::floor((lv[c] + 0.5) / scale), 0.0, std::ldexp(1.0, b) - 1);
      if (std::fabs((got[c] >> (8 - b)) - want) > 1.0) return fail(c, want * scale);
    }
    return {};
  }
  if (!dy) {
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t b = dst_bits(dst.code, c);
      // Between RGB layouts the low bits are cut off without rounding and the match must be exact:
      // for 5 bits the mask is 0xF8, so 0x57 becomes 0x50.
      const int32_t want = in[c] & (0xFF << (8 - b)) & 0xFF;
      if (got[c] != want) return fail(c, want);
    }
    return {};
  }
  int32_t w[3];
  // No tolerance here: the destination must hold exactly what BlitRgbToYuv returns for the
  // destination's standard.
  BlitRgbToYuv(blit_testing::standard_of(dst.code), in[0], in[1], in[2], &w[0], &w[1], &w[2]);
  for (int32_t c = 0; c < (greyDst ? 1 : 3); ++c)
    if (got[c] != w[c]) return fail(c, w[c]);
  return {};
}

// Stops at the first bad pixel in row order and returns its message. An empty string means the
// whole image matches, which is why callers compare with "".
std::string check_image(const Image& src, const Image& dst, int32_t o) {
  for (int32_t y = 0; y < dst.height; ++y)
    for (int32_t x = 0; x < dst.width; ++x) {
      std::string e = check_pixel(src, dst, x, y, o);
      if (!e.empty()) return e;
    }
  return {};
}

}  // namespace

// Every pair of the layouts in all eight orientations: the pair and quad
// routines (level 2 and 3) give the same bytes natively and in the
// interpreter wherever they have words, and level 256 (whose edges run
// the general routine) matches the formulas.
TEST(BlitLayouts, NativeEqualsArmexecAndFormulasInEveryOrientation) {
  // Unequal sides make a transposed result differ in shape as well as content.
  constexpr int32_t kW = 16, kH = 12;
  int32_t withWords = 0;
  for (uint32_t sc : kLayouts)
    for (uint32_t dc : kLayouts)
      for (int32_t o = 0; o < 8; ++o) {
        SCOPED_TRACE(name(sc) + " -> " + name(dc) + " orientation " + std::to_string(o));
        const bool t = o & 1;
        Image src(sc, kW, kH);
        blit_testing::draw_cells(src, o % 3, sc ^ dc);
        Image dst(dc, t ? kH : kW, t ? kW : kH);
        // A known fill, so pixels the blit fails to write hold 0x5A rather than chance data.
        dst.fill(0x5A);
        for (int32_t level : {2, 3}) {
          Built b(dc, dst.width, dst.height, sc, kW, kH, params(level, o));
          ASSERT_EQ(b.status, 0);
          Image n, a;
          blit_testing::run_both(b.b, src, dst, &n, &a);
          ASSERT_TRUE(n.same(a)) << "level " << level;
          // Counts the builds that have words, since equality of the two runners says little about
          // generated code where none exists.
          withWords += b.route(0).hasWords;
          ASSERT_EQ(check_image(src, n, o), "") << "level " << level;
        }
        Built all(dc, dst.width, dst.height, sc, kW, kH, params(256, o));
        ASSERT_EQ(all.status, 0);
        Image n, a;
        blit_testing::run_both(all.b, src, dst, &n, &a);
        ASSERT_TRUE(n.same(a));
        ASSERT_EQ(check_image(src, n, o), "");
      }
  // There are 10 x 10 layout pairs, 8 orientations and 2 levels, 1600 builds in all. With hasWords
  // as 0 or 1, more than half must have words.
  EXPECT_GT(withWords, 800);
}

// Gradients and XOR patterns whose chroma changes inside a cell still run
// identically in both runners (the 2x2 bodies' sharing is the same).
TEST(BlitLayouts, UnsharedChromaRunsIdenticallyInBothRunners) {
  for (uint32_t sc : kLayouts)
    for (uint32_t dc : kLayouts)
      for (int32_t o : {0, 3, 5, 6}) {
        SCOPED_TRACE(name(sc) + " -> " + name(dc) + " orientation " + std::to_string(o));
        Image src(sc, 8, 8);
        src.draw(o == 6 ? 2 : 0, sc);
        // Square, so the odd orientations 3 and 5 need no exchange of width and height.
        Image dst(dc, 8, 8);
        Built b(dc, 8, 8, sc, 8, 8, params(2, o));
        ASSERT_EQ(b.status, 0);
        Image n, a;
        blit_testing::run_both(b.b, src, dst, &n, &a);
        // Only the runners are compared. check_image is not used, because it judges each pixel by
        // the chroma of a single source position.
        ASSERT_TRUE(n.same(a));
      }
}
