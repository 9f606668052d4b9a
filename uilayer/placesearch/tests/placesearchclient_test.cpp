// The place search client over the demo town's place database, with the
// engine started from the demo device's WinCE.ini; and its state without an
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kx/maps/dbengine.h"
#include "ovnholdanemanager.h"
#include "townengine.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/town.h"
#include "ui/placesearchclient.h"

namespace {

// Collects the names in list order, so a test can check content and order in one comparison. An
// entry that is neither a category nor a point is skipped, so the result can be shorter than
// GetCount().
std::vector<std::string> Names(const PlaceOutput& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    if (auto* c = dynamic_cast<ovnCCategoryPlace*>(list.GetAt(i)))
      out.push_back(c->GetName());
    else if (auto* p = dynamic_cast<ovnCPOIPlace*>(list.GetAt(i)))
      out.push_back(p->GetName());
  }
  return out;
}

const trekdemo::Poi& PoiNamed(const std::string& name) {
  for (const trekdemo::Poi& p : trekdemo::DemoTown().pois)
    if (p.name == name) return p;
  // ADD_FAILURE marks the test as failed but lets it run on, and a reference has to be returned,
  // so an unknown name yields the town's first point.
  ADD_FAILURE() << name;
  return trekdemo::DemoTown().pois.front();
}

// Starts one engine for the whole suite and shares it between the tests. The search centre is
// static in the client and would carry over from test to test, so it is put back to 0, 0 before
// and after each one.
class PlaceSearchTown : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_engine = new mwtest::TownEngine();
    std::string error;
    // A failed start is just noted here. SetUp asserts on the text, so each test stops with the
    // reason before its body runs.
    if (!s_engine->Start("placesearch", &error)) s_error = error;
  }
  static void TearDownTestSuite() {
    delete s_engine;
    s_engine = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_error.empty()) << s_error;
    CPlaceSearchClient::SetSearchCentre(0.0, 0.0);
  }
  void TearDown() override { CPlaceSearchClient::SetSearchCentre(0.0, 0.0); }
  // Chooses the category of that name from list 0.
  static ovnBCPlace* Category(CPlaceSearchClient& client, const std::string& name) {
    // RefreshCategories has to come first, as an empty list gives null. The result points at a
    // record of list 0 and is good only as long as the list keeps that record.
    PlaceOutput& cats = client.Results(CPlaceSearchClient::kCategories);
    for (int32_t i = 0; i < cats.GetCount(); ++i)
      if (auto* c = dynamic_cast<ovnCCategoryPlace*>(cats.GetAt(i)); c && c->GetName() == name)
        return c;
    // Some tests pass this straight to SetCategory and then assert that GetCategory is not null,
    // which catches a missing name there.
    return nullptr;
  }
  static mwtest::TownEngine* s_engine;
  static std::string s_error;
};
mwtest::TownEngine* PlaceSearchTown::s_engine = nullptr;
std::string PlaceSearchTown::s_error;

TEST_F(PlaceSearchTown, TheTownImageHoldsThePlacesWithItsBox) {
  kxCDbMapSet* images = ovnCHoldaneManager::GetMapImageList();
  ASSERT_NE(images, nullptr);
  // The town's image among the device's (the empty map comes first).
  kxCDbMapImage* town = images->GetFirstImage();
  while (town != nullptr && std::string(town->GetPath()) != trekdemo::kMapImage)
    town = images->GetNextImage();
  ASSERT_NE(town, nullptr);
  EXPECT_EQ(town->GetType(), 3);
  double box[4] = {};
  ASSERT_TRUE(town->GetBounds(box));
  const trekdemo::Town& t = trekdemo::DemoTown();
  // The checks are one-sided: the box may reach beyond the town by any amount, but may cut off no
  // more than 0.001 degree at an edge.
  EXPECT_LE(box[0], t.west + 1e-3);
  EXPECT_GE(box[1], t.east - 1e-3);
  EXPECT_LE(box[2], -t.north + 1e-3);  // latitudes negated
  // Negating swaps the order of the latitudes: a town from 47.0 to 47.1 north needs box[2] near
  // -47.1 or below and box[3] near -47.0 or above.
  EXPECT_GE(box[3], -t.south - 1e-3);
  EXPECT_LT(box[2], box[3]);
}

