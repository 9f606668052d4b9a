// The compass heading vector over the simulated unit: a full turn level and
// tilted, the interference tables, face-down, and the outlier smoothing.
#include <cmath>

#include "sensorfixture.h"

namespace {

using sensortest::SensorFixture;
using sensortest::Ticker;

double Heading(double p, double q) {
  double h = std::fmod(90.0 - std::atan2(q, p) * 180.0 / M_PI, 360.0);
  return h < 0 ? h + 360.0 : h;
}

double AngleError(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

struct HeadingVectorTest : SensorFixture {
  void SetUp() override {
    SensorFixture::SetUp();
    ASSERT_TRUE(SensorsOpen(false));
    m = SensorManager();
    CalibrateFromChips(m);
  }
  // The heading once the smoothing has settled on a held unit (calm steps
  // keep 0.95 of the previous output: 0.95^120 of a step is left).
  double Settled() {
    double p = 0, q = 0;
    for (int i = 0; i < 120; ++i) {
      EXPECT_TRUE(m->Update(-1, nullptr));
      EXPECT_TRUE(m->Compass()->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0.7, 3, 0));
    }
    EXPECT_NEAR(p * p + q * q, 1.0, 1e-9);
    return Heading(p, q);
  }
  CSensorManager* m = nullptr;
};

// Tilts about one axis at a time: the compensation is first-order in the
// cross term (see headingvector.cpp), and the board's two z gains (1.12,
// 1.34) bracket the simulated chip's 1/1.23, so 2 degrees holds with noise.
TEST_F(HeadingVectorTest, FullTurnLevelAndTiltedWithinTwoDegrees) {
  for (int dev = 0; dev < 2; ++dev) {
    auto chip = ce::sensors::chip(static_cast<ce::sensors::Device>(dev));
    chip.noise = 2;
    ce::sensors::set_chip(static_cast<ce::sensors::Device>(dev), chip);
  }
  struct Tilt {
    const char* legend;
    double pitch, roll;
  } tilts[] = {{"level", 0, 0},
               {"nose up 20", 20, 0},
               {"nose down 20", -20, 0},
               {"right down 20", 0, 20},
               {"left down 20", 0, -20}};
  for (const Tilt& t : tilts) {
    SCOPED_TRACE(t.legend);
    ce::sensors::set_tilt(t.pitch, t.roll);
    double worst = 0;
    for (int h = 0; h < 360; h += 10) {
      ce::sensors::set_heading(h);
      const double e = AngleError(Settled(), h);
      worst = std::max(worst, e);
      EXPECT_LT(e, 2.0) << "heading " << h;
    }
    RecordProperty(t.legend, std::to_string(worst));
  }
}

TEST_F(HeadingVectorTest, CompassHeadingCallForTheCompassScreen) {
  ce::sensors::set_heading(135);
  double h = -1;
  {
    Ticker ticker;  // the first call measures the offsets
    ASSERT_TRUE(SensorCompassHeading(&h));
  }
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(SensorCompassHeading(&h));
  EXPECT_LT(AngleError(h, 135), 2.0);
  // Uncalibrated: refused, the caller's heading kept.
  m->Compass()->ResetCalibration();
  EXPECT_FALSE(SensorCompassHeading(&h));
  EXPECT_LT(AngleError(h, 135), 2.0);
}

TEST_F(HeadingVectorTest, RefusedWithoutCalibrationAxesOrDuringMeasurement) {
  ASSERT_TRUE(m->Update(-1, nullptr));
  double p = 5, q = 5;
  m->m_measuring = 1;
  EXPECT_FALSE(m->Compass()->ComputeHeadingVector(&p, &q, nullptr, 0.7, 3, 0));
  m->m_measuring = 0;
  m->Compass()->m_raw[2] = kNoReading;
  EXPECT_FALSE(m->Compass()->ComputeHeadingVector(&p, &q, nullptr, 0.7, 3, 0));
  EXPECT_EQ(p, 5);
  EXPECT_EQ(q, 5);
}

// Backlight level 0 adds all three rows: x +644, y -12, z -282 on the
// calibrated axes; level 3 and power state 0 add nothing.
TEST_F(HeadingVectorTest, BacklightAndPowerTables) {
  ce::sensors::set_tilt(0, 20);  // z enters through the roll term
  ASSERT_TRUE(m->Update(-1, nullptr));
  CVectorSensorModel* c = m->Compass();
  auto vector = [&](int32_t backlight, int32_t power) {
    ResetHeadingSmoothing();
    double p = 0, q = 0;
    EXPECT_TRUE(c->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0.7, backlight, power));
    return std::make_pair(p, q);
  };
  const int32_t raw[3] = {c->m_raw[0], c->m_raw[1], c->m_raw[2]};
  const auto dark = vector(0, 0);
  // Calibrated x is the negated raw x: +644 there is -644 in the raw.
  c->m_raw[0] = raw[0] - 644;
  c->m_raw[1] = raw[1] - 12;
  c->m_raw[2] = raw[2] - 282;
  const auto shifted = vector(3, 0);
  EXPECT_NEAR(dark.first, shifted.first, 1e-12);
  EXPECT_NEAR(dark.second, shifted.second, 1e-12);
  // Power state 1: x -385, y +16, z +134.
  c->m_raw[0] = raw[0];
  c->m_raw[1] = raw[1];
  c->m_raw[2] = raw[2];
  const auto powered = vector(3, 1);
  c->m_raw[0] = raw[0] + 385;
  c->m_raw[1] = raw[1] + 16;
  c->m_raw[2] = raw[2] + 134;
  const auto moved = vector(7, -1);  // out of range: level 3, state 0
  EXPECT_NEAR(powered.first, moved.first, 1e-12);
  EXPECT_NEAR(powered.second, moved.second, 1e-12);
}

