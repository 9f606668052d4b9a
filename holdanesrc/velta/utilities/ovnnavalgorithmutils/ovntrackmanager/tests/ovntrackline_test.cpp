#include "track/ovntrackline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

TEST_F(TrackLine, AnEmptyLineSavesItsHeaderAloneAndLoadsBackEmpty) {
  ovnCTrackLine line(4, "\\empty.trk");
  ASSERT_EQ(line.Save(), 0);
  EXPECT_EQ(fs::file_size(m_root / "empty.trk"), 16u);

  ovnCTrackLine loaded(4, "\\empty.trk");
  loaded.AddPoint(At(1), true);
  loaded.AddPoint(At(2), true);
  ASSERT_EQ(loaded.Load(), 0);
  EXPECT_EQ(loaded.GetPointCount(), 0);
  // The summary published for it reads like a new line's.
  EXPECT_EQ(loaded.GetSummary().m_nLastIndex, 0);
  EXPECT_EQ(loaded.GetSummary().m_fLength, 0.0f);
  EXPECT_EQ(loaded.GetPoint(0)->m_nTime, 0u);
  loaded.AddPoint(At(3), true);
  EXPECT_EQ(loaded.GetPointCount(), 1);
  EXPECT_EQ(loaded.GetPoint(0)->m_nTime, 3u);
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

TEST_F(TrackLine, EdgesOfTheBufferAreNeverCrossed) {
  // Replacing the only point keeps a one-point line of length 0.
  ovnCTrackLine one(4, nullptr);
  one.AddPoint(At(1), true);
  one.AddPoint(At(7), false);
  EXPECT_EQ(one.GetPointCount(), 1);
  EXPECT_EQ(one.GetPoint(0)->m_nTime, 7u);
  EXPECT_EQ(one.GetSummary().m_fLength, 0.0f);
  // A capacity below 2 counts as 2; the window still slides and compacts.
  for (uint16_t capacity : {0, 1}) {
    SCOPED_TRACE(capacity);
    ovnCTrackLine tiny(capacity, nullptr);
    EXPECT_EQ(tiny.GetCapacity(), 2);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(tiny.AddPoint(At(i), true), 0);
    EXPECT_EQ(tiny.GetPointCount(), 2);
    EXPECT_EQ(tiny.GetPoint(1)->m_nTime, 8u);
    EXPECT_NEAR(tiny.GetSummary().m_fLength, Leg(7, 8), 0.01);
  }
}

// Hand-built files: the header's count against the records that follow.
TEST_F(TrackLine, LoadTrustsOnlyTheRecordsThatAreThere) {
  auto write = [this](uint16_t version, int16_t count, int16_t index, int records) {
    std::vector<uint8_t> bytes(16 + 16 * records);
    ce::put_le16(bytes.data(), version);
    ce::put_le16(bytes.data() + 2, static_cast<uint16_t>(count));
    ce::put_le16(bytes.data() + 4, static_cast<uint16_t>(index));
    ce::put_le32(bytes.data() + 8, 4242);
    ce::put_le_f32(bytes.data() + 12, 99.5f);
    for (int k = 0; k < records; ++k) {
      ce::put_le_f32(bytes.data() + 16 + 16 * k, static_cast<float>(k * 0.01));
      ce::put_le_f32(bytes.data() + 20 + 16 * k, 5.0f);
      ce::put_le32(bytes.data() + 28 + 16 * k, static_cast<uint32_t>(k));
    }
    std::ofstream(m_root / "h.trk", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  struct Case {
    const char* legend;
    int16_t count, index;
    int records;
    int32_t result;
    int16_t points, newest;
  } cases[] = {
      {"as announced", 3, 2, 3, 0, 3, 2},
      {"index in the header ignored", 3, 9000, 3, 0, 3, 2},
      {"more announced than held", 50, 49, 3, -1, 3, 2},
      {"more than the capacity", 12, 11, 12, 0, 8, 7},
      // With no point read the newest index is 0, as on a new line.
      {"negative count", -5, 0, 2, 0, 0, 0},
      {"header alone", 4, 3, 0, -1, 0, 0},
      {"empty", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    write(0xBEEF, c.count, c.index, c.records);
    ovnCTrackLine line(8, "\\h.trk");
    EXPECT_EQ(line.Load(), c.result);
    EXPECT_EQ(line.GetPointCount(), c.points);
    EXPECT_EQ(line.GetSummary().m_nLastIndex, c.newest);
    EXPECT_EQ(line.GetSummary().m_nVersion, 0xBEEF);  // kept as read
    EXPECT_EQ(line.GetSummary().m_nLastTime, 4242u);  // passed unchanged
    EXPECT_EQ(line.GetBufferPoint(static_cast<uint16_t>(c.points))->m_nTime, 0u);
    // Appending goes on after the points that were read.
    line.AddPoint(At(50), true);
    const uint16_t count = line.GetPointCount();
    EXPECT_EQ(count, std::min(c.points + 1, 8));
    EXPECT_EQ(line.GetPoint(static_cast<uint16_t>(count - 1))->m_nTime, 50u);
  }
  // Saved back, the first field is the one read; an empty line writes
  // index 0.
  write(0xBEEF, 0, 0, 0);
  ovnCTrackLine empty(8, "\\h.trk");
  ASSERT_EQ(empty.Load(), 0);
  ASSERT_EQ(empty.Save(), 0);
  std::ifstream in(m_root / "h.trk", std::ios::binary);
  uint8_t head[16] = {};
  in.read(reinterpret_cast<char*>(head), 16);
  EXPECT_EQ(in.gcount(), 16);
  EXPECT_EQ(ce::get_le16(head), 0xBEEF);
  EXPECT_EQ(ce::get_le16(head + 4), 0);
}

// Found while mending the track file: Save truncated the file and wrote it
// in place, so a write failing part-way lost the saved track. It writes a
// temporary file and renames it now.
TEST_F(TrackLine, AFailedSaveKeepsTheOldFile) {
  ovnCTrackLine line(700, "\\keep.trk");
  for (int i = 0; i < 3; ++i) line.AddPoint(At(i), true);
  ASSERT_EQ(line.Save(), 0);
  const uintmax_t before = fs::file_size(m_root / "keep.trk");
  // 600 points take more than one stream buffer: the second write fails.
  for (int i = 3; i < 600; ++i) line.AddPoint(At(i), true);
  ce::fail_file_writes_from(2);
  EXPECT_EQ(line.Save(), -1);
  ce::fail_file_writes_from(0);
  EXPECT_EQ(fs::file_size(m_root / "keep.trk"), before);
  ovnCTrackLine loaded(700, "\\keep.trk");
  EXPECT_EQ(loaded.Load(), 0);
  EXPECT_EQ(loaded.GetPointCount(), 3);
  EXPECT_FALSE(fs::exists(m_root / "keep.trk.~tmp"));
  ASSERT_EQ(line.Save(), 0);
  EXPECT_EQ(fs::file_size(m_root / "keep.trk"), 16u + 600 * 16);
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
  // Scale 318335360 units a radian, half width 1000080000: a half turn of
  // longitude lands on the edge, which stays; past it (beyond float
  // rounding) it wraps by the world width 2000160000.
  ovnCTrackLine::ToMercator(0.0f, 3.14159265f, &x, &y);
  EXPECT_NEAR(x, 1000080000, 64);
  EXPECT_EQ(ovnCTrackLine::WrapMercatorX(1000080000), 1000080000);
  EXPECT_EQ(ovnCTrackLine::WrapMercatorX(-1000080000), -1000080000);
  EXPECT_EQ(ovnCTrackLine::WrapMercatorX(1000080128), 1000080128 - 2000160000);
  EXPECT_EQ(ovnCTrackLine::WrapMercatorX(-1000080128), -1000080128 + 2000160000);
  // y = s ln(tan(lat / 2 + pi / 4)): 45 degrees gives s x 0.881373587.
  EXPECT_NEAR(ovnCTrackLine::ToMercator(static_cast<float>(45 * kDeg), 0.0f, nullptr, nullptr),
              318335360.0 * 0.881373587, 40);
}

}  // namespace
