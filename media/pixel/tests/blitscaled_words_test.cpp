// The level-1 scaled loop's words run in the interpreter give the native
// routine's bytes: one-plane RGB pairs and planar YUV into RGB, nearest,
// shrinking and enlarging, in all eight orientations, whole areas and
// bands inside them.
#include <gtest/gtest.h>

#include <vector>

#include "blit_testing.h"
#include "media/blitter.h"

namespace {

// bytes is the pixel size that buffer sizes and pitches are computed from, so it must agree with
// the format code.
struct Layout {
  uint32_t code;
  int32_t bytes;
};
const Layout kLayouts[] = {{0x15000454, 2}, {0x16000777, 3}, {0x16001777, 3}, {0x15000555, 2}};

// Runs one blit through the native routine or, with armexec 1, through the generated words, and
// returns the whole destination. The buffer starts as 0x5A everywhere, so a write outside rect by
// just one of the two ways makes the results differ. A null rect means the whole area.
std::vector<uint8_t> RunBlit(Blitter* b, int32_t dw, int32_t dh, int32_t db,
                             const std::vector<uint8_t>& src, int32_t sw, int32_t sbytes,
                             const int32_t* rect, int32_t armexec) {
  std::vector<uint8_t> dst(static_cast<size_t>(dw) * dh * db, 0x5A);
  uint8_t* dp[3] = {dst.data(), nullptr, nullptr};
  uint8_t* sp[3] = {const_cast<uint8_t*>(src.data()), nullptr, nullptr};
  const int32_t dpitch[3] = {dw * db, 0, 0}, spitch[3] = {sw * sbytes, 0, 0};
  // The switch is global to the blitter, not part of b, so the former setting is put back right
  // after the run and does not leak into other tests.
  const int32_t before = BlitterSetRunArmexec(armexec);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_EQ(BlitterRun(b, dp, rect, dpitch, sp, spitch), 0);
  BlitterSetRunArmexec(before);
  if (armexec) {
    // A fault in the interpreter is asked for separately, which puts its message into the test
    // output instead of just a difference in bytes.
    EXPECT_EQ(BlitterArmexecFaulted(), 0) << BlitterArmexecError();
  }
  return dst;
}

TEST(BlitScaledWords, Level1RgbNearestEqualsTheNativeRoutine) {
  const int32_t sizes[][2] = {{24, 18}, {36, 27}, {48, 36}, {8, 6}};  // 1/3, 1.5, 1, 2 of 24x18
  for (const Layout& s : kLayouts) {
    for (const Layout& d : kLayouts) {
      const int32_t sw = 24, sh = 18;
      std::vector<uint8_t> src(static_cast<size_t>(sw) * sh * s.bytes);
      // The added i >> 5 breaks the 256-byte period of the product, so rows and pixels far apart
      // do not repeat each other.
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131 + (i >> 5));
      for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << std::hex << s.code << " -> " << d.code << std::dec << " "
                                        << size[0] << "x" << size[1]);
        const BlitImageDesc dd{d.code, size[0], size[1], nullptr}, sd{s.code, sw, sh, nullptr};
        // The destination keeps its size for all eight orientations; width and height are not
        // swapped for the turned ones, so their two axes are scaled by different ratios.
        for (int32_t o = 0; o < 8; ++o) {
          BlitParams p{};
          p.level = 1;
          p.orientation = o;
          Blitter* b = nullptr;
          ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
          BlitterRoute routes[3];
          ASSERT_EQ(BlitterGetRoutes(b, routes), 0);
          // Equal bytes prove something about the words only if this route has them, so that is
          // checked before the two runs are compared.
          EXPECT_EQ(routes[0].hasWords, 1);
          // Left, top, right, bottom, the last two exclusive: for 8x6 the band covers columns 1 to
          // 6 and rows 2 to 4. Starting inside the picture checks that the source position is
          // advanced to the band's first pixel and does not begin at zero.
          const int32_t band[4] = {1, 2, size[0] - 1, size[1] - 1};
          // The cast gives both list elements the type const int32_t*; a bare nullptr next to an
          // array would leave the loop's list type undeducible.
          for (const int32_t* rect : {static_cast<const int32_t*>(nullptr), band}) {
            // Both runs use the same blitter and source, so the way of execution is the only
            // difference between them.
            auto native = RunBlit(b, size[0], size[1], d.bytes, src, sw, s.bytes, rect, 0);
            auto words = RunBlit(b, size[0], size[1], d.bytes, src, sw, s.bytes, rect, 1);
            ASSERT_EQ(native, words) << (rect ? "band" : "whole");
          }
          BlitterDestroy(b);
        }
      }
    }
  }
}

// h and v say how many luma samples share one chroma sample across and down; planes is 1 or 3 and
// decides whether chroma pointers are passed at all.
struct Yuv {
  uint32_t code;
  int32_t h, v, planes;
};

