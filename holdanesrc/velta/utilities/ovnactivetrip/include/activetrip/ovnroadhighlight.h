// The road highlight of the active route: the path list's chain of road
// segments as sections of at most 100 points (1e-5 degree, y = latitude),
// each with its bounding box, cut at the start and destination positions
// along their segments, and per section the link records that tie each
// path segment to its place in the sections. Answers the sections within a
// rectangle, the bounds of the route and the start and destination
// positions. Travels inside the road highlight data object by its own
// serial form.
//
// Form (32-bit little-endian): u32 path segment count, u32 section count,
// i32 polyline count with (i32 n, n x (x, y)) each, i32 section count with
// (max y, min y, min x, max x, n, n x (x, y)) each, i32 link list count
// with (u32 n, n x 4 x i32) each, start spot's off-road x, y and flag.
#pragma once

#include <cstdint>
#include <vector>

#include "ovnguidancerecords.h"
#include "ovnsegidlist.h"
#include "ovnserialstream.h"

class ovnCPathList;

#define OVN_HIGHLIGHT_SECTION_POINTS 100

struct ovnHighlightSection_t {
  int32_t maxY = 0;
  int32_t minY = 0;
  int32_t minX = 0;
  int32_t maxX = 0;
  int32_t count = 0;
  kxPosition_t points[OVN_HIGHLIGHT_SECTION_POINTS] = {};

  // -1 when full. The first point (or box start) sets the whole box.
  int32_t Append(const kxPosition_t& p);
  void Widen(const kxPosition_t& p);
  bool boxSet = false;
};

struct ovnHighlightLink_t {
  int32_t previous = -1;  // path segment index, -1 before the first
  int32_t index = -1;     // path segment index, -1 after the last
  int32_t sectionPoint = 0;
  int32_t shapePoint = 0;
  bool operator==(const ovnHighlightLink_t&) const = default;
};

struct ovnHighlightLinkList_t {
  std::vector<ovnHighlightLink_t> records;
};

struct ovnHighlightPolyline_t {
  std::vector<kxPosition_t> points;
};

struct ovnHighlightRectResult_t {
  uint8_t valid = 0;
  uint16_t count = 0;
  std::vector<ovnHighlightPolyline_t> polylines;
};

struct ovnHighlightBoundsResult_t {
  uint8_t valid = 0;
  int32_t maxY = 0;
  int32_t minY = 0;
  int32_t minX = 0;
  int32_t maxX = 0;
  uint32_t sectionCount = 0;
  std::vector<ovnHighlightSection_t> sections;
};

class ovnCRoadHighlight : public ovnSerialObject {
 public:
  explicit ovnCRoadHighlight(kxCDbHandle* handle = nullptr);
  ~ovnCRoadHighlight() override;
  ovnCRoadHighlight(const ovnCRoadHighlight&) = delete;
  ovnCRoadHighlight& operator=(const ovnCRoadHighlight&) = delete;

  int32_t SetDbHandle(kxCDbHandle* handle);
  // Rebuilds the table from the path list; always 0 (failures are posted).
  int32_t Build(ovnCPathList* paths);
  int32_t BuildRoadHighlightTable(ovnCPathList* paths);
  // The same over the path's segments and its two spots.
  int32_t BuildFromSegments(const std::vector<kxSegID_t>& segments, const ovnRouteSpot_t& start,
                            const ovnRouteSpot_t& dest);

  int32_t GetSectionsInRect(ovnHighlightRectResult_t* out, int32_t maxY, int32_t minY, int32_t minX,
                            int32_t maxX);
  int32_t GetBounds(ovnHighlightBoundsResult_t* out) const;

  bool IsOffRoadStartPosition() const;
  bool IsOffRoadDestPosition() const;
  int32_t GetOnRoadStartPosition(kxPosition_t* out) const;
  int32_t GetOffRoadStartPosition(kxPosition_t* out) const;
  int32_t GetOnRoadDestPosition(kxPosition_t* out) const;
  int32_t GetOffRoadDestPosition(kxPosition_t* out) const;

  int32_t Serialize(ovnCSerialStream& s) const override;
  // A count out of range (a section above 100 points, more records than
  // the bytes left hold) fails and leaves an empty table.
  int32_t Deserialize(ovnCSerialStream& s) override;

  void Clear();
  uint32_t GetPathSegmentCount() const { return m_nPathSegments; }
  uint32_t GetSectionCount() const { return m_nSections; }
  const std::vector<ovnHighlightSection_t>& Sections() const { return m_Sections; }
  const std::vector<ovnHighlightLinkList_t>& Links() const { return m_Links; }

 private:
  uint32_t Offset(const kxSegID_t& spotSeg, const kxSegID_t& pathSeg, uint8_t fraction,
                  uint32_t length) const;
  int32_t AddSegments(int32_t index, const std::vector<kxPosition_t>& shape);
  int32_t AddPoints(const std::vector<kxPosition_t>& shape, uint32_t* remaining, int32_t previous,
                    int32_t index);
  void NewSection(const std::vector<kxPosition_t>& shape, uint32_t remaining, int32_t* previous,
                  int32_t index);

  kxCDbHandle* m_pHandle = nullptr;
  kxCDbSession* m_pSegmentQuery = nullptr;
  uint32_t m_nPathSegments = 0;
  uint32_t m_nSections = 0;
  std::vector<ovnHighlightPolyline_t> m_Output;
  std::vector<ovnHighlightSection_t> m_Sections;
  std::vector<ovnHighlightLinkList_t> m_Links;
  ovnRouteSpot_t m_StartSpot;
  ovnRouteSpot_t m_DestSpot;
  uint8_t m_bValid = 0;
  uint8_t m_bStartPending = 0;
  uint8_t m_bDestPending = 0;
  uint32_t m_nStartOffset = 0;
  uint32_t m_nDestOffset = 0;
  // Within one segment: the distance walked and the last shape point
  // counted in it.
  uint32_t m_nDistance = 0;
  uint32_t m_nCounted = 0;
};

// The name the route data objects give the table.
using ovnCRoadHighlightTable = ovnCRoadHighlight;
