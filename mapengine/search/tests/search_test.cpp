// Place search of one database (by name and near a position) and of all
// databases of a map merged by distance, over grid towns at known distances
// north and south of a centre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/ossvc.h"
#include "kx/search/search.h"
#include "memsource.h"

namespace {

using namespace kxsearch;
using memsrc::KmLat;

// Drives the single-database search, its results and the multi-database search over small
// in-memory maps. A test selects a category, runs a name or near search, then steps through the
// hits with GetResult, whose position carries over from one call to the next. Towns sit at known
// distances due north or south of the centre, so each expected list can be worked out by hand. The
// databases and maps hold pointers to tables and layers owned by the test, which must stay alive
// and in place while a search uses them.
constexpr double kLon = 10.0, kLat = 50.0;
constexpr uint32_t kRow = 0xF8000000u;

// One database: a town table and the layer of its points. `towns` are
// (name, km north; negative south), given in name order.
struct TownDb {
  // Adds one table row and one point for each town, the point's reference carrying the row number
  // in its low bits. The towns must come in name order because a prefix search yields a run of
  // neighbouring rows. db points at this object's own table and layer, so a copied TownDb would
  // still refer to the original's members.
  TownDb(int16_t layerId, std::vector<std::pair<std::string, double>> towns) : layer(layerId) {
    for (const auto& [name, km] : towns) {
      const int32_t row = table.AddRow(name, {layer.OccurrenceOf(layer.objects.size())});
      layer.AddPoint(kLon, kLat + KmLat(km), kRow | static_cast<uint32_t>(row), kxRecordPointA);
    }
    db.categories = {{"Towns", &table, {&layer}, false, false}};
    db.layers = {&layer};
  }
  memsrc::MemTable table;
  memsrc::MemLayer layer;
  memsrc::MemDatabase db;
};

// Makes one GetResult call for each direction on the same search, so every step starts where the
// previous one ended. A failed step gives "-". Statuses are appended, so a caller that reuses the
// vector must clear it first.
std::vector<std::string> StepNames(kxCDbSearch& s, std::vector<int32_t> directions,
                                   std::vector<uint32_t>* statuses) {
  std::vector<std::string> names;
  for (int32_t d : directions) {
    kxCSearchResult* r = nullptr;
    const uint32_t st = s.GetResult(d, &r);
    statuses->push_back(st);
    names.push_back(st == 0 && r ? r->GetName() : "-");
  }
  return names;
}

TEST(kxCDbSearch, NameSearchStepsThePrefixRangeInTableOrder) {
  TownDb t(1, {{"Aston", 100}, {"Bad", 1}, {"Baden", -4}, {"Bath", 10}, {"Cole", -30}});
  kxCDbSearch s(&t.db);
  ASSERT_TRUE(s.IsReady());
  ASSERT_EQ(s.SelectCategory(0), 0u);
  ASSERT_EQ(s.SearchByName("Ba", 0), 0u);
  std::vector<uint32_t> st;
  // Directions: 1 next, 2 previous, 0 current, 3 first, 4 last; 7 is unknown and gives
  // kxSearchNotReady. After the fourth step runs off the end, 0 gives Bath, the last match, again.
  const auto names = StepNames(s, {1, 1, 1, 1, 0, 2, 2, 2, 4, 3, 7}, &st);
  EXPECT_EQ(names, (std::vector<std::string>{"Bad", "Baden", "Bath", "-", "Bath", "Baden", "Bad",
                                             "-", "Bath", "Bad", "-"}));
  EXPECT_EQ(st, (std::vector<uint32_t>{0, 0, 0, kxSearchEnd, 0, 0, 0, kxSearchEnd, 0, 0,
                                       kxSearchNotReady}));
  kxCSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResult(0, &r), 0u);
  // Rows count from 1, so Aston is 1 and Bad is 2. The refused direction 7 did not move the
  // position from Bad, where direction 3 had put it.
  EXPECT_EQ(r->GetRow(), 2);
  // An empty name takes every row; an unknown one none.
  ASSERT_EQ(s.SearchByName(nullptr, 0), 0u);
  st.clear();
  EXPECT_EQ(StepNames(s, {1, 1, 1, 1, 1, 1}, &st).back(), "-");
  // Five rows, six steps: the fifth still succeeds and only the sixth runs off the end.
  EXPECT_EQ(st[4], 0u);
  // "Bx" would sort between Bath and Cole, so its prefix range is empty and the search itself
  // reports the failure.
  EXPECT_EQ(s.SearchByName("Bx", 0), kxSearchNotReady);
}

