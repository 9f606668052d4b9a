// A place's pages as the user meets them: the Info page's text from
// scripted place details (ranges, groups of flags, "field" details, an
// unknown category), the category icons, and screen 94 over a place of the
// demo town with its name, coordinates, direction and distance, the
// Options page by the page key and Go To starting the route to the place.
#include <gtest/gtest.h>

#include <algorithm>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/applayouts.h"
#include "brenlo/screenstage.h"
#include "ce/utf.h"
#include "geocoding/placerecords.h"
#include "items/itemvalues.h"
#include "mainmapcontrol.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "peg/pegkit.h"
#include "placesearch/placeinfo.h"
#include "placesearch/placeoptions.h"
#include "placesearch/placepages.h"
#include "placesearch/placepoint.h"
#include "placesearch/placeresultlist.h"
#include "profilestage.h"
#include "routes/routemanager.h"
#include "townengine.h"
#include "townplaces.h"
#include "townscreens.h"
#include "trekdemo/town.h"
#include "ui/notebook.h"
#include "ui/placesearchclient.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

using screentest::Host;

// Checks what the user is told about a found place, first through plain functions fed from tables
// and then through the real screens over the demo town. The screen tests share one order: set the
// position, start the flow and its host, choose a place on the UI thread, then open the pages,
// which show the client's selection. Expected names and positions are mostly read from that same
// client, so no test depends on a particular place of the town. Route, position and client outlive
// a single screen, which is why the fixture resets the first two around each test.
struct Attr {
  const char* name;
  const char* value;
};

std::u16string InfoOf(const char* category, const char* subcategory,
                      std::initializer_list<Attr> attributes) {
  // The order of the attributes is kept, and it matters: a group header applies to the flags that
  // come after it.
  ovnCPlaceAttributeList list;
  for (const Attr& a : attributes) list.Add(new ovnCPlaceAttribute(a.name, a.value));
  return BuildPlaceInfoText(category, subcategory, &list);
}

