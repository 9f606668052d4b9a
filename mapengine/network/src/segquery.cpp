// The segment query of a service set; see kx/network/segquery.h.
#include "kx/network/segquery.h"

#include <algorithm>

#include "kx/core/allocseam.h"
#include "kx/core/mapcoords.h"
#include "kx/decoders/linedecoders.h"
#include "kx/layers/layertable.h"
#include "kx/maps/featurequery.h"
#include "kx/network/layerroads.h"
#include "kx/network/roadservices.h"
#include "kx/network/segservice.h"

namespace {

bool Same(kxIntPoint_t a, kxIntPoint_t b) { return a.x == b.x && a.y == b.y; }

// Gives the first index with exactly this position, or -1. On a closed line the shared end point
// therefore gives 0, not the last index.
int32_t IndexOf(const kxCLineDecoder* line, kxIntPoint_t p) {
  for (uint16_t i = 0; i < line->pointCount; ++i)
    if (Same(line->points[i], p)) return i;
  return -1;
}

}  // namespace

kxCDbSegmentQuery::kxCDbSegmentQuery(kxCLayerTable* table, kxCDbServices* services,
                                     kxCDbSegmentService* segments)
    : m_pTable(table), m_pServices(services), m_pSegments(segments) {}

void* kxCDbSegmentQuery::operator new(size_t size, const std::nothrow_t&) noexcept {
  return kxCorePoolAlloc(static_cast<uint32_t>(size));
}

void kxCDbSegmentQuery::operator delete(void* block) noexcept { kxCorePoolFree(block); }

// Fetched on first use and then kept. If the set gives no service of this type the pointer stays
// null, and the next call asks again.
kxCDbSegmentService* kxCDbSegmentQuery::Segments() {
  if (!m_pSegments && m_pServices)
    m_pSegments =
        dynamic_cast<kxCDbSegmentService*>(m_pServices->Ensure(kxCDbServices::kSegmentService));
  return m_pSegments;
}

// Collects the pieces of other maps' lines at this level that run between the stretch's two ends,
// turned to its travel direction. A result of 1 with an empty list means that nothing matched.
// When the list refuses a segment the result is 0, and what was added before stays in it.
int32_t kxCDbSegmentQuery::SegmentsAtLevel(const kxSegID_t& stretch, uint16_t level,
                                           kxISegIDList* out) {
  if (!out) return 0;
  out->Clear();
  kxCDbSegmentService* segments = Segments();
  if (!stretch.IsValid() || !m_pTable || !segments) return 0;
  // The stretch's end points, in its travel order.
  uint16_t count = 0;
  const kxIntPoint_t* shape = segments->GetShape(stretch, &count);
  if (!shape || count < 2) return 0;
  const bool stored = stretch.StartIndex() < stretch.EndIndex();
  // The shape comes in stored order, so a stretch from index 7 to 3 starts at the shape's last
  // point.
  const kxIntPoint_t from = stored ? shape[0] : shape[count - 1];
  const kxIntPoint_t to = stored ? shape[count - 1] : shape[0];

  const std::vector<kxMapRoadLayers_t> maps = kxFindRoadLayers(m_pTable);
  const kxMapRoadLayers_t* own = nullptr;
  for (const kxMapRoadLayers_t& m : maps)
    if (m.map == stretch.MapNumber()) own = &m;
  if (!own) return 0;
  kxSegmentQuery_t q{};
  // A level past the map's last line layer uses the last one: level 5 with 3 layers reads index 2.
  q.refLayer = own->lineLayers[std::min<size_t>(stretch.MapLevel(), own->lineLayers.size() - 1)];
  // The feature number is split without its top bit: 0x80050012 gives part 5 and second part 0x12.
  q.refPart = (stretch.m_nFeature >> 16) & 0x7FFF;
  q.refPart2 = static_cast<uint16_t>(stretch.m_nFeature & 0xFFFF);
  q.pointA = stretch.StartIndex();
  q.pointB = stretch.EndIndex();
  q.hasEndpoints = 1;
  q.endA = from;
  q.endB = to;

  // A query of this call only: it holds a layer cursor of the table while
  // it runs, and the table may go before the service set does.
  kxCSegmentQuery query(m_pTable);
  kxCSegIDList cut;
  for (const kxMapRoadLayers_t& m : maps) {
    if (m.map == stretch.MapNumber() || kxMapKind(m.map) != 1 || level >= m.lineLayers.size())
      continue;
    q.searchLayer = m.lineLayers[level];
    if (!query.Start(q, 0)) continue;
    // An ended query resets itself, so Next then answers null.
    while (const kxCRecordDecoder* d = query.Next()) {
      const auto* line = static_cast<const kxCLineDecoder*>(d);
      const int32_t a = IndexOf(line, from), b = IndexOf(line, to);
      // Both ends must be points of the candidate line, matched exactly and at different indexes;
      // a line that merely passes close by is skipped.
      if (a < 0 || b < 0 || a == b) continue;
      kxLineKey key;
      key.map = static_cast<uint8_t>(m.map);
      key.level = static_cast<uint8_t>(level);
      key.id = kxLineIdOfObject(d->ref[1], d->ref[2]);
      key.part = 0;
      // The call clears the list first, so it holds the pieces of this line only.
      if (!segments->EnumerateObjectSegments(key, level, &cut)) continue;
      const int32_t lo = std::min(a, b), hi = std::max(a, b);
      // In the stretch's travel order: the cut runs in stored order.
      const uint16_t n = cut.GetCount();
      for (uint16_t k = 0; k < n; ++k) {
        // With a = 8, b = 2 and three pieces, the order read is 2, 1, 0.
        kxSegID_t s = *cut.GetAt(a < b ? k : static_cast<uint16_t>(n - 1 - k));
        const bool along = s.StartIndex() < s.EndIndex();
        // Only pieces wholly inside the range stay: for 2 to 8, a piece 2 to 5 is kept and 0 to 3
        // is dropped.
        if (std::min(s.StartIndex(), s.EndIndex()) < lo ||
            std::max(s.StartIndex(), s.EndIndex()) > hi)
          continue;
        // A piece cut against the direction from a to b is turned, so that the pieces in the
        // result run the way the stretch does.
        if (along != (a < b)) s.Reverse();
        if (!out->Add(s)) {
          query.Reset();
          return 0;
        }
      }
    }
  }
  return 1;
}

kxCDbService* kxMakeSegmentQuery(kxCDbServices* services) {
  if (!services) return nullptr;
  kxCLayerTable* table = kxHandleLayerTable(static_cast<kxCDbHandle*>(services->Handle()));
  // The segment service is not passed on here; Segments finds it on first use.
  return table ? new (std::nothrow) kxCDbSegmentQuery(table, services) : nullptr;
}

kxCDbSegmentQuery* kxSegmentQueryOf(kxCDbService** holder) {
  return holder ? dynamic_cast<kxCDbSegmentQuery*>(*holder) : nullptr;
}
