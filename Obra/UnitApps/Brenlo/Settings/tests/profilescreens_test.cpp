// The activity profiles over the engine's saved settings (factory values,
// stored records and the current index across a restart), the alert
// distances per units type, the shell's zone walk, and the profile screens
// as a user meets them: the program's layouts, scripted taps, the frame
// buffer read back and snapshots.
#include "settings/profilescreens.h"
#include "appscreens/alarmclock.h"
#include "navscreens/textentry.h"
#include "settings/alarmpages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include "alarms/ovnalarmcomponent.h"
#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/appflowmap.h"
#include "brenlo/applayouts.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "ce/bytes.h"
#include "deckapp/deckapp.h"
#include "navcommon/navtexts.h"
#include "navcommon/savedsetting.h"
#include "navengine.h"
#include "profilestage.h"
#include "settingsstage.h"
#include "navcommon/selection.h"
#include "navscreens/activityprofile.h"
#include "navscreens/placesfilter.h"
#include "peg/pegkit.h"
#include "sensors/sensormanager.h"
#include "ui/dropdown.h"
#include "ui/notebook.h"
#include "ui/scrollpanel.h"
#include "ui/widgetbuilders.h"

namespace {

namespace pf = profilefield;
using screentest::Host;
constexpr int kTop = screentest::kTop;

// Stores reach the component on its thread: wait until the value is there.
bool WaitStored(ovnDataID_t id, const std::function<bool(const uint8_t*, uint32_t)>& ok) {
  return navtest::WaitFor([&] {
    uint8_t* b = nullptr;
    uint32_t n = 0;
    const bool got = ReadSavedSettingBytes(id, &b, &n, 0) && ok(b, n);
    delete[] b;
    return got;
  });
}

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    BrenloShell::ResetNoShellState(32770);
    m_engine.Start(false);
    RegisterProfileTexts();
    CProfileSettings::SetApplier(&ApplyProfileRecord);
    CProfileSettings::Instance()->ForgetWrittenIndex();
    CProfileSettings::Instance()->Load();
  }
  void TearDown() override {
    ForgetProfilePlacesFilters();
    // Alarm glue a case made goes before its engine.
    CBrenloAlarms::Destroy();
    m_engine.Stop();
    CProfileSettings::Instance()->ForgetWrittenIndex();
    CProfileSettings::Instance()->Load();
  }
  // The engine stopped and started on the same settings file, and the
  // profiles read again: what a restart of the program sees.
  void Restart() {
    CBrenloAlarms::Destroy();
    m_engine.Stop();
    m_engine.Start(false);
    CProfileSettings::Instance()->ForgetWrittenIndex();
    CProfileSettings::Instance()->Load();
  }

  cetest::TempDeviceRoot m_root{"profiles"};
  navtest::Engine m_engine;
};

