// Road highlight; see activetrip/ovnroadhighlight.h.
#include "activetrip/ovnroadhighlight.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "coords/intgeom.h"
#include "kx/core/mapcoords.h"
#include "kxdb/roadnetwork.h"
#include "ovnerrorlog.h"
#include "routeplanner/ovnpathlist.h"
#include "vsi/segments.h"

namespace {

const char kSource[] = "ovnroadhighlight";
#define POST(message) ovnErrorLogPost(kSource, __LINE__, (message))

constexpr int32_t kRoom = OVN_HIGHLIGHT_SECTION_POINTS;

void ClearSpot(ovnRouteSpot_t& spot) {
  spot = ovnRouteSpot_t();
  spot.m_nOffRoad = 1;
  spot.m_Locus.m_nSide = 3;
}

}  // namespace

// The box fields start at 0, so without the flag a route far from 0 would keep a 0 edge. The flag
// is separate from the point count because NewSection widens a box before the section holds a
// point.
void ovnHighlightSection_t::Widen(const kxPosition_t& p) {
  if (!boxSet) {
    maxY = minY = p.y;
    minX = maxX = p.x;
    boxSet = true;
    return;
  }
  maxY = std::max(maxY, p.y);
  minY = std::min(minY, p.y);
  minX = std::min(minX, p.x);
  maxX = std::max(maxX, p.x);
}

// The count is also the index of the next free slot. A refused point leaves the box as it was, so
// the box does not grow for a point the section lacks.
int32_t ovnHighlightSection_t::Append(const kxPosition_t& p) {
  if (count >= OVN_HIGHLIGHT_SECTION_POINTS) return -1;
  points[count++] = p;
  Widen(p);
  return 0;
}

ovnCRoadHighlight::ovnCRoadHighlight(kxCDbHandle* handle) : m_pHandle(handle) {
  // Without a handle, or when the allocation fails, the session stays null; a build then reads no
  // shapes and takes each length as 0.
  if (handle != nullptr) m_pSegmentQuery = new (std::nothrow) kxCDbSession(handle);
  ClearSpot(m_StartSpot);
  ClearSpot(m_DestSpot);
}

ovnCRoadHighlight::~ovnCRoadHighlight() {
  Clear();
  delete m_pSegmentQuery;
}

// Empties the lists and the section count only. The path segment count, the two spots and the
// valid flag keep their values.
void ovnCRoadHighlight::Clear() {
  m_Output.clear();
  m_Sections.clear();
  m_Links.clear();
  m_nSections = 0;
}

// A null handle is refused before anything changes, so the session in use survives. Otherwise the
// old session is deleted first, and a failed allocation leaves none.
int32_t ovnCRoadHighlight::SetDbHandle(kxCDbHandle* handle) {
  if (handle == nullptr) {
    POST("Unexpected zero dbHandle as a parameter");
    return -1;
  }
  m_pHandle = handle;
  delete m_pSegmentQuery;
  m_pSegmentQuery = new (std::nothrow) kxCDbSession(handle);
  if (m_pSegmentQuery == nullptr) {
    POST("Unable to create m_pSegmentQuery");
    return -1;
  }
  return 0;
}

int32_t ovnCRoadHighlight::Build(ovnCPathList* paths) {
  BuildRoadHighlightTable(paths);
  return 0;
}

int32_t ovnCRoadHighlight::BuildRoadHighlightTable(ovnCPathList* paths) {
  // Comes before the null check, so a missing path list leaves an empty table and not the previous
  // route.
  Clear();
  if (paths == nullptr) {
    POST("PathList is NULL in BuildRoadHighlightTable.");
    return -1;
  }
  std::vector<kxSegID_t> segments;
  for (int32_t i = 0; i < paths->GetSegmentCount(); ++i) {
    kxSegID_t seg;
    paths->GetSegment(&seg, i);
    segments.push_back(seg);
  }
  return BuildFromSegments(segments, paths->GetStartSpot(), paths->GetDestinationSpot());
}

