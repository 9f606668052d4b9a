// Point-of-interest search: the category tree, name search inside a
// category, the search near a position by category, subcategory and name,
// the search along the route from a piece list, and two databases merged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kx/search/groupsearch.h"
#include "memsource.h"

namespace {

using namespace kxsearch;
using memsrc::KmLat;

// Runs the group search over a small in-memory database of six points on one meridian, so that a
// point's distance from the centre is simply its kilometres north or south. A test selects points
// by category, name, distance or route, then steps through the hits with GetResult; Names lists
// them, with "-" for a step that gives nothing. The multi search merges two such databases and
// hands back a database index and a row, which the single search turns into a result.
constexpr double kLon = -3.0, kLat = 51.4;
constexpr uint32_t kRow = 0xF8000000u;

// "Food" (code 1; Coffee 1, Diners 2) on layer 5, "Fuel" (code 2) on
// layer 6. Rows in name order inside each category.
struct PoiDb {
  // The second layer gets the next id. The test with two databases starts the other one at 7, so
  // layers 5 and 6 stay apart from 7 and 8.
  explicit PoiDb(int16_t firstLayer = 5) : food(firstLayer), fuel(firstLayer + 1) {
    const std::string longName(50, 'x');
    // Calls take positions in this list, from 0, while objects carry the codes, from 1:
    // subcategory 1 of Food is Diners, code 2. The row ranges 1 to 4 and 5 to 6 must match the
    // order of the Add calls below.
    table.categories = {{"Food", 1, 1, 4, 7, {{"Coffee", 1, 0}, {"Diners " + longName, 2, 42}}},
                        {"Fuel", 2, 5, 6, 0xFFFF, {{"Pumps", 1, 0xFFFF}}}};
    Add("Cafe Rosa", food, 1, 1, 1);
    Add("Diner", food, 1, 2, -2);
    Add("Dome Grill", food, 1, 2, 7);
    Add("Old Mill", food, 1, 1, -3);
    Add("Pump North", fuel, 2, 1, 4);
    Add("Pump South", fuel, 2, 1, -1.5);
    food.codes = {1};
    fuel.codes = {2};
    // Towns stands first, so the search has to find the point table further down the list.
    db.categories = {{"Towns", &towns, {}, false, false},
                     {"Points of interest", &table, {&food, &fuel}, false, false}};
    db.layers = {&food, &fuel};
  }
  void Add(const std::string& name, memsrc::MemLayer& layer, uint8_t cat, uint8_t sub, double km) {
    const int32_t row =
        table.AddRow(name, {layer.OccurrenceOf(layer.objects.size())}, {}, cat, sub);
    layer.AddPoint(kLon, kLat + KmLat(km), kRow | static_cast<uint32_t>(row), kxRecordPoi, cat,
                   sub);
  }
  memsrc::MemTable towns, table;
  memsrc::MemLayer food, fuel;
  memsrc::MemDatabase db;
};

std::vector<std::string> Names(kxCDbGroupSearch& s, std::vector<int32_t> directions) {
  std::vector<std::string> out;
  for (int32_t d : directions) {
    kxCGroupSearchResult* r = nullptr;
    out.push_back(s.GetResult(d, &r) == 0 ? r->GetName() : "-");
  }
  return out;
}

TEST(kxCDbGroupSearch, CategoryTreeCountsNamesAndSymbols) {
  PoiDb p;
  kxCDbGroupSearch s(&p.db);
  ASSERT_TRUE(s.IsReady());
  EXPECT_EQ(s.GetSubcategoryCount(-1), 2);
  EXPECT_EQ(s.GetSubcategoryCount(0), 2);
  EXPECT_EQ(s.GetPoiCount(-1, -1), 6);
  EXPECT_EQ(s.GetPoiCount(0, -1), 4);
  EXPECT_EQ(s.GetPoiCount(0, 1), 2);
  char name[64];
  ASSERT_EQ(s.GetCategoryName(name, 0, -1), 0u);
  EXPECT_STREQ(name, "Food");
  ASSERT_EQ(s.GetCategoryName(name, 0, 1), 0u);
  EXPECT_EQ(std::strlen(name), 44u) << "category names are cut at 44 characters";
  // Coffee's symbol 0 gives way to Food's 7; Pumps and Fuel both hold 0xFFFF, which comes back as
  // 0.
  EXPECT_EQ(s.GetSymbol(0, 0), 7) << "a subcategory without symbol gives its category's";
  EXPECT_EQ(s.GetSymbol(0, 1), 42);
  EXPECT_EQ(s.GetSymbol(1, 0), 0) << "no symbol at all";
  EXPECT_EQ(s.CountNameMatches(0, "d", true), 2);
  memsrc::MemDatabase plain;
  plain.categories = {{"Towns", &p.towns, {}, false, false}};
  EXPECT_FALSE(kxCDbGroupSearch(&plain).IsReady()) << "no group table in the search list";
}

TEST(kxCDbGroupSearch, NameSearchStepsTheRowsOfTheSubcategory) {
  PoiDb p;
  kxCDbGroupSearch s(&p.db);
  ASSERT_EQ(s.SearchByName(0, 1, "", 0), 0u);
  EXPECT_EQ(Names(s, {3, 1, 1}), (std::vector<std::string>{"Diner", "Dome Grill", "-"}));
  // Coffee holds rows 1 and 4, so the step from Cafe Rosa passes over the two Diners rows. The
  // step that fails leaves the search usable: 2 then gives Cafe Rosa and 4 the last row, while 9
  // gives nothing.
  ASSERT_EQ(s.SearchByName(0, 0, nullptr, 0), 0u);
  EXPECT_EQ(Names(s, {1, 1, 1, 2, 4, 9}),
            (std::vector<std::string>{"Cafe Rosa", "Old Mill", "-", "Cafe Rosa", "Old Mill", "-"}));
  ASSERT_EQ(s.SearchByName(-1, -1, "zzz", 0), 0u) << "category -1: the name plays no part";
  EXPECT_EQ(Names(s, {4}), (std::vector<std::string>{"Pump South"}));
  // A category past the end and a name without a match end in the same status.
  EXPECT_EQ(s.SearchByName(2, -1, "", 0), kxSearchNotReady);
  EXPECT_EQ(s.SearchByName(0, -1, "x", 0), kxSearchNotReady);
}

TEST(kxCDbGroupSearch, NearSearchByCategorySubcategoryAndName) {
  PoiDb p;
  kxCDbGroupSearch s(&p.db);
  const kxDblPoint_t centre{kLon, kLat};
  // The radius of 10 km takes in all six points, the farthest at 7 km, so the rows test the
  // filters and the order: 1, 1.5, 2, 3, 4 and 7 km. "ill" lies inside Mill and Grill but starts
  // no word, hence nothing under 0x02 and both under 0x04.
  struct Row {
    const char* legend;
    int32_t category, subcategory;
    uint32_t flags;
    const char* name;
    std::vector<std::string> want;
  } rows[] = {
      {"a category: only its layer",
       0,
       -1,
       0,
       nullptr,
       {"Cafe Rosa", "Diner", "Old Mill", "Dome Grill"}},
      {"every point of interest",
       -1,
       -1,
       0,
       nullptr,
       {"Cafe Rosa", "Pump South", "Diner", "Old Mill", "Pump North", "Dome Grill"}},
      {"a subcategory", 0, 1, 0, nullptr, {"Diner", "Dome Grill"}},
      {"name prefix through the range", 0, -1, 0, "d", {"Diner", "Dome Grill"}},
      {"word start: mill", 0, -1, 0x02, "mill", {"Old Mill"}},
      {"word start: ill matches none", 0, -1, 0x02, "ill", {}},
      {"anywhere: ill", 0, -1, 0x04, "ill", {"Old Mill", "Dome Grill"}},
      {"anywhere: mill", 0, -1, 0x04, "mill", {"Old Mill"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    p.food.queries = p.fuel.queries = 0;
    const uint32_t st = s.SearchNear(centre, r.category, r.subcategory, 10, 10.0f, r.flags, r.name);
    if (r.want.empty()) {
      EXPECT_EQ(st, kxSearchNotReady);
      continue;
    }
    ASSERT_EQ(st, 0u);
    // One step more than there are hits; the extra one must give "-", which shows that the list
    // ends there.
    std::vector<int32_t> steps(r.want.size() + 1, 1);
    std::vector<std::string> want = r.want;
    want.push_back("-");
    EXPECT_EQ(Names(s, steps), want);
    if (r.category == 0) {
      EXPECT_EQ(p.fuel.queries, 0) << "the other category's layer is not read";
    }
  }
  ASSERT_EQ(s.SearchNear(centre, 0, -1, 10, 10.0f, 0, "diner"), 0u);
  kxCGroupSearchResult* r = nullptr;
  ASSERT_EQ(s.GetResult(1, &r), 0u);
  EXPECT_EQ(r->GetCategory(), 0);
  EXPECT_EQ(r->GetSubcategory(), 1);
  kxDblPoint_t at{};
  r->GetPosition(&at);
  // Diner lies 2 km south, at about 51.382 degrees, and the frame negates latitude, so y is about
  // -51.382.
  EXPECT_NEAR(at.y, -(kLat - KmLat(2)), 1e-5);
  int32_t id = 0;
  r->GetExtraId(&id);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(s.SearchNear(centre, 2, -1, 10, 10.0f, 0, nullptr), kxSearchNotReady);
}

// The route runs north from the centre: a piece a kilometre.
bool NorthRoute(const void*, int32_t, kxDblPoint_t position, double aheadMetres,
                std::vector<kxRoutePiece_t>* pieces) {
  // With 10 km ahead, m runs from 0 to 10000 and gives 11 pieces, the last from 10 to 11 km. The
  // distance along is kept in 16 bits, which limits this walker to 65 km ahead.
  for (int32_t m = 0; m <= aheadMetres; m += 1000) {
    kxRoutePiece_t piece;
    piece.from = memsrc::Unit(position.x, position.y + KmLat(m / 1000.0));
    piece.to = memsrc::Unit(position.x, position.y + KmLat(m / 1000.0 + 1));
    piece.along = static_cast<uint16_t>(m);
    pieces->push_back(piece);
  }
  return true;
}

TEST(kxCDbGroupSearch, AlongTheRouteByFilterEntries) {
  PoiDb p;
  kxCDbGroupSearch s(&p.db);
  kxRouteFilter_t filters[2];
  kxRouteSearch_t q;
  q.position = {kLon, kLat};
  q.maximum = 10;
  q.ahead = 10;
  q.width = 0.5f;
  q.filters = filters;
  q.filterCount = 1;
  // Has to come before the walker is installed, since the status checked here is the one for a
  // search without a walker.
  EXPECT_EQ(s.SearchAlongRoute(&q), kxSearchNotReady) << "no corridor walker";
  const kxRouteCorridorWalker old = kxInstallRouteCorridorWalker(NorthRoute);
  // Diner, Old Mill and Pump South lie south, behind the start, and must not show up. The category
  // is a position, so 1 is Fuel; -1 takes in all, and an empty name sets no condition.
  struct Row {
    const char* legend;
    std::vector<std::pair<int16_t, const char*>> entries;
    std::vector<std::string> want;
  } rows[] = {
      {"one category", {{1, ""}}, {"Pump North"}},
      {"everything ahead, in route order", {{-1, ""}}, {"Cafe Rosa", "Pump North", "Dome Grill"}},
      {"a first entry -1 wins over the others",
       {{-1, ""}, {1, ""}},
       {"Cafe Rosa", "Pump North", "Dome Grill"}},
      {"a name inside a category", {{0, "dome"}}, {"Dome Grill"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    q.filterCount = static_cast<int32_t>(r.entries.size());
    for (size_t i = 0; i < r.entries.size(); ++i) {
      filters[i] = kxRouteFilter_t{};
      filters[i].category = r.entries[i].first;
      std::strcpy(filters[i].name, r.entries[i].second);
    }
    ASSERT_EQ(s.SearchAlongRoute(&q), 0u);
    EXPECT_EQ(s.GetResultCount(), static_cast<int32_t>(r.want.size()));
    std::vector<std::string> want = r.want;
    want.push_back("-");
    EXPECT_EQ(Names(s, std::vector<int32_t>(want.size(), 1)), want);
  }
  q.filterCount = 0;
  EXPECT_EQ(s.SearchAlongRoute(&q), kxSearchNotReady);
  // The installed walker would outlast this test, so the old one is put back for the searches that
  // follow.
  kxInstallRouteCorridorWalker(old);
}

TEST(kxCDbMultiGroupSearch, MergesTwoDatabasesByDistance) {
  PoiDb a, b(7);
  // Both lists are emptied before Add, so Cafe Beta becomes row 1 and the first object of its
  // layer. Food then covers row 1 alone, and Fuel, from 2 to 1, is an empty range.
  b.table.rows.clear();
  b.food.objects.clear();
  b.table.categories[0].last = 1;
  b.table.categories[1].first = 2;
  b.table.categories[1].last = 1;
  b.Add("Cafe Beta", b.food, 1, 1, -1);
  memsrc::MemMap map;
  map.databases = {&a.db, &b.db};
  kxCDbMultiGroupSearch* cell = nullptr;
  kxCDbMultiGroupSearch::Create(&cell, &map);
  ASSERT_TRUE(kxCDbMultiGroupSearch::IsReady(&cell));
  EXPECT_EQ(kxCDbMultiGroupSearch::GetPoiCount(&cell, 0, -1), 5);
  // Maximum 4: 2 km already gives 2 (at least half); Diner at 2 km waits.
  ASSERT_EQ(kxCDbMultiGroupSearch::SearchNear(&cell, {kLon, kLat}, 0, -1, 4, 0.0f, 0, nullptr), 0u);
  std::vector<std::pair<std::string, int32_t>> got;
  kxCDbGroupSearch* s = nullptr;
  int32_t row = 0, d = 0;
  while (kxCDbMultiGroupSearch::GetResult(&cell, 1, &s, &row, &d) == 0) {
    kxCGroupSearchResult* r = nullptr;
    // The merged list gives a row number, which has meaning only in the search s that came with
    // it.
    ASSERT_EQ(s->GetResultById(row, &r), 0u);
    got.emplace_back(r->GetName(), d);
  }
  using P = std::pair<std::string, int32_t>;
  EXPECT_EQ(got, (std::vector<P>{{"Cafe Rosa", 0}, {"Cafe Beta", 1}}))
      << "the tie at 1 km keeps the lower database first";
  ASSERT_EQ(kxCDbMultiGroupSearch::SearchNear(&cell, {kLon, kLat}, 0, -1, 4, 0.0f, 0x01, nullptr),
            0u);
  // The two databases hold 4 + 1 = 5 Food points, so it is the maximum of 4 that ends this list.
  EXPECT_EQ(kxCDbMultiGroupSearch::GetResultCount(&cell), 4) << "0x01: up to a full list";
  EXPECT_EQ(kxCDbMultiGroupSearch::GetSearch(&cell, 2), nullptr);
  kxCDbMultiGroupSearch::Destroy(&cell);
}

}  // namespace
