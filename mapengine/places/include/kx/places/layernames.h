// The layer directory's names of marine and topographic place rows: the
// row's map object is read from its loaded layer (by map and layer id),
// decoded by the layer's decoder and named by a line's own label text, an
// inline text, or through the name source's tables. Install it with ExternalDBase::SetObjectNames
// while the maps stay loaded.
#pragma once

#include <cstdint>

#include "kx/places/externaldb.h"

struct kxCLayerTable;
class kxINameSource;

class kxCLayerObjectNames : public kxIPlaceObjectNames {
 public:
  // Borrows the table and the name source (null: inline names only).
  kxCLayerObjectNames(kxCLayerTable* table, uint16_t mapIndex, kxINameSource* names)
      : m_table(table), m_map(mapIndex), m_names(names) {}

  // Object numbers carry the block in bits 16-30 and the record in bits
  // 0-15; the part does not change the name. False when the layer is not
  // loaded, the object is absent or has no name.
  bool ReadObjectName(int16_t layerId, uint32_t object, int16_t part, char* buffer,
                      int32_t length) override;

 private:
  kxCLayerTable* m_table;
  uint16_t m_map;
  kxINameSource* m_names;
};
