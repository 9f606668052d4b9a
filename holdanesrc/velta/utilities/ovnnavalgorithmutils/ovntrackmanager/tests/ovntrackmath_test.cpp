/*
 * Checks the table-based trigonometry, the distance functions built for tracks, and the reading
 * and writing of track files. Angles go in as radians and come out at whole-degree precision, so
 * the expected values come from the rounded angle and not from the exact one. The file tests run
 * under a temporary device root: one builds files byte by byte so that header and records can
 * disagree, the other writes through the library and reads back.
 */
#include "track/ovntrackmath.h"

#include <gtest/gtest.h>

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

// The published table values are held as written, not as the nearest float
// of the sine (0.0174524058 at 1 degree, 0.8660253882 at 60).
TEST(TableTrig, PublishedValuesAreHeldAsWritten) {
  struct Case {
    int degrees;
    double sine;
  } cases[] = {{1, 0.0174524076}, {30, 0.5}, {45, 0.7071067691}, {60, 0.8660254478}, {90, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    // Exact comparison is intended, since a table rebuilt from computed sines would differ in the
    // last digits. The cosine is asked at the complementary angle, so both functions must yield
    // the same entry: the sine of 30 and the cosine of 60 are both 0.5.
    EXPECT_EQ(c.sine, ovnSinD(c.degrees * kDeg));
    EXPECT_EQ(c.sine, ovnCosD((90 - c.degrees) * kDeg));
  }
}

TEST(TableTrig, AnglesGoToTheNearestWholeDegreeWithTheirSigns) {
  struct Case {
    double radians;
    double sine, cosine;
  } cases[] = {
      {0.0087, 0.0, 1.0},  // 0.4985 degrees
      {0.0088, 0.0174524076, 0.9998477101},
      {-0.0088, -0.0174524076, 0.9998477101},
      {30 * kDeg, 0.5, 0.8660254478},
      {135 * kDeg, 0.7071067691, -0.7071067691},
      {210 * kDeg, -0.5, -0.8660254478},
      {300 * kDeg, -0.8660254478, 0.5},
      {-90 * kDeg, -1.0, 0.0},
      {405 * kDeg, 0.7071067691, 0.7071067691},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radians);
    double s = 0, co = 0;
    ovnSinCos(c.radians, &s, &co);
    // Single-precision values: within one float step.
    EXPECT_NEAR(s, c.sine, 1.2e-7);
    EXPECT_NEAR(co, c.cosine, 1.2e-7);
    EXPECT_DOUBLE_EQ(ovnSinD(c.radians), s);
    EXPECT_DOUBLE_EQ(ovnCosD(c.radians), co);
    EXPECT_FLOAT_EQ(ovnSinF(static_cast<float>(c.radians)), static_cast<float>(s));
  }
  // Results are fixed point with 65536 as 1.0, cut towards zero: 0.8660254 x 65536 = 56755.8 gives
  // 56755, and at 359 degrees -1143.8 gives -1143.
  struct DegCase {
    int32_t degrees, sine, cosine;
  } degs[] = {{0, 0, 65536},         {30, 32768, 56755},   {120, 56755, -32768},
              {225, -46340, -46340}, {300, -56755, 32768}, {359, -1143, 65526}};
  for (const auto& d : degs) {
    int32_t s = 0, c = 0;
    ovnSinCosDeg(d.degrees, &s, &c);
    EXPECT_EQ(s, d.sine) << d.degrees;
    EXPECT_EQ(c, d.cosine) << d.degrees;
  }
}

