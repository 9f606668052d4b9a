// The sensor manager as the screens meet it: open and close with the
// calibration files, the reader thread and its handshake, reads on the
// caller's thread, dropped cycles, the compass offset measurement and the
// calibration file's format.
#include "sensors/sensormanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ce/deviceio.h"
#include "ce/files.h"
#include "deckapp/deckapp.h"
#include "sensorfixture.h"

namespace {

using sensortest::SensorFixture;
using sensortest::Ticker;

// A calibration file of `size` bytes whose blocks carry recognisable values:
// every double of block b is b * 1000 + its index in the block.
std::vector<uint8_t> CalibBytes(size_t size) {
  std::vector<uint8_t> out(kCalibFileBytes);
  for (int b = 0; b < 4; ++b)
    for (int i = 0; i < 27; ++i) {
      const double v = b * 1000 + i;
      std::memcpy(out.data() + b * kCalibBlockBytes + 8 * i, &v, 8);
    }
  out.resize(size);
  return out;
}

struct SensorManagerTest : SensorFixture {};

TEST_F(SensorManagerTest, OpenLoadsTheUserFileElseTheFactoryFileElseClosesAgain) {
  struct Case {
    const char* legend;
    bool user, factory;
    bool opened;
    double firstRange;
  } cases[] = {
      {"user file", true, true, true, 0},
      {"factory file only", false, true, true, 0},
      {"neither", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::filesystem::remove(Hdd("SensorUserCalib.bin"));
    std::filesystem::remove(Hdd("SensorFactCalib.bin"));
    auto user = CalibBytes(kCalibFileBytes);
    const double marker = 7;
    std::memcpy(user.data(), &marker, 8);
    if (c.user) WriteFile("SensorUserCalib.bin", user);
    if (c.factory) WriteFile("SensorFactCalib.bin", CalibBytes(kCalibFileBytes));
    EXPECT_EQ(SensorsOpen(true), c.opened);
    EXPECT_EQ(SensorsCalibrationLoaded(), c.opened);
    if (c.opened) {
      ASSERT_NE(SensorManager(), nullptr);
      EXPECT_EQ(SensorManager()->Model(0)->m_range[0], c.user ? 7 : 0);
      EXPECT_EQ(SensorManager()->m_calibrationInvalid, 0);
      EXPECT_TRUE(ce::sensors::compass_on());
      EXPECT_EQ(ce::sensors::baro_mode(), 0);
      EXPECT_TRUE(SensorsClose());
    }
    // Nothing left open: no manager, the compass and barometer switched off.
    EXPECT_EQ(SensorManager(), nullptr);
    EXPECT_FALSE(ce::sensors::compass_on());
  }
}

TEST_F(SensorManagerTest, MissingAccelerometerMeansNoSensors) {
  ce::sensors::set_present(ce::sensors::kAccelerometer, false);
  EXPECT_FALSE(SensorsOpen(false));
  EXPECT_EQ(SensorManager(), nullptr);
  EXPECT_FALSE(SensorsProbe());
  ce::sensors::set_present(ce::sensors::kAccelerometer, true);
  EXPECT_TRUE(SensorsProbe());
  EXPECT_EQ(SensorManager(), nullptr);  // the probe closes again
}

TEST_F(SensorManagerTest, CalibrationFileReadsWholeOrFlagsInvalid) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  WriteFile("whole.bin", CalibBytes(864));
  WriteFile("short.bin", CalibBytes(863));
  EXPECT_TRUE(m->ReadCalibration("whole.bin"));
  EXPECT_EQ(m->m_calibrationInvalid, 0);
  EXPECT_EQ(m->Model(3)->m_rotation(2, 2), 3026);
  for (int k = 0; k < 4; ++k) m->Model(k)->ResetCalibration();
  EXPECT_FALSE(m->ReadCalibration("short.bin"));
  EXPECT_EQ(m->m_calibrationInvalid, 1);
  // The first three blocks and the fourth up to its last matrix element.
  EXPECT_EQ(m->Model(2)->m_rotation(2, 2), 2026);
  EXPECT_EQ(m->Model(3)->m_range[0], 3000);
  EXPECT_EQ(m->Model(3)->m_rotation(2, 1), 3025);
  EXPECT_NE(m->Model(3)->m_rotation(2, 2), 3026);
  // A missing file changes nothing.
  m->m_calibrationInvalid = 0;
  EXPECT_FALSE(m->ReadCalibration("none.bin"));
  EXPECT_EQ(m->m_calibrationInvalid, 0);
}

TEST_F(SensorManagerTest, WriteReplacesTheFileAndDumpsTheRecords) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  WriteFile("SensorUserCalib.bin", std::vector<uint8_t>(900, 0xEE));
  CalibrateFromChips(m);
  m->Model(1)->m_reserved[5] = 42;
  ASSERT_TRUE(m->WriteCalibration("SensorUserCalib.bin"));
  std::ifstream f(Hdd("SensorUserCalib.bin"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 864u);
  EXPECT_FALSE(std::filesystem::exists(Hdd("SensorUserCalib.bin.new")));
  const std::string dump = bytes.substr(864);
  EXPECT_EQ(dump.rfind("Accelerometer\r\nX  Range = ", 0), 0u) << dump;
  EXPECT_NE(
      dump.find(
          "Compass\r\nX  Range =          1  Zero Off =        120  Refr Off =        120\r\n"),
      std::string::npos);
  // Drift and matrix for the vector sensors only.
  size_t drifts = 0;
  for (size_t at = 0; (at = dump.find("Rot Matrix:\r\n", at)) != std::string::npos; ++at) ++drifts;
  EXPECT_EQ(drifts, 2u);
  EXPECT_EQ(dump.find("Drift", dump.find("Pressure")), std::string::npos);
  // Read back: the reserved doubles come through.
  for (int k = 0; k < 4; ++k) m->Model(k)->ResetCalibration();
  m->Model(1)->m_reserved[5] = 0;
  ASSERT_TRUE(m->ReadCalibration("SensorUserCalib.bin"));
  EXPECT_EQ(m->Model(1)->m_reserved[5], 42);
  EXPECT_EQ(m->Model(1)->m_zeroOffset[1], -80);
  // Names that do not fit the 128-byte path are refused, the file kept.
  const std::string longName(123, 'a');
  EXPECT_FALSE(m->WriteCalibration(longName.c_str()));
  EXPECT_FALSE(m->ReadCalibration(longName.c_str()));
  EXPECT_TRUE(m->WriteCalibration(std::string(122, 'b').c_str()));
}

// Each of a block's 27 doubles is a value of its own (b * 1000 + its index),
// so a field read from or written to another's place shows.
TEST_F(SensorManagerTest, EveryCalibrationFieldReadsAndWritesAtItsPlace) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  const std::vector<uint8_t> bytes = CalibBytes(kCalibFileBytes);
  WriteFile("fields.bin", bytes);
  ASSERT_TRUE(m->ReadCalibration("fields.bin"));
  for (int b = 0; b < 4; ++b) {
    SCOPED_TRACE(b);
    const CSensorModel& model = *m->Model(b);
    std::vector<double> got(model.m_range, model.m_range + 3);
    got.insert(got.end(), model.m_zeroOffset, model.m_zeroOffset + 3);
    got.insert(got.end(), model.m_referenceOffset, model.m_referenceOffset + 3);
    got.insert(got.end(), model.m_drift, model.m_drift + 3);
    got.insert(got.end(), model.m_reserved, model.m_reserved + 6);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) got.push_back(model.m_rotation(r, c));
    std::vector<double> want;
    for (int i = 0; i < 27; ++i) want.push_back(b * 1000 + i);
    EXPECT_EQ(want, got);
  }
  ASSERT_TRUE(m->WriteCalibration("copy.bin"));
  std::ifstream f(Hdd("copy.bin"), std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
  ASSERT_GE(written.size(), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), written.begin()));
}

