// Waypoints with their positions, details, categories and icons; points of
// interest, addresses and contacts; the collection guard.
#include <string>
#include <utility>
#include <vector>

#include <ce/utf.h>

#include "ovnudsapi.h"
#include "userstorefixture.h"

namespace {

using Waypoints = UserStoreTest;

// Checks waypoints, points of interest, addresses, categories and contacts by storing records and
// reading them back through fresh lookups, listings and links. Most waypoint tests start from
// Store, which commits one waypoint with its position, details, category and icon in a transaction
// of its own and returns the record for further use. Positions go in as longitude, then latitude,
// in units of 1e-5 degree. The listing tests hold records while a walk goes on and check that they
// keep their values; the delete tests count the rows of whole tables to see which linked records
// went. RefusingSink stands between a waypoint and the store to test the collection guard.
WaypointRecord Store(const UdsContextPtr& ctx, const char16_t* name, UdsMapPosition at,
                     bool alert = false, double elevation = 0) {
  WaypointDetails details;
  details.comment = u"by the gate";
  details.alert = alert;
  details.elevation = elevation;
  details.hasTime = true;
  details.time = {0x89ABCDEFu, 0x01D12345u};
  WaypointRecord wp;
  UdsContextPtr& c = const_cast<UdsContextPtr&>(ctx);
  c.BeginTransOrThrow();
  StoreNewWaypoint(details, ctx, name, at, u"Flag, Blue", wp);
  c.CommitOrThrow();
  return wp;
}

template <class S>
int Rows(S set) {
  int n = 0;
  while (set.Next()) ++n;
  return n;
}

TEST_F(Waypoints, StoreNewWaypointWritesAndLinksAllFive) {
  // Longitude comes first: -7300000 is -73 degrees and 4500000 is 45 degrees north.
  WaypointRecord wp = Store(ctx_, u"Old Mill", {-7300000, 4500000}, true, 123.9);
  ASSERT_NE(0, wp.GetOID());

  WaypointRecord found = FindWaypointByName(ctx_, u"Old Mill");
  ASSERT_FALSE(found.IsNull());
  EXPECT_EQ(wp.GetOID(), found.GetOID());
  EXPECT_EQ(u"WP", std::u16string(found.GetField8().Get().c_str()));
  EXPECT_EQ(u"Flag, Blue", std::u16string(found.GetField9().Get().c_str()));
  EXPECT_EQ(kWaypointAlertOn, found.GetField3().Get());

  // The five records hang together by links: waypoint to position to details, and waypoint to
  // category to icon. A null target anywhere on the way means a link was not stored.
  LatLonRecord pos = found.GetRef100502().GetTarget();
  ASSERT_FALSE(pos.IsNull());
  Table1002Record details = pos.GetRef100201().GetTarget();
  ASSERT_FALSE(details.IsNull());
  // The elevation is stored as a whole number with the fraction cut off: 123.9 becomes 123 and
  // reads back as 123.0.
  EXPECT_EQ(123, details.GetField9().Get());
  CategoryRecord category = found.GetRef100503().GetTarget();
  ASSERT_FALSE(category.IsNull());
  EXPECT_FALSE(category.GetRef100803().GetTarget().IsNull());

  WaypointDetails read;
  ReadWaypointDetails(found, read);
  EXPECT_EQ(wp.GetOID(), read.oid);
  EXPECT_TRUE(read.alert);
  EXPECT_TRUE(read.hasTime);
  EXPECT_EQ(0x01D12345u, read.time.dwHighDateTime);
  EXPECT_EQ(u"by the gate", read.comment);
  EXPECT_DOUBLE_EQ(45.0, read.latitude);
  EXPECT_DOUBLE_EQ(-73.0, read.longitude);
  EXPECT_DOUBLE_EQ(123.0, read.elevation);

  EXPECT_TRUE(FindWaypointByName(ctx_, u"old mill").IsNull()) << "the index compares exactly";
  EXPECT_EQ(0, Rows(FindWaypointsByName(ctx_, ovnSeekEqual, Text(u"Nowhere"))));
}

// A category linked to a stored icon holds no link in memory; it must
// still take an unsaved waypoint in memory, list it, and write both.
TEST_F(Waypoints, RecordLinkedToAStoredOwnerStillOwnsUnsavedRecords) {
  ctx_.BeginTransOrThrow();
  IconRecord icon;
  ASSERT_EQ(0, CreateIconRecord(ctx_, icon));
  // The icon is written before the category binds to it, which makes it the stored owner this case
  // needs.
  icon.WriteOrThrow();
  CategoryRecord category;
  ASSERT_EQ(0, CreateCategoryRecord(ctx_, category));
  category.GetRef100803().BindOrThrow(icon);
  EXPECT_EQ(0, Rows(category.GetWaypoints()));
  WaypointRecord wp;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, wp));
  ASSERT_TRUE(wp.GetName().Set(u"Ferry"));
  wp.GetRef100503().BindOrThrow(category);
  EXPECT_EQ(1, Rows(category.GetWaypoints())) << "the unsaved waypoint is listed from memory";
  // The category is never written by name; this one call has to store it along with the waypoint.
  wp.WriteOrThrow();
  ctx_.CommitOrThrow();

  ASSERT_NE(0, category.GetOID()) << "the waypoint's write stores its category first";
  WaypointRecord found = FindWaypointByName(ctx_, u"Ferry");
  ASSERT_FALSE(found.IsNull());
  CategoryRecord stored = found.GetRef100503().GetTarget();
  ASSERT_FALSE(stored.IsNull());
  EXPECT_EQ(category.GetOID(), stored.GetOID());
  EXPECT_EQ(icon.GetOID(), stored.GetRef100803().GetTarget().GetOID());
  // This category was read back through the waypoint, so the row it lists comes from the stored
  // link and not from the binding made above.
  EXPECT_EQ(1, Rows(stored.GetWaypoints()));
}