// Takes one client through the whole chain, where each step needs the one before: the category is
// a record of the refreshed category list, the place is a record of the places found for it, and
// the detail getters read what SelectPlace left.
TEST_F(PlaceSearchTown, CategoriesThenPointsNearTheCentreThenTheDetail) {
  CPlaceSearchClient client;
  ASSERT_TRUE(client.RefreshCategories(true));
  EXPECT_TRUE(client.HasSelection());  // the type-3 image was taken by itself
  EXPECT_EQ(client.GetRequestKind(), 2);
  const std::vector<std::string> categories =
      Names(client.Results(CPlaceSearchClient::kCategories));
  // Tests for presence only: the database may hold further categories, and their order is left
  // open.
  for (const std::string& c : trekdemo::DemoTown().categories)
    EXPECT_NE(std::find(categories.begin(), categories.end(), c), categories.end()) << c;

  ovnBCPlace* food = Category(client, "Food");
  ASSERT_NE(food, nullptr);
  client.SetCategory(food);
  const trekdemo::Poi& cafe = PoiNamed("Market Cafe");
  CPlaceSearchClient::SetSearchCentre(cafe.at.lon, cafe.at.lat);
  // The centre must be set before this call. Around the default centre the same request succeeds
  // with no places at all.
  ASSERT_TRUE(client.RefreshPlacesFor(10, true, 4));
  const std::vector<std::string> food3 = Names(client.Results(CPlaceSearchClient::kPlaces));
  // The town's three food places, the nearest first.
  ASSERT_EQ(food3.size(), 3u);
  // The centre is the cafe's own position, so its distance is about zero and it must lead. The
  // order of the other two is not checked.
  EXPECT_EQ(food3[0], "Market Cafe");
  EXPECT_NE(std::find(food3.begin(), food3.end(), "Old Mill Inn"), food3.end());

  ovnBCPlace* chosen = client.Results(CPlaceSearchClient::kPlaces).GetAt(0);
  ASSERT_TRUE(client.SelectPlace(chosen));
  EXPECT_EQ(client.GetSelection(), chosen);
  ASSERT_NE(client.GetPlaceDetail(), nullptr);
  double lon = 0, lat = 0;
  ASSERT_TRUE(client.GetPlacePosition(&lon, &lat));
  // 0.0001 degree is about 11 metres of latitude, which leaves room for rounding in the stored
  // coordinates.
  EXPECT_NEAR(lon, cafe.at.lon, 1e-4);
  EXPECT_NEAR(lat, cafe.at.lat, 1e-4);
  WCHAR wide[CPlaceSearchClient::kTextSize] = {};
  ASSERT_TRUE(client.GetPlaceName(wide, CPlaceSearchClient::kTextSize));
  EXPECT_EQ(std::u16string(wide), u"Market Cafe");
  // The wide getter wants a buffer of the full kTextSize: one character less is refused, however
  // short the name is.
  EXPECT_FALSE(client.GetPlaceName(wide, CPlaceSearchClient::kTextSize - 1));
  // The narrow getter measures the text it copies.
  char narrow[12] = {};
  // "Market Cafe" has 11 characters and needs 12 with the terminator. So 12 is an exact fit, and
  // 11 is refused rather than cut short.
  EXPECT_TRUE(client.GetPlaceName(narrow, 12));
  EXPECT_STREQ(narrow, "Market Cafe");
  EXPECT_FALSE(client.GetPlaceName(narrow, 11));
  // The point's address is one of its detail texts.
  const trekdemo::StreetHit hit = trekdemo::NearestStreet(trekdemo::DemoTown(), cafe.at);
  // The street number is used as an index just below, so a negative one must stop the test here.
  ASSERT_GE(hit.street, 0);
  const std::string address =
      std::to_string(hit.houseNumber) + " " + trekdemo::DemoTown().streets[hit.street].name;
  char t1[256] = {}, t2[256] = {}, t3[256] = {};
  ASSERT_TRUE(client.GetPlaceText1(t1, sizeof t1));
  ASSERT_TRUE(client.GetPlaceText2(t2, sizeof t2));
  ASSERT_TRUE(client.GetPlaceText3(t3, sizeof t3));
  // Which of the three texts carries the address is left open. On failure all three are printed.
  EXPECT_TRUE(address == t1 || address == t2 || address == t3) << t1 << "|" << t2 << "|" << t3;

  // A text searches the points by name near the centre.
  client.SetCategory(nullptr);
  ASSERT_TRUE(client.SearchPlaces("Fuel", 10));
  // The centre is still the cafe. The comparison fixes the order as well as the content, and both
  // names end in "Fuel", so the match is not tied to the start of a name.
  EXPECT_EQ(Names(client.Results(CPlaceSearchClient::kPlaces)),
            (std::vector<std::string>{"Riverside Fuel", "North Gate Fuel"}));
}