TEST_F(Profiles, AFreshDeviceGetsTheFactoryValuesOfEachProfile) {
  CProfileSettings* s = CProfileSettings::Instance();
  struct Row {
    int index;
    int32_t nameId, brightness, backlight, timeFormat, mapDetail, icons, beeper, alarm;
    uint8_t daylight, trails;
  };
  for (const Row& r :
       {Row{0, 669, 25, 15000, 0, 1, 0, 2, 2, 1, 1}, Row{1, 724, 50, 0, 1, 2, 2, 3, 3, 0, 0},
        Row{2, 652, 50, 30000, 0, 2, 0, 0, 2, 1, 1}}) {
    SCOPED_TRACE(r.index);
    const ProfileRecord* p = s->GetProfile(r.index);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Get32(pf::kNameId), r.nameId);
    EXPECT_EQ(p->Get32(pf::kBacklightLevel), r.brightness);
    EXPECT_EQ(p->Get32(pf::kBacklightTimer), r.backlight);
    EXPECT_EQ(p->Get32(pf::kTimeFormat), r.timeFormat);
    EXPECT_EQ(p->Get32(pf::kMapDetail), r.mapDetail);
    EXPECT_EQ(p->Get32(pf::kGeocacheIcons), r.icons);
    EXPECT_EQ(p->Get32(pf::kBeeperVolume), r.beeper);
    EXPECT_EQ(p->Get32(pf::kAlarmVolume), r.alarm);
    EXPECT_EQ(p->bytes[pf::kDaylightSaving], r.daylight);
    EXPECT_EQ(p->bytes[pf::kTrailLines], r.trails);
    EXPECT_EQ(p->Get32(pf::kOrientation), 0);
    EXPECT_EQ(p->Get32(pf::kBeeperMode), 1);
    EXPECT_EQ(p->bytes[pf::kLowBatteryAlert], 1);
    EXPECT_EQ(p->bytes[pf::kPlacesShown], 1);
    EXPECT_EQ(p->Get32(pf::kTimeZone), 32770);  // the device's zone
  }
  // The unnamed slots: nothing but the zone and the places.
  const ProfileRecord* p3 = s->GetProfile(3);
  EXPECT_EQ(p3->Get32(pf::kTimeZone), 32770);
  EXPECT_EQ(p3->Get32(pf::kNameId), 0);
  EXPECT_EQ(p3->Get32(pf::kBacklightLevel), 0);
  EXPECT_EQ(p3->bytes[pf::kPlacesShown], 1);
  // Each built-in default told the shell the low battery alert is on.
  const auto alarms = BrenloShell::RecordedAlarmsCalls();
  ASSERT_EQ(alarms.size(), 3u);
  EXPECT_EQ(ce::get_le32(alarms[0].bytes), GetCurrentProcessId());
  EXPECT_EQ(ce::get_le32(alarms[0].bytes + 72), 0u);

  EXPECT_EQ(s->GetProfile(5), nullptr);
  EXPECT_EQ(s->IndexOfProfile(nullptr), CProfileSettings::kNone);
  EXPECT_FALSE(s->IsCurrentProfile(nullptr));
  EXPECT_FALSE(s->SelectProfile(7, true));
  EXPECT_EQ(s->CurrentIndex(), 0);
}

TEST_F(Profiles, StoredRecordsAndTheCurrentIndexSurviveARestart) {
  CProfileSettings* s = CProfileSettings::Instance();
  // Marine renamed away from its built-in name, brighter, and current.
  ProfileRecord marine = *s->GetProfile(1);
  marine.Set32(pf::kNameId, 0);
  marine.Set32(pf::kBacklightLevel, 100);
  ASSERT_TRUE(StoreProfileRecord(marine, CProfileSettings::ProfileId(1), 0, 1));
  // Geocaching stored by an older program: attribute 0, places off.
  ProfileRecord old = *s->GetProfile(2);
  old.bytes[pf::kPlacesShown] = 0;
  old.Set32(pf::kMapDetail, 0);
  ASSERT_TRUE(StoreProfileRecord(old, CProfileSettings::ProfileId(2), 0, 0));
  // Hiking stored short, profile 3 with an unknown attribute: both refused.
  const uint8_t shortValue[100] = {1};
  ASSERT_TRUE(StoreSavedSettingBytes(CProfileSettings::ProfileId(0), shortValue, 100, 0, 1));
  ProfileRecord odd;
  odd.Set32(pf::kBacklightLevel, 77);
  ASSERT_TRUE(StoreProfileRecord(odd, CProfileSettings::ProfileId(3), 0, 5));
  ASSERT_TRUE(s->SelectProfile(1, false));
  ASSERT_TRUE(s->SaveCurrentIndex());
  ASSERT_TRUE(WaitStored(SS_CURRENT_PROFILE_ID, [](const uint8_t* b, uint32_t n) {
    return n == 4 && ce::get_le32(b) == 1;
  }));
  ASSERT_TRUE(WaitStored(CProfileSettings::ProfileId(3),
                         [](const uint8_t*, uint32_t n) { return n == 180; }));

  Restart();
  EXPECT_EQ(s->CurrentIndex(), 1);
  EXPECT_EQ(s->StoredIndex(), 1);
  EXPECT_TRUE(s->IsCurrentProfile(s->Active()));
  EXPECT_EQ(s->Active()->Get32(pf::kBacklightLevel), 100);
  EXPECT_EQ(s->Active()->Get32(pf::kNameId), 724);  // the built-in name comes back
  EXPECT_EQ(s->GetProfile(2)->Get32(pf::kMapDetail), 0);
  EXPECT_EQ(s->GetProfile(2)->bytes[pf::kPlacesShown], 1);
  EXPECT_EQ(s->GetProfile(0)->Get32(pf::kBacklightLevel), 25);  // defaults, nothing over-read
  EXPECT_EQ(s->GetProfile(3)->Get32(pf::kBacklightLevel), 0);
  EXPECT_EQ(s->IndexOfProfile(s->GetProfile(2)), 2);
}