TEST_F(Waypoints, PositionsAreComputedInDouble) {
  // A single-precision product would be off by about 1e-6 degree here.
  Store(ctx_, u"Precise", {-7312345, 4512345});
  WaypointDetails read;
  ReadWaypointDetails(FindWaypointByName(ctx_, u"Precise"), read);
  EXPECT_NEAR(45.12345, read.latitude, 1e-12);
  EXPECT_NEAR(-73.12345, read.longitude, 1e-12);
  // 4512345 is below 2^24 and so exact as a float; the error comes from the factor 1e-5f and the
  // rounding of the product. The check after it makes sure the error is large enough for the 1e-12
  // limits above to catch.
  const double single = static_cast<double>(static_cast<float>(4512345) * 1e-5f);
  EXPECT_GT(std::abs(single - 45.12345), 1e-7) << "the case tells the two apart";
}

// A listing binds each row's position into one record object once the
// application and the waypoint's cache have let go of the last one: every
// row reads its own position, positions the application keeps hold their
// values while the walk goes on, and a position two waypoints share reads
// the same for both.
TEST_F(Waypoints, ListingReadsEveryPositionAndKeepsTheHeldOnes) {
  constexpr int kCount = 40;
  for (int i = 0; i < kCount; ++i) {
    // One character after the L encodes i, running past Z for the later rows, so the walk can get
    // i back as name[1] - 'A'.
    const std::u16string name = u"L" + std::u16string(1, static_cast<char16_t>(u'A' + i));
    Store(ctx_, name.c_str(), {1000 * i, -2000 * i});
  }
  WaypointRecord lastStored = Store(ctx_, u"Shares", {5, 5});
  LatLonRecord shared = FindWaypointByName(ctx_, u"LC").GetRef100502().GetTarget();
  // Moves Shares from its own {5, 5} to the position of LC, which is i = 2; the walk therefore
  // expects the values of row 2 for it.
  lastStored.GetRef100502().BindOrThrow(shared);
  lastStored.WriteOrThrow();

  std::vector<std::pair<int, LatLonRecord>> kept;
  // Kept for comparing addresses and never followed, since the record may be gone by the next row.
  const ovnCUDSRecord* previous = nullptr;
  int rows = 0, sameObject = 0;
  WaypointRecordSet all;
  OpenWaypointSet(ctx_, all);
  while (all.Next()) {
    WaypointRecord wp = all.GetCurrent();
    const std::u16string name = wp.GetName().Get().c_str();
    const int i = name == u"Shares" ? 2 : name[1] - u'A';
    auto link = wp.GetRef100502();
    LatLonRecord pos = link.GetTarget();
    ASSERT_FALSE(pos.IsNull()) << rows;
    EXPECT_EQ(pos.GetRecord(), link.GetTarget().GetRecord()) << "a held accessor asks once";
    EXPECT_DOUBLE_EQ(UdsDegreesOf(-2000 * i), pos.GetField1().Get()) << rows;
    EXPECT_DOUBLE_EQ(UdsDegreesOf(1000 * i), pos.GetField2().Get()) << rows;
    // While the last row's position is still alive no new object could
    // take its address: the same one means it was bound again in place.
    sameObject += pos.GetRecord() == previous;
    previous = pos.GetRecord();
    // Holds i = 0, 7, 14, 21, 28 and 35, the six counted below. Shares maps to 2 and adds none.
    if (i % 7 == 0) kept.emplace_back(i, pos);
    ++rows;
  }
  EXPECT_EQ(kCount + 1, rows);
  // The bound is 20 of 41 rows, not all of them: a position kept above stays alive at its address,
  // so the row after it needs another object.
  EXPECT_GE(sameObject, kCount / 2) << "positions let go are bound again in place";
  ASSERT_EQ(6u, kept.size());
  for (auto& [i, pos] : kept) {
    EXPECT_DOUBLE_EQ(UdsDegreesOf(-2000 * i), pos.GetField1().Get()) << i;
    EXPECT_DOUBLE_EQ(UdsDegreesOf(1000 * i), pos.GetField2().Get()) << i;
  }
}

