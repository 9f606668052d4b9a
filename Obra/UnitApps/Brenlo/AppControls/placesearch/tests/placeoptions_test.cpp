// The Options screen of a place the user found in the demo town: the
// arrival alert switched on and off in the running alarms component by
// taps, found again when the screen reopens, none added where the active
// profile forbids arrival alarms; Show on Map hands the place to the map.
#include <gtest/gtest.h>

#include <cstring>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/screenstage.h"
#include "geocoding/placerecords.h"
#include "kx/maps/dbengine.h"
#include "navcommon/selection.h"
#include "ovnholdanemanager.h"
#include "peg/pegkit.h"
#include "placesearch/placeoptions.h"
#include "placesearch/placepoint.h"
#include "placesearch/placeresultlist.h"
#include "profilestage.h"
#include "navcommon/usersettings.h"
#include "townengine.h"
#include "townplaces.h"
#include "trekdemo/town.h"
#include "ui/placesearchclient.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

using screentest::Host;

// Drives the Options screen over a running town engine and looks for its effects in the alarms
// component and in the map's selected location. The screen is added by hand to the first window,
// so the layouts shared here need just a bare screen 23. Each alert test writes the active
// profile's bytes first, then starts the host, chooses a place and opens the screen. Alarms are
// recognised by name alone, built from the place's name. The fixture saves the profile bytes it
// lets tests change and puts them back afterwards.
brenlotest::Layouts& Layouts() {
  static auto* l = [] {
    auto* x = new brenlotest::Layouts;
    x->Screen(23, brenlotest::Layouts::Full(), {});
    return x;
  }();
  return *l;
}

class PlaceOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // The engine comes first, as the profile and the client used below depend on it. If it fails,
    // the test body is skipped, but TearDown still runs.
    ASSERT_TRUE(m_engine.Start("placeoptions", &error, &profiletest::AddSecondMap)) << error;
    screentest::StartLog();
    RegisterWidgetBuilders();
    JoinPlaceOptionsScreen();
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    const trekdemo::Town& t = trekdemo::DemoTown();
    // The middle of the town's bounds, so that the nearest place is the same in each run: edges at
    // 10 and 12 degrees would give 11.
    CPlaceSearchClient::SetSearchCentre((t.west + t.east) / 2, (t.north + t.south) / 2);
    m_arrival = Profile()[alarmsettings::kArrival];
    // Copied as bytes, because the two-byte value sits inside a plain byte block and need not be
    // aligned.
    std::memcpy(&m_proximity, Profile() + alarmsettings::kWaypointProximity, 2);
  }
  void TearDown() override {
    Profile()[alarmsettings::kArrival] = m_arrival;
    std::memcpy(Profile() + alarmsettings::kWaypointProximity, &m_proximity, 2);
    CPlaceSearchClient::SetSearchCentre(0, 0);
    // The alarms and the profile are dealt with while the engine is still running; stopping it
    // comes last.
    CBrenloAlarms::Destroy();
    m_engine.Stop();
  }
  static uint8_t* Profile() { return CProfileSettings::Instance()->Active()->bytes; }
  static ovnCNamedObjectMap* Map() {
    CScreenController* c = GetScreenController();
    return c != nullptr && c->EnsureObjectMap() ? c->GetObjectMap() : nullptr;
  }
  // The town's nearest place of category Food chosen, as the result list
  // leaves it; its name.
  static std::u16string ChooseNearestFood() {
    CPlaceSearchClient* client = GetPlaceSearchClient(Map());
    // These are EXPECTs because an ASSERT cannot be used in a function that returns a value, so
    // the steps go on after a failure.
    EXPECT_TRUE(townplaces::ChooseCategory(client, "Food"));
    client->SetSortFlag(1);
    EXPECT_TRUE(client->RefreshPlacesFor(10, true, 0));
    EXPECT_GT(client->Results(CPlaceSearchClient::kPlaces).GetCount(), 0);
    client->SelectPlace(client->Results(CPlaceSearchClient::kPlaces).GetAt(0));
    std::u16string name;
    GetChosenPlace(client, &name, nullptr, nullptr);
    return name;
  }
  // The screen over the map's window, as the flow map would open it.
  static void Open() {
    screentest::RunOnUi([] {
      PegThing* top = PegKit::Current()->Presentation().First();
      auto* s = new CPlaceOptionsScreen(CPlaceOptionsScreen::kClassId, top->Rect(), Map(), nullptr);
      top->Add(s);
      // A screen that fails to initialise is taken out again, so Screen() gives null and the
      // test's ASSERT stops it.
      if (!s->Initialize()) top->Remove(s);
      top->Invalidate();
    });
  }
  static void Close() {
    screentest::RunOnUi([] {
      if (CPlaceOptionsScreen* s = Screen()) {
        // Unlinked before it is deleted, or the parent would keep a pointer to a destroyed child.
        s->Parent()->Remove(s);
        delete s;
      }
    });
  }
  static CPlaceOptionsScreen* Screen() {
    PegThing* top = PegKit::Current()->Presentation().First();
    return top ? dynamic_cast<CPlaceOptionsScreen*>(top->Find(CPlaceOptionsScreen::kClassId, true))
               : nullptr;
  }
  // The screen must be open and have this child, since neither lookup is checked for null.
  static std::string TapOn(WORD child) {
    return screentest::TapMiddle(Screen()->Find(child, true)->Rect());
  }
  static bool HasAlarm(const std::u16string& name) {
    // A place named Old Mill is looked up as "Old Mill_ARRIVAL"; the id 0 means that there is no
    // such alarm.
    return CBrenloAlarms::Instance()->FindAlarmId((name + u"_ARRIVAL").c_str()) != 0;
  }

  mwtest::TownEngine m_engine;
  uint8_t m_arrival = 0;
  int16_t m_proximity = 0;
};

