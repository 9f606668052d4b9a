// Layer query objects: a spatial cursor over one layer cursor selects by
// area, or by the box around a corridor widened by its width and then keeps
// only the objects (of the listed codes) within the width of the polyline.
#include "kx/places/layerquery.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "kx/catalog/catalog.h"
#include "kx/core/mapcoords.h"
#include "kx/core/objrecord.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"
#include "kx/layers/mapunit.h"

namespace {

// Selects objects of one layer by area, corridor or block key and hands them out one at a time.
// kxCLayerQueryObject picks the layer, creates its kxCSpatialCursor on demand and deletes it when
// another layer is picked. The spatial cursor drives a kxCLayerCursor that it does not own, so two
// spatial cursors on one layer would disturb each other's selection. A Select call has to come
// first, then Next until it returns false; while corridor points are stored, Next passes the
// candidates through Accept.
kxUnitTransform_t TransformOf(const kxLayerInfo& info) {
  return {info.scaleX, info.scaleY, info.originX, info.originY};
}

}  // namespace

kxCSpatialCursor::kxCSpatialCursor(kxCLayerCursor* layer, uint8_t kind)
    : m_layer(layer), m_kind(kind) {}

kxCSpatialCursor::~kxCSpatialCursor() { Reset(); }

// Drops the current selection; the Select methods call it first so that nothing of an older one
// survives. Setting m_pointCount to 0 is what switches the corridor test off in Next.
void kxCSpatialCursor::Reset() {
  delete[] m_points;
  m_points = nullptr;
  delete[] m_pairs;
  m_pairs = nullptr;
  m_pointCount = m_pairCount = m_width = 0;
  m_mode = 1;
  m_nearestPiece = -1;
  std::memset(m_result, 0, sizeof m_result);
  if (m_layer && m_layer->IsActive()) m_layer->Reset();
}

bool kxCSpatialCursor::SelectArea(const double area[4], int32_t mode, const double* extra) {
  Reset();
  return m_layer && area && m_layer->SelectArea(area, mode, extra);
}

// Works in two steps: the layer selects by the widened box here, and Accept measures the
// candidates later, as Next fetches them. Points come in degrees and the width in metres; a single
// point is enough.
bool kxCSpatialCursor::SelectCorridor(const kxCorridorQuery_t& q, int32_t mode) {
  Reset();
  if (!m_layer || !m_layer->info || !q.points || q.count == 0) return false;
  if (m_kind != kPointKind && m_kind != kPoiKind) return false;
  double box[4] = {q.points[0].x, q.points[0].x, q.points[0].y, q.points[0].y};
  for (uint16_t i = 1; i < q.count; ++i) {
    box[0] = std::min(box[0], q.points[i].x);
    box[1] = std::max(box[1], q.points[i].x);
    box[2] = std::min(box[2], q.points[i].y);
    box[3] = std::max(box[3], q.points[i].y);
  }
  // The degrees of longitude that a metre spans grow with latitude, so one latitude has to stand
  // for the whole box; its middle is taken.
  const double midLatitude = (box[2] + box[3]) * 0.5;
  const double dLon = kxMetresToDegreesLon(q.width, midLatitude);
  const double dLat = kxMetresToDegreesLat(q.width);
  box[0] -= dLon;
  box[1] += dLon;
  box[2] -= dLat;
  box[3] += dLat;

  m_points = new (std::nothrow) kxIntPoint_t[q.count];
  const uint16_t pairs = q.pairs ? std::min(q.pairCount, kMaxPairs) : 0;
  if (pairs) m_pairs = new (std::nothrow) uint8_t[2u * kMaxPairs];
  // Reset frees whichever array was allocated, and the point count is still 0, so a failed call
  // leaves no half-built corridor behind.
  if (!m_points || (pairs && !m_pairs)) {
    Reset();
    return false;
  }
  const kxLayerInfo& info = *m_layer->info;
  for (uint16_t i = 0; i < q.count; ++i) {
    // Kept in the layer's integer units, because Accept measures object shapes in those units
    // against them.
    m_points[i] = {kxDegreesToMapUnit(info.originX, info.scaleX, q.points[i].x),
                   kxDegreesToMapUnit(info.originY, info.scaleY, q.points[i].y)};
  }
  m_pointCount = q.count;
  m_width = q.width;
  if (pairs) {
    std::memset(m_pairs, 255, 2u * kMaxPairs);
    std::memcpy(m_pairs, q.pairs, 2u * pairs);
  }
  m_pairCount = pairs;
  m_mode = mode;
  // The box is requested with a fixed mode of 3; the caller's mode goes into m_mode and does not
  // change this request.
  return m_layer->SelectArea(box, 3, nullptr);
}