// Positions looked up one per row over more rows than the storage gives
// back at a time: each gives its own waypoint's values, held ones keep
// theirs after the walk, and a position moved after a listing is what the
// next listing reads.
TEST_F(Waypoints, LongListingsReadEachPositionAndSeeLaterMoves) {
  constexpr int kCount = 300;
  // Starting at 1000 gives every name four digits, so order by name and order of storing agree and
  // index i of a listing is waypoint i.
  const auto nameOf = [](int i) { return u"P" + ce::from_utf8(std::to_string(1000 + i)); };
  ctx_.BeginTransOrThrow();
  WaypointDetails details;
  for (int i = 0; i < kCount; ++i) {
    WaypointRecord wp;
    StoreNewWaypoint(details, ctx_, nameOf(i).c_str(), {10 * i, -20 * i}, u"Flag", wp);
  }
  ctx_.CommitOrThrow();

  const auto list = [&](std::vector<LatLonRecord>* held) {
    std::vector<std::pair<double, double>> seen;
    WaypointRecordSet all;
    OpenWaypointSet(ctx_, all);
    while (all.Next()) {
      LatLonRecord pos = all.GetCurrent().GetRef100502().GetTarget();
      // Stops short on a missing position; the caller's check of the size then fails.
      if (pos.IsNull()) return seen;
      seen.emplace_back(pos.GetField1().Get(), pos.GetField2().Get());
      // Holds the rows at which the size is 1, 38, 75 and so on up to 297, which are indexes 37 *
      // k for k from 0 to 8, nine in all.
      if (held && seen.size() % 37 == 1) held->push_back(pos);
    }
    return seen;
  };
  std::vector<LatLonRecord> held;
  auto seen = list(&held);
  ASSERT_EQ(static_cast<size_t>(kCount), seen.size());
  for (int i = 0; i < kCount; ++i) {
    EXPECT_DOUBLE_EQ(UdsDegreesOf(-20 * i), seen[static_cast<size_t>(i)].first) << i;
    EXPECT_DOUBLE_EQ(UdsDegreesOf(10 * i), seen[static_cast<size_t>(i)].second) << i;
  }
  ASSERT_EQ(9u, held.size());
  for (size_t k = 0; k < held.size(); ++k) {
    const int i = static_cast<int>(37 * k);
    EXPECT_DOUBLE_EQ(UdsDegreesOf(-20 * i), held[k].GetField1().Get()) << i;
    EXPECT_DOUBLE_EQ(UdsDegreesOf(10 * i), held[k].GetField2().Get()) << i;
  }

  for (int i : {5, 280}) {
    // One position near the start of the listing and one near its end are changed, each through a
    // record looked up afresh.
    LatLonRecord pos = FindWaypointByName(ctx_, nameOf(i).c_str()).GetRef100502().GetTarget();
    ASSERT_FALSE(pos.IsNull()) << i;
    ASSERT_TRUE(pos.GetField1().Set(12.5 + i));
    pos.WriteOrThrow();
  }
  // A new walk must not answer from values remembered during the first one.
  seen = list(nullptr);
  ASSERT_EQ(static_cast<size_t>(kCount), seen.size());
  // The moved latitudes are 12.5 + 5 and 12.5 + 280. The neighbour at 6 and the longitude of 280
  // are checked as well, to show that nothing else changed.
  EXPECT_DOUBLE_EQ(17.5, seen[5].first);
  EXPECT_DOUBLE_EQ(292.5, seen[280].first);
  EXPECT_DOUBLE_EQ(UdsDegreesOf(-20 * 6), seen[6].first);
  EXPECT_DOUBLE_EQ(UdsDegreesOf(10 * 280), seen[280].second);
}

