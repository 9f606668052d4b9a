// Road network level expansion: turns a directed road segment into the
// equivalent segments of another routing level of its map, handing them
// one by one to a visitor. The network cursor of the route planner supplies
// the records; the routing descriptors say how each map's levels are laid
// out.
//
// Segment fields used: class word bits 0-6 the map's routing index, bits
// 7-9 the sub-level; the 13-bit from- and to-nodes (a segment runs forward
// when its from-node is below its to-node); the doubled start and end
// positions; flag word bits 0-2 the routing level.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/segid.h"

struct kxRoutingDescriptor {
  int32_t kind = 0;  // 1 levelled network, 2 generalised
  int32_t chainRecordType = 0;
  uint16_t subLevels[8] = {};  // per level
  int16_t layers[8] = {};      // per level
};

struct kxRoutingDescriptorTable {
  std::vector<kxRoutingDescriptor> maps;
  uint16_t levels = 0;
  uint16_t chainMap = 0;  // the map whose routing database holds the chains
};

// A look-up key of a segment: its identifier, the to-node (13 bits) over
// its 16-bit field, and the sub-level (bits 8-10) with the map (bits 0-6).
struct kxSegKey {
  uint32_t id;
  uint32_t nodeField;
  uint16_t mapLevel;
  static kxSegKey Of(const kxSegID_t& s);
};

// The planner's network cursor as the expander uses it.
class kxINetworkCursor {
 public:
  virtual ~kxINetworkCursor() = default;
  // Finds the record of the segment at a level: mode 0 its start position,
  // 1 the segment itself, 2 at level 0 exactly; it becomes the record at hand.
  virtual bool LocateAtLevel(const kxSegID_t& segment, int32_t mode, int32_t level) = 0;
  // The record at hand's segment at the level, forward or backward.
  virtual bool TakeSegment(int32_t level, bool forward, kxSegID_t* out) = 0;
  // The record that continues the key at the level from the position.
  virtual bool LocateNext(const kxPosition_t& end, uint16_t map, int32_t level,
                          const kxSegKey& key) = 0;
};

class kxCSegmentVisitor {
 public:
  virtual ~kxCSegmentVisitor() = default;
  virtual void Break() {}
  virtual int32_t Finish() { return 1; }
  virtual int32_t Add(const kxSegID_t& segment) = 0;  // 0 stops
};

// Ends of a network record: positions and class bytes, segment count.
struct kxNetRecordEnds {
  kxPosition_t start, end;
  uint8_t startClass, endClass;
  uint16_t segmentCount;
};

inline uint16_t kxSegFrom(const kxSegID_t& s) { return s.m_nStartWord & 0x1FFF; }
inline uint16_t kxSegTo(const kxSegID_t& s) { return s.m_nEndWord & 0x1FFF; }
inline bool kxSegForward(const kxSegID_t& s) { return kxSegFrom(s) < kxSegTo(s); }
inline uint16_t kxSegLevel(const kxSegID_t& s) { return s.m_nFlags & 7; }
// Same identifiers and the same direction.
bool kxSegSameRoad(const kxSegID_t& a, const kxSegID_t& b);

// Hands detail segments on by their boundary flags: the first segment
// always; then a flagged segment starts a new part (Break) and from then on
// only flagged segments pass.
class kxCBoundaryCollector {
 public:
  explicit kxCBoundaryCollector(kxCSegmentVisitor* visitor) : m_visitor(visitor) {}
  // The visitor's answer (0 stops); 1 for a segment that is not handed on.
  int32_t Offer(const kxSegID_t& segment, bool boundary);

 private:
  kxCSegmentVisitor* m_visitor;
  int32_t m_state = 0;
};

// A detailed road found at a generalised segment's start.
struct kxDetailCandidate {
  kxPosition_t first, last;  // its first and last points
  kxNetRecordEnds ends;
  kxSegID_t forward;  // its level-0 segment, first to last point
};

