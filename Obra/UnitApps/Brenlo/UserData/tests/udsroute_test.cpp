// Routes: saved as a point list in the editor's order, read back by the
// list cursor, the save's refusals, saving again, the route list filter.
#include <string>
#include <vector>

#include "ovnudsapi.h"
#include "userdata/udsroute.h"
#include "userstorefixture.h"

namespace {

using Routes = UserStoreTest;

// Commits before returning, so the save under test opens its own transaction.
WaypointRecord NewWaypoint(UdsContextPtr& ctx, const char16_t* name, UdsMapPosition at) {
  WaypointRecord wp;
  ctx.BeginTransOrThrow();
  StoreNewWaypoint(WaypointDetails(), ctx, name, at, u"Flag", wp);
  ctx.CommitOrThrow();
  return wp;
}

// Builds an unsaved point with no waypoint. The position is longitude, then latitude, in 1e-5
// degree, and a point is a via point unless told otherwise.
RouteEditorPoint At(UdsMapPosition p, RoutePointKind kind = RoutePointVia) {
  RouteEditorPoint point;
  point.position = p;
  point.kind = kind;
  return point;
}

// Latitudes in 1e-5 degree of the route's points in link order, with the
// stored points' object ids.
std::vector<int32_t> ReadBack(const RouteRecord& route, std::vector<int32_t>* oids = nullptr) {
  std::vector<int32_t> out;
  Table1016RecordSet lists = route.GetPointLists();
  // A route without a point list reads back as empty. Just the first list is read, so tests that
  // care count the lists separately.
  if (!lists.Next()) return out;
  UdsLinkedList list = lists.GetCurrent().GetRoutePointList();
  while (list.NextOrThrow()) {
    // The list hands out plain records, so each is wrapped again to reach its position link.
    RoutePointRecord point(list.GetCurrent().GetRecord());
    LatLonRecord where = point.GetRef102004().GetTarget();
    // Adding 0.5 rounds instead of cutting: 299.9999 becomes 300. This holds for latitudes that
    // aren't negative, as used here.
    out.push_back(static_cast<int32_t>(where.GetField1().Get() * 1e5 + 0.5));
    if (oids) oids->push_back(point.GetOID());
  }
  return out;
}

TEST_F(Routes, ThreePointsSavedAndReadBackInLinkOrder) {
  WaypointRecord a = NewWaypoint(ctx_, u"A", {100, 300});
  WaypointRecord b = NewWaypoint(ctx_, u"B", {100, 100});
  RouteEditor editor;
  editor.name = u"Loop";
  editor.carried = u"kept";
  // The first two positions are placeholders, because their waypoints supply the real ones. The
  // latitudes read back are therefore 300, 100 and 200, not 0, 0 and 200.
  editor.points = {At({0, 0}, RoutePointStart), At({0, 0}), At({7, 200}, RoutePointDestination)};
  editor.points[0].waypoint = a;
  editor.points[1].waypoint = b;
  SaveRoute(ctx_, editor);
  EXPECT_NE(0, editor.routeOid);
  EXPECT_EQ(u"Loop", editor.savedName);

  RouteRecord route = FindRouteByName(ctx_, u"Loop");
  ASSERT_FALSE(route.IsNull());
  EXPECT_EQ(u"kept", std::u16string(route.GetField3().Get().c_str()));
  // The editor was given no description, so this is the text the save puts in by itself.
  EXPECT_EQ(u"Description", std::u16string(route.GetField4().Get().c_str()));
  EXPECT_EQ((std::vector<int32_t>{300, 100, 200}), ReadBack(route));

  Table1016RecordSet lists = route.GetPointLists();
  ASSERT_TRUE(lists.Next());
  UdsLinkedList list = lists.GetCurrent().GetRoutePointList();
  ASSERT_TRUE(list.NextOrThrow());
  RoutePointRecord first(list.GetCurrent().GetRecord());
  EXPECT_EQ(RoutePointStart, first.GetKind().Get());
  // Field 1 holds the object id of the position record, so equal ids mean the point shares the
  // waypoint's record rather than a copy.
  EXPECT_EQ(a.GetRef100502().GetTarget().GetOID(), first.GetField1().Get())
      << "a waypoint's point uses the waypoint's own position";
}

TEST_F(Routes, RefusalsShowTheirMessageAndChangeNothing) {
  RouteEditor home;
  home.name = u"Home";
  home.points = {At({1, 1}), At({2, 2})};
  // Must come first, since it makes the name "Home" taken for the second case.
  SaveRoute(ctx_, home);

  struct Case {
    const char16_t* name;
    int points;
    int32_t id;
    const char16_t* text;
  } cases[] = {
      {u"", 2, kMsgRouteNotSaved, u"Route  cannot be Saved."},
      {u"Home", 2, kMsgRouteExists, u"Route Home already exists. Please select a different name."},
      {u"Solo", 1, kMsgRouteNotCreated, u"Route Solo cannot be Created."},
      {u"Empty", 0, kMsgRouteNotCreated, u"Route Empty cannot be Created."},
  };
  for (const Case& k : cases) {
    RouteEditor editor;
    editor.name = k.name;
    for (int i = 0; i < k.points; ++i) editor.points.push_back(At({i, i}));
    try {
      SaveRoute(ctx_, editor);
      ADD_FAILURE() << "saved " << k.points << " points";
    } catch (const UdsScreenError& e) {
      EXPECT_EQ(k.id, e.GetMessageId());
      EXPECT_EQ(std::u16string(k.text), e.GetText());
    }
  }
  // The counts match the one route saved at the start, so no refused save left a route, list or
  // point.
  RouteRecordSet routes;
  EXPECT_EQ(1, Count(OpenRouteSet(ctx_, routes)));
  Table1016RecordSet lists;
  EXPECT_EQ(1, Count(OpenTable1016Set(ctx_, lists)));
  RoutePointRecordSet points;
  EXPECT_EQ(2, Count(OpenRoutePointSet(ctx_, points)));
  EXPECT_FALSE(ctx_.IsInTransaction());
}

// A refusal found mid-save (a stored point that is gone), after the route,
// its list and two points were written: the save fails with its message and
// leaves no partial record; a route saved before keeps its name and points.
TEST_F(Routes, ARefusalMidSaveLeavesNoPartialRecord) {
  RouteEditor home;
  home.name = u"Home";
  home.points = {At({1, 1}), At({2, 2})};
  SaveRoute(ctx_, home);
  // Opens new sets on every call, so that each count starts at the first row. Positions are
  // counted too, as every point here brings its own.
  auto counts = [&] {
    RouteRecordSet routes;
    Table1016RecordSet lists;
    RoutePointRecordSet points;
    LatLonRecordSet places;
    return std::vector<int>{Count(OpenRouteSet(ctx_, routes)), Count(OpenTable1016Set(ctx_, lists)),
                            Count(OpenRoutePointSet(ctx_, points)),
                            Count(OpenLatLonSet(ctx_, places))};
  };
  const std::vector<int> before = counts();
  ASSERT_EQ((std::vector<int>{1, 1, 2, 2}), before);

  RouteEditor fresh;
  fresh.name = u"Ridge";
  fresh.points = {At({3, 3}), At({4, 4}), At({5, 5})};
  // Placed last on purpose, so that the points before it are handled before the refusal.
  fresh.points[2].storedOid = 0x7FFFFF0;  // no such route point
  // The copy carries the route id from the first save. It is therefore a repeated save of Home,
  // not a new route with a taken name.
  RouteEditor again = home;
  again.name = u"Home";
  again.points.push_back(At({6, 6}));
  again.points.back().storedOid = 0x7FFFFF0;
  for (RouteEditor* editor : {&fresh, &again}) {
    SCOPED_TRACE(std::string(editor->name.begin(), editor->name.end()));
    try {
      SaveRoute(ctx_, *editor);
      ADD_FAILURE() << "saved with a missing point";
    } catch (const UdsScreenError& e) {
      EXPECT_EQ(kMsgRouteNotCreated, e.GetMessageId());
    }
    EXPECT_FALSE(ctx_.IsInTransaction());
    // Checked after each editor, so leftovers of the first can't be mistaken for the second's.
    EXPECT_EQ(before, counts());
  }
  EXPECT_TRUE(FindRouteByName(ctx_, u"Ridge").IsNull());
  RouteRecord kept = FindRouteByName(ctx_, u"Home");
  ASSERT_FALSE(kept.IsNull());
  EXPECT_EQ((std::vector<int32_t>{1, 2}), ReadBack(kept));
}

TEST_F(Routes, SavingAgainKeepsOneListInTheEditorsOrder) {
  RouteEditor editor;
  editor.name = u"Twice";
  editor.points = {At({0, 100}), At({0, 200}), At({0, 300})};
  SaveRoute(ctx_, editor);
  std::vector<int32_t> oids;
  // Gives the ids in link order, so oids[0], oids[1] and oids[2] belong to latitudes 100, 200 and
  // 300.
  ReadBack(FindRouteByName(ctx_, u"Twice"), &oids);
  ASSERT_EQ(3u, oids.size());

  // The editor reorders the stored points and adds one.
  editor.points = {At({0, 0}), At({0, 0}), At({0, 400}), At({0, 0})};
  // A point with a stored id takes its position from the store, so {0, 0} is ignored. Ids 2 and 0,
  // the new point, then id 1 give 300, 100, 400, 200.
  editor.points[0].storedOid = oids[2];
  editor.points[1].storedOid = oids[0];
  editor.points[3].storedOid = oids[1];
  SaveRoute(ctx_, editor);

  EXPECT_EQ((std::vector<int32_t>{300, 100, 400, 200}), ReadBack(FindRouteByName(ctx_, u"Twice")));
  Table1016RecordSet lists;
  EXPECT_EQ(1, Count(OpenTable1016Set(ctx_, lists)));
  RoutePointRecordSet points;
  EXPECT_EQ(4, Count(OpenRoutePointSet(ctx_, points))) << "the earlier points went with their list";

  // An unknown id fails the save, and the list from the save before must still be there in full.
  editor.points[0].storedOid = 999999;
  EXPECT_THROW(SaveRoute(ctx_, editor), UdsScreenError);
  EXPECT_EQ((std::vector<int32_t>{300, 100, 400, 200}), ReadBack(FindRouteByName(ctx_, u"Twice")));
}

TEST_F(Routes, ListFilterModes) {
  for (const char16_t* name : {u"Coast Road", u"coast path", u"Hills"}) {
    RouteEditor editor;
    editor.name = name;
    editor.points = {At({1, 1}), At({2, 2})};
    SaveRoute(ctx_, editor);
  }
  const int32_t hills = FindRouteByName(ctx_, u"Hills").GetOID();
  // The name search compares capitals: "COAST" finds both coast routes, while "coast" finds none,
  // as the search text itself isn't raised. A mode outside the enumeration keeps no row.
  struct Case {
    RouteListFilter::Mode mode;
    int32_t oid;
    const char16_t* text;
    int rows;
  } cases[] = {
      {RouteListFilter::All, 0, u"", 3},         {RouteListFilter::ById, hills, u"", 1},
      {RouteListFilter::ByName, 0, u"COAST", 2}, {RouteListFilter::ByName, 0, u"COAST R", 1},
      {RouteListFilter::ByName, 0, u"coast", 0}, {static_cast<RouteListFilter::Mode>(5), 0, u"", 0},
  };
  for (const Case& k : cases) {
    // Declared ahead of the query that refers to it, so it is destroyed after the query.
    RouteListFilter filter(k.mode, k.oid, k.text);
    UdsQuery query;
    query.SetParameters(filter);
    RouteRecordSet set;
    EXPECT_EQ(k.rows, Count(OpenRouteSet(ctx_, set, &query))) << k.mode;
  }
}

}  // namespace
