/*
 * Answers questions about single road segments, such as shape, length, time, name and attributes,
 * and finds segments in a rectangle or along a line. An id carries its end positions and its range
 * of point indexes, so two-point segments can be measured from the id alone, while longer ones
 * need the reader's points. Names and line attributes come through the shape cache and the road
 * data. A start index above the end index means travel against the stored point order, which the
 * methods must allow for whenever they touch indexes or points.
 */
#include "kx/network/segservice.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kx/core/mapcontext.h"
#include "kx/core/mapcoords.h"
#include "kx/core/metric.h"
#include "kx/network/matcher.h"
#include "kx/network/segquery.h"
#include "kx/routing/planner.h"
#include "kx/routing/segmenthooks.h"

namespace {

int32_t Bit(uint32_t word, int n) { return static_cast<int32_t>((word >> n) & 1u); }

// The cast matters where char is signed: byte 0xA0 would then be negative and never equal 0xA0.
bool IsBlank(char c) { return c == ' ' || c == '\t' || static_cast<uint8_t>(c) == 0xA0; }

}  // namespace

// Trims in place, the end first. For "  ab " the length falls from 5 to 4, the start moves to 2,
// and two characters move down. Text of blanks only becomes empty. The ranges can overlap, hence
// memmove.
void kxTrimBlanks(char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0 && IsBlank(text[n - 1])) --n;
  size_t from = 0;
  while (from < n && IsBlank(text[from])) ++from;
  std::memmove(text, text + from, n - from);
  text[n - from] = 0;
}

