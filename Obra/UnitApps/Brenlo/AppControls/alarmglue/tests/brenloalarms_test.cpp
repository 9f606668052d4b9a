// The alarm glue against the engine's alarms component, in an engine
// started with a test component table; profile settings set in memory.
#include "appcontrols/brenloalarms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "cetest/deviceroot.h"
#include "navcommon/usersettings.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "routes/route.h"

namespace {

class TestManager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};

// Takes commands and never answers: an alarms component that is stuck.
class SilentAlarms : public ovnBCComponent {
 public:
  void DoAction(ovnCData<>*) override { ++commands; }
  int commands = 0;
};

// The real alarms component, except that adds of the alarm named "Lost"
// vanish: a confirmation that never comes for that one alarm.
class LosingAlarms : public ovnCAlarmComponent {
 public:
  void DoAction(ovnCData<>* data) override {
    ovnCData<ovnAlarmAction_t> copy(ALARM_DATA_ID);
    copy.SetData(data);
    ovnAlarmAction_t action;
    copy.GetRecord(action);
    ++commands;
    if (action.m_nAction == ALARM_ACTION_ADD && action.m_pAlarm != nullptr &&
        action.m_pAlarm->GetName() == u"Lost")
      return;
    ovnCAlarmComponent::DoAction(data);
  }
  std::atomic<int> commands = 0;
};

// What the alarms component subscribes to: fixes and the off-road target.
class FixSource : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == LDP_PVT_DATA_ID) return &m_PVT;
    if (id == LDP_DETAILED_PVT_DATA_ID) return &m_Detailed;
    return nullptr;
  }
  void Fix(uint8_t hour, uint8_t minute, uint8_t second) {
    ovnPVTData_t p;
    p.m_Position.m_dLongitude = 7.0;
    p.m_Position.m_dLatitude = 46.0;
    p.m_Position.m_nFixState = 1;
    p.m_Time.m_nYear = 2026;
    p.m_Time.m_nMonth = 12;
    p.m_Time.m_nDay = 18;
    p.m_Time.m_nHour = hour;
    p.m_Time.m_nMinute = minute;
    p.m_Time.m_nSecond = second;
    m_PVT.Store(p);
    Publish(LDP_PVT_DATA_ID);
  }
  // A fix at a place, as the provider publishes it: the plain and the
  // detailed record.
  void At(double longitude, double latitude) {
    ovnDetailedPVTData_t d;
    d.m_PVT.m_Position.m_dLongitude = longitude;
    d.m_PVT.m_Position.m_dLatitude = latitude;
    d.m_PVT.m_Position.m_nFixState = 1;
    m_PVT.Store(d.m_PVT);
    m_Detailed.Store(d);
    Publish(LDP_PVT_DATA_ID);
    Publish(LDP_DETAILED_PVT_DATA_ID);
  }

 private:
  ovnCData<ovnPVTData_t> m_PVT{LDP_PVT_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> m_Detailed{LDP_DETAILED_PVT_DATA_ID};
};

class GuidanceSource : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == GUIDANCE_OFFROAD_DATA_ID ? &m_Target : nullptr;
  }

 private:
  ovnCData<ovnPVTData_t> m_Target{GUIDANCE_OFFROAD_DATA_ID};
};

std::mutex g_lock;
std::vector<std::vector<uint32_t>> g_fired;

void Collect(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  if (id != ALARM_TRIGGERED_DATA_ID) return;
  ovnTriggeredAlarms_t t;
  static_cast<ovnCData<ovnTriggeredAlarms_t>*>(data)->GetRecord(t);
  std::vector<uint32_t> ids;
  for (const auto& [key, a] : t.m_Alarms) ids.push_back(key);
  std::lock_guard<std::mutex> g(g_lock);
  if (!ids.empty()) g_fired.push_back(ids);
}

class Listener : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Collect; }
};

std::vector<std::vector<uint32_t>> Fired() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_fired;
}

ProfileRecord& Profile() { return *CProfileSettings::Instance()->Active(); }

namespace navprofile = profilefield;

