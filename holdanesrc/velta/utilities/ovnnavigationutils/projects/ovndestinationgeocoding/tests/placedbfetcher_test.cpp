// The place database fetcher and the destination selection over the fake
// engine: road, address, POI, group, exit and attribute data searches,
// paging and the failure codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geocoding/destinationselection.h"
#include "geocoding/poiattrdata.h"
#include "geocoding/speller.h"
#include "kx/core/dbservices.h"
#include "kx/core/mapcontext.h"
#include "kx/maps/dbengine.h"
#include "kx/maps/dbhandle.h"
#include "kx/pathmgr.h"
#include "ovntest/fakemapdb.h"

namespace {

// An image known by its path alone; the tests here write no file there.
class TestImage : public kxCDbMapImage {
 public:
  const char* GetPath() const override { return "\\Maps\\Names.imi"; }
};

// Joins a destination selection to the fake engine. Tests fill the fake's public tables, run
// requests through sel, then check the places returned and what the fake recorded about the calls.
class FetcherTest : public ::testing::Test {
 protected:
  void SetUp() override { Init(false); }
  // Kept apart from SetUp so that a test can set the selection up again with the image's index as
  // the source of roads.
  void Init(bool searchImage, int32_t threshold = -1) {
    sel.Init(fake.Handle(), &image, db, false, searchImage, threshold);
  }
  ovnCPlaceDBFetcher& F() { return sel.GetDBFetcher(); }
  // Makes a word whose area and texts derive from its arguments: id 7 gives area 107, and the
  // "T1-" and "T2-" prefixes show which text a place took its name from.
  static ovntest::FakeWord Word(const char* raw, int32_t type, int32_t id) {
    ovntest::FakeWord w;
    w.raw = raw;
    w.type = type;
    w.id = id;
    w.area = 100 + id;
    w.texts = {std::string("T1-") + raw, std::string("T2-") + raw, "T3", "T4"};
    return w;
  }
  ovntest::FakeMapDb fake;
  TestImage image;
  int token = 0;
  // A non-null address standing in for a database. The tests use it for its identity and never
  // read through it.
  kxCDbDatabase* db = reinterpret_cast<kxCDbDatabase*>(&token);
  ovnCDestinationSelection sel;
};

// The direction picks the paging step: 0 begins a search, 1 goes on, 2 goes back and 7 starts
// again from the first match. A maximum of -1 sets no limit.
ovnCRoadRequest Roads(int32_t direction, const char* text, int32_t maximum = -1) {
  return ovnCRoadRequest(1, direction, OVN_REQUEST_ROADS, maximum, text, nullptr,
                         ovnRoadRequestOptions_t{});
}

TEST_F(FetcherTest, DistinctRoadsAreSortedOnce) {
  // Id 7 appears twice and the ids are out of order, so both the removal of duplicates and the
  // sorting show in the result 3, 5, 7.
  for (int32_t id : {7, 3, 7, 5}) fake.m_Words.push_back(Word("MAIN", 3, id));
  auto req = Roads(0, "MAIN");
  PlaceOutput list;
  // Starts at a value no search gives, so a count left unset would be noticed.
  int32_t count = -1;
  ASSERT_EQ(sel.FetchDistinctRoads(&req, &list, &count), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(count, 3);
  const int32_t want[] = {3, 5, 7};
  for (int i = 0; i < 3; ++i) {
    auto* road = static_cast<ovnCRoadPlace*>(list.GetAt(i));
    EXPECT_EQ(road->GetRoadId(), want[i]);
    EXPECT_STREQ(road->GetName1(), "T2-MAIN");  // names come with the distinct roads
  }
}

TEST_F(FetcherTest, RoadPagingFollowsTheDirection) {
  for (int32_t id = 1; id <= 6; ++id) fake.m_Words.push_back(Word("OAK", 3, id));
  PlaceOutput list;
  auto first = Roads(0, "OAK", 2);
  ASSERT_EQ(sel.Fetch(&first, &list), OVN_PLACE_DONE);
  auto back = Roads(2, "OAK", 1);
  ASSERT_EQ(sel.Fetch(&back, &list), OVN_PLACE_DONE);
  auto restart = Roads(7, "OAK", 2);
  ASSERT_EQ(sel.Fetch(&restart, &list), OVN_PLACE_DONE);
  EXPECT_EQ(fake.m_WordBegins.size(), 1u);  // paging never begins again
  // One cursor move for each road read: 1, 1 for the first page, 2 for the step back, then 3, 1
  // for the restart. The roads read are 1, 2, 1, 1, 2.
  EXPECT_EQ(fake.m_WordCursors, (std::vector<int32_t>{1, 1, 2, 3, 1}));
  // Each fetch appends to the same list: 2 + 1 + 2 = 5.
  ASSERT_EQ(list.GetCount(), 5);
  EXPECT_EQ(static_cast<ovnCRoadPlace*>(list.GetAt(2))->GetRoadId(), 1);
  // The threshold answers 1 before anything is read.
  sel.SetMatchThreshold(3);
  ovnRoadRequestOptions_t o;
  o.countFirst = 1;
  ovnCRoadRequest counted(1, 0, OVN_REQUEST_ROADS, -1, "OAK", nullptr, o);
  PlaceOutput none;
  int32_t count = 0;
  // Six words match and the threshold is 3. The count still reports all six, so a caller can tell
  // how far the text has to be narrowed.
  EXPECT_EQ(sel.Fetch(&counted, &none, &count), OVN_PLACE_TOO_MANY);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(none.GetCount(), 0);
  // Unknown text: no search object can begin.
  auto unknown = Roads(0, "ZZZ");
  EXPECT_EQ(sel.Fetch(&unknown, &none), OVN_PLACE_NO_SEARCH);
}

TEST_F(FetcherTest, IndexRoadsSkipFlaggedEntriesButCountThem) {
  for (int32_t i = 0; i < 7; ++i) {
    ovntest::FakeIndexEntry e;
    e.fullName = "ELM " + std::to_string(i);
    e.roadId = i;
    e.area = 50 + i;
    // Two of the first five entries are flagged.
    e.flagged = i == 1 || i == 3;
    e.lon = 5;
    e.lat = 45;
    fake.m_IndexEntries.push_back(e);
  }
  // Replaces the set-up made in SetUp so that roads come from the index entries instead of the
  // words.
  Init(true);
  ovnRoadRequestOptions_t o;
  o.withPosition = 1;
  // The maximum of 5 limits the entries read, not the places made: entries 0 to 4 are read, 1 and
  // 3 are skipped, and 3 places remain with a count of 5.
  ovnCRoadRequest req(2, 0, OVN_REQUEST_ROADS, 5, "ELM", nullptr, o);
  PlaceOutput list;
  int32_t count = 0;
  ASSERT_EQ(sel.Fetch(&req, &list, &count), OVN_PLACE_DONE);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(count, 5);
  auto* road = static_cast<ovnCRoadPlace*>(list.GetAt(1));
  // Entry 1 was skipped, so the second place is entry 2, with area 50 + 2 = 52.
  EXPECT_EQ(road->GetRoadId(), 2);
  EXPECT_EQ(road->GetAreaId(), 52);
  EXPECT_EQ(road->GetThroughImage(), 1);
  EXPECT_DOUBLE_EQ(road->GetPosition().lat, 45);
}

TEST_F(FetcherTest, RoadNamesComposeWithAndWithoutAbbreviation) {
  // Part 0 is the prefix, part 2 the street type and part 3 the base name. The composed name puts
  // the base before the type, so the parts are not joined in index order.
  char parts[KX_NAME_PARTS][KX_TEXT_SIZE] = {"N", "", "ST", "MAIN"};
  char out[48];
  F().ComposeName(4, parts, out, sizeof out);
  EXPECT_STREQ(out, "N. MAIN ST");
  ovnDestinationSettings_t s;
  s.abbreviatePrefixes = false;
  sel.ApplySettings(s);
  // With abbreviation off the prefix loses its dot.
  F().ComposeName(9, parts, out, sizeof out);
  EXPECT_STREQ(out, "N MAIN ST");
  F().ComposeName(5, parts, out, sizeof out);
  // Kind 5 gives the base name alone, although the other parts are filled.
  EXPECT_STREQ(out, "MAIN");
  char base[KX_NAME_PARTS][KX_TEXT_SIZE] = {"", "", "", "ELM"};
  F().ComposeName(4, base, out, sizeof out);
  // Empty parts add neither a space nor a dot.
  EXPECT_STREQ(out, "ELM");
  // The raw name's control bytes mark the parts.
  char split[KX_NAME_PARTS][KX_TEXT_SIZE];
  // Byte 0x10 starts the prefix and 0x09 the type; the text before them is the base name.
  ovnSplitRawName("MAIN\x10N\x09ST", split);
  EXPECT_STREQ(split[0], "N");
  EXPECT_STREQ(split[2], "ST");
  EXPECT_STREQ(split[3], "MAIN");
  ovnSplitRawName("\xA0MAIN", split);
  // The array still held "MAIN" from the call before, so the empty part shows that the split also
  // resets what it does not fill.
  EXPECT_STREQ(split[3], "");
}

TEST_F(FetcherTest, EngineFailuresAreNeverSuccess) {
  ovnCRoadCityPlace city;
  const int32_t ids[2] = {9, 10};
  city.SetAreaIds(ids);
  ovnBCRequest range(1, 0, OVN_REQUEST_POSTAL_RANGE, -1, "", &city);
  PlaceOutput list;
  uint32_t rc = sel.Fetch(&range, &list);
  // The fake has no postal range for area 9 yet, so the engine call fails.
  EXPECT_EQ(rc, OVN_PLACE_ENGINE_FAILED);
  EXPECT_TRUE(ovnPlaceResultFailed(rc));
  range.SetSources(2);
  EXPECT_TRUE(ovnPlaceResultFailed(sel.Fetch(&range, &list)));
  fake.m_PostalRanges[9] = {"10001", "10099"};
  ASSERT_EQ(sel.Fetch(&range, &list), OVN_PLACE_DONE);
  // Index 0 is right because the two failed fetches added nothing to the list.
  EXPECT_STREQ(static_cast<ovnCPostalRangePlace*>(list.GetAt(0))->GetHighest(), "10099");

  ovnBCRequest address(1, 0, OVN_REQUEST_ADDRESS, -1, "12", &city);
  fake.m_nAddressLookup = 3;
  EXPECT_TRUE(ovnPlaceResultFailed(sel.Fetch(&address, &list)));
  fake.m_nAddressLookup = 2;
  EXPECT_TRUE(ovnPlaceResultFailed(sel.Fetch(&address, &list)));  // no address record
  kxAddressRangeTexts_t r;
  // The text is put on side 1 and the entry in m_Sides selects that side for area 9, so "RIGHT" as
  // the area proves that the side was looked up.
  std::strcpy(r.texts[1][0], "RIGHT");
  fake.m_AddressRanges[9] = r;
  fake.m_Sides[9] = 1;
  // The postal range place is still at index 0 and would be cast to the wrong type below.
  list.Clear();
  ASSERT_EQ(sel.Fetch(&address, &list), OVN_PLACE_DONE);
  auto* place = static_cast<ovnCAddressPlace*>(list.GetAt(0));
  EXPECT_STREQ(place->GetArea(), "RIGHT");
  // The quality is the engine's lookup answer, set to 2 above.
  EXPECT_EQ(place->GetMatchQuality(), 2);

  // Candidates: the browser is asked for at most 10, -1 passed as -1.
  address.SetSources(2);
  address.SetMaximum(25);
  // The fake has neither a nearest nor an exact address set at this point, so asking for
  // candidates fails even though the limit is passed on.
  EXPECT_EQ(sel.Fetch(&address, &list), OVN_PLACE_ENGINE_FAILED);
  EXPECT_EQ(fake.m_nCandidatesAsked, 10);
  address.SetMaximum(-1);
  fake.m_nNearestAddress = 4;
  EXPECT_EQ(sel.Fetch(&address, &list), OVN_PLACE_NEAREST_ADDRESS);
  EXPECT_EQ(fake.m_nCandidatesAsked, -1);
  fake.m_nExactAnswer = 2;
  // The nearest address is still set to 4, so the exact answer takes precedence over it.
  EXPECT_EQ(sel.Fetch(&address, &list), OVN_PLACE_EXACT_ADDRESS);
  // A kind the operation does not serve.
  ovnBCRequest wrong(1, 0, OVN_REQUEST_ROADS, -1, "", &city);
  EXPECT_EQ(sel.FetchPostalRange(&wrong, &list), OVN_PLACE_BAD_REQUEST);
  EXPECT_EQ(sel.Fetch(nullptr, &list), OVN_PLACE_BAD_REQUEST);
}

// The category is an index into the fake's category table, not the category's value.
ovntest::FakePoi Poi(const char* name, int16_t category) {
  ovntest::FakePoi p;
  p.name = name;
  p.category = category;
  return p;
}

TEST_F(FetcherTest, TextMediaIsReadUpToTheLimit) {
  ovntest::FakePoi p = Poi("MUSEUM", 0);
  p.attributes = {{"MEDIA", "2"}, {"PHONE", "555"}, {"WEB", "x"}};
  p.media = {{"TXT", "about", std::vector<uint8_t>(5000, 'a')},
             {"JPG", "front", std::vector<uint8_t>(3000, 'j')}};
  fake.m_Pois.push_back(p);
  ovnCPOIPlace poi;
  // The id is the position in m_Pois.
  poi.SetId(0);
  ovnPOIDetailRequestOptions_t d;
  ovnCPOIDetailRequest detailReq(4, 0, OVN_REQUEST_POI_DETAIL, 1, "", &poi, d);
  PlaceOutput details;
  ASSERT_EQ(sel.Fetch(&detailReq, &details), OVN_PLACE_DONE);
  auto* detail = static_cast<ovnCPOIDetailPlace*>(details.GetAt(0));
  ASSERT_EQ(detail->GetAttributes().GetCount(), 3);
  EXPECT_EQ(detail->GetAttribute(0)->GetMediaItems().GetCount(), 2);  // references only

  ovnDestinationSettings_t s;
  // The limit applies to text media: 1000 of the 5000 text bytes are read while the total stays
  // 5000, and the 3000-byte picture is read whole.
  s.textAttributeLimit = 1000;
  sel.ApplySettings(s);
  ovnPOIAttrDataRequestOptions_t o;
  o.allDatabases = 0;
  o.attributeIndex = 0;
  ovnCPOIAttrDataRequest data(detail, o);
  int32_t count = 0;
  // No list is needed, because the data goes into the attribute of the detail place the request
  // was made from.
  ASSERT_EQ(sel.FetchPOIAttrData(&data, nullptr, &count), OVN_PLACE_DONE);
  EXPECT_EQ(count, 2);
  const ovnCMediaItemList& items = detail->GetAttribute(0)->GetMediaItems();
  ASSERT_EQ(items.GetCount(), 2);
  auto* text = static_cast<ovnCMediaItem*>(items.Item(0)->Get());
  EXPECT_EQ(text->m_nReadSize, 1000);
  EXPECT_EQ(text->m_nTotalSize, 5000);
  auto* jpg = static_cast<ovnCMediaItem*>(items.Item(1)->Get());
  EXPECT_EQ(jpg->m_nReadSize, 3000);
  // One item only, but the count of all; another attribute is left alone.
  o.itemIndex = 1;
  data.SetOptions(o);
  ASSERT_EQ(sel.FetchPOIAttrData(&data, nullptr, &count), OVN_PLACE_DONE);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(detail->GetAttribute(0)->GetMediaItems().GetCount(), 1);
  // PHONE has no media, and that is a success with no items rather than a failure.
  o.attributeIndex = 1;
  data.SetOptions(o);
  EXPECT_EQ(sel.FetchPOIAttrData(&data, nullptr, &count), OVN_PLACE_DONE);
  EXPECT_EQ(detail->GetAttribute(1)->GetMediaItems().GetCount(), 0);
}

TEST_F(FetcherTest, DetailWithFewAttributesUsesTheAddressTexts) {
  ovntest::FakePoi p = Poi("CAFE", 0);
  p.attributes = {{"NOTE", "open"}, {"STREET", "12"}};
  p.addressTexts[1] = "HIGH ST";
  p.addressTexts[3] = "IL";
  ovntest::FakePoi longer = p;
  // Joined to the 60-character street text with a space, this would be 200 + 1 + 60 = 261
  // characters. The attribute is then left out, and the state text is still added.
  longer.attributes[1].second = std::string(200, 'x');
  longer.addressTexts[1] = std::string(60, 'y');
  fake.m_Pois = {p, longer};
  for (int32_t id : {0, 1}) {
    ovnCPOIPlace poi;
    poi.SetId(id);
    ovnCPOIDetailRequest req(4, 0, OVN_REQUEST_POI_DETAIL, 1, "", &poi,
                             ovnPOIDetailRequestOptions_t{});
    PlaceOutput list;
    ASSERT_EQ(sel.Fetch(&req, &list), OVN_PLACE_DONE);
    auto* detail = static_cast<ovnCPOIDetailPlace*>(list.GetAt(0));
    std::vector<std::string> names;
    for (int32_t i = 0; i < detail->GetAttributes().GetCount(); ++i)
      names.push_back(std::string(detail->GetAttribute(i)->GetName()) + "=" +
                      detail->GetAttribute(i)->GetValue());
    if (id == 0) {
      // Address text 1 is appended to the STREET attribute, and text 3 becomes an attribute of its
      // own called State.
      EXPECT_EQ(names, (std::vector<std::string>{"NOTE=open", "STREET=12 HIGH ST", "State=IL"}));
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"NOTE=open", "State=IL"}));  // join too long
    }
  }
}

