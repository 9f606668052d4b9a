// Locating on and sampling along a computed path; see ovnroutepath.h.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kx/core/mapcontext.h"
#include "kx/core/mapcoords.h"
#include "kx/core/metric.h"
#include "kx/maps/dbhandle.h"
#include "kx/network/segservice.h"
#include "ovnroutepath.h"

// Places a position on a computed path and walks the path ahead of it. kxPathSamplePoints turns
// its request into a corridor request, kxPathWalk follows the element shapes, and a sink appends
// each reported point to the growable array. The walk calculates in integer map units and converts
// to degrees only when it reports a point. Shapes are stored from the lower shape index up, so
// ElementShape translates between stored and travel order.
int32_t kxPathLocatePosition(const kxCPathMgrHolder* holder, const double position[2],
                             double* located) {
  if (!holder || !holder->GetPathMgr() || !position) return -1;
  kxDblPoint_t nearest{};
  const int32_t i =
      holder->GetPathMgr()->FindNearestElement(kxDblPoint_t{position[0], position[1]}, &nearest);
  if (i != -1 && located) {
    located[0] = nearest.x;
    located[1] = nearest.y;
  }
  return i;
}

int32_t kxDegreePointArray::Add(kxDegreePointArray* array, const kxDegreePoint_t& point) {
  if (!array) return 0;
  if (array->m_nCount >= array->m_nCapacity) {
    const int32_t step = array->m_nGrow > 0 ? array->m_nGrow : 10;
    // A point takes 16 bytes, so this keeps the new size in bytes within INT32_MAX.
    if (array->m_nCapacity > INT32_MAX / 16 - step) return 0;
    const int32_t capacity = array->m_nCapacity + step;
    // Held in a separate pointer because a failed realloc leaves the old block valid; the points
    // stored so far are kept.
    void* grown = std::realloc(array->m_pData, sizeof(kxDegreePoint_t) * capacity);
    if (!grown) return 0;
    array->m_pData = static_cast<kxDegreePoint_t*>(grown);
    array->m_nCapacity = capacity;
  }
  array->m_pData[array->m_nCount++] = point;
  return 1;
}

void kxDegreePointArray::Free(kxDegreePointArray* array) {
  if (!array) return;
  std::free(array->m_pData);
  // Cleared together with the counts, so the array can be filled again; the growth step stays.
  array->m_pData = nullptr;
  array->m_nCapacity = array->m_nCount = 0;
}

// By the engine's latitude table; the sphere over the degree forms without
// one.
uint32_t kxPathStepMetres(kxIntPoint_t a, kxIntPoint_t b) {
  const kxIMapContext* c = kxGetMapContext();
  uint32_t metres = 0;
  if (c && kxMapDistanceBearing(c->LatitudeTable(), a, b, &metres, nullptr)) return metres;
  const kxDblPoint_t p = MapCoordToDegrees(a), q = MapCoordToDegrees(b);
  // Shrinks the longitude difference by the cosine of the mean latitude; at 60 degrees it counts
  // half.
  const double dx = (q.x - p.x) * std::cos((p.y + q.y) / 2 * kxDegToRad), dy = q.y - p.y;
  // The cast cuts off fractions: 12.9 m counts as 12.
  return static_cast<uint32_t>(kxDegreesToKilometres(std::sqrt(dx * dx + dy * dy)) * 1000.0);
}

namespace {

double Squared(kxIntPoint_t a, kxIntPoint_t b) {
  // Converted to double before subtracting, as the difference or its square could overflow 32
  // bits.
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return dx * dx + dy * dy;
}

// One element's shape in travel order.
struct ElementShape {
  const kxIntPoint_t* points = nullptr;  // from the element's lower shape index
  int32_t count = 0;
  bool reversed = false;
  uint16_t low = 0;

  bool Load(const kxCDbPathMgr& path, int32_t e) {
    uint16_t n = 0;
    points = path.GetElementShape(e, &n, &reversed);
    const kxSegID_t* seg = path.GetElement(e);
    // An empty shape is refused, so At and TravelIndex can rely on a count of at least 1.
    if (!points || !seg || n == 0) return false;
    count = n;
    low = std::min(seg->StartIndex(), seg->EndIndex());
    return true;
  }
  kxIntPoint_t At(int32_t k) const { return points[reversed ? count - 1 - k : k]; }
  // Travel position of a shape index of the feature (kept on the element).
  int32_t TravelIndex(int32_t shapeIndex) const {
    // With low 10 and five points, shape index 13 is stored position 3, which is travel position 1
    // when reversed. An index outside the element is moved to its nearer end.
    const int32_t rel = std::clamp(shapeIndex - static_cast<int32_t>(low), 0, count - 1);
    return reversed ? count - 1 - rel : rel;
  }
};

// The route's start or end point: set, its point in map units and its
// shape index on its element.
struct RouteEnd {
  bool set = false;
  kxIntPoint_t point{};
  int32_t shapeIndex = 0;
};

RouteEnd ReadEnd(const kxEndPointBlock_t& b) {
  RouteEnd end;
  end.set = b.m_nSet != 0;
  double degrees[2];
  // Copied out bytewise, since the record is raw bytes with no promise of alignment.
  std::memcpy(degrees, b.m_Record + kxEndPointPosition, sizeof degrees);
  uint16_t index = 0;
  std::memcpy(&index, b.m_Record + kxEndPointShapeIndex, sizeof index);
  end.point = kxDegreesToMapPoint(kxDblPoint_t{degrees[0], degrees[1]});
  end.shapeIndex = index;
  return end;
}

}  // namespace

