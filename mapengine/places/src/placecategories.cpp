// The place databases' category lists for the category filter; see
// kx/places/placecategories.h.
#include "kx/places/placecategories.h"

#include <memory>

#include "kx/maps/dbregistry.h"
#include "kx/places/accessors.h"
#include "kx/places/externaldb.h"
#include "kx/places/placeengine.h"

// With null or invalid databases the list stays empty: DatabaseCount() is 0 and CategoryCount()
// gives -1.
kxCPlaceCategorySource::kxCPlaceCategorySource(const ExternalDBase* databases) {
  if (databases == nullptr || !databases->IsValidate()) return;
  // The copy reads with a database task of its own; the category trees it
  // loads are shared with the loaded databases' record sets.
  std::unique_ptr<ExternalDBase> copy(databases->Clone(nullptr));
  // A failed clone falls back to the caller's databases. Only plain counts are kept, so nothing
  // here needs the copy once the constructor ends.
  const ExternalDBase* from = copy != nullptr && copy->IsValidate() ? copy.get() : databases;
  m_databases.resize(from->DatabaseCount());
  for (uint16_t n = 0; n < from->PlaceTableCount(); ++n) {
    MainLayRecord* table = from->GetPlaceTable(n);
    const int32_t k = table != nullptr ? table->databaseIndex : -1;
    // The range tests must come before m_databases[k] is read. The first table with a record set
    // supplies its database's counts, and later tables of that database are skipped.
    if (k < 0 || k >= static_cast<int32_t>(m_databases.size()) || table->RecordSet() == nullptr ||
        m_databases[k].has_value())
      continue;
    kxCPlaceLayerAccessor categories;
    categories.SetTable(table);
    // Filled in even when the table has no categories, which keeps an empty list (0) distinct from
    // a database without a usable table (-1).
    std::vector<int32_t>& counts = m_databases[k].emplace();
    const uint16_t count = categories.GetCategoryCount();
    for (uint16_t c = 0; c < count; ++c) counts.push_back(categories.GetSubcategoryCount(c));
  }
}

namespace {

// Null for a missing registry or one whose external databases are of another type; the constructor
// then builds an empty source.
const ExternalDBase* PlaceDatabasesOf(const kxCLayerRegistry* registry) {
  const auto* databases = registry != nullptr
                              ? dynamic_cast<const kxCPlaceDatabases*>(registry->m_pExternalDbs)
                              : nullptr;
  return databases != nullptr ? databases->Database() : nullptr;
}

}  // namespace

kxCPlaceCategorySource::kxCPlaceCategorySource(const kxCLayerRegistry* registry)
    : kxCPlaceCategorySource(PlaceDatabasesOf(registry)) {}

int32_t kxCPlaceCategorySource::DatabaseCount() const {
  return static_cast<int32_t>(m_databases.size());
}

int32_t kxCPlaceCategorySource::CategoryCount(int32_t database) const {
  if (database < 0 || database >= DatabaseCount() || !m_databases[database].has_value()) return -1;
  return static_cast<int32_t>(m_databases[database]->size());
}

int32_t kxCPlaceCategorySource::SubcategoryCount(int32_t database, int32_t category) const {
  // Categories count from 1 here: with three, category 3 reads element 2 and category 4 gives 0. A
  // CategoryCount() of -1 fails this test too, which guards the dereference below.
  if (category < 1 || category > CategoryCount(database)) return 0;
  return (*m_databases[database])[category - 1];
}
