// The toolbar's GPS indicator and clock as a receiver drives them: public
// receiver captures replayed over a pty into the serial-port position
// provider, the toolbar's consumer subscribed to it, and what reached the
// shell's "SHL0:" (the platform's double) checked per capture.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/clock.h"
#include "ce/serial.h"
#include "ce/toolbar_shell.h"
#include "cetest/deviceroot.h"
#include "items/toolbarclient.h"
#include "ldpcom/ovnldpcom.h"
#include "ovncomponenttable.h"
#include "ovnerrorlog.h"
#include "ptyreplay.h"
#include "recording_ldp.h"

namespace fs = std::filesystem;
using namespace ce::toolbar;

namespace {

// What the provider published, as a second consumer saw it.
struct Published {
  std::mutex lock;
  std::vector<ovnPVTData_t> pvts;
  std::vector<ovnDetailedPVTData_t> details;
};
Published g_published;

class Watcher : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &OnRecord; }
  static void OnRecord(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
    std::lock_guard<std::mutex> g(g_published.lock);
    if (id == LDP_PVT_DATA_ID)
      static_cast<ovnCData<ovnPVTData_t>*>(data)->Load(g_published.pvts.emplace_back());
    else if (id == LDP_DETAILED_PVT_DATA_ID)
      static_cast<ovnCData<ovnDetailedPVTData_t>*>(data)->Load(g_published.details.emplace_back());
  }
};

using ptyreplay::TimeOf;

class ToolbarReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    GetSystemTime(&m_savedTime);
    CreateDirectoryW(u"\\HDD", nullptr);
    // The toolbar driver's line: a pty without carrier, so its line thread
    // only waits and leaves the serial layer to the receiver's port.
    ASSERT_TRUE(ptyreplay::OpenPortPty(u"COM3:", &m_lineMaster, &m_lineSlave));
    set_free_area(40, 150);
    reset_shell_state();
    ASSERT_TRUE(CToolbarClient::Instance().Open());
  }
  void TearDown() override {
    Stop();
    CToolbarClient::Instance().Close();
    ce::serial_map_port(u"COM3:", "");
    for (int fd : {m_lineMaster, m_lineSlave})
      if (fd >= 0) ::close(fd);
    ovnBCLdp::SetDateReference(0);
    SetSystemTime(&m_savedTime);
  }
  void Start() {
    ASSERT_TRUE(ptyreplay::OpenPortPty(u"COM5:", &m_master, &m_slave));
    std::string host;
    ASSERT_TRUE(ce::resolve_device_path("\\HDD\\ldp.ini", host));
    std::ofstream(host) << "[LDP]\nCOM=COM5:\nGpsComReadTimeout=5\n";
    m_ldp = std::make_unique<RecordingLdp>(u"\\HDD\\ldp.ini", 2);
    m_table[0] = {OVN_OWNER_LDP, m_ldp.get()};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(0, m_ldp->Init());
    m_feed.Start(m_master, m_ldp.get());
    ASSERT_EQ(0, m_watcher.SubscribeTo(m_ldp.get(), LDP_PVT_DATA_ID, 250));
    ASSERT_EQ(0, m_watcher.SubscribeTo(m_ldp.get(), LDP_DETAILED_PVT_DATA_ID, 250));
    m_consumer = std::make_unique<CToolbarPositionConsumer>();
    ASSERT_TRUE(m_consumer->Start());
    // A subscription is handed the current record at once: start counting
    // from here.
    std::lock_guard<std::mutex> g(g_published.lock);
    g_published.pvts.clear();
    g_published.details.clear();
    reset_shell_state();
  }
  void Stop() {
    if (m_consumer) m_consumer->Stop();
    m_consumer.reset();
    m_watcher.UnsubscribeFromAll();
    if (m_ldp) m_ldp->Terminate();
    m_ldp.reset();
    g_pComponentTable = nullptr;
    ce::serial_map_port(u"COM5:", "");
    if (m_master >= 0) ::close(m_master);
    if (m_slave >= 0) ::close(m_slave);
    m_master = m_slave = -1;
  }
  // Writes the capture's sentences, then one of another time that closes
  // the last cycle, and waits (bounded) until that cycle was handled.
  void Replay(const std::vector<std::string>& lines) {
    double last = -1.0;
    bool behind = false;
    const bool closed = m_feed.Replay(lines, &last, &behind);
    // Once: every later line would wait out its bound too.
    if (behind) ADD_FAILURE() << "the provider's pump fell behind";
    if (!closed) FAIL() << "the cycle of " << last << " was never closed";
  }

  SYSTEMTIME m_savedTime{};
  cetest::TempDeviceRoot m_root{"toolbarreplay"};
  int m_master = -1, m_slave = -1;
  int m_lineMaster = -1, m_lineSlave = -1;
  ptyreplay::Feeder m_feed;
  std::unique_ptr<RecordingLdp> m_ldp;
  std::unique_ptr<CToolbarPositionConsumer> m_consumer;
  Watcher m_watcher;
  ovnComponentEntry_t m_table[2];
};

struct Indicator {
  uint32_t level, flag;
};

}  // namespace

