// Where the scaled routes read: nearest positions follow the 16.16 walk
// (1.5x up is steps of 0xAAAA), bilinear rows above the source rectangle
// clamp to its top row, level 1 into 4:2:0 writes the chroma of every
// pixel so each chroma sample ends with its block's last pixel; and the
// steps the level-3 scaled routes are built with.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/blitter.h"

namespace {

constexpr uint32_t k420 = 0x50000811;

struct Planes420 {
  int32_t w, h;
  std::vector<uint8_t> y, u, v;
  Planes420(int32_t width, int32_t height)
      : w(width), h(height), y(width * height), u(width * height / 4), v(width * height / 4) {}
  uint8_t* p[3] = {};
  int32_t pitch[3] = {};
  uint8_t* const* planes() {
    p[0] = y.data(), p[1] = u.data(), p[2] = v.data();
    return p;
  }
  const int32_t* pitches() {
    pitch[0] = w, pitch[1] = pitch[2] = w / 2;
    return pitch;
  }
};

// Source Y (x, y) = x + 40 y (small pictures), U = 3 cx + 50 cy, V = U + 7.
Planes420 Source(int32_t w, int32_t h) {
  Planes420 s(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) s.y[y * w + x] = static_cast<uint8_t>(x + 40 * y);
  for (int32_t y = 0; y < h / 2; ++y)
    for (int32_t x = 0; x < w / 2; ++x) {
      s.u[y * w / 2 + x] = static_cast<uint8_t>(3 * x + 50 * y);
      s.v[y * w / 2 + x] = static_cast<uint8_t>(3 * x + 50 * y + 7);
    }
  return s;
}

Blitter* Make(int32_t dw, int32_t dh, int32_t sw, int32_t sh, int32_t level, int32_t sampling) {
  const BlitImageDesc dd{k420, dw, dh, nullptr}, sd{k420, sw, sh, nullptr};
  BlitParams p{};
  p.level = level;
  p.sampling = sampling;
  Blitter* b = nullptr;
  EXPECT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
  return b;
}

TEST(BlitScaledPositions, NearestUpscaleWalksStepsOf0xAAAA) {
  Planes420 src = Source(6, 4);
  for (int32_t level : {1, 2}) {
    Blitter* b = Make(9, 6, 6, 4, level, 0);
    ASSERT_TRUE(b);
    const SubBlitter* sub = b->general ? b->general : b->pair;
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->stepX, 0xAAAAu);
    EXPECT_EQ(sub->stepY, 0xAAAAu);
    Planes420 dst(10, 6);  // pitch 10, 9 columns used
    dst.w = 10;
    const int32_t rect[4] = {0, 0, level == 1 ? 9 : 8, 6};
    ASSERT_EQ(BlitterRun(b, dst.planes(), rect, dst.pitches(), src.planes(), src.pitches()), 0);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < rect[2]; ++x) {
        const int32_t sx = (x * 0xAAAA) >> 16, sy = (y * 0xAAAA) >> 16;
        ASSERT_EQ(dst.y[y * 10 + x], sx + 40 * sy) << "level " << level << " at " << x << "," << y;
      }
    BlitterDestroy(b);
  }
}

TEST(BlitScaledPositions, BilinearRowsAboveTheSourceClampToItsTopRow) {
  // rows of one value each: any weight of row 1 in row 0 would show
  Planes420 src(8, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) src.y[y * 8 + x] = static_cast<uint8_t>(20 + 30 * y);
  std::fill(src.u.begin(), src.u.end(), 128);
  std::fill(src.v.begin(), src.v.end(), 128);
  for (int32_t level : {1, 2}) {
    Blitter* b = Make(12, 12, 8, 8, level, 2);
    ASSERT_TRUE(b);
    Planes420 dst(12, 12);
    ASSERT_EQ(BlitterRun(b, dst.planes(), nullptr, dst.pitches(), src.planes(), src.pitches()), 0);
    for (int32_t x = 0; x < 12; ++x)
      ASSERT_EQ(dst.y[x], 20) << "level " << level << " column " << x;
    // the centre-aligned position of row 1 is 0xAAAA * 1.5 - 0x8000 = 0x7FFF
    EXPECT_GT(dst.y[12], 20);
    EXPECT_LT(dst.y[12], 50);
    BlitterDestroy(b);
  }
}