TEST_F(PlaceOptions, TheAlertReachesAndLeavesTheAlarmsAndIsFoundAgainOnReopening) {
  Profile()[alarmsettings::kArrival] = 1;
  CAppScreenFlowMap flow(1);
  Host host(&flow, &Layouts());
  const std::u16string name = ChooseNearestFood();
  ASSERT_FALSE(name.empty());
  Open();
  ASSERT_NE(Screen(), nullptr);
  EXPECT_EQ(Screen()->PlaceName(), name);
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Alert is OFF"));
  EXPECT_FALSE(HasAlarm(name));
  Host::Script(TapOn(CPlaceOptionsScreen::kAlert) + "; snap placesearch_place_options_on");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Alert is ON"));
  EXPECT_TRUE(HasAlarm(name));
  // Reopened: the alarm is found and the button says so.
  Close();
  // This is a new screen object, so it can know that the alert is on just from the alarm itself.
  Open();
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Alert is ON"));
  EXPECT_TRUE(HasAlarm(name));
  Host::Script(TapOn(CPlaceOptionsScreen::kAlert));
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Alert is OFF"));
  EXPECT_FALSE(HasAlarm(name));
  Close();
}

TEST_F(PlaceOptions, AProfileThatForbidsArrivalAlarmsAddsNone) {
  Profile()[alarmsettings::kArrival] = 0;
  CAppScreenFlowMap flow(1);
  Host host(&flow, &Layouts());
  const std::u16string name = ChooseNearestFood();
  Open();
  ASSERT_NE(Screen(), nullptr);
  Host::Script(TapOn(CPlaceOptionsScreen::kAlert));
  // The button changes although no alarm was added. The reopened screen finds none and is back to
  // OFF.
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Alert is ON"));
  EXPECT_FALSE(HasAlarm(name));
  Close();
  Open();
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Alert is OFF"));
  Close();
}

// With a proximity distance in the profile the alert also warns as the
// user comes near the place: an alarm under the place's own name at that
// distance, which the alert switched off takes away with the arrival.
TEST_F(PlaceOptions, TheAlertWarnsWithinTheProfilesProximityDistance) {
  Profile()[alarmsettings::kArrival] = 1;
  const int16_t metres = 150;
  // Must be written before the tap, because the alert is set up with the distance in the profile
  // at that time.
  std::memcpy(Profile() + alarmsettings::kWaypointProximity, &metres, 2);
  CAppScreenFlowMap flow(1);
  Host host(&flow, &Layouts());
  const std::u16string name = ChooseNearestFood();
  ASSERT_FALSE(name.empty());
  Open();
  ASSERT_NE(Screen(), nullptr);
  Host::Script(TapOn(CPlaceOptionsScreen::kAlert));
  EXPECT_TRUE(HasAlarm(name));
  CBrenloAlarms* alarms = CBrenloAlarms::Instance();
  // This is a second alarm, under the bare name, beside the one with the suffix. The id is checked
  // first because CategoryOf is then called with it.
  ASSERT_NE(alarms->FindAlarmId(name.c_str()), 0);
  EXPECT_EQ(alarms->CategoryOf(static_cast<uint32_t>(alarms->FindAlarmId(name.c_str()))),
            kAlarmCatPlace);
  Host::Script(TapOn(CPlaceOptionsScreen::kAlert));
  EXPECT_FALSE(HasAlarm(name));
  EXPECT_EQ(alarms->FindAlarmId(name.c_str()), 0);
  Close();
}

TEST_F(PlaceOptions, ShowOnMapHandsThePlaceToTheMap) {
  CAppScreenFlowMap flow(1);
  Host host(&flow, &Layouts());
  const std::u16string name = ChooseNearestFood();
  double lon = 0, lat = 0;
  GetChosenPlace(GetPlaceSearchClient(Map()), nullptr, &lon, &lat);
  // The flag lives outside the fixture, so it is cleared before the tap to prove that the tap sets
  // it, and again at the end for later tests.
  PlaceShownOnMapFlag() = 0;
  Open();
  Host::Script(TapOn(CPlaceOptionsScreen::kShowOnMap));
  EXPECT_EQ(PlaceShownOnMapFlag(), 1);
  CSelectedLocation* slot = GetSelectedLocation(*Map());
  EXPECT_EQ(slot->GetName(), name);
  // Compared exactly: the position must reach the map as the same doubles, with no rounding on the
  // way.
  EXPECT_EQ(slot->GetLongitude(), lon);
  EXPECT_EQ(slot->GetLatitude(), lat);
  EXPECT_EQ(slot->GetKind(), kLocationNamedPoint);
  PlaceShownOnMapFlag() = 0;
  Close();
}

}  // namespace
