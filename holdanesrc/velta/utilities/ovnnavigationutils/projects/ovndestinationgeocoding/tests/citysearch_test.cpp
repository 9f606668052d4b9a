// City and state search stage by stage, the text resolver, and the
// keyboard's next-letter queries through the destination selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geocoding/destinationselection.h"
#include "geocoding/speller.h"
#include "kx/imagepath.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"
#include "geotest/nltwriter.h"
#include "ovntest/fakemapdb.h"

namespace {

class CityTest : public ::testing::Test {
 protected:
  void SetUp() override { sel.Init(fake.Handle(), nullptr, db, false, false, -1); }
  void AddCity(const char* raw, int32_t type, int32_t area) {
    ovntest::FakeWord w;
    w.raw = raw;
    w.type = type;
    w.area = area;
    w.id = area;
    fake.m_Words.push_back(w);
  }
  std::vector<std::string> Names(const PlaceOutput& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i)
      out.push_back(static_cast<ovnCCityPlace*>(list.GetAt(i))->GetName());
    return out;
  }
  ovntest::FakeMapDb fake;
  int token = 0;
  kxCDbDatabase* db = reinterpret_cast<kxCDbDatabase*>(&token);
  ovnCDestinationSelection sel;
};

TEST_F(CityTest, CityWithAStateAbbreviationIsFoundInStageTwo) {
  AddCity("SPRINGFIELD\x09IL", 2, 1);
  AddCity("SPRINGFIELD\x09MO", 2, 2);
  ovnCityRequestOptions_t o;
  o.wantedKind = 4;
  o.wordMatchOption = 0;
  ovnCCityRequest req(1, 0, OVN_REQUEST_CITIES, -1, "SPRINGFIELD IL", nullptr, o);
  PlaceOutput list;
  sel.Fetch(&req, &list);
  // Stage 1 found no city named by the whole text; stage 2 searched the
  // first word as the name with the second as the state.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"SPRINGFIELD IL"}));
  ASSERT_EQ(fake.m_WordBegins.size(), 1u);
  EXPECT_EQ(fake.m_WordBegins[0], "2:0:8:0");  // cities, word match set by the stage
  EXPECT_EQ(sel.GetDBFetcher().GetCityStage(), 6);
  EXPECT_EQ(sel.GetResolver().CacheSize(), 0u);

  // A text ending with a space: that text without the space as one name.
  fake.m_WordBegins.clear();
  ovnCCityRequest spaced(1, 0, OVN_REQUEST_CITIES, -1, "SPRINGFIELD ", nullptr, o);
  list.Clear();
  sel.Fetch(&spaced, &list);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(CityTest, AStateRequestRunsStageOneOnly) {
  AddCity("ILLINOIS", 1, 7);
  AddCity("ILLINOIS", 2, 8);
  ovnCityRequestOptions_t o;
  ovnCCityRequest req(1, 0, OVN_REQUEST_STATES, -1, "ILLINOIS", nullptr, o);
  PlaceOutput list;
  EXPECT_EQ(sel.Fetch(&req, &list), OVN_PLACE_DONE);
  ASSERT_EQ(fake.m_WordBegins.size(), 1u);
  EXPECT_EQ(fake.m_WordBegins[0].substr(0, 2), "1:");  // states only
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetAt(0)->GetKind(), OVN_PLACE_STATE);
  EXPECT_EQ(static_cast<ovnCCityPlace*>(list.GetAt(0))->GetAreaId(), 7);
  // A city request without the wanted kind runs stage 5 once.
  fake.m_WordBegins.clear();
  ovnCCityRequest city(1, 0, OVN_REQUEST_CITIES, -1, "ILLINOIS", nullptr, o);
  list.Clear();
  sel.Fetch(&city, &list);
  EXPECT_EQ(fake.m_WordBegins.size(), 1u);
  EXPECT_EQ(list.GetCount(), 1);
  // Cities of a road whose area is unknown.
  ovnCRoadPlace road;
  ovnCCityRequest ofRoad(2, 0, OVN_REQUEST_CITIES, -1, "", &road, o);
  EXPECT_EQ(sel.Fetch(&ofRoad, &list), OVN_PLACE_BAD_REQUEST);
}

