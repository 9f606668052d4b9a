// The map view context: the engine side of one map view. It keeps the view's
// screen rectangle, map region and corner triple consistent with its view
// transform and implements the view operations - set the rectangle, pan
// (clamped to the catalogue's bounds and snapped), zoom within the
// catalogue's scale limits, zoom to a region with a margin, recentre, pick -
// and owns the drawing preparation of its layers. Map values are in the view
// plane (longitude, -latitude; see kx/view/map_axes.h).
//
// Latitude correction: below the correction threshold (a ground scale), the
// context stretches its view east-west by the cosine of the latitude shown,
// so that a square on the ground draws square. The uncorrected view is kept
// as the secondary transform; every operation that changes the view first
// goes back to it, and the next refresh corrects again for the new view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kx/draw/drawprep.h"
#include "kx/maps/dbhandle.h"
#include "kx/view/view_transform.h"

class kxCMapCatalog;
class kxCLayerRegistry;
class kxCRegistryDrawLayers;
class kxCDrawSetupJoin;
class kxCDrawSetup;
class kxCMapViewContext;

struct kxViewParams {
  double centreX = 0, centreY = 0;
  double scale = 0;
  double rotation = 360.0;  // radians; 360.0 keeps the current rotation
};

// Receives the objects under a picked point.
class kxIPickVisitor {
 public:
  virtual ~kxIPickVisitor() = default;
  virtual void Begin() {}
  // 0 stops the pick.
  virtual int32_t Visit(int32_t layerPosition, const kxDrawObject_t& object) = 0;
  virtual int32_t End() { return 1; }
};

struct kxPanResult {
  int32_t dx = 0, dy = 0;
  bool recentred = false;
  bool noOverlap = false;
};

// The road layers of the maps of kind 7: per such map its layers of layer
// kind 11 (first list) and 12 (second list), and for each entry of the
// second list its visibility in the drawing set-up when the lists were made.
class kxCRoadLayerLists {
 public:
  void Build(kxCMapCatalog* catalog, const kxCDrawSetup* setup);
  std::vector<uint16_t> first, second;
  std::vector<uint8_t> secondShown;
};

// The view operations that must not leave the view half-changed: each saves
// the context's transforms and geometry, runs the context's operation, reads
// the view it led to (centre, scale, rotation), puts the saved state back and
// goes there with one recentre.
class kxCMapViewSaver {
 public:
  explicit kxCMapViewSaver(kxCMapViewContext* context) : context_(context) {}
  virtual ~kxCMapViewSaver() = default;
  virtual void ZoomToRect(const kxIntRect_t& rect, bool zoomIn);
  virtual int32_t ZoomToRegion(const kxMapBox& region);
  virtual int32_t ZoomToRegionScaled(const kxMapBox& region, double k);
  virtual void CentreOnRegion(const kxMapBox& region);
  // (0, 0) when the context is not attached.
  virtual kxScreenPoint MapToScreen(double x, double y) const;
  // While the correction is on, the region of the uncorrected view.
  virtual kxMapBox GetRegion() const;
  // -1 when the context is not attached.
  virtual int32_t GetZoomLevel() const;

 private:
  struct State;
  void Save(State& s) const;
  void Restore(const State& s);
  template <typename Op>
  void Run(Op op);
  kxCMapViewContext* context_;
};

class kxCMapViewContext : public kxCDbViewEngineNode {
 public:
  enum : int32_t { kRedrawNone = 0, kRedrawScroll = 1, kRedrawFull = 2 };

  // A context of the handle, linked into its list of view engines: with a
  // shallow copy of the handle's registry when the handle has no context
  // that shares one, else a deep copy (no private files or databases). Null
  // without a handle, a map set with loaded maps or memory.
  static kxCMapViewContext* Create(kxCDbHandle* handle, double pixelFactorX, double pixelFactorY,
                                   const char* name);
  // Null-safe.
  static void Delete(kxCMapViewContext* context);

  // The view transform and catalogue are not owned.
  kxCMapViewContext(const char* name, kxCViewTransform* view, const kxCMapCatalog* catalog);
  ~kxCMapViewContext() override;
  kxCMapViewContext(const kxCMapViewContext&) = delete;
  kxCMapViewContext& operator=(const kxCMapViewContext&) = delete;

