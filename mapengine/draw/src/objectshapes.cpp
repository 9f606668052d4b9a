/*
 * Turns the record of a bound object into a shape in screen coordinates. Bind ties the object to
 * the feature source; GetShape can then set up grid, clipper and thinning tolerance for the layer,
 * fetches the record and fills a shape of the matching class. Points and segments just pass
 * through the view, while lines and areas are thinned and clipped as the mode asks: 0 neither, 1
 * clip, 2 thin, 3 both. The returned shape stays owned here and is refilled or replaced by the
 * next GetShape.
 */
#include "kx/draw/objectshapes.h"

#include <cstring>
#include <new>

namespace {

kxCShapeObject* NewShapeFor(uint8_t type) {
  switch (type) {
    case 11:
    case 16:
    case 19:
    case 20:
    case 21: return new (std::nothrow) kxCPointShape;
    case 13: return new (std::nothrow) kxCLineShape;
    case 12: return new (std::nothrow) kxCAreaShape;
    case 17:
    case 18: return new (std::nothrow) kxCSegmentShape;
    default: return nullptr;
  }
}

int32_t ToUnits(double degrees, double scale, double origin) {
  // The cast drops the fraction toward zero: 10.6 degrees with origin 10 and scale 0.25 gives 2.
  return static_cast<int32_t>((degrees - origin) / scale);
}

}  // namespace

kxCObjectShapes::~kxCObjectShapes() { delete shape_; }

bool kxCObjectShapes::Bind(uint32_t reference, const void* object) {
  object_ = object;
  return feature_ != nullptr && feature_->Bind(reference, object);
}

void kxCObjectShapes::Unbind() {
  if (feature_) feature_->Reset();
  object_ = nullptr;
}

void kxCObjectShapes::PrepareLayer(int32_t mode) {
  kxCViewTransform* view = context_->view;
  kxCClipper* clipper = context_->clipper;
  const kxShapeLayer_t* layer = context_->layer;
  if (!view || !layer) return;
  const kxGridDefinition_t g = kxViewGridFromUnitTransform(layer->units);
  const double def[4] = {g.xStep, g.yStep, g.xOrigin, g.yOrigin};
  // The latitude maximum comes first because view Y grows southward, which makes the north edge
  // the smaller value.
  const double ext[4] = {layer->extent.xmin, layer->extent.xmax,
                         kxViewYFromLatitude(layer->extent.ymax),
                         kxViewYFromLatitude(layer->extent.ymin)};
  view->SetGrid(def, ext);
  const kxIntRect_t screen{view->visLeft, view->visTop, view->visRight, view->visBottom};
  if (clipper) clipper->Prepare(screen, layer->units, view);
  if (clipper && (mode == 1 || mode == 3) && !(context_->wholeView && *context_->wholeView) &&
      view->axisAligned) {
    // Clipping in map units is chosen when the visible map box lands exactly on the screen
    // rectangle. That needs an axis-aligned view, since a rotated screen is no plain box in map
    // units.
    const kxScreenRect r =
        view->MapBoxToScreenRect(view->visMinX, view->visMaxX, view->visMinY, view->visMaxY);
    if (r.left == screen.xmin && r.top == screen.ymin && r.right == screen.xmax &&
        r.bottom == screen.ymax)
      clipper->mode = clipper->prepared ? kxCClipper::kMapUnits : kxCClipper::kNotPrepared;
  }
  if ((mode == 2 || mode == 3) && context_->tolerance) {
    const kxUnitTransform_t& u = layer->units;
    const kxDblBox_t d =
        kxLatitudeBoxFromViewBox(view->visMinX, view->visMaxX, view->visMinY, view->visMaxY);
    int32_t x1 = ToUnits(d.xmin, u.xScale, u.xOrigin), x2 = ToUnits(d.xmax, u.xScale, u.xOrigin);
    int32_t y1 = ToUnits(d.ymin, u.yScale, u.yOrigin), y2 = ToUnits(d.ymax, u.yScale, u.yOrigin);
    const int32_t w = screen.xmax - screen.xmin + 1, h = screen.ymax - screen.ymin + 1;
    // The tolerance is the number of layer units per pixel: units 0 to 3999 across 800 pixels give
    // 4000 / 800 = 5. The difference is taken in 64 bits so that a wide span does not overflow.
    if (w > 0 && h > 0)
      kxThinTolerance::Set(*context_->tolerance, int32_t((int64_t(x2) - x1 + 1) / w),
                           int32_t((int64_t(y2) - y1 + 1) / h));
  }
}