// The part of a segment of length `length` at `fraction` (0..255) counted
// along the path segment: from its start when the spot's segment runs the
// path's way and in its shape order, or against it in the opposite order.
uint32_t ovnCRoadHighlight::Offset(const kxSegID_t& spotSeg, const kxSegID_t& pathSeg,
                                   uint8_t fraction, uint32_t length) const {
  // Integer arithmetic: a length of 1000 with fraction 51 gives 200, and fraction 255 gives the
  // full length.
  const uint32_t u = length * fraction / 255u;
  ovnSegmentInfo_t spot, path;
  ovnGetSegmentInfo(spotSeg, &spot, m_pSegmentQuery);
  ovnGetSegmentInfo(pathSeg, &path, m_pSegmentQuery);
  // The spot and the path may name the same road in opposite directions; equal end positions mean
  // that both run the same way.
  const bool same = spot.m_Attr.m_EndPos.x == path.m_Attr.m_EndPos.x &&
                    spot.m_Attr.m_EndPos.y == path.m_Attr.m_EndPos.y;
  const bool ascending =
      spot.m_Attr.m_EndPoints.m_nStartIndex < spot.m_Attr.m_EndPoints.m_nEndIndex;
  // The two flags agreeing gives u, and disagreeing gives the distance from the other end: 200 or
  // 800 in a segment of 1000 at fraction 51.
  return (same && ascending) || (!same && !ascending) ? u : length - u;
}

// Takes the segments in path order and hands each converted shape to AddSegments, with the start
// offset set for the first one and the destination offset for the last. A failure on the way
// returns -1 and leaves the sections built so far.
int32_t ovnCRoadHighlight::BuildFromSegments(const std::vector<kxSegID_t>& segments,
                                             const ovnRouteSpot_t& start,
                                             const ovnRouteSpot_t& dest) {
  Clear();
  m_StartSpot = start;
  m_DestSpot = dest;
  m_bValid = 1;
  m_nStartOffset = m_nDestOffset = 0;
  m_nPathSegments = static_cast<uint32_t>(segments.size());
  m_nSections = 0;
  const int32_t count = static_cast<int32_t>(segments.size());
  for (int32_t i = 0; i < count; ++i) {
    const kxSegID_t& seg = segments[static_cast<size_t>(i)];
    std::vector<kxPosition_t> shape;
    auto* read = new (std::nothrow) kxSegShape_t;
    if (read == nullptr) {
      POST("Segment Container is NULL in BuildRoadHighlightTable.");
      return -1;
    }
    read->m_nCount = 0;
    // A segment whose shape cannot be read adds no points.
    // Shapes come in map units; the table keeps 1e-5 degree.
    if (m_pSegmentQuery != nullptr && kxDbGetSegmentShape(m_pSegmentQuery, &seg, read) == 0) {
      shape.reserve(read->m_nCount);
      for (uint16_t k = 0; k < read->m_nCount; ++k) {
        const kxDblPoint_t d = MapCoordToDegrees({read->m_Points[k].x, read->m_Points[k].y});
        // Adding 0.5 before floor rounds to the nearest unit on both sides of zero: -12.345678
        // degrees becomes -1234568, where a plain cast would cut it to -1234567.
        shape.push_back(kxPosition_t(static_cast<int32_t>(std::floor(d.x * 100000.0 + 0.5)),
                                     static_cast<int32_t>(std::floor(d.y * 100000.0 + 0.5))));
      }
    }
    delete read;
    const uint32_t length = m_pSegmentQuery != nullptr ? GetSegLength(seg, m_pSegmentQuery) : 0;
    // AddPoints measures distance only while one of the two pending flags is set, so the segments
    // between the first and the last go in whole.
    if (i == 0) {
      m_bStartPending = 1;
      m_nStartOffset =
          Offset(m_StartSpot.m_Locus.m_Segment, seg, m_StartSpot.m_Locus.m_nSpot, length);
    } else {
      m_bStartPending = 0;
      m_nStartOffset = 0;
    }
    if (i == count - 1 && i != 0) {
      m_bDestPending = 1;
      m_nDestOffset = Offset(m_DestSpot.m_Locus.m_Segment, seg, m_DestSpot.m_Locus.m_nSpot, length);
    } else {
      m_bDestPending = 0;
      m_nDestOffset = 0;
    }
    if (AddSegments(i, shape) != 0) {
      POST("AddSegments failed in BuildRoadHighlightTable.");
      return -1;
    }
  }
  // The closing link: the last section's last point belongs to the last
  // segment.
  if (!m_Sections.empty() && !m_Links.back().records.empty()) {
    // With 43 points in the last section and its last record at section point 40, shape point 0,
    // the closing record gets section point 42 and shape point 2. If the last record already sits
    // on the final point, none is added.
    const int32_t s = m_Sections.back().count;
    const ovnHighlightLink_t last = m_Links.back().records.back();
    if (last.sectionPoint < s - 1)
      m_Links.back().records.push_back(
          {count - 1, -1, s - 1, last.shapePoint + s - 1 - last.sectionPoint});
  }
  return 0;
}

