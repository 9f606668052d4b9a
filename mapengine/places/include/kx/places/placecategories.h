// The category lists of the external place databases as the drawing
// set-up's category filter reads them: database k (numbered as the
// catalogue's layers name it) lists the categories of its record-set table,
// in code order, each with its subcategory count; a database without a
// record-set table has no list. The counts are read once, when the source
// is made, through a copy of the databases of its own: the loaded ones stay
// untouched, and the source outlives them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kx/maps/drawsetup.h"

class ExternalDBase;
class kxCLayerRegistry;

class kxCPlaceCategorySource final : public kxICategorySource {
 public:
  // Null or not opened: no databases.
  explicit kxCPlaceCategorySource(const ExternalDBase* databases);
  // The registry's external place databases (none when it holds none or
  // they are not place databases).
  explicit kxCPlaceCategorySource(const kxCLayerRegistry* registry);

  int32_t DatabaseCount() const override;
  // -1 for a database without a record-set table.
  int32_t CategoryCount(int32_t database) const override;
  // Categories numbered from 1; 0 out of range.
  int32_t SubcategoryCount(int32_t database, int32_t category) const override;

 private:
  // Per database its categories' subcategory counts; empty: no list.
  std::vector<std::optional<std::vector<int32_t>>> m_databases;
};
