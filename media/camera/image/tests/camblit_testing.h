// Shared by the blit tests: images of the blit context's kinds with their
// planes, synthetic frames to fill them, and one blit run both natively
// and as generated words in the interpreter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "camimg/blitcontext.h"
#include "camimg/camblitgen.h"

namespace camimg_testing {

using camimg::BlitContext;
using camimg::BlitImageDesc;
using camimg::BlitParams;

// An image of a descriptor: three planes (or one) with a row pad, so that
// strides differ from the row bytes.
struct Image {
  BlitImageDesc desc{};
  std::vector<uint8_t> plane[3];
  int32_t stride[3] = {0, 0, 0};
  int32_t rows[3] = {0, 0, 0};

  uint8_t* ptr(int i) { return plane[i].empty() ? nullptr : plane[i].data(); }
  size_t bytes(int i) const { return plane[i].size(); }
};

// Plane geometry by given kind: 5 RGB565, 1 24-bit RGB, 256/32 32-bit RGB,
// 15 planar 4:2:0, 20 planar 4:2:2, 21 planar 4:4:4, 18 luma only, 7 and
// 528 packed 4:2:2, 576 and 579 packed 4:4:4.
inline Image make_image(uint32_t kind, uint32_t w, uint32_t h, uint32_t matrix = 0x10001) {
  Image im;
  im.desc.kind = kind, im.desc.width = w, im.desc.height = h;
  const int32_t pad = 8;
  auto one = [&](int32_t rowBytes) {
    im.stride[0] = rowBytes + pad, im.rows[0] = static_cast<int32_t>(h);
    im.plane[0].assign(static_cast<size_t>(im.stride[0]) * h, 0);
  };
  if (kind == 5 || kind == 6)
    one(static_cast<int32_t>(w) * 2);
  else if (kind == 7 || kind == 528) {  // packed 4:2:2 pairs
    im.desc.bitsOrMatrix = matrix;
    one(static_cast<int32_t>((w + 1) / 2) * 4);
  } else if (kind == 576 || kind == 579) {  // packed 4:4:4
    im.desc.bitsOrMatrix = matrix;
    one(static_cast<int32_t>(w) * 3);
  } else if (kind == 1)
    one(static_cast<int32_t>(w) * 3);
  else if (kind == 256) {
    im.desc.bitsOrMatrix = 32, im.desc.w4 = 0xFF0000, im.desc.w5 = 0xFF00, im.desc.w6 = 0xFF;
    one(static_cast<int32_t>(w) * 4);
  } else if (kind == 18) {
    im.desc.bitsOrMatrix = matrix;
    one(static_cast<int32_t>(w));
  } else {
    im.desc.bitsOrMatrix = matrix;
    const uint32_t hs = kind == 15 || kind == 20 ? 2 : 1, vs = kind == 15 ? 2 : 1;
    for (int i = 0; i < 3; ++i) {
      const uint32_t pw = i ? (w + hs - 1) / hs : w, ph = i ? (h + vs - 1) / vs : h;
      im.stride[i] = static_cast<int32_t>(pw) + pad, im.rows[i] = static_cast<int32_t>(ph);
      im.plane[i].assign(static_cast<size_t>(im.stride[i]) * ph, 0);
    }
  }
  return im;
}

enum class Pattern { kUniform, kGradient, kBars, kSquare };

// Fills every byte of every plane by its pattern (frame moves the square).
inline void fill(Image& im, Pattern p, int frame = 0, uint8_t level = 128) {
  for (int i = 0; i < 3; ++i) {
    if (im.plane[i].empty()) continue;
    for (int32_t y = 0; y < im.rows[i]; ++y)
      for (int32_t x = 0; x < im.stride[i]; ++x) {
        uint8_t v = level;
        switch (p) {
          case Pattern::kUniform: v = i ? 128 : level; break;
          case Pattern::kGradient: v = static_cast<uint8_t>(x * 7 + y * 3 + i * 50); break;
          case Pattern::kBars:
            v = static_cast<uint8_t>(((x / 5) % 4) * 60 + i * 17 + (y & 1) * 3);
            break;
          case Pattern::kSquare: {
            const int32_t sx = (frame * 3) % 20, sy = (frame * 2) % 14;
            const bool in = x >= sx && x < sx + 9 && y >= sy && y < sy + 7;
            v = static_cast<uint8_t>(in ? 230 - i * 40 : 20 + i * 30 + (x ^ y));
            break;
          }
        }
        im.plane[i][static_cast<size_t>(y) * im.stride[i] + x] = v;
      }
  }
}

inline void clear(Image& im, uint8_t v) {
  for (auto& p : im.plane) std::fill(p.begin(), p.end(), v);
}

inline int32_t run(BlitContext* c, Image& dst, Image& src, bool armexec,
                   const int32_t* rect = nullptr) {
  camimg::BlitContextSetRunArmexec(armexec ? 1 : 0);
  uint8_t* dp[3] = {dst.ptr(0), dst.ptr(1), dst.ptr(2)};
  uint8_t* sp[3] = {src.ptr(0), src.ptr(1), src.ptr(2)};
  const size_t db[3] = {dst.bytes(0), dst.bytes(1), dst.bytes(2)};
  const size_t sb[3] = {src.bytes(0), src.bytes(1), src.bytes(2)};
  const int32_t r = camimg::BlitContextRun(c, dp, rect, dst.stride, sp, src.stride, db, sb);
  camimg::BlitContextSetRunArmexec(0);
  return r;
}

}  // namespace camimg_testing
