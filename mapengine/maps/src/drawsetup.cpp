// Drawing set-up of the layers (see drawsetup.h).
#include "kx/maps/drawsetup.h"

#include <algorithm>

#include "kx/catalog/catalog.h"
#include "kx/heap.h"
#include "kx/layers/layertable.h"
#include "kx/mapconfig/scales.h"
#include "kx/maps/layerareas.h"
#include "kx/maps/regionlist.h"
#include "kx/view/view_transform.h"

namespace {
enum : uint8_t { kKindPoints = 11, kKindStaticLabels = 15, kKindPoi = 16 };
}

uint8_t kxScaleClass(const kxCScaleLevelTable* table, double scale, uint16_t row) {
  if (!table || table->RowCount() == 0) return 1;
  if (row >= table->RowCount()) row = static_cast<uint16_t>(table->RowCount() - 1);
  if (table->Row(row).empty()) return 1;
  return kxScaleLevelTableLookup(table, scale, row);
}

// ---- category filter ----

void kxCCategoryFilter::Build(const kxICategorySource* databases) {
  if (!m_shared) {
    m_rows->clear();
    const int32_t n = databases ? databases->DatabaseCount() : 0;
    for (int32_t db = 0; db < n; ++db) {
      kxCategoryRow row;
      const int32_t categories = databases->CategoryCount(db);
      for (int32_t c = 1; c <= categories; ++c) {
        kxCategoryFlags flags;
        flags.subcategories.assign(
            static_cast<size_t>(std::max(0, databases->SubcategoryCount(db, c))), 1);
        row.categories.push_back(std::move(flags));
      }
      m_rows->push_back(std::move(row));
    }
  }
  m_built = true;
}

int32_t kxCCategoryFilter::GetCategory(int32_t row, int32_t c) const {
  if (row < 0 || row >= static_cast<int32_t>(m_rows->size())) return 0;
  const auto& cats = (*m_rows)[row].categories;
  return c >= 0 && c < static_cast<int32_t>(cats.size()) ? cats[c].shown : 0;
}

void kxCCategoryFilter::SetCategory(int32_t row, int32_t c, int32_t shown) {
  if (row < 0 || row >= static_cast<int32_t>(m_rows->size())) return;
  auto& cats = (*m_rows)[row].categories;
  if (c < 0 || c >= static_cast<int32_t>(cats.size())) return;
  const uint8_t v = shown ? 1 : 0;
  if (cats[c].shown == v) return;
  cats[c].shown = v;
  if (m_owner) m_owner->MarkChanged(true);
}

int32_t kxCCategoryFilter::GetSubcategory(int32_t row, int32_t c, int32_t sub) const {
  if (!GetCategory(row, c) && (row < 0 || row >= static_cast<int32_t>(m_rows->size()) || c < 0 ||
                               c >= static_cast<int32_t>((*m_rows)[row].categories.size())))
    return 0;
  const auto& subs = (*m_rows)[row].categories[c].subcategories;
  return sub >= 0 && sub < static_cast<int32_t>(subs.size()) ? subs[sub] : 0;
}

void kxCCategoryFilter::SetSubcategory(int32_t row, int32_t c, int32_t sub, int32_t shown) {
  if (row < 0 || row >= static_cast<int32_t>(m_rows->size())) return;
  auto& cats = (*m_rows)[row].categories;
  if (c < 0 || c >= static_cast<int32_t>(cats.size())) return;
  auto& subs = cats[c].subcategories;
  if (sub < 0 || sub >= static_cast<int32_t>(subs.size())) return;
  const uint8_t v = shown ? 1 : 0;
  if (subs[sub] == v) return;
  subs[sub] = v;
  if (m_owner) m_owner->MarkChanged(true);
}

bool kxCCategoryFilter::Test(int32_t row, int32_t category, int32_t subcategory) const {
  if (row < 0 || row >= static_cast<int32_t>(m_rows->size())) return false;
  const auto& cats = (*m_rows)[row].categories;
  if (category < 1 || category > static_cast<int32_t>(cats.size())) return false;
  const auto& c = cats[category - 1];
  if (subcategory < 1 || subcategory > static_cast<int32_t>(c.subcategories.size())) return false;
  return c.shown && c.subcategories[subcategory - 1];
}

