// Glue between the place searches and the map engine: the registration of
// the route-planning configuration objects with the engine's list, the
// search-area defaults of "rte_bm.cfg", the route corridor entry point that
// the engine's search for points of interest along the route calls, the map
// view's data adapter, and two null-safe accessors.
#pragma once

#include <cstdint>

#include "kx/cfgreaders.h"
#include "kx/geometry/geometry.h"
#include "routeplanner/ovnroutingcfg.h"

class kxCDbPathMgr;
class kxCDbInterface;

// Adds a route-planning configuration object to the engine's list once:
// 1 when it is in the list, 0 for a null object or no memory. The three
// further words are kept by the engine's planner and not read here.
int32_t kxRegisterRouteConfig(kxCCfgReader* config, uint32_t, uint32_t, uint32_t);

// The search-area object, an empty step, then the route-mode object.
int32_t ovnRegisterRoutePlannerConfigs();

// 20000, 10000, 100000, then 10.
void ovnSetSearchAreaDefaults(ovnSearchAreaCfg_t* record);

// What the corridor walk is given by the engine core's bridge.
struct ovnCorridorRequest_t {
  const kxCDbPathMgr* route = nullptr;
  uint32_t startElement = 0;  // the element holding the current position
  uint8_t position[16] = {};  // longitude and latitude (doubles, degrees, north positive)
  float lengthLimit = 0;      // metres
  kxCDbInterface* engine = nullptr;
};

// The request's position, written and read as its two doubles.
void ovnSetCorridorPosition(ovnCorridorRequest_t* request, double lon, double lat);
kxDblPoint_t ovnGetCorridorPosition(const ovnCorridorRequest_t& request);

// Receives each corridor point in the engine's degree coordinates.
class ovnICorridorPoints {
 public:
  virtual ~ovnICorridorPoints() = default;
  virtual void AddPoint(double x, double y) = 0;
};

// The path walker that follows the route's shape points (the engine core's
// path walk); installed by it, none until then.
typedef int32_t (*ovnCorridorWalker_t)(const ovnCorridorRequest_t& request,
                                       ovnICorridorPoints* points);
void ovnSetCorridorWalker(ovnCorridorWalker_t walker);

// 0 when there is nothing to walk (no engine interface or route, no
// computed route, a start element beyond the route, or no walker); else the
// walker's answer (the projection's result, non-zero on success).
int32_t ovnWalkRouteCorridor(const ovnCorridorRequest_t* request, ovnICorridorPoints* points);

// Makes ovnWalkRouteCorridor the corridor of the map engine's search for
// points of interest along the route: the search's path is the route's
// path manager, its engine interface the one the path manager is bound to;
// consecutive corridor points become the search's route pieces (map units,
// whole metres along the route from the first point, held at 65535).
void ovnInstallSearchCorridorWalker();

// The map view's data adapter over the map database's auxiliary table.
class ovnCMapViewAdapterBase {
 public:
  virtual ~ovnCMapViewAdapterBase() = default;
  virtual void Attach() {}
  virtual void Detach() {}
  virtual void Refresh() {}
  virtual void Release() {}
};

class ovnCMapViewAdapter : public ovnCMapViewAdapterBase {
 public:
  explicit ovnCMapViewAdapter(void* auxTable) : m_pAuxTable(auxTable) {}
  void* GetAuxTable() const { return m_pAuxTable; }

 private:
  void* m_pAuxTable;  // borrowed
};

// Null when there is no auxiliary table.
ovnCMapViewAdapter* ovnCreateMapViewAdapter(void* auxTable);
void ovnDestroyMapViewAdapter(ovnCMapViewAdapter* adapter);

// A region entry of the engine's table as the speller's region lookup
// reads it: only whether its data field is set.
struct ovnRegionEntry_t {
  uint32_t data = 0;
};
bool ovnRegionEntryHasData(const ovnRegionEntry_t* entry);

// The first 32-bit value of a record, 0 for none.
int32_t ovnFirstValueOrZero(const void* record);
