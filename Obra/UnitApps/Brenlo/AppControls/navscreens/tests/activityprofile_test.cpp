// An activity profile applied to the device: the Deckapp calls it makes
// without a shell (recorded with their fillings and masks), the fix-event
// and GPS time alarms on the engine's alarms component through the alarm
// glue, the background image, the model switches.
#include "navscreens/activityprofile.h"

#include <gtest/gtest.h>

#include "appcontrols/brenloalarms.h"
#include "brenlo/appsingletons.h"
#include "ce/bytes.h"
#include "ce/kernel.h"
#include "cetest/deviceroot.h"
#include "deckapp/deckapp.h"
#include "navcommon/distanceunits.h"
#include "navengine.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "ui/guiengine.h"

namespace {

using namespace BrenloShell;

ProfileRecord& Current() { return *CProfileSettings::Instance()->Active(); }
ProfileRecord& Other() {
  CProfileSettings* s = CProfileSettings::Instance();
  return *s->GetProfile((s->CurrentIndex() + 1) % CProfileSettings::kProfiles);
}

void Fill(ProfileRecord& r) {
  r = ProfileRecord();
  ce::put_le32(r.bytes + 36, 50);      // brightness
  ce::put_le32(r.bytes + 40, 15000);   // backlight timer
  ce::put_le32(r.bytes + 44, 300000);  // power-off timer
  ce::put_le32(r.bytes + 52, 1);       // shell option 1
  ce::put_le32(r.bytes + 56, 2);       // shell option 2
  ce::put_le32(r.bytes + 60, 1);       // time format
  ce::put_le32(r.bytes + 64, 25);      // time zone
  r.bytes[68] = 0;                     // daylight saving off: the flag is 1
  ce::put_le16(r.bytes + 70, 3);       // language 3: shell code 4
}

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetNoShellState(0);
    Fill(Current());
    Fill(Other());
  }
};

TEST_F(Profiles, AFullApplySetsTheBacklightThenEveryOptionAndKeepsTheLevel) {
  ActivityProfile(&Current()).ApplyShellOptions();
  const std::vector<DeckappCall> calls = RecordedDeckappCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, DeckappCall::kBrightness);
  EXPECT_EQ(calls[0].processId, GetCurrentProcessId());
  EXPECT_EQ(calls[0].mode, 0);
  EXPECT_EQ(calls[0].level, 50);
  ASSERT_EQ(calls[1].kind, DeckappCall::kOptions);
  const uint32_t want[17] = {
      GetCurrentProcessId(), 0, 15000, 0, 300000, 0, 0, 1, 2, 1, 1, 4, 25, 0, 0, 0x9FF, 0};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(calls[1].options.fields[i], want[i]) << "field " << i + 1;
  // Found when profiles were first applied: the options' brightness of 0
  // under the brightness bit turned the backlight off.
  EXPECT_EQ(ReadNoShellState().brightness, 50);
  EXPECT_EQ(ReadNoShellState().timeZone, 25u);

  ResetNoShellState(0);
  ActivityProfile(&Other()).ApplyShellOptions();
  EXPECT_TRUE(RecordedDeckappCalls().empty()) << "only the current profile reaches the shell";
}

TEST_F(Profiles, BrightnessAndOptionWordsCarryOnlyTheirFields) {
  ActivityProfile other(&Other());
  other.SetBrightness(100, true);
  EXPECT_EQ(other.Brightness(), 100);
  EXPECT_TRUE(RecordedDeckappCalls().empty()) << "a profile not current changes its record only";

  ActivityProfile current(&Current());
  current.SetBrightness(25, true);
  std::vector<DeckappCall> calls = RecordedDeckappCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, DeckappCall::kOptions);
  EXPECT_EQ(calls[0].options.fields[3], 25u);
  EXPECT_EQ(calls[0].options.fields[15], 0x800u);
  EXPECT_EQ(calls[0].options.fields[2], 0u);
  EXPECT_EQ(calls[1].kind, DeckappCall::kBrightness);
  EXPECT_EQ(calls[1].level, 25);
  EXPECT_EQ(ReadNoShellState().brightness, 25);

  ResetNoShellState(0);
  EXPECT_TRUE(current.ApplyOptionWords());
  EXPECT_TRUE(current.ResetShellOptionWords());
  calls = RecordedDeckappCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].options.fields[2], 15000u);
  EXPECT_EQ(calls[0].options.fields[4], 300000u);
  EXPECT_EQ(calls[0].options.fields[15], 3u);
  EXPECT_EQ(calls[0].options.fields[7], 0u);
  EXPECT_EQ(calls[1].options.fields[2], 0u);
  EXPECT_EQ(calls[1].options.fields[4], 0u);
}

