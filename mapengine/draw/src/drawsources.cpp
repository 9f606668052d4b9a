/*
 * Feeds the drawing code with a map's clipped screen polygon, a terrain contour pass and the
 * objects of one layer after another. For objects, NextLayer or SetLayer picks a layer, Begin
 * prepares the clipper and selects that layer's objects, and Next hands them out until it returns
 * null. Layers, view, clipper and map records are reached through the shared prep. Results live in
 * reused storage, the clipper's polygonOut or the iterator's holder, so a caller has to finish
 * with one before asking for the next.
 */
#include "kx/draw/drawsources.h"

#include "kx/catalog/catalog.h"
#include "kx/draw/coverage.h"
#include "kx/draw/drawprep.h"
#include "kx/maps/layerareas.h"

const kxCShape* kxCDrawSource::Polygon() {
  if (mapIndex < 0 || (kind != 3 && kind != 6 && kind != 7)) return nullptr;
  kxIDrawLayers* layers = prep->Layers();
  kxCViewTransform* view = prep->View();
  kxMapInfo_t* map = prep->Map(mapIndex);
  if (!layers || !layers->Complete() || !view || !map || !map->loaded) return nullptr;
  kxCClipper& clipper = prep->Clipper();
  kxCShape ring;
  if (kind == 7) {
    kxDblBox_t b{};
    if (!layers->RegionBox(uint16_t(mapIndex), b)) return nullptr;
    // RegionBox succeeds with an all-zero box when the map has an area list but no chosen area, so
    // that answer has to be told apart from a real box here.
    if (b.xmin == 0 && b.xmax == 0 && b.ymin == 0 && b.ymax == 0) return nullptr;
    const double corners[4][2] = {
        {b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
    for (int i = 0; i < 4; ++i) {
      const kxScreenPoint s = view->MapToScreen(corners[i][0], kxViewYFromLatitude(corners[i][1]));
      ring_[i] = {s.x, s.y};
      ringFlags_[i] = 1;
    }
    // The ring is closed by repeating its first corner: four corners give five points, and the
    // single part runs from 0 to 5.
    ring_[4] = ring_[0];
    ringFlags_[4] = 1;
    ringParts_[0] = 0;
    ringParts_[1] = 5;
    ring.SetPoints(ring_, 5, ringParts_, 1, ringFlags_);
  } else {
    if (map->drawingClass != 2 || map->coverage == nullptr) return nullptr;
    auto* cov = static_cast<kxCCoverage*>(map->coverage);
    if (cov->screenPoints.empty()) return nullptr;
    static_assert(sizeof(kxScreenPoint) == sizeof(kxIntPoint_t));
    // The cast reads the screen points as integer points in place, which relies on both types
    // having the same size and the same x, y order.
    ring.SetPoints(reinterpret_cast<kxIntPoint_t*>(cov->screenPoints.data()),
                   uint32_t(cov->screenPoints.size()), nullptr, 0);
  }
  clipper.SetView(view, prep->clipRect);
  return clipper.ClipScreenPolygon(ring) ? &clipper.polygonOut : nullptr;
}

bool kxCDrawSource::DrawTerrain(void (*target)(void*), void* arg) {
  kxIContourTerrain* t = prep->Terrain();
  if (kind != 2 || t == nullptr || !t->HasData()) return false;
  kxIntRect_t r = prep->drawn;
  // Without the edge flag the rectangle shrinks by one pixel on each side, so 0..99 becomes 1..98.
  if (!t->EdgeFlag()) r = {r.xmin + 1, r.ymin + 1, r.xmax - 1, r.ymax - 1};
  if (t->StateMode() == 2) {
    t->ClearResult();
    return false;
  }
  // True means the terrain took the request, even if nothing is drawn: a negative level, a
  // rectangle outside the view or option 6 being off all end that way.
  if (t->Level() < 0) return true;
  uint8_t option6 = 0;
  kxGetEngineOption(6, &option6);
  if (t->MeetsView(r) && option6 != 0) t->DrawContours(r, target, arg);
  return true;
}

// ----------------------------------------------------------------- holder

bool kxCObjectHolder::Prepare(const kxDrawObject_t& o) {
  kxIDrawLayers* layers = prep->Layers();
  if (!layers) return false;
  // The object is kept by address, so the holder's answers are meaningful until the layer source
  // refills that object.
  object = &o;
  visible = true;
  style = 5;
  if (o.kind == 13) {
    style = layers->StyleIndexOfType(o.map, o.type);
  } else if (o.kind == 15) {
    // A kind 15 object takes the style of the kind 13 object it labels; other labelled kinds keep
    // the default 5.
    style = o.labelledKind == 13 ? layers->StyleIndexOfType(o.map, o.labelledType) : 5;
    visible = o.labelledLayerShown;
    if (o.labelledBaseUnflagged && layers->SkipBaseMapLabels()) visible = false;
  }
  icon = o.kind == 16 ? layers->IconOfCategory(o.map, o.category) : -1;
  allowed = layers->TypeAllowed(o.map, o.kind, o.type);
  return true;
}

int32_t kxCObjectHolder::ShieldStyle() const {
  if (!object || object->shield < 256 || object->shield > 263 || !prep->Layers()) return -1;
  return prep->Layers()->ShieldStyleOfNumber(object->map, object->shield);
}

int32_t kxCObjectHolder::IconReference() const {
  if (!object || object->symbol < 256) return -1;
  // The map number goes into the upper 16 bits and the symbol, counted from 256, into the lower
  // ones: map 2 with symbol 300 gives 131072 + 44 = 131116.
  return int32_t((uint32_t(object->map) << 16) | uint32_t(object->symbol - 256));
}

// ----------------------------------------------------------------- layers

bool kxCLayerObjectIter::SetLayer(int32_t pos) {
  kxIDrawLayers* layers = prep->Layers();
  position = -1;
  if (!layers || pos < 0 || !layers->Layer(pos, layer)) return false;
  position = pos;
  return true;
}

bool kxCLayerObjectIter::NextLayer() {
  kxIDrawLayers* layers = prep->Layers();
  if (!layers) return false;
  for (int32_t pos = layers->NextInRange(); pos >= 0; pos = layers->NextInRange()) {
    kxDrawLayer_t l;
    if (!layers->Layer(pos, l)) continue;
    if ((l.flags & 1) && l.kind != 16 && prep->FlaggedSwitch()) continue;
    if (!l.shown) continue;
    position = pos;
    layer = l;
    return true;
  }
  position = -1;
  return false;
}

bool kxCLayerObjectIter::Begin() {
  kxIDrawLayers* layers = prep->Layers();
  active = false;
  if (position < 0 || !layers || !layers->Complete()) return false;
  if (!prep->View()) return false;
  const kxIntRect_t screen{prep->View()->visLeft, prep->View()->visTop, prep->View()->visRight,
                           prep->View()->visBottom};
  prep->Clipper().Prepare(screen, layer.shapeLayer.units, prep->View());
  if (!layers->SelectObjects(position, prep->areaBox, prep->overlapBox)) return false;
  active = true;
  return true;
}

kxCObjectHolder* kxCLayerObjectIter::Next() {
  kxIDrawLayers* layers = prep->Layers();
  while (active && layers) {
    const kxDrawObject_t* o = layers->NextObject();
    if (o == nullptr) break;
    if (o->marine == 0) continue;
    holder.marine = o->marine > 0;
    // The second scale window takes precedence: if both are open the label mode is 2.
    holder.labelMode = layer.scaleWindow[1] ? 2 : layer.scaleWindow[0] ? 1 : 0;
    if (!holder.Prepare(*o)) break;
    holder.shapes.Bind(o->reference, o);
    if (o->kind == 16) {
      const int32_t shown = layers->CategoryShown(position, o->category[0], o->category[1]);
      // CategoryShown answers -1 when it cannot tell, so a kind 16 object passes on an explicit 1
      // and not on any nonzero value.
      if (shown != 1) continue;
    }
    if (o->hasZoomRange) {
      const int32_t z = layers->ZoomLevel();
      if (z < o->zoomMin || z > o->zoomMax) continue;
    }
    if (holder.visible) return &holder;
  }
  // The selection is released both at the end and when Prepare fails; further calls return null
  // until Begin succeeds again.
  if (layers) layers->ResetObjects();
  holder.shapes.Unbind();
  active = false;
  return nullptr;
}
