// The stand-in route manager over the engine's active track: a backtrack
// is the track backwards, all points up to 50 and a thinned selection
// past that, and runs once.
#include <gtest/gtest.h>

#include <cmath>

#include "cetest/deviceroot.h"
#include "navinfo/ovnactivetrackref.h"
#include "ovndataids.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "standins/routemanager.h"

namespace {

class TestManager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};

// Hands out the shared active track as the nav-info component does.
class TrackSource : public ovnBCComponent {
 public:
  TrackSource() {
    m_ref->SetTrack(new ovnCActiveTrack(ovnTrackSettings_t{}, 2000, "\\ACTIVTRK.TRK"));
  }
  ~TrackSource() override { m_ref->Release(); }
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == ACTIVE_TRACK_DATA_ID ? m_ref : nullptr;
  }
  ovnCActiveTrack* Track() const { return m_ref->GetTrack(); }

 private:
  ovnCActiveTrackRef* m_ref = new ovnCActiveTrackRef();
};

class Backtrack : public ::testing::Test {
 protected:
  void SetUp() override {
    ovnErrorLogForgetForTests();
    m_source = new TrackSource();
    m_table[0] = {OVN_OWNER_NAVINFO, m_source};
    m_table[1] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
    CRouteManager::Instance()->CancelRoute();
  }
  void TearDown() override {
    CRouteManager::Instance()->CancelRoute();
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
  }
  // n points 10 m apart going north from 47 N, 8 E.
  void Walk(int n) {
    for (int i = 0; i < n; ++i) {
      const ovnTrackPoint_t p{static_cast<float>(47.0 + i * 10.0 / 111195.0), 8.0f, 500.0f,
                              static_cast<uint32_t>(i)};
      m_source->Track()->AddPoint(p, true);
    }
  }
  static int32_t Unit(double degrees) { return static_cast<int32_t>(std::lround(degrees * 1e5)); }

  cetest::TempDeviceRoot m_root{"backtrack"};
  TestManager m_manager;
  ovnComponentEntry_t m_table[2] = {};
  TrackSource* m_source = nullptr;
};

TEST_F(Backtrack, FewerThanTwoPointsStartNothing) {
  CRouteManager& routes = *CRouteManager::Instance();
  EXPECT_EQ(routes.StartBacktrack(), -1);
  Walk(1);
  EXPECT_EQ(routes.StartBacktrack(), -1);
  EXPECT_FALSE(routes.HasActiveRoute());
  EXPECT_FALSE(routes.BacktrackRunning());
}

TEST_F(Backtrack, TheTrackBackwardsAllPointsUpToFifty) {
  CRouteManager& routes = *CRouteManager::Instance();
  Walk(30);
  ASSERT_EQ(routes.StartBacktrack(), 0);
  EXPECT_TRUE(routes.BacktrackRunning());
  const CRoute* r = routes.ActiveRoute();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->points.size(), 30u);
  const ovnTrackPoint_t* last = m_source->Track()->GetPoint(29);
  EXPECT_EQ(r->points.front().latitude, Unit(last->m_fLatitude));
  EXPECT_EQ(r->points.back().latitude, Unit(m_source->Track()->GetPoint(0)->m_fLatitude));
  EXPECT_EQ(r->points.front().kind, kRoutePointPosition);
  // One backtrack at a time; cancelling ends it.
  EXPECT_EQ(routes.StartBacktrack(), -1);
  routes.CancelRoute();
  EXPECT_FALSE(routes.BacktrackRunning());
  EXPECT_EQ(routes.StartBacktrack(), 0);
}

TEST_F(Backtrack, ALongerTrackIsThinnedKeepingItsEnds) {
  Walk(120);
  ASSERT_EQ(CRouteManager::Instance()->StartBacktrack(), 0);
  const CRoute* r = CRouteManager::Instance()->ActiveRoute();
  ASSERT_NE(r, nullptr);
  EXPECT_LT(r->points.size(), 120u);
  EXPECT_GT(r->points.size(), 30u);  // points 15 m apart at least
  EXPECT_EQ(r->points.front().latitude, Unit(m_source->Track()->GetPoint(119)->m_fLatitude));
  EXPECT_EQ(r->points.back().latitude, Unit(m_source->Track()->GetPoint(0)->m_fLatitude));
  // Between the kept inner points at least the gate (the end may come
  // closer to the point before it).
  for (size_t i = 2; i + 1 < r->points.size(); ++i)
    EXPECT_GE(r->points[i - 1].latitude - r->points[i].latitude, 13) << i;  // 1e-5 degree ~ 1.1 m
}

}  // namespace
