// The simulated sensor drivers as a caller meets them: opened by name,
// read with their control codes, moved by the unit's physics or a script.
#include "ce/sensordevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ce/clock.h"
#include "ce/deviceio.h"
#include "ce/kernel.h"

namespace {

// The simulated unit is shared state behind free functions, so each test resets it before and
// after; a heading or fault left set would change the next test's readings.
struct SensorDevices : ::testing::Test {
  void SetUp() override { ce::sensors::reset(); }
  void TearDown() override { ce::sensors::reset(); }
  static HANDLE Open(const char16_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // Reads three 32-bit words and copies them only after the call succeeds, so a failed read leaves
  // the caller's array as it was.
  static bool Read3(HANDLE h, DWORD code, int32_t out[3]) {
    uint32_t w[3] = {};
    DWORD got = 0;
    if (!DeviceIoControl(h, code, nullptr, 0, w, sizeof w, &got, nullptr)) return false;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>(w[i]);
    return got == 12;
  }
};

TEST_F(SensorDevices, LevelUnitReadsOffsetsPlusMountedField) {
  HANDLE m = Open(u"ECM1:"), a = Open(u"GSR1:");
  ASSERT_NE(m, INVALID_HANDLE_VALUE);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  int32_t v[3];
  // Facing north: the horizontal field lies along forward (y), the vertical
  // field points down (z = -200 at gain 1/1.23).
  ASSERT_TRUE(Read3(m, ce::sensors::kCompassRead, v));
  EXPECT_EQ(v[0], 120);
  // The y gain is 1.1: 495 counts of field on an offset of -80 give 415.
  EXPECT_EQ(v[1], -80 + std::lround(1.1 * 450));
  // -200 / 1.23 rounds to -163, so the word reads -123; the cast takes its low 16 bits as a signed
  // value.
  EXPECT_EQ(static_cast<int16_t>(v[2]), 40 + std::lround(-200 / 1.23));
  // Facing east the field is on the unit's left, which is +x.
  ce::sensors::set_heading(90);
  ASSERT_TRUE(Read3(m, ce::sensors::kCompassRead, v));
  EXPECT_EQ(static_cast<int16_t>(v[0]), 120 + 450);
  EXPECT_EQ(static_cast<int16_t>(v[1]), -80);
  ASSERT_TRUE(Read3(a, ce::sensors::kAccelRead, v));
  EXPECT_EQ(v[0], 12);
  // Compared without a cast, so a negative acceleration must arrive sign-extended to all 32 bits.
  EXPECT_EQ(v[1], -15);
  EXPECT_EQ(v[2], 1008);
  // Nose up: gravity's forward component shows on -y.
  ce::sensors::set_tilt(30, 0);
  ASSERT_TRUE(Read3(a, ce::sensors::kAccelRead, v));
  // Gravity is 1000 counts and sin 30° is 0.5, hence 500 below the level reading: -515.
  EXPECT_EQ(v[1], -15 - 500);
  CloseHandle(m);
  CloseHandle(a);
}

TEST_F(SensorDevices, StrapPulseFlipsTheSensedField) {
  HANDLE m = Open(u"ECM1:");
  int32_t pos[3], neg[3];
  // A pulse carries no data, and its direction holds for the reads that follow until the opposite
  // pulse.
  ASSERT_TRUE(DeviceIoControl(m, ce::sensors::kCompassPulseNegative, nullptr, 0, nullptr, 0,
                              nullptr, nullptr));
  ASSERT_TRUE(Read3(m, ce::sensors::kCompassRead, neg));
  ASSERT_TRUE(DeviceIoControl(m, ce::sensors::kCompassPulsePositive, nullptr, 0, nullptr, 0,
                              nullptr, nullptr));
  ASSERT_TRUE(Read3(m, ce::sensors::kCompassRead, pos));
  const int32_t offsets[3] = {120, -80, 40};
  // The field changes sign with the pulse while the offset does not, so the mean of both readings
  // is the offset. For y: (415 - 575) / 2 = -80. The tolerance of 1 leaves room for rounding.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR((static_cast<int16_t>(pos[i]) + static_cast<int16_t>(neg[i])) / 2.0, offsets[i], 1)
        << i;
  CloseHandle(m);
}

TEST_F(SensorDevices, FaultsTheManagerMustMeet) {
  ce::sensors::set_present(ce::sensors::kAccelerometer, false);
  EXPECT_EQ(Open(u"GSR1:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(u"ECM2:"), INVALID_HANDLE_VALUE);
  // The lower-case name must open the same driver as ECM1: does.
  HANDLE m = Open(u"ecm1:"), b = Open(u"BAR1:");
  ASSERT_NE(m, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  int32_t v[3] = {7, 7, 7};
  // A zeroed axis reads plain 0, without even its offset; y would otherwise give 415.
  ce::sensors::set_zero_axis(1);
  ASSERT_TRUE(Read3(m, ce::sensors::kCompassRead, v));
  EXPECT_EQ(v[1], 0);
  ce::sensors::fail_request(ce::sensors::kCompassRead, true);
  v[0] = 7;
  EXPECT_FALSE(Read3(m, ce::sensors::kCompassRead, v));
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  // The failed request counts as well as the one that succeeded.
  EXPECT_EQ(ce::sensors::requests(ce::sensors::kCompassRead), 2);
  // Barometer: negative temperatures come as the low 16 bits.
  ce::sensors::Unit u = ce::sensors::unit();
  u.temperature = -55;
  u.pressure = 99000;
  // The changed copy goes back whole, so the fields not touched here keep their values.
  ce::sensors::set_unit(u);
  uint8_t rec[8];
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(b, ce::sensors::kBaroRead, nullptr, 0, rec, 8, &got, nullptr));
  int32_t t, p;
  std::memcpy(&t, rec, 4);
  std::memcpy(&p, rec + 4, 4);
  // -55 in 16 bits is 0xFFC9, or 65481 when read unsigned; the cast restores the sign.
  EXPECT_EQ(static_cast<int16_t>(t), -55);
  EXPECT_EQ(p, 99000);
  // One byte short of the record fails the read outright instead of cutting the pressure off.
  EXPECT_FALSE(DeviceIoControl(b, ce::sensors::kBaroRead, nullptr, 0, rec, 7, &got, nullptr));
  EXPECT_FALSE(DeviceIoControl(b, ce::sensors::kAccelRead, nullptr, 0, rec, 8, &got, nullptr));
  const uint32_t mode = 0;
  ASSERT_TRUE(DeviceIoControl(b, ce::sensors::kBaroMode, const_cast<uint32_t*>(&mode), 4, nullptr,
                              0, nullptr, nullptr));
  EXPECT_EQ(ce::sensors::baro_mode(), 0);
  CloseHandle(m);
  CloseHandle(b);
}

TEST_F(SensorDevices, ScriptMovesTheUnitOnThePlatformClock) {
  ce::VirtualClockScope clock(1000);
  const auto path = std::filesystem::temp_directory_path() / "sensorscript_test.csv";
  // The temporary stream closes at the end of this statement, so the rows are on disk before the
  // script is loaded.
  std::ofstream(path) << "# turn\n0,0,0,0,101325,200\n1000,90,10,0,100325,100\n";
  ASSERT_TRUE(ce::sensors::load_script(path.string()));
  // Script time counts from the load, not from clock zero: the clock now stands at 1500, but the
  // script is at 500, halfway between its rows.
  ce::virtual_clock_advance(500);
  ce::sensors::Unit u = ce::sensors::unit();
  EXPECT_DOUBLE_EQ(u.heading, 45);
  EXPECT_DOUBLE_EQ(u.pitch, 5);
  // Halfway from 101325 down to 100325.
  EXPECT_EQ(u.pressure, 100825);
  ce::virtual_clock_advance(5000);
  // 5500 ms is past the last row, whose values then hold.
  EXPECT_DOUBLE_EQ(ce::sensors::unit().heading, 90);
  EXPECT_FALSE(ce::sensors::load_script((path.string() + ".none")));
  std::filesystem::remove(path);
}

// The demo's script ended after its last row and the unit stood still for
// the rest of the run; a "loop" script starts again for as long as it runs.
TEST_F(SensorDevices, LoopingScriptStartsAgainAfterItsLastRow) {
  ce::VirtualClockScope clock(1000);
  const auto path = std::filesystem::temp_directory_path() / "sensorloop_test.csv";
  // The CRLF line ends must not spoil the loop keyword or the last column.
  std::ofstream(path) << "loop\r\n0,0,0,0,101000,200\r\n1000,360,0,0,102000,200\r\n";
  ASSERT_TRUE(ce::sensors::load_script(path.string()));
  const struct {
    uint64_t advance;
    double heading;
    int32_t pressure;
  } steps[] = {{250, 90, 101250}, {1000, 90, 101250}, {10500, 270, 101750}, {3600000, 270, 101750}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.advance);
    ce::virtual_clock_advance(s.advance);
    const ce::sensors::Unit u = ce::sensors::unit();
    EXPECT_NEAR(u.heading, s.heading, 1e-6);
    EXPECT_EQ(u.pressure, s.pressure);
  }
  std::filesystem::remove(path);
}

}  // namespace