// Bilinear luma is the generated words' arithmetic: 16-bit fractions of
// the centre-aligned 16.16 position, along the row first, then between
// the rows, each step a + ((b - a) * w >> 16) (no rounding).
TEST(BlitScaledPositions, BilinearWeighsWithTheWordsSixteenBitFractions) {
  Planes420 src(8, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x)
      src.y[y * 8 + x] = static_cast<uint8_t>((x * 97) ^ (y * 61) ^ 0x35);
  std::fill(src.u.begin(), src.u.end(), 128);
  std::fill(src.v.begin(), src.v.end(), 128);
  auto lerp = [](int32_t a, int32_t b, int32_t w) { return a + (((b - a) * w) >> 16); };
  struct Tap {
    int32_t at, next, w;
  };
  auto tap = [](int32_t i, uint32_t step, int32_t size) {
    const int64_t f = int64_t{i} * step + step / 2 - 0x8000;
    auto clamp = [&](int64_t v) {
      return static_cast<int32_t>(std::clamp<int64_t>(v, 0, size - 1));
    };
    return Tap{clamp(f >> 16), clamp((f >> 16) + 1), f >= 0 ? static_cast<int32_t>(f & 0xFFFF) : 0};
  };
  const int32_t sizes[][2] = {{12, 9}, {4, 4}, {11, 7}};  // 1.5 up, shrinking, uneven
  for (const auto& size : sizes) {
    Blitter* b = Make(size[0], size[1], 8, 6, 1, 2);
    ASSERT_TRUE(b);
    const SubBlitter* sub = b->general;
    ASSERT_TRUE(sub);
    Planes420 dst(size[0] + size[0] % 2, size[1] + size[1] % 2);
    const int32_t rect[4] = {0, 0, size[0], size[1]};
    ASSERT_EQ(BlitterRun(b, dst.planes(), rect, dst.pitches(), src.planes(), src.pitches()), 0);
    for (int32_t y = 0; y < size[1]; ++y)
      for (int32_t x = 0; x < size[0]; ++x) {
        const Tap tx = tap(x, sub->stepX, 8), ty = tap(y, sub->stepY, 6);
        auto at = [&](int32_t c, int32_t r) { return int32_t{src.y[r * 8 + c]}; };
        const int32_t want = lerp(lerp(at(tx.at, ty.at), at(tx.next, ty.at), tx.w),
                                  lerp(at(tx.at, ty.next), at(tx.next, ty.next), tx.w), ty.w);
        ASSERT_EQ(dst.y[y * dst.w + x], want)
            << size[0] << "x" << size[1] << " at " << x << "," << y;
      }
    BlitterDestroy(b);
  }
}

TEST(BlitScaledPositions, Level1Into420KeepsEachBlocksLastPixelsChroma) {
  Planes420 src = Source(8, 8);
  Blitter* b = Make(12, 12, 8, 8, 1, 0);
  ASSERT_TRUE(b);
  Planes420 dst(12, 12);
  ASSERT_EQ(BlitterRun(b, dst.planes(), nullptr, dst.pitches(), src.planes(), src.pitches()), 0);
  for (int32_t cy = 0; cy < 6; ++cy)
    for (int32_t cx = 0; cx < 6; ++cx) {
      // the block's last pixel, (2 cx + 1, 2 cy + 1), at its source position
      const int32_t sx = ((2 * cx + 1) * 0xAAAA) >> 16, sy = ((2 * cy + 1) * 0xAAAA) >> 16;
      ASSERT_EQ(dst.u[cy * 6 + cx], src.u[(sy / 2) * 4 + sx / 2]) << cx << "," << cy;
      ASSERT_EQ(dst.v[cy * 6 + cx], src.v[(sy / 2) * 4 + sx / 2]) << cx << "," << cy;
    }
  BlitterDestroy(b);
}

TEST(BlitScaledPositions, Level3StepsOfTheScaledAndDoublingRoutes) {
  struct Case {
    int32_t dw, dh;
    uint32_t step;
  } cases[] = {{32, 24, 0x10000}, {64, 48, 0x8000}, {48, 36, 0xAAAA}, {16, 12, 0x20000}};
  for (const Case& c : cases) {
    const BlitImageDesc dd{0x15000454, c.dw, c.dh, nullptr}, sd{k420, 32, 24, nullptr};
    BlitParams p{};
    p.level = 3;
    Blitter* b = nullptr;
    ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0) << c.dw;
    const SubBlitter* q = b->quad ? b->quad : b->general;
    ASSERT_TRUE(q);
    EXPECT_EQ(q->stepX, c.step) << c.dw;
    EXPECT_EQ(q->stepY, c.step) << c.dw;
    BlitterDestroy(b);
  }
}

}  // namespace
