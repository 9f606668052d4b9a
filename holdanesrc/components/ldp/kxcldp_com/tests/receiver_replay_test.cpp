// Receivers as users plug them in: captures written from the sentence forms
// (and the captures kept beside the repository) replayed over a pty into a
// started provider; what it publishes per receiver cycle is checked.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ce/files.h"
#include "ce/serial.h"
#include "ldpcom/ovnldpcom.h"
#include "nmea_sentence.h"
#include "ptyreplay.h"
#include "recording_ldp.h"
#include "ovncomponenttable.h"
#include "ovnerrorlog.h"

namespace fs = std::filesystem;

namespace {

struct Published {
  std::mutex lock;
  std::vector<ovnPVTData_t> pvts;
  std::vector<ovnDetailedPVTData_t> details;
  ovnSatelliteList_t satellites;
};
Published g_published;

void OnPublished(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  std::lock_guard<std::mutex> g(g_published.lock);
  if (id == LDP_PVT_DATA_ID) {
    g_published.pvts.emplace_back();
    static_cast<ovnCData<ovnPVTData_t>*>(data)->Load(g_published.pvts.back());
  } else if (id == LDP_DETAILED_PVT_DATA_ID) {
    g_published.details.emplace_back();
    static_cast<ovnCData<ovnDetailedPVTData_t>*>(data)->Load(g_published.details.back());
  } else if (id == LDP_SATELLITE_STATUS_DATA_ID) {
    ovnSatelliteStatusData_t status;
    static_cast<ovnCData<ovnSatelliteStatusData_t>*>(data)->Load(status);
    g_published.satellites = status.m_Sats;
  }
}

class Consumer : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &OnPublished; }
};

using ptyreplay::TimeOf;

class ReceiverReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = ce::device_root();
    root_ = fs::temp_directory_path() /
            ("replay_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "HDD");
    ce::set_device_root(root_.string());
    ovnErrorLogForgetForTests();  // one error per fix here (no map, no settings)
  }
  void TearDown() override {
    Stop();
    ovnBCLdp::SetDateReference(0);
    ce::set_device_root(saved_);
    fs::remove_all(root_);
  }
  void Start() {
    ASSERT_TRUE(ptyreplay::OpenPortPty(u"COM5:", &master_, &slave_));
    std::ofstream(root_ / "HDD" / "ldp.ini") << "[LDP]\nCOM=COM5:\nGpsComReadTimeout=5\n";
    ldp_ = std::make_unique<RecordingLdp>(u"\\HDD\\ldp.ini", 2);
    table_[0] = {OVN_OWNER_LDP, ldp_.get()};
    table_[1] = {0, nullptr};
    g_pComponentTable = table_;
    ASSERT_EQ(0, ldp_->Init());
    feed_.Start(master_, ldp_.get());
    for (ovnDataID_t id : {LDP_PVT_DATA_ID, LDP_DETAILED_PVT_DATA_ID, LDP_SATELLITE_STATUS_DATA_ID})
      ASSERT_EQ(0, consumer_.SubscribeTo(ldp_.get(), id, 251));
    std::lock_guard<std::mutex> g(g_published.lock);
    g_published.pvts.clear();  // a subscription gets the current record at once
    g_published.details.clear();
  }
  void Stop() {
    consumer_.UnsubscribeFromAll();
    if (ldp_) ldp_->Terminate();
    ldp_.reset();
    g_pComponentTable = nullptr;
    ce::serial_map_port(u"COM5:", "");
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
  }
  // Writes the lines to the receiver's end of the pty, then a cycle of
  // another time that closes the last one, and waits (bounded) until the
  // provider closed the cycle of the last timed line.
  void Replay(const std::vector<std::string>& lines) {
    double last = -1.0;
    if (!feed_.Replay(lines, &last)) FAIL() << "the cycle of " << last << " was never closed";
  }
  void Write(const std::string& line) { feed_.Write(line); }
  static std::vector<ovnPVTData_t> Pvts() {
    std::lock_guard<std::mutex> g(g_published.lock);
    return g_published.pvts;
  }
  static std::vector<ovnDetailedPVTData_t> Details() {
    std::lock_guard<std::mutex> g(g_published.lock);
    return g_published.details;
  }
  static ovnSatelliteList_t Satellites() {
    std::lock_guard<std::mutex> g(g_published.lock);
    return g_published.satellites;
  }

  fs::path root_;
  std::string saved_;
  int master_ = -1, slave_ = -1;
  ptyreplay::Feeder feed_;
  std::unique_ptr<RecordingLdp> ldp_;
  Consumer consumer_;
  ovnComponentEntry_t table_[2];
};

