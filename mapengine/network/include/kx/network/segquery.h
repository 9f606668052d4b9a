// The segment query of a service set: the segments, at a network level of
// the levelled (kind-1) maps, of a stretch of another map's line. The
// stretch is a segment of that line (its two end points); the query walks
// the level's line layer of each levelled map for the lines that hold both
// end points (kxCSegmentQuery, filter kind 0), cuts each such line into its
// segments at the level (the service set's segment service) and answers the
// ones that lie between the two points, turned to run from the stretch's
// start towards its end. Made on the engine pool by the maker that
// kxInstallRoadServices installs for the service set's query slot; it
// reaches the segment service only when asked. One thread's (the handle's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "kx/core/dbservices.h"
#include "kx/segid.h"

struct kxCLayerTable;
class kxCDbSegmentService;

class kxCDbSegmentQuery : public kxCDbService {
 public:
  // Borrows the table (the handle's); the segment service comes from
  // `services` on first need (null services: `segments` is used).
  kxCDbSegmentQuery(kxCLayerTable* table, kxCDbServices* services,
                    kxCDbSegmentService* segments = nullptr);

  // Clears `out`, then adds the segments at `level` of the levelled maps'
  // lines (other than the stretch's own map) that run between the end
  // points of `stretch`. 1 when the search ran (even when it found
  // nothing); 0 for a stretch without its valid bit or whose line or map
  // has no line layer, without a segment service, or when `out` refused a
  // segment.
  int32_t SegmentsAtLevel(const kxSegID_t& stretch, uint16_t level, kxISegIDList* out);

  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;

 private:
  kxCDbSegmentService* Segments();

  kxCLayerTable* m_pTable;
  kxCDbServices* m_pServices;
  kxCDbSegmentService* m_pSegments;
};

// The maker of the service set's query slot: a query over the handle's
// layer table (null without one or without memory).
kxCDbService* kxMakeSegmentQuery(kxCDbServices* services);
// The query that a segment query holder points to
// (kxCDbInterface::GetSegmentQuery), or null.
kxCDbSegmentQuery* kxSegmentQueryOf(kxCDbService** holder);