void SetProfile(uint8_t arrival, uint16_t waypoint, uint16_t offCourse) {
  Profile().bytes[alarmsettings::kArrival] = arrival;
  ce::put_le16(Profile().bytes + alarmsettings::kWaypointProximity, waypoint);
  ce::put_le16(Profile().bytes + alarmsettings::kOffCourse, offCourse);
}

void ForgetFired() {
  std::lock_guard<std::mutex> g(g_lock);
  g_fired.clear();
}

class AlarmGlue : public ::testing::Test {
 protected:
  void SetUp() override { ovnErrorLogForgetForTests(); }
  void TearDown() override {
    CBrenloAlarms::Destroy();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
  }
  void Start(ovnBCComponent* alarms) {
    m_table[0] = {OVN_OWNER_LDP, new FixSource()};
    m_table[1] = {OVN_OWNER_GUIDANCE, new GuidanceSource()};
    m_table[2] = {OVN_OWNER_ALARMS, alarms};
    m_table[3] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    m_fixes = static_cast<FixSource*>(m_table[0].m_pComponent);
  }
  // A fix the alarm thread has tested: a refresh sent after it is answered
  // only once the thread took the fix.
  void FixAndSync(uint8_t hour, uint8_t minute, uint8_t second) {
    m_fixes->Fix(hour, minute, second);
    ovnAlarmEntry_t entry;
    Glue().FindAlarm(u"~", entry);
  }
  void AtAndSync(double longitude, double latitude) {
    m_fixes->At(longitude, latitude);
    ovnAlarmEntry_t entry;
    Glue().FindAlarm(u"~", entry);
  }
  // The alarm the component holds under the id.
  const ovnCDistanceAlarm* Registered(uint32_t id) {
    auto* data = static_cast<ovnCData<ovnRegisteredAlarms_t>*>(
        m_table[2].m_pComponent->GetDataPtr(ALARM_REGISTERED_DATA_ID));
    data->Load(m_list);
    const auto it = m_list.m_Alarms.find(id);
    return it != m_list.m_Alarms.end() ? dynamic_cast<const ovnCDistanceAlarm*>(it->second)
                                       : nullptr;
  }
  ovnRegisteredAlarms_t m_list;
  FixSource* m_fixes = nullptr;
  CBrenloAlarms& Glue() { return *CBrenloAlarms::Instance(); }

  cetest::TempDeviceRoot m_root{"alarmglue"};
  TestManager m_manager;
  ovnComponentEntry_t m_table[4] = {};
};

TEST_F(AlarmGlue, WaypointProximityArmsArrivalThenProximityUnderTheComponentsIds) {
  Start(new ovnCAlarmComponent());
  SetProfile(1, 150, 0);
  const int32_t id = Glue().AddWaypointProximityAlarm(u"P", 700000, 4600000, 1);
  EXPECT_EQ(2, id);
  EXPECT_EQ(1, Glue().FindAlarmId(u"P_ARRIVAL"));
  EXPECT_EQ(kAlarmCatArrival, Glue().CategoryOf(1));
  EXPECT_EQ(kAlarmCatWaypoint, Glue().CategoryOf(2));

  ovnAlarmEntry_t entry;
  ASSERT_TRUE(Glue().FindAlarm(u"P", entry));  // the arrival alarm has the lower id
  EXPECT_EQ(std::u16string(u"P_ARRIVAL"), entry.name);
  EXPECT_EQ(10, entry.value);
  ASSERT_TRUE(Glue().FindAlarm(u"P_", entry));
  EXPECT_EQ(1, entry.id);

  // A taken name sends nothing; an off setting sends nothing.
  EXPECT_EQ(0, Glue().AddWaypointProximityAlarm(u"P", 700000, 4600000, 1));
  SetProfile(1, 0, 0);
  EXPECT_EQ(0, Glue().AddWaypointProximityAlarm(u"Q", 700100, 4600000, 1));
  EXPECT_EQ(3, Glue().FindAlarmId(u"Q_ARRIVAL"));
  EXPECT_EQ(0, Glue().FindAlarmId(u"Q"));
  EXPECT_EQ(0, Glue().AddOffCourseAlarm(u"OFF COURSE_R", 1));
}

