// Set GPS Position as a user meets it: the program's layouts, scripted
// taps, the coordinate entry through its exchange record, the requests the
// location provider is sent, the focus links and the page opened again.
#include "settings/customposition.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "ldp/ovnldpdata.h"
#include "navcommon/coordtext.h"
#include "navcommon/usersettings.h"
#include "navengine.h"
#include "navscreens/textentry.h"
#include "peg/pegkit.h"
#include "profilestage.h"
#include "settingsstage.h"
#include "townengine.h"
#include "trekdemo/nmea.h"
#include "trekdemo/town.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/widgetbuilders.h"

namespace {

using profiletest::AppLayouts;
using screentest::Host;
using settingstest::Find;
using settingstest::TapAt;

// GPS input, the custom position and the unit settings live outside the fixture, so SetUp gives
// them known values and TearDown puts them back even after a test that stopped early.
class CustomPositionPage : public ::testing::Test {
 protected:
  void SetUp() override {
    m_engine.Start(true);
    CUnitSettings::Instance()->SetDefaults();
    SetGpsInputOn(true);
    SetCustomPosition({});
    RegisterWidgetBuilders();
    // Screen 56 gets its page control through the factory, so the class is joined before a test
    // opens the screen.
    JoinCustomPositionPage();
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  void TearDown() override {
    SetGpsInputOn(true);
    SetCustomPosition({});
    CUnitSettings::Instance()->SetDefaults();
    m_engine.Stop();
  }
  static std::u16string Text(WORD id) {
    auto* t = Find<CIconText>(56, id);
    return t && t->DataGet() ? std::u16string(t->DataGet()) : u"<none>";
  }
  // A missing control fails the test but leaves only this helper; the calling test runs on.
  static void Tap(WORD id) {
    PegThing* t = Find<PegThing>(56, id);
    ASSERT_NE(t, nullptr) << id;
    Host::Script(TapAt(t->Rect()) + "; wait 300; idle");
  }
  // The fields' links open the entry screen inside screen 56.
  static bool EntryShown() { return Find<PegThing>(56, 84) != nullptr; }
  std::vector<ovnDataID_t> Actions() { return m_engine.Provider()->Actions(); }

  // Declared before the engine, so the temporary root is there first and goes away last.
  cetest::TempDeviceRoot m_root{"customposition"};
  navtest::Engine m_engine;
};

TEST_F(CustomPositionPage, TheToggleSendsTheStoredPositionThenFollowsTheReceiverAgain) {
  // A custom position is written longitude first: 7.25 east, 46.5 north.
  SetCustomPosition({7.25, 46.5});
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 56, 0);
  ASSERT_EQ(host.Stack().front(), 56);
  const auto drawn = host.Drawn();
  for (const char16_t* t : {u"Set GPS Position", u"POSITION", u"OPTIONS", u"LAT", u"LONG",
                            u"Point on Map", u"Enable Custom Position"})
    EXPECT_TRUE(Host::Has(drawn, t)) << ce::to_utf8(t);
  Host::Script("snap custom_position_off");
  // GPS input on: the fields show where the receiver is, not the stored
  // custom position.
  WCHAR first[kCoordTextChars] = {}, second[kCoordTextChars] = {};
  // Latitude comes first here, the reverse of the custom position's order. The receiver stands at
  // (0, 0) in this fixture.
  ASSERT_TRUE(FormatPositionForEntry(0, 0, first, second));
  EXPECT_EQ(Text(2), first);
  EXPECT_EQ(Text(3), second);

  // Switched on without an edit: the stored position goes to the provider,
  // then its GPS input goes off.
  Tap(6);
  EXPECT_FALSE(IsGpsInputOn());
  EXPECT_EQ(Text(6), u"Disable Custom Position");
  // The order matters to this check: the position must reach the provider before its GPS input
  // goes off.
  ASSERT_EQ(Actions(), (std::vector<ovnDataID_t>{LDP_SET_POSITION_ID, LDP_GPS_INPUT_OFF_ID}));
  // The first request is the one that carries the coordinates; the page has no altitude to give,
  // so 0 is expected.
  const ovnLdpRequest_t sent = m_engine.Provider()->Requests().front();
  EXPECT_EQ(sent.m_dLongitude, 7.25);
  EXPECT_EQ(sent.m_dLatitude, 46.5);
  EXPECT_EQ(sent.m_dAltitude, 0.0);

  // Opened again while in force: the custom position and "Disable".
  host.Post(screentest::kClose, 56, 0);
  // A newly opened page has to work out its fields and the toggle's text from the stored state,
  // not from the earlier tap.
  host.Post(screentest::kOpen, 56, 0);
  ASSERT_TRUE(FormatPositionForEntry(46.5, 7.25, first, second));
  EXPECT_EQ(Text(2), first);
  EXPECT_EQ(Text(3), second);
  EXPECT_EQ(Text(6), u"Disable Custom Position");
  Host::Script("snap custom_position_on");

