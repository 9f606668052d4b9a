// The place-name seam over the engine's own searches: a map image and the
// place database of its streets, loaded through a map set; the handle's
// interface object brings no factory, so the word search, name index, name
// browser and group searches come from the loaded maps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kx/maps/dbhandle.h"
#include "kx/maps/mapset.h"
#include "kxdb/engineplaces.h"
#include "kxdb/placenames.h"
#include "ovntest/placemap.h"

namespace {

using ovntest::PlaceMap;

// The searches return plain int32_t codes, so the constants are cast once here and can be compared
// with those results directly.
constexpr int32_t kNotReady = static_cast<int32_t>(KX_SEARCH_NOT_READY);
constexpr int32_t kWrongMode = static_cast<int32_t>(KX_SEARCH_WRONG_MODE);

// Loads a fresh map for each test and opens a word search on the image's first database. Only map
// and search are owned; names and database are borrowed from the loaded map and are of no use once
// it is unloaded.
class EnginePlaceNames : public ::testing::Test {
 protected:
  void SetUp() override {
    map = std::make_unique<PlaceMap>();
    ASSERT_TRUE(map->Ready());
    names = kxPlaceNames(map->Handle());
    ASSERT_NE(names, nullptr);
    database = names->FirstDatabase(map->Image());
    ASSERT_NE(database, nullptr);
    search.reset(names->NewWordSearch(database));
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(search->IsReady());
  }
  // The search reads a database of the loaded map, so it is released while that map still exists.
  void TearDown() override {
    search.reset();
    map.reset();
  }
  // The buffer starts zeroed, so a failed call that writes nothing gives an empty string along
  // with the reported failure.
  std::string Raw(int32_t handle) {
    char raw[KX_TEXT_SIZE] = {};
    EXPECT_EQ(search->GetRawName(handle, raw), 0) << handle;
    return raw;
  }

