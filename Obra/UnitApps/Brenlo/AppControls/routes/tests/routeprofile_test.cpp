// The route's elevation profile in the application-wide profile: one
// (height, index) pair per point, the old elevations and a track profile's
// times freed first (they would not match the samples); fewer than two
// points refused.
#include <gtest/gtest.h>

#include "items/itemstore.h"
#include "navscreens/tripscreens.h"
#include "routes/routedisplay.h"

namespace {

class RouteProfileArrays : public ::testing::Test {
 protected:
  void TearDown() override { FreeActiveTrackProfile(); }
  // A track profile's arrays as the trip screens leave them.
  static void LeaveTrackProfile(int count) {
    ActiveTrackProfile& p = TrackProfile();
    FreeActiveTrackProfile();
    p.points = new ActiveTrackProfile::Point[count]();
    p.times = new int32_t[count]();
    for (int i = 0; i < count; ++i) p.times[i] = 1000 + i;
    p.count = count;
  }
};

TEST_F(RouteProfileArrays, EachPointGivesItsHeightAndIndexAndTheTimesGo) {
  for (size_t n : {size_t{2}, size_t{3}, size_t{40}}) {
    SCOPED_TRACE(n);
    LeaveTrackProfile(5);
    CRoute route;
    for (size_t i = 0; i < n; ++i)
      route.AppendPosition(854321 + static_cast<int32_t>(i) * 100, 4712345);
    BuildRouteProfile(route);
    const ActiveTrackProfile& p = TrackProfile();
    ASSERT_EQ(p.count, static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) {
      // No map height under the points here: 0.
      EXPECT_EQ(p.points[i].elevation, 0.0f);
      EXPECT_EQ(p.points[i].index, static_cast<float>(i));
    }
    EXPECT_EQ(p.times, nullptr);
  }
}

TEST_F(RouteProfileArrays, FewerThanTwoPointsAreRefusedAfterTheOldProfileWasFreed) {
  for (size_t n : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(n);
    LeaveTrackProfile(3);
    CRoute route;
    for (size_t i = 0; i < n; ++i) route.AppendPosition(854321, 4712345);
    EXPECT_THROW(
        {
          try {
            BuildRouteProfile(route);
          } catch (const CBrenloException& e) {
            EXPECT_STREQ(e.what(), "Invalid route");
            throw;
          }
        },
        CBrenloException);
    EXPECT_EQ(TrackProfile().count, 0);
    EXPECT_EQ(TrackProfile().points, nullptr);
  }
}

}  // namespace
