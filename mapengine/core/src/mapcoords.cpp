// Map coordinates, costs, metric helpers and the loaded-map queries: see
// kx/core/mapcoords.h and kx/core/mapcontext.h.
#include "kx/core/mapcoords.h"

#include <cmath>

#include "kx/core/mapcontext.h"

// The engine's own value of pi, not the nearest double: every stored
// distance and cost was computed with it.
const double kxPi = 3.14159265358979;
const double kxDegToRad = kxPi * (1.0 / 180.0);
const double kxRadToDeg = 180.0 / kxPi;

namespace {
// With this radius one degree of a great circle is about 111.18 km.
constexpr double kEarthKm = 6370.0;
const kxIMapContext* g_context = nullptr;
// A cached copy: after the context or its maps change it stays as it was until kxUpdateMapSummary
// runs.
kxMapSummary_t g_summary{};

// Queries about a single map go through this and need a nonzero State; the unit conversions need
// only a context.
const kxIMapContext* loaded() { return g_context && g_context->State() != 0 ? g_context : nullptr; }
}  // namespace

// The context is borrowed and must stay alive while set. With null, the functions below fall back
// to 0, -1 or null.
void kxSetMapContext(const kxIMapContext* context) { g_context = context; }
const kxIMapContext* kxGetMapContext() { return g_context; }

// The fallback (0, 0) is also a real coordinate, so a caller that must tell them apart checks
// kxGetMapContext first.
kxDblPoint_t MapCoordToDegrees(kxIntPoint_t point) {
  return g_context ? kxUnitToDegrees(&g_context->Transform(), point) : kxDblPoint_t{0, 0};
}

kxIntPoint_t kxDegreesToMapPoint(const kxUnitTransform_t& t, kxDblPoint_t d) {
  return {kxDegreesToMapUnit(t.xOrigin, t.xScale, d.x),
          kxDegreesToMapUnit(t.yOrigin, t.yScale, d.y)};
}

kxIntPoint_t kxDegreesToMapPoint(kxDblPoint_t degrees) {
  return g_context ? kxDegreesToMapPoint(g_context->Transform(), degrees) : kxIntPoint_t{0, 0};
}

kxIntRect_t kxDegreesToMapRect(const kxUnitTransform_t& t, const kxDblBox_t& r) {
  return {kxDegreesToMapUnit(t.xOrigin, t.xScale, r.xmin),
          kxDegreesToMapUnit(t.yOrigin, t.yScale, r.ymin),
          kxDegreesToMapUnit(t.xOrigin, t.xScale, r.xmax),
          kxDegreesToMapUnit(t.yOrigin, t.yScale, r.ymax)};
}

kxIntRect_t kxDegreesToMapRect(const kxDblBox_t& rect) {
  return g_context ? kxDegreesToMapRect(g_context->Transform(), rect) : kxIntRect_t{0, 0, 0, 0};
}

// Edges count as inside. A NaN coordinate fails the comparisons and gives 0.
int32_t kxPointInRect(const kxDblBox_t& r, kxDblPoint_t p) {
  return r.xmin <= p.x && p.x <= r.xmax && r.ymin <= p.y && p.y <= r.ymax ? 1 : 0;
}

// In millisecond mode the result is seconds, not kilometres: 2500 gives 2.5. Otherwise one cost
// unit is yScale * 36 / multiplier degrees: with yScale 0.00001 and multiplier 3600, a cost of
// 10,000,000 is one degree, about 111.18 km.
double kxCostToKilometres(uint32_t cost) {
  if (!g_context) return 0;
  if (g_context->CostInMillisec()) return cost * 0.001;
  const double m = g_context->CosMultiplier();
  return m == 0 ? 0 : kxDegreesToKilometres(g_context->Transform().yScale * 36.0 / m * cost);
}

// Inverse of kxCostToKilometres, in seconds when costs are milliseconds. The cast drops the
// fraction, so a round trip can lose one unit; value must not be negative and the result must fit
// 32 bits.
uint32_t kxKilometresToCost(double value) {
  if (!g_context) return 0;
  if (g_context->CostInMillisec()) return static_cast<uint32_t>(value * 1000.0);
  const double scaleY = g_context->Transform().yScale;
  if (scaleY == 0) return 0;
  return static_cast<uint32_t>(
      kxRadiansToDegrees(g_context->CosMultiplier() / (kEarthKm * scaleY * 36.0) * value));
}

