// Place requests, result codes, destination selection settings and the
// cache manager.
#include <gtest/gtest.h>

#include <string>

#include "geocoding/destinationselection.h"
#include "geocoding/placerequests.h"

namespace {

// Checks how place requests bound and copy their text, which defaults and fixed fields each
// request class sets, and which result codes count as failures. It then takes a settings record
// through a destination selection and its cache manager. The manager reaches the fetchers through
// its owner, so InitialiseCacheManager has to run before it can forward anything; a scripted
// selection stands in for the real fetchers.
TEST(PlaceRequests, TypedTextIsBoundedByTheField) {
  const std::string typed(300, 'Q');
  ovnBCRequest r(1, 0, OVN_REQUEST_ROADS, -1, typed.c_str(), nullptr);
  EXPECT_EQ(std::string(127, 'Q'), r.GetText());
  r.SetText("MAIN");
  EXPECT_STREQ("MAIN", r.GetText());
  // Null empties the field here; it doesn't leave the earlier text in place.
  r.SetText(nullptr);
  EXPECT_STREQ("", r.GetText());
  r.SetText(typed.c_str());
  ovnBCRequest copy(r);
  EXPECT_EQ(std::string(127, 'Q'), copy.GetText());
  EXPECT_EQ(OVN_REQUEST_ROADS, copy.GetKind());
  EXPECT_EQ(-1, copy.GetMaximum());
  EXPECT_EQ(1, copy.GetSources());
}

// Defaults are not zero throughout: searchMode and allDatabases start at 1 and itemIndex at
// 0xFFFF. Zeroing an options struct is therefore not the same as constructing one.
TEST(PlaceRequests, OptionDefaultsOfEachKind) {
  ovnCCityRequest city;
  EXPECT_EQ(1, city.GetOptions().wordMatchOption);
  ovnCPOIRequest poi;
  EXPECT_EQ(OVN_REQUEST_POIS, poi.GetKind());
  const ovnPOIRequestOptions_t& o = poi.GetOptions();
  EXPECT_EQ(1, o.searchMode);
  EXPECT_EQ(0, o.radius);
  EXPECT_EQ(1, o.allDatabases);
  EXPECT_EQ(0, o.countFirst);
  EXPECT_EQ(1, o.engineOption2);
  ovnCGroupRequest group;
  EXPECT_EQ(OVN_REQUEST_GROUP_MEMBERS, group.GetKind());
  EXPECT_EQ(0, group.GetOptions().groupIndex);
  ovnCPOICatRequest cats;
  EXPECT_EQ(1, cats.GetOptions().allDatabases);
  EXPECT_EQ(0, cats.GetOptions().countPOIs);
  ovnCPOIAttrDataRequest data;
  EXPECT_EQ(0xFFFF, data.GetOptions().itemIndex);
  EXPECT_EQ(1, data.GetOptions().allDatabases);
}

TEST(PlaceRequests, SpecialConstructorsSetTheirOwnFields) {
  ovnCPOIDetailPlace detail;
  ovnPOIAttrDataRequestOptions_t opts;
  opts.attributeIndex = 2;
  ovnCPOIAttrDataRequest data(&detail, opts);
  EXPECT_EQ(4, data.GetSources());
  EXPECT_EQ(OVN_REQUEST_POI_ATTR_DATA, data.GetKind());
  EXPECT_EQ(1, data.GetMaximum());
  EXPECT_EQ(0, data.GetDirection());
  // The request keeps the address of the detail record, not a copy, so the record must outlive the
  // request.
  EXPECT_EQ(&detail, data.GetParent());
  EXPECT_EQ(2, data.GetOptions().attributeIndex);

  ovnCrossRoadRequestOptions_t cross;
  cross.countFirst = 1;
  // The kind passed in is OVN_REQUEST_ROADS, but the class replaces it with its own.
  ovnCCrossRoadRequest r(1, 0, OVN_REQUEST_ROADS, 10, "ELM", nullptr, cross);
  EXPECT_EQ(OVN_REQUEST_CROSS_ROADS, r.GetKind());
  EXPECT_EQ(1, r.GetOptions().countFirst);
}

// A list cut short and a nearest address still count as success, so callers can't treat every code
// other than OVN_PLACE_DONE as an error.
TEST(PlaceResultCodes, EveryFailureCountsAsFailure) {
  struct Case {
    uint32_t code;
    bool failed;
  } cases[] = {
      {OVN_PLACE_DONE, false},          {OVN_PLACE_TOO_MANY, false},
      {OVN_PLACE_EXACT_ADDRESS, false}, {OVN_PLACE_NEAREST_ADDRESS, false},
      {OVN_PLACE_ENGINE_FAILED, true},  {OVN_PLACE_NOT_MADE, true},
      {OVN_PLACE_BAD_REQUEST, true},    {OVN_PLACE_NO_SEARCH, true},
      {OVN_PLACE_NO_MATCH, true},       {OVN_PLACE_NO_NAME_LIST, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.failed, ovnPlaceResultFailed(c.code)) << std::hex << c.code;
}

TEST(DestinationSettings, DefaultsAndTheSettingsRecord) {
  ovnCDestinationSelection plain;
  EXPECT_EQ(-1, plain.GetMatchThreshold());
  EXPECT_TRUE(plain.GetSearchImage());
  EXPECT_FALSE(plain.GetUseCacheManager());
  EXPECT_TRUE(plain.GetAbbreviatePrefixes());
  EXPECT_EQ(0, plain.GetTextAttributeLimit());

  ovnDestinationSettings_t s;
  // Each value that also has a default checked above differs from it, such as 50 against -1, so a
  // field that isn't copied shows up.
  s.matchThreshold = 50;
  s.searchImage = false;
  s.useCacheManager = true;
  s.abbreviatePrefixes = false;
  s.value1 = 3;
  s.value2 = 4;
  s.textAttributeLimit = 512;
  ovnCDestinationSelection sel(s);
  EXPECT_EQ(50, sel.GetMatchThreshold());
  EXPECT_FALSE(sel.GetSearchImage());
  EXPECT_TRUE(sel.GetUseCacheManager());
  EXPECT_FALSE(sel.GetAbbreviatePrefixes());
  EXPECT_EQ(4, sel.GetSettingsValue2());
  EXPECT_EQ(512, sel.GetTextAttributeLimit());
  EXPECT_EQ(nullptr, sel.GetCacheManager().GetOwner());  // until initialised
  sel.InitialiseCacheManager();
  EXPECT_EQ(&sel, sel.GetCacheManager().GetOwner());

  kxCDbHandle handle;
  sel.SetDBHandle(&handle);
  kxCDbHandle* h = nullptr;
  // The outputs start as non-null dummies, so finding null afterwards proves that GetDatabases
  // wrote them. They must not be dereferenced.
  kxCDbMapImage* image = reinterpret_cast<kxCDbMapImage*>(1);
  kxCDbDatabase* db = reinterpret_cast<kxCDbDatabase*>(1);
  sel.GetDatabases(&h, &image, &db);
  EXPECT_EQ(&handle, h);
  EXPECT_EQ(nullptr, image);
  EXPECT_EQ(nullptr, db);
}

// A selection whose fetchers answer scripted codes.
struct ScriptedSelection : ovnCDestinationSelection {
  // Adds a place and then reports failure, so a test can tell the list's contents from the
  // returned code.
  uint32_t DispatchDatabase(ovnBCRequest*, PlaceOutput* list) override {
    list->Add(new ovnCKind1Place);
    return OVN_PLACE_BAD_REQUEST;
  }
  uint32_t DispatchNames(ovnBCRequest*, PlaceOutput*) override { return OVN_PLACE_TOO_MANY; }
};

TEST(PlaceCacheManager, AnswersEmptyListsAndForwardsOnlyWhenAsked) {
  ScriptedSelection sel;
  sel.SetUseCacheManager(true);
  sel.InitialiseCacheManager();
  ovnCPlaceCacheManager& cache = sel.GetCacheManager();
  ovnBCRequest req(1, 0, OVN_REQUEST_ROADS, -1, "A", nullptr);
  PlaceOutput list;
  list.Add(new ovnCKind2Place);
  // Fetch answers OVN_PLACE_DONE without calling a fetcher; otherwise the scripted place would
  // raise the count to 2.
  EXPECT_EQ(OVN_PLACE_DONE, cache.Fetch(&req, &list));
  EXPECT_EQ(1, list.GetCount());  // untouched
  // The database fetcher ran, as the second place shows, but its OVN_PLACE_BAD_REQUEST is not
  // passed on.
  EXPECT_EQ(OVN_PLACE_DONE, cache.FetchFromDatabase(&req, &list));
  EXPECT_EQ(2, list.GetCount());
  // Unlike the database path, the names path hands back the fetcher's code unchanged.
  EXPECT_EQ(OVN_PLACE_TOO_MANY, cache.FetchFromNames(&req, &list));
  // Without an owner there is nothing to forward to: the database path still answers
  // OVN_PLACE_DONE, while the names path reports failure.
  ovnCPlaceCacheManager orphan;
  EXPECT_EQ(OVN_PLACE_DONE, orphan.FetchFromDatabase(&req, &list));
  EXPECT_TRUE(ovnPlaceResultFailed(orphan.FetchFromNames(&req, &list)));
}

}  // namespace
