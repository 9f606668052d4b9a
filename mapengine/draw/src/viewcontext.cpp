/*
 * Holds one view of a map set and carries out panning, zooming, fitting, picking and draw
 * preparation on it. At small ground scales the view may be stretched to suit its latitude;
 * secondary_ then holds the uncorrected view. Methods that change the view undo this correction,
 * alter the transform and end in Refresh or Recompute, which bring region_ and corners_ up to
 * date. The context owns its registry copy, and with it the transform, so attaching and detaching
 * follow a fixed order. The saver reruns a zoom as a plain move: it tries the operation, restores
 * the old state and recentres on the result.
 */
#include "kx/draw/viewcontext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kx/catalog/catalog.h"
#include "kx/layers/layertable.h"
#include "kx/draw/registrydraw.h"
#include "kx/mapconfig/scales.h"
#include "kx/maps/dbregistry.h"
#include "kx/maps/drawsetup.h"
#include "kx/maps/layerareas.h"
#include "kx/maps/mapset.h"
#include "kx/network/routinghooks.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;

double LeftEdgeSq(const kxCornerTriple& t) {
  // A corner triple holds top left, top right and bottom left as x, y pairs, so this is the
  // squared length of the left edge.
  const double dx = t.p[4] - t.p[0], dy = t.p[5] - t.p[1];
  return dx * dx + dy * dy;
}

}  // namespace

kxCMapViewContext::kxCMapViewContext(const char* name, kxCViewTransform* view,
                                     const kxCMapCatalog* catalog)
    : name_(name ? name : ""), view_(view), catalog_(catalog) {
  // Create passes no view, so its context starts detached and becomes usable through
  // AttachRegistry. Most public methods return early while attached_ is false.
  attached_ = view_ != nullptr && catalog_ != nullptr;
  if (attached_) saver_ = std::make_unique<kxCMapViewSaver>(this);
}

kxCMapViewContext::~kxCMapViewContext() {
  Detach();
  kxUnlinkFromHandleList(this);
}

kxCMapViewContext* kxCMapViewContext::Create(kxCDbHandle* handle, double fx, double fy,
                                             const char* name) {
  kxCMapSet* set = handle ? handle->MapSet() : nullptr;
  if (!set || !set->IsLoaded() || !set->Catalog() || !handle->Registry()) return nullptr;
  // One context of a handle may share the handle's registry; the others
  // work on deep copies so that their layer cursors do not meet.
  bool shared = false;
  for (kxCDbListNode* n = handle->FirstObject(0); n && n != handle->EndOfList(0); n = n->m_pNext)
    if (auto* c = dynamic_cast<kxCMapViewContext*>(n); c && c->registry_ && !c->registry_->m_deep)
      shared = true;
  // A shallow copy goes to the first context on the handle; once one such copy is in use, later
  // contexts get a deep one.
  kxCLayerRegistry* reg = shared ? kxCLayerRegistry::CopyDeep(handle->Registry(), false, false)
                                 : kxCLayerRegistry::CopyShallow(handle->Registry());
  if (!reg || !reg->m_pView || !reg->m_pLayerTable) {
    kxCLayerRegistry::Destroy(reg);
    return nullptr;
  }
  kxCMapCatalog* catalog = set->Catalog();
  auto* c = new (std::nothrow) kxCMapViewContext(name, nullptr, catalog);
  if (!c) {
    kxCLayerRegistry::Destroy(reg);
    return nullptr;
  }
  c->handle_ = handle;
  // handle_ must be set before this call, because the forbidden types and scale tables are taken
  // from the handle's map set.
  c->AttachRegistry(reg);
  c->SetPixelFactors(fx, fy, reg->m_metresPerDegree);
  handle->InsertObject(0, c);
  return c;
}

// Takes over the registry whatever the outcome: it is destroyed here on failure and by Detach
// after success, so the caller must not use or free it afterwards.
bool kxCMapViewContext::AttachRegistry(kxCLayerRegistry* reg) {
  kxCMapSet* set = handle_ ? handle_->MapSet() : nullptr;
  if (!reg || !reg->m_pView || !reg->m_pLayerTable || !catalog_) {
    kxCLayerRegistry::Destroy(reg);
    return false;
  }
  kxCMapCatalog* catalog = const_cast<kxCMapCatalog*>(catalog_);
  registry_ = reg;
  view_ = reg->m_pView;
  attached_ = true;
  saver_ = std::make_unique<kxCMapViewSaver>(this);
  if (kxCDrawSetup* setup = reg->m_pDrawSetup) {
    setup->Attach(reg->m_pView, reg->m_pLayerTable, catalog->Layers(),
                  catalog->MapCount() ? catalog->GetMapInfo(0) : nullptr, catalog->MapCount());
    // The set-up must not keep a terrain from elsewhere; AttachTerrain supplies this context's own
    // later.
    setup->SetTerrain(nullptr);
    setup->MarkChanged(true);
  }
  drawLayers_ = std::make_unique<kxCRegistryDrawLayers>(
      reg, catalog, set ? set->ForbiddenTypes() : nullptr,
      set ? const_cast<kxCMapScaleTables*>(set->ScaleTables()) : nullptr);
  setupJoin_ = std::make_unique<kxCDrawSetupJoin>(reg->m_pDrawSetup);
  // This call creates prep_, so the two statements after it, which connect the set-up and the draw
  // layers to it, cannot come earlier.
  AttachLayers(drawLayers_.get(), drawLayers_.get(), drawLayers_->Maps(), drawLayers_->MapCount());
  prep_->SetDrawSetup(setupJoin_.get());
  drawLayers_->SetPreparation(prep_.get());
  scaleRecord_ = reg->m_pCurrentScale;
  corrThreshold_ = reg->m_latThreshold;
  corrTolerance_ = reg->m_latTolerance;
  roads_ = std::make_unique<kxCRoadLayerLists>();
  roads_->Build(catalog, reg->m_pDrawSetup);
  redraw_ = kRedrawFull;
  return true;
}

