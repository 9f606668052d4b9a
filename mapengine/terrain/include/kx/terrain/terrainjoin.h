// The terrain of loaded maps as the map views use it: the map set's maker of
// terrain accessors (over the maps' "topo3d.ini"), the view terrain a map
// view context draws contours with, and the accessor a database handle
// keeps for the contexts that share its registry.
#pragma once

#include <cstdint>

#include "kx/draw/drawsources.h"
#include "kx/terrain/terrainaccess.h"

class kxCDbHandle;
class kxCMapSet;
class kxCMapInfoReader;
class kxCMapViewContext;
struct kxMapEntry_t;

// The maker kxCMapSet::CreateTerrain runs: the base map's image (or its
// folder) and every detail map's image are the sources, the base map's main
// configuration the fallback. Engine start-up installs it.
kxCTerrainAccess* kxMakeMapSetTerrain(kxCViewTransform* view, kxCMapInfoReader* reader,
                                      const kxMapEntry_t* maps, uint16_t count);
void kxInstallMapSetTerrain();
// What engine start-up does for drawing once the map set exists: installs
// the terrain maker and joins the drawing's engine-wide slots (clock,
// synchronisation, clip buffers) to the map set. Null: the maker alone.
void kxStartMapSetDrawing(kxCMapSet* set);

// A view's terrain over an accessor (deleted with it when owned).
class kxCViewTerrain : public kxIViewTerrain {
 public:
  kxCViewTerrain(kxCTerrainAccess* access, bool owned) : access_(access), owned_(owned) {}
  ~kxCViewTerrain() override;
  kxCViewTerrain(const kxCViewTerrain&) = delete;
  kxCViewTerrain& operator=(const kxCViewTerrain&) = delete;

  bool HasData() override;
  bool EdgeFlag() override { return edge; }
  int32_t StateMode() override;
  void ClearResult() override;
  int32_t Level() override;
  int32_t CurrentBlock() override;
  bool MeetsView(const kxIntRect_t& rect) override;
  // The contour segments go to the sink set with kxContourSetSegmentSink;
  // `target` runs once before the first.
  void DrawContours(const kxIntRect_t& rect, void (*target)(void*), void* arg) override;
  int32_t TestRegion(const kxIntRect_t& screen, double scale) override;
  void SetView(kxCViewTransform* view) override;
  void Update(const kxIntRect_t& screen) override;

  kxCTerrainAccess* Access() const { return access_; }
  bool edge = false;

 private:
  kxCTerrainAccess* access_;
  bool owned_;
  kxTerrainView_t grid_{};
  bool gridValid_ = false;
};

// The handle's accessor, made on first use over the handle's view transform
// and kept (in the handle's list of view engines) until the handle goes or
// its maps are closed; null when the maps have no terrain.
kxCTerrainAccess* kxHandleTerrain(kxCDbHandle* handle);
// Gives a context made by kxCMapViewContext::Create its terrain: the
// handle's accessor for a context that shares the handle's registry, else an
// accessor of its own. False when there is none.
bool kxAttachViewTerrain(kxCMapViewContext* context);
