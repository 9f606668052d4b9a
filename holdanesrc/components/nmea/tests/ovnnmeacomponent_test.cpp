// A fix completed by the location data provider reaches a listener of the
// NMEA output component as GLL, GGA, GSA and GSV sentences.
#include "nmea/ovnnmeacomponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ldp/ovnbcldp.h"
#include "ovncomponenttable.h"

namespace {

class Receiver : public ovnBCLdp {
 public:
  void Fix() {
    m_Position.m_dLatitude = -33.5;
    m_Position.m_dLongitude = 151.25;
    m_Position.m_dAltitude = 0.0;  // with 4 satellites and no GSA: a 2D fix
    m_Position.m_nFixState = OVN_FIX_STATE_VALID;
    m_DetailedPVT.m_nSatsUsed = 4;
    m_DetailedPVT.m_fDop[OVN_DOP_HDOP] = 1.0f;
    ovnSatelliteList_t list;
    list.m_nInView = 4;
    for (uint8_t i = 0; i < 4; ++i) list.m_Sats[i].m_nPRN = static_cast<uint8_t>(i + 7);
    m_SatelliteData.Store(list);
    m_bGsvDone = 1;
    m_bGgaSeen = 1;
    SetGPSTime(81500.0, 170309);
    m_bRmcSeen = 1;
    FixComplete();
  }
  int32_t ProcessReceiverData() override { return 0; }
  int32_t SetInitialPosition(double, double, uint16_t, uint32_t) override { return 0; }
  int32_t SetGPSMode(int32_t) override { return 0; }
  int32_t SetEphemerisMode(int32_t) override { return 0; }
  int32_t ResetGPS(uint8_t) override { return 0; }
};

std::mutex g_mutex;
std::vector<std::pair<ovnDataID_t, std::string>> g_sentences;

void Collect(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  ovnNMEASentence_t s;
  static_cast<ovnCData<ovnNMEASentence_t>*>(data)->GetRecord(s);
  std::lock_guard<std::mutex> guard(g_mutex);
  if (s.m_nLength > 0) g_sentences.emplace_back(id, std::string(s.m_szText, s.m_nLength));
}

class Writer : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Collect; }
};

TEST(NmeaComponent, EachSatelliteStatusBecomesFourSentenceIds) {
  Receiver ldp;
  ovnCNMEAComponent nmea;
  Writer writer;
  ovnComponentEntry_t table[] = {{OVN_OWNER_LDP, &ldp}, {OVN_OWNER_NMEA, &nmea}, {0, nullptr}};
  g_pComponentTable = table;
  ASSERT_EQ(ldp.Init(), 0);
  ASSERT_EQ(nmea.Init(), 0);
  for (ovnDataID_t id : {NMEA_GLL_DATA_ID, NMEA_GGA_DATA_ID, NMEA_GSA_DATA_ID, NMEA_GSV_DATA_ID})
    ASSERT_EQ(writer.SubscribeTo(&nmea, id, 251), 0);
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_sentences.clear();
  }
  EXPECT_EQ(nmea.GetDataPtr(0x14000003u), nullptr);

  ldp.Fix();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  size_t count = 0;
  while (count < 4 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> guard(g_mutex);
    count = g_sentences.size();
  }
  std::vector<std::pair<ovnDataID_t, std::string>> got;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    got = g_sentences;
  }
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].first, NMEA_GLL_DATA_ID);
  EXPECT_EQ(got[1].first, NMEA_GGA_DATA_ID);
  EXPECT_EQ(got[2].first, NMEA_GSA_DATA_ID);
  EXPECT_EQ(got[3].first, NMEA_GSV_DATA_ID);
  EXPECT_EQ(got[1].second.substr(0, 54), "$GPGGA,081500.00,3330.0000,S,15115.0000,E,1,04,1.0,000");
  EXPECT_EQ(got[2].second.substr(0, 29), "$GPGSA,A,2,07,08,09,10,,,,,,,");
  EXPECT_NE(got[3].second.find("$GPGSV,3,1,04,07,"), std::string::npos);

  writer.UnsubscribeFromAll();
  ldp.Terminate();
  g_pComponentTable = nullptr;
}

}  // namespace