TEST_F(PlaceSearchTown, TheCentreZeroSearchesAroundTheDefault) {
  double lon = 0, lat = 0;
  CPlaceSearchClient::GetSearchCentre(&lon, &lat);
  // SetUp left the centre at 0, 0, and the getter answers with the default instead of zeros: that
  // pair stands for "no centre set".
  EXPECT_EQ(lon, CPlaceSearchClient::kDefaultLongitude);
  EXPECT_EQ(lat, CPlaceSearchClient::kDefaultLatitude);
  CPlaceSearchClient client;
  ASSERT_TRUE(client.RefreshCategories(true));
  client.SetCategory(Category(client, "Food"));
  ASSERT_NE(client.GetCategory(), nullptr);
  // The town lies thousands of kilometres from the default centre.
  ASSERT_TRUE(client.RefreshPlacesFor(10, true, 4));
  // True means that the request was carried out, not that it found something, so the count needs
  // its own check.
  EXPECT_EQ(client.Results(CPlaceSearchClient::kPlaces).GetCount(), 0);
  const trekdemo::Town& t = trekdemo::DemoTown();
  // Only the centre changes, to the middle of the town's box. The client and its category stay as
  // they were, so the step from 0 to 3 places comes from the position alone.
  CPlaceSearchClient::SetSearchCentre((t.west + t.east) / 2, (t.north + t.south) / 2);
  ASSERT_TRUE(client.RefreshPlacesFor(10, true, 4));
  EXPECT_EQ(client.Results(CPlaceSearchClient::kPlaces).GetCount(), 3);
}

TEST_F(PlaceSearchTown, ARequestWithoutCategoryOrTextIsEmpty) {
  CPlaceSearchClient client;
  // The "Clinic" search below finds its point from this same centre, so the empty lists before it
  // come from the missing criteria and not from the distance.
  CPlaceSearchClient::SetSearchCentre(8.0, 47.0);
  // Asking for nothing counts as success with an empty list, not as a failure.
  EXPECT_TRUE(client.SearchPlaces("", 10));
  EXPECT_EQ(client.Results(CPlaceSearchClient::kPlaces).GetCount(), 0);
  EXPECT_TRUE(client.RefreshPlaces(10));  // no filter: nothing asked
  EXPECT_EQ(client.Results(CPlaceSearchClient::kPlaces).GetCount(), 0);
  // A name filter is the text of RefreshPlaces.
  client.SetNameFilter(u"Clinic");
  // The same call as above, now with a filter. No category list was loaded in this client, so a
  // search by text does not depend on one.
  ASSERT_TRUE(client.RefreshPlaces(10));
  EXPECT_EQ(Names(client.Results(CPlaceSearchClient::kPlaces)),
            (std::vector<std::string>{"Town Clinic"}));
  // State word 0 clears the category lists and the filter; clearing them
  // keeps the word it had.
  client.SetStateWord(0);
  EXPECT_EQ(client.GetNameFilter(), nullptr);
  EXPECT_EQ(client.Results(CPlaceSearchClient::kPlaces).GetCount(), 0);
  client.SetStateWord(5);
  client.ClearCategoryLists();
  // Clearing moves the current word, 5, into the previous word and sets the current one to 0.
  EXPECT_EQ(client.GetPreviousStateWord(), 5);
  EXPECT_EQ(client.GetStateWord(), 0);
}

TEST_F(PlaceSearchTown, ANewRequestContextBuildsANewSelection) {
  CPlaceSearchClient client;
  ASSERT_TRUE(client.RefreshCategories(true));
  ASSERT_TRUE(client.HasSelection());
  kxCDbMapImage* image = client.GetRequestImage();
  // A word other than 0, so that the reset below can be seen.
  client.SetStateWord(3);
  // This is the very image the client already used, so the selection is dropped by the call itself
  // and not by a change of image.
  client.SetRequestContext(image, 2, nullptr);
  EXPECT_FALSE(client.HasSelection());
  EXPECT_EQ(client.GetStateWord(), 0);
  ASSERT_TRUE(client.RefreshCategories(true));
  EXPECT_TRUE(client.HasSelection());
  EXPECT_GT(client.Results(CPlaceSearchClient::kCategories).GetCount(), 0);
}

