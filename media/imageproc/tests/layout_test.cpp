// Whole-image layout conversions: colour arithmetic at its corners, the
// error carries, odd sizes, size and type refusals.
#include <gtest/gtest.h>

#include "imgframes.h"
#include "imageproc/imgplanes.h"

namespace {

// A w x h 4:2:0 image of one colour.
TestPlanar Flat(int32_t w, int32_t h, uint8_t y, uint8_t cb, uint8_t cr) {
  // The pitch equals the width, so rows have no padding. Returning by value elides or moves the
  // vector, which keeps its heap block and so keeps the pointers in img valid; a copied image
  // would still point into the first one's buffer.
  TestPlanar f(w, h, w);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t x = 0; x < w; ++x) f.Y(x, r) = y;
  for (int32_t r = 0; r < f.chroma_rows; ++r)
    for (int32_t x = 0; x < (w + 1) / 2; ++x) f.U(x, r) = cb, f.V(x, r) = cr;
  return f;
}

TEST(ImgLayoutConvert, LumaCornersToBgr24) {
  struct Row {
    uint8_t y;
    // With neutral chroma each channel is 298 * (y - 16) >> 8: 235 gives 65262 >> 8 = 254, one
    // short of full white, while 255 gives 278 and 0 gives -19, which reach 255 and 0 by clamping.
    uint8_t expect;
  } rows[] = {{16, 0}, {235, 254}, {255, 255}, {0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.y));
    TestPlanar src = Flat(2, 2, row.y, 128, 128);
    TestPacked dst(2, 2, 2, 3);
    ASSERT_EQ(0, ImgLayoutConvert(&dst.img, &src.img, IMG_CONV_YUV420_TO_BGR24));
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(row.expect, dst.img.pixels[i]);
  }
}

TEST(ImgLayoutConvert, Rgb565WhiteWidensByShiftOnly) {
  TestPacked src(2, 2, 2, 2);
  // Full fields widen to 248, 252 and 248 by shifting. Luma is (66 * 248 + 129 * 252 + 25 * 248)
  // >> 8 = 215, plus 16. Replicating bits as LumaOf565 does would widen to 255 and give 235
  // instead.
  for (int32_t i = 0; i < 8; ++i) src.img.pixels[i] = 0xFF;
  TestPlanar dst(2, 2, 2);
  ASSERT_EQ(0, ImgLayoutConvert(&dst.img, &src.img, IMG_CONV_RGB565_TO_YUV420));
  // 248, 252, 248 in: Y 231, Cb 126, Cr 126.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(231, dst.Y(i % 2, i / 2));
  // The chroma sum is 74 * 248 - 74 * 252 = -296; divided by 256 and rounded down it is -2, hence
  // 126. Rounding toward zero would give 127.
  EXPECT_EQ(126, dst.U(0, 0));
  EXPECT_EQ(126, dst.V(0, 0));
}

TEST(ImgLayoutConvert, GreyBgr24BlockHasNeutralChroma) {
  for (int grey : {0, 1, 77, 128, 200, 255}) {
    SCOPED_TRACE(grey);
    TestPacked src(2, 2, 2, 3);
    for (int32_t i = 0; i < 12; ++i) src.img.pixels[i] = static_cast<uint8_t>(grey);
    TestPlanar dst(2, 2, 2);
    ASSERT_EQ(0, ImgLayoutConvert(&dst.img, &src.img, IMG_CONV_BGR24_TO_YUV420));
    // The chroma weights cancel for equal channels (112 - 38 - 74 and 112 - 94 - 18 are both 0),
    // so brightness cannot leak into U or V.
    EXPECT_EQ(128, dst.U(0, 0));
    EXPECT_EQ(128, dst.V(0, 0));
    // The product is shifted before 16 is added: grey 77 gives 16940 >> 8 = 66, then 82.
    EXPECT_EQ(((66 + 129 + 25) * grey >> 8) + 16, dst.Y(1, 1));
  }
}

// Red or blue field of pixel i of an RGB565 row (both equal for grey).
std::vector<int> RedFields(const TestPacked& p, int32_t n) {
  // Reads the first row only, where the carries start from zero.
  std::vector<int> v;
  for (int32_t i = 0; i < n; ++i) v.push_back(p.Pixel565(i, 0) >> 11);
  return v;
}