// What generalised maps need of the network: the network segment of a
// generalised segment (with its record's ends and its number there), and
// the detailed roads of a map's first-level layer at a position.
class kxIGeneralisedNetwork {
 public:
  virtual ~kxIGeneralisedNetwork() = default;
  virtual bool FindGeneralised(const kxSegID_t& segment, kxSegID_t* network, kxNetRecordEnds* ends,
                               uint16_t* number) = 0;
  // False when the layer is missing, the search cannot start or an object
  // cannot be decoded.
  virtual bool SearchDetail(uint16_t map, int16_t layer, const kxPosition_t& at,
                            std::vector<kxDetailCandidate>* out) = 0;
};

// One item of a chain list: the matched part of a chain record.
struct kxChainEntry {
  kxPosition_t start, end;
  uint8_t attributes[104];
  uint32_t id;
  uint16_t sub;
  int32_t recordType;
  uint16_t chainMap;
  uint16_t fromNode, toNode;  // indexes of the matched points
};

// A detail key: the chain entry's record, its sub-identifier and a node range.
struct kxDetailKey {
  uint16_t chainMap;
  int32_t recordType;
  uint32_t id;
  uint16_t sub;
  uint16_t fromNode, toNode;
};

// The routing database's chain records and the detail cursor over them.
class kxIChainNetwork {
 public:
  virtual ~kxIChainNetwork() = default;
  virtual bool OpenChains(int32_t recordType, uint16_t map, const kxPosition_t& at) = 0;
  // The next chain record at the position: its points, identifiers,
  // attribute data and the index of the point that matched.
  virtual bool NextChain(std::vector<kxPosition_t>* points, uint32_t* id, uint16_t* sub,
                         uint8_t attributes[104], int32_t* matched) = 0;
  virtual void CloseChains() = 0;
  // The level-0 segment of a detail key with its node range, its record's
  // ends and its number there.
  virtual bool FindDetail(const kxDetailKey& key, kxSegID_t* segment, kxNetRecordEnds* ends,
                          uint16_t* number) = 0;
};

class kxCChainItemList;

class kxCLevelExpander {
 public:
  kxCLevelExpander(kxINetworkCursor* network, const kxRoutingDescriptorTable* table,
                   kxIGeneralisedNetwork* generalised = nullptr)
      : m_net(network), m_table(table), m_gen(generalised) {}

  // A segment of a kind-2 map: its detailed level-0 segments, walked to the
  // target level when that is not 0.
  int32_t ExpandGeneralised(const kxSegID_t& segment, int32_t target, kxCSegmentVisitor* visitor);
  // A segment of a kind-1 map through the chain records that hold its level-0
  // segment: each chain entry resolved to a detail segment, by the boundary
  // rule; the visitor's Finish gives the result.
  int32_t ExpandChain(const kxSegID_t& segment, kxCSegmentVisitor* visitor);
  int32_t CollectChain(const kxSegID_t& segment, kxCChainItemList* list);
  int32_t ResolveChainEntry(const kxChainEntry& entry, kxSegID_t* segment, bool* boundary);
  void SetChains(kxIChainNetwork* chains) { m_chains = chains; }

  // The level-0 segments of every kind-1 map that run along the network
  // segment (its record's segment `number`), by the boundary rule.
  int32_t DetailSegments(const kxSegID_t& network, const kxNetRecordEnds& ends, uint16_t number,
                         bool reverse, kxCSegmentVisitor* visitor);

  // 1 when the segment's equivalents at the target level went to the
  // visitor; 0 for a map not of kind 1, a sub-level or level beyond the
  // map's, or a failed walk.
  int32_t ToLevel(const kxSegID_t& segment, int32_t target, kxCSegmentVisitor* visitor);
  int32_t WalkLevel(const kxSegID_t& segment, int32_t level, kxCSegmentVisitor* visitor);
  int32_t NextAlongLevel(kxSegID_t* segment, int32_t level);
  int32_t FindAtLevel(const kxSegID_t& segment, int32_t current, int32_t target, kxSegID_t* out);
  // Segment n of `self`: the first and last segments must meet `other`
  // with the same class byte at the shared end; others give 0.
  static int32_t EndsMatch(uint16_t n, const kxNetRecordEnds& self, const kxNetRecordEnds& other);

 private:
  kxINetworkCursor* m_net;
  const kxRoutingDescriptorTable* m_table;
  kxIGeneralisedNetwork* m_gen;
  kxIChainNetwork* m_chains = nullptr;
};