// Found on the booted device: "Activate Profile" stored the new index, but
// the map's refresh read the profiles again before the store had landed and
// the old profile was current once more. A read while the index's store is
// under way keeps the index the program chose.
TEST_F(Profiles, AReadBeforeTheIndexIsStoredKeepsTheChosenProfile) {
  CProfileSettings* s = CProfileSettings::Instance();
  for (int index : {1, 2, 0, 3, 1, 0, 2, 1}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(s->SelectProfile(index, false));
    ASSERT_TRUE(s->SaveCurrentIndex());
    s->Load();
    EXPECT_EQ(s->CurrentIndex(), index);
  }
  ASSERT_TRUE(WaitStored(SS_CURRENT_PROFILE_ID, [](const uint8_t* b, uint32_t n) {
    return n == 4 && ce::get_le32(b) == 1;
  }));
  s->Load();
  EXPECT_EQ(s->CurrentIndex(), 1);
  Restart();
  EXPECT_EQ(s->CurrentIndex(), 1) << "what was stored";
}

TEST_F(Profiles, ARenameTakesFifteenCharactersAndDropsTheBuiltInName) {
  PegKit kit(240, 297);
  ovnCNamedObjectMap map;
  GetProfileEditContext(map)->Choose(0);
  CProfileInfoPage page(CProfileInfoPage::kClassId, {0, 36, 240, 297}, &map, nullptr);
  ProfileRecord* hiking = CProfileSettings::Instance()->GetProfile(0);
  EXPECT_FALSE(page.Rename(u"sixteen letters!"));
  EXPECT_EQ(hiking->Get32(pf::kNameId), 669);
  ASSERT_TRUE(page.Rename(u"Fifteen letters"));
  EXPECT_EQ(hiking->Get32(pf::kNameId), 0);
  EXPECT_EQ(ActivityProfile(hiking).GetName(), u"Fifteen letters");
  EXPECT_EQ(ce::get_le16(hiking->bytes + 30), 0);  // the terminator stays
  ASSERT_TRUE(page.Rename(u""));
  EXPECT_EQ(ActivityProfile(hiking).GetName(), u"");
}

TEST(AlertDistances, TextsAndNearestEntriesPerUnitsType) {
  RegisterNavCommonTexts();
  struct Row {
    int32_t units;
    std::vector<std::u16string> texts;
    float stored;
    int nearest;
  };
  const Row rows[] = {
      {0, {u"0 m", u"30 m", u"75 m", u"150 m", u"300 m", u"1 km", u"2 km"}, 200, 3},
      {1, {u"0 Ft", u"100 Ft", u"250 Ft", u"500 Ft", u"0.2 mi", u"0.5 mi", u"1 mi"}, 1000, 5},
      {2, {u"0 yd", u"30 yd", u"75 yd", u"150 yd", u"0.2 mi", u"0.5 mi", u"1 mi"}, 30, 1},
      {3, {u"0 m", u"30 m", u"75 m", u"150 m", u"0.2 nm", u"0.5 nm", u"1 nm"}, 1852, 6},
      {4, {u"0 Ft", u"100 Ft", u"250 Ft", u"500 Ft", u"0.2 nm", u"0.5 nm", u"1 nm"}, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.units);
    AlertDistanceList list;
    ASSERT_TRUE(list.SetUnits(r.units));
    EXPECT_EQ(list.GetTexts(), r.texts);
    EXPECT_EQ(list.NearestIndex(r.stored), r.nearest);
  }
  AlertDistanceList metric;
  ASSERT_TRUE(metric.SetUnits(0));
  EXPECT_EQ(static_cast<int>(metric.ValueAt(5)), 1000);
  EXPECT_EQ(metric.ValueAt(0), 0.0f);
  EXPECT_EQ(metric.ValueAt(9), 0.0f);
  // Half-way between 30 m and 75 m: the lower entry.
  EXPECT_EQ(metric.NearestIndex(52.5f), 1);
  AlertDistanceList none;
  EXPECT_FALSE(none.SetUnits(7));
  EXPECT_TRUE(none.GetTexts().empty());
  EXPECT_EQ(none.NearestIndex(300), 0);
  EXPECT_EQ(none.ValueAt(2), 0.0f);
}

