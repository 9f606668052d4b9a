// The device's motion and air sensors as stream devices, over one simulated
// physical unit:
//   "GSR1:" accelerometer  0x43070  out 12 bytes: x, y, z (int32)
//   "ECM1:" magnetometer   0x42F30  out 12 bytes: x, y, z, each the low 16
//                                   bits of its word
//                          0x42F3C  in 1 byte: on (1) or off (0)
//                          0x42F40  set/reset pulse, negative direction
//                          0x42F4C  set/reset pulse, positive direction
//                          0x42F44  liveness check
//   "BAR1:" barometer      0x42EE0  out 8 bytes: temperature (tenths of a
//                                   degree, low 16 bits), pressure (Pa)
//                          0x42EE8  in 4 bytes: mode (0 on, 2 off)
// Short buffers fail with ERROR_INSUFFICIENT_BUFFER, other codes with
// ERROR_INVALID_PARAMETER, a code made to fail (fail_request) with
// ERROR_GEN_FAILURE. Every driver call runs on the caller's thread.
//
// The unit: the earth's field points north with a horizontal and a
// downward vertical part (counts), gravity is 1000 counts. The unit is
// turned to a heading (degrees clockwise from north), rolled about its
// forward axis (right side down positive), then pitched about its right axis
// (nose up positive), and may lie face down (turned over about its forward
// axis). Each chip reads raw = offset + gain x mounted component + noise,
// where the chips are mounted as
//   magnetometer x = -right, y = forward, z = up
//   accelerometer x = -right, y = -forward, z = up  (the force that holds
//                                                    the unit up)
// and the magnetometer's field is flipped by its last set/reset pulse
// (positive after start). Noise is a deterministic uniform +-noise count.
//
// A script ("ms,heading,pitch,roll,pressure,temperature" lines; '#'
// comments) moves the unit on the platform clock, linear between rows and
// holding the last row, or, with a line "loop", starting again from the
// first row for as long as it runs; TREK_SENSOR_SCRIPT names one to load at
// start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ce::sensors {

constexpr uint32_t kAccelRead = 0x43070;
constexpr uint32_t kCompassRead = 0x42F30;
constexpr uint32_t kCompassPower = 0x42F3C;
constexpr uint32_t kCompassPulseNegative = 0x42F40;
constexpr uint32_t kCompassPulsePositive = 0x42F4C;
constexpr uint32_t kCompassAlive = 0x42F44;
constexpr uint32_t kBaroRead = 0x42EE0;
constexpr uint32_t kBaroMode = 0x42EE8;

enum Device { kAccelerometer = 0, kMagnetometer = 1, kBarometer = 2 };

struct Chip {
  int32_t offset[3] = {0, 0, 0};
  double gain[3] = {1, 1, 1};
  int32_t noise = 0;
  // Counts added after a positive set/reset pulse (the straps' asymmetry).
  int32_t pulseBias[3] = {0, 0, 0};
};

struct Unit {
  double heading = 0, pitch = 0, roll = 0;  // degrees
  bool faceDown = false;
  double fieldHorizontal = 450, fieldVertical = 200;  // counts at gain 1
  int32_t pressure = 101325;                          // Pa
  int32_t temperature = 215;                          // tenths of a degree
};

// The chips of a unit after reset(): magnetometer offsets 120, -80, 40,
// gains 1.0, 1.1, 1/1.23; accelerometer offsets 12, -15, 8, gains 1. The
// barometer has none (its chip is the accelerometer's).
inline Chip default_chip(Device d) {
  if (d == kMagnetometer) return Chip{{120, -80, 40}, {1.0, 1.1, 1.0 / 1.23}, 0, {0, 0, 0}};
  return Chip{{12, -15, 8}, {1, 1, 1}, 0, {0, 0, 0}};
}

// Back to the defaults: every device present, no failing code, no exact-0
// axis, no script, the default chips, counters cleared, the unit level
// facing north.
void reset();

Unit unit();
void set_unit(const Unit& u);
void set_heading(double degrees);
void set_tilt(double pitch, double roll);
Chip chip(Device d);
void set_chip(Device d, const Chip& c);

// A device that does not open.
void set_present(Device d, bool present);
// Requests with this code fail (and leave the output untouched).
void fail_request(uint32_t code, bool fail);
// The magnetometer's axis (0-2) reads exactly 0; -1 for none.
void set_zero_axis(int32_t axis);

// While set, every request to "ECM1:" waits (on the host) until it is
// cleared: a driver that hangs.
void set_stall(bool stall);

// Loads a script and starts it at the current clock; false (the unit kept)
// when the file does not open or holds no row.
bool load_script(const std::string& hostPath);
void stop_script();

// The turntable: while set, every read takes the unit's heading from
// `heading` (called under the devices' lock, so it must not call back into
// them); the rest of the unit stays as set. Empty to stop; reset stops it.
void set_turntable(std::function<double()> heading);

// Requests answered (successful or not) with this code, since reset.
int32_t requests(uint32_t code);
// The compass switch and the barometer mode last set.
bool compass_on();
int32_t baro_mode();

}  // namespace ce::sensors