TEST(BlitScaledWords, Level1PlanarYuvNearestEqualsTheNativeRoutine) {
  const Yuv sources[] = {{0x50000811, 2, 2, 3},
                         {0x50000810, 2, 1, 3},
                         {0x50000800, 1, 1, 3},
                         {0x64000000, 1, 1, 1},
                         {0x50000822, 1, 1, 3}};  // generic planar: full-size planes
  const Layout dsts[] = {{0x15000454, 2}, {0x16000777, 3}};
  const int32_t sizes[][2] = {{24, 18}, {36, 27}, {48, 36}, {8, 6}};
  const int32_t sw = 24, sh = 18;
  for (const Yuv& y : sources) {
    std::vector<uint8_t> planes[3];
    for (int32_t i = 0; i < 3; ++i) {
      // Plane 0 keeps the picture size and the others are divided: 24x18 with h = 2 and v = 2
      // gives chroma planes of 12x9, with v = 1 of 12x18.
      const int32_t w = i ? sw / y.h : sw, h = i ? sh / y.v : sh;
      planes[i].resize(static_cast<size_t>(w) * h);
      // The factor is 37, 57 or 77 by plane, so a mix-up of the two chroma planes changes the
      // output.
      for (size_t k = 0; k < planes[i].size(); ++k)
        planes[i][k] = static_cast<uint8_t>(k * (37 + 20 * i) + (k >> 4));
    }
    for (const Layout& d : dsts) {
      for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << std::hex << y.code << " -> " << d.code << std::dec << " "
                                        << size[0] << "x" << size[1]);
        const BlitImageDesc dd{d.code, size[0], size[1], nullptr}, sd{y.code, sw, sh, nullptr};
        for (int32_t o = 0; o < 8; ++o) {
          BlitParams p{};
          p.level = 1;
          p.orientation = o;
          Blitter* b = nullptr;
          ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
          BlitterRoute routes[3];
          ASSERT_EQ(BlitterGetRoutes(b, routes), 0);
          EXPECT_EQ(routes[0].hasWords, 1);
          const int32_t band[4] = {1, 2, size[0] - 1, size[1] - 1};
          for (const int32_t* rect : {static_cast<const int32_t*>(nullptr), band}) {
            std::vector<uint8_t> out[2];
            for (int32_t arm : {0, 1}) {
              // Each way gets its own freshly filled buffer; a shared one would let the second run
              // inherit the first one's pixels and hide those it fails to write.
              out[arm].assign(static_cast<size_t>(size[0]) * size[1] * d.bytes, 0x5A);
              uint8_t* dp[3] = {out[arm].data(), nullptr, nullptr};
              // A one-plane source gets null chroma pointers even though the buffers were filled
              // above, so a read of chroma cannot pass unnoticed as valid data.
              uint8_t* sp[3] = {planes[0].data(), y.planes == 3 ? planes[1].data() : nullptr,
                                y.planes == 3 ? planes[2].data() : nullptr};
              const int32_t dpitch[3] = {size[0] * d.bytes, 0, 0},
                            spitch[3] = {sw, sw / y.h, sw / y.h};
              const int32_t before = BlitterSetRunArmexec(arm);
              EXPECT_EQ(BlitterRun(b, dp, rect, dpitch, sp, spitch), 0);
              BlitterSetRunArmexec(before);
              if (arm) {
                EXPECT_EQ(BlitterArmexecFaulted(), 0) << BlitterArmexecError();
              }
            }
            ASSERT_EQ(out[0], out[1]) << (rect ? "band" : "whole");
          }
          BlitterDestroy(b);
        }
      }
    }
  }
}

// Bilinear, turned, packed and 32-bit builds have words of their own too.
TEST(BlitScaledWords, BilinearPackedAnd32BitBuildsEqualTheNativeRoutine) {
  // The two bilinear rows differ only in orientation, so a failure in just the second points at
  // the turned walk. The others are nearest and unturned, and put the packed format once on each
  // side.
  struct Case {
    uint32_t dst, src;
    int32_t sampling, orientation;
  } cases[] = {{0x15000454, 0x16000777, 2, 0},
               {0x15000454, 0x16000777, 2, 1},
               {0x15000454, 0x50001210, 0, 0},
               {0x50001210, 0x15000454, 0, 0},
               {0x50000810, 0x17000888, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.src << " -> " << c.dst);
    // 24x18 into 16x12 shrinks by the same ratio on both axes, a source step of 1.5 pixels, so the
    // positions are fractional here as well.
    blit_testing::Image src(c.src, 24, 18), dst(c.dst, 16, 12);
    src.draw(2, c.src);
    const BlitImageDesc dd = dst.desc(), sd = src.desc();
    BlitParams p{};
    p.level = 1;
    p.sampling = c.sampling;
    p.orientation = c.orientation;
    Blitter* b = nullptr;
    ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
    BlitterRoute routes[3];
    ASSERT_EQ(BlitterGetRoutes(b, routes), 0);
    // As in the tests above, a route without words would make the comparison below say nothing
    // about them.
    EXPECT_EQ(routes[0].hasWords, 1);
    blit_testing::Image native, arm;
    blit_testing::run_both(b, src, dst, &native, &arm);
    EXPECT_TRUE(native.same(arm));
    BlitterDestroy(b);
  }
}

}  // namespace