TEST(ShellZones, TheFactoryWalksTheLocaleLibrarysZones) {
  BrenloShell::CTimeZone* zone = BrenloShell::CTimeZoneFactory::GetObjectW();
  ASSERT_NE(zone, nullptr);
  uint8_t record[BrenloShell::CTimeZone::kRecordSize];
  std::vector<uint32_t> ids;
  std::u16string first1, first2;
  while (zone->Next(record, sizeof record)) {
    if (ids.empty())
      for (size_t i = 0; ce::get_le16(record + 2 * i); ++i) first1 += ce::get_le16(record + 2 * i);
    if (ids.empty())
      for (size_t i = 0; ce::get_le16(record + 520 + 2 * i); ++i)
        first2 += ce::get_le16(record + 520 + 2 * i);
    ids.push_back(ce::get_le32(record + BrenloShell::kZoneId));
  }
  EXPECT_FALSE(zone->Next(record, sizeof record - 1));
  BrenloShell::CTimeZoneFactory::ReleaseObject(zone);
  ASSERT_EQ(ids.size(), 33u);
  EXPECT_EQ(ids.front(), 32768u);
  EXPECT_EQ(ids.back(), 32800u);
  EXPECT_EQ(first1, u"International date line - West");
  EXPECT_EQ(first2, u"(GMT-12:00)");
}

// ---------------------------------------------------------------------------
// The screens.

using profiletest::AppLayouts;

class ProfileScreens : public Profiles {
 protected:
  void SetUp() override {
    Profiles::SetUp();
    screentest::StartLog();
    Prepare();
  }
  // What a host's end resets: the engine's factories and the texts.
  static void Prepare() {
    RegisterWidgetBuilders();
    JoinProfileScreens();
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
  }
  void TearDown() override {
    SetProductVariant(0);
    CUnitSettings::Instance()->SetDefaults();
    Profiles::TearDown();
  }
  template <typename T>
  static T* Find(WORD screen, WORD id) {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (s->Id() == screen) return dynamic_cast<T*>(s->Find(id, true));
    return nullptr;
  }
  static std::string TapAt(const PegRect& r) {
    return "tap " + std::to_string((r.left + r.right) / 2) + " " +
           std::to_string(kTop + (r.top + r.bottom) / 2) + "; idle";
  }
  // Opens the choice row of screen 33 and taps its entry `index`.
  static void Pick(WORD id, int index) { settingstest::Pick(33, id, index); }
  // Scrolls the page's rows until row `id` is in view, as moving the
  // focus onto it does.
  static void Reveal(WORD id) {
    screentest::RunOnUi([id] {
      auto* row = Find<PegThing>(33, id);
      if (auto* panel = row ? dynamic_cast<CScrollPanel*>(row->Parent()) : nullptr)
        panel->ScrollIntoView(row->Rect());
    });
  }
  static std::u16string Shown(WORD id) {
    auto* row = Find<CDropDownList>(33, id);
    return row && row->DataGet() ? std::u16string(row->DataGet()) : u"<none>";
  }
  // 4 -> 32 -> 33 with the profile of button `button` (1-3).
  static void OpenProfile(Host& host, int button) {
    host.Post(screentest::kOpen, 4, 0);
    Host::Script("tap 120 " + std::to_string(115 + kTop) + "; idle");
    ASSERT_EQ(host.Stack().front(), 32);
    auto* b = Find<PegThing>(32, static_cast<WORD>(button));
    ASSERT_NE(b, nullptr);
    Host::Script(TapAt(b->Rect()));
    ASSERT_EQ(host.Stack().front(), 33);
  }
  static CNotebook* Notebook() { return Find<CNotebook>(33, 300); }
  static void Tab(int index) {
    CNotebook* nb = Notebook();
    ASSERT_NE(nb, nullptr);
    const int w = nb->TabWidth();
    Host::Script("tap " + std::to_string(nb->Rect().left + w * index + w / 2) + " " +
                 std::to_string(kTop + nb->Rect().top + nb->TabHeight() / 2) + "; idle");
  }
};

