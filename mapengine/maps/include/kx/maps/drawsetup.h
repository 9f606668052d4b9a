// The drawing set-up of a layer registry: which layers are drawn for the
// current view (their scale intervals at the current detail level, the
// user's switches, one-update overrides, detail maps limited to their
// largest scale, static label layers hidden once dynamic labels take over,
// regions), whether their labels are drawn, in which order, and which
// point-of-interest categories are shown. The loading chain creates it,
// the configuration reader fills it and marks it valid, the map view
// context updates it for each new view rectangle and the drawing reads it.
// Arrays have one entry per layer position of the registry's layer table.
// Used on the thread that drives the map view; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kx/geometry/geometry.h"
#include "kx/mapconfig/engineservices.h"

class kxCViewTransform;
class kxCRegionList;
class kxCLayerOrderTable;
class kxCMapScaleTables;
class kxCScaleLevelTable;
struct kxCLayerTable;
struct kxLayerInfo_t;
struct kxMapInfo_t;
class kxCDrawSetup;

// What the category filter needs of the place databases: per database its
// categories and each category's subcategory count (categories numbered
// from 1).
class kxICategorySource {
 public:
  virtual ~kxICategorySource() = default;
  virtual int32_t DatabaseCount() const = 0;
  // -1 when the database has no category list.
  virtual int32_t CategoryCount(int32_t database) const = 0;
  virtual int32_t SubcategoryCount(int32_t database, int32_t category) const = 0;
};

struct kxCategoryFlags {
  uint8_t shown = 1;
  std::vector<uint8_t> subcategories;  // shown flags
};
struct kxCategoryRow {
  std::vector<kxCategoryFlags> categories;
};

class kxCCategoryFilter {
 public:
  explicit kxCCategoryFilter(kxCDrawSetup* owner) : m_owner(owner) {}
  // One row per database, every category and subcategory shown; a shared
  // filter keeps its rows.
  void Build(const kxICategorySource* databases);
  // 0-based indices; 0 out of range, out-of-range sets ignored. A set that
  // changes a value marks the owner changed.
  int32_t GetCategory(int32_t row, int32_t category) const;
  void SetCategory(int32_t row, int32_t category, int32_t shown);
  int32_t GetSubcategory(int32_t row, int32_t category, int32_t sub) const;
  void SetSubcategory(int32_t row, int32_t category, int32_t sub, int32_t shown);
  // 1-based numbers: both shown (false when either is out of range).
  bool Test(int32_t row, int32_t category, int32_t subcategory) const;
  kxCCategoryFilter* Clone(kxCDrawSetup* owner, bool deep) const;
  bool IsValid() const;
  bool IsBuilt() const { return m_built; }

 private:
  kxCDrawSetup* m_owner;
  bool m_built = false;
  bool m_shared = false;
  bool m_deep = false;
  std::shared_ptr<std::vector<kxCategoryRow>> m_rows =
      std::make_shared<std::vector<kxCategoryRow>>();
};

// The terrain answer for the view (the terrain accessor implements it).
class kxIDrawTerrain {
 public:
  virtual ~kxIDrawTerrain() = default;
  virtual int32_t TestRegion(const kxIntRect_t& screen, double scale) = 0;
};

// Told the selected region index; the map view context takes the scale
// ratio.
class kxIDrawSetupListener {
 public:
  virtual ~kxIDrawSetupListener() = default;
  virtual void RegionSelected(int32_t index) = 0;
  virtual void RegionScale(double ratio) { (void)ratio; }
};

class kxCDrawSetup : public kxCDrawThresholds {
 public:
  enum : uint8_t { kForceHidden = 0, kNormal = 1, kForceVisible = 2 };

  kxCDrawSetup(const kxLayerInfo_t* layers, uint16_t layerCount);
  ~kxCDrawSetup();
  kxCDrawSetup(const kxCDrawSetup&) = delete;
  kxCDrawSetup& operator=(const kxCDrawSetup&) = delete;

  // Null when this set-up is not valid. Switches and visibility start from
  // `defaultSwitches` (the catalogue's, or all on when null).
  kxCDrawSetup* Clone(const uint8_t* defaultSwitches = nullptr) const;