// Found under load: two threads sending at once shared the confirmation
// event, so one's reset could swallow the other's confirmation (on the
// virtual clock, which nobody moved, that sender then waited forever), and
// the glue copied the registered list while the alarm thread replaced it.
TEST_F(AlarmGlue, SendersOnTwoThreadsEachGetTheirConfirmation) {
  Start(new ovnCAlarmComponent());
  SetProfile(1, 150, 0);
  ce::VirtualClockScope clock(5000);
  Glue();  // made once, before the senders
  auto sender = [this](char16_t tag) {
    for (int i = 0; i < 40; ++i) {
      std::u16string name = std::u16string(1, tag) + static_cast<char16_t>(u'A' + i % 26) +
                            static_cast<char16_t>(u'0' + i / 26);
      if (Glue().AddWaypointProximityAlarm(name.c_str(), 700000 + i, 4600000, 1) == 0) return false;
      if (Glue().FindAlarmId(name.c_str()) == 0) return false;
    }
    return true;
  };
  auto a = std::async(std::launch::async, sender, u'x');
  auto b = std::async(std::launch::async, sender, u'y');
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < until) {
    done = a.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready &&
           b.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
  }
  if (!done) {
    // Frees a stuck sender before the test fails.
    while (a.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready ||
           b.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
      ce::virtual_clock_advance(100);
  }
  ASSERT_TRUE(done) << "a sender waited for a confirmation that never came";
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
}

TEST_F(AlarmGlue, RemoveAndDisableByExactName) {
  Start(new ovnCAlarmComponent());
  SetProfile(1, 150, 0);
  ASSERT_EQ(2, Glue().AddWaypointProximityAlarm(u"P", 700000, 4600000, 1));
  EXPECT_EQ(-1, Glue().RemoveAlarm(u"Nope"));
  EXPECT_EQ(0, Glue().DisableAlarm(u"P_ARRIVAL"));
  ovnAlarmEntry_t entry;
  EXPECT_TRUE(Glue().FindAlarm(u"P_ARRIVAL", entry));  // disarmed, still registered
  EXPECT_EQ(0, Glue().RemoveAlarm(u"P"));
  EXPECT_EQ(0, Glue().FindAlarmId(u"P"));
  ASSERT_TRUE(Glue().FindAlarm(u"P", entry));
  EXPECT_EQ(std::u16string(u"P_ARRIVAL"), entry.name);
  EXPECT_EQ(0, Glue().RemoveAlarm(u"P_ARRIVAL"));
  EXPECT_FALSE(Glue().FindAlarm(u"P", entry));
}

TEST_F(AlarmGlue, GpsFixAlarmsByStateRingOnEitherChange) {
  Start(new ovnCAlarmComponent());
  Profile().bytes[104] = 0;
  EXPECT_EQ(0, Glue().AddGpsFixAlarm(2, 1)) << "the fix alarm setting is off";
  Profile().bytes[104] = 1;
  struct Row {
    int32_t state;
    const char16_t* name;
    const char16_t* text;
  } rows[] = {{0, u"GpsFixFirstFix", u"GPS Fix available"},
              {1, u"GpsFixHaveFix", u"GPS Fix available"},
              {2, u"GpsFixLostFix", u"GPS signal Lost"},
              {3, u"GpsFixLoosingFix", u"GPS signal lost"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.state);
    const int32_t id = Glue().AddGpsFixAlarm(r.state, 1);
    ASSERT_NE(0, id);
    ovnAlarmEntry_t entry;
    ASSERT_TRUE(Glue().FindAlarm(r.name, entry));
    EXPECT_EQ(id, entry.id);
    EXPECT_EQ(std::u16string(r.text), entry.text);
    EXPECT_EQ(3, entry.mode);
    EXPECT_EQ(r.state, entry.threshold);
    EXPECT_EQ(kAlarmCatFix, entry.category);
  }
  EXPECT_EQ(0, Glue().AddGpsFixAlarm(1, 1)) << "the name is taken";
}