double kxMetresToDegreesLat(double metres) { return metres / (kxDegToRad * kEarthKm * 1000); }
// Meridians converge, so the same length spans more degrees away from the equator: 1000 m is about
// 0.009 degrees at latitude 0 and 0.018 at 60. The latitude must stay clear of the poles, where
// the cosine nears 0.
double kxMetresToDegreesLon(double metres, double latitude) {
  return kxMetresToDegreesLat(metres) / std::cos(kxDegToRad * latitude);
}
double kxDegreesToKilometres(double degrees) { return kxDegToRad * kEarthKm * degrees; }
// The factor is squared because an area is a product of two lengths; one square degree gives about
// 12360. No latitude correction is applied.
double kxSquareDegreesToSquareKm(double area) {
  return kxDegToRad * kxDegToRad * kEarthKm * kEarthKm * area;
}
double kxRadiansToDegrees(double radians) { return kxRadToDeg * radians; }
double kxEarthRadiusKm() { return kEarthKm; }

void kxComputeMapSummary(kxMapSummary_t* out) {
  *out = {};
  const kxIMapContext* c = loaded();
  if (!c) return;
  out->mode = c->HasOtherTransforms() ? 2 : 1;
  for (uint16_t n = 0; n < c->MapCount(); ++n) {
    const int32_t kind = c->MapKind(n);
    if (kind != 0) {
      ++out->mapCount;
      if (c->LevelCount(n) > out->maxLevelCount) out->maxLevelCount = c->LevelCount(n);
      if (kind == 1) out->kind1 = 1;
      if (c->MarkWord(n) != 0) out->mark = 1;
    }
    // Asked of every entry, whatever its kind.
    if (out->attribute20 == 0) out->attribute20 = kxMapHasAttribute(n, 20);
  }
}

const kxMapSummary_t& kxGetMapSummary() { return g_summary; }
void kxUpdateMapSummary() { kxComputeMapSummary(&g_summary); }
void kxResetMapSummary() { g_summary = {}; }

int32_t kxRoutingVersionAbove1() { return g_context && g_context->RoutingVersion() > 1.0f ? 1 : 0; }

int32_t kxMapHasAttribute(uint16_t map, int32_t k) {
  const kxIMapContext* c = loaded();
  if (!c || map >= c->MapCount() || k < 0 || k >= 23) return 0;
  const int32_t kind = c->MapKind(map);
  if (kind == 0) return 0;
  // 255 marks an attribute as absent. A map of kind 1 gets a second look with 0 as the middle
  // argument; for other kinds a fixed set counts as present anyway. For kind 2, k = 5 therefore
  // gives 1 and k = 10 gives 0.
  if (c->AttributeBit(map, 1, k) == 255) {
    if (kind != 1) {
      const bool implied = k == 1 || (k >= 3 && k <= 9) || k == 12 || k == 13;
      if (!implied) return 0;
    } else if (c->AttributeBit(map, 0, k) == 255) {
      return 0;
    }
  }
  // Attribute 3 also depends on the routing version, even when the map carries it.
  return k == 3 ? kxRoutingVersionAbove1() : 1;
}

// 0 stands both for no such map and for an entry whose own kind is 0.
int32_t kxMapKind(uint16_t map) {
  const kxIMapContext* c = loaded();
  return c && map < c->MapCount() ? c->MapKind(map) : 0;
}

int32_t kxMapFirstLevelValue(uint16_t map) {
  const kxIMapContext* c = loaded();
  return c && map < c->MapCount() ? c->LevelValue(map, 0) : 0;
}

int32_t kxMapLayerIdAt(uint16_t map, uint16_t position) {
  const kxIMapContext* c = loaded();
  if (!c || map >= c->MapCount() || position >= c->LayerCount(map)) return -1;
  const int16_t* ids = c->LayerIds(map);
  return ids ? ids[position] : -1;
}

// Reverse of kxMapLayerIdAt; the first match wins. Unlike that function it refuses entries of kind
// 0.
int32_t kxMapLayerPosition(uint16_t map, int16_t layerId) {
  const kxIMapContext* c = loaded();
  if (!c || map >= c->MapCount() || c->MapKind(map) == 0) return -1;
  const int16_t* ids = c->LayerIds(map);
  for (uint16_t i = 0; ids && i < c->LayerCount(map); ++i)
    if (ids[i] == layerId) return i;
  return -1;
}

int32_t kxMapSecondaryPosition(uint16_t map, uint16_t value) {
  const kxIMapContext* c = loaded();
  if (!c || map >= c->MapCount()) return -1;
  const uint16_t* ids = c->SecondaryIds(map);
  // A null id array ends the loop before its first step, so the result is -1.
  for (uint16_t i = 0; ids && i < c->SecondaryCount(map); ++i)
    if (ids[i] == value) return i;
  return -1;
}

int32_t kxPlaceLayerIndex() { return g_context ? g_context->PlaceLayerIndex() : -1; }
uint16_t kxSpeedCategoryCount() { return g_context ? g_context->SpeedCategoryCount() : 0; }
const uint16_t* kxSpeedTable() { return g_context ? g_context->SpeedTable() : nullptr; }

uint32_t kxMapFlagWord(uint16_t map) {
  const kxIMapContext* c = loaded();
  return c && map < c->MapCount() ? c->FlagWord(map) : 0;
}
