// Statistics of a still unit's log of raw readings, in two passes so only
// per-axis sums are held: means and extremes first, then the squared
// deviations, with one noise line per sample.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ce/files.h"
#include "numerics/textutil.h"
#include "sensors/calibration.h"
#include "sensors/sensormodel.h"

namespace {

// Turns a sensor log into two per-sample noise files and one summary table. RunSensorStatistics
// walks the log twice through ReadLine and ParseSample, with one Models object carrying the
// results from pass to pass. The first pass has to finish before the second starts, since each
// deviation is taken from the final mean. Both passes use the same loop condition and the same
// skip of samples without readings, so sums and counts cover the same samples.
constexpr size_t kLineBytes = 512;

// A value in one of the log's 32-bit columns: clamped to them, NaN as 0, so
// no reading or difference of readings overflows.
int32_t Column(double v) {
  if (v != v) return 0;
  // The clamp has to come before the cast, since converting an out-of-range double to int32_t is
  // undefined. A value of 3e9 becomes 2147483647.
  return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

// One sample line's fields.
struct Sample {
  double time = 0;
  int32_t temperature = 0, pressure = 0;
  int32_t compass[3] = {}, accel[3] = {};
};

// False at a line with no time field or nothing after it. A sample whose
// temperature is "not there" carries its time only (hasReadings false).
bool ParseSample(const char* line, char separator, Sample& s, bool& hasReadings) {
  while (*line == ' ') ++line;
  char field[64];
  const char* p = GetField(field, sizeof field, line, 0, separator, false);
  if (p == nullptr || field[0] == 0 || *p == 0 || *p == '\r' || *p == '\n') return false;
  s.time = std::atof(field);
  int32_t values[8] = {};
  for (int32_t& v : values) {
    p = GetField(field, sizeof field, p, 0, separator, false);
    v = Column(static_cast<double>(std::strtoll(field, nullptr, 10)));
    // Tested only after the value is stored, so the field read by the call that returned null
    // still counts. Columns after it stay 0.
    if (p == nullptr) break;
  }
  s.temperature = values[0];
  s.pressure = values[1];
  for (int a = 0; a < 3; ++a) {
    // The eight columns run temperature, pressure, compass x y z, then accelerometer x y z, so the
    // triples start at 2 and 5.
    s.compass[a] = values[2 + a];
    s.accel[a] = values[5 + a];
  }
  hasReadings = s.temperature != kNoReading;
  return true;
}

struct Models {
  CSensorModel temperature{kSensorTemperature}, pressure{kSensorPressure};
  CVectorSensorModel compass{kSensorCompass}, accel{kSensorAccelerometer};
  // Serves purely as an accumulator for the two vector lengths; the mean and extremes methods do
  // not look at the kind.
  CSensorModel norm{kSensorPressure};  // axis 0 compass, axis 1 accelerometer
  // Sums of squared deviations by row: temperature, pressure, compass, accelerometer, norm. The
  // first two rows use column 0 only, the norm row columns 0 and 1.
  double squares[5][3] = {};           // the same order

  Models() {
    for (CSensorModel* m : {&temperature, &pressure, static_cast<CSensorModel*>(&compass),
                            static_cast<CSensorModel*>(&accel), &norm}) {
      m->ClearStatistics();
      m->ResetExtremes();
    }
  }
};

void Accumulate(CSensorModel& m, int32_t x, int32_t y, int32_t z) {
  m.AccumulateMean(x, y, z);
  m.UpdateExtremes(x, y, z);
}

// Fills m_raw, which RawNorm reads; the Accumulate calls take their values as arguments and leave
// m_raw alone.
void Store(CSensorModel& m, const int32_t v[3]) {
  for (int a = 0; a < 3; ++a) m.m_raw[a] = v[a];
}

double Square(double d) { return d * d; }

void WriteSummaryLine(FILE* f, const char* label, const CSensorModel& m, int axis, double squares) {
  // The squared sum is divided by the full count, not the count less one, so this is the
  // population deviation: squares of 8 over 2 samples print 2.
  std::fprintf(f, "%s%-14g %-14g    %-14g%-14g\r\n", label, m.m_mean[axis],
               std::sqrt(squares / m.m_count[axis]), m.m_minimum[axis], m.m_maximum[axis]);
}

bool ReadLine(char* line, FILE* f) { return std::fgets(line, kLineBytes, f) != nullptr; }

}  // namespace

bool RunSensorStatistics(int32_t /*mode*/, char separator, const char* logPath) {
  char dir[kLineBytes], name[kLineBytes], outPath[3][kLineBytes];
  SplitPath(logPath, dir, name, nullptr, sizeof dir);
  const char* suffixes[3] = {"_com_noise", "_acc_noise", "_std_dev"};
  for (int i = 0; i < 3; ++i) {
    char named[kLineBytes];
    std::snprintf(named, sizeof named, "%s%s", name, suffixes[i]);
    MakePath(outPath[i], sizeof outPath[i], dir, named, "txt");
  }
  // The log is opened before the outputs, so a log that cannot be opened leaves existing result
  // files untouched.
  FILE* log = ce_fopen(logPath, "rb");
  if (log == nullptr) return false;
  FILE* out[3];
  // An output that fails to open stays null and is skipped below, while the others are still
  // written.
  for (int i = 0; i < 3; ++i) out[i] = ce_fopen(outPath[i], "wb");
  Models m;
  char line[kLineBytes];
  Sample s;
  bool readings = false;

  // The first line is dropped unparsed, here and again after the rewind.
  ReadLine(line, log);
  // Reading ends at the first line that does not parse, such as a blank one, and anything after it
  // is ignored.
  while (ReadLine(line, log) && ParseSample(line, separator, s, readings)) {
    if (!readings) continue;
    // A single-valued sensor feeds the same number to all three axes; the summary prints axis 0.
    Accumulate(m.temperature, s.temperature, s.temperature, s.temperature);
    Accumulate(m.pressure, s.pressure, s.pressure, s.pressure);
    Store(m.compass, s.compass);
    Accumulate(m.compass, s.compass[0], s.compass[1], s.compass[2]);
    Store(m.accel, s.accel);
    Accumulate(m.accel, s.accel[0], s.accel[1], s.accel[2]);
    // Both Store calls must come first, or the lengths would belong to the previous sample.
    const double cn = m.compass.RawNorm(), an = m.accel.RawNorm();
    m.norm.AccumulateMean(cn, an, 0.0);
    m.norm.UpdateExtremes(cn, an, 0.0);
  }

  std::rewind(log);
  ReadLine(line, log);
  static const char kNoiseHeader[] =
      "    time,s         X          Y          Z       Norm         dX       dY       dZ      "
      "dNorm     Temp\r\n";
  for (int i = 0; i < 2; ++i)
    if (out[i]) std::fputs(kNoiseHeader, out[i]);
  double origin = -1.0;
  while (ReadLine(line, log) && ParseSample(line, separator, s, readings)) {
    // Set before the readings test, so times count from the first parsed line even if that line
    // has no temperature.
    if (origin < 0) origin = s.time;
    if (!readings) continue;
    m.squares[0][0] += Square(m.temperature.m_mean[0] - s.temperature);
    m.squares[1][0] += Square(m.pressure.m_mean[0] - s.pressure);
    Store(m.compass, s.compass);
    Store(m.accel, s.accel);
    int32_t dc[3], da[3];
    for (int a = 0; a < 3; ++a) {
      m.squares[2][a] += Square(m.compass.m_mean[a] - s.compass[a]);
      m.squares[3][a] += Square(m.accel.m_mean[a] - s.accel[a]);
      // The mean loses its fraction before the subtraction: mean 100.7 and reading 98 print 2.
      // Subtracting in double and clamping afterwards keeps extreme values from overflowing an
      // int32_t.
      dc[a] = Column(static_cast<double>(Column(m.compass.m_mean[a])) - s.compass[a]);
      da[a] = Column(static_cast<double>(Column(m.accel.m_mean[a])) - s.accel[a]);
    }
    const double cn = m.compass.RawNorm(), an = m.accel.RawNorm();
    // The squares use the full-precision lengths; the truncated cni and ani are for the printed
    // line and its difference.
    m.squares[4][0] += Square(m.norm.m_mean[0] - cn);
    m.squares[4][1] += Square(m.norm.m_mean[1] - an);
    const int32_t cni = Column(cn), ani = Column(an);
    const double t = s.time - origin;
    if (out[0])
      std::fprintf(out[0], "%10.3f%10d %10d %10d,%10d   %8d %8d %8d %8d %8d\r\n", t, s.compass[0],
                   s.compass[1], s.compass[2], cni, dc[0], dc[1], dc[2],
                   Column(static_cast<double>(Column(m.norm.m_mean[0])) - cni), s.temperature);
    if (out[1])
      std::fprintf(out[1], "%10.3f%10d %10d %10d %10d   %8d %8d %8d %10d %8d\r\n", t, s.accel[0],
                   s.accel[1], s.accel[2], ani, da[0], da[1], da[2],
                   Column(static_cast<double>(Column(m.norm.m_mean[1])) - ani), s.temperature);
  }
  std::fclose(log);

  if (out[2]) {
    std::fclose(out[2]);
    // Opening with "wb" empties the file again. If this second open fails, the pointer is null and
    // the function returns false.
    out[2] = ce_fopen(outPath[2], "wb");
  }
  // True only for a summary written whole: a full card answers false.
  bool written = false;
  if (FILE* f = out[2]) {
    std::fputs("              Mean value    Standard deviation Min value     Max value\r\n", f);
    WriteSummaryLine(f, "Temperature   ", m.temperature, 0, m.squares[0][0]);
    WriteSummaryLine(f, "Pressure      ", m.pressure, 0, m.squares[1][0]);
    const char* compassLabels[3] = {"Compass X     ", "Compass Y     ", "Compass Z     "};
    const char* accelLabels[3] = {"Accel   X     ", "Accel   Y     ", "Accel   Z     "};
    for (int a = 0; a < 3; ++a)
      WriteSummaryLine(f, compassLabels[a], m.compass, a, m.squares[2][a]);
    WriteSummaryLine(f, "Compass Norm  ", m.norm, 0, m.squares[4][0]);
    for (int a = 0; a < 3; ++a) WriteSummaryLine(f, accelLabels[a], m.accel, a, m.squares[3][a]);
    WriteSummaryLine(f, "Accel   Norm  ", m.norm, 1, m.squares[4][1]);
    // Flushing pushes out buffered text, so a write error shows up here instead of going
    // unnoticed.
    written = std::fflush(f) == 0 && !std::ferror(f);
  }
  // All outputs are closed, but only a failed close of the summary changes the answer; the noise
  // files do not affect it.
  for (int i = 0; i < 3; ++i)
    if (out[i] && std::fclose(out[i]) != 0 && i == 2) written = false;
  return written;
}
