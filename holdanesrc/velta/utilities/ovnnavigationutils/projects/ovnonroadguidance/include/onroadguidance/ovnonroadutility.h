// Helpers of on-road guidance: remaining distance and time to the end of a
// road route, travel time by road class, the distance left once a prompt
// has been heard, the built-in prompt windows, the prompt mask of a new
// maneuver and the maneuver ahead of a route element. Metres and seconds.
#pragma once

#include <cstdint>

#include "activeroutetraffic/ovnroutetraffic.h"
#include "explication/ovnmaneuverlist.h"
#include "explication/ovnroutelist.h"
#include "ovnguidancerecords.h"

class kxCDbSession;

// Prompt windows: (upper, lower) pairs in metres, ended by an upper of 0.
struct ovnPromptWindow_t {
  int16_t upper;
  int16_t lower;
};

int32_t ovnRemainingRouteDistance(int32_t index, ovnCRouteList* route, const ovnMMResult_t* result);
// -1 when an element ahead cannot be read.
int32_t ovnRemainingRouteTime(uint32_t index, ovnCRouteList* route, const ovnCImpactList* impacts,
                              const ovnMMResult_t* result, const kxCDbSession* db);
uint32_t ovnElementTravelTime(const ovnRouteElement_t& element);
int32_t ovnPromptDistance(int16_t speed, int32_t distance, int32_t region);
// Null when the guidance mode has none.
const ovnPromptWindow_t* ovnDefaultPromptWindows(int32_t maneuverType, int32_t maneuverDetail,
                                                 const ovnRouteElement_t& element, int32_t region,
                                                 int32_t unit, const kxCDbSession* db,
                                                 int32_t mode);
void ovnResetPromptMask(uint16_t index, uint8_t* mask, uint16_t* last);
void ovnFindManeuverAhead(uint32_t element, uint16_t* out, ovnCManeuverList* maneuvers);