// Sixteen bytes, x then y as little-endian doubles: the nearest point for the last object that
// Accept let through. They are zero until then, and without a corridor the result is null.
const uint8_t* kxCSpatialCursor::GetDistanceResult() const {
  return m_pointCount ? m_result : nullptr;
}

bool kxCSpatialCursor::SelectRange(const int32_t*) {
  Reset();
  return false;
}

int32_t kxCSpatialCursor::GetRangeCount() const {
  return m_layer && m_layer->IsActive() ? m_layer->IndexCount() : -1;
}

int32_t kxCSpatialCursor::GetRangeLow() const { return m_layer ? m_layer->SelectionWord(0) : -1; }

int32_t kxCSpatialCursor::GetRangeHigh() const { return m_layer ? m_layer->SelectionWord(1) : -1; }

bool kxCSpatialCursor::SelectKey(uint32_t key) {
  Reset();
  return m_layer && m_layer->SelectBlock(key);
}

bool kxCSpatialCursor::IsActive() const { return m_layer && m_layer->IsActive(); }

// A subcategory of 255 in the list stands for any: the pair 12,255 matches 12/3 and 12/7, while
// 12,3 matches 12/3 alone.
bool kxCSpatialCursor::PairMatches(uint8_t category, uint8_t subcategory) const {
  for (uint16_t i = 0; i < m_pairCount; ++i) {
    if (m_pairs[2 * i] == category &&
        (m_pairs[2 * i + 1] == 255 || m_pairs[2 * i + 1] == subcategory)) {
      return true;
    }
  }
  return false;
}

// Within the corridor: the squared distance of the object's point (or the
// nearest vertex of its shape) to the polyline, in square metres, below the
// width squared.
bool kxCSpatialCursor::Accept(kxCObjectRecord* record) {
  if (m_kind == kPoiKind && m_pairCount) {
    if (!record->Decode()) return false;
    const bool poi = record->RecordType() == 16;
    // Records of a type other than 16 are looked up as 255/255, so they pass only if the list
    // holds that very pair.
    if (!PairMatches(poi ? record->Category() : 255, poi ? record->Subcategory() : 255)) {
      return false;
    }
  }
  if (!record->Decode()) return false;
  const kxUnitTransform_t transform = TransformOf(*m_layer->info);
  kxCGeoContext ctx;
  ctx.transform = &transform;
  const kxIntPoint_t* shape = &record->Point();
  uint16_t count = 1;
  if (record->ShapeKind() == kxShapeLine && record->Line().count) {
    shape = record->Line().points;
    count = record->Line().count;
  } else if (record->ShapeKind() == kxShapeArea && record->Area().count) {
    shape = record->Area().points;
    count = record->Area().count;
  }
  double best = -1;
  uint16_t bestPiece = 0;
  kxDblPoint_t bestNearest{0, 0};
  for (uint16_t i = 0; i < count; ++i) {
    // The scale between longitude and latitude depends on where the vertex lies, so the reference
    // latitude is set anew before each measurement.
    kxGeoSetRefLatitude(ctx, kxUnitToDegrees(&transform, shape[i]));
    uint16_t piece = 0;
    kxDblPoint_t nearest{0, 0};
    const double d = kxPolylineDistance(ctx, m_points, m_pointCount, shape[i], &piece, &nearest);
    // A negative best means nothing has been measured yet. The strict comparison keeps the first
    // of equally near vertices.
    if (best < 0 || d < best) {
      best = d;
      bestPiece = piece;
      bestNearest = nearest;
    }
  }
  const double squareMetres = kxSquareDegreesToSquareKm(best) * 1000000.0;
  // Comparing squares avoids a root: a width of 50 gives a limit of 2500, and an object exactly 50
  // metres away is rejected. The negated form also turns away a distance that is not a number.
  if (best < 0 || !(squareMetres < static_cast<double>(m_width) * m_width)) return false;
  m_nearestPiece = bestPiece;
  ce::put_le64(m_result, std::bit_cast<uint64_t>(bestNearest.x));
  ce::put_le64(m_result + 8, std::bit_cast<uint64_t>(bestNearest.y));
  return true;
}

