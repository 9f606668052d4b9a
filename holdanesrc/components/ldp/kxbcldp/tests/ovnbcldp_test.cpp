// The provider base driven by a test receiver that fills the working records
// as a sentence decoder does and completes fixes, with a saved-settings
// stand-in in the component table and a consumer that logs deliveries.
#include "ldp/ovnbcldp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ldp/ovnldpthread.h"
#include "ovncomponenttable.h"
#include "ovnerrorlog.h"
#include "ovninifile.h"
#include "ovnsavedsettingdata.h"
#include "ui/gpstime.h"
#include "ovntest/fakemapdb.h"
#include "explication/ovnroutelist.h"

namespace fs = std::filesystem;

namespace {

// The receiver side: sentence fields go straight into the working records.
class TestLdp : public ovnBCLdp {
 public:
  struct Gga {
    double time, latitude, longitude, altitude;
    uint8_t satellites;
    float hdop;
  };
  void FeedGga(const Gga& g) {
    m_Position.m_dLatitude = g.latitude;
    m_Position.m_dLongitude = g.longitude;
    m_Position.m_dAltitude = g.altitude;
    m_DetailedPVT.m_nSatsUsed = g.satellites;
    m_DetailedPVT.m_fDop[OVN_DOP_HDOP] = g.hdop;
    m_PVT.m_nFixMode = OVN_FIX_MODE_GPS;
    m_DetailedPVT.m_nFixQuality = OVN_FIX_MODE_GPS;
    m_Position.m_nFixState = OVN_FIX_STATE_VALID;  // GGA quality above 0
    m_bGgaSeen = 1;
  }
  void FeedRmc(double time, int32_t date, float speed, float course, bool valid = true) {
    m_PVT.m_fSpeed = speed;
    m_PVT.m_fCourse = course;
    if (m_bGgaSeen == 0) {  // the status decides the fix state where no GGA does
      if (valid)
        m_Position.m_nFixState = OVN_FIX_STATE_VALID;
      else if (m_Position.m_nFixState != OVN_FIX_STATE_NONE)
        m_Position.m_nFixState = OVN_FIX_STATE_LOST;
    }
    SetGPSTime(time, date);
    m_bRmcSeen = 1;
  }
  void FeedGsa(uint8_t satellites, float pdop) {
    m_DetailedPVT.m_nSatsUsed = satellites;
    m_DetailedPVT.m_fDop[OVN_DOP_PDOP] = pdop;
    m_bGsaSeen = 1;
  }
  void FeedVtg() { m_bVtgSeen = 1; }
  void FeedGsvSet(uint8_t inView) {
    ovnSatelliteList_t list;
    list.m_nInView = inView;
    for (uint8_t i = 0; i < inView; ++i) list.m_Sats[i].m_nPRN = static_cast<uint8_t>(i + 1);
    m_SatelliteData.Store(list);
    if ((m_nConsumerMarks & LDP_MARK_SATELLITES) != 0)
      PublishOncePerFix(LDP_SATELLITE_DATA_ID, m_bSatellitesPublished);
    m_bGsvDone = 1;
  }
  // A slow fix at a position, with its time.
  int32_t StillFix(double latitude, double longitude, double seconds, float speed = 0.3f) {
    FeedGga({seconds, latitude, longitude, 100.0, 8, 1.0f});
    FeedRmc(120000.0 + seconds, 150309, speed, 90.0f);
    return FixComplete();
  }
  ovnPositionData_t Working() const { return m_Position; }
  void SetFixState(int32_t state) { m_Position.m_nFixState = state; }
  void SetGpsCtrl(ovnCGpsCtrl* ctrl) { m_pGpsCtrl = ctrl; }
  void SetSourceMode(int32_t mode) { m_nSourceMode = mode; }
  float Smoothed() const { return m_fSmoothedCourse; }

  // Each call stands for one sentence from the receiver.
  int32_t ProcessReceiverData() override {
    NoteReceiverSentence();
    ++processed;
    return 0;
  }
  int32_t SetInitialPosition(double longitude, double latitude, uint16_t week,
                             uint32_t seconds) override {
    initial = {longitude, latitude, week, seconds};
    ++initialCalls;
    return 0;
  }
  int32_t SetGPSMode(int32_t) override { return 0; }
  int32_t SetEphemerisMode(int32_t) override { return 0; }
  int32_t ResetGPS(uint8_t) override { return 0; }

  std::atomic<int> processed{0};
  struct {
    double longitude, latitude;
    uint16_t week;
    uint32_t seconds;
  } initial{};
  int initialCalls = 0;
};

// Saved settings: answers the last position and keeps what is stored.
class TestSettings : public ovnBCComponent {
 public:
  TestSettings() { SetNoAuthorize(); }
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == SS_LAST_POSITION_ID && hasPosition ? &position : nullptr;
  }
  void DoAction(ovnCData<>* data) override {
    auto* setting = dynamic_cast<CSavedSettingData*>(data);
    if (setting == nullptr || data->GetDataID() != SS_LAST_POSITION_ID) return;
    ovnDataBlob value;
    setting->GetValue(value);
    ovnLastPosition_t last;
    if (ovndata_detail::ReadRecord(last, value.m_pValue, value.m_nLength, value.m_nAttribute) == 0)
      stored.push_back(last);
  }
  void SetPosition(const ovnLastPosition_t& last) {
    ovnCSerialStream stream(64);
    last.Serialize(stream);
    position.SetValue(stream.GetBuffer(), static_cast<uint32_t>(stream.GetLength()));
    hasPosition = true;
  }
  CSavedSettingData position{SS_LAST_POSITION_ID, 0};
  bool hasPosition = false;
  std::vector<ovnLastPosition_t> stored;
};

