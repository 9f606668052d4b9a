// Freeway exit finder over the in-memory map database: the walk, the 200 m
// spacing, ramps without names, the route, the service categories and the
// points of interest at an exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geocoding/exitfinder.h"
#include "ovnsegidlist.h"
#include "ovntest/fakemapdb.h"

namespace {

using ovntest::FakeCategory;
using ovntest::FakeMapDb;
using ovntest::FakePoi;
using ovntest::SegmentDesc;

// Direction 0 lets the walk enter a piece in the order its points are stored. Tests that need
// another case change the returned copy: 1 means travel against the point order, and a start with
// 2 is refused.
SegmentDesc Freeway() {
  SegmentDesc s;
  s.controlledAccess = true;
  s.travelDirection = 0;
  s.level = 0;
  return s;
}

// An empty list is legal and gives a ramp that yields no exit.
SegmentDesc Ramp(std::vector<std::string> names) {
  SegmentDesc s;
  s.ramp = true;
  s.travelDirection = 0;
  s.names = std::move(names);
  return s;
}

// A category's position in this list matters: the finder reports positions as ids, so "Auto
// Service" comes back as 3, not as the 4 stored beside it. FindExits answers KX_SEARCH_NOT_READY
// on a database without categories, so tests that expect a walk to succeed fill them first.
void Categories(FakeMapDb& db) {
  db.m_Categories = {FakeCategory{"Restaurant", 1, {}, false},
                     FakeCategory{"Gas Station", 2, {}, false},
                     FakeCategory{"Gas", 3, {}, false},
                     FakeCategory{"Auto Service", 4, {}, false},
                     FakeCategory{"Hotels & Motels", 5, {}, false},
                     FakeCategory{"Parks", 6, {}, false}};
}

// Freeway eastward along the equator in pieces of 100 units (111 m), with
// ramps at x = 100 ("EXIT 1"), 200 ("EXIT 2", too close), 300 (no name)
// and 500 ("EXIT 3", "WEST ST").
struct Corridor {
  FakeMapDb db;
  // Kept in driving order, so a test can start at piece 0 or break a later piece by index.
  std::vector<kxSegID_t> freeway;
  Corridor() {
    Categories(db);
    for (int32_t i = 0; i < 10; ++i) {
      freeway.push_back(db.AddSegment({{i * 100, 0}, {(i + 1) * 100, 0}}, Freeway()));
      // Piece i ends at x = (i + 1) * 100, so each ramp starts exactly where the piece just added
      // ends.
      if (i == 0) db.AddSegment({{100, 0}, {150, -50}}, Ramp({"EXIT 1"}));
      if (i == 1) db.AddSegment({{200, 0}, {250, -50}}, Ramp({"EXIT 2"}));
      if (i == 2) db.AddSegment({{300, 0}, {350, -50}}, Ramp({}));
      if (i == 4) db.AddSegment({{500, 0}, {550, -50}}, Ramp({"EXIT 3", "WEST ST"}));
    }
  }
};

TEST(ExitFinder, ExitsEveryTwoHundredMetresWithNamedRamps) {
  Corridor c;
  ovnCExitFinder finder(c.db.Handle(), nullptr);
  ASSERT_EQ(0u, finder.FindExits(c.freeway[0]));
  // EXIT 1 at x = 100 is kept. EXIT 2 lies 111 m further on, under the 200 m spacing. The ramp at
  // 300 is far enough (222 m) but nameless. EXIT 3 at 500 is 444 m from EXIT 1 and is kept.
  ASSERT_EQ(2, finder.GetCount());
  ovnExit_t exit;
  ASSERT_EQ(0u, finder.GetExit(1, &exit));
  EXPECT_STREQ("EXIT 1", exit.m_szName);
  // The position is the far end of the ramp, (150, -50) in units of 0.00001 degree, not the point
  // (100, 0) where it leaves the freeway.
  EXPECT_NEAR(0.0015, exit.m_dLon, 1e-9);
  EXPECT_NEAR(-0.0005, exit.m_dLat, 1e-9);
  EXPECT_EQ(0, exit.m_nIndex);
  ASSERT_EQ(0u, finder.GetExit(1, &exit));
  EXPECT_STREQ("EXIT 3;WEST ST", exit.m_szName);
  // Stepping beyond the last exit parks the cursor at the count, so direction 0 has no current
  // exit either, and direction 2 then steps back onto the last one.
  EXPECT_EQ(KX_SEARCH_END, finder.GetExit(1, &exit));
  EXPECT_EQ(KX_SEARCH_END, finder.GetExit(0, &exit));
  ASSERT_EQ(0u, finder.GetExit(2, &exit));
  EXPECT_EQ(1, exit.m_nIndex);
}

TEST(ExitFinder, StartsThatAreNoFreewayOrCannotBeTravelled) {
  Corridor c;
  ovnCExitFinder finder(c.db.Handle(), nullptr);
  SegmentDesc ramp = Ramp({"R"});
  EXPECT_EQ(KX_SEARCH_WRONG_MODE, finder.FindExits(c.db.AddSegment({{0, 0}, {1, 1}}, ramp)));
  SegmentDesc twoWay = Freeway();
  twoWay.travelDirection = 2;
  EXPECT_EQ(KX_SEARCH_NOT_READY, finder.FindExits(c.db.AddSegment({{0, 0}, {1, 1}}, twoWay)));
  // Copying a real id and changing only the feature number leaves the lookup of the feature as the
  // one thing that can fail.
  kxSegID_t unknown = c.freeway[0];
  unknown.m_nFeature = 999;
  EXPECT_EQ(KX_DB_FAILED, finder.FindExits(unknown));

  // Entered against its digitised direction: the walk turns it round.
  FakeMapDb db;
  Categories(db);
  SegmentDesc backward = Freeway();
  backward.travelDirection = 1;
  // Stored from x = 100 to 0 but travelled from 0 to 100, so the ramp at x = 100 is at the end the
  // driver reaches.
  const kxSegID_t start = db.AddSegment({{100, 0}, {0, 0}}, backward);
  db.AddSegment({{100, 0}, {150, 50}}, Ramp({"NORTH EXIT"}));
  ovnCExitFinder turned(db.Handle(), nullptr);
  // As stored it would end at x = 0; turned round it ends where the ramp leaves.
  ASSERT_EQ(0u, turned.FindExits(start));
  ovnExit_t exit;
  ASSERT_EQ(0u, turned.GetExit(1, &exit));
  EXPECT_STREQ("NORTH EXIT", exit.m_szName);

  FakeMapDb noCategories;
  ovnCExitFinder none(noCategories.Handle(), nullptr);
  EXPECT_EQ(KX_SEARCH_NOT_READY,
            none.FindExits(noCategories.AddSegment({{0, 0}, {100, 0}}, Freeway())));
}

TEST(ExitFinder, UnreadableSegmentKeepsExitsButAnswersTwo) {
  Corridor c;
  // Piece 6 covers x = 600 to 700, beyond EXIT 3 at 500, so both exits are already collected when
  // the walk fails. The returned 2 is a status; the count of 2 below matches it by coincidence.
  c.db.Find(c.freeway[6])->failAttributes = true;
  ovnCExitFinder finder(c.db.Handle(), nullptr);
  EXPECT_EQ(2u, finder.FindExits(c.freeway[0]));
  EXPECT_EQ(2, finder.GetCount());
}

TEST(ExitFinder, RouteKeepsTheWalkOnIt) {
  FakeMapDb db;
  Categories(db);
  const kxSegID_t a = db.AddSegment({{0, 0}, {100, 0}}, Freeway());
  db.AddSegment({{100, 0}, {100, 400}}, Freeway());  // branch, listed first
  db.AddSegment({{100, 400}, {150, 450}}, Ramp({"BRANCH EXIT"}));
  const kxSegID_t b = db.AddSegment({{100, 0}, {400, 0}}, Freeway());
  db.AddSegment({{400, 0}, {450, -50}}, Ramp({"ROUTE EXIT"}));
  {
    ovnCExitFinder anyRoad(db.Handle(), nullptr);
    ASSERT_EQ(0u, anyRoad.FindExits(a));
    ovnExit_t exit;
    // Direction 3 jumps to the first exit and 4 to the last, whatever the cursor held before.
    anyRoad.GetExit(3, &exit);
    EXPECT_STREQ("BRANCH EXIT", exit.m_szName);
  }
  // Declared before the finder that gets its address, so the route outlives it.
  kxCDbPathMgr route(db.Session()->Self());
  kxCSegIDList ids;
  ids.Add(a);
  ids.Add(b);
  kxEndPointBlock_t ends;
  ASSERT_EQ(1, route.Restore(ends, ends, &ids, nullptr));
  ovnCExitFinder onRoute(db.Handle(), nullptr);
  onRoute.SetRoute(&route);
  ASSERT_EQ(0u, onRoute.FindExits(a));
  ASSERT_EQ(1, onRoute.GetCount());
  ovnExit_t exit;
  onRoute.GetExit(4, &exit);
  EXPECT_STREQ("ROUTE EXIT", exit.m_szName);

  // A freeway start that is not on the route gives the same status 2 as an unreadable segment.
  const kxSegID_t elsewhere = db.AddSegment({{900, 900}, {1000, 900}}, Freeway());
  EXPECT_EQ(2u, onRoute.FindExits(elsewhere));
}

TEST(ExitFinder, ServiceCategoriesByKeyword) {
  Corridor c;
  ovnCExitFinder finder(c.db.Handle(), nullptr);
  ASSERT_EQ(0u, finder.FindExits(c.freeway[0]));
  ASSERT_EQ(4, finder.GetCategoryCount());
  const char* names[] = {"RESTAURANT", "GAS STATION", "AUTO SERVICE", "HOTELS & MOTELS"};
  // Positions in the category list: "Gas" at 2 and "Parks" at 5 match no service keyword and are
  // left out, hence the gap after 1.
  const int16_t ids[] = {0, 1, 3, 4};
  ovnExitCategory_t cat;
  for (int i = 0; i < 4; ++i) {
    // Each call advances the category cursor, so the loop relies on nothing having moved it since
    // FindExits.
    ASSERT_EQ(0u, finder.GetCategory(1, &cat));
    EXPECT_STREQ(names[i], cat.m_szName);
    EXPECT_EQ(ids[i], cat.m_nId);
  }

  struct Case {
    std::vector<FakeCategory> categories;
    uint16_t count;
    int16_t firstId;
  } cases[] = {
      {{FakeCategory{"Hotel Restaurant", 1, {}, false}}, 1, 0},  // two positions, listed once
      {{FakeCategory{"", 1, {}, true}, FakeCategory{"Parks", 2, {}, false}}, 1, 0},  // no name
  };
  for (const Case& k : cases) {
    // A fresh database for each case, as the ids under test depend on the positions in its
    // category list.
    FakeMapDb db;
    db.m_Categories = k.categories;
    const kxSegID_t f = db.AddSegment({{0, 0}, {100, 0}}, Freeway());
    db.AddSegment({{100, 0}, {150, -50}}, Ramp({"E"}));
    ovnCExitFinder one(db.Handle(), nullptr);
    ASSERT_EQ(0u, one.FindExits(f));
    EXPECT_EQ(k.count, one.GetCategoryCount());
    ASSERT_EQ(0u, one.GetCategory(3, &cat));
    EXPECT_EQ(k.firstId, cat.m_nId);
  }
}

TEST(ExitFinder, PointsOfInterestLoadOncePerExitAndCategory) {
  Corridor c;
  // EXIT 1 lies at (0.0015, -0.0005). DINER is about 11 m east of it and in category 0; FAR DINER
  // shares the category but is a degree away; FUEL is near but in category 1. Only DINER may be
  // listed.
  c.db.m_Pois = {FakePoi{"DINER", 0.0016, -0.0005, 0, -1, 7, 8},
                 FakePoi{"FAR DINER", 1.0, 1.0, 0, -1, 0, 0},
                 FakePoi{"FUEL", 0.0015, -0.0004, 1, -1, 0, 0}};
  ovnCExitFinder finder(c.db.Handle(), nullptr);
  ovnExitCategory_t restaurant;
  restaurant.m_nId = 0;
  EXPECT_EQ(KX_SEARCH_END, finder.SelectExit(0));  // no exits yet
  EXPECT_EQ(KX_SEARCH_END, finder.SelectCategory(restaurant));
  ASSERT_EQ(0u, finder.FindExits(c.freeway[0]));
  // Exit indexes start at 0, so with two exits the index 2 is the first one out of range.
  EXPECT_EQ(KX_SEARCH_END, finder.SelectExit(2));
  ASSERT_EQ(0u, finder.SelectExit(0));
  ASSERT_EQ(0u, finder.SelectCategory(restaurant));
  ASSERT_EQ(1, finder.GetPOICount());
  ovnExitPOI_t poi;
  ASSERT_EQ(0u, finder.GetPOI(3, &poi));
  EXPECT_STREQ("DINER", poi.m_szName);
  EXPECT_EQ(7, poi.m_nCode1);
  EXPECT_EQ(8, poi.m_nCode2);
  EXPECT_EQ(0, poi.m_nId);
  // One search in total also shows that the SelectCategory refused before FindExits did not reach
  // the database.
  EXPECT_EQ(1, c.db.m_nPoiSearches);
  ASSERT_EQ(0u, finder.SelectExit(0));
  ASSERT_EQ(0u, finder.SelectCategory(restaurant));
  EXPECT_EQ(1, c.db.m_nPoiSearches);  // reused
  ovnExitCategory_t parks;
  parks.m_nId = 5;  // not a service category
  EXPECT_EQ(KX_SEARCH_END, finder.SelectCategory(parks));
  // A refused category leaves no points listed, so the diner from the previous selection does not
  // show under it.
  EXPECT_EQ(0, finder.GetPOICount());
}

TEST(ExitFinder, CursorRule) {
  // The cursor has three states: OVN_EXIT_NO_CURSOR before the first item, 0 to count - 1 on an
  // item, and count past the end. A move returns the item's index, or -1 if it lands on none. From
  // 2 of 3, "next" returns -1 and parks at 3, and "previous" from there returns 2. An unknown
  // direction such as 9 returns -1 and leaves the cursor alone.
  struct Case {
    uint16_t start, count;
    int32_t direction;
    int32_t index;
    uint16_t after;
  } cases[] = {
      {OVN_EXIT_NO_CURSOR, 0, 1, -1, OVN_EXIT_NO_CURSOR},
      {OVN_EXIT_NO_CURSOR, 3, 0, -1, OVN_EXIT_NO_CURSOR},
      {OVN_EXIT_NO_CURSOR, 3, 1, 0, 0},
      {2, 3, 1, -1, 3},
      {3, 3, 1, -1, 3},
      {3, 3, 2, 2, 2},
      {0, 3, 2, -1, OVN_EXIT_NO_CURSOR},
      {OVN_EXIT_NO_CURSOR, 3, 2, -1, OVN_EXIT_NO_CURSOR},
      {1, 3, 3, 0, 0},
      {1, 3, 4, 2, 2},
      {1, 3, 9, -1, 1},
      {3, 3, 0, -1, 3},
  };
  for (const Case& c : cases) {
    // The move writes through its pointer, so it works on a copy and the table row stays intact
    // for the failure message.
    uint16_t cursor = c.start;
    EXPECT_EQ(c.index, ovnExitCursorMove(&cursor, c.count, c.direction))
        << c.start << " " << c.direction;
    EXPECT_EQ(c.after, cursor) << c.start << " " << c.direction;
  }
}

}  // namespace
