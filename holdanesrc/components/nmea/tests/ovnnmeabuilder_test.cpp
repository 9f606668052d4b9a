#include "nmea/ovnnmeabuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

ovnSatelliteStatusData_t Status(bool valid = true) {
  ovnSatelliteStatusData_t s;
  ovnDetailedPVTData_t& d = s.m_PVT;
  std::memcpy(d.m_szStatus, "3D", 3);
  d.m_PVT.m_Position.m_dLatitude = 48.1173;
  d.m_PVT.m_Position.m_dLongitude = 11.0 + 31.0 / 60.0;
  d.m_PVT.m_Position.m_dAltitude = 545.4;
  d.m_PVT.m_Position.m_nFixState = valid ? OVN_FIX_STATE_VALID : OVN_FIX_STATE_LOST;
  d.m_PVT.m_Time.m_nGPSWeek = 1523;
  d.m_PVT.m_Time.m_nGPSSeconds = 86400 + 12 * 3600 + 35 * 60 + 19;
  d.m_fDop[OVN_DOP_PDOP] = 2.5f;
  d.m_fDop[OVN_DOP_HDOP] = 1.3f;
  d.m_fDop[OVN_DOP_VDOP] = 2.1f;
  d.m_nSatsUsed = 5;
  const uint8_t prns[] = {4, 5, 9, 12, 24};
  s.m_Sats.m_nInView = 5;
  for (int i = 0; i < 5; ++i) {
    s.m_Sats.m_Sats[i].m_nPRN = prns[i];
    s.m_Sats.m_Sats[i].m_nElevation = static_cast<int8_t>(10 * i + 5);
    s.m_Sats.m_Sats[i].m_nAzimuth = static_cast<int16_t>(70 * i + 3);
    s.m_Sats.m_Sats[i].m_nSignal = 30 << 6;
  }
  return s;
}

std::string Text(const ovnNMEASentence_t& s) { return std::string(s.m_szText, s.m_nLength); }

