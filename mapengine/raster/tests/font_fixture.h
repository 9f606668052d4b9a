// A tiny bitmap font writer for the tests: glyphs drawn as text pictures (one
// hex digit per pixel, '.' for 0) packed into a strip of kind 1, 2 or 5.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kx/raster/canvas.h"

namespace kx_raster_test {

struct TestFont {
  // kind 1 (values 0/1), 2 (0..3) or 5 (0..15); glyphs keyed by code, all
  // pictures the same height; codes first..last, missing ones 0 wide.
  TestFont(uint8_t kind, uint16_t first, uint16_t last,
           const std::map<int, std::vector<std::string>>& glyphs) {
    const int height = static_cast<int>(glyphs.begin()->second.size());
    offsets.push_back(0);
    int columns = 0;
    for (int c = first; c <= last; ++c) {
      auto it = glyphs.find(c);
      columns += it != glyphs.end() ? static_cast<int>(it->second[0].size()) : 0;
      offsets.push_back(static_cast<uint16_t>(columns));
    }
    const int perByte = kind == 1 ? 8 : (kind == 2 ? 4 : 2);
    const int bpr = (columns + perByte - 1) / perByte + 1;
    strip.assign(static_cast<size_t>(bpr) * height, 0);
    for (int c = first; c <= last; ++c) {
      auto it = glyphs.find(c);
      if (it == glyphs.end()) continue;
      const int u0 = offsets[c - first];
      for (int r = 0; r < height; ++r) {
        const std::string& row = it->second[r];
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
          const int v = row[i] == '.' ? 0 : std::stoi(std::string(1, row[i]), nullptr, 16);
          const int u = u0 + i;
          uint8_t& byte = strip[static_cast<size_t>(r) * bpr + u / perByte];
          if (kind == 1)
            byte |= static_cast<uint8_t>(v << (7 - u % 8));
          else if (kind == 2)
            byte |= static_cast<uint8_t>(v << (6 - 2 * (u % 4)));
          else
            byte |= static_cast<uint8_t>(u % 2 == 0 ? v << 4 : v);
        }
      }
    }
    font = {kind,
            static_cast<uint8_t>(height),
            static_cast<uint8_t>(height),
            static_cast<uint16_t>(bpr),
            first,
            last,
            offsets.data(),
            strip.data()};
  }
  std::vector<uint16_t> offsets;
  std::vector<uint8_t> strip;
  kxFont_t font{};
};

}  // namespace kx_raster_test
