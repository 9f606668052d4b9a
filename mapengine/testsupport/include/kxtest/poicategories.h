// A small point-of-interest record set several tests load: categories
// 1 "Transport" (subcategories 1 "Air", 2 "Sea") and 2 "Lights" (1
// "Harbour"), one row in each.
#pragma once

#include <cstdint>
#include <string>

#include "dbwriter/placedb_writer.h"

namespace kxtest {

// The transport row names object 1 with the given subcategory, the lights
// row object 2 (subcategory 1).
inline dbw::PlaceRecordSetGroup TransportAndLights(const std::string& transportRow,
                                                   uint8_t transportSubcategory,
                                                   const std::string& lightsRow) {
  dbw::PlaceRecordSetGroup poi;
  dbw::PlaceRecordSetGroup::Category transport, lights;
  transport.name = "Transport";
  transport.code = 1;
  transport.subcategories = {{1, "Air", {}, 0}, {2, "Sea", {}, 0}};
  lights.name = "Lights";
  lights.code = 2;
  lights.subcategories = {{1, "Harbour", {}, 0}};
  transport.count = lights.count = 1;
  transport.first = transport.last = 1;
  lights.first = lights.last = 2;
  poi.categories = {transport, lights};
  poi.rows = {{poi.AddRowTexts(transportRow), 1, 0, 1, transportSubcategory},
              {poi.AddRowTexts(lightsRow), 2, 0, 2, 1}};
  return poi;
}

}  // namespace kxtest
