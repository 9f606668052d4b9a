// Locating on and sampling along a computed path; see ovnroutepath.h.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "kx/core/mapcontext.h"
#include "kx/core/mapcoords.h"
#include "kx/core/metric.h"
#include "kx/maps/dbhandle.h"
#include "kx/network/segservice.h"
#include "ovnroutepath.h"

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
    if (array->m_nCapacity > INT32_MAX / 16 - step) return 0;
    const int32_t capacity = array->m_nCapacity + step;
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
  array->m_pData = nullptr;
  array->m_nCapacity = array->m_nCount = 0;
}

namespace {

double Step(kxIntPoint_t a, kxIntPoint_t b) {
  const kxIMapContext* c = kxGetMapContext();
  uint32_t metres = 0;
  if (c && kxMapDistanceBearing(c->LatitudeTable(), a, b, &metres, nullptr)) return metres;
  // Without the engine's table: the sphere over the degree forms.
  const kxDblPoint_t p = MapCoordToDegrees(a), q = MapCoordToDegrees(b);
  const double dx = (q.x - p.x) * std::cos((p.y + q.y) / 2 * kxDegToRad), dy = q.y - p.y;
  return kxDegreesToKilometres(std::sqrt(dx * dx + dy * dy)) * 1000.0;
}

}  // namespace

bool kxPathWalk(kxCDbInterface* engineInterface, const kxCDbPathMgr& path, int32_t element,
                kxDblPoint_t start, double limit, kxPathWalkVisitor visit, void* context) {
  auto* segments = engineInterface
                       ? dynamic_cast<kxCDbSegmentService*>(engineInterface->GetSegmentService())
                       : nullptr;
  const kxSegID_t* first = path.GetElement(element);
  if (!segments || !first || !visit) return false;
  kxIntPoint_t placed{};
  uint16_t piece = 0;
  if (!segments->ProjectPointIndexed(*first, kxDegreesToMapPoint(start), &placed, &piece))
    return false;
  double sum = 0;
  kxIntPoint_t previous = placed;
  if (limit <= 0 || !visit(context, placed, 0)) return true;
  for (int32_t e = element; e < path.GetElementCount(); ++e) {
    uint16_t n = 0;
    bool reversed = false;
    const kxIntPoint_t* points = path.GetElementShape(e, &n, &reversed);
    const kxSegID_t* seg = path.GetElement(e);
    if (!points || !seg || n == 0) return true;
    // Points in travel order after the placed point (first element) or
    // after the joint with the element before.
    const uint16_t low = std::min(seg->StartIndex(), seg->EndIndex());
    int32_t k, end, dir;
    if (!reversed) {
      k = e == element ? piece - low + 1 : 1;
      end = n;
      dir = 1;
    } else {
      k = e == element ? piece - low : n - 2;
      end = -1;
      dir = -1;
    }
    for (; k != end && k >= 0 && k < n; k += dir) {
      sum += Step(previous, points[k]);
      if (!(sum < limit)) return true;
      previous = points[k];
      if (!visit(context, points[k], sum)) return true;
    }
  }
  return true;
}

namespace {

bool AddDegrees(void* context, kxIntPoint_t point, double) {
  const kxDblPoint_t d = MapCoordToDegrees(point);
  kxDegreePointArray::Add(static_cast<kxDegreePointArray*>(context), kxDegreePoint_t{d.x, d.y});
  return true;  // a point that did not fit does not end the walk
}

}  // namespace

bool kxPathSamplePoints(kxCDbHandle* handle, const kxPathSampleRequest_t& request,
                        kxDegreePointArray* points) {
  kxCDbInterface* itf = kxCDbHandle::GetEngineInterface(handle);
  const kxCDbPathMgr* path = request.holder ? request.holder->GetPathMgr() : nullptr;
  if (!itf || !path || !points || path->GetElementCount() < 0 || request.startElement < 0 ||
      request.startElement >= path->GetElementCount())
    return false;
  return kxPathWalk(itf, *path, request.startElement,
                    kxDblPoint_t{request.start.lon, request.start.lat}, request.limit, &AddDegrees,
                    points);
}
