// libFuzzer target: "routing.cfg" from bytes, read through the engine's
// file hooks as the planner does after each map load, then the distance
// estimate over the table it left.
#include <cstdint>
#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/routing/routingcfg.h"
#include "kxtest/engineheap.h"
#include "kxtest/mapfiles.h"
#include "trek_fuzz_seeds.h"

namespace {

using Sections = std::vector<kxtest::IniSection>;

// The target writes each input as a configuration file, reads it into routing parameters and runs
// the distance estimate over them. BaseCfg builds the smallest seed, and WriteSeeds varies it by
// section and key position, so their order matters. One Engine serves the whole process and holds
// the hooks, heap and file root that opening the file relies on.
Sections BaseCfg() {
  return {{"COS_LAT_TABLE_INFO",
           {{"STEP", "100"}, {"BITS_QTY", "12"}, {"ORIGIN_INDEX", "2"}, {"TABLE_SIZE", "3"}}},
          {"COS_LAT_TABLE", {{"0", "4000"}, {"1", "4096"}, {"2", "4000"}}},
          {"ROUTING", {{"ROUTING_SETS", "4 9 9"}}}};
}

void WriteSeeds(trek_fuzz::Seeds& seeds) {
  seeds.add(kxtest::BuildIni(BaseCfg()));
  Sections full = BaseCfg();
  full.push_back({"COST_MODIFICATION_RULES",
                  {{"COST_IN_MILLISEC", "yes"}, {"STR_LEN_CALC_TYPE", "ADV_ABS_SUM"}}});
  full.push_back({"SPEED",
                  {{"CATEGORIES_QTY", "3"},
                   {"V_CAT_0", "100"},
                   {"V_CAT_1", "90"},
                   {"V_CAT_2", "70"},
                   {"PROMOTE_SPEED_CAT", "2 5 7"}}});
  full[2].keys.push_back({"NON_ROUTABLE", "1 2 3 4 5 6 7 8 9 10 11 12"});
  full[2].keys.push_back({"VERSION", "2.5"});
  full[2].keys.push_back({"NOT_PEN_SEARCH_SETS", "3"});
  seeds.add(kxtest::BuildIni(full));
  Sections big = BaseCfg();
  // Key 3 is TABLE_SIZE and key 2 is ORIGIN_INDEX, so this seed claims 65535 entries while listing
  // three and puts the origin beyond them.
  big[0].keys[3].second = "65535";
  big[0].keys[2].second = "70000";
  seeds.add(kxtest::BuildIni(big));
}

struct Engine {
  Engine() {
    kxEngineLockTableInitStandalone();
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxtest::UseEngineHeap(region);
  }
  kxFileHooks_t hooks{};
  // The engine heap works inside this block, which is built before the constructor body hands it
  // over.
  std::vector<uint8_t> region = std::vector<uint8_t>(4 << 20);
  kxtest::DeviceRoot root;
};

}  // namespace

TREK_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine* engine = new Engine;
  // Inputs above 262144 bytes are skipped.
  if (size > 1u << 18) return 0;
  engine->root.Write("\\Maps\\routing.cfg", kxtest::Bytes(data, data + size));
  ConfigFile file;
  if (!file.Open("\\Maps\\routing.cfg")) return 0;
  kxRoutingParams_t params;
  // Defaults go in first, so keys the input lacks still have defined values.
  kxSetRoutingDefaults(&params);
  kxReadRoutingCfg(&params, &file);
  const kxPosition_t a{4700000, 800000}, b{-3300000, -12000000};
  // The volatile result keeps the estimate from being optimised away.
  volatile uint32_t sink = kxRoutingDistanceEstimate(params, a, b);
  (void)sink;
  return 0;
}