  // Hands the terrain to the drawing set-up and the preparation and turns
  // the set-up's terrain drawing on; only when attached. `owned`: the
  // context deletes it when detached.
  void AttachTerrain(kxIViewTerrain* terrain, bool owned);
  kxIViewTerrain* Terrain() const { return terrain_; }

  // The maps were unloaded under the context: it lets go of the registry.
  void OnMapsClosed() override { Detach(); }

  // Creates the drawing preparation over the catalogue's maps and the layers.
  void AttachLayers(kxIDrawLayers* layers, kxIShapeRecordSource* records, kxMapInfo_t* const* maps,
                    uint16_t mapCount);
  void Detach();
  // Detaches, then attaches to the registry (owned from now on) and gives
  // the views the terrain (not owned; null for none). False when the
  // registry has no view transform or layer table (the context stays
  // detached).
  virtual bool Rebind(kxCLayerRegistry* registry, kxIViewTerrain* terrain);
  bool Attached() const { return attached_; }

  int32_t SetScreenRect(const kxIntRect_t& r);
  void Refresh(bool redraw);
  // Both pixel factors and the metres per degree go to the view transform.
  void SetPixelFactors(double fx, double fy, double metresPerDegree);

  // Latitude correction. The threshold is a ground scale (-1: never), the
  // tolerance how far the cosine at a new view centre may drift from the one
  // in use before a pan recentres (and so corrects afresh).
  void SetCorrectionThreshold(double scale) { corrThreshold_ = scale; }
  void SetCorrectionTolerance(double t) { corrTolerance_ = t; }
  double CorrectionThreshold() const { return corrThreshold_; }
  double CorrectionTolerance() const { return corrTolerance_; }
  // Off keeps the view uncorrected (after the next change).
  void AllowCorrection(bool on) { corrAllowed_ = on; }
  bool CorrectionActive() const { return corrActive_; }
  double CorrectionFactor() const { return corrFactor_; }
  // Puts the uncorrected view back in place.
  void UndoCorrection();
  // 1 when the correction is on and the cosine factor at the screen point
  // differs from the one in use by at least the tolerance.
  int32_t CorrectionChanged(int32_t x, int32_t y) const;
  // The uncorrected view while the correction is on, else null.
  const kxCViewTransform* Secondary() const { return corrActive_ ? secondary_.get() : nullptr; }
  // The map region of the screen rectangle through the uncorrected view.
  kxMapBox UncorrectedRegion() const;
  kxPanResult Pan(int32_t dx, int32_t dy);
  void ZoomBy(double factor, double targetX, double targetY);
  void ZoomAboutCentre(double factor);
  void Recentre(const kxViewParams& p);
  int32_t FitCorners(const kxCornerTriple& triple, const kxIntRect_t& rect);
  // Zoom in: the rectangle's content fills the view; zoom out: the view's
  // content shrinks into the rectangle. Centred on the rectangle's centre.
  void ZoomToRect(const kxIntRect_t& rect, bool zoomIn);
  int32_t ZoomToRegion(const kxMapBox& region);
  int32_t ZoomToRegionScaled(const kxMapBox& region, double k);
  void CentreOnRegion(const kxMapBox& region);
  int32_t Pick(int32_t x, int32_t y, kxIPickVisitor* visitor, bool marineTextOnly,
               const kxIntRect_t* rect = nullptr);
  // Hands the rectangle to the transform, the hook and the drawing set-up.
  void PrepareDraw();

  kxMapPoint GetMapCentre() const;
  // The zoom table's level of the view's scale; -1 when not attached.
  int32_t GetZoomLevel() const;
  // The record that keeps the view's scale after each refresh (the
  // registry's current-scale record); may be null.
  void SetScaleRecord(double* record) { scaleRecord_ = record; }
  // The registry, draw layers and set-up link of a context made by Create.
  kxCLayerRegistry* Registry() const { return registry_; }
  kxCRegistryDrawLayers* DrawLayers() const { return drawLayers_.get(); }
  kxCDbHandle* Handle() const { return handle_; }
  kxCMapViewSaver* Saver() { return saver_.get(); }
  const kxCRoadLayerLists* RoadLayers() const { return roads_.get(); }

