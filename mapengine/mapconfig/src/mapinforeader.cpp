/*
 * Opens a set of map configurations as one set, numbers their layers in one run and carries out
 * the load steps map by map. The constructor fixes the map list and each map's first layer, and
 * the later methods work on that list. PrepareCatalog sizes the catalog, and several readers
 * refuse one that is too small. ReadGroups comes before ReadFeatureTypes, which resolves the types
 * of the groups in the catalog that ReadGroups remembered. The place search readers are made on
 * demand and share one feature type table, which the context also points to. Questions with a
 * single answer, such as the initial extent, go to map 0.
 */
#include <algorithm>
#include <cstring>

#include "ce/wstr.h"
#include "kx/mapconfig/mapconfig_links.h"
#include "kx/mapconfig/mapinfo.h"
#include "tokens.h"

// The first entry must open and have a main file, or the set stays empty. A later entry that fails
// to open is skipped and the maps after it move up: if entry 1 of three fails, entry 2 becomes map
// 1. A map number is therefore not an entry number.
kxCMapInfoReader::kxCMapInfoReader(const kxMapEntry_t* entries, uint16_t count,
                                   kxMapSetContext_t* context)
    : m_context(context) {
  // The context now points into this object, so it has to be set before the first Create call that
  // receives the context, and the destructor has to take it back.
  if (context) context->featureTypes = &m_featureTypes;
  // Cleared ahead of the early returns, so a set that does not open leaves no notices from an
  // earlier load.
  if (context && context->notices) *context->notices = kxNoticeList_t{};
  if (!entries || count == 0) return;
  kxCString name;
  entries[0].GetPath(name);
  m_name = name.c_str();
  name.ReleaseCrt();
  std::unique_ptr<kxCMapConfig> first(kxCMapConfig::Create(&entries[0], context));
  if (!first || !first->MainFile()) return;
  first->AppendNotices(context ? context->notices : nullptr);
  first->SetPlace(0, 0);
  // Read before the move below, which leaves `first` empty.
  uint32_t total = first->LayerCount();
  m_maps.push_back(std::move(first));
  for (uint16_t i = 1; i < count; ++i) {
    std::unique_ptr<kxCMapConfig> map(kxCMapConfig::Create(&entries[i], context));
    if (!map) continue;
    // One layer numbering for the set: a total beyond the 16-bit count
    // would wrap onto the first maps' layers.
    if (total + map->LayerCount() > kxMaxCatalogCount) {
      // The whole set is given up, not just the map that does not fit. m_overflow tells this empty
      // set from one whose first map did not open.
      m_maps.clear();
      m_overflow = true;
      total = 0;
      break;
    }
    // The place is the position in m_maps, not `i`, so skipped entries leave no gap. After maps of
    // 10 and 5 layers, the third map gets place 2 and first layer 15.
    map->SetPlace(static_cast<uint16_t>(m_maps.size()), static_cast<uint16_t>(total));
    total += map->LayerCount();
    // The list holds exactly one map only while the second is being added, so notices come from
    // the first two opened maps and not from later ones.
    if (m_maps.size() == 1) map->AppendNotices(context ? context->notices : nullptr);
    m_maps.push_back(std::move(map));
  }
  m_layerTotal = static_cast<uint16_t>(total);
}

kxCMapInfoReader::~kxCMapInfoReader() {
  // Another reader made with the same context may have put its own table there since, and that
  // pointer must stay.
  if (m_context && m_context->featureTypes == &m_featureTypes) m_context->featureTypes = nullptr;
}

// Makes the reader for one map on first use and hands out the same one afterwards. The pointer
// belongs to m_places, so callers must not delete it. Null means that the map number is out of
// range.
kxCPlaceSearchConfig* kxCMapInfoReader::PlaceSearch(uint16_t map) {
  if (map >= MapCount()) return nullptr;
  if (m_places.size() < MapCount()) m_places.resize(MapCount());
  PlaceReaders& p = m_places[map];
  if (!p.config) {
    // The setup comes first because the config is built from it, and it is stored beside the
    // config so that both last as long as this reader.
    p.setup = std::make_unique<kxCMapConfigPlaceSetup>(
        *m_maps[map], m_context ? m_context->groupAffixes : nullptr,
        m_context ? m_context->placeEngine : nullptr, &m_featureTypes);
    p.config = std::make_unique<kxCPlaceSearchConfig>(kxMapConfigPlaceOf(*m_maps[map]), *p.setup);
  }
  return p.config.get();
}