namespace {

// Into planar YUV: from planar YUV (a copy, remapped with brightness) and
// from RGB. Planes are full size with the luma pitch, so any sample grid
// fits them.
TEST(BlitScaledWords, Level1IntoPlanarYuvEqualsTheNativeRoutine) {
  // srcBytes is the pixel size of plane 0: 1 for the YUV sources, 2 or 3 for RGB. Just one case
  // has a brightness, and there the samples must pass through the remapping instead of being
  // copied.
  struct Case {
    uint32_t dst, src;
    int32_t srcBytes, srcPlanes, brightness;
  } cases[] = {
      {0x50000811, 0x50000811, 1, 3, 0},  {0x50000811, 0x50000800, 1, 3, 0},
      {0x50000810, 0x50000811, 1, 3, 20}, {0x50000800, 0x64000000, 1, 1, 0},
      {0x50000811, 0x15000454, 2, 1, 0},  {0x50000811, 0x16000777, 3, 1, 0},
  };
  // All sizes are even both ways, so 2x2 chroma blocks cover the picture exactly. 36x28 also
  // scales the two axes by slightly different ratios, 1.5 across and about 1.56 down, so a step
  // used for the wrong axis can show.
  const int32_t sizes[][2] = {{24, 18}, {36, 28}, {8, 6}, {48, 36}};
  const int32_t sw = 24, sh = 18;
  for (const Case& c : cases) {
    std::vector<uint8_t> planes[3];
    for (int32_t i = 0; i < 3; ++i) {
      planes[i].resize(static_cast<size_t>(sw) * sh * c.srcBytes);
      for (size_t k = 0; k < planes[i].size(); ++k)
        planes[i][k] = static_cast<uint8_t>(k * (29 + 14 * i) + (k >> 3));
    }
    for (const auto& size : sizes) {
      for (int32_t o : {0, 2, 4, 6}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.src << " -> " << c.dst << std::dec << " "
                                        << size[0] << "x" << size[1] << " o " << o);
        const BlitImageDesc dd{c.dst, size[0], size[1], nullptr}, sd{c.src, sw, sh, nullptr};
        BlitParams p{};
        p.level = 1;
        p.orientation = o;
        p.brightness = c.brightness;
        Blitter* b = nullptr;
        ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0);
        BlitterRoute routes[3];
        ASSERT_EQ(BlitterGetRoutes(b, routes), 0);
        EXPECT_EQ(routes[0].hasWords, 1);
        // The band begins at an odd column and an odd row, inside a 2x2 chroma block, and its
        // right and bottom edges cut blocks too. For 8x6 it covers columns 1 to 6 and rows 3 and
        // 4.
        const int32_t band[4] = {1, 3, size[0] - 1, size[1] - 1};
        for (const int32_t* rect : {static_cast<const int32_t*>(nullptr), band}) {
          std::vector<uint8_t> out[2][3];
          for (int32_t arm : {0, 1}) {
            // A subsampled destination fills only part of its full-size chroma planes. The rest
            // keeps 0x5A and is compared as well, so chroma written too far by one of the two ways
            // is caught.
            for (auto& plane : out[arm]) plane.assign(static_cast<size_t>(size[0]) * size[1], 0x5A);
            uint8_t* dp[3] = {out[arm][0].data(), out[arm][1].data(), out[arm][2].data()};
            uint8_t* sp[3] = {planes[0].data(), c.srcPlanes == 3 ? planes[1].data() : nullptr,
                              c.srcPlanes == 3 ? planes[2].data() : nullptr};
            const int32_t dpitch[3] = {size[0], size[0], size[0]};
            // Only plane 0 is scaled by srcBytes; the chroma pitches equal the luma pitch because
            // the three-plane sources have one byte per sample.
            const int32_t spitch[3] = {sw * c.srcBytes, sw, sw};
            const int32_t before = BlitterSetRunArmexec(arm);
            EXPECT_EQ(BlitterRun(b, dp, rect, dpitch, sp, spitch), 0);
            BlitterSetRunArmexec(before);
            if (arm) {
              EXPECT_EQ(BlitterArmexecFaulted(), 0) << BlitterArmexecError();
            }
          }
          // The planes are compared one by one, so the message tells whether luma or one of the
          // chroma planes went wrong.
          for (int32_t i = 0; i < 3; ++i)
            ASSERT_EQ(out[0][i], out[1][i]) << "plane " << i << (rect ? " band" : " whole");
        }
        BlitterDestroy(b);
      }
    }
  }
}

}  // namespace