// One receiver cycle at second s of 12:00 UTC, moving north 0.001' a
// second, in the order the receiver writes it; "Q" is the GGA quality and
// "S" the RMC status.
struct CycleForm {
  std::string talker = "GP";
  std::vector<std::string> order = {"GGA", "GSA", "RMC"};
  int quality = 1;
  char status = 'A';
  std::string date = "230394";
};

std::string Hhmmss(int s) {
  char t[32];
  std::snprintf(t, sizeof t, "12%02d%02d.000", s / 60, s % 60);
  return t;
}

std::string Latitude(int s) {
  char t[32];
  std::snprintf(t, sizeof t, "4807.%03d", 38 + s);
  return t;
}

std::vector<std::string> WriteCycle(int s, const CycleForm& f) {
  std::vector<std::string> out;
  const std::string t = Hhmmss(s), lat = Latitude(s), alt = std::to_string(500 + s) + ".5";
  for (const std::string& kind : f.order) {
    std::string body;
    if (kind == "GGA")
      body = f.talker + "GGA," + t + "," + lat + ",N,01131.000,E," + std::to_string(f.quality) +
             ",08,0.9," + alt + ",M,46.9,M,,";
    else if (kind == "RMC")
      body = f.talker + "RMC," + t + "," + f.status + "," + lat + ",N,01131.000,E,022.4,084.4," +
             f.date + ",,";
    else if (kind == "GSA")
      body = f.talker +
             (f.quality ? "GSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1" : "GSA,A,1,,,,,,,,,,,,,,,");
    else if (kind == "VTG")
      body = f.talker + "VTG,084.4,T,,M,022.4,N,041.5,K";
    else
      body = kind;  // a whole sentence body as it stands
    out.push_back(NmeaSentence(body));
  }
  return out;
}

std::vector<std::string> WriteCapture(int first, int count, const CycleForm& f) {
  std::vector<std::string> out;
  for (int s = first; s < first + count; ++s)
    for (std::string& l : WriteCycle(s, f)) out.push_back(std::move(l));
  return out;
}

// The receiver's own cycles: every GGA with a fix, by time, with its altitude.
std::map<int64_t, double> GgaAltitudes(const std::vector<std::string>& lines) {
  std::map<int64_t, double> out;
  for (const std::string& l : lines) {
    if (l.size() < 8 || l.compare(3, 3, "GGA") != 0) continue;
    std::vector<std::string> f;
    size_t p = 0;
    for (size_t q; (q = l.find_first_of(",*", p)) != std::string::npos; p = q + 1)
      f.push_back(l.substr(p, q - p));
    if (f.size() > 9 && std::atoi(f[6].c_str()) > 0)
      out[std::llround(std::atof(f[1].c_str()) * 1000)] = std::atof(f[9].c_str());
  }
  return out;
}

// Every cycle that had a fixed GGA closed as one cycle with the GGA's altitude.
void ExpectEveryGgaAltitude(const std::vector<std::string>& lines,
                            const std::vector<RecordingLdp::Epoch>& got) {
  std::map<int64_t, const RecordingLdp::Epoch*> byTime;
  for (const RecordingLdp::Epoch& c : got) byTime[std::llround(c.time * 1000)] = &c;
  for (const auto& [time, altitude] : GgaAltitudes(lines)) {
    SCOPED_TRACE(time / 1000.0);
    auto it = byTime.find(time);
    ASSERT_NE(byTime.end(), it) << "no cycle closed at this time";
    EXPECT_TRUE(it->second->gga);
    EXPECT_EQ(OVN_FIX_STATE_VALID, it->second->position.m_nFixState);
    EXPECT_NEAR(altitude, it->second->position.m_dAltitude, 1e-6);
  }
}

