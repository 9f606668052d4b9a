// The Create From menus as a user meets them: the program's layouts on the
// GUI engine over a user store, a fix or none in the position cache;
// scripted taps and keys, the texts drawn, the slot the choice prepared
// and snapshots under the build's snapshot folder.
#include "editorfixture.h"

namespace {

using namespace editortest;
using screentest::Host;

// Runs the three rows one after another, each with a fresh flow and host, and checks the prepared
// slot field by field. The mode tells the rows apart: 3 for the current location, 2 for
// coordinates, 1 for a point on the map.
TEST_F(CreateFrom, EachRowPreparesTheNewWaypointAndTheItemScreenOpens) {
  StoreWaypoint(u"WP0001");
  // The default name is chosen against the name cache, so the stored waypoint has to be loaded for
  // WP0001 to count as taken.
  CWaypointNameCache::Instance().Load();
  struct Case {
    const std::string& tap;
    int32_t mode;
  };
  int32_t picks = 0;
  // Stands in for the map: it answers at once with a fixed point and counts its calls.
  SetMapPointPicker([&picks](int32_t* longitude, int32_t* latitude) {
    ++picks;
    *longitude = 712345;
    *latitude = 4600000;
    return kMapPickSelected;
  });
  // The map row comes last on purpose of the count: a total of one pick there also shows that the
  // two rows before it did not call the picker.
  for (const Case& c : {Case{kHere, 3}, Case{kCoords, 2}, Case{kOnMap, 1}}) {
    SCOPED_TRACE(c.mode);
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    host.Post(screentest::kOpen, 107, 0);
    ASSERT_NE(Menu(), nullptr);
    const std::vector<std::u16string> drawn = host.Drawn();
    EXPECT_TRUE(Host::Has(drawn, u"Create From"));
    EXPECT_TRUE(Host::Has(drawn, u"Current Location"));
    EXPECT_TRUE(Host::Has(drawn, u"Point on Map"));
    EXPECT_TRUE(Host::Has(drawn, u"Coordinates"));
    // The menu looks the same in each case, so one snapshot is enough.
    if (c.mode == 3) Host::Script("snap editors_create_from_waypoint");
    Host::Script(c.tap);
    EXPECT_EQ(host.Stack().front(), 106);
    // The menu stays under the item screen after a choice.
    EXPECT_EQ(host.Stack()[1], 107);
    const EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
    EXPECT_EQ(slot.editMode, c.mode);
    EXPECT_EQ(slot.origin, Menu());
    const CItemEditData& d = slot.holder.GetData();
    EXPECT_EQ(d.symbol, 8);
    EXPECT_EQ(d.name, u"WP0002");  // WP0001 is taken
    EXPECT_TRUE(d.isNew);
    if (c.mode == 1) {
      EXPECT_EQ(picks, 1);
      EXPECT_EQ(d.longitude, 712345);
      EXPECT_EQ(d.latitude, 4600000);
      EXPECT_EQ(d.elevation, 0);  // no map height there
    } else {
      // Positions are held as whole hundred-thousandths of a degree: 8.54321 becomes 854321.
      EXPECT_EQ(d.longitude, DegreesToE5(8.54321));
      EXPECT_EQ(d.latitude, DegreesToE5(47.12345));
      // The altitude passes through a float on its way. 432.7f widened to double is about
      // 432.70001, so an exact comparison with 432.7 would fail.
      EXPECT_EQ(d.elevation, static_cast<double>(432.7f));
    }
    EXPECT_EQ(GetEditedGeocacheSlot().editMode, 0);
    // The slot outlives the host, so it is emptied here; otherwise the next case would start with
    // this one's mode and data.
    GetEditedItemSlot().Reset();
  }
}

// The geocache menu, screen 109, fills a slot of its own and opens screen 108. The last check
// makes sure the waypoint slot was left alone.
TEST_F(CreateFrom, ANewGeocacheGetsItsDefaultNameNoSymbolAndBothRatingsOne) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 109, 0);
  ASSERT_NE(Menu(), nullptr);
  Host::Script(kHere);
  EXPECT_EQ(host.Stack().front(), 108);
  const EditedItemState<CGeocacheItemHolder>& slot = GetEditedGeocacheSlot();
  EXPECT_EQ(slot.editMode, 3);
  const CGeocacheEditData& d = slot.holder.GetData();
  EXPECT_EQ(d.text, u"GC0001");
  EXPECT_EQ(d.symbol, 0);
  EXPECT_EQ(d.difficulty, 1.0);
  EXPECT_EQ(d.terrain, 1.0);
  EXPECT_EQ(d.longitude, DegreesToE5(8.54321));
  EXPECT_EQ(GetEditedItemSlot().editMode, 0);
}

