/*
 * Gathers the values other code needs from a map configuration into one structure, and passes
 * group and feature type settings on to the objects that keep them. Name affixes are owned by
 * kxCGroupAffixes, while a group holds only a plain pointer, so dropping them and clearing that
 * pointer go together. Feature types go to an optional table as well as to the engine, and a table
 * must be prepared before types are registered in it.
 */
#include "kx/mapconfig/mapconfig_links.h"

#include <cstring>

kxMapConfigPlace_t kxMapConfigPlaceOf(const kxCMapConfig& config) {
  kxMapConfigPlace_t p;
  p.main = config.MainFile();
  p.poi = config.PoiFile();
  p.mapIndex = config.MapIndex();
  p.firstLayer = config.FirstLayer();
  p.layerCount = config.LayerCount();
  p.mainLayers = config.MainFileLayers();
  p.imageType = config.ImageType();
  p.baseMap = config.MapIndex() == 0;
  p.poiIndex = config.PoiIndex();
  p.layersFolder = config.LayersFolder();
  return p;
}

kxCNameAffixes* kxCGroupAffixes::Make() {
  m_affixes.push_back(std::make_unique<kxCNameAffixes>());
  return m_affixes.back().get();
}

void kxCGroupAffixes::Drop(kxCNameAffixes* affixes) {
  for (auto it = m_affixes.begin(); it != m_affixes.end(); ++it) {
    if (it->get() != affixes) continue;
    m_affixes.erase(it);
    return;
  }
}

void kxCMapConfigPlaceSetup::SetAffixes(kxGroupInfo_t& group, const char* text, const char* second,
                                        int32_t kind, bool fromFile, const char* cacheKey) {
  if (!group.affixes) group.affixes = m_owner->Make();
  // The same files sorted under another collation are another list.
  std::string key = cacheKey ? cacheKey : "";
  const bool useCache = fromFile && !key.empty();
  // Appended after the empty test, which it would otherwise defeat. Key "a" with sort order 2
  // becomes "a#2".
  key += "#" + std::to_string(group.sortOrder);
  if (group.affixes->SetList(kind, text, second, group.sortOrder, useCache, key.c_str())) return;
  // A failed list discards the group's whole affix object, including lists set earlier.
  m_owner->Drop(group.affixes);
  group.affixes = nullptr;
}

void kxCMapConfigPlaceSetup::SetApostropheAsSpace(kxGroupInfo_t& group, int32_t value) {
  if (group.affixes) group.affixes->SetApostrophe(value != 0);
}

bool kxCMapConfigPlaceSetup::PrepareFeatureTypes(uint16_t mapIndex, int32_t count) {
  // If the table can't be made, the engine isn't called.
  if (m_types &&
      (count < 0 || count > 0xFFFF || !m_types->NewTable(mapIndex, static_cast<uint16_t>(count))))
    return false;
  return m_engine->PrepareFeatureTypes(mapIndex, count);
}

bool kxCMapConfigPlaceSetup::ParseFeatureType(uint16_t mapIndex, int32_t n, const char* text) {
  bool ok = true;
  if (m_types)
    ok = n >= 0 && n <= 0xFFFF && text &&
         m_types->Register(mapIndex, text, static_cast<uint32_t>(std::strlen(text)),
                           static_cast<uint16_t>(n));
  // The engine parses the type even when registration failed; the result is true only if both
  // succeeded.
  return m_engine->ParseFeatureType(mapIndex, n, text) && ok;
}