TEST(kxCDbSearch, NotReadyAndSelectionErrors) {
  memsrc::MemDatabase none;
  // Without a search list the search never becomes ready, and each query answers with an error, a
  // zero count or null.
  none.hasList = false;
  kxCDbSearch off(&none);
  EXPECT_FALSE(off.IsReady());
  EXPECT_EQ(off.SelectCategory(0), kxSearchNotReady);
  EXPECT_EQ(off.GetCategoryCount(), 0);
  EXPECT_EQ(off.GetCategoryName(0), nullptr);
  TownDb t(1, {{"Bad", 1}});
  kxCDbSearch s(&t.db);
  EXPECT_EQ(s.GetRowCount(), 0) << "no category selected";
  EXPECT_EQ(s.SearchByName("B", 0), kxSearchNotReady);
  EXPECT_EQ(s.SelectCategory(1), kxSearchNotReady) << "index = count";
  ASSERT_EQ(s.SelectCategory(0), 0u);
  EXPECT_EQ(s.GetRowCount(), 1);
  EXPECT_STREQ(s.GetCategoryName(0), "Towns");
}

// The street category is the search list's street entry or one marked as
// the street category, and only while the list has a street entry.
TEST(kxCDbSearch, StreetCategoriesNeedTheListsStreetEntry) {
  TownDb t(1, {{"Bad", 1}});
  t.db.categories.push_back({"Streets", &t.table, {&t.layer}, true, false});
  t.db.categories.push_back({"Roads", &t.table, {&t.layer}, false, false});
  struct Case {
    int32_t entry;
    bool towns, streets, roads;
  } cases[] = {{-1, false, false, false}, {2, false, true, true}, {0, true, true, false}};
  // With entry 2, Roads counts as the entry itself and Streets by its mark; with entry 0, Towns
  // takes the place of Roads. With -1 even the mark on Streets does not count.
  for (const Case& c : cases) {
    t.db.street = c.entry;
    kxCDbSearch s(&t.db);
    ASSERT_TRUE(s.IsReady());
    EXPECT_EQ(c.towns, s.IsStreetCategory(0)) << c.entry;
    EXPECT_EQ(c.streets, s.IsStreetCategory(1)) << c.entry;
    EXPECT_EQ(c.roads, s.IsStreetCategory(2)) << c.entry;
  }
}

