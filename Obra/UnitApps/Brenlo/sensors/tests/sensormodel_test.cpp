// Sensor models: calibrated values per sensor kind, statistics, bins and
// the least-squares problem they feed.
#include "sensors/sensormodel.h"

#include <gtest/gtest.h>

#include "numerics/leastsquares.h"

namespace {

TEST(CSensorModel, CalibratedValuePerKind) {
  CVectorSensorModel compass(kSensorCompass), accel(kSensorAccelerometer);
  CSensorModel pressure(kSensorPressure);
  EXPECT_FALSE(compass.IsCalibrated());
  compass.m_raw[0] = 120;
  compass.m_zeroOffset[0] = 20;
  compass.m_raw[2] = 50;
  // GetValue here is the zero offset minus the raw reading, 20 - 120 = -100. The compass's third
  // axis keeps the sign of its reading, while the accelerometer's third axis is turned round as
  // well, 100 - 900 = -800.
  EXPECT_EQ(compass.GetValue(0), -100.0);
  EXPECT_EQ(compass.GetValue(2), 50.0);
  accel.m_raw[2] = 900;
  accel.m_zeroOffset[2] = 100;
  EXPECT_EQ(accel.GetValue(2), -800.0);
  pressure.m_raw[0] = 101325;
  EXPECT_EQ(pressure.GetValue(0), 101325.0);
  EXPECT_EQ(pressure.GetValue(3), 0.0);
  EXPECT_EQ(accel.m_kind, kSensorAccelerometer);
}

TEST(CSensorModel, StatisticsSkipMissingAxes) {
  CSensorModel m(kSensorCompass);
  // The result counts the axes present in this call, not the samples so far, so the second call
  // also answers 2.
  EXPECT_EQ(m.AccumulateMean(10, kNoReading, 30), 2);
  EXPECT_EQ(m.AccumulateMean(20, kNoReading, 30), 2);
  EXPECT_EQ(m.m_mean[0], 15);
  EXPECT_EQ(m.m_count[1], 0);
  // Among doubles DBL_MAX marks the missing axis, as kNoReading does among integers.
  EXPECT_EQ(m.UpdateExtremes(5.0, DBL_MAX, -7.0), 2);
  EXPECT_EQ(m.m_maximum[0], 5);
  EXPECT_EQ(m.m_minimum[2], -7);
  EXPECT_TRUE(m.ComputeRangeFromExtremes());
  // One sample makes both extremes of the axis 5, so the offset is 5 too.
  EXPECT_EQ(m.m_zeroOffset[0], 5);
  m.m_enabled = 0;
  EXPECT_FALSE(m.ComputeRangeFromExtremes());
  m.m_raw[0] = 3;
  m.m_raw[1] = kNoReading;
  m.m_raw[2] = 4;
  // The missing axis is left out of the norm: sqrt(9 + 16) = 5.
  EXPECT_EQ(m.RawNorm(), 5);
}

TEST(CVectorSensorModel, BinsDriftAndAxes) {
  CVectorSensorModel c(kSensorCompass);
  EXPECT_TRUE(c.HasAllAxes(0));
  EXPECT_FALSE(c.HasAllAxes(1));
  c.m_raw[0] = 1, c.m_raw[1] = 2, c.m_raw[2] = 3;
  EXPECT_TRUE(c.HasAllAxes(3));
  c.StoreSample(nullptr);
  ASSERT_EQ(c.m_bins.Count(), 1);
  EXPECT_EQ(c.m_bins[0].z, 3);
  EXPECT_EQ(c.CountFilledBins(), 1);
  EXPECT_EQ(c.GetDrift(0), 0);  // unset
  c.m_drift[0] = 0.1;
  c.m_drift[1] = 0.2;
  // The first axis's drift comes back negated, the second's as stored.
  EXPECT_EQ(c.GetDrift(0), -0.1);
  EXPECT_EQ(c.GetDrift(1), 0.2);
  EXPECT_EQ(c.GetDrift(2), 0);
}

TEST(CVectorSensorModel, FitterTakesReadingsAndIsRenewedEmpty) {
  CVectorSensorModel c(kSensorCompass);
  ASSERT_NE(c.m_fitter, nullptr);
  c.m_raw[0] = kNoReading, c.m_raw[1] = 5, c.m_raw[2] = 6;
  EXPECT_EQ(c.FeedFitter(), 1);
  // A missing reading still becomes a coordinate.
  EXPECT_EQ(c.m_fitter->Observations()[0].m_coordinates[0], 2147483647.0);
  // The result is the number of observations held, so feeding the same readings again adds a
  // second one.
  EXPECT_EQ(c.FeedFitter(), 2);
  EXPECT_TRUE(c.CreateFitter(kModelEllipse));
  EXPECT_EQ(c.m_fitter->Observations().Count(), 0);
  // A refused model kind still drops the previous fitter, and FeedFitter must then cope with a
  // null one.
  EXPECT_FALSE(c.CreateFitter(20));
  EXPECT_EQ(c.m_fitter, nullptr);
  EXPECT_EQ(c.FeedFitter(), 0);
}

}  // namespace