TEST_F(Profiles, LanguageCodesAndTheShellsTimeZone) {
  const uint32_t codes[] = {0, 1, 3, 4, 6, 2, 8, 10, 5, 9, 7, 0};
  for (int i = 0; i <= 11; ++i) EXPECT_EQ(ShellLanguageCode(i), codes[i]) << i;
  EXPECT_EQ(ShellLanguageCode(-1), 0u);
  ce::put_le16(Current().bytes + 70, 11);
  ActivityProfile(&Current()).ApplyShellOptions();
  EXPECT_EQ(RecordedDeckappCalls().back().options.fields[11], 0u);

  ResetNoShellState(0x5A);
  ActivityProfile p(&Current());
  p.TakeShellTimeZone();
  EXPECT_EQ(p.TimeZone(), 0x5A);
  p.SetTimeZone(7, true);
  EXPECT_EQ(p.TimeZone(), 7);
  EXPECT_TRUE(RecordedDeckappCalls().empty()) << "setting the zone stores it only";
}

TEST_F(Profiles, ModelSwitchesNameAndBackground) {
  Current().bytes[100] = 1;
  Current().bytes[101] = 1;
  ActivityProfile p(&Current(), 436);
  for (int variant : {1, 2, 4, 3, 5}) {
    SetProductVariant(variant);
    const uint8_t on = variant == 3 || variant == 5;
    EXPECT_EQ(p.GetModelSwitch(0), on) << variant;
    EXPECT_EQ(p.GetModelSwitch(1), on) << variant;
  }
  SetProductVariant(0);
  for (const char16_t* c = u"Canoe"; *c; ++c)
    ce::put_le16(Current().bytes + 2 * (c - u"Canoe"), *c);
  EXPECT_EQ(p.GetName(), u"Canoe");
  p.PublishBackgroundImage();
  EXPECT_EQ(CGuiEngine::Instance()->GetBackgroundBitmap(), 436);
  ActivityProfile(&Other()).SetBackgroundImage(437);
  EXPECT_EQ(CGuiEngine::Instance()->GetBackgroundBitmap(), 436) << "not the current profile";
  CGuiEngine::Destroy();
}

TEST_F(Profiles, UnitsSelectTheDistanceSystemAndTheCurrentProfileIsAppliedWhole) {
  const struct {
    int32_t units;
    uint16_t system;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {9, 0}};
  for (const auto& c : cases) {
    CUnitSettings u;
    u.unitsType = c.units;
    ApplyUnitsToDistanceRegistry(u);
    EXPECT_EQ(GetDistanceUnitRegistry().Current()->GetId(), c.system) << c.units;
  }
  // Nothing stored: the first profile with its factory record and image.
  EXPECT_TRUE(LoadCurrentProfile());
  EXPECT_EQ(CGuiEngine::Instance()->GetBackgroundBitmap(), 435);
  const std::vector<DeckappCall> calls = RecordedDeckappCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].options.fields[15], 0x9FFu);
  EXPECT_EQ(ProfileBackgroundImage(4), 438);
  CGuiEngine::Destroy();
  CBrenloAlarms::Destroy();  // made without an alarms component
  Fill(Current());
}

// The engine's alarms component behind the alarm glue.
class TestManager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};
class Source : public ovnBCComponent {
 public:
  void Fix(double lon, double lat) {
    m_detailed.Store(navtest::FakeProvider::DetailedFix(lon, lat));
    Publish(LDP_DETAILED_PVT_DATA_ID);
  }
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == LDP_PVT_DATA_ID) return &m_pvt;
    if (id == LDP_DETAILED_PVT_DATA_ID) return &m_detailed;
    if (id == GUIDANCE_OFFROAD_DATA_ID) return &m_target;
    return nullptr;
  }

 private:
  ovnCData<ovnPVTData_t> m_pvt{LDP_PVT_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> m_detailed{LDP_DETAILED_PVT_DATA_ID};
  ovnCData<ovnPVTData_t> m_target{GUIDANCE_OFFROAD_DATA_ID};
};

