// Test pictures for the transition tests: owned RGB24, RGB565, grey and
// YUV 4:2:0 frames (YUV in the engine's P-pitch layout), simple drawings
// and a PNG writer for frame sequences.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "media/transition.h"
#include "testimages/writers.h"

namespace tt {

inline int32_t Up16(int32_t v) { return (v + 15) & ~15; }

struct Pic {
  std::vector<uint8_t> bytes;
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int32_t pitches[3] = {0, 0, 0};
  TransitionFrame frame{};

  Pic(int32_t w, int32_t h, uint32_t format) {
    frame = {planes, w, h, format, pitches};
    if (format == kTransYuv420 || format == kTransYuv420Alt) {
      const int32_t p = Up16(w), r = Up16(h);
      bytes.assign(static_cast<size_t>(p) * r * 3 / 2, 0);
      std::fill(bytes.begin() + static_cast<ptrdiff_t>(p) * r, bytes.end(), 128);
      planes[0] = bytes.data();
      planes[1] = planes[0] + static_cast<size_t>(p) * r;
      planes[2] = planes[1] + static_cast<size_t>(p) * r / 4;
      pitches[0] = p;
      pitches[1] = pitches[2] = p / 2;
    } else {
      const int32_t bpp = format == kTransRgb24 ? 3 : format == kTransRgb565 ? 2 : 1;
      pitches[0] = w * bpp;
      bytes.assign(static_cast<size_t>(pitches[0]) * h, 0);
      planes[0] = bytes.data();
    }
  }
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;

  int32_t w() const { return frame.width; }
  int32_t h() const { return frame.height; }
  uint8_t* at(int p, int32_t x, int32_t y) {
    return planes[p] + static_cast<size_t>(y) * pitches[p] + x;
  }
  uint8_t* rgb(int32_t x, int32_t y) {
    return planes[0] + static_cast<size_t>(y) * pitches[0] + 3 * x;
  }
  uint16_t px565(int32_t x, int32_t y) {
    const uint8_t* d = planes[0] + static_cast<size_t>(y) * pitches[0] + 2 * x;
    return ce::get_le16(d);
  }
  void fillRgb(uint8_t b, uint8_t g, uint8_t r) {
    for (int32_t y = 0; y < h(); ++y)
      for (int32_t x = 0; x < w(); ++x) {
        uint8_t* d = rgb(x, y);
        d[0] = b, d[1] = g, d[2] = r;
      }
  }
  void fillYuv(uint8_t y0, uint8_t u, uint8_t v) {
    for (int32_t y = 0; y < h(); ++y)
      for (int32_t x = 0; x < w(); ++x) *at(0, x, y) = y0;
    for (int32_t y = 0; y < (h() + 1) / 2; ++y)
      for (int32_t x = 0; x < (w() + 1) / 2; ++x) *at(1, x, y) = u, *at(2, x, y) = v;
  }
  void fillGrey(uint8_t v) { std::fill(bytes.begin(), bytes.end(), v); }
};

// A picture with structure: gradients and a checker, so misplacements show.
inline void DrawRgbPattern(Pic& p, int seed) {
  for (int32_t y = 0; y < p.h(); ++y)
    for (int32_t x = 0; x < p.w(); ++x) {
      uint8_t* d = p.rgb(x, y);
      const bool check = ((x / 8) + (y / 8) + seed) & 1;
      d[0] = static_cast<uint8_t>((x * 255) / (p.w() > 1 ? p.w() - 1 : 1));
      d[1] = static_cast<uint8_t>(check ? 200 : 40 + seed * 30);
      d[2] = static_cast<uint8_t>((y * 255) / (p.h() > 1 ? p.h() - 1 : 1));
    }
}
inline void DrawYuvPattern(Pic& p, int seed) {
  for (int32_t y = 0; y < p.h(); ++y)
    for (int32_t x = 0; x < p.w(); ++x) {
      const bool check = ((x / 8) + (y / 8) + seed) & 1;
      *p.at(0, x, y) = static_cast<uint8_t>(check ? 40 + x % 50 : 180 + y % 60);
    }
  for (int32_t y = 0; y < (p.h() + 1) / 2; ++y)
    for (int32_t x = 0; x < (p.w() + 1) / 2; ++x) {
      *p.at(1, x, y) = static_cast<uint8_t>(seed ? 60 + x % 80 : 200 - y % 70);
      *p.at(2, x, y) = static_cast<uint8_t>(seed ? 180 - y % 60 : 90 + x % 50);
    }
}

// Any test frame as 8-bit RGB rows (YUV through BT.601 full range, for
// looking at only).
inline std::vector<std::vector<uint8_t>> RgbRows(const TransitionFrame& f) {
  std::vector<std::vector<uint8_t>> rows;
  for (int32_t y = 0; y < f.height; ++y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < f.width; ++x) {
      int r = 0, g = 0, b = 0;
      if (f.format == kTransRgb24) {
        const uint8_t* s = f.planes[0] + static_cast<intptr_t>(y) * f.pitches[0] + 3 * x;
        b = s[0], g = s[1], r = s[2];
      } else if (f.format == kTransRgb565) {
        const uint8_t* s = f.planes[0] + static_cast<intptr_t>(y) * f.pitches[0] + 2 * x;
        const int v = ce::get_le16(s);
        r = (v >> 11) << 3, g = ((v >> 5) & 63) << 2, b = (v & 31) << 3;
      } else if (f.format == kTransGrey || f.format == kTransGreyAlt) {
        r = g = b = f.planes[0][static_cast<intptr_t>(y) * f.pitches[0] + x];
      } else {
        const int yy = f.planes[0][static_cast<intptr_t>(y) * f.pitches[0] + x];
        const int u = f.planes[1][static_cast<intptr_t>(y / 2) * f.pitches[1] + x / 2] - 128;
        const int v = f.planes[2][static_cast<intptr_t>(y / 2) * f.pitches[2] + x / 2] - 128;
        auto c = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
        r = c(yy + (1436 * v >> 10)), g = c(yy - ((352 * u + 731 * v) >> 10)),
        b = c(yy + (1815 * u >> 10));
      }
      row.push_back(static_cast<uint8_t>(r));
      row.push_back(static_cast<uint8_t>(g));
      row.push_back(static_cast<uint8_t>(b));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

inline std::filesystem::path PngDir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(TRANSITION_PNG_DIR) / name;
  std::filesystem::create_directories(dir);
  return dir;
}

inline bool WritePng(const std::filesystem::path& path, const TransitionFrame& f) {
  imgw::PngImage img;
  img.w = f.width;
  img.h = f.height;
  img.colourType = PNG_COLOR_TYPE_RGB;
  img.rows = RgbRows(f);
  const std::vector<uint8_t> png = imgw::Png(img);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return !png.empty() && out.good();
}

}  // namespace tt
