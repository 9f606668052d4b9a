// The flat map-database queries over a map loaded through the map set: the
// engine interface object brings no road network of its own, so the queries
// reach the engine's segment service and street names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kx/maps/dbhandle.h"
#include "kx/network/roadservices.h"
#include "kx/core/mapcoords.h"
#include "kxdb/roadnetwork.h"
#include "kxtest/loadedroadmap.h"

namespace {

class LoadedMapQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    // Passing null clears the current maker and returns it. With both cleared, the services that
    // kxInstallRoadServices sets up below are the ones the queries use.
    oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
    oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
    map = std::make_unique<kxtest::LoadedRoadMap>();
    // The cases use column 3, so the grid needs at least four columns, counted from 0.
    grid.columns = 4;
    ASSERT_EQ(map->Load(grid), 0);
    kxInstallRoadServices();
    handle = map->Set()->CreateHandle(0);
    ASSERT_NE(handle, nullptr);
    db = std::make_unique<kxCDbSession>(handle);
    ASSERT_TRUE(db->IsValid());
  }
  void TearDown() override {
    // The session was built on a handle from the map's set, so it is released before the map.
    db.reset();
    map.reset();
    kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
    kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
  }
  // Degrees of a map point shifted by (dx, dy) units.
  void At(kxtest::NetPoint p, int32_t dx, int32_t dy, double* lon, double* lat) {
    map->ToDegrees({p.x + dx, p.y + dy}, lon, lat);
  }

  kxCDbServices::Maker oldSegments = nullptr, oldNames = nullptr;
  kxtest::NetworkGrid grid;
  std::unique_ptr<kxtest::LoadedRoadMap> map;
  kxCDbHandle* handle = nullptr;
  std::unique_ptr<kxCDbSession> db;
};

