// The path manager of a route: two end points, the computed path as segment
// identifiers and the list of 56-byte path items.
//
// Stand-in seam until the road network services land: it holds, hands out
// and restores a path; routing, element lengths and locating a position on
// the path come with the road network (until then GetElementInfo answers
// false and Locate -1). Not locked: one route list owns it.
#pragma once

#include <cstdint>

#include "blocks/blockindex.h"
#include "kx/engineinstance.h"
#include "kx/segid.h"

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

  // Binds to another handle's interface; the path stays.
  void Rebind(kxCDbInterface* engineInterface) { m_pInterface = engineInterface; }
  kxCDbInterface* GetInterface() const { return m_pInterface; }

  // -1 when no path is computed.
  int32_t GetElementCount() const { return m_nCount; }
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

  kxEndPointBlock_t* GetStartBlock() { return &m_Start; }
  kxEndPointBlock_t* GetDestinationBlock() { return &m_Destination; }
  kxCPathItemList* GetItemList() { return &m_Items; }

 private:
  kxCDbInterface* m_pInterface;
  kxEndPointBlock_t m_Start;
  kxEndPointBlock_t m_Destination;
  kxCSegIDArray m_Path;
  int32_t m_nCount = -1;
  kxCPathItemList m_Items{10};
};
