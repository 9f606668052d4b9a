#include "kx/draw/viewcontext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kx/catalog/catalog.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;

double LeftEdgeSq(const kxCornerTriple& t) {
  const double dx = t.p[4] - t.p[0], dy = t.p[5] - t.p[1];
  return dx * dx + dy * dy;
}

}  // namespace

kxCMapViewContext::kxCMapViewContext(const char* name, kxCViewTransform* view,
                                     const kxCMapCatalog* catalog)
    : name_(name ? name : ""), view_(view), catalog_(catalog) {
  attached_ = view_ != nullptr && catalog_ != nullptr;
}

kxCMapViewContext::~kxCMapViewContext() { Detach(); }

void kxCMapViewContext::AttachLayers(kxIDrawLayers* layers, kxIShapeRecordSource* records,
                                     kxMapInfo_t* const* maps, uint16_t mapCount) {
  layers_ = layers;
  prep_ = std::make_unique<kxCDrawPreparation>(this, maps, mapCount);
  prep_->AttachRegistry(layers, view_, records);
}

void kxCMapViewContext::Detach() {
  prep_.reset();
  secondary_.reset();
  corrActive_ = false;
  corrAllowed_ = true;
  corrFactor_ = 1.0;
  screen_ = {};
  region_ = {};
  corners_ = {};
  attached_ = false;
}

