// The destination selection over the engine's own searches: roads by word
// search and by the image's name index, and the groups, from a map image
// and place database written by the map and place writers and loaded
// through a map set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geocoding/crossroads.h"
#include "geocoding/destinationselection.h"
#include "geocoding/speller.h"
#include "geotest/nltwriter.h"
#include "kx/filehooks.h"
#include "kx/enginefile.h"
#include "kx/fileservice.h"
#include "kx/search/groupsearch.h"
#include "kxdb/engineplaces.h"
#include "kxdb/placenames.h"
#include "ovntest/placemap.h"

namespace {

using ovntest::PlaceMap;

// The destination selection over a loaded place map's first database.
void SelectOver(PlaceMap& map, std::unique_ptr<ovnCDestinationSelection>* sel,
                kxCDbDatabase** databaseOut = nullptr) {
  ASSERT_TRUE(map.Ready());
  kxIPlaceNameFactory* names = kxPlaceNames(map.Handle());
  ASSERT_NE(names, nullptr);
  kxCDbDatabase* database = names->FirstDatabase(map.Image());
  ASSERT_NE(database, nullptr);
  if (databaseOut != nullptr) *databaseOut = database;
  *sel = std::make_unique<ovnCDestinationSelection>(map.Handle(), map.Image(), database, false,
                                                    false, -1);
}

class EngineFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    map = std::make_unique<PlaceMap>();
    ASSERT_TRUE(map->Ready());
    kxIPlaceNameFactory* names = kxPlaceNames(map->Handle());
    ASSERT_NE(names, nullptr);
    database = names->FirstDatabase(map->Image());
    ASSERT_NE(database, nullptr);
  }
  void TearDown() override {
    sel.reset();
    map.reset();
  }
  void Init(bool searchImage) {
    sel = std::make_unique<ovnCDestinationSelection>(map->Handle(), map->Image(), database, false,
                                                     searchImage, -1);
  }
  static ovnCRoadRequest Roads(const char* text, ovnRoadRequestOptions_t o = {}) {
    return ovnCRoadRequest(1, 0, OVN_REQUEST_ROADS, -1, text, nullptr, o);
  }
  std::unique_ptr<PlaceMap> map;
  kxCDbDatabase* database = nullptr;
  std::unique_ptr<ovnCDestinationSelection> sel;
};

