// Shared set-up of the sensor tests: a device root for the calibration
// files, the simulated unit at its defaults, the virtual clock and a ticker
// that moves it while a call waits, and calibrations written from the
// simulator's own chips.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "ce/clock.h"
#include "ce/sensordevices.h"
#include "cetest/deviceroot.h"
#include "sensors/sensormanager.h"

namespace sensortest {

// Advances the virtual clock one millisecond at a time while it lives, so
// the manager's bounded waits and spins run out.
class Ticker {
 public:
  Ticker()
      : thread_([this] {
          while (!stop_) {
            ce::virtual_clock_advance(1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
          }
        }) {}
  ~Ticker() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct SensorFixture : ::testing::Test {
  void SetUp() override {
    ce::virtual_clock_enable(100000);
    device.emplace("sensors");
    std::filesystem::create_directories(device->path() / "HDD");
    ce::sensors::reset();
    ResetHeadingSmoothing();
  }
  void TearDown() override {
    {
      Ticker t;
      SensorsClose();
    }
    ce::sensors::reset();
    device.reset();
    ce::virtual_clock_disable();
  }
  std::filesystem::path Hdd(const std::string& name) const { return device->path() / "HDD" / name; }

  // A hard-iron offset (310, -260) and gains (1.0, 1.2) on the
  // magnetometer, with +-2 counts of noise.
  static void MoveMagnetometer() {
    ce::sensors::Chip c = ce::sensors::chip(ce::sensors::kMagnetometer);
    c.offset[0] = 310;
    c.offset[1] = -260;
    c.gain[0] = 1.0;
    c.gain[1] = 1.2;
    c.noise = 2;
    ce::sensors::set_chip(ce::sensors::kMagnetometer, c);
  }

  // Calibration records that undo the simulator's chips: zero offsets at
  // the chip offsets, ranges at the gains, identity rotation.
  // Calibrates `m` from the chips and stores that as both the user and
  // the factory calibration.
  static void StoreChipCalibration(CSensorManager* m) {
    CalibrateFromChips(m);
    ASSERT_TRUE(m->WriteCalibration("SensorUserCalib.bin"));
    ASSERT_TRUE(m->WriteCalibration("SensorFactCalib.bin"));
  }
  static void CalibrateFromChips(CSensorManager* m) {
    for (int dev = 0; dev < 2; ++dev) {
      const ce::sensors::Chip c = ce::sensors::chip(static_cast<ce::sensors::Device>(dev));
      CSensorModel* model = m->Model(dev);
      model->ResetCalibration();
      for (int a = 0; a < 3; ++a) {
        model->m_zeroOffset[a] = c.offset[a];
        model->m_range[a] = c.gain[a];
        model->m_referenceOffset[a] = c.offset[a];
      }
    }
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(Hdd(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::optional<cetest::TempDeviceRoot> device;
};

}  // namespace sensortest
