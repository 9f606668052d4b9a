/*
 * Looks up a layer's place table through a database handle, giving null when a link is missing,
 * the table isn't ready or First finds nothing.
 */
#include "kx/network/placetables.h"

#include "kx/maps/dbhandle.h"
#include "kx/places/accessors.h"
#include "kx/places/placehandle.h"

kxCPlaceLayerAccessor* kxHandlePlaceTable(kxCDbHandle* handle, int32_t layer) {
  kxCPlaceHandlePart* part = handle ? kxCPlaceHandlePart::Of(handle) : nullptr;
  if (!part || !part->Layers()) return nullptr;
  kxCPlaceLayerAccessor* table = part->Layers()->GetAccessor(layer);
  if (!table || !table->IsReady() || !table->First(-1)) return nullptr;
  return table;
}