// Progress routine that records the hit number and the list length as one value: hit 2 with 2
// places gives 202. Returning 1 lets the search go on and 0 stops it, which happens from the
// second hit.
int32_t StopAfterTwo(int32_t value, float, PlaceOutput* list, void* context) {
  auto* seen = static_cast<std::vector<int32_t>*>(context);
  seen->push_back(value * 100 + list->GetCount());
  return value < 2 ? 1 : 0;
}

TEST_F(FetcherTest, PoiProgressRefillsTheListAndCanStopTheSearch) {
  for (const char* n : {"A", "B", "C", "D"}) fake.m_Pois.push_back(Poi(n, 2));
  ovnCCategoryPlace category;
  category.SetCategory(2);
  ovnPOIRequestOptions_t o;
  o.allDatabases = 0;
  o.radius = 10000;
  ovnCPOIRequest req(4, 0, OVN_REQUEST_POIS, -1, "", &category, o);
  PlaceOutput list;
  std::vector<int32_t> seen;
  // The vector passed last comes back as the routine's context, so its type must match the cast in
  // StopAfterTwo.
  ASSERT_EQ(sel.FetchPOIs(&req, &list, nullptr, StopAfterTwo, &seen), OVN_PLACE_DONE);
  // 101 and 202 show the list already holding the new hit whenever the routine runs.
  EXPECT_EQ(seen, (std::vector<int32_t>{101, 202}));
  EXPECT_EQ(list.GetCount(), 2);  // the search stopped after two
  auto* poi = static_cast<ovnCPOIPlace*>(list.GetAt(1));
  EXPECT_STREQ(poi->GetName(), "B");
  EXPECT_EQ(poi->GetCategory(), 2);
  // Without a context the engine's callback answers 0, the value that stops a search.
  EXPECT_EQ(OnPOISearchProgress(1, 0.5, nullptr), 0);
  // Over all databases no routine is handed to the engine.
  o.allDatabases = 1;
  req.SetOptions(o);
  seen.clear();
  list.Clear();
  ASSERT_EQ(sel.FetchPOIs(&req, &list, nullptr, StopAfterTwo, &seen), OVN_PLACE_DONE);
  EXPECT_TRUE(seen.empty());
  // Without the routine nothing stops the search, so all four points of interest arrive.
  EXPECT_EQ(list.GetCount(), 4);
}

