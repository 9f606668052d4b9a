// The station database's key, area, rectangle and paged queries over a
// small written file with area tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tides/stationdb.h"
#include "tidetest/stationwriter.h"

using tidetest::AreaSpec;
using tidetest::Bytes;
using tidetest::StationSpec;

namespace {

// Name order: Brandywine 1, Brandywine current 3, Cape May 4, Fiji east 6,
// Lewes 2, Nowhere 5, Samoa west 7, Ship John 8.
std::vector<StationSpec> AreaStations() {
  // Fields not set here keep the StationSpec defaults. A station's number is its place in the list
  // below, and reference 1 makes Lewes and Ship John subordinates of Brandywine.
  auto station = [](const char* name, double lat, double lon, int32_t kind, int32_t reference) {
    StationSpec s;
    s.name = name;
    s.latitude = lat;
    s.longitude = lon;
    s.kindCode = kind;
    s.reference = reference;
    return s;
  };
  return {station("Brandywine", 38.9867, -75.1133, 17, 0),
          station("Lewes", 38.7817, -75.12, 17, 1),
          station("Brandywine current", 38.95, -75.2, 25, 0),
          station("Cape May", 38.968, -74.96, 17, 0),
          station("Nowhere", 10, 10, 17, 0),
          station("Fiji east", -17, 179.5, 17, 0),
          station("Samoa west", -14, -179.5, 17, 0),
          station("Ship John", 39.3, -75.37, 17, 1)};
}

// Parent areas: 1 top level, 2 below 1 (key 1). Areas: 1 and 2 below
// parent area 2 (key 2), 3 top level. The stations carry no constants, so
// their only pairs are these keys.
tidetest::NavBluOptions AreaOptions() {
  tidetest::NavBluOptions o;
  // The last number of an AreaSpec is its parent area, 0 for top level. The two in the middle
  // index the text and code tables from 0: area 2 has 3 there, which leads to "Cape May coast" and
  // to code 104.
  o.parentAreas = {AreaSpec{0, 0, 0, 0}, AreaSpec{1, 1, 1, 1}};
  o.areas = {AreaSpec{2, 2, 2, 2}, AreaSpec{2, 3, 3, 2}, AreaSpec{0, 4, 4, 0}};
  o.textTables = {
      {5,
       "English",
       {"Atlantic", "Delaware Bay region", "Delaware Bay", "Cape May coast", "Lonely isle"}},
      {6, "Francais", {"Atlantique", "Region", "Baie", "Cote", "Ile"}}};
  o.codeTables = {{3, 4, {{101, {1, 2}}, {102, {3, 4}}, {103, {5, 6}}, {104, {7, 8}}, {105, {}}}}};
  // One list for each station in number order: Brandywine has keys 1 and 2, Lewes 1 and 900, the
  // current 2, Cape May 2 and 3. Stations 5 to 8 have none.
  o.keys = {{1, 2}, {1, 900}, {2}, {2, 3}};
  // Also in station order. The largest, 10, belongs to the current station and the largest tide
  // level, 8, to Cape May, so the kind filter changes the maximum.
  o.levels = {6, 2, 10, 8};
  return o;
}

// Opens the written file from memory for each test. The tests use numbers and count as their
// common output, so a result has to be compared before the next query overwrites it.
class StationQueryTest : public ::testing::Test {
 protected:
  StationQueryTest() : opened(tidetest::BuildNavBlu(AreaStations(), {}, AreaOptions())) {}
  // The result of opening is checked here because gtest's ASSERT macros cannot be used in a
  // constructor.
  void SetUp() override {
    ASSERT_EQ(opened.opened, kTideOk);
    ASSERT_EQ(db().SetStationFilter(kKindAny, kAllStations), kTideOk);
  }
  TideStationDb& db() { return opened.db; }
  // Copies only the first count entries; those behind them may be left over from an earlier query.
  // The count must not exceed the 16 entries of the array.
  std::vector<int32_t> Numbers(int32_t count) const {
    return std::vector<int32_t>(numbers, numbers + count);
  }

