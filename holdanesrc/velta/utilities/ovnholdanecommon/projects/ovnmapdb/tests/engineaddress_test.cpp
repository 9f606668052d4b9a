// State, city, postcode and address searches over the loaded maps: a map
// image whose street table links each street to a zip/city row (city,
// state, postcode) and carries its house numbers, loaded through a map set.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kxdb/engineplaces.h"
#include "kxdb/placenames.h"
#include "ovntest/placemap.h"

namespace {

using ovntest::PlaceMap;

constexpr int32_t kNotReady = static_cast<int32_t>(KX_SEARCH_NOT_READY);

// Rows: 1 BAD (Bangor ME), 2-3 HIGH STREET (Portland ME, two postcodes,
// numbers 2-20 and 22-40), 4 HIGH STREET (Portland OR, 1-99), 5 N MAIN ST
// (New York NY, 100-200).
std::vector<PlaceMap::Street> Streets() {
  return {{"BAD", 5.0, 5, 1, 9},
          {"HIGH STREET", -1.0, 1, 2, 20},
          {"HIGH STREET", -2.0, 2, 22, 40},
          {"HIGH STREET", 1.0, 3, 1, 99},
          {std::string("MAIN\x09ST\x10N"), 2.0, 4, 100, 200}};
}

std::vector<PlaceMap::ZipRow> Zips() {
  return {{4101, "PORTLAND", "", "ME"},
          {4102, "PORTLAND", "", "ME"},
          {97201, "PORTLAND", "", "OR"},
          {10001, "NEW YORK", "MANHATTAN", "NY"},
          {4401, "BANGOR", "", "ME"}};
}

class EngineAddresses : public ::testing::Test {
 protected:
  void SetUp() override {
    map = std::make_unique<PlaceMap>(Streets(), false, std::string(),
                                     std::vector<kxtest::ImageMember>{}, Zips());
    ASSERT_TRUE(map->Ready());
    names = kxPlaceNames(map->Handle());
    ASSERT_NE(names, nullptr);
    database = names->FirstDatabase(map->Image());
    ASSERT_NE(database, nullptr);
    search.reset(names->NewWordSearch(database));
    ASSERT_NE(search, nullptr);
  }
  void TearDown() override {
    search.reset();
    map.reset();
  }
  // Raw names of the results of the search begun last, from the first.
  std::vector<std::string> Results(std::vector<int32_t>* areas = nullptr) {
    std::vector<std::string> out;
    kxWordResult_t r;
    for (int32_t cursor = 3; search->Next(cursor, &r) == 0; cursor = 1) {
      char raw[KX_TEXT_SIZE] = {};
      EXPECT_EQ(search->GetRawName(r.rawName, raw), 0);
      out.push_back(raw);
      if (areas != nullptr) areas->push_back(r.area);
    }
    return out;
  }

