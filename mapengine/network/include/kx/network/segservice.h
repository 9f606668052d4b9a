// The segment service of a handle's road services: what the engine core
// asks about a directed road segment (kx/segid.h, fields in
// kx/network/packedseg.h): its decoded fields, shape points, length and
// travel time, attributes, successors, the segments in a rectangle or of a
// line, its name and the nearest point of its shape. Every operation
// answers 0 for an identifier without its valid bit. One thread's.
#pragma once

#include <cstdint>

#include "kx/core/dbservices.h"
#include "kx/network/netreader.h"
#include "kx/pathmgr.h"

struct kxSegmentInfo_t {
  int32_t startX, startY, endX, endY;  // map units
  int32_t objectId;
  int32_t objectPart;
  int32_t map;
  int32_t level;
  int32_t startIndex;
  int32_t endIndex;
  int32_t oneWay;
  int32_t flagLevel;
  int32_t class13, class14, class15;
  int32_t start13, start14;
  int32_t end13, end14, end15;
  int32_t upperLevel;
  int32_t start15;
  int32_t flag19, flag20, flag21, flag22;
  int32_t roadClass;
  int32_t lastPacked;
  int32_t notKind1;
  int32_t flag18;
  int32_t startValue;  // flag bits 12-14
  int32_t endValue;    // flag bits 15-17
};

// Attribute values of a segment: 19, 15, 11 and 16 as flags, then 2, 14,
// 22, 21 and 0 (each its low 8 bits).
struct kxSegmentAttributes_t {
  int32_t a19, a15, a11, a16;
  int32_t a2, a14, a22, a21, a0;
};

class kxCSegmentMatcher;

// A segment list with room for 50 identifiers in the object; the 51st is
// refused.
class kxCFixedSegIDList : public kxISegIDList {
 public:
  static constexpr uint16_t kCapacity = 50;
  void Clear() override { m_nCount = 0; }
  uint16_t GetCount() const override { return m_nCount; }
  int32_t Add(const kxSegID_t& id) override {
    if (m_nCount >= kCapacity) return 0;
    m_ids[m_nCount++] = id;
    return 1;
  }
  const kxSegID_t* GetAt(uint16_t i) const override { return i < m_nCount ? &m_ids[i] : nullptr; }
  kxSegID_t* GetAt(uint16_t i) override { return i < m_nCount ? &m_ids[i] : nullptr; }
  kxSegID_t* GetData() override { return m_ids; }

 private:
  kxSegID_t m_ids[kCapacity];
  uint16_t m_nCount = 0;
};

class kxCDbSegmentService : public kxCDbService, public kxIPathSegments {
 public:
  static constexpr int32_t kNameLength = 42;

  kxCDbSegmentService(kxIRoadData* data, kxCShapeCache* cache, kxCDbNetworkReader* reader,
                      uint16_t routingSets)
      : m_pData(data), m_pCache(cache), m_pReader(reader), m_nRoutingSets(routingSets) {}

  int32_t GetSegmentInfo(const kxSegID_t& id, kxSegmentInfo_t* out);
  int32_t GetShapePointCount(const kxSegID_t& id, uint16_t* count);
  // Travel order; 0 when the count is 1 or less or above the capacity.
  int32_t GetShapePoints(const kxSegID_t& id, kxIntPoint_t* out, uint16_t capacity);
  // Kilometres and hours over the road class's speed.
  int32_t GetLengthAndTime(const kxSegID_t& id, float* length, float* time) override;
  // The line's attribute byte read by the map's second descriptor table
  // (RTE_M); a road network segment's record by the first (RTE1-3), else
  // their defaults. 0 when the line or the record cannot be found.
  int32_t GetAttributes(const kxSegID_t& id, kxSegmentAttributes_t* out);
  // The road segments along a line (see kx/network/matcher.h).
  int32_t MatchSegments(const kxLineKey& line, uint16_t roadLevel, kxISegIDList* out);
  int32_t GetSuccessors(const kxSegID_t& id, const kxSuccessorParams_t& params,
                        const int32_t* startPlaceLink);
  int32_t NextSuccessor(kxSuccessor_t* out, int32_t* placeLink);
  // 0 all added, 2 the list refused one, 1 error. Level 0xFFFF: the last
  // level for levelled maps, level 0 for packed road maps. Mode 1 levelled
  // maps, 0 packed road maps, 2 both (levelled first).
  int32_t FindSegmentsInRect(const kxIntRect_t& rect, uint16_t level, int32_t mode,
                             int32_t directionMode, kxISegIDList* out);
  int32_t EnumerateObjectSegments(const kxLineKey& key, uint16_t levelIndex, kxISegIDList* out);
  // The name, cut at 42 characters (`text` holds 43); the name reference
  // out when asked. An unnamed line gives the empty text and 1.
  int32_t GetName(const kxSegID_t& id, char* text, int32_t* nameRef);
  int32_t ProjectPoint(const kxSegID_t& id, kxIntPoint_t point, kxIntPoint_t* nearest) override;
  int32_t ProjectPointIndexed(const kxSegID_t& id, kxIntPoint_t point, kxIntPoint_t* nearest,
                              uint16_t* index);
  // The multimedia store entry of the service set the service belongs to;
  // null without one or while the store is disabled.
  kxCMediaStoreEntry* GetMultimediaEntry() {
    return m_pServices ? m_pServices->GetMediaEntry() : nullptr;
  }
  void SetServices(kxCDbServices* services) { m_pServices = services; }
  const kxIntPoint_t* GetShape(const kxSegID_t& id, uint16_t* count) override {
    return m_pReader->GetShapePoints(id, count);
  }

 private:
  kxIRoadData* m_pData;
  kxCShapeCache* m_pCache;
  kxCDbNetworkReader* m_pReader;
  uint16_t m_nRoutingSets;
  kxCDbServices* m_pServices = nullptr;
};

class kxCDbSegmentQuery;

// Compares a segment `a` of a map that is not of kind 1 with a segment `b`
// of a kind-1 map: 0 unless both have the same end positions (in the same
// or the opposite order); then the query gives the segments at b's network
// level of the levelled maps' lines between a's end points and, when
// exactly one comes out, the answer is 1 when it is b the same way, 2 the
// opposite way, else 0.
int32_t kxCompareSegmentPair(const kxSegID_t& a, const kxSegID_t& b, kxCDbSegmentQuery* query);

// Leading and trailing tab, space and 0xA0 removed in place.
void kxTrimBlanks(char* text);
void kxToUpper(char* text);

// The road services of one handle over one road data source: shape cache,
// network reader and segment service, made and released together.
class kxCRoadNetwork {
 public:
  kxCRoadNetwork(kxIRoadData* data, uint16_t routingSets)
      : m_Store(data),
        m_Reader(data, m_Store.Cache(), routingSets),
        m_Segments(data, m_Store.Cache(), &m_Reader, routingSets) {
    m_Reader.SetCandidates(m_Store.Candidates());
  }
  kxCShapeCache& Cache() { return *m_Store.Cache(); }
  kxCDbShapeStore& Store() { return m_Store; }
  kxCDbNetworkReader& Reader() { return m_Reader; }
  kxCDbSegmentService& Segments() { return m_Segments; }

 private:
  kxCDbShapeStore m_Store;
  kxCDbNetworkReader m_Reader;
  kxCDbSegmentService m_Segments;
};