// Adds a section and its link list together, so that equal indexes in m_Sections and m_Links
// belong to each other.
void ovnCRoadHighlight::NewSection(const std::vector<kxPosition_t>& shape, uint32_t remaining,
                                   int32_t* previous, int32_t index) {
  ovnHighlightSection_t section;
  ovnHighlightLinkList_t links;
  const uint32_t n = static_cast<uint32_t>(shape.size());
  if (!m_Sections.empty() && m_Sections.back().count == kRoom) {
    ovnHighlightSection_t& full = m_Sections.back();
    const kxPosition_t last = full.points[kRoom - 1];
    // The new box starts at the full section's last point even when that point is not copied, so
    // neighbouring boxes touch and the line between them falls inside a box.
    section.Widen(last);
    // More points than remaining means that part of this segment is already used, so the segment
    // is being split.
    if (n > remaining) {
      // The new section goes on from the point the full one ended with.
      section.points[section.count++] = last;
      // The index of the last shape point used: 30 points with 24 remaining gives 5.
      const int32_t shapeIndex = static_cast<int32_t>(n - remaining - 1);
      // The shared point gets a record on both sides, at slot 0 of the new section and slot 99 of
      // the full one. Setting *previous to index afterwards keeps AddPoints from recording the
      // same segment again.
      links.records.push_back({*previous, index, 0, shapeIndex});
      m_Links.back().records.push_back({*previous, index, kRoom - 1, shapeIndex});
      *previous = index;
    }
  }
  // The reference `full` points into m_Sections and must not be used after this call, which may
  // move the sections.
  m_Sections.push_back(section);
  m_Links.push_back(links);
  ++m_nSections;
}

// Fills the last section first, then opens new ones until no point remains. With 95 points in the
// last section and a shape of 30, the first call skips point 0 and places points 1 to 5, leaving
// 24; the next section repeats point 5 and takes those 24, so it holds 25.
int32_t ovnCRoadHighlight::AddSegments(int32_t index, const std::vector<kxPosition_t>& shape) {
  m_nDistance = 0;
  m_nCounted = 0;
  int32_t previous = index - 1;
  uint32_t remaining = 0;
  if (!m_Sections.empty()) {
    if (AddPoints(shape, &remaining, previous, index) != 0) return -1;
  } else {
    remaining = static_cast<uint32_t>(shape.size());
  }
  while (remaining != 0) {
    if (!m_Sections.empty() && m_Sections.back().count < kRoom) {
      // An empty last section is taken off with its link list and made again, so that NewSection
      // sees the section before it and can carry over its last point.
      if (m_Sections.back().count == 0) {
        m_Sections.pop_back();
        m_Links.pop_back();
        --m_nSections;
        NewSection(shape, remaining, &previous, index);
      }
    } else {
      NewSection(shape, remaining, &previous, index);
    }
    const uint32_t before = remaining;
    if (AddPoints(shape, &remaining, previous, index) != 0) {
      POST("AddPoints failed in AddSegments.");
      return -1;
    }
    // Ends the loop when a pass placed nothing although there was room, since another pass would
    // do the same. With a full section the loop goes on, because the next pass opens a new one.
    if (remaining == before && m_Sections.back().count < kRoom) break;  // nothing could go in
  }
  return 0;
}