TEST_F(CreateFrom, WithoutAFixItAsksAndNoLeavesTheMenuAsItWas) {
  // Only the fix state changes; SetFix stores the same coordinates as before. The question must
  // therefore come from the state and not from a missing position.
  SetFix(false);
  // Screen 107 creates a waypoint and leads to 106, screen 109 creates a geocache and leads to
  // 108.
  for (uint16_t screen : {107, 109}) {
    SCOPED_TRACE(screen);
    CAppScreenFlowMap flow(1);
    AddFactories();
    Host host(&flow, &AppLayouts());
    host.Post(screentest::kOpen, screen, 0);
    ASSERT_NE(Menu(), nullptr);
    host.Drawn();
    Host::Script(kCoords + "; snap editors_create_from_no_fix_" + std::to_string(screen));
    EXPECT_NE(Host::Joined(host.Drawn())
                  .find(screen == 107 ? u"No GPS Fix is Available. Continue with Create Waypoint?"
                                      : u"No GPS Fix is Available. Continue with Create Geocache?"),
              std::u16string::npos);
    Host::Script(kNo);
    EXPECT_EQ(host.Stack().front(), screen);
    // Both slots are checked, because a refused question may not prepare either kind of item.
    EXPECT_EQ(GetEditedItemSlot().editMode, 0);
    EXPECT_EQ(GetEditedGeocacheSlot().editMode, 0);
    // Asked once: the menu stays open for another choice; yes goes on.
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->GetState(), CCreateFromMenu::kAskedNoFix);
    Host::Script(kCoords + "; " + kYes);
    EXPECT_EQ(host.Stack().front(), screen == 107 ? 106 : 108);
    // Mode 2 is the coordinates row, found in the slot that belongs to the screen under test.
    EXPECT_EQ(screen == 107 ? GetEditedItemSlot().editMode : GetEditedGeocacheSlot().editMode, 2);
    GetEditedItemSlot().Reset();
    GetEditedGeocacheSlot().Reset();
  }
}

TEST_F(CreateFrom, AFullStoreOrAnUnfinishedMapPickPreparesNothing) {
  StoreWaypoint(u"WP0001");
  CWaypointNameCache::Instance().Load();
  // With one waypoint stored, a limit of one makes the store full. TearDown puts the former limit
  // back.
  UdsLimits::Instance()->WP_GC = 1;
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 107, 0);
  ASSERT_NE(Menu(), nullptr);
  host.Drawn();
  Host::Script(kHere + "; snap editors_create_from_point_limit");
  EXPECT_NE(Host::Joined(host.Drawn()).find(u"The point limit for this unit has been reached."),
            std::u16string::npos);
  Host::Script(kOk);
  EXPECT_EQ(host.Stack().front(), 107);
  EXPECT_EQ(GetEditedItemSlot().editMode, 0);

  // Room again, so that the second refusal can come only from the map pick.
  UdsLimits::Instance()->WP_GC = 1000;
  // Neither coordinate is written, so the menu has to go by the return value alone.
  SetMapPointPicker([](int32_t*, int32_t*) { return 1; });  // the user left the map
  Host::Script(kOnMap);
  EXPECT_EQ(host.Stack().front(), 107);
  EXPECT_EQ(GetEditedItemSlot().editMode, 0);
  // Back to idle rather than stuck in the pick, so the user can choose again.
  EXPECT_EQ(Menu()->GetState(), CCreateFromMenu::kIdle);
}

TEST_F(CreateFrom, UpOnTheFirstRowAndDownOnTheLastWrapAndBackCloses) {
  CAppScreenFlowMap flow(1);
  AddFactories();
  Host host(&flow, &AppLayouts());
  host.Post(screentest::kOpen, 107, 0);
  ASSERT_NE(Menu(), nullptr);
  // Needs the running host's window, since it replaces that window's procedure. The arrow keys
  // below reach the screen manager through it.
  UseKeypad();
  EXPECT_EQ(Focused(), CCreateFromMenu::kCurrentLocation);
  // 0x26 is the up key, 0x28 the down key and 0x1B Escape, which acts as Back. The rows run
  // current location, point on map, coordinates, so up from the first lands on the third.
  Host::Script("key 0x26; idle");
  EXPECT_EQ(Focused(), CCreateFromMenu::kCoordinates);
  Host::Script("key 0x28; idle");
  EXPECT_EQ(Focused(), CCreateFromMenu::kCurrentLocation);
  Host::Script("key 0x28; idle");
  EXPECT_EQ(Focused(), CCreateFromMenu::kPointOnMap);
  Host::Script("key 0x1B; idle");
  EXPECT_NE(host.Stack().front(), 107);
  EXPECT_EQ(GetEditedItemSlot().editMode, 0);
}

}  // namespace
