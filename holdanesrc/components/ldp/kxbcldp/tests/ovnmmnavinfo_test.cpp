// The provider with its matching engine on feeds nav info: each matched fix
// reaches nav info, and vehicle locate over the same map publishes the
// vehicle location.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ce/clock.h"
#include "ce/files.h"
#include "ldp/ovnbcldp.h"
#include "navinfo/ovnnavinfocomponent.h"
#include "ovncomponenttable.h"
#include "ovnerrorlog.h"
#include "ovntest/fakemapdb.h"

namespace fs = std::filesystem;

namespace {

// Drives ten made-up fixes along a single straight road and checks what comes out at the consumer
// end. Receiver stands in for a real receiver by filling the provider base's fields itself and
// calling FixComplete. Listener hands Collect to both subscriptions, and Collect tallies results
// in globals that the test reads under the same mutex. Vehicle locate runs by a direct call once
// the fixes are in, so its result can be checked straight afterwards.
class Receiver : public ovnBCLdp {
 public:
  void Fix(double latitude, double longitude, uint32_t second) {
    m_Position.m_dLatitude = latitude;
    m_Position.m_dLongitude = longitude;
    m_Position.m_dAltitude = 100.0;
    m_Position.m_nFixState = OVN_FIX_STATE_VALID;
    m_PVT.m_nFixMode = OVN_FIX_MODE_GPS;
    m_PVT.m_fSpeed = 10.0f;
    m_PVT.m_fCourse = 90.0f;
    m_DetailedPVT.m_nSatsUsed = 7;
    m_DetailedPVT.m_nFixQuality = OVN_FIX_MODE_GPS;
    m_DetailedPVT.m_fDop[OVN_DOP_HDOP] = 1.0f;
    m_bGgaSeen = 1;
    ovnGPSTime_t t;
    t.m_nGPSWeek = 1523;
    t.m_nGPSSeconds = second;
    m_GpsTimeData.Store(t);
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
int g_matched = 0;
int g_located = 0;
std::string g_street;

// The data ID alone decides which record type the cast assumes, so each branch must name the type
// published under that ID. Matches with any status other than on-road are not counted.
void Collect(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (id == LDP_MAPMATCHING_DATA_ID) {
    ovnMMResult_t r;
    static_cast<ovnCData<ovnMMResult_t>*>(data)->GetRecord(r);
    if (r.m_nStatus == OVN_MM_STATUS_ON_ROAD) ++g_matched;
  } else if (id == VEHICLE_LOCATION_DATA_ID) {
    ovnVehicleLocationData_t v;
    static_cast<ovnCData<ovnVehicleLocationData_t>*>(data)->GetRecord(v);
    ++g_located;
    g_street = v.m_Location.Text(ovnVehicleLocation_t::kStreet);
  }
}

class Listener : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Collect; }
};

TEST(EngineToNavInfo, MatchedFixesReachNavInfoAndVehicleLocationIsPublished) {
  const std::string saved = ce::device_root();
  // The process ID keeps parallel runs out of each other's directory; anything left under the same
  // name is removed first.
  const fs::path root = fs::temp_directory_path() / ("mmnavinfo_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "LOG");
  ce::set_device_root(root.string());
  ovnErrorLogForgetForTests();
  ovnErrorLogInit("\\LOG\\", 1000);

  ovntest::FakeMapDb db;
  ovntest::SegmentDesc main;
  main.names = {"Main St"};
  db.AddSegment({{1000000, 100000}, {1020000, 100000}}, main);

  Receiver ldp;
  auto* nav = new ovnCNavInfoComponent(5, nullptr);
  ovnComponentEntry_t table[3] = {{OVN_OWNER_LDP, &ldp}, {OVN_OWNER_NAVINFO, nav}, {0, nullptr}};
  g_pComponentTable = table;

  // Vehicle locate over the map.
  ovnVLSettings_t settings;
  auto driver = std::make_unique<ovnCVehLocateThread>(nav, settings);
  driver->SetDBHandle(db.Handle());

  ASSERT_EQ(ldp.Init(), 0);
  ASSERT_EQ(nav->Init(), 0);
  ldp.EnableEngineForTests(db.Handle());
  Listener listener;
  ASSERT_EQ(listener.SubscribeTo(nav, VEHICLE_LOCATION_DATA_ID, 251), 0);
  ASSERT_EQ(listener.SubscribeTo(&ldp, LDP_MAPMATCHING_DATA_ID, 251), 0);
  EXPECT_NE(ldp.GetConsumerMarks() & LDP_MARK_MAPMATCHING, 0u);

  // Fix takes latitude first, while map points are longitude first in 1/100000 degree. For i = 9
  // the longitude is 1001810 / 100000 = 10.0181, still on the road from 10.0 to 10.2.
  for (uint32_t i = 0; i < 10; ++i) ldp.Fix(1.0, (1000000 + 1000 + 90 * i) / 100000.0, 5000 + i);
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Up to two of the ten fixes may go without an on-road match.
    EXPECT_GE(g_matched, 8);
  }
  EXPECT_EQ(driver->ExecuteVehicleLocate(), 0);
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_GE(g_located, 1);
    EXPECT_EQ(g_street, "Main St");
  }

  // Subscriptions end while both publishers still exist, and the driver goes before nav, whose
  // pointer it was given.
  listener.UnsubscribeFromAll();
  driver.reset();
  delete nav;
  ldp.Terminate();
  // The table is a local array, so the global pointer must not outlast this function.
  g_pComponentTable = nullptr;
  ce::set_device_root(saved);
  fs::remove_all(root);
}

}  // namespace