// A listing that reads only names leaves the other fields to be read when
// first asked: they give what the waypoint held when it was listed, after
// the walk went on, after another record of the same waypoint changed it,
// for a missing field and for a text longer than a row's own room; a held
// record set and written keeps the fields it never read.
TEST_F(Waypoints, FieldsReadAfterTheListingGiveWhatWasListed) {
  constexpr int kCount = 40;
  const auto nameOf = [](int i) { return u"F" + ce::from_utf8(std::to_string(i)); };
  // Comment 7 is 3001 characters long and ends in a different one, so a text cut short anywhere
  // fails the comparison.
  const auto commentOf = [](int i) {
    return i == 7 ? std::u16string(3000, u'c') + u"!" : u"c" + ce::from_utf8(std::to_string(i));
  };
  ctx_.BeginTransOrThrow();
  for (int i = 0; i < kCount; ++i) {
    WaypointDetails details;
    details.comment = commentOf(i);
    // Every fifth waypoint is stored without a time and serves as the missing field.
    details.hasTime = i % 5 != 0;
    details.time = {static_cast<DWORD>(i), 3};
    WaypointRecord wp;
    StoreNewWaypoint(details, ctx_, nameOf(i).c_str(), {100 * i, 50 * i}, u"Flag", wp);
  }
  ctx_.CommitOrThrow();

  std::vector<WaypointRecord> held;
  WaypointRecordSet all;
  OpenWaypointSet(ctx_, all);
  while (all.Next()) {
    WaypointRecord wp = all.GetCurrent();
    // The name is the one field read in this walk, and the test depends on that: reading another
    // here would leave nothing to be fetched later. The names are not padded, so the check also
    // shows the rows coming in the order they were stored, F10 after F9.
    EXPECT_EQ(nameOf(static_cast<int>(held.size())), wp.GetName().Get().c_str());
    held.push_back(wp);
  }
  ASSERT_EQ(static_cast<size_t>(kCount), held.size());
  const auto expectListed = [&](int i) {
    WaypointDetails read;
    ReadWaypointDetails(held[static_cast<size_t>(i)], read);
    EXPECT_EQ(commentOf(i), read.comment) << i;
    EXPECT_EQ(i % 5 != 0, read.hasTime) << i;
    if (read.hasTime) {
      EXPECT_EQ(static_cast<DWORD>(i), read.time.dwLowDateTime) << i;
    }
    EXPECT_DOUBLE_EQ(UdsDegreesOf(50 * i), read.latitude) << i;
  };
  // Read once the walk is over.
  for (int i = 0; i < kCount / 2; ++i) expectListed(i);
  // Changed through records of their own: the held ones keep what they
  // listed, read before the change or after it.
  for (int i : {3, 30}) {
    // The lookup gives a record object separate from the held one. Waypoint 3 had its held fields
    // read before this change, while those of 30 are still unread.
    WaypointRecord other = FindWaypointByName(ctx_, nameOf(i).c_str());
    ASSERT_FALSE(other.IsNull());
    ASSERT_TRUE(other.GetField5().Set(u"moved"));
    other.WriteOrThrow();
  }
  // Reaches 30, whose comment is read for the first time after the store already says "moved"; the
  // held record must still give c30.
  for (int i = kCount / 2; i < kCount; ++i) expectListed(i);
  expectListed(3);
  WaypointDetails moved;
  // A fresh lookup does see the change, so the write itself went through.
  ReadWaypointDetails(FindWaypointByName(ctx_, nameOf(30).c_str()), moved);
  EXPECT_EQ(u"moved", moved.comment);

  // A held record set and written without reading its other fields.
  ASSERT_TRUE(held[25].GetField6().Set(u"kind"));
  // Only the name was read and one field set, so the write must carry the unread comment and icon
  // name over instead of blanking them.
  held[25].WriteOrThrow();
  WaypointRecord again = FindWaypointByName(ctx_, nameOf(25).c_str());
  EXPECT_EQ(u"kind", std::u16string(again.GetField6().Get().c_str()));
  EXPECT_EQ(commentOf(25), std::u16string(again.GetField5().Get().c_str()));
  // Waypoint 25 was stored without a time, as 25 is a multiple of 5; after the write the field
  // must still be missing and not turned into a zero.
  EXPECT_EQ(UDS_E_NULLCOLUMN, FindWaypointByName(ctx_, nameOf(25).c_str()).GetField12().Load());
  EXPECT_EQ(u"Flag", std::u16string(again.GetField9().Get().c_str()));
}

