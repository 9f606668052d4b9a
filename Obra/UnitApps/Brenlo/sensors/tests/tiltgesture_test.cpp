// The tilt gesture poll over the simulated accelerometer: first and
// unchanged readings, a tilt, a steady movement, the disabling command and
// an unusable accelerometer.
#include "sensors/tiltgesture.h"

#include "sensorfixture.h"

namespace {

using sensortest::SensorFixture;

struct TiltGestureTest : SensorFixture {
  void SetUp() override {
    SensorFixture::SetUp();
    ResetTiltGestureState();
    ASSERT_TRUE(SensorsOpen(false));
    CalibrateFromChips(SensorManager());
  }
  void TearDown() override {
    ResetTiltGestureState();
    SensorFixture::TearDown();
  }
  static int32_t Poll(int32_t command = 0, double alpha = 0) {
    return PollTiltGesture(command, alpha, 10000, 10000);
  }
};

TEST_F(TiltGestureTest, FirstAndUnchangedReadingsAnswerNoChange) {
  EXPECT_EQ(Poll(25), kTiltNoChange);
  EXPECT_EQ(Poll(), kTiltNoChange);
  ce::sensors::set_tilt(0, 5);
  EXPECT_EQ(Poll(), kTiltNone);
}

TEST_F(TiltGestureTest, HeldTiltIsReportedByAxisAndSide) {
  auto chip = ce::sensors::chip(ce::sensors::kAccelerometer);
  chip.noise = 3;  // a held unit's readings still move a little
  ce::sensors::set_chip(ce::sensors::kAccelerometer, chip);
  struct Case {
    const char* legend;
    double pitch, roll;
    int32_t expected;
  } cases[] = {
      {"right side down: x about +643", 0, 40, kTiltXUp},
      {"left side down", 0, -40, kTiltXDown},
      {"nose down: y about +766", -40, 0, kTiltYDown},
      {"nose up", 40, 0, kTiltYUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::sensors::set_tilt(0, 0);
    EXPECT_EQ(Poll(25), kTiltNoChange);
    ce::sensors::set_tilt(c.pitch, c.roll);
    EXPECT_EQ(Poll(), kTiltNone) << "accumulator not past 1000 yet";
    EXPECT_EQ(Poll(), c.expected);
  }
}

TEST_F(TiltGestureTest, SteadyRollIsAMovementAlongX) {
  ce::sensors::set_tilt(0, -30);
  EXPECT_EQ(Poll(25), kTiltNoChange);
  for (double roll : {-15.0, 0.0, 15.0}) {
    ce::sensors::set_tilt(0, roll);
    EXPECT_EQ(Poll(), kTiltNone) << roll;
  }
  ce::sensors::set_tilt(0, 30);
  EXPECT_EQ(Poll(), kTiltMoveX);
}

TEST_F(TiltGestureTest, DisabledForTheRestOfTheProcess) {
  EXPECT_EQ(Poll(24), kTiltDisabled);
  EXPECT_EQ(Poll(25), kTiltDisabled);
  EXPECT_EQ(Poll(26), kTiltDisabled);
}

TEST_F(TiltGestureTest, UnusableAccelerometer) {
  SensorManager()->Accelerometer()->ResetCalibration();
  EXPECT_EQ(Poll(25), kTiltUnavailable);
  SensorManager()->m_measuring = 1;
  EXPECT_EQ(Poll(), kTiltUnavailable);
  SensorManager()->m_measuring = 0;
  ASSERT_TRUE(SensorsClose());
  EXPECT_EQ(Poll(), kTiltUnavailable);
  // Command 26 opens the sensors again (here without a calibration file,
  // so they close again at once).
  EXPECT_EQ(Poll(26), kTiltUnavailable);
}

}  // namespace
