// Settings -> Navigation as a user meets it: the program's layouts over
// the engine's saved settings, scripted taps on the choices and the
// message boxes, the unit settings read back from the store.
#include "settings/navoptions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "navcommon/distanceunits.h"
#include "navcommon/savedsetting.h"
#include "navcommon/usersettings.h"
#include "navengine.h"
#include "peg/pegkit.h"
#include "profilestage.h"
#include "settings/settingsmenu.h"
#include "settingsstage.h"
#include "ui/dropdown.h"
#include "ui/guiengine.h"
#include "ui/widgetbuilders.h"

namespace {

using profiletest::AppLayouts;
using screentest::Host;
using settingstest::Find;
using settingstest::Pick;
using settingstest::TapAt;

constexpr int kGRB36 = 32, kRT90 = 62, kSWE99 = 68, kGERMA = 30, kUSER = 74, kWGS84 = 0,
              kTIMBA = 72;

struct Stored {
  int32_t units, north, format, datum;
};

class NavigationOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    m_engine.Start(false);
    RegisterWidgetBuilders();
    JoinSettingsMenu();
    JoinNavigationOptions();
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  void TearDown() override { m_engine.Stop(); }
  static void Store(const Stored& s) {
    uint8_t b[16];
    ce::put_le32(b, static_cast<uint32_t>(s.units));
    ce::put_le32(b + 4, static_cast<uint32_t>(s.north));
    ce::put_le32(b + 8, static_cast<uint32_t>(s.format));
    ce::put_le32(b + 12, static_cast<uint32_t>(s.datum));
    ASSERT_TRUE(StoreSavedSettingBytes(SS_UNIT_SETTINGS_ID, b, sizeof b, 1, 0));
    // The settings component takes the store on its own thread: it is read
    // back before a page may load it.
    EXPECT_TRUE(navtest::WaitFor([&b] {
      uint8_t r[16] = {};
      return ReadSavedSettingExact(SS_UNIT_SETTINGS_ID, r, sizeof r, 0) &&
             std::memcmp(r, b, sizeof r) == 0;
    }));
  }
  static Stored Read() {
    uint8_t b[16] = {};
    EXPECT_TRUE(ReadSavedSettingExact(SS_UNIT_SETTINGS_ID, b, sizeof b, 0));
    return {static_cast<int32_t>(ce::get_le32(b)), static_cast<int32_t>(ce::get_le32(b + 4)),
            static_cast<int32_t>(ce::get_le32(b + 8)), static_cast<int32_t>(ce::get_le32(b + 12))};
  }
  static std::u16string Shown(WORD screen, WORD id) {
    auto* row = Find<CDropDownList>(screen, id);
    return row && row->DataGet() ? std::u16string(row->DataGet()) : u"<none>";
  }
  static int Selected(WORD screen, WORD id) {
    auto* row = Find<CDropDownList>(screen, id);
    return row ? row->GetSelectedIndex() : -2;
  }
  // Pick for the long datum list: the user scrolls the open list to the
  // entry before tapping it.
  static void PickScrolled(WORD screen, WORD id, int index) {
    auto* row = Find<CDropDownList>(screen, id);
    ASSERT_NE(row, nullptr);
    Host::Script(TapAt(row->Rect()));
    ASSERT_TRUE(row->IsOpen());
    PegThing* entry = row->GetItem(index);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(row->Popup(), nullptr);
    row->Popup()->ScrollIntoView(entry->Rect());
    Host::Script("idle; " + TapAt(entry->Rect()));
  }
  static std::u16string Answer() { return settingstest::Answer(); }
  // Settings, then Navigation, as the user gets there.
  static void OpenFromSettings(Host& host) {
    host.Post(screentest::kOpen, 35, 0);
    PegThing* item = Find<PegThing>(35, CSettingsMenu::kNavigation);
    ASSERT_NE(item, nullptr);
    Host::Script(TapAt(item->Rect()) + "; wait 300; idle");
    ASSERT_EQ(host.Stack().front(), 37);
  }
  static void Back(Host& host, WORD screen) {
    host.Post(screentest::kClose, screen, 0);
    Host::Script("wait 200; idle");
  }
  cetest::TempDeviceRoot m_root{"navoptions"};
  navtest::Engine m_engine;
};

