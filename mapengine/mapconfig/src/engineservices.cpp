#include "kx/mapconfig/engineservices.h"

#include <cstring>

#include "kx/configfile.h"

void kxStyleTable::Prepare(kxMapInfo_t* record, int32_t format) {
  info = record;
  layerFormat = format;
  m_complete = false;
}

void kxStyleTable::ReadColours(ConfigFile* file, uint16_t mapIndex) {
  colourMap = file ? mapIndex : -1;
  colourSource = file ? file->GetName() : "";
}

int32_t kxStyleTable::CodesUsingSymbol(uint8_t layerClass, uint16_t symbol, int32_t* codes,
                                       int32_t max) const {
  auto it = m_codes.find({layerClass, symbol});
  if (it == m_codes.end()) return 0;
  int32_t n = 0;
  for (int32_t c : it->second) {
    if (n >= max) break;
    codes[n++] = c;
  }
  return n;
}

void kxStyleTable::SetSymbolCodes(uint8_t layerClass, uint16_t symbol, std::vector<int32_t> codes) {
  m_codes[{layerClass, symbol}] = std::move(codes);
}

void kxCDrawThresholds::SetThresholds(const double scales[5]) {
  std::memcpy(thresholds, scales, sizeof thresholds);
  defaults = false;
  ++calls;
}

void kxForbiddenTypes::Set(uint16_t map, int32_t kind, int32_t type) {
  entries.push_back({map, kind, type});
  if (kind < 11 || kind > 13 || type < 0 || type >= 128 || map >= MapCount()) return;
  m_flags[(map * 3u + static_cast<uint32_t>(kind - 11)) * 128u + static_cast<uint32_t>(type)] = 1;
}

bool kxForbiddenTypes::IsAllowed(uint16_t map, int32_t kind, int32_t type) const {
  if (kind < 11 || kind > 13 || type < 0 || type >= 128 || map >= MapCount()) return true;
  return !m_flags[(map * 3u + static_cast<uint32_t>(kind - 11)) * 128u +
                  static_cast<uint32_t>(type)];
}

void kxCDrawThresholds::InitThresholds() {
  for (double& t : thresholds) t = kDefaultThreshold;
  defaults = true;
  ++calls;
}

bool kxCLayerControlList::Add(const char* entry, bool, uint16_t) {
  if (!entry || !*entry || entries.size() >= capacity) return false;
  entries.emplace_back(entry);
  return true;
}

kxCLayerControlArray::~kxCLayerControlArray() {
  for (kxCLayerControlList* l : lists) delete l;
}

void kxCLayerControlArray::Append(kxCLayerControlList* list, uint16_t mapIndex) {
  lists.push_back(list);
  maps.push_back(mapIndex);
}

kxDrawingGlobals_t& kxDrawingGlobals() {
  static kxDrawingGlobals_t globals;
  return globals;
}