bool kxCMapViewContext::Rebind(kxCLayerRegistry* registry, kxIViewTerrain* terrain) {
  // Detach also clears the screen rectangle, so SetScreenRect has to be called again after a
  // rebind. If attaching fails, the context stays detached.
  Detach();
  if (!AttachRegistry(registry)) return false;
  Refresh(true);
  AttachTerrain(terrain, false);
  return true;
}

int32_t kxCMapViewContext::SetRoutingCallbacks(bool on) {
  if (!attached_ || !registry_ || !registry_->m_pLayerTable) return -1;
  return kxInstallRoutingHooks(registry_->m_pLayerTable, on);
}

int32_t kxCMapViewContext::MarineText(const kxDrawObject_t& o) {
  marineText_[0] = 0;
  if (!attached_) return 0;
  // An object with a name id counts as having text, but the buffer stays empty; it is filled only
  // when the marine decoder supplies the value.
  if (o.nameId != -1) return 1;
  return drawLayers_ ? drawLayers_->MarineValue(o, marineText_, sizeof marineText_) : 0;
}

void kxCMapViewContext::Delete(kxCMapViewContext* context) { delete context; }

void kxCRoadLayerLists::Build(kxCMapCatalog* catalog, const kxCDrawSetup* setup) {
  first.clear();
  second.clear();
  secondShown.clear();
  if (!catalog) return;
  const kxLayerInfo_t* layers = catalog->Layers();
  for (uint16_t m = 0; m < catalog->MapCount(); ++m) {
    const kxMapInfo_t* map = catalog->GetMapInfo(m);
    if (map->mapKind != 7) continue;
    // The sum is formed in 32 bits, so a first layer of 65530 with 10 layers does not wrap round
    // to a small number.
    for (uint32_t l = map->firstLayer;
         l < uint32_t{map->firstLayer} + map->layerCount && l < catalog->LayerCount(); ++l) {
      if (layers[l].layerClass == 11) first.push_back(static_cast<uint16_t>(l));
      if (layers[l].layerClass != 12) continue;
      second.push_back(static_cast<uint16_t>(l));
      // second and secondShown run in parallel, one entry per class 12 layer. The visibility is a
      // snapshot from the time of Build.
      secondShown.push_back(setup && l < setup->LayerCount() ? setup->Visibility()[l] : 0);
    }
  }
}

void kxCMapViewContext::AttachLayers(kxIDrawLayers* layers, kxIShapeRecordSource* records,
                                     kxMapInfo_t* const* maps, uint16_t mapCount) {
  layers_ = layers;
  prep_ = std::make_unique<kxCDrawPreparation>(this, maps, mapCount);
  prep_->AttachRegistry(layers, view_, records);
}

void kxCMapViewContext::AttachTerrain(kxIViewTerrain* terrain, bool owned) {
  if (!attached_) {
    // An owned terrain is deleted even when the context is detached, so passing owned as true
    // gives up the object in every case.
    if (owned) delete terrain;
    return;
  }
  // Attaching the same terrain again must not delete it, hence the pointer comparison.
  if (terrain_ && ownsTerrain_ && terrain_ != terrain) delete terrain_;
  terrain_ = terrain;
  ownsTerrain_ = owned && terrain != nullptr;
  if (terrain_) terrain_->SetView(view_);
  kxCDrawSetup* setup = registry_ ? registry_->m_pDrawSetup : nullptr;
  if (setup) {
    setup->SetTerrain(terrain_);
    setup->Set3DRequested(terrain_ != nullptr, screen_);
  }
  if (prep_) prep_->SetTerrain(terrain_);
}

