// A photo as a camera writes it: a scene of soft shapes under fine texture
// and sensor noise, encoded by libjpeg with its standard tables (4:2:0,
// quality 85; baseline or progressive). About 300 KB at 1600 x 1200, where
// a smooth synthetic picture compresses to a sixth of that and leaves the
// entropy decoder little to do.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "testimages/writers.h"

namespace camphoto {

struct Noise {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Roughly normal, sigma about 1 (sum of four uniforms).
  float Gauss() {
    float a = 0;
    for (int i = 0; i < 4; ++i) a += static_cast<float>(Next() & 0xFFFF) / 65535.0f;
    return (a - 2.0f) * 1.732f;
  }
};

inline uint8_t Clamp(float v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f); }

// Interleaved R, G, B.
inline std::vector<uint8_t> Scene(int w, int h, uint32_t seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  Noise n{seed | 1};
  const float sx = 1600.0f / w, sy = 1200.0f / h;  // the same scene at any size
  for (int y = 0; y < h; ++y) {
    const float fy = y * sy;
    for (int x = 0; x < w; ++x) {
      const float fx = x * sx;
      // Sky above a ridge, grass and foliage below it.
      const float ridge = 520 + 80 * std::sin(fx * 0.004f) + 30 * std::sin(fx * 0.017f);
      float r, g, b;
      if (fy < ridge) {
        r = 110 + fy * 0.12f, g = 150 + fy * 0.1f, b = 220 - fy * 0.05f;
        const float cloud =
            std::sin(fx * 0.011f + fy * 0.007f) * std::sin(fy * 0.023f - fx * 0.003f);
        if (cloud > 0.4f)
          r += 90 * (cloud - 0.4f), g += 80 * (cloud - 0.4f), b += 30 * (cloud - 0.4f);
      } else {
        // Leaves and blades: texture at several fine scales.
        const float t =
            std::sin(fx * 0.9f + std::sin(fy * 0.31f) * 3) * std::sin(fy * 0.7f + fx * 0.05f);
        const float u = std::sin(fx * 0.21f - fy * 0.13f) * std::sin(fy * 0.37f);
        const float depth = (fy - ridge) / (1200 - ridge + 1);
        r = 60 + 32 * u + 22 * t + 40 * depth;
        g = 95 + 36 * u + 26 * t + 30 * depth;
        b = 40 + 20 * u + 15 * t;
      }
      const float grain = 1.3f * n.Gauss();  // luma noise
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = Clamp(r + grain + 0.5f * n.Gauss());
      p[1] = Clamp(g + grain + 0.5f * n.Gauss());
      p[2] = Clamp(b + grain + 0.5f * n.Gauss());
    }
  }
  return rgb;
}

inline std::vector<uint8_t> Photo(int w, int h, bool progressive, uint32_t seed = 7) {
  return imgw::Jpeg(w, h, 3, Scene(w, h, seed), 85, progressive);
}

}  // namespace camphoto