TEST_F(HeadingVectorTest, FaceDownNegatesPOnly) {
  ce::sensors::set_heading(60);
  ASSERT_TRUE(m->Update(-1, nullptr));
  CVectorSensorModel* c = m->Compass();
  CSensorModel* a = m->Accelerometer();
  double p0, q0, p1, q1;
  ASSERT_TRUE(c->ComputeHeadingVector(&p0, &q0, a, 0, 3, 0));
  ASSERT_TRUE(c->ComputeHeadingVector(&p0, &q0, a, 0, 3, 0));
  // The same field with the accelerometer reading face down.
  a->m_raw[2] = static_cast<int32_t>(a->m_zeroOffset[2]) - 1000;
  ASSERT_TRUE(c->ComputeHeadingVector(&p1, &q1, a, 0, 3, 0));
  EXPECT_NEAR(p1, -p0, 1e-12);
  EXPECT_NEAR(q1, q0, 1e-12);
}

TEST_F(HeadingVectorTest, OneJumpIsReplacedTwoAreTaken) {
  CVectorSensorModel* c = m->Compass();
  ASSERT_TRUE(m->Update(-1, nullptr));
  double p, q;
  ASSERT_TRUE(c->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0, 3, 0));
  EXPECT_LT(AngleError(Heading(p, q), 0), 0.5);
  ce::sensors::set_heading(180);
  ASSERT_TRUE(m->Update(-1, nullptr));
  ASSERT_TRUE(c->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0, 3, 0));
  EXPECT_LT(AngleError(Heading(p, q), 0), 0.5) << "a single jump is an outlier";
  ASSERT_TRUE(c->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0.7, 3, 0));
  EXPECT_LT(AngleError(Heading(p, q), 180), 0.5) << "a second one is taken at once";
}

TEST_F(HeadingVectorTest, CalmChangesAreSmoothedHarder) {
  CVectorSensorModel* c = m->Compass();
  ASSERT_TRUE(m->Update(-1, nullptr));
  double p, q;
  ASSERT_TRUE(c->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0.7, 3, 0));
  ce::sensors::set_heading(10);
  ASSERT_TRUE(m->Update(-1, nullptr));
  ASSERT_TRUE(c->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0.7, 3, 0));
  // 0.05 of the way to 10 degrees, not 0.3 of it.
  EXPECT_NEAR(Heading(p, q), 0.5, 0.1);
  // Without an accelerometer nothing is smoothed.
  ASSERT_TRUE(c->ComputeHeadingVector(&p, &q, nullptr, 0.7, 3, 0));
  EXPECT_NEAR(Heading(p, q), 10, 0.2);
}

}  // namespace
