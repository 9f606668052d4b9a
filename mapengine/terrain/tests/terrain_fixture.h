// Elevation block files and terrain configurations written for the tests:
// tiles encoded by the tile writer, header and tile index from the format
// table, on a device root of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ce/bytes.h"
#include "kx/terrain/terrainsets.h"
#include "kx/terrain/tilecodec.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace terraintest {

constexpr double kCell = 1.0 / 1024;  // 128 cells = 1/8 degree: tiles align

struct BlockSpec {
  double lon = 10.0, lat = 45.0, cell = kCell;
  uint16_t across = 2, down = 2, version = 4, tileW = 128, tileH = 128;
  int16_t lowest = 0, highest = 1000, multiplier = 1;
  uint32_t largestStream = 40000;
  // Sample at a cell of the block (x east, y north from the south-west).
  std::function<int32_t(int32_t, int32_t)> height = [](int32_t x, int32_t y) {
    return 100 + 2 * x + 3 * y;
  };
  std::set<std::pair<int32_t, int32_t>> empty;  // tiles without data (column, row)
  int32_t cutIndex = 0;                         // bytes cut from the end of the file
};

inline kxtest::Bytes BuildBlock(const BlockSpec& s) {
  kxTileDecodeSetup(kxTileEdge, kxTileEdge);
  kxtest::Bytes f(kxTerrainBlockHeaderBytes, 0);
  ce::put_le16(&f[0x00], s.version);
  ce::put_le16(&f[0x02], kxTerrainBlockHeaderBytes);
  ce::put_le32(&f[0x04], static_cast<uint32_t>(s.across) * s.tileW);
  ce::put_le32(&f[0x08], static_cast<uint32_t>(s.down) * s.tileH);
  ce::put_le16(&f[0x0C], s.tileW);
  ce::put_le16(&f[0x0E], s.tileH);
  ce::put_le16(&f[0x10], s.across);
  ce::put_le16(&f[0x12], s.down);
  ce::put_le_f64(&f[0x14], s.lon);
  ce::put_le_f64(&f[0x1C], s.lat);
  ce::put_le_f64(&f[0x24], s.cell);
  ce::put_le_f64(&f[0x2C], s.cell);
  ce::put_le16(&f[0x34], static_cast<uint16_t>(s.lowest));
  ce::put_le16(&f[0x36], static_cast<uint16_t>(s.highest));
  ce::put_le16(&f[0x38], static_cast<uint16_t>(s.multiplier));
  ce::put_le32(&f[0x3A], s.largestStream);
  const size_t indexAt = f.size();
  f.resize(indexAt + 8u * s.across * s.down, 0);
  std::vector<int16_t> tile(kxTileEdge * kxTileEdge);
  for (int32_t r = 0; r < s.down; ++r)
    for (int32_t c = 0; c < s.across; ++c) {
      uint8_t* e = &f[indexAt + 8u * (r * s.across + c)];
      if (s.empty.count({c, r})) continue;
      for (int32_t y = 0; y < kxTileEdge; ++y)
        for (int32_t x = 0; x < kxTileEdge; ++x)
          tile[x + kxTileEdge * y] =
              static_cast<int16_t>(s.height(c * kxTileEdge + x, r * kxTileEdge + y));
      std::vector<uint8_t> stream, packed;
      kxTileEncode(tile.data(), stream);
      kxTilePack(stream.data(), static_cast<uint32_t>(stream.size()), packed);
      e = &f[indexAt + 8u * (r * s.across + c)];
      ce::put_le32(e, static_cast<uint32_t>(f.size()));
      ce::put_le16(e + 4, static_cast<uint16_t>(stream.size()));
      ce::put_le16(e + 6, static_cast<uint16_t>(packed.size()));
      f.insert(f.end(), packed.begin(), packed.end());
    }
  f.resize(f.size() - s.cutIndex);
  return f;
}

class TerrainFilesTest : public kxtest::EngineFilesTest {
 protected:
  void SetUp() override {
    kxtest::EngineFilesTest::SetUp();
    ws.folder = "\\Terrain\\";
    ws.sources.push_back({1, ""});
  }
  void TearDown() override {
    kxTerrainSetsFree(sets);
    kxtest::EngineFilesTest::TearDown();
  }
  void Config(const std::vector<kxtest::IniSection>& sections) {
    root.Write("\\Terrain\\topo3d.ini", kxtest::BuildIni(sections));
  }
  void Block(const std::string& name, const BlockSpec& spec) {
    root.Write("\\Terrain\\" + name, BuildBlock(spec));
  }
  // One set of the given blocks (named a.blx, b.blx ...) over scales 0-1e9.
  bool LoadOneSet(const std::vector<BlockSpec>& blocks,
                  std::vector<std::pair<std::string, std::string>> extra = {}) {
    std::vector<std::pair<std::string, std::string>> keys = {
        {"total_blx_scale", std::to_string(blocks.size()) + " 2"},
        {"scales", "1000 100000"},
        {"scale_range", "0 1000000000"},
        {"params", "20 50 1 100 300 2"},
        {"memory", "4 4 4 64"}};
    for (size_t i = 0; i < blocks.size(); ++i) {
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".blx";
      Block(name, blocks[i]);
      keys.push_back({std::string(1, static_cast<char>('0' + i)), name});
    }
    for (auto& k : extra) {
      auto same =
          std::find_if(keys.begin(), keys.end(), [&](auto& e) { return e.first == k.first; });
      if (same != keys.end())
        same->second = k.second;
      else
        keys.push_back(k);
    }
    Config({{"BLX0", keys}});
    return kxTerrainLoadConfig(ws, nullptr, sets);
  }

  kxtest::DeviceRoot root;
  kxTerrainWorkspace_t ws;
  kxCTerrainSets sets;
};

}  // namespace terraintest
