// "GSR1:", "ECM1:" and "BAR1:" over one simulated unit (see the header for
// the physics). All state sits behind one mutex; a request reads the unit
// at the platform clock's time so a script moves it between reads.
#include "ce/sensordevices.h"

#include <ce/clock.h>
#include <ce/deviceio.h>
#include <ce/error.h>
#include <ce/kernel.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ce::sensors::Chip;
using ce::sensors::Unit;

struct ScriptRow {
  double ms, heading, pitch, roll, pressure, temperature;
};

struct Driver {
  std::mutex m;
  Unit unit;
  // Indexed by kAccelerometer and kMagnetometer; the barometer has no entry, so its index 2 must
  // not be used here.
  Chip chips[2];
  bool present[3] = {true, true, true};
  std::map<uint32_t, bool> failing;
  std::map<uint32_t, int32_t> counts;
  int32_t zeroAxis = -1;
  // The sign of the last set/reset pulse, 1 or -1; Read multiplies the field by it.
  int32_t strap = 1;
  bool compassOn = false;
  int32_t baroMode = 2;
  // A fixed seed: the same reads after a reset give the same noise.
  uint32_t noiseState = 12345;
  std::vector<ScriptRow> script;
  bool scriptLoops = false;  // starts again after its last row
  std::function<double()> turntable;
  // The clock at loading; the times in the rows count from here.
  uint64_t scriptStart = 0;
  std::map<HANDLE, int> open;  // handle -> device
  bool stall = false;
  std::condition_variable unstalled;
};

Driver& drv() {
  static auto* d = new Driver;
  return *d;
}

// Open handles are kept, so a program that opened a device before a reset can go on using it.
void Defaults(Driver& d) {
  d.unit = Unit{};
  d.chips[0] = ce::sensors::default_chip(ce::sensors::kAccelerometer);
  d.chips[1] = ce::sensors::default_chip(ce::sensors::kMagnetometer);
  for (bool& p : d.present) p = true;
  d.failing.clear();
  d.counts.clear();
  d.zeroAxis = -1;
  d.strap = 1;
  d.compassOn = false;
  d.baroMode = 2;
  d.noiseState = 12345;
  d.script.clear();
  d.scriptLoops = false;
  d.turntable = nullptr;
  d.stall = false;
}

// The unit as the script has it now (the caller holds the lock).
Unit Now(Driver& d) {
  // The turntable goes before a script: while it is set, the script's rows have no effect on any
  // value.
  if (d.turntable) {
    Unit u = d.unit;
    u.heading = d.turntable();
    return u;
  }
  if (d.script.empty()) return d.unit;
  double t = static_cast<double>(ce::clock_now_ms() - d.scriptStart);
  const double length = d.script.back().ms - d.script.front().ms;
  // With rows from 1000 to 5000 ms, a time of 9500 becomes 1000 + (8500 mod 4000) = 1500. The
  // length check keeps a script with a single row from dividing by zero.
  if (d.scriptLoops && length > 0 && t > d.script.back().ms)
    t = d.script.front().ms + std::fmod(t - d.script.front().ms, length);
  const ScriptRow* a = &d.script.front();
  const ScriptRow* b = a;
  // Leaves a at the last row before t and b at the first row at or after it. Before the first row
  // or past the last both are the same row, the span is 0 and that row is held. The rows must
  // therefore be in rising time order.
  for (const ScriptRow& r : d.script) {
    b = &r;
    if (r.ms >= t) break;
    a = &r;
  }
  const double span = b->ms - a->ms;
  const double f = span > 0 ? std::min(1.0, std::max(0.0, (t - a->ms) / span)) : 1.0;
  // With heading 10 at 0 ms and 30 at 1000 ms, t = 250 gives f = 0.25 and heading 15. Headings are
  // mixed as plain numbers, so a short turn across north is written as 350 to 370.
  auto mix = [f](double x, double y) { return x + (y - x) * f; };
  // Starts from the set unit because the rows have no columns for faceDown or the field strengths.
  Unit u = d.unit;
  u.heading = mix(a->heading, b->heading);
  u.pitch = mix(a->pitch, b->pitch);
  u.roll = mix(a->roll, b->roll);
  u.pressure = static_cast<int32_t>(std::lround(mix(a->pressure, b->pressure)));
  u.temperature = static_cast<int32_t>(std::lround(mix(a->temperature, b->temperature)));
  return u;
}