// On entry, a *remaining of 0 marks the first call for a segment, and another value says how many
// points at the end of the shape are still to go in. On return it holds the number still left.
int32_t ovnCRoadHighlight::AddPoints(const std::vector<kxPosition_t>& shape, uint32_t* remaining,
                                     int32_t previous, int32_t index) {
  if (m_Sections.empty()) {
    POST("GetPtrToLastSection returns NULL in AddPoints.");
    return -1;
  }
  ovnHighlightSection_t& section = m_Sections.back();
  const uint32_t n = static_cast<uint32_t>(shape.size());
  const bool continued = *remaining != 0;
  // A continued segment of 30 points with 24 remaining resumes at point 6. A new one starts at
  // point 1, because its point 0 is where the previous segment ended; only while the start is
  // pending does it begin at 0.
  uint32_t k = continued ? n - *remaining : (m_bStartPending ? 0u : 1u);
  // When point 0 was skipped, the link below steps back by one in both indexes, so that it names
  // the shared point: section point 94 and shape point 0, not 95 and 1.
  const int32_t skipped = !continued && k == 1 ? 1 : 0;
  int32_t firstSection = -1, firstShape = -1;
  bool stopped = false;
  for (; k < n; ++k) {
    // A point that found the section full is tried again in the next call; m_nCounted keeps its
    // stretch from being added twice.
    if ((m_bStartPending || m_bDestPending) && k > 0 && k > m_nCounted) {
      m_nDistance += static_cast<uint32_t>(ovnPositionDistance(shape[k - 1], shape[k]));
      m_nCounted = k;
    }
    if (m_bStartPending) {
      // Shape points before the start are dropped. With an offset of 200 and points at 0, 150 and
      // 260, the start position goes in first and then the point at 260.
      if (m_nDistance < m_nStartOffset) continue;
      // The start position and then the point, each only when it fits.
      if (section.count >= kRoom) break;
      kxPosition_t on = m_StartSpot.m_Locus.m_Position;
      section.Append(on);
      // Cleared as soon as the position is placed: if it took the last slot, the shape point waits
      // for the next section and the start must not go in again there.
      m_bStartPending = 0;
    } else if (m_bDestPending && m_nDistance > m_nDestOffset) {
      // The rest of the shape lies beyond the destination; `stopped` turns it into a *remaining of
      // 0 so that AddSegments does not come back for it. A point exactly at the offset still goes
      // in.
      stopped = true;
      break;
    }
    if (section.count >= kRoom) break;
    if (firstSection < 0) {
      // Taken after any start position was added, so the link ties the shape point to its own slot
      // and not to the start's.
      firstSection = section.count;
      firstShape = static_cast<int32_t>(k);
    }
    section.Append(shape[k]);
  }
  *remaining = stopped ? 0 : n - std::min(k, n);
  // After a split NewSection has already written the link and made both numbers equal, so nothing
  // is added here.
  if (firstSection >= 0 && previous != index)
    m_Links.back().records.push_back(
        {previous, index, firstSection - skipped, firstShape - skipped});
  // The walk ended short of the start offset and placed nothing; the start position alone then
  // opens the route, and the next segment goes on from it.
  if (m_bStartPending && section.count == 0) {
    section.Append(m_StartSpot.m_Locus.m_Position);
    m_bStartPending = 0;
  }
  if (m_bDestPending && *remaining == 0 && section.count < kRoom) {
    section.Append(m_DestSpot.m_Locus.m_Position);
    m_bDestPending = 0;
  }
  return 0;
}

// Answers whole sections, not lines clipped to the rectangle; boxes that only touch it count as
// well. Consecutive hits join into one polyline and a miss ends it: hits on sections 0, 1 and 3
// give two polylines.
int32_t ovnCRoadHighlight::GetSectionsInRect(ovnHighlightRectResult_t* out, int32_t maxY,
                                             int32_t minY, int32_t minX, int32_t maxX) {
  if (out == nullptr) return -1;
  m_Output.clear();
  bool open = false;
  for (const ovnHighlightSection_t& s : m_Sections) {
    const bool overlaps = s.maxY >= minY && s.minY <= maxY && s.maxX >= minX && s.minX <= maxX;
    if (!overlaps) {
      open = false;
      continue;
    }
    if (!open) m_Output.emplace_back();
    open = true;
    // Where a segment was split, the point shared by two sections appears twice in the joined
    // line.
    m_Output.back().points.insert(m_Output.back().points.end(), s.points, s.points + s.count);
  }
  out->valid = 1;
  out->count = static_cast<uint16_t>(m_Output.size());
  out->polylines = m_Output;
  m_Output.clear();
  return 0;
}