kxCCategoryFilter* kxCCategoryFilter::Clone(kxCDrawSetup* owner, bool deep) const {
  if (!m_built || !owner) return nullptr;
  auto* f = new kxCCategoryFilter(owner);
  f->m_built = true;
  f->m_deep = deep;
  f->m_shared = !deep;
  f->m_rows = deep ? std::make_shared<std::vector<kxCategoryRow>>(*m_rows) : m_rows;
  return f;
}

bool kxCCategoryFilter::IsValid() const { return m_built && m_owner && m_owner->IsUsable(); }

// ---- drawing set-up ----

kxCDrawSetup::kxCDrawSetup(const kxLayerInfo_t* layers, uint16_t layerCount)
    : m_switches(layerCount, 0),
      m_visible(layerCount, 0),
      m_labels(layerCount, 0),
      m_overrides(layerCount, kNormal),
      m_layerCount(layerCount),
      m_layers(layers) {
  m_regions = kxCRegionList::Create(0);
  m_categories = new kxCCategoryFilter(this);
  m_order = new kxCLayerOrderTable();
  m_ordered.reserve(layerCount);
  InitThresholds();
}

kxCDrawSetup::~kxCDrawSetup() {
  kxCRegionList::Destroy(m_regions);
  delete m_categories;
  if (!m_clone) delete m_order;
}

kxCDrawSetup* kxCDrawSetup::Clone(const uint8_t* defaultSwitches) const {
  if (!m_valid) return nullptr;
  auto* c = new kxCDrawSetup(m_layers, m_layerCount);
  delete c->m_order;
  c->m_order = m_order;
  c->m_clone = true;
  c->m_valid = true;
  kxCRegionList::Destroy(c->m_regions);
  c->m_regions = kxCRegionList::Clone(m_regions);
  delete c->m_categories;
  c->m_categories = m_categories->Clone(c, false);
  c->m_scales = m_scales;
  c->m_view = m_view;
  c->m_table = m_table;
  c->m_maps = m_maps;
  c->m_mapCount = m_mapCount;
  c->m_labelCheck = m_labelCheck;
  for (uint16_t i = 0; i < m_layerCount; ++i)
    c->m_switches[i] = c->m_visible[i] = defaultSwitches ? defaultSwitches[i] : 1;
  std::copy(std::begin(thresholds), std::end(thresholds), c->thresholds);
  c->m_changed = 1;
  c->m_level = 2;
  return c;
}

void kxCDrawSetup::Attach(kxCViewTransform* view, kxCLayerTable* table, const kxLayerInfo_t* layers,
                          kxMapInfo_t* maps, uint16_t mapCount) {
  m_view = view;
  m_table = table;
  if (layers) m_layers = layers;
  m_maps = maps;
  m_mapCount = mapCount;
}

void kxCDrawSetup::SetRegions(kxCRegionList* regions) {
  kxCRegionList::Destroy(m_regions);
  m_regions = regions;
}

void kxCDrawSetup::SetDrawOrder(kxCLayerOrderTable* order) {
  if (!m_clone) delete m_order;
  m_order = order;
}

bool kxCDrawSetup::IsUsable() const {
  return m_valid && m_view && m_table && m_layers && m_maps && m_mapCount != 0;
}

void kxCDrawSetup::SetSwitches(const uint8_t* switches) {
  if (!m_valid || !switches) return;
  std::copy(switches, switches + m_layerCount, m_switches.begin());
  std::copy(switches, switches + m_layerCount, m_visible.begin());
  std::fill(m_labels.begin(), m_labels.end(), 0);
  ResetOverrides();
}

void kxCDrawSetup::SetOverride(uint16_t layer, uint8_t value) {
  if (layer < m_layerCount) m_overrides[layer] = value;
}

void kxCDrawSetup::ResetOverrides() { std::fill(m_overrides.begin(), m_overrides.end(), kNormal); }

int32_t kxCDrawSetup::DetailLevel() const {
  uint8_t level = 0;
  kxGetEngineOption(0, &level);
  return level;
}

double kxCDrawSetup::CurrentThreshold() const { return thresholds[std::min(DetailLevel(), 4)]; }

double kxCDrawSetup::CurrentScale() const {
  const double s = m_view ? m_view->groundScale : 0.0;
  return s < 0 ? 0 : s;
}

void kxCDrawSetup::MarkChanged(bool on) {
  m_changed = on ? 1 : 0;
  m_level = on ? 2 : 0;
}

