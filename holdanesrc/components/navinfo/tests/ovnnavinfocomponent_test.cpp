// Fixes of the location data provider drive the nav-info thread: trip data,
// the active track's summary and the track states reach a listener.
#include "navinfo/ovnnavinfocomponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ce/files.h"
#include "ldp/ovnbcldp.h"
#include "ovncomponenttable.h"
#include "ovnerrorlog.h"

namespace fs = std::filesystem;

namespace {

// A location data provider without a receiver behind it: the test calls Fix where parsed receiver
// data would otherwise set the fields.
class Receiver : public ovnBCLdp {
 public:
  void Fix(double latitude, double longitude, uint32_t second) {
    m_Position.m_dLatitude = latitude;
    m_Position.m_dLongitude = longitude;
    m_Position.m_dAltitude = 100.0;
    m_Position.m_nFixState = OVN_FIX_STATE_VALID;
    m_PVT.m_nFixMode = OVN_FIX_MODE_GPS;
    m_PVT.m_fSpeed = 5.0f;
    m_DetailedPVT.m_nSatsUsed = 7;
    m_DetailedPVT.m_nQuality = 90;
    m_bGgaSeen = 1;
    ovnGPSTime_t t;
    t.m_nGPSWeek = 1523;
    t.m_nGPSSeconds = second;
    m_GpsTimeData.Store(t);
    m_bRmcSeen = 1;
    // Comes last, once position, speed, quality and time are all in place, since this call hands
    // the fix on to the subscribers.
    FixComplete();
  }
  int32_t ProcessReceiverData() override { return 0; }
  int32_t SetInitialPosition(double, double, uint16_t, uint32_t) override { return 0; }
  int32_t SetGPSMode(int32_t) override { return 0; }
  int32_t SetEphemerisMode(int32_t) override { return 0; }
  int32_t ResetGPS(uint8_t) override { return 0; }
};

// Guards the counters and records below, which Collect fills from the delivering thread while the
// test thread reads them.
std::mutex g_mutex;
std::map<ovnDataID_t, int> g_counts;
std::vector<uint32_t> g_states;
ovnTripData_t g_trip;
ovnTrackSummary_t g_summary;

// Counts each delivery by ID and keeps the newest trip and summary, but the whole sequence of
// track states, as their order is tested. The ID decides which record type the untyped data is
// cast to, so each cast must match its ID.
void Collect(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  std::lock_guard<std::mutex> guard(g_mutex);
  ++g_counts[id];
  if (id == NAVINFO_TRACK_STATE_DATA_ID) {
    ovnTrackStateData_t s;
    static_cast<ovnCData<ovnTrackStateData_t>*>(data)->GetRecord(s);
    g_states.push_back(s.m_nState);
  } else if (id == NAVINFO_TRIP_COMPUTER_DATA_ID) {
    static_cast<ovnCData<ovnTripData_t>*>(data)->GetRecord(g_trip);
  } else if (id == ACTIVE_TRACK_SUMMARY_DATA_ID) {
    static_cast<ovnCData<ovnTrackSummary_t>*>(data)->GetRecord(g_summary);
  }
}

class Listener : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Collect; }
};

int Count(ovnDataID_t id) {
  std::lock_guard<std::mutex> guard(g_mutex);
  // The lookup inserts a zero for an ID not seen yet, so even this read changes the map and needs
  // the lock.
  return g_counts[id];
}

// Polls for up to five seconds. The count is read once more after the loop, so a delivery that
// arrives just at the deadline still passes.
bool WaitForCount(ovnDataID_t id, int n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Count(id) < n && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Count(id) >= n;
}

// The trip data of the fix at `second` has been published (the first
// delivery of the empty PVT may publish a trip of its own before).
bool WaitForTrip(uint32_t second) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      // Held for this block only: keeping the lock through the sleep would hold up Collect, and
      // with it the delivery being waited for.
      std::lock_guard<std::mutex> guard(g_mutex);
      if (g_counts[NAVINFO_TRIP_COMPUTER_DATA_ID] > 0 && g_trip.GetLastTime() == second)
        return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class NavInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = ce::device_root();
    // Process ID and test name keep the directories of parallel runs and of the tests apart.
    m_root = fs::temp_directory_path() /
             ("navinfo_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    // The LOG directory is made before the error log is pointed at it.
    fs::create_directories(m_root / "LOG");
    ce::set_device_root(m_root.string());
    ovnErrorLogForgetForTests();
    ovnErrorLogInit("\\LOG\\", 1000);
    {
      // These globals outlive a test. g_trip is not reset, which is why WaitForTrip also asks for
      // a count above zero before it trusts the time in it.
      std::lock_guard<std::mutex> guard(g_mutex);
      g_counts.clear();
      g_states.clear();
    }
    m_table[0] = {OVN_OWNER_LDP, &m_ldp};
    m_table[1] = {OVN_OWNER_NAVINFO, m_nav};
    // A zero entry closes the table. The table lives in the fixture, so TearDown clears the global
    // pointer to it.
    m_table[2] = {0, nullptr};
    g_pComponentTable = m_table;
  }
  // Takes things down against the flow of data: the listener lets go while the nav-info component
  // still exists, and that component is deleted while its provider is still there. This is why
  // m_nav is a plain pointer and not a member object, whose end would come only after this
  // function.
  void TearDown() override {
    m_listener.UnsubscribeFromAll();
    delete m_nav;
    m_ldp.Terminate();
    g_pComponentTable = nullptr;
    ce::set_device_root(m_saved);
    fs::remove_all(m_root);
  }
  // The ID alone says what to do; the pause record is just a carrier and stays as constructed.
  void Act(ovnDataID_t id) {
    ovnCData<ovnTripPauseData_t> data(id);
    m_nav->DoAction(&data);
  }
  void Listen() {
    for (ovnDataID_t id :
         {NAVINFO_TRIP_COMPUTER_DATA_ID, ACTIVE_TRACK_SUMMARY_DATA_ID, NAVINFO_TRACK_STATE_DATA_ID})
      ASSERT_EQ(m_listener.SubscribeTo(m_nav, id, 251), 0);
    // Subscribing may itself deliver data, so the counting starts afresh afterwards.
    std::lock_guard<std::mutex> guard(g_mutex);
    g_counts.clear();
    g_states.clear();
  }

  fs::path m_root;
  std::string m_saved;
  Receiver m_ldp;
  ovnCNavInfoComponent* m_nav = new ovnCNavInfoComponent(5, nullptr);
  Listener m_listener;
  ovnComponentEntry_t m_table[3];
};