int32_t ovnCRoadHighlight::GetBounds(ovnHighlightBoundsResult_t* out) const {
  if (out == nullptr || m_Sections.empty()) return -1;
  out->valid = 1;
  out->sections = m_Sections;
  out->sectionCount = static_cast<uint32_t>(m_Sections.size());
  // The search starts from the first section's box, because starting from 0 would leave 0 as a
  // bound for routes that lie wholly on one side of it.
  int32_t maxY = m_Sections[0].maxY, minY = m_Sections[0].minY;
  int32_t minX = m_Sections[0].minX, maxX = m_Sections[0].maxX;
  for (const ovnHighlightSection_t& s : m_Sections) {
    maxY = std::max(maxY, s.maxY);
    minY = std::min(minY, s.minY);
    minX = std::min(minX, s.minX);
    maxX = std::max(maxX, s.maxX);
  }
  if (maxY == 0 || minY == 0 || minX == 0 || maxX == 0) return -1;
  out->maxY = maxY;
  out->minY = minY;
  out->minX = minX;
  out->maxX = maxX;
  return 0;
}

// False can also mean that no build has set the valid flag; that case is posted to the error log.
bool ovnCRoadHighlight::IsOffRoadStartPosition() const {
  if (!m_bValid) {
    POST("Post is invalid in IsOffRoadStartPosition");
    return false;
  }
  return m_StartSpot.m_nOffRoad == 1;
}

bool ovnCRoadHighlight::IsOffRoadDestPosition() const {
  if (!m_bValid) {
    POST("Post is invalid in IsOffRoadDestPosition");
    return false;
  }
  return m_DestSpot.m_nOffRoad == 1;
}

// The on-road position is the one in the spot's locus, while the off-road getters answer the
// spot's own position. A null out is accepted and still gives 0.
int32_t ovnCRoadHighlight::GetOnRoadStartPosition(kxPosition_t* out) const {
  if (!m_bValid) {
    POST("Post is invalid in GetOnRoadStartPosition");
    return -1;
  }
  if (out != nullptr) *out = m_StartSpot.m_Locus.m_Position;
  return 0;
}

int32_t ovnCRoadHighlight::GetOffRoadStartPosition(kxPosition_t* out) const {
  if (!m_bValid) {
    POST("Post is invalid in GetOffRoadStartPosition");
    return -1;
  }
  // A start on the road also gives -1, but without a log entry, since it is an ordinary answer.
  if (m_StartSpot.m_nOffRoad != 1) return -1;
  if (out != nullptr) *out = m_StartSpot.m_Position;
  return 0;
}

int32_t ovnCRoadHighlight::GetOnRoadDestPosition(kxPosition_t* out) const {
  if (!m_bValid) {
    POST("Post is invalid in GetOnRoadDestPosition");
    return -1;
  }
  if (out != nullptr) *out = m_DestSpot.m_Locus.m_Position;
  return 0;
}

int32_t ovnCRoadHighlight::GetOffRoadDestPosition(kxPosition_t* out) const {
  if (!m_bValid) {
    POST("Post is invalid in GetOffRoadDestPosition");
    return -1;
  }
  if (m_DestSpot.m_nOffRoad != 1) return -1;
  if (out != nullptr) *out = m_DestSpot.m_Position;
  return 0;
}