struct Vec {
  double x, y, z;
};
double Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The unit's right, forward and up axes in east-north-up coordinates.
void Axes(const Unit& u, Vec& r, Vec& f, Vec& up) {
  const double k = M_PI / 180.0;
  const double psi = u.heading * k, phi = u.roll * k, theta = u.pitch * k;
  // At heading 90 forward is (1, 0, 0), east, and right is (0, -1, 0), south.
  const Vec f0{std::sin(psi), std::cos(psi), 0}, r0{std::cos(psi), -std::sin(psi), 0};
  const Vec u0{0, 0, 1};
  // Roll about the forward axis.
  const Vec r1{std::cos(phi) * r0.x - std::sin(phi) * u0.x,
               std::cos(phi) * r0.y - std::sin(phi) * u0.y, -std::sin(phi)};
  // At roll 90 the right axis points straight down and the up axis points where right was.
  const Vec u1{std::sin(phi) * r0.x, std::sin(phi) * r0.y, std::cos(phi)};
  // Pitch about the new right axis.
  f = {std::cos(theta) * f0.x + std::sin(theta) * u1.x,
       std::cos(theta) * f0.y + std::sin(theta) * u1.y, std::sin(theta) * u1.z};
  // At pitch 90 forward takes the place of the old up axis, and up points backwards.
  up = {-std::sin(theta) * f0.x + std::cos(theta) * u1.x,
        -std::sin(theta) * f0.y + std::cos(theta) * u1.y, std::cos(theta) * u1.z};
  r = r1;
  // Half a turn about the forward axis reverses right and up and leaves forward alone.
  if (u.faceDown) {
    r = {-r.x, -r.y, -r.z};
    up = {-up.x, -up.y, -up.z};
  }
}

// Steps a linear congruential generator and uses its upper bits, as the lowest bits of such a
// generator repeat quickly. Amplitude 3 gives a remainder of 0 to 6, so -3 to 3. Amplitude 0 does
// not advance the state. The caller holds the lock.
int32_t Noise(Driver& d, int32_t amplitude) {
  if (amplitude <= 0) return 0;
  d.noiseState = d.noiseState * 1103515245u + 12345u;
  return static_cast<int32_t>((d.noiseState >> 16) % static_cast<uint32_t>(2 * amplitude + 1)) -
         amplitude;
}