// The whole text is compared, so a missing line break or an extra line fails too. A null category
// or subcategory writes no line.
TEST(PlaceInfoText, CategoryAttributesRangesAndGroups) {
  struct Case {
    const char* what;
    const char* category;
    const char* subcategory;
    // The list's elements live as long as the cases table because the table is initialised
    // directly from braces. A Case copied to somewhere that outlives the table would point at
    // elements that are gone.
    std::initializer_list<Attr> attributes;
    std::u16string expected;
  };
  // In the Payment case the header is held back when read. Cash has the value "y" and prints as a
  // plain pair; Card has "x", so it is a flag and brings out the header first; Cheque follows
  // without it. In the fields case the presence of "field1" suppresses Phone as well, leaving just
  // the category. "Rightmost" is left out although it is no range, since its name begins with
  // Right.
  const Case cases[] = {
      {"category and subcategory", "Food", "Cafe", {}, u"Category: Food\nSubCategory: Cafe\n"},
      {"a subcategory named as its category", "Food", "Food", {}, u"Category: Food\n"},
      {"a NOSUB subcategory", "Food", "NOSUB Food", {}, u"Category: Food\n"},
      {"a subcategory alone", nullptr, "Cafe", {}, u"SubCategory: Cafe\n"},
      {"address ranges",
       nullptr,
       nullptr,
       {{"Left From", "100"}, {"Left To", "198"}, {"Right From", "101"}, {"Right To", "199"}},
       u"Left From - To: 100 - 198\nRight From - To: 101 - 199\n"},
      {"a detail of fields only",
       "Food",
       nullptr,
       {{"field1", "a"}, {"Phone", "555"}},
       u"Category: Food\n"},
      {"plain attributes; empty and Right ones left out",
       nullptr,
       nullptr,
       {{"Phone", "555 0100"}, {"Fax", ""}, {"Rightmost", "y"}},
       u"Phone: 555 0100\n"},
      {"a group header once, before its first flag",
       nullptr,
       nullptr,
       {{"@@Payment @", ""}, {"Cash", "y"}, {"Card", "x"}, {"Cheque", "x"}},
       u"Cash: y\n   Payment:\nCard\nCheque\n"},
      {"a flag without a group", nullptr, nullptr, {{"Parking", "x"}}, u"Parking\n"},
      // A group name without its closing '@' starts no group (and reads
      // nothing before the name).
      {"a group without its closing @",
       nullptr,
       nullptr,
       {{"@@Payment", ""}, {"Card", "x"}},
       u"Card\n"},
      {"the bare marker", nullptr, nullptr, {{"@@", ""}, {"Card", "x"}}, u"Card\n"},
      {"a new group without a closing @ drops the pending one",
       nullptr,
       nullptr,
       {{"@@Payment @", ""}, {"@@Open", ""}, {"Sunday", "x"}},
       u"Sunday\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InfoOf(c.category, c.subcategory, c.attributes), c.expected) << c.what;
}

// The neighbours 0x2A39, 0x2A3A and 0x2A3B give 775, 626 and 653, so a lookup that is off by one
// shows up. The unknown 0x9999 and the negative code both get 775.
TEST(PlaceInfoText, IconsByCategoryCode) {
  struct Case {
    int32_t code;
    uint16_t icon;
  };
  // First and last codes of groups, a code listed under two icons' rows in
  // the full table (its first entry counts), and codes the table lacks.
  const Case cases[] = {{0x0202, 556}, {0x3801, 556}, {0x2A3A, 626}, {0x2E1C, 664}, {0x0001, 579},
                        {0x2A3B, 653}, {0x2A39, 775}, {0x9999, 775}, {-1, 775}};
  // The code is printed in hexadecimal on failure, to match the table; -1 appears as ffffffff.
  for (const Case& c : cases) EXPECT_EQ(PoiCategoryIconId(c.code), c.icon) << std::hex << c.code;
}

TEST(PlaceInfoText, HiddenMarkerBytesAreNotShown) {
  // The hex escape ends at the O, which is no hex digit. A name beginning with A to F would be
  // swallowed into the escape and would need a split literal.
  EXPECT_EQ(ShownPlaceName("\x01Old Mill"), u"Old Mill");
  EXPECT_EQ(ShownPlaceName("Old Mill"), u"Old Mill");
  EXPECT_EQ(ShownPlaceName(""), u"");
  // Null is accepted and gives an empty name, the same as an empty string.
  EXPECT_EQ(ShownPlaceName(nullptr), u"");
}

// Built at the first call and kept until the process ends, so all hosts share one object and a
// change made by one test would be seen by the next. The tables are emptied before the
// application's layouts are filled in, so nothing put there earlier remains.
brenlotest::Layouts& AppLayouts() {
  static auto* l = [] {
    auto* x = new brenlotest::Layouts;
    x->Screen(23, brenlotest::Layouts::Full(), {});
    x->tables = LayoutTables{};
    FillAppLayouts(&x->tables);
    x->tables.tags = LayoutLoader::BodyLengths();
    return x;
  }();
  return *l;
}

class PlaceInfo : public townplaces::ScreensTest {
 protected:
  PlaceInfo() : ScreensTest("placeinfo") {}
  void SetUp() override {
    ScreensTest::SetUp();
    // The route manager is a single instance for the process, so a route from an earlier test
    // could still be active here.
    CRouteManager::Instance()->CancelRoute();
  }
  void TearDown() override {
    CRouteManager::Instance()->CancelRoute();
    // A blank position replaces the one set by StandInTown, or a later test that expects no fix
    // would find this one.
    PositionCache().Store(ovnPositionData_t{});
    ScreensTest::TearDown();
  }
  // Tests and screens meet through this map: the client found in it by a test is the one whose
  // selection the pages show. Null comes back when there is no controller or its map cannot be
  // made.
  static ovnCNamedObjectMap* Map() {
    CScreenController* c = GetScreenController();
    return c != nullptr && c->EnsureObjectMap() ? c->GetObjectMap() : nullptr;
  }
  // Here: the town's centre, with or without a fix.
  static void StandInTown(bool fix) { townplaces::StandInTheTownsCentre(fix); }
  // The town's nearest Food place chosen as the result list leaves it.
  static void ChooseNearestFood(bool ownKind = false) {
    CPlaceSearchClient* client = GetPlaceSearchClient(Map());
    // A failed ASSERT leaves just this helper, not the test that called it; the test then goes on
    // without a fresh selection.
    ASSERT_TRUE(townplaces::ChooseCategory(client, "Food", ownKind));
    // The sort order is set before the refresh, so that result 0 is the nearest place.
    client->SetSortFlag(1);
    ASSERT_TRUE(client->RefreshPlacesFor(10, true, 0));
    ASSERT_GT(client->Results(CPlaceSearchClient::kPlaces).GetCount(), 0);
    client->SelectPlace(client->Results(CPlaceSearchClient::kPlaces).GetAt(0));
  }
  // Searches each top window, since the pages need not be in the first one. Null means that they
  // are closed, which the reload test relies on.
  static CPlaceSearchPages* Pages() {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (auto* p = dynamic_cast<CPlaceSearchPages*>(s->Find(CPlaceSearchPages::kClassId, true)))
        return p;
    return nullptr;
  }
  // Looked up anew at each call, so that no test keeps a pointer to a page across a close.
  static CPlaceInfoScreen* Info() {
    CPlaceSearchPages* p = Pages();
    return p ? dynamic_cast<CPlaceInfoScreen*>(p->Find(CPlaceInfoScreen::kClassId, true)) : nullptr;
  }
  // Gives the script text for the tap and does not run it; callers may append further commands.
  // The rectangle is read at the call, so the control must already exist.
  static std::string TapOn(PegThing* t) { return screentest::TapMiddle(t->Rect()); }

  maptest::MainMapControl m_mapControl;
};

TEST_F(PlaceInfo, TheChosenPlaceWithItsPositionDirectionDistanceAndCategory) {
  StandInTown(false);
  CAppScreenFlowMap flow(1);
  Host host(&flow, &AppLayouts());
  screentest::RunOnUi([] { ChooseNearestFood(); });
  CPlaceSearchClient* client = GetPlaceSearchClient(Map());
  std::u16string name;
  double lon = 0, lat = 0;
  // The expected values are taken from the client before the pages open, independently of what the
  // page shows.
  ASSERT_TRUE(GetChosenPlace(client, &name, &lon, &lat));
  host.Post(screentest::kOpen, CPlaceSearchPages::kScreenId, 0);
  ASSERT_NE(Info(), nullptr);
  Host::Script("snap placesearch_place_info");
  const std::vector<std::u16string> drawn = host.Drawn();
  EXPECT_TRUE(Host::Has(drawn, name));
  EXPECT_EQ(Info()->FieldText(CPlaceInfoScreen::kName), name);
  // The page holds whole numbers, so the client's degrees go through the conversion before they
  // are compared.
  EXPECT_EQ(Info()->Longitude(), DegreesToE5(lon));
  EXPECT_EQ(Info()->Latitude(), DegreesToE5(lat));
  EXPECT_EQ(Info()->Caption(CPlaceInfoScreen::kFirstLine), u"LAT");
  EXPECT_FALSE(Info()->FieldText(CPlaceInfoScreen::kFirstLine).empty());
  // No fix: no direction, a distance all the same.
  EXPECT_EQ(Info()->FieldText(CPlaceInfoScreen::kDirection), u"-");
  EXPECT_GT(Info()->Distance(), 0);
  EXPECT_FALSE(Info()->FieldText(CPlaceInfoScreen::kDistance).empty());
  EXPECT_NE(Info()->UnitImage(), 0);
  // Searching backwards from position 0 can match just at the start, so this tests a prefix; what
  // follows depends on the place.
  EXPECT_EQ(Info()->InfoText().rfind(u"Category: Food\n", 0), 0u)
      << ce::to_utf8(Info()->InfoText());
  // The pages are closed and opened again so that a new page is filled with the fix in place.
  host.Post(screentest::kClose, CPlaceSearchPages::kScreenId, 0);

  // With a fix the direction is a compass point.
  StandInTown(true);
  host.Post(screentest::kOpen, CPlaceSearchPages::kScreenId, 0);
  ASSERT_NE(Info(), nullptr);
  const std::u16string direction = Info()->FieldText(CPlaceInfoScreen::kDirection);
  EXPECT_NE(direction, u"-");
  // Two letters at most: N and SW pass, NNW would not.
  EXPECT_LE(direction.size(), 2u);
}

// The town's map searched as the kind it reports (a map image with its
// place database), as the device's search screens choose it: the chosen
// place fills the page all the same.
TEST_F(PlaceInfo, APlaceOfAMapImageSearchedAsItsOwnKindFillsThePage) {
  StandInTown(true);
  CAppScreenFlowMap flow(1);
  Host host(&flow, &AppLayouts());
  // True asks for the kind the map itself reports; the other tests leave it false.
  screentest::RunOnUi([] { ChooseNearestFood(true); });
  CPlaceSearchClient* client = GetPlaceSearchClient(Map());
  // Checked before the page opens, because with another kind this test would no longer cover the
  // map image's own place database.
  ASSERT_EQ(client->GetRequestKind(), 3) << "the town's image has its place database";
  std::u16string name;
  double lon = 0, lat = 0;
  ASSERT_TRUE(GetChosenPlace(client, &name, &lon, &lat));
  host.Post(screentest::kOpen, CPlaceSearchPages::kScreenId, 0);
  ASSERT_NE(Info(), nullptr);
  EXPECT_EQ(Info()->FieldText(CPlaceInfoScreen::kName), name);
  EXPECT_EQ(Info()->Longitude(), DegreesToE5(lon));
  EXPECT_FALSE(Info()->FieldText(CPlaceInfoScreen::kFirstLine).empty());
  EXPECT_NE(Info()->FieldText(CPlaceInfoScreen::kDirection), u"-");
  EXPECT_GT(Info()->Distance(), 0);
  EXPECT_EQ(Info()->InfoText().rfind(u"Category: Food\n", 0), 0u)
      << ce::to_utf8(Info()->InfoText());
}

// A member of one of the town's groups: its name and the position of
// its detail, the captions LAT and LONG, no category text.
TEST_F(PlaceInfo, AGroupMemberWithThePositionOfItsDetail) {
  StandInTown(true);
  CAppScreenFlowMap flow(1);
  Host host(&flow, &AppLayouts());
  std::u16string name;
  double lon = 0, lat = 0;
  // An ASSERT in here ends just the lambda. The check for an empty name after it stops the test in
  // that case.
  screentest::RunOnUi([&] {
    CPlaceSearchClient* client = GetPlaceSearchClient(Map());
    ASSERT_TRUE(townplaces::ChooseCategory(client, "Food"));
    ASSERT_TRUE(client->RefreshGroups(CPlaceResultList::kResultCount, true));
    ASSERT_GT(client->Results(CPlaceSearchClient::kGroups).GetCount(), 0);
    // The first group with members, as the result list walks to it.
    const PlaceOutput& groups = client->Results(CPlaceSearchClient::kGroups);
    // A group may have no members, so the loop tries them in turn. The state is set before each
    // refresh, and the members go to a result set of their own, which leaves the groups being
    // walked in place. The break keeps the client on the group that had members.
    for (int32_t g = 0; g < groups.GetCount(); ++g) {
      client->SetGroup(groups.GetAt(g));
      client->SetState(kPlaceStateGroupMembers);
      if (client->RefreshGroupEntries(CPlaceResultList::kResultCount, true) &&
          client->Results(CPlaceSearchClient::kGroupEntries).GetCount() > 0)
        break;
    }
    ASSERT_GT(client->Results(CPlaceSearchClient::kGroupEntries).GetCount(), 0);
    client->SelectGroupEntry(client->Results(CPlaceSearchClient::kGroupEntries).GetAt(0));
    ASSERT_TRUE(GetChosenPlace(client, &name, &lon, &lat));
  });
  ASSERT_FALSE(name.empty());
  host.Post(screentest::kOpen, CPlaceSearchPages::kScreenId, 0);
  ASSERT_NE(Info(), nullptr);
  Host::Script("snap placesearch_group_member_info");
  EXPECT_EQ(Info()->FieldText(CPlaceInfoScreen::kName), name);
  EXPECT_EQ(Info()->Longitude(), DegreesToE5(lon));
  EXPECT_EQ(Info()->Latitude(), DegreesToE5(lat));
  // Page and client would also agree if both had no position, so the comparison above needs a
  // value other than zero.
  EXPECT_NE(lon, 0.0) << "the detail's position";
  EXPECT_EQ(Info()->Caption(CPlaceInfoScreen::kFirstLine), u"LAT");
  EXPECT_EQ(Info()->Caption(CPlaceInfoScreen::kSecondLine), u"LONG");
  EXPECT_TRUE(Info()->InfoText().empty());
  EXPECT_NE(Info()->FieldText(CPlaceInfoScreen::kDirection), u"-");
}

TEST_F(PlaceInfo, ThePageKeysSwitchToOptionsAndBack) {
  StandInTown(true);
  CAppScreenFlowMap flow(1);
  Host host(&flow, &AppLayouts());
  screentest::RunOnUi([] { ChooseNearestFood(); });
  host.Post(screentest::kOpen, CPlaceSearchPages::kScreenId, 0);
  ASSERT_NE(Pages(), nullptr);
  host.Drawn();
  // The click signal goes straight to the pages on the UI thread, without a tap, so the test does
  // not depend on where the key is drawn.
  auto press = [](WORD key) {
    screentest::RunOnUi(
        [key] { Pages()->Message(PegMessage(PegSignalType(key, kPegSigClicked), Pages(), 0)); });
  };
  // There are two tabs: key 101 goes from 0 to 1 and then round to 0 again, and key 104 also leads
  // from 0 to 1.
  press(101);
  Host::Script("idle; snap placesearch_place_pages_options");
  EXPECT_EQ(Pages()->Pages()->CurrentTab(), 1);
  EXPECT_NE(dynamic_cast<CPlaceOptionsScreen*>(Pages()->ShownPage()), nullptr);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Alert is OFF"));
  press(101);
  EXPECT_EQ(Pages()->Pages()->CurrentTab(), 0);
  press(104);
  EXPECT_EQ(Pages()->Pages()->CurrentTab(), 1);
}

// The maps reloaded while a place's pages are shown: the place may have
// gone with them, so the pages close as by Back, and the client keeps
// nothing of the old maps; the same search over the new maps finds the
// place again.
TEST_F(PlaceInfo, AMapReloadClosesThePagesAndTheNextSearchUsesTheNewMaps) {
  StandInTown(true);
  CAppScreenFlowMap flow(1);
  Host host(&flow, &AppLayouts());
  screentest::RunOnUi([] { ChooseNearestFood(); });
  CPlaceSearchClient* client = GetPlaceSearchClient(Map());
  std::u16string before;
  // The name is copied into a string, since the place itself may not outlast the reload and can be
  // compared afterwards just by its name.
  ASSERT_TRUE(GetChosenPlace(client, &before, nullptr, nullptr));
  host.Post(screentest::kOpen, CPlaceSearchPages::kScreenId, 0);
  ASSERT_NE(Pages(), nullptr);
  // The outcome is carried out of the lambda so that the ASSERT can end the test itself.
  bool reloaded = false;
  screentest::RunOnUi([&] { reloaded = townplaces::ReloadTheTownsMaps(); });
  ASSERT_TRUE(reloaded);
  // Lets the UI finish what the reload set going before the screens are looked at.
  Host::Script("idle");
  EXPECT_EQ(Pages(), nullptr);
  // The window tree was checked above; the flow's own stack is a separate record and must have
  // dropped the screen too.
  const std::vector<int> stack = host.Stack();
  EXPECT_EQ(std::count(stack.begin(), stack.end(), CPlaceSearchPages::kScreenId), 0);
  // The client is the same object as before the reload, but its selection must be gone, as it
  // pointed at a place of the old maps.
  EXPECT_EQ(client->GetSelection(), nullptr);
  EXPECT_FALSE(client->HasSelection());
  EXPECT_FALSE(GetChosenPlace(client, nullptr, nullptr, nullptr));

  std::u16string after;
  screentest::RunOnUi([&] {
    ChooseNearestFood();
    GetChosenPlace(client, &after, nullptr, nullptr);
  });
  EXPECT_EQ(after, before);
  host.Post(screentest::kOpen, CPlaceSearchPages::kScreenId, 0);
  ASSERT_NE(Info(), nullptr);
  EXPECT_EQ(Info()->FieldText(CPlaceInfoScreen::kName), before);
}

TEST_F(PlaceInfo, GoToStartsTheRouteToThePlace) {
  StandInTown(true);
  CAppScreenFlowMap flow(1);
  Host host(&flow, &AppLayouts());
  screentest::RunOnUi([this] {
    // The map control is made before the pages open, so it is there when Go To shows the path.
    ASSERT_TRUE(m_mapControl.Make());
    ChooseNearestFood();
  });
  host.Post(screentest::kOpen, CPlaceSearchPages::kScreenId, 0);
  ASSERT_NE(Info(), nullptr);
  // Copied now because the page is closed by the time the route is checked.
  const int32_t lon = Info()->Longitude(), lat = Info()->Latitude();
  std::u16string name;
  GetChosenPlace(GetPlaceSearchClient(Map()), &name, nullptr, nullptr);
  Host::Script(TapOn(Info()->Find(CItemDetailPage::kGoToButton, true)) + "; snap place_goto_path");
  // The tap alone starts nothing; the key sent next confirms the path and makes the route active.
  EXPECT_FALSE(CRouteManager::Instance()->HasActiveRoute()) << "the path is shown first";
  Host::Script("key 0x0D; idle");
  ASSERT_TRUE(CRouteManager::Instance()->HasActiveRoute());
  const CRoute route = *CRouteManager::Instance()->ActiveRoute();
  // The route has a start and a destination, so the chosen place is at index 1.
  ASSERT_EQ(route.Points().size(), 2u);
  EXPECT_EQ(route.Points()[1].longitude, lon);
  EXPECT_EQ(route.Points()[1].latitude, lat);
  EXPECT_EQ(route.Points()[1].name, name);
  EXPECT_EQ(host.Stack().front(), 23) << "closed down to the map";
  // The control belongs to the fixture and outlives the local host, so it is removed on the UI
  // thread while the host still exists.
  screentest::RunOnUi([this] { m_mapControl.Remove(); });
}

}  // namespace
