#include "track/ovntrackline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"
#include "cetest/deviceroot.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Points one hundredth of a degree of latitude apart, time = index.
ovnTrackPoint_t At(int i) {
  return {static_cast<float>(i * 0.01), 5.0f, 0.0f, static_cast<uint32_t>(i)};
}

float Leg(int a, int b) {
  return ovnTrackDistance(At(a).m_fLatitude * kDeg, 5.0 * kDeg, At(b).m_fLatitude * kDeg,
                          5.0 * kDeg);
}

class TrackLine : public ::testing::Test {
 protected:
  cetest::TempDeviceRoot m_dir{"trkline"};
  const fs::path& m_root = m_dir.path();
};

TEST_F(TrackLine, TheWindowSlidesCompactsAndKeepsItsLength) {
  ovnCTrackLine line(3, nullptr);
  EXPECT_EQ(line.GetPoint(0)->m_nTime, 0u);  // the zero point when empty
  for (int i = 0; i < 3; ++i) line.AddPoint(At(i), true);
  EXPECT_EQ(line.GetPointCount(), 3);
  EXPECT_FLOAT_EQ(line.GetSummary().m_fLength, Leg(0, 1) + Leg(1, 2));

  // The fourth drops the oldest point and its leg.
  line.AddPoint(At(3), true);
  EXPECT_EQ(line.GetPointCount(), 3);
  EXPECT_EQ(line.GetWindowStart(), 1);
  EXPECT_EQ(line.GetPoint(0)->m_nTime, 1u);
  EXPECT_NEAR(line.GetSummary().m_fLength, Leg(1, 2) + Leg(2, 3), 0.01);

  // Replacing the newest point corrects the last leg.
  line.AddPoint(At(5), false);
  EXPECT_NEAR(line.GetSummary().m_fLength, Leg(1, 2) + Leg(2, 5), 0.01);
  EXPECT_EQ(line.GetSummary().m_nLastTime, 5u);

  // After 2c appends the next one first moves the window to the front.
  line.AddPoint(At(6), true);
  line.AddPoint(At(7), true);
  EXPECT_EQ(line.GetSummary().m_nLastIndex, 5);
  line.AddPoint(At(8), true);
  EXPECT_EQ(line.GetSummary().m_nLastIndex, 3);
  EXPECT_EQ(line.GetWindowStart(), 1);
  EXPECT_EQ(line.GetPoint(0)->m_nTime, 6u);
  EXPECT_EQ(line.GetPoint(2)->m_nTime, 8u);
  EXPECT_EQ(line.GetPoint(3)->m_nTime, 0u);        // past the count
  EXPECT_EQ(line.GetBufferPoint(4)->m_nTime, 0u);  // past the newest index
  EXPECT_NEAR(line.GetSummary().m_fLength, Leg(6, 7) + Leg(7, 8), 0.01);

  // Clearing a slid line takes two calls; the next point starts afresh.
  EXPECT_FALSE(line.Clear());
  EXPECT_TRUE(line.Clear());
  EXPECT_EQ(line.GetPointCount(), 0);
  line.AddPoint(At(9), false);
  EXPECT_EQ(line.GetPointCount(), 1);
  EXPECT_EQ(line.GetSummary().m_fLength, 0.0f);
}

TEST_F(TrackLine, SaveWritesTheWindowAndLoadReadsItBack) {
  ovnCTrackLine line(4, "\\t.trk");
  for (int i = 0; i < 6; ++i) line.AddPoint(At(i), true);  // window 2..5
  ASSERT_EQ(line.Save(), 0);
  std::ifstream in(m_root / "t.trk", std::ios::binary);
  uint8_t head[16];
  in.read(reinterpret_cast<char*>(head), 16);
  EXPECT_EQ(ce::get_le16(head + 2), 4);
  EXPECT_EQ(ce::get_le16(head + 4), 3);  // N - 1, not the buffer index
  EXPECT_NEAR(ce::get_le_f32(head + 12), Leg(2, 3) + Leg(3, 4) + Leg(4, 5), 0.01);

  ovnCTrackLine loaded(4, "\\t.trk");
  ASSERT_EQ(loaded.Load(), 0);
  EXPECT_EQ(loaded.GetPointCount(), 4);
  EXPECT_EQ(loaded.GetPoint(0)->m_nTime, 2u);
  EXPECT_EQ(loaded.GetSummary().m_nLastIndex, 3);
  // Appending after a load goes on from the loaded points.
  loaded.AddPoint(At(6), true);
  EXPECT_EQ(loaded.GetPoint(3)->m_nTime, 6u);

  ovnCTrackLine small(2, "\\t.trk");
  EXPECT_EQ(small.LoadPoints(3), -1);  // more than the capacity
  EXPECT_EQ(small.Load(), 0);          // the first two of four
  EXPECT_EQ(small.GetPointCount(), 2);

  // A missing file leaves the line as it was.
  ovnCTrackLine missing(4, "\\none.trk");
  missing.AddPoint(At(1), true);
  EXPECT_EQ(missing.Load(), -1);
  EXPECT_EQ(missing.GetPointCount(), 1);
}

TEST_F(TrackLine, TruncatedFileCountsOnlyThePointsThatArrived) {
  ovnCTrackLine line(10, "\\cut.trk");
  for (int i = 0; i < 5; ++i) line.AddPoint(At(i), true);
  ASSERT_EQ(line.Save(), 0);
  fs::resize_file(m_root / "cut.trk", 16 + 3 * 16 + 5);
  ovnCTrackLine loaded(10, "\\cut.trk");
  EXPECT_EQ(loaded.Load(), -1);
  EXPECT_EQ(loaded.GetPointCount(), 3);
  EXPECT_EQ(loaded.GetSummary().m_nLastIndex, 2);
  EXPECT_NEAR(loaded.GetSummary().m_fLength, Leg(0, 1) + Leg(1, 2), 0.01);
  EXPECT_EQ(loaded.GetPoint(3)->m_nTime, 0u);
}

TEST(TrackLineMercator, ProjectsClampsAndWraps) {
  int32_t x = 0, y = 0;
  EXPECT_EQ(ovnCTrackLine::ToMercator(0.0f, 0.0f, &x, &y), 0);
  EXPECT_EQ(x, 0);
  ovnCTrackLine::ToMercator(0.0f, static_cast<float>(90 * kDeg), &x, &y);
  EXPECT_NEAR(x, 318335360.0 * 3.14159265 / 2, 200);
  const int32_t clamped = ovnCTrackLine::ToMercator(1.56f, 0.0f, nullptr, nullptr);
  EXPECT_EQ(clamped, ovnCTrackLine::ToMercator(1.5533430576f, 0.0f, nullptr, nullptr));
  EXPECT_EQ(-clamped, ovnCTrackLine::ToMercator(-1.57f, 0.0f, nullptr, nullptr));
  EXPECT_EQ(ovnCTrackLine::WrapMercatorX(1100000000), 1100000000 - 2000160000);
  EXPECT_EQ(ovnCTrackLine::WrapMercatorX(-1100000000), -1100000000 + 2000160000);
  EXPECT_EQ(ovnCTrackLine::WrapMercatorX(900000000), 900000000);
}

}  // namespace
