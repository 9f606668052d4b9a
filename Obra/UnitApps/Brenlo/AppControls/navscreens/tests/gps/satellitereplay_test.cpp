// The satellite screens over a receiver: public captures replayed over a
// pty into the serial-port position provider, the sky view and the
// satellites list subscribed to it, and what they hold checked against the
// capture's last GSV group and GSA sentence, read here on their own.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ce/serial.h"
#include "cetest/deviceroot.h"
#include "navscreens/satelliterecords.h"
#include "navscreens/satellitescreens.h"
#include "ovncomponenttable.h"
#include "ovnerrorlog.h"
#include "ptyreplay.h"
#include "recording_ldp.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::string body = line.substr(1, line.find('*') - 1);
  std::vector<std::string> out;
  std::stringstream in(body);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  if (!body.empty() && body.back() == ',') out.push_back("");
  return out;
}

// The capture's own last sky: the satellites of the last complete GSV
// group with a signal of 1 to 59, used when the last GSA lists them.
struct Sat {
  int prn, elevation, azimuth, snr;
  bool used;
};
std::vector<Sat> LastSky(const std::vector<std::string>& lines) {
  std::vector<Sat> group, last;
  std::vector<int> used;
  for (const std::string& l : lines) {
    if (l.compare(3, 3, "GSA") == 0) {
      const std::vector<std::string> f = Fields(l);
      used.clear();
      for (int i = 3; i < 15 && i < static_cast<int>(f.size()); ++i)
        if (!f[i].empty()) used.push_back(std::stoi(f[i]));
    }
    if (l.compare(3, 3, "GSV") != 0) continue;
    const std::vector<std::string> f = Fields(l);
    const int total = std::stoi(f[1]), index = std::stoi(f[2]);
    if (index == 1) group.clear();
    for (size_t i = 4; i + 3 < f.size(); i += 4) {
      if (f[i].empty() || f[i + 3].empty()) continue;
      const int snr = std::stoi(f[i + 3]);
      if (snr < 1 || snr > 59) continue;
      group.push_back({std::stoi(f[i]), std::stoi(f[i + 1]), std::stoi(f[i + 2]), snr, false});
    }
    if (index == total) last = group;
  }
  for (Sat& s : last) s.used = std::find(used.begin(), used.end(), s.prn) != used.end();
  return last;
}

// The sentences of a public capture; none when the captures are not there.
std::vector<std::string> Capture(const char* name) {
  std::ifstream in(fs::path(TREK_NMEA_CAPTURES) / name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty() && l[0] == '$') lines.push_back(l);
  }
  return lines;
}

class SatelliteReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    CreateDirectoryW(u"\\HDD", nullptr);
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
  }
  void TearDown() override {
    m_sky.reset();
    m_list.reset();
    if (m_ldp) m_ldp->Terminate();
    m_ldp.reset();
    g_pComponentTable = nullptr;
    ce::serial_map_port(u"COM5:", "");
    for (int fd : {m_master, m_slave})
      if (fd >= 0) ::close(fd);
  }
  void Replay(const std::vector<std::string>& lines) {
    double last = -1.0;
    if (!m_feed.Replay(lines, &last)) FAIL() << "the cycle of " << last << " was never closed";
  }

  cetest::TempDeviceRoot m_root{"satreplay"};
  int m_master = -1, m_slave = -1;
  ptyreplay::Feeder m_feed;
  std::unique_ptr<RecordingLdp> m_ldp;
  std::unique_ptr<CSkyViewControl> m_sky;
  std::unique_ptr<CSatellitesListControl> m_list;
  ovnComponentEntry_t m_table[2];
};

}  // namespace