TEST_F(NavigationOptions, GridAndDatumRulesHoldAndTheSettingsAreStoredOnLeaving) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  Store({1, 0, 0, kTIMBA});
  OpenFromSettings(host);
  EXPECT_EQ(Shown(37, 3), u"Mi / Ft / Mph");
  EXPECT_EQ(Shown(37, 7), u"Lat/Long");
  EXPECT_EQ(Shown(37, 11), u"TIMBA");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Navigation Options"));
  Host::Script("snap navigation_options");
  // The USER datum is not there; any other goes under Lat/Long.
  PickScrolled(37, 11, kUSER);
  EXPECT_EQ(Answer(), u"Feature is not implemented");
  EXPECT_EQ(Selected(37, 11), kTIMBA);
  PickScrolled(37, 11, kTIMBA + 1);
  EXPECT_EQ(Selected(37, 11), kTIMBA + 1);

  // OSGB takes GRB36 silently and opens its accuracies.
  Pick(37, 7, 2);
  Host::Script("wait 300; idle");
  EXPECT_EQ(Shown(37, 11), u"GRB36");
  ASSERT_EQ(host.Stack().front(), 105);
  EXPECT_EQ(Shown(105, 5), u"1 Meter");
  Back(host, 105);
  ASSERT_EQ(host.Stack().front(), 37);
  // Another datum under OSGB is refused with the grid's message.
  PickScrolled(37, 11, kGRB36 + 1);
  EXPECT_EQ(Answer(), u"Only GRB36 datum can be used with OSGB grid ");
  EXPECT_EQ(Selected(37, 11), kGRB36);
  // Nor is User Grid.
  Pick(37, 7, 13);
  EXPECT_EQ(Answer(), u"Feature is not implemented");
  EXPECT_EQ(Selected(37, 7), 2);
  // Lat/Long keeps GRB36 but says what it is bound to.
  Pick(37, 7, 0);
  EXPECT_EQ(Answer(), u"Your current grid is Lat/Long and datum is GRB36 ");
  Host::Script("wait 300; idle");
  EXPECT_EQ(Selected(37, 11), kGRB36);
  ASSERT_EQ(host.Stack().front(), 105);
  Back(host, 105);
  // UTM: stored at once, no detail page.
  Pick(37, 7, 1);
  EXPECT_EQ(Answer(), u"Your current grid is UTM and datum is GRB36 ");
  Host::Script("wait 300; idle");
  EXPECT_EQ(host.Stack().front(), 37);
  EXPECT_EQ(CUnitSettings::Instance()->coordinateFormat, 128);
  // Nautical units switch the map's scale units when the page goes.
  Pick(37, 3, 3);
  Pick(37, 5, 1);
  const uint16_t metric = GetDistanceUnitRegistry().Current()->GetId();
  Back(host, 37);
  const Stored s = Read();
  EXPECT_EQ(s.units, 3);
  EXPECT_EQ(s.north, 1);
  EXPECT_EQ(s.format, 128);
  EXPECT_EQ(s.datum, kGRB36);
  EXPECT_NE(GetDistanceUnitRegistry().Current()->GetId(), metric);
}

// The detail page over the system and sub-selection the options page
// hands in: what it shows, the datum its zones apply, what it hands back.
TEST_F(NavigationOptions, TheDetailPageShowsTheStoredChoiceAndItsZonesApplyTheirDatum) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  struct Case {
    int system, sub, datum;
    const char16_t* title;
    const char16_t* accuracy;
    const char16_t* zone;  // null: hidden
    int pickZone;          // -1: none
    int datumAfter;
    int formatAfter;
  } cases[] = {
      {10, 7, kWGS84, u"MGRS", u"100 Meters", u"MGRS-2", -1, kWGS84, 10 * 128 + 7},
      {0, 2, kWGS84, u"Lat/Long", u"DEG/MIN/SEC ", nullptr, -1, kWGS84, 2},
      {5, 0, kRT90, u"Swedish", u"1 Meter", u"RT90", 1, kSWE99, 5 * 128 + 3},
      {5, 3, kSWE99, u"Swedish", u"1 Meter", u"SWEREF 99 TM", 0, kRT90, 5 * 128},
      {7, 0, kGERMA, u"German", u"1 Meter", u"ZONE 2", 4, kGERMA, 7 * 128 + 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system * 1000 + c.sub);
    Store({0, 0, c.system * 128 + c.sub, c.datum});
    OpenFromSettings(host);
    // Picking the stored system again opens it with its sub-selection.
    Pick(37, 7, c.system);
    Host::Script("wait 300; idle");
    ASSERT_EQ(host.Stack().front(), 105);
    EXPECT_TRUE(Host::Has(host.Drawn(), c.title));
    EXPECT_EQ(Shown(105, 5), c.accuracy);
    auto* zone = Find<CDropDownList>(105, 3);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->IsVisible(), c.zone != nullptr);
    if (c.zone != nullptr) {
      EXPECT_EQ(Shown(105, 3), c.zone);
    }
    if (c.system == 10) Host::Script("snap coordinate_system_mgrs");
    if (c.system == 7) {
      // The datum was changed under the page meanwhile: the zone sets it.
      CUnitSettings::Instance()->datum = kWGS84;
    }
    if (c.pickZone >= 0) Pick(105, 3, c.pickZone);
    Back(host, 105);
    EXPECT_EQ(Selected(37, 11), c.datumAfter);
    Back(host, 37);
    Back(host, 35);
    const Stored s = Read();
    EXPECT_EQ(s.format, c.formatAfter);
    EXPECT_EQ(s.datum, c.datumAfter);
  }
}

// A system index past the table is shown and kept as Lat/Long, never read
// from beyond it.
TEST_F(NavigationOptions, AStoredSystemPastTheTableShowsLatLong) {
  CAppScreenFlowMap map;
  Host host(&map, &AppLayouts());
  Store({9, 7, 20 * 128 + 1, 200});
  OpenFromSettings(host);
  EXPECT_EQ(Shown(37, 7), u"Lat/Long");
  EXPECT_EQ(Shown(37, 3), u"Mi / Ft / Mph");
  EXPECT_EQ(Shown(37, 5), u"Magnetic");
  EXPECT_EQ(Shown(37, 11), u"WGS84");
  Back(host, 37);
  EXPECT_EQ(Read().format, 1);
}

}  // namespace