// Packs the groups of the maps one after another into the catalog's array. With 4 groups in map 0
// and 3 in map 1, map 1 starts at 4 and `total` ends as 7. On failure `total` keeps the count
// reached so far, including what the failing map reported.
bool kxCMapInfoReader::ReadGroups(kxCMapCatalog& catalog, uint16_t* total) {
  uint32_t next = 0;
  if (total) *total = 0;
  // Kept for ReadFeatureTypes, even when the check below fails, so the catalog has to live until
  // that call is done.
  m_catalog = &catalog;
  if (catalog.LayerCount() < m_layerTotal || catalog.GroupCapacity() == 0) return false;
  for (uint16_t i = 0; i < MapCount(); ++i) {
    uint16_t count = 0;
    // A start equal to the capacity is let through, since a map without groups can still follow
    // when the array is full.
    if (next > catalog.GroupCapacity()) return false;
    const bool ok =
        PlaceSearch(i)->ReadGroups(catalog.Layers(), catalog.Groups(), catalog.GroupCapacity(),
                                   static_cast<uint16_t>(next), &count);
    m_maps[i]->SetGroups(static_cast<uint16_t>(next), count);
    next += count;
    if (total) *total = static_cast<uint16_t>(next);
    if (!ok) return false;
  }
  return catalog.UseGroups(next);
}

bool kxCMapInfoReader::ReadFeatureTypes() {
  ConfigFile* main = GetFirstMainFile();
  if (!main) return false;
  int32_t share = main->GetInt("SEM_TYPES", "SHARE_BASEMAP_SEM_TYPES", 0);
  // A 0 in the first section counts as not set, so the second section is asked then as well.
  if (share == 0) share = main->GetInt("FEATURE_TYPES", "SHARE_BASEMAP_SEM_TYPES", 0);
  // With sharing on, only map 0 is read. Create still gets the full map count, and Finish is told
  // about the sharing.
  const uint16_t maps = share != 0 ? 1 : MapCount();
  if (!m_featureTypes.Create(MapCount())) return false;
  bool all = true;
  // The call stands before `&& all`, so the remaining maps are read even after one has failed. The
  // other loops written this way depend on the same order.
  for (uint16_t i = 0; i < maps; ++i) all = PlaceSearch(i)->ReadFeatureTypes() && all;
  m_featureTypes.Finish(share != 0);
  // Runs after Finish, when the tables are complete. Without an earlier ReadGroups there is no
  // catalog and the loop is skipped. A type missing from the table of the group's map resolves to
  // -1.
  for (uint16_t g = 0; m_catalog && g < m_catalog->GroupCount(); ++g) {
    kxGroupInfo_t& group = m_catalog->Groups()[g];
    const kxCFeatureTypeTable* table = m_featureTypes.Table(group.mapIndex);
    group.ResolveSemTypes([table](uint8_t kind, uint16_t value) -> int32_t {
      const kxFeatureTypeEntry* e = kxCFeatureTypes::Lookup(table, {kind, value});
      return e ? e->index : -1;
    });
  }
  return all;
}

bool kxCMapInfoReader::ReadFieldInterpreters(kxCFieldConverterTable* table) {
  for (uint16_t i = 0; i < MapCount(); ++i)
    if (!PlaceSearch(i)->ReadFieldInterpreters(table)) return false;
  return true;
}

bool kxCMapInfoReader::Read3DPackages(kx3DPackages_t* pairs) {
  if (!pairs) return false;
  for (auto& m : m_maps)
    if (kxRead3DPackages(kxMapConfigPlaceOf(*m), pairs) == 0) return false;
  return true;
}

bool kxCMapInfoReader::Read3DLevels(kxCMapScaleTableSet* tables) {
  if (!tables) return false;
  bool all = true;
  for (auto& m : m_maps) all = kxRead3DLevels(kxMapConfigPlaceOf(*m), tables) && all;
  // The result is also stored in the tables, for code that sees them without this return value.
  tables->complete = all;
  return all;
}

// Numbers the place databases without gaps and records which map has which. If maps 0 and 2 of
// three have one, dbIndex becomes 0, -1, 1 and `names` holds two paths with a semicolon between
// them.
bool kxCMapInfoReader::CreateExternalDatabases(kxCMapCatalog& catalog, kxExternalDbPlan_t* plan) {
  if (!plan) return false;
  *plan = kxExternalDbPlan_t{};
  plan->dbIndex.assign(MapCount(), -1);
  plan->poiIndex.assign(MapCount(), -1);
  plan->helpIndex.assign(MapCount(), -1);
  plan->tables.resize(MapCount());
  plan->simpleAddress.resize(MapCount());
  for (uint16_t i = 0; i < MapCount(); ++i) {
    std::string path;
    // The number is offered before it is known whether the map has a database. The count grows
    // only on success, so a map without one leaves the number to the next map.
    const int16_t n = static_cast<int16_t>(plan->count);
    if (!PlaceSearch(i)->ReadPlaceDatabase(catalog.Layers(), catalog.Groups(), n, &path,
                                           &plan->poiIndex[i], &plan->helpIndex[i],
                                           &plan->tables[i], &plan->simpleAddress[i]))
      continue;
    plan->dbIndex[i] = n;
    plan->names += path + ";";
    ++plan->count;
  }
  // Besides reporting that no database was found, this keeps pop_back below from running on an
  // empty string.
  if (plan->count == 0) return false;
  plan->names.pop_back();
  return true;
}

