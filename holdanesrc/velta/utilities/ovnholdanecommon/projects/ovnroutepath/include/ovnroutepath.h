// Route path holder: owns one path manager per route list and gives the
// navigation engine C-style access to the computed path and its flat serial
// form (kept by the line utility between sessions).
//
// Serial form of a path, little-endian:
//   OFFSET     SIZE  FIELD
//   0          160   start end-point block (156-byte record, i32 set flag)
//   160        160   destination end-point block
//   320        4     element count N (u32)
//   324        32 N  N segment identifier images, in path order
//   324+32N    4     item count M: u16, then two zero bytes
//   328+32N    56 M  M path items (fourteen u32 each)
// A path is complete when both set flags are non-zero and N > 0.
//
// Also here: registering the routing configuration readers with the map
// engine. Not locked: one route list owns its holder.
#pragma once

#include <cstdint>

#include "kx/pathmgr.h"
#include "placeglue/engineglue.h"

#define OVN_PATH_BLOCK_SIZE 160
#define OVN_PATH_HEADER_SIZE 324  // two blocks and N
#define OVN_PATH_ITEM_SIZE 56

class kxCPathMgrHolder {
 public:
  // Makes the path manager for the handle's engine interface.
  explicit kxCPathMgrHolder(kxCDbHandle* handle);
  ~kxCPathMgrHolder();
  kxCPathMgrHolder(const kxCPathMgrHolder&) = delete;
  kxCPathMgrHolder& operator=(const kxCPathMgrHolder&) = delete;

  // False when the path manager could not be made.
  bool IsValid() const { return m_pPathMgr != nullptr; }
  // Binds the path manager to another handle's interface; the path stays.
  void Rebind(kxCDbHandle* handle);
  kxCDbPathMgr* GetPathMgr() const { return m_pPathMgr; }

  // 0 unless the path is complete; else 328 + 32 N + 56 M.
  uint32_t GetSerializedSize() const;
  // 1 after writing the form; 0 when incomplete or the capacity is short.
  int32_t Serialize(uint8_t* buffer, uint32_t capacity) const;
  // 1 when the buffer held a complete path and the path manager rebuilt it.
  int32_t Deserialize(const uint8_t* buffer, uint32_t length);

 private:
  kxCDbPathMgr* m_pPathMgr = nullptr;
  kxCPathItemList** m_ppItemCell = nullptr;  // the address of the manager's item list
  kxEndPointBlock_t* m_pStart = nullptr;
  kxEndPointBlock_t* m_pDestination = nullptr;
};

// -1 when no path is computed (or no holder).
int32_t kxPathGetElementCount(const kxCPathMgrHolder* holder);
// True when the path manager gave the element's length and time.
bool kxPathGetElementInfo(const kxCPathMgrHolder* holder, int32_t index, float* length,
                          float* time);
// Null outside the path.
const kxSegID_t* kxPathGetElement(const kxCPathMgrHolder* holder, int32_t index);

// The path manager's locate result for a position in degrees (longitude,
// latitude): the index of the path element it lies nearest to, -1 when it
// cannot be placed on the path; the located point in degrees when asked.
int32_t kxPathLocatePosition(const kxCPathMgrHolder* holder, const double position[2],
                             double* located);

// A degree position (longitude, latitude) and the growable array of them
// that route sampling fills: element pointer, capacity, count, growth step.
struct kxDegreePoint_t {
  double lon, lat;
};
static_assert(sizeof(kxDegreePoint_t) == 16);
struct kxDegreePointArray {
  kxDegreePoint_t* m_pData = nullptr;
  int32_t m_nCapacity = 0;
  int32_t m_nCount = 0;
  int32_t m_nGrow = 10;
  // Grows by the step when full; 1 stored, 0 when growing failed.
  static int32_t Add(kxDegreePointArray* array, const kxDegreePoint_t& point);
  static void Free(kxDegreePointArray* array);
};

// What to sample: the computed path, the element to start from, the start
// position on it (degrees) and the distance limit (metres, the engine's
// measure).
struct kxPathSampleRequest_t {
  const kxCPathMgrHolder* holder = nullptr;
  int32_t startElement = 0;
  kxDegreePoint_t start{};
  float limit = 0;
};

// Walks a computed path ahead of a position, point by point in travel
// direction, and hands each point to `points` in degrees: the shape point
// of the start element nearest to the position (the route's start point
// instead when the position lies at or before it on the first element),
// then every shape point after it, element after element (a joint once),
// ending with the route's end point on the last element. The running sum
// of whole metres between the points ends the walk, without the point that
// made it exceed the limit. Answers 0 when there is nothing to walk (no
// engine interface or route, no computed route, a start element past the
// route's end) or when the position cannot be placed on the start element,
// else non-zero. Installed as the place searches' corridor walker.
int32_t kxPathWalk(const ovnCorridorRequest_t& request, ovnICorridorPoints* points);
// The walk's measure: whole metres between two map points.
uint32_t kxPathStepMetres(kxIntPoint_t a, kxIntPoint_t b);

// Makes kxPathWalk the corridor walker of the place searches and their
// walk the corridor of the map engine's search along the route.
void ovnInstallRouteCorridorWalkers();

// Samples the path for the search along a route: the walk's points in
// degrees into `points`. True when the start position could be placed on
// the start element; nothing is sampled without an engine interface, a
// computed path or a start element before the path's end.
bool kxPathSamplePoints(kxCDbHandle* handle, const kxPathSampleRequest_t& request,
                        kxDegreePointArray* points);

// Appends the routing configuration readers to the map engine's list of
// extra configuration readers (search area, then route modes) and hooks the
// list into the route planner's set-up after each map load.
void ovnRegisterRouteConfigReaders();
// Each appends its reader once: 1 when it is in the list. A: search area,
// B: route modes.
int32_t kxRegisterCfgReaderA();
int32_t kxRegisterCfgReaderB();
