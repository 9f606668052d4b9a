/*
 * Reads, for the layers of a map, the 3D model and texture packages and the scale tables for
 * models, three resolutions and material. Both readers build keys from the layer's number within
 * the map, look them up in one section of the main configuration, and store the result at
 * firstLayer plus that number. Level values are zoom levels turned into scales through the map's
 * zoom row, so that row has to be loaded before kxRead3DLevels runs, or the default zoom table is
 * used.
 */
#include "kx/mapconfig/buildings3d.h"

#include <cstdio>
#include <string>

#include "kx/configfile.h"
#include "tokens.h"

namespace {

constexpr const char* kSection = "3DBUILD_INFO";
constexpr int32_t kLevels = 5;
constexpr uint32_t kValueBytes = 256;

// Key format, default and table (0 the model table, 1-4 the group's).
const struct {
  const char* key;
  const char* def;
} kLevelKeys[kLevels] = {{"%d_MODEL", "0 4 0 4 0 4 0 4 0 4"},
                         {"%d_HIGH_RES", "0 1 0 1 0 1 0 1 0 1"},
                         {"%d_MED_RES", "2 2 2 2 2 2 2 2 2 2"},
                         {"%d_LOW_RES", "3 3 3 3 3 3 3 3 3 3"},
                         {"%d_MATERIAL", "4 4 4 4 4 4 4 4 4 4"}};

std::string Key(const char* format, int32_t n) {
  char key[64];
  std::snprintf(key, sizeof key, format, n);
  return key;
}

// Five pairs of zoom levels as scales of the map; missing numbers read 0.
bool BuildTable(kxCScaleLevelTable* table, const char* value, uint16_t row) {
  std::string text(value);
  kxCTokenizer t(text.data());
  kxScaleRange_t ranges[kLevels];
  for (auto& r : ranges) {
    const int32_t low = kxTokenInt(kxNextTokenOrNull(t));
    const int32_t high = kxTokenInt(kxNextTokenOrNull(t));
    kxZoomLevelScale(&r.low, row, low);
    kxZoomLevelScale(&r.high, row, high);
    // Level 1 only means "inside the range"; which detail is meant follows from the table being
    // filled. The rebuild makes one row per pair, so "0 4 0 4 ..." gives five rows, each from the
    // scale of level 0 to that of level 4.
    r.level = 1;
  }
  return kxScaleLevelTableBuild(table, ranges, kLevels, true) == 1;
}

}  // namespace

int32_t kxRead3DPackages(const kxMapConfigPlace_t& map, kx3DPackages_t* pairs) {
  if (!map.main || !pairs) return 1;
  const bool buildings = map.imageType == kxImageType3DBuildings;
  // Without a key, a layer of a 3D buildings image gets model package 0 and texture package 1, and
  // a layer of another image type gets 255 for both.
  const int32_t modelDefault = buildings ? 0 : 255;
  const int32_t textureDefault = buildings ? 1 : 255;
  for (uint16_t i = 0; i < map.mainLayers; ++i) {
    kx3DPackages_t& p = pairs[map.firstLayer + i];
    p.model = static_cast<uint8_t>(
        map.main->GetInt(kSection, Key("%d_MODEL_PACKAGE", i).c_str(), modelDefault));
    p.texture = static_cast<uint8_t>(
        map.main->GetInt(kSection, Key("%d_TEXTURE_PACKAGE", i).c_str(), textureDefault));
  }
  return 1;
}

bool kxRead3DLevels(const kxMapConfigPlace_t& map, kxCMapScaleTableSet* tables) {
  if (map.layerCount == 0 || !tables) return false;
  // Other image types count as success and leave the tables untouched.
  if (map.imageType != kxImageType3DBuildings) return true;
  if (!map.main || map.firstLayer + map.layerCount > tables->MapCount()) return false;
  // A table in use snaps on its map's zoom row.
  for (uint16_t i = 0; i < map.layerCount; ++i) {
    const int32_t g = map.firstLayer + i;
    // The reset covers all layers of the map, while the loop below reads only those within
    // mainLayers; the rest keep fresh tables.
    tables->Single(g) = kxCScaleLevelTable(true, static_cast<int16_t>(map.mapIndex));
    for (int32_t k = 0; k < 4; ++k)
      tables->Group(g)[k] = kxCScaleLevelTable(true, static_cast<int16_t>(map.mapIndex));
  }
  char value[kValueBytes];
  for (uint16_t i = 0; i < map.mainLayers && i < map.layerCount; ++i) {
    const int32_t g = map.firstLayer + i;
    for (int32_t k = 0; k < kLevels; ++k) {
      map.main->GetString(kSection, Key(kLevelKeys[k].key, i).c_str(), kLevelKeys[k].def, value,
                          sizeof value);
      // With firstLayer 10, "2_LOW_RES" (k = 3) fills Group(12)[2]. A table that cannot be built
      // ends the reading, with the earlier ones already replaced.
      kxCScaleLevelTable* table = k == 0 ? &tables->Single(g) : &tables->Group(g)[k - 1];
      if (!BuildTable(table, value, map.mapIndex)) return false;
    }
  }
  return true;
}