int32_t kxPathWalk(const ovnCorridorRequest_t& request, ovnICorridorPoints* points) {
  const kxCDbPathMgr* path = request.route;
  if (!path || !points || !request.engine) return 0;
  const int32_t count = path->GetElementCount();
  // The count is known to be positive before the cast, so the unsigned comparison is sound.
  if (count <= 0 || request.startElement >= static_cast<uint32_t>(count)) return 0;
  auto* segments = dynamic_cast<kxCDbSegmentService*>(request.engine->GetSegmentService());
  int32_t e = static_cast<int32_t>(request.startElement);
  const kxSegID_t* first = path->GetElement(e);
  if (!segments || !first) return 0;

  const kxDblPoint_t position = ovnGetCorridorPosition(request);
  kxIntPoint_t placed{};
  uint16_t piece = 0;
  // A non-zero answer is kept and returned from each later exit, so a walk cut short still tells
  // the caller that the position was placed.
  const int32_t answer =
      segments->ProjectPointIndexed(*first, kxDegreesToMapPoint(position), &placed, &piece);
  if (answer == 0) return answer;

  ElementShape shape;
  if (!shape.Load(*path, e)) return answer;
  // The piece's nearer end is the shape point nearest to the projection.
  int32_t shapeIndex = piece;
  // Skipped when the piece has no further point after it. With low 10 and piece 12 it compares
  // stored points 2 and 3; a tie keeps the lower one.
  if (piece - shape.low + 1 < shape.count) {
    const kxIntPoint_t a = shape.points[piece - shape.low], b = shape.points[piece - shape.low + 1];
    if (Squared(placed, b) < Squared(placed, a)) ++shapeIndex;
  }
  int32_t k = shape.TravelIndex(shapeIndex);

  const int32_t last = count - 1;
  const RouteEnd start = ReadEnd(path->StartBlock());
  const RouteEnd end = ReadEnd(path->DestinationBlock());
  auto endIndexOn = [&](int32_t element, const ElementShape& s) {
    return element == last && end.set ? s.TravelIndex(end.shapeIndex) : s.count - 1;
  };
  auto report = [&](kxIntPoint_t p) {
    const kxDblPoint_t d = MapCoordToDegrees(p);
    points->AddPoint(d.x, d.y);
  };

  kxIntPoint_t previous;
  // Begins at the exact route start, not at a shape point, and moves k to the start's index so
  // that shape points before it are not reported.
  if (e == 0 && start.set && k <= shape.TravelIndex(start.shapeIndex)) {
    k = shape.TravelIndex(start.shapeIndex);
    previous = start.point;
  } else if (e == last && k >= endIndexOn(e, shape)) {
    report(end.set ? end.point : shape.At(shape.count - 1));
    return answer;
  } else {
    previous = shape.At(k);
  }
  // The first point is reported before any distance is summed, so the limit does not apply to it.
  report(previous);
  if (e < last && k >= shape.count - 1) {
    // Started on the joint: go on from the next element's first point.
    ++e;
    if (!shape.Load(*path, e)) return answer;
    k = 0;
  }

  uint32_t sum = 0;
  for (;;) {
    ++k;
    // On a four-point element, k going from 2 to 3 reaches the joint, which is taken as point 0 of
    // the next element and so is reported once.
    if (e < last && k >= shape.count - 1) {
      // The element's last point is the next one's first.
      ++e;
      if (!shape.Load(*path, e)) return answer;
      k = 0;
    }
    const bool atEnd = e == last && k >= endIndexOn(e, shape);
    // After starting on a joint before a one-point last element, k is 1 here; the min keeps the
    // index at 0.
    const kxIntPoint_t next = atEnd && end.set ? end.point : shape.At(std::min(k, shape.count - 1));
    sum += kxPathStepMetres(previous, next);
    // Tested before reporting: with a limit of 100, steps of 60 and 45 make 105 and the second
    // point is dropped, while a sum of exactly 100 still passes.
    if (static_cast<float>(sum) > request.lengthLimit) return answer;
    report(next);
    previous = next;
    if (atEnd) return answer;
  }
}

namespace {

class DegreeSink : public ovnICorridorPoints {
 public:
  explicit DegreeSink(kxDegreePointArray* array) : m_pArray(array) {}
  // A point that did not fit does not end the walk.
  void AddPoint(double x, double y) override { kxDegreePointArray::Add(m_pArray, {x, y}); }

 private:
  kxDegreePointArray* m_pArray;
};

}  // namespace

bool kxPathSamplePoints(kxCDbHandle* handle, const kxPathSampleRequest_t& request,
                        kxDegreePointArray* points) {
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(handle);
  const kxCDbPathMgr* path = request.holder ? request.holder->GetPathMgr() : nullptr;
  // A negative start element has to be refused here, before the cast to unsigned below.
  if (!itf || !path || !points || request.startElement < 0) return false;
  ovnCorridorRequest_t walk;
  walk.route = path;
  walk.engine = itf;
  walk.startElement = static_cast<uint32_t>(request.startElement);
  ovnSetCorridorPosition(&walk, request.start.lon, request.start.lat);
  walk.lengthLimit = request.limit;
  DegreeSink sink(points);
  // Reports whether the position was placed, not how many points were stored.
  return kxPathWalk(walk, &sink) != 0;
}

void ovnInstallRouteCorridorWalkers() {
  ovnSetCorridorWalker(&kxPathWalk);
  ovnInstallSearchCorridorWalker();
}