TEST(TableTrig, IntegerAndFloatDistanceAndBearing) {
  // Bearings run clockwise from the positive dy axis in whole degrees: (3000, 4000) lies at 36.87,
  // so 37, and (3000, -4000) at 143. A scale of 4096 leaves the distance as it is. The zero vector
  // yields distance 0 and bearing 0.
  struct Case {
    int32_t dx, dy;
    uint32_t scale;
    uint32_t distance;
    int16_t bearing;
  } cases[] = {
      {0, 0, 4096, 0, 0},
      {0, -5, 4096, 5, 180},
      {7, 0, 4096, 7, 90},
      {-7, 0, 4096, 7, 270},
      {5, 0, 2048, 2, 90},
      {3000, 4000, 4096, 5000, 37},
      {3000, -4000, 4096, 5000, 143},
      {-3000, -4000, 4096, 5000, 217},
      {-3000, 4000, 4096, 5000, 323},
      {1000, 1000, 4096, 1414, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    uint32_t d = 0;
    int16_t b = 0;
    EXPECT_EQ(ovnIntDistanceBearing(c.dx, c.dy, c.scale, &d, &b), 1);
    EXPECT_NEAR(d, c.distance, c.distance / 100 + 1);
    EXPECT_EQ(b, c.bearing);
    float fd = 0;
    uint16_t fb = 0;
    ovnFloatDistanceBearing(static_cast<float>(c.dx), static_cast<float>(c.dy), c.scale / 4096.0f,
                            &fd, &fb);
    // At scale 2048 the length 5 halves to 2.5, which the integer function cuts to 2; the float
    // function is therefore compared with 2.5.
    EXPECT_NEAR(fd, c.scale == 4096 ? c.distance : 2.5f, c.distance / 100.0 + 1);
    EXPECT_EQ(fb, c.bearing);
  }
  // Large magnitudes are shifted down and the distance shifted back up.
  uint32_t d = 0;
  // A 3-4-5 triangle again, now with a null bearing pointer, which is accepted. The shift back up
  // leaves the low four bits of the distance zero.
  ovnIntDistanceBearing(0x300000, 0x400000, 4096, &d, nullptr);
  EXPECT_NEAR(d, 0x500000, 0x500000 / 100);
  EXPECT_EQ(d % 16, 0u);
}

// The direction is rounded to a whole degree before the lookup: (100, 3) lies at 1.72 degrees,
// counts as 2, and gives 65496 and 2287. The y part is also the return value.
TEST(TableTrig, UnitVectorsHaveTheTableLength) {
  struct Case {
    int32_t a, b, x, y;
  } cases[] = {{5, 0, 65536, 0},       {-5, 0, -65536, 0},         {0, 9, 0, 65536},
               {10, 10, 46340, 46340}, {-10, -10, -46340, -46340}, {100, 3, 65496, 2287}};
  for (const auto& c : cases) {
    int32_t x = 0, y = 0;
    EXPECT_EQ(ovnUnitVector(c.a, c.b, &x, &y), c.y);
    EXPECT_EQ(x, c.x) << c.a << "," << c.b;
  }
}

TEST(TableTrig, DistanceIsFlatNearbyAndSphericalFarAway) {
  // One degree of latitude on the 6366707.02 m sphere.
  const double degree = 6366707.02 * kDeg;
  // One degree comes to about 111120 m.
  EXPECT_NEAR(ovnTrackDistance(10 * kDeg, 0, 11 * kDeg, 0), degree, 0.5);
  // Flat: longitude shrinks with the first point's table cosine; 59.6
  // degrees counts as 60.
  EXPECT_NEAR(ovnTrackDistance(59.6 * kDeg, 0, 59.6 * kDeg, 1 * kDeg), degree * 0.5, 1.0);
  // At 10 degrees or more the law of cosines: a quarter of a great circle.
  EXPECT_NEAR(ovnTrackDistance(0, 0, 0, 90 * kDeg), 6366707.02 * 3.14159265 / 2, 1.0);
  EXPECT_NEAR(ovnTrackDistance(0, 0, 90 * kDeg, 0), 6366707.02 * 3.14159265 / 2, 1.0);
  EXPECT_EQ(ovnTrackDistance(0.5, 0.5, 0.5, 0.5), 0.0f);
}

class TrackFile : public ::testing::Test {
 protected:
  cetest::TempDeviceRoot m_dir{"trkfile"};
  // Refers into m_dir, so m_dir must stay declared before it.
  const fs::path& m_root = m_dir.path();
  // A file whose header announces `announced` points and holds `held`.
  void Write(int16_t announced, int held) {
    // A 16-byte header, then 16 bytes a point. Fields not set below stay zero.
    std::vector<uint8_t> bytes(16 + 16 * held);
    ce::put_le16(bytes.data(), 1);
    ce::put_le16(bytes.data() + 2, static_cast<uint16_t>(announced));
    ce::put_le16(bytes.data() + 4, 7777);  // a stale index
    ce::put_le32(bytes.data() + 8, 1234);
    ce::put_le_f32(bytes.data() + 12, 99.5f);
    for (int i = 0; i < held; ++i) {
      ce::put_le_f32(bytes.data() + 16 + 16 * i, 10.0f + i);
      // The time sits 12 bytes into its record, and counts up from 100 so that a point can be told
      // by its time.
      ce::put_le32(bytes.data() + 28 + 16 * i, 100u + i);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test reads it. Opening it truncates what an earlier case left.
    std::ofstream(m_root / "ACTIVTRK.TRK", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

// A count above the capacity is cut to it and still succeeds, while a file that ends early returns
// -1 yet reports the points that arrived. A negative count reads nothing and succeeds.
TEST_F(TrackFile, ReadingBoundsTheCountAndTellsWhatItRead) {
  struct Case {
    const char* legend;
    int16_t announced;
    int held;
    uint16_t capacity;
    int32_t result;
    uint16_t read;
  } cases[] = {
      {"whole", 3, 3, 10, 0, 3},       {"more than the capacity", 8, 8, 5, 0, 5},
      {"short file", 6, 2, 10, -1, 2}, {"negative count", -4, 2, 10, 0, 0},
      {"empty", 0, 0, 10, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Write(c.announced, c.held);
    std::vector<ovnTrackPoint_t> points(c.capacity);
    ovnTrackSummary_t summary;
    // Starts at a value no case expects, so an unwritten result shows even where 0 is due.
    uint16_t read = 99;
    // With a null name the reader opens ACTIVTRK.TRK, the file Write makes.
    EXPECT_EQ(ovnReadTrackFile(points.data(), &summary, c.capacity, nullptr, &read), c.result);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(summary.m_nPoints, c.read);
    // Derived from the points read; the 7777 in the header is ignored.
    EXPECT_EQ(summary.m_nLastIndex, c.read - 1);  // -1 when empty
    // Taken from the header as it stands, not from the last point read.
    EXPECT_EQ(summary.m_nLastTime, 1234u);
    if (c.read > 0) {
      EXPECT_EQ(points[c.read - 1].m_nTime, 100u + c.read - 1);
    }
  }
  ovnTrackPoint_t p[1];
  ovnTrackSummary_t untouched;
  // A marker: a file that can't be opened must leave the caller's summary alone.
  untouched.m_nPoints = 42;
  EXPECT_EQ(ovnReadTrackFile(p, &untouched, 1, "missing.trk"), -1);
  EXPECT_EQ(untouched.m_nPoints, 42);
}

TEST_F(TrackFile, WritingAndReadingBack) {
  std::vector<ovnTrackPoint_t> points = {
      {1, 2, 3, 4}, {5.5f, -6.25f, 7, 8}, {9, 10, 11, 12}, {-13, 14, -15, 16}};
  ovnTrackSummary_t s;
  // One fewer than the vector holds: the summary's count decides how much is written, giving 16 +
  // 48 = 64 bytes.
  s.m_nPoints = 3;
  s.m_nLastIndex = 2;
  s.m_nLastTime = 16;
  // Not the length of these points, so reading it back shows the value is stored as given.
  s.m_fLength = 321.5f;
  ASSERT_EQ(ovnWriteTrackFile(points.data(), &s, 1, "\\t.trk"), 0);
  EXPECT_EQ(fs::file_size(m_root / "t.trk"), 16u + 3 * 16);
  std::vector<ovnTrackPoint_t> back(10);
  ovnTrackSummary_t r;
  ASSERT_EQ(ovnReadTrackFile(back.data(), &r, 10, "\\t.trk"), 0);
  EXPECT_EQ(r.m_nPoints, 3);
  EXPECT_EQ(r.m_fLength, 321.5f);
  EXPECT_EQ(back[0].m_fLongitude, -6.25f);
  EXPECT_EQ(back[2].m_nTime, 16u);

  ovnTrackSummary_t empty;
  // With no points to write, a null array is accepted and the header stands alone.
  ASSERT_EQ(ovnWriteTrackFile(nullptr, &empty, 0, "\\e.trk"), 0);
  EXPECT_EQ(fs::file_size(m_root / "e.trk"), 16u);
  // r still holds the 3 points counted above, so the 0 must come from this read.
  EXPECT_EQ(ovnReadTrackFile(back.data(), &r, 10, "\\e.trk"), 0);
  EXPECT_EQ(r.m_nPoints, 0);
}

}  // namespace
