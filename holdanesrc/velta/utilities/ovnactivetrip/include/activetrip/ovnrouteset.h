// The route set of the active trip: a calculated route's route, maneuver and
// path lists (each owned, each may be missing) and five values the trip
// carries beside them. Travels as a serial form with the trip's record and,
// as the route bundle, inside a route request.
//
// A copy is deep (through the lists' serial forms): two records never own
// the same list, so either may be freed first.
#pragma once

#include <cstdint>

#include "explication/ovnmaneuverlist.h"
#include "explication/ovnroutelist.h"
#include "ovnserialstream.h"
#include "routeplanner/ovnpathlist.h"

struct ovnRouteSet_t {
  ovnCRouteList* pRouteList = nullptr;
  ovnCManeuverList* pManeuverList = nullptr;
  ovnCPathList* pPathList = nullptr;
  uint32_t nValue1 = 0;
  uint32_t nValue2 = 0;
  int32_t nValue3 = 0;
  int32_t nValue4 = 0;
  int64_t nValue5 = 0;

  ovnRouteSet_t() = default;
  ~ovnRouteSet_t() { Free(); }
  ovnRouteSet_t(const ovnRouteSet_t& other) { *this = other; }
  // A list that does not read back stays none in the copy.
  ovnRouteSet_t& operator=(const ovnRouteSet_t& other);

  void Free();
  // Each list behind a presence byte, then the five values.
  int32_t Serialize(ovnCSerialStream& stream) const;
  // Replaces the lists; -1 when the form is short or a list cannot be read.
  int32_t Deserialize(ovnCSerialStream& stream);
};

// The name the route request gives the record.
using ovnRouteBundle_t = ovnRouteSet_t;