  Tap(6);
  EXPECT_TRUE(IsGpsInputOn());
  EXPECT_EQ(Text(6), u"Enable Custom Position");
  // Switching back adds just one request, GPS input on, to the earlier two; no position is sent
  // again.
  EXPECT_EQ(Actions().back(), LDP_GPS_INPUT_ON_ID);
  EXPECT_EQ(Actions().size(), 3u);
  host.Post(screentest::kClose, 56, 0);
}

TEST_F(CustomPositionPage, ATypedLatitudeBecomesTheCustomPositionAndAnUnchangedOneDoesNot) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 56, 0);
  ASSERT_EQ(host.Stack().front(), 56);
  // Kept to show later that editing the latitude leaves the other field alone.
  const std::u16string shownLongitude = Text(3);

  Tap(2);
  ASSERT_TRUE(EntryShown());
  // The page and the entry screen exchange data through this one record: the page fills in title,
  // mask and initial text, and reads the result when the entry closes.
  TextEntryData* entry = GetTextEntryData();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->title, u"Enter Latitude");
  EXPECT_EQ(entry->maskKind, kEntryLatitude);
  EXPECT_EQ(entry->coordinateCheck, 1);
  EXPECT_EQ(entry->initial, Text(2));
  EXPECT_FALSE(entry->mask.empty());
  // What the keyboard hands back for 46.5 degrees north.
  WCHAR first[kCoordTextChars] = {}, second[kCoordTextChars] = {};
  ASSERT_TRUE(FormatPositionForEntry(46.5, 0, first, second));
  // Written straight into the record in place of typed keys; the 0x1B key then closes the entry,
  // and the page takes the result over.
  entry->result = first;
  Host::Script("key 0x1B; idle; wait 300; idle");
  ASSERT_FALSE(EntryShown());
  ASSERT_EQ(host.Stack().front(), 56);
  EXPECT_EQ(Text(2), first);
  EXPECT_EQ(Text(3), shownLongitude);
  // The value has gone through its text form and back, so it is compared with a tolerance, not
  // exactly.
  EXPECT_NEAR(GetCustomPosition().latitude, 46.5, 1e-4);
  EXPECT_NEAR(GetCustomPosition().longitude, 0.0, 1e-4);
  EXPECT_TRUE(entry->result.empty()) << "the record is cleared";

  // The longitude entry, left unchanged: the position stays.
  SetCustomPosition({1.0, 2.0});
  // The stored (1, 2) differs from the shown (0, 0), so a page that stored its unchanged field
  // anyway would be caught. The result is still empty from the first entry.
  Tap(3);
  ASSERT_TRUE(EntryShown());
  EXPECT_EQ(GetTextEntryData()->title, u"Enter Longitude");
  EXPECT_EQ(GetTextEntryData()->maskKind, kEntryLongitude);
  Host::Script("key 0x1B; idle; wait 300; idle");
  ASSERT_FALSE(EntryShown());
  ASSERT_EQ(host.Stack().front(), 56);
  EXPECT_EQ(GetCustomPosition().longitude, 1.0);
  EXPECT_EQ(GetCustomPosition().latitude, 2.0);
  // Edits change only the stored position. With GPS input still on, the provider hears of it when
  // the toggle is tapped.
  EXPECT_TRUE(IsGpsInputOn()) << "editing sends nothing";
  EXPECT_TRUE(Actions().empty());
  host.Post(screentest::kClose, 56, 0);
}

// Without a map to pick on, the pick fails with its message; a field the
// user's grid cannot show refuses the entry with the grid's name.
TEST_F(CustomPositionPage, AFailedMapPickAndAnInvalidFieldChangeNothing) {
  // Non-zero values, so that a failed pick or a refused entry that reset the position would show.
  SetCustomPosition({1.0, 2.0});
  // 256 is 2 * 128: system 2 with zone 0 and accuracy 0. It is set before the page opens because
  // the fields are formatted with it.
  CUnitSettings::Instance()->coordinateFormat = 256;  // OSGB, which (0, 0) lies outside
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 56, 0);
  ASSERT_EQ(host.Stack().front(), 56);
  EXPECT_NE(Text(2).find(u"Invalid"), std::u16string::npos);
  PegThing* pick = Find<PegThing>(56, 5);
  ASSERT_NE(pick, nullptr);
  Host::Script(TapAt(pick->Rect()));
  EXPECT_EQ(settingstest::Answer(), u"Fail to get coordinates by point on map");
  PegThing* latitude = Find<PegThing>(56, 2);
  ASSERT_NE(latitude, nullptr);
  Host::Script(TapAt(latitude->Rect()));
  // The refusal comes in place of the entry screen, so no record is exchanged and the stored
  // position can't change.
  EXPECT_EQ(settingstest::Answer(), u"Invalid \"OSGB\" grid");
  EXPECT_FALSE(EntryShown());
  EXPECT_EQ(GetCustomPosition().longitude, 1.0);
  EXPECT_EQ(GetCustomPosition().latitude, 2.0);
  EXPECT_TRUE(Actions().empty());
  host.Post(screentest::kClose, 56, 0);
}