void kxToUpper(char* text) {
  // Without the unsigned cast, bytes above 0x7F could reach toupper as negative values, for which
  // it is undefined.
  for (; text && *text; ++text)
    *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

// Unpacks the id's words into separate fields without reading any line. The positions are halved
// from the id's units to map units. An invalid id leaves the output untouched.
int32_t kxCDbSegmentService::GetSegmentInfo(const kxSegID_t& id, kxSegmentInfo_t* out) {
  if (!id.IsValid() || !out) return 0;
  const kxIntPoint_t s = kxHalvePosition(id.m_StartPoint), e = kxHalvePosition(id.m_EndPoint);
  const uint32_t c = id.m_nClassWord, sw = id.m_nStartWord, ew = id.m_nEndWord, f = id.m_nFlags;
  *out = kxSegmentInfo_t{};
  out->startX = s.x;
  out->startY = s.y;
  out->endX = e.x;
  out->endY = e.y;
  out->objectId = static_cast<int32_t>(id.m_nFeature);
  out->objectPart = id.m_nPart;
  out->map = id.MapNumber();
  out->level = id.MapLevel();
  out->startIndex = id.StartIndex();
  out->endIndex = id.EndIndex();
  out->oneWay = static_cast<int32_t>(kxSegOneWay(id));
  out->flagLevel = static_cast<int32_t>(f & 7u);
  out->class13 = Bit(c, 13);
  out->class14 = Bit(c, 14);
  out->class15 = Bit(c, 15);
  out->start13 = Bit(sw, 13);
  out->start14 = Bit(sw, 14);
  out->end13 = Bit(ew, 13);
  out->end14 = Bit(ew, 14);
  out->end15 = Bit(ew, 15);
  // Above routing version 1 the id itself carries this in bit 13 of the start word. Otherwise it
  // is derived from the level: level 2 on a map whose first level value is 3 gives 1.
  if (kxRoutingVersionAbove1()) {
    out->upperLevel = Bit(sw, 13);
  } else {
    out->upperLevel = static_cast<int32_t>(out->level) < kxMapFirstLevelValue(out->map);
  }
  out->start15 = Bit(sw, 15);
  out->flag19 = Bit(f, 19);
  out->flag20 = Bit(f, 20);
  out->flag21 = Bit(f, 21);
  out->flag22 = Bit(f, 22);
  out->roadClass = id.RoadClass();
  out->lastPacked = kxSegSource(id) == kxSegSourcePacked && (f & kxSegFlagLast);
  out->notKind1 = kxMapKind(id.MapNumber()) != 1;
  out->flag18 = Bit(f, 18);
  // Two neighbouring three-bit fields, bits 12 to 14 and 15 to 17: flags 0x2B000 give 3 for the
  // start and 5 for the end.
  out->startValue = static_cast<int32_t>((f >> 12) & 7u);
  out->endValue = static_cast<int32_t>((f >> 15) & 7u);
  return 1;
}

int32_t kxCDbSegmentService::GetShapePointCount(const kxSegID_t& id, uint16_t* count) {
  if (!id.IsValid() || !count) return 0;
  // Both end indexes count, in either direction: 7 to 3 gives 5 points. The signed type lets the
  // difference go below zero.
  const int32_t d = static_cast<int32_t>(id.EndIndex()) - id.StartIndex();
  *count = static_cast<uint16_t>((d < 0 ? -d : d) + 1);
  return 1;
}

int32_t kxCDbSegmentService::GetShapePoints(const kxSegID_t& id, kxIntPoint_t* out,
                                            uint16_t capacity) {
  uint16_t n = 0;
  // Nothing is written when the buffer is too small or the segment has a single point.
  if (!out || !GetShapePointCount(id, &n) || n > capacity || n <= 1) return 0;
  if (n == 2) {
    // Two points are the segment's own end positions: no line is read.
    out[0] = kxHalvePosition(id.m_StartPoint);
    out[1] = kxHalvePosition(id.m_EndPoint);
    return 1;
  }
  uint16_t have = 0;
  const kxIntPoint_t* points = m_pReader->GetShapePoints(id, &have);
  // The reader must deliver exactly as many points as the id promises, since n of them are copied
  // below.
  if (!points || have != n) return 0;
  if (id.StartIndex() < id.EndIndex())
    std::copy(points, points + n, out);
  else
    std::reverse_copy(points, points + n, out);
  return 1;
}

// Sums the distances between neighbouring points and divides by the speed of the road class. The
// length is required and is set to 0 before the checks, so a failure leaves it 0; the time is
// optional and is not written on failure.
int32_t kxCDbSegmentService::GetLengthAndTime(const kxSegID_t& id, float* length, float* time) {
  if (!length) return 0;
  *length = 0.0f;
  uint16_t n = 0;
  if (!id.IsValid() || !GetShapePointCount(id, &n) || n < 2 || n > KX_SEG_MAX_POINTS) return 0;
  const kxIntPoint_t* points = nullptr;
  kxIntPoint_t ends[2];
  if (n == 2) {
    ends[0] = kxHalvePosition(id.m_StartPoint);
    ends[1] = kxHalvePosition(id.m_EndPoint);
    points = ends;
  } else {
    uint16_t have = 0;
    // The points stay in stored order here, as the sum of the distances does not depend on
    // direction.
    points = m_pReader->GetShapePoints(id, &have);
    if (!points || have != n) return 0;
  }
  const kxIMapContext* c = kxGetMapContext();
  const kxCLatitudeTable* table = c ? c->LatitudeTable() : nullptr;
  float km = 0.0f;
  for (uint16_t i = 0; i + 1 < n; ++i) {
    uint32_t metres = 0;
    if (!kxMapDistanceBearing(table, points[i], points[i + 1], &metres, nullptr)) return 0;
    // Each distance comes in whole metres and is added as kilometres: 250 and 1250 give 1.5.
    km += static_cast<float>(metres) * 0.001f;
  }
  *length = km;
  const uint16_t* speeds = c ? c->SpeedTable() : nullptr;
  const uint32_t cls = id.RoadClass();
  const float speed =
      speeds && cls < c->SpeedCategoryCount() ? static_cast<float>(speeds[cls]) : 0.0f;
  // A class without a speed gives time 0 with a result of 1, so 0 can mean an unknown time.
  if (time) *time = speed > 0.0f ? km / speed : 0.0f;
  return 1;
}

// Starts a search whose state the reader keeps; NextSuccessor then fetches the results one by one.
int32_t kxCDbSegmentService::GetSuccessors(const kxSegID_t& id, const kxSuccessorParams_t& params,
                                           const int32_t* startPlaceLink) {
  if (!id.IsValid()) return 0;
  return m_pReader->FindSuccessors(id, params, startPlaceLink);
}

int32_t kxCDbSegmentService::NextSuccessor(kxSuccessor_t* out, int32_t* placeLink) {
  return m_pReader->NextSuccessor(out, placeLink);
}

// Returns 0 when done, 1 for bad arguments or a failed collection and 2 when the list is full.
// Mode 2 runs both passes, but not the second if the first fills the list. The list is not cleared
// here.
int32_t kxCDbSegmentService::FindSegmentsInRect(const kxIntRect_t& rect, uint16_t level,
                                                int32_t mode, int32_t directionMode,
                                                kxISegIDList* out) {
  if (!out || mode < 0 || mode > 2) return 1;
  int32_t full = 0;
  if (mode == 1 || mode == 2) {
    // For this pass 0xFFFF means the last routing set: 4 sets give level 3, and no sets give 0.
    const uint16_t l =
        level == 0xFFFF ? static_cast<uint16_t>(m_nRoutingSets ? m_nRoutingSets - 1 : 0) : level;
    if (!m_pReader->CollectInRect(rect, l, directionMode, out, &full, false)) return 1;
    if (full) return 2;
  }
  if (mode == 0 || mode == 2) {
    const uint16_t l = level == 0xFFFF ? 0 : level;
    // The second pass exists for level 0 only; mode 0 with another level returns 0 and adds
    // nothing.
    if (l == 0) {
      if (!m_pReader->CollectInRect(rect, l, directionMode, out, &full, true)) return 1;
      if (full) return 2;
    }
  }
  return 0;
}

int32_t kxCDbSegmentService::EnumerateObjectSegments(const kxLineKey& key, uint16_t levelIndex,
                                                     kxISegIDList* out) {
  if (!out) return 0;
  out->Clear();
  return m_pReader->AddLineSegments(key, levelIndex, out);
}

// The buffer must hold kNameLength + 1 characters. A line without a name, reference -1, succeeds
// with empty text.
int32_t kxCDbSegmentService::GetName(const kxSegID_t& id, char* text, int32_t* nameRef) {
  if (!text) return 0;
  text[0] = 0;
  kxLineData line;
  if (!m_pCache->GetSegmentLine(id, &line)) return 0;
  if (nameRef) *nameRef = line.nameRef;
  if (line.nameRef == -1) return 1;
  return m_pData->NameText(kxSegLineKey(id), line.nameRef, text, kNameLength + 1) ? 1 : 0;
}

int32_t kxCDbSegmentService::ProjectPointIndexed(const kxSegID_t& id, kxIntPoint_t point,
                                                 kxIntPoint_t* nearest, uint16_t* index) {
  uint16_t n = 0;
  const kxIntPoint_t* points = id.IsValid() ? m_pReader->GetShapePoints(id, &n) : nullptr;
  const kxIMapContext* c = kxGetMapContext();
  if (!points || !c || n == 0) return 0;
  kxCGeometryContext geo(c->Transform());
  kxDblPoint_t degrees{};
  uint16_t piece = 0;
  if (!geo.Project(points, n, point, &degrees, &piece)) return 0;
  if (nearest) *nearest = kxDegreesToMapPoint(c->Transform(), degrees);
  // The piece is counted from the segment's lower index, whichever way it runs. Piece 2 of a
  // segment from 9 to 4 becomes line index 6.
  if (index) *index = static_cast<uint16_t>(piece + std::min(id.StartIndex(), id.EndIndex()));
  return 1;
}

int32_t kxCDbSegmentService::ProjectPoint(const kxSegID_t& id, kxIntPoint_t point,
                                          kxIntPoint_t* nearest) {
  return ProjectPointIndexed(id, point, nearest, nullptr);
}

// Combines two sources: the line's first attribute byte, and the bytes of the network record that
// covers the segment.
int32_t kxCDbSegmentService::GetAttributes(const kxSegID_t& id, kxSegmentAttributes_t* out) {
  kxLineData line;
  if (!out || !m_pCache->GetSegmentLine(id, &line)) return 0;
  const uint16_t map = id.MapNumber();
  kxArcAttrLayout_t first, second;
  if (const kxArcAttrLayout_t* layout = kxMapAttrLayout(map)) {
    first = *layout;
  } else {
    first.SetBuiltIn();
  }
  // The second table read through the same accessor.
  second = first;
  std::copy(first.m, first.m + kxArcAttrCount, second.main);
  kxSegmentAttrBytes lineBytes{};
  lineBytes.bytes[0] = line.attributes[0];
  lineBytes.present[0] = 1;
  auto byLine = [&](int32_t k) { return kxSegmentAttrValue(lineBytes, second, k); };
  out->a19 = byLine(19) != 0;
  out->a15 = byLine(15) != 0;
  out->a11 = byLine(11) != 0;
  out->a16 = byLine(16) != 0;
  out->a2 = static_cast<int32_t>(byLine(2) & 0xFF);
  out->a0 = static_cast<int32_t>(byLine(0) & 0xFF);
  // For segments from other sources no byte is marked present, and the last three values are read
  // from this empty set.
  kxSegmentAttrBytes recordBytes{};
  if (kxSegSource(id) == kxSegSourceNetwork) {
    kxLineKey key = kxSegLineKey(id);
    // Records are looked up by network level, so the map level set by kxSegLineKey is replaced.
    key.level = static_cast<uint8_t>(id.NetworkLevel());
    const uint16_t lo = std::min(id.StartIndex(), id.EndIndex());
    const kxNetRecord* r = m_pData ? m_pData->RecordFromPoint(key, lo) : nullptr;
    // The call fails here although the fields taken from the line have already been written.
    if (!r) return 0;
    for (uint8_t i = 0; i < r->attributeCount && i < 3; ++i) {
      recordBytes.bytes[i] = r->attributes[i];
      recordBytes.present[i] = 1;
    }
  }
  out->a14 = static_cast<int32_t>(kxSegmentAttrValue(recordBytes, first, 14) & 0xFF);
  out->a22 = static_cast<int32_t>(kxSegmentAttrValue(recordBytes, first, 22) & 0xFF);
  out->a21 = static_cast<int32_t>(kxSegmentAttrValue(recordBytes, first, 21) & 0xFF);
  return 1;
}

int32_t kxCDbSegmentService::MatchSegments(const kxLineKey& line, uint16_t roadLevel,
                                           kxISegIDList* out) {
  kxCSegmentMatcher matcher(m_pData, this);
  return matcher.Match(line, roadLevel, out) ? 1 : 0;
}

// Tells whether b, on a map of kind 1, is the counterpart of a, on a map of another kind: 1 for
// the same direction, 2 for the opposite one, 0 for no match. The end positions are compared
// first, which spares most unrelated pairs the query.
int32_t kxCompareSegmentPair(const kxSegID_t& a, const kxSegID_t& b, kxCDbSegmentQuery* query) {
  if (!query || !a.IsValid() || !b.IsValid()) return 0;
  if (kxMapKind(a.MapNumber()) == 1 || kxMapKind(b.MapNumber()) != 1) return 0;
  // StartPoint and EndPoint drop the end types: positions only.
  const kxPosition_t a0 = a.StartPoint(), a1 = a.EndPoint();
  const kxPosition_t b0 = b.StartPoint(), b1 = b.EndPoint();
  if (!((a0 == b0 && a1 == b1) || (a0 == b1 && a1 == b0))) return 0;
  kxCFixedSegIDList found;
  // Exactly one segment must lie between the ends; with two or more, b would cover only part of a.
  if (!query->SegmentsAtLevel(a, b.NetworkLevel(), &found) || found.GetCount() != 1) return 0;
  const kxSegID_t& f = *found.GetAt(0);
  if (!b.IsSameSegment(f)) return 0;
  if (b.StartIndex() == f.StartIndex() && b.EndIndex() == f.EndIndex()) return 1;
  // If the query finds 3 to 8 and b runs 8 to 3, the result is 2.
  if (b.StartIndex() == f.EndIndex() && b.EndIndex() == f.StartIndex()) return 2;
  return 0;
}
