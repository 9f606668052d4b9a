#include "kx/catalog/catalog.h"

#include <cstdlib>
#include <cstring>

namespace {
kxCMapCatalog* g_current = nullptr;

// Skips blanks; the next token cut at blanks, or empty at the end.
std::string NextToken(const char*& p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  const char* start = p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
  return std::string(start, p);
}

bool ParseCount(const std::string& token, int64_t max, int64_t* out) {
  if (token.empty()) return false;
  char* end = nullptr;
  int64_t v = std::strtoll(token.c_str(), &end, 10);
  if (*end || v < 0 || v > max) return false;
  *out = v;
  return true;
}
}  // namespace

kxCSearchGroupList* kxCSearchGroupList::FromText(const char* text) {
  auto* list = new kxCSearchGroupList;
  list->text = text ? text : "";
  const char* p = list->text.c_str();
  while (*p) {
    char* end = nullptr;
    int64_t v = std::strtoll(p, &end, 10);
    if (end == p) {
      ++p;
      continue;
    }
    if (v >= 0 && v < kxNoIndex) list->groups.push_back(static_cast<uint16_t>(v));
    p = end;
  }
  return list;
}

kxCSearchGroupList* kxCSearchGroupList::FromGroups(const uint16_t* groups, uint16_t count) {
  auto* list = new kxCSearchGroupList;
  list->groups.assign(groups, groups + count);
  return list;
}

kxCRegion* kxCRegion::Create(double startScale, const double box[4], const double* points,
                             uint16_t count) {
  auto* region = new kxCRegion;
  region->startScale = startScale;
  std::memcpy(region->box, box, sizeof region->box);
  if (points) region->points.assign(points, points + 2 * size_t{count});
  return region;
}

kxMapInfo_t::kxMapInfo_t() = default;

kxMapInfo_t::~kxMapInfo_t() {
  delete searchGroups;
  delete region;
}

double kxMapInfo_t::CurrentMaxScale(int32_t detailLevel) const {
  if (detailLevel < 0) detailLevel = 0;
  if (detailLevel > 4) detailLevel = 4;
  return maxScales[detailLevel];
}

void kxMapInfo_t::SetDetailStart(const double scales[5]) {
  std::memcpy(detailStart, scales, sizeof detailStart);
}

void kxMapInfo_t::SetDefaultDetailStart(uint16_t) {
  double largest = 0.0;
  for (double s : maxScales) largest = s > largest ? s : largest;
  for (double& s : detailStart) s = largest;
}

void kxMapInfo_t::ChooseDefaultGroup(const kxGroupInfo_t* groups, uint16_t groupTotal) {
  if (selectedGroup != kxNoIndex || !groups) return;
  for (uint32_t g = firstGroup; g < uint32_t{firstGroup} + groupCount && g < groupTotal; ++g) {
    if (groups[g].present) {
      selectedGroup = static_cast<uint16_t>(g);
      return;
    }
  }
}

kxGroupInfo_t::~kxGroupInfo_t() = default;

void kxGroupInfo_t::SetName(const char* text) { name = text && *text ? text : "not_defined"; }

void kxGroupInfo_t::ClearLayers() {
  layers.clear();
  layerRefs.clear();
  codes.clear();
  codeMembers.clear();
}

bool kxGroupInfo_t::Parse(const char* text, uint8_t* marks, const kxLayerInfo_t* layerTable,
                          uint16_t layerCount, uint16_t groupNumber, uint16_t firstLayer, bool) {
  ClearLayers();
  number = groupNumber;
  if (!text) return false;
  const char* p = text;
  int64_t members = 0;
  if (!ParseCount(NextToken(p), kxMaxCatalogCount, &members)) return false;
  SetName(NextToken(p).c_str());
  for (int64_t m = 0; m < members; ++m) {
    int64_t layer = 0;
    if (!ParseCount(NextToken(p), int64_t{layerCount} - 1, &layer) || NextToken(p) != "(") {
      ClearLayers();
      return false;
    }
    for (std::string v = NextToken(p); v != ")"; v = NextToken(p)) {
      int64_t code = 0;
      if (!ParseCount(v, 0xFFFF, &code)) {
        ClearLayers();
        return false;
      }
      codes.push_back(static_cast<uint16_t>(code));
      codeMembers.push_back(static_cast<uint16_t>(m));
    }
    if (marks && marks[layer]) continue;
    if (marks) marks[layer] = 1;
    uint16_t global = static_cast<uint16_t>(firstLayer + layer);
    layers.push_back(global);
    layerRefs.push_back(layerTable ? layerTable[global].dbRef : int16_t{-1});
  }
  present = !layers.empty();
  return true;
}

kxCMapCatalog::kxCMapCatalog() = default;

kxCMapCatalog::~kxCMapCatalog() {
  if (g_current == this) g_current = nullptr;
  Clear();
}

void kxCMapCatalog::Clear() {
  m_maps.reset();
  m_layers.reset();
  m_groups.reset();
  m_mapCount = m_layerCount = m_groupCount = m_groupCapacity = 0;
}

bool kxCMapCatalog::SetMapCount(uint32_t n) {
  if (n > kxMaxCatalogCount) return false;
  m_maps.reset(n ? new kxMapInfo_t[n] : nullptr);
  m_mapCount = static_cast<uint16_t>(n);
  return true;
}

bool kxCMapCatalog::SetLayerCount(uint32_t n) {
  if (n > kxMaxCatalogCount) return false;
  m_layers.reset(n ? new kxLayerInfo_t[n] : nullptr);
  m_layerCount = static_cast<uint16_t>(n);
  return true;
}

bool kxCMapCatalog::SetGroupCount(uint32_t n) {
  if (n > kxMaxCatalogCount) return false;
  m_groups.reset(n ? new kxGroupInfo_t[n] : nullptr);
  m_groupCount = m_groupCapacity = static_cast<uint16_t>(n);
  return true;
}

bool kxCMapCatalog::UseGroups(uint32_t n) {
  if (n > m_groupCapacity) return false;
  m_groupCount = static_cast<uint16_t>(n);
  return true;
}

kxCMapCatalog* kxCMapCatalog::Current() { return g_current; }
void kxCMapCatalog::SetCurrent(kxCMapCatalog* catalog) { g_current = catalog; }