TEST_F(LoadedMapQueries, NearestSegmentAndItsStreetName) {
  // Positions near the grid, none of them near a shape point of the road
  // they are nearest to (the roads are searched by their lines, not only
  // by their points).
  struct Case {
    const char* legend;
    kxtest::NetPoint node;
    int32_t dx, dy;
    // Search radius in metres, whereas dx and dy are map units. A road 20 units away is about 222
    // m off: found with a radius of 500, refused with 150.
    double radius;
    double units;  // expected distance in map units (one unit is about 11.12 m)
    bool found;
    const char* name;
  } cases[] = {
      {"just south of row 2", grid.Node(1, 2), 50, -20, 500, 20, true, "Row 2"},
      {"on row 0", grid.Node(2, 0), 30, 0, 50, 0, true, "Row 0"},
      {"beside column 3 (no name)", grid.Node(3, 1), 15, 40, 500, 15, true, ""},
      {"too far for the radius", grid.Node(1, 2), 50, -20, 150, 0, false, nullptr},
      {"outside the map", grid.Node(0, 0), -400, -400, 500, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    double lon = 0, lat = 0;
    At(c.node, c.dx, c.dy, &lon, &lat);
    kxSegID_t seg;
    kxPosition_t nearest;
    // Starts at an impossible distance, so a query that succeeds without writing the result is
    // noticed.
    double metres = -1;
    const int32_t r = kxDbFindNearestSegment(db.get(), lon, lat, c.radius, &seg, &nearest, &metres);
    ASSERT_EQ(r == KX_DB_OK, c.found) << c.legend;
    // Cases without a segment stop here; they have no name to compare, and the name pointer is
    // null.
    if (!c.found) continue;
    const double expected = c.units * 11.12;
    // The tolerance is 2 percent plus half a metre. For 20 units that is 222.4 m give or take
    // about 4.9 m; for the point on the road only the half metre remains.
    EXPECT_NEAR(metres, expected, expected * 0.02 + 0.5) << c.legend;
    kxSegNames_t names;
    ASSERT_EQ(kxDbGetSegmentNames(db.get(), &seg, &names), KX_DB_OK) << c.legend;
    ASSERT_GE(names.m_nCount, 1) << c.legend;
    EXPECT_STREQ(names.m_Names[0], c.name) << c.legend;
    // A road without a name still succeeds and reports at least one name: an empty text with id
    // -1. Callers can't take success as proof of a real name.
    if (c.name[0] == 0) {
      EXPECT_EQ(names.m_nIds[0], -1) << c.legend;
    }
  }
  EXPECT_NE(kxDbFindNearestSegment(db.get(), 7.1, 46.1, 0, nullptr, nullptr, nullptr), KX_DB_OK);
}

TEST_F(LoadedMapQueries, SegmentQueriesAnswerFromTheLoadedMap) {
  double lon = 0, lat = 0;
  // Three units north of row 1 is about 33 m, well inside the radius of 100 m, and the nearest
  // column is 50 units away.
  At(grid.Node(1, 1), 50, 3, &lon, &lat);
  kxSegID_t seg;
  // The nearest point and the distance are optional outputs; null leaves them out.
  ASSERT_EQ(kxDbFindNearestSegment(db.get(), lon, lat, 100, &seg, nullptr, nullptr), KX_DB_OK);

  uint32_t metres = 0;
  ASSERT_EQ(kxDbGetSegmentLength(db.get(), &seg, &metres), KX_DB_OK);
  EXPECT_NEAR(metres, 1112, 25) << "100 units of 1e-4 degree";

  auto* shape = new kxSegShape_t;
  ASSERT_EQ(kxDbGetSegmentShape(db.get(), &seg, shape), KX_DB_OK);
  // A straight edge between two nodes has just its two end points, so indexes 0 and 1 below are
  // the whole shape.
  EXPECT_EQ(shape->m_nCount, 2);
  ovnSegmentAttr_t attr;
  ASSERT_EQ(kxDbGetSegmentAttributes(db.get(), &seg, &attr), KX_DB_OK);
  // The attributes and the shape are separate queries and have to agree on the direction of the
  // segment.
  EXPECT_EQ(attr.m_StartPoint, shape->m_Points[0]);
  EXPECT_EQ(attr.m_EndPoint, shape->m_Points[1]);
  EXPECT_EQ(attr.m_nFeature, static_cast<int32_t>(seg.m_nFeature));
  EXPECT_EQ(attr.m_bNonRoadClass, 0);
  kxSegID_t back = seg;
  back.Reverse();
  // Overwrites the forward shape, while attr still holds the forward ends. The old start must
  // therefore turn up as the last point.
  ASSERT_EQ(kxDbGetSegmentShape(db.get(), &back, shape), KX_DB_OK);
  EXPECT_EQ(attr.m_StartPoint, shape->m_Points[1]) << "the reverse runs the other way";
  delete shape;

  kxISegIDList* list = nullptr;
  ASSERT_TRUE(kxCreateSegIDList(&list));
  double w = 0, s = 0, e = 0, n = 0;
  At(grid.Node(1, 1), -5, -5, &w, &s);
  At(grid.Node(1, 1), 5, 5, &e, &n);
  // The order is west, east, south, north. The rectangle in map units used by
  // kxDbSearchSegmentsInRect is ordered differently: lowest x, lowest y, highest x, highest y.
  const double rect[4] = {w, e, s, n};
  ASSERT_EQ(kxDbSearchSegments(db.get(), rect, 3, &list, 0xFFFF), KX_DB_OK);
  // Each edge is listed once per direction, so 4 edges give 8 segments.
  EXPECT_EQ(kxSegIDListGetCount(&list), 8) << "four edges meet at the node, both ways";
  kxSegIDListDelete(&list);

  kxPosition_t p;
  ASSERT_EQ(kxDbDegreesToMap(db.get(), lon, lat, &p), KX_DB_OK);
  // The trip from map units to degrees and back must return the very same unit, with no tolerance.
  EXPECT_EQ(p.x, grid.Node(1, 1).x + 50);
  EXPECT_EQ(p.y, grid.Node(1, 1).y + 3);
  EXPECT_EQ(kxGetMaxLevelCount(db.get()), 1);
}

TEST_F(LoadedMapQueries, AProgramWithoutRoutingValuesDescribesTheLoadedMapsItself) {
  // Built from nothing but the loaded map table and its transform, it has to work out the number,
  // kind and levels of the maps from these.
  kxCLoadedRoadContext context(map->Table(), map->Context().transform);
  EXPECT_EQ(context.MapCount(), 1);
  EXPECT_EQ(context.MapKind(0), 1);
  EXPECT_EQ(context.LevelCount(0), 1);
  // The context is global state and this one is a local object, so it must be replaced before the
  // test returns.
  kxSetMapContext(&context);
  double lon = 0, lat = 0;
  At(grid.Node(2, 1), 40, 30, &lon, &lat);
  kxSegID_t seg;
  double metres = 0;
  const int32_t r = kxDbFindNearestSegment(db.get(), lon, lat, 400, &seg, nullptr, &metres);
  kxSegNames_t names;
  // Names are asked for only if a segment was found; otherwise n takes over the error of the
  // search.
  const int32_t n = r == KX_DB_OK ? kxDbGetSegmentNames(db.get(), &seg, &names) : r;
  // The map's own context is put back before the assertions. A failed ASSERT leaves the function
  // at once and would otherwise leave the global pointing at a dead local.
  kxSetMapContext(&map->Context());
  ASSERT_EQ(r, KX_DB_OK);
  // The point is 30 units north of row 1 and 40 units east of column 2, so the row is nearer. That
  // makes 333.6 m, within the radius of 400.
  EXPECT_NEAR(metres, 30 * 11.12, 8);
  ASSERT_EQ(n, KX_DB_OK);
  EXPECT_STREQ(names.m_Names[0], "Row 1");
}

TEST_F(LoadedMapQueries, NoAddressOrNameDataTablesInTheLoadedMaps) {
  double lon = 0, lat = 0;
  At(grid.Node(1, 1), 40, 0, &lon, &lat);
  kxSegID_t seg;
  ASSERT_EQ(kxDbFindNearestSegment(db.get(), lon, lat, 200, &seg, nullptr, nullptr), KX_DB_OK);
  kxSegNames_t names;
  // Success here shows that the segment and the name service work, so the failures below come from
  // the missing tables.
  ASSERT_EQ(kxDbGetSegmentNames(db.get(), &seg, &names), KX_DB_OK) << "the segment is named";
  kxSegAddress_t address;
  EXPECT_EQ(static_cast<uint32_t>(kxDbGetSegmentAddress(db.get(), &seg, &address)), KX_DB_FAILED);
  uint8_t data[KX_SEG_NAME_DATA_SIZE];
  // Nonzero at first, so that the final check proves the failed query set it to 0.
  uint32_t length = 9;
  EXPECT_EQ(static_cast<uint32_t>(kxDbGetSegmentNameData(db.get(), &seg, data, &length)),
            KX_DB_FAILED);
  EXPECT_EQ(length, 0u);
}

TEST_F(LoadedMapQueries, RectanglesDistancesPropertiesAndLevels) {
  const kxtest::NetPoint node = grid.Node(1, 1);
  kxISegIDList* list = nullptr;
  ASSERT_TRUE(kxCreateSegIDList(&list));
  const int32_t units[4] = {node.x - 5, node.y - 5, node.x + 5, node.y + 5};
  ASSERT_EQ(kxDbSearchSegmentsInRect(db.get(), units, 3, &list, 0xFFFF), KX_DB_OK);
  ASSERT_EQ(kxSegIDListGetCount(&list), 8);
  // Copied out of the list, so the value doesn't depend on the list entry staying in place.
  const kxSegID_t seg = *kxSegIDListGetAt(&list, 0);

  double w = 0, s = 0, e = 0, n = 0;
  At(node, -5, -5, &w, &s);
  At(node, 5, 5, &e, &n);
  const double degrees[4] = {w, e, s, n};
  int32_t back[4] = {};
  ASSERT_EQ(kxDbDegreeRectToMap(db.get(), degrees, back), KX_DB_OK);
  // The degree rectangle must come back as exactly the units it was made from, rearranged from
  // west, east, south, north into the order of units.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(back[k], units[k]) << k;

  kxSegProperties_t properties;
  EXPECT_EQ(kxDbGetSegmentProperties(db.get(), &seg, &properties), KX_DB_OK);
  EXPECT_EQ(properties.m_nNoClassFlags, 1u) << "the test map gives no class flags";

  const kxPosition_t a(grid.Node(0, 0).x, grid.Node(0, 0).y),
      b(grid.Node(1, 0).x, grid.Node(1, 0).y);
  int16_t bearing = -1;
  // The nodes are 100 units apart, and at about 11.12 m a unit that is 1112 m.
  EXPECT_NEAR(kxDbGetDistance(db.get(), &a, &b, &bearing), 1112, 12);
  EXPECT_EQ(bearing, 90) << "due east";

  // One level: a segment at its own level is itself; compared across
  // levels it is the same (1), its reverse the opposite (2).
  kxISegIDList* at = nullptr;
  // A second list, because the first is still needed for the comparison with its entry 2.
  ASSERT_TRUE(kxCreateSegIDList(&at));
  EXPECT_EQ(kxDbGetSegmentsAtLevel(db.get(), &seg, seg.NetworkLevel(), &at), 1);
  EXPECT_EQ(kxSegIDListGetCount(&at), 1);
  kxSegID_t reversed = seg;
  reversed.Reverse();
  EXPECT_EQ(kxDbCompareSegIDAcrossLevels(db.get(), &seg, &seg), 1);
  EXPECT_EQ(kxDbCompareSegIDAcrossLevels(db.get(), &seg, &reversed), 2);
  EXPECT_EQ(kxDbCompareSegIDAcrossLevels(db.get(), &seg, kxSegIDListGetAt(&list, 2)), 0)
      << "other end points";
  EXPECT_EQ(kxHasTrafficLocations(), 0);
  kxSegIDListDelete(&at);
  kxSegIDListDelete(&list);
}

// Doesn't use the fixture, since the map has to be loaded with a different argument; the steps of
// SetUp and TearDown are therefore repeated here.
TEST(LoadedLineMap, AMapOfNamedLinesAloneAnswersTheNearestStreet) {
  auto oldSegments = kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, nullptr);
  auto oldNames = kxCDbServices::InstallMaker(kxCDbServices::kNameService, nullptr);
  {
    // The inner block ends the session, the context and the map before the makers are put back.
    kxtest::LoadedRoadMap map;
    kxtest::NetworkGrid grid;
    ASSERT_EQ(map.Load(grid, false), 0);
    kxInstallRoadServices();
    kxCLoadedRoadContext context(map.Table(), map.Context().transform);
    kxSetMapContext(&context);
    // Declared after the map, so it is destroyed first, as its handle comes from the map's set.
    kxCDbSession db(map.Set()->CreateHandle(0));
    double lon = 0, lat = 0;
    map.ToDegrees({grid.Node(1, 2).x + 30, grid.Node(1, 2).y - 10}, &lon, &lat);
    kxSegID_t seg;
    double metres = 0;
    const int32_t r = kxDbFindNearestSegment(&db, lon, lat, 300, &seg, nullptr, &metres);
    kxSegNames_t names;
    const int32_t n = r == KX_DB_OK ? kxDbGetSegmentNames(&db, &seg, &names) : r;
    // Restored ahead of the assertions, because the context set above is local to this block.
    kxSetMapContext(&map.Context());
    ASSERT_EQ(r, KX_DB_OK);
    // Ten units south of row 2 is 111.2 m. Column 1 is 30 units away, so the row is the nearest
    // street.
    EXPECT_NEAR(metres, 10 * 11.12, 4);
    ASSERT_EQ(n, KX_DB_OK);
    EXPECT_STREQ(names.m_Names[0], "Row 2");
  }
  kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldSegments);
  kxCDbServices::InstallMaker(kxCDbServices::kNameService, oldNames);
}

}  // namespace