TEST_F(ProfileScreens, FiveTabsWithCompassFourWithoutAndEachTabShowsItsValues) {
  for (int variant : {3, 1}) {
    SCOPED_TRACE(variant);
    SetProductVariant(variant);
    Prepare();
    CAppScreenFlowMap map(variant);
    Host host(&map, &AppLayouts());
    OpenProfile(host, 2);
    ASSERT_NE(Notebook(), nullptr);
    EXPECT_EQ(Notebook()->TabCount(), variant == 3 ? 5 : 4);
    const auto general = host.Drawn();
    EXPECT_TRUE(Host::Has(general, u"Marine"));
    EXPECT_TRUE(Host::Has(general, u"Activate Profile"));
    Host::Script(variant == 3 ? "snap profile_general_5tabs" : "snap profile_general_4tabs");
    Tab(1);
    EXPECT_EQ(Shown(51), u"Medium");
    EXPECT_EQ(Shown(53), u"Off");
    EXPECT_EQ(Shown(63), u"24 Hour");
    EXPECT_EQ(Shown(65), u"(GMT-10:00) Hawaii");  // zone 32770
    EXPECT_EQ(Shown(67), u"Off");
    EXPECT_EQ(Shown(69), u"English");
    if (variant == 3) Host::Script("snap profile_display");
    Tab(2);
    EXPECT_EQ(Shown(101), u"High");
    EXPECT_EQ(Shown(105), u"Off");
    EXPECT_EQ(Shown(111), u"Off");
    EXPECT_EQ(Shown(115), u"North");
    EXPECT_EQ(Shown(122), u"On");
    if (variant == 3) {
      Tab(3);
      EXPECT_EQ(Shown(151), u"On");
      EXPECT_EQ(Shown(153), u"On");
      Host::Script("snap profile_navigation");
    }
    Tab(variant == 3 ? 4 : 3);
    EXPECT_EQ(Shown(201), u"On");
    EXPECT_EQ(Shown(214), u"High");
    EXPECT_EQ(Shown(218), u"Alarms");
    EXPECT_EQ(Shown(220), u"Off");  // the units' texts replaced the layout's
    if (variant == 3) Host::Script("snap profile_alerts");
    // The rows are looked up styled: the list font on each row and entry,
    // the layout's (214) and those filled at run time (220).
    for (WORD id : {214, 220}) {
      auto* row = Find<CDropDownList>(33, id);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->FontId(), 33) << id;
      ASSERT_NE(row->GetItem(0), nullptr);
      for (int i = 0; row->GetItem(i) != nullptr; ++i)
        EXPECT_EQ(dynamic_cast<PegPrompt*>(row->GetItem(i))->FontId(), 33) << id << " " << i;
    }
  }
}

TEST_F(ProfileScreens, PicksWriteTheirFieldsAndLeavingStoresTheRecord) {
  SetProductVariant(3);
  CUnitSettings::Instance()->unitsType = 0;
  CAppScreenFlowMap map(3);
  Host host(&map, &AppLayouts());
  OpenProfile(host, 3);
  ProfileRecord* geo = CProfileSettings::Instance()->GetProfile(2);
  Tab(1);
  Pick(51, 3);
  Pick(53, 1);
  Pick(54, 3);
  EXPECT_EQ(geo->Get32(pf::kBacklightLevel), 100);
  EXPECT_EQ(geo->Get32(pf::kBacklightTimer), 15000);
  EXPECT_EQ(geo->Get32(pf::kPowerOffTimer), 3600000);
  Tab(2);
  Pick(101, 0);
  Pick(103, 1);
  EXPECT_EQ(geo->Get32(pf::kMapDetail), 0);
  EXPECT_EQ(geo->bytes[pf::kWaypointNames], 0);
  Tab(4);
  Pick(201, 1);
  Pick(212, 1);
  EXPECT_EQ(geo->bytes[pf::kGpsFixAlerts], 0);
  EXPECT_EQ(geo->Get32(pf::kAlarmTone), 1);
  // Geocaching is not current: nothing reached the shell yet.
  EXPECT_TRUE(BrenloShell::RecordedDeckappCalls().empty());
  host.Post(screentest::kClose, 33, 0);
  EXPECT_EQ(host.Stack().front(), 32);
  ASSERT_TRUE(WaitStored(CProfileSettings::ProfileId(2), [](const uint8_t* b, uint32_t n) {
    return n == 180 && ce::get_le32(b + pf::kBacklightLevel) == 100 &&
           ce::get_le32(b + pf::kPowerOffTimer) == 3600000 && b[pf::kGpsFixAlerts] == 0;
  }));
  EXPECT_TRUE(BrenloShell::RecordedDeckappCalls().empty());
}