TEST(kxCDbSearch, NearSearchWidensUntilMoreThanHalfAndSortsByDistance) {
  TownDb t(1, {{"Aston", 100}, {"Bad", 1}, {"Baden", -4}, {"Bath", 10}, {"Cole", -30}});
  kxCDbSearch s(&t.db);
  ASSERT_EQ(s.SelectCategory(0), 0u);
  // A radius of 0 asks for the widening search; any other radius is searched once as given.
  ASSERT_EQ(s.SearchNear({kLon, kLat}, 4, 0.0f, 0, nullptr), 0u);
  // 2 km: 1 hit, 6 km: 2 (not above half of 4), 15 km: 3.
  ASSERT_EQ(s.GetResultCount(), 3);
  std::vector<uint32_t> st;
  EXPECT_EQ(StepNames(s, {1, 1, 1, 1}, &st),
            (std::vector<std::string>{"Bad", "Baden", "Bath", "-"}));
  kxCSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResult(2, &r), 0u) << "the end leaves the index past the last hit";
  EXPECT_STREQ(r->GetName(), "Bath");
  // Steps back from Bath to Baden, the town 4 km south that the following checks measure.
  ASSERT_EQ(s.GetResult(2, &r), 0u);
  // Measured from the search centre whatever position is passed.
  const kxDblPoint_t elsewhere{0, 0};
  EXPECT_NEAR(r->GetDistance(&elsewhere, -1, nullptr), 4.0f, 0.01f);
  kxDblPoint_t at{};
  ASSERT_EQ(r->GetPosition(&at, -1), 0u);
  EXPECT_NEAR(at.y, -(kLat - KmLat(4)), 1e-5) << "frame: negated latitude";
  // With 0x01 the list must fill: up to 60 km, still 4 of 5 (Aston lies at 100).
  ASSERT_EQ(s.SearchNear({kLon, kLat}, 10, 0.0f, kxSearchFillList, nullptr), 0u);
  EXPECT_EQ(s.GetResultCount(), 4);
  // Nothing within the radius: not found.
  EXPECT_EQ(s.SearchNear({kLon + 5, kLat}, 10, 5.0f, 0, nullptr), kxSearchNotReady);
  // The four hits of the search before must not survive a failed one.
  EXPECT_EQ(s.GetResultCount(), 0);
}

TEST(kxCDbSearch, NearSearchFiltersByName) {
  TownDb t(1, {{"Aston", 100}, {"Bad", 1}, {"Baden", -4}, {"Bath", 10}, {"Cole", -30}});
  kxCDbSearch s(&t.db);
  ASSERT_EQ(s.SelectCategory(0), 0u);
  std::vector<uint32_t> st;
  // The lower-case text matches "Bad", so case is ignored. Cole lies inside the 60 km but fails
  // the name test, and Aston is too far away.
  ASSERT_EQ(s.SearchNear({kLon, kLat}, 10, 60.0f, 0, "ba"), 0u);
  EXPECT_EQ(StepNames(s, {1, 1, 1}, &st), (std::vector<std::string>{"Bad", "Baden", "Bath"}));
  // No town begins with "th"; kxSearchAnywhere lets it match inside Bath.
  ASSERT_EQ(s.SearchNear({kLon, kLat}, 10, 60.0f, kxSearchAnywhere, "th"), 0u);
  EXPECT_EQ(s.GetResultCount(), 1);
  EXPECT_EQ(s.SearchNear({kLon, kLat}, 10, 60.0f, 0, "zz"), kxSearchNotReady)
      << "no row begins with the name: nothing scanned";
}

TEST(kxCDbSearch, SameRowThroughTwoObjectsIsKeptOnceAtTheNearerDistance) {
  memsrc::MemTable table;
  memsrc::MemLayer layer(1);
  memsrc::MemDatabase db;
  const int32_t row = table.AddRow("Mill");
  // The farther point is added first, so keeping whichever object comes first would give 0.8 km
  // instead of 0.3.
  layer.AddPoint(kLon, kLat + KmLat(0.8), kRow | row, kxRecordPointA);
  layer.AddPoint(kLon, kLat - KmLat(0.3), kRow | row, kxRecordPointA);
  db.categories = {{"Places", &table, {&layer}, false, false}};
  db.layers = {&layer};
  kxCDbSearch s(&db);
  ASSERT_EQ(s.SelectCategory(0), 0u);
  ASSERT_EQ(s.SearchNear({kLon, kLat}, 5, 2.0f, kxSearchMergeRows, nullptr), 0u);
  ASSERT_EQ(s.GetResultCount(), 1);
  kxCSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResult(1, &r), 0u);
  EXPECT_NEAR(r->GetDistance(nullptr, -1, nullptr), 0.3f, 0.01f);
  ASSERT_EQ(s.SearchNear({kLon, kLat}, 5, 2.0f, 0, nullptr), 0u);
  EXPECT_EQ(s.GetResultCount(), 2) << "without 0x10 both objects count";
}