// Projects a fixed world vector onto the unit's axes, then applies mounting signs, gain and
// offset. By default, level and facing north, the magnetometer reads 120, -80 + 495 = 415 and 40 -
// 163 = -123; the accelerometer reads 12, -15 and 1008. The caller holds the lock, and device must
// be 0 or 1.
void Read(Driver& d, int device, int32_t out[3]) {
  const Unit u = Now(d);
  Vec r, f, up;
  Axes(u, r, f, up);
  Vec v;
  double sign[3];
  if (device == ce::sensors::kMagnetometer) {
    const double s = d.strap;
    v = {0, s * u.fieldHorizontal, -s * u.fieldVertical};
    sign[0] = -1, sign[1] = 1, sign[2] = 1;
  } else {
    v = {0, 0, 1000};
    sign[0] = -1, sign[1] = -1, sign[2] = 1;
  }
  const double comp[3] = {Dot(v, r), Dot(v, f), Dot(v, up)};
  const Chip& c = d.chips[device];
  for (int i = 0; i < 3; ++i)
    out[i] = c.offset[i] + static_cast<int32_t>(std::lround(c.gain[i] * sign[i] * comp[i])) +
             Noise(d, c.noise) +
             (device == ce::sensors::kMagnetometer && d.strap > 0 ? c.pulseBias[i] : 0);
  // Applied last, so that neither offset nor noise shows on the axis.
  if (device == ce::sensors::kMagnetometer && d.zeroAxis >= 0 && d.zeroAxis < 3)
    out[d.zeroAxis] = 0;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

int Owner(HANDLE h) {
  std::lock_guard<std::mutex> g(drv().m);
  auto it = drv().open.find(h);
  return it == drv().open.end() ? -1 : it->second;
}

HANDLE Open(LPCWSTR name, DWORD, DWORD, DWORD, DWORD) {
  std::u16string n(name);
  for (auto& c : n) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // The whole name must match, whatever the case of its letters: "gsr1:" opens, "GSR2:" does not.
  int device = n == u"GSR1:" ? 0 : n == u"ECM1:" ? 1 : n == u"BAR1:" ? 2 : -1;
  auto& d = drv();
  {
    std::lock_guard<std::mutex> g(d.m);
    if (device < 0 || !d.present[device]) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  // The event only supplies a unique handle value; nothing here signals it.
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!h) return INVALID_HANDLE_VALUE;
  std::lock_guard<std::mutex> g(d.m);
  d.open[h] = device;
  return h;
}

// Writes each word low byte first, one byte at a time, so the caller's buffer needs no alignment.
void PutWords(void* out, const int32_t* words, int n) {
  auto* b = static_cast<uint8_t*>(out);
  for (int i = 0; i < n; ++i) {
    const uint32_t w = static_cast<uint32_t>(words[i]);
    for (int k = 0; k < 4; ++k) b[4 * i + k] = static_cast<uint8_t>(w >> (8 * k));
  }
}

BOOL Control(HANDLE h, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
             DWORD* returned, bool& handled) {
  // Owner takes the lock itself, so it must run before g does; the mutex is not recursive.
  const int device = Owner(h);
  handled = device >= 0;
  if (!handled) return FALSE;
  if (returned) *returned = 0;
  auto& d = drv();
  std::unique_lock<std::mutex> g(d.m);
  // The wait gives up the mutex while it sleeps, so the other sensors still answer and set_stall
  // can get in to clear the flag.
  if (device == ce::sensors::kMagnetometer) d.unstalled.wait(g, [&] { return !d.stall; });
  // Counted before the checks, so failed requests count too, but a stalled one only once it is let
  // go.
  ++d.counts[code];
  // Checked before any code is acted on, so a failing request changes neither the switches nor the
  // noise sequence. Looking with count first avoids adding an entry.
  if (d.failing.count(code) && d.failing[code]) return Fail(ERROR_GEN_FAILURE);
  auto give = [&](const int32_t* words, int n) {
    if (!out || outSize < static_cast<DWORD>(4 * n)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    PutWords(out, words, n);
    if (returned) *returned = static_cast<DWORD>(4 * n);
    return TRUE;
  };
  int32_t w[3];
  if (device == ce::sensors::kAccelerometer && code == ce::sensors::kAccelRead) {
    Read(d, 0, w);
    return give(w, 3);
  }
  if (device == ce::sensors::kMagnetometer) {
    switch (code) {
      case ce::sensors::kCompassRead:
        Read(d, 1, w);
        // Keeps the low 16 bits without sign: -123 is handed out as 65413.
        for (int32_t& v : w) v = static_cast<int32_t>(static_cast<uint16_t>(v));
        return give(w, 3);
      case ce::sensors::kCompassPower:
        if (!in || inSize < 1) return Fail(ERROR_INSUFFICIENT_BUFFER);
        d.compassOn = *static_cast<const uint8_t*>(in) != 0;
        return TRUE;
      case ce::sensors::kCompassPulseNegative: d.strap = -1; return TRUE;
      case ce::sensors::kCompassPulsePositive: d.strap = 1; return TRUE;
      case ce::sensors::kCompassAlive: return TRUE;
    }
  }
  if (device == ce::sensors::kBarometer) {
    if (code == ce::sensors::kBaroRead) {
      const Unit u = Now(d);
      // A temperature of -50 goes out as 65486, while the pressure keeps all 32 bits.
      const int32_t rec[2] = {static_cast<int32_t>(static_cast<uint16_t>(u.temperature)),
                              u.pressure};
      return give(rec, 2);
    }
    if (code == ce::sensors::kBaroMode) {
      if (!in || inSize < 4) return Fail(ERROR_INSUFFICIENT_BUFFER);
      // The mode is stored as given, without a range check.
      std::memcpy(&d.baroMode, in, 4);
      return TRUE;
    }
  }
  // Also reached when a code belongs to one of the other sensors.
  return Fail(ERROR_INVALID_PARAMETER);
}

BOOL NoBytes(HANDLE h, bool& handled) {
  handled = Owner(h) >= 0;
  return Fail(ERROR_INVALID_FUNCTION);
}

bool ParseScript(const std::string& path, std::vector<ScriptRow>& rows, bool& loops) {
  std::ifstream f(path);
  if (!f) return false;
  loops = false;
  std::string line;
  while (std::getline(f, line)) {
    // Files with Windows line ends leave a carriage return, which would keep "loop" from matching.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line == "loop") {
      loops = true;
      continue;
    }
    for (char& c : line)
      if (c == ',') c = ' ';
    std::istringstream s(line);
    ScriptRow r{};
    // A line without six numbers is skipped, and rows keep the order of the file.
    if (s >> r.ms >> r.heading >> r.pitch >> r.roll >> r.pressure >> r.temperature)
      rows.push_back(r);
  }
  return !rows.empty();
}

void Install() {
  ce::DeviceIoHooks io{};
  io.read = [](HANDLE h, void*, DWORD, DWORD*, bool& handled) { return NoBytes(h, handled); };
  io.write = [](HANDLE h, const void*, DWORD, DWORD*, bool& handled) {
    return NoBytes(h, handled);
  };
  io.close = [](HANDLE h) {
    std::lock_guard<std::mutex> g(drv().m);
    drv().open.erase(h);
  };
  for (const char16_t* prefix : {u"GSR", u"ECM", u"BAR"})
    ce::add_device_driver(prefix, Open, io, Control);
  // Must come before the script is loaded, since it clears any script. If the file cannot be used,
  // the defaults remain.
  Defaults(drv());
  if (const char* script = std::getenv("TREK_SENSOR_SCRIPT")) ce::sensors::load_script(script);
}

// Its initialiser registers the three devices when the program or library is loaded.
const bool g_installed = [] {
  Install();
  return true;
}();

// Runs f under the lock and returns its result by value, so no reference into the state gets out.
// f must not call another function that locks, or the thread would wait for itself.
template <class F>
auto Locked(F f) {
  (void)g_installed;
  std::lock_guard<std::mutex> g(drv().m);
  return f(drv());
}

}  // namespace

