// The alarms component in an engine started with a test component table:
// actions through ovnCManager::DoAction, fixes from a test publisher and
// from a receiver capture replayed through the serial-port provider, the
// registered and triggered publications.
#include "alarms/ovnalarmcomponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "alarms/ovnpoialarm.h"
#include "ce/clock.h"
#include "ce/debug.h"
#include "ce/serial.h"
#include "cetest/deviceroot.h"
#include "ldp/ovnldpdata.h"
#include "ldpcom/ovnldpcom.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "ovntest/fakemapdb.h"

namespace fs = std::filesystem;

namespace {

// ---- what the alarms component publishes --------------------------------------

std::mutex g_mutex;
std::vector<std::string> g_registered;           // one line per publication
std::vector<std::vector<uint32_t>> g_triggered;  // IDs per publication
size_t g_fixes = 0;                              // the provider's publications

std::string Describe(const ovnAlarmSet_t& set) {
  std::string out;
  for (const auto& [id, a] : set.m_Alarms) {
    char line[96];
    std::snprintf(line, sizeof line, "%u:t%u:id%u:e%u:m%d", id, a->GetType(), a->GetAlarmID(),
                  a->IsEnabled(), a->GetMode());
    out += line;
    if (auto* fix = dynamic_cast<const ovnCFixAlarm*>(a))
      out += ":th" + std::to_string(fix->m_nThreshold);
    if (!a->GetName().empty()) out += ":n" + std::string(a->GetName().begin(), a->GetName().end());
    if (!a->GetText().empty()) out += ":x" + std::string(a->GetText().begin(), a->GetText().end());
    out += " ";
  }
  return out;
}

void Collect(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (id == LDP_PVT_DATA_ID) ++g_fixes;
  if (id == ALARM_REGISTERED_DATA_ID) {
    ovnRegisteredAlarms_t r;
    static_cast<ovnCData<ovnRegisteredAlarms_t>*>(data)->GetRecord(r);
    g_registered.push_back(Describe(r));
  } else if (id == ALARM_TRIGGERED_DATA_ID) {
    ovnTriggeredAlarms_t t;
    static_cast<ovnCData<ovnTriggeredAlarms_t>*>(data)->GetRecord(t);
    std::vector<uint32_t> ids;
    for (const auto& [key, a] : t.m_Alarms) ids.push_back(key);
    g_triggered.push_back(ids);
  }
}

class Listener : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Collect; }
};

bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

size_t Registered() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_registered.size();
}
size_t Fixes() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_fixes;
}
size_t Triggered() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_triggered.size();
}

// ---- publishers of fixes and of the off-road target --------------------------------

class FixSource : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == LDP_PVT_DATA_ID) return &m_PVT;
    if (id == LDP_DETAILED_PVT_DATA_ID) return &m_Detailed;
    return nullptr;
  }
  void Fix(double lon, double lat, float speed) {
    ovnPVTData_t p;
    p.m_Position.m_dLongitude = lon;
    p.m_Position.m_dLatitude = lat;
    p.m_Position.m_nFixState = 1;
    p.m_fSpeed = speed;
    m_PVT.Store(p);
    Publish(LDP_PVT_DATA_ID);
  }

 private:
  ovnCData<ovnPVTData_t> m_PVT{LDP_PVT_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> m_Detailed{LDP_DETAILED_PVT_DATA_ID};
};

// The off-road target as it goes over the framework: seven guidance values
// first, the seventh the off-course distance.
struct OffRoadTarget : public ovnSerialObject {
  int32_t values[7] = {0, 0, -1, -1, 0, 0, 0};
  int32_t Serialize(ovnCSerialStream& s) const override {
    for (int32_t v : values) s << v;
    s << int32_t{0} << int32_t{0};  // target index, empty name
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream&) override { return -1; }
};

class GuidanceSource : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == GUIDANCE_OFFROAD_DATA_ID ? &m_Target : nullptr;
  }
  void Send(int32_t crossTrack) {
    OffRoadTarget t;
    t.values[6] = crossTrack;
    m_Target.Store(t);
    Publish(GUIDANCE_OFFROAD_DATA_ID);
  }

 private:
  ovnCData<OffRoadTarget> m_Target{GUIDANCE_OFFROAD_DATA_ID};
};

class TestManager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};