// A write failing at each of its writes in turn (four blocks, then the
// dump) answers false and leaves the old file as it was, with no temporary
// beside it; once no write fails the file is replaced.
TEST_F(SensorManagerTest, AWriteFailingAnywhereKeepsTheOldFile) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  CalibrateFromChips(m);
  const std::vector<uint8_t> old(900, 0xEE);
  WriteFile("SensorUserCalib.bin", old);
  auto bytesOf = [this](const char* name) {
    std::ifstream f(Hdd(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
  };
  uint32_t failing = 1;
  for (; failing < 20; ++failing) {
    SCOPED_TRACE(failing);
    ce::fail_file_writes_from(failing);
    const bool written = m->WriteCalibration("SensorUserCalib.bin");
    ce::fail_file_writes_from(0);
    if (written) break;
    EXPECT_EQ(old, bytesOf("SensorUserCalib.bin"));
    EXPECT_FALSE(std::filesystem::exists(Hdd("SensorUserCalib.bin.new")));
  }
  EXPECT_GE(failing, 6u) << "fewer writes than blocks and dump";
  EXPECT_LT(failing, 20u);
  const std::vector<uint8_t> now = bytesOf("SensorUserCalib.bin");
  ASSERT_GT(now.size(), static_cast<size_t>(kCalibFileBytes));
  EXPECT_NE(old, now);
}

TEST_F(SensorManagerTest, UpdateWithoutAReaderReadsOnTheCallersThread) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  EXPECT_FALSE(ReaderThreadExists());
  ASSERT_TRUE(m->Update(-1, nullptr));
  EXPECT_EQ(m->Model(1)->m_raw[0], 120);
  EXPECT_EQ(m->Model(2)->m_raw[0], 101325);
  EXPECT_EQ(m->Model(3)->m_raw[0], 215);
  EXPECT_EQ(ce::sensors::requests(ce::sensors::kCompassRead), 1);
}

