// The map view's context: one per map view, owning the view engine of the
// view (the engine side's view, transform, layers and terrain) and grouping
// the access objects the map view talks to it through: view settings, the
// object picker and the terrain access. The classes live in their own
// namespace: the engine side has its own kxCMapViewContext and
// kxCTerrainAccess. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/picker.h"

namespace kxmapview {

class kxICategorySource;

// The terrain of a view engine (none when the maps have none).
class kxITerrain {
 public:
  virtual ~kxITerrain() = default;
  // 1 on success.
  virtual int32_t Elevation(const int32_t point[2], double* out) = 0;
  virtual int32_t SetShading(uint8_t on) = 0;
  virtual void SetOption(int32_t value) = 0;
  virtual void SetArea(const int32_t rect[4]) = 0;
};

// The engine's terrain shading settings: four setters of two values, three
// bytes and five flags.
struct kxShadingSettings_t {
  double pairs[4][2] = {};
  uint8_t bytes[3] = {};
  uint8_t flags[5] = {};
};

struct kxViewRecord_t {
  double centreX, centreY;  // longitude, minus latitude
  double metres;
  double rotation;  // radians
};

// The least the context asks of its view engine.
class kxIViewEngine : public kxIPickEngine {
 public:
  virtual void SetView(const kxViewRecord_t& view) = 0;
  // The metres value stored in the view transform.
  virtual double StoredMetres() = 0;
  virtual void GetViewRect(int32_t out[4]) = 0;
  // False when the engine flagged the point.
  virtual bool TransformPoint(const int32_t in[2], int32_t out[2]) = 0;
  virtual bool TestRect(const int32_t rect[4]) = 0;
  virtual void SetScreenRect(const int32_t rect[4]) = 0;
  virtual void ResetPreparation() = 0;
  virtual void SetOption(uint8_t value) = 0;
  virtual kxITerrain* Terrain() = 0;
  virtual bool HasRoutingData() = 0;
  // The global terrain shading settings and mode.
  virtual void SetShadingSettings(const kxShadingSettings_t&) {}
  virtual void SetShadingMode(int32_t) {}
  // The first of the engine's two-word values (a double).
  virtual void SetFirstOption(double) {}
  // The category part's source; null when the engine has none.
  virtual kxICategorySource* Categories() { return nullptr; }
};

class kxCViewSettings {
 public:
  explicit kxCViewSettings(kxIViewEngine* engine) : m_pEngine(engine) {}
  virtual ~kxCViewSettings() = default;
  // Metres of exactly 0.0 keep the transform's; rotation in degrees.
  void SetView(const double centre[2], double metres, double rotationDegrees);
  void TransformPoint(const int32_t point[2], int32_t out[2], bool* flagged);
  void GetViewRect(int32_t out[4]) { m_pEngine->GetViewRect(out); }
  bool TestRect(const int32_t rect[4]) { return m_pEngine->TestRect(rect); }
  // The settings from (c, d), the record's words 1 and 2, words 3 and 4 and
  // (a, b); bytes 0..2 of word 7; flags from word 5 being 0, word 5 being 2
  // and word 6 being 1, two more clear. Words count from 1.
  void SetShadingDefaults(double a, double b, double c, double d, const int32_t record[7]);
  void SetShadingMode(int32_t value) { m_pEngine->SetShadingMode(value); }
  void SetFirstOption(double value) { m_pEngine->SetFirstOption(value); }

 private:
  kxIViewEngine* m_pEngine;
};

// What the category browser reads of a place table's categories (the place
// layer accessor of a record-set table).
class kxICategoryTable {
 public:
  virtual ~kxICategoryTable() = default;
  virtual uint16_t GetCategoryCount() = 0;
  virtual uint16_t GetSubcategoryCount(int32_t category) = 0;
  virtual uint8_t GetCategoryCode(int32_t category) = 0;
  virtual uint8_t GetSubcategoryCode(int32_t category, int32_t subcategory) = 0;
  // Subcategory -1: the category's own name.
  virtual void GetCategoryName(char* buffer, uint32_t size, int32_t category,
                               int32_t subcategory) = 0;
  virtual uint16_t GetSymbolOf(int32_t category, int32_t subcategory) = 0;
};

// What the category browser asks of the view engine.
class kxICategorySource {
 public:
  virtual ~kxICategorySource() = default;
  // The map's category layers and the offset added to each layer number;
  // false without a classifier.
  virtual bool CategoryLayers(int32_t map, std::vector<int16_t>* layers, int16_t* offset) = 0;
  // The layer key (a place table number) of the catalogue's place layer
  // descriptor of that number; -1 when there is none.
  virtual int32_t PlaceLayerKey(int32_t layerNumber) = 0;
  // The table's categories: null when the table has no accessor or no
  // category record set.
  virtual kxICategoryTable* CategoryTable(int32_t table) = 0;
  // The layer drawing preparation's switches; subcategory -1 switches the
  // category.
  virtual void SetCategorySwitch(int32_t table, uint8_t value, int32_t category,
                                 int32_t subcategory) = 0;
};

struct kxCategoryRecord_t {
  char name[46];  // at most 45 characters
  int32_t code;
  int32_t symbol;
};

class kxCCategoryBrowser {
 public:
  explicit kxCCategoryBrowser(kxICategorySource* source) : m_pSource(source) {}
  // Chooses the first of the map's category tables that has categories;
  // false (the choice kept) when none has.
  bool SelectFromMap(int32_t map);
  bool HasSelection() const { return m_nTable != -1; }
  int32_t Table() const { return m_nTable; }
  int32_t GetCategoryCount();
  int32_t GetSubcategoryCount(int32_t category);
  bool GetCategory(int32_t category, kxCategoryRecord_t* out);
  bool GetSubcategory(int32_t category, int32_t subcategory, kxCategoryRecord_t* out);
  void SetCategorySwitch(int32_t category, int32_t value);
  void SetSubcategorySwitch(int32_t category, int32_t subcategory, int32_t value);