TEST_F(AlarmGlue, DisablingACategoryDisarmsItsAlarmsOnly) {
  auto* alarms = new ovnCAlarmComponent();
  Start(alarms);
  SetProfile(1, 150, 0);
  ASSERT_EQ(2, Glue().AddWaypointProximityAlarm(u"P", 700000, 4600000, 1));
  ASSERT_EQ(4, Glue().AddWaypointProximityAlarm(u"Q", 700100, 4600000, 1));
  Glue().DisableAlarmsOfCategory(kAlarmCatArrival);
  ovnAlarmEntry_t entry;
  Glue().FindAlarm(u"~", entry);  // a refresh: the disarming is through
  ovnRegisteredAlarms_t list;
  auto* data =
      static_cast<ovnCData<ovnRegisteredAlarms_t>*>(alarms->GetDataPtr(ALARM_REGISTERED_DATA_ID));
  ASSERT_NE(data, nullptr);
  data->Load(list);
  std::map<std::u16string, bool> armed;
  for (const auto& [id, alarm] : list.m_Alarms) armed[alarm->GetName()] = alarm->IsEnabled() != 0;
  EXPECT_EQ(armed, (std::map<std::u16string, bool>{
                       {u"P_ARRIVAL", false}, {u"P", true}, {u"Q_ARRIVAL", false}, {u"Q", true}}));
}

// Found when the glue was first built: it numbered its alarms itself, so
// once the component held an alarm the glue had not sent, remove and
// disable addressed another alarm. The ids now come from the component.
TEST_F(AlarmGlue, RouteAlarmsArmTheFlaggedPointsAndTheOffCourseAlarm) {
  Start(new ovnCAlarmComponent());
  SetProfile(0, 150, 50);
  CRoute route;
  route.name = u"Loop";
  route.Append({kRoutePointWaypoint, u"P", 700000, 4600000, 1});
  route.Append({kRoutePointWaypoint, u"Q", 700100, 4600000, 0});  // no alarm asked
  ASSERT_TRUE(Glue().SetRouteAlarms(&route, true));
  EXPECT_NE(0, Glue().FindAlarmId(u"P"));
  EXPECT_EQ(0, Glue().FindAlarmId(u"Q"));
  EXPECT_NE(0, Glue().FindAlarmId(u"OFF COURSE_Loop"));
  ASSERT_TRUE(Glue().SetRouteAlarms(&route, false));
  ovnAlarmEntry_t entry;
  EXPECT_FALSE(Glue().FindAlarm(u"P", entry));
  EXPECT_FALSE(Glue().FindAlarm(u"OFF COURSE", entry));

  // A flagged point of another kind stops at once: the points before it
  // are armed, the off-course alarm is not.
  CRoute odd;
  odd.name = u"Odd";
  odd.Append({kRoutePointWaypoint, u"A", 700000, 4600100, 1});
  odd.Append({3, u"B", 700000, 4600200, 1});
  odd.Append({kRoutePointWaypoint, u"C", 700000, 4600300, 1});
  EXPECT_FALSE(Glue().SetRouteAlarms(&odd, true));
  EXPECT_NE(0, Glue().FindAlarmId(u"A"));
  EXPECT_EQ(0, Glue().FindAlarmId(u"C"));
  EXPECT_EQ(0, Glue().FindAlarmId(u"OFF COURSE_Odd"));
  EXPECT_FALSE(Glue().SetRouteAlarms(nullptr, true));
}