TEST_F(CityTest, CitiesOfARoadThroughTheBrowser) {
  fake.m_AreaNames[3] = {{"SPRINGFIELD\x09IL", {31, 32}}, {"SPRINGFIELD\x09MO", {33, 34}}};
  ovnCRoadPlace road;
  const int32_t area = 3, id = 900;
  road.SetAreaId(&area);
  road.SetRoadId(&id);
  road.SetThroughImage(0);  // found through the database
  ovnCityRequestOptions_t o;
  o.wantedKind = 4;
  ovnCCityRequest req(2, 0, OVN_REQUEST_CITIES, -1, "SPRINGFIELD IL", &road, o);
  PlaceOutput list;
  sel.Fetch(&req, &list);
  // Stage 2 finds the city with its state; stages 1 to 4 each asked.
  ASSERT_EQ(list.GetCount(), 1);
  auto* city = static_cast<ovnCRoadCityPlace*>(list.GetAt(0));
  EXPECT_STREQ(city->GetName(), "SPRINGFIELD IL");
  EXPECT_EQ(city->GetAreaId(), 31);
  EXPECT_EQ(city->GetSecondAreaId(), 32);
  EXPECT_EQ(city->GetRoadId(), 900);
  ASSERT_GE(fake.m_BrowserCalls.size(), 2u);
  EXPECT_EQ(fake.m_BrowserCalls[1].parts[3], "SPRINGFIELD");
  EXPECT_EQ(fake.m_BrowserCalls[1].parts[2], "IL");
  EXPECT_EQ(fake.m_BrowserCalls[1].flags, 256);
  // On a VSDK map only stage 1 runs.
  fake.m_BrowserCalls.clear();
  fake.m_bVsdk = true;
  fake.m_ImagePath = "\\Maps\\V.imi";
  req.SetDirection(0);
  list.Clear();
  sel.Fetch(&req, &list);
  EXPECT_EQ(fake.m_BrowserCalls.size(), 1u);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(PlaceNameResolver, SplittingAndTrimming) {
  ovnCPlaceNameResolver r;
  char head[100], last[100];
  r.SplitLast("  NEW  YORK CITY  ", head, last);
  EXPECT_STREQ(head, "NEW  YORK");
  EXPECT_STREQ(last, "CITY");
  r.SplitLast("BOSTON", head, last);
  EXPECT_STREQ(head, "");
  EXPECT_STREQ(last, "BOSTON");
  char out[100];
  r.Trim("   ", 3, out);
  EXPECT_STREQ(out, " ");
  ovnCityTextParts_t parts;
  char rest[100];
  EXPECT_FALSE(r.SplitFirst("ABCDEFGHIJKLMNOPQRSTUVWXYZ", rest, &parts));
  ovnCTextOutput words(true, true);
  r.Tokenize(" A BB  CCC ", &words);
  ASSERT_EQ(words.GetCount(), 3);
  EXPECT_STREQ(words.GetAt(2), "CCC");
  char text[] = "x";
  EXPECT_FALSE(r.ResolveToList(text, &words, 1, true));
  ASSERT_EQ(words.GetCount(), 1);  // the text itself, as an owned copy
  EXPECT_NE(words.GetAt(0), text);
}

class NameFetchTest : public kxtest::EngineFilesTest {
 protected:
  void SetUp() override {
    EngineFilesTest::SetUp();
    // The installed table is kept by pointer beyond the test.
    static kxFileHooks_t installed{};
    installed = hooks;
    kxSetFileHooks(&installed);
    fake.m_ImagePath = "\\Maps\\Names.imi";
    fake.m_PrefixWords.words = {"NEW", "SAINT", "ST"};
    fake.m_PrefixWords.mainIndex = {-1, -1, 1};
    fake.m_PrefixWords.splitIndex = 2;
    auto nlt = nlttest::BuildNlt(
        {{1, -1, {"MAIN", "MAPLE", "OAK"}}, {2, -1, {"NEWARK", "NEWTON", "NORWICH", "SALEM"}}});
    auto area = nlttest::BuildNlt({{4, 1, {"NEWARK"}}}, "A.B.C.1", false);
    root.Write("\\Maps\\Names.imi",
               kxtest::BuildMapImage({{"US_map.nlt", nlt.file},
                                      {"US_strpl.nlt", area.file},
                                      {"US_strpl.idx", nlttest::BuildIdx(area.roots)}}));
    ASSERT_GE(ImageMount::Mount("\\Maps\\Names.imi"), 0);
  }
  kxtest::DeviceRoot root;
  ovntest::FakeMapDb fake;
  int token = 0;
  kxCDbDatabase* db = reinterpret_cast<kxCDbDatabase*>(&token);
};

TEST_F(NameFetchTest, NextLettersAndTheThreshold) {
  ovnCDestinationSelection sel(fake.Handle(), nullptr, db, false, false, -1);
  ovnBCRequest roads(1, 0, OVN_REQUEST_ROADS, -1, "ma", nullptr);
  PlaceOutput list;
  ASSERT_EQ(sel.FetchNames(&roads, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 1);
  auto* letters = static_cast<ovnCNextLetterPlace*>(list.GetAt(0));
  EXPECT_STREQ(letters->GetLetters(), "IP");  // the typed text was upper-cased
  EXPECT_EQ(letters->GetValue(), 0);          // from the index
  EXPECT_EQ(letters->GetMatchCount(), 2);

  // With threshold 10 and four matching cities the answer is 1, unless the
  // typed text begins a prefix word of the resolver.
  ovnCDestinationSelection few(fake.Handle(), nullptr, db, false, false, 10);
  ovnBCRequest cities(1, 0, OVN_REQUEST_CITIES, -1, "", nullptr);
  EXPECT_EQ(few.FetchNames(&cities, &list), OVN_PLACE_TOO_MANY);
  int32_t key = 1;
  ASSERT_TRUE(few.GetResolver().Load(&few, &key));  // the area list of mode 7
  EXPECT_EQ(few.GetResolver().GetPrefixWordCount(), 3);
  ovnBCRequest ne(1, 0, OVN_REQUEST_CITIES, -1, "NE", nullptr);
  EXPECT_EQ(few.FetchNames(&ne, &list), OVN_PLACE_DONE);

  // POI names with few matches append nothing; a cross-road query with a
  // road parent is refused.
  ovnCRoadPlace road;
  ovnBCRequest cross(1, 0, OVN_REQUEST_CROSS_ROADS, -1, "", &road);
  EXPECT_EQ(sel.FetchNames(&cross, &list), OVN_PLACE_BAD_REQUEST);
  ovnBCRequest pois(1, 0, OVN_REQUEST_POIS, -1, "", nullptr);
  EXPECT_EQ(sel.FetchNames(&pois, &list), OVN_PLACE_NO_NAME_LIST);  // no 00_poi.nlt
  ovnCDestinationSelection noDb(fake.Handle(), nullptr, nullptr, false, false, -1);
  EXPECT_EQ(noDb.FetchNames(&roads, &list), OVN_PLACE_NO_SEARCH);
}

TEST_F(NameFetchTest, LongWordsStayInsideTheSearchFields) {
  // A main prefix word of the map's data longer than the leading-word
  // field: it is cut to the field, from the lookup and from the cache.
  fake.m_PrefixWords.words[1] = "SAINTWORDLONGERTHANTWENTYLETTERS";
  ovnCDestinationSelection sel(fake.Handle(), nullptr, db, false, false, -1);
  int32_t key = 1;
  ASSERT_TRUE(sel.GetResolver().Load(&sel, &key));
  for (int pass = 0; pass < 2; ++pass) {
    ovnCityTextParts_t parts;
    char rest[100];
    ASSERT_TRUE(sel.GetResolver().SplitFirst("ST LOUIS", rest, &parts));
    EXPECT_STREQ(parts.first, "SAINTWORDLONGERTHAN");
    EXPECT_STREQ(rest, "LOUIS");
  }
  EXPECT_EQ(sel.GetResolver().CacheSize(), 1u);

  // A typed city text whose last word is longer than the state field runs
  // every stage of the city search without writing past it.
  ovnCityRequestOptions_t o;
  o.wantedKind = 4;
  ovnCCityRequest city(1, 0, OVN_REQUEST_CITIES, -1, "ST ABCDEFGHIJKLMNOPQRSTUVWXYZ", nullptr, o);
  PlaceOutput list;
  sel.Fetch(&city, &list);
  EXPECT_EQ(sel.GetDBFetcher().GetCityStage(), 6);
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