// Splits "$...*hh\r\n" sentences, checking each frame and checksum.
std::vector<std::string> Bodies(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t star = text.find('*', pos);
    EXPECT_NE(star, std::string::npos);
    if (star == std::string::npos) break;
    EXPECT_EQ(text[pos], '$');
    uint8_t sum = 0;
    for (size_t i = pos + 1; i < star; ++i) sum ^= static_cast<uint8_t>(text[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    EXPECT_EQ(text.substr(star + 1, 2), hex);
    EXPECT_EQ(text.substr(star + 3, 2), "\r\n");
    out.push_back(text.substr(pos + 1, star - pos - 1));
    pos = star + 5;
  }
  return out;
}

std::vector<std::string> Fields(const std::string& body) {
  std::vector<std::string> out;
  std::stringstream ss(body);
  std::string f;
  while (std::getline(ss, f, ',')) out.push_back(f);
  if (!body.empty() && body.back() == ',') out.push_back("");
  return out;
}

double Coordinate(const std::string& field, const std::string& hemisphere, int degreeDigits) {
  const double v = std::atof(field.substr(0, degreeDigits).c_str()) +
                   std::atof(field.substr(degreeDigits).c_str()) / 60.0;
  return hemisphere == "S" || hemisphere == "W" ? -v : v;
}

TEST(NmeaBuilder, AValidFixGivesTheFourSentencesThatReadBack) {
  ovnCNMEABuilder b;
  const ovnSatelliteStatusData_t s = Status();
  ovnNMEASentence_t out;

  b.BuildGGA(s, out);
  auto gga = Bodies(Text(out));
  ASSERT_EQ(gga.size(), 1u);
  // The altitude is already above mean sea level and stays as it is.
  EXPECT_EQ(gga[0], "GPGGA,123519.00,4807.0380,N,01131.0000,E,1,05,1.3,00545,M,,,,");
  auto f = Fields(gga[0]);
  EXPECT_NEAR(Coordinate(f[2], f[3], 2), 48.1173, 1e-6);
  EXPECT_NEAR(Coordinate(f[4], f[5], 3), 11.0 + 31.0 / 60.0, 1e-6);

  b.BuildGLL(s, out);
  auto gll = Bodies(Text(out));
  ASSERT_EQ(gll.size(), 1u);
  EXPECT_EQ(gll[0], "GPGLL,4807.0380,N,01131.0000,E,123519.000,A,A");

  b.BuildGSA(s, out);
  auto gsa = Bodies(Text(out));
  ASSERT_EQ(gsa.size(), 1u);
  EXPECT_EQ(gsa[0], "GPGSA,A,3,04,05,09,12,24,,,,,,,,02.5,01.3,02.1");

  b.BuildGSV(s, out);
  auto gsv = Bodies(Text(out));
  ASSERT_EQ(gsv.size(), 3u);
  EXPECT_EQ(gsv[0], "GPGSV,3,1,05,04,05,003,47,05,15,073,47,09,25,143,47,12,35,213,47");
  EXPECT_EQ(gsv[1], "GPGSV,3,2,05,24,45,283,47,,,,,,,,,,,,");
  EXPECT_EQ(gsv[2], "GPGSV,3,3,05,,,,,,,,,,,,,,,,");
  EXPECT_LE(out.m_nLength, 210);
  EXPECT_EQ(out.m_szText[out.m_nLength], 0);
}

TEST(NmeaBuilder, LostFixesStillGiveEverySentence) {
  ovnCNMEABuilder b;
  ovnSatelliteStatusData_t s = Status(false);
  s.m_Sats.m_nInView = 0;
  ovnNMEASentence_t out;
  b.BuildGGA(s, out);
  EXPECT_EQ(Fields(Bodies(Text(out))[0])[6], "0");
  b.BuildGLL(s, out);
  EXPECT_EQ(Bodies(Text(out))[0], "GPGLL,4807.0380,N,01131.0000,E,123519.000,V,N");
  b.BuildGSA(s, out);
  EXPECT_EQ(Bodies(Text(out))[0], "GPGSA,A,1,,,,,,,,,,,,,,,");
  b.BuildGSV(s, out);
  for (const auto& body : Bodies(Text(out))) EXPECT_EQ(body.substr(12), ",,,,,,,,,,,,,,,,");
}

TEST(NmeaBuilder, EdgesOfTheFields) {
  ovnCNMEABuilder b;
  ovnNMEASentence_t out;
  struct Case {
    const char* legend;
    double latitude, longitude, altitude;
    float hdop;
    uint32_t seconds;
    const char* gga;
  } cases[] = {
      {"minutes carry into degrees", 10.9999999999, -0.5, 12.0, 0.9f, 0,
       "GPGGA,000000.00,1100.0000,N,00030.0000,W,1,05,0.9,00012,M,,,,"},
      {"negative altitude", -33.5, 151.25, -12.2, 0.9f, 86399,
       "GPGGA,235959.00,3330.0000,S,15115.0000,E,1,05,0.9,-0012,M,,,,"},
      {"HDOP just under 9.95", 1.0, 1.0, 0.0, 9.92f, 3600,
       "GPGGA,010000.00,0100.0000,N,00100.0000,E,1,05, 9.9,00000,M,,,,"},
      {"HDOP above 99.9", 1.0, 1.0, 0.0, 150.0f, 3600,
       "GPGGA,010000.00,0100.0000,N,00100.0000,E,1,05,99.9,00000,M,,,,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnSatelliteStatusData_t s = Status();
    s.m_PVT.m_PVT.m_Position.m_dLatitude = c.latitude;
    s.m_PVT.m_PVT.m_Position.m_dLongitude = c.longitude;
    s.m_PVT.m_PVT.m_Position.m_dAltitude = c.altitude;
    s.m_PVT.m_fDop[OVN_DOP_HDOP] = c.hdop;
    s.m_PVT.m_PVT.m_Time.m_nGPSSeconds = c.seconds;
    b.BuildGGA(s, out);
    EXPECT_EQ(Bodies(Text(out))[0], c.gga);
  }

  // More than 12 satellites in view: the count says so, 12 are sent.
  ovnSatelliteStatusData_t many = Status();
  many.m_Sats.m_nInView = 14;
  for (int i = 0; i < 14; ++i) many.m_Sats.m_Sats[i].m_nPRN = static_cast<uint8_t>(i + 1);
  b.BuildGSV(many, out);
  auto gsv = Bodies(Text(out));
  ASSERT_EQ(gsv.size(), 3u);
  EXPECT_EQ(Fields(gsv[2])[3], "14");
  EXPECT_EQ(Fields(gsv[2])[16], "12");
  EXPECT_EQ(Text(out).find(",13,"), std::string::npos);
}

TEST(NmeaBuilder, NumberFormats) {
  struct Case {
    double v;
    int32_t width, precision;
    bool zero;
    const char* text;
  } cases[] = {
      {7.0, 2, 0, true, "07"},           {-12.0, 5, 0, true, "-0012"}, {1.3, 3, 1, false, "1.3"},
      {9.92, 4, 1, false, " 9.9"},       {9.96, 4, 1, false, "10.0"},  {-2.5, 4, 1, false, "-2.5"},
      {-2.5, 5, 1, false, " -2.5"},      {2.5, 4, 1, true, "02.5"},    {123.0, 2, 0, true, "*3"},
      {59.99996, 7, 4, true, "60.0000"}, {0.0, 3, 0, false, "  0"},
  };
  for (const auto& c : cases) {
    char buf[32] = {};
    const int32_t n = ovnCNMEABuilder::FormatNumber(buf, c.v, c.width, c.precision, c.zero);
    EXPECT_EQ(std::string(buf, n), c.text) << c.v << " " << c.width << "." << c.precision;
  }
}

TEST(NmeaBuilder, SignalFieldsAndTheGeoidCache) {
  struct Case {
    uint16_t raw;
    int32_t field;
  } cases[] = {{0, 36},        {3 << 6, 36},   {4 << 6, 38},   {30 << 6, 47},
               {161 << 6, 55}, {201 << 6, 55}, {202 << 6, 56}, {0xFFFF, 56}};
  for (const auto& c : cases) EXPECT_EQ(ovnCNMEABuilder::SignalField(c.raw), c.field) << c.raw;

  ovnCNMEABuilder b;
  EXPECT_FLOAT_EQ(b.GeoidSeparation(0.0, 0.0), 18.0f);
  EXPECT_FLOAT_EQ(b.GeoidSeparation(-90.0, 5.0), -30.0f);
  // Halfway between 40 N / 50 N and 0 E / 10 E.
  EXPECT_FLOAT_EQ(b.GeoidSeparation(45.0, 5.0), (52 + 48 + 47 + 48) / 4.0f);
  EXPECT_FLOAT_EQ(b.GeoidSeparation(45.01, 5.01), (52 + 48 + 47 + 48) / 4.0f);  // cached
  EXPECT_FLOAT_EQ(b.GeoidSeparation(0.0, -10.0), 20.0f);                        // 350 E
}

}  // namespace