// A query whose test reads a listed row's stored values sees every value:
// rows are read whole for it.
TEST_F(Waypoints, AQueryOverStoredValuesSeesFieldsAListingLeavesUnread) {
  ctx_.BeginTransOrThrow();
  for (int i = 0; i < 30; ++i) {
    WaypointDetails details;
    // Ten of the thirty, i = 0, 3, up to 27, differ from the text the query excludes.
    details.comment = i % 3 == 0 ? u"odd one" : u"plain";
    WaypointRecord wp;
    const std::u16string name = u"Q" + ce::from_utf8(std::to_string(i));
    StoreNewWaypoint(details, ctx_, name.c_str(), {i, i}, u"Flag", wp);
  }
  ctx_.CommitOrThrow();
  // A listing first, so that walks of the table read names alone.
  WaypointRecordSet all;
  OpenWaypointSet(ctx_, all);
  int rows = 0;
  while (all.Next()) rows += !all.GetCurrent().GetName().Get().empty();
  ASSERT_EQ(30, rows);
  UdsQuery query;
  query.SetQueryText(u"Comment != @P0");
  // The parameter is set without the @ that marks it in the query text.
  query.GetParam(u"P0") = u"plain";
  WaypointRecordSet odd;
  OpenWaypointSet(ctx_, odd, &query);
  int found = 0;
  while (odd.Next()) {
    // Checks the row as well as the count: a test run on unread comments could let wrong rows
    // through.
    EXPECT_EQ(u"odd one", std::u16string(odd.GetCurrent().GetField5().Get().c_str()));
    ++found;
  }
  EXPECT_EQ(10, found);
}

TEST_F(Waypoints, AlertOffAndMissingFieldsReadAsOff) {
  WaypointRecord off = Store(ctx_, u"Quiet", {0, 0});
  WaypointDetails read;
  ReadWaypointDetails(off, read);
  EXPECT_FALSE(read.alert);
  // Off is stored as a 0, unlike the bare waypoint below, where the fields are missing; both must
  // read as off.
  EXPECT_EQ(0, off.GetField3().Get());

  WaypointRecord bare;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, bare));
  ASSERT_TRUE(bare.GetName().Set(u"Bare"));
  bare.WriteOrThrow();
  EXPECT_EQ(UDS_E_NULLCOLUMN, bare.GetField12().Load());
  // The struct still holds the time and comment of Quiet, so the two false flags below show that
  // reading a waypoint resets what it does not have.
  ReadWaypointDetails(bare, read);
  EXPECT_FALSE(read.alert);
  EXPECT_FALSE(read.hasTime);
  EXPECT_FALSE(read.hasComment);
  // A link that was never bound gives a null record, which callers have to test before reading a
  // position.
  EXPECT_TRUE(bare.GetRef100502().GetTarget().IsNull());
}

TEST_F(Waypoints, UpdateChangesNamePositionAndDetails) {
  WaypointRecord wp = Store(ctx_, u"Camp", {100, 200}, false, 10);
  WaypointDetails details;
  details.alert = true;
  // A negative value with a fraction tells cutting off from rounding down: -4.5 is stored as -4,
  // not -5.
  details.elevation = -4.5;
  details.comment = u"moved";
  UpdateWaypoint(details, u"Camp 2", {300, 400}, u"Tent", wp);
  WaypointDetails read;
  ReadWaypointDetails(FindWaypointByName(ctx_, u"Camp 2"), read);
  EXPECT_EQ(u"moved", read.comment);
  EXPECT_TRUE(read.alert);
  // 400 is the latitude and 300 the longitude, in units of 1e-5 degree; swapped values would show
  // here.
  EXPECT_DOUBLE_EQ(0.004, read.latitude);
  EXPECT_DOUBLE_EQ(0.003, read.longitude);
  EXPECT_DOUBLE_EQ(-4.0, read.elevation);
  WaypointRecord empty;
  // A null record is refused with an exception, not a status code.
  EXPECT_THROW(UpdateWaypoint(details, nullptr, {}, u"", empty), std::runtime_error);
}

TEST_F(Waypoints, ListSkipsGeocacheWaypoints) {
  Store(ctx_, u"Plain", {1, 1});
  WaypointRecord cached = Store(ctx_, u"Cache WP", {2, 2});
  GeocacheRecord cache;
  ASSERT_EQ(0, CreateGeocacheRecord(ctx_, cache));
  // The link from a geocache is what takes this waypoint off the list; its own row stays in the
  // waypoint table.
  cache.GetRef101402().BindOrThrow(cached);
  cache.WriteOrThrow();
  const auto list = ListWaypoints(ctx_);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(u"Plain", list[0].first);
}

