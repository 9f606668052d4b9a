// The segment resolver; see vsi/resolver.h.
#include <climits>
#include <cstring>

#include "coords/intgeom.h"
#include "ovnerrorlog.h"
#include "vsi/resolver.h"

namespace {
constexpr const char* kSource = "ovncsegmentresolver";
#define RESOLVER_LOG(message) ovnErrorLogPost(kSource, __LINE__, (message))

// Array of found segments, freed on every path.
struct Found {
  ovnSegmentInfo_t* array = nullptr;
  uint16_t count = 0;
  // Must not be copied, since both copies would delete the same array. An array left null by an
  // empty or failed search is fine for delete[].
  ~Found() { delete[] array; }
};

struct Candidate {
  ovnLocus_t locus;
  // UINT32_MAX means no qualifying segment was found; the choice between strips relies on it.
  uint32_t distance = UINT32_MAX;
};
}  // namespace

// Radii and distances are in metres. With these values the search grows 20, 270, 520 and so on,
// until the last step is cut to 400000.
int32_t InitResolverSettings(ovnSegResolverSettings_t* s) {
  if (s == nullptr) {
    RESOLVER_LOG("NULL Ptr passed in");
    return -1;
  }
  s->m_nAccessMask = 1;
  s->m_nMaxRadius = 400000;
  s->m_nOffRoadDistance = 100;
  s->m_nInitialRadius = 20;
  s->m_nRadiusStep = 250;
  s->m_nKeepSide = 1;
  s->m_bRequireName = 0;
  s->m_bSkipFastRoads = 0;
  return 0;
}

ovnCSegmentResolver::ovnCSegmentResolver(const ovnSegResolverSettings_t* settings) {
  if (settings != nullptr) {
    m_Settings = *settings;
  } else {
    InitResolverSettings(&m_Settings);
  }
}

// The return value only tells whether the check could be made; the answer itself is in qualifies.
// One access bit shared with the settings is enough. An access mask that cannot be read comes back
// as 0, so that segment is passed over without an error.
int32_t ovnCSegmentResolver::ValidateSegment(const ovnSegmentInfo_t& info, uint8_t* qualifies,
                                             const kxCDbSession* db) const {
  *qualifies = 0;
  if ((ovnGetSegmentAccessMask(info.m_SegID, db) & m_Settings.m_nAccessMask) == 0) return 0;
  if (m_Settings.m_bSkipFastRoads) {
    uint16_t mask = 0;
    ovnSetSegmentAttributes(&mask, info);
    if (mask & (OVN_ATTR_FREEWAY | OVN_ATTR_RAMP)) return 0;
  }
  if (m_Settings.m_bRequireName) {
    // Only an empty name matters here, so a short buffer that cuts the text is enough.
    char name[10];
    if (ovnDbGetSegmentName(info.m_SegID, name, sizeof name, db) != 0) {
      RESOLVER_LOG("Failed to get segment name");
      return -1;
    }
    if (name[0] == 0) return 0;
  }
  *qualifies = 1;
  return 0;
}

// Projects the position onto each qualifying segment and keeps the nearest. When none qualifies it
// returns 0 and leaves locus and distance untouched, so callers must set the distance to
// UINT32_MAX beforehand. A single failed read or projection ends the whole call with -1.
int32_t ovnCSegmentResolver::ProjectOntoClosestSeg(const kxPosition_t& position,
                                                   const ovnSegmentInfo_t* segments, uint16_t count,
                                                   ovnLocus_t* locus, uint32_t* distance,
                                                   const kxCDbSession* db) const {
  uint32_t best = UINT32_MAX;
  for (uint16_t i = 0; i < count; ++i) {
    const ovnSegmentInfo_t& info = segments[i];
    uint8_t qualifies = 0;
    if (ValidateSegment(info, &qualifies, db) != 0) {
      RESOLVER_LOG("ValidateSegment Failed");
      return -1;
    }
    if (!qualifies) continue;
    ovnShapePointList_t shape;
    if (ovnRetrieveSegShapePoints(info.m_SegID, &shape, db) != 0) {
      RESOLVER_LOG("Failed to get segment shapepoints");
      RESOLVER_LOG("Projection Failed");
      return -1;
    }
    const ovnPointList_t line{shape.m_pPoints, shape.m_nCount};
    const uint32_t length = info.GetLength();
    kxPosition_t projected(0, 0);
    uint32_t d = 0;
    uint8_t spot = 0, side = 0;
    if (ovnNearestPointOnLine(position, line, &length, &projected, &d, &spot, &side) != 0) {
      RESOLVER_LOG("Segment Projection failed");
      RESOLVER_LOG("Projection Failed");
      return -1;
    }
    // With equal distances the later segment wins: 30, 12, 12 picks the third.
    if (best >= d) {
      const int32_t s = m_Settings.m_nKeepSide == 0 ? 2 : side;
      ovnBuildLocus(locus, info.m_SegID, spot, s, db);
      // Has to follow ovnBuildLocus, which sets a position computed from the 8-bit spot. On a 1000
      // m segment one spot step is almost 4 m, so the projected point is more exact.
      locus->m_Position = projected;
      *distance = d;
      best = d;
    }
  }
  return 0;
}