TEST_F(FetcherTest, CategoriesGroupsAndAlongTheRoute) {
  // Places refer to categories by index, while 10, 12 and 20 are the values a place reports. The
  // points of interest below use indexes 0 and 1, FOOD and FUEL.
  fake.m_Categories = {{"FOOD", 10, {{"PIZZA", 0}, {"SUSHI", 12}}}, {"FUEL", 20, {}}};
  fake.m_Pois = {Poi("P1", 0), Poi("P2", 0), Poi("F1", 1)};
  ovnPOICatRequestOptions_t co;
  co.allDatabases = 0;
  co.countPOIs = 1;
  // With no place given, the request lists the top categories.
  ovnCPOICatRequest top(4, 0, OVN_REQUEST_POI_CATEGORIES, -1, "", nullptr, co);
  PlaceOutput list;
  int32_t count = 0;
  ASSERT_EQ(sel.Fetch(&top, &list, &count), OVN_PLACE_DONE);
  ASSERT_EQ(count, 2);
  auto* food = static_cast<ovnCCategoryPlace*>(list.GetAt(0));
  EXPECT_EQ(food->GetSubcategoryCount(), 2);
  // P1 and P2 are in category 0; the count is filled because countPOIs is set.
  EXPECT_EQ(food->GetPOICount(), 2);
  ovnCCategoryPlace both;
  both.SetCategory(0);
  // Index 1 within FOOD is SUSHI, so the single place found has the value 12.
  both.SetSubcategory(1);
  ovnCPOICatRequest one(4, 0, OVN_REQUEST_POI_CATEGORIES, -1, "", &both, co);
  // Without this, index 0 would still be the FOOD place of the first search.
  list.Clear();
  ASSERT_EQ(sel.Fetch(&one, &list, &count), OVN_PLACE_DONE);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(static_cast<ovnCCategoryPlace*>(list.GetAt(0))->GetCategoryValue(), 12);

  fake.m_Groups = {{"PARKS", false, {0, 1}}, {"SECRET", true, {2}}, {"SHOPS", false, {2}}};
  ovnCGroupsRequest groups(4, 0, OVN_REQUEST_GROUPS, -1, "", nullptr, ovnGroupsRequestOptions_t{});
  list.Clear();
  ASSERT_EQ(sel.Fetch(&groups, &list, &count), OVN_PLACE_DONE);
  // The hidden group SECRET is counted but not listed, so the count of 3 exceeds the list's 2
  // places.
  EXPECT_EQ(count, 3);
  ASSERT_EQ(list.GetCount(), 2);
  // The group index is the engine's own position, so SHOPS keeps 2 although it is second in the
  // list.
  EXPECT_EQ(static_cast<ovnCGroupPlace*>(list.GetAt(1))->GetGroupIndex(), 2);

  ovnCAlongRouteRequest along;
  PlaceOutput found;
  ASSERT_EQ(sel.Fetch(&along, &found, &count), OVN_PLACE_DONE);
  EXPECT_EQ(fake.m_AlongRoute.filterCount, 1);  // one empty filter
  EXPECT_EQ(fake.m_AlongRouteFilters, (std::vector<std::string>{""}));
  EXPECT_EQ(found.GetCount(), 3);
  const int16_t cat = 4;
  // The filter holds a pointer to cat, which must outlive the fetch. The second filter has 0 in
  // its last two fields, and its text reaches the engine as an empty string.
  along.m_Filters = {{&cat, nullptr, "FUEL", 1, 9}, {nullptr, nullptr, "IGNORED", 0, 0}};
  ASSERT_EQ(sel.Fetch(&along, &found, &count), OVN_PLACE_DONE);
  EXPECT_EQ(fake.m_AlongRouteFilters, (std::vector<std::string>{"FUEL", ""}));
  EXPECT_EQ(along.m_Derived[0].category, 4);
  // A null subcategory pointer becomes -1, while the category is copied from cat.
  EXPECT_EQ(along.m_Derived[0].subcategory, -1);
  // The kind alone is not enough: a plain request carrying the along-route kind is refused because
  // it lacks the route fields.
  ovnBCRequest notAlong(4, 0, OVN_REQUEST_POIS_ALONG_ROUTE, -1, "", nullptr);
  EXPECT_EQ(sel.Fetch(&notAlong, &found), OVN_PLACE_BAD_REQUEST);
}