  std::unique_ptr<PlaceMap> map;
  kxIPlaceNameFactory* names = nullptr;
  kxCDbDatabase* database = nullptr;
  std::unique_ptr<kxCDbWordSearch> search;
};

// City and state areas as the searches hand them out.
int32_t CityArea(int32_t i) { return 0x20000000 | i; }
int32_t StateArea(int32_t i) { return 0x30000000 | i; }
// Cities in name order: 0 BANGOR ME, 1 NEW YORK NY, 2 PORTLAND ME, 3 PORTLAND
// OR; states ME, NY, OR.
constexpr int32_t kPortlandMe = 2, kPortlandOr = 3, kMaine = 0;

TEST_F(EngineAddresses, CitiesAndStatesComeFromTheZipRows) {
  struct Case {
    const char* find;  // null: no Find before the search
    int32_t flags, type, position, mode, key;
    std::vector<std::string> raw;
  } cases[] = {
      {"PORT", 0, 2, 0, 0, -1, {"PORTLAND\tME", "PORTLAND\tOR"}},
      {"new york", 8, 2, 0, 0, -1, {"NEW YORK\tNY"}},
      {"", 0, 1, 0, 0, -1, {"ME", "NY", "OR"}},
      {"M", 0, 1, 0, 0, -1, {"ME"}},
      // The cities and the states of a road (HIGH STREET, rows 2 to 4).
      {"", 0, 2, 0, 2, 3, {"PORTLAND\tME", "PORTLAND\tOR"}},
      {"", 0, 1, 0, 2, 4, {"ME", "OR"}},
      {"", 0, 1, 0, 2, 1, {"ME"}},
      // A state area lists its cities; a city area itself.
      {nullptr, 0, 2, StateArea(kMaine), 0, -1, {"BANGOR\tME", "PORTLAND\tME"}},
      {nullptr, 0, 2, CityArea(kPortlandOr), 0, -1, {"PORTLAND\tOR"}},
      // The streets of a city or a state (one row per name and city).
      {nullptr, 0, 3, CityArea(kPortlandMe), 0, -1, {"HIGH STREET"}},
      {nullptr, 0, 3, StateArea(kMaine), 0, -1, {"BAD", "HIGH STREET"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.find ? c.find : "-") << " type " << c.type << " at "
                                    << std::hex << c.position);
    if (c.find != nullptr) {
      ASSERT_GE(search->Find(c.find, c.flags), 0);
    }
    ASSERT_EQ(search->Begin(c.type, c.position, 0, c.mode, nullptr, c.key), 0);
    EXPECT_EQ(search->Count(100), static_cast<int32_t>(c.raw.size()));
    EXPECT_EQ(Results(), c.raw);
  }
  // A whole-word text must end where the name's word does; a name no list
  // holds is not found.
  EXPECT_EQ(search->Find("NEW YO", 8), -1);
  EXPECT_EQ(search->Find("DENVER", 0), -1);
  // The streets of Portland ME from its area, by text.
  ASSERT_EQ(search->Begin(3, CityArea(kPortlandMe), 0, 0, "HI", -1), 0);
  std::vector<int32_t> areas;
  EXPECT_EQ(Results(&areas), std::vector<std::string>{"HIGH STREET"});
  EXPECT_EQ(areas, std::vector<int32_t>{2});
  ASSERT_EQ(search->Begin(3, CityArea(kPortlandMe), 0, 0, "BA", -1), 0);
  EXPECT_EQ(search->Count(100), 0);
  // A city's name texts: its state is the type part.
  char t[4][KX_TEXT_SIZE];
  ASSERT_EQ(search->GetNameTexts(CityArea(kPortlandMe), t[0], t[1], t[2], t[3]), 0);
  EXPECT_STREQ(t[0], "");
  EXPECT_STREQ(t[1], "PORTLAND");
  EXPECT_STREQ(t[2], "ME");
  EXPECT_STREQ(t[3], "PORTLAND ME");
  EXPECT_EQ(search->GetNameTexts(CityArea(9), t[0], t[1], t[2], t[3]), kNotReady);
}

TEST_F(EngineAddresses, PostalRangesOfCitiesAndStreets) {
  kxCDbNameBrowser* browser = search->GetNameBrowser();
  ASSERT_NE(browser, nullptr);
  struct Case {
    int32_t area;
    const char *low, *high;  // null: refused
  } cases[] = {
      {CityArea(kPortlandMe), "4101", "4102"},
      {CityArea(kPortlandOr), "97201", "97201"},
      {2, "4101", "4102"},  // the street's rows in Portland ME
      {3, "4101", "4102"},
      {4, "97201", "97201"},
      {5, "10001", "10001"},
      {CityArea(7), nullptr, nullptr},
      {StateArea(kMaine), nullptr, nullptr},
      {99, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.area);
    char low[KX_TEXT_SIZE] = {}, high[KX_TEXT_SIZE] = {};
    const int32_t key[2] = {c.area, -1};
    if (c.low == nullptr) {
      EXPECT_EQ(search->GetPostalRange(c.area, low, high), kNotReady);
      EXPECT_EQ(browser->GetPostalRange(key, low, high), kNotReady);
      continue;
    }
    ASSERT_EQ(search->GetPostalRange(c.area, low, high), 0);
    EXPECT_STREQ(low, c.low);
    EXPECT_STREQ(high, c.high);
    ASSERT_EQ(browser->GetPostalRange(key, low, high), 0);
    EXPECT_STREQ(low, c.low);
    EXPECT_STREQ(high, c.high);
  }
}

// House numbers lie on their row's line (0.0009 degrees west to east) at
// their place within the row's range; a number no range holds goes to the
// nearest end of the nearest range.
TEST_F(EngineAddresses, AddressesLieOnTheStreetLines) {
  struct Case {
    int32_t area;
    const char* number;
    int32_t found;  // LookupAddress: 0 held by a range, 2 nearest
    size_t street;  // the line it lies on
    double fraction;
    int32_t side;
  } cases[] = {
      {2, "10", 0, 1, 8.0 / 18, 0}, {3, "10", 0, 1, 8.0 / 18, 0},  // any row of the group
      {2, "30", 0, 2, 8.0 / 18, 0},                                // the group's second row
      {2, "150", 2, 2, 1.0, -1},    {5, "150", 0, 4, 0.5, 0},     {1, "3", 0, 0, 2.0 / 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area << " " << c.number);
    double lon = 0, lat = 0;
    EXPECT_EQ(search->LookupAddress(c.area, c.number, &lon, &lat), c.found);
    EXPECT_NEAR(lat, map->LatitudeOf(c.street), 1e-6);
    EXPECT_NEAR(lon, PlaceMap::kLon + 0.0009 * c.fraction, 2e-6);
    EXPECT_EQ(search->SideOf(c.area, c.number), c.side);
  }
  double lon = 0, lat = 0;
  EXPECT_EQ(search->LookupAddress(CityArea(kPortlandMe), "10", &lon, &lat), kNotReady);
  EXPECT_EQ(search->LookupAddress(99, "10", &lon, &lat), kNotReady);

  // The range record's texts beside the numbers: the zip/city row's city,
  // postcode, region and third text.
  kxAddressRangeTexts_t range;
  ASSERT_EQ(search->GetAddressRange(5, &range), 0);
  EXPECT_STREQ(range.texts[0][0], "NEW YORK");
  EXPECT_STREQ(range.texts[0][1], "10001");
  EXPECT_STREQ(range.texts[0][2], "NY");
  EXPECT_STREQ(range.texts[0][3], "MANHATTAN");
  EXPECT_EQ(search->GetAddressRange(CityArea(1), &range), kNotReady);
  char raw[KX_TEXT_SIZE] = {};
  ASSERT_EQ(search->GetStreetRawName(5, raw), 0);
  EXPECT_STREQ(raw, "MAIN\x09ST\x10N");
  EXPECT_EQ(search->GetStreetRawName(CityArea(1), raw), kNotReady);
}

TEST_F(EngineAddresses, TheBrowserListsTheCitiesOfARoadAndItsAddresses) {
  kxCDbNameBrowser* browser = search->GetNameBrowser();
  ASSERT_NE(browser, nullptr);
  struct Case {
    int32_t road;
    const char* parts[KX_NAME_PARTS];  // prefix, suffix, type (state), base
    int32_t flags;
    std::vector<std::pair<int32_t, int32_t>> ids;
  } cases[] = {
      {3, {"", "", "", ""}, 0, {{2, CityArea(kPortlandMe)}, {4, CityArea(kPortlandOr)}}},
      {2, {"", "", "O", "PORT"}, 0, {{4, CityArea(kPortlandOr)}}},
      {2, {"", "", "", "PORTLAND"}, 256, {{2, CityArea(kPortlandMe)}, {4, CityArea(kPortlandOr)}}},
      {2, {"", "", "", "PORT"}, 256, {}},
      {5, {"NEW", "", "", "YORK"}, 0, {{5, CityArea(1)}}},
      // Within a city: its streets.
      {CityArea(kPortlandOr), {"", "", "", "HIGH"}, 0, {{4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.road << " " << c.parts[3]);
    char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
    for (int i = 0; i < KX_NAME_PARTS; ++i) std::strcpy(parts[i], c.parts[i]);
    const int32_t key[2] = {c.road, -1};
    ASSERT_EQ(browser->BeginInArea(key, parts, c.flags), 0);
    EXPECT_EQ(browser->Count(), static_cast<int32_t>(c.ids.size()));
    std::vector<std::pair<int32_t, int32_t>> got;
    int32_t ids[2];
    char raw[KX_TEXT_SIZE];
    for (int32_t cursor = 3; browser->Next(cursor, ids, raw) == 0; cursor = 1)
      got.emplace_back(ids[0], ids[1]);
    EXPECT_EQ(got, c.ids);
  }

  // Exact and nearest addresses; an address's texts are its region, city,
  // alternate names and postcode.
  const int32_t street[2] = {2, CityArea(kPortlandMe)};
  double lon = 0, lat = 0;
  int32_t nearest = -1;
  ASSERT_EQ(browser->LookupExact(street, "30", &lon, &lat, &nearest), 2);
  EXPECT_NEAR(lat, map->LatitudeOf(2), 1e-6);
  char t[4][KX_TEXT_SIZE];
  ASSERT_EQ(search->GetNameTexts(nearest, t[0], t[1], t[2], t[3]), 0);
  EXPECT_STREQ(t[0], "ME");
  EXPECT_STREQ(t[1], "PORTLAND");
  EXPECT_STREQ(t[3], "4102");
  EXPECT_EQ(browser->LookupExact(street, "150", &lon, &lat, &nearest), 0);
  EXPECT_NE(nearest, -1);
  kxAddressCandidate_t candidates[10];
  int32_t count = -1;
  ASSERT_EQ(browser->GetCandidates(street, "12", 25, candidates, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(candidates[0].value, 12);
  EXPECT_NEAR(candidates[0].lat, map->LatitudeOf(1), 1e-6);
  EXPECT_NEAR(candidates[0].lon, PlaceMap::kLon + 0.0009 * 10 / 18, 2e-6);
  ASSERT_EQ(search->GetNameTexts(candidates[0].id, t[0], t[1], t[2], t[3]), 0);
  EXPECT_STREQ(t[3], "4101");
  ASSERT_EQ(browser->GetCandidates(street, "12", 0, candidates, &count), 0);
  EXPECT_EQ(count, 0);
  char raw[KX_TEXT_SIZE] = {};
  ASSERT_EQ(browser->GetStreetName(street, raw), 0);
  EXPECT_STREQ(raw, "HIGH STREET");
}

// Without zip/city rows the streets stand alone: no cities, states,
// postcodes or addresses.
TEST(EngineAddressesWithout, ZipRowsNothingButStreets) {
  PlaceMap map;
  ASSERT_TRUE(map.Ready());
  kxIPlaceNameFactory* names = kxPlaceNames(map.Handle());
  ASSERT_NE(names, nullptr);
  std::unique_ptr<kxCDbWordSearch> search(names->NewWordSearch(names->FirstDatabase(map.Image())));
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->Find("PORT", 0), -1);
  EXPECT_EQ(search->Begin(2, 0, 0, 0, nullptr, -1), kNotReady);
  EXPECT_EQ(search->Begin(3, CityArea(0), 0, 0, nullptr, -1), kNotReady);
  EXPECT_EQ(search->SideOf(1, "1"), -1);
  double lon = 0, lat = 0;
  EXPECT_EQ(search->LookupAddress(1, "1", &lon, &lat), kNotReady);
  const int32_t key[2] = {1, -1};
  char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {};
  ASSERT_EQ(search->GetNameBrowser()->BeginInArea(key, parts, 0), 0);
  EXPECT_EQ(search->GetNameBrowser()->Count(), static_cast<int32_t>(map.Streets().size()))
      << "an area key names the whole database";
}

// Streets whose rows carry two-sided range objects, 90 map units west to
// east: ASH without numbers, ELM even 2-20 on its first side and odd 1-19
// on its second, OAK even 100-120 and odd 201-221, PINE even 50 down to 40
// and mixed 1-9.
TEST(EngineAddressesTwoSided, NumbersFindTheirSideAndPlace) {
  using Side = PlaceMap::Side;
  const std::vector<PlaceMap::Street> streets = {
      {"ASH", 3.0, 1},
      {"ELM", 1.0, 1, 0, 0, {}, {Side{2, 20, 0}, Side{1, 19, 1}}},
      {"OAK", 2.0, 1, 0, 0, {}, {Side{100, 120, 0}, Side{201, 221, 1}}},
      {"PINE", -1.0, 1, 0, 0, {}, {Side{50, 40, 0}, Side{1, 9, 2}}}};
  PlaceMap map(streets, false, std::string(), {}, {{4101, "PORTLAND", "", "ME"}});
  ASSERT_TRUE(map.Ready());
  kxIPlaceNameFactory* names = kxPlaceNames(map.Handle());
  ASSERT_NE(names, nullptr);
  std::unique_ptr<kxCDbWordSearch> search(names->NewWordSearch(names->FirstDatabase(map.Image())));
  ASSERT_NE(search, nullptr);
  struct Case {
    int32_t row;
    const char* number;
    int32_t side;     // 0 first, 1 second, -1 none
    int32_t found;    // LookupAddress: 0 held, 2 the nearest
    double fraction;  // along the line (the nearest: the nearer end of the nearest range)
  } cases[] = {
      {2, "8", 0, 0, 6.0 / 18}, {2, "7", 1, 0, 6.0 / 18}, {2, "20", 0, 0, 1.0},
      {2, "1", 1, 0, 0.0},      {2, "21", -1, 2, 1.0},    {3, "110", 0, 0, 0.5},
      {3, "211", 1, 0, 0.5},    {3, "111", -1, 2, 1.0},   {3, "210", -1, 2, 0.0},
      {4, "44", 0, 0, 0.6},     {4, "5", 1, 0, 0.5},      {4, "45", -1, 2, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << " " << c.number);
    EXPECT_EQ(search->SideOf(c.row, c.number), c.side);
    double lon = 0, lat = 0;
    EXPECT_EQ(search->LookupAddress(c.row, c.number, &lon, &lat), c.found);
    EXPECT_NEAR(lat, map.LatitudeOf(static_cast<size_t>(c.row - 1)), 1e-6);
    EXPECT_NEAR(lon, PlaceMap::kLon + 0.0009 * c.fraction, 2e-6);
  }
  EXPECT_EQ(search->SideOf(1, "1"), -1);
  // The range record's texts: each side's numbers beside the zip/city texts.
  kxAddressRangeTexts_t range;
  ASSERT_EQ(search->GetAddressRange(3, &range), 0);
  EXPECT_STREQ(range.texts[0][0], "PORTLAND");
  EXPECT_STREQ(range.texts[1][0], "PORTLAND");
}

}  // namespace
