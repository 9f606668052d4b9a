// The one-call text search near a position over all maps: towns and
// points of interest together, nearest first, with names and distances.
#include <gtest/gtest.h>

#include "kx/search/quicksearch.h"
#include "memsource.h"

namespace {

using namespace kxsearch;
using memsrc::KmLat;

// Runs the text search over one in-memory map and checks that towns and points of interest come
// back as one list ordered by distance. Places lie due north or south of the centre, so the
// expected order follows from their kilometre values. The database and map hold pointers to the
// local tables and layers, which must outlive the search.
constexpr double kLon = 10.0, kLat = 50.0;

TEST(kxSearchPlacesNear, TownsAndPointsOfInterestMergedByDistance) {
  memsrc::MemTable towns, pois(kxCCollation::kNoCase);
  memsrc::MemLayer townLayer(1), poiLayer(2);
  for (auto [name, km] : {std::pair{"Bad", 3.0}, {"Baden", -1.0}, {"Cole", 2.0}}) {
    const int32_t row = towns.AddRow(name);
    townLayer.AddPoint(kLon, kLat + KmLat(km), 0xF8000000u | row, kxRecordPointA);
  }
  pois.categories = {{"Food", 1, 1, 2, 0xFFFF, {}}};
  for (auto [name, km] : {std::pair{"Bakery", -2.0}, {"Diner", 0.5}}) {
    // The occurrence is taken before AddPoint, while objects.size() is still the index the new
    // point will get.
    const int32_t row = pois.AddRow(name, {poiLayer.OccurrenceOf(poiLayer.objects.size())}, {}, 1);
    poiLayer.AddPoint(kLon, kLat + KmLat(km), 0xF8000000u | row, kxRecordPoi, 1);
  }
  poiLayer.codes = {1};
  memsrc::MemDatabase db;
  db.categories = {{"Towns", &towns, {&townLayer}, false, false},
                   {"Food", &pois, {&poiLayer}, false, false}};
  db.layers = {&townLayer, &poiLayer};
  memsrc::MemMap map;
  map.databases = {&db};
  struct Maps : kxISearchMapCollection {
    int32_t MapCount() override { return 1; }
    kxISearchMap* Map(int32_t) override { return map; }
    kxISearchMap* map;
  } maps;
  maps.map = &map;

  // "ba" leaves Baden at 1 km, Bakery at 2 and Bad at 3; Diner at 0.5 is nearest but does not
  // match.
  const auto hits = kxSearchPlacesNear(&maps, "ba", kLat, kLon, 10, 10.0f);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].name, "Baden");
  EXPECT_NEAR(hits[0].distanceKm, 1.0, 0.01);
  EXPECT_NEAR(hits[0].latitude, kLat - KmLat(1), 1e-5);
  EXPECT_EQ(hits[1].name, "Bakery");
  EXPECT_TRUE(hits[1].poi);
  EXPECT_EQ(hits[1].category, "Food");
  EXPECT_EQ(hits[2].name, "Bad");
  // A null text filters nothing, so all five places qualify and the maximum of 2 cuts the list.
  EXPECT_EQ(kxSearchPlacesNear(&maps, nullptr, kLat, kLon, 2, 10.0f).size(), 2u);
}

}  // namespace
