// libFuzzer target: a map's 4-bit icon file and its POI file's custom icon
// lines from bytes. Every icon the file's count names (and some past it) is
// read; the POI file's associations, symbol associations and external icon
// file (which may name the POI file itself) are read for a group of known
// categories. Input: a 32-bit little-endian length, the icon file, then the
// POI file's text.
#include <cstdint>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/configfile.h"
#include "kx/mapconfig/custom_icons.h"
#include "kx/mapconfig/icons.h"
#include "kxtest/enginestart.h"
#include "kxtest/mapfiles.h"
#include "trek_fuzz_files.h"
#include "trek_fuzz_seeds.h"

namespace {

class Categories : public kxIPoiCategories {
 public:
  void EnsureInitialised() override {}
  int32_t CategoryCount() const override { return static_cast<int32_t>(subs.size()); }
  int32_t SubCategoryCount(int32_t category) const override { return subs[category]; }
  std::vector<int32_t> subs = {2, 0, 5, 1};
};

class Services : public kxICustomIconServices {
 public:
  kxIPoiCategories* FindRecordSet(uint16_t group) override {
    return group == 4 ? &categories : nullptr;
  }
  std::vector<std::pair<int32_t, int32_t>> SymbolPairs(const char* name) override {
    if (std::string(name) == "FUEL") return {{1, 2}, {3, 255}, {9, 9}};
    return {};
  }
  int32_t RegisterExternalDbs(uint16_t, ConfigFile*) override { return 5; }
  Categories categories;
};

// One 4 x 2 icon of 4 bits per pixel: 32 bytes, count, index, record, planes.
kxtest::Bytes IconFile() {
  kxtest::Bytes b(32, 0);
  kxtest::PutLE32(b, 1);
  kxtest::PutLE32(b, 0);
  kxtest::PutLE32(b, 40);
  kxtest::PutLE32(b, 0x11111111u);
  kxtest::PutLE16(b, 2);
  kxtest::PutLE16(b, 3);
  kxtest::PutLE32(b, 40 + 26);
  kxtest::PutLE32(b, 40 + 26 + 4);
  kxtest::PutLE32(b, 7);
  kxtest::PutLE16(b, 4);
  kxtest::PutLE16(b, 2);
  b.push_back(9);
  b.push_back(4);
  b.insert(b.end(), 4, 0x5A);
  b.insert(b.end(), 4, 0xA5);
  return b;
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  const kxtest::Bytes icons = IconFile();
  const std::string poi =
      kxtest::BuildIni({{"CUSTOM_ICONS",
                         {{"EXT_INIFILE", "ext.ini"},
                          {"ASSOC", "7  3 255 2:17  3 4 1:9  0 1 5:5  5 255 1:1  1 2 0:3"},
                          {"SYM_ASSOC", "2 FUEL 1:5 NOTHING 1:6"}}},
                        {"MULTIMEDIA_DATA", {{"0", "media.mmd"}}}});
  std::vector<uint8_t> input;
  ce::append_le32(input, static_cast<uint32_t>(icons.size()));
  input.insert(input.end(), icons.begin(), icons.end());
  input.insert(input.end(), poi.begin(), poi.end());
  seeds.add(input);
}

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = [] {
    const std::string r = trek_fuzz::DeviceRoot("Maps");
    kxtest::StartEngineFiles(1 << 20);
    return r;
  }();
  trek_fuzz::TwoParts parts;
  if (!trek_fuzz::SplitTwoParts(data, size, 1u << 16, &parts)) return 0;
  if (!trek_fuzz::WriteInput(root + "/Maps/icons.ICS", parts.first, parts.firstSize) ||
      !trek_fuzz::WriteInput(root + "/Maps/poi.ini", parts.second, parts.secondSize) ||
      !trek_fuzz::WriteInput(root + "/Maps/ext.ini", parts.second, parts.secondSize))
    return 0;
  const uint32_t count = parts.firstSize >= 36 ? ce::get_le32(parts.first + 32) : 0;
  for (uint32_t icon = 0; icon < 16; ++icon) {
    kxIconRecord_t record;
    kxReadIcon(&record, icon, "\\Maps\\icons.ICS", 1);
  }
  for (uint32_t icon : {count - 1, count, count + 1, 0xFFFFu, 0xFFFFFFFFu}) {
    kxIconRecord_t record;
    kxReadIcon(&record, icon, "\\Maps\\icons.ICS", 0);
  }
  ConfigFile file;
  if (file.Open("\\Maps\\poi.ini")) {
    Services services;
    for (uint16_t group : {4, 3}) {
      kxCCustomIcons icons;
      kxReadCustomIcons(&icons, &file, &services, group);
    }
  }
  return 0;
}