TEST_F(Waypoints, DeleteTakesWaypointPositionDetailsCategoryAndIcon) {
  WaypointRecord wp = Store(ctx_, u"Gone", {5, 5});
  Store(ctx_, u"Stays", {6, 6});
  // With false, nothing is held back on account of routes, so the position and details may go with
  // the waypoint.
  DeleteWaypoint(wp, false);
  EXPECT_TRUE(FindWaypointByName(ctx_, u"Gone").IsNull());
  EXPECT_FALSE(FindWaypointByName(ctx_, u"Stays").IsNull());
  LatLonRecordSet positions;
  Table1002RecordSet details;
  CategoryRecordSet categories;
  IconRecordSet icons;
  // Each table had two rows, one for each waypoint. One left in each means that the linked records
  // of Gone went and those of Stays did not.
  EXPECT_EQ(1, Rows(OpenLatLonSet(ctx_, positions)));
  EXPECT_EQ(1, Rows(OpenTable1002Set(ctx_, details)));
  EXPECT_EQ(1, Rows(OpenCategorySet(ctx_, categories)));
  EXPECT_EQ(1, Rows(OpenIconSet(ctx_, icons)));
}

TEST_F(Waypoints, DeleteSparesARoutePositionWhenAsked) {
  WaypointRecord wp = Store(ctx_, u"On route", {7, 7});
  LatLonRecord pos = wp.GetRef100502().GetTarget();
  RoutePointRecord point;
  ASSERT_EQ(0, CreateRoutePointRecord(ctx_, point));
  point.GetRef102004().BindOrThrow(pos);
  point.WriteOrThrow();
  // Binding and writing has put the position's id into the route point's own field, so the link is
  // in the store before the delete looks for it.
  ASSERT_EQ(pos.GetOID(), point.GetField1().Get());

  DeleteWaypoint(wp, true);
  EXPECT_TRUE(FindWaypointByName(ctx_, u"On route").IsNull());
  LatLonRecordSet positions;
  Table1002RecordSet details;
  // The position stays for the route point, and its details stay with it, although the waypoint is
  // gone.
  EXPECT_EQ(1, Rows(OpenLatLonSet(ctx_, positions)));
  EXPECT_EQ(1, Rows(OpenTable1002Set(ctx_, details)));
}

// Found 2026-12: a delete took a position that other records link to, and
// with it (by the cascade) every other waypoint at that position.
TEST_F(Waypoints, DeleteKeepsASharedPositionAndTheOtherWaypoint) {
  WaypointRecord first = Store(ctx_, u"First", {8, 8});
  WaypointRecord second = Store(ctx_, u"Second", {9, 9});
  LatLonRecord shared = first.GetRef100502().GetTarget();
  // Second now uses the position of First, and both waypoints link to the same record.
  second.GetRef100502().BindOrThrow(shared);
  second.WriteOrThrow();

  // Even with false the delete has to notice the other link: taking the position would take Second
  // along by the cascade.
  DeleteWaypoint(first, false);
  EXPECT_TRUE(FindWaypointByName(ctx_, u"First").IsNull());
  WaypointRecord kept = FindWaypointByName(ctx_, u"Second");
  ASSERT_FALSE(kept.IsNull());
  EXPECT_EQ(shared.GetOID(), kept.GetRef100502().GetTarget().GetOID());

  // A position a point of interest uses stays too, and the waypoint goes
  // even without a category.
  WaypointRecord third;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, third));
  ASSERT_TRUE(third.GetName().Set(u"Third"));
  // Third has a position but neither category nor icon, so its delete meets a missing link on that
  // side.
  third.GetRef100502().BindOrThrow(shared);
  third.WriteOrThrow();
  // Third still uses the position at this moment, so it must outlive this delete as well.
  DeleteWaypoint(kept, false);
  POIRecord poi;
  ASSERT_EQ(0, CreatePOIRecord(ctx_, poi));
  poi.GetRef100602().BindOrThrow(shared);
  poi.WriteOrThrow();
  // No other waypoint uses the position any more; the point of interest alone has to keep it.
  DeleteWaypoint(third, false);
  EXPECT_TRUE(FindWaypointByName(ctx_, u"Third").IsNull());
  EXPECT_EQ(shared.GetOID(), poi.GetRef100602().GetTarget().GetOID());
}