  // The integer-path switch of both transforms (when attached).
  void SetIntegerPath(bool on);
  // Engine option 0 (the name slot); the getter answers the option's byte.
  static void SetOption0(uint8_t value);
  static uint8_t GetOption0();
  // The catalogue's per-layer scale tables for a layer and detail row
  // (kxCMapScaleTables::Query); 0 when not attached or without tables.
  int32_t LayerDrawInfo(int32_t layer, uint16_t row, double out[6]) const;
  // Both of the set-up's per-layer flags (switched on, visible) are set.
  static bool LayerShown(const kxCDrawSetup* setup, uint16_t layer);
  kxCViewTransform* View() const { return view_; }
  double Scale() const { return view_ ? view_->groundScale : 0; }
  const kxMapBox& Region() const { return region_; }
  const kxCornerTriple& Corners() const { return corners_; }
  const kxIntRect_t& ScreenRect() const { return screen_; }
  kxCDrawPreparation* Preparation() { return prep_.get(); }
  int32_t RedrawState() const { return redraw_; }
  // The drawing served the pending redraw: the next pan may scroll.
  void DrawDone() { redraw_ = kRedrawNone; }

  // The routing callbacks of the context's layer table on or off (the
  // routing hooks); the layers hooked or unhooked, -1 when not attached or
  // routing has no store.
  int32_t SetRoutingCallbacks(bool on);

  // 1 when the object has a name, or a marine decoder shows its value: the
  // value with its unit is then in MarineTextBuffer (empty for a name); 0
  // otherwise. The object must be the current one of the context's layers.
  int32_t MarineText(const kxDrawObject_t& object);
  const char* MarineTextBuffer() const { return marineText_; }

  // The objects the map view marks; a pick visits those that touch the
  // picked region first. Cleared when the context detaches.
  void AddHighlight(const kxObjectRef& ref) { highlights_.push_back(ref); }
  void ClearHighlights() { highlights_.clear(); }
  const std::vector<kxObjectRef>& Highlights() const { return highlights_; }

  int32_t snapStep = 0;
  std::vector<int32_t> visibleLayers;  // the drawing set-up's visible layer list, for picking
  bool highlightsEnabled = false;
  std::function<void(const kxIntRect_t&, const kxMapBox&)> viewHook;

 private:
  friend class kxCMapViewSaver;
  // The drawing set-up or the preparation's map flags ask for a full redraw.
  bool FullRedrawAsked();
  int32_t Snap(int32_t v) const;
  void ClampPan(int32_t& dx, int32_t& dy) const;
  void Recompute();
  void UndoTo(const kxCViewTransform& saved);
  void KeepUncorrectedScale();
  // The joins of a context made over a registry (Create and Rebind).
  bool AttachRegistry(kxCLayerRegistry* reg);
  // Visits the highlighted objects touching the region; false when a visit
  // stopped the pick.
  bool PickHighlighted(const kxDblBox_t& area, kxIPickVisitor* visitor, bool marineTextOnly);
  bool Highlighted(int32_t position, const kxDrawObject_t& o) const;

  std::string name_;
  kxCViewTransform* view_;
  const kxCMapCatalog* catalog_;
  kxIDrawLayers* layers_ = nullptr;
  bool attached_ = false;
  kxIntRect_t screen_{};
  kxMapBox region_{};
  kxCornerTriple corners_{};
  int32_t redraw_ = kRedrawFull;
  std::unique_ptr<kxCDrawPreparation> prep_;
  std::unique_ptr<kxCViewTransform> secondary_;
  bool corrActive_ = false, corrAllowed_ = true;
  double corrFactor_ = 1.0;
  double corrThreshold_ = -1.0, corrTolerance_ = 0.1;
  double* scaleRecord_ = nullptr;
  kxIViewTerrain* terrain_ = nullptr;
  bool ownsTerrain_ = false;
  std::unique_ptr<kxCMapViewSaver> saver_;
  // Made by Create: the handle, the owned registry copy and the joins.
  kxCDbHandle* handle_ = nullptr;
  kxCLayerRegistry* registry_ = nullptr;
  std::unique_ptr<kxCRegistryDrawLayers> drawLayers_;
  std::unique_ptr<kxCDrawSetupJoin> setupJoin_;
  std::unique_ptr<kxCRoadLayerLists> roads_;
  std::vector<kxObjectRef> highlights_;
  char marineText_[41] = {};
};
