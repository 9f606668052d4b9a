// Receiver cycles as receivers of several makes and years write them,
// decoded sentence by sentence: one fix for each complete cycle, with the
// cycle's position, its GGA's altitude and its RMC's date as sent.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ldpcom/ovnldpcom.h"
#include "nmea_sentence.h"

namespace {

// The provider without a port: each line goes through the sentence
// collector and the pump; each fix the base counts is kept as published.
class CycleLdp : public ovnCLdpCom {
 public:
  CycleLdp() : ovnCLdpCom(nullptr, 2) {}
  struct Fix {
    ovnPositionData_t position;
    ovnPVTData_t pvt;
    ovnGPSTime_t time;
  };
  std::vector<Fix> fixes;
  int epochs = 0;
  void Feed(const std::string& line) {
    for (char c : line + "\r\n") CollectByte(static_cast<uint8_t>(c));
    PumpNmeaLines();
  }

 protected:
  void OnEpochComplete() override {
    ++epochs;
    Fix f{m_Position, m_PVT, {}};
    m_GpsTimeData.Load(f.time);
    if (FixComplete() != 0) fixes.push_back(f);
  }
};

// One second of a receiver at 12:mm:ss, position moving north with s.
struct Receiver {
  const char* legend;
  std::string talker;  // of the position sentences
  std::vector<std::string> order;
  std::string date;  // ddmmyy as the receiver sends it
  uint16_t year;
  uint8_t month, day;
  int gsvEvery = 1;  // GSV sets in every n-th cycle only
};

std::string Time(int s, bool fraction) {
  char t[32];
  std::snprintf(t, sizeof t, fraction ? "12%02d%02d.000" : "12%02d%02d", s / 60, s % 60);
  return t;
}

double Latitude(int s) { return 48.0 + (7.038 + 0.01 * s) / 60.0; }

std::string LatitudeField(int s) {
  char t[32];
  std::snprintf(t, sizeof t, "4807.%03d", 38 + 10 * s);
  return t;
}

double Altitude(int s) { return 500.5 + s; }

std::vector<std::string> Cycle(const Receiver& r, int s) {
  std::vector<std::string> out;
  const std::string t = Time(s, r.talker != "GN");
  const std::string lat = LatitudeField(s);
  char alt[16];
  std::snprintf(alt, sizeof alt, "%.1f", Altitude(s));
  for (const std::string& kind : r.order) {
    if (kind == "GGA")
      out.push_back(NmeaSentence(r.talker + "GGA," + t + "," + lat + ",N,01131.000,E,1,08,0.9," +
                                 alt + ",M,46.9,M,,"));
    else if (kind == "RMC")
      out.push_back(NmeaSentence(r.talker + "RMC," + t + ",A," + lat +
                                 ",N,01131.000,E,022.4,084.4," + r.date + ",,,A"));
    else if (kind == "GSA")
      out.push_back(NmeaSentence(r.talker + "GSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1"));
    else if (kind == "VTG")
      out.push_back(NmeaSentence(r.talker + "VTG,084.4,T,,M,022.4,N,041.4848,K,A"));
    else if (kind == "GLL")
      out.push_back(NmeaSentence(r.talker + "GLL," + lat + ",N,01131.000,E," + t + ",A,A"));
    else if (kind == "GSV" && s % r.gsvEvery == 0) {
      out.push_back(
          NmeaSentence("GPGSV,3,1,09,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45"));
      out.push_back(
          NmeaSentence("GPGSV,3,2,09,14,10,100,30,16,20,200,31,21,30,300,32,25,40,040,33"));
      out.push_back(NmeaSentence("GPGSV,3,3,09,29,10,100,30"));
    }
  }
  return out;
}

TEST(ReceiverCycles, OneFixForEachCompleteCycleWithItsAltitudeAndDate) {
  const Receiver receivers[] = {
      {"SiRF of 2010: GGA GSA GSV RMC", "GP", {"GGA", "GSA", "GSV", "RMC"}, "210710", 2010, 7, 21},
      {"SiRF of 2010, GSV every fifth second",
       "GP",
       {"GGA", "GSA", "GSV", "RMC"},
       "210710",
       2010,
       7,
       21,
       5},
      {"2011: RMC first", "GP", {"RMC", "GGA", "GSA", "GSV"}, "140311", 2011, 3, 14},
      {"2011: RMC first, GSV every fifth",
       "GP",
       {"RMC", "GGA", "GSA", "GSV"},
       "140311",
       2011,
       3,
       14,
       5},
      {"2019: GN talker, RMC VTG GGA GSA GSV GLL",
       "GN",
       {"RMC", "VTG", "GGA", "GSA", "GSV", "GLL"},
       "050219",
       2019,
       2,
       5},
      {"2019: no GGA", "GP", {"RMC", "GSA", "GSV"}, "060419", 2019, 4, 6},
      {"2019: no GGA, RMC last", "GP", {"GSA", "GSV", "RMC"}, "060419", 2019, 4, 6},
  };
  constexpr int kCycles = 12;
  for (const Receiver& r : receivers) {
    SCOPED_TRACE(r.legend);
    ovnBCLdp::SetDateReference(0);
    CycleLdp ldp;
    bool gga = false;
    for (const std::string& k : r.order) gga = gga || k == "GGA";
    for (int s = 0; s < kCycles; ++s)
      for (const std::string& line : Cycle(r, s)) ldp.Feed(line);
    // The next second ends the last cycle where nothing marked its end.
    for (const std::string& line : Cycle(r, kCycles)) ldp.Feed(line);
    ASSERT_GE(ldp.fixes.size(), static_cast<size_t>(kCycles));
    EXPECT_LE(ldp.fixes.size(), static_cast<size_t>(kCycles + 1)) << "the closing second's";
    for (int s = 0; s < kCycles; ++s) {
      SCOPED_TRACE(s);
      const CycleLdp::Fix& f = ldp.fixes[s];
      EXPECT_EQ(f.position.m_nFixState, OVN_FIX_STATE_VALID);
      EXPECT_NEAR(f.position.m_dLatitude, Latitude(s), 1e-9);
      EXPECT_NEAR(f.position.m_dLongitude, 11.0 + 31.0 / 60.0, 1e-9);
      EXPECT_NEAR(f.position.m_dAltitude, gga ? Altitude(s) : 0.0, 1e-9);
      EXPECT_NEAR(f.pvt.m_fSpeed, 22.4 * 1852.0 / 3600.0, 1e-4);  // float of m/s
      EXPECT_EQ(f.time.m_nYear, r.year);
      EXPECT_EQ(f.time.m_nMonth, r.month);
      EXPECT_EQ(f.time.m_nDay, r.day);
      EXPECT_EQ(f.time.m_nSecond, s % 60);
    }
  }
  ovnBCLdp::SetDateReference(0);
}

}  // namespace