TEST_F(EngineFetch, RoadsByWordSearchCarryTheirNameParts) {
  Init(false);
  struct Case {
    const char* text;
    std::vector<std::string> full;
  } cases[] = {
      {"BA", {"BAD", "BADEN", "BATH"}},
      {"main", {"N MAIN ST"}},
      {"ZZ", {}},
  };
  for (const Case& c : cases) {
    ovnRoadRequestOptions_t o{};
    o.countFirst = 1;
    auto req = Roads(c.text, o);
    PlaceOutput list;
    int32_t count = -1;
    const uint32_t rc = sel->Fetch(&req, &list, &count);
    if (c.full.empty()) {
      EXPECT_EQ(rc, OVN_PLACE_NO_SEARCH) << c.text;  // the text is not in the index
      continue;
    }
    ASSERT_EQ(rc, OVN_PLACE_DONE) << c.text;
    EXPECT_EQ(count, static_cast<int32_t>(c.full.size())) << c.text;
    std::vector<std::string> full;
    for (int32_t i = 0; i < list.GetCount(); ++i)
      full.push_back(static_cast<ovnCRoadPlace*>(list.GetAt(i))->GetFullName());
    EXPECT_EQ(full, c.full) << c.text;
  }
  auto req = Roads("MAIN");
  PlaceOutput list;
  ASSERT_EQ(sel->Fetch(&req, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 1);
  auto* main = static_cast<ovnCRoadPlace*>(list.GetAt(0));
  EXPECT_STREQ(main->GetName1(), "MAIN");
  EXPECT_STREQ(main->GetName2(), "N");
  EXPECT_STREQ(main->GetName3(), "ST");
  EXPECT_EQ(main->GetRoadId(), 5);  // its row
}

TEST_F(EngineFetch, RoadsByTheImageIndexComeWithTheirPositions) {
  Init(true);
  ovnRoadRequestOptions_t o{};
  o.withPosition = 1;
  o.fullNames = 1;
  auto req = ovnCRoadRequest(2, 0, OVN_REQUEST_ROADS, -1, "B", nullptr, o);
  PlaceOutput list;
  ASSERT_EQ(sel->Fetch(&req, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    auto* road = static_cast<ovnCRoadPlace*>(list.GetAt(i));
    EXPECT_EQ(road->GetFullName(), map->Streets()[i].raw);
    ASSERT_TRUE(road->GetPosition().IsSet()) << i;
    EXPECT_NEAR(road->GetPosition().lat, map->LatitudeOf(i), 1e-6) << i;
  }
}

TEST_F(EngineFetch, GroupsOfTheDatabase) {
  Init(false);
  auto req =
      ovnCGroupsRequest(1, 0, OVN_REQUEST_GROUPS, -1, "", nullptr, ovnGroupsRequestOptions_t{});
  PlaceOutput list;
  int32_t count = -1;
  ASSERT_EQ(sel->Fetch(&req, &list, &count), OVN_PLACE_DONE);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(list.GetCount(), 1);
  auto* group = static_cast<ovnCGroupPlace*>(list.GetAt(0));
  EXPECT_STREQ(group->GetName(), "Streets");
  EXPECT_EQ(group->GetMemberCount(), 5);
  // Over every database of the image: the same group.
  auto all =
      ovnCGroupsRequest(1, 0, OVN_REQUEST_GROUPS, -1, "", nullptr, ovnGroupsRequestOptions_t{1});
  list.Clear();
  ASSERT_EQ(sel->Fetch(&all, &list, &count), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(static_cast<ovnCGroupPlace*>(list.GetAt(0))->GetName(), "Streets");
}

// A map whose place database holds points of interest and whose image
// names its region and carries the roads' index file.
class EnginePoiFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The index file is read through the engine's file hooks (kept by
    // pointer).
    static kxFileHooks_t hooks{};
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetFileHooks(&hooks);
  }
  void TearDown() override {
    sel.reset();
    map.reset();
  }
  void Load(const std::string& description) {
    auto nlt = nlttest::BuildNlt({{1, -1, {"MAIN", "MAPLE"}}});
    map = std::make_unique<PlaceMap>(PlaceMap::DefaultStreets(), true, description,
                                     std::vector<kxtest::ImageMember>{{"US_map.nlt", nlt.file}});
    ASSERT_NO_FATAL_FAILURE(SelectOver(*map, &sel, &database));
  }
  std::unique_ptr<PlaceMap> map;
  kxCDbDatabase* database = nullptr;
  std::unique_ptr<ovnCDestinationSelection> sel;
};

TEST_F(EnginePoiFetch, CategoriesAndDetailsOfPointsOfInterest) {
  Load("REGION_ID=US\nIS_VSDK_MAP=1\n");
  ovnPOICatRequestOptions_t co;
  co.allDatabases = 0;
  co.countPOIs = 1;
  ovnCPOICatRequest top(4, 0, OVN_REQUEST_POI_CATEGORIES, -1, "", nullptr, co);
  PlaceOutput list;
  int32_t count = 0;
  ASSERT_EQ(sel->Fetch(&top, &list, &count), OVN_PLACE_DONE);
  ASSERT_EQ(count, 2);
  auto* food = static_cast<ovnCCategoryPlace*>(list.GetAt(0));
  EXPECT_STREQ(food->GetName(), "Food");
  EXPECT_EQ(food->GetSubcategoryCount(), 2);
  EXPECT_EQ(food->GetPOICount(), 3);

  // The details of the cafe (row 1), every field under its label.
  ovnCPOIPlace poi;
  poi.SetId(1);
  ovnCPOIDetailRequest detailReq(4, 0, OVN_REQUEST_POI_DETAIL, 1, "", &poi,
                                 ovnPOIDetailRequestOptions_t{});
  PlaceOutput details;
  ASSERT_EQ(sel->Fetch(&detailReq, &details), OVN_PLACE_DONE);
  ASSERT_EQ(details.GetCount(), 1);
  auto* detail = static_cast<ovnCPOIDetailPlace*>(details.GetAt(0));
  EXPECT_STREQ(detail->GetName(), "CAFE");
  ASSERT_EQ(detail->GetAttributes().GetCount(), 2);
  EXPECT_STREQ(detail->GetAttribute(0)->GetName(), "Phone");
  EXPECT_STREQ(detail->GetAttribute(0)->GetValue(), "555-1");
  EXPECT_STREQ(detail->GetAttribute(1)->GetValue(), "BEANS CO");
  // A row the database does not hold is an engine failure.
  poi.SetId(9);
  EXPECT_EQ(sel->Fetch(&detailReq, &details), OVN_PLACE_ENGINE_FAILED);
}

TEST_F(EnginePoiFetch, TheSpellerNamesTheIndexFileByTheRegion) {
  Load("REGION_ID=US\n");
  ovnCSpeller roads;
  ASSERT_EQ(roads.OpenDefault(1, map->Handle(), database), 0u);
  uint8_t buffer[256];
  ovnSpellResult_t r;
  r.m_pChars = buffer;
  const uint16_t n = roads.GetNextChars("MA", &r);
  std::string chars(reinterpret_cast<char*>(buffer), n);
  std::sort(chars.begin(), chars.end());
  EXPECT_EQ(chars, "IP");
  EXPECT_EQ(r.m_bFromIndex, 1);
}

TEST_F(EnginePoiFetch, WithoutARegionThereIsNoIndexFile) {
  Load("");
  ovnCSpeller roads;
  EXPECT_NE(roads.OpenDefault(1, map->Handle(), database), 0u);
}

// A map whose streets link zip/city rows and carry house numbers: rows 1
// BAD (Bangor ME), 2-3 HIGH STREET (Portland ME: 4101 with 2-20, 4102 with
// 22-40), 4 HIGH STREET (Portland OR), 5 N MAIN ST (New York NY).
class EngineAddressFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<PlaceMap::Street> streets = {
        {"BAD", 5.0, 5, 1, 9},
        {"HIGH STREET", -1.0, 1, 2, 20},
        {"HIGH STREET", -2.0, 2, 22, 40},
        {"HIGH STREET", 1.0, 3, 1, 99},
        {std::string("MAIN\x09ST\x10N"), 2.0, 4, 100, 200}};
    const std::vector<PlaceMap::ZipRow> zips = {{4101, "PORTLAND", "", "ME"},
                                                {4102, "PORTLAND", "", "ME"},
                                                {97201, "PORTLAND", "", "OR"},
                                                {10001, "NEW YORK", "MANHATTAN", "NY"},
                                                {4401, "BANGOR", "", "ME"}};
    map = std::make_unique<PlaceMap>(streets, false, std::string(),
                                     std::vector<kxtest::ImageMember>{}, zips);
    ASSERT_NO_FATAL_FAILURE(SelectOver(*map, &sel));
  }
  void TearDown() override {
    sel.reset();
    map.reset();
  }
  static std::vector<std::string> Names(const PlaceOutput& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      if (auto* c = dynamic_cast<ovnCCityPlace*>(list.GetAt(i))) out.push_back(c->GetName());
      if (auto* r = dynamic_cast<ovnCRoadCityPlace*>(list.GetAt(i))) out.push_back(r->GetName());
    }
    return out;
  }
  std::unique_ptr<PlaceMap> map;
  std::unique_ptr<ovnCDestinationSelection> sel;
};

