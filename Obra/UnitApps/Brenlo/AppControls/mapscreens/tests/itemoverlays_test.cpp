// Waypoint and geocache overlays over the name caches: the view rectangle
// widened by a quarter of its size, names only when asked (each entry its own),
// and the merge of what lies at a point.
#include "mapscreens/itemoverlays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/namecache.h"

namespace {

const double kView[4] = {46.0, 5.0, 45.0, 6.0};  // north, west, south, east
const double kHome[2] = {5.5, 45.5};

std::vector<kxOverlayItem_t> Items(kxIOverlaySource& o) {
  std::vector<kxOverlayItem_t> out;
  if (!o.Query(kView, 0, kHome)) return out;
  kxOverlayItem_t item;
  while (o.NextItem(&item)) {
    out.push_back(item);
    item = kxOverlayItem_t{};
  }
  return out;
}

class ItemOverlays : public ::testing::Test {
 protected:
  ~ItemOverlays() override {
    CWaypointNameCache::Instance().Clear();
    CGeocacheNameCache::Instance().Clear();
  }
  static void Waypoint(const char16_t* name, int32_t lon, int32_t lat) {
    CItem* item = CItem::MakeNew();
    item->key = name;
    item->longitude = lon;
    item->latitude = lat;
    ASSERT_TRUE(CWaypointNameCache::Instance().Add(name, item));
  }
};

TEST_F(ItemOverlays, WaypointsInTheWidenedViewWithTheirOwnNames) {
  Waypoint(u"A\u00e9", 550000, 4550000);   // inside
  Waypoint(u"Edge in", 475000, 4550000);   // at west - 0.25: drawn
  Waypoint(u"Edge out", 625000, 4550000);  // at east + 0.25: not
  Waypoint(u"Far", 900000, 4550000);
  WaypointsOverlay named(true);
  auto items = Items(named);
  ASSERT_EQ(items.size(), 2u);
  // Found when the overlay was built: every label pointed at one shared
  // buffer, so all showed the last name converted.
  EXPECT_EQ(items[0].name, "A\xe9");
  EXPECT_EQ(items[1].name, "Edge in");
  EXPECT_EQ(items[1].extra, 1);  // the entry's index
  WaypointsOverlay plain(false);
  items = Items(plain);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].name.empty());
  GeocachesOverlay none;
  EXPECT_TRUE(Items(none).empty());
  // A lookup's box of a few pixels is widened by as little: the cursor
  // label no longer walked every waypoint of the town.
  const double box[4] = {45.502, 5.498, 45.498, 5.502};
  ASSERT_TRUE(named.Query(box, 0, kHome));
  kxOverlayItem_t item;
  ASSERT_TRUE(named.NextItem(&item));
  EXPECT_EQ(item.name, "A\xe9");
  EXPECT_FALSE(named.NextItem(&item));
}

// Among many waypoints a lookup's small box takes its few from the
// longitude order, still in key order; boxes of every size give what a
// walk over all of them gives.
TEST_F(ItemOverlays, SmallBoxesAmongManyWaypointsGiveTheirsInKeyOrder) {
  // A 10 by 10 grid a hundredth of a degree apart, keys running against
  // the longitude, also down each column (slanting west).
  struct At {
    double lon, lat;
  };
  std::vector<At> at;
  for (int i = 0; i < 100; ++i) {
    const int32_t lon = 560000 - (i % 10) * 1000 - (i / 10) * 10, lat = 4540000 + (i / 10) * 1000;
    const std::u16string name = u"W" + std::u16string(1, char16_t(u'0' + i / 10)) +
                                std::u16string(1, char16_t(u'0' + i % 10));
    Waypoint(name.c_str(), lon, lat);
    at.push_back({lon * 1e-5, lat * 1e-5});
  }
  WaypointsOverlay overlay(true);
  struct Box {
    const char* what;
    double north, west, south, east;
  } boxes[] = {
      {"around one point", 45.4402, 5.5498, 45.4398, 5.5502},
      {"a column", 45.5, 5.5395, 45.4, 5.5405},
      {"between two columns", 45.5, 5.5451, 45.4, 5.5459},
      {"five of a row", 45.4702, 5.535, 45.4698, 5.565},
      {"the whole grid", 45.5, 5.5, 45.4, 5.6},
      {"outside", 46.0, 7.0, 45.9, 7.1},
  };
  for (const Box& b : boxes) {
    const double box[4] = {b.north, b.west, b.south, b.east};
    const double mx = (b.east - b.west) * 0.25, my = (b.north - b.south) * 0.25;
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 100; ++i)
      if (at[i].lon >= b.west - mx && at[i].lon < b.east + mx && at[i].lat >= b.south - my &&
          at[i].lat < b.north + my)
        expected.push_back(i);
    std::vector<int32_t> got;
    ASSERT_TRUE(overlay.Query(box, 0, kHome));
    kxOverlayItem_t item;
    while (overlay.NextItem(&item)) {
      got.push_back(item.extra);
      EXPECT_EQ(item.name, "W" + std::to_string(item.extra / 10) + std::to_string(item.extra % 10))
          << b.what;
      item = kxOverlayItem_t{};
    }
    EXPECT_EQ(expected, got) << b.what;
  }
}

TEST(MapItems, GeocachesThenWaypointsThenObjectsAtMostAHundred) {
  const std::vector<MapItem> caches(80, MapItem{0, u"gc", {}});
  const std::vector<MapItem> points(50, MapItem{1, u"wp", {}});
  const std::vector<MapItem> objects(5, MapItem{2, u"road", {}});
  const auto all = CollectMapItems(caches, points, objects);
  ASSERT_EQ(all.size(), kMapItemsAtMost);
  EXPECT_EQ(all[79].kind, 0);
  EXPECT_EQ(all[80].kind, 1);
  EXPECT_EQ(all[99].kind, 1);
  const auto few = CollectMapItems({}, {MapItem{1, u"wp", {}}}, objects);
  ASSERT_EQ(few.size(), 6u);
  EXPECT_EQ(few[1].kind, 2);
}

}  // namespace
