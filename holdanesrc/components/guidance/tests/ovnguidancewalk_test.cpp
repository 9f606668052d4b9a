// A walk along a line of three points as a receiver stream written here (a
// GGA and an RMC a second of the stream's clock, at walking pace), decoded
// by the receiver input's NMEA decoder and published fix by fix to the
// guidance component: guidance passes every point and reports the
// destination once. Nothing waits for time: each fix is taken by the
// guidance thread before the next is published.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "guidance_fixture.h"
#include "ldpcom/ovnldpnmea.h"

namespace {

using namespace gtest_guidance;

// The checksum is the XOR of the characters between `$` and `*`, neither included, printed as two
// upper-case hex digits. Feed decodes a sentence only if the decoder's own check agrees.
std::string Sentence(const std::string& body) {
  unsigned x = 0;
  for (unsigned char c : body) x ^= c;
  char sum[4];
  std::snprintf(sum, sizeof sum, "%02X", x);
  return "$" + body + "*" + sum + "\r\n";
}

// Whole degrees and decimal minutes run together, as NMEA writes them: 42.125 with two digits
// gives d = 42 and 0.125 * 60 = 7.5, so "4207.5000". The width of 7 keeps the minutes' leading
// zero. Degrees must not be negative, since the hemisphere letters are fixed to N and E by the
// callers.
std::string Angle(double degrees, int degreeDigits) {
  const int d = static_cast<int>(degrees);
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%07.4f", degreeDigits, d, (degrees - d) * 60.0);
  return text;
}

// The stream's clock starts at 12:00:00, so second 75 becomes "120115.00". Rmc must build the same
// time for the same second, or the pair would not count as one fix.
std::string Gga(int second, const Pt& p) {
  char time[32];
  std::snprintf(time, sizeof time, "12%02d%02d.00", second / 60, second % 60);
  return Sentence("GPGGA," + std::string(time) + "," + Angle(Deg(p.lat), 2) + ",N," +
                  Angle(Deg(p.lon), 3) + ",E,1,08,1.0,100.0,M,0.0,M,,");
}

std::string Rmc(int second, const Pt& p) {
  char time[32];
  std::snprintf(time, sizeof time, "12%02d%02d.00", second / 60, second % 60);
  // 1.4 m/s is 2.72 knots.
  return Sentence("GPRMC," + std::string(time) + ",A," + Angle(Deg(p.lat), 2) + ",N," +
                  Angle(Deg(p.lon), 3) + ",E,2.72,0.0,150309,,,A");
}

// The receiver input's decoder with the base's hooks: each completed
// second becomes one detailed fix.
class Decoder : public ovnCLdpNmeaDecoder {
 public:
  // The base works through these pointers, so the decoded values land in this object's own
  // members, where OnEpochComplete picks them up.
  Decoder() {
    m_Work.pEpochTime = &m_Epoch;
    m_Work.pPosition = &m_Position;
    m_Work.pPVT = &m_PVT;
    m_Work.pDetailedPVT = &m_Detailed;
    m_Work.pRmcSeen = &m_Rmc;
    m_Work.pGgaSeen = &m_Gga;
    m_Work.pGsaSeen = &m_Gsa;
    m_Work.pGsvDone = &m_Gsv;
    m_Work.pVtgSeen = &m_Vtg;
  }
  // Cuts the stream at each `$` and drops the line end before the checksum test. A last sentence
  // without a line end is still taken, as `end` is then npos and the next search finds nothing.
  void Feed(const std::string& stream) {
    size_t at = 0;
    while ((at = stream.find('$', at)) != std::string::npos) {
      const size_t end = stream.find("\r\n", at);
      const std::string sentence = stream.substr(at, end - at);
      std::snprintf(m_szSentence, sizeof m_szSentence, "%s", sentence.c_str());
      m_pszCursor = m_szSentence;
      if (CheckNmeaChecksum()) DecodeNmeaSentence();
      at = end;
    }
  }
  std::vector<ovnDetailedPVTData_t> fixes;

 protected:
  bool NmeaEnabled() override { return true; }
  bool AcceptNoFixPosition() override { return false; }
  void GetInitialPosition(double& lon, double& lat, double& alt) override { lon = lat = alt = 0; }
  // The position goes into the PVT and the PVT into the detailed record, since the decoder fills
  // the three separately. Clearing the epoch and the seen flags lets the next second start empty.
  void OnEpochComplete() override {
    ovnDetailedPVTData_t fix = m_Detailed;
    fix.m_PVT = m_PVT;
    fix.m_PVT.m_Position = m_Position;
    fixes.push_back(fix);
    m_Epoch = -1.0;
    m_Rmc = m_Gga = m_Gsa = m_Vtg = 0;
  }
  void OnGpsTime(double, int32_t) override {}
  void PublishSatellitesOncePerFix() override {}
  bool SatellitesSubscribed() override { return false; }
  void LoadSatelliteList(ovnSatelliteList_t&) override {}
  void StoreSatelliteList(const ovnSatelliteList_t&) override {}
  uint8_t PublishedSatellitesUsed() override { return 8; }

