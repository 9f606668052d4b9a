/*
 * Plans the drawing of a screen rectangle as an ordered log of passes, each a kind with a map or
 * layer index. AttachRegistry has to come first; Draw then runs Begin, which resets the walk and
 * tests the maps' visibility, calls Step until it gives 0, reorders the log and closes the layer
 * range. The walk goes stage by stage and, within a stage, map by map. Afterwards GetSource turns
 * a logged record into the object that serves it.
 */
#include "kx/draw/drawprep.h"

#include <algorithm>
#include <cstring>

#include "kx/catalog/catalog.h"
#include "kx/draw/viewcontext.h"

namespace {

bool IsZero(const kxIntRect_t& r) {
  return r.xmin == 0 && r.ymin == 0 && r.xmax == 0 && r.ymax == 0;
}
bool Same(const kxIntRect_t& a, const kxIntRect_t& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

kxDblBox_t DegreeBox(const kxCViewTransform& view, const kxIntRect_t& r) {
  const kxMapBox b = view.ScreenRectToMapBox(r.xmin, r.ymin, r.xmax, r.ymax);
  return kxLatitudeBoxFromViewBox(b.x1, b.x2, b.y1, b.y2);
}

}  // namespace

void kxCPassLog::Append(kxPassRecord_t r) {
  if (records_.size() == records_.capacity()) records_.reserve(records_.capacity() + kGrowth);
  records_.push_back(r);
}

void kxCPassLog::Resize(uint32_t n) { records_.resize(n, kxPassRecord_t{0, -1}); }

// Converts at most 8 points at a time, the size of the local arrays. A batch the view cannot
// convert is left out; if none converts, the start values come back unchanged.
kxDblBox_t kxScreenPolygonBox(const kxCViewTransform& view, const kxIntPoint_t* pts, uint32_t n) {
  kxDblBox_t box{360, -360, 360, -360};
  for (uint32_t i = 0; i < n; i += 8) {
    int32_t in[16];
    double out[16];
    const uint32_t k = std::min<uint32_t>(8, n - i);
    for (uint32_t j = 0; j < k; ++j) {
      in[2 * j] = pts[i + j].x;
      in[2 * j + 1] = pts[i + j].y;
    }
    if (!view.ScreenToMapArray(in, k, out)) continue;
    for (uint32_t j = 0; j < k; ++j) {
      const double x = out[2 * j], y = kxLatitudeFromViewY(out[2 * j + 1]);
      box.xmin = std::min(box.xmin, x);
      box.xmax = std::max(box.xmax, x);
      box.ymin = std::min(box.ymin, y);
      box.ymax = std::max(box.ymax, y);
    }
  }
  return box;
}

// Boxes what d has beyond the overlap o. A zero o means all of d, an equal o means nothing. Only
// an overlap that fills a corner of d leaves a strip or an L; otherwise all of d counts as
// changed.
kxDblBox_t kxChangedAreaBox(const kxCViewTransform& view, const kxIntRect_t& d,
                            const kxIntRect_t& o) {
  if (IsZero(o)) return DegreeBox(view, d);
  if (Same(o, d)) return kxDblBox_t{0, 0, 0, 0};
  const bool l = o.xmin == d.xmin, r = o.xmax == d.xmax, t = o.ymin == d.ymin, b = o.ymax == d.ymax;
  if (!((l && b) || (l && t) || (r && t) || (r && b))) return DegreeBox(view, d);
  kxIntPoint_t p[6];
  uint32_t n = 0;
  if (l && r) {  // a strip above or below the overlap
    const int32_t y0 = t ? o.ymax : d.ymin, y1 = t ? d.ymax : o.ymin;
    p[n++] = {d.xmin, y0}, p[n++] = {d.xmax, y0}, p[n++] = {d.xmax, y1}, p[n++] = {d.xmin, y1};
  } else if (t && b) {  // a strip left or right
    const int32_t x0 = l ? o.xmax : d.xmin, x1 = l ? d.xmax : o.xmin;
    p[n++] = {x0, d.ymin}, p[n++] = {x1, d.ymin}, p[n++] = {x1, d.ymax}, p[n++] = {x0, d.ymax};
  } else {  // an L round the overlap's free corner
    // With d from (0,0) to (100,100) and o from (0,0) to (80,70), the points are (80,0) (100,0)
    // (100,100) (0,100) (0,70) (80,70).
    const int32_t ox = l ? o.xmax : o.xmin, oy = t ? o.ymax : o.ymin;
    const int32_t fx = l ? d.xmax : d.xmin, fy = t ? d.ymax : d.ymin;
    const int32_t cx = l ? d.xmin : d.xmax, cy = t ? d.ymin : d.ymax;
    p[n++] = {ox, cy}, p[n++] = {fx, cy}, p[n++] = {fx, fy};
    p[n++] = {cx, fy}, p[n++] = {cx, oy}, p[n++] = {ox, oy};
  }
  return kxScreenPolygonBox(view, p, n);
}

kxCDrawPreparation::kxCDrawPreparation(kxCMapViewContext* context, kxMapInfo_t* const* maps,
                                       uint16_t mapCount)
    : context_(context), maps_(maps), mapCount_(mapCount) {
  // tests_ keeps pointers into plain_, so plain_ gets its full size here and must not be resized
  // later.
  plain_.resize(mapCount);
  tests_.resize(mapCount);
  for (uint16_t i = 0; i < mapCount; ++i) {
    auto* c = static_cast<kxCCoverage*>(maps[i]->coverage);
    if (c == nullptr) {  // a map without a coverage object is always visible
      plain_[i].drawing = plain_[i].test = 1;
      plain_[i].testKind = 1;
      c = &plain_[i];
    }
    tests_[i].coverage = c;
  }
  frameDone_.assign(mapCount, 0);
  underDone_.assign(mapCount, 0);
  overDone_.assign(mapCount, 0);
}

kxCDrawPreparation::~kxCDrawPreparation() { clipper_.Release(); }

void kxCDrawPreparation::AttachRegistry(kxIDrawLayers* layers, kxCViewTransform* view,
                                        kxIShapeRecordSource* records) {
  layers_ = layers;
  view_ = view;
  records_ = records;
  shapeContext_ = {view, &clipper_, nullptr, nullptr, nullptr};
  // objects_ points to an entry that sources_ owns, and shapeContext_.layer points inside that
  // entry, so all three have to be renewed together.
  sources_.clear();
  for (int32_t kind : {2, 3, 6, 7, 8, 9})
    sources_.push_back(std::make_unique<kxCDrawSource>(this, kind));
  auto iter = std::make_unique<kxCLayerObjectIter>(this, records, &shapeContext_);
  objects_ = iter.get();
  // Shapes convert with the units of the layer being drawn.
  shapeContext_.layer = &objects_->layer.shapeLayer;
  sources_.push_back(std::move(iter));
  for (int32_t kind : {1, 10}) sources_.push_back(std::make_unique<kxCDrawSource>(this, kind));
}

// Uses singleLayer_ and singleContext_ so that the layer held by objects_ stays untouched, but
// prepares the shared clipper_ with this object's units. Null when nothing is attached, the object
// or its layer is not found, or preparing or binding fails.
std::unique_ptr<kxCObjectHolder> kxCDrawPreparation::ObjectHolderFor(const kxObjectRef& ref) {
  if (!layers_ || !view_ || !records_) return nullptr;
  const kxDrawObject_t* o = layers_->ObjectByReference(ref, nullptr);
  if (!o || !layers_->Layer(o->position, singleLayer_)) return nullptr;
  singleContext_ = shapeContext_;
  singleContext_.layer = &singleLayer_.shapeLayer;
  const kxIntRect_t screen{view_->visLeft, view_->visTop, view_->visRight, view_->visBottom};
  clipper_.Prepare(screen, singleLayer_.shapeLayer.units, view_);
  auto holder = std::make_unique<kxCObjectHolder>(this, records_, &singleContext_);
  holder->marine = o->marine > 0;
  holder->labelMode = singleLayer_.scaleWindow[1] ? 2 : singleLayer_.scaleWindow[0] ? 1 : 0;
  if (!holder->Prepare(*o) || !holder->shapes.Bind(o->reference, o)) return nullptr;
  return holder;
}

bool kxCDrawPreparation::Loaded(int32_t m) const { return maps_[m]->loaded; }

// Only maps of drawingClass 2 go through their coverage; other loaded maps just get draw, and a
// map that is not loaded gets no flag.
void kxCDrawPreparation::TestMap(uint16_t m, kxCCoverageTest& t, const kxDblBox_t& box) {
  t.draw = t.over = t.under = 0;
  if (!maps_[m]->loaded) return;
  if (maps_[m]->drawingClass != 2) {
    t.draw = 1;
    return;
  }
  t.Test(*view_, box);
}

// Map 0 is the base. It may be left out once another map of drawingClass 2 draws in the area,
// provided allowSkipBase is set.
void kxCDrawPreparation::UpdateMapFlags() {
  drawBase_ = true;
  covering_ = false;
  if (!view_) return;
  const kxDblBox_t box = DegreeBox(*view_, drawn);
  for (uint16_t m = 0; m < mapCount_; ++m) {
    TestMap(m, tests_[m], box);
    if (m != 0 && maps_[m]->drawingClass == 2 && tests_[m].draw) covering_ = true;
  }
  if (allowSkipBase && mapCount_ > 1 && covering_) drawBase_ = false;
}

bool kxCDrawPreparation::MapFlagsChanged() {
  if (!view_) return false;
  const kxDblBox_t box = DegreeBox(*view_, drawn);
  for (uint16_t m = 0; m < mapCount_; ++m) {
    // A trial on a copy, yet the copy points to the same coverage, whose screenPoints Test
    // rewrites; they are saved and put back so that the check changes nothing.
    kxCCoverageTest t = tests_[m];
    std::vector<kxScreenPoint> saved;
    if (t.coverage) saved = t.coverage->screenPoints;
    t.mode = mapMode;
    TestMap(m, t, box);
    if (t.coverage) t.coverage->screenPoints = std::move(saved);
    if (t.draw != tests_[m].draw || t.over != tests_[m].over || t.under != tests_[m].under ||
        t.mode != tests_[m].mode)
      return true;
  }
  return false;
}

// The walk is reset before the first check, so a refused Begin leaves begun_ false and Step ends
// at once.
bool kxCDrawPreparation::Begin(const kxIntRect_t& d, int32_t panX, int32_t panY,
                               const kxIntRect_t& o) {
  stage_ = map_ = -1;
  passKind_ = 0;
  savedStage_ = savedMap_ = -1;
  returnToSaved_ = flaggedSwitch_ = begun_ = false;
  std::fill(frameDone_.begin(), frameDone_.end(), 0);
  std::fill(underDone_.begin(), underDone_.end(), 0);
  std::fill(overDone_.begin(), overDone_.end(), 0);
  terrainDone_ = false;
  log_.Clear();
  if (!layers_ || !layers_->Complete() || !view_) return false;
  if (context_) context_->PrepareDraw();
  if (setup_) setup_->Update(d);
  drawn = drawnCopy = d;
  for (auto& t : tests_) t.mode = mapMode;
  // Widens the area against the pan: panX = -5 with panMarginX = 32 moves xmax out by 32. The
  // overlap below is taken with the widened area, while drawnCopy keeps d.
  if (panMode == 1) {
    if (panY < 0) drawn.ymax += panMarginY;
    if (panY > 0) drawn.ymin -= panMarginY;
    if (panX < 0) drawn.xmax += panMarginX;
    if (panX > 0) drawn.xmin -= panMarginX;
  }
  if (IsZero(clipRect)) clipRect = drawn;
  if (o.xmin < drawn.xmax && drawn.xmin < o.xmax && o.ymin < drawn.ymax && drawn.ymin < o.ymax)
    overlap = {std::max(o.xmin, drawn.xmin), std::max(o.ymin, drawn.ymin),
               std::min(o.xmax, drawn.xmax), std::min(o.ymax, drawn.ymax)};
  else
    overlap = {};
  if (layers_->InRange()) return false;
  areaBox = kxChangedAreaBox(*view_, drawn, overlap);
  overlapBox = IsZero(overlap) ? kxDblBox_t{} : DegreeBox(*view_, overlap);
  areaBox.xmin -= areaMargin;
  areaBox.xmax += areaMargin;
  areaBox.ymin -= areaMargin;
  areaBox.ymax += areaMargin;
  UpdateMapFlags();
  if (!drawBase_ && setup_) setup_->HideBaseMapRanges();
  begun_ = true;
  return true;
}

// Without the base map the stages start at map 1, except stage 1 when map 0 has layers there.
int32_t kxCDrawPreparation::FirstMap(int32_t stage) const {
  if (drawBase_) return 0;
  if (stage == 1 && mapCount_ > 0 && maps_[0]->stages[1].count != 0) return 0;
  return 1;
}

// Starting from stage_ -1, the first call lands on the first map of stage 0; stages with no map to
// visit are skipped.
bool kxCDrawPreparation::Advance() {
  if (stage_ > 3) return false;
  if (stage_ >= 0) ++map_;
  if (stage_ < 0 || map_ >= mapCount_) {
    do {
      ++stage_;
    } while (stage_ <= 3 && FirstMap(stage_) >= mapCount_);
    if (stage_ > 3) return false;
    map_ = FirstMap(stage_);
  }
  return true;
}

// A pass of kind 2, 3, 6 or 7 does not use up its map: returnToSaved_ sends the next call one step
// back so that it visits the map again, and the done flags keep the same pass from coming twice.
// Stage 0 of a map can so give 3, then 2, then 4 for each of its layers.
int32_t kxCDrawPreparation::NextPass() {
  if (passKind_ == 0) return 1;
  if (passKind_ == 4 && objects_->NextLayer()) return 4;
  for (;;) {
    if (returnToSaved_) {
      stage_ = savedStage_;
      map_ = savedMap_;
      returnToSaved_ = false;
    }
    savedStage_ = stage_;
    savedMap_ = map_;
    if (!Advance()) {
      stage_ = 4;
      // After the last map, kinds 8, 9 and 10 follow in turn if the last pass was 6 or 7; after a
      // layer pass the walk ends with 0.
      if (passKind_ == 6 || passKind_ == 7) return 8;
      if (passKind_ == 8) return 9;
      if (passKind_ == 9) return 10;
      return 0;
    }
    rangeStart_ = rangeCount_ = 0;
    kxMapInfo_t& m = *maps_[map_];
    kxCCoverageTest& t = tests_[map_];
    if (m.flaggedLayer != 0 && t.draw) flaggedSwitch_ = true;
    int32_t pass = 0;
    if (stage_ == 3 && !frameDone_[map_]) {
      frameDone_[map_] = 1;
      pass = 7;
    } else if (m.loaded && t.AnyResult()) {
      if (stage_ == 0 && t.under && !underDone_[map_]) {
        underDone_[map_] = 1;
        pass = 3;
      } else if (stage_ == 3 && t.over && !overDone_[map_]) {
        overDone_[map_] = 1;
        // Comes once per drawing: at map 0 while terrain_ has a nonzero current block, at another
        // map while it is zero.
        pass = 6;
      } else if (!terrainDone_ && t.draw && m.mode3D != 3 && (!setup_ || setup_->TerrainActive()) &&
                 terrain_ && ((map_ == 0) == (terrain_->CurrentBlock() != 0))) {
        terrainDone_ = true;
        pass = 2;
      }
    }
    if (pass != 0) {
      returnToSaved_ = true;
      return pass;
    }
    const kxDrawGroup_t& range = m.stages[stage_];
    if (m.loaded && t.AnyResult() && range.start >= 0 && range.count != 0 && t.draw) {
      rangeStart_ = uint16_t(range.start);
      rangeCount_ = range.count;
      layers_->EndRange();
      if (layers_->StartRange(rangeStart_, rangeCount_) && objects_->NextLayer()) return 4;
    }
  }
}

int32_t kxCDrawPreparation::Step() {
  if (!layers_ || !layers_->Complete() || !begun_) {
    clipper_.Release();
    return 0;
  }
  const int32_t kind = NextPass();
  if (kind == 0) {
    clipper_.Release();
    return 0;
  }
  // The index is a map for kinds 2, 3, 6 and 7, a layer position for kind 4 and -1 otherwise;
  // GetSource reads it the same way. passKind_ changes only after NextPass, which decides by the
  // previous kind.
  int16_t index = -1;
  if (kind == 2 || kind == 3 || kind == 6 || kind == 7) index = int16_t(map_);
  if (kind == 4) index = int16_t(objects_->position);
  log_.Append({kind, index});
  passKind_ = kind;
  return kind;
}

// Gathers the kind 3 passes where the first one stood, followed by the first earlier kind 2 pass
// of a map other than 0. So 1, 2 (map 1), 3 (map 2), 4, 3 (map 3) becomes 1, 3 (map 2), 3 (map 3),
// 2 (map 1), 4.
void kxCDrawPreparation::ReorderLog() {
  auto& r = log_.Records();
  const auto firstUnder = std::find_if(r.begin(), r.end(), [](auto& p) { return p.kind == 3; });
  if (firstUnder != r.end() && firstUnder != r.begin()) {
    const size_t f = size_t(firstUnder - r.begin());
    size_t t = r.size();
    for (size_t i = 0; i < f; ++i)
      if (r[i].kind == 2 && r[i].index != 0) {
        t = i;
        break;
      }
    std::vector<kxPassRecord_t> out;
    for (size_t i = 0; i < r.size(); ++i) {
      if (i == f) {
        for (auto& p : r)
          if (p.kind == 3) out.push_back(p);
        if (t < r.size()) out.push_back(r[t]);
      } else if (r[i].kind != 3 && i != t) {
        out.push_back(r[i]);
      }
    }
    r = std::move(out);
  }
  size_t last = r.size();
  for (size_t i = r.size(); i-- > 0;)
    if (r[i].kind == 3) {
      last = i;
      break;
    }
  if (last == r.size() || !layers_) return;
  // Layers of kind 13 on maps of mapKind 5 move up to just behind the last kind 3 pass; both
  // groups keep their order.
  std::vector<kxPassRecord_t> out(r.begin(), r.begin() + last + 1), rest;
  for (size_t i = last + 1; i < r.size(); ++i) {
    kxDrawLayer_t l;
    const bool isoArea = r[i].kind == 4 && layers_->Layer(r[i].index, l) && l.kind == 13 &&
                         l.map < mapCount_ && maps_[l.map]->mapKind == 5;
    (isoArea ? out : rest).push_back(r[i]);
  }
  out.insert(out.end(), rest.begin(), rest.end());
  r = std::move(out);
}

void kxCDrawPreparation::End() {
  if (layers_) layers_->EndRange();
  clipper_.Release();
}

bool kxCDrawPreparation::Draw(const kxIntRect_t& d, int32_t panX, int32_t panY,
                              const kxIntRect_t& o) {
  if (!Begin(d, panX, panY, o)) return false;
  while (Step() != 0) {
  }
  ReorderLog();
  End();
  return true;
}

// There is one source per kind, so a later call for the same kind redirects the object returned
// earlier; finish with it before asking again.
kxCDrawSource* kxCDrawPreparation::GetSource(const kxPassRecord_t* record) {
  if (record == nullptr) return nullptr;
  for (auto& s : sources_) {
    if (s->kind != record->kind) continue;
    switch (record->kind) {
      case 1:
      case 8:
      case 9:
      case 10: return s.get();
      case 2:
      case 3:
      case 6:
      case 7:
        if (record->index < 0) return nullptr;
        s->mapIndex = record->index;
        return s.get();
      case 4:
        if (record->index < 0 || !objects_->SetLayer(record->index)) return nullptr;
        return s.get();
      default: return nullptr;
    }
  }
  return nullptr;
}