void Act(uint32_t code, uint32_t id, const ovnCAlarm* alarm = nullptr, int32_t enable = 1,
         const std::u16string& name = u"", const std::u16string& text = u"") {
  ovnAlarmAction_t action;
  action.m_nAction = code;
  action.m_nAlarmID = id;
  action.m_nEnable = enable;
  action.SetAlarm(alarm);
  action.m_Name = name;
  action.m_Text = text;
  ovnCData<ovnAlarmAction_t> data(ALARM_DATA_ID);
  data.Store(action);
  ASSERT_EQ(ovnCManager::DoAction(ALARM_DATA_ID, &data), 0);
}

class AlarmEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    std::lock_guard<std::mutex> guard(g_mutex);
    g_registered.clear();
    g_triggered.clear();
    g_fixes = 0;
  }
  void TearDown() override {
    m_listener.UnsubscribeFromAll();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
  }
  void Start() {
    m_table[0] = {OVN_OWNER_LDP, m_fixes};
    m_table[1] = {OVN_OWNER_GUIDANCE, m_guidance};
    m_table[2] = {OVN_OWNER_ALARMS, m_alarms};
    m_table[3] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    Listen();
  }
  // Fixes and updates arrive as copies of the latest value, so the test
  // lets the thread take each before the next: the thread takes the lower
  // event numbers first, so once a publish action sent after it has been
  // answered, the update has been tested.
  void Sync() {
    const size_t before = Registered();
    Act(ALARM_ACTION_PUBLISH, 0);
    ASSERT_TRUE(WaitFor([before] { return Registered() > before; }));
  }
  void Listen() {
    ASSERT_EQ(m_listener.SubscribeTo(m_alarms, ALARM_REGISTERED_DATA_ID, 251), 0);
    ASSERT_EQ(m_listener.SubscribeTo(m_alarms, ALARM_TRIGGERED_DATA_ID, 251), 0);
    std::lock_guard<std::mutex> guard(g_mutex);
    g_registered.clear();  // the subscriptions' first deliveries
    g_triggered.clear();
  }

  cetest::TempDeviceRoot m_root{"alarms"};
  TestManager m_manager;
  FixSource* m_fixes = new FixSource();
  GuidanceSource* m_guidance = new GuidanceSource();
  ovnCAlarmComponent* m_alarms = new ovnCAlarmComponent();
  ovnComponentEntry_t m_table[4] = {};
  Listener m_listener;
};

TEST_F(AlarmEngine, AddsPublishAndTwoAlarmsOnOneFixGiveOnePublicationInIdOrder) {
  Start();
  ovnCDistanceAlarm near(kxPosition_t(700000, 4600000), 1000, 1);
  ovnCSpeedAlarm fast(10, 1);
  Act(ALARM_ACTION_ADD, 0, &fast);
  Act(ALARM_ACTION_ADD, 0, &near);
  ASSERT_TRUE(WaitFor([] { return Registered() == 2; }));
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    // The registered copies keep the ID field they were sent with (0).
    EXPECT_EQ(g_registered[0], "1:t3:id0:e1:m1:xVehicle speed exceeds 10 mph ");
    EXPECT_EQ(g_registered[1], "1:t3:id0:e1:m1:xVehicle speed exceeds 10 mph 2:t1:id0:e1:m1 ");
  }
  m_fixes->Fix(7.0, 46.1, 0.0f);  // far and slow: both prime
  Sync();
  m_fixes->Fix(7.0, 46.0, 20.0f);  // near and fast: both raise
  Sync();
  EXPECT_EQ(Triggered(), 1u);
  // Every alarm primes again after a publication: no raise while nothing
  // changes, and a raise once the speed falls and rises again.
  for (float speed : {20.0f, 0.0f, 20.0f}) {
    m_fixes->Fix(7.0, 46.0, speed);
    Sync();
  }
  std::lock_guard<std::mutex> guard(g_mutex);
  EXPECT_EQ(g_triggered, (std::vector<std::vector<uint32_t>>{{1, 2}, {1}}));
}

