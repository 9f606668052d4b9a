// Default names, the transaction holder and the place position repair.
#include <gtest/gtest.h>

#include <ce/files.h>

#include <fstream>

#include "items/defaultnames.h"
#include "itemstorefixture.h"

// A name has a number only when the prefix matches in letter case and plain digits fill the rest:
// four digits, or more without a leading zero. So WP12345 gives 12345, but WP00007 gives 0. Zero
// stands for "not a default name", which is why WP0000 has no number either.
TEST(DefaultNames, NumberOfAName) {
  struct Row {
    const char16_t* name;
    int32_t number;
  } rows[] = {
      {u"WP0007", 7}, {u"WP12345", 12345}, {u"WP7", 0},     {u"WP00007", 0},   {u"WP0007a", 0},
      {u"WP 007", 0}, {u"WP0000", 0},      {u"WP", 0},      {u"wp0001", 0},    {u"W", 0},
      {u"WP-001", 0}, {u"WP+001", 0},      {u"XWP0001", 0}, {u"WP9999", 9999}, {u"WP10000", 10000},
  };
  for (const Row& r : rows) {
    // Copying each char16_t into a char keeps the trace readable because the names in the table
    // are plain ASCII.
    SCOPED_TRACE(std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name)));
    EXPECT_EQ(r.number, DefaultNameNumber(u"WP", r.name));
  }
}

