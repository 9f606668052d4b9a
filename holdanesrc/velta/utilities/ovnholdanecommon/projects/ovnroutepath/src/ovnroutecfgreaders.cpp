// Registration of the routing configuration readers with the map engine.
// The two readers are stand-ins that accept any configuration text until the
// routing configuration's own readers land; each is registered once per
// process, so a restarted map engine does not run it twice.
#include "kx/cfgreaders.h"
#include "ovnroutepath.h"

namespace {

class StandInRouteCfgReader : public kxCCfgReader {
 public:
  int32_t Read(const char*, int32_t) override { return 1; }
};

StandInRouteCfgReader g_readerA;
StandInRouteCfgReader g_readerB;

int32_t RegisterOnce(kxCCfgReader* reader) {
  if (kxCfgReaderList::Contains(reader)) return 1;
  return kxCfgReaderList::Append(reader);
}

}  // namespace

int32_t kxRegisterCfgReaderA() { return RegisterOnce(&g_readerA); }
int32_t kxRegisterCfgReaderB() { return RegisterOnce(&g_readerB); }

void ovnRegisterRouteConfigReaders() {
  kxRegisterCfgReaderA();
  kxRegisterCfgReaderB();
}