class ProfileAlarms : public Profiles {
 protected:
  void SetUp() override {
    Profiles::SetUp();
    ovnErrorLogForgetForTests();
    // The glue subscribes to the manager it is first used with: one a case
    // before left (a route cancelled starts it) serves no manager here.
    CBrenloAlarms::Destroy();
    m_source = new Source();
    m_table[0] = {OVN_OWNER_LDP, m_source};
    m_table[1] = {OVN_OWNER_GUIDANCE, new Source()};
    m_table[2] = {OVN_OWNER_ALARMS, new ovnCAlarmComponent()};
    m_table[3] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
  }
  void TearDown() override {
    CBrenloAlarms::Destroy();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
  }
  static bool Registered(const char16_t* name) {
    ovnAlarmEntry_t e;
    return CBrenloAlarms::Instance()->FindAlarm(name, e) &&
           std::u16string(reinterpret_cast<const char16_t*>(e.name)) == name;
  }
  cetest::TempDeviceRoot m_root{"profilealarms"};
  Source* m_source = nullptr;
  TestManager m_manager;
  ovnComponentEntry_t m_table[4] = {};
};

// Found when the alarm clock was first built: setting it only removed the
// "GpsTime" alarm, so the time set never rang.
TEST_F(ProfileAlarms, FixAnchorAndAlarmClockAlarmsReachTheAlarmsComponent) {
  ActivityProfile p(&Current());
  Current().bytes[104] = 0;
  Current().bytes[132] = 0;
  ce::put_le16(Current().bytes + 134, 0);
  p.ApplyAlarms();
  EXPECT_FALSE(Registered(u"GpsFixFirstFix")) << "the switch is off";
  EXPECT_FALSE(Registered(u"Anchor")) << "no anchor distance";
  p.SetFixAlarms(true, true);
  for (const char16_t* name :
       {u"GpsFixFirstFix", u"GpsFixHaveFix", u"GpsFixLostFix", u"GpsFixLoosingFix"}) {
    const std::u16string n(name);
    EXPECT_TRUE(Registered(name)) << std::string(n.begin(), n.end());
  }
  const int32_t first = CBrenloAlarms::Instance()->FindAlarmId(u"GpsFixFirstFix");
  ce::put_le16(Current().bytes + 134, 75);
  p.ApplyAlarms();
  EXPECT_EQ(CBrenloAlarms::Instance()->FindAlarmId(u"GpsFixFirstFix"), first)
      << "an alarm already there is not added again";
  ovnAlarmEntry_t anchor;
  ASSERT_TRUE(CBrenloAlarms::Instance()->FindAlarm(u"Anchor", anchor));
  EXPECT_EQ(anchor.category, kAlarmCatAnchor);
  EXPECT_EQ(anchor.value, 75);
  EXPECT_EQ(anchor.mode, 2) << "it rings on drifting out";
  ce::put_le16(Current().bytes + 134, 0);
  p.ApplyAlarms();
  EXPECT_FALSE(Registered(u"Anchor"));

  ovnGPSTime_t t;
  t.m_nHour = 6;
  t.m_nMinute = 30;
  ASSERT_NE(CBrenloAlarms::Instance()->AddTimeAlarm(t, 1, 1), 0);
  t.m_nHour = 7;
  p.SetGpsTimeAlarm(t);
  ovnAlarmEntry_t clock;
  ASSERT_TRUE(CBrenloAlarms::Instance()->FindAlarm(u"GpsTime", clock));
  EXPECT_EQ(clock.time.m_nHour, 7) << "the earlier time went";
  EXPECT_EQ(Current().bytes[132], 1);
  EXPECT_EQ(Current().bytes[152 + 4], 7) << "the time stays in the record";
  // After a restart the profile's alarm clock is armed again.
  CBrenloAlarms::Instance()->RemoveAlarm(u"GpsTime");
  p.ApplyAlarms();
  ASSERT_TRUE(CBrenloAlarms::Instance()->FindAlarm(u"GpsTime", clock));
  EXPECT_EQ(clock.time.m_nHour, 7);
  EXPECT_EQ(clock.time.m_nMinute, 30);
  p.ClearGpsTimeAlarm();
  EXPECT_EQ(Current().bytes[132], 0);
  EXPECT_FALSE(Registered(u"GpsTime"));
}

