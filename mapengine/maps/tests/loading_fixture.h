// A generated map set for the loading tests: maps written into one map
// image on a per-test device root, each with its ini configuration and a
// ".lay" file per layer that starts with a layer header (and its ".clt"
// companion), and a map set created over the platform services.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/maps/mapset.h"
#include "kx/platformsvc.h"
#include "kxtest/mapfiles.h"

namespace ld {

using kxtest::Bytes;
constexpr const char* kImage = "\\Maps\\Gen.imi";

// Short-form layer header: id, bounds, scales 1.0, the record type.
inline Bytes LayerHeader(int16_t id, uint8_t recordType, const float bounds[4]) {
  Bytes h(88, 0);
  std::memcpy(h.data(), "MHGO", 4);
  ce::put_le32(&h[4], 1);
  ce::put_le16(&h[8], static_cast<uint16_t>(id));
  for (int i = 0; i < 4; ++i) ce::put_le32(&h[10 + 4 * i], std::bit_cast<uint32_t>(bounds[i]));
  ce::put_le32(&h[28], 1);
  ce::put_le64(&h[32], std::bit_cast<uint64_t>(1.0));
  ce::put_le64(&h[40], std::bit_cast<uint64_t>(1.0));
  h[72] = recordType;
  ce::put_le32(&h[82], 0xFFFFFFFFu);
  return h;
}

typedef std::vector<std::pair<std::string, std::string>> Keys;

struct MapDesc {
  MapDesc(std::string n, int l, std::array<float, 4> b = {0, 10, 0, 10}, bool rect = true,
          Keys keys = {})
      : name(std::move(n)), layers(l), boundRect(rect), layerKeys(std::move(keys)) {
    std::copy(b.begin(), b.end(), bounds);
  }
  std::string name;  // "base" -> base.ini, layers base0.lay ...
  int layers;
  float bounds[4];                       // x min, x max, y min, y max of its layers
  bool boundRect;                        // the configuration gives its bounds
  Keys layerKeys;                        // more LAYERS keys
  bool mapInfo = true;                   // [MAP_INFO] BND_BOX is written
  std::vector<kxtest::IniSection> more;  // further sections
};

class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableFreeStandalone();
    kxEngineLockTableClear();
    heap.regionStart = region.data();
    heap.regionEnd = region.data() + region.size();
    kxMemConfigure(&heap, 0xFFFFFFFFu);
    set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
    ASSERT_NE(set, nullptr);
  }
  void TearDown() override {
    kxCMapSet::Delete(set);
    ImageMount::Shutdown();
    kxCPathTable::Clear();
    kxCPlatformServices::Release();
    kxMemResetHooks();
  }
  // Writes and mounts the image of the maps; `bad` names layer files whose
  // header is replaced by the given bytes, `extra` adds members.
  void Write(const std::vector<MapDesc>& maps, const std::map<std::string, Bytes>& bad = {},
             std::vector<kxtest::ImageMember> extra = {}) {
    std::vector<kxtest::ImageMember> members = std::move(extra);
    for (const MapDesc& m : maps) {
      kxtest::IniSection layers{"LAYERS", {{"NUMBER", std::to_string(m.layers)}}};
      for (int i = 0; i < m.layers; ++i) {
        const std::string base = m.name + std::to_string(i);
        layers.keys.push_back({std::to_string(i), "n" + std::to_string(i) + " " + base});
        auto it = bad.find(base);
        Bytes lay =
            it != bad.end() ? it->second : LayerHeader(static_cast<int16_t>(100 + i), 13, m.bounds);
        if (!lay.empty()) members.push_back({base + ".lay", lay});  // empty: no file
        members.push_back({base + ".clt", Bytes(8, 0)});
      }
      for (const auto& k : m.layerKeys) layers.keys.push_back(k);
      std::vector<kxtest::IniSection> sections{layers};
      char rect[96];
      std::snprintf(rect, sizeof rect, "%g %g %g %g", m.bounds[0], m.bounds[1], m.bounds[2],
                    m.bounds[3]);
      if (m.boundRect) sections.push_back({"LIMITRECTANGLE", {{"BOUNDRECT", rect}}});
      if (m.mapInfo) sections.push_back({"MAP_INFO", {{"BND_BOX", rect}}});
      for (const kxtest::IniSection& more : m.more) sections.push_back(more);
      const std::string text = kxtest::BuildIni(sections);
      members.push_back({m.name + ".ini", Bytes(text.begin(), text.end())});
    }
    root.Write(kImage, kxtest::BuildMapImage(members));
    ASSERT_GE(ImageMount::Mount(kImage), 0);
    count = 0;
    for (const MapDesc& m : maps) entries[count++].Set((m.name + ".ini").c_str(), "", kImage);
  }
  int32_t Load() { return set->Load(entries, count); }
  // Base map of 10 layers, added maps of 4 and 6.
  void ThreeMaps() {
    Write({{"base", 10, {0, 10, 0, 10}}, {"add", 4, {-5, 5, 2, 20}}, {"more", 6, {1, 2, 3, 4}}});
  }

  std::vector<uint8_t> region = std::vector<uint8_t>(8 << 20);
  kxHeapConfig_t heap{};
  kxtest::DeviceRoot root;
  kxCMapSet* set = nullptr;
  kxMapEntry_t entries[8];
  uint16_t count = 0;
};

}  // namespace ld