// tn200 never has a fix (HDOP 50); haicom-305N finds one after five cycles
// and keeps it (HDOP 17 down to 1.1); bu353s4 has one throughout (HDOP
// 1.1). Levels by HDOP: 1.1-1.8 give 5, 2.3 gives 4, 4.1-10.4 give 3,
// 17-21.1 give 2.
TEST_F(ToolbarReplay, CapturesGiveTheIndicatorLevelsAndOneClockSetPerFixAcquisition) {
  const fs::path data = TREK_NMEA_CAPTURES;
  if (!fs::exists(data / "tn200.log"))
    GTEST_SKIP() << "the receiver captures are not at " << data << " (TREK_NMEA_CAPTURES)";
  struct Row {
    const char* name;
    std::set<uint32_t> levels;  // the levels shown with a fix
    uint32_t firstLevel;        // the first level shown with a fix
    uint32_t clockSets;
    const char* firstFix;  // hhmmss of the first valid fix
  } rows[] = {
      {"tn200", {}, 0, 0, ""},
      {"haicom-305N", {2, 3, 4, 5}, 2, 1, "095304"},
      {"bu353s4", {5}, 5, 1, "030719"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Start();
    std::ifstream in(data / (std::string(r.name) + ".log"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (!l.empty() && l[0] == '$') lines.push_back(l);
    }
    ASSERT_FALSE(lines.empty());
    Replay(lines);
    m_consumer->Stop();  // nothing more reaches the toolbar from here
    const ShellState s = shell_state();
    std::vector<ovnPVTData_t> pvts;
    std::vector<ovnDetailedPVTData_t> details;
    {
      std::lock_guard<std::mutex> g(g_published.lock);
      pvts = g_published.pvts;
      details = g_published.details;
    }
    std::vector<Indicator> shown;
    std::vector<std::vector<uint8_t>> clocks;
    for (const ItemRequest& q : s.itemRequests) {
      if (q.code == kGpsLevel) {
        ASSERT_EQ(q.in.size(), 8u);
        shown.push_back({ce::get_le32(q.in.data()), ce::get_le32(q.in.data() + 4)});
      } else if (q.code == kSetClock) {
        clocks.push_back(q.in);
      } else {
        ADD_FAILURE() << "unexpected request 0x" << std::hex << q.code;
      }
    }
    // One indicator request per detailed record, flagged exactly for the
    // records of a 2D or 3D fix.
    ASSERT_EQ(shown.size(), details.size());
    std::set<uint32_t> levels;
    bool first = true;
    for (size_t i = 0; i < shown.size(); ++i) {
      const std::string status(details[i].m_szStatus, 2);
      const bool fix = status == "2D" || status == "3D";
      EXPECT_EQ(shown[i].flag, fix ? 1u : 0u) << i << " " << status;
      if (!fix) {
        EXPECT_EQ(shown[i].level, 0u) << i;
        continue;
      }
      if (first) {
        EXPECT_EQ(shown[i].level, r.firstLevel);
      }
      first = false;
      levels.insert(shown[i].level);
    }
    EXPECT_EQ(levels, r.levels);

    // The clock: once per acquisition, from the record that brought the fix.
    ASSERT_EQ(clocks.size(), r.clockSets);
    if (r.clockSets > 0) {
      const ovnPVTData_t* acquired = nullptr;
      for (const ovnPVTData_t& p : pvts)
        if (!acquired && p.m_Position.m_nFixState == OVN_FIX_STATE_VALID) acquired = &p;
      ASSERT_NE(acquired, nullptr);
      const std::vector<uint8_t>& t = clocks[0];
      ASSERT_EQ(t.size(), 16u);
      char hhmmss[24];
      std::snprintf(hhmmss, sizeof hhmmss, "%02u%02u%02u", ce::get_le16(&t[8]),
                    ce::get_le16(&t[10]), ce::get_le16(&t[12]));
      EXPECT_EQ(std::string(hhmmss), r.firstFix);
      EXPECT_EQ(ce::get_le16(&t[0]), acquired->m_Time.m_nYear);
      EXPECT_EQ(ce::get_le16(&t[2]), acquired->m_Time.m_nMonth);
      EXPECT_EQ(ce::get_le16(&t[6]), acquired->m_Time.m_nDay);
      EXPECT_EQ(ce::get_le16(&t[4]), 0) << "day of week";
      EXPECT_EQ(ce::get_le16(&t[14]), 0) << "milliseconds";
      EXPECT_EQ(s.clockSets, 1u) << "the double took the time";
    }
    Stop();
  }
}

// A receiver that stopped sending left the indicator's full bars up: three
// seconds of silence now take them down, with the fix flag.
TEST_F(ToolbarReplay, AReceiverFallenSilentTakesTheBarsDown) {
  Start();
  std::vector<std::string> lines;
  for (int s = 0; s < 3; ++s) {
    const std::string t = "1200" + std::to_string(10 + s) + ".000";
    lines.push_back(
        NmeaSentence("GPGGA," + t + ",4807.038,N,01131.000,E,1,08,1.1,545.4,M,46.9,M,,"));
    lines.push_back(NmeaSentence("GPGSA,A,3,04,05,09,12,14,16,21,25,,,,,1.8,1.1,1.4"));
    lines.push_back(
        NmeaSentence("GPRMC," + t + ",A,4807.038,N,01131.000,E,022.4,084.4,010526,,,A"));
  }
  Replay(lines);
  auto last = [] {
    Indicator shown{99, 99};
    for (const ItemRequest& q : shell_state().itemRequests)
      if (q.code == kGpsLevel && q.in.size() == 8)
        shown = {ce::get_le32(q.in.data()), ce::get_le32(q.in.data() + 4)};
    return shown;
  };
  EXPECT_EQ(last().level, 5u);
  EXPECT_EQ(last().flag, 1u);
  {
    // The silence passes on the virtual clock, from the time it is now, in
    // steps that give the provider's thread its wake-up.
    ce::VirtualClockScope clock(ce::clock_now_ms());
    for (int i = 0; i < 80 && last().flag != 0; ++i) {
      ce::virtual_clock_advance(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 500 && last().flag != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(last().level, 0u);
  EXPECT_EQ(last().flag, 0u);
  Stop();
}
