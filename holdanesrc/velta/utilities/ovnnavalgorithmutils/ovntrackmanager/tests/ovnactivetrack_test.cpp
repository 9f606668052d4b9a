/*
 * Feeds made-up fixes to ovnCActiveTrack and checks which of them become points and when the file
 * is written. The mode in the settings decides this, so the tests compare point counts with the
 * number of fixes or the metres travelled. Files live in a temporary device root: a null name
 * leads to ACTIVTRK.TRK, while the table-driven tests name their own file and delete it before
 * each case, because a new track loads the file it finds.
 */
#include "track/ovnactivetrack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"
#include "cetest/deviceroot.h"

namespace fs = std::filesystem;

namespace {

// A degree of latitude is taken as 60 nautical miles of 1852 m.
constexpr double kMetreLat = 1.0 / 111120.0;  // degrees of latitude per metre

ovnPVTData_t Fix(double latitude, double longitude, uint32_t second = 0, float speed = 1.0f) {
  ovnPVTData_t p;
  p.m_Position.m_dLatitude = latitude;
  p.m_Position.m_dLongitude = longitude;
  p.m_Position.m_dAltitude = 250.0;
  p.m_fSpeed = speed;
  p.m_Time.m_nGPSWeek = 1523;
  p.m_Time.m_nGPSSeconds = second;
  return p;
}

ovnTrackSettings_t Settings(uint32_t mode, uint32_t recording = 1) {
  ovnTrackSettings_t s;
  s.m_nMode = mode;
  s.m_nRecording = recording;
  return s;
}

class ActiveTrack : public ::testing::Test {
 protected:
  cetest::TempDeviceRoot m_dir{"acttrk"};
  const fs::path& m_root = m_dir.path();
  // Reads the count from the file itself and not from the track in memory; -1 means the file is
  // absent or shorter than its header.
  int16_t PointsInFile() {
    std::ifstream in(m_root / "ACTIVTRK.TRK", std::ios::binary);
    uint8_t head[16] = {};
    if (!in.read(reinterpret_cast<char*>(head), 16)) return -1;
    return static_cast<int16_t>(ce::get_le16(head + 2));
  }
};

// Steps are 1.01 m, so four make 4.04 m and the fifth, at 5.05 m, passes the interval.
TEST_F(ActiveTrack, IntervalModeFixesAVertexEveryFiveMetresAtTheDefaultInterval) {
  ovnCActiveTrack track(Settings(2), 100, nullptr);
  for (int i = 0; i <= 20; ++i) track.SetPVT(Fix(0.5 + i * 1.01 * kMetreLat, 7.0, i));
  // Vertices at 0, 5, 10, 15 and 20 steps; the end point is the 20th fix.
  ASSERT_EQ(track.GetPointCount(), 5);
  // Latitude is stored as a float, whose steps just above 0.5 degrees are about 6e-8, so a
  // tolerance of 1e-7 can hold; near 45 degrees the steps are far coarser.
  for (int v = 0; v < 5; ++v)
    EXPECT_NEAR(track.GetPoint(v)->m_fLatitude, 0.5 + v * 5 * 1.01 * kMetreLat, 1e-7) << v;
  // GPS week and second become Unix time: 604800 seconds to a week, plus the GPS epoch in Unix
  // seconds, with no leap seconds taken off.
  EXPECT_EQ(track.GetPoint(4)->m_nTime, 1523u * 604800u + 20u + 315964800u);
  EXPECT_EQ(track.GetPoint(4)->m_fAltitude, 250.0f);
  track.SetPVT(Fix(0.5 + 21 * 1.01 * kMetreLat, 7.0, 21));
  EXPECT_EQ(track.GetPointCount(), 6);  // the fix after a vertex starts a new end point
}

TEST_F(ActiveTrack, FileIsWrittenEvery31PointsAndOnStopAndReloads) {
  {
    ovnCActiveTrack track(Settings(11), 100, nullptr);
    for (int i = 0; i < 30; ++i) track.SetPVT(Fix(1.0 + i * 0.001, 2.0, i));
    EXPECT_EQ(PointsInFile(), -1);
    track.SetPVT(Fix(1.03, 2.0, 30));
    EXPECT_EQ(PointsInFile(), 31);
    // Nine more points make 40 in memory, short of another 31, so the file keeps its old count
    // until recording stops.
    for (int i = 31; i < 40; ++i) track.SetPVT(Fix(1.0 + i * 0.001, 2.0, i));
    EXPECT_EQ(PointsInFile(), 31);
    track.SetRecording(0);
    EXPECT_EQ(PointsInFile(), 40);
    track.SetPVT(Fix(5.0, 5.0, 99));  // not recording: ignored
    EXPECT_EQ(track.GetPointCount(), 40);
  }
  ovnCActiveTrack reloaded(Settings(11), 100, nullptr);
  EXPECT_EQ(reloaded.GetPointCount(), 40);
  // The first fix after the load is a new point after the loaded ones.
  reloaded.SetPVT(Fix(9.0, 9.0, 100));
  EXPECT_EQ(reloaded.GetPointCount(), 41);
  reloaded.Clear();
  EXPECT_EQ(PointsInFile(), 0);
  reloaded.SetPVT(Fix(9.5, 9.0, 101));
  EXPECT_EQ(reloaded.GetPointCount(), 1);
}

// As a float 90.000001 would round to 90, so the range has to be checked on the doubles. Exactly
// (0, 0) is refused, while a longitude of 0.000001 beside it is accepted.
TEST_F(ActiveTrack, FixesOutsideTheRangesAreIgnored) {
  struct Case {
    double latitude, longitude;
    bool accepted;
  } cases[] = {{90.0, 10.0, true},   {90.000001, 10.0, false},  {-90.000001, 10.0, false},
               {10.0, -180.0, true}, {10.0, 180.000001, false}, {0.0, 0.0, false},
               {0.0, 0.000001, true}};
  for (const auto& c : cases) {
    fs::remove(m_root / "none.trk");
    ovnCActiveTrack track(Settings(11), 10, "\\none.trk");
    track.SetPVT(Fix(c.latitude, c.longitude));
    EXPECT_EQ(track.GetPointCount(), c.accepted ? 1 : 0) << c.latitude << "," << c.longitude;
  }
}

// In mode 1 ten steps of 5.1 m pass 50 m, so vertices fall at 0, 51 and 102 m. With nautical miles
// nine steps of 10.1 m make 90.9 m, still short of 92.6.
TEST_F(ActiveTrack, CountAndDistanceModes) {
  struct Case {
    const char* legend;
    uint32_t mode;
    uint32_t units;
    double stepMetres;
    int fixes;
    int points;
  } cases[] = {
      {"every tenth fix", 13, 0, 1.0, 31, 5},  // vertices at 0, 10, 20, 30 + end
      {"every fix", 11, 0, 1.0, 12, 12},
      {"above 15: every fix", 40, 0, 1.0, 7, 7},
      {"0.05 km", 5, 0, 10.1, 11, 3},              // vertices at 0, 50.5 and 101 m
      {"0.05 nautical miles", 5, 1, 10.1, 11, 2},  // 92.6 m: one vertex after 0
      {"standing still in mode 0", 0, 0, 0.5, 30, 2},
      {"standing still in mode 1", 1, 0, 0.5, 30, 2},
      {"mode 1 walking: 50 m", 1, 0, 5.1, 21, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    fs::remove(m_root / "none.trk");
    ovnTrackSettings_t s = Settings(c.mode);
    s.m_nDistanceUnits = c.units;
    ovnCActiveTrack track(s, 100, "\\none.trk");
    // In the standing cases the path adds up to 14.5 m over 30 fixes, yet the position stays
    // within half a metre of the first.
    for (int i = 0; i < c.fixes; ++i) {
      // Standing still jitters back and forth around one place.
      const double offset = c.stepMetres < 1.0 ? (i % 2) * c.stepMetres : i * c.stepMetres;
      track.SetPVT(Fix(45.0 + offset * kMetreLat, 7.0, i, 1.0f));
    }
    EXPECT_EQ(track.GetPointCount(), c.points);
  }
}

}  // namespace