size_t ValidFixes(const std::vector<ovnPVTData_t>& pvts) {
  size_t n = 0;
  for (const ovnPVTData_t& p : pvts) n += p.m_Position.m_nFixState == OVN_FIX_STATE_VALID;
  return n;
}

TEST_F(ReceiverReplay, EveryCycleOfACaptureReachesOneFixWithItsAltitude) {
  const fs::path data = TREK_NMEA_CAPTURES;
  if (!fs::exists(data / "tn200.log"))
    GTEST_SKIP() << "the receiver captures are not at " << data << " (TREK_NMEA_CAPTURES)";
  for (const std::string name : {"tn200", "haicom-305N", "bu353s4"}) {
    SCOPED_TRACE(name);
    Start();
    std::ifstream in(data / (name + ".log"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (!l.empty() && l[0] == '$') lines.push_back(l);
    }
    Replay(lines);
    ExpectEveryGgaAltitude(lines, ldp_->Epochs());
    const auto pvts = Pvts();
    // One fix at least for every cycle with GGA and RMC (as before), and a
    // valid one for every cycle whose GGA has a fix.
    std::set<int64_t> gga, both;
    for (const std::string& l : lines)
      if (l.compare(3, 3, "GGA") == 0) gga.insert(std::llround(TimeOf(l) * 1000));
    for (const std::string& l : lines)
      if (l.compare(3, 3, "RMC") == 0 && gga.count(std::llround(TimeOf(l) * 1000)))
        both.insert(std::llround(TimeOf(l) * 1000));
    EXPECT_GE(pvts.size(), both.size());
    EXPECT_EQ(GgaAltitudes(lines).size(), ValidFixes(pvts));
    for (const ovnPVTData_t& p : pvts) EXPECT_NE(2099, p.m_Time.m_nYear);
    Stop();
  }
}

// The previous cycle's GSA, then this cycle's RMC and VTG came before its
// GGA: the cycle closed at the VTG, without the GGA.
TEST_F(ReceiverReplay, ACycleClosesWhenItsTimeChangesNotBeforeItsGga) {
  struct Row {
    const char* legend;
    std::vector<std::string> order;
  } rows[] = {
      {"RMC VTG GGA GSA", {"RMC", "VTG", "GGA", "GSA"}},
      {"GGA GSA RMC VTG", {"GGA", "GSA", "RMC", "VTG"}},
      {"GSA before RMC and GGA", {"GSA", "RMC", "GGA"}},
      {"a sentence not decoded last", {"GGA", "RMC", "GSA", "GPGLL,4807.038,N,01131.000,E,,A"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Start();
    CycleForm form;
    form.order = r.order;
    const auto lines = WriteCapture(0, 6, form);
    Replay(lines);
    ExpectEveryGgaAltitude(lines, ldp_->Epochs());
    EXPECT_EQ(6u, ValidFixes(Pvts()));
    Stop();
  }
}

// Multi-constellation receivers: a GN capture gives the fixes of its GP
// twin; the GSV series of GP and GL in one cycle make one satellite list.
TEST_F(ReceiverReplay, EveryTalkerGivesTheFixesOfItsGpTwin) {
  const std::string gpsv1 = "GPGSV,2,1,08,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45";
  const std::string gpsv2 = "GPGSV,2,2,08,05,10,100,30,06,20,200,31,07,30,300,32,08,40,040,33";
  const std::string glsv1 = "GLGSV,2,1,07,65,40,083,47,66,17,308,20,67,07,344,21,68,22,228,48";
  const std::string glsv2 = "GLGSV,2,2,07,69,10,100,22,70,20,200,49,71,30,300,23";
  std::vector<std::vector<double>> latitudes;
  std::vector<ovnSatelliteList_t> lists;
  for (const char* talker : {"GP", "GN", "GL", "GA", "GB"}) {
    SCOPED_TRACE(talker);
    Start();
    CycleForm form;
    form.talker = talker;
    form.order = {"GGA", "GSA", gpsv1, gpsv2, glsv1, glsv2, "RMC", "VTG"};
    const auto lines = WriteCapture(0, 4, form);
    Replay(lines);
    ExpectEveryGgaAltitude(lines, ldp_->Epochs());
    std::vector<double> lat;
    for (const ovnPVTData_t& p : Pvts())
      if (p.m_Position.m_nFixState == OVN_FIX_STATE_VALID) lat.push_back(p.m_Position.m_dLatitude);
    latitudes.push_back(lat);
    lists.push_back(Satellites());
    Stop();
  }
  ASSERT_EQ(4u, latitudes[0].size());
  for (size_t i = 1; i < latitudes.size(); ++i) EXPECT_EQ(latitudes[0], latitudes[i]);
  // 15 received, 14 held: the weakest (66, SNR 20) is left out.
  const ovnSatelliteList_t& list = lists[1];
  EXPECT_EQ(OVN_MAX_SATELLITES, list.m_nInView);
  std::vector<int> prns;
  for (const ovnSatellite_t& s : list.m_Sats) prns.push_back(s.m_nPRN);
  std::sort(prns.begin(), prns.end());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 65, 67, 68, 69, 70, 71}), prns);
}