std::string g_trace;
// The log hook is a plain function without a context argument, so the text is gathered in a global
// that the test clears beforehand.
int32_t KeepTrace(const char* text) {
  g_trace += text;
  return 0;
}

TEST(kxCDbSearch, UnreadableRowFailsTheNameTestWithATrace) {
  TownDb t(1, {{"Bad", 1}});
  // The table has a single row, so reference 99 leads nowhere. The point lies within the radius
  // and nearer than Bad, so the scan does reach it.
  t.layer.AddPoint(kLon, kLat + KmLat(0.5), kRow | 99, kxRecordPointA);
  kxCDbSearch s(&t.db);
  ASSERT_EQ(s.SelectCategory(0), 0u);
  g_trace.clear();
  kxSetLogHook(KeepTrace);
  // Matching "a" anywhere makes the search read each row's name. The unreadable row is logged and
  // passed over, and the search still succeeds with Bad.
  ASSERT_EQ(s.SearchNear({kLon, kLat}, 5, 2.0f, kxSearchAnywhere, "a"), 0u);
  // The hook is removed before the checks so that later tests do not write into g_trace.
  kxSetLogHook(nullptr);
  EXPECT_EQ(s.GetResultCount(), 1) << "only Bad";
  EXPECT_NE(g_trace.find("INVALID DB REF - db_ref 99"), std::string::npos) << g_trace;
}

TEST(kxCSearchResult, OccurrencesAttributesAndNearestOccurrence) {
  memsrc::MemTable table;
  memsrc::MemLayer layer(1);
  memsrc::MemDatabase db;
  std::vector<kxOccurrence_t> occ;
  // Five occurrences; the second and fourth at the same 2 km.
  const double kms[] = {5, 2, 3, -2, 9};
  for (double km : kms) {
    // Taken before AddPoint so that it names the point about to be added; occurrence i is
    // therefore object i.
    occ.push_back(layer.OccurrenceOf(layer.objects.size()));
    layer.AddPoint(kLon, kLat + KmLat(km), 0x500, kxRecordPointA);
  }
  table.AddRow("River", occ, {{"MEDIA", ""}, {"Phone", "555"}});
  db.categories = {{"Places", &table, {&layer}, false, false}};
  db.layers = {&layer};
  kxCDbSearch s(&db);
  ASSERT_EQ(s.SelectCategory(0), 0u);
  kxCSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResultById(1, &r), 0u);
  kxOccurrence_t out[3];
  int32_t n = 0;
  // Five occurrences do not fit into three places: the first three are still written, and n counts
  // those written, not the total.
  EXPECT_EQ(r->GetOccurrences(out, 3, &n), kxSearchNoRoom);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(out[2].object, 2u);
  const kxDblPoint_t centre{kLon, kLat};
  kxDblPoint_t nearest{};
  // An occurrence of -1 measures all of them and returns the nearest one's position. The centre is
  // passed with a positive latitude, while the position comes back with it negated.
  EXPECT_NEAR(r->GetDistance(&centre, -1, &nearest), 2.0f, 0.01f);
  EXPECT_NEAR(nearest.y, -(kLat + KmLat(2)), 1e-5) << "of two at the same distance, the earlier";
  // Index 4 is the fifth occurrence, at 9 km.
  EXPECT_NEAR(r->GetDistance(&centre, 4, nullptr), 9.0f, 0.01f) << "one occurrence only";
  // This result came by id, not from a near search, so without a position there is no centre to
  // measure from.
  EXPECT_FLOAT_EQ(r->GetDistance(nullptr, -1, nullptr), kxNoDistance);
  EXPECT_FALSE(r->HasMedia()) << "an empty MEDIA attribute is no media";
  EXPECT_STREQ(r->FindAttribute("Phone"), "555");
  EXPECT_EQ(r->FindAttribute("phone"), nullptr) << "case-sensitive";
}