bool kxCDrawSetup::NeedsRefresh() const {
  return IsUsable() && (m_level == 2 || (m_changed == 1 && m_pastThreshold));
}

uint8_t kxCDrawSetup::LayerKind(uint16_t layer) const {
  return m_layers && layer < m_layerCount ? m_layers[layer].layerClass : 0;
}

uint16_t kxCDrawSetup::MapOfLayer(uint16_t layer) const {
  return m_layers && layer < m_layerCount ? m_layers[layer].mapIndex : kxNoIndex;
}

void kxCDrawSetup::Update(const kxIntRect_t& screen) {
  if (!IsUsable()) return;
  bool full = false;
  if (m_level == 2) {
    SelectRegion(screen);
    full = true;
  } else if (m_level == 1 && SelectRegion(screen)) {
    m_changed = 1;
    m_level = 2;
    full = true;
  }
  if (full) {
    ComputeLabelVisibility();
    ComputeVisibility();
    ComputeOrder();
    Update3D(screen);
  }
  ResetOverrides();
  m_changed = 0;
  m_level = 0;
}

bool kxCDrawSetup::SelectRegion(const kxIntRect_t& screen) {
  if (!m_regions || m_regions->Empty() || !m_view) return false;
  const kxMapBox b = m_view->ScreenRectToMapBox(screen.xmin, screen.ymin, screen.xmax, screen.ymax);
  const kxDblBox_t box{std::min(b.x1, b.x2), std::max(b.x1, b.x2), std::min(b.y1, b.y2),
                       std::max(b.y1, b.y2)};
  bool found = false, changed = false;
  double reference = 0;
  const double scale = CurrentScale();
  const bool ok = m_regions->Select(box, scale, &found, &changed, &reference, &m_region);
  if (ok && changed && m_listener && reference > 0) m_listener->RegionScale(scale / reference);
  if (m_listener) m_listener->RegionSelected(m_region);
  return ok && found;
}

void kxCDrawSetup::ComputeVisibility() {
  const double scale = CurrentScale();
  const int32_t level = DetailLevel();
  for (uint16_t p = 0; p < m_layerCount; ++p) {
    const kxCScaleLevelTable* t = m_scales && p < m_scales->MapCount()
                                      ? const_cast<kxCMapScaleTables*>(m_scales)->First(p)
                                      : nullptr;
    uint8_t v = kxScaleClass(t, scale, static_cast<uint16_t>(level)) ? 1 : 0;
    const uint16_t m = MapOfLayer(p);
    if (v && m != 0 && m < m_mapCount && m_maps[m].drawingClass == 2) {
      const double max = m_maps[m].CurrentMaxScale(level);
      if (max > 0 && max < scale) v = 0;
    }
    v = v && m_overrides[p] != kForceHidden;
    if (m_overrides[p] == kForceVisible) v = 1;
    m_visible[p] = v;
  }
  HideDetailLayers();
  if (m_regions && !m_regions->Empty()) m_regions->ApplyVisibility(m_visible.data(), m_layerCount);
}

void kxCDrawSetup::HideDetailLayers() {
  if (!m_pastThreshold) return;
  for (uint16_t p = 0; p < m_layerCount; ++p)
    if (LayerKind(p) == kKindStaticLabels) m_visible[p] = 0;
}

void kxCDrawSetup::ComputeLabelVisibility() {
  m_pastThreshold = false;
  const double scale = CurrentScale();
  if (!m_labelCheck || scale > CurrentThreshold()) return;
  m_pastThreshold = true;
  const int32_t level = DetailLevel();
  for (uint16_t p = 0; p < m_layerCount; ++p) {
    const kxCScaleLevelTable* t = m_scales && p < m_scales->MapCount()
                                      ? const_cast<kxCMapScaleTables*>(m_scales)->Second(p)
                                      : nullptr;
    m_labels[p] = kxScaleClass(t, scale, static_cast<uint16_t>(level)) ? 1 : 0;
  }
}

void kxCDrawSetup::ComputeOrder() {
  m_ordered.clear();
  if (!m_order) return;
  m_order->SetLayers(m_layerCount, m_switches.data(), m_visible.data());
  const int32_t entry = kxLayerOrderFind(m_order, CurrentScale());
  uint16_t* list = nullptr;
  int32_t count = 0;
  if (entry < 0 || !kxLayerOrderList(m_order, entry, &list, &count)) return;
  m_ordered.assign(list, list + count);
  kxMemFree(list);
}