TEST(ImgLayoutConvert, CarriesMoveOncePerEqualPairInType3AndEveryPixelInType8) {
  // Y 102, neutral chroma: unclamped 100 on every channel.
  TestPlanar src = Flat(8, 2, 102, 128, 128);
  TestPacked out3(8, 2, 8, 2);
  ASSERT_EQ(0, ImgLayoutConvert(&out3.img, &src.img, IMG_CONV_YUV420_TO_RGB565));
  // The first pixel is 100, field 12, and leaves a carry of 4. Its equal neighbour copies it
  // without touching the carry, so the next pair is 104, field 13, and leaves 0, after which the
  // pattern repeats.
  EXPECT_EQ((std::vector<int>{12, 12, 13, 13, 12, 12, 13, 13}), RedFields(out3, 8));
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(out3.Pixel565(i, 0) & 31, out3.Pixel565(i, 0) >> 11);  // blue as red
    // Green carries two bits, and 100 is a multiple of 4, so its carry stays 0 and the field stays
    // 25.
    EXPECT_EQ(25, (out3.Pixel565(i, 0) >> 5) & 63);
  }

  TestPacked yuyv(8, 1, 8, 2);
  // Even bytes are luma and odd bytes are chroma, giving the same colour as the planar source.
  for (int32_t i = 0; i < 16; ++i) yuyv.img.pixels[i] = i % 2 ? 128 : 102;
  TestPacked out8(8, 1, 8, 2);
  ASSERT_EQ(0, ImgLayoutConvert(&out8.img, &yuyv.img, IMG_CONV_YUYV_TO_RGB565));
  // Here equal neighbours are not copied: the carry moves at each pixel, so 100 and 104 alternate.
  EXPECT_EQ((std::vector<int>{12, 13, 12, 13, 12, 13, 12, 13}), RedFields(out8, 8));
}

TEST(ImgLayoutConvert, RejectsTypesAboveEight) {
  TestPlanar src = Flat(2, 2, 50, 60, 70);
  TestPlanar dst(2, 2, 2);
  // The smallest rejected value, a larger one and the largest a uint32_t can hold.
  for (uint32_t type : {9u, 100u, static_cast<uint32_t>(-1)}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(2, ImgLayoutConvert(&dst.img, &src.img, type));
    EXPECT_TRUE(dst.GuardsIntact(false));
    // GuardsIntact ignores visible samples, so one is checked directly; a new image holds 0xA5
    // there too.
    EXPECT_EQ(0xA5, dst.Y(0, 0));
  }
}

TEST(ImgLayoutConvert, SizeCheckedTypesRefuseAWiderDestinationUntouched) {
  struct Row {
    uint32_t type;
    bool src_packed, dst_packed, dst422, src422;
  } rows[] = {{IMG_CONV_YUV420_TO_YUV422, false, false, true, false},
              {IMG_CONV_YUV422_TO_YUV420, false, false, false, true},
              {IMG_CONV_YUV420_TO_YUYV, false, true, false, false},
              {IMG_CONV_YUYV_TO_YUV420, true, false, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // Pitch 6 fits both widths and is the same on both sides, so the width of 5 against 4 is the
    // one size that differs.
    TestPlanar ps(4, 4, 6, row.src422);
    TestPacked ks(4, 4, 6, 2);
    DrawNoise(ps, 3);
    // A value other than the guard byte, so a partial copy into the destination would show.
    for (auto& b : ks.buf) b = 0x33;
    TestPlanar pd(5, 4, 6, row.dst422);
    TestPacked kd(5, 4, 6, 2);
    const std::vector<uint8_t> before_p = pd.buf, before_k = kd.buf;
    // The size refusal returns 1, where an unknown type returns 2.
    EXPECT_EQ(1, ImgLayoutConvert(row.dst_packed ? &kd.img : &pd.img,
                                  row.src_packed ? &ks.img : &ps.img, row.type));
    // Whole buffers are compared, so visible samples, padding and gaps must all be unchanged.
    EXPECT_EQ(before_p, pd.buf);
    EXPECT_EQ(before_k, kd.buf);
  }
}

TEST(ImgLayoutConvert, ThreeByThreeType2WritesTopLeftBlockType3WritesAll) {
  TestPlanar src(3, 3, 3);
  DrawNoise(src, 9);
  TestPacked bgr(3, 3, 3, 3);
  ASSERT_EQ(0, ImgLayoutConvert(&bgr.img, &src.img, IMG_CONV_YUV420_TO_BGR24));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      // This conversion handles complete 2 x 2 blocks, so the last column and row of an odd size
      // keep their old bytes.
      const bool written = x < 2 && y < 2;
      const uint8_t* p = bgr.img.pixels + (y * 3 + x) * 3;
      // A pixel counts as unwritten when all three bytes are 0xA5. A changed seed must not produce
      // that colour in the top left block, or the check would misread it.
      EXPECT_EQ(written, !(p[0] == 0xA5 && p[1] == 0xA5 && p[2] == 0xA5)) << x << "," << y;
    }

  TestPacked rgb(3, 3, 3, 2);
  ASSERT_EQ(0, ImgLayoutConvert(&rgb.img, &src.img, IMG_CONV_YUV420_TO_RGB565));
  for (int32_t y = 0; y < 3; ++y) {
    // Each row: a pair (short cut on equal luma), then the odd pixel with
    // chroma column 1 and the row's running carries; row 2 uses chroma row 1
    // and starts from zero carries like every row.
    RefCarry k;
    const int32_t cr = y / 2;
    uint16_t p0 = Ref565(src.Y(0, y), src.U(0, cr), src.V(0, cr), k);
    RefCarry after_first = k;
    uint16_t p1 = Ref565(src.Y(1, y), src.U(0, cr), src.V(0, cr), k);
    // Computing p1 has already advanced k, so the value and the carries are both put back, or p2
    // would start from the wrong carry.
    if (src.Y(0, y) == src.Y(1, y)) p1 = p0, k = after_first;
    uint16_t p2 = Ref565(src.Y(2, y), src.U(1, cr), src.V(1, cr), k);
    EXPECT_EQ(p0, rgb.Pixel565(0, y));
    EXPECT_EQ(p1, rgb.Pixel565(1, y));
    EXPECT_EQ(p2, rgb.Pixel565(2, y));
  }
  EXPECT_TRUE(rgb.GuardsIntact());
}