  tidetest::OpenedStationFile opened;
  // Twice the number of stations, so a result is full only where a test passes a smaller capacity.
  int32_t numbers[16] = {};
  int32_t count = 0;
};

// Does not look at the projection's status, so callers have to stay within 80 degrees of latitude
// and 180 of longitude.
ProjectedPosition At(double lat, double lon) {
  ProjectedPosition p;
  ProjectPosition({lat, lon}, &p);
  return p;
}

// Turns references into pairs that gtest can compare and print. Table 0 means the parent areas,
// table 1 the areas, and indexes count from 1.
std::vector<std::pair<int32_t, int32_t>> Refs(const AreaRef* r, int32_t count) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t i = 0; i < count; ++i) out.push_back({r[i].table, r[i].index});
  return out;
}

TEST_F(StationQueryTest, StationsByPairKeyOrArea) {
  // With kKeyPair the number is compared with the stations' own keys. With mode 0 it names a
  // parent area, and the stations of the areas below it are joined: {1, 2} for area 1 and {1, 3,
  // 4} for area 2 become {1, 3, 4, 2}, in name order and with Brandywine listed once.
  const struct {
    int32_t kind, mode;
    uint16_t key;
    std::vector<int32_t> expected;
  } cases[] = {
      {kKindAny, TideStationDb::kKeyPair, 1, {1, 2}},
      {kKindAny, TideStationDb::kKeyPair, 2, {1, 3, 4}},
      {kKindAny, TideStationDb::kKeyPair, 900, {2}},
      {kKindAny, TideStationDb::kKeyPair, 77, {}},
      // Area 2 holds areas 1 and 2; area 0 the top-level area 3.
      {kKindAny, 0, 2, {1, 3, 4, 2}},
      {kKindTide, 0, 2, {1, 4, 2}},
      {kKindAny, 0, 0, {4}},
      {kKindCurrent, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.mode << " " << c.key);
    db().SetStationFilter(c.kind, kAllStations);
    // An empty result has a different status in each call: kTideNameNotFound from the browse,
    // kTideNothingFound from the yes-or-no query.
    uint32_t browsed = db().BrowseStationsByKey(0, c.mode, c.key, &count, numbers, 16);
    EXPECT_EQ(Numbers(count), c.expected);
    EXPECT_EQ(browsed, c.expected.empty() ? kTideNameNotFound : kTideOk);
    EXPECT_EQ(db().AnyStationByKey(c.mode, c.key),
              c.expected.empty() ? kTideNothingFound : kTideOk);
  }
}

TEST_F(StationQueryTest, BrowsingByKeyPagesBothWays) {
  // The database remembers the page between calls, so the order of the steps matters. With {1, 3,
  // 4, 2} and room for two, direction 0 gives the first page, 2 the next, 1 the last and 3 the one
  // before. Stepping past either end gives an empty page.
  const struct {
    int32_t direction;
    uint32_t status;
    std::vector<int32_t> expected;
  } steps[] = {
      {0, kTideOk, {1, 3}}, {2, kTideOk, {4, 2}}, {2, kTideNameNotFound, {}},
      {1, kTideOk, {4, 2}}, {3, kTideOk, {1, 3}}, {3, kTideNameNotFound, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.direction);
    EXPECT_EQ(db().BrowseStationsByKey(s.direction, 0, 2, &count, numbers, 2), s.status);
    EXPECT_EQ(Numbers(count), s.expected);
  }
}

TEST_F(StationQueryTest, NearestByKeyAppliesOnlyTheKindFilter) {
  // Subordinates only: the plain search keeps the subordinates, the key
  // search ignores the reference filter.
  db().SetStationFilter(kKindTide, kSubordinatesOnly);
  ProjectedPosition capeMay = At(38.968, -74.96);
  ASSERT_EQ(db().FindNearestStations(capeMay, &count, numbers, 4), kTideOk);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{2, 8}));
  ASSERT_EQ(db().FindNearestStationsByKey(0, 2, capeMay, &count, numbers, 4), kTideOk);
  // Area 2 holds stations 1 to 4. The current station 3 fails the kind filter, while Cape May and
  // Brandywine stay although they are references. Cape May is first because the search starts at
  // its own position.
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{4, 1, 2}));
  ASSERT_EQ(db().FindNearestStationsByKey(0, 2, capeMay, &count, numbers, 2), kTideOk);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{4, 1}));
  // No station carries key 77, and the count of the search before is set back to 0.
  EXPECT_EQ(db().FindNearestStationsByKey(1, 77, capeMay, &count, numbers, 4), kTideNothingFound);
  EXPECT_EQ(count, 0);
}