kxIntPoint_t kxCObjectShapes::ToScreen(kxIntPoint_t p) const {
  const kxCViewTransform* v = context_->view;
  const kxScreenPoint s =
      v->UsesFixedPath() ? v->GridToScreenFixed(p.x, p.y) : v->GridToScreen(p.x, p.y);
  return {s.x, s.y};
}

bool kxCObjectShapes::FillOutline(const kxShapeRecord_t& rec, int32_t mode) {
  kxCClipper* clipper = context_->clipper;
  if (!clipper || !rec.shape || mode < 0 || mode > 3) return false;
  const bool area = rec.type == 12;
  kxThinTolerance* tol = context_->tolerance;
  // Thinning starts when a pixel covers more than 2 units on both axes; at finer scales the points
  // are kept.
  if ((mode == 2 || mode == 3) && tol && tol->x > 2 && tol->y > 2) {
    kxCShape& s = *rec.shape;
    if (area && s.flags && s.parts && s.partCount > 0) {
      kxThinAreaShape a{s.points, s.flags, s.count, s.parts, uint16_t(s.partCount)};
      if (kxThinArea(*tol, a)) s.count = a.count;
    } else if (!area) {
      kxThinLineShape l{s.points, s.count};
      if (kxThinLine(*tol, l)) s.count = l.count;
    }
    // Thinning changes the points in place, so a box cached for the old points must not be used by
    // the clipper.
    s.boxValid = false;
  }
  const uint32_t saved = clipper->mode;
  const bool noClip = mode == 0 || mode == 2;
  if (noClip) clipper->mode = kxCClipper::kNoClip;
  const bool ok = area ? clipper->ClipPolygon(*rec.shape) : clipper->ClipPolyline(*rec.shape);
  // The no-clip mode is temporary. The earlier mode comes back for the next object, except that
  // map units on an unprepared clipper turn into kNotPrepared.
  if (noClip)
    clipper->mode =
        saved == kxCClipper::kMapUnits && !clipper->prepared ? kxCClipper::kNotPrepared : saved;
  if (!ok) return false;
  if (area) {
    // Fewer than three points enclose no area, and 32767 is the largest count that fits a signed
    // 16-bit number.
    if (clipper->polygonOut.count < 3 || clipper->polygonOut.count > 32767) return false;
    shape_->asArea->shape = clipper->polygonOut;
  } else {
    if (clipper->polylineOut.count < 1) return false;
    shape_->asLine->shape = clipper->polylineOut;
  }
  return true;
}

kxCShapeObject* kxCObjectShapes::GetShape(int32_t mode, bool prepare) {
  if (object_ == nullptr || feature_ == nullptr || context_ == nullptr || !context_->view)
    return nullptr;
  if (prepare) PrepareLayer(mode);
  const kxShapeRecord_t* rec = feature_->GetRecordFacet();
  if (rec == nullptr) return nullptr;
  // The shape object is reused while the record type stays the same. After a failed allocation or
  // an unknown type, type_ is 255 and the next call tries again.
  if (rec->type != type_ || shape_ == nullptr) {
    delete shape_;
    shape_ = NewShapeFor(rec->type);
    type_ = shape_ ? rec->type : 255;
  }
  if (shape_ == nullptr) return nullptr;
  shape_->decoder = rec->decoded ? rec->decoder : nullptr;
  bool ok = false;
  switch (rec->type) {
    case 11:
    case 16:
      ok = rec->decoded && rec->kind == 1;
      if (ok) shape_->asPoint->point = ToScreen(rec->point);
      break;
    case 19:
    case 20:
    case 21:
      shape_->asPoint->point = ToScreen(rec->point);
      ok = true;
      break;
    case 17:
    case 18:
      shape_->asSegment->ends[0] = ToScreen(rec->ends[0]);
      shape_->asSegment->ends[1] = ToScreen(rec->ends[1]);
      ok = true;
      break;
    case 13: ok = rec->kind == 2 && FillOutline(*rec, mode); break;
    case 12: ok = rec->kind == 3 && FillOutline(*rec, mode); break;
    default: break;
  }
  return ok ? shape_ : nullptr;
}