TEST_F(ReceiverReplay, RmcAloneGivesTwoDimensionalFixes) {
  Start();
  CycleForm form;
  form.order = {"RMC"};
  Replay(WriteCapture(0, 5, form));
  const auto pvts = Pvts();
  const auto details = Details();
  ASSERT_EQ(5u, ValidFixes(pvts));
  for (const ovnPVTData_t& p : pvts) EXPECT_EQ(0.0, p.m_Position.m_dAltitude);
  ASSERT_FALSE(details.empty());
  EXPECT_STREQ("2D", details.back().m_szStatus);
}

// After a good fix, a cycle whose GGA has quality 0 and whose RMC has
// status V was published as a valid fix at the last good position.
TEST_F(ReceiverReplay, ALostFixIsPublishedAsLostUntilTheNextGoodCycle) {
  struct Row {
    const char* legend;
    std::vector<std::string> order;
  } rows[] = {
      {"GGA and RMC", {"GGA", "RMC"}},           {"GGA, GSA and RMC", {"GGA", "GSA", "RMC"}},
      {"RMC before GGA", {"RMC", "VTG", "GGA"}}, {"RMC alone", {"RMC"}},
      {"RMC and GSA", {"RMC", "GSA"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Start();
    CycleForm good, lost;
    good.order = lost.order = r.order;
    lost.quality = 0;
    lost.status = 'V';
    lost.date = "220899";  // a void RMC's date of a receiver past a rollover
    std::vector<std::string> lines = WriteCapture(0, 2, good);
    for (std::string& l : WriteCapture(2, 2, lost)) lines.push_back(l);
    for (std::string& l : WriteCapture(4, 1, good)) lines.push_back(l);
    Replay(lines);
    const auto pvts = Pvts();
    std::vector<int32_t> states;
    for (const ovnPVTData_t& p : pvts) states.push_back(p.m_Position.m_nFixState);
    EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 2, 1}), states);
    ASSERT_EQ(5u, pvts.size());
    // The last good position stays as the last position.
    EXPECT_NEAR(pvts[1].m_Position.m_dLatitude, pvts[2].m_Position.m_dLatitude, 1e-9);
    EXPECT_NE(OVN_FIX_MODE_GPS, pvts[2].m_nFixMode);
    for (const ovnPVTData_t& p : pvts) EXPECT_NE(2099, p.m_Time.m_nYear);
    const auto details = Details();
    ASSERT_EQ(5u, details.size());
    EXPECT_STREQ("NA", details[2].m_szStatus);
    Stop();
  }
}