// Map units of 1e-5 degree from the origin.
class CentiMilliDegrees : public kxIMapContext {
 public:
  int32_t State() const override { return 1; }
  const kxUnitTransform_t& Transform() const override { return m_t; }
  int32_t MapKind(uint16_t) const override { return 1; }

 private:
  // A scale of 1e-5 with no offset makes 0.025 degrees 2500 units.
  kxUnitTransform_t m_t{1e-5, 1e-5, 0, 0};
};

// Projects onto the straight line between a segment's end points.
class StraightSegments : public kxCDbService, public kxIPathSegments {
 public:
  int32_t GetLengthAndTime(const kxSegID_t&, float*, float*) override { return 0; }
  const kxIntPoint_t* GetShape(const kxSegID_t&, uint16_t*) override { return nullptr; }
  // Projects the point onto the line and limits the result to the segment. For x = 2500, the
  // element from 0 to 1000 gives t = 2.5, limited to 1 and so x = 1000; the element from 2000 to
  // 3000 gives t = 0.5 and x = 2500.
  int32_t ProjectPoint(const kxSegID_t& id, kxIntPoint_t p, kxIntPoint_t* nearest) override {
    const kxPosition_t a = id.StartPoint(), b = id.EndPoint();
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    // len is the squared length, so no root is needed. A segment of length zero takes t = 0, its
    // start point, which avoids dividing by zero.
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    *nearest = {static_cast<int32_t>(a.x + t * dx), static_cast<int32_t>(a.y + t * dy)};
    return 1;
  }
  // The services argument is not used; the new object is handed to the caller.
  static kxCDbService* Make(kxCDbServices*) { return new StraightSegments; }
};