TEST_F(SensorManagerTest, ExactZeroAxisDropsTheWholeCycle) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  ASSERT_TRUE(m->Update(-1, nullptr));
  const int32_t accelBefore = m->Model(0)->m_raw[2];
  ce::sensors::set_tilt(30, 0);
  ce::sensors::set_zero_axis(2);
  EXPECT_FALSE(m->Update(-1, nullptr));
  // Not even the accelerometer, read before the compass, was published.
  EXPECT_EQ(m->m_published[2], accelBefore);
  ce::sensors::set_zero_axis(-1);
  ASSERT_TRUE(m->Update(-1, nullptr));
  EXPECT_NE(m->m_published[2], accelBefore);
}

TEST_F(SensorManagerTest, FailedBarometerPublishesNoPressureKeepsTemperature) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  ASSERT_TRUE(m->Update(-1, nullptr));
  ce::sensors::fail_request(ce::sensors::kBaroRead, true);
  ASSERT_TRUE(m->Update(-1, nullptr));
  EXPECT_EQ(m->Model(2)->m_raw[0], kNoReading);
  EXPECT_EQ(m->Model(3)->m_raw[0], 215);
}

TEST_F(SensorManagerTest, EnableTwiceSendsTheRequestsOnce) {
  ASSERT_TRUE(SensorsOpen(false));
  EXPECT_TRUE(SensorManager()->Enable(1));
  EXPECT_EQ(ce::sensors::requests(ce::sensors::kCompassPower), 1);
  EXPECT_EQ(ce::sensors::requests(ce::sensors::kBaroMode), 1);
  ce::sensors::fail_request(ce::sensors::kBaroMode, true);
  EXPECT_FALSE(SensorManager()->Enable(0));
  EXPECT_FALSE(SensorManager()->Update(-1, nullptr));  // not enabled any more
}

