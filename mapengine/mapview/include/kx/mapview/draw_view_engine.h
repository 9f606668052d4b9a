// The map view context's view engine over the engine side's map view context
// (mapengine/draw): its view transform and drawing preparation, the layer
// table and catalogue that picked objects are bound with, and the terrain
// accessor. Map units of this engine are the view's screen pixels: the
// picker's points and rectangles are pixels, DegreesToMap answers the pixel
// of a position. UI thread only.
#pragma once

#include <cstdint>

#include "kx/mapview/view_context.h"

class kxCMapViewContext;
class kxCViewTransform;
class kxCTerrainAccess;
class kxCMapCatalog;
struct kxCLayerTable;
class kxCRegistryDrawLayers;

namespace kxmapview {

// The engine side's terrain accessor as the terrain access asks it.
class kxCDrawTerrain final : public kxITerrain {
 public:
  explicit kxCDrawTerrain(::kxCTerrainAccess* access) : m_pAccess(access) {}
  // point: 20.12 cells of the current terrain set.
  int32_t Elevation(const int32_t point[2], double* out) override;
  // The accessor is switched to mode 2 (topography off) when shading is off.
  int32_t SetShading(uint8_t on) override;
  void SetOption(int32_t value) override { m_nOption = value; }
  void SetArea(const int32_t rect[4]) override;
  int32_t Option() const { return m_nOption; }

 private:
  ::kxCTerrainAccess* m_pAccess;
  int32_t m_nOption = 0;
};

class kxCDrawViewEngine final : public kxIViewEngine {
 public:
  // None is owned; the terrain may be null.
  kxCDrawViewEngine(::kxCMapViewContext* context, kxCViewTransform* view, kxCLayerTable* layers,
                    kxCMapCatalog* catalog, ::kxCTerrainAccess* terrain);

  // kxIPickEngine.
  kxCFeature* NewFeature() override;
  // Picks through the context around the pixel (inside rect when given);
  // mode bit 0 keeps marine texts only. A candidate is the object
  // {map, layer position, 0, reference} of the context's draw object.
  bool WalkObjects(const int32_t point[2], kxIObjectVisitor* visitor, uint8_t mode,
                   const int32_t rect[4]) override;
  void DegreesToMap(double longitude, double latitude, int32_t out[2]) override;

  // kxIViewEngine. The metres value goes to the context as its ground scale.
  void SetView(const kxViewRecord_t& view) override;
  double StoredMetres() override;
  void GetViewRect(int32_t out[4]) override;
  // in: longitude and latitude in 1e-5 degrees; out: the pixel.
  bool TransformPoint(const int32_t in[2], int32_t out[2]) override;
  // Whether the pixel rectangle meets the context's screen rectangle.
  bool TestRect(const int32_t rect[4]) override;
  void SetScreenRect(const int32_t rect[4]) override;
  void ResetPreparation() override;
  void SetOption(uint8_t value) override { m_nOption = value; }
  kxITerrain* Terrain() override { return m_pTerrain.get(); }
  bool HasRoutingData() override { return false; }

  uint8_t Option() const { return m_nOption; }
  // The registry layers the context picks through (not owned): a picked
  // object's reference is the one they stand on. Without them the reference
  // is built from the object's map, record and layer.
  void SetReferenceSource(const kxCRegistryDrawLayers* layers) { m_pCurrent = layers; }

 private:
  ::kxCMapViewContext* m_pContext;
  kxCViewTransform* m_pView;
  kxCLayerTable* m_pLayers;
  kxCMapCatalog* m_pCatalog;
  std::unique_ptr<kxCDrawTerrain> m_pTerrain;
  const kxCRegistryDrawLayers* m_pCurrent = nullptr;
  uint8_t m_nOption = 0;
};

}  // namespace kxmapview