namespace ce::sensors {

void reset() {
  Locked([](Driver& d) { Defaults(d); });
}
Unit unit() {
  // Gives the unit as a script or turntable has it at this moment, not merely as last set.
  return Locked([](Driver& d) { return Now(d); });
}
void set_unit(const Unit& u) {
  Locked([&](Driver& d) { d.unit = u; });
}
void set_heading(double degrees) {
  // A running script hides this heading; it shows again after stop_script.
  Locked([&](Driver& d) { d.unit.heading = degrees; });
}
void set_tilt(double pitch, double roll) {
  Locked([&](Driver& d) {
    d.unit.pitch = pitch;
    d.unit.roll = roll;
  });
}
Chip chip(Device dev) {
  // The barometer is mapped to the accelerometer's chip for reading, while set_chip ignores it.
  return Locked([&](Driver& d) { return d.chips[dev == kBarometer ? 0 : dev]; });
}
void set_chip(Device dev, const Chip& c) {
  Locked([&](Driver& d) {
    if (dev != kBarometer) d.chips[dev] = c;
  });
}
void set_present(Device dev, bool present) {
  Locked([&](Driver& d) { d.present[dev] = present; });
}
void fail_request(uint32_t code, bool fail) {
  Locked([&](Driver& d) { d.failing[code] = fail; });
}
void set_stall(bool stall) {
  Locked([&](Driver& d) { d.stall = stall; });
  // Wakes the waiting requests after the lock is released; each checks the flag again, so a call
  // that sets the stall lets none through.
  drv().unstalled.notify_all();
}
void set_zero_axis(int32_t axis) {
  Locked([&](Driver& d) { d.zeroAxis = axis; });
}
bool load_script(const std::string& hostPath) {
  std::vector<ScriptRow> rows;
  bool loops = false;
  // Parsed into local variables first, so a bad file leaves the running script and its start time
  // as they were.
  if (!ParseScript(hostPath, rows, loops)) return false;
  Locked([&](Driver& d) {
    d.script = std::move(rows);
    d.scriptLoops = loops;
    d.scriptStart = ce::clock_now_ms();
  });
  return true;
}
void set_turntable(std::function<double()> heading) {
  Locked([&heading](Driver& d) { d.turntable = std::move(heading); });
}

void stop_script() {
  // The unit goes back to the values last set, not to where the script had moved it.
  Locked([](Driver& d) { d.script.clear(); });
}
int32_t requests(uint32_t code) {
  return Locked([&](Driver& d) { return d.counts.count(code) ? d.counts[code] : 0; });
}
bool compass_on() {
  return Locked([](Driver& d) { return d.compassOn; });
}
int32_t baro_mode() {
  return Locked([](Driver& d) { return d.baroMode; });
}

}  // namespace ce::sensors
