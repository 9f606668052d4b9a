// Engine glue of the place searches; see placeglue/engineglue.h.
#include "placeglue/engineglue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>
#include <cstring>

#include "kx/core/mapcontext.h"
#include "kx/core/mapcoords.h"
#include "kx/core/metric.h"
#include "kx/pathmgr.h"
#include "kx/search/groupsearch.h"

namespace {
// Shared by the setter and the corridor walk. Being atomic, it can be replaced on one thread while
// another starts a walk.
std::atomic<ovnCorridorWalker_t> g_walker{nullptr};
}  // namespace

int32_t kxRegisterRouteConfig(kxCCfgReader* config, uint32_t, uint32_t, uint32_t) {
  if (config == nullptr) return 0;
  // Checking first makes a repeated registration harmless: the object is not appended twice and
  // the answer is still 1.
  if (kxCfgReaderList::Contains(config)) return 1;
  return kxCfgReaderList::Append(config);
}

// Both objects are tried even if the first fails, and the result is 1 only when both are in the
// list. Calling again after a failure retries just the one left out.
int32_t ovnRegisterRoutePlannerConfigs() {
  const int32_t area = kxRegisterRouteConfig(&ovnGetSearchAreaConfig(), 0, 0, 0);
  // The planner's list keeps a place between the two objects empty.
  const int32_t modes = kxRegisterRouteConfig(&ovnGetRoutingModesConfig(), 0, 0, 0);
  return area != 0 && modes != 0 ? 1 : 0;
}

void ovnSetSearchAreaDefaults(ovnSearchAreaCfg_t* record) {
  if (record == nullptr) return;
  record->initialRadius = 20000;
  record->increaseVal = 10000;
  record->maxSize = 100000;
  record->maxConnectsQty = 10;
}

void ovnSetCorridorWalker(ovnCorridorWalker_t walker) { g_walker.store(walker); }

int32_t ovnWalkRouteCorridor(const ovnCorridorRequest_t* request, ovnICorridorPoints* points) {
  if (request == nullptr || points == nullptr || request->engine == nullptr ||
      request->route == nullptr)
    return 0;
  const int32_t count = request->route->GetElementCount();
  // The -1 has to be caught before the cast, which would turn it into 4294967295 and let nearly
  // any start element pass.
  if (count == 0 || count == -1 || request->startElement >= static_cast<uint32_t>(count)) return 0;
  // Loaded once, so the pointer tested for null is the same one that is called.
  const ovnCorridorWalker_t walker = g_walker.load();
  return walker != nullptr ? walker(*request, points) : 0;
}

void ovnSetCorridorPosition(ovnCorridorRequest_t* request, double lon, double lat) {
  if (request == nullptr) return;
  // Copied bytewise because the byte array has no alignment guarantee for a double; longitude
  // fills bytes 0 to 7, latitude 8 to 15.
  std::memcpy(request->position, &lon, sizeof lon);
  std::memcpy(request->position + sizeof lon, &lat, sizeof lat);
}

kxDblPoint_t ovnGetCorridorPosition(const ovnCorridorRequest_t& request) {
  kxDblPoint_t p{};
  std::memcpy(&p.x, request.position, sizeof p.x);
  std::memcpy(&p.y, request.position + sizeof p.x, sizeof p.y);
  return p;
}

namespace {

class CorridorPoints : public ovnICorridorPoints {
 public:
  void AddPoint(double x, double y) override { m_Points.push_back(kxDblPoint_t{x, y}); }
  std::vector<kxDblPoint_t> m_Points;
};

// Prefers the map context's latitude table. Without a context, or when that call fails, it uses a
// flat approximation that shrinks the longitude difference by the cosine of the mean latitude: at
// 60 degrees, 0.02 degrees counts as 0.01.
double Metres(kxIntPoint_t a, kxIntPoint_t b) {
  const kxIMapContext* c = kxGetMapContext();
  uint32_t metres = 0;
  if (c && kxMapDistanceBearing(c->LatitudeTable(), a, b, &metres, nullptr)) return metres;
  const kxDblPoint_t p = MapCoordToDegrees(a), q = MapCoordToDegrees(b);
  const double dx = (q.x - p.x) * std::cos((p.y + q.y) / 2 * kxDegToRad), dy = q.y - p.y;
  return kxDegreesToKilometres(std::sqrt(dx * dx + dy * dy)) * 1000.0;
}

// The untyped path must point to a kxCDbPathMgr. Pieces are appended without clearing the vector,
// and n points give n - 1 pieces, so a successful walk with fewer than two points returns true and
// adds none.
bool SearchCorridor(const void* path, int32_t startElement, kxDblPoint_t position,
                    double aheadMetres, std::vector<kxsearch::kxRoutePiece_t>* pieces) {
  const auto* route = static_cast<const kxCDbPathMgr*>(path);
  if (route == nullptr || pieces == nullptr || startElement < 0) return false;
  ovnCorridorRequest_t request;
  request.route = route;
  request.engine = route->GetInterface();
  request.startElement = static_cast<uint32_t>(startElement);
  ovnSetCorridorPosition(&request, position.x, position.y);
  request.lengthLimit = static_cast<float>(aheadMetres);
  CorridorPoints points;
  if (ovnWalkRouteCorridor(&request, &points) == 0) return false;
  double along = 0;
  for (size_t i = 1; i < points.m_Points.size(); ++i) {
    kxsearch::kxRoutePiece_t piece;
    piece.from = kxDegreesToMapPoint(points.m_Points[i - 1]);
    piece.to = kxDegreesToMapPoint(points.m_Points[i]);
    // Holds the distance before this piece: lengths of 400 m and 300 m give 0 and 400. The cap
    // comes before the cast because a larger value does not fit 16 bits; the running sum itself
    // stays uncapped and keeps its fractions.
    piece.along = static_cast<uint16_t>(std::min(along, 65535.0));
    pieces->push_back(piece);
    along += Metres(piece.from, piece.to);
  }
  return true;
}

}  // namespace

void ovnInstallSearchCorridorWalker() { kxsearch::kxInstallRouteCorridorWalker(&SearchCorridor); }

// The caller owns the result and hands it back to ovnDestroyMapViewAdapter, which leaves the table
// itself alone.
ovnCMapViewAdapter* ovnCreateMapViewAdapter(void* auxTable) {
  return auxTable != nullptr ? new ovnCMapViewAdapter(auxTable) : nullptr;
}

void ovnDestroyMapViewAdapter(ovnCMapViewAdapter* adapter) { delete adapter; }

bool ovnRegionEntryHasData(const ovnRegionEntry_t* entry) {
  return entry != nullptr && entry->data != 0;
}

int32_t ovnFirstValueOrZero(const void* record) {
  if (record == nullptr) return 0;
  int32_t value = 0;
  // The copy works at any alignment, but the record must have at least four readable bytes.
  std::memcpy(&value, record, sizeof value);
  return value;
}
