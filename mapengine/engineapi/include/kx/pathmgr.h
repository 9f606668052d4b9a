// The path manager of a route: two end points, the computed path as segment
// identifiers and the list of 56-byte path items.
//
// Restore takes a serialised path back as it stands; SetPath stores a new
// one and keeps it only when it validates (a connected chain from the
// start's segment to the destination's, the last one met head-on). Element
// lengths, shapes and the nearest element come from the handle's segment
// service (the service set's segment slot, see kxIPathSegments); without
// one they fail. Not locked: one route list owns it.
#pragma once

#include <cstdint>

#include "blocks/blockindex.h"
#include "kx/geometry/geometry.h"
#include "kx/engineinstance.h"
#include "kx/segid.h"

// What the path manager needs of the segment service (the service in the
// service set's segment slot implements it).
class kxIPathSegments {
 public:
  virtual ~kxIPathSegments() = default;
  // Kilometres and travel time; 0 when the shape is missing.
  virtual int32_t GetLengthAndTime(const kxSegID_t& id, float* length, float* time) = 0;
  // The line's points from the segment's lower point index (count of them).
  virtual const kxIntPoint_t* GetShape(const kxSegID_t& id, uint16_t* count) = 0;
  virtual int32_t ProjectPoint(const kxSegID_t& id, kxIntPoint_t point, kxIntPoint_t* nearest) = 0;
};

// End point record fields the path manager reads (byte offsets).
constexpr uint32_t kxEndPointSegment = 0;    // kxSegID_t, travel direction
constexpr uint32_t kxEndPointPosition = 32;  // two doubles, degrees
constexpr uint32_t kxEndPointFraction = 48;  // double, -1.0 unset, stored point order
// u16: the feature's shape index of the shape point nearest to the end point.
constexpr uint32_t kxEndPointShapeIndex = 56;

struct kxCLayerTable;

// Puts the routing layers' hooks on a layer table (on) or takes them off;
// the number of layers, -1 when routing cannot start. The road network
// installs its own (kxInstallRoutingHooks) when the engine starts.
typedef int32_t (*kxRoutingHooksFn)(kxCLayerTable* table, bool on);

// The path manager's list of path items (56 bytes each).
typedef kxCPathElementArray kxCPathItemList;

// An end point: the 156-byte end-point record and its "set" flag.
struct kxEndPointBlock_t {
  uint8_t m_Record[156] = {};
  int32_t m_nSet = 0;
};
static_assert(sizeof(kxEndPointBlock_t) == 160);

class kxCDbPathMgr {
 public:
  explicit kxCDbPathMgr(kxCDbInterface* engineInterface);
  ~kxCDbPathMgr();
  kxCDbPathMgr(const kxCDbPathMgr&) = delete;
  kxCDbPathMgr& operator=(const kxCDbPathMgr&) = delete;

  // Binds to another handle's interface (after a map reload) and takes its
  // segment query holder; the path stays.
  void Rebind(kxCDbInterface* engineInterface);
  kxCDbInterface* GetInterface() const { return m_pInterface; }
  // The interface's segment query holder, taken at construction and on
  // Rebind; null when the interface has none.
  kxCDbService** GetSegmentQueryHolder() const { return m_pSegmentQuery; }

  // -1 when no path is computed.
  int32_t GetElementCount() const { return m_nCount; }
  // Stores the end points, the identifiers and the items (null: none) and
  // validates the path: 1, or 0 with everything cleared (count -1).
  int32_t SetPath(const kxEndPointBlock_t& start, const kxEndPointBlock_t& destination,
                  kxISegIDList* ids, kxCPathItemList* items);
  // 1 when the elements form a connected chain that starts on the start's
  // segment the same way and ends on the destination's the opposite way; a
  // path of no elements validates; no path does not.
  int32_t Validate() const;
  // The part of element i that the path uses (0..1, see the .cpp).
  double ElementFraction(int32_t index) const;
  // Room for n elements; with `usePool` the element block is the handle's
  // shared one when no other path manager holds it.
  int32_t AllocateElements(int32_t count, bool usePool);
  void ReleaseElements();
  bool HoldsSharedBlock() const { return m_bShared; }
  // The shape of element i: points from its lower point index, and whether
  // they read backwards for the travel direction; null without a path.
  const kxIntPoint_t* GetElementShape(int32_t index, uint16_t* count, bool* reversed) const;
  // Index of the element nearest to the point (degrees), its nearest point
  // out when asked; -1 without a path or when a projection fails.
  int32_t FindNearestElement(kxDblPoint_t point, kxDblPoint_t* nearest) const;
  // Null outside 0 .. count - 1.
  const kxSegID_t* GetElement(int32_t index) const;
  bool GetElementInfo(int32_t index, float* length, float* time, bool scale) const;
  // Copies both blocks, the identifiers and the items and rebuilds the
  // path: 1, or 0 with the path discarded (no interface, no identifiers, an
  // identifier not valid).
  int32_t Restore(const kxEndPointBlock_t& start, const kxEndPointBlock_t& destination,
                  kxISegIDList* ids, kxCPathItemList* items);
  // Locate result, -1 when the position cannot be placed on the path.
  int32_t Locate(const kxPosition_t& position, kxPosition_t* point) const;
  // Forgets the path (count -1, no items); the end points stay.
  void Discard();

  static void SetRoutingHooks(kxRoutingHooksFn hooks);
  static kxRoutingHooksFn RoutingHooks();
  // Routing starts (on) or ends on a layer table: the routing layers' hooks
  // go on with the first path manager routing on the table and come off
  // with the last. Starting again first ends the routing that runs; the
  // destructor ends it too. On: the installer's count, -1 without an
  // installer or table or when it fails; off: the count taken off (0 while
  // another path manager still routes on the table, or when none ran).
  int32_t SetRoutingCallbacks(kxCLayerTable* table, bool on, int32_t level);
  bool IsRouting() const { return m_pRoutingTable != nullptr; }
  int32_t RoutingLevel() const { return m_nRoutingLevel; }

  kxEndPointBlock_t* GetStartBlock() { return &m_Start; }
  const kxEndPointBlock_t& StartBlock() const { return m_Start; }
  const kxEndPointBlock_t& DestinationBlock() const { return m_Destination; }
  kxEndPointBlock_t* GetDestinationBlock() { return &m_Destination; }
  kxCPathItemList* GetItemList() { return &m_Items; }

 private:
  kxCDbInterface* m_pInterface;
  kxCDbService** m_pSegmentQuery = nullptr;
  kxEndPointBlock_t m_Start;
  kxEndPointBlock_t m_Destination;
  kxCSegIDArray m_Path;
  int32_t m_nCount = -1;
  kxCPathItemList m_Items{10};
  bool m_bShared = false;
  kxCLayerTable* m_pRoutingTable = nullptr;
  int32_t m_nRoutingLevel = -1;

  kxIPathSegments* Segments() const;
};