TEST_F(FetcherTest, AlongTheRouteLooksUpTheElementNearestThePositionForIndexZero) {
  CentiMilliDegrees units;
  // The map context and the segment service maker are shared beyond this test, so the old ones are
  // kept and put back at the end.
  const kxIMapContext* oldContext = kxGetMapContext();
  kxSetMapContext(&units);
  const kxCDbServices::Maker oldMaker =
      kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, &StraightSegments::Make);
  // Three elements east along y = 0, 1000 units each.
  kxCSegIDList ids;
  for (int32_t i = 0; i < 3; ++i) ids.Add(fake.AddSegment({{1000 * i, 0}, {1000 * (i + 1), 0}}));
  // Built after the maker is installed, so that the straight-line service is the one in place
  // while the route is used.
  kxCDbPathMgr route(fake.Session()->Self());
  kxEndPointBlock_t ends;
  ASSERT_EQ(route.Restore(ends, ends, &ids, nullptr), 1);
  // Longitude 0.025 is x = 2500, in the third element, and 0.015 is x = 1500, in the second. In
  // the third case index 1 wins over a position lying in element 2, so the search by position
  // applies to index 0 alone.
  struct Case {
    const char* legend;
    kxCDbPathMgr* route;
    int32_t index;
    double lon;  // degrees; latitude just north of the route
    int32_t want;
  } cases[] = {
      {"index 0 near the third element", &route, 0, 0.025, 2},
      {"index 0 near the second element", &route, 0, 0.015, 1},
      {"a given index is kept", &route, 1, 0.025, 1},
      {"no route: the first element", nullptr, 0, 0.025, 0},
  };
  for (const Case& c : cases) {
    ovnCAlongRouteRequest along;
    along.m_pRoute = c.route;
    along.m_nElementIndex = c.index;
    along.m_dLon = c.lon;
    // Ten units north of the line, so the position is near the route but not on it.
    along.m_dLat = 0.0001;
    PlaceOutput found;
    int32_t count = 0;
    ASSERT_EQ(sel.Fetch(&along, &found, &count), OVN_PLACE_DONE) << c.legend;
    EXPECT_EQ(fake.m_AlongRoute.elementIndex, c.want) << c.legend;
    EXPECT_EQ(along.m_nElementIndex, c.index) << c.legend << ": the request is not changed";
  }
  // The route is given up while the segment service is still installed; the maker and the context
  // are put back after it.
  route.Discard();
  kxCDbServices::InstallMaker(kxCDbServices::kSegmentService, oldMaker);
  // units is a local object, so the context must stop pointing at it before the test returns.
  kxSetMapContext(oldContext);
}