TEST_F(StationQueryTest, SubordinatesResumeWhereTheResultFilled) {
  // Keeps the place between calls: true starts from the beginning, false goes on after the last
  // entry returned. Brandywine's subordinates are 2 and 8, so with room for one the first call
  // gives 2 and the second 8.
  int32_t range = 0;
  ASSERT_EQ(db().ListSubordinates(1, &range, true, &count, numbers, 1), kTideResultFull);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{2}));
  ASSERT_EQ(db().ListSubordinates(1, &range, false, &count, numbers, 1), kTideOk);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{8}));
  ASSERT_EQ(db().ListSubordinates(1, &range, true, &count, numbers, 4), kTideOk);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{2, 8}));
  EXPECT_EQ(db().ListSubordinates(4, &range, true, &count, numbers, 4), kTideNothingFound);
  // Both subordinates are tide stations, so the kind filter leaves none.
  db().SetStationFilter(kKindCurrent, kAllStations);
  EXPECT_EQ(db().ListSubordinates(1, &range, true, &count, numbers, 4), kTideNothingFound);
}

TEST_F(StationQueryTest, StationsInRectangles) {
  // Takes the south-west corner and then the north-east one. Across the date line the first
  // easting is larger than the second, and that is how a rectangle expresses the crossing.
  auto rect = [](double lat1, double lon1, double lat2, double lon2) {
    ProjectedPosition a = At(lat1, lon1), b = At(lat2, lon2);
    return StationRect{a.x, a.y, b.x, b.y};
  };
  // The current station at 75.2 west lies just outside the bay rectangle. At the date line Samoa
  // west comes first, since the results run by easting and its easting is negative. The last two
  // cases tell apart a rectangle with no station between its eastings from one where only the
  // northings rule them out.
  const struct {
    const char* what;
    StationRect rect;
    uint32_t status;
    std::vector<int32_t> expected;
  } cases[] = {
      // In easting order: Lewes, Brandywine, Cape May.
      {"bay mouth", rect(38.7, -75.15, 39.0, -74.9), kTideOk, {2, 1, 4}},
      // Crossing the wrap-around: from 179 east to 179 west.
      {"date line", rect(-20, 179, -10, -179), kTideOk, {7, 6}},
      {"no easting", rect(38, 10.5, 39, 20), kTideNoEastingInRange, {}},
      {"no northing", rect(50, -75.15, 60, -74.9), kTideNoneInRect, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t cursor = 0;
    EXPECT_EQ(db().FindStationsInRect(c.rect, true, &cursor, &count, numbers, 16), c.status);
    EXPECT_EQ(Numbers(count), c.expected);
  }
  // A full result resumes at the cursor.
  int32_t cursor = 0;
  StationRect bay = rect(38.7, -75.15, 39.0, -74.9);
  // Two of three stations fit. The next call passes false with the same cursor and gets the third.
  ASSERT_EQ(db().FindStationsInRect(bay, true, &cursor, &count, numbers, 2), kTideResultFull);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{2, 1}));
  ASSERT_EQ(db().FindStationsInRect(bay, false, &cursor, &count, numbers, 2), kTideOk);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{4}));
  // Filters apply: only references among the bay's tide stations.
  db().SetStationFilter(kKindTide, kReferencesOnly);
  // Passing true starts again although the cursor was used before. Lewes drops out as a
  // subordinate.
  ASSERT_EQ(db().FindStationsInRect(bay, true, &cursor, &count, numbers, 16), kTideOk);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{1, 4}));
}

