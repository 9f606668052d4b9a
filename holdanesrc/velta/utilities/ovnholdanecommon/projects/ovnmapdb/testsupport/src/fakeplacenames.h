// The fake engine's place-name factory (word search, name index, browser,
// group searches, database descriptions).
#pragma once

#include <memory>

#include "kxdb/placenames.h"

namespace ovntest {
class FakeMapDb;
std::unique_ptr<kxIPlaceNameFactory> NewFakePlaceNames(FakeMapDb* db);
}  // namespace ovntest
