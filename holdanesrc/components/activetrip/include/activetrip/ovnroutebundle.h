// The map view's route bundle as the route request carries it: a route
// list, a maneuver list and a path list with four numbers and a 64-bit
// value. Copies share the lists; the last holder frees them.
//
// Form: per list u8 presence and the list's form (route, maneuver, path),
// u32, u32, i32, i32, u64.
#pragma once

#include <cstdint>
#include <memory>

#include "explication/ovnmaneuverlist.h"
#include "explication/ovnroutelist.h"
#include "ovnserialstream.h"
#include "routeplanner/ovnpathlist.h"

struct ovnRouteSet_t {
  std::shared_ptr<ovnCRouteList> routeList;
  std::shared_ptr<ovnCManeuverList> maneuverList;
  std::shared_ptr<ovnCPathList> pathList;
  uint32_t firstValue = 0;
  uint32_t secondValue = 0xFFFFFFFFu;
  int32_t thirdValue = 0;
  int32_t fourthValue = 0;
  uint64_t wideValue = 0;

  int32_t Serialize(ovnCSerialStream& s) const;
  // Replaces the lists only when the whole form was read.
  int32_t Deserialize(ovnCSerialStream& s);
};