 private:
  // Negative means no second has begun; zero would be a valid time, midnight.
  double m_Epoch = -1.0;
  ovnPositionData_t m_Position;
  ovnPVTData_t m_PVT;
  ovnDetailedPVTData_t m_Detailed;
  uint8_t m_Rmc = 0, m_Gga = 0, m_Gsa = 0, m_Gsv = 0, m_Vtg = 0;
};

TEST(GuidanceWalk, AWalkedLinePassesEveryPointAndArrivesOnce) {
  ovnErrorLogForgetForTests();
  S().Note([] {
    S().positions = S().modes = S().destinations = 0;
    S().calls.clear();
    S().published.clear();
  });
  InstallProbe();
  cetest::TempDeviceRoot root("guidwalk");

  const Pt start{700000, 4600000};
  const std::vector<Pt> points = {start, Offset(start, 50, 0), Offset(start, 100, 0)};
  // 1.4 m a second from 5 m before the start to 10 m past the end.
  std::string stream;
  int second = 0;
  // Steps 0 to 82 run from -5 m to 109.8 m, so `second` ends at 83, the number of fixes expected
  // below. The closing GGA carries second 83 and yields no fix of its own.
  for (double north = -5; north <= 110; north += 1.4, ++second) {
    const Pt p = Offset(start, north, 0);
    stream += Gga(second, p) + Rmc(second, p);
  }
  stream += Gga(second, Offset(start, 110, 0));  // closes the last second
  Decoder decoder;
  decoder.Feed(stream);
  ASSERT_EQ(static_cast<size_t>(second), decoder.fixes.size());

  auto* fixes = new FixSource();
  auto* guidance = new ovnCGuidanceComponent(0);
  ovnComponentEntry_t table[3] = {
      {OVN_OWNER_LDP, fixes}, {OVN_OWNER_GUIDANCE, guidance}, {0, nullptr}};
  g_pComponentTable = table;
  Listener listener;
  ASSERT_EQ(0, guidance->Init());
  ASSERT_EQ(0, listener.SubscribeTo(guidance, GUIDANCE_OFFROAD_DATA_ID, 100));
  ovnCData<ovnGuidanceTarget_t> target(GUIDANCE_WAYPOINT_ID);
  ovnGuidanceTarget_t line;
  line.m_pLine = MakeLine(points);
  target.Store(line);
  ASSERT_EQ(0, ovnCManager::DoAction(GUIDANCE_WAYPOINT_ID, &target));
  // The target must be taken before the first fix is published, or that fix could be handled with
  // no line to guide along.
  ASSERT_TRUE(S().WaitFor([] { return !S().calls.empty(); }));
  for (size_t i = 0; i < decoder.fixes.size(); ++i) {
    fixes->Publish(decoder.fixes[i]);
    // Fix i is number i + 1, so the count has to exceed i before the next one goes out.
    ASSERT_TRUE(S().WaitFor([i] { return S().positions > static_cast<int>(i); })) << i;
  }
  // The listener lets go while the component still exists, and the components are deleted only
  // after the table has stopped naming them.
  listener.UnsubscribeFromAll();
  guidance->Terminate();
  g_pComponentTable = nullptr;
  RemoveProbe();

  std::lock_guard<std::mutex> guard(S().m);
  // Seven fixes lie beyond the last point, from 101.4 m to 109.8 m, and must not report the
  // arrival again.
  EXPECT_EQ(1, S().destinations);
  std::set<int32_t> targets;
  int32_t previous = 0;
  bool ordered = true;
  for (const auto& p : S().published) {
    std::vector<uint8_t> form = p.second;
    ovnCSerialStream s(0);
    s.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
    ovnOffRoadTarget_t t;
    if (t.Deserialize(s) == 0) {
      // Repeats are fine, as many fixes share a target: 1, 1, 2 stays ordered, while 1, 2, 1
      // clears the flag for good.
      ordered = ordered && t.m_nTargetIndex >= previous;
      previous = t.m_nTargetIndex;
      targets.insert(t.m_nTargetIndex);
    }
    uint16_t tag = 0;
    // Detached before `form`, whose bytes the stream was reading, goes out of scope.
    s.Detach(tag);
  }
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(targets.count(1) && targets.count(2)) << targets.size();
  delete guidance;
  delete fixes;
}

}  // namespace