TEST(ImgLayoutConvert, ChromaRowsOfHeightFiveDoubleAndHalve) {
  TestPlanar src420(4, 5, 4);
  DrawNoise(src420, 5);
  TestPlanar dst422(4, 5, 4, true);
  ASSERT_EQ(0, ImgLayoutConvert(&dst422.img, &src420.img, IMG_CONV_YUV420_TO_YUV422));
  // Destination row to source chroma row: each 4:2:0 row serves two rows, and row 4 takes row 2
  // alone.
  const int from[] = {0, 0, 1, 1, 2};
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t x = 0; x < 2; ++x) {
      EXPECT_EQ(src420.U(x, from[r]), dst422.U(x, r));
      EXPECT_EQ(src420.V(x, from[r]), dst422.V(x, r));
    }
  EXPECT_TRUE(dst422.GuardsIntact(true));

  TestPlanar src422(4, 5, 4, true);
  DrawNoise(src422, 6);
  TestPlanar dst420(4, 5, 4);
  ASSERT_EQ(0, ImgLayoutConvert(&dst420.img, &src422.img, IMG_CONV_YUV422_TO_YUV420));
  for (int32_t x = 0; x < 2; ++x) {
    // Two rows merge into their mean rounded down, so 5 and 6 give 5.
    EXPECT_EQ((src422.U(x, 0) + src422.U(x, 1)) >> 1, dst420.U(x, 0));
    EXPECT_EQ((src422.U(x, 2) + src422.U(x, 3)) >> 1, dst420.U(x, 1));
    // The fifth row has no partner and is copied as it is.
    EXPECT_EQ(src422.U(x, 4), dst420.U(x, 2));
    EXPECT_EQ((src422.V(x, 2) + src422.V(x, 3)) >> 1, dst420.V(x, 1));
  }
  EXPECT_TRUE(dst420.GuardsIntact(false));
}

