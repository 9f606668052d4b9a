// Registration of the routing configuration readers with the map engine:
// the search area reader first, the route modes reader second, each once
// per process, so a restarted map engine does not run it twice. Both go
// through the route planner's registration of the place glue, so the
// planner's list and the engine's reader list are the same one. The route
// planner's set-up after each map load runs the list through one hook, and
// a reader answering 0 fails that load.
#include "kx/cfgreaders.h"
#include "kx/routing/planner.h"
#include "placeglue/engineglue.h"
#include "ovnroutepath.h"
#include "routeplanner/ovnroutingcfg.h"

namespace {

class RoutingConfigLoadHook : public kxCRoutingExtension {
 public:
  bool Initialise(const char* cfgFolder, const char* firstFolder, uint16_t sets) override {
    return ovnRunRoutingConfigReaders(cfgFolder, firstFolder, sets) == 1;
  }
};

}  // namespace

int32_t kxRegisterCfgReaderA() { return kxRegisterRouteConfig(&ovnGetSearchAreaConfig(), 0, 0, 0); }
int32_t kxRegisterCfgReaderB() {
  return kxRegisterRouteConfig(&ovnGetRoutingModesConfig(), 0, 0, 0);
}

void ovnRegisterRouteConfigReaders() {
  kxRegisterCfgReaderA();
  kxRegisterCfgReaderB();
  static RoutingConfigLoadHook hook;
  static const bool hooked = kxRegisterRoutingExtension(&hook);
  (void)hooked;
}
