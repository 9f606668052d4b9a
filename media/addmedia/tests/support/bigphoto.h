// A big photo of smooth ramps and a checker, the picture the pixel
// pipeline makes of it fitted into a screen, and the distance between two
// RGB565 screens: a wrong scale or offset costs many dB.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "media/imageview.h"
#include "media/imgsession.h"
#include "media/pixfmt.h"
#include "testimages/writers.h"

namespace amtest {

inline std::vector<uint8_t> BigPhoto() {
  constexpr int w = 2048, h = 1536;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(x * 255 / (w - 1));
      p[1] = uint8_t(y * 255 / (h - 1));
      p[2] = ((x / 256) + (y / 256)) % 2 ? 200 : 40;
    }
  return imgw::Jpeg(w, h, 3, rgb, 90);
}

inline double Rgb565Psnr(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  double sum = 0;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ar = (a[i] >> 11) << 3, ag = ((a[i] >> 5) & 63) << 2, ab = (a[i] & 31) << 3;
    const int br = (b[i] >> 11) << 3, bg = ((b[i] >> 5) & 63) << 2, bb = (b[i] & 31) << 3;
    sum += (ar - br) * (ar - br) + (ag - bg) * (ag - bg) + (ab - bb) * (ab - bb);
  }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * 3 * double(n) / sum);
}

// The big photo fitted into a width x height screen by the pixel
// pipeline: the whole picture decoded in RGB565, then the native
// blitter's scaled copy.
inline std::vector<uint16_t> FittedBigPhoto(SysCompMgr* manager, int32_t width, int32_t height) {
  const auto file = BigPhoto();
  SysFile* s = SysMemFileOpen(nullptr, int32_t(file.size()));
  SysFileWrite(s, file.data(), int32_t(file.size()));
  SysFileSeek(s, 0, 0);
  std::vector<uint16_t> whole(2048 * 1536);
  ImgDecSession* session = nullptr;
  EXPECT_EQ(ImgDecOpen(manager, s, 0, &session), kSysOk);
  const uint32_t id = PixFmtCodeToId(0x15000454);
  ImgDecSetProp(session, kImgPropOutFormat, &id, 4);
  for (int32_t y = 0; session && y < 1536;) {
    uint8_t* planes[3] = {reinterpret_cast<uint8_t*>(&whole[size_t(y) * 2048])};
    const int32_t strides[3] = {4096};
    int32_t first = -1, count = 1536 - y;
    if (ImgDecDecodeFrame(session, planes, strides, &first, &count) != kSysOk || count <= 0) break;
    y += count;
  }
  ImgDecClose(session);
  SysFileClose(s);
  ImageFrame full{0x15000454, 2048, 1536, {4096, 0, 0}, {reinterpret_cast<uint8_t*>(whole.data())}};
  std::vector<uint16_t> out(size_t(width) * height, 0);
  ImageFrame dst{
      0x15000454, width, height, {width * 2, 0, 0}, {reinterpret_cast<uint8_t*>(out.data())}};
  const int32_t fh = width * 1536 / 2048;
  const int32_t rect[4] = {0, (height - fh) / 2, width, (height - fh) / 2 + fh};
  ImageBlitRect(manager, &full, &dst, nullptr, rect, 0, 0);
  return out;
}

}  // namespace amtest