const uint16_t* kxCDrawSetup::Order(uint16_t* count) const {
  if (count) *count = static_cast<uint16_t>(m_ordered.size());
  return m_ordered.data();
}

int32_t kxCDrawSetup::Terrain(const kxIntRect_t& screen) const {
  if (!IsUsable() || !m_terrain || !m_terrainRequested) return 0;
  return m_terrain->TestRegion(screen, CurrentScale());
}

void kxCDrawSetup::Update3D(const kxIntRect_t& screen) { m_terrainActive = Terrain(screen); }

bool kxCDrawSetup::Has3DChanged(const kxIntRect_t& screen) const {
  return Terrain(screen) != m_terrainActive;
}

void kxCDrawSetup::Set3DRequested(bool on, const kxIntRect_t& screen) {
  m_terrainRequested = on ? 1 : 0;
  const int32_t before = m_terrainActive;
  Update3D(screen);
  if (before != m_terrainActive) MarkChanged(true);
}

void kxCDrawSetup::HideBaseMapRanges() {
  if (!IsUsable()) return;
  bool any = false;
  for (int stage : {0, 2}) {
    const kxDrawGroup_t& g = m_maps[0].stages[stage];
    if (g.start < 0) continue;
    for (uint32_t s = static_cast<uint32_t>(g.start); s < static_cast<uint32_t>(g.start) + g.count;
         ++s) {
      const uint16_t layer =
          m_table && m_table->drawOrder && s < m_table->count ? m_table->drawOrder[s] : s;
      if (layer >= m_layerCount) continue;
      any |= m_visible[layer] != 0;
      m_visible[layer] = 0;
    }
  }
  if (any) ComputeOrder();
}

void kxCDrawSetup::ComputeMapMaxScales() {
  if (!m_maps || !m_scales) return;
  for (uint16_t m = 1; m < m_mapCount; ++m) {
    kxMapInfo_t& map = m_maps[m];
    for (uint16_t j = 0; j < 5; ++j) {
      double best = 0;
      for (uint32_t p = map.firstLayer; p < uint32_t{map.firstLayer} + map.layerCount; ++p) {
        if (p >= m_layerCount || p >= static_cast<uint32_t>(m_scales->MapCount())) break;
        const uint8_t kind = LayerKind(static_cast<uint16_t>(p));
        if ((m_layers[p].flags & 1) || kind == kKindPoints || kind == kKindPoi) continue;
        double end = 0;
        kxScaleLevelTableFirstEnd(const_cast<kxCMapScaleTables*>(m_scales)->First(p), &end, j, 255);
        best = std::max(best, end);
      }
      if (best != 0) map.maxScales[j] = best;
    }
  }
}

void kxCDrawSetup::RaiseThresholds() {
  if (!m_maps || !m_scales || m_mapCount == 0) return;
  double start = 0;
  kxZoomLastScale(&start, 0);
  double v[5];
  std::fill(v, v + 5, start);
  const kxMapInfo_t& base = m_maps[0];
  for (uint32_t p = base.firstLayer; p < uint32_t{base.firstLayer} + base.layerCount; ++p) {
    if (p >= m_layerCount || p >= static_cast<uint32_t>(m_scales->MapCount())) break;
    if (LayerKind(static_cast<uint16_t>(p)) != kKindStaticLabels) continue;
    const kxCScaleLevelTable* t = const_cast<kxCMapScaleTables*>(m_scales)->First(p);
    for (uint16_t j = 0; j < 5; ++j) {
      double s = 0, e = 0;
      kxScaleLevelTableFirstStart(t, &s, j, 255);
      kxScaleLevelTableFirstEnd(t, &e, j, 255);
      if (e != 0 && s < v[j]) v[j] = s;
    }
  }
  for (int j = 0; j < 5; ++j)
    if (v[j] != start && thresholds[j] < v[j]) thresholds[j] = v[j];
}

int32_t kxCDrawSetup::IsObjectVisible(uint16_t layer, int32_t category, int32_t sub) const {
  if (LayerKind(layer) != kKindPoi) return 1;
  if (!m_categories) return 0;
  return m_categories->Test(m_layers[layer].dbIndex, category, sub) ? 1 : 0;
}