bool kxCMapInfoReader::ReadPhonemes() {
  for (uint16_t i = 0; i < MapCount(); ++i)
    if (!PlaceSearch(i)->ReadPhonemes()) return false;
  return true;
}

// `which` 0 gives the main file and any other value the POI file.
ConfigFile* kxCMapInfoReader::GetMainFile(uint16_t map, int32_t which) const {
  kxCMapConfig* m = Map(map);
  if (!m) return nullptr;
  return which == 0 ? m->MainFile() : m->PoiFile();
}

// 65535 stands for a map number out of range, here and in GetLayerCount.
uint16_t kxCMapInfoReader::GetFirstLayer(uint16_t map) const {
  kxCMapConfig* m = Map(map);
  return m ? m->FirstLayer() : 65535;
}

uint16_t kxCMapInfoReader::GetLayerCount(uint16_t map) const {
  kxCMapConfig* m = Map(map);
  return m ? m->LayerCount() : 65535;
}

bool kxCMapInfoReader::GetLayersFolder(uint16_t map, std::string& out) const {
  kxCMapConfig* m = Map(map);
  if (!m) return false;
  out = m->LayersFolder();
  return true;
}

std::string kxCMapInfoReader::GetFirstLayersFolder() const {
  std::string out;
  GetLayersFolder(0, out);
  return out;
}

// The four values are two pairs of minimum and maximum, not two corners. Merging 1, 5, 2, 6 with
// 0, 4, 3, 9 gives 0, 5, 2, 9. If a later map has no bounds, `out` already holds the merge of the
// maps before it.
bool kxCMapInfoReader::GetBounds(double out[4]) {
  for (uint16_t i = 0; i < MapCount(); ++i) {
    double r[4];
    if (!m_maps[i]->GetBoundRect(r)) return false;
    if (i == 0) {
      std::memcpy(out, r, sizeof r);
      continue;
    }
    out[0] = std::min(out[0], r[0]);
    out[1] = std::max(out[1], r[1]);
    out[2] = std::min(out[2], r[2]);
    out[3] = std::max(out[3], r[3]);
  }
  return MapCount() != 0;
}

bool kxCMapInfoReader::GetInfoBox(double out[4]) {
  ConfigFile* main = GetFirstMainFile();
  if (!main) return false;
  char value[512];
  main->GetString("MAP_INFO", "BND_BOX", "", value, sizeof value);
  // A missing key returns before `out` is touched. A value with too few numbers is accepted, and
  // the missing ones become 0.
  if (!value[0]) return false;
  kxCTokenizer t(value);
  for (int i = 0; i < 4; ++i) {
    const char* tok = kxNextTokenOrNull(t);
    out[i] = tok ? ce_atof(tok) : 0.0;
  }
  return true;
}

bool kxCMapInfoReader::GetInitialExtent(double out[4]) {
  if (!Map(0)) return false;
  m_maps[0]->GetInitialExtent(out);
  return true;
}

// Keeps the range that the maps have in common: the highest lower end and the lowest upper end.
// Ranges 1 to 8 and 3 to 10 give 3 to 8.
bool kxCMapInfoReader::GetNativeZoomRange(double out[2]) {
  for (uint16_t i = 0; i < MapCount(); ++i) {
    double r[2];
    m_maps[i]->GetNativeZoomRange(r);
    if (i == 0) {
      out[0] = r[0];
      out[1] = r[1];
      continue;
    }
    out[0] = std::max(out[0], r[0]);
    out[1] = std::min(out[1], r[1]);
  }
  return MapCount() != 0;
}

bool kxCMapInfoReader::PrepareCatalog(kxCMapCatalog& catalog) const {
  return catalog.SetMapCount(MapCount()) && catalog.SetLayerCount(m_layerTotal);
}