TEST_F(PlaceSearchTown, ClearingTheCategoryListsForgetsTheirChosenRecords) {
  CPlaceSearchClient client;
  ASSERT_TRUE(client.RefreshCategories(true));
  client.SetCategory(Category(client, "Fuel"));
  ASSERT_NE(client.GetCategory(), nullptr);
  // The chosen category lived in list 0: nothing may point at it after.
  client.SetStateWord(0);
  EXPECT_EQ(client.GetCategory(), nullptr);
  // Subcategories belong to a chosen category, so without one the refresh reports failure, unlike
  // RefreshPlaces without a filter, which returns true.
  EXPECT_FALSE(client.RefreshSubcategories(true));
  EXPECT_EQ(client.Results(CPlaceSearchClient::kSubcategories).GetCount(), 0);
}

TEST_F(PlaceSearchTown, GroupsOfTheTownsPlaceDatabase) {
  CPlaceSearchClient client;
  ASSERT_TRUE(client.RefreshCategories(true));  // the request context
  ASSERT_TRUE(client.RefreshGroups(20, true));
  PlaceOutput& groups = client.Results(CPlaceSearchClient::kGroups);
  ASSERT_GT(groups.GetCount(), 0);
  ASSERT_EQ(groups.GetCount(), 2);
  // The streets, then the points of interest.
  auto* streets = dynamic_cast<ovnCGroupPlace*>(groups.GetAt(0));
  auto* points = dynamic_cast<ovnCGroupPlace*>(groups.GetAt(1));
  ASSERT_TRUE(streets != nullptr && points != nullptr);
  EXPECT_EQ(points->GetMemberCount(), static_cast<int32_t>(trekdemo::DemoTown().pois.size()));
  // The points near the centre, nearest first; an entry's detail.
  const trekdemo::Poi& cafe = PoiNamed("Market Cafe");
  // The centre is moved after the groups were read and before the entries are requested, since it
  // decides the order of the entries.
  CPlaceSearchClient::SetSearchCentre(cafe.at.lon, cafe.at.lat);
  client.SetGroup(points);
  ASSERT_TRUE(client.RefreshGroupEntries(20, true));
  PlaceOutput& entries = client.Results(CPlaceSearchClient::kGroupEntries);
  ASSERT_EQ(entries.GetCount(), static_cast<int32_t>(trekdemo::DemoTown().pois.size()));
  auto* first = dynamic_cast<ovnCGroupMemberPlace*>(entries.GetAt(0));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName(), "Market Cafe");
  ASSERT_TRUE(client.SelectGroupEntry(first));
  EXPECT_EQ(client.GetGroupEntry(), first);
  // The detail belongs to the entry chosen by SelectGroupEntry, so it is read after that call.
  auto* detail = dynamic_cast<ovnCGroupDetailPlace*>(client.GetGroupEntryDetail());
  ASSERT_NE(detail, nullptr);
  EXPECT_NEAR(detail->GetPosition().lat, cafe.at.lat, 1e-4);
  // Without a group there are no entries.
  client.ClearGroupLists();
  EXPECT_EQ(client.GetGroup(), nullptr);
  EXPECT_FALSE(client.HasSelection());
  EXPECT_FALSE(client.RefreshGroupEntries(20, true));
}

TEST_F(PlaceSearchTown, TheSharedClientIsMadeOnceInTheMap) {
  ovnCNamedObjectMap map;
  CPlaceSearchClient* a = GetPlaceSearchClient(&map);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetPlaceSearchClient(&map), a);
  // The client is filed in the map under 9, which is how the second call comes back with the same
  // object.
  EXPECT_EQ(map.Find(9, nullptr), a);
  EXPECT_EQ(GetPlaceSearchClient(nullptr), nullptr);
}

// Counts the notices. Listen starts a subscription, and the end of either the listener or the
// client ends it, so the tests have no call to unsubscribe.
struct CountingListener : CPlaceSearchListener {
  void OnPlaceResultsChanged() override { ++told; }
  int told = 0;
};