TEST_F(ProfileScreens, ActivatingMarineStoresAppliesAndMakesItCurrent) {
  SetProductVariant(1);
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  ASSERT_EQ(CProfileSettings::Instance()->CurrentIndex(), 0);
  OpenProfile(host, 2);
  auto* activate = Find<PegThing>(33, 3);
  ASSERT_NE(activate, nullptr);
  Host::Script(TapAt(activate->Rect()));
  EXPECT_EQ(host.Stack().front(), 23);
  EXPECT_EQ(CProfileSettings::Instance()->CurrentIndex(), 1);
  ASSERT_TRUE(WaitStored(SS_CURRENT_PROFILE_ID, [](const uint8_t* b, uint32_t n) {
    return n == 4 && ce::get_le32(b) == 1;
  }));
  ASSERT_TRUE(WaitStored(CProfileSettings::ProfileId(1),
                         [](const uint8_t*, uint32_t n) { return n == 180; }));
  // Applied: Marine's brightness and its options reached the shell.
  bool brightness = false, options = false;
  for (const auto& c : BrenloShell::RecordedDeckappCalls()) {
    brightness |= c.kind == BrenloShell::DeckappCall::kBrightness && c.level == 50;
    options |= c.kind == BrenloShell::DeckappCall::kOptions && c.options.fields[9] == 1 &&
               c.options.fields[12] == 32770;
  }
  EXPECT_TRUE(brightness);
  EXPECT_TRUE(options);
  Restart();
  EXPECT_EQ(CProfileSettings::Instance()->CurrentIndex(), 1);
}

TEST_F(ProfileScreens, LowBatteryInformsTheShellAtOnceAndZonesKeepTheirIdentifier) {
  SetProductVariant(1);
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  OpenProfile(host, 3);  // Geocaching, not current
  const size_t before = BrenloShell::RecordedAlarmsCalls().size();
  Tab(3);
  Reveal(236);
  Pick(236, 1);
  const auto alarms = BrenloShell::RecordedAlarmsCalls();
  ASSERT_EQ(alarms.size(), before + 1);
  EXPECT_EQ(ce::get_le32(alarms.back().bytes + 72), 1u);
  EXPECT_EQ(CProfileSettings::Instance()->GetProfile(2)->bytes[pf::kLowBatteryAlert], 0);

  // A zone picked is stored by its identifier, not its position.
  Tab(1);
  Reveal(65);
  Pick(65, 5);
  Host::Script("snap profile_zone_picked");
  EXPECT_EQ(CProfileSettings::Instance()->GetProfile(2)->Get32(pf::kTimeZone), 32773);
}

TEST_F(ProfileScreens, TheSelectionFocusesTheCurrentProfileAndLinksTheEndButtons) {
  SetProductVariant(1);
  ASSERT_TRUE(CProfileSettings::Instance()->SelectProfile(1, false));
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  host.Post(screentest::kOpen, 4, 0);
  Host::Script("tap 120 " + std::to_string(115 + kTop) + "; idle");
  ASSERT_EQ(host.Stack().front(), 32);
  PegPresentationManager& pm = PegKit::Current()->Presentation();
  ASSERT_NE(pm.CurrentThing(), nullptr);
  EXPECT_EQ(pm.CurrentThing()->Id(), 2);  // Marine
  Host::Script("snap profile_selection");
  // Up on Hiking goes round to Geocaching, down on Geocaching to Hiking.
  auto key = [](WORD on, SHORT code) {
    screentest::RunOnUi([on, code] {
      PegPresentationManager& p = PegKit::Current()->Presentation();
      p.SetCurrentThing(Find<PegThing>(32, on));
      PegMessage m(kPegMsgKeyDown, nullptr, code);
      Find<PegThing>(32, CProfileSelectionPage::kClassId)->Message(m);
    });
  };
  key(1, 606);
  EXPECT_EQ(pm.CurrentThing()->Id(), 3);
  key(3, 607);
  EXPECT_EQ(pm.CurrentThing()->Id(), 1);
  // Closing the page stores the current index as it is.
  host.Post(screentest::kClose, 32, 0);
  ASSERT_TRUE(WaitStored(SS_CURRENT_PROFILE_ID, [](const uint8_t* b, uint32_t n) {
    return n == 4 && ce::get_le32(b) == 1;
  }));
}

