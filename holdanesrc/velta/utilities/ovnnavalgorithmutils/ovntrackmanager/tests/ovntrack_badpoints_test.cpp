// Points a track cannot hold (NaN, infinite or out of range) in the track
// file and from the receiver: they reached the track math's float-to-integer
// casts and its sine table's index. They are refused, and the rest of the
// track stays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "ce/bytes.h"
#include "cetest/deviceroot.h"
#include "track/ovnactivetrack.h"
#include "track/ovntrackmath.h"

namespace {

// Checks both ways into ovnCActiveTrack: WriteTrack lays out a track file byte by byte for the
// constructor to load, and SetPVT takes fixes one at a time. Both tests use mode 11, where each
// accepted fix becomes a point, so the count shows what got through. The layout written here
// repeats the one ovnReadTrackFile expects, and the two must change together.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Point {
  float latitude, longitude, altitude;
};

class TrackBadPoints : public ::testing::Test {
 protected:
  cetest::TempDeviceRoot m_dir{"trkbad"};
  // Header bytes not set here are zero, as the vector starts zeroed. Record k gets the time 1000 +
  // k, which tells where a loaded point stood in the file.
  void WriteTrack(const std::vector<Point>& points, float length) {
    std::vector<uint8_t> bytes(16 + 16 * points.size());
    ce::put_le16(bytes.data(), 1);
    ce::put_le16(bytes.data() + 2, static_cast<uint16_t>(points.size()));
    ce::put_le16(bytes.data() + 4, static_cast<uint16_t>(points.size() - 1));
    ce::put_le_f32(bytes.data() + 12, length);
    for (size_t k = 0; k < points.size(); ++k) {
      uint8_t* p = bytes.data() + 16 + 16 * k;
      ce::put_le_f32(p, points[k].latitude);
      ce::put_le_f32(p + 4, points[k].longitude);
      ce::put_le_f32(p + 8, points[k].altitude);
      ce::put_le32(p + 12, static_cast<uint32_t>(1000 + k));
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a track opens it.
    std::ofstream(m_dir.path() / "ACTIVTRK.TRK", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
};

// Records 0 and 7 are good, and the six between them each have a field that fails.
TEST_F(TrackBadPoints, TheTrackFileLoadsOnlyUsablePoints) {
  WriteTrack({{10.0f, 5.0f, 100.0f},
              {kNaN, 5.0f, 100.0f},
              {10.001f, 1e30f, 100.0f},
              {10.001f, -kInf, 100.0f},
              {95.0f, 5.0f, 100.0f},
              {10.002f, 5.0f, kInf},
              {10.002f, 5.0f, kNaN},
              {10.003f, 5.0f, 100.0f}},
             kNaN);
  ovnTrackSettings_t settings;
  settings.m_nMode = 11;
  settings.m_nRecording = 1;
  ovnCActiveTrack track(settings, 100, nullptr);
  ASSERT_EQ(2, track.GetPointCount());
  EXPECT_EQ(10.0f, track.GetPoint(0)->m_fLatitude);
  EXPECT_EQ(10.003f, track.GetPoint(1)->m_fLatitude);
  EXPECT_EQ(1007u, track.GetPoint(1)->m_nTime);
  // The stored length is NaN, so LoadPoints sums the legs again: 0.003 degrees of latitude is
  // about 333 m.
  const float length = track.GetSummary().m_fLength;
  EXPECT_TRUE(std::isfinite(length));
  EXPECT_NEAR(333.0f, length, 5.0f);
}

// The rows all go to one track, so a count of 0 at the end covers each of them. 1e300 is finite as
// a double but beyond the range of a float.
TEST_F(TrackBadPoints, FixesThatCannotBePointsAreRefused) {
  ovnTrackSettings_t settings;
  settings.m_nMode = 11;
  settings.m_nRecording = 1;
  ovnCActiveTrack track(settings, 100, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double latitude, longitude, altitude;
  } rows[] = {{nan, 5.0, 0.0},   {10.0, nan, 0.0}, {10.0, 5.0, nan},  {inf, 5.0, 0.0},
              {10.0, -inf, 0.0}, {10.0, 5.0, inf}, {1e300, 5.0, 0.0}, {10.0, 181.0, 0.0},
              {-90.5, 5.0, 0.0}, {nan, nan, nan}};
  for (const Row& r : rows) {
    ovnPVTData_t fix;
    fix.m_Position.m_dLatitude = r.latitude;
    fix.m_Position.m_dLongitude = r.longitude;
    fix.m_Position.m_dAltitude = r.altitude;
    fix.m_fSpeed = 1.0f;
    track.SetPVT(fix);
  }
  EXPECT_EQ(0, track.GetPointCount());
  ovnPVTData_t good;
  good.m_Position.m_dLatitude = 10.0;
  good.m_Position.m_dLongitude = 5.0;
  good.m_fSpeed = 1.0f;
  // A good fix after the refused ones shows that the track can still record.
  track.SetPVT(good);
  EXPECT_EQ(1, track.GetPointCount());
}

}  // namespace
