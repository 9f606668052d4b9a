// Release of a layer table's routing state (see routingstate.h).
#include "kx/routing/routingstate.h"

#include <atomic>

#include "kx/layers/layertable.h"

namespace {
// Atomic, so the function can be set on one thread while another releases a table.
std::atomic<kxRoutingStateReleaseFn> g_release{nullptr};
}

void kxSetRoutingStateRelease(kxRoutingStateReleaseFn release) { g_release = release; }
kxRoutingStateReleaseFn kxRoutingStateRelease() { return g_release; }

// The release function runs before the pointers are cleared, because afterwards it could no longer
// reach them through the table. Without a function the pointers are just cleared.
void kxReleaseRoutingState(kxCLayerTable* table) {
  if (!table) return;
  if (kxRoutingStateReleaseFn release = g_release.load()) release(table);
  for (int i = 0; i < 2; ++i) {
    table->routingFunction[i] = nullptr;
    table->routingCompanion[i] = nullptr;
  }
}