int32_t ovnCRoadHighlight::Serialize(ovnCSerialStream& s) const {
  s << m_nPathSegments << m_nSections;
  s << static_cast<int32_t>(m_Output.size());
  for (const ovnHighlightPolyline_t& p : m_Output) {
    s << static_cast<int32_t>(p.points.size());
    for (const kxPosition_t& q : p.points) s << q.x << q.y;
  }
  s << static_cast<int32_t>(m_Sections.size());
  for (const ovnHighlightSection_t& sec : m_Sections) {
    // The field order here has to match Deserialize exactly, as the form carries no names or tags.
    // Only the used points are written, not all 100 slots.
    s << sec.maxY << sec.minY << sec.minX << sec.maxX << sec.count;
    for (int32_t i = 0; i < sec.count; ++i) s << sec.points[i].x << sec.points[i].y;
  }
  s << static_cast<int32_t>(m_Links.size());
  for (const ovnHighlightLinkList_t& l : m_Links) {
    s << static_cast<uint32_t>(l.records.size());
    for (const ovnHighlightLink_t& r : l.records)
      s << r.previous << r.index << r.sectionPoint << r.shapePoint;
  }
  s << m_StartSpot.m_Position.x << m_StartSpot.m_Position.y << m_StartSpot.m_nOffRoad;
  return 0;
}

namespace {

// A count that the bytes left can hold at `each` bytes an item.
bool Fits(ovnCSerialStream& s, int64_t count, int64_t each) {
  // The 64-bit product cannot wrap: 4294967295 records of 16 bytes come to 68719476720, which no
  // 32-bit count of bytes can reach. Checking this first makes a damaged count fail before a
  // vector is sized by it.
  return !s.IsFailed() && count >= 0 && count * each <= s.GetRemaining();
}

}  // namespace

// Reads into local lists and touches the members only after the whole form has been read, so a
// failure cannot leave half of a new table; it clears the old one instead.
int32_t ovnCRoadHighlight::Deserialize(ovnCSerialStream& s) {
  uint32_t pathSegments = 0, sectionCount = 0;
  int32_t n = 0;
  std::vector<ovnHighlightPolyline_t> output;
  std::vector<ovnHighlightSection_t> sections;
  std::vector<ovnHighlightLinkList_t> links;
  auto fail = [this] {
    Clear();
    return -1;
  };
  s >> pathSegments >> sectionCount >> n;
  // Each polyline takes at least the 4 bytes of its own count, even without points.
  if (!Fits(s, n, 4)) return fail();
  output.resize(static_cast<size_t>(n));
  for (ovnHighlightPolyline_t& p : output) {
    int32_t points = 0;
    s >> points;
    if (!Fits(s, points, 8)) return fail();
    p.points.resize(static_cast<size_t>(points));
    for (kxPosition_t& q : p.points) s >> q.x >> q.y;
  }
  s >> n;
  // A section without points takes five 32-bit fields, 20 bytes.
  if (!Fits(s, n, 20)) return fail();
  sections.resize(static_cast<size_t>(n));
  for (ovnHighlightSection_t& sec : sections) {
    s >> sec.maxY >> sec.minY >> sec.minX >> sec.maxX >> sec.count;
    // The points go into a fixed array, so the upper limit is checked as well as the bytes left;
    // Fits refuses a negative count.
    if (sec.count > OVN_HIGHLIGHT_SECTION_POINTS || !Fits(s, sec.count, 8)) return fail();
    for (int32_t i = 0; i < sec.count; ++i) s >> sec.points[i].x >> sec.points[i].y;
    // The flag is not part of the form; without it, the next Widen would replace the box just
    // read.
    sec.boxSet = true;
  }
  s >> n;
  if (!Fits(s, n, 4)) return fail();
  links.resize(static_cast<size_t>(n));
  for (ovnHighlightLinkList_t& l : links) {
    uint32_t records = 0;
    s >> records;
    if (!Fits(s, records, 16)) return fail();
    l.records.resize(records);
    for (ovnHighlightLink_t& r : l.records)
      s >> r.previous >> r.index >> r.sectionPoint >> r.shapePoint;
  }
  kxPosition_t off{0, 0};
  int32_t offRoad = 0;
  s >> off.x >> off.y >> offRoad;
  // The closing fields have no count to check beforehand, so a form that ends early is caught
  // here, before any member changes.
  if (s.IsFailed()) return fail();
  m_nPathSegments = pathSegments;
  m_nSections = sectionCount;
  m_Output.insert(m_Output.end(), output.begin(), output.end());
  m_Sections.insert(m_Sections.end(), sections.begin(), sections.end());
  m_Links.insert(m_Links.end(), links.begin(), links.end());
  m_StartSpot.m_Position = off;
  m_StartSpot.m_nOffRoad = offRoad;
  return 0;
}
