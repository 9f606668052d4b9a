// Alarm notices as a user meets them: the engine's alarms component armed
// through the alarm glue, fixes from a fake provider, and the notice shown
// over the screen on top with its sound; the notice texts per alarm kind
// and unit setting.
#include "brenlo/alarmnotice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "appcontrols/brenloalarms.h"
#include "ce/mmsystem.h"
#include "ce/time.h"
#include "cetest/deviceroot.h"
#include "navcommon/usersettings.h"
#include "ovnmanager.h"
#include "brenlo/screenstage.h"
#include "brenlo/testmanager.h"

namespace {

using screentest::Host;
using screentest::Layouts;

using brenlotest::TestManager;

// What the alarms component subscribes to: fixes and the off-road target.
class FixSource : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == LDP_PVT_DATA_ID) return &m_PVT;
    if (id == LDP_DETAILED_PVT_DATA_ID) return &m_Detailed;
    if (id == GUIDANCE_OFFROAD_DATA_ID) return &m_Target;
    return nullptr;
  }
  void Fix(double lon, double lat, const SYSTEMTIME& at) {
    ovnPVTData_t p;
    p.m_Position.m_dLongitude = lon;
    p.m_Position.m_dLatitude = lat;
    p.m_Position.m_nFixState = 1;
    p.m_Time.m_nYear = at.wYear;
    p.m_Time.m_nMonth = static_cast<uint8_t>(at.wMonth);
    p.m_Time.m_nDay = static_cast<uint8_t>(at.wDay);
    p.m_Time.m_nHour = static_cast<uint8_t>(at.wHour);
    p.m_Time.m_nMinute = static_cast<uint8_t>(at.wMinute);
    p.m_Time.m_nSecond = static_cast<uint8_t>(at.wSecond);
    m_PVT.Store(p);
    Publish(LDP_PVT_DATA_ID);
  }

 private:
  ovnCData<ovnPVTData_t> m_PVT{LDP_PVT_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> m_Detailed{LDP_DETAILED_PVT_DATA_ID};
  ovnCData<ovnPVTData_t> m_Target{GUIDANCE_OFFROAD_DATA_ID};
};

// Counts the alarms component's publications of fired alarms.
class FiredCount : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override {
    return id == ALARM_TRIGGERED_DATA_ID ? &OnFired : nullptr;
  }
  uint64_t Count() const { return m_count.load(); }

 private:
  static void OnFired(ovnBCComponent* self, ovnBCComponent*, ovnDataID_t, ovnCData<>*) {
    ++static_cast<FiredCount*>(self)->m_count;
  }
  std::atomic<uint64_t> m_count{0};
};

ProfileRecord& Profile() { return *CProfileSettings::Instance()->Active(); }

Layouts& OnePage() {
  static Layouts* l = [] {
    auto* x = new Layouts;
    x->Screen(23, Layouts::Full(), {{900, "Main page 23", 10, 10, 229, 30}});
    return x;
  }();
  return *l;
}

class AlarmNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    screentest::StartLog();
    // Sounds of no length: the synchronous play returns at once.
    std::string audio;
    ASSERT_TRUE(ce::resolve_device_path("\\HDD\\APP\\Trekmoor\\AUDIO", audio));
    std::filesystem::create_directories(audio);
    for (const char* name : {"Get_FIX.wav", "Lost_FIX.wav"}) {
      uint8_t h[44] = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                       ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E,
                       0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
      std::ofstream(audio + "/" + name, std::ios::binary).write(reinterpret_cast<char*>(h), 44);
    }
    ce::audio::clear_played_sounds();
    RegisterFrameTexts();
    CUnitSettings::Instance()->SetDefaults();
    Profile().bytes[alarmsettings::kArrival] = 1;
    ce::put_le16(Profile().bytes + alarmsettings::kWaypointProximity, 150);
    Profile().SetTimeFormat(1);
    m_fixes = new FixSource();
    m_table[0] = {OVN_OWNER_LDP, m_fixes};
    m_table[1] = {OVN_OWNER_ALARMS, new ovnCAlarmComponent()};
    m_table[2] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    ASSERT_EQ(m_fired.SubscribeTo(ovnCManager::GetComponent(ALARM_TRIGGERED_DATA_ID),
                                  ALARM_TRIGGERED_DATA_ID, 250),
              0);
  }
  void TearDown() override {
    m_fired.UnsubscribeFromAll();
    // The component's thread is waited for on the host clock: on the
    // virtual one a thread not yet gone would be waited for forever.
    m_clock.reset();
    CBrenloAlarms::Destroy();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    ovnErrorLogForgetForTests();
  }
  // A fix the alarm thread has tested (a refresh after it is answered only
  // once the thread took the fix), then the notice it posted handled.
  void FixAndShow(double lon, double lat) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    m_fixes->Fix(lon, lat, now);
    ovnAlarmEntry_t entry;
    CBrenloAlarms::Instance()->FindAlarm(u"~", entry);
    Host::Script("idle");
  }
  // A fix inside an alarm's radius after one outside it, until the alarm
  // fired and its notice's screen is on top. The alarm thread reads the
  // latest fix when it gets to one (and a busy lock keeps its last copy), so
  // on a loaded machine it can take the two as the inside one alone, which
  // raises nothing: the pair is sent again until the component publishes
  // the alarm (each try waits 2 s for it, at most 20 s in all).
  void FixAndAwait(Host& host, double lon, double outLat, double inLat, int dialog) {
    using std::chrono::steady_clock;
    const auto until = steady_clock::now() + std::chrono::seconds(20);
    const uint64_t before = m_fired.Count();
    while (m_fired.Count() == before && steady_clock::now() < until) {
      FixAndShow(lon, outLat);
      FixAndShow(lon, inLat);
      const auto tried = steady_clock::now() + std::chrono::seconds(2);
      while (m_fired.Count() == before && steady_clock::now() < tried)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (;;) {
      Host::Script("idle");
      if (!host.Stack().empty() && host.Stack().front() == dialog) return;
      if (steady_clock::now() > until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  static std::vector<std::u16string> Played() {
    std::vector<std::u16string> out;
    for (const auto& p : ce::audio::played_sounds()) out.push_back(p.name);
    return out;
  }

  std::optional<ce::VirtualClockScope> m_clock{std::in_place, 5000};
  cetest::TempDeviceRoot m_root{"alarmnotice"};
  TestManager m_manager;
  ovnComponentEntry_t m_table[3] = {};
  FixSource* m_fixes = nullptr;
  FiredCount m_fired;
};

const std::u16string kGetFix = u"\\HDD\\APP\\Trekmoor\\AUDIO\\Get_FIX.wav";

TEST_F(AlarmNotices, WaypointProximityShowsItsNoticeWithTheFixSound) {
  CAppScreenFlowMap map(1);
  Host host(&map, &OnePage());
  // The screen that made the listener closes under another one: the
  // notice still reaches the UI.
  Host::Script("key 0x70; idle");
  host.Post(screentest::kClose, 23, 0);
  ASSERT_EQ(host.Stack(), std::vector<int>{40});
  CBrenloAlarms& glue = *CBrenloAlarms::Instance();
  // Arrival (10 m) first, then the proximity alarm itself (150 m).
  ASSERT_EQ(glue.AddWaypointProximityAlarm(u"P", 700000, 4600000, 1), 2);
  ASSERT_EQ(glue.FindAlarmId(u"P_ARRIVAL"), 1);
  // Primes the conditions 1.1 km away, then 111 m: inside the radius, not
  // arrived.
  FixAndShow(7.0, 46.01);
  EXPECT_TRUE(Played().empty());
  host.Drawn();
  FixAndAwait(host, 7.0, 46.01, 46.001, kAlarmDialog);
  Host::Script("snap alarmnotice_waypoint");
  EXPECT_EQ(Played(), std::vector<std::u16string>{kGetFix});
  // The box wraps the text over its lines.
  EXPECT_TRUE(Host::Has({Host::Joined(host.Drawn())},
                        u"Coming to Waypoint P with Location (7.00000 ; 46.00000)"));
  // (Escape closes the application under a page that is not the notice.)
  ASSERT_FALSE(host.Stack().empty());
  ASSERT_EQ(host.Stack().front(), kAlarmDialog);
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(host.Stack(), std::vector<int>{40});
  // On to the waypoint itself: the arrival alarm, the smaller id (a fired
  // list starts the conditions afresh: a fix at 111 m primes them again).
  host.Drawn();
  FixAndAwait(host, 7.0, 46.001, 46.0, kAlarmDialog);
  EXPECT_TRUE(Host::Has({Host::Joined(host.Drawn())}, u"Coming to Location (7.00000 ; 46.00000)"));
  Host::Script("key 0x1B; idle");
}

TEST_F(AlarmNotices, AlarmClockRingsOnceAtItsMinute) {
  CAppScreenFlowMap map(1);
  Host host(&map, &OnePage());
  CBrenloAlarms& glue = *CBrenloAlarms::Instance();
  // Mid-hour, whatever the clock said: the alarm's minute is the next one
  // of the same hour.
  SYSTEMTIME saved{};
  GetSystemTime(&saved);
  SYSTEMTIME now = saved;
  now.wMinute = 30;
  now.wSecond = 0;
  ASSERT_TRUE(SetSystemTime(&now));
  struct Restore {
    SYSTEMTIME time;
    ~Restore() { SetSystemTime(&time); }
  } restore{saved};
  ovnGPSTime_t at;
  at.m_nHour = static_cast<uint8_t>(now.wHour);
  at.m_nMinute = static_cast<uint8_t>(now.wMinute + 1);
  ASSERT_NE(glue.AddTimeAlarm(at, 1, 1), 0);
  FixAndShow(7.0, 46.0);
  EXPECT_TRUE(Played().empty());
  Host::Script("wait 60000; idle");
  FixAndAwait(host, 7.0, 46.0, 46.0, kAlarmClockDialog);
  Host::Script("snap alarmnotice_clock");
  char expected[8];
  std::snprintf(expected, sizeof expected, "%02d:%02d", at.m_nHour, at.m_nMinute);
  EXPECT_TRUE(Host::Has(host.Drawn(), std::u16string(expected, expected + 5)));
  ASSERT_FALSE(host.Stack().empty());
  ASSERT_EQ(host.Stack().front(), kAlarmClockDialog);
  EXPECT_EQ(Played(), std::vector<std::u16string>{kGetFix});
  // It rang once: the alarm is gone; the lower button (305) sets no new one.
  Host::Script("tap 100 " + std::to_string(screentest::kTop + 225) + "; idle");
  EXPECT_EQ(glue.FindAlarmId(u"GpsTime"), 0);
  EXPECT_EQ(host.Stack(), std::vector<int>{23});
}

TEST(AlarmNoticeTexts, PerKindCategoryAndUnits) {
  RegisterFrameTexts();
  struct Case {
    int32_t units;
    std::unique_ptr<ovnCAlarm> alarm;
    int32_t category;
    std::u16string text;
  };
  auto distance = [](int32_t threshold, int32_t mode) {
    auto a = std::make_unique<ovnCDistanceAlarm>(kxPosition_t{700000, 4600000}, threshold, mode);
    a->SetName(u"Camp");
    return a;
  };
  auto offCourse = std::make_unique<ovnCOffCourseAlarm>(250, 1);
  auto arrival = std::make_unique<ovnCArrivalAlarm>(kxPosition_t{-12345, 5000000}, 10, 0);
  auto sunrise = std::make_unique<ovnCRiseSetAlarm>(0, 1);
  sunrise->SetText(u"Sunrise in 10 minutes");
  auto clock = std::make_unique<ovnCRiseSetAlarm>(0, 1);
  clock->SetName(u"GpsTime");
  clock->SetText(u"not shown");
  std::vector<Case> cases;
  cases.push_back({0, distance(150, 1), kAlarmCatGeocache,
                   u"Coming to Geocache Camp with location (7.00000 ; 46.00000) "});
  cases.push_back({0, distance(150, 1), kAlarmCatWaypoint,
                   u"Coming to Waypoint Camp with Location (7.00000 ; 46.00000)"});
  cases.push_back({0, distance(150, 1), kAlarmCatLocation, u""});
  cases.push_back({0, distance(150, 1), kAlarmCatEndOfRoute, u""});
  // Anchor: miles below 1 with three decimals, yards with one.
  cases.push_back({kUnitsStatuteYards, distance(1000, 1), kAlarmCatAnchor,
                   u"The distance to location (7.00000 ; 46.00000) is less than 0.622 mile(s)!"});
  cases.push_back({kUnitsStatuteYards, distance(800, 2), kAlarmCatAnchor,
                   u"The distance to location (7.00000 ; 46.00000) is more than 874.9 yd(s)!"});
  cases.push_back(
      {0, distance(1500, 3), kAlarmCatAnchor,
       u"The distance to location (7.00000 ; 46.00000) is more/less than 1.5 kilometer(s)!"});
  cases.push_back({0, distance(1500, 4), kAlarmCatAnchor, u""});
  cases.push_back({0, std::move(offCourse), 0, u"Out Of Course for a 250.000 meter(s)"});
  cases.push_back({0, std::move(arrival), 0, u"Coming to Location (-0.12345 ; 50.00000)"});
  cases.push_back({0, std::move(sunrise), 0, u"Sunrise in 10 minutes"});
  cases.push_back({0, std::move(clock), 0, u""});
  for (const Case& c : cases) {
    CUnitSettings::Instance()->SetDefaults();
    CUnitSettings::Instance()->unitsType = c.units;
    EXPECT_EQ(CAlarmNoticeListener::NoticeText(*c.alarm, c.category), c.text)
        << "type " << c.alarm->GetType() << " category " << c.category;
  }
  CUnitSettings::Instance()->SetDefaults();
}

TEST(AlarmNoticeTexts, ClockTimeByTimeFormat) {
  RegisterFrameTexts();
  struct Case {
    uint8_t hour, minute;
    int32_t format;
    std::u16string text, half;
  };
  const Case cases[] = {{0, 0, 0, u"12:00", u"am"},   {11, 59, 0, u"11:59", u"am"},
                        {12, 0, 0, u"12:00", u"pm"},  {13, 5, 0, u"1:05", u"pm"},
                        {23, 59, 0, u"11:59", u"pm"}, {13, 5, 1, u"13:05", u""},
                        {7, 30, 2, u"07:30", u""}};
  for (const Case& c : cases) {
    EXPECT_EQ(CAlarmNoticeListener::ClockText(c.hour, c.minute, c.format), c.text)
        << int(c.hour) << ":" << int(c.minute) << " format " << c.format;
    EXPECT_EQ(CAlarmNoticeListener::ClockHalfOfDay(c.hour, c.format), c.half)
        << int(c.hour) << " format " << c.format;
  }
}

}  // namespace
