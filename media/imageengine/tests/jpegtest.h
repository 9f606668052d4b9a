// Pieces of the JPEG tests: pictures written by libjpeg with chosen
// coding, native planes decoded through the session, djpeg's output read
// back, and PSNR.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "codectest.h"
#include "testimages/writers.h"
#include "turbo_oracle.h"

namespace jpegtest {

using codectest::Bytes;
using codectest::MemStream;

// Smooth colour with some texture, R G B (or grey) samples.
inline Bytes Pixels(int w, int h, int components, uint32_t seed = 7) {
  Bytes p(static_cast<size_t>(w) * h * components);
  uint32_t r = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) {
        r = r * 1103515245u + 12345u;
        const int base = c == 0 ? x * 2 + y : c == 1 ? 255 - y * 2 + x / 3 : 90 + (x ^ y) % 64;
        const int v = base % 256 + static_cast<int>((r >> 28) & 7) - 4;
        p[(static_cast<size_t>(y) * w + x) * components + c] = static_cast<uint8_t>(v < 0     ? 0
                                                                                    : v > 255 ? 255
                                                                                              : v);
      }
  return p;
}

inline Bytes File(const imgw::JpegImage& s) {
  return imgw::JpegFile(s, Pixels(s.w, s.h, s.components));
}

// Native planes of a whole decode at the decoder's current region and scale.
struct Planes {
  int32_t status = -1;
  uint32_t format = 0;
  int32_t width = 0, height = 0;  // decoded region
  int32_t sizes[3] = {}, strides[3] = {};
  Bytes plane[3];
};

inline Planes DecodePlanes(ImgDecSession* s) {
  Planes p;
  ImgDecGetProp(s, kImgPropNativeFormat, &p.format, 4);
  int32_t region[4] = {};
  ImgDecGetProp(s, kImgPropRegion, region, 16);
  p.width = region[2] - region[0], p.height = region[3] - region[1];
  ImgDecGetProp(s, kImgPropPlaneSizes, p.sizes, 12);
  ImgDecGetProp(s, kImgPropPlaneStrides, p.strides, 12);
  uint8_t* ptr[3] = {};
  for (int i = 0; i < 3; ++i) {
    p.plane[i].assign(static_cast<size_t>(std::max(p.sizes[i], 1)), 0);
    ptr[i] = p.plane[i].data();
  }
  int32_t first = 0, count = p.height;
  p.status = ImgDecDecodeFrame(s, ptr, p.strides, &first, &count);
  return p;
}

// Runs djpeg with `options` over the bytes: the PNM's samples, or empty.
inline Bytes Djpeg(const Bytes& file, const std::string& options, int* w, int* h, int* channels,
                   const std::string& name) {
  const std::string path = TempPath(name + ".jpg");
  WriteFile(path, file);
  std::string out;
  if (RunTool("djpeg " + options + " -pnm " + path + " > " + path + ".pnm", &out) != 0) return {};
  const Bytes pnm = ReadFile(path + ".pnm");
  // P5 or P6, width, height, 255, one whitespace byte.
  if (pnm.size() < 2 || pnm[0] != 'P') return {};
  *channels = pnm[1] == '6' ? 3 : 1;
  size_t at = 2;
  int fields[3] = {};
  for (int f = 0; f < 3; ++f) {
    while (at < pnm.size() && std::isspace(pnm[at])) ++at;
    while (at < pnm.size() && std::isdigit(pnm[at])) fields[f] = fields[f] * 10 + (pnm[at++] - '0');
  }
  ++at;
  *w = fields[0], *h = fields[1];
  return Bytes(pnm.begin() + static_cast<ptrdiff_t>(at), pnm.end());
}

// PSNR of two sample grids (stride apart each), over w x h samples.
inline double Psnr(const uint8_t* a, int strideA, const uint8_t* b, int strideB, int w, int h) {
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = double(a[y * strideA + x]) - b[y * strideB + x];
      sum += d * d;
    }
  if (sum == 0) return 99.0;
  return 10 * std::log10(255.0 * 255.0 * w * h / sum);
}

}  // namespace jpegtest
