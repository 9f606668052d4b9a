/*
 * Feeds hand-made fixes one second or more apart into a trip computer and compares the figures it
 * copies out with sums done by hand. Pvt builds a fix, Feed passes it to the trip and Out takes a
 * snapshot; each test keeps its own trip, so the order of its fixes is what gives the figures.
 * Pauses, resets by mask, the turn of the GPS week and a reload from the trip file are covered
 * too.
 */
#include "navinfo/ovncurrenttrip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ce/files.h"
#include "cetest/deviceroot.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMetreLat = 1.0 / 111120.0;

// Moves run along one meridian, so metres turn into latitude alone and no cosine is needed.
ovnDetailedPVTData_t Pvt(uint32_t seconds, double metresNorth, float speed = 2.0f,
                         uint8_t quality = 90, int32_t state = OVN_FIX_STATE_VALID) {
  ovnDetailedPVTData_t d;
  d.m_PVT.m_Position.m_dLatitude = 40.0 + metresNorth * kMetreLat;
  d.m_PVT.m_Position.m_dLongitude = -3.0;
  d.m_PVT.m_Position.m_nFixState = state;
  d.m_PVT.m_fSpeed = speed;
  d.m_PVT.m_Time.m_nGPSSeconds = seconds;
  d.m_nQuality = quality;
  return d;
}

// A failed ASSERT in here leaves only this helper; the calling test runs on.
void Feed(ovnCCurrentTrip& trip, const ovnDetailedPVTData_t& pvt) {
  ASSERT_EQ(trip.Update(&pvt), 0);
}

ovnTripData_t Out(const ovnCCurrentTrip& trip) {
  ovnTripData_t t;
  trip.CopyOut(&t);
  return t;
}

class CurrentTrip : public ::testing::Test {
 protected:
  // Must stay declared before m_root, which is a reference into it.
  cetest::TempDeviceRoot m_dir{"trip"};
  const fs::path& m_root = m_dir.path();
};

TEST_F(CurrentTrip, CountsTimeDistanceAndSpeedsFromGoodFixes) {
  ovnCCurrentTrip trip;
  ASSERT_EQ(trip.Init(""), 0);
  struct Step {
    const char* legend;
    ovnDetailedPVTData_t pvt;
    uint32_t elapsed;
    double distance;
    float maxSpeed;
  } steps[] = {
      {"first fix starts the trip", Pvt(1000, 0), 0, 0, 0},
      {"second adds time and distance", Pvt(1001, 10, 3.0f), 1, 10, 3.0f},
      {"lost fix: nothing", Pvt(1002, 50, 9.0f, 90, OVN_FIX_STATE_LOST), 1, 10, 3.0f},
      {"poor quality: time only", Pvt(1003, 30, 9.0f, 50), 3, 10, 3.0f},
      {"unknown quality: time only", Pvt(1004, 40, 9.0f, 255), 4, 10, 3.0f},
      {"good again: from the last counted place", Pvt(1005, 20, 2.0f), 5, 20, 3.0f},
      {"standing still with jitter", Pvt(1006, 21, 0.0f), 6, 20, 3.0f},
      {"the same jitter while moving counts", Pvt(1007, 21, 0.2f), 7, 21, 3.0f},
  };
  // The steps build on each other. The lost fix at 1002 leaves the clock at 1001, so the poor one
  // at 1003 adds 2 s. Neither moves the counted place from 10 m, so the good fix at 20 m adds 10
  // m.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.legend);
    ASSERT_EQ(trip.Update(&s.pvt), 0);
    const ovnTripData_t t = Out(trip);
    EXPECT_EQ(t.GetStartTime(), 1000u);
    EXPECT_EQ(t.GetElapsedTime(), s.elapsed);
    EXPECT_NEAR(t.GetDistance(), s.distance, 0.05);
    EXPECT_FLOAT_EQ(t.GetMaxSpeed(), s.maxSpeed);
    // The first fix has no elapsed time to divide by.
    if (s.elapsed > 0) {
      EXPECT_NEAR(t.GetAverageSpeed(), s.distance / s.elapsed, 0.01);
    }
  }
}