// Receivers whose dates were right were published 1024 weeks late: a date
// since the software's release moves on only where it cannot be right.
TEST_F(ReceiverReplay, RightDatesStandAndOnlyAMissedRolloverMovesOn) {
  struct Receiver {
    const char* legend;
    std::string date;
    int32_t lastDateSeen;  // 0: none
    uint16_t year;
    uint8_t month, day;
  } receivers[] = {
      {"2010", "210710", 0, 2010, 7, 21},
      {"2011", "140311", 0, 2011, 3, 14},
      {"2019", "050219", 0, 2019, 2, 5},
      {"2019, the day before the rollover", "060419", 0, 2019, 4, 6},
      {"2010 after a unit that saw 2009", "210710", 20091224, 2010, 7, 21},
      // Before the release no receiver gives the present.
      {"2006", "210706", 0, 2026, 3, 6},
      // A receiver that missed the 2019 rollover, on a unit that saw 2026.
      {"2007 on a unit of 2026", "080407", 20261101, 2026, 11, 22},
  };
  for (const Receiver& r : receivers) {
    SCOPED_TRACE(r.legend);
    Start();
    ovnBCLdp::SetDateReference(r.lastDateSeen);
    CycleForm form;
    form.order = {"GGA", "GSA", "RMC"};
    form.date = r.date;
    Replay(WriteCapture(0, 3, form));
    const auto pvts = Pvts();
    ASSERT_EQ(3u, pvts.size());
    for (const ovnPVTData_t& p : pvts) {
      EXPECT_EQ(r.year, p.m_Time.m_nYear);
      EXPECT_EQ(r.month, p.m_Time.m_nMonth);
      EXPECT_EQ(r.day, p.m_Time.m_nDay);
    }
    Stop();
  }
}

// A receiver whose week counter missed the 2019 rollover (as Telit's HE910
// firmware did) gives 1999-08-22 on 2019-04-07, and so on day by day: its
// fixes are published with the dates of 2019, across midnight too.
TEST_F(ReceiverReplay, AReceiverPastThe2019RolloverGivesThe2019Dates) {
  Start();
  std::vector<std::string> lines;
  const struct {
    const char* time;
    const char* date;
  } cycles[] = {{"235958.000", "220899"}, {"235959.000", "220899"}, {"000000.000", "230899"}};
  for (const auto& c : cycles) {
    const std::string t = c.time;
    lines.push_back(
        NmeaSentence("GPGGA," + t + ",4542.8106,N,01344.2720,E,1,07,1.2,42.3,M,44.1,M,,0000"));
    lines.push_back(NmeaSentence("GPGSA,A,3,02,05,09,12,15,18,21,,,,,,2.1,1.2,1.7"));
    lines.push_back(
        NmeaSentence("GPRMC," + t + ",A,4542.8106,N,01344.2720,E,0.02,31.66," + c.date + ",,,A"));
    lines.push_back(NmeaSentence("GPVTG,31.66,T,,M,0.02,N,0.04,K,A"));
  }
  Replay(lines);
  const auto pvts = Pvts();
  ASSERT_EQ(3u, pvts.size());
  const int days[] = {7, 7, 8};
  for (size_t i = 0; i < pvts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(1, pvts[i].m_Position.m_nFixState);
    EXPECT_EQ(2019, pvts[i].m_Time.m_nYear);
    EXPECT_EQ(4, pvts[i].m_Time.m_nMonth);
    EXPECT_EQ(days[i], pvts[i].m_Time.m_nDay);
  }
  Stop();
}