  std::unique_ptr<PlaceMap> map;
  kxIPlaceNameFactory* names = nullptr;
  kxCDbDatabase* database = nullptr;
  std::unique_ptr<kxCDbWordSearch> search;
};

TEST_F(EnginePlaceNames, WordSearchFindsAndListsRoadsOfTheStreetEntry) {
  EXPECT_EQ(search->GetDatabase(), database);
  struct Find {
    const char* text;
    int32_t position;
  } finds[] = {{"ba", 0}, {"BATH", 2}, {"high", 3}, {"MAIN", 4}, {"", 0}, {"zz", -1}};
  // Positions count from 0 in name order: BAD 0, BADEN 1, BATH 2, HIGH STREET 3, MAIN 4. "ba"
  // gives the first name beginning with it, case is ignored, empty text gives the start, and no
  // match gives -1.
  for (const Find& f : finds) EXPECT_EQ(search->Find(f.text, 0), f.position) << f.text;

  // Roads from the position of "ba" that begin with it, stepped with every
  // cursor code.
  ASSERT_EQ(search->Begin(3, search->Find("ba", 0), 0, 0, "ba", -1), 0);
  // The argument caps the count: three roads begin with "ba", so a cap of 10000 gives 3 and a cap
  // of 2 gives 2.
  EXPECT_EQ(search->Count(10000), 3);
  EXPECT_EQ(search->Count(2), 2);
  // Code 3 goes to the first result, 1 to the next, 0 reads the current one again and 4 goes to
  // the last. Running past BATH fails, yet the search stays usable: 4 then returns BATH and 3
  // returns BAD.
  struct Step {
    int32_t cursor;
    const char* raw;  // null: the end
  } steps[] = {{3, "BAD"},   {1, "BADEN"}, {0, "BADEN"}, {1, "BATH"},
               {1, nullptr}, {4, "BATH"},  {3, "BAD"}};
  for (const Step& s : steps) {
    kxWordResult_t r;
    const int32_t rc = search->Next(s.cursor, &r);
    if (s.raw == nullptr) {
      EXPECT_NE(rc, 0) << s.cursor;
      continue;
    }
    ASSERT_EQ(rc, 0) << s.raw;
    // A road result is identified by its raw name handle, so either field can be passed to
    // GetRawName.
    EXPECT_EQ(r.id, r.rawName);
    EXPECT_EQ(Raw(r.rawName), s.raw);
  }
  kxWordResult_t r;
  EXPECT_EQ(search->Next(2, &r), kWrongMode);  // the word search cannot go back

  // Without a text: every road from the position on.
  ASSERT_EQ(search->Begin(3, 3, 0, 0, nullptr, -1), 0);
  // Five roads less the three before position 3 leaves HIGH STREET and MAIN.
  EXPECT_EQ(search->Count(100), 2);
  // The databases hold no state or city lists; a negative position is none.
  EXPECT_EQ(search->Begin(2, 0, 0, 0, "ba", -1), kNotReady);
  EXPECT_EQ(search->Begin(1, 0, 0, 0, "ba", -1), kNotReady);
  // Find answers -1 when nothing matches, so passing its result straight to Begin is refused
  // rather than listing from the start.
  EXPECT_EQ(search->Begin(3, -1, 0, 0, "ba", -1), kNotReady);
  // A refused Begin leaves no results behind: the two roads of the earlier list are no longer
  // counted.
  EXPECT_EQ(search->Count(100), 0);
}

TEST_F(EnginePlaceNames, NameTextsSplitTheRawName) {
  // Handles count from 1 and positions from 0, hence the added one: MAIN at position 4 has handle
  // 5.
  const int32_t main = search->Find("MAIN", 0) + 1;
  char t[4][KX_TEXT_SIZE];
  // The outputs are prefix, base, type and full text, in that order.
  ASSERT_EQ(search->GetNameTexts(main, t[0], t[1], t[2], t[3]), 0);
  EXPECT_STREQ(t[0], "N");
  EXPECT_STREQ(t[1], "MAIN");
  EXPECT_STREQ(t[2], "ST");
  EXPECT_STREQ(t[3], "N MAIN ST");
  // Any text may be left out; a plain name is its own base and full text.
  ASSERT_EQ(search->GetNameTexts(4, nullptr, t[1], nullptr, t[3]), 0);
  EXPECT_STREQ(t[1], "HIGH STREET");
  EXPECT_STREQ(t[3], "HIGH STREET");
  // Handle 99 lies past the five roads; handle 0, tried below, lies before the first.
  EXPECT_EQ(search->GetNameTexts(99, t[0], t[1], t[2], t[3]), kNotReady);
  char raw[KX_TEXT_SIZE];
  EXPECT_EQ(search->GetStreetRawName(1, raw), 0);
  EXPECT_STREQ(raw, "BAD");
  EXPECT_EQ(search->GetRawName(0, raw), kNotReady);
  // No postal or address tables in the loaded databases.
  char low[KX_TEXT_SIZE], high[KX_TEXT_SIZE];
  EXPECT_EQ(search->GetPostalRange(1, low, high), kNotReady);
  double lon = 0, lat = 0;
  EXPECT_EQ(search->LookupAddress(1, "12", &lon, &lat), kNotReady);
}

TEST_F(EnginePlaceNames, ImageNameIndexGivesNamesAndPositionsOfTheLines) {
  std::unique_ptr<kxCDbNameIndex> index(names->NewImageNameIndex(map->Image()));
  ASSERT_NE(index, nullptr);
  ASSERT_TRUE(index->IsReady());
  ASSERT_EQ(index->Begin("B", 0), 0);
  std::vector<std::string> full;
  int32_t road = -1, area = -1;
  // Code 3 starts at the first match and 1 steps on until Next fails. Passing -1 to GetFullName
  // inside the loop names the row just read.
  for (int32_t cursor = 3; index->Next(cursor, &road, &area) == 0; cursor = 1) {
    char name[KX_TEXT_SIZE];
    ASSERT_EQ(index->GetFullName(-1, name), 0);
    full.push_back(name);
    // The row's line: 90 units east of the centre, on its street's latitude.
    double lon = 0, lat = 0;
    ASSERT_EQ(index->GetAreaPosition(area, &lon, &lat), 0) << name;
    const size_t street = full.size() - 1;  // B... are the first rows
    EXPECT_NEAR(lat, map->LatitudeOf(street), 1e-6) << name;
    // The position is the middle of the line: half of 90 units of 1e-5 degree is 0.00045 degrees.
    EXPECT_NEAR(lon, PlaceMap::kLon + 45e-5, 1e-6) << name;
    // Its database's word search names the same row.
    kxCDbWordSearch* own = nullptr;
    int32_t row = -1;
    // own is a borrowed search and is not deleted here. row is a handle that this search accepts
    // in GetRawName.
    ASSERT_EQ(index->MapArea(area, &own, &row), 0);
    ASSERT_NE(own, nullptr);
    char raw[KX_TEXT_SIZE];
    ASSERT_EQ(own->GetRawName(row, raw), 0);
    EXPECT_EQ(raw, full.back());
  }
  EXPECT_EQ(full, (std::vector<std::string>{"BAD", "BADEN", "BATH"}));

  // Matching goes by the base name and ignores case, so "main" finds the road whose full name
  // begins with "N".
  ASSERT_EQ(index->Begin("main", 0), 0);
  ASSERT_EQ(index->Next(3, &road, &area), 0);
  char t[3][KX_TEXT_SIZE], name[KX_TEXT_SIZE];
  ASSERT_EQ(index->GetRoadNames(road, t[0], t[1], t[2]), 0);
  EXPECT_STREQ(t[1], "MAIN");
  ASSERT_EQ(index->GetFullName(road, name), 0);
  EXPECT_STREQ(name, "N MAIN ST");
  EXPECT_NE(index->Next(1, &road, &area), 0);
  EXPECT_EQ(index->GetAreaPosition(99 << 24, nullptr, nullptr), kNotReady);

  // Another image has no databases.
  struct Other : kxCDbMapImage {
    const char* GetPath() const override { return "\\Maps\\Other.imi"; }
  } other;
  // An image outside the loaded maps gives null rather than an index without rows, so callers have
  // to test the pointer.
  EXPECT_EQ(names->NewImageNameIndex(&other), nullptr);
  EXPECT_EQ(names->FirstDatabase(&other), nullptr);
  EXPECT_EQ(names->NewImageNameIndex(nullptr), nullptr);
}

TEST_F(EnginePlaceNames, NameBrowserFiltersByNameParts) {
  kxCDbNameBrowser* browser = search->GetNameBrowser();
  ASSERT_NE(browser, nullptr);
  // With both halves -1 the search is not limited to an area: the last case below lists all five
  // streets under this key.
  const int32_t key[2] = {-1, -1};
  // Non-empty parts must all match, and an empty part does not filter. Flag 256 turns the base
  // from a prefix into whole words: "bad" then drops BADEN, while "high" still finds HIGH STREET.
  // A raw name puts the type after byte 0x09 and the prefix after byte 0x10. A hex escape takes in
  // any hex digits that follow, so a type such as AVE would need its literal split.
  struct Case {
    const char* prefix;
    const char* type;
    const char* base;
    int32_t flags;
    std::vector<std::string> want;
  } cases[] = {
      {"", "", "BAD", 0, {"BAD", "BADEN"}},
      {"", "", "bad", 256, {"BAD"}},  // whole words
      {"", "", "high", 256, {"HIGH STREET"}},
      {"N", "ST", "MA", 0, {std::string("MAIN\x09ST\x10N")}},
      {"S", "", "MA", 0, {}},
      {"", "AVE", "MA", 0, {}},
      {"", "", "", 0, {"BAD", "BADEN", "BATH", "HIGH STREET", std::string("MAIN\x09ST\x10N")}},
  };
  for (const Case& c : cases) {
    // The cases fill slots 0, 2 and 3; zeroing the array keeps slot 1 empty, so it does not
    // filter.
    char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
    std::snprintf(parts[0], KX_TEXT_SIZE, "%s", c.prefix);
    std::snprintf(parts[2], KX_TEXT_SIZE, "%s", c.type);
    std::snprintf(parts[3], KX_TEXT_SIZE, "%s", c.base);
    ASSERT_EQ(browser->BeginInArea(key, parts, c.flags), 0) << c.base;
    EXPECT_EQ(browser->Count(), static_cast<int32_t>(c.want.size())) << c.base;
    std::vector<std::string> got;
    int32_t ids[2];
    char raw[KX_TEXT_SIZE];
    // Every code but 0 reads the next result; the first read gives the first.
    for (int32_t cursor = 3; browser->Next(cursor, ids, raw) == 0; cursor = 2) got.push_back(raw);
    EXPECT_EQ(got, c.want) << c.base;
  }
  ASSERT_EQ(browser->BeginText(key, "bat"), 0);
  int32_t ids[2];
  char raw[KX_TEXT_SIZE];
  ASSERT_EQ(browser->Next(1, ids, raw), 0);
  EXPECT_STREQ(raw, "BATH");
  // Code 0 returns the result just read without moving, so the step after it reaches the end.
  ASSERT_EQ(browser->Next(0, ids, raw), 0);
  EXPECT_STREQ(raw, "BATH");
  EXPECT_NE(browser->Next(1, ids, raw), 0);
  // The ids are copied after a Next that failed, so this also relies on the failed call leaving
  // the last good ids in place.
  const int32_t street[2] = {ids[0], ids[1]};
  ASSERT_EQ(browser->GetStreetName(street, raw), 0);
  EXPECT_STREQ(raw, "BATH");
  double lon, lat;
  int32_t nearest;
  EXPECT_EQ(browser->LookupExact(street, "10", &lon, &lat, &nearest), kNotReady);
}

TEST_F(EnginePlaceNames, DescriptionsAndForeignObjects) {
  kxDatabaseInfo_t info;
  ASSERT_TRUE(names->DescribeImage(map->Image(), &info));
  EXPECT_EQ(info.imagePath, PlaceMap::kImage);
  ASSERT_NE(info.collation, nullptr);
  EXPECT_EQ(info.collation->Compare("bath", "BATH"), 0);  // the table's no-case collation
  // The third letters decide: D comes before T. The result is checked to be exactly -1, not just
  // negative.
  EXPECT_EQ(info.collation->Compare("BAD", "BATH"), -1);
  // Only the first four characters are compared, so the S of BATHS does not count.
  EXPECT_EQ(info.collation->CompareN("BATHS", "bath", 4), 0);
  EXPECT_EQ(info.collation->MapChar('a'), info.collation->MapChar('A'));
  // Zero has to map to itself, or the end of a string would compare as a character.
  EXPECT_EQ(info.collation->MapChar(0), 0);
  ASSERT_TRUE(names->DescribeDatabase(database, &info));
  EXPECT_EQ(info.imagePath, PlaceMap::kImage);
  // Pointers the engine did not hand out are refused, not read.
  int32_t stranger = 0;
  // Only four bytes lie behind this pointer, so it has to be turned down by its address, before
  // anything is read through it.
  kxCDbDatabase* foreign = reinterpret_cast<kxCDbDatabase*>(&stranger);
  EXPECT_FALSE(names->DescribeDatabase(foreign, &info));
  EXPECT_EQ(names->NewWordSearch(foreign), nullptr);
  EXPECT_EQ(names->NewGroupsSearch(foreign), nullptr);
  EXPECT_EQ(names->NewWordSearch(nullptr), nullptr);
}

TEST_F(EnginePlaceNames, GroupSearchByNameAndNearAPosition) {
  std::unique_ptr<kxCDbSearch> groups(names->NewGroupsSearch(database));
  ASSERT_NE(groups, nullptr);
  ASSERT_TRUE(groups->IsReady());
  ASSERT_EQ(groups->GetGroupCount(), 1);
  char name[KX_TEXT_SIZE];
  ASSERT_EQ(groups->GetGroupName(0, name), 0);
  EXPECT_STREQ(name, "Streets");
  EXPECT_EQ(groups->GetGroupName(1, name), kNotReady);
  EXPECT_NE(groups->SelectGroup(1), 0);
  ASSERT_EQ(groups->SelectGroup(0), 0);
  EXPECT_EQ(groups->GetMemberCount(), 5);

  ASSERT_EQ(groups->BeginNear(PlaceMap::kLon, PlaceMap::kLat, 10, 0.0f, 0x10, "ba"), 0);
  std::vector<std::string> got;
  std::vector<int32_t> metres;
  kxSearchResult_t r;
  int32_t db = -1;
  // Results come nearest first, here the reverse of name order. The 0.0f passed to BeginNear sets
  // no distance limit, as BAD at 5 km is still returned.
  for (int32_t cursor = 3; groups->Next(cursor, &r, &db) == 0; cursor = 1) {
    got.push_back(r.m_szName);
    metres.push_back(r.m_nDistance);
    EXPECT_EQ(db, 0);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"BATH", "BADEN", "BAD"}));
  // An assertion rather than an expectation, because the loop below indexes three distances.
  ASSERT_EQ(metres.size(), 3u);
  const int32_t want[] = {500, 3000, 5000};
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(metres[i], want[i], 60) << got[i];

  ASSERT_EQ(groups->BeginByName("hi", 0), 0);
  EXPECT_EQ(groups->GetCount(), 1);
  ASSERT_EQ(groups->Next(3, &r, &db), 0);
  EXPECT_STREQ(r.m_szName, "HIGH STREET");
  // LatitudeOf takes the street's position from 0, so HIGH STREET is 3.
  EXPECT_NEAR(r.m_dLat, map->LatitudeOf(3), 1e-6);
  EXPECT_NE(groups->Next(1, &r, &db), 0);
  kxSearchResult_t byId;
  // The first argument is the database index that Next reported, and the id is looked up within
  // that database.
  ASSERT_EQ(groups->GetResultById(0, r.m_nId, &byId), 0);
  EXPECT_STREQ(byId.m_szName, "HIGH STREET");
}

TEST_F(EnginePlaceNames, UnloadedMapsHaveNoPlaceSearches) {
  // The fixture's search must go before Unload takes away the maps it reads. names and database
  // are stale afterwards and are not used again.
  search.reset();
  map->Set()->Unload();
  EXPECT_EQ(kxPlaceNames(map->Handle()), nullptr);
  EXPECT_EQ(kxGetPlaceSearchFactory(nullptr), nullptr);
}

}  // namespace