TEST_F(FetcherTest, ExitCategoriesNeedAnExitSearchFirst) {
  ovnCExitServiceRequest categories(OVN_REQUEST_EXIT_CATEGORIES);
  PlaceOutput list;
  // No exit search has been made, and both dependent kinds answer NOT_MADE rather than an empty
  // success.
  EXPECT_EQ(sel.Fetch(&categories, &list), OVN_PLACE_NOT_MADE);
  ovnCExitServiceRequest services(OVN_REQUEST_EXIT_SERVICES);
  EXPECT_EQ(sel.Fetch(&services, &list), OVN_PLACE_NOT_MADE);
  // An exit search from a segment that is no freeway makes a finder but
  // finds nothing.
  ovnCExitRequest exits;
  EXPECT_EQ(sel.Fetch(&exits, &list), OVN_PLACE_NOT_MADE);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(FetcherTest, SelectionRoutingAndDatabaseChanges) {
  for (int32_t id = 1; id <= 3; ++id) fake.m_Words.push_back(Word("ASH", 3, id));
  auto req = Roads(0, "ASH", 1);
  PlaceOutput list;
  ASSERT_EQ(sel.Fetch(&req, &list), OVN_PLACE_DONE);
  EXPECT_EQ(fake.m_nWordSearchesMade, 1);
  // Keeping the search keeps its position too, so the next fetch goes on with road 2 instead of
  // starting again.
  sel.SetDatabases(fake.Handle(), &image, db);  // the same three: kept
  auto next = Roads(1, "ASH", 1);
  ASSERT_EQ(sel.Fetch(&next, &list), OVN_PLACE_DONE);
  EXPECT_EQ(static_cast<ovnCRoadPlace*>(list.GetAt(1))->GetRoadId(), 2);
  int other = 0;
  // A different address is enough to count as another database.
  sel.SetDatabases(fake.Handle(), &image, reinterpret_cast<kxCDbDatabase*>(&other));
  EXPECT_EQ(fake.m_nWordSearchesMade, 2);  // rebuilt over the new database
  ASSERT_EQ(sel.Fetch(&next, &list), OVN_PLACE_DONE);
  // Continuing a search that has not begun is a success that adds nothing; the 2 places are those
  // from before the change.
  EXPECT_EQ(list.GetCount(), 2);  // the new search has not begun
  // With the cache manager the list stays empty.
  ovnCDestinationSelection cached(fake.Handle(), &image, db, true, false, -1);
  PlaceOutput empty;
  EXPECT_EQ(cached.Fetch(&req, &empty), OVN_PLACE_DONE);
  EXPECT_EQ(cached.FetchNames(&req, &empty), OVN_PLACE_DONE);
  EXPECT_EQ(empty.GetCount(), 0);
  char lon[32], lat[32];
  // Longitude comes first, then latitude, in the same order as the two output buffers.
  const double position[2] = {-1.5, 51.25};
  sel.FormatPosition(position, lon, lat);
  // The fraction is shown as minutes: 0.5 * 60 = 30.0 and 0.25 * 60 = 15.0, with the sign on the
  // degrees alone. The literal is split because the digits after \xB0 would otherwise be read as
  // part of the hex escape.
  EXPECT_STREQ(lon,
               "-1\xB0"
               "30.0'");
  EXPECT_STREQ(lat,
               "51\xB0"
               "15.0'");
}

}  // namespace
