// The camera library as the hosts load it by name ("Snapcore.dll"): the
// entry points of the window, and the UI engine stopped when it unloads.
#include "camapp/bridge.h"

namespace {

__attribute__((destructor)) void Detach() { camapp::BridgeStop(); }

}  // namespace