bool kxCMapInfoReader::ReadLayers(kxCMapCatalog& catalog, kxCEngineFile* files, uint16_t* drawOrder,
                                  int16_t* sizeQueues, uint8_t* visibility,
                                  kxCUnpackTableRegistry* registry) {
  if (catalog.LayerCount() < m_layerTotal) return false;
  kxLayerInfo_t* layers = catalog.Layers();
  const kxCUnpackTable* first = nullptr;
  for (uint16_t i = 0; i < MapCount(); ++i) {
    kxCMapConfig* m = m_maps[i].get();
    // Map 0 gets no decoder, and the later maps get that of map 0. It is fetched only after map 0
    // has applied its own tables, so map 0 must stay first.
    if (!m->ApplyUnpackTables(layers, i == 0 ? nullptr : first, registry)) return false;
    if (i == 0) first = m->Decoder();
    if (!m->ReadLayers(layers, files, drawOrder, sizeQueues, visibility)) return false;
  }
  // A second pass, so that the shared array already holds the layers of the whole set when the
  // marks are made.
  for (auto& m : m_maps) {
    m->MarkRedundantLabelLayers(layers);
    m->MarkAltRoutingLayers(layers);
  }
  return true;
}

bool kxCMapInfoReader::ReadMapNames(kxCMapCatalog& catalog) {
  if (catalog.MapCount() < MapCount()) return false;
  for (uint16_t i = 0; i < MapCount(); ++i)
    if (!m_maps[i]->ReadMapNames(catalog.GetMapInfo(i))) return false;
  return true;
}

bool kxCMapInfoReader::ReadMapInfo(kxCMapCatalog& catalog) {
  if (catalog.MapCount() < MapCount()) return false;
  for (uint16_t i = 0; i < MapCount(); ++i) {
    kxMapInfo_t* info = catalog.GetMapInfo(i);
    info->mapIndex = m_maps[i]->MapIndex();
    // Uses the catalog's group array, so ReadGroups belongs before this call. SetupStyles then
    // works on the info filled here.
    if (!m_maps[i]->ReadMapInfo(info, catalog.Groups())) return false;
    if (!m_maps[i]->SetupStyles(info)) return false;
  }
  return true;
}

bool kxCMapInfoReader::ReadLabelLevels(kxCMapCatalog& catalog, kxCMapScaleTables* tables) {
  bool all = true;
  for (auto& m : m_maps) all = m->ReadLabelLevels(catalog.Layers(), tables) && all;
  return all;
}

int32_t kxCMapInfoReader::ReadSymbolClasses(kxISymbolClassTarget* target, kxCMapCatalog& catalog) {
  for (uint16_t i = 0; i < MapCount() && i < catalog.MapCount(); ++i)
    m_maps[i]->ReadSymbolClasses(target, catalog.GetMapInfo(i));
  return MapCount();
}

bool kxCMapInfoReader::SortDrawGroups(kxCMapCatalog& catalog, uint16_t* drawOrder) {
  for (auto& m : m_maps)
    if (!m->SortDrawGroups(catalog.Layers(), drawOrder)) return false;
  return true;
}

bool kxCMapInfoReader::ReadZoomTables() {
  // Rows for the whole set exist before the first is loaded. A map without a usable table makes
  // the result false, but the others are still loaded.
  kxZoomTableAllocRows(MapCount());
  bool all = true;
  for (uint16_t i = 0; i < MapCount(); ++i) {
    char value[4096] = {};
    ConfigFile* main = m_maps[i]->MainFile();
    if (main) main->GetString("TRANSFORMCOORD", "ZOOM_TBL", "", value, sizeof value);
    kxCTokenizer t(value);
    if (!value[0] || !kxZoomTableLoadRow(i, t)) all = false;
  }
  return all;
}

// A map's range ends just before the next map's first layer, and the last one ends at the layer
// total. Maps of 10 and 5 layers give 0 to 9 and 10 to 14.
void kxCMapInfoReader::GetLayerRanges(std::vector<kxMapLayerRange_t>& out) const {
  out.clear();
  for (uint16_t i = 0; i < MapCount(); ++i) {
    kxMapLayerRange_t r;
    r.first = m_maps[i]->FirstLayer();
    uint32_t end = i + 1 < MapCount() ? m_maps[i + 1]->FirstLayer() : m_layerTotal;
    // For a map without layers `last` falls one below `first` and the count is 0. At layer 0
    // `last` wraps to 65535, and the 16-bit count still comes out as 0.
    r.last = static_cast<uint16_t>(end - 1);
    r.count = static_cast<uint16_t>(r.last - r.first + 1);
    out.push_back(r);
  }
}