TEST_F(CustomPositionPage, UpFromTheLatitudeReachesTheToggleAndDownComesBack) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 56, 0);
  ASSERT_EQ(host.Stack().front(), 56);
  // Puts the focus on one control, hands the key to the page itself and returns the id of the
  // control then in focus, or 0 for none. The work runs on the UI side, where the focus belongs. A
  // failed assertion inside leaves just the inner function, so the 0 makes the caller's comparison
  // fail too.
  auto focusAndKey = [](WORD from, SHORT key) {
    WORD now = 0;
    screentest::RunOnUi([&] {
      PegPresentationManager& p = PegKit::Current()->Presentation();
      PegThing* start = Find<PegThing>(56, from);
      ASSERT_NE(start, nullptr);
      p.SetCurrentThing(start);
      auto* page = Find<CCustomPositionPage>(56, CCustomPositionPage::kClassId);
      ASSERT_NE(page, nullptr);
      page->Message(PegMessage(kPegMsgKeyDown, page, key));
      now = p.CurrentThing() ? p.CurrentThing()->Id() : 0;
    });
    return now;
  };
  // The two ends are linked in a ring: 606 on the latitude, 2, goes to the toggle, 6, and 607 on
  // the toggle returns to 2.
  EXPECT_EQ(focusAndKey(2, 606), 6);
  EXPECT_EQ(focusAndKey(6, 607), 2);
  host.Post(screentest::kClose, 56, 0);
}

}  // namespace

namespace {

// Over the engine's own location provider on the demo town's receiver
// port: the custom position is what it publishes, and with GPS input on
// again the receiver's sentences move it.
TEST(CustomPositionOnTheProvider, TheProviderPublishesTheCustomPositionThenFollowsTheReceiver) {
  // This test has no fixture, so it sets the same starting state itself and puts GPS input and the
  // custom position back at its end.
  mwtest::TownEngine engine;
  std::string error;
  ASSERT_TRUE(engine.Start("customposition", &error)) << error;
  CUnitSettings::Instance()->SetDefaults();
  SetGpsInputOn(true);
  SetCustomPosition({7.25, 46.5});
  RegisterWidgetBuilders();
  JoinCustomPositionPage();
  CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  // Reads what the provider holds at the moment of the call, so it can be called again to see a
  // change. Without a provider it returns a default position.
  auto position = [] {
    ovnPositionData_t p;
    if (ovnBCComponent* ldp = ovnCManager::GetComponent(LDP_POSITION_DATA_ID))
      static_cast<ovnCData<ovnPositionData_t>*>(ldp->GetDataPtr(LDP_POSITION_DATA_ID))->Load(p);
    return p;
  };
  {
    // The inner block ends the host and its screens before the settings are put back below.
    CAppScreenFlowMap map;
    Host host(&map, &AppLayouts());
    host.Post(screentest::kOpen, 56, 0);
    ASSERT_EQ(host.Stack().front(), 56);
    PegThing* toggle = Find<PegThing>(56, 6);
    ASSERT_NE(toggle, nullptr);
    Host::Script(TapAt(toggle->Rect()) + "; idle");
    // The stored numbers reach the provider without passing through text, so they are compared as
    // doubles without a wider tolerance.
    EXPECT_DOUBLE_EQ(position().m_dLongitude, 7.25);
    EXPECT_DOUBLE_EQ(position().m_dLatitude, 46.5);

    Host::Script(TapAt(toggle->Rect()) + "; idle");
    EXPECT_TRUE(IsGpsInputOn());
    // Only the last of the demo drive's fixes is sent; it is the place the provider must move to
    // from the custom position.
    const trekdemo::DriveFix fix = trekdemo::DemoDrive(3).back();
    const std::string epoch = trekdemo::NmeaEpoch(fix);
    // The sentences go in at the receiver's end of the port. A short write would leave an
    // incomplete epoch, so it stops the test.
    ASSERT_EQ(::write(engine.ReceiverMaster(), epoch.data(), epoch.size()),
              static_cast<ssize_t>(epoch.size()));
    // The sentences are read on the engine's own time, so the position is polled until both
    // coordinates are within 0.0001 degrees of the fix, about 11 metres of latitude. The margin
    // covers the rounding in the sentences' decimal text.
    EXPECT_TRUE(navtest::WaitFor([&] {
      return std::fabs(position().m_dLongitude - fix.at.lon) < 1e-4 &&
             std::fabs(position().m_dLatitude - fix.at.lat) < 1e-4;
    })) << "the receiver's fix once GPS input is on";
    host.Post(screentest::kClose, 56, 0);
  }
  SetGpsInputOn(true);
  SetCustomPosition({});
}

}  // namespace