TEST_F(StationQueryTest, PagedNameSearchStaysInsideTheMatches) {
  // One window serves all the steps, because it carries the place from page to page. Clearing it
  // between them would break the sequence.
  BrowseWindow window;
  const struct {
    int32_t direction;
    uint32_t status;
    std::vector<int32_t> expected;
  } steps[] = {
      {0, kTideOk, {1}}, {2, kTideOk, {3}}, {2, kTideNameNotFound, {}},
      {1, kTideOk, {3}}, {3, kTideOk, {1}}, {3, kTideNameNotFound, {}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.direction);
    EXPECT_EQ(db().FindStationsByNamePaged("BRANDY", 0, &window, s.direction, &count, numbers, 1),
              s.status);
    EXPECT_EQ(Numbers(count), s.expected);
    // The window spans all matches and not the current page: places 0 and 1 in name order are
    // Brandywine and Brandywine current, both included.
    EXPECT_EQ(window.first, 0);
    EXPECT_EQ(window.last, 1);
  }
  // A backward page keeps name order.
  ASSERT_EQ(db().FindStationsByNamePaged("s", 0, &window, 1, &count, numbers, 4), kTideOk);
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{7, 8}));
  db().SetStationFilter(kKindCurrent, kAllStations);
  ASSERT_EQ(db().FindStationsByNamePaged("brandy", 0, &window, 0, &count, numbers, 4), kTideOk);
  // Brandywine matches the prefix too but fails the kind filter.
  EXPECT_EQ(Numbers(count), (std::vector<int32_t>{3}));
  EXPECT_EQ(db().FindStationsByNamePaged("zz", 0, &window, 0, &count, numbers, 4),
            kTideNameNotFound);
  EXPECT_EQ(
      db().FindStationsByNamePaged(std::string(81, 'a').c_str(), 0, &window, 0, &count, numbers, 4),
      kTideNameNotFound);
}

TEST_F(StationQueryTest, AreaTextsAndCodesComeFromTheSelectedTables) {
  char text[32];
  // Nothing selected yet.
  EXPECT_EQ(db().GetAreaText(1, 1, text, sizeof text), kTideAreaRange);
  // Tables are selected by id and not by position, so 9 matches neither a text table nor a code
  // table.
  EXPECT_EQ(db().SelectTextTable(9), kTideNoTextTable);
  EXPECT_EQ(db().SelectCodeTable(9), kTideNoCodeTable);

  AreaTableInfo tables[4];
  ASSERT_EQ(db().ListTextTables(&count, tables, 4), kTideOk);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(tables[0].id, 5);
  EXPECT_STREQ(tables[0].name, "English");
  EXPECT_EQ(tables[1].id, 6);
  EXPECT_STREQ(tables[1].name, "Francais");
  EXPECT_EQ(db().ListTextTables(&count, tables, 1), kTideResultFull);
  ASSERT_EQ(db().ListCodeTables(&count, tables, 4), kTideOk);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(tables[0].id, 3);

  ASSERT_EQ(db().SelectTextTable(5), kTideOk);
  // Indexes start at 1, with two parent areas in table 0 and three areas in table 1; 0 and one
  // past the end are refused. Area 3 has text index 4 and so reads "Lonely isle".
  const struct {
    int32_t table, index;
    uint32_t status;
    const char* text;
  } cases[] = {
      {0, 1, kTideOk, "Atlantic"},     {0, 2, kTideOk, "Delaware Bay region"},
      {1, 1, kTideOk, "Delaware Bay"}, {1, 3, kTideOk, "Lonely isle"},
      {1, 0, kTideAreaRange, ""},      {1, 4, kTideAreaRange, ""},
      {0, 3, kTideAreaRange, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << "/" << c.index);
    EXPECT_EQ(db().GetAreaText(c.table, c.index, text, sizeof text), c.status);
    // After a refusal the content of the buffer is not checked.
    if (c.status == kTideOk) {
      EXPECT_STREQ(text, c.text);
    }
  }
  ASSERT_EQ(db().SelectTextTable(6), kTideOk);
  ASSERT_EQ(db().GetAreaText(1, 2, text, sizeof text), kTideOk);
  EXPECT_STREQ(text, "Cote");
  // A short buffer still ends in NUL.
  ASSERT_EQ(db().GetAreaText(1, 2, text, 3), kTideOk);
  EXPECT_STREQ(text, "Co");

  uint16_t code = 0;
  // A text table is selected by now, yet codes are still refused: the two selections are
  // independent.
  EXPECT_EQ(db().GetAreaCode(1, 2, &code), kTideAreaRange);
  ASSERT_EQ(db().SelectCodeTable(3), kTideOk);
  // Filled with 9 to show that the whole buffer is written. Code 104 has only the bytes 7 and 8,
  // and the rest becomes 0.
  uint8_t data[4] = {9, 9, 9, 9};
  ASSERT_EQ(db().GetAreaCode(1, 2, &code, data, sizeof data), kTideOk);
  EXPECT_EQ(code, 104);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{7, 8, 0, 0}));
  // Area 3's code index 4 is the last entry.
  ASSERT_EQ(db().GetAreaCode(1, 3, &code), kTideOk);
  EXPECT_EQ(code, 105);
  int32_t entry = -1;
  // Returns the entry's place in the code table counted from 0, so 104 is entry 3, the same index
  // that area 2 carries.
  ASSERT_EQ(db().FindCode(104, &entry), kTideOk);
  EXPECT_EQ(entry, 3);
  EXPECT_EQ(db().FindCode(999, &entry), kTideCodeNotFound);
  // A reset forgets the selection.
  db().Reset();
  // The same code was found before the reset, so only the lost selection can explain this status.
  EXPECT_EQ(db().FindCode(104, &entry), kTideCodeNotFound);
}

