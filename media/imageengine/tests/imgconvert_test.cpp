// Pictures blitted through the converter interface: every orientation at
// 1:1 and scaled lands each destination pixel on the source pixel the
// orientation code names (nearest; at ratios a 16.16 step cannot hold
// exactly, within one source pixel of it), and planar pairs are served.
#include "media/imgconvert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBgr24 = 0x16001777;

// The source pixel of destination (x, y): mirrors in the destination, then
// bit 0 exchanges the axes.
void source_of(int32_t x, int32_t y, int32_t dw, int32_t dh, int32_t sw, int32_t sh,
               int32_t orientation, int32_t* sx, int32_t* sy) {
  const bool swap = orientation & 1;
  const int64_t mx = (orientation & 2) ? dw - 1 - x : x, my = (orientation & 4) ? dh - 1 - y : y;
  const int64_t uw = swap ? dh : dw, uh = swap ? dw : dh;
  const int64_t u = swap ? my : mx, v = swap ? mx : my;
  *sx = static_cast<int32_t>(u * sw / uw), *sy = static_cast<int32_t>(v * sh / uh);
}

}  // namespace

TEST(ImgBlitPicture, EveryOrientationAndSizeTakesTheNamedSourcePixel) {
  const int32_t sw = 7, sh = 5, sStride = sw * 3 + 3;
  Bytes src(static_cast<size_t>(sStride) * sh);
  for (size_t k = 0; k < src.size(); ++k) src[k] = static_cast<uint8_t>(k * 7 + 1);
  const int32_t sizes[][2] = {{7, 5}, {5, 7}, {14, 10}, {10, 14}, {3, 2}, {21, 15}};
  for (const auto& size : sizes)
    for (int32_t o = 0; o < 8; ++o) {
      const bool swap = o & 1;
      const int32_t dw = size[0], dh = size[1];
      const int32_t uw = swap ? dh : dw, uh = swap ? dw : dh;
      SCOPED_TRACE(testing::Message() << dw << "x" << dh << " orientation " << o);
      const int32_t dStride = dw * 3 + 1;
      Bytes dst(static_cast<size_t>(dStride) * dh, 0xEE);
      const ImgPicture to{kBgr24, dw, dh, dst.data(), dStride};
      const ImgPicture from{kBgr24, sw, sh, src.data(), sStride};
      ASSERT_EQ(ImgBlitPicture(&to, &from, o), 0);
      // Source bytes are all distinct: each pixel names where it came from.
      const bool exact = (int64_t{sw} << 16) % uw == 0 && (int64_t{sh} << 16) % uh == 0;
      int32_t wrong = 0;
      for (int32_t y = 0; y < dh; ++y)
        for (int32_t x = 0; x < dw; ++x) {
          int32_t sx, sy, ax = -9, ay = -9;
          source_of(x, y, dw, dh, sw, sh, o, &sx, &sy);
          const uint8_t* got = &dst[static_cast<size_t>(y) * dStride + 3 * x];
          for (int32_t v = 0; v < sh; ++v)
            for (int32_t u = 0; u < sw; ++u)
              if (!std::memcmp(got, &src[static_cast<size_t>(v) * sStride + 3 * u], 3))
                ax = u, ay = v;
          wrong +=
              exact ? (ax != sx || ay != sy) : (std::abs(ax - sx) > 1 || std::abs(ay - sy) > 1);
        }
      EXPECT_EQ(wrong, 0);
    }
}

TEST(ImgConv, PlanarPairsAreServed) {
  ImgRowConverter* c = nullptr;
  EXPECT_EQ(ImgConvCreate(15, 5, &c), 0);
  ImgConvDestroy(c);
  EXPECT_EQ(ImgConvCreate(2, 15, &c), 0);
  ImgConvDestroy(c);
  EXPECT_EQ(ImgConvCreate(77, 5, &c), 3);
  EXPECT_EQ(c, nullptr);
}