TEST_F(SatelliteReplay, TheSkyViewAndTheListHoldTheCapturesLastSky) {
  const std::vector<std::string> lines = Capture("bu353s4.log");
  if (lines.empty())
    GTEST_SKIP() << "the receiver captures are not at " << TREK_NMEA_CAPTURES
                 << " (TREK_NMEA_CAPTURES)";
  const std::vector<Sat> expected = LastSky(lines);
  ASSERT_GE(expected.size(), 5u);
  // The screens subscribe as they are made (no kit: nothing is posted, the
  // copies fill).
  m_sky = std::make_unique<CSkyViewControl>(3154, PegRect{0, 0, 239, 296}, nullptr, nullptr);
  ASSERT_TRUE(m_sky->Subscribed());
  Replay(lines);
  m_sky->Refresh();
  EXPECT_EQ(m_sky->FixState(), 2) << "a 3D fix with a vertical DOP";
  std::map<int, Sat> byPrn;
  for (const Sat& s : expected) byPrn[s.prn] = s;
  size_t n = 0;
  for (; n < OVN_MAX_SATELLITES && m_sky->Slots()[n].prn != 0; ++n) {
    const CSkyViewControl::PlotSlot& slot = m_sky->Slots()[n];
    SCOPED_TRACE(slot.prn);
    ASSERT_TRUE(byPrn.count(slot.prn));
    const Sat& s = byPrn[slot.prn];
    EXPECT_EQ(slot.elevation, s.elevation);
    EXPECT_EQ(slot.azimuth, s.azimuth);
    EXPECT_EQ(slot.snr, s.snr);
    EXPECT_EQ(slot.used != 0, s.used);
    EXPECT_EQ(m_sky->ColourState(slot), s.used ? 3 : s.snr <= 27 ? 1 : 2);
  }
  EXPECT_EQ(n, expected.size());
  // The list's copy is handed the provider's current list as it subscribes.
  m_list =
      std::make_unique<CSatellitesListControl>(3155, PegRect{0, 0, 239, 296}, nullptr, nullptr);
  ovnSatelliteList_t list;
  ASSERT_TRUE(LoadSatelliteList(list));
  ASSERT_EQ(list.m_nInView, expected.size());
  for (int i = 0; i < list.m_nInView; ++i) {
    const ovnSatellite_t& e = list.m_Sats[i];
    const Sat& s = byPrn[e.m_nPRN];
    char row[128];
    std::snprintf(row, sizeof row, "%02d   %5d       %3d         %03d      %s", s.prn, s.snr,
                  s.elevation, s.azimuth, s.used ? "*" : "");
    const std::u16string text = CSatellitesListControl::RowText(e);
    EXPECT_EQ(std::string(text.begin(), text.end()), row);
  }
}

// The screens while the capture plays: each complete GSV group reaches the
// list as the provider closes it, and the sky view with its fix, not only
// what they were handed on subscribing.
TEST_F(SatelliteReplay, TheListAndTheSkyViewFollowTheCaptureAsItPlays) {
  const std::vector<std::string> lines = Capture("bu353s4.log");
  if (lines.empty())
    GTEST_SKIP() << "the receiver captures are not at " << TREK_NMEA_CAPTURES
                 << " (TREK_NMEA_CAPTURES)";
  m_list =
      std::make_unique<CSatellitesListControl>(3155, PegRect{0, 0, 239, 296}, nullptr, nullptr);
  m_sky = std::make_unique<CSkyViewControl>(3154, PegRect{0, 0, 239, 296}, nullptr, nullptr);
  ASSERT_TRUE(m_list->Subscribed());
  ASSERT_TRUE(m_sky->Subscribed());
  // Halves end after a complete GSV group, so each has its own last sky.
  size_t half = lines.size() / 2;
  while (half < lines.size() && lines[half - 1].compare(3, 3, "GSV") == 0) ++half;
  const std::vector<std::string> first(lines.begin(), lines.begin() + half);
  const std::vector<std::string> second(lines.begin() + half, lines.end());
  std::vector<std::vector<std::string>> seen;
  for (const auto* part : {&first, &second}) {
    // The rows the list shows for the sky the capture reached.
    std::vector<std::string> want, got, plotted;
    std::vector<std::string> wantPlotted;
    for (const Sat& s : LastSky(part == &first ? first : lines)) {
      wantPlotted.push_back(std::to_string(s.prn) + "/" + std::to_string(s.elevation) + "/" +
                            std::to_string(s.azimuth) + "/" + std::to_string(s.snr));
      ovnSatellite_t e;
      e.m_nPRN = static_cast<uint8_t>(s.prn);
      e.m_nSignal = static_cast<uint16_t>(s.snr);
      e.m_nElevation = static_cast<int8_t>(s.elevation);
      e.m_nAzimuth = static_cast<int16_t>(s.azimuth);
      e.m_nFlags = s.used;
      const std::u16string t = CSatellitesListControl::RowText(e);
      want.emplace_back(t.begin(), t.end());
    }
    Replay(*part);
    ovnSatelliteList_t list;
    ASSERT_TRUE(LoadSatelliteList(list));
    for (int i = 0; i < list.m_nInView; ++i) {
      const std::u16string t = CSatellitesListControl::RowText(list.m_Sats[i]);
      got.emplace_back(t.begin(), t.end());
    }
    m_sky->Refresh();
    for (int i = 0; i < OVN_MAX_SATELLITES && m_sky->Slots()[i].prn != 0; ++i) {
      const CSkyViewControl::PlotSlot& p = m_sky->Slots()[i];
      plotted.push_back(std::to_string(p.prn) + "/" + std::to_string(p.elevation) + "/" +
                        std::to_string(p.azimuth) + "/" + std::to_string(p.snr));
    }
    for (auto* v : {&want, &got, &plotted, &wantPlotted}) std::sort(v->begin(), v->end());
    EXPECT_EQ(want, got);
    EXPECT_EQ(wantPlotted, plotted);
    seen.push_back(got);
  }
  EXPECT_NE(seen[0], seen[1]) << "the capture's sky changed between its halves";
}