// Found while building: the 4:2:2-to-4:2:0 conversion lays the destination
// out with the source's pitch, so a destination with a narrower pitch was
// overrun; it is refused now, untouched.
TEST(ImgLayoutConvert, Yuv422ToYuv420RefusesANarrowerDestinationPitch) {
  TestPlanar src(4, 4, 8, true);
  DrawNoise(src, 2);
  // Laid out at the source's pitch, the luma would take 8 * 4 = 32 bytes, but this plane has 16.
  TestPlanar narrow(4, 4, 4);
  const std::vector<uint8_t> before = narrow.buf;
  EXPECT_EQ(2, ImgLayoutConvert(&narrow.img, &src.img, IMG_CONV_YUV422_TO_YUV420));
  EXPECT_EQ(before, narrow.buf);

  TestPlanar wide(4, 4, 12);
  ASSERT_EQ(0, ImgLayoutConvert(&wide.img, &src.img, IMG_CONV_YUV422_TO_YUV420));
  // Written at the source's pitch of 8 (chroma 4), as callers expect.
  EXPECT_EQ(src.Y(3, 3), wide.img.y[3 * 8 + 3]);
  // Indexed by hand because wide.U(1, 1) steps by the destination's own chroma pitch of 6 and
  // would read offset 7 instead of 5.
  EXPECT_EQ((src.U(1, 2) + src.U(1, 3)) >> 1, wide.img.u[1 * 4 + 1]);
}

TEST(ImgLayoutConvert, Rgb565OddSizeBlocksAverageThePixelsPresent) {
  TestPacked src(3, 3, 3, 2);
  uint16_t px[9];
  for (int32_t i = 0; i < 9; ++i) {
    // Cut to 16 bits, then stored low byte first as Pixel565 reads it. Pixel i sits at column i %
    // 3, row i / 3.
    px[i] = static_cast<uint16_t>(0x1234 * (i + 3) + 0x0F0F * i);
    src.img.pixels[2 * i] = static_cast<uint8_t>(px[i] & 0xFF);
    src.img.pixels[2 * i + 1] = static_cast<uint8_t>(px[i] >> 8);
  }
  TestPlanar dst(3, 3, 3);
  ASSERT_EQ(0, ImgLayoutConvert(&dst.img, &src.img, IMG_CONV_RGB565_TO_YUV420));
  auto chroma = [&](std::initializer_list<int> idx, bool cb) {
    int32_t sr = 0, sg = 0, sb = 0, n = 0;
    for (int i : idx) {
      // Fields widen by shift only, and the sums stay undivided so that rounding happens once, at
      // the end.
      sr += (px[i] >> 11) << 3, sg += ((px[i] >> 5) & 63) << 2, sb += (px[i] & 31) << 3, ++n;
    }
    const int32_t num = cb ? 112 * sb - 38 * sr - 74 * sg : 112 * sr - 94 * sg - 18 * sb;
    // Floor division by 256 n.
    const int32_t d = 256 * n;
    // Integer division rounds toward zero, so negative sums need their own form: -296 over 256
    // becomes -(551 / 256) = -2.
    return ((num >= 0 ? num / d : -((-num + d - 1) / d)) + 128) & 0xFF;
  };
  EXPECT_EQ(chroma({0, 1, 3, 4}, true), dst.U(0, 0));
  EXPECT_EQ(chroma({2, 5}, true), dst.U(1, 0));   // right column: two pixels
  EXPECT_EQ(chroma({6, 7}, false), dst.V(0, 1));  // bottom row: two pixels
  EXPECT_EQ(chroma({8}, true), dst.U(1, 1));      // corner: its own value
  EXPECT_EQ(chroma({8}, false), dst.V(1, 1));
  EXPECT_TRUE(dst.GuardsIntact(false));
}

TEST(ImgLayoutConvert, YuyvRoundTripKeepsLumaAndAveragesChroma) {
  // Pitch 8 here and 6 in the packed image, so a conversion that used one pitch for both would
  // misplace rows.
  TestPlanar src(6, 4, 8);
  DrawNoise(src, 11);
  TestPacked yuyv(6, 4, 6, 2);
  ASSERT_EQ(0, ImgLayoutConvert(&yuyv.img, &src.img, IMG_CONV_YUV420_TO_YUYV));
  // Row 3 starts at byte 3 * 12. Pixels 2 and 3 fill bytes 4 to 7 as Y, U, Y, V, so byte 5 is
  // their U, taken from chroma row 3 / 2 = 1.
  EXPECT_EQ(src.U(1, 1), yuyv.img.pixels[3 * 12 + 2 * 2 + 1]);
  TestPlanar back(6, 4, 6);
  ASSERT_EQ(0, ImgLayoutConvert(&back.img, &yuyv.img, IMG_CONV_YUYV_TO_YUV420));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(src.Y(x, y), back.Y(x, y));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      // Both packed rows of a pair carry the same chroma, so their mean is that value and the
      // round trip is exact.
      EXPECT_EQ(src.U(x, y), back.U(x, y));
      EXPECT_EQ(src.V(x, y), back.V(x, y));
    }
}

}  // namespace