// A receiver at a cold start: no time, no position, quality 0 and status
// V in every sentence; each cycle is still one fix, without a position.
TEST(ReceiverCycles, CyclesWithoutTimeOrFixAreOneFixEach) {
  for (bool rmcFirst : {false, true}) {
    SCOPED_TRACE(rmcFirst ? "RMC first" : "GGA first");
    CycleLdp ldp;
    const std::string gga = NmeaSentence("GPGGA,,,,,,0,00,,,M,,M,,");
    const std::string gsa = NmeaSentence("GPGSA,A,1,,,,,,,,,,,,,,,");
    const std::string rmc = NmeaSentence("GPRMC,,V,,,,,,,,,,N");
    for (int s = 0; s < 6; ++s)
      for (const std::string& l : rmcFirst ? std::vector<std::string>{rmc, gga, gsa}
                                           : std::vector<std::string>{gga, gsa, rmc})
        ldp.Feed(l);
    EXPECT_GE(ldp.fixes.size(), 5u);
    EXPECT_LE(ldp.fixes.size(), 6u);
    for (const CycleLdp::Fix& f : ldp.fixes) EXPECT_NE(f.position.m_nFixState, OVN_FIX_STATE_VALID);
  }
}

// The receivers of the public captures: one fix for each second of the
// capture, and the GGA's altitude in every fix whose GGA had a fix.
TEST(ReceiverCycles, PublicCapturesGiveOneFixASecond) {
  const std::string data = TREK_NMEA_CAPTURES;
  if (data.empty() || !std::ifstream(data + "/tn200.log"))
    GTEST_SKIP() << "the receiver captures are not at '" << data << "' (TREK_NMEA_CAPTURES)";
  for (const char* name : {"tn200", "haicom-305N", "bu353s4"}) {
    SCOPED_TRACE(name);
    ovnBCLdp::SetDateReference(0);
    CycleLdp ldp;
    std::ifstream in(data + "/" + name + ".log");
    std::set<long long> seconds;
    std::map<long long, double> altitudes;  // of the GGAs with a fix
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      if (l.size() < 8 || l[0] != '$') continue;
      const bool gga = l.compare(3, 3, "GGA") == 0;
      if (gga || l.compare(3, 3, "RMC") == 0) {
        const long long ms = std::llround(std::atof(l.c_str() + 7) * 1000);
        seconds.insert(ms);
        std::vector<std::string> f;
        size_t p = 0;
        for (size_t q; (q = l.find_first_of(",*", p)) != std::string::npos; p = q + 1)
          f.push_back(l.substr(p, q - p));
        if (gga && f.size() > 9 && std::atoi(f[6].c_str()) > 0)
          altitudes[ms] = std::atof(f[9].c_str());
      }
      ldp.Feed(l);
    }
    ldp.Feed(NmeaSentence("GPGGA,235959.000,,,,,0,00,,,M,,M,,"));
    EXPECT_EQ(ldp.fixes.size(), seconds.size());
    // A fix's time (hhmmss.sss x 1000) is its RMC's; truncated milliseconds
    // may fall one short.
    size_t withAltitude = 0;
    for (const CycleLdp::Fix& f : ldp.fixes) {
      const long long at = f.time.m_nHour * 10000000LL + f.time.m_nMinute * 100000LL +
                           f.time.m_nSecond * 1000LL + f.time.m_nMilliseconds;
      auto it = altitudes.lower_bound(at - 2);
      if (it == altitudes.end() || it->first > at + 2) continue;
      EXPECT_NEAR(f.position.m_dAltitude, it->second, 1e-6) << at;
      ++withAltitude;
    }
    EXPECT_EQ(withAltitude, altitudes.size());
  }
}
