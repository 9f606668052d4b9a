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
#include "nmeafixsource.h"
#include "ovncomponenttable.h"

namespace {

using nmeatest::Receiver;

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
  // The subscriptions' first deliveries may build a set from the empty
  // status too: look for the set of this fix.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<std::pair<ovnDataID_t, std::string>> got;
  size_t first = 0;
  bool found = false;
  while (!found && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
      std::lock_guard<std::mutex> guard(g_mutex);
      got = g_sentences;
    }
    for (size_t i = 0; i + 3 < got.size() && !found; ++i) {
      if (got[i + 1].second.rfind("$GPGGA,081500", 0) == 0) {
        first = i;
        found = true;
      }
    }
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(got[first].first, NMEA_GLL_DATA_ID);
  EXPECT_EQ(got[first + 1].first, NMEA_GGA_DATA_ID);
  EXPECT_EQ(got[first + 2].first, NMEA_GSA_DATA_ID);
  EXPECT_EQ(got[first + 3].first, NMEA_GSV_DATA_ID);
  EXPECT_EQ(got[first + 1].second.substr(0, 54),
            "$GPGGA,081500.00,3330.0000,S,15115.0000,E,1,04,1.0,000");
  EXPECT_EQ(got[first + 2].second.substr(0, 29), "$GPGSA,A,2,07,08,09,10,,,,,,,");
  EXPECT_NE(got[first + 3].second.find("$GPGSV,3,1,04,07,"), std::string::npos);

  writer.UnsubscribeFromAll();
  ldp.Terminate();
  g_pComponentTable = nullptr;
}

}  // namespace
