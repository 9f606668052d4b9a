// The routing layers' hooks on the layer data objects while routes are
// planned. The segment decoders (types 17 and 18) run the road cost hook
// (kx/network/costhook.h) with the layer's cost rule set; the line decoder
// runs the line hook with the layer's detail record. The path manager calls
// kxInstallRoutingHooks when routing starts and ends: it puts the hooks on
// the layers of a layer table and takes them off, holding the segment detail
// store's shared lock in between.
//
// A layer's entry in the tables is keyed by the layer's identifier (the
// layer id of its header, as an unsigned 16-bit value): a DETAIL map's
// routing-set layer j takes table A's cell (map, j) entry for that id, an
// APPROXIMATED map's super-arc layer cell (map, 0); routing layer j takes
// table B's cell (map, j) entry.
#pragma once

#include <cstdint>

struct kxCRecordDecoder;
struct kxCLayerTable;

// The line hook (kxRecordHookFn): `record` is the layer's detail record;
// the detail set of the decoder's object key goes into the decoded line.
int32_t kxRoutingLineHook(kxCRecordDecoder* decoder, void* record);

// Routing on: installs the hooks of the current routing context's detail
// store on the table's layers (see above) and takes the store's shared lock;
// routing off: removes them and gives the lock back. A table with hooks
// already installed is left as it is. Routing ends before its table is
// destroyed. The number of layers hooked (on) or
// unhooked (off); -1 when routing starts without a context or store.
int32_t kxInstallRoutingHooks(kxCLayerTable* table, bool on);
// Whether the table's hooks are installed.
bool kxRoutingHooksInstalled(const kxCLayerTable* table);