// The result is the smallest number from 1 up that is not in the list. Order, duplicates and
// values below 1 make no difference: {1, 2, 2, 3, 5} gives the gap 4, {3, 1, 2} gives 4 after the
// end, and {-1, 0} gives 1.
TEST(DefaultNames, NextFreeNumber) {
  struct Row {
    std::vector<int32_t> used;
    int32_t next;
  } rows[] = {
      {{}, 1},        {{1, 2, 2, 3, 5}, 4}, {{2, 3}, 1}, {{3, 1, 2}, 4},
      {{1, 1, 1}, 2}, {{-1, 0}, 1},         {{5}, 1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.next, NextFreeNumber(r.used));
  WCHAR buffer[kDefaultNameChars];
  // Past 9999 the number takes a fifth digit instead of being cut, so kDefaultNameChars has to
  // leave room for it: ten characters and the terminator here.
  WriteDefaultName(buffer, u"Trail", 10000);
  EXPECT_EQ(u"Trail10000", std::u16string(buffer));
}

namespace {

class DefaultNamesInStore : public ItemStoreTest {
 protected:
  std::u16string Make(bool (*maker)(WCHAR*)) {
    // Zeroed first, so a maker that fails without writing yields an empty string and not stray
    // memory.
    WCHAR buffer[kDefaultNameChars] = {};
    EXPECT_TRUE(maker(buffer));
    return buffer;
  }
  void Waypoint(const char16_t* name) {
    WaypointRecord out;
    StoreNewWaypoint(WaypointDetails(), ctx_, name, UdsMapPosition{}, u"", out);
  }
  void Track(const char16_t* name) {
    TrackRecord t;
    // An ASSERT in a helper returns from the helper only; the calling test is marked failed but
    // runs on.
    ASSERT_EQ(0, CreateTrackRecord(ctx_, t));
    ASSERT_TRUE(t.GetName().Set(name));
    t.WriteOrThrow();
  }
  void Route(const char16_t* name) {
    RouteRecord r;
    ASSERT_EQ(0, CreateRouteRecord(ctx_, r));
    ASSERT_TRUE(r.GetName().Set(name));
    r.WriteOrThrow();
  }
};

}  // namespace

TEST_F(DefaultNamesInStore, WaypointNamesFromTheCache) {
  // Only WP0001, WP0002 and WP0004 fill numbers below 5. WP1 and WP00002 are not in the default
  // form, so the first gap is 3.
  for (const char16_t* n : {u"WP0001", u"WP0002", u"WP0004", u"WP1", u"WP00002", u"wp0006"})
    Waypoint(n);
  CWaypointNameCache::Instance().Load();
  EXPECT_EQ(u"WP0003", Make(MakeDefaultWaypointName));
  Waypoint(u"WP0003");
  // Emptied and loaded again so that the next proposal counts the record just stored: 1 to 4 are
  // then taken and 5 is free.
  CWaypointNameCache::Instance().Clear();
  CWaypointNameCache::Instance().Load();
  EXPECT_EQ(u"WP0005", Make(MakeDefaultWaypointName));
  CGeocacheNameCache::Instance().Load();
  EXPECT_EQ(u"GC0001", Make(MakeDefaultGeocacheName));
}

// Found 2026-12: with "wp0005" stored the proposal was "WP0005", which the
// name cache refuses as a case twin, so the new waypoint went missing from
// the lists.
TEST_F(DefaultNamesInStore, ANameTakenInAnotherCaseIsNotProposed) {
  // DefaultNameNumber gives 0 for a lower-case prefix, so the exact form alone would leave 1 and 2
  // looking free. Twins in another case must block their numbers as well: 1, 2 and 4 are taken and
  // 3 is proposed.
  Waypoint(u"wp0001");
  Waypoint(u"Wp0002");
  Waypoint(u"WP0004");
  CWaypointNameCache::Instance().Load();
  EXPECT_EQ(u"WP0003", Make(MakeDefaultWaypointName));
  Waypoint(u"wp0003");
  Waypoint(u"WP0005");
  CWaypointNameCache::Instance().Clear();
  CWaypointNameCache::Instance().Load();
  EXPECT_EQ(u"WP0006", Make(MakeDefaultWaypointName));
}

TEST_F(DefaultNamesInStore, GeocacheWaypointNamesFromTheIndex) {
  Waypoint(u"WPGC0001");
  Waypoint(u"WPGC0002");
  // Neither of the last two names takes number 3: WPG0003 lacks the full prefix, and a lower-case
  // twin does not count here, unlike for waypoint names.
  Waypoint(u"WPG0003");
  Waypoint(u"wpgc0003");
  EXPECT_EQ(u"WPGC0003", Make(MakeDefaultGeocacheWaypointName));
}

TEST_F(DefaultNamesInStore, TrailsAndRoutesNumberApart) {
  Track(u"Trail0001");
  Track(u"Trail0002");
  Route(u"Route0001");
  Route(u"Trail0003");
  EXPECT_EQ(u"Trail0003", Make(MakeDefaultTrailName)) << "a route's name does not count";
  EXPECT_EQ(u"Route0002", Make(MakeDefaultRouteName));
  noStore = true;
  // A maker that returns false must leave the caller's buffer as it was.
  WCHAR untouched[kDefaultNameChars] = u"keep";
  EXPECT_FALSE(MakeDefaultTrailName(untouched));
  EXPECT_FALSE(MakeDefaultRouteName(untouched));
  EXPECT_EQ(u"keep", std::u16string(untouched));
  noStore = false;
  // The makers have to give back the contexts they took on the failing path too.
  EXPECT_EQ(given, returned);
}

using TransactionHolder = ItemStoreTest;

TEST_F(TransactionHolder, BeginsOnceCommitsOnceAbortsWhenLeftOpen) {
  {
    // The inner blocks matter: each holder is destroyed at the closing brace, and its destructor
    // settles what is still open.
    UdsTransactionContext tx;
    ASSERT_NE(nullptr, tx.Context());
    EXPECT_EQ(0, tx.BeginTrans());
    EXPECT_EQ(0, tx.BeginTrans()) << "already open: nothing more";
    WaypointRecord out;
    StoreNewWaypoint(WaypointDetails(), *tx.Context(), u"Kept", UdsMapPosition{}, u"", out);
    EXPECT_EQ(0, tx.Commit());
    EXPECT_FALSE(tx.InTransaction());
    EXPECT_EQ(0, tx.Commit()) << "none open";
  }
  {
    UdsTransactionContext tx;
    ASSERT_EQ(0, tx.BeginTrans());
    WaypointRecord out;
    // No Commit follows, so the record exists only inside the open transaction when tx goes out of
    // scope.
    StoreNewWaypoint(WaypointDetails(), *tx.Context(), u"Dropped", UdsMapPosition{}, u"", out);
  }
  EXPECT_FALSE(FindWaypointByName(ctx_, u"Kept").IsNull());
  EXPECT_TRUE(FindWaypointByName(ctx_, u"Dropped").IsNull()) << "left open: aborted";
  EXPECT_EQ(given, returned);
  noStore = true;
  // Constructing a holder without a store does not fail by itself; the error shows in the result
  // of each later call.
  UdsTransactionContext none;
  EXPECT_EQ(UDS_E_INTERNAL, none.BeginTrans());
  EXPECT_EQ(UDS_E_INTERNAL, none.Commit());
  EXPECT_EQ(UDS_E_INTERNAL, none.Abort());
}

namespace {

class PoiRepair : public ItemStoreTest {
 protected:
  int32_t Place(double lat, double lon) {
    POIRecord poi;
    EXPECT_EQ(0, CreatePOIRecord(ctx_, poi));
    LatLonRecord where;
    EXPECT_EQ(0, CreateLatLonRecord(ctx_, where));
    EXPECT_TRUE(where.GetField1().Set(lat));
    EXPECT_TRUE(where.GetField2().Set(lon));
    where.WriteOrThrow();
    poi.GetRef100602().BindOrThrow(where);
    poi.WriteOrThrow();
    // The id is that of the position and not of the place, since At() searches the positions.
    return where.GetOID();
  }
  std::pair<double, double> At(int32_t oid) {
    LatLonRecordSet set;
    OpenLatLonSet(ctx_, set);
    while (set.Next()) {
      LatLonRecord p = set.GetCurrent();
      if (p.GetOID() == oid) return {p.GetField1().Get(), p.GetField2().Get()};
    }
    // Returned when no position has the id; no test here stores such a pair, so it cannot pass for
    // a real result.
    return {-1, -1};
  }
  std::filesystem::path Marker() { return root_ / "HDD" / "App" / "Trekmoor" / "FixPOI.tmp"; }
};

}  // namespace

TEST_F(PoiRepair, ConvertsOutOfRangePlacesOnlyWithTheMarker) {
  // Degrees times 100000, so the repair should give 48.0 and 11.5.
  const int32_t scaled = Place(4800000.0, 1150000.0);
  const int32_t fine = Place(48.1, 11.5);
  // The latitude is in range and only the longitude is not, which shows whether the repair works
  // per field or per place.
  const int32_t lonOnly = Place(45.0, -18000000.0);
  EXPECT_TRUE(RepairPoiPositions());
  EXPECT_EQ(0, given) << "without the marker nothing is read";
  EXPECT_DOUBLE_EQ(4800000.0, At(scaled).first);

  std::filesystem::create_directories(Marker().parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // repair looks for it.
  std::ofstream(Marker()) << "x";
  EXPECT_TRUE(RepairPoiPositions());
  EXPECT_FALSE(std::filesystem::exists(Marker()));
  // Single precision: within a float's step at these magnitudes.
  EXPECT_NEAR(48.0, At(scaled).first, 1e-5);
  EXPECT_NEAR(11.5, At(scaled).second, 1e-5);
  // Compared as doubles on purpose: 48.1 passed through a float would come back as about
  // 48.0999985, so a place in range must not be rewritten.
  EXPECT_DOUBLE_EQ(48.1, At(fine).first);
  EXPECT_DOUBLE_EQ(11.5, At(fine).second);
  // The latitude was fine but is scaled along with the longitude, from 45 to about 0.00045. The
  // expected value is computed in float to meet the same rounding.
  EXPECT_DOUBLE_EQ(static_cast<double>(45.0f * 0.00001f), At(lonOnly).first)
      << "both fields of a repaired place";
  // Near 180 a float's step is about 1.5e-5, against 3.8e-6 near 48, so the tolerance is wider
  // here.
  EXPECT_NEAR(-180.0, At(lonOnly).second, 1e-4);
  EXPECT_EQ(given, returned);
}