// Rejected candidates are skipped in the loop. The record is pointed at a candidate before the
// test, so after a false return it may still refer to a rejected object.
bool kxCSpatialCursor::Next(kxCObjectRecord* record) {
  if (!record || !IsActive()) return false;
  while (true) {
    kxObjectRef ref{};
    const uint8_t* location = nullptr;
    if (!m_layer->Next(&ref, &location, nullptr)) return false;
    record->SetReference(ref, location);
    if (!m_pointCount || Accept(record)) return true;
  }
}

bool kxCSpatialCursor::NextInRange(int32_t, int32_t low, int32_t high, kxCObjectRecord* record) {
  if (!record || !IsActive()) return false;
  while (true) {
    kxObjectRef ref{};
    const uint8_t* location = nullptr;
    if (!m_layer->Next(&ref, &location, nullptr)) return false;
    // Both limits are inclusive and -1 leaves a side open: low 10 and high -1 passes record
    // numbers from 10 upwards.
    if (low != -1 && ref.record < static_cast<uint32_t>(low)) continue;
    if (high != -1 && ref.record > static_cast<uint32_t>(high)) continue;
    record->SetReference(ref, location);
    return true;
  }
}

kxCLayerQueryObject::kxCLayerQueryObject(kxCLayerTable* layers, kxCMapCatalog* catalog)
    : m_layers(layers), m_catalog(catalog) {}

kxCLayerQueryObject::~kxCLayerQueryObject() { DropCursor(); }

void kxCLayerQueryObject::DropCursor() {
  delete m_cursor;
  m_cursor = nullptr;
}

bool kxCLayerQueryObject::SelectLayer(uint32_t index) {
  kxCLayerCursor* layer = m_layers ? m_layers->GetLayer(index) : nullptr;
  if (!layer) return false;
  // Dropped only after the lookup succeeded, so a bad index leaves the present layer and cursor in
  // use. After a success, pointers from GetCursor are no longer valid.
  DropCursor();
  m_layer = layer;
  m_layerIndex = index;
  return true;
}

bool kxCLayerQueryObject::SelectLayer(uint16_t map, uint16_t layer) {
  if (!m_catalog || map >= m_catalog->MapCount()) return false;
  const kxMapInfo_t* info = m_catalog->GetMapInfo(map);
  if (layer >= info->layerCount) return false;
  // Turns a layer number within the map into a table-wide index: with firstLayer 40, layer 3
  // becomes 43.
  return SelectLayer(static_cast<uint32_t>(info->firstLayer) + layer);
}

kxCSpatialCursor* kxCLayerQueryObject::GetCursor() {
  if (!m_layer) return nullptr;
  if (!m_cursor) {
    uint8_t kind = m_layer->info ? m_layer->info->recordType : 0;
    if (m_catalog && m_layerIndex < m_catalog->LayerCount()) {
      // The catalogue's class takes precedence over the record type in the layer's info. The kind
      // decides whether SelectCorridor is allowed, so it must be settled before the cursor is
      // created.
      kind = m_catalog->Layers()[m_layerIndex].layerClass;
    }
    m_cursor = new (std::nothrow) kxCSpatialCursor(m_layer, kind);
  }
  return m_cursor;
}

bool kxCLayerQueryObject::GetLayerBounds(double out[4]) const {
  if (!m_layer || !m_layer->info || !out) return false;
  out[0] = m_layer->info->xmin;
  out[1] = m_layer->info->xmax;
  out[2] = m_layer->info->ymin;
  out[3] = m_layer->info->ymax;
  return true;
}

kxCObjectRecord* kxCObjectRecordFactory::CreateObjectRecord() const {
  return new (std::nothrow) kxCObjectRecord(m_layers, m_catalog);
}
