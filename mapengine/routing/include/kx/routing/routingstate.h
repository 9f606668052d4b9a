// What routing holds on a layer table while routes are planned (the hooks on
// its routing layers, the segment detail store's shared lock, the table's
// routing slots) is released with the table: a table that goes while
// routing runs leaves no hooks registered under its address and no lock
// held. The road services install the release of their hooks here.
#pragma once

struct kxCLayerTable;

typedef void (*kxRoutingStateReleaseFn)(kxCLayerTable* table);
// Null removes it.
void kxSetRoutingStateRelease(kxRoutingStateReleaseFn release);
kxRoutingStateReleaseFn kxRoutingStateRelease();

// Runs the installed release for the table and clears its routing slots
// (both callback pairs). Called before a master or deep table is destroyed.
void kxReleaseRoutingState(kxCLayerTable* table);