TEST_F(AlarmGlue, AlarmsTheComponentAlreadyHeldDoNotShiftTheIds) {
  Start(new ovnCAlarmComponent());
  SetProfile(0, 0, 0);
  {
    ovnCFixAlarm other(0, 1);
    other.SetName(u"Other");
    ovnAlarmCommand_t command;
    command.m_nAction = ALARM_ACTION_ADD;
    command.SetAlarm(&other);
    ovnCData<ovnAlarmCommand_t> data(ALARM_DATA_ID);
    data.Store(command);
    ASSERT_EQ(0, ovnCManager::DoAction(ALARM_DATA_ID, &data));
  }
  Profile().bytes[104] = 1;
  const int32_t id = Glue().AddFixStateAlarm(2, u"GpsFixLostFix", u"GPS signal Lost", 1, 1);
  EXPECT_EQ(2, id);
  ovnAlarmEntry_t entry;
  ASSERT_TRUE(Glue().FindAlarm(u"GpsFixLostFix", entry));
  EXPECT_EQ(2, entry.id);
  EXPECT_EQ(kAlarmCatFix, entry.category);
  EXPECT_EQ(2, entry.threshold);
  EXPECT_EQ(0, Glue().RemoveAlarm(u"GpsFixLostFix"));
  ASSERT_TRUE(Glue().FindAlarm(u"Other", entry));
  EXPECT_EQ(1, entry.id);
  EXPECT_FALSE(Glue().FindAlarm(u"GpsFix", entry));
}

// Several fix-state alarms sent together give what the same adds one by
// one give: the ids, the names filed, the order the component stores them
// in and the commands sent; a lost confirmation holds the batch no longer
// than one add's bound.
TEST_F(AlarmGlue, BatchOfFixStateAddsAnswersAsTheSingleAdds) {
  struct Case {
    const char* what;
    std::vector<const char16_t*> before;  // added one by one first
    std::vector<const char16_t*> names;
  } cases[] = {
      {"all confirmed", {}, {u"GpsFixFirstFix", u"GpsFixHaveFix", u"GpsFixLostFix", u"A"}},
      {"one never confirmed", {}, {u"A", u"Lost", u"C"}},
      {"only lost ones", {}, {u"Lost"}},
      {"duplicate names", {}, {u"A", u"B", u"A", u"C"}},
      {"duplicate of a lost one", {}, {u"Lost", u"A", u"Lost"}},
      {"a name already registered", {u"B"}, {u"A", u"B", u"C"}},
      {"a null name", {}, {u"A", nullptr, u"C"}},
      {"empty batch", {u"A"}, {}},
  };
  struct Outcome {
    std::vector<int32_t> ids;
    std::vector<int32_t> filed;          // FindAlarmId of each name
    std::vector<std::u16string> stored;  // the component's list, id order
    int commands = 0;
    std::chrono::steady_clock::duration took{};
  };
  const auto run = [&](const Case& c, bool batch) {
    Outcome o;
    auto* alarms = new LosingAlarms();
    Start(alarms);
    Profile().bytes[alarmsettings::kGpsFix] = 1;
    for (const char16_t* name : c.before) Glue().AddFixStateAlarm(0, name, u"", 1, 1);
    const auto started = std::chrono::steady_clock::now();
    if (batch) {
      std::vector<CBrenloAlarms::FixStateAdd> adds;
      for (size_t k = 0; k < c.names.size(); ++k)
        adds.push_back({static_cast<int32_t>(k % 4), c.names[k], u"t", 1, 1});
      o.ids = Glue().AddFixStateAlarms(adds);
    } else {
      for (size_t k = 0; k < c.names.size(); ++k)
        o.ids.push_back(
            Glue().AddFixStateAlarm(static_cast<int32_t>(k % 4), c.names[k], u"t", 1, 1));
    }
    o.took = std::chrono::steady_clock::now() - started;
    for (const char16_t* name : c.names)
      o.filed.push_back(name != nullptr ? Glue().FindAlarmId(name) : 0);
    ovnAlarmEntry_t entry;
    Glue().FindAlarm(u"~", entry);  // a refresh: every add is through
    ovnRegisteredAlarms_t list;
    static_cast<ovnCData<ovnRegisteredAlarms_t>*>(alarms->GetDataPtr(ALARM_REGISTERED_DATA_ID))
        ->Load(list);
    for (const auto& [id, alarm] : list.m_Alarms) {
      o.stored.push_back(alarm->GetName());
      EXPECT_EQ(kAlarmCatFix, Glue().CategoryOf(id));
    }
    o.commands = alarms->commands;
    CBrenloAlarms::Destroy();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    return o;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome one = run(c, false);
    const Outcome all = run(c, true);
    EXPECT_EQ(one.ids, all.ids);
    EXPECT_EQ(one.filed, all.filed);
    EXPECT_EQ(one.stored, all.stored);
    EXPECT_EQ(one.commands, all.commands);
    // Lost adds, each after its own bound: a batch of one round waits once.
    size_t lost = 0;
    for (const char16_t* name : c.names) lost += name != nullptr && name == std::u16string(u"Lost");
    EXPECT_LT(all.took, std::chrono::milliseconds(800) * std::max<size_t>(lost, 1));
    if (lost != 0) {
      EXPECT_GE(all.took, std::chrono::milliseconds(150));
    }
  }
  // The all-confirmed batch took the component's ids in the order given.
  Start(new ovnCAlarmComponent());
  Profile().bytes[alarmsettings::kGpsFix] = 1;
  EXPECT_EQ(
      (std::vector<int32_t>{1, 2, 3}),
      Glue().AddFixStateAlarms({{0, u"A", u"", 1, 1}, {1, u"B", u"", 1, 1}, {2, u"C", u"", 1, 1}}));
  Profile().bytes[alarmsettings::kGpsFix] = 0;
  EXPECT_EQ((std::vector<int32_t>{0}), Glue().AddFixStateAlarms({{3, u"D", u"", 1, 1}}))
      << "the fix alarm setting is off";
}