// Passes each event to CheckCollectionUse, which calls back into RefuseDelete or RefuseWrite when
// the waypoint belongs to a collection. The two note the table they are asked about, so a test can
// tell a question that was answered from one never asked. Deletes are always refused, writes as
// refuseWrites says.
struct RefusingSink : UdsCollectionSink {
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    return WaypointRecord::CheckCollectionUse(this, args);
  }
  bool RefuseDelete(const UdsContextPtr&, const UdsRecord&, int32_t table) override {
    asked.push_back(table);
    return true;
  }
  bool RefuseWrite(const UdsContextPtr&, const UdsRecord&, int32_t table) override {
    asked.push_back(table);
    return refuseWrites;
  }
  std::vector<int32_t> asked;
  // Off at first, so that records can still be written while the sink is registered and the
  // collection is being built.
  bool refuseWrites = false;
};

TEST_F(Waypoints, CollectionGuardRefusesAWaypointOfATrackOrRoute) {
  WaypointRecord wp = Store(ctx_, u"Trail head", {10, 10});
  ovnCUDSObjectPtr<RefusingSink> sink(new RefusingSink());
  ctx_.RegisterNotificationSink(sink);

  // Not in a collection: nothing asked.
  DeleteWaypoint(wp, false);
  // RefuseDelete would have refused, so an empty list shows that the delete went ahead without a
  // question.
  EXPECT_TRUE(sink->asked.empty());

  // A route's collection: route <- point list <- route point -> position
  // <- waypoint.
  WaypointRecord guarded = Store(ctx_, u"Guarded", {11, 11});
  RouteRecord route;
  ASSERT_EQ(0, CreateRouteRecord(ctx_, route));
  ASSERT_TRUE(route.GetName().Set(u"Loop"));
  route.WriteOrThrow();
  Table1016Record list;
  ASSERT_EQ(0, CreateTable1016Record(ctx_, list));
  list.GetRef101601().BindOrThrow(route);
  list.WriteOrThrow();
  RoutePointRecord point;
  ASSERT_EQ(0, CreateRoutePointRecord(ctx_, point));
  point.GetRef102003().BindOrThrow(list);
  point.GetRef102004().BindOrThrow(guarded.GetRef100502().GetTarget());
  point.WriteOrThrow();
  // The waypoint has no direct link to the route; the chain through position, route point and
  // point list must be recognised first, or the refusals below would test nothing.
  ASSERT_EQ(0, UDSIsObjectInCollection(guarded.GetRecord(), 1015, true));
  // Drops whatever was asked while the chain was being written, so the lists below hold the
  // questions of one call each.
  sink->asked.clear();
  sink->refuseWrites = true;
  ASSERT_TRUE(guarded.GetField5().Set(u"changed"));
  // The refusal comes back as the result of Write, and the sink was asked exactly once, about
  // table 1015.
  EXPECT_EQ(UDS_E_CANCELLED, guarded.Write());
  EXPECT_EQ((std::vector<int32_t>{1015}), sink->asked);
  sink->asked.clear();
  EXPECT_EQ(UDS_E_CANCELLED, guarded.Delete());
  EXPECT_EQ((std::vector<int32_t>{1015}), sink->asked);
  TrackRecord track;
  // This track belongs to no chain here; it serves further down as a record that is neither a
  // waypoint nor a point of interest.
  ASSERT_EQ(0, CreateTrackRecord(ctx_, track));
  track.WriteOrThrow();
  ctx_.RevokeNotificationSink(sink);

  // A record of another table, or no record, answers without the sink.
  ovnCUDSObjectPtr<ovnCUDSEventArgs> other(
      new ovnCUDSEventArgs(track.GetRecord(), ovnNotifyBeforeDelete));
  sink->asked.clear();
  // The checks are called directly from here on, with the sink already revoked; 0 lets the
  // operation go on.
  EXPECT_EQ(0, WaypointRecord::CheckCollectionUse(sink, other));
  EXPECT_EQ(0, POIRecord::CheckCollectionUse(sink, other));
  EXPECT_TRUE(sink->asked.empty());
  // An event without a record is an invalid argument, unlike a record of another table, which
  // passes with 0.
  ovnCUDSObjectPtr<ovnCUDSEventArgs> none(new ovnCUDSEventArgs(nullptr, ovnNotifyBeforeDelete));
  EXPECT_EQ(UDS_E_INVALIDARG, WaypointRecord::CheckCollectionUse(sink, none));
}

using Places = UserStoreTest;