TEST_F(EngineAddressFetch, CitiesAndStatesByWord) {
  ovnCityRequestOptions_t o;
  o.wantedKind = 4;
  o.wordMatchOption = 0;
  // No city bears the whole text; stage 2 takes the last word as the state.
  ovnCCityRequest city(1, 0, OVN_REQUEST_CITIES, -1, "PORTLAND ME", nullptr, o);
  PlaceOutput cities;
  ASSERT_EQ(sel->Fetch(&city, &cities), OVN_PLACE_DONE);
  ASSERT_EQ(Names(cities), std::vector<std::string>{"PORTLAND ME"});
  // A state request runs stage 1 only.
  ovnCCityRequest state(1, 0, OVN_REQUEST_STATES, -1, "ny", nullptr, ovnCityRequestOptions_t{});
  PlaceOutput states;
  ASSERT_EQ(sel->Fetch(&state, &states), OVN_PLACE_DONE);
  ASSERT_EQ(Names(states), std::vector<std::string>{"NY"});
  EXPECT_EQ(states.GetAt(0)->GetKind(), OVN_PLACE_STATE);

  // The roads of the city found, and its postal range.
  ovnRoadRequestOptions_t ro{};
  auto roads = ovnCRoadRequest(1, 0, OVN_REQUEST_ROADS, -1, "", cities.GetAt(0), ro);
  PlaceOutput list;
  ASSERT_EQ(sel->Fetch(&roads, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(static_cast<ovnCRoadPlace*>(list.GetAt(0))->GetFullName(), "HIGH STREET");
  ovnBCRequest range(1, 0, OVN_REQUEST_POSTAL_RANGE, -1, "", cities.GetAt(0));
  list.Clear();
  ASSERT_EQ(sel->Fetch(&range, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(static_cast<ovnCPostalRangePlace*>(list.GetAt(0))->GetLowest(), "4101");
  EXPECT_STREQ(static_cast<ovnCPostalRangePlace*>(list.GetAt(0))->GetHighest(), "4102");
}

TEST_F(EngineAddressFetch, AnAddressOnARoadInACity) {
  // The road by the name index, then its cities through the browser.
  ovnRoadRequestOptions_t ro{};
  ro.withPosition = 0;
  auto roads = ovnCRoadRequest(2, 0, OVN_REQUEST_ROADS, 1, "HIGH", nullptr, ro);
  PlaceOutput list;
  ASSERT_EQ(sel->Fetch(&roads, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 1);
  ovnBCPlace* road = list.GetAt(0);
  ovnCCityRequest citiesOfRoad(2, 0, OVN_REQUEST_CITIES, -1, "", road, ovnCityRequestOptions_t{});
  PlaceOutput cities;
  ASSERT_EQ(sel->Fetch(&citiesOfRoad, &cities), OVN_PLACE_DONE);
  ASSERT_EQ(Names(cities), (std::vector<std::string>{"PORTLAND ME", "PORTLAND OR"}));
  ovnBCPlace* portland = cities.GetAt(0);

  // Its postal range through the browser.
  ovnBCRequest range(2, 0, OVN_REQUEST_POSTAL_RANGE, -1, "", portland);
  PlaceOutput ranges;
  ASSERT_EQ(sel->Fetch(&range, &ranges), OVN_PLACE_DONE);
  ASSERT_EQ(ranges.GetCount(), 1);
  EXPECT_STREQ(static_cast<ovnCPostalRangePlace*>(ranges.GetAt(0))->GetHighest(), "4102");

  // House number 30 lies on the second line of the street in Portland ME,
  // 8/18 of the way along it.
  ovnBCRequest address(1, 0, OVN_REQUEST_ADDRESS, -1, "30", portland);
  PlaceOutput found;
  ASSERT_EQ(sel->Fetch(&address, &found), OVN_PLACE_DONE);
  ASSERT_EQ(found.GetCount(), 1);
  auto* place = static_cast<ovnCAddressPlace*>(found.GetAt(0));
  EXPECT_STREQ(place->GetStreet(), "HIGH STREET");
  EXPECT_STREQ(place->GetHouseNumber(), "30");
  EXPECT_STREQ(place->GetArea(), "PORTLAND");
  EXPECT_STREQ(place->GetRegion(), "ME");
  EXPECT_EQ(place->GetMatchQuality(), 0);
  ASSERT_TRUE(place->GetPosition().IsSet());
  EXPECT_NEAR(place->GetPosition().lat, map->LatitudeOf(2), 1e-6);
  EXPECT_NEAR(place->GetPosition().lon, PlaceMap::kLon + 0.0009 * 8 / 18, 2e-6);
  // Through the browser the same number is an exact address.
  address.SetSources(2);
  found.Clear();
  EXPECT_EQ(sel->Fetch(&address, &found), OVN_PLACE_EXACT_ADDRESS);
  ASSERT_EQ(found.GetCount(), 1);
  EXPECT_NEAR(static_cast<ovnCAddressPlace*>(found.GetAt(0))->GetPosition().lat, map->LatitudeOf(2),
              1e-6);
  // A number no range of the street holds: the nearest address.
  ovnBCRequest far(2, 0, OVN_REQUEST_ADDRESS, -1, "150", portland);
  found.Clear();
  EXPECT_EQ(sel->Fetch(&far, &found), OVN_PLACE_NEAREST_ADDRESS);
  ASSERT_EQ(found.GetCount(), 1);
  EXPECT_STREQ(static_cast<ovnCAddressPlace*>(found.GetAt(0))->GetPostalCode(), "4102");
}

// Points of interest as type-16 points of their own layer, in the middle
// of their streets' lines: CAFE 0.5 km north of the centre, PUMP 1 km
// south, the DINERs 2 and 5 km north.
class EnginePoiPointFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    map = std::make_unique<PlaceMap>(PlaceMap::DefaultStreets(), true, std::string(),
                                     std::vector<kxtest::ImageMember>{},
                                     std::vector<PlaceMap::ZipRow>{}, true);
    ASSERT_NO_FATAL_FAILURE(SelectOver(*map, &sel));
  }
  void TearDown() override {
    kxsearch::kxInstallRouteCorridorWalker(nullptr);
    sel.reset();
    map.reset();
  }
  // Name, category and subcategory of each place of a list (a place near a
  // position takes the request's pair, one along the route its point's).
  static std::vector<std::string> Pois(const PlaceOutput& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const auto* p = static_cast<ovnCPOIPlace*>(list.GetAt(i));
      out.push_back(std::string(p->GetName()) + " " + std::to_string(p->GetCategory()) + "/" +
                    std::to_string(p->GetSubcategory()));
    }
    return out;
  }
  static constexpr double kPoiLon = PlaceMap::kLon + 0.00045;
  std::unique_ptr<PlaceMap> map;
  std::unique_ptr<ovnCDestinationSelection> sel;
};

TEST_F(EnginePoiPointFetch, PointsNearAPositionWithTheirCategories) {
  ovnPOIRequestOptions_t o;
  o.allDatabases = 0;
  o.lon = kPoiLon;
  o.lat = PlaceMap::kLat;
  o.radius = 10;
  // The engine keeps at most the request's maximum, nearest first.
  ovnCPOIRequest near(4, 0, OVN_REQUEST_POIS, 10, "", nullptr, o);
  PlaceOutput list;
  ASSERT_EQ(sel->Fetch(&near, &list), OVN_PLACE_DONE);
  EXPECT_EQ(Pois(list),
            (std::vector<std::string>{"CAFE -1/-1", "PUMP -1/-1", "DINER -1/-1", "DINER -1/-1"}));
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_NEAR(static_cast<ovnCPOIPlace*>(list.GetAt(1))->GetDistance(), 1000, 10);

  // Within a category place: its points only, which carry its pair.
  struct Case {
    int16_t category, subcategory;
    std::vector<std::string> pois;
  } cases[] = {
      {0, 1, {"DINER 0/1", "DINER 0/1"}},
      {0, -1, {"CAFE 0/-1", "DINER 0/-1", "DINER 0/-1"}},
      {1, 0, {"PUMP 1/0"}},
  };
  for (const Case& c : cases) {
    ovnCCategoryPlace parent;
    parent.SetCategory(c.category);
    parent.SetSubcategory(c.subcategory);
    ovnCPOIRequest within(4, 0, OVN_REQUEST_POIS, 10, "", &parent, o);
    list.Clear();
    ASSERT_EQ(sel->Fetch(&within, &list), OVN_PLACE_DONE);
    EXPECT_EQ(Pois(list), c.pois) << c.category << "/" << c.subcategory;
  }
}

// The route runs up the points' column from 1.5 km south to 1 km north.
bool Column(const void*, int32_t, kxDblPoint_t, double,
            std::vector<kxsearch::kxRoutePiece_t>* pieces) {
  const auto unit = [](double degrees) {
    return static_cast<int32_t>(std::lround(degrees / 1e-5));
  };
  const int32_t x = unit(PlaceMap::kLon + 0.00045);
  pieces->push_back(
      {{x, unit(PlaceMap::kLat - 1.5 / 111.12)}, {x, unit(PlaceMap::kLat + 1.0 / 111.12)}, 0});
  return true;
}

TEST_F(EnginePoiPointFetch, PointsAlongTheRouteInRouteOrder) {
  kxsearch::kxInstallRouteCorridorWalker(&Column);
  ovnCAlongRouteRequest along;
  along.m_nElementIndex = 1;
  along.m_dLon = PlaceMap::kLon;
  along.m_dLat = PlaceMap::kLat;
  along.m_nMaximum = 10;
  along.m_fStretch = 10.0f;
  along.m_fAround = 0.1f;
  PlaceOutput list;
  ASSERT_EQ(sel->Fetch(&along, &list), OVN_PLACE_DONE);
  // Each place carries its point's own category and subcategory.
  EXPECT_EQ(Pois(list), (std::vector<std::string>{"PUMP 1/0", "CAFE 0/0"}));
  // Only the food category.
  int16_t food = 0;
  ovnRouteFilter_t filter{};
  filter.category = &food;
  along.m_Filters.push_back(filter);
  list.Clear();
  ASSERT_EQ(sel->Fetch(&along, &list), OVN_PLACE_DONE);
  EXPECT_EQ(Pois(list), std::vector<std::string>{"CAFE 0/0"});
}

// Streets whose lines meet at shared points (1e-5 degree steps from the
// map's centre), in two cities: N MAIN ST runs east from (0,0) over
// (40,0), (80,0) and (120,0) to (160,0) in Springfield as two rows. BIRCH
// RD ends at its start, ELM AVE crosses it at (40,0) and touches its end
// with a second line of the same name, OAK ST leaves (80,0) and N PARK AVE
// (120,0); PINE RD runs beside it without a shared point. In Shelbyville
// N MAIN ST is crossed by CEDAR LN only. SOLO meets nothing but itself.
class EngineCrossRoadFetch : public ::testing::Test {
 protected:
  static std::vector<PlaceMap::Street> Streets() {
    using P = std::vector<std::pair<int32_t, int32_t>>;
    const std::string main("MAIN\x09ST\x10N");
    return {{"BIRCH\x09RD", 0, 1, 0, 0, P{{0, -60}, {0, 0}}},
            {"CEDAR\x09LN", 0, 2, 0, 0, P{{40, 950}, {40, 1000}, {40, 1050}}},
            {"ELM\x09"
             "AVE",
             0, 1, 0, 0, P{{40, -50}, {40, 0}, {40, 50}}},
            {"ELM\x09"
             "AVE",
             0, 1, 0, 0, P{{160, -40}, {160, 0}}},
            {main, 0, 1, 0, 0, P{{0, 0}, {40, 0}, {80, 0}}},
            {main, 0, 1, 0, 0, P{{80, 0}, {120, 0}, {160, 0}}},
            {main, 0, 2, 0, 0, P{{0, 1000}, {40, 1000}, {80, 1000}}},
            {"OAK\x09ST", 0, 1, 0, 0, P{{80, 0}, {80, 60}}},
            {"PARK\x09"
             "AVE\x10N",
             0, 1, 0, 0, P{{120, 0}, {120, -70}}},
            {"PINE\x09RD", 0, 1, 0, 0, P{{20, 10}, {60, 10}}},
            {"SOLO", 0, 1, 0, 0, P{{0, -2000}, {50, -2000}}},
            {"SOLO", 0, 1, 0, 0, P{{50, -2000}, {100, -2000}}}};
  }
  static constexpr const char* kWords =
      "PREFIX NORTH\nPREFIX N=NORTH\nSPLIT 1\nTYPE ST\nTYPE AVE\nTYPE RD\nTYPE LN\n";
  void Load(bool typeWords) {
    std::string words = kWords;
    if (!typeWords) words = words.substr(0, words.find("TYPE"));
    const std::vector<PlaceMap::ZipRow> zips = {{62701, "SPRINGFIELD", "", "IL"},
                                                {62565, "SHELBYVILLE", "", "IL"}};
    map = std::make_unique<PlaceMap>(
        Streets(), false, std::string(),
        std::vector<kxtest::ImageMember>{{KX_NAME_WORDS_MEMBER, {words.begin(), words.end()}}},
        zips);
    ASSERT_NO_FATAL_FAILURE(SelectOver(*map, &sel));
  }
  void TearDown() override {
    sel.reset();
    map.reset();
  }
  // The road of a name in a city, through the name index and the browser.
  std::unique_ptr<ovnBCPlace> RoadIn(const char* road, const char* city) {
    ovnRoadRequestOptions_t ro{};
    auto roads = ovnCRoadRequest(2, 0, OVN_REQUEST_ROADS, 1, road, nullptr, ro);
    PlaceOutput list;
    EXPECT_EQ(sel->Fetch(&roads, &list), OVN_PLACE_DONE);
    if (list.GetCount() != 1) return nullptr;
    ovnCCityRequest of(2, 0, OVN_REQUEST_CITIES, -1, "", list.GetAt(0), ovnCityRequestOptions_t{});
    PlaceOutput cities;
    EXPECT_EQ(sel->Fetch(&of, &cities), OVN_PLACE_DONE);
    for (int32_t i = 0; i < cities.GetCount(); ++i) {
      auto* c = dynamic_cast<ovnCRoadCityPlace*>(cities.GetAt(i));
      if (c != nullptr && std::string(c->GetName()).rfind(city, 0) == 0)
        return std::make_unique<ovnCRoadCityPlace>(*c);
    }
    return nullptr;
  }
  // "NAME east,north" of each cross road, the position in map steps.
  static std::vector<std::string> Crossings(const PlaceOutput& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      const auto* c = static_cast<ovnCCrossRoadPlace*>(list.GetAt(i));
      const int64_t east = std::llround((c->GetPosition().lon - PlaceMap::LonOf(0)) * 1e5);
      const int64_t north = std::llround((c->GetPosition().lat - PlaceMap::LatOf(0)) * 1e5);
      out.push_back(std::string(c->GetName()) + " " + std::to_string(east) + "," +
                    std::to_string(north));
    }
    return out;
  }
  std::unique_ptr<PlaceMap> map;
  std::unique_ptr<ovnCDestinationSelection> sel;
};

TEST_F(EngineCrossRoadFetch, TheRoadsMeetingAStreetInItsCity) {
  ASSERT_NO_FATAL_FAILURE(Load(true));
  struct Case {
    const char* road;
    const char* city;
    uint32_t answer;
    std::vector<std::string> crossings;
  } cases[] = {
      // ELM AVE once, where it meets first; PINE RD shares no point; the
      // street's own second row is no cross road; CEDAR LN is Shelbyville's.
      {"MAIN",
       "SPRINGFIELD",
       OVN_PLACE_DONE,
       {"BIRCH RD 0,0", "ELM AVE 40,0", "N PARK AVE 120,0", "OAK ST 80,0"}},
      {"MAIN", "SHELBYVILLE", OVN_PLACE_DONE, {"CEDAR LN 40,1000"}},
      {"ELM", "SPRINGFIELD", OVN_PLACE_DONE, {"N MAIN ST 40,0"}},
      {"SOLO", "SPRINGFIELD", OVN_PLACE_ENGINE_FAILED, {}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ovnBCPlace> street = RoadIn(c.road, c.city);
    ASSERT_NE(street, nullptr) << c.road << " " << c.city;
    ovnCrossRoadRequestOptions_t o{};
    o.countFirst = 1;
    ovnCCrossRoadRequest cross(1, 0, OVN_REQUEST_CROSS_ROADS, -1, "", street.get(), o);
    PlaceOutput list;
    int32_t count = -1;
    EXPECT_EQ(sel->FetchCrossRoads(&cross, &list, &count), c.answer) << c.road << " " << c.city;
    EXPECT_EQ(Crossings(list), c.crossings) << c.road << " " << c.city;
    if (c.answer == OVN_PLACE_DONE) {
      EXPECT_EQ(count, static_cast<int32_t>(c.crossings.size())) << c.road;
    }
    // A cross road found names its street again: the same list.
    if (list.GetCount() == 0) continue;
    ovnCCrossRoadRequest again(1, 0, OVN_REQUEST_CROSS_ROADS, -1, "", list.GetAt(0), o);
    PlaceOutput list2;
    EXPECT_EQ(sel->FetchCrossRoads(&again, &list2, nullptr), OVN_PLACE_DONE);
    EXPECT_EQ(Crossings(list2), c.crossings) << c.road << " " << c.city << " again";
  }
}

TEST_F(EngineCrossRoadFetch, TypedLettersNarrowTheCrossRoads) {
  // With the map's type words a cross road's base name ends before its
  // type: "ELM" is a whole base name besides the start of "ELM AVE" (two
  // matches). Without them the type stays in the base name.
  struct Case {
    bool typeWords;
    const char* text;
    std::string letters;
    int32_t matches;
    std::vector<std::string> left;  // the cross roads the text leaves
  } cases[] = {
      {true, "", "BENOP", 4, {"BIRCH RD 0,0", "ELM AVE 40,0", "N PARK AVE 120,0", "OAK ST 80,0"}},
      {true, "E", "L", 1, {"ELM AVE 40,0"}},
      {true, "ELM", " ", 2, {"ELM AVE 40,0"}},
      {true, "PA", "R", 1, {"N PARK AVE 120,0"}},
      {true, "X", "", 0, {}},
      {false, "ELM", " ", 1, {"ELM AVE 40,0"}},
      {false, "ELM A", "V", 1, {"ELM AVE 40,0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.typeWords ? " with type words" : " without"));
    TearDown();
    ASSERT_NO_FATAL_FAILURE(Load(c.typeWords));
    std::unique_ptr<ovnBCPlace> street = RoadIn("MAIN", "SPRINGFIELD");
    ASSERT_NE(street, nullptr);
    // Typed from the first letter on, as the keyboard asks.
    const std::string text = c.text;
    PlaceOutput letters;
    for (size_t n = 0; n <= text.size(); ++n) {
      letters.Clear();
      ovnBCRequest names(1, n == 0 ? 0 : 1, OVN_REQUEST_CROSS_ROADS, -1, text.substr(0, n).c_str(),
                         street.get());
      ASSERT_EQ(sel->FetchNames(&names, &letters), OVN_PLACE_DONE);
    }
    ASSERT_EQ(letters.GetCount(), 1);
    auto* next = static_cast<ovnCNextLetterPlace*>(letters.GetAt(0));
    EXPECT_EQ(next->GetLetters(), c.letters);
    EXPECT_EQ(next->GetMatchCount(), c.matches);
    // Paging the list the keyboard narrowed (no new build).
    ovnCCrossRoadRequest page(1, 1, OVN_REQUEST_CROSS_ROADS, -1, "", street.get(),
                              ovnCrossRoadRequestOptions_t{});
    PlaceOutput list;
    EXPECT_EQ(sel->FetchCrossRoads(&page, &list, nullptr), OVN_PLACE_DONE);
    EXPECT_EQ(Crossings(list), c.left);
  }
}

TEST_F(EngineCrossRoadFetch, BaseNamesEndBeforeTheMapsTypeWords) {
  struct Case {
    bool typeWords;
    std::vector<std::string> entries;  // full name / base name, in list order
  } cases[] = {
      {true, {"BIRCH RD/BIRCH", "ELM AVE/ELM", "OAK ST/OAK", "N PARK AVE/PARK"}},
      {false, {"BIRCH RD/BIRCH RD", "ELM AVE/ELM AVE", "OAK ST/OAK ST", "N PARK AVE/PARK AVE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeWords ? "with type words" : "without");
    TearDown();
    ASSERT_NO_FATAL_FAILURE(Load(c.typeWords));
    std::unique_ptr<ovnBCPlace> street = RoadIn("MAIN", "SPRINGFIELD");
    ASSERT_NE(street, nullptr);
    auto* city = static_cast<ovnCRoadCityPlace*>(street.get());
    kxCDbDatabase* database = kxPlaceNames(map->Handle())->FirstDatabase(map->Image());
    ovnCCrossRoadList crossList(map->Handle(), database);
    const int32_t key[2] = {city->GetAreaId(), city->GetSecondAreaId()};
    ASSERT_EQ(crossList.BuildForStreet(key), 0u);
    std::vector<std::string> entries;
    for (uint16_t i = 0; i < crossList.GetCount(); ++i)
      entries.push_back(std::string(crossList.GetEntry(i)->m_szFullName) + "/" +
                        crossList.GetEntry(i)->m_szBaseName);
    EXPECT_EQ(entries, c.entries);
  }
}

}  // namespace
