// The calibration fits over the simulated unit turned through a full circle
// and over hand-made accelerometer readings on a circle.
#include <cmath>
#include <cstring>

#include "numerics/leastsquares.h"
#include "sensorfixture.h"
#include "sensors/calibration.h"

namespace {

using sensortest::SensorFixture;

struct CalibrationFitsTest : SensorFixture {
  void SetUp() override {
    SensorFixture::SetUp();
    MoveMagnetometer();
    ASSERT_TRUE(SensorsOpen(false));
    m = SensorManager();
    compass = m->Compass();
    compass->ResetCalibration();
    // A rough earlier calibration the fit refines.
    const double range[3] = {400, 600, 300}, zero[3] = {250, -200, 40};
    for (int a = 0; a < 3; ++a) {
      compass->m_range[a] = range[a];
      compass->m_zeroOffset[a] = zero[a];
    }
    compass->m_drift[0] = 0.01;
    compass->m_drift[1] = 0.02;
  }
  // Turns the unit in steps of `step` degrees and feeds each reading.
  void Turn(int observations, double step) {
    for (int i = 0; i < observations; ++i) {
      ce::sensors::set_heading(std::fmod(i * step, 360.0));
      ASSERT_TRUE(m->Update(-1, nullptr));
      compass->FeedFitter();
    }
  }
  void ExpectRecordIs(const CSensorModel& before) {
    EXPECT_EQ(0, std::memcmp(before.m_range, compass->m_range, sizeof before.m_range));
    EXPECT_EQ(0, std::memcmp(before.m_zeroOffset, compass->m_zeroOffset, sizeof before.m_range));
    EXPECT_EQ(0, std::memcmp(before.m_drift, compass->m_drift, sizeof before.m_drift));
  }
  static void Copy(const CSensorModel& from, CSensorModel& to) {
    std::memcpy(to.m_range, from.m_range, sizeof to.m_range);
    std::memcpy(to.m_zeroOffset, from.m_zeroOffset, sizeof to.m_zeroOffset);
    std::memcpy(to.m_drift, from.m_drift, sizeof to.m_drift);
  }
  CSensorManager* m = nullptr;
  CVectorSensorModel* compass = nullptr;
};

TEST_F(CalibrationFitsTest, FullTurnFindsOffsetsAndGains) {
  Turn(72, 5);
  ASSERT_TRUE(FitCompassCalibration(false));
  EXPECT_NEAR(compass->m_zeroOffset[0], 310, 4);
  EXPECT_NEAR(compass->m_zeroOffset[1], -260, 4);
  // The horizontal field is 450 counts at gain 1.
  EXPECT_NEAR(compass->m_range[0], 450 * 1.0, 450 * 0.02);
  EXPECT_NEAR(compass->m_range[1], 450 * 1.2, 450 * 1.2 * 0.02);
  // z takes no part in a two-axis fit; the misalignment is not asked for.
  EXPECT_EQ(compass->m_range[2], 300);
  EXPECT_EQ(compass->m_zeroOffset[2], 40);
  EXPECT_EQ(compass->m_drift[0], 0.01);
}

TEST_F(CalibrationFitsTest, MisalignmentFitWritesTheDriftTerms) {
  compass->m_fitter->m_misalignment = 1;
  Turn(72, 5);
  ASSERT_TRUE(FitCompassCalibration(false));
  EXPECT_NEAR(compass->m_drift[0], 0, 0.05);
  EXPECT_EQ(compass->m_drift[1], 0);  // beta stays fixed at 0
  EXPECT_NEAR(compass->m_zeroOffset[0], 310, 4);
}

TEST_F(CalibrationFitsTest, TooFewObservationsOrNoManagerChangeNothing) {
  CVectorSensorModel before(kSensorCompass);
  Copy(*compass, before);
  Turn(30, 12);
  EXPECT_FALSE(FitCompassCalibration(false));
  ExpectRecordIs(before);
  Turn(1, 0);
  {
    sensortest::Ticker t;
    ASSERT_TRUE(SensorsClose());
  }
  EXPECT_FALSE(FitCompassCalibration(false));
  EXPECT_FALSE(FitAccelerometerOffsets());
}

// After a nominal reset range x is 0, so gain x seeds as infinity: the fit
// fails and leaves the record, the drift terms included, as it was.
TEST_F(CalibrationFitsTest, FailedFitKeepsTheRecordWhole) {
  compass->m_range[0] = 0;
  CVectorSensorModel before(kSensorCompass);
  Copy(*compass, before);
  Turn(72, 5);
  EXPECT_FALSE(FitCompassCalibration(false));
  ExpectRecordIs(before);
}

TEST_F(CalibrationFitsTest, AccelerometerFitsOnlyTheXYOffsets) {
  CVectorSensorModel* a = m->Accelerometer();
  a->ResetCalibration();
  const double range[3] = {1000, 1000, 900}, zero[3] = {20, -25, 8};
  for (int i = 0; i < 3; ++i) {
    a->m_range[i] = range[i];
    a->m_zeroOffset[i] = zero[i];
  }
  a->m_drift[0] = 0.3;
  for (int i = 0; i < 36; ++i) {
    const double t = i * 10 * M_PI / 180;
    const int32_t raw[3] = {static_cast<int32_t>(std::lround(12 + 1000 * std::cos(t))),
                            static_cast<int32_t>(std::lround(-15 + 1000 * std::sin(t))), 8};
    a->m_fitter->AddSensorObservation(raw);
  }
  ASSERT_TRUE(FitAccelerometerOffsets());
  EXPECT_NEAR(a->m_zeroOffset[0], 12, 1);
  EXPECT_NEAR(a->m_zeroOffset[1], -15, 1);
  EXPECT_DOUBLE_EQ(a->m_range[0], 1000);  // the gains stay fixed
  EXPECT_DOUBLE_EQ(a->m_range[1], 1000);
  EXPECT_EQ(a->m_range[2], 900);
  EXPECT_EQ(a->m_zeroOffset[2], 8);
  EXPECT_EQ(a->m_drift[0], 0.3);
}

}  // namespace