TEST_F(SensorManagerTest, ReaderPublishesAndSuspendedReaderLeavesTheReadToTheCaller) {
  Ticker ticker;
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  ASSERT_TRUE(StartReaderThread());
  ASSERT_TRUE(ReaderThreadRunning());
  // The reader's cycles bring a new heading without the caller reading.
  ce::sensors::set_heading(90);
  for (int i = 0; i < 2000 && m->m_published[3] != 120 + 450; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_EQ(m->m_published[3], 120 + 450);
  ASSERT_TRUE(m->Update(-1, nullptr));
  EXPECT_EQ(m->Model(1)->m_raw[0], 120 + 450);

  SensorsSuspend();
  EXPECT_TRUE(ReaderThreadExists());
  EXPECT_FALSE(ReaderThreadRunning());
  const int32_t reads = ce::sensors::requests(ce::sensors::kCompassRead);
  ce::sensors::set_heading(0);
  ASSERT_TRUE(m->Update(-1, nullptr));
  EXPECT_EQ(ce::sensors::requests(ce::sensors::kCompassRead), reads + 1);
  EXPECT_EQ(m->Model(1)->m_raw[0], 120);
  SensorsResume();
  EXPECT_TRUE(ReaderThreadRunning());
  EXPECT_TRUE(SensorsClose());
  EXPECT_FALSE(ReaderThreadExists());
}

TEST_F(SensorManagerTest, CloseKeepsTheManagerWhileTheReaderHangs) {
  Ticker ticker;
  ASSERT_TRUE(SensorsOpen(false));
  ASSERT_TRUE(StartReaderThread());
  ce::sensors::set_stall(true);
  // Wait until the reader is inside the stalled driver.
  const int32_t before = ce::sensors::requests(ce::sensors::kAccelRead);
  for (int i = 0; i < 5000 && ce::sensors::requests(ce::sensors::kAccelRead) == before; ++i)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(SensorsClose());
  EXPECT_NE(SensorManager(), nullptr);
  EXPECT_TRUE(ReaderThreadExists());
  ce::sensors::set_stall(false);
  EXPECT_TRUE(SensorsClose());
  EXPECT_EQ(SensorManager(), nullptr);
}

// The set/reset measurement: A after the negative pulse, B after the
// positive one; offset (A + B) / 2 truncated toward zero, a pass only when
// the spread exceeds 500.
// Found with a damaged calibration file: NaN or 1e300 compass reference
// offsets, with a failing set/reset pulse, reached an undefined cast to an
// integer. Such a file is refused and the compass keeps no value of it.
TEST_F(SensorManagerTest, CalibrationOutOfRangeIsRefusedAndNeverCounted) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  struct Case {
    const char* legend;
    double value;
    int at;  // double index within the compass block
  } cases[] = {
      {"NaN reference offset", std::nan(""), 6},          {"1e300 reference offset", 1e300, 7},
      {"reference offset past 32 bits", 2147483648.0, 8}, {"infinite drift", INFINITY, 9},
      {"NaN in the rotation", std::nan(""), 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<uint8_t> bytes = CalibBytes(kCalibFileBytes);
    std::memcpy(bytes.data() + kCalibBlockBytes * kSensorCompass + 8 * c.at, &c.value, 8);
    WriteFile("bad.bin", bytes);
    EXPECT_FALSE(m->ReadCalibration("bad.bin"));
    EXPECT_EQ(m->m_calibrationInvalid, 1);
    CVectorSensorModel* compass = m->Compass();
    for (double v : compass->m_referenceOffset) EXPECT_EQ(v, 0);
    EXPECT_EQ(m->Model(kSensorAccelerometer)->m_range[0], 0) << "a good block keeps its values";
  }
  // A reference offset that slipped past the file still measures to counts.
  m->Compass()->m_referenceOffset[0] = std::nan("");
  m->Compass()->m_referenceOffset[1] = 1e300;
  ce::sensors::fail_request(ce::sensors::kCompassPulseNegative, true);
  {
    Ticker ticker;
    EXPECT_FALSE(m->MeasureCompassOffset(1));
  }
  ce::sensors::fail_request(ce::sensors::kCompassPulseNegative, false);
  EXPECT_EQ(m->Compass()->m_measuredOffset[0], 0);
  EXPECT_EQ(m->Compass()->m_measuredOffset[1], INT32_MAX);
}

TEST_F(SensorManagerTest, CompassOffsetMeasurement) {
  struct Case {
    const char* legend;
    double heading, horizontal, vertical;
    double gainX;
    int32_t offsetX, biasX;
    bool passes;
    int32_t offsetXMeasured;
  } cases[] = {
      // y spread 2 x 250 = 500 exactly: no pass, offsets from the reference.
      {"spread 500 fails", 0, 250, 0, 1, 120, 0, false, 0},
      {"spread 502 passes", 0, 251, 0, 1, 120, 0, true, 120},
      // x: A = -2 - 3 = -5, B = -2 + 3 + 1 = 2; (-5 + 2) / 2 = -1 (not -2).
      {"truncates toward zero", 45, 450, 200, 3.0 / (450 * std::sin(M_PI / 4)), -2, 1, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::sensors::reset();
    ce::sensors::Unit u;
    u.heading = c.heading;
    u.fieldHorizontal = c.horizontal;
    u.fieldVertical = c.vertical;
    ce::sensors::set_unit(u);
    ce::sensors::Chip chip = ce::sensors::chip(ce::sensors::kMagnetometer);
    chip.gain[0] = c.gainX;
    chip.gain[1] = 1;
    chip.offset[0] = c.offsetX;
    chip.pulseBias[0] = c.biasX;
    ce::sensors::set_chip(ce::sensors::kMagnetometer, chip);
    ASSERT_TRUE(SensorsOpen(false));
    CVectorSensorModel* compass = SensorManager()->Compass();
    compass->m_referenceOffset[0] = 0.0;
    compass->m_referenceOffset[1] = 0.0;
    compass->m_referenceOffset[2] = 0.0;
    compass->m_drift[2] = 0;  // as a file without a reference temperature leaves it
    bool result;
    {
      Ticker ticker;
      result = SensorManager()->MeasureCompassOffset(1);
    }
    EXPECT_EQ(result, c.passes);
    EXPECT_EQ(compass->m_measuredOffset[0], c.offsetXMeasured);
    if (c.passes) {
      EXPECT_EQ(compass->m_referenceOffset[0], c.offsetXMeasured);
      EXPECT_EQ(SensorManager()->Model(kSensorTemperature)->m_offsetTemperature, 215);
      EXPECT_EQ(compass->m_drift[2], 215);
    }
    EXPECT_EQ(SensorManager()->m_measuring, 0);
    for (int k = 0; k < kSensorCount; ++k) EXPECT_TRUE(SensorManager()->Model(k)->m_enabled);
    Ticker ticker;
    ASSERT_TRUE(SensorsClose());
  }
}

TEST_F(SensorManagerTest, OffsetMeasurementWaitsItsFiveMinutes) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  {
    Ticker ticker;
    ASSERT_TRUE(m->MeasureCompassOffset(0));
  }
  const DWORD started = CompassOffsetTick();
  const int32_t pulses = ce::sensors::requests(ce::sensors::kCompassPulsePositive);
  ce::virtual_clock_advance(started + 299999 - GetTickCount());
  EXPECT_TRUE(m->MeasureCompassOffset(0));
  EXPECT_EQ(ce::sensors::requests(ce::sensors::kCompassPulsePositive), pulses);
  ce::virtual_clock_advance(1);
  {
    Ticker ticker;
    EXPECT_TRUE(m->MeasureCompassOffset(0));
  }
  EXPECT_GT(ce::sensors::requests(ce::sensors::kCompassPulsePositive), pulses);
}

TEST_F(SensorManagerTest, ResetToNominalTakesTheCurrentReading) {
  ASSERT_TRUE(SensorsOpen(false));
  CSensorManager* m = SensorManager();
  ASSERT_TRUE(m->ResetToNominal());
  EXPECT_EQ(m->Model(1)->m_range[0], 0);
  EXPECT_EQ(m->Model(1)->m_zeroOffset[0], m->Model(1)->m_raw[2]);
  EXPECT_EQ(m->Model(0)->m_zeroOffset[2], (12.0 - 15.0) * 0.5);
  EXPECT_EQ(m->Accelerometer()->m_bins.Count(), 20);
  EXPECT_EQ(m->Accelerometer()->CountFilledBins(), 0);
}

}  // namespace

namespace {

TEST(SensorShellCalls, BacklightLevelFromTheStoredBrightness) {
  const struct {
    DWORD percent;
    int32_t level;
  } cases[] = {{0, 0}, {33, 1}, {66, 2}, {100, 3}, {50, 3}};
  for (const auto& c : cases) {
    DWORD v = c.percent;
    ASSERT_EQ(BrenloShell::ovnSHBrightness(GetCurrentProcessId(), 0, &v), 0);
    EXPECT_EQ(BacklightLevel(), c.level) << c.percent;
  }
  DWORD v = 100;
  BrenloShell::ovnSHBrightness(GetCurrentProcessId(), 0, &v);
  EXPECT_EQ(BrenloShell::ovnSHBrightness(GetCurrentProcessId(), 1, &v), -1);
  // No power driver in this process: the state is 0.
  EXPECT_EQ(CompassPowerState(), 0);
}

}  // namespace
