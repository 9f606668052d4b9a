// The map view's engine views over the loaded maps of a map set: each engine
// view is a render engine with its own drawing preparation over a registry
// copy of its own (so that its drawing set-up reads this view's scale and
// region), and a view context whose object picker walks that preparation's
// layers. When the maps unload, both go (the engine view then draws
// nothing); a view change after a new load makes them again. When the maps
// carry terrain, the preparation draws its contours and the engine view
// answers heights from it. The map view's
// metres value is the ground shown across the image width. UI thread only;
// the map set outlives its engine views.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/map_view.h"
#include "kx/mapview/mapset_render_engine.h"

class ExternalDBase;
class kxCPlaceLayerAccessor;

// The map set's point-of-interest categories as the category browser
// shows and switches them: a map's category layers are its point layers,
// each keyed by its place database; a database's categories are those of
// its record-set table (read through a copy of the databases of its own);
// the switches are the drawing set-up's category filter, which every
// engine view's own set-up shares. UI thread only.
class kxCMapSetCategories final : public kxmapview::kxICategorySource {
 public:
  explicit kxCMapSetCategories(kxCMapSet* set);
  ~kxCMapSetCategories() override;
  bool CategoryLayers(int32_t map, std::vector<int16_t>* layers, int16_t* offset) override;
  int32_t PlaceLayerKey(int32_t layerNumber) override;
  kxmapview::kxICategoryTable* CategoryTable(int32_t table) override;
  void SetCategorySwitch(int32_t table, uint8_t value, int32_t category,
                         int32_t subcategory) override;

 private:
  struct Table;
  kxCMapSet* m_pSet;
  std::unique_ptr<ExternalDBase> m_pCopy;
  std::vector<std::unique_ptr<Table>> m_tables;  // by database, null: none
  bool m_bRead = false;
};

class kxCMapSetViewEngine final : public kxIMapViewEngine {
 public:
  // Without loaded maps the engine view draws nothing and has no context.
  kxCMapSetViewEngine(kxCMapSet* set, const std::string& name,
                      const ::kxICategorySource* categories = nullptr);
  ~kxCMapSetViewEngine() override;
  kxCMapSetViewEngine(const kxCMapSetViewEngine&) = delete;
  kxCMapSetViewEngine& operator=(const kxCMapSetViewEngine&) = delete;

  kxCMapSetRenderEngine& Render() { return m_Engine; }
  const std::string& Name() const { return m_Name; }

  // kxIMapViewEngine.
  void SetView(double x, double y, double metres, double rotation) override;
  void SetScreenSize(int32_t width, int32_t height) override;
  // The pan moves the centre the opposite way; the image scrolls by it.
  void ScrollBy(int32_t panX, int32_t panY, int32_t* dx, int32_t* dy) override;
  // box: west, east, north, south; the metres across the width that show it
  // whole at its centre. False for an empty or inverted box.
  bool FitBox(const double box[4], double* lon, double* lat, double* metres) override;
  // From the map set's terrain; false when its maps have none.
  bool Elevation(int32_t x, int32_t y, double* metres) override {
    return m_Engine.Elevation(x, y, metres);
  }
  // Null without loaded maps (until the next view change after they load).
  kxmapview::kxCMapViewContext* ViewContext() override;
  // The map set's point-of-interest categories.
  kxmapview::kxCCategoryBrowser* CategoryBrowser() override { return &m_Browser; }
  // The registered raster maps, placed by this engine view's transform.
  kxIRasterPlacement* Raster() override { return &m_Raster; }

  // kxIRenderEngine, through the render engine.
  void SetDrawExtent(const kxIntRect_t& rect) override { m_Engine.SetDrawExtent(rect); }
  int32_t QueryLayers(const kxIntRect_t& visible, int32_t mode,
                      const kxIntRect_t* shifted) override {
    return m_Engine.QueryLayers(visible, mode, shifted);
  }
  void BeginDrawing() override { m_Engine.BeginDrawing(); }
  std::vector<kxDrawLayerEntry_t> DrawLayers() override { return m_Engine.DrawLayers(); }
  void EndLayers() override { m_Engine.EndLayers(); }
  void EndDrawing() override { m_Engine.EndDrawing(); }
  kxIRenderLayer* Layer(int16_t reference) override { return m_Engine.Layer(reference); }
  int32_t MapType(int16_t reference) override { return m_Engine.MapType(reference); }
  bool CoveragePolygon(int16_t reference, std::vector<kxPoint_t>* out) override {
    return m_Engine.CoveragePolygon(reference, out);
  }
  bool BoundaryPolygon(int16_t reference, std::vector<kxPoint_t>* out) override {
    return m_Engine.BoundaryPolygon(reference, out);
  }
  void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) override {
    m_Engine.ScreenToMap(x, y, lon, lat);
  }
  void MapToScreen(double lon, double lat, int32_t* x, int32_t* y) override {
    m_Engine.MapToScreen(lon, lat, x, y);
  }
  int32_t Rotation() override { return m_Engine.Rotation(); }
  bool ReadObject(const kxMapObjectRef_t& ref, kxRenderObject_t* out) override {
    return m_Engine.ReadObject(ref, out);
  }
  void PickObjects(int32_t x, int32_t y, int32_t distance,
                   std::vector<kxRenderObject_t>* out) override {
    m_Engine.PickObjects(x, y, distance, out);
  }
  kxIContourSource* Contours(int16_t reference) override { return m_Engine.Contours(reference); }

 private:
  void Apply();
  // The own preparation and the view context over it.
  void Attach();
  kxCMapSet* m_pSet;
  std::string m_Name;
  const ::kxICategorySource* m_pCategories;
  kxCMapSetRenderEngine m_Engine;
  kxCMapSetRasterPlacement m_Raster{&m_Engine};
  kxCMapSetCategories m_Categories{m_pSet};
  kxmapview::kxCCategoryBrowser m_Browser{&m_Categories};
  std::unique_ptr<kxmapview::kxCMapViewContext> m_pContext;
  int32_t m_nWidth = 1, m_nHeight = 1;
  double m_centre[2] = {};  // longitude, latitude
  double m_metres = 0, m_rotation = 0;
};

// The map view's database side over a map set: every engine view it makes
// is a kxCMapSetViewEngine (the eye offsets are the renderer's).
class kxCMapSetViewSource final : public kxIMapViewSource {
 public:
  // `categories`: the place databases' categories by which the engine views
  // filter their points of interest (not owned; null: the map set's own
  // place databases give them).
  explicit kxCMapSetViewSource(kxCMapSet* set, const ::kxICategorySource* categories = nullptr)
      : m_pSet(set), m_pCategories(categories) {}
  std::unique_ptr<kxIMapViewEngine> CreateEngine(const std::string& name, double eyeA,
                                                 double eyeB) override;
  // The engine view made last (owned by its map view).
  kxCMapSetViewEngine* Last() const { return m_pLast; }

 private:
  kxCMapSet* m_pSet;
  const ::kxICategorySource* m_pCategories;
  kxCMapSetViewEngine* m_pLast = nullptr;
};

// The map set's loaded images as the map view counts them: the layers of
// its catalogue (the style table's per-layer entries) and its maps; none
// while nothing is loaded.
class kxCMapSetImages final : public kxIMapImages {
 public:
  explicit kxCMapSetImages(kxCMapSet* set) : m_pSet(set) {}
  int32_t LayerCount() override;
  int32_t MapCount() override;

 private:
  kxCMapSet* m_pSet;
};