TEST(ReceiverDates, AMissedRolloverMovesOnOnlyWhereTheDateCannotBeRight) {
  struct Row {
    int32_t lastDateSeen, date;
    uint16_t year;
    uint8_t month, day;
  } rows[] = {
      {0, 210710, 2010, 7, 21},          // no date seen: an old date since the release stands
      {0, 160309, 2009, 3, 16},          // the release's own day
      {0, 150309, 2028, 10, 29},         // the day before it: moved on
      {0, 220899, 2019, 4, 7},           // the first rollover's day, before the release
      {0, 210899, 2019, 4, 6},           // before the first rollover: moved on
      {0, 60180, 2019, 4, 7},            // the GPS epoch: two periods on
      {0, 311279, 2079, 12, 31},         // two-digit years run 1980..2079
      {20261101, 80407, 2026, 11, 22},   // one period behind the unit
      {20261101, 311026, 2026, 10, 31},  // a day behind: the slack
      {20261101, 301026, 2026, 10, 30},  // days behind: left, not 2046
      {20261101, 150118, 2018, 1, 15},   // moved on it would pass the unit by years
      {20261101, 20326, 2026, 3, 2},     // after the first rollover, behind by months
      {20261101, 0, 2000, 0, 0},         // no date: left as sent
      {20261101, 321399, 1999, 13, 32},  // not a date: left as sent
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.date);
    ovnBCLdp::SetDateReference(r.lastDateSeen);
    uint16_t year = 0;
    uint8_t month = 0, day = 0;
    ovnBCLdp::ReceiverDate(r.date, year, month, day);
    EXPECT_EQ(r.year, year);
    EXPECT_EQ(r.month, month);
    EXPECT_EQ(r.day, day);
  }
  // A recording's dates are not judged against the present, nor against
  // the release.
  ovnBCLdp::SetDateReference(20261101);
  uint16_t year = 0;
  uint8_t month = 0, day = 0;
  ovnBCLdp::ReceiverDate(80407, year, month, day, false);
  EXPECT_EQ(2007, year);
  // A remembered date far past the build is not taken as the present.
  ovnBCLdp::SetDateReference(0);
  ovnBCLdp::NoteDateSeen(2100, 1, 1);
  ovnBCLdp::ReceiverDate(20312, year, month, day);
  EXPECT_EQ(2012, year);
  ovnBCLdp::NoteDateSeen(2026, 11, 1);
  ovnBCLdp::NoteDateSeen(2020, 1, 1);  // never back
  ovnBCLdp::ReceiverDate(20312, year, month, day);
  EXPECT_EQ(2031, year);
  ovnBCLdp::SetDateReference(0);
}

// "nan", "inf" and huge numbers reached the float-to-integer casts of the
// fix completion; each now reads as an absent field.
TEST(ReceiverFields, NonFiniteOrOutOfRangeNumbersReadAsAbsent) {
  class Ldp : public ovnCLdpCom {
   public:
    using ovnCLdpCom::ovnCLdpCom;
    std::vector<ovnPVTData_t> pvts;
    std::vector<ovnPositionData_t> positions;
    std::vector<ovnDetailedPVTData_t> details;
    void Feed(const std::string& line) {
      for (char c : line + "\r\n") CollectByte(static_cast<uint8_t>(c));
      PumpNmeaLines();
    }

   protected:
    void OnEpochComplete() override {
      pvts.push_back(m_PVT);
      positions.push_back(m_Position);
      details.push_back(m_DetailedPVT);
      ovnCLdpCom::OnEpochComplete();
    }
  };
  for (const char* bad : {"nan", "inf", "-inf", "1e300", "-1e300", "NAN", "0x1p1000"}) {
    SCOPED_TRACE(bad);
    const std::string b = bad;
    Ldp ldp(nullptr, 2);
    ldp.Feed(NmeaSentence("GPGGA,120000," + b + ",N," + b + ",E,1,08," + b + "," + b + ",M,,M,,"));
    ldp.Feed(NmeaSentence("GPGSA,A,3,04,05,09,12,,,,,,,,," + b + "," + b + "," + b));
    ldp.Feed(NmeaSentence("GPRMC,120000,A,4807.038,N,01131.000,E," + b + "," + b + ",230394,,"));
    ldp.Feed(NmeaSentence("GPVTG," + b + ",T,,M,,N," + b + ",K"));
    ldp.Feed(NmeaSentence("GPGGA," + b + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"));
    ASSERT_EQ(1u, ldp.pvts.size());
    EXPECT_EQ(0.0f, ldp.pvts[0].m_fSpeed);
    EXPECT_EQ(0.0f, ldp.pvts[0].m_fCourse);
    EXPECT_EQ(0.0, ldp.positions[0].m_dAltitude);
    EXPECT_NEAR(48.1173, ldp.positions[0].m_dLatitude, 1e-9);  // RMC's: GGA's was absent
    for (float dop : ldp.details[0].m_fDop) EXPECT_EQ(0.0f, dop);
    EXPECT_EQ(0.0f, ldp.details[0].m_fEPE);
  }
}

}  // namespace