std::mutex g_logMutex;
std::vector<ovnDataID_t> g_log;

void LogDelivery(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>*) {
  std::lock_guard<std::mutex> guard(g_logMutex);
  g_log.push_back(id);
}

class Listener : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &LogDelivery; }
};

class Ctrl : public ovnCGpsCtrl {
 public:
  int32_t Open() override { return 0; }
  int32_t Close() override { return 0; }
};

class LdpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = ce::device_root();
    m_root = fs::temp_directory_path() /
             ("bcldp_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root / "SDMMC");
    fs::create_directories(m_root / "LOG");
    ce::set_device_root(m_root.string());
    ovnErrorLogForgetForTests();
    ovnErrorLogInit("\\LOG\\", 1000);
    m_table[0] = {OVN_OWNER_SAVED_SETTINGS, &m_settings};
    m_table[1] = {OVN_OWNER_LDP, &m_ldp};
    m_table[2] = {0, nullptr};
    g_pComponentTable = m_table;
    ClearLog();
  }
  void TearDown() override {
    m_listener.UnsubscribeFromAll();
    m_ldp.Terminate();
    g_pComponentTable = nullptr;
    ce::set_device_root(m_saved);
    fs::remove_all(m_root);
  }
  void Listen(std::initializer_list<ovnDataID_t> ids) {
    for (ovnDataID_t id : ids) ASSERT_EQ(m_listener.SubscribeTo(&m_ldp, id, 251), 0);
    ClearLog();
  }
  static void ClearLog() {
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_log.clear();
  }
  static std::vector<ovnDataID_t> Log() {
    std::lock_guard<std::mutex> guard(g_logMutex);
    return g_log;
  }
  template <typename T>
  T Read(ovnDataID_t id) {
    T record;
    static_cast<ovnCData<T>*>(m_ldp.GetDataPtr(id))->Load(record);
    return record;
  }
  template <typename T>
  void Act(ovnDataID_t id, const T& record) {
    ovnCData<T> data(id);
    data.Store(record);
    m_ldp.DoAction(&data);
  }
  void Act(ovnDataID_t id) { Act(id, ovnLdpRequest_t()); }
  static ovnLdpRequest_t PathRequest(const char16_t* path, int32_t mode = 0) {
    ovnLdpRequest_t r;
    std::char_traits<char16_t>::copy(r.m_szPath, path, std::char_traits<char16_t>::length(path));
    r.m_nMode = mode;
    return r;
  }

  fs::path m_root;
  std::string m_saved;
  TestSettings m_settings;
  TestLdp m_ldp;
  Listener m_listener;
  ovnComponentEntry_t m_table[3];
};

