// Waypoint and geocache overlays over the name caches: the view rectangle
// widened by a quarter of its size, names only when asked (each entry its own),
// and the merge of what lies at a point.
#include "mapscreens/itemoverlays.h"

#include <gtest/gtest.h>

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