TEST_F(StationQueryTest, TopAndChildAreas) {
  AreaRef refs[8];
  ASSERT_EQ(db().ListTopAreas(&count, refs, 8), kTideOk);
  using Pairs = std::vector<std::pair<int32_t, int32_t>>;
  // The areas with parent 0 from both tables, parent areas first.
  EXPECT_EQ(Refs(refs, count), (Pairs{{0, 1}, {1, 3}}));
  EXPECT_EQ(db().ListTopAreas(&count, refs, 1), kTideAreasFull);
  ASSERT_EQ(db().ListChildAreas(0, 2, &count, refs, 8), kTideOk);
  EXPECT_EQ(Refs(refs, count), (Pairs{{1, 1}, {1, 2}}));
  ASSERT_EQ(db().ListChildAreas(0, 1, &count, refs, 8), kTideOk);
  // Children can come from either table: parent area 1 has parent area 2 below it, while parent
  // area 2 has areas 1 and 2.
  EXPECT_EQ(Refs(refs, count), (Pairs{{0, 2}}));
  // Only an entry of table 0 can be a parent, so table 1 is refused before the index matters.
  EXPECT_EQ(db().ListChildAreas(1, 2, &count, refs, 8), kTideBadAreaFlag);
  EXPECT_EQ(db().ListChildAreas(0, 50, &count, refs, 8), kTideNoChildAreas);
  EXPECT_EQ(db().ListChildAreas(0, 2, &count, refs, 1), kTideAreasFull);

  tidetest::OpenedStationFile bare(tidetest::BuildNavBlu(AreaStations(), {}));
  ASSERT_EQ(bare.opened, kTideOk);
  EXPECT_EQ(bare.db.ListTopAreas(&count, refs, 8), kTideNoTopAreas);
}