void kxCMapViewContext::Detach() {
  // The set-up has to forget the terrain before it is deleted below.
  if (registry_ && registry_->m_pDrawSetup) registry_->m_pDrawSetup->SetTerrain(nullptr);
  if (ownsTerrain_) delete terrain_;
  terrain_ = nullptr;
  ownsTerrain_ = false;
  // The preparation refers to the layers and the view, so it goes before drawLayers_ and the
  // registry that holds the view.
  prep_.reset();
  saver_.reset();
  layers_ = nullptr;
  scaleRecord_ = nullptr;
  if (registry_) {
    // The registry copy goes, and with it the view transform it held.
    drawLayers_.reset();
    setupJoin_.reset();
    roads_.reset();
    kxCLayerRegistry::Destroy(registry_);
    registry_ = nullptr;
    view_ = nullptr;
  }
  secondary_.reset();
  corrActive_ = false;
  corrAllowed_ = true;
  corrFactor_ = 1.0;
  screen_ = {};
  region_ = {};
  corners_ = {};
  highlights_.clear();
  attached_ = false;
}

// Derives region_ and corners_ from the view and the screen rectangle. It has to run after a
// change to either, as clamping, centring and picking build on these values.
void kxCMapViewContext::Recompute() {
  region_ = view_->ScreenRectToMapBox(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  const int32_t r[4] = {screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax};
  corners_ = view_->CornerTriple(r);
}

void kxCMapViewContext::Refresh(bool redraw) {
  if (!attached_) return;
  // The correction is computed only when none is active. A caller that has moved or zoomed the
  // view must undo the old one first, or the stretch for the former latitude would remain.
  if (!corrActive_ && corrAllowed_ && view_->valid && view_->groundScale < corrThreshold_) {
    // The copy is taken before SquareToLatitude alters the view, since it serves both as the
    // uncorrected view and as the way back if the correction fails.
    if (secondary_)
      *secondary_ = *view_;
    else
      secondary_ = std::make_unique<kxCViewTransform>(*view_);
    const int32_t r[4] = {screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax};
    double k = 1.0;
    corrActive_ = view_->SquareToLatitude(r, &k) != 0;
    corrFactor_ = corrActive_ ? k : 1.0;
    if (corrActive_)
      KeepUncorrectedScale();
    else
      UndoTo(*secondary_);
  }
  Recompute();
  // By now the view reports its uncorrected scale again, so the shared scale record is free of the
  // stretch.
  if (scaleRecord_) *scaleRecord_ = view_->groundScale;
  view_->SetVisibleArea(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  if (secondary_)
    secondary_->SetVisibleArea(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  if (redraw) redraw_ = kRedrawFull;
}

void kxCMapViewContext::UndoTo(const kxCViewTransform& saved) {
  // A copy does not follow the terrain; the primary keeps its own.
  kxITerrainTransform* terrain = view_->TerrainTransform();
  *view_ = saved;
  view_->SetTerrainTransform(terrain);
  view_->NotifyTerrainTransform();
}

void kxCMapViewContext::KeepUncorrectedScale() {
  // The corrected view reports the uncorrected scale, so that zoom levels,
  // scale limits and later zooms do not drift with the stretch.
  view_->groundScaleX = secondary_->groundScaleX;
  view_->groundScaleY = secondary_->groundScaleY;
  view_->groundScale = secondary_->groundScale;
}

void kxCMapViewContext::UndoCorrection() {
  if (!attached_ || !corrActive_ || !secondary_) return;
  // region_ and corners_ still describe the corrected view after this; whoever needs them next has
  // to call Recompute. The secondary view is kept for reuse.
  UndoTo(*secondary_);
  corrActive_ = false;
}

int32_t kxCMapViewContext::CorrectionChanged(int32_t x, int32_t y) const {
  if (!attached_ || !corrActive_) return 0;
  const int32_t pt[2] = {x, y};
  double f = 0;
  if (!view_->GetLatitudeFactor(pt, f)) return 0;
  // Compares the factor at a screen point with the one in use: with a tolerance of 0.02, a change
  // from 1.50 to 1.53 asks for a new correction.
  return std::fabs(f - corrFactor_) >= corrTolerance_ ? 1 : 0;
}

kxMapBox kxCMapViewContext::UncorrectedRegion() const {
  // While a correction is active, region_ comes from the stretched view, so the region is worked
  // out afresh from the secondary one.
  if (corrActive_ && secondary_)
    return secondary_->ScreenRectToMapBox(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  return region_;
}

void kxCMapViewContext::SetPixelFactors(double fx, double fy, double metresPerDegree) {
  if (!attached_) return;
  UndoCorrection();
  view_->pixelFactorX = fx;
  view_->pixelFactorY = fy;
  // Zero or a negative length keeps the present map unit length.
  if (metresPerDegree > 0) view_->mapUnitLength = metresPerDegree;
  view_->ComputeGroundScale();
  Refresh(true);
}

int32_t kxCMapViewContext::SetScreenRect(const kxIntRect_t& r) {
  const bool wasCorrected = corrActive_;
  UndoCorrection();
  int32_t full = 0;
  if (attached_ && (r.xmin != screen_.xmin || r.ymin != screen_.ymin || r.xmax != screen_.xmax ||
                    r.ymax != screen_.ymax)) {
    // Growing beyond the old rectangle on any side exposes area not drawn before: 800 to 900
    // pixels wide asks for a full redraw, 800 to 700 by itself does not.
    full = r.xmin < screen_.xmin || r.ymin < screen_.ymin || r.xmax > screen_.xmax ||
           r.ymax > screen_.ymax;
  }
  screen_ = r;
  if (!wasCorrected && FullRedrawAsked()) full = 1;
  Refresh(false);
  if (full) redraw_ = kRedrawFull;
  return full;
}

bool kxCMapViewContext::FullRedrawAsked() {
  if (!prep_) return false;
  return (prep_->Setup() && prep_->Setup()->FullRedrawPending()) || prep_->MapFlagsChanged();
}

void kxCMapViewContext::SetIntegerPath(bool on) {
  if (!attached_) return;
  view_->SetIntegerPath(on ? 1 : 0);
  // Both views get the same setting, so undoing the correction does not switch the path back.
  if (secondary_) secondary_->SetIntegerPath(on ? 1 : 0);
}

void kxCMapViewContext::SetOption0(uint8_t value) { kxSetEngineOption(0, &value); }

uint8_t kxCMapViewContext::GetOption0() {
  uint8_t value = 0;
  kxGetEngineOption(0, &value);
  return value;
}

int32_t kxCMapViewContext::LayerDrawInfo(int32_t layer, uint16_t row, double out[6]) const {
  kxCMapSet* set = handle_ ? handle_->MapSet() : nullptr;
  if (!attached_ || !set || !set->ScaleTables()) return 0;
  return set->ScaleTables()->Query(layer, row, out);
}

bool kxCMapViewContext::LayerShown(const kxCDrawSetup* setup, uint16_t layer) {
  return setup && layer < setup->LayerCount() && setup->Switches()[layer] != 0 &&
         setup->Visibility()[layer] != 0;
}

int32_t kxCMapViewContext::GetZoomLevel() const {
  if (!attached_) return -1;
  // Works with corrected views too, because KeepUncorrectedScale leaves the plain scale in view_.
  return kxZoomLevelOf(view_->groundScale, 0);
}

kxMapPoint kxCMapViewContext::GetMapCentre() const {
  if (!attached_) return {0, 0};
  // The midpoint of the top right and bottom left corners is the centre of the view even when it
  // is rotated.
  return {(corners_.p[2] + corners_.p[4]) / 2, (corners_.p[3] + corners_.p[5]) / 2};
}

int32_t kxCMapViewContext::Snap(int32_t v) const {
  if (snapStep <= 0) return v;
  const int32_t step = snapStep, a = std::abs(v);
  int32_t q = a / step, rem = a % step;
  // With a step of 8, 12 gives 8, 13 gives 16 and -13 gives -16. The sign is put back at the end
  // so that both directions round alike.
  if (2 * rem > step) ++q;  // exactly half goes toward zero
  return v < 0 ? -q * step : q * step;
}

void kxCMapViewContext::ClampPan(int32_t& dx, int32_t& dy) const {
  // The region's move (the content follows the offset, the region goes the
  // other way).
  const kxMapPoint d = view_->ScreenDeltaToMap(dx, dy);
  double mx = d.x, my = d.y;
  const double* w = catalog_->worldBounds;
  const double minX = w[0], maxX = w[1];
  // The northern bound gives the smaller view Y, so the latitude maximum w[3] supplies minY.
  const double minY = kxViewYFromLatitude(w[3]), maxY = kxViewYFromLatitude(w[2]);
  auto clamp = [](double& m, double lo, double hi, double minB, double maxB) {
    // A region already past the border cannot move further out; otherwise the move stops at the
    // border: lo 5, border 0 and a move of -8 leave -5.
    if (m < 0) m = lo < minB ? 0 : std::max(m, minB - lo);
    if (m > 0) m = hi > maxB ? 0 : std::min(m, maxB - hi);
  };
  clamp(mx, region_.x1, region_.x2, minX, maxX);
  clamp(my, region_.y1, region_.y2, minY, maxY);
  const kxScreenPoint s = view_->MapDeltaToScreen(mx, my);
  dx = Snap(s.x);
  dy = Snap(s.y);
}

kxPanResult kxCMapViewContext::Pan(int32_t dx, int32_t dy) {
  kxPanResult r;
  if (!attached_) return r;
  // The clamped and snapped offset is what the result reports; callers have to scroll by that and
  // not by the offset they asked for.
  ClampPan(dx, dy);
  r.dx = dx;
  r.dy = dy;
  const int32_t cx = (screen_.xmin + screen_.xmax) / 2, cy = (screen_.ymin + screen_.ymax) / 2;
  // Scrolling is possible only if the old picture is still good. A pending full redraw, or a
  // latitude factor at the new centre too far from the current one, leads to a recentring instead.
  if (redraw_ == kRedrawFull || (prep_ && prep_->Setup() && prep_->Setup()->FullRedrawPending()) ||
      CorrectionChanged(cx - dx, cy - dy)) {
    // Content moves with the offset, so the coming centre lies on the opposite side: on an 800
    // pixel wide screen a dx of 100 brings the point at 300 to the middle.
    const kxMapPoint target = view_->ScreenToMapD((screen_.xmin + screen_.xmax) / 2.0 - dx,
                                                  (screen_.ymin + screen_.ymax) / 2.0 - dy);
    kxViewParams p{target.x, target.y, view_->groundScale, 360.0};
    Recentre(p);
    r.recentred = true;
  } else {
    const int32_t off[2] = {dx, dy};
    // The uncorrected view moves by the same map distance (the region's move),
    // so that both keep one centre and undoing the correction does not shift
    // the view.
    const kxMapPoint moved = view_->ScreenDeltaToMap(dx, dy);
    view_->PanScreen(off);
    if (corrActive_ && secondary_) {
      secondary_->PanMap(moved.x, moved.y);
      KeepUncorrectedScale();
    }
    redraw_ = kRedrawScroll;
    const kxIntRect_t m{screen_.xmin + dx, screen_.ymin + dy, screen_.xmax + dx, screen_.ymax + dy};
    // No overlap means the moved picture leaves the screen entirely, as with a dx of 800 on a
    // screen from 0 to 800, and nothing of it can be reused.
    r.noOverlap = !(m.xmin < screen_.xmax && screen_.xmin < m.xmax && m.ymin < screen_.ymax &&
                    screen_.ymin < m.ymax);
  }
  Recompute();
  // Asked again after the move, since the new position may change the map flags; a scroll is then
  // reported as a recentring.
  if (r.recentred || FullRedrawAsked()) {
    redraw_ = kRedrawFull;
    r.recentred = true;
  }
  return r;
}

void kxCMapViewContext::ZoomBy(double f, double tx, double ty) {
  // Written as a negated comparison so that NaN is rejected together with zero and negative
  // factors.
  if (!attached_ || !(f > 0)) return;
  UndoCorrection();
  // Dividing makes factors above 1 zoom in: a scale of 10000 with factor 2 becomes 5000, within
  // the catalogue's limits.
  const double scale = std::clamp(view_->groundScale / f, catalog_->minScale, catalog_->maxScale);
  if (scale != view_->groundScale) view_->SetGroundScale(scale);
  // The centre is read after the scale change, and the view is then moved so that the target point
  // lies in the middle of the screen.
  const kxMapPoint c =
      view_->ScreenToMapD((screen_.xmin + screen_.xmax) / 2.0, (screen_.ymin + screen_.ymax) / 2.0);
  view_->PanMap(tx - c.x, ty - c.y);
  Refresh(true);
}

void kxCMapViewContext::ZoomAboutCentre(double f) {
  const kxMapPoint c = GetMapCentre();
  ZoomBy(f, c.x, c.y);
}

void kxCMapViewContext::Recentre(const kxViewParams& p) {
  if (!attached_) return;
  UndoCorrection();
  // Undoing the correction leaves the corners stale, and the centre read next comes from them.
  Recompute();
  const kxMapPoint c = GetMapCentre();
  view_->PanMap(p.centreX - c.x, p.centreY - c.y);
  // 360.0 stands for keeping the rotation. Other values are radians, while the view reports
  // degrees; differences below 0.001 are ignored.
  if (p.rotation != 360.0) {
    const double d = p.rotation - view_->GetRotationDegrees() * kDegToRad;
    if (std::fabs(d) >= 0.001) {
      const double centre[2] = {(screen_.xmin + screen_.xmax) / 2.0,
                                (screen_.ymin + screen_.ymax) / 2.0};
      view_->RotateAbout(centre, d);
    }
  }
  Recompute();
  // The factor is chosen so that ZoomBy ends at p.scale, and ZoomBy also refreshes. With a scale
  // of zero or less just the position and rotation change, without a Refresh.
  if (p.scale > 0) ZoomBy(view_->groundScale / p.scale, p.centreX, p.centreY);
}

int32_t kxCMapViewContext::FitCorners(const kxCornerTriple& in, const kxIntRect_t& r) {
  if (!attached_ || r.xmin == r.xmax || r.ymin == r.ymax) return 0;
  auto near = [](const double* a, const double* b) {
    return std::fabs(a[0] - b[0]) < 1e-6 && std::fabs(a[1] - b[1]) < 1e-6;
  };
  // Coinciding corners would give an edge of length zero and no usable transform. The test comes
  // before UndoCorrection, so a refused call leaves the view as it was.
  if (near(in.p, in.p + 2) || near(in.p, in.p + 4)) return 0;
  UndoCorrection();
  kxCornerTriple t = in;
  const int32_t cur[4] = {r.xmin, r.ymin, r.xmax, r.ymax};
  const kxCornerTriple now = view_->CornerTriple(cur);
  kxMatchCornerAspect(t, now);
  // The scale follows the ratio of the left edges: a wanted edge twice as long as the present one
  // doubles it. The root is needed because the lengths are squared.
  const double scale = view_->groundScale * std::sqrt(LeftEdgeSq(t) / LeftEdgeSq(now));
  const double limited = std::clamp(scale, catalog_->minScale, catalog_->maxScale);
  if (limited != scale && scale > 0) {
    const double k = limited / scale;
    const double cx = (t.p[2] + t.p[4]) / 2, cy = (t.p[3] + t.p[5]) / 2;
    // The corners are scaled about their common centre, so hitting a scale limit changes the size
    // shown but not the middle.
    for (int i = 0; i < 3; ++i) {
      t.p[2 * i] = cx + (t.p[2 * i] - cx) * k;
      t.p[2 * i + 1] = cy + (t.p[2 * i + 1] - cy) * k;
    }
  }
  view_->SetFromThreePoints(r.xmin, r.ymin, r.xmax, r.ymin, r.xmin, r.ymax, t.p[0], t.p[1], t.p[2],
                            t.p[3], t.p[4], t.p[5]);
  Refresh(true);
  return 1;
}

int32_t kxCMapViewContext::ZoomToRegionScaled(const kxMapBox& region, double k) {
  if (!attached_) return 0;
  const double cx = (region.x1 + region.x2) / 2, cy = (region.y1 + region.y2) / 2;
  // k stretches the region about its centre; 1.2 asks for a view 20 percent wider and higher than
  // the region.
  const double hw = (region.x2 - region.x1) / 2 * k, hh = (region.y2 - region.y1) / 2 * k;
  UndoCorrection();
  const int32_t r[4] = {screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax};
  kxCornerTriple t;
  if (!view_->FitMapBox(r, cx - hw, cx + hw, cy - hh, cy + hh, t, nullptr)) {
    // The correction was undone above, so the view has to be refreshed even though no fit was
    // found.
    Refresh(true);
    return 0;
  }
  FitCorners(t, screen_);
  const double viewH = region_.y2 - region_.y1;
  // After the fit, and the correction Refresh may add, the view can be lower than wanted. A height
  // of 8 where 10 is needed zooms by 0.8, which raises the scale by a quarter.
  if (viewH < 2 * hh && viewH > 0) ZoomAboutCentre(viewH / (2 * hh));
  return 1;
}

namespace {

// The screen box of a corner triple's four corners through a view.
kxIntRect_t TripleScreenBox(const kxCViewTransform& v, const kxCornerTriple& t) {
  // The triple lacks the bottom right corner; it follows as top right plus bottom left minus top
  // left.
  const double xs[4] = {t.p[0], t.p[2], t.p[4], t.p[2] + t.p[4] - t.p[0]};
  const double ys[4] = {t.p[1], t.p[3], t.p[5], t.p[3] + t.p[5] - t.p[1]};
  // The box starts inside out, so the first corner sets all four sides.
  kxIntRect_t r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int i = 0; i < 4; ++i) {
    const kxScreenPoint s = v.MapToScreen(xs[i], ys[i]);
    r.xmin = std::min(r.xmin, s.x), r.ymin = std::min(r.ymin, s.y);
    r.xmax = std::max(r.xmax, s.x), r.ymax = std::max(r.ymax, s.y);
  }
  return r;
}

}  // namespace

void kxCMapViewContext::ZoomToRect(const kxIntRect_t& rect, bool zoomIn) {
  if (!attached_ || rect.xmin == rect.xmax || rect.ymin == rect.ymax) return;
  const kxMapPoint a = view_->ScreenToMapD(rect.xmin, rect.ymin);
  const kxMapPoint b = view_->ScreenToMapD(rect.xmax, rect.ymax);
  const kxMapPoint target{(a.x + b.x) / 2, (a.y + b.y) / 2};
  kxIntRect_t current = screen_, wanted = rect;
  // The rectangle is in pixels of the corrected view, but the fit works on the uncorrected one.
  // Both rectangles are therefore carried over through map corners, before UndoCorrection changes
  // view_.
  if (corrActive_ && secondary_) {
    const int32_t r[4] = {rect.xmin, rect.ymin, rect.xmax, rect.ymax};
    current = TripleScreenBox(*secondary_, corners_);
    wanted = TripleScreenBox(*secondary_, view_->CornerTriple(r));
  }
  UndoCorrection();
  const int32_t c4[4] = {current.xmin, current.ymin, current.xmax, current.ymax};
  const int32_t w4[4] = {wanted.xmin, wanted.ymin, wanted.xmax, wanted.ymax};
  const kxCornerTriple now = view_->CornerTriple(c4);
  kxCornerTriple inner = view_->CornerTriple(w4);
  kxMatchCornerAspect(inner, now);
  // Zooming in makes the wanted part fill the screen; zooming out places the present view's
  // corners into the small rectangle, so the content shrinks to it.
  if (zoomIn)
    FitCorners(inner, current);
  else
    FitCorners(now, TripleScreenBox(*view_, inner));
  // The fit may bring a new correction, so the view is put back on the centre taken from the
  // rectangle at the start.
  Recentre({target.x, target.y, view_->groundScale, 360.0});
}

int32_t kxCMapViewContext::ZoomToRegion(const kxMapBox& region) {
  if (!attached_) return 0;
  const double w = region.x2 - region.x1, h = region.y2 - region.y1;
  // A margin of 5 percent on each side makes a region 100 wide 110 wide; the check after the fit
  // uses the same 1.1.
  const kxMapBox wide{region.x1 - 0.05 * w, region.x2 + 0.05 * w, region.y1 - 0.05 * h,
                      region.y2 + 0.05 * h};
  UndoCorrection();
  const int32_t r[4] = {screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax};
  kxCornerTriple t;
  if (!view_->FitMapBox(r, wide.x1, wide.x2, wide.y1, wide.y2, t, nullptr)) {
    Refresh(true);
    return 0;
  }
  FitCorners(t, screen_);
  const double viewH = region_.y2 - region_.y1;
  if (viewH < 1.1 * h && viewH > 0) ZoomAboutCentre(viewH / (1.1 * h));
  return 1;
}

void kxCMapViewContext::CentreOnRegion(const kxMapBox& region) {
  if (!attached_) return;
  UndoCorrection();
  Recompute();
  const kxMapPoint c = GetMapCentre();
  view_->PanMap((region.x1 + region.x2) / 2 - c.x, (region.y1 + region.y2) / 2 - c.y);
  Recompute();
  // If the region fits after the move, the scale is kept and only a refresh is needed; otherwise
  // ZoomToRegion chooses a new one.
  if (region.x1 >= region_.x1 && region.x2 <= region_.x2 && region.y1 >= region_.y1 &&
      region.y2 <= region_.y2)
    Refresh(true);
  else
    ZoomToRegion(region);
}

void kxCMapViewContext::PrepareDraw() {
  if (!attached_) return;
  // A scrolling Pan does not go through Refresh, so the visible area is set again for the coming
  // draw.
  view_->SetVisibleArea(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  if (secondary_)
    secondary_->SetVisibleArea(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  if (viewHook) viewHook(screen_, region_);
  // The set-up decides for this rectangle whether terrain is drawn before the
  // accessor is prepared for it.
  kxCDrawSetup* setup = registry_ ? registry_->m_pDrawSetup : nullptr;
  if (setup) setup->Update(screen_);
  if (terrain_ && setup && setup->TerrainActive()) terrain_->Update(screen_);
}

int32_t kxCMapViewContext::Pick(int32_t x, int32_t y, kxIPickVisitor* visitor, bool marineTextOnly,
                                const kxIntRect_t* rect) {
  if (!attached_ || visitor == nullptr) return 0;
  // Without a rectangle the search box reaches 5 pixels to each side: a pick at x 100 covers 95 to
  // 105.
  const kxIntRect_t s = rect ? *rect : kxIntRect_t{x - 5, y - 5, x + 5, y + 5};
  const kxMapBox m = view_->ScreenRectToMapBox(s.xmin, s.ymin, s.xmax, s.ymax);
  const kxDblBox_t area = kxLatitudeBoxFromViewBox(m.x1, m.x2, m.y1, m.y2);
  visitor->Begin();
  auto marineText = [&](const kxDrawObject_t& o) {
    // MarineText comes last because it has to select and format the value; the other tests are
    // plain field checks. It also overwrites the context's text buffer.
    return o.marine > 0 || o.nameId != -1 || MarineText(o) != 0;
  };
  // Highlighted objects are offered first, so they win over objects beneath them when the visitor
  // stops at its first hit.
  bool stop = highlightsEnabled && !PickHighlighted(area, visitor, marineTextOnly);
  if (layers_ && !stop) {
    // The set-up's visible layer list when the caller gave none: its draw
    // order, else every layer switched on and visible.
    std::vector<int32_t> pickLayers = visibleLayers;
    kxCDrawSetup* setup = registry_ ? registry_->m_pDrawSetup : nullptr;
    if (pickLayers.empty() && setup) {
      uint16_t n = 0;
      const uint16_t* order = setup->Order(&n);
      for (uint16_t i = 0; i < n; ++i) pickLayers.push_back(order[i]);
      if (n == 0)
        for (uint16_t l = 0; l < setup->LayerCount(); ++l)
          if (LayerShown(setup, l)) pickLayers.push_back(l);
    }
    for (int32_t pos : pickLayers) {
      kxDrawLayer_t l;
      if (!layers_->Layer(pos, l) || l.kind == 15) continue;
      if (!layers_->SelectObjects(pos, area, kxDblBox_t{})) continue;
      for (const kxDrawObject_t* o = layers_->NextObject(); o && !stop; o = layers_->NextObject()) {
        if (marineTextOnly && !marineText(*o)) continue;
        // Objects in the highlight list are left to PickHighlighted, so the visitor does not get
        // them a second time.
        if (Highlighted(pos, *o) || o->marine == 0) continue;
        if (visitor->Visit(pos, *o) == 0) stop = true;
      }
      // Needed in particular after an early stop, when the layer's selection is still open.
      layers_->ResetObjects();
      if (stop) break;
    }
  }
  // End is reached after a stop as well, so each Begin on the visitor is matched.
  return visitor->End();
}

bool kxCMapViewContext::PickHighlighted(const kxDblBox_t& area, kxIPickVisitor* visitor,
                                        bool marineTextOnly) {
  if (!layers_) return true;
  for (const kxObjectRef& ref : highlights_) {
    kxDblBox_t box{};
    const kxDrawObject_t* o = layers_->ObjectByReference(ref, &box);
    if (!o || o->kind == 12) continue;
    // These objects are looked up by reference and not through an area selection, so the overlap
    // with the search box is tested here, in latitude and longitude.
    if (box.xmin > area.xmax || box.xmax < area.xmin || box.ymin > area.ymax ||
        box.ymax < area.ymin)
      continue;
    if (marineTextOnly && o->marine <= 0 && o->nameId == -1 && MarineText(*o) == 0) continue;
    // False means that the visitor wants no more objects; a reference that cannot be resolved is
    // merely skipped.
    if (visitor->Visit(o->position, *o) == 0) return false;
  }
  return true;
}

bool kxCMapViewContext::Highlighted(int32_t position, const kxDrawObject_t& o) const {
  if (highlights_.empty() || !registry_ || !registry_->m_pLayerTable) return false;
  for (const kxObjectRef& h : highlights_) {
    if (h.mapSlot != o.map || h.record != o.reference) continue;
    const kxCLayerCursor* layer = registry_->m_pLayerTable->FindLayerById(h.mapSlot, h.layerId);
    // Map and record number do not identify the layer, so the cursor found by layer id is compared
    // with the one at this position.
    if (layer && layer == registry_->m_pLayerTable->GetLayer(static_cast<uint32_t>(position)))
      return true;
  }
  return false;
}

// ----------------------------------------------------------------- saver

struct kxCMapViewSaver::State {
  kxCViewTransform primary;
  std::unique_ptr<kxCViewTransform> secondary;
  bool active = false;
  double factor = 1.0;
  kxIntRect_t screen{};
  kxMapBox region{};
  kxCornerTriple corners{};
};

void kxCMapViewSaver::Save(State& s) const {
  const kxCMapViewContext& c = *context_;
  s.primary = *c.view_;
  // A null secondary in the state means the context had none, in which case no correction was
  // active either.
  if (c.secondary_) s.secondary = std::make_unique<kxCViewTransform>(*c.secondary_);
  s.active = c.corrActive_;
  s.factor = c.corrFactor_;
  s.screen = c.screen_;
  s.region = c.region_;
  s.corners = c.corners_;
}

void kxCMapViewSaver::Restore(const State& s) {
  kxCMapViewContext& c = *context_;
  // UndoTo is used in place of a plain assignment, so the view keeps its own link to the terrain.
  c.UndoTo(s.primary);
  if (s.secondary) {
    if (c.secondary_)
      *c.secondary_ = *s.secondary;
    else
      c.secondary_ = std::make_unique<kxCViewTransform>(*s.secondary);
  }
  c.corrActive_ = s.active;
  c.corrFactor_ = s.factor;
  c.screen_ = s.screen;
  c.region_ = s.region;
  c.corners_ = s.corners;
}

template <typename Op>
void kxCMapViewSaver::Run(Op op) {
  kxCMapViewContext& c = *context_;
  if (!c.attached_) return;
  State s;
  Save(s);
  op();
  // Centre, scale and rotation must be read before Restore puts the old view back; they are all
  // that survives of the operation. redraw_ is not part of the state, so a redraw asked for by the
  // operation stays asked for.
  const kxMapPoint centre = c.GetMapCentre();
  const kxViewParams p{centre.x, centre.y, c.view_->groundScale,
                       c.view_->GetRotationDegrees() * kDegToRad};
  Restore(s);
  c.Recentre(p);
}

void kxCMapViewSaver::ZoomToRect(const kxIntRect_t& rect, bool zoomIn) {
  Run([&] { context_->ZoomToRect(rect, zoomIn); });
}

int32_t kxCMapViewSaver::ZoomToRegion(const kxMapBox& region) {
  // Stays 0 if the context is detached, as Run then returns without calling the operation.
  int32_t r = 0;
  Run([&] { r = context_->ZoomToRegion(region); });
  return r;
}

int32_t kxCMapViewSaver::ZoomToRegionScaled(const kxMapBox& region, double k) {
  int32_t r = 0;
  Run([&] { r = context_->ZoomToRegionScaled(region, k); });
  return r;
}

void kxCMapViewSaver::CentreOnRegion(const kxMapBox& region) {
  Run([&] { context_->CentreOnRegion(region); });
}

kxScreenPoint kxCMapViewSaver::MapToScreen(double x, double y) const {
  if (!context_->attached_) return {0, 0};
  return context_->view_->MapToScreen(x, y);
}

kxMapBox kxCMapViewSaver::GetRegion() const { return context_->UncorrectedRegion(); }

int32_t kxCMapViewSaver::GetZoomLevel() const { return context_->GetZoomLevel(); }
