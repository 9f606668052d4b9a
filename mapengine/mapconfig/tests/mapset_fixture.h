// A map set written into one map image on a per-test device root: each
// configuration file as CRLF ini text or in the scrambled form, and a small
// ".lay"/".clt" pair per layer, so that the configuration readers find and
// register every file through the engine's file hooks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/mapinfo.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace mapset {

constexpr const char* kImage = "\\Maps\\Set.imi";

typedef std::vector<kxtest::IniSection> Sections;

class MapSetTest : public kxtest::EngineFilesTest {
 protected:
  // A configuration file "name.ini" (stored as "name.dat" when scrambled).
  void Config(const std::string& name, const Sections& sections) { configs[name] = sections; }
  // Both data files of a layer.
  void LayerFiles(const std::string& base) {
    for (const auto& m : members)
      if (m.name == base + ".lay") return;
    members.push_back({base + ".lay", kxtest::Bytes(16, 0x4C)});
    members.push_back({base + ".clt", kxtest::Bytes(8, 0x43)});
  }
  void Member(const std::string& name, const kxtest::Bytes& data) {
    members.push_back({name, data});
  }
  // Writes and mounts the image.
  void WriteImage() {
    std::vector<kxtest::ImageMember> all = members;
    for (const auto& [name, sections] : configs) {
      if (!scrambled) {
        std::string text = kxtest::BuildIni(sections);
        all.push_back({name + ".ini", kxtest::Bytes(text.begin(), text.end())});
        continue;
      }
      std::vector<kxConfigSection> s;
      for (const auto& sec : sections) s.push_back({sec.name, sec.keys});
      std::vector<uint8_t> out;
      ASSERT_TRUE(kxBuildScrambledConfig(s, out)) << name;
      all.push_back({name + ".dat", out});
    }
    root.Write(kImage, kxtest::BuildMapImage(all));
    ASSERT_GE(ImageMount::Mount(kImage), 0);
  }
  kxMapEntry_t& Entry(const std::string& file, const std::string& folder = "") {
    EXPECT_LT(entryCount, kMaxEntries);
    kxMapEntry_t& e = entries[entryCount++ % kMaxEntries];
    e.Set(file.c_str(), folder.c_str(), kImage);
    return e;
  }

  bool scrambled = false;
  std::map<std::string, Sections> configs;
  std::vector<kxtest::ImageMember> members;
  static constexpr uint16_t kMaxEntries = 32;
  kxMapEntry_t entries[kMaxEntries];
  uint16_t entryCount = 0;
  kxMapSetContext_t context;
  kxtest::DeviceRoot root;
};

// Per-layer tables the map loading hands to ReadLayers.
struct LayerTables {
  explicit LayerTables(uint16_t n) : files(3 * size_t{n}), drawOrder(n), sizeQueues(n), marks(n) {}
  std::vector<kxCEngineFile> files;
  std::vector<uint16_t> drawOrder;
  std::vector<int16_t> sizeQueues;
  std::vector<uint8_t> marks;
};

}  // namespace mapset
