// The route planner's routing configuration readers: the nine route modes
// from "r_modes.cfg" (or "routing.cfg" when that is missing or holds an
// invalid mode) and the search area from "rte_bm.cfg". Both are static
// objects; the map engine calls Load at every map load with the folder of
// its own "routing.cfg", the first map's folder and the number of routing
// sets, and a 0 fails the map load.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "kx/cfgreaders.h"

class ConfigFile;

constexpr int32_t ovnRouteModeCount = 9;
constexpr int32_t ovnMaxRoutingSets = 10;
constexpr int32_t ovnRouteModeNameChars = 20;
constexpr int32_t ovnFeatureFactorCount = 7;
constexpr int32_t ovnTurnPenaltyCount = 8;
constexpr uint32_t ovnRoutingCfgValueBytes = 1028;

// A reader of the map engine's list: Load(routing folder, base map folder,
// routing sets) -> 1 or 0. Callers of the list that know one folder only
// reach it through Read, which gives that folder as both.
class ovnRoutingConfigReader : public kxCCfgReader {
 public:
  virtual int32_t Load(const char* routingFolder, const char* baseMapFolder, int32_t sets) = 0;
  int32_t Read(const char* text, int32_t sets) override { return Load(text, text, sets); }
};

struct ovnHeuristicWeight_t {
  int32_t numerator = 1;
  int32_t denominator = 1;
};

// One routing set's settings within a distance range.
struct ovnRouteLevelCfg_t {
  int16_t icontSize = 20;
  int16_t extrQtyAftFrst = 300;
  std::vector<ovnHeuristicWeight_t> heuristics{ovnHeuristicWeight_t{}};
  std::vector<int16_t> extrBefFrst{0};
  int32_t solverType = 0;  // 1 bidirectional (B), 0 unidirectional (U)
};

struct ovnRouteDistRangeCfg_t {
  std::vector<ovnRouteLevelCfg_t> levels;
  double upperBound = DBL_MAX;
};

struct ovnSearchSetUsage_t {
  double value = 0.0;
  int32_t used = 1;
};

struct ovnFeatureFactor_t {
  int32_t first = 1;
  int32_t second = 1;
};

// Turn penalty order: forward, slight left, left, hard left, pseudo U-turn,
// hard right, right, slight right. Roundabout: entry, through, exit.
struct ovnRouteModeCfg_t {
  int32_t penSameDbRef = 0;
  int32_t notPenRamps = 1;
  int32_t notPenRoundabout = 0;
  int32_t hasRoundaboutPenalties = 0;
  int32_t alwaysPenRa = 0;
  float turnPenalty[ovnTurnPenaltyCount] = {};
  float roundaboutPenalty[3] = {};
  float realUturnPenalty = 0.0f;
  float gatePenalty = 0.0f;
  float countryBorderPenalty = 0.0f;
  float ferryPenalty = 0.0f;
  float trafficEntryPenalty = 0.0333f;
  std::vector<ovnRouteDistRangeCfg_t> distRanges;
  std::vector<ovnSearchSetUsage_t> searchSets;
  int32_t hasSmallPathLen = 0;
  double smallPathLen = 0.0;
  int32_t bidirChangeDir = 1;
  // C_A, INT_INT, MANOEUVRE, RAMP, ROUND_ABOUT, TOLL_WAY, FERRY
  ovnFeatureFactor_t featureFactorA[ovnFeatureFactorCount];
  ovnFeatureFactor_t featureFactorB[ovnFeatureFactorCount];
  int16_t udirExtrAftCnct = 25;
  int16_t bidirExtrAftCnct = 3800;
  int16_t extrAftCnctMin = -1;
  float extrAftCnctPerc = 0.1f;
  int16_t mixedModeSsQty = 1;
  int32_t forbidCountryBorder = 1;
  int32_t nodeReplaceMode = 1;
  int16_t ssQtyForExSit = 0;

  // Every field to its value before reading, but the three flags that one
  // mode hands on to the next; one range of `sets` default levels.
  void Reset(int32_t sets);
  // At least one range, no negative turn, U-turn or gate penalty, at most
  // `sets` sets for the exceptional situation, `sets` levels in every range,
  // no zero denominator.
  bool IsValid(int32_t sets) const;
};

// One range's levels as a fresh range holds them: the first set
// bidirectional, the others unidirectional.
std::vector<ovnRouteLevelCfg_t> ovnDefaultRouteLevels(int32_t sets);

class ovnCRoutingModesConfig : public ovnRoutingConfigReader {
 public:
  ovnCRoutingModesConfig();
  ~ovnCRoutingModesConfig() override = default;
  int32_t Load(const char* routingFolder, const char* baseMapFolder, int32_t sets) override;

  const ovnRouteModeCfg_t& GetMode(int32_t mode) const;
  // The section name of a mode ("QUICKEST" ... "PEDESTRIAN"); null outside.
  static const char* GetModeName(int32_t mode);

 private:
  int32_t loadModes(ConfigFile& file, int32_t sets);
  int32_t loadRouting(ConfigFile& file, int32_t sets);

  ovnRouteModeCfg_t m_modes[ovnRouteModeCount];
  ovnRouteModeCfg_t m_scratch;
};

struct ovnSearchAreaCfg_t {
  int32_t initialRadius = 20000;
  int32_t increaseVal = 10000;
  int32_t maxSize = 100000;
  uint16_t maxConnectsQty = 10;
};

class ovnCSearchAreaConfig : public ovnRoutingConfigReader {
 public:
  ~ovnCSearchAreaConfig() override = default;
  // Reads "rte_bm.cfg" only when a loaded map is an approximated routing map.
  int32_t Load(const char* routingFolder, const char* baseMapFolder, int32_t sets) override;
  const ovnSearchAreaCfg_t& Get() const { return m_area; }

 private:
  ovnSearchAreaCfg_t m_area;
};

// True when the map engine's current routing set-up holds a map of the
// approximated routing type.
bool ovnApproximatedRoutingMap();

// The two static readers of the program.
ovnCSearchAreaConfig& ovnGetSearchAreaConfig();
ovnCRoutingModesConfig& ovnGetRoutingModesConfig();

// Calls every reader of the map engine's list in order with the two
// folders and the routing sets (0..10): 0 at the first reader that fails.
int32_t ovnRunRoutingConfigReaders(const char* routingFolder, const char* baseMapFolder,
                                   int32_t sets);