TEST_F(LdpTest, OneFixPublishesEachIdOnceInOrderAndStoresTheLastPosition) {
  ASSERT_EQ(m_ldp.Init(), 0);
  Listen({LDP_GPS_TIME_DATA_ID, LDP_POSITION_DATA_ID, LDP_PVT_DATA_ID, LDP_DETAILED_PVT_DATA_ID,
          LDP_SATELLITE_DATA_ID, LDP_SATELLITE_STATUS_DATA_ID, LDP_MAPMATCHING_DATA_ID,
          LDP_RECEIVER_INFO_DATA_ID, LDP_AUX1_DATA_ID, LDP_AUX2_DATA_ID});

  m_ldp.FeedRmc(123456.0, 150309, 12.0f, 45.0f);
  m_ldp.FeedRmc(123456.0, 150309, 12.0f, 45.0f);  // a second RMC in the same fix
  m_ldp.FeedGsvSet(3);
  m_ldp.FeedGsvSet(3);
  m_ldp.FeedGga({123456.0, 48.5, 11.25, 520.0, 7, 1.2f});
  m_ldp.FeedGsa(7, 2.0f);
  EXPECT_EQ(m_ldp.FixComplete(), 1);

  const std::vector<ovnDataID_t> order = {LDP_GPS_TIME_DATA_ID,     LDP_SATELLITE_DATA_ID,
                                          LDP_POSITION_DATA_ID,     LDP_PVT_DATA_ID,
                                          LDP_DETAILED_PVT_DATA_ID, LDP_SATELLITE_STATUS_DATA_ID,
                                          LDP_MAPMATCHING_DATA_ID};
  EXPECT_EQ(Log(), order);
  ASSERT_EQ(m_settings.stored.size(), 1u);
  EXPECT_DOUBLE_EQ(m_settings.stored[0].m_dLatitude, 48.5);
  EXPECT_DOUBLE_EQ(m_settings.stored[0].m_dLongitude, 11.25);

  // The unmatched result, pushed to its consumer last.
  const auto match = Read<ovnMMResult_t>(LDP_MAPMATCHING_DATA_ID);
  EXPECT_EQ(match.m_nLatitude, 4850000);
  EXPECT_EQ(match.m_nLongitude, 1125000);
  EXPECT_EQ(match.m_nStatus, 2);
  EXPECT_EQ(match.m_nSignalLevel, 7);
  EXPECT_EQ(match.m_nSpeed, 12);

  // Nothing more is collected: no fix, nothing published.
  ClearLog();
  EXPECT_EQ(m_ldp.FixComplete(), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(LdpTest, SentencesSeenDecideWhetherAndHowAFixCounts) {
  struct Case {
    const char* legend;
    bool gga, rmc, gsa, vtg;
    double altitude;
    uint8_t satellites;
    int32_t stateBefore;
    int32_t counts;
    int32_t state;
    const char* status;
    int32_t fixMode;
  } cases[] = {
      {"GGA+RMC, flat, 4 satellites", true, true, false, false, 0.0, 4, 0, 1, 1, "2D", 0},
      {"GGA+RMC, flat, 6 satellites", true, true, false, false, 0.0, 6, 0, 1, 1, "3D", 0},
      {"GGA+RMC, altitude", true, true, false, false, 35.0, 4, 0, 1, 1, "3D", 0},
      {"GGA+VTG", true, false, false, true, 35.0, 7, 0, 1, 1, "3D", 0},
      {"RMC+GSA, no satellites after a fix", false, true, true, false, 0.0, 0, 1, 1, 2, "NA", 5},
      {"RMC+GSA, no satellites, never fixed", false, true, true, false, 0.0, 0, 0, 1, 0, "NA", 5},
      {"RMC+GSA with satellites", false, true, true, false, 0.0, 5, 0, 1, 1, "NA", 0},
      {"RMC alone", false, true, false, false, 0.0, 5, 0, 1, 1, "2D", 0},
      {"GGA alone", true, false, false, false, 0.0, 5, 0, 0, 1, "NA", 5},
  };
  ASSERT_EQ(m_ldp.Init(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    m_ldp.SetFixState(c.stateBefore);
    if (c.gga) m_ldp.FeedGga({123456.0, 10.0, 20.0, c.altitude, c.satellites, 2.5f});
    // A receiver without satellites says its RMC is void.
    if (c.rmc) m_ldp.FeedRmc(123456.0, 150309, 5.0f, 0.0f, c.gga || c.satellites > 0);
    if (c.gsa) m_ldp.FeedGsa(c.satellites, 3.0f);
    if (c.vtg) m_ldp.FeedVtg();
    if (!c.gga && !c.rmc && !c.gsa) continue;
    const int32_t counted = m_ldp.FixComplete();
    EXPECT_EQ(counted, c.counts);
    EXPECT_EQ(m_ldp.Working().m_nFixState, c.state);
    if (counted == 0) continue;
    const auto d = Read<ovnDetailedPVTData_t>(LDP_DETAILED_PVT_DATA_ID);
    EXPECT_STREQ(d.m_szStatus, c.status);
    EXPECT_EQ(d.m_PVT.m_nFixMode, c.fixMode);
    EXPECT_EQ(d.m_PVT.m_Position.m_nFixState, c.state);
    if (c.gga && !c.gsa) {
      EXPECT_FLOAT_EQ(d.m_fDop[OVN_DOP_PDOP], 1.6f * 2.5f);
      EXPECT_FLOAT_EQ(d.m_fDop[OVN_DOP_VDOP], 1.3f * 2.5f);
    }
  }
}

TEST_F(LdpTest, RmcDateAndTimeBecomeTheGpsTime) {
  struct Case {
    double time;
    int32_t date;
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    uint32_t ms;
    uint16_t week;
    uint32_t seconds;
  } cases[] = {
      {123456.5, 150310, 2010, 3, 15, 12, 34, 56, 500, 1575, 131696},
      // Days before the software's release are a missed week rollover's:
      // one period on. 99 is 1999, not 2099.
      {0.0, 10100, 2019, 8, 17, 0, 0, 0, 0, 2066, 518400},
      {235959.25, 311299, 2019, 8, 16, 23, 59, 59, 250, 2066, 518399},
      // The two-digit years' window, 1980..2079, at both of its ends: 80 is
      // 1980, whose dates lie before the first week rollover and the
      // release and so move two periods on; 79 is 2079.
      {10203.0, 60180, 2019, 4, 7, 1, 2, 3, 0, 2048, 3723},
      {60708.0, 10780, 2019, 10, 1, 6, 7, 8, 0, 2073, 194828},
      {235958.0, 311279, 2079, 12, 31, 23, 59, 58, 0, 5217, 86398},
  };
  // No date seen yet: only the first rollover and the release move a date.
  ovnBCLdp::SetDateReference(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    m_ldp.SetGPSTime(c.time, c.date);
    const auto t = Read<ovnGPSTime_t>(LDP_GPS_TIME_DATA_ID);
    EXPECT_EQ(t.m_nYear, c.year);
    EXPECT_EQ(t.m_nMonth, c.month);
    EXPECT_EQ(t.m_nDay, c.day);
    EXPECT_EQ(t.m_nHour, c.hour);
    EXPECT_EQ(t.m_nMinute, c.minute);
    EXPECT_EQ(t.m_nSecond, c.second);
    EXPECT_EQ(t.m_nMilliseconds, c.ms);
    EXPECT_EQ(t.m_nGPSWeek, c.week);
    EXPECT_EQ(t.m_nGPSSeconds, c.seconds);
  }
  ovnBCLdp::SetDateReference(0);
}

// A receiver repeats its date all day: the date it sent is judged again
// whenever the last date seen or the source changes, and each second of the
// day is counted on the date's GPS week.
TEST_F(LdpTest, ARepeatedDateIsJudgedAgainWhenWhatJudgesItChanges) {
  struct Case {
    const char* legend;
    int32_t reference;  // yyyymmdd, 0 for none
    bool playing;
    double time;
    int32_t date;
    uint16_t year;
  } cases[] = {
      {"no date seen", 0, false, 120000.0, 10100, 2019},
      {"the same date, later that day", 0, false, 235959.0, 10100, 2019},
      {"a later date seen since", 20390101, false, 1.0, 10100, 2039},
      {"played back", 20390101, true, 1.0, 10100, 2000},
      {"live again", 20390101, false, 1.0, 10100, 2039},
      {"another date", 20390101, false, 1.0, 20100, 2039},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnBCLdp::SetDateReference(c.reference);
    m_ldp.SetSourceMode(c.playing ? LDP_SOURCE_PLAY_ONCE : LDP_SOURCE_LIVE);
    m_ldp.SetGPSTime(c.time, c.date);
    const auto t = Read<ovnGPSTime_t>(LDP_GPS_TIME_DATA_ID);
    uint16_t year = 0;
    uint8_t month = 0, day = 0;
    ovnBCLdp::ReceiverDate(c.date, year, month, day, !c.playing);
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(t.m_nYear, year);
    EXPECT_EQ(t.m_nMonth, month);
    EXPECT_EQ(t.m_nDay, day);
    uint16_t week = 0;
    int32_t seconds = 0;
    CalendarToGpsWeek(year, month, day, t.m_nHour, t.m_nMinute, t.m_nSecond, &week, &seconds);
    EXPECT_EQ(t.m_nGPSWeek, week);
    EXPECT_EQ(t.m_nGPSSeconds, static_cast<uint32_t>(seconds));
  }
  ovnBCLdp::SetDateReference(0);
  m_ldp.SetSourceMode(LDP_SOURCE_LIVE);
}

// A fix's PVT and unmatched result carry the GPS time of its RMC, and its
// satellite status the fix's detailed PVT and the whole list of its GSV set.
TEST_F(LdpTest, AFixCarriesItsGpsTimeAndItsWholeSatelliteList) {
  ovnBCLdp::SetDateReference(0);
  m_ldp.FeedRmc(123456.5, 150310, 12.0f, 45.0f);
  m_ldp.FeedGsvSet(3);
  m_ldp.FeedGga({123456.5, 48.5, 11.25, 520.0, 7, 1.2f});
  ASSERT_EQ(m_ldp.FixComplete(), 1);
  const auto pvt = Read<ovnPVTData_t>(LDP_PVT_DATA_ID);
  EXPECT_EQ(pvt.m_Time.m_nGPSWeek, 1575);
  EXPECT_EQ(pvt.m_Time.m_nGPSSeconds, 131696u);
  const auto match = Read<ovnMMResult_t>(LDP_MAPMATCHING_DATA_ID);
  EXPECT_EQ(match.m_nGPSWeek, 1575);
  EXPECT_FLOAT_EQ(match.m_fGPSTimeOfWeek, 131696.0f);
  auto status = Read<ovnSatelliteStatusData_t>(LDP_SATELLITE_STATUS_DATA_ID);
  EXPECT_EQ(status.m_PVT.m_nSatsUsed, 7);
  EXPECT_EQ(status.m_PVT.m_PVT.m_Time.m_nGPSSeconds, 131696u);
  EXPECT_EQ(status.m_Sats.m_nInView, 3);
  EXPECT_EQ(status.m_Sats.m_Sats[2].m_nPRN, 3);

  // The next fix's smaller set replaces the list whole.
  m_ldp.FeedRmc(123457.5, 150310, 12.0f, 45.0f);
  m_ldp.FeedGsvSet(2);
  m_ldp.FeedGga({123457.5, 48.5, 11.25, 520.0, 5, 1.2f});
  ASSERT_EQ(m_ldp.FixComplete(), 1);
  status = Read<ovnSatelliteStatusData_t>(LDP_SATELLITE_STATUS_DATA_ID);
  EXPECT_EQ(status.m_PVT.m_nSatsUsed, 5);
  EXPECT_EQ(status.m_PVT.m_PVT.m_Time.m_nGPSSeconds, 131697u);
  EXPECT_EQ(status.m_Sats.m_nInView, 2);
  EXPECT_EQ(status.m_Sats.m_Sats[1].m_nPRN, 2);
  EXPECT_EQ(status.m_Sats.m_Sats[2].m_nPRN, 0);
}

TEST_F(LdpTest, StandingStillAveragesAndAJumpStartsAgain) {
  ASSERT_EQ(m_ldp.Init(), 0);
  // Ten slow fixes within about 2 m of each other.
  double sumLat = 0, sumLon = 0;
  for (int i = 0; i < 10; ++i) {
    const double lat = 47.0 + (i % 3) * 0.000005;
    const double lon = 8.0 + (i % 2) * 0.000008;
    sumLat += lat;
    sumLon += lon;
    ASSERT_EQ(m_ldp.StillFix(lat, lon, i), 1);
  }
  auto pvt = Read<ovnPVTData_t>(LDP_PVT_DATA_ID);
  // The weights are single precision: within a few centimetres.
  EXPECT_NEAR(pvt.m_Position.m_dLatitude, sumLat / 10, 1e-6);
  EXPECT_NEAR(pvt.m_Position.m_dLongitude, sumLon / 10, 1e-6);
  EXPECT_EQ(pvt.m_fSpeed, 0.0f);

  // 5 m north: published as it is, and the mean starts again from there.
  const double jumped = 47.0 + 0.000045;
  ASSERT_EQ(m_ldp.StillFix(jumped, 8.0, 10), 1);
  EXPECT_DOUBLE_EQ(Read<ovnPVTData_t>(LDP_PVT_DATA_ID).m_Position.m_dLatitude, jumped);
  ASSERT_EQ(m_ldp.StillFix(jumped + 0.00001, 8.0, 11), 1);
  EXPECT_DOUBLE_EQ(Read<ovnPVTData_t>(LDP_PVT_DATA_ID).m_Position.m_dLatitude, jumped + 0.00001);
  ASSERT_EQ(m_ldp.StillFix(jumped, 8.0, 12), 1);
  EXPECT_NEAR(Read<ovnPVTData_t>(LDP_PVT_DATA_ID).m_Position.m_dLatitude, jumped + 0.000005, 1e-6);

  // Moving: the fix passes through.
  ASSERT_EQ(m_ldp.StillFix(47.1, 8.1, 13, 3.0f), 1);
  pvt = Read<ovnPVTData_t>(LDP_PVT_DATA_ID);
  EXPECT_DOUBLE_EQ(pvt.m_Position.m_dLatitude, 47.1);
  EXPECT_FLOAT_EQ(pvt.m_fSpeed, 3.0f);
  // 0.5 m/s is already moving: kept, not zeroed.
  ASSERT_EQ(m_ldp.StillFix(47.1, 8.1, 14, 0.5f), 1);
  EXPECT_FLOAT_EQ(Read<ovnPVTData_t>(LDP_PVT_DATA_ID).m_fSpeed, 0.5f);
}

TEST_F(LdpTest, CourseSmoothingWrapsAndRestartsAfterAGap) {
  struct Step {
    uint32_t second;
    float speed, course, expected;
  } steps[] = {
      {604770, 2.0f, 350.0f, 350.0f},  // first update: full weight
      {604771, 2.0f, 10.0f, 10.0f},    // through north, not through 180
      {604772, 0.75f, 20.0f, 15.0f},   // half weight
      {604773, 0.4f, 90.0f, 15.0f},    // too slow to turn
      {604795, 0.4f, 200.0f, 200.0f},  // 22 s without an update: the raw course
      {604799, 0.75f, 340.0f, 270.0f},
      {3, 0.75f, 10.0f, 320.0f},   // 4 s later in the next week: no restart
      {23, 0.4f, 300.0f, 320.0f},  // exactly 20 s: still no restart
      {44, 0.4f, 100.0f, 100.0f},  // 21 s: the raw course
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.second);
    ovnGPSTime_t t;
    t.m_nGPSSeconds = s.second;
    static_cast<ovnCData<ovnGPSTime_t>*>(m_ldp.GetDataPtr(LDP_GPS_TIME_DATA_ID))->Store(t);
    EXPECT_NEAR(m_ldp.SmoothCourse(s.speed, s.course), s.expected, 1e-3);
  }
}

TEST_F(LdpTest, EmptyPositionsTakeTheLastGoodOne) {
  ASSERT_EQ(m_ldp.Init(), 0);
  ASSERT_EQ(m_ldp.StillFix(51.5, -0.1, 1, 5.0f), 1);
  ASSERT_EQ(m_ldp.StillFix(0.0, 0.0, 2, 5.0f), 1);
  const auto pvt = Read<ovnPVTData_t>(LDP_PVT_DATA_ID);
  EXPECT_DOUBLE_EQ(pvt.m_Position.m_dLatitude, 51.5);
  EXPECT_DOUBLE_EQ(pvt.m_Position.m_dLongitude, -0.1);
  const auto match = Read<ovnMMResult_t>(LDP_MAPMATCHING_DATA_ID);
  EXPECT_EQ(match.m_nLatitude, 5150000);
  EXPECT_EQ(match.m_nLongitude, -10000);
}

TEST_F(LdpTest, RoundingToUnitsGoesHalfAwayFromZero) {
  struct Case {
    double degrees;
    int32_t units;
  } cases[] = {{0.0, 0},        {1.000005, 100001}, {-1.000005, -100000},
               {48.5, 4850000}, {-0.1, -10000},     {179.999994, 17999999}};
  for (const auto& c : cases) EXPECT_EQ(ovnBCLdp::ToUnits(c.degrees), c.units) << c.degrees;
}

TEST_F(LdpTest, StartUpRestoresTheStoredPositionOnce) {
  ovnLastPosition_t last;
  last.m_dLatitude = 36.1;
  last.m_dLongitude = -115.2;
  last.m_dAltitude = 610.0;
  last.m_nGPSWeek = 1523;
  last.m_nGPSSeconds = 45296;
  m_settings.SetPosition(last);
  ASSERT_EQ(m_ldp.Init(), 0);

  EXPECT_EQ(m_ldp.initialCalls, 1);
  EXPECT_DOUBLE_EQ(m_ldp.initial.latitude, 36.1);
  EXPECT_DOUBLE_EQ(m_ldp.initial.longitude, -115.2);
  EXPECT_EQ(m_ldp.initial.week, 1523);
  EXPECT_EQ(m_ldp.initial.seconds, 45296u);
  for (ovnDataID_t id : {LDP_POSITION_DATA_ID, LDP_PVT_DATA_ID, LDP_DETAILED_PVT_DATA_ID}) {
    ovnPositionData_t p;
    if (id == LDP_POSITION_DATA_ID) p = Read<ovnPositionData_t>(id);
    if (id == LDP_PVT_DATA_ID) p = Read<ovnPVTData_t>(id).m_Position;
    if (id == LDP_DETAILED_PVT_DATA_ID) p = Read<ovnDetailedPVTData_t>(id).m_PVT.m_Position;
    EXPECT_DOUBLE_EQ(p.m_dLatitude, 36.1) << std::hex << id;
    EXPECT_DOUBLE_EQ(p.m_dAltitude, 610.0) << std::hex << id;
  }
  m_ldp.Init();
  EXPECT_EQ(m_ldp.initialCalls, 1);
}

TEST_F(LdpTest, RecordingAndPlaybackActionsFollowTheSourceMode) {
  ce::VirtualClockScope clock(1000);
  ASSERT_EQ(m_ldp.Init(), 0);
  auto* ctrl = new Ctrl();
  m_ldp.SetGpsCtrl(ctrl);
  Listen({LDP_AUX2_DATA_ID});

  // Live: recording starts and shows in the status.
  Act(LDP_RECORD_START_ID, PathRequest(u"\\SDMMC\\rec.bin"));
  EXPECT_EQ(m_ldp.GetSourceMode(), LDP_SOURCE_RECORDING);
  EXPECT_EQ(Read<ovnLdpStatus_t>(LDP_AUX2_DATA_ID).m_bRecording, 1);
  EXPECT_TRUE(fs::exists(m_root / "SDMMC" / "rec.bin"));
  Act(LDP_RECORD_STOP_ID);
  EXPECT_EQ(m_ldp.GetSourceMode(), LDP_SOURCE_LIVE);

  // Playback of a file with a record every second for 20 s.
  {
    std::ofstream out(m_root / "SDMMC" / "play.bin", std::ios::binary);
    for (uint32_t ms = 0; ms <= 20000; ms += 1000) {
      uint8_t head[8];
      ce::put_le32(head, ms);
      ce::put_le32(head + 4, 2);
      out.write(reinterpret_cast<char*>(head), 8);
      out.write("$G", 2);
    }
  }
  Act(LDP_PLAYBACK_START_ID, PathRequest(u"\\SDMMC\\play.bin", 1));
  ASSERT_EQ(m_ldp.GetSourceMode(), LDP_SOURCE_PLAY_LOOP);
  EXPECT_EQ(Read<ovnLdpStatus_t>(LDP_AUX2_DATA_ID).m_nState, LDP_STATE_PLAYING);
  EXPECT_EQ(ctrl->m_bHold, 0);  // held only while the action ran

  // Recording and simulation settings are ignored while playing.
  Act(LDP_RECORD_START_ID, PathRequest(u"\\SDMMC\\other.bin"));
  EXPECT_EQ(m_ldp.GetSourceMode(), LDP_SOURCE_PLAY_LOOP);
  EXPECT_FALSE(fs::exists(m_root / "SDMMC" / "other.bin"));
  ovnSimulationParam_t param;
  param.m_nPosition = 500;
  Act(LDP_SIMULATION_RESET_ID, param);
  ovnSimulationParam_t held;
  m_ldp.GetThread()->GetSimulationParam()->Load(held);
  EXPECT_EQ(held.m_nPosition, 0);

  // Seeking: to 10 s, then 30 s back stops at 0, 30 s on.
  ovnLdpRequest_t seek;
  seek.m_nMode = 10;
  Act(LDP_PLAYBACK_SEEK_ID, seek);
  EXPECT_EQ(m_ldp.GetRecorder()->GetPlaybackSecond(), 10);
  Act(LDP_PLAYBACK_BACK_ID);
  EXPECT_EQ(m_ldp.GetRecorder()->GetPlaybackSecond(), 0);

  // Pausing twice publishes the status once.
  ClearLog();
  Act(LDP_PAUSE_ID);
  Act(LDP_PAUSE_ID);
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(Read<ovnLdpStatus_t>(LDP_AUX2_DATA_ID).m_nState, LDP_STATE_PLAY_PAUSED);
  Act(LDP_RESUME_ID);
  EXPECT_FALSE(m_ldp.IsPaused());

  Act(LDP_PLAYBACK_STOP_ID);
  EXPECT_EQ(m_ldp.GetSourceMode(), LDP_SOURCE_LIVE);
  EXPECT_EQ(m_ldp.GetRecorder()->GetPlaybackSecond(), -1);
}

TEST_F(LdpTest, SetPositionPublishesItWithoutGpsTime) {
  ASSERT_EQ(m_ldp.Init(), 0);
  Listen({LDP_POSITION_DATA_ID, LDP_PVT_DATA_ID});
  ovnLdpRequest_t r;
  r.m_dLatitude = -33.9;
  r.m_dLongitude = 151.2;
  r.m_dAltitude = 12.0;
  Act(LDP_SET_POSITION_ID, r);
  EXPECT_EQ(Log(), (std::vector<ovnDataID_t>{LDP_POSITION_DATA_ID, LDP_PVT_DATA_ID}));
  EXPECT_DOUBLE_EQ(Read<ovnPositionData_t>(LDP_POSITION_DATA_ID).m_dLatitude, -33.9);
  const auto match = Read<ovnMMResult_t>(LDP_MAPMATCHING_DATA_ID);
  EXPECT_EQ(match.m_nLatitude, -3390000);
  EXPECT_EQ(match.m_nGPSWeek, 1);
  ASSERT_FALSE(m_settings.stored.empty());
  EXPECT_DOUBLE_EQ(m_settings.stored.back().m_dLongitude, 151.2);
}

TEST_F(LdpTest, TheThreadDecodesOutsideTheLockAndEndsOnTerminate) {
  ASSERT_EQ(m_ldp.Init(), 0);
  ASSERT_NE(m_ldp.GetThread(), nullptr);
  m_ldp.SignalThread(LDP_RECEIVER_DATA);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (m_ldp.processed == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(m_ldp.processed, 1);
  EXPECT_EQ(m_ldp.Terminate(), 0);
  EXPECT_EQ(m_ldp.GetThread(), nullptr);
  EXPECT_EQ(m_ldp.SignalThread(LDP_RECEIVER_DATA), 0);
}

}  // namespace

namespace {

// A receiver that stopped sending kept its last fix (speed, heading, full
// bars) for good: three seconds without a sentence now end the fix once.
TEST_F(LdpTest, AReceiverSilentForThreeSecondsEndsTheFixOnce) {
  // Stopping the thread polls the clock: the teardown runs off the virtual one.
  ce::VirtualClockScope clock(1000);
  ASSERT_EQ(m_ldp.Init(), 0);
  Listen({LDP_PVT_DATA_ID, LDP_DETAILED_PVT_DATA_ID, LDP_SATELLITE_DATA_ID,
          LDP_SATELLITE_STATUS_DATA_ID});
  auto sentence = [this] {
    const int before = m_ldp.processed;
    m_ldp.SignalThread(LDP_RECEIVER_DATA);
    for (int i = 0; i < 5000 && m_ldp.processed == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(m_ldp.processed, before);
  };
  auto pvts = [] {
    int n = 0;
    for (ovnDataID_t id : Log()) n += id == LDP_PVT_DATA_ID;
    return n;
  };
  // The clock moves in steps of 50 ms, each given the thread's wake-up:
  // its timed wait ends at the silence's due time.
  auto advance = [](uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += 50) {
      ce::virtual_clock_advance(std::min<uint64_t>(50, ms - done));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };

  m_ldp.FeedGsvSet(6);
  m_ldp.FeedGga({120000.0, 48.5, 11.25, 520.0, 6, 1.2f});
  m_ldp.FeedRmc(120000.0, 150309, 12.0f, 45.0f);
  ASSERT_EQ(m_ldp.FixComplete(), 1);
  sentence();
  ClearLog();
  advance(2950);
  settle();
  EXPECT_EQ(pvts(), 0) << "2950 ms are not yet silence";
  advance(100);
  for (int i = 0; i < 100 && pvts() == 0; ++i) settle();
  ASSERT_EQ(pvts(), 1);
  const auto pvt = Read<ovnPVTData_t>(LDP_PVT_DATA_ID);
  EXPECT_EQ(pvt.m_Position.m_nFixState, OVN_FIX_STATE_LOST);
  EXPECT_EQ(pvt.m_nFixMode, OVN_FIX_MODE_NONE);
  EXPECT_EQ(pvt.m_fSpeed, 0.0f);
  EXPECT_DOUBLE_EQ(pvt.m_Position.m_dLatitude, 48.5) << "the last good position stays";
  const auto detailed = Read<ovnDetailedPVTData_t>(LDP_DETAILED_PVT_DATA_ID);
  EXPECT_STREQ(detailed.m_szStatus, "NA");
  EXPECT_EQ(detailed.m_nSatsUsed, 0);
  EXPECT_EQ(Read<ovnSatelliteList_t>(LDP_SATELLITE_DATA_ID).m_nInView, 0);
  EXPECT_EQ(Read<ovnSatelliteStatusData_t>(LDP_SATELLITE_STATUS_DATA_ID).m_Sats.m_nInView, 0);

  // Still silent: once only. A sentence, then silence again: once more.
  advance(10000);
  settle();
  EXPECT_EQ(pvts(), 1);
  sentence();
  advance(3050);
  for (int i = 0; i < 100 && pvts() < 2; ++i) settle();
  EXPECT_EQ(pvts(), 2);

  // With the GPS input off, nothing is lost by silence.
  Act(0x02001002u);
  sentence();
  ClearLog();
  advance(4000);
  settle();
  EXPECT_EQ(pvts(), 0);
}

TEST(LdpProfiles, ProfileKeysInRangeReplaceTheDefaults) {
  const char text[] =
      "[MM_Vehicle]\nDistBetweenSegSearch=120\nSegSearchDist=1001\nMinSegmentFom=0\n"
      "HeadingDeviation=180\n[MM_PointToPoint]\nDistBetweenSegSearch=\nHeadingDeviation=0\n";
  ovnCIniFile ini(nullptr);
  ASSERT_EQ(ini.LoadFromBuffer(text, sizeof text - 1), 0);
  TestLdp ldp;
  const ovnMMParams_t before = ldp.GetMMParams();
  ldp.ReadMapMatchingProfiles(&ini);
  const ovnMMParams_t& after = ldp.GetMMParams();
  const ovnMMProfile_t& vehicle = after.m_Profiles[OVN_MM_MODE_VEHICLE];
  EXPECT_EQ(vehicle.DistBetweenSegSearch, 120);
  EXPECT_EQ(vehicle.SegSearchDist, before.m_Profiles[OVN_MM_MODE_VEHICLE].SegSearchDist);  // > 1000
  EXPECT_EQ(vehicle.MinSegmentFom, 0);
  EXPECT_EQ(vehicle.HeadingDeviation, 180);
  const ovnMMProfile_t& p2p = after.m_Profiles[OVN_MM_MODE_POINT_TO_POINT];
  const ovnMMProfile_t& p2pBefore = before.m_Profiles[OVN_MM_MODE_POINT_TO_POINT];
  EXPECT_EQ(p2p.DistBetweenSegSearch, p2pBefore.DistBetweenSegSearch);  // empty
  EXPECT_EQ(p2p.HeadingDeviation, p2pBefore.HeadingDeviation);          // below 1
}

// Fixes along a road with the engine on: each matched fix reaches the
// consumer as a status-3 result.
TEST_F(LdpTest, EngineOnPushesMatchedResultsToItsConsumer) {
  ovntest::FakeMapDb db;
  const kxSegID_t road = db.AddSegment({{1000000, 100000}, {1020000, 100000}});
  ASSERT_EQ(m_ldp.Init(), 0);
  m_ldp.EnableEngineForTests(db.Handle());
  Listen({LDP_MAPMATCHING_DATA_ID});
  int matched = 0;
  for (int i = 0; i < 10; ++i) {
    const double lon = (1000000 + 1000 + 90 * i) / 100000.0;  // about 10 m a second
    m_ldp.FeedGga({120000.0 + i, 1.0, lon, 10.0, 8, 1.0f});
    m_ldp.FeedRmc(120000.0 + i, 150309, 10.0f, 90.0f);
    m_ldp.FeedGsa(8, 1.5f);
    ASSERT_EQ(m_ldp.FixComplete(), 1);
    const auto log = Log();
    ASSERT_EQ(log.size(), static_cast<size_t>(i + 1)) << "one result per fix";
    const auto r = Read<ovnMMResult_t>(LDP_MAPMATCHING_DATA_ID);
    if (r.m_nStatus == OVN_MM_STATUS_ON_ROAD) {
      ++matched;
      EXPECT_EQ(r.m_Matched.m_Segment.m_nFeature, road.m_nFeature);
    }
  }
  EXPECT_GE(matched, 8);
  ASSERT_NE(m_ldp.GetMapMatching(), nullptr);
  // Unsubscribing drops the engine; a new subscription makes it again.
  m_listener.UnsubscribeFromAll();
  EXPECT_EQ(m_ldp.GetMapMatching(), nullptr);
  EXPECT_EQ(m_ldp.GetConsumerMarks() & LDP_MARK_MAPMATCHING, 0u);
}

// A route published to the provider is driven tick by tick: each tick
// publishes the result, the position, the PVT and a "2D" detailed PVT.
TEST_F(LdpTest, SimulationTicksPublishAFixOfTheRoute) {
  ovntest::FakeMapDb db;
  ovnCRouteList list;
  ovnRouteElement_t e;
  e.segId = db.AddSegment({{1000000, 100000}, {1009000, 100000}});  // about 1000 m
  e.position = kxPosition_t(1009000, 100000);
  e.length = 1000;
  e.roadClass = 3;
  list.AddRouteElement(e);
  list.SetTotalDist(1000.0f);
  ASSERT_EQ(m_ldp.Init(), 0);
  m_ldp.EnableEngineForTests(db.Handle());
  Listen(
      {LDP_POSITION_DATA_ID, LDP_PVT_DATA_ID, LDP_DETAILED_PVT_DATA_ID, LDP_MAPMATCHING_DATA_ID});

  ovnCData<ovnActiveRouteList_t> route(ACTIVE_ROUTELIST);
  ovnActiveRouteList_t record;
  record.m_pRouteList = &list;
  record.m_nRouteId = 4;
  route.Store(record);
  m_ldp.OnRouteList(nullptr, ACTIVE_ROUTELIST, &route);
  ASSERT_TRUE(m_ldp.GetSimulator().HasRoute());
  Act(LDP_SIMULATION_START_ID);
  ClearLog();
  {
    EnterCriticalSection(m_ldp.GetLock());
    m_ldp.OnThreadEvent(LDP_SIMULATIN_TIMER);
    LeaveCriticalSection(m_ldp.GetLock());
  }
  const std::vector<ovnDataID_t> order = {LDP_MAPMATCHING_DATA_ID, LDP_POSITION_DATA_ID,
                                          LDP_PVT_DATA_ID, LDP_DETAILED_PVT_DATA_ID};
  EXPECT_EQ(Log(), order);
  const auto r = Read<ovnMMResult_t>(LDP_MAPMATCHING_DATA_ID);
  EXPECT_EQ(r.m_nStatus, OVN_MM_STATUS_ON_ROAD);
  EXPECT_EQ(r.m_nMotion, 27);
  const auto pvt = Read<ovnPVTData_t>(LDP_PVT_DATA_ID);
  EXPECT_FLOAT_EQ(pvt.m_fSpeed, 27.0f);
  EXPECT_FLOAT_EQ(pvt.m_fCourse, 90.0f);
  EXPECT_NEAR(pvt.m_Position.m_dLongitude, r.m_nLongitude * 1e-5, 1e-9);
  const auto detailed = Read<ovnDetailedPVTData_t>(LDP_DETAILED_PVT_DATA_ID);
  EXPECT_STREQ(detailed.m_szStatus, "2D");
  EXPECT_EQ(detailed.m_nSatsUsed, 6);
  EXPECT_FLOAT_EQ(detailed.m_fDop[OVN_DOP_PDOP], 1.6f);

  // The speed action doubles the next step.
  ovnSimulationParam_t param;
  param.m_fSpeedFactor = 2.0f;
  Act(LDP_SIMULATION_SPEED_ID, param);
  EXPECT_FLOAT_EQ(m_ldp.GetSimulator().GetSpeedFactor(), 2.0f);
}

// The step timer on the virtual clock, with the provider thread object alone
// (its OS thread never started): a tick a second while it runs, none once
// stopped, and none after the thread object is gone.
TEST(LdpSimulationTimer, TicksEachSecondWhileRunningAndNeverAfterTheThreadIsGone) {
  ce::VirtualClockScope clock(1000);  // before the timer starts: due on this clock
  TestLdp ldp;
  uint32_t event = 99;
  {
    ovnCLdpThread thread(&ldp);
    ASSERT_TRUE(thread.IsGroupReady());
    EXPECT_FALSE(thread.IsTimerRunning());
    ce::virtual_clock_advance(2000);
    EXPECT_EQ(static_cast<int32_t>(WAIT_TIMEOUT), thread.WaitForEvents(&event, 0));

    thread.SetTimerRunning(true);
    EXPECT_TRUE(thread.IsTimerRunning());
    ce::virtual_clock_advance(999);
    EXPECT_EQ(static_cast<int32_t>(WAIT_TIMEOUT), thread.WaitForEvents(&event, 0));
    ce::virtual_clock_advance(1);
    ASSERT_EQ(0, thread.WaitForEvents(&event, 0));
    EXPECT_EQ(LDP_SIMULATIN_TIMER, event);
    // Ticks before the thread waits again count as one.
    ce::virtual_clock_advance(3000);
    ASSERT_EQ(0, thread.WaitForEvents(&event, 0));
    EXPECT_EQ(LDP_SIMULATIN_TIMER, event);
    EXPECT_EQ(static_cast<int32_t>(WAIT_TIMEOUT), thread.WaitForEvents(&event, 0));

    thread.SetTimerRunning(false);
    EXPECT_FALSE(thread.IsTimerRunning());
    ce::virtual_clock_advance(5000);
    EXPECT_EQ(static_cast<int32_t>(WAIT_TIMEOUT), thread.WaitForEvents(&event, 0));
    thread.SetTimerRunning(true);  // left running: the thread's end takes it
  }
  ce::virtual_clock_advance(5000);  // nothing left to signal
}

}  // namespace
