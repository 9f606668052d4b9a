// The trip's figures where a fault hides: moves east (where latitude and
// longitude cannot stand in for each other), the standing-still step limit
// and the quality limit tried on both sides.
#include <gtest/gtest.h>

#include <cmath>

#include "navinfo/ovncurrenttrip.h"

namespace {

// 111,120 m a degree of latitude (1 nautical mile a minute); east metres
// shrink with cos(latitude).
constexpr double kLat0 = 40.0, kLon0 = -3.0;
constexpr double kMetreLat = 1.0 / 111120.0;

ovnDetailedPVTData_t At(uint32_t seconds, double east, double north, float speed,
                        uint8_t quality = 90) {
  ovnDetailedPVTData_t d;
  d.m_PVT.m_Position.m_dLatitude = kLat0 + north * kMetreLat;
  d.m_PVT.m_Position.m_dLongitude =
      kLon0 + east * kMetreLat / std::cos(kLat0 * 3.14159265358979323846 / 180.0);
  d.m_PVT.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
  d.m_PVT.m_fSpeed = speed;
  d.m_PVT.m_Time.m_nGPSSeconds = seconds;
  d.m_nQuality = quality;
  return d;
}

TEST(CurrentTripBounds, EastMovesStepLimitAndQualityLimit) {
  ovnCCurrentTrip trip;
  ASSERT_EQ(trip.Init(""), 0);
  const struct {
    const char* legend;
    ovnDetailedPVTData_t pvt;
    double distance;  // metres so far, by hand
  } steps[] = {
      {"start", At(1000, 0, 0, 0.0f), 0},
      {"100 m east", At(1001, 100, 0, 5.0f), 100},
      {"standing, 1.6 m: above the 1.5 m limit", At(1002, 100, 1.6, 0.0f), 101.6},
      {"standing, 1.4 m on: below it", At(1003, 100, 3.0, 0.0f), 101.6},
      {"quality 50: time only", At(1004, 200, 1.6, 7.0f, 50), 101.6},
      {"quality 51: 10 m east of the last counted place", At(1005, 110, 1.6, 6.0f, 51), 111.6},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.legend);
    ASSERT_EQ(trip.Update(&s.pvt), 0);
    ovnTripData_t t;
    trip.CopyOut(&t);
    EXPECT_NEAR(t.GetDistance(), s.distance, 0.02);
  }
  ovnTripData_t t;
  trip.CopyOut(&t);
  EXPECT_EQ(t.GetElapsedTime(), 5u);
  EXPECT_NEAR(t.GetAverageSpeed(), 111.6 / 5, 0.01);
  EXPECT_FLOAT_EQ(t.GetMaxSpeed(), 6.0f) << "the quality-50 fix's 7 m/s is not counted";
}

}  // namespace
