// The route planner's global parameters, read from "routing.cfg" once per
// map load: routing sets, default speeds by category, how costs are
// counted, road kinds never routed and the cosine-of-latitude table of the
// straight-line distance estimate.
//
// The cosine table: entry i holds cos(latitude) on the scale of the latitude
// weight for the band of latitudes at (origin index - i) * step (in units of
// 2e-5 degree, the halved 1e-5 degree positions); northern latitudes lie at
// lower indexes.
#pragma once

#include <cstdint>

#include "kx/segid.h"

class ConfigFile;

struct kxRoutingParams_t {
  uint16_t cosTableSize = 0;
  int32_t costInMillisec = 0;
  uint16_t latScale = 0;  // weight of a latitude difference
  uint16_t originIndex = 0;
  uint16_t latStep = 0;
  uint16_t* cosTable = nullptr;  // owned, cosTableSize entries
  uint32_t tableValid = 0;
  uint16_t speeds[10] = {};
  uint16_t categoryCount = 0;
  uint16_t routingSets = 0;
  int16_t nonRoutable[10] = {};
  uint32_t useStateBoundary = 0;
  uint32_t rdsAsGate = 0;
  int16_t promotedSpeedCats[2] = {};
  uint32_t lengthEstimateKind = 0;  // 0 plain, 1 "SQRT", 2 "ADV_ABS_SUM"
  int16_t notPenalisedSearchSets = 0;
  float version = 0.0f;

  kxRoutingParams_t() = default;
  ~kxRoutingParams_t() { FreeTable(); }
  kxRoutingParams_t(const kxRoutingParams_t&) = delete;
  kxRoutingParams_t& operator=(const kxRoutingParams_t&) = delete;
  void FreeTable();
};

// Every field but the cosine table, its parameters and the routing sets.
void kxSetRoutingDefaults(kxRoutingParams_t* params);
// The table and its parameters; true when complete (also for size 0).
bool kxReadCosLatTable(kxRoutingParams_t* params, ConfigFile* file);
// The whole file; true when complete and valid. A failure leaves what was
// written before the failing step.
bool kxReadRoutingCfg(kxRoutingParams_t* params, ConfigFile* file);

// The planner's straight-line estimate between two positions (1e-5 degree):
// (2 * (cos entry * |dx| + latitude weight * |dy|)) / 3 over the halved
// coordinates, in 64 bits and saturated to the 32-bit range; 0 without a
// valid table (an empty table is never indexed). Then, with costs in
// milliseconds, 2/5 of it; with a length estimate kind other than 0, times
// 3/2 for position pairs whose differences are more than 2.5 apart.
uint32_t kxRoutingDistanceEstimate(const kxRoutingParams_t& params, const kxPosition_t& a,
                                   const kxPosition_t& b);