TEST_F(CurrentTrip, PauseHoldsTheFiguresAndResetClearsByMask) {
  ovnCCurrentTrip trip;
  trip.Init("");
  Feed(trip, Pvt(100, 0));
  Feed(trip, Pvt(101, 10));
  trip.Pause(1);
  // While paused the start time moves with the clock: 101 to 160 is 59 s, so the elapsed time
  // stays at 1 s.
  Feed(trip, Pvt(150, 200));
  Feed(trip, Pvt(160, 300));
  ovnTripData_t t = Out(trip);
  EXPECT_EQ(t.GetElapsedTime(), 1u);
  EXPECT_NEAR(t.GetDistance(), 10, 0.05);
  EXPECT_EQ(t.GetStartTime(), 100u + 59);  // moved on with the clock
  EXPECT_EQ(t.GetFlags(), OVN_TRIP_PAUSED);
  trip.Pause(0);
  // One second after the last paused fix, but 300 m from the 10 m mark, the last place counted
  // before the pause.
  Feed(trip, Pvt(161, 310));  // straight from the last place counted
  t = Out(trip);
  EXPECT_EQ(t.GetElapsedTime(), 2u);
  EXPECT_NEAR(t.GetDistance(), 310, 0.2);

  ovnTripResetData_t reset;
  // These bits clear distance and top speed and leave the elapsed time alone.
  reset.m_nMask = 2 | 4;
  trip.Reset(&reset);
  t = Out(trip);
  EXPECT_EQ(t.GetDistance(), 0.0f);
  EXPECT_EQ(t.GetMaxSpeed(), 0.0f);
  EXPECT_EQ(t.GetElapsedTime(), 2u);
  reset.m_nMask = 1;
  trip.Reset(&reset);
  EXPECT_EQ(Out(trip).GetStartTime(), OVN_TRIP_UNSET);
  // The next valid fix starts the trip again and counts the interval since
  // the fix before the reset.
  Feed(trip, Pvt(165, 320));
  t = Out(trip);
  EXPECT_EQ(t.GetStartTime(), 165u);
  // From 161 to 165. The 2 s from before are gone, so mask 1 cleared the elapsed time along with
  // the start.
  EXPECT_EQ(t.GetElapsedTime(), 4u);
}

TEST_F(CurrentTrip, AWeekBoundaryKeepsTheTripGoing) {
  ovnCCurrentTrip trip;
  trip.Init("");
  Feed(trip, Pvt(604790, 0));
  Feed(trip, Pvt(604798, 16));
  Feed(trip, Pvt(2, 24));  // the next week
  Feed(trip, Pvt(12, 44));
  const ovnTripData_t t = Out(trip);
  // A GPS week has 604,800 s, so the step from 604798 to 2 counts as 2 + 604800 - 604798 = 4 s.
  EXPECT_EQ(t.GetElapsedTime(), 8u + 4u + 10u);
  EXPECT_NEAR(t.GetDistance(), 44, 0.1);
  EXPECT_EQ(t.GetStartTime(), 604790u);
  // The last time runs on past the week's end instead of falling back to 12, which keeps it above
  // the start time.
  EXPECT_EQ(t.GetLastTime(), 604800u + 12u);
}

TEST_F(CurrentTrip, TheTripFileKeepsTheTripAcrossRestarts) {
  {
    ovnCCurrentTrip trip;
    trip.Init("\\trip.dat");
    for (uint32_t s = 0; s < 600; ++s) Feed(trip, Pvt(5000 + s, s));
    EXPECT_FALSE(fs::exists(m_root / "trip.dat"));
    Feed(trip, Pvt(5600, 600));  // the 601st call writes
    EXPECT_TRUE(fs::exists(m_root / "trip.dat"));
  }
  ovnCCurrentTrip again;
  again.Init("\\trip.dat");
  ovnTripData_t t = Out(again);
  EXPECT_EQ(t.GetElapsedTime(), 600u);
  EXPECT_NEAR(t.GetDistance(), 600, 0.5);
  // The trip goes on; the first interval is measured from the first fix.
  Feed(again, Pvt(5700, 600));
  Feed(again, Pvt(5701, 605));
  t = Out(again);
  // The 100 s between the stored trip's last fix and the first new one are not counted, only the
  // second from 5700 to 5701.
  EXPECT_EQ(t.GetElapsedTime(), 601u);
  EXPECT_NEAR(t.GetDistance(), 605, 0.5);
}

}  // namespace