TEST(kxCSearchResult, AreaHoldingTheCentreIsAtDistanceZero) {
  memsrc::MemTable table;
  memsrc::MemLayer layer(1);
  memsrc::MemDatabase db;
  const int32_t lake = table.AddRow("Lake");
  const int32_t town = table.AddRow("Town");
  // The same number of degrees is used both ways, so the square reaches 3 km north and south but
  // only about 1.9 km east and west. Its edge is still farther off than Town at 0.5 km, so Lake
  // comes first only because it contains the centre.
  const double d = KmLat(3);
  layer.AddPoint(kLon, kLat + KmLat(0.5), kRow | town, kxRecordPointA);
  layer.AddLine(
      {{kLon - d, kLat - d}, {kLon + d, kLat - d}, {kLon + d, kLat + d}, {kLon - d, kLat + d}},
      kRow | lake, kxRecordArea);
  db.categories = {{"Places", &table, {&layer}, false, false}};
  db.layers = {&layer};
  kxCDbSearch s(&db);
  ASSERT_EQ(s.SelectCategory(0), 0u);
  ASSERT_EQ(s.SearchNear({kLon, kLat}, 5, 10.0f, 0, nullptr), 0u);
  kxCSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResult(3, &r), 0u);
  EXPECT_STREQ(r->GetName(), "Lake");
  EXPECT_FLOAT_EQ(r->GetDistance(nullptr, -1, nullptr), 0.0f);
}

// Two databases of one map: towns north and south, equal distances in both.
struct TwoDbMap {
  // The map lists a before b, and this order settles ties: Bad and Xa both lie 1 km away. map
  // points into a and b, so the object must not be copied.
  TwoDbMap()
      : a(1, {{"Aston", 100}, {"Bad", 1}, {"Baden", -4}, {"Bath", 10}, {"Cole", -30}}),
        b(2, {{"Xa", -1}, {"Yb", 5}, {"Zc", -12}}) {
    b.db.number = 1;
    map.databases = {&a.db, &b.db};
  }
  TownDb a, b;
  memsrc::MemMap map;
};

// Steps forward until the first failure, so asking for more than the list holds returns the whole
// list. d starts at -1, which would show up in the comparison if GetResult left the database index
// unset.
std::vector<std::pair<std::string, int32_t>> StepMulti(kxCDbMultiSearch** cell, int32_t count) {
  std::vector<std::pair<std::string, int32_t>> out;
  for (int32_t i = 0; i < count; ++i) {
    kxCSearchResult* r = nullptr;
    kxCDbSearch* s = nullptr;
    int32_t d = -1;
    if (kxCDbMultiSearch::GetResult(cell, 1, &s, &r, &d) != 0) break;
    out.emplace_back(r->GetName(), d);
  }
  return out;
}

TEST(kxCDbMultiSearch, WideningMergesTwoDatabasesByDistance) {
  TwoDbMap m;
  kxCDbMultiSearch* cell = nullptr;
  kxCDbMultiSearch::Create(&cell, &m.map);
  ASSERT_TRUE(kxCDbMultiSearch::IsReady(&cell));
  EXPECT_EQ(kxCDbMultiSearch::GetCategoryCount(&cell), 1);
  ASSERT_EQ(kxCDbMultiSearch::SelectCategory(&cell, 0), 0u);
  // Row counts are added over the databases: 5 + 3.
  EXPECT_EQ(kxCDbMultiSearch::GetRowCount(&cell), 8);
  // Maximum 10 without 0x01: 2 km gives 2, 6 km 4, 15 km 6 (at least 5).
  ASSERT_EQ(kxCDbMultiSearch::SearchNear(&cell, {kLon, kLat}, 10, 0.0f, 0, nullptr), 0u);
  using P = std::pair<std::string, int32_t>;
  EXPECT_EQ(
      StepMulti(&cell, 20),
      (std::vector<P>{{"Bad", 0}, {"Xa", 1}, {"Baden", 0}, {"Yb", 1}, {"Bath", 0}, {"Zc", 1}}))
      << "Bad and Xa tie at 1 km: the lower database first";
  // With 0x01 the widening goes on to 60 km.
  ASSERT_EQ(kxCDbMultiSearch::SearchNear(&cell, {kLon, kLat}, 10, 0.0f, kxSearchFillList, nullptr),
            0u);
  // At 60 km Cole joins the six earlier hits; Aston at 100 km stays out, so the list ends below
  // its maximum of 10.
  EXPECT_EQ(kxCDbMultiSearch::GetResultCount(&cell), 7);
  // A fixed radius searches once.
  ASSERT_EQ(kxCDbMultiSearch::SearchNear(&cell, {kLon, kLat}, 2, 6.0f, 0, nullptr), 0u);
  // Bad, Xa, Baden and Yb lie within 6 km; the maximum of 2 cuts the merged list.
  EXPECT_EQ(kxCDbMultiSearch::GetResultCount(&cell), 2);
  kxCDbMultiSearch::Destroy(&cell);
  // Destroy also clears the caller's pointer.
  EXPECT_EQ(cell, nullptr);
}