// Found when the glue was first built: an add the component never confirmed
// still answered an id, so a screen showed an alarm as set that could
// never ring.
TEST_F(AlarmGlue, UnconfirmedAddAnswersZeroAfterABoundedWait) {
  auto* silent = new SilentAlarms();
  Start(silent);
  SetProfile(1, 150, 0);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(0, Glue().AddArrivalAlarm(u"P", 700000, 4600000, 1));
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(1, silent->commands);
  EXPECT_EQ(0, Glue().FindAlarmId(u"P_ARRIVAL"));
  ovnAlarmEntry_t entry;
  EXPECT_FALSE(Glue().FindAlarm(u"P", entry));
  EXPECT_EQ(-1, Glue().RemoveAlarm(u"P_ARRIVAL"));
}

TEST_F(AlarmGlue, TimeAlarmRingsOnceAtItsMinute) {
  Start(new ovnCAlarmComponent());
  Listener listener;
  ASSERT_EQ(0, listener.SubscribeTo(m_table[2].m_pComponent, ALARM_TRIGGERED_DATA_ID, 251));
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_fired.clear();
  }
  ovnGPSTime_t at;
  at.m_nHour = 10;
  at.m_nMinute = 31;
  const int32_t id = Glue().AddTimeAlarm(at, 1, 1);
  ASSERT_NE(0, id);
  ovnAlarmEntry_t entry;
  ASSERT_TRUE(Glue().FindAlarm(u"GpsTime", entry));
  EXPECT_EQ(kAlarmCatTime, entry.category);
  EXPECT_EQ(10, entry.time.m_nHour);
  EXPECT_EQ(31, entry.time.m_nMinute);
  FixAndSync(10, 30, 58);
  FixAndSync(10, 30, 59);
  EXPECT_TRUE(Fired().empty());
  FixAndSync(10, 31, 0);
  FixAndSync(10, 31, 1);
  FixAndSync(10, 32, 0);
  EXPECT_EQ((std::vector<std::vector<uint32_t>>{{static_cast<uint32_t>(id)}}), Fired());
  listener.UnsubscribeFromAll();
}

TEST_F(AlarmGlue, TimeAlarmThatCannotBeArmedIsNotReportedSet) {
  Start(new SilentAlarms());
  ovnGPSTime_t at;
  at.m_nHour = 7;
  EXPECT_EQ(0, Glue().AddTimeAlarm(at, 1, 1));
  at.m_nHour = 24;
  EXPECT_EQ(0, Glue().AddTimeAlarm(at, 1, 1));
}