 private:
  kxICategoryTable* Chosen();
  bool Fill(int32_t category, int32_t subcategory, kxCategoryRecord_t* out);
  kxICategorySource* m_pSource;
  int32_t m_nTable = -1;
};

// The map's visible categories from entries of group (low half) and item
// (high half): by position (1-based; item 0 shows the whole group; every
// other category hidden) or by symbol identifier.
void kxShowCategories(kxCCategoryBrowser* browser, int32_t map, const uint32_t* entries,
                      int32_t count, bool byId);

}  // namespace kxmapview

class kxCPlaceLayerAccessor;

namespace kxmapview {

// The categories of a place layer accessor (a record-set table).
class kxCAccessorCategories final : public kxICategoryTable {
 public:
  explicit kxCAccessorCategories(kxCPlaceLayerAccessor* accessor) : m_pAccessor(accessor) {}
  uint16_t GetCategoryCount() override;
  uint16_t GetSubcategoryCount(int32_t category) override;
  uint8_t GetCategoryCode(int32_t category) override;
  uint8_t GetSubcategoryCode(int32_t category, int32_t subcategory) override;
  void GetCategoryName(char* buffer, uint32_t size, int32_t category, int32_t subcategory) override;
  uint16_t GetSymbolOf(int32_t category, int32_t subcategory) override;

 private:
  kxCPlaceLayerAccessor* m_pAccessor;
};

class kxCTerrainAccess {
 public:
  explicit kxCTerrainAccess(kxIViewEngine* engine)
      : m_pEngine(engine), m_pTerrain(engine != nullptr ? engine->Terrain() : nullptr) {}
  bool HasTerrain() const { return m_pTerrain != nullptr; }
  // True only when the terrain answers exactly 1.
  bool GetElevation(const int32_t point[2], double* out);
  int32_t SetShading(int32_t on);
  void SetOption(int32_t value);
  void SetArea(const int32_t rect[4]);

 private:
  kxIViewEngine* m_pEngine;
  kxITerrain* m_pTerrain;
};

// The routing settings of the maps; its operations belong to the routing
// configuration readers.
class kxCRoutingSettings {
 public:
  virtual ~kxCRoutingSettings() = default;
};

// The place fetchers' pointer array.
class kxCPointerArray {
 public:
  ~kxCPointerArray() { Free(); }
  // A count not above the current one only sets it; a larger one makes room
  // and fills the new entries.
  bool Resize(uint32_t count, uint32_t fill);
  void Free();
  uint32_t Count() const { return m_nCount; }
  uint32_t Capacity() const { return m_nCapacity; }
  uint32_t operator[](uint32_t i) const { return m_pData[i]; }

 private:
  uint32_t* m_pData = nullptr;
  uint32_t m_nCapacity = 0;
  uint32_t m_nCount = 0;
};

class kxCMapViewContext {
 public:
  // Takes the view engine; makes the routing settings when the engine
  // reports routing data.
  kxCMapViewContext(std::unique_ptr<kxIViewEngine> engine, const char* name, int32_t flag);
  virtual ~kxCMapViewContext();
  kxCMapViewContext(const kxCMapViewContext&) = delete;
  kxCMapViewContext& operator=(const kxCMapViewContext&) = delete;

  kxCObjectPicker* GetPicker() { return &m_Picker; }
  kxCViewSettings* GetViewSettings() { return &m_Settings; }
  kxCTerrainAccess* GetTerrainAccess() { return &m_Terrain; }
  kxCCategoryBrowser* GetCategoryBrowser() { return &m_Browser; }
  kxIViewEngine* GetEngine() const { return m_pEngine.get(); }
  kxCRoutingSettings* GetRoutingSettings() const { return m_pRouting.get(); }
  const std::string& Name() const { return m_Name; }
  uint8_t Flag() const { return m_nFlag; }

  // The pixel rectangle (left, top, right, bottom); resets the layers'
  // drawing preparation.
  void SetScreenRect(const int32_t rect[4]);
  void SetOption(int32_t value) { m_pEngine->SetOption(static_cast<uint8_t>(value)); }

 private:
  std::unique_ptr<kxIViewEngine> m_pEngine;
  std::string m_Name;
  uint8_t m_nFlag;
  kxCObjectPicker m_Picker;
  kxCViewSettings m_Settings;
  kxCCategoryBrowser m_Browser;
  kxCTerrainAccess m_Terrain;
  std::unique_ptr<kxCRoutingSettings> m_pRouting;
};

}  // namespace kxmapview