// Init is not called here, so no thread runs to carry out the start, and neither action may
// publish a state.
TEST_F(NavInfo, WithoutItsThreadActionsChangeNothing) {
  Listen();
  Act(NAVINFO_TRACK_START_ID);
  Act(NAVINFO_TRACK_CLEAR_ID);
  EXPECT_EQ(Count(NAVINFO_TRACK_STATE_DATA_ID), 0);
  ovnTrackStateData_t state;
  static_cast<ovnCData<ovnTrackStateData_t>*>(m_nav->GetDataPtr(NAVINFO_TRACK_STATE_DATA_ID))
      ->Load(state);
  EXPECT_EQ(state.m_nState, OVN_TRACK_STATE_STOPPED);
}

TEST_F(NavInfo, FixesRunTheTripComputerAndTheTrackUntilItIsFull) {
  ASSERT_EQ(m_ldp.Init(), 0);
  ASSERT_EQ(m_nav->Init(), 0);
  Listen();

  // Not recording yet: the trip counts, the track does not.
  m_ldp.Fix(46.0, 7.0, 100);
  ASSERT_TRUE(WaitForTrip(100));
  m_ldp.Fix(46.001, 7.0, 101);
  ASSERT_TRUE(WaitForTrip(101));
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_trip.GetElapsedTime(), 1u);
    // 0.001 degrees of latitude at about 111.1 km a degree.
    EXPECT_NEAR(g_trip.GetDistance(), 111.1, 0.5);
  }
  EXPECT_EQ(Count(ACTIVE_TRACK_SUMMARY_DATA_ID), 0);

  // Every fix a vertex; the track holds 5 points.
  ovnTrackSettings_t settings;
  settings.m_nMode = 11;
  settings.m_nRecording = 1;
  ovnCData<ovnTrackSettings_t> request(NAVINFO_TRACK_SETTINGS_ID);
  request.Store(settings);
  // Settings go first, so that the track is already in the new mode when recording starts.
  m_nav->DoAction(&request);
  Act(NAVINFO_TRACK_START_ID);
  ovnCActiveTrack* track = m_nav->GetSharedTrack()->GetTrack();
  ASSERT_NE(track, nullptr);
  // The thread takes the lower event numbers (fixes) first: let it apply
  // the settings and the start before the fixes come.
  const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((track->IsRecording() == 0 || track->GetMode(nullptr) != 11) &&
         std::chrono::steady_clock::now() < ready)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (uint32_t i = 0; i < 8; ++i) {
    m_ldp.Fix(46.01 + i * 0.001, 7.0, 200 + i);
    // Waiting out each fix before sending the next keeps a newer fix from replacing one the thread
    // has not taken, so eight fixes give eight trips and eight summaries.
    ASSERT_TRUE(WaitForTrip(200 + i));
  }
  // Summaries are deliveries of their own, so the last trip's arrival does not prove that the last
  // summary is in.
  ASSERT_TRUE(WaitForCount(ACTIVE_TRACK_SUMMARY_DATA_ID, 8));
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Started, then full once when the fourth point of five came.
    EXPECT_EQ(g_states, (std::vector<uint32_t>{OVN_TRACK_STATE_RECORDING, OVN_TRACK_STATE_FULL}));
    EXPECT_EQ(g_summary.m_nPoints, 5);
  }
  // Eight fixes went in, but the count stops at the capacity.
  EXPECT_EQ(track->GetPointCount(), 5);

  // Clear publishes its state at once; stop writes the track file.
  Act(NAVINFO_TRACK_CLEAR_ID);
  Act(NAVINFO_TRACK_STOP_ID);
  {
    // No waiting here: both states must have reached the listener by the time DoAction returns.
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_states.size(), 4u);
    EXPECT_EQ(g_states[2], OVN_TRACK_STATE_CLEARED);
    EXPECT_EQ(g_states[3], OVN_TRACK_STATE_STOPPED);
  }
  // The file, unlike the state, may appear only after DoAction has returned, so it is polled for.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!fs::exists(m_root / "ACTIVTRK.TRK") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(fs::exists(m_root / "ACTIVTRK.TRK"));

  // The settings query answers the stored settings, not the recording flag.
  ovnCData<ovnTrackSettings_t> query(NAVINFO_GET_TRACK_SETTINGS_ID);
  // The answer comes back in the very record passed in, which is loaded from it afterwards.
  m_nav->DoAction(&query);
  ovnTrackSettings_t answer;
  query.Load(answer);
  EXPECT_EQ(answer.m_nMode, 11u);
  EXPECT_EQ(answer.m_nRecording, 1u);  // as sent, whatever stop did since
}

}  // namespace