// Found when the anchor was built: the glue's alarm settings sat at bytes
// of other fields (the sunrise gate read the alarm volume), so what the
// Alerts page stored never reached the alarms.
TEST_F(AlarmGlue, AnchorRingsOnDriftingOutOfTheLastFixesRing) {
  Start(new ovnCAlarmComponent());
  Listener listener;
  ASSERT_EQ(0, listener.SubscribeTo(m_table[2].m_pComponent, ALARM_TRIGGERED_DATA_ID, 251));
  ForgetFired();
  ce::put_le16(Profile().bytes + navprofile::kAnchorDistance, 0);
  EXPECT_EQ(0, Glue().AddAnchorAlarm(u"Anchor", 0, 0, 2, 1)) << "the anchor alert is off";
  ce::put_le16(Profile().bytes + navprofile::kAnchorDistance, 100);
  // Halves round up, west and south too.
  AtAndSync(-7.1234549, 46.0000051);
  const int32_t id = Glue().AddAnchorAlarm(u"Anchor", 0, 0, 2, 1);
  ASSERT_NE(0, id);
  const ovnCDistanceAlarm* anchor = Registered(id);
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->m_Position.x, -712345);
  EXPECT_EQ(anchor->m_Position.y, 4600001);
  EXPECT_EQ(anchor->m_nThreshold, 100);
  ovnAlarmEntry_t entry;
  ASSERT_TRUE(Glue().FindAlarm(u"Anchor", entry));
  EXPECT_EQ(entry.category, kAlarmCatAnchor);
  EXPECT_EQ(entry.value, 100);
  EXPECT_EQ(0, Glue().AddAnchorAlarm(u"Anchor", 0, 0, 2, 1)) << "the name is taken";
  EXPECT_EQ(0, Glue().FindAlarmId(u"Anchor_ARRIVAL")) << "an anchor has no arrival alarm";

  AtAndSync(-7.1234549, 46.0004);  // about 44 m north: still in the ring
  EXPECT_TRUE(Fired().empty());
  AtAndSync(-7.1234549, 46.0020);  // about 220 m: drifted out
  EXPECT_EQ((std::vector<std::vector<uint32_t>>{{static_cast<uint32_t>(id)}}), Fired());

  // A given place is taken as it is.
  ASSERT_EQ(0, Glue().RemoveAlarm(u"Anchor"));
  const int32_t placed = Glue().AddAnchorAlarm(u"Anchor", 700000, 4600000, 2, 1);
  ASSERT_NE(placed, 0);
  ASSERT_NE(Registered(placed), nullptr);
  EXPECT_EQ(Registered(placed)->m_Position.x, 700000);
  listener.UnsubscribeFromAll();
}

TEST_F(AlarmGlue, EndOfRouteArmsTheArrivalThenItsTextedRing) {
  Start(new ovnCAlarmComponent());
  struct Row {
    uint16_t distance;
    const char16_t* name;
    bool ring;
  } rows[] = {{200, u"End", true}, {0, u"Off", false}};
  Profile().bytes[navprofile::kArrivalAlert] = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.distance);
    ce::put_le16(Profile().bytes + navprofile::kRouteEndDistance, r.distance);
    const int32_t id = Glue().AddEndOfRouteAlarm(r.name, 700000, 4600000, 1, 1);
    const std::u16string arrival = std::u16string(r.name) + u"_ARRIVAL";
    EXPECT_NE(0, Glue().FindAlarmId(arrival.c_str()));
    if (!r.ring) {
      EXPECT_EQ(0, id);
      continue;
    }
    ASSERT_NE(0, id);
    ovnAlarmEntry_t entry;
    ASSERT_TRUE(Glue().FindAlarm(r.name, entry));
    ASSERT_TRUE(Glue().FindAlarm((std::u16string(r.name) + u"\0").c_str(), entry) ||
                Glue().FindAlarm(r.name, entry));
    EXPECT_EQ(Glue().CategoryOf(id), kAlarmCatEndOfRoute);
    const ovnCDistanceAlarm* ring = Registered(id);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->m_nThreshold, 200);
    EXPECT_EQ(ring->GetText(), u"Coming to end of route");
  }
}

}  // namespace