bool kxCMapInfoReader::ReadDrawingTables(kxCLayerControlArray* control,
                                         kxCLayerOrderTable* inspection, kxCMapCatalog& catalog,
                                         const uint16_t* drawOrder) {
  for (uint16_t i = 0; i < MapCount() && i < catalog.MapCount(); ++i)
    m_maps[i]->ReadLayerControl(control, catalog.GetMapInfo(i));
  if (control && m_context && m_context->engineOption)
    kxDrawingGlobals().areaOption = static_cast<int16_t>(m_context->engineOption(2));
  if (inspection) {
    std::vector<uint16_t> first, other, seconds;
    // Runs from the last map to the first, so layers of later maps come earlier in the lists. The
    // counter is signed because the loop ends at -1.
    for (int32_t i = MapCount() - 1; i >= 0; --i) {
      std::vector<uint16_t> second, list;
      m_maps[i]->GetInspectionLists(catalog.Layers(), second, list, drawOrder);
      for (uint16_t l : list) {
        uint8_t cls = catalog.Layers()[l].layerClass;
        (cls == 16 || cls == 11 ? first : other).push_back(l);
      }
      seconds.insert(seconds.end(), second.begin(), second.end());
    }
    // The final order is classes 16 and 11, then the other layers, then the second lists. If map 1
    // lists 7 (class 16) and 8 (class 5), and map 0 lists 1 (class 16), the result is 7, 1, 8.
    first.insert(first.end(), other.begin(), other.end());
    first.insert(first.end(), seconds.begin(), seconds.end());
    // A merged list longer than the layers is left out; the load goes on.
    if (first.size() <= m_layerTotal)
      kxLayerOrderSet(inspection, first.data(), static_cast<int32_t>(first.size()));
  }
  for (auto& m : m_maps) m->ReadForbiddenSemTypes(m_context ? m_context->forbiddenTypes : nullptr);
  return true;
}

bool kxCMapInfoReader::ReadSearchExtras(kxCMapCatalog& catalog) {
  for (uint16_t i = 0; i < MapCount() && i < catalog.MapCount(); ++i)
    m_maps[i]->ReadSearchExtras(catalog.GetMapInfo(i));
  return true;
}

kxCViewTransform* kxCMapInfoReader::CreateTransform() {
  return Map(0) ? m_maps[0]->CreateTransform() : nullptr;
}

bool kxCMapInfoReader::GetMetersPerDegree(double* out) {
  if (!Map(0)) return false;
  m_maps[0]->GetMetersPerDegree(out);
  return true;
}

bool kxCMapInfoReader::ReadCosLatCorrection(double* a, double* b, double def) {
  if (!Map(0)) return false;
  m_maps[0]->ReadCosLatCorrection(a, b, def);
  return true;
}

int32_t kxCMapInfoReader::ReadDynamicLabelStart(kxCDrawThresholds* setup) {
  return Map(0) ? m_maps[0]->ReadDynamicLabelStart(setup) : 0;
}

int32_t kxCMapInfoReader::ReadDetailStart(kxCMapCatalog& catalog) {
  if (!Map(0)) return 0;
  std::vector<kxMapInfo_t*> infos;
  for (uint16_t i = 0; i < catalog.MapCount(); ++i) infos.push_back(catalog.GetMapInfo(i));
  // The configuration of map 0 gives the answer, but it receives the infos of the whole catalog.
  return m_maps[0]->ReadDetailStart(infos.data(), static_cast<uint16_t>(infos.size()));
}

// The settings are optional: without a main file or a number range the result is still true, and
// the abbreviations stay as they were.
bool kxCMapInfoReader::ReadCityGroups(kxCMapCatalog& catalog) {
  ConfigFile* main = GetFirstMainFile();
  if (!main) return true;
  catalog.cityGroup = main->GetInt("GROUPS", "CITY_GROUP", 0);
  char numbers[256];
  main->GetString("GROUPS", "ABB_NUM", "", numbers, sizeof numbers);
  if (!numbers[0]) return true;
  kxCTokenizer t(numbers);
  int32_t a = kxTokenInt(kxNextTokenOrNull(t));
  int32_t b = kxTokenInt(kxNextTokenOrNull(t));
  // Written first-last by some tools and last-first by others: the range is
  // the same either way.
  int32_t first = std::min(a, b), last = std::max(a, b);
  // The vector starts zero-filled and GetString is told one byte less than its size, so the last
  // byte stays zero.
  std::vector<char> list(kxCMapConfig::kTextBytes);
  main->GetString("GROUPS", "ABB_LIST", "", list.data(), kxCMapConfig::kTextBytes - 1);
  catalog.abbreviations.reset(kxAbbreviationListCreate(list.data(), first, last));
  return true;
}