void kxCMapViewContext::Recompute() {
  region_ = view_->ScreenRectToMapBox(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  const int32_t r[4] = {screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax};
  corners_ = view_->CornerTriple(r);
}

void kxCMapViewContext::Refresh(bool redraw) {
  if (!attached_) return;
  if (!corrActive_ && corrAllowed_ && view_->valid && view_->groundScale < corrThreshold_) {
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
  UndoTo(*secondary_);
  corrActive_ = false;
}

int32_t kxCMapViewContext::CorrectionChanged(int32_t x, int32_t y) const {
  if (!attached_ || !corrActive_) return 0;
  const int32_t pt[2] = {x, y};
  double f = 0;
  if (!view_->GetLatitudeFactor(pt, f)) return 0;
  return std::fabs(f - corrFactor_) >= corrTolerance_ ? 1 : 0;
}

kxMapBox kxCMapViewContext::UncorrectedRegion() const {
  if (corrActive_ && secondary_)
    return secondary_->ScreenRectToMapBox(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  return region_;
}

void kxCMapViewContext::SetPixelFactors(double fx, double fy, double metresPerDegree) {
  if (!attached_) return;
  UndoCorrection();
  view_->pixelFactorX = fx;
  view_->pixelFactorY = fy;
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

kxMapPoint kxCMapViewContext::GetMapCentre() const {
  if (!attached_) return {0, 0};
  return {(corners_.p[2] + corners_.p[4]) / 2, (corners_.p[3] + corners_.p[5]) / 2};
}

int32_t kxCMapViewContext::Snap(int32_t v) const {
  if (snapStep <= 0) return v;
  const int32_t step = snapStep, a = std::abs(v);
  int32_t q = a / step, rem = a % step;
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
  const double minY = kxViewYFromLatitude(w[3]), maxY = kxViewYFromLatitude(w[2]);
  auto clamp = [](double& m, double lo, double hi, double minB, double maxB) {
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
  ClampPan(dx, dy);
  r.dx = dx;
  r.dy = dy;
  const int32_t cx = (screen_.xmin + screen_.xmax) / 2, cy = (screen_.ymin + screen_.ymax) / 2;
  if (redraw_ == kRedrawFull || (prep_ && prep_->Setup() && prep_->Setup()->FullRedrawPending()) ||
      CorrectionChanged(cx - dx, cy - dy)) {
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
    r.noOverlap = !(m.xmin < screen_.xmax && screen_.xmin < m.xmax && m.ymin < screen_.ymax &&
                    screen_.ymin < m.ymax);
  }
  Recompute();
  if (r.recentred || FullRedrawAsked()) {
    redraw_ = kRedrawFull;
    r.recentred = true;
  }
  return r;
}

void kxCMapViewContext::ZoomBy(double f, double tx, double ty) {
  if (!attached_ || !(f > 0)) return;
  UndoCorrection();
  const double scale = std::clamp(view_->groundScale / f, catalog_->minScale, catalog_->maxScale);
  if (scale != view_->groundScale) view_->SetGroundScale(scale);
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
  Recompute();
  const kxMapPoint c = GetMapCentre();
  view_->PanMap(p.centreX - c.x, p.centreY - c.y);
  if (p.rotation != 360.0) {
    const double d = p.rotation - view_->GetRotationDegrees() * kDegToRad;
    if (std::fabs(d) >= 0.001) {
      const double centre[2] = {(screen_.xmin + screen_.xmax) / 2.0,
                                (screen_.ymin + screen_.ymax) / 2.0};
      view_->RotateAbout(centre, d);
    }
  }
  Recompute();
  if (p.scale > 0) ZoomBy(view_->groundScale / p.scale, p.centreX, p.centreY);
}

int32_t kxCMapViewContext::FitCorners(const kxCornerTriple& in, const kxIntRect_t& r) {
  if (!attached_ || r.xmin == r.xmax || r.ymin == r.ymax) return 0;
  auto near = [](const double* a, const double* b) {
    return std::fabs(a[0] - b[0]) < 1e-6 && std::fabs(a[1] - b[1]) < 1e-6;
  };
  if (near(in.p, in.p + 2) || near(in.p, in.p + 4)) return 0;
  UndoCorrection();
  kxCornerTriple t = in;
  const int32_t cur[4] = {r.xmin, r.ymin, r.xmax, r.ymax};
  const kxCornerTriple now = view_->CornerTriple(cur);
  kxMatchCornerAspect(t, now);
  const double scale = view_->groundScale * std::sqrt(LeftEdgeSq(t) / LeftEdgeSq(now));
  const double limited = std::clamp(scale, catalog_->minScale, catalog_->maxScale);
  if (limited != scale && scale > 0) {
    const double k = limited / scale;
    const double cx = (t.p[2] + t.p[4]) / 2, cy = (t.p[3] + t.p[5]) / 2;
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
  const double hw = (region.x2 - region.x1) / 2 * k, hh = (region.y2 - region.y1) / 2 * k;
  UndoCorrection();
  const int32_t r[4] = {screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax};
  kxCornerTriple t;
  if (!view_->FitMapBox(r, cx - hw, cx + hw, cy - hh, cy + hh, t, nullptr)) {
    Refresh(true);
    return 0;
  }
  FitCorners(t, screen_);
  const double viewH = region_.y2 - region_.y1;
  if (viewH < 2 * hh && viewH > 0) ZoomAboutCentre(viewH / (2 * hh));
  return 1;
}

int32_t kxCMapViewContext::ZoomToRegion(const kxMapBox& region) {
  if (!attached_) return 0;
  const double w = region.x2 - region.x1, h = region.y2 - region.y1;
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
  if (region.x1 >= region_.x1 && region.x2 <= region_.x2 && region.y1 >= region_.y1 &&
      region.y2 <= region_.y2)
    Refresh(true);
  else
    ZoomToRegion(region);
}

void kxCMapViewContext::PrepareDraw() {
  if (!attached_) return;
  view_->SetVisibleArea(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  if (secondary_)
    secondary_->SetVisibleArea(screen_.xmin, screen_.ymin, screen_.xmax, screen_.ymax);
  if (viewHook) viewHook(screen_, region_);
}

int32_t kxCMapViewContext::Pick(int32_t x, int32_t y, kxIPickVisitor* visitor, bool marineTextOnly,
                                const kxIntRect_t* rect) {
  if (!attached_ || visitor == nullptr) return 0;
  const kxIntRect_t s = rect ? *rect : kxIntRect_t{x - 5, y - 5, x + 5, y + 5};
  const kxMapBox m = view_->ScreenRectToMapBox(s.xmin, s.ymin, s.xmax, s.ymax);
  const kxDblBox_t area = kxLatitudeBoxFromViewBox(m.x1, m.x2, m.y1, m.y2);
  visitor->Begin();
  auto marineText = [](const kxDrawObject_t& o) { return o.marine > 0; };
  bool stop = false;
  if (highlightsEnabled)
    for (auto& [pos, o] : highlights) {
      if (marineTextOnly && !marineText(o)) continue;
      if (visitor->Visit(pos, o) == 0) {
        stop = true;
        break;
      }
    }
  if (layers_ && !stop) {
    for (int32_t pos : visibleLayers) {
      kxDrawLayer_t l;
      if (!layers_->Layer(pos, l) || l.kind == 15) continue;
      if (!layers_->SelectObjects(pos, area, kxDblBox_t{})) continue;
      for (const kxDrawObject_t* o = layers_->NextObject(); o && !stop; o = layers_->NextObject()) {
        if (marineTextOnly && !marineText(*o)) continue;
        bool listed = false;
        for (auto& [hp, h] : highlights)
          listed = listed || (hp == pos && h.map == o->map && h.reference == o->reference);
        if (listed || o->marine == 0) continue;
        if (visitor->Visit(pos, *o) == 0) stop = true;
      }
      layers_->ResetObjects();
      if (stop) break;
    }
  }
  return visitor->End();
}