// The sunrise and sunset switches of the Alerts page: the current
// profile's alarm goes to the alarms component at once (one per event,
// replaced on a second set), comes back at each start and goes when the
// switch goes off; another profile's only changes its record.
TEST_F(ProfileAlarms, SunAlarmsOfTheCurrentProfileAreArmedAtOnceAndAtEachStart) {
  m_source->Fix(7.0, 46.0);
  ActivityProfile p(&Current());
  Current().bytes[106] = 0;
  Current().bytes[110] = 0;
  p.ApplyAlarms();
  EXPECT_FALSE(Registered(u"SunRise"));
  p.SetSunAlarm(0, true, -30);
  p.SetSunAlarm(0, true, 45);
  EXPECT_EQ(Current().bytes[106], 1);
  EXPECT_EQ(static_cast<int16_t>(ce::get_le16(Current().bytes + 108)), 45);
  ovnAlarmEntry_t entry;
  ASSERT_TRUE(CBrenloAlarms::Instance()->FindAlarm(u"SunRise", entry));
  EXPECT_EQ(entry.category, kAlarmCatSunMoon);
  const int32_t second = entry.id;
  CBrenloAlarms::Instance()->RemoveAlarm(u"SunRise");
  EXPECT_FALSE(Registered(u"SunRise")) << "the first set was replaced, not kept beside";
  EXPECT_NE(second, 0);

  p.SetSunAlarm(1, true, -60);
  CBrenloAlarms::Instance()->RemoveAlarm(u"SunSet");
  p.ApplyAlarms();
  EXPECT_TRUE(Registered(u"SunRise")) << "armed again at start";
  EXPECT_TRUE(Registered(u"SunSet"));
  p.SetSunAlarm(0, false, 0);
  EXPECT_EQ(Current().bytes[106], 0);
  EXPECT_FALSE(Registered(u"SunRise"));
  EXPECT_TRUE(Registered(u"SunSet"));

  ActivityProfile other(&Other());
  other.SetSunAlarm(1, false, 0);
  EXPECT_EQ(Other().bytes[110], 0);
  EXPECT_TRUE(Registered(u"SunSet")) << "another profile's switch leaves the alarms";
}

// Sun times need a place: before the first fix the glue sends nothing, so
// the sunrise and sunset of the current profile, applied at start or set
// on the Alerts page, wait for the first fix and are armed when it comes.
// One switched off meanwhile stays off, and later fixes arm nothing twice.
TEST_F(ProfileAlarms, SunAlarmsSetBeforeTheFirstFixAreArmedWhenItComes) {
  ActivityProfile p(&Current());
  Current().bytes[106] = 1;
  ce::put_le16(Current().bytes + 108, static_cast<uint16_t>(-30));
  Current().bytes[110] = 1;
  ce::put_le16(Current().bytes + 112, 15);
  p.ApplyAlarms();
  EXPECT_FALSE(Registered(u"SunRise"));
  EXPECT_FALSE(Registered(u"SunSet"));
  p.SetSunAlarm(1, false, 0);
  p.SetSunAlarm(0, true, -45);  // a second set replaces the one waiting

  m_source->Fix(7.0, 46.0);
  ASSERT_TRUE(navtest::WaitFor([] { return Registered(u"SunRise"); }));
  ovnAlarmEntry_t entry;
  ASSERT_TRUE(CBrenloAlarms::Instance()->FindAlarm(u"SunRise", entry));
  EXPECT_EQ(entry.category, kAlarmCatSunMoon);
  EXPECT_EQ(entry.mode, 1) << "before sunrise";
  EXPECT_FALSE(Registered(u"SunSet"));

  m_source->Fix(7.1, 46.1);
  EXPECT_EQ(CBrenloAlarms::Instance()->RemoveAlarm(u"SunRise"), 0);
  EXPECT_FALSE(Registered(u"SunRise")) << "armed once";
  // With a fix known, a new set is armed at once.
  p.SetSunAlarm(1, true, 10);
  EXPECT_TRUE(Registered(u"SunSet"));
}

}  // namespace
