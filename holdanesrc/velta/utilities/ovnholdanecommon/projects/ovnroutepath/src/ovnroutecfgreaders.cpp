// Registration of the routing configuration readers with the map engine:
// the search area reader first, the route modes reader second, each once
// per process, so a restarted map engine does not run it twice. The route
// planner's set-up after each map load runs the list through one hook, and
// a reader answering 0 fails that load.
#include "kx/cfgreaders.h"
#include "kx/routing/planner.h"
#include "ovnroutepath.h"
#include "routeplanner/ovnroutingcfg.h"

namespace {

class RoutingConfigLoadHook : public kxCRoutingExtension {
 public:
  bool Initialise(const char* cfgFolder, const char* firstFolder, uint16_t sets) override {
    return ovnRunRoutingConfigReaders(cfgFolder, firstFolder, sets) == 1;
  }
};

int32_t RegisterOnce(kxCCfgReader* reader) {
  if (kxCfgReaderList::Contains(reader)) return 1;
  return kxCfgReaderList::Append(reader);
}

}  // namespace

int32_t kxRegisterCfgReaderA() { return RegisterOnce(&ovnGetSearchAreaConfig()); }
int32_t kxRegisterCfgReaderB() { return RegisterOnce(&ovnGetRoutingModesConfig()); }

void ovnRegisterRouteConfigReaders() {
  kxRegisterCfgReaderA();
  kxRegisterCfgReaderB();
  static RoutingConfigLoadHook hook;
  static const bool hooked = kxRegisterRoutingExtension(&hook);
  (void)hooked;
}