  // The loading chain's and the reader's set-up.
  void Attach(kxCViewTransform* view, kxCLayerTable* table, const kxLayerInfo_t* layers,
              kxMapInfo_t* maps, uint16_t mapCount);
  void SetScaleTables(const kxCMapScaleTables* tables) { m_scales = tables; }
  // Takes ownership of the order table.
  void SetDrawOrder(kxCLayerOrderTable* order);
  void SetValid(bool valid) { m_valid = valid; }
  void SetTerrain(kxIDrawTerrain* terrain) { m_terrain = terrain; }
  void SetListener(kxIDrawSetupListener* listener) { m_listener = listener; }
  void SetLabelCheck(bool on) { m_labelCheck = on; }
  // Takes ownership of the regions (the loaded maps' layer control areas).
  void SetRegions(kxCRegionList* regions);

  bool IsUsable() const;
  // What Attach gave: the layer and map records a copy attaches again.
  const kxLayerInfo_t* Layers() const { return m_layers; }
  kxMapInfo_t* Maps() const { return m_maps; }
  uint16_t MapCount() const { return m_mapCount; }
  bool IsValid() const { return m_valid; }
  bool IsClone() const { return m_clone; }
  void SetSwitches(const uint8_t* switches);
  void SetOverride(uint16_t layer, uint8_t value);
  void ResetOverrides();
  double CurrentThreshold() const;
  void MarkChanged(bool on);
  bool NeedsRefresh() const;
  void Update(const kxIntRect_t& screen);
  bool SelectRegion(const kxIntRect_t& screen);
  void Update3D(const kxIntRect_t& screen);
  bool Has3DChanged(const kxIntRect_t& screen) const;
  void Set3DRequested(bool on, const kxIntRect_t& screen);
  void HideBaseMapRanges();
  void ComputeMapMaxScales();
  void RaiseThresholds();
  // 1 for layers other than kind 16; for kind 16 the category filter's
  // answer (0 without a filter).
  int32_t IsObjectVisible(uint16_t layer, int32_t category, int32_t subcategory) const;

  void ComputeVisibility();
  void ComputeLabelVisibility();
  void ComputeOrder();
  void HideDetailLayers();

  double CurrentScale() const;
  int32_t DetailLevel() const;

  const uint8_t* Visibility() const { return m_visible.data(); }
  const uint8_t* LabelVisibility() const { return m_labels.data(); }
  const uint8_t* Switches() const { return m_switches.data(); }
  const uint16_t* Order(uint16_t* count) const;
  uint16_t LayerCount() const { return m_layerCount; }
  int32_t RefreshLevel() const { return m_level; }
  int32_t Changed() const { return m_changed; }
  bool PastThreshold() const { return m_pastThreshold; }
  int32_t TerrainActive() const { return m_terrainActive; }
  int32_t SelectedRegion() const { return m_region; }
  kxCRegionList* Regions() const { return m_regions; }
  kxCCategoryFilter* Categories() const { return m_categories; }

 private:
  uint8_t LayerKind(uint16_t layer) const;
  uint16_t MapOfLayer(uint16_t layer) const;
  int32_t Terrain(const kxIntRect_t& screen) const;

  std::vector<uint8_t> m_switches, m_visible, m_labels, m_overrides;
  int32_t m_changed = 0;
  int32_t m_level = 0;
  bool m_labelCheck = false;
  bool m_pastThreshold = false;
  int32_t m_terrainRequested = 1;
  int32_t m_terrainActive = 0;
  int32_t m_region = -1;
  kxIDrawSetupListener* m_listener = nullptr;
  kxCRegionList* m_regions = nullptr;
  kxCCategoryFilter* m_categories = nullptr;
  kxCLayerOrderTable* m_order = nullptr;
  const kxCMapScaleTables* m_scales = nullptr;
  std::vector<uint16_t> m_ordered;
  uint16_t m_layerCount;
  kxCViewTransform* m_view = nullptr;
  kxCLayerTable* m_table = nullptr;
  const kxLayerInfo_t* m_layers;
  kxMapInfo_t* m_maps = nullptr;
  uint16_t m_mapCount = 0;
  kxIDrawTerrain* m_terrain = nullptr;
  bool m_clone = false;
  bool m_valid = false;
};

// The level of a layer's scale table for a scale and detail level: 1 when
// the table has no rows or the row no entries; rows beyond the last use it.
uint8_t kxScaleClass(const kxCScaleLevelTable* table, double scale, uint16_t row);
