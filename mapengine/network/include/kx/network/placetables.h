// The place side of the road services, kept in a unit of its own: the place
// reader's and the block index's cursor classes share a name, so the place
// headers and the segment service's cannot meet in one source file.
#pragma once

#include <cstdint>

class kxCDbHandle;
class kxCPlaceLayerAccessor;

// The place table of a catalogue layer in the handle's place layer list,
// moved to its first record; null without place data, a table for the
// layer, or records.
kxCPlaceLayerAccessor* kxHandlePlaceTable(kxCDbHandle* handle, int32_t layer);
