// The demo device as a unit with the electronic compass and the barometer:
// its product is the variant that has them, and the sensors open on its
// calibration file and read the simulated unit's heading and pressure.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ce/clock.h"
#include "ce/files.h"
#include "ce/sensordevices.h"
#include "sensors/sensormodel.h"
#include "sensors/sensormanager.h"
#include "trekdemo/devicedata.h"

namespace fs = std::filesystem;

namespace {

TEST(DemoSensors, TheDemoUnitHasACalibratedCompassAndABarometer) {
  ce::VirtualClockScope clock(100000);
  ce::sensors::reset();
  const fs::path root = fs::temp_directory_path() / ("demosensors_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const std::string saved = ce::device_root();
  std::string error;
  ASSERT_TRUE(trekdemo::WriteDemoDevice(root.string(), &error)) << error;

  // The variant with the compass and the barometer ("BRENLO1").
  std::string ini;
  ASSERT_TRUE(ce::resolve_device_path(trekdemo::kIniPath, ini));
  std::ifstream in(ini);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[VERSION]\nProductName=BRENLO1\n"), std::string::npos);

  ASSERT_TRUE(SensorsOpen(true)) << "the sensors open on the demo's calibration";
  EXPECT_TRUE(SensorsCalibrationLoaded());
  CSensorManager* m = SensorManager();
  for (double heading : {0.0, 90.0, 210.0, 300.0}) {
    SCOPED_TRACE(heading);
    ce::sensors::set_heading(heading);
    ResetHeadingSmoothing();
    double p = 0, q = 0;
    for (int i = 0; i < 120; ++i) {
      ASSERT_TRUE(m->Update(-1, nullptr));
      ASSERT_TRUE(m->Compass()->ComputeHeadingVector(&p, &q, m->Accelerometer(), 0.7, 3, 0));
    }
    double h = std::fmod(90.0 - std::atan2(q, p) * 180.0 / M_PI, 360.0);
    if (h < 0) h += 360.0;
    double e = std::fmod(std::fabs(h - heading), 360.0);
    EXPECT_LT(e > 180 ? 360 - e : e, 2.0) << "read " << h;
  }
  ce::sensors::Unit u = ce::sensors::unit();
  u.pressure = 98765;
  ce::sensors::set_unit(u);
  ASSERT_TRUE(m->Update(kSensorPressure, nullptr));
  EXPECT_EQ(m->Model(kSensorPressure)->GetValue(0), 98765);

  // Written once: a calibration the unit's own run made is kept.
  ASSERT_TRUE(m->WriteCalibration("SensorFactCalib.bin"));
  std::string host;
  ASSERT_TRUE(ce::resolve_device_path(trekdemo::kSensorCalibrationPath, host));
  const auto size = fs::file_size(host);
  std::ofstream(host, std::ios::app) << "x";
  ASSERT_TRUE(trekdemo::WriteDemoDevice(root.string(), &error)) << error;
  EXPECT_EQ(fs::file_size(host), size + 1);
  SensorsClose();
  ce::sensors::reset();
  ce::set_device_root(saved);
  fs::remove_all(root);
}

}  // namespace