// A reload of the maps drops every record and the selection, which point
// into the old maps, and tells each listener once; subscribing is not
// taken for a change. The state words stay for the screens to restore.
TEST_F(PlaceSearchTown, AMapChangeDropsTheResultsAndTellsTheListeners) {
  CPlaceSearchClient client;
  // Declared after the client and so destroyed before it: both leave a client that still exists.
  // The opposite order has its own test below.
  CountingListener first, second;
  ASSERT_TRUE(first.Listen(&client));
  ASSERT_TRUE(client.RefreshCategories(true));
  client.SetCategory(Category(client, "Food"));
  ASSERT_NE(client.GetCategory(), nullptr);
  const trekdemo::Poi& cafe = PoiNamed("Market Cafe");
  CPlaceSearchClient::SetSearchCentre(cafe.at.lon, cafe.at.lat);
  ASSERT_TRUE(client.RefreshPlacesFor(10, true, 4));
  ASSERT_GT(client.Results(CPlaceSearchClient::kPlaces).GetCount(), 0);
  ASSERT_TRUE(client.SelectPlace(client.Results(CPlaceSearchClient::kPlaces).GetAt(0)));
  ASSERT_TRUE(client.RefreshGroups(20, true));
  client.SetState(3);
  ASSERT_TRUE(second.Listen(&client));
  // The first listener was there during the refreshes and the selection, the second joined a
  // client full of results. Neither was told, so those steps do not count as changes.
  EXPECT_EQ(first.told + second.told, 0);

  // The steps above left categories, places, a selection and its detail, so the checks below
  // cannot pass merely because the client was empty from the start.
  client.OnMapsChanging();
  EXPECT_EQ(first.told, 1);
  EXPECT_EQ(second.told, 1);
  for (int32_t l = 0; l < CPlaceSearchClient::kListCount; ++l)
    EXPECT_EQ(client.Results(static_cast<CPlaceSearchClient::List>(l)).GetCount(), 0) << l;
  EXPECT_EQ(client.GetCategory(), nullptr);
  EXPECT_EQ(client.GetSelection(), nullptr);
  EXPECT_EQ(client.GetPlaceDetail(), nullptr);
  EXPECT_EQ(client.GetRequestImage(), nullptr);
  EXPECT_FALSE(client.HasSelection());
  double lon = 0, lat = 0;
  EXPECT_FALSE(client.GetPlacePosition(&lon, &lat));
  EXPECT_EQ(client.GetStateWord(), 3);

  // A listener that went hears nothing more; the client searches afresh.
  {
    // Subscribed for this block only. Were the subscription to outlast it, the next change would
    // call a destroyed object.
    CountingListener gone;
    ASSERT_TRUE(gone.Listen(&client));
  }
  client.OnMapsChanging();
  // The client was already empty, yet the second change is announced too: the count goes from 1 to
  // 2.
  EXPECT_EQ(first.told, 2);
  ASSERT_TRUE(client.RefreshCategories(true));
  EXPECT_TRUE(client.HasSelection());
  EXPECT_GT(client.Results(CPlaceSearchClient::kCategories).GetCount(), 0);
}

// A client that goes first takes its listeners' subscriptions with it.
TEST_F(PlaceSearchTown, AListenerOutlivesItsClient) {
  // Declared outside the block, so its own destructor runs when the client is long gone and must
  // not reach back into it.
  CountingListener listener;
  {
    CPlaceSearchClient client;
    ASSERT_TRUE(listener.Listen(&client));
  }
  EXPECT_EQ(listener.told, 0);
}

// Before the engine starts there is no map database: nothing is searched.
TEST(PlaceSearchNoEngine, RefreshesFailAndListsStayEmpty) {
  // A plain TEST without the fixture, so no engine is started for it. The suite above deletes its
  // engine when it ends.
  CPlaceSearchClient client;
  EXPECT_FALSE(client.HasImageType1());
  EXPECT_FALSE(client.RefreshCategories(true));
  EXPECT_FALSE(client.HasSelection());
  EXPECT_EQ(client.Results(CPlaceSearchClient::kCategories).GetCount(), 0);
  EXPECT_FALSE(client.RefreshGroups(10, true));
  EXPECT_FALSE(client.SelectPlace(nullptr));
  WCHAR wide[CPlaceSearchClient::kTextSize];
  EXPECT_FALSE(client.GetPlaceText1(wide, CPlaceSearchClient::kTextSize));  // no place chosen

  const char* name = nullptr;
  // Needs no engine: the name is what follows the last backslash.
  EXPECT_TRUE(CPlaceSearchClient::FileNameOfPath("\\HDD\\Maps\\Town.imi", &name));
  EXPECT_STREQ(name, "Town.imi");
  // Without a backslash the call fails, even though the text is itself a file name.
  EXPECT_FALSE(CPlaceSearchClient::FileNameOfPath("Town.imi", &name));
  EXPECT_FALSE(CPlaceSearchClient::FileNameOfPath("", &name));
}

}  // namespace