TEST_F(ProfileScreens, AlertDistancesInMetresAndTheCompassProbe) {
  SetProductVariant(3);
  CUnitSettings::Instance()->unitsType = 0;
  CAppScreenFlowMap map(3);
  Host host(&map, &AppLayouts());
  OpenProfile(host, 1);
  ProfileRecord* hiking = CProfileSettings::Instance()->GetProfile(0);
  Tab(4);
  auto* anchor = Find<CDropDownList>(33, 220);
  ASSERT_NE(anchor, nullptr);
  std::vector<std::u16string> texts;
  for (int i = 0; anchor->GetItem(i) != nullptr; ++i)
    texts.push_back(static_cast<PegPrompt*>(anchor->GetItem(i))->DataGet());
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Off", u"30 m", u"75 m", u"150 m", u"300 m",
                                                u"1 km", u"2 km"}));
  Reveal(220);
  Pick(220, 5);
  EXPECT_EQ(hiking->Get16(pf::kAnchorDistance), 1000);
  Host::Script("snap profile_alerts_metric");

  // The compass switched on stays on only when the sensors can be started;
  // the probe leaves no sensor manager running.
  const bool sensors = SensorsOpen(true);
  if (sensors) SensorsClose();
  Tab(3);
  Pick(151, 1);
  EXPECT_EQ(hiking->bytes[pf::kCompass], 0);
  Pick(151, 0);
  EXPECT_EQ(hiking->bytes[pf::kCompass], sensors ? 1 : 0);
  EXPECT_EQ(SensorManager(), nullptr);

  host.Post(screentest::kClose, 33, 0);
  ASSERT_TRUE(WaitStored(CProfileSettings::ProfileId(0), [](const uint8_t* b, uint32_t n) {
    return n == 180 && ce::get_le16(b + pf::kAnchorDistance) == 1000;
  }));
  // The profile's places filter went with it.
  EXPECT_TRUE(WaitStored(PlacesFilter::SettingOf(0), [](const uint8_t* b, uint32_t n) {
    return n >= 8 && ce::get_le32(b) == PlacesFilter::kMagic;
  }));
}