// Found while building the component: actions were copied into one data
// object, so an action sent before the thread took the previous one
// replaced it. They are queued now: every action below is sent at once and
// each takes effect, in order.
TEST_F(AlarmEngine, EveryActionCodeInOrderOfSending) {
  Start();
  ovnCFixAlarm fix(0, 1);
  ovnCFixAlarm numbered(0, 1);
  numbered.SetAlarmID(5);
  ovnCFixAlarm params(2, 3);
  ovnCSpeedAlarm otherKind(1, 1);
  Act(ALARM_ACTION_ADD, 0, &fix);               // -> ID 1
  Act(ALARM_ACTION_ADD, 0, &numbered);          // refused, nothing
  Act(ALARM_ACTION_ADD, 0, nullptr);            // no condition, nothing
  Act(ALARM_ACTION_ENABLE, 1, nullptr, 0);      // disabled
  Act(ALARM_ACTION_TRIGGER, 1);                 // published although disabled
  Act(ALARM_ACTION_TRIGGER, 9);                 // unknown: nothing
  Act(ALARM_ACTION_SET_PARAMS, 1, &params);     // threshold only
  Act(ALARM_ACTION_SET_PARAMS, 1, &otherKind);  // other kind: unchanged copy
  Act(ALARM_ACTION_SET_NAME, 1, nullptr, 1, u"Anchor");
  Act(ALARM_ACTION_SET_TEXT, 1, nullptr, 1, u"", u"Drifting");
  Act(99, 1);                   // unknown code
  Act(ALARM_ACTION_REMOVE, 7);  // not registered: nothing
  Act(ALARM_ACTION_PUBLISH, 0);
  Act(ALARM_ACTION_REMOVE, 1);
  Act(ALARM_ACTION_ADD, 0, &fix);  // -> ID 2, never 1 again
  ASSERT_TRUE(WaitFor([] { return Registered() == 9; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::lock_guard<std::mutex> guard(g_mutex);
  EXPECT_EQ(g_registered, (std::vector<std::string>{
                              "1:t7:id0:e1:m1:th0 ",
                              "1:t7:id0:e0:m1:th0 ",
                              "1:t7:id0:e0:m1:th2 ",
                              "1:t7:id0:e0:m1:th2 ",  // CopyFrom refused, still published
                              "1:t7:id0:e0:m1:th2:nAnchor ",
                              "1:t7:id0:e0:m1:th2:nAnchor:xDrifting ",
                              "1:t7:id0:e0:m1:th2:nAnchor:xDrifting ",
                              "",
                              "2:t7:id0:e1:m1:th0 ",
                          }));
  // The trigger publishes the list's alarm, which carries its ID.
  EXPECT_EQ(g_triggered, (std::vector<std::vector<uint32_t>>{{1}}));
}

TEST_F(AlarmEngine, OffRoadUpdatesRaiseTheOffCourseAlarm) {
  Start();
  ovnCOffCourseAlarm offCourse(300, 1);
  Act(ALARM_ACTION_ADD, 0, &offCourse);
  ASSERT_TRUE(WaitFor([] { return Registered() == 1; }));
  m_guidance->Send(100);  // primes
  Sync();
  m_guidance->Send(250);
  Sync();
  EXPECT_EQ(Triggered(), 0u);
  m_guidance->Send(450);
  ASSERT_TRUE(WaitFor([] { return Triggered() == 1; }));
  std::lock_guard<std::mutex> guard(g_mutex);
  EXPECT_EQ(g_triggered[0], std::vector<uint32_t>{1});
}

// The "Alarm:" lines of the debug port, one per entry.
std::vector<std::string> AlarmTraceLines(const ce::DebugCapture& capture) {
  std::vector<std::string> lines;
  std::string line;
  for (char16_t c : capture.text()) {
    if (c == u'\n') {
      if (line.rfind("Alarm:", 0) == 0) lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  return lines;
}

// The thread's trace: a wait line before each wait and the name of each
// event taken; nothing while it is off, as it is at start.
TEST_F(AlarmEngine, ThreadTraceNamesEachEventWhileSwitchedOn) {
  ASSERT_FALSE(ovnCAlarmThread::IsTraceOn());
  ce::DebugCapture capture;
  Start();
  ovnCSpeedAlarm fast(10, 1);
  Act(ALARM_ACTION_ADD, 0, &fast);
  ASSERT_TRUE(WaitFor([] { return Registered() == 1; }));
  Sync();
  EXPECT_EQ(AlarmTraceLines(capture), std::vector<std::string>{});

  struct Off {
    ~Off() { ovnCAlarmThread::SetTrace(false); }
  } off;
  ovnCAlarmThread::SetTrace(true);
  m_fixes->Fix(7.0, 46.0, 0.0f);
  Sync();
  m_alarms->Terminate();
  std::vector<std::string> lines = AlarmTraceLines(capture);
  // The thread may or may not have gone back to its wait when the trace
  // was switched on.
  if (!lines.empty() && lines.front() == "Alarm: -WFE") lines.erase(lines.begin());
  EXPECT_EQ(lines, (std::vector<std::string>{"Alarm: +ALARM_PVT_DATA", "Alarm: -WFE",
                                             "Alarm: +ALARM_DOACTION_DATA", "Alarm: -WFE",
                                             "Alarm: +ALARM_EXIT"}));
}

// A point-of-interest alarm gets its timer and its searcher attached when
// it is added, and its category text.
TEST_F(AlarmEngine, PoiAlarmIsAttachedWhenAdded) {
  static ovntest::FakeMapDb* db = nullptr;
  ovntest::FakeMapDb fake;
  fake.m_Categories.push_back({"Fuel", 1, {}, false});
  fake.m_Pois.push_back({"Station", 7.0, 46.0005, 0, -1, 0, 0});
  db = &fake;
  ovnCAlarmThread::SetPoiDatabaseLookup([](kxCDbHandle** handle, kxCDbDatabase** database) {
    *handle = db->Handle();
    *database = reinterpret_cast<kxCDbDatabase*>(db);
    return 0;
  });
  Start();
  ovnCPoiAlarm poi;
  auto* search = new ovnCPoiSearch();
  search->SetCategory(0);
  search->SetZones(1, 1, 360, 360);
  poi.SetSearch(search);
  Act(ALARM_ACTION_ADD, 0, &poi);
  ASSERT_TRUE(WaitFor([] { return Registered() == 1; }));
  EXPECT_EQ(fake.m_nGroupSearchesMade, 1);
  // The text is the list's alarm's; the registered copy is the sent one.
  Act(ALARM_ACTION_TRIGGER, 1);
  ASSERT_TRUE(WaitFor([] { return Triggered() == 1; }));
  ovnTriggeredAlarms_t triggered;
  static_cast<ovnCData<ovnTriggeredAlarms_t>*>(m_alarms->GetDataPtr(ALARM_TRIGGERED_DATA_ID))
      ->Load(triggered);
  ASSERT_EQ(triggered.m_Alarms.size(), 1u);
  EXPECT_EQ(triggered.m_Alarms.begin()->second->GetText(), u"Near to POI Fuel");
  // Parked for a map change, the alarm drops its search over the old maps;
  // going on, it makes one again over the thread's handle.
  ASSERT_EQ(ovnCManager::SuspendAll(), 0);
  ASSERT_EQ(ovnCManager::ResumeAll(), 0);
  Sync();
  EXPECT_EQ(fake.m_nGroupSearchesMade, 2);
  ovnCAlarmThread::SetPoiDatabaseLookup(nullptr);
}

// ---- a receiver capture through the serial-port provider ---------------------------------

std::string Sentence(const std::string& body) {
  unsigned x = 0;
  for (unsigned char c : body) x ^= c;
  char sum[4];
  std::snprintf(sum, sizeof sum, "%02X", x);
  return "$" + body + "*" + sum + "\r\n";
}

std::string Angle(double degrees, int degreeDigits) {
  const int d = static_cast<int>(degrees);
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%07.4f", degreeDigits, d, (degrees - d) * 60.0);
  return text;
}

// GGA and RMC of one second at (lon, lat), north and east.
std::string Epoch(int second, double lon, double lat) {
  char time[32];
  std::snprintf(time, sizeof time, "1200%02d.00", second % 60);
  const std::string la = Angle(lat, 2), lo = Angle(lon, 3);
  return Sentence("GPGGA," + std::string(time) + "," + la + ",N," + lo +
                  ",E,1,08,1.0,100.0,M,0.0,M,,") +
         Sentence("GPRMC," + std::string(time) + ",A," + la + ",N," + lo + ",E,0.5,0.0,150309,,,A");
}

// Three seconds at (7.0, lat) from second `first`, and a GGA of the next
// second that closes the last epoch.
std::string WriteCapture(const fs::path& path, int first, double lat) {
  std::ofstream out(path, std::ios::binary);
  for (int s = first; s < first + 3; ++s) out << Epoch(s, 7.0, lat);
  out << Sentence("GPGGA,1200" + std::to_string(first + 3) + ".00," + Angle(lat, 2) + ",N," +
                  Angle(7.0, 3) + ",E,1,08,1.0,100.0,M,0.0,M,,");
  return path.string();
}

// The serial-port provider in place of the fix source, on a silent "COM6:":
// sentences that arrive before its own thread runs wait in the ring for the
// next ones.
ovnCLdpCom* SerialProvider(const fs::path& root, ovnComponentEntry_t* table,
                           ovnBCComponent* alarms) {
  const fs::path silent = root / "silent.nmea";
  std::ofstream(silent).close();
  fs::create_directories(root / "HDD" / "App" / "Trekmoor");
  std::ofstream(root / "HDD" / "App" / "Trekmoor" / "WinCE.ini") << "[LDP]\nCOM=COM6:\n";
  ce::serial_map_port(u"COM6:", silent.string());
  auto* ldp = new ovnCLdpCom(u"\\HDD\\App\\Trekmoor\\WinCE.ini", 2);
  table[0] = {OVN_OWNER_LDP, ldp};
  table[1] = {OVN_OWNER_ALARMS, alarms};
  table[2] = {0, nullptr};
  g_pComponentTable = table;
  return ldp;
}

// The receiver opened again on the capture; waits until `fixes` came.
void PlayCapture(const std::string& path, size_t fixes) {
  ce::serial_map_port(u"COM6:", path);
  ovnCData<ovnLdpRequest_t> reopen(LDP_RECEIVER_START_ID);
  ASSERT_EQ(ovnCManager::DoAction(LDP_RECEIVER_START_ID, &reopen), 0);
  ce::virtual_clock_advance(1000);  // a read on the closed port backs off
  ASSERT_TRUE(WaitFor([fixes] { return Fixes() >= fixes; })) << Fixes();
}

// The provider's ring holds 15 sentences and an unpaced replay runs ahead
// of the pump, so each part of the capture stays below that; between the
// parts the receiver is opened again on the next file.
TEST_F(AlarmEngine, CaptureReplayedThroughTheProviderRaisesTheDistanceAlarm) {
  // Three seconds two kilometres south of the place, then three at it.
  const std::string away = WriteCapture(m_root.path() / "away.nmea", 10, 45.982);
  const std::string at = WriteCapture(m_root.path() / "at.nmea", 20, 46.0);
  delete m_fixes;
  m_fixes = nullptr;
  delete m_guidance;
  m_guidance = nullptr;
  ovnCLdpCom* ldp = SerialProvider(m_root.path(), m_table, m_alarms);
  auto play = PlayCapture;
  {
    // Nothing waits for time to pass: the replay is not paced.
    ce::VirtualClockScope clock(5000);
    ASSERT_EQ(m_alarms->Init(), 0);
    Listen();
    ovnCDistanceAlarm place(kxPosition_t(700000, 4600000), 500, 1);
    Act(ALARM_ACTION_ADD, 0, &place);
    ASSERT_TRUE(WaitFor([] { return Registered() == 1; }));
    ASSERT_EQ(m_listener.SubscribeTo(ldp, LDP_PVT_DATA_ID, 100), 0);
    ASSERT_EQ(ldp->Init(), 0);
    play(away, 4);  // the current fix at subscription, then three
    Sync();
    EXPECT_EQ(Triggered(), 0u);
    play(at, 7);
    Sync();
    EXPECT_EQ(Triggered(), 1u);
    m_listener.UnsubscribeFromAll();
  }
  // Stopping threads polls the clock: off the virtual one.
  m_alarms->Terminate();
  ldp->Terminate();
  ce::serial_map_port(u"COM6:", "");
}

// A receiver that stopped sending kept its last fix for good, and the
// fix-lost alarm never came: three seconds of silence now end the fix.
TEST_F(AlarmEngine, AReceiverFallenSilentRaisesTheFixLostAlarm) {
  const std::string capture = WriteCapture(m_root.path() / "fix.nmea", 10, 46.0);
  delete m_fixes;
  m_fixes = nullptr;
  delete m_guidance;
  m_guidance = nullptr;
  ovnCLdpCom* ldp = SerialProvider(m_root.path(), m_table, m_alarms);
  {
    ce::VirtualClockScope clock(5000);
    ASSERT_EQ(m_alarms->Init(), 0);
    Listen();
    ovnCFixAlarm lost(1, 1);  // fix state above 1: lost
    Act(ALARM_ACTION_ADD, 0, &lost);
    ASSERT_TRUE(WaitFor([] { return Registered() == 1; }));
    ASSERT_EQ(m_listener.SubscribeTo(ldp, LDP_PVT_DATA_ID, 100), 0);
    ASSERT_EQ(ldp->Init(), 0);
    PlayCapture(capture, 4);
    Sync();
    EXPECT_EQ(Triggered(), 0u);
    // The capture has ended: the receiver says nothing from now on.
    for (int i = 0; i < 80 && Triggered() == 0; ++i) {
      ce::virtual_clock_advance(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(WaitFor([] { return Triggered() == 1; }));
    EXPECT_EQ(Fixes(), 5u) << "the fixes, then the lost one";
    m_listener.UnsubscribeFromAll();
  }
  m_alarms->Terminate();
  ldp->Terminate();
  ce::serial_map_port(u"COM6:", "");
}

}  // namespace
