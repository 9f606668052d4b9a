// Writing side of elevation block files (tools, tests and benchmarks): the
// 102-byte header, the tile index and the packed tiles, from a height
// function over the block's cells.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

struct kxTerrainBlockDesc_t {
  double lon = 10.0, lat = 45.0;  // south-west corner
  double cell = 1.0 / 1024;       // cell width and height, degrees
  uint16_t across = 2, down = 2, version = 4, tileW = 128, tileH = 128;
  int16_t lowest = 0, highest = 1000, multiplier = 1;
  uint32_t largestStream = 40000;
  // Sample at a cell of the block (x east, y north from the south-west).
  std::function<int32_t(int32_t, int32_t)> height = [](int32_t x, int32_t y) {
    return 100 + 2 * x + 3 * y;
  };
  std::set<std::pair<int32_t, int32_t>> empty;  // tiles without data (column, row)
};

// Tiles are 128 x 128 samples whatever tileW and tileH say.
std::vector<uint8_t> kxTerrainBuildBlock(const kxTerrainBlockDesc_t& desc);