// The Alerts page's alarm rows lead to the alarm clock and to the offset
// page through the alarm record, and take the result back into the
// profile when the user is on the page again.
TEST_F(ProfileScreens, TheAlarmRowsSetTheAlarmClockAndTheSunriseOffsetOfTheProfile) {
  // The engine with the alarms component behind the glue, and a fix.
  CBrenloAlarms::Destroy();
  m_engine.Stop();
  auto* alarms = new ovnCAlarmComponent();
  m_engine.Start(true, {{OVN_OWNER_ALARMS, alarms}});
  CProfileSettings::Instance()->Load();
  m_engine.Provider()->PublishFix(7.0, 46.0);
  struct GlueGone {
    ~GlueGone() { CBrenloAlarms::Destroy(); }
  } glueGone;
  SetProductVariant(3);
  JoinAlarmPages();
  JoinAppScreens();
  CAppScreenFlowMap map(3);
  Host host(&map, &AppLayouts());
  OpenProfile(host, 1);
  ProfileRecord* hiking = CProfileSettings::Instance()->GetProfile(0);
  hiking->bytes[pf::kAlarmClockSet] = 0;
  hiking->bytes[pf::kSunriseAlarm] = 0;
  Tab(4);

  // The alarm clock: its screen opens; Set arms the profile's alarm clock.
  Reveal(238);
  auto* clock = Find<PegThing>(33, 238);
  ASSERT_NE(clock, nullptr);
  Host::Script(TapAt(clock->Rect()) + "; wait 300; idle");
  ASSERT_EQ(host.Stack().front(), 76);
  Host::Script("snap profile_alarm_clock");
  // "Set" (beside its caption), then back.
  Host::Script("tap 125 " + std::to_string(197 + kTop) + "; idle; wait 300; idle");
  if (host.Stack().front() == 76) Host::Script("key 0x1B; idle; wait 500; idle");
  ASSERT_EQ(host.Stack().front(), 33);
  EXPECT_EQ(hiking->bytes[pf::kAlarmClockSet], 1);

  // An armed alarm clock asks On or Off first; Off disarms it.
  Reveal(238);
  Host::Script(TapAt(Find<PegThing>(33, 238)->Rect()) + "; wait 300; idle");
  ASSERT_EQ(host.Stack().front(), 49);
  PegThing* off = nullptr;
  for (PegThing* s = PegKit::Current()->Presentation().First(); s && !off; s = s->Next())
    if (s->Id() == 49) off = s->Find(103, true);
  ASSERT_NE(off, nullptr);
  Host::Script(TapAt(off->Rect()) + "; wait 500; idle");
  ASSERT_EQ(host.Stack().front(), 33);
  EXPECT_EQ(hiking->bytes[pf::kAlarmClockSet], 0);

  // Sunrise: 30 minutes before.
  Reveal(206);
  Host::Script(TapAt(Find<PegThing>(33, 206)->Rect()) + "; wait 300; idle");
  ASSERT_EQ(host.Stack().front(), 50);
  settingstest::Pick(50, 2, 2);
  settingstest::Pick(50, 3, 0);
  Host::Script("snap profile_sunrise_offset");
  PegThing* key = nullptr;
  for (PegThing* s = PegKit::Current()->Presentation().First(); s && !key; s = s->Next())
    if (s->Id() == 50) key = s->Find(4, true);
  ASSERT_NE(key, nullptr);
  Host::Script(TapAt(key->Rect()) + "; wait 500; idle");
  ASSERT_EQ(host.Stack().front(), 33);
  EXPECT_EQ(hiking->bytes[pf::kSunriseAlarm], 1);
  EXPECT_EQ(hiking->Get16(pf::kSunriseOffset), -30);
  // Hiking is the current profile: the alarm rings from now on.
  ovnAlarmEntry_t sunrise;
  ASSERT_TRUE(CBrenloAlarms::Instance()->FindAlarm(u"SunRise", sunrise));
  EXPECT_EQ(sunrise.category, kAlarmCatSunMoon);
  EXPECT_FALSE(CBrenloAlarms::Instance()->FindAlarm(u"SunSet", sunrise));
  ovnRegisteredAlarms_t list;
  static_cast<ovnCData<ovnRegisteredAlarms_t>*>(alarms->GetDataPtr(ALARM_REGISTERED_DATA_ID))
      ->Load(list);
  ASSERT_EQ(list.m_Alarms.count(static_cast<uint32_t>(sunrise.id)), 1u);
  auto* rise =
      dynamic_cast<const ovnCRiseSetAlarm*>(list.m_Alarms[static_cast<uint32_t>(sunrise.id)]);
  ASSERT_NE(rise, nullptr);
  EXPECT_EQ(rise->m_nVariant, 0) << "sunrise";
  EXPECT_EQ(rise->m_nOffset, 1800);
  EXPECT_EQ(rise->GetMode(), 1) << "before the event";
  host.Post(screentest::kClose, 33, 0);
}

// A tap on the General page's name opens the text entry with it; the
// typed name, at most 15 characters, renames the profile.
TEST_F(ProfileScreens, ATapOnTheNameRenamesTheProfileThroughTheTextEntry) {
  CAppScreenFlowMap map(1);
  Host host(&map, &AppLayouts());
  OpenProfile(host, 2);
  ProfileRecord* marine = CProfileSettings::Instance()->GetProfile(1);
  auto* name = Find<PegThing>(33, 2);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(ActivityProfile(marine).GetName(), u"Marine");
  Host::Script(TapAt(name->Rect()) + "; wait 300; idle");
  TextEntryData* entry = GetTextEntryData();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->initial, u"Marine");
  auto stack = host.Stack();
  ASSERT_NE(std::find(stack.begin(), stack.end(), 84), stack.end());
  EXPECT_EQ(entry->maxLength, 15);
  screentest::RunOnUi([] { GetTextEntryData()->result = u"Sailing"; });
  Host::Script("key 0x1B; idle; wait 500; idle");
  stack = host.Stack();
  EXPECT_EQ(std::find(stack.begin(), stack.end(), 84), stack.end());
  EXPECT_EQ(ActivityProfile(marine).GetName(), u"Sailing");
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Sailing"));
  host.Post(screentest::kClose, 33, 0);
}

}  // namespace