TEST_F(Places, POIFoundByExactNameElseCreatedWithPositionAndAddress) {
  // The order is street, town, postal code, country, the same as in the address key further down.
  const char16_t* texts[4] = {u"1 Main St", u"Springfield", u"12345", u"US"};
  POIRecord made = FindOrCreatePOI(ctx_, u"Diner", {-100000, 200000}, texts);
  ASSERT_NE(0, made.GetOID());
  // An existing name returns the stored record, and the empty position given here is not written
  // over it: the latitude is still 2.0 below.
  EXPECT_EQ(made.GetOID(), FindOrCreatePOI(ctx_, u"Diner", {}, nullptr).GetOID());
  // With no texts at all, a new point of interest still gets an address record of its own.
  POIRecord other = FindOrCreatePOI(ctx_, u"DINER", {}, nullptr);
  EXPECT_NE(made.GetOID(), other.GetOID()) << "another letter case makes a new one";
  EXPECT_FALSE(other.GetRef100603().GetTarget().IsNull()) << "an empty address is linked";

  LatLonRecord pos = made.GetRef100602().GetTarget();
  EXPECT_DOUBLE_EQ(2.0, pos.GetField1().Get());
  AddressRecord address = made.GetRef100603().GetTarget();
  EXPECT_EQ(u"1 Main St", std::u16string(address.GetField6().Get().c_str()));
  EXPECT_EQ(u"US", std::u16string(address.GetField3().Get().c_str()));

  POIRecordSet byName;
  OpenPOISetByName(ctx_, byName, ovnSeekEqual, Text(u"Diner"), Text(u"Diner"), UdsNoValue());
  ASSERT_TRUE(byName.Next());
  EXPECT_EQ(made.GetOID(), byName.GetCurrent().GetOID());

  AddressRecordSet byKey;
  OpenAddressSetByKey(ctx_, byKey, ovnSeekEqual, Text(u"1 Main St"), Text(u"Springfield"),
                      Text(u"12345"), Text(u"US"), UdsNoValue());
  ASSERT_TRUE(byKey.Next());
  EXPECT_EQ(address.GetOID(), byKey.GetCurrent().GetOID());
  // The address leads back to Diner alone, since DINER was linked to a different, empty address.
  EXPECT_EQ(1, Rows(address.GetPOIs()));
}

TEST_F(Places, RouteCategoryIsTheFirstOfThatExactName) {
  // The first name differs in case alone and the other two are equal, so the expected answer, the
  // middle one, needs both an exact comparison and the first match.
  const char16_t* names[] = {u"routectg", u"RouteCtg", u"RouteCtg"};
  int32_t oids[3] = {};
  for (int i = 0; i < 3; ++i) {
    CategoryRecord c;
    ASSERT_EQ(0, CreateCategoryRecord(ctx_, c));
    ASSERT_TRUE(c.GetName().Set(names[i]));
    ASSERT_TRUE(c.GetField6().Set(CategoryWaypoint));
    c.WriteOrThrow();
    oids[i] = c.GetOID();
  }
  // A category without a name lies in the same table; the searches must pass over it without
  // failing or taking it for a match.
  CategoryRecord unnamed;
  ASSERT_EQ(0, CreateCategoryRecord(ctx_, unnamed));
  unnamed.WriteOrThrow();
  EXPECT_EQ(oids[1], FindCategoryByName(ctx_, u"RouteCtg").GetOID());
  EXPECT_TRUE(FindCategoryByName(ctx_, u"Other").IsNull());

  IconRecord icon;
  ASSERT_EQ(0, CreateIconRecord(ctx_, icon));
  ASSERT_TRUE(icon.GetField1().Set(u"flag.png"));
  icon.WriteOrThrow();
  IconRecordSet byKey;
  EXPECT_EQ(1, Rows(OpenIconSetByKey(ctx_, byKey, ovnSeekEqual, Text(u"flag.png"))));
}

TEST_F(Places, ContactsByUidAndAddressSlots) {
  ContactRecord contact;
  ASSERT_EQ(0, CreateTypedRecord(ctx_, contact));
  const uint8_t uid[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(contact.GetField1().Set(uid));
  AddressRecord home;
  ASSERT_EQ(0, CreateAddressRecord(ctx_, home));
  home.WriteOrThrow();
  // Binds the address in one of the contact's address slots. Each slot has its own list on the
  // address side, so the contact must turn up in GetContacts2 and not in GetContacts1.
  contact.GetRef102402().BindOrThrow(home);
  contact.WriteOrThrow();
  EXPECT_EQ(0, Rows(home.GetContacts1()));
  EXPECT_EQ(1, Rows(home.GetContacts2()));
  ovnCStdVariant key;
  // The key is built from the same 16 bytes that were stored in the contact, so the index must
  // find that one row.
  key.SetValue16(uid);
  ContactRecordSet byUid;
  EXPECT_EQ(1, Rows(OpenContactSetByUid(ctx_, byUid, ovnSeekEqual, key)));
}

}  // namespace
