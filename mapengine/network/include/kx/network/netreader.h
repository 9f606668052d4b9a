// The road network reader of a handle's road services: successors of a
// segment at its end node, the segments in a rectangle, the segments of a
// line and the cut of a levelled map's line into segments at the nodes of
// its road network records. Maps of kind 1 carry road network records
// (type 17, one layer per level); maps of kind 2 are cut by the packed
// records of their lines (type 18). One search at a time; one thread's.
#pragma once

#include <cstdint>

#include "kx/network/shapecache.h"
#include <vector>

#include "kx/segid.h"

constexpr int32_t kxSuccessorSlots = 50;

// A successor as the caller receives it.
struct kxSuccessor_t {
  kxSegID_t segment;
  uint32_t cost[2];  // both 0: the direction is closed
  const uint8_t* pieceData;
  int32_t placeLink;
  int32_t linkEnd;  // -2 still to compute, -1 none
  int32_t otherEnd;
  uint8_t recordBytes[8];
};

// The caller's search words: w0 direction (1 forward: what may follow; 0
// backward: what may lead to the node), w1/w2 network flags, w3 0, w4 the
// lower level value (0 or 2: one-way rules hold), w5 which maps (0 not
// kind 1, 1 kind 1, 2 both), w6 the level.
struct kxSuccessorParams_t {
  int32_t w[7] = {1, 1, 0, 0, 0, 2, 0};
};

// The segment of a road network record, along its stored order or against
// it; end types 0, the record's level in the class and flag words.
kxSegID_t kxSegmentFromRecord(const kxNetRecord& r, bool stored);
// The segment over points a..b (travel from a to b, a != b) of a packed
// road piece's line, with the piece's class and one-way code; end types 0,
// flag level 0, first/last by the line's `count` points.
kxSegID_t kxSegmentFromPiece(uint16_t map, uint16_t level, const kxPackedPiece& p, uint16_t a,
                             uint16_t b, const kxIntPoint_t* points, uint16_t count);

class kxCDbNetworkReader : public kxIPackedBuilder {
 public:
  // `routingSets` is the routing configuration's level count.
  kxCDbNetworkReader(kxIRoadData* data, kxCShapeCache* cache, uint16_t routingSets);

  // The shape store's candidate list that CollectInRect fills (null: the
  // candidates stay the search's own).
  void SetCandidates(kxCCandidateList* list) { m_pCandidates = list; }
  int32_t SetLevel(uint16_t level);
  // 1 when the search ran; the successors are then read with NextSuccessor.
  int32_t FindSuccessors(const kxSegID_t& segment, const kxSuccessorParams_t& params,
                         const int32_t* startPlaceLink);
  int32_t NextSuccessor(kxSuccessor_t* out, int32_t* placeLink);
  // The ends of a segment made from a packed line (end type 3, which has
  // no successors) as nodes of the level's network: end type 1 where a
  // network record of `level` ends, else 2. Other ends stay.
  void ResolveLineEnds(kxSegID_t* segment, uint16_t level) const;
  // Segments of the level's lines that have a point inside the rectangle,
  // in the direction mode (0 open ways, 1 flagged, 2 either, 3 both ways
  // of all); 1 on success, `full` set when the list refused one.
  int32_t CollectInRect(const kxIntRect_t& rect, uint16_t level, int32_t directionMode,
                        kxISegIDList* out, int32_t* full, bool kind2Pass);
  // Every segment of one line; 0 when the line has no packed list.
  int32_t AddLineSegments(const kxLineKey& key, uint16_t levelIndex, kxISegIDList* out);
  bool BuildPackedFromNetwork(const kxLineKey& key, const kxLineData& line, uint16_t level,
                              kxPackedList* out) override;
  // Pointer to the line's point at the segment's lower index; null when the
  // line cannot be had or an index lies beyond its points.
  const kxIntPoint_t* GetShapePoints(const kxSegID_t& segment, uint16_t* count);
  // The link word of the segment's record for the direction, and the link
  // end number at the node: the type-17 record of a road network segment at
  // the map's top level, or the type-18 record of a packed road segment
  // that ends its line; 0 and 255 when there is no record.
  int32_t GetPlaceLink(const kxSegID_t& segment, int32_t direction, int32_t* placeLink,
                       int32_t* linkEnd);
  uint32_t RefusedSlots() const { return m_nRefused; }

 private:
  struct Slot {
    kxSuccessor_t s;
    int32_t stored;
    int32_t used;
  };
  bool NetworkPass();
  bool PieceRecordPass();
  bool PackedPass();
  bool LineMoves();
  // Whether a slot holds the segment's line the same way from the same point.
  bool Held(const kxSegID_t& s) const;
  // Adds a successor in the next free slot; false when none is left.
  bool AddNext(const kxSuccessor_t& s);
  // Whether piece i of the record runs from its line's `from` point to its
  // `to` point in the record's order; false when its lines do not chain.
  bool PieceRunsWithRecord(const kxPieceRecord& r, size_t i, bool* with);
  // The segment of piece i running away from the point; false when
  // neither end of the piece lies there.
  bool PieceAway(const kxPieceRecord& r, size_t i, kxIntPoint_t at, kxSegID_t* out);
  void AddSlot(int32_t index, const kxSuccessor_t& s);
  bool LevelRecordAt(const kxSegID_t& segment, const kxNetRecord** out);

  kxIRoadData* m_pData;
  kxCShapeCache* m_pCache;
  kxCCandidateList* m_pCandidates = nullptr;
  uint16_t m_nRoutingSets;
  Slot m_slots[kxSuccessorSlots] = {};
  kxIntPoint_t m_node{-1, -1};
  uint16_t m_nMap = 0;
  kxSuccessorParams_t m_params;
  uint32_t m_nEndType = 0;
  int32_t m_nPlaceLink = 0;
  uint32_t m_nFlag11 = 0;
  uint32_t m_nSource = 0;
  kxSegID_t m_searched;
  int32_t m_nSlotCount = 0;
  int32_t m_nNext = 0;
  int32_t m_nNetworkSlots = 0;
  uint16_t m_nLevel;
  int32_t m_bRestrict = 0;
  uint32_t m_nRefused = 0;
  std::vector<const kxNetRecord*> m_at;  // kept to spare an allocation per search
};