// Searches a small square first, then rings of growing size, and stops at the first one with a
// qualifying segment. The level argument is handed to the searches as their filter, not as a
// network level.
int32_t ovnCSegmentResolver::GetLocusFromPosition(const kxPosition_t& position, ovnLocus_t* locus,
                                                  uint32_t* distance, int32_t level,
                                                  const kxCDbSession* db) const {
  *distance = UINT32_MAX;
  {
    Found f;
    if (ovnGetSegmentsWithinDist(db, &f.array, &f.count, position, m_Settings.m_nInitialRadius,
                                 level, 1) != 0) {
      RESOLVER_LOG("ovnGetSegmentsWithinDist()");
      return -1;
    }
    if (f.count > 0 &&
        ProjectOntoClosestSeg(position, f.array, f.count, locus, distance, db) != 0) {
      RESOLVER_LOG("ProjectOntoClosestSeg() failed in GetLocusFromPosition");
      return -1;
    }
    // Hits that all failed validation leave the distance at UINT32_MAX, so the search goes on just
    // as if nothing had been found.
    if (*distance != UINT32_MAX) return 0;
  }
  // Latitude is negated as the search rectangles expect, so in the strips below yMin is the
  // northern edge.
  const double centre[2] = {position.x * 1e-5, -(position.y * 1e-5)};
  ovnSearchRect_t inner;
  ovnBuildSearchRect(centre, m_Settings.m_nInitialRadius, &inner);
  int32_t half = m_Settings.m_nInitialRadius;
  for (;;) {
    // m_nRadiusStep must be positive, or half would not grow and the loop would not end. The last
    // ring is cut to the maximum: 399770 + 250 becomes 400000, and the next pass leaves the loop.
    int32_t r = half + m_Settings.m_nRadiusStep;
    if (r > m_Settings.m_nMaxRadius) {
      if (half >= m_Settings.m_nMaxRadius) break;
      r = m_Settings.m_nMaxRadius;
    }
    ovnSearchRect_t outer;
    ovnBuildSearchRect(centre, static_cast<uint32_t>(r), &outer);
    // Only the area the ring adds: A above, B below, C left, D right.
    const ovnSearchRect_t strips[4] = {
        {inner.xMin, outer.xMax, outer.yMin, inner.yMin},
        {outer.xMin, inner.xMax, inner.yMax, outer.yMax},
        {outer.xMin, inner.xMin, outer.yMin, inner.yMax},
        {inner.xMax, outer.xMax, inner.yMin, outer.yMax},
    };
    Found found[4];
    for (int k = 0; k < 4; ++k) {
      if (ovnGetSegmentsWithinRect(db, &found[k].array, &found[k].count, strips[k], level, 1) !=
          0) {
        RESOLVER_LOG("ovnGetSegmentsWithinRect()");
        return -1;
      }
    }
    Candidate results[4];
    for (int k = 0; k < 4; ++k) {
      if (found[k].count == 0) continue;
      if (ProjectOntoClosestSeg(position, found[k].array, found[k].count, &results[k].locus,
                                &results[k].distance, db) != 0) {
        RESOLVER_LOG("ProjectOntoClosestSeg() failed in GetLocusFromPosition");
        return -1;
      }
    }
    const int order[4] = {2, 3, 0, 1};  // C, D, A, B
    const Candidate* chosen = nullptr;
    for (int k : order) {
      if (results[k].distance == UINT32_MAX) continue;
      // The strict comparison lets the earlier strip in this order win a tie.
      if (chosen == nullptr || results[k].distance < chosen->distance) chosen = &results[k];
    }
    if (chosen != nullptr) {
      *locus = chosen->locus;
      *distance = chosen->distance;
      return 0;
    }
    inner = outer;
    half = r;
  }
  return OVN_RESOLVER_NOT_FOUND;
}

// Gives the position to use for a route point: the projected one when the road is near, otherwise
// the original. The locus is filled in both cases. OVN_RESOLVER_NOT_FOUND is passed on separately
// from -1, so callers can tell an empty area from a failure.
int32_t ovnCSegmentResolver::GetPostFromPosition(const kxPosition_t& position, ovnRouteSpot_t* spot,
                                                 int32_t level, const kxCDbSession* db) const {
  spot->m_Position = kxPosition_t(0, 0);
  spot->m_nOffRoad = 0;
  spot->m_Locus = ovnLocus_t();
  uint32_t distance = UINT32_MAX;
  const int32_t rc = GetLocusFromPosition(position, &spot->m_Locus, &distance, level, db);
  if (rc == -1) {
    RESOLVER_LOG("GetLocusFromPosition failed in GetPostFromPosition");
    return -1;
  }
  if (rc == OVN_RESOLVER_NOT_FOUND) return OVN_RESOLVER_NOT_FOUND;
  if (rc != 0) {
    RESOLVER_LOG("Unknown return value from GetLocusFromPosition");
    return -1;
  }
  // A distance equal to the limit still counts as on the road: with the default, 100 m snaps to
  // the segment and 101 m keeps the given position.
  if (distance > static_cast<uint32_t>(m_Settings.m_nOffRoadDistance)) {
    spot->m_Position = position;
    spot->m_nOffRoad = 1;
  } else {
    spot->m_Position = spot->m_Locus.m_Position;
    spot->m_nOffRoad = 0;
  }
  return 0;
}