TEST(kxCDbMultiSearch, StepsLikeTheSingleSearch) {
  TwoDbMap m;
  kxCDbMultiSearch* cell = nullptr;
  kxCDbMultiSearch::Create(&cell, &m.map);
  ASSERT_EQ(kxCDbMultiSearch::SelectCategory(&cell, 0), 0u);
  ASSERT_EQ(kxCDbMultiSearch::SearchNear(&cell, {kLon, kLat}, 10, 15.0f, 0, nullptr), 0u);
  // The rows form one sequence on one search, so each expectation depends on the position left by
  // the row before and the order must not change. Stepping back from the first hit ends the list
  // just as stepping past the last does, and 0 or 3 still finds a hit afterwards.
  struct Row {
    int32_t direction;
    uint32_t status;
    const char* name;
  } rows[] = {{1, 0, "Bad"},        {1, 0, "Xa"},  {2, 0, "Bad"},
              {2, kxSearchEnd, ""}, {4, 0, "Zc"},  {0, 0, "Zc"},
              {1, kxSearchEnd, ""}, {3, 0, "Bad"}, {9, kxSearchNotReady, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.direction);
    kxCSearchResult* res = nullptr;
    kxCDbSearch* s = nullptr;
    EXPECT_EQ(kxCDbMultiSearch::GetResult(&cell, r.direction, &s, &res, nullptr), r.status);
    // The name is compared only on success, since res may still be null after a failed step.
    if (r.status == 0) {
      EXPECT_STREQ(res->GetName(), r.name);
    }
  }
  EXPECT_NE(kxCDbMultiSearch::GetSearch(&cell, 1), nullptr);
  // There is one search for each database, so 1 is the last valid index and 2 gives null.
  EXPECT_EQ(kxCDbMultiSearch::GetSearch(&cell, 2), nullptr);
  kxCDbMultiSearch::Destroy(&cell);
}

TEST(kxCDbMultiSearch, MapWithoutDatabasesIsNeverReady) {
  memsrc::MemMap empty;
  kxCDbMultiSearch* cell = nullptr;
  kxCDbMultiSearch::Create(&cell, &empty);
  EXPECT_FALSE(kxCDbMultiSearch::IsReady(&cell));
  EXPECT_EQ(kxCDbMultiSearch::SearchNear(&cell, {0, 0}, 5, 0.0f, 0, nullptr), kxSearchNotReady);
  EXPECT_EQ(kxCDbMultiSearch::GetCategoryName(&cell, 0), nullptr);
  kxCDbMultiSearch::Destroy(&cell);
  kxCDbMultiSearch* nothing = nullptr;
  // IsReady also accepts a cell that was never created and answers false.
  EXPECT_FALSE(kxCDbMultiSearch::IsReady(&nothing));
}

}  // namespace
