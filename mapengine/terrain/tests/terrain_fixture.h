// Elevation block files (from the block writer) and terrain configurations
// written for the tests on a device root of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ce/bytes.h"
#include "kx/terrain/blockwriter.h"
#include "kx/terrain/terrainsets.h"
#include "kx/terrain/tilecodec.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace terraintest {

constexpr double kCell = 1.0 / 1024;  // 128 cells = 1/8 degree: tiles align

// A block as the writer makes it, with the end of the file cut off when asked.
struct BlockDesc : kxTerrainBlockDesc_t {
  int32_t cutIndex = 0;
};

inline kxtest::Bytes BuildBlock(const BlockDesc& s) {
  kxtest::Bytes f = kxTerrainBuildBlock(s);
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
  void Block(const std::string& name, const BlockDesc& desc) {
    root.Write("\\Terrain\\" + name, BuildBlock(desc));
  }
  // One set of the given blocks (named a.blx, b.blx ...) over scales 0-1e9.
  bool LoadOneSet(const std::vector<BlockDesc>& blocks,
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