TEST_F(StationQueryTest, StationAreaTreeJoinsSharedAncestors) {
  using Pairs = std::vector<std::pair<int32_t, int32_t>>;
  AreaNode nodes[8];
  // The tree's nodes live in the caller's array. The 8 is its capacity, and the last field is the
  // number in use, which GetStationAreas fills in.
  AreaTree tree{nodes, 8, 0};
  AreaRef refs[8];
  // Brandywine lies in areas 1 and 2, both below parent areas 2 and 1.
  ASSERT_EQ(db().GetStationAreas(1, &tree), kTideOk);
  // One more than the four areas listed below. Two separate chains of three would need six area
  // nodes, but both share parent areas 2 and 1. FindAreaNode answers 0 for an area that is not in
  // the tree, so no area has node 0.
  EXPECT_EQ(tree.count, 5);
  ASSERT_EQ(ListAreaTree(tree, &count, refs, 8), kTideOk);
  EXPECT_EQ(Refs(refs, count), (Pairs{{0, 1}, {0, 2}, {1, 1}, {1, 2}}));
  ASSERT_EQ(ListAreaChildren(tree, 0, 2, &count, refs, 8), kTideOk);
  EXPECT_EQ(Refs(refs, count), (Pairs{{1, 1}, {1, 2}}));
  EXPECT_EQ(ListAreaChildren(tree, 1, 3, &count, refs, 8), kTideNothingFound);
  EXPECT_NE(FindAreaNode(tree, 1, 2), 0);
  EXPECT_EQ(FindAreaNode(tree, 1, 3), 0);
  EXPECT_EQ(ListAreaTree(tree, &count, refs, 2), kTideAreasFull);

  // Cape May: area 2 under the parents, area 3 top level beside them.
  ASSERT_EQ(db().GetStationAreas(4, &tree), kTideOk);
  // Parent 0 in table 0 asks for the top level. Area 1 from Brandywine's tree does not show up in
  // the later results for areas it does not belong to, as each GetStationAreas call builds the
  // tree anew.
  ASSERT_EQ(ListAreaChildren(tree, 0, 0, &count, refs, 8), kTideOk);
  EXPECT_EQ(Refs(refs, count), (Pairs{{0, 1}, {1, 3}}));
  // Lewes: key 900 is no area.
  ASSERT_EQ(db().GetStationAreas(2, &tree), kTideOk);
  ASSERT_EQ(ListAreaTree(tree, &count, refs, 8), kTideOk);
  EXPECT_EQ(Refs(refs, count), (Pairs{{0, 1}, {0, 2}, {1, 1}}));

  EXPECT_EQ(db().GetStationAreas(5, &tree), kTideNoPairs);
  // Chains that do not fit are left out.
  for (int32_t capacity : {3, 4}) {
    SCOPED_TRACE(capacity);
    AreaTree small{nodes, capacity, 0};
    EXPECT_EQ(db().GetStationAreas(1, &small), kTideAreasFull);
    // The chain of area 1 needs three nodes besides the first. Capacity 3 cannot take it, so no
    // part of it is stored and the count stays 1. Capacity 4 takes it whole and then has no node
    // left for area 2.
    EXPECT_EQ(small.count, capacity == 3 ? 1 : 4);
  }
}

// A file whose parent areas name each other: the chain ends where it
// repeats instead of walking for ever.
TEST(StationAreaTree, ParentLoopEnds) {
  tidetest::NavBluOptions o;
  // Parent areas 1 and 2 each name the other as parent. From area 1 the walk meets parent 1, then
  // parent 2, and stops when parent 1 comes up again: three areas and the extra first node make 4.
  o.parentAreas = {AreaSpec{0, 0, 0, 2}, AreaSpec{0, 0, 0, 1}};
  o.areas = {AreaSpec{0, 0, 0, 1}};
  o.keys = {{1}};
  StationSpec s;
  s.name = "Loop";
  tidetest::OpenedStationFile f(tidetest::BuildNavBlu({s}, {}, o));
  ASSERT_EQ(f.opened, kTideOk);
  AreaNode nodes[8];
  AreaTree tree{nodes, 8, 0};
  ASSERT_EQ(f.db.GetStationAreas(1, &tree), kTideOk);
  EXPECT_EQ(tree.count, 4);
}

TEST_F(StationQueryTest, LargestLevelOfTheKind) {
  // The results fit 2^(level - 4): level 10 gives 64 and level 8 gives 16. The 10 belongs to the
  // current station, so the tide filter lowers the maximum.
  const struct {
    int32_t kind;
    float expected;
  } cases[] = {{kKindAny, 64.0f}, {kKindTide, 16.0f}, {kKindCurrent, 64.0f}};
  for (const auto& c : cases) {
    db().SetStationFilter(c.kind, kAllStations);
    float value = -1;
    ASSERT_EQ(db().MaxStationLevel(&value), kTideOk);
    EXPECT_EQ(value, c.expected) << c.kind;
  }
  StationSpec low;
  low.name = "Low";
  StationSpec flat;
  flat.name = "Flat";
  tidetest::NavBluOptions o;
  // Level 2 gives 2^-2 = 0.25, so a maximum below 1 is not rounded away, and the station with
  // level 0 does not raise it.
  o.levels = {2, 0};
  tidetest::OpenedStationFile f(tidetest::BuildNavBlu({low, flat}, {}, o));
  ASSERT_EQ(f.opened, kTideOk);
  f.db.SetStationFilter(kKindAny, kAllStations);
  float value = -1;
  ASSERT_EQ(f.db.MaxStationLevel(&value), kTideOk);
  EXPECT_EQ(value, 0.25f);
}

}  // namespace
