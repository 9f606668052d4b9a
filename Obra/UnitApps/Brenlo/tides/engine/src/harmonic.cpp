// Harmonic tide stations: loading, evaluation, search and predictions.
#include "tides/harmonic.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ce/bytes.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
// Loads a station's harmonic constants into a workspace and predicts heights, series and turning
// points from them. Amplitudes are divided by a common bound, so searches run on normalised sums,
// and the bound, square law and mean are applied when a value is wanted. The loaders must run
// before evaluation, since they set the zones, time base, constants year and normalised
// amplitudes. The workspace caches year starts, derivative bounds and extremes between calls, so
// calls change it even when they only ask for a value. Subordinate stations are evaluated through
// their reference station's curve with time, ratio and additive corrections.
constexpr double kDegToRad = 0.01745329251994;
constexpr double kSpeedFactor = 4.8481368111e-06;  // degrees per hour to rad/s
constexpr int32_t kTwoDays = 172800;

float MemFloat(const uint8_t* p) { return DecodeStationFloat(p); }
bool Absent(float f) { return IsAbsent(&f) != 0; }
int16_t MemShort(const uint8_t* p) { return static_cast<int16_t>(ce::get_le16(p)); }

// The final year is excluded: with firstYear 1990 and furtherYears 10, the years 1990 to 1999 pass
// and 2000 does not.
bool Available(const StationConstituents& c, int32_t year) {
  return c.firstYear <= year && year < c.firstYear + c.furtherYears;
}

// An absent value stays absent; others are scaled.
float Scaled(float v, double factor) { return Absent(v) ? v : static_cast<float>(v * factor); }

// A step in whole seconds from a ratio of bounds; constants a broken file
// made non-finite or huge give a step past the scan's two days.
int64_t StepSeconds(double x) {
  return std::isfinite(x) && x < kTwoDays ? static_cast<int64_t>(x) : int64_t{kTwoDays} + 1;
}

using SignFunction = uint32_t (*)(HarmonicWorkspace*, int32_t, int32_t, double*);

// Shifts the order by one, so the sign search sees the slope as its function and the second
// derivative as that function's slope.
uint32_t SlopeAt(HarmonicWorkspace* w, int32_t t, int32_t k, double* out) {
  return NormalizedDerivativeAt(w, t, k + 1, out);
}

// Needs a < b and values of opposite sign, neither of them zero. A fall is mirrored into a rise,
// so one loop serves both directions. It stops when the interval is 15 seconds or less and returns
// the later end, where the sign has already changed, unless a midpoint is exactly zero.
uint32_t BisectSignChange(HarmonicWorkspace* w, int32_t a, int32_t b, SignFunction f,
                          int32_t* moment) {
  double fa, fb;
  uint32_t s = f(w, a, 0, &fa);
  if (s != kTideOk) return s;
  if ((s = f(w, b, 0, &fb)) != kTideOk) return s;
  if (fa == 0 || fb == 0 || a >= b) return kTideTooManyForTable;
  double sign = 1;
  if (fa > 0) {
    sign = -1;
    fa = -fa;
    fb = -fb;
  }
  if (!(fa < 0 && fb > 0)) return kTideTooManyForTable;
  while (b - a > 15) {
    int32_t c = a + (b - a) / 2;
    double v;
    if ((s = f(w, c, 0, &v)) != kTideOk) return s;
    v *= sign;
    if (v == 0) {
      *moment = c;
      return kTideOk;
    }
    if (v > 0) {
      b = c;
    } else {
      a = c;
    }
  }
  *moment = b;
  return kTideOk;
}

// Forward scan for a sign change of the slope, stepping as far as the
// derivative bounds allow; a flat sum ends after two days with 0x1001D.
uint32_t FindSlopeSignChange(HarmonicWorkspace* w, int32_t t, SignFunction g, bool* negative,
                             double d2, double d3, int32_t* moment) {
  // Kept in 64 bits, because a start near the top of the 32-bit range would overflow when two days
  // are added.
  const int64_t limit = int64_t{t} + kTwoDays;
  double v;
  uint32_t s = g(w, t, 0, &v);
  if (s != kTideOk) return s;
  // A start exactly on a turning point has no usable sign, so the scan moves on in 15-second steps
  // until the slope shows one.
  while (v == 0) {
    t += 15;
    if (t > limit) return kTideTooManyForTable;
    if ((s = g(w, t, 0, &v)) != kTideOk) return s;
  }
  *negative = v < 0;
  // The sign is chosen to make v negative, so the rest only has to look for it becoming positive.
  double sign = v < 0 ? 1 : -1;
  v *= sign;
  for (;;) {
    int64_t h = 0;
    // The slope can't change faster than d2 per second, so it can't reach zero sooner than |v| /
    // d2 seconds.
    if (d2 != 0) h = StepSeconds(std::fabs(v) / d2);
    if (d3 != 0) {
      double w1;
      if ((s = g(w, t, 1, &w1)) != kTideOk) return s;
      w1 *= sign;
      int64_t m = StepSeconds(std::fabs(w1) / d3);
      // If the slope is still moving away from zero, it needs at least m seconds to turn back and
      // then h more, so the two add up. If it is moving towards zero, it can't reverse within m
      // seconds, so a step of that length can pass at most one crossing and the longer one is
      // usable.
      h = w1 < 0 ? h + m : std::max(h, m);
      // Near a turning point the computed step shrinks towards nothing; the floor of 15 seconds
      // keeps the scan moving.
      if (h < 15) h = 15;
    } else {
      h = 15;
    }
    int64_t u = t + h;
    if (u > limit) return kTideTooManyForTable;
    double w1;
    if ((s = g(w, int32_t(u), 0, &w1)) != kTideOk) return s;
    w1 *= sign;
    // The bisection refuses an end that is exactly zero, so the end is pushed on until it has a
    // sign.
    while (w1 == 0) {
      u += 15;
      if (u > limit) return kTideTooManyForTable;
      if ((s = g(w, int32_t(u), 0, &w1)) != kTideOk) return s;
      w1 *= sign;
    }
    if (w1 > 0) return BisectSignChange(w, t, int32_t(u), g, moment);
    t = int32_t(u);
    v = w1;
  }
}
}  // namespace

HarmonicWorkspace* ResetHarmonicWorkspace(HarmonicWorkspace* w, int32_t mode, TideStationDb* db) {
  *w = HarmonicWorkspace{};
  w->db = db;
  w->mode = mode;
  // Level crossings are reported only in mode 1, and NextTurningPoint switches them off again.
  w->crossingSwitch = mode == 1 ? 1 : 0;
  return w;
}

// ---- loading ----

uint32_t LoadConstituentHeader(TideStationDb* db) {
  uint8_t head[12];
  uint32_t read = 0;
  uint32_t s = db->ReadConstituentBlock(0, head, sizeof head, &read);
  if (s != kTideOk) return s;
  StationConstituents& c = db->Constituents();
  c.firstYear = static_cast<int32_t>(ce::get_le32(head));
  c.furtherYears = static_cast<int32_t>(ce::get_le32(head + 4));
  c.tableCount = static_cast<int32_t>(ce::get_le32(head + 8));
  return kTideOk;
}

// The count and yearInUse must be set before this call. Arrays A receive the constants of
// yearInUse and arrays B those of the year after; evaluation picks one by comparing constantsYear
// with yearInUse.
uint32_t LoadConstituentYear(HarmonicWorkspace* w) {
  TideStationDb* db = w->db;
  uint32_t s = LoadConstituentHeader(db);
  if (s != kTideOk) return s;
  StationConstituents& c = db->Constituents();
  if (c.tableCount > StationConstituents::kMax || c.tableCount < 0) return kTideTooManyConstituents;
  int32_t y = c.yearInUse;
  if (y < c.firstYear || int64_t{y} > int64_t{c.firstYear} + c.furtherYears) return 0x10019;
  uint32_t j = uint32_t(y - c.firstYear);
  // Constituent blocks are numbered from 1, the arrays from 0.
  for (int32_t i = 1; i <= c.count; ++i) {
    if (i > c.tableCount) return kTideTooManyForTable;
    uint8_t b[16] = {};
    uint32_t read = 0;
    if ((s = db->ReadConstituentBlockAt(uint16_t(i), 0, 4, b, &read)) != kTideOk) return s;
    c.speed[i - 1] = static_cast<float>(MemFloat(b) * kSpeedFactor);
    // A block holds a 4-byte speed and then 8 bytes for each year. For firstYear 1990 and year
    // 1995, j is 5 and the read starts at byte 44. The last year has no successor, so only its own
    // 8 bytes are read and the B arrays stay as they were.
    bool last = y == c.firstYear + c.furtherYears;
    if ((s = db->ReadConstituentBlockAt(uint16_t(i), 8 * j + 4, last ? 8 : 16, b, &read)) !=
        kTideOk)
      return s;
    c.argumentA[i - 1] = static_cast<float>(MemFloat(b) * kDegToRad);
    c.nodeA[i - 1] = MemFloat(b + 4);
    if (!last) {
      c.argumentB[i - 1] = static_cast<float>(MemFloat(b + 8) * kDegToRad);
      c.nodeB[i - 1] = MemFloat(b + 12);
    }
  }
  return kTideOk;
}

uint32_t LoadHarmonicTide(HarmonicWorkspace* w, uint16_t id, uint32_t entryOffset,
                          uint32_t referenceOffset, uint16_t* dataLength, uint16_t* flags) {
  TideStationDb* db = w->db;
  uint32_t s = LoadConstituentHeader(db);
  if (s != kTideOk) return s;
  uint8_t* data = db->Scratch();
  uint32_t position, read;
  // A nonzero reference offset marks a subordinate station. Its own corrections are read first;
  // then the entry, flags and length are replaced by the reference's, whose constants drive the
  // curve.
  bool subordinate = referenceOffset != 0;
  if (subordinate) {
    // The subordinate's offsets never take more than the scratch buffer.
    if (*dataLength > TideStationDb::kScratchBytes) return kTideTooManyConstituents;
    position = 0;
    if ((s = db->ReadConstantsData(id, entryOffset, &position, data, TideStationDb::kScratchBytes,
                                   &read)) != kTideOk)
      return s;
    // After a short read, the rest of the buffer is cleared, so that missing fields don't decode
    // from an earlier station's bytes.
    std::memset(data + read, 0, TideStationDb::kScratchBytes - read);
    w->localZone = MemShort(data + 2) * 60;
    w->t3 = MemFloat(data + 4);
    // Minutes become seconds, but the absent marker must stay intact for later tests and is not
    // multiplied.
    if (!Absent(w->t3)) w->t3 *= 60;
    w->ratio1 = MemFloat(data + 8);
    w->add1 = MemFloat(data + 12);
    w->t4 = MemFloat(data + 16);
    if (!Absent(w->t4)) w->t4 *= 60;
    w->ratio2 = MemFloat(data + 20);
    w->add2 = MemFloat(data + 24);
    ConstantsEntry ref;
    if ((s = db->GetConstantsEntry(id, referenceOffset, &ref)) != kTideOk) return s;
    *flags = ref.flags;
    *dataLength = ref.dataLength;
    if ((ref.flags & 0xF0) != 0) return kTideBadReferenceType;
    entryOffset = referenceOffset;
  }
  // Flag value 1 marks heights in feet, converted here to metres. For a subordinate station these
  // are the reference's flags, and they govern the additive corrections as well.
  double unit = (*flags & 3) == 1 ? 0.3048 : 1.0;
  if (subordinate) {
    w->add1 = Scaled(w->add1, unit);
    w->add2 = Scaled(w->add2, unit);
  }
  w->squareLaw = 0;
  int32_t length = *dataLength;
  // The entry has 36 leading bytes and 8 per constituent, so a length of 332 gives 37.
  int32_t c = length > 36 ? (length - 36) / 8 : 0;
  if (c > StationConstituents::kMax) return kTideTooManyConstituents;
  StationConstituents& k = db->Constituents();
  k.count = c;
  position = 0;
  std::memset(data, 0, TideStationDb::kScratchBytes);
  if ((s = db->ReadConstantsData(id, entryOffset, &position, data, uint32_t(36 + 8 * c), &read)) !=
      kTideOk)
    return s;
  w->harmonicZone = MemShort(data + 2) * 60;
  // A subordinate station keeps the zone read from its own entry; the harmonic zone is that of the
  // reference.
  if (!subordinate) w->localZone = w->harmonicZone;
  w->timeBase = db->DisplayTimeOffset() - w->localZone;
  for (int i = 0; i < 4; ++i) w->datum[i] = Scaled(MemFloat(data + 16 + 4 * i), unit);
  w->mean = static_cast<float>(MemFloat(data + 32) * unit);
  for (int32_t i = 0; i < c; ++i) {
    k.amplitude[i] = static_cast<float>(MemFloat(data + 36 + 8 * i) * unit);
    k.phase[i] = static_cast<float>(MemFloat(data + 40 + 8 * i) * kDegToRad);
  }
  if ((s = LoadConstituentYear(w)) != kTideOk) return s;
  // Zero makes AmplitudeBound work out the bound for the new amplitudes instead of keeping the
  // last station's.
  w->bound = 0;
  w->constantsYear = k.yearInUse;
  return NormalizeAmplitudes(w, 1);
}

uint32_t LoadSubordinateCurrentOffsets(HarmonicWorkspace* w, uint16_t id, uint32_t entryOffset) {
  TideStationDb* db = w->db;
  uint8_t data[64] = {};
  uint32_t position = 0, read = 0;
  uint32_t s = db->ReadConstantsData(id, entryOffset, &position, data, sizeof data, &read);
  if (s != kTideOk) return s;
  // The read call moves the position on, and the result tells whether the optional directions are
  // there.
  uint32_t length = position;  // the data length
  w->localZone = MemShort(data + 2) * 60;
  auto minutes = [](float v) { return Absent(v) ? v : v * 60; };
  w->t1 = minutes(MemFloat(data + 4));
  w->t3 = minutes(MemFloat(data + 8));
  w->t2 = minutes(MemFloat(data + 12));
  w->t4 = minutes(MemFloat(data + 16));
  w->ratio1 = MemFloat(data + 20);
  w->ratio2 = MemFloat(data + 24);
  w->add1 = w->add2 = 0;
  if (length > 28) {
    float flood = MemFloat(data + 44), ebb = MemFloat(data + 60);
    // A direction of -1 stands for one that is absent from the data. With 28 bytes or less, both
    // directions are left unchanged.
    w->direction1 = Absent(flood) ? -1 : flood;
    w->direction2 = Absent(ebb) ? -1 : ebb;
  }
  return kTideOk;
}

uint32_t LoadHarmonicCurrent(HarmonicWorkspace* w, uint16_t id, uint32_t entryOffset,
                             uint16_t blobWord, uint32_t referenceOffset, uint16_t* dataLength,
                             uint16_t* flags) {
  TideStationDb* db = w->db;
  uint32_t s = LoadConstituentHeader(db);
  if (s != kTideOk) return s;
  bool subordinate = referenceOffset != 0;
  if (subordinate) {
    if ((s = LoadSubordinateCurrentOffsets(w, id, entryOffset)) != kTideOk) return s;
    // The station's own corrections are read under its own id before that id is replaced by the
    // reference's data set.
    if ((s = db->GetDataSetId(blobWord, &id)) != kTideOk) return s;
    ConstantsEntry ref;
    if ((s = db->GetConstantsEntry(id, referenceOffset, &ref)) != kTideOk) return s;
    if ((ref.flags & 0xF0) != 0) return kTideBadReferenceType;
    *flags = ref.flags;
    *dataLength = ref.dataLength;
    entryOffset = referenceOffset;
  }
  w->squareLaw = (*flags & 3) == 2 ? 1 : 0;
  bool twoAxes = (*flags & 0x0C) != 0;
  int32_t length = *dataLength;
  // One axis takes 44 bytes plus 8 per constituent. A second adds a 4-byte mean and another 8 per
  // constituent, so a two-axis length of 640 gives (640 - 48) / 16 = 37.
  int32_t c =
      twoAxes ? (length > 48 ? (length - 48) / 16 : 0) : (length > 44 ? (length - 44) / 8 : 0);
  if (c > StationConstituents::kMax) return kTideTooManyConstituents;
  StationConstituents& k = db->Constituents();
  k.count = c;
  uint8_t* data = db->Scratch();
  uint32_t position = 0, read = 0;
  std::memset(data, 0, TideStationDb::kScratchBytes);
  if ((s = db->ReadConstantsData(id, entryOffset, &position, data, uint32_t(44 + 8 * c), &read)) !=
      kTideOk)
    return s;
  w->harmonicZone = MemShort(data + 2) * 60;
  if (!subordinate) w->localZone = w->harmonicZone;
  w->timeBase = db->DisplayTimeOffset() - w->localZone;
  float flood = MemFloat(data + 20), ebb = MemFloat(data + 36);
  w->valueA = Absent(flood) ? 0 : flood;
  w->valueB = Absent(ebb) ? 0 : ebb;
  w->mean = MemFloat(data + 40);
  for (int32_t i = 0; i < c; ++i) {
    k.amplitude[i] = MemFloat(data + 44 + 8 * i);
    k.phase[i] = static_cast<float>(MemFloat(data + 48 + 8 * i) * kDegToRad);
  }
  if ((s = LoadConstituentYear(w)) != kTideOk) return s;
  w->bound = 0;
  w->constantsYear = k.yearInUse;
  if ((s = NormalizeAmplitudes(w, 1)) != kTideOk) return s;
  if (!twoAxes) return kTideOk;
  // The minor axis follows the major one; its phases go to their own array
  // (the amplitudes stay where the minor-axis sum reads them).
  std::memset(data, 0, TideStationDb::kScratchBytes);
  // The second read starts just past the major axis, at the minor mean.
  position = uint32_t(44 + 8 * c);
  if ((s = db->ReadConstantsData(id, entryOffset, &position, data, uint32_t(44 + 8 * c), &read)) !=
      kTideOk)
    return s;
  w->minorMean = MemFloat(data);
  for (int32_t i = 0; i < c; ++i) k.minorAmplitude[i] = MemFloat(data + 4 + 8 * i);
  w->minorBound = 0;
  if ((s = NormalizeAmplitudes(w, 0)) != kTideOk) return s;
  for (int32_t i = 0; i < c; ++i)
    k.minorPhase[i] = static_cast<float>(MemFloat(data + 8 + 8 * i) * kDegToRad);
  return kTideOk;
}

// ---- evaluation ----

uint32_t SetConstantsYear(HarmonicWorkspace* w, int32_t year) {
  const StationConstituents& c = w->db->Constituents();
  // The year and its start belong together: the year selects the argument set, and the start is
  // the zero of the time those arguments are used with.
  w->constantsYear = year;
  return YearStartSeconds(year, c.furtherYears, c.firstYear, w->timeBase, &w->yearStart);
}

uint32_t AmplitudeBound(HarmonicWorkspace* w, int32_t axis) {
  double& bound = axis ? w->bound : w->minorBound;
  if (bound != 0) return kTideOk;
  const StationConstituents& c = w->db->Constituents();
  const float* amplitude = axis ? c.amplitude : c.minorAmplitude;
  double sb = 0, sb1 = 0;
  for (int32_t i = 0; i < c.count; ++i) {
    if (amplitude[i] == 0) continue;
    sb += static_cast<float>(amplitude[i] * c.nodeA[i]);
    sb1 += static_cast<float>(amplitude[i] * c.nodeB[i]);
  }
  double b = 0;
  if (sb > b) b = sb;
  if (sb1 > b) b = sb1;
  bound = b;
  return b <= 0 ? kTideTooManyForTable : kTideOk;
}

// Uses the node factors of the constants year in force at this call. SetConstantsYear doesn't
// repeat the step, so a later change of year leaves these amplitudes as they are.
uint32_t NormalizeAmplitudes(HarmonicWorkspace* w, int32_t axis) {
  const StationConstituents& c = w->db->Constituents();
  if (!Available(c, w->constantsYear)) return kTideYearRange;
  uint32_t s = AmplitudeBound(w, axis);
  if (s != kTideOk) return s;
  const float* amplitude = axis ? c.amplitude : c.minorAmplitude;
  double* out = axis ? w->normalised : w->minorNormalised;
  double bound = axis ? w->bound : w->minorBound;
  bool base = w->constantsYear == c.yearInUse;
  for (int32_t i = 0; i < c.count; ++i) {
    float f = base ? c.nodeA[i] : c.nodeB[i];
    out[i] = amplitude[i] == 0 ? 0 : static_cast<float>(amplitude[i] * f) / bound;
  }
  return kTideOk;
}

// Each derivative of a cosine adds a quarter turn to its phase and multiplies it by the speed, so
// order k adds k quarter turns and the speed to the power k. Time is counted from the start of the
// constants year in the harmonic zone, and the result is normalised.
double HarmonicDerivative(HarmonicWorkspace* w, int32_t t, int32_t k) {
  const StationConstituents& c = w->db->Constituents();
  double tau = double(int64_t{w->harmonicZone} + t - w->yearStart);
  bool base = w->constantsYear == c.yearInUse;
  double sum = 0;
  for (int32_t i = 0; i < c.count; ++i) {
    double a = w->normalised[i];
    if (a == 0) continue;
    double omega = c.speed[i], v = base ? c.argumentA[i] : c.argumentB[i];
    double power = 1;
    for (int32_t j = 0; j < k; ++j) power *= omega;
    sum += a * std::cos(omega * tau + v + k * 1.5707963267945 - c.phase[i]) * power;
  }
  return sum;
}

double AxisHarmonicValue(HarmonicWorkspace* w, int32_t t, int32_t axis) {
  if (axis) return HarmonicDerivative(w, t, 0);
  const StationConstituents& c = w->db->Constituents();
  double tau = double(int64_t{w->harmonicZone} + t - w->yearStart);
  bool base = w->constantsYear == c.yearInUse;
  double sum = 0;
  for (int32_t i = 0; i < c.count; ++i) {
    double a = w->minorNormalised[i];
    if (a == 0) continue;
    double omega = c.speed[i], v = base ? c.argumentA[i] : c.argumentB[i];
    sum += a * std::cos(omega * tau + v - c.minorPhase[i]);
  }
  return sum;
}

// A smooth step from 0 at x = -1 through 0.5 at x = 0 to 1 at x = 1; x = 0.5 gives about 0.896.
// Orders 1 and 2 are its derivatives. Both are zero at the ends, so the blended curve joins the
// plain one without a kink.
double YearBlendWeight(double x, int32_t order) {
  if (x * x >= 1) return order == 0 && x > 0 ? 1.0 : 0.0;
  switch (order) {
    case 0: return ((3 * x * x - 10) * x * x + 15) * x * 0.0625 + 0.5;
    case 1: return 0.9375 * (x * x - 2) * x * x + 0.9375;
    case 2: return 3.75 * (x * x - 1) * x;
    default: return 0;
  }
}

uint32_t BlendedHarmonicDerivative(HarmonicWorkspace* w, int32_t t, int32_t n, int32_t year,
                                   double x, double* out) {
  if (n < 0 || n > 2) return kTideTooManyForTable;
  double d0[3], d1[3];
  uint32_t s;
  // If the later year's constants are already set, that year is evaluated first, which saves one
  // switch. Either way the workspace may be left on one year or the other, so callers must check
  // constantsYear before using it.
  if (w->constantsYear == year + 1) {
    for (int32_t j = 0; j <= n; ++j) d1[j] = HarmonicDerivative(w, t, j);
    if ((s = SetConstantsYear(w, year)) != kTideOk) return s;
    for (int32_t j = 0; j <= n; ++j) d0[j] = HarmonicDerivative(w, t, j);
  } else {
    if (w->constantsYear != year && (s = SetConstantsYear(w, year)) != kTideOk) return s;
    for (int32_t j = 0; j <= n; ++j) d0[j] = HarmonicDerivative(w, t, j);
    if ((s = SetConstantsYear(w, year + 1)) != kTideOk) return s;
    for (int32_t j = 0; j <= n; ++j) d1[j] = HarmonicDerivative(w, t, j);
  }
  double result = d0[n], coefficient = 1;
  for (int32_t j = 0; j <= n; ++j) {
    result += coefficient * YearBlendWeight(x, j) * (d1[n - j] - d0[n - j]);
    // Product rule for weight times difference. x counts hours while the derivatives are per
    // second, so each derivative of the weight brings a factor 1/3600. For n = 2 the coefficients
    // are 1, 2/3600 and 1/3600 squared.
    coefficient = coefficient * (n - j) / (j + 1) * 0.0002777777777777778;
  }
  *out = result;
  return kTideOk;
}

namespace {
// The year of a moment under the workspace's time base; a moment that the
// base moves out of the engine's seconds has none.
uint32_t YearUnderBase(const HarmonicWorkspace* w, int32_t t, int32_t* year) {
  // The difference is taken in 64 bits and checked, since it can leave the 32-bit range.
  int64_t local = int64_t{t} - w->timeBase;
  if (local < INT32_MIN || local > INT32_MAX) return kTideDateTime;
  return YearOfSeconds(static_cast<int32_t>(local), year);
}
}  // namespace

uint32_t NormalizedDerivativeAt(HarmonicWorkspace* w, int32_t t, int32_t k, double* out) {
  const StationConstituents& c = w->db->Constituents();
  if (!w->cacheValid) {
    w->cacheYear = w->cacheStart = w->cacheNext = -1;
    w->cacheValid = true;
  }
  int32_t y;
  uint32_t s = YearUnderBase(w, t, &y);
  if (s != kTideOk) return s;
  if (y != w->cacheYear) {
    int32_t next = -1;
    // Without usable constants for the next year, cacheNext stays -1 and no blend is made at the
    // end of this year.
    if (Available(c, y + 1)) {
      if ((s = YearStartSeconds(y + 1, c.furtherYears, c.firstYear, w->timeBase, &next)) != kTideOk)
        return s;
    }
    if ((s = SetConstantsYear(w, y)) != kTideOk) return s;
    w->cacheYear = y;
    w->cacheStart = w->yearStart;
    w->cacheNext = next;
  }
  if (w->cacheNext != -1 && t >= w->cacheNext) return kTideTooManyForTable;
  // Within an hour of a year boundary the two years are blended, so the curve has no jump there.
  // Half an hour after the start, x is 0.5 and this year weighs about 0.896; half an hour before
  // the next start, x is -0.5 and the next year weighs about 0.104. The first year has no
  // predecessor to blend with.
  bool afterStart = int64_t{t} - w->cacheStart <= 3600 && y != c.firstYear;
  bool beforeNext = w->cacheNext != -1 && int64_t{w->cacheNext} - t <= 3600;
  if (afterStart) {
    return BlendedHarmonicDerivative(w, t, k, y - 1, double(int64_t{t} - w->cacheStart) / 3600,
                                     out);
  }
  if (beforeNext) {
    return BlendedHarmonicDerivative(w, t, k, y, double(int64_t{t} - w->cacheNext) / 3600, out);
  }
  // An earlier blend may have left the neighbouring year's constants in force.
  if (w->constantsYear != y && (s = SetConstantsYear(w, y)) != kTideOk) return s;
  *out = HarmonicDerivative(w, t, k);
  return kTideOk;
}

// Under the square law the harmonic sum stands for the signed square of the value. The root is
// taken of the magnitude and the sign put back: bound 16 and v = -0.25 give -2.
double ScaleNormalized(int32_t squareLaw, double bound, double v) {
  if (!squareLaw) return bound * v;
  return v >= 0 ? std::sqrt(bound * v) : -std::sqrt(-(bound * v));
}

uint32_t HarmonicValueAt(HarmonicWorkspace* w, int32_t t, int32_t k, double* out) {
  double n;
  uint32_t s = NormalizedDerivativeAt(w, t, k, &n);
  if (s != kTideOk) return s;
  double v = ScaleNormalized(w->squareLaw, w->bound, n);
  // The mean is a constant, so it belongs to the value and not to its derivatives.
  if (k == 0) v += w->mean;
  *out = v;
  return kTideOk;
}

uint32_t HarmonicHeightAt(HarmonicWorkspace* w, int32_t t, double* out) {
  return HarmonicValueAt(w, t, 0, out);
}

uint32_t NormalizedHeightAt(HarmonicWorkspace* w, int32_t t, double* out) {
  return NormalizedDerivativeAt(w, t, 0, out);
}

// Has the shape of a SignFunction, so BisectSignChange can search for the moment the level is
// reached. Derivatives don't depend on the level.
uint32_t ValueAboveLevel(HarmonicWorkspace* w, int32_t t, int32_t k, double* out) {
  uint32_t s = HarmonicValueAt(w, t, k, out);
  if (s == kTideOk && k == 0) *out -= w->crossingLevel;
  return s;
}

uint32_t LongPeriodLevel(HarmonicWorkspace* w, int32_t t, double* out) {
  const StationConstituents& c = w->db->Constituents();
  int32_t y;
  uint32_t s = YearUnderBase(w, t, &y);
  if (s != kTideOk) return s;
  if (y != w->constantsYear || !w->longPeriodReady) {
    if ((s = SetConstantsYear(w, y)) != kTideOk) return s;
    w->longPeriodReady = true;
  }
  double tau = double(int64_t{w->harmonicZone} + t - w->yearStart);
  bool base = w->constantsYear == c.yearInUse;
  double sum = 0;
  for (int32_t i = 0; i < c.count; ++i) {
    // Speeds below 6e-06 radians per second have periods longer than about 12 days. What is left
    // is the slow level about which the daily tide swings, still normalised and without the mean.
    if (!(c.speed[i] < 6e-06) || w->normalised[i] == 0) continue;
    double v = base ? c.argumentA[i] : c.argumentB[i];
    sum += w->normalised[i] * std::cos(c.speed[i] * tau + v - c.phase[i]);
  }
  *out = sum;
  return kTideOk;
}

// ---- search ----

uint32_t DerivativeBound(HarmonicWorkspace* w, int32_t k, double* out) {
  if (!w->boundsReady) {
    for (double& d : w->derivativeBound) d = 0;
    w->boundsReady = true;
  }
  if (k < 0 || k > 3) return kTideTooManyForTable;
  if (w->derivativeBound[k] <= 0) {
    const StationConstituents& c = w->db->Constituents();
    double sum = 0;
    for (int32_t i = 0; i < c.count; ++i) {
      if (w->normalised[i] != 0) sum += w->normalised[i] * std::pow(double(c.speed[i]), k);
    }
    // The sum of amplitude times speed to the power k is the most the derivative can reach; a
    // tenth is added as margin. The bound is kept while boundsReady stays set, so new amplitudes
    // need that flag cleared.
    w->derivativeBound[k] = 1.1 * sum;
    uint32_t s = SetConstantsYear(w, w->constantsYear ? w->constantsYear : c.firstYear + 1);
    if (s != kTideOk) return s;
  }
  *out = w->derivativeBound[k];
  return kTideOk;
}

// A slope that is negative before it changes sign leads to a minimum. The outputs are meaningful
// only with kTideOk.
uint32_t FindNextTurningPoint(HarmonicWorkspace* w, int32_t t, bool* maximum, int32_t* moment) {
  double d2, d3;
  uint32_t s = DerivativeBound(w, 2, &d2);
  if (s != kTideOk) return s;
  if ((s = DerivativeBound(w, 3, &d3)) != kTideOk) return s;
  bool negative = false;
  s = FindSlopeSignChange(w, t, SlopeAt, &negative, d2, d3, moment);
  *maximum = !negative;
  return s;
}

// Expects an interval on which the curve runs one way, such as from a moment to its next turning
// point. An end exactly on the level is returned at once. If the level is not reached, the status
// is 0x10018, which NextTurningPointOrCrossing takes as an ordinary outcome.
uint32_t FindLevelCrossing(HarmonicWorkspace* w, int32_t a, int32_t b, bool* rising,
                           int32_t* moment) {
  double va, vb;
  uint32_t s = ValueAboveLevel(w, a, 0, &va);
  if (s != kTideOk) return s;
  if ((s = ValueAboveLevel(w, b, 0, &vb)) != kTideOk) return s;
  if (va == vb) return kTideTooManyForTable;
  bool falling = va >= 0 && vb <= 0;
  *rising = !falling;
  if (falling) {
    va = -va;
    vb = -vb;
  }
  if (va == 0) {
    *moment = a;
    return kTideOk;
  }
  if (vb == 0) {
    *moment = b;
    return kTideOk;
  }
  if (va < 0 && vb > 0) return BisectSignChange(w, a, b, ValueAboveLevel, moment);
  return 0x10018;
}

uint32_t NextTurningPoint(HarmonicWorkspace* w, int32_t* moment, int32_t* kind) {
  w->crossingSwitch = 0;
  bool maximum;
  int32_t tp = 0;
  uint32_t s = FindNextTurningPoint(w, *moment, &maximum, &tp);
  if (s != kTideOk) return s;
  // A result that doesn't lie after the start would make callers that walk from event to event
  // loop without end.
  if (tp <= *moment) return kTideTooManyForTable;
  *moment = tp;
  *kind = maximum ? 0 : 1;
  // The remembered turning point belongs to a walk with crossings, which this call breaks off.
  w->turnCacheMoment = -1;
  return kTideOk;
}

uint32_t NextTurningPointOrCrossing(HarmonicWorkspace* w, int32_t* moment, int32_t* kind) {
  *kind = 0;
  if (!w->turnCacheReady) {
    w->turnCacheMoment = -1;
    w->turnCacheReady = true;
  }
  int32_t t = *moment, n;
  // The last call stopped at a crossing and the caller has passed that moment back, so the turning
  // point found then is returned without another search.
  if (t == w->turnCacheMoment) {
    n = w->turnCachePoint;
  } else {
    bool maximum;
    uint32_t s = FindNextTurningPoint(w, t, &maximum, &n);
    if (s != kTideOk) return s;
    w->lastMaximum = maximum;
    if (n <= t) return kTideTooManyForTable;
    if (w->crossingSwitch) {
      bool rising;
      int32_t c = 0;
      s = FindLevelCrossing(w, t, n, &rising, &c);
      if (s != 0x10018) {
        if (s != kTideOk || c < t || c > n) return kTideTooManyForTable;
        // Both moments are remembered, so the next call can go on from the crossing to the turning
        // point.
        w->turnCacheMoment = c;
        w->turnCachePoint = n;
        *moment = c;
        *kind = rising ? 2 : 3;
        if (c < n) return kTideOk;
      }
    }
  }
  w->turnCacheMoment = -1;
  *moment = n;
  // Kinds are 0 for a maximum, 1 for a minimum, 2 for a rising crossing and 3 for a falling one.
  if (!w->lastMaximum) *kind |= 1;
  return kTideOk;
}

// ---- predictions ----

uint32_t RequestYear(uint32_t date, int32_t* year) {
  GetDateYear4(date, year);
  return kTideOk;
}

uint32_t SubordinateValueAt(HarmonicWorkspace* w, int32_t t, double* out) {
  uint32_t s;
  if (!w->subordinateReady) {
    if ((s = LongPeriodLevel(w, t, &w->slowLevel)) != kTideOk) return s;
    w->lowMoment = w->highMoment = 0;
    w->subordinateReady = true;
  }
  // Moments up to 45 hours after engine second zero are refused. The remembered extremes also
  // start at moment zero and are measured against the same 45 hours below.
  if (t <= 162000) return 0x1001001E;
  double L = w->slowLevel;
  // In double: a single holds engine seconds of these years only to 128 s,
  // which would set the whole curve up to a minute off its reference.
  int32_t c = WholeUnits(double(t) - (w->t4 + w->t3) * 0.5f);
  double n;
  if ((s = NormalizedHeightAt(w, c, &n)) != kTideOk) return s;
  double d = n - L;
  // Walks the reference's turning points from 15 hours before c to 15 hours after and keeps the
  // lowest or the highest. Because it calls NextTurningPoint, it also switches crossings off.
  auto refresh = [&](bool low) -> uint32_t {
    int32_t start = c - 54000, kind;
    uint32_t r = NextTurningPoint(w, &start, &kind);
    if (r != kTideOk) return r;
    double best;
    if ((r = NormalizedHeightAt(w, start, &best)) != kTideOk) return r;
    int32_t bestMoment = start;
    for (;;) {
      r = NextTurningPoint(w, &start, &kind);
      if (r != kTideOk) return r;
      if (start >= c + 54000) break;
      double v;
      if ((r = NormalizedHeightAt(w, start, &v)) != kTideOk) return r;
      if (low ? v < best : v > best) {
        best = v;
        bestMoment = start;
      }
    }
    (low ? w->lowValue : w->highValue) = best;
    (low ? w->lowMoment : w->highMoment) = bestMoment;
    return kTideOk;
  };
  int64_t toLow = std::llabs(int64_t{c} - w->lowMoment);
  // A low older than 15 hours is replaced while the curve is above the slow level, when the
  // scaling uses the high instead, so the swap doesn't disturb the value. After 45 hours it is
  // replaced on either side. The high is handled the same way in mirror image.
  if (toLow > 162000 || (toLow > 54000 && d > 0)) {
    if ((s = refresh(true)) != kTideOk) return s;
  }
  int64_t toHigh = std::llabs(int64_t{c} - w->highMoment);
  if (toHigh > 162000 || (toHigh > 54000 && d < 0)) {
    if ((s = refresh(false)) != kTideOk) return s;
  }
  // The slow level must lie strictly between the two extremes, which also keeps the divisor below
  // from being zero.
  if (w->lowValue >= L || w->highValue <= L) return kTideTooManyForTable;
  double e = d > 0 ? w->highValue : w->lowValue;
  // z runs from -0.5 at low water through 0 at the slow level to 0.5 at high water, and blends the
  // two sets of corrections.
  double z = d / std::fabs(e - L) * 0.5;
  // At high water, offsets of 1200 and 1800 move c by +300, to t - 1200, which is exactly the high
  // water offset. At low water the result is t - 1800.
  int32_t c2 = WholeUnits(c - double(w->t3 - w->t4) * z);
  double h;
  if ((s = NormalizedHeightAt(w, c2, &h)) != kTideOk) return s;
  h = ScaleNormalized(w->squareLaw, w->bound, h) + w->mean;
  // z = 0.5 gives ratio1 alone and z = -0.5 gives ratio2 alone; the additive part works the same
  // way.
  double ratio = (w->ratio1 - w->ratio2) * z + (w->ratio2 + w->ratio1) * 0.5f;
  double add = (w->add1 - w->add2) * z + (w->add2 + w->add1) * 0.5f;
  *out = ratio * h + add;
  return kTideOk;
}

namespace {
// The continuous curve mixes the high and low corrections, so all six must be present.
// TideDayEvents needs only the three for the event at hand.
bool LacksOffsets(const HarmonicWorkspace* w) {
  for (float v : {w->t3, w->ratio1, w->add1, w->t4, w->ratio2, w->add2}) {
    if (Absent(v)) return true;
  }
  return false;
}

uint32_t ValueAt(HarmonicWorkspace* w, int32_t harmonic, int32_t t, double* v) {
  return harmonic ? HarmonicHeightAt(w, t, v) : SubordinateValueAt(w, t, v);
}
}  // namespace

uint32_t TideHeightAtTime(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                          PredictionSample* sample) {
  if (!harmonic && LacksOffsets(w)) return kTideBadTabulatedEntry;
  int32_t t;
  if (PackedToEngineSeconds(w->localZone, date, time, &t) != 0) return kTideDateTime;
  double v = 0;
  uint32_t s = ValueAt(w, harmonic, t, &v);
  // The sample is filled in even when the evaluation fails, so the returned status has to be
  // checked first.
  sample->kind = v >= 0 ? 2 : 3;
  sample->moment = time;
  sample->value = static_cast<float>(v);
  return s;
}

uint32_t TideHeightSeries(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                          int32_t hours, int16_t step, PredictionSample* out) {
  if (!harmonic && LacksOffsets(w)) return kTideBadTabulatedEntry;
  int32_t t;
  if (PackedToEngineSeconds(w->localZone, date, time, &t) != 0) return kTideDateTime;
  // The callback gets the sample's index, its engine moment and its running clock time. A failed
  // evaluation hands its status back to the walk.
  return WalkSeries(t, time, hours, step, [&](int32_t i, int32_t at, int32_t running) {
    double v;
    uint32_t s = ValueAt(w, harmonic, at, &v);
    if (s != kTideOk) return s;
    out[i].kind = v >= 0 ? 2 : 3;
    out[i].moment = running;
    out[i].value = static_cast<float>(v);
    return kTideOk;
  });
}

uint32_t TideDayEvents(HarmonicWorkspace* w, int32_t harmonic, uint32_t date,
                       PredictionSample out[5]) {
  uint32_t day = date / 10000;
  int32_t m;
  if (PackedToEngineSeconds(w->localZone, date, 0, &m) != 0) return kTideDateTime;
  int32_t s = m - 900;
  if (!harmonic) {
    // The search starts earlier by the larger of the two offsets, so a reference event that the
    // correction moves into the day is not missed. With 1200 and 1800 seconds it begins 2700
    // seconds before midnight.
    int32_t c = Absent(w->t3) ? 0 : OffsetSeconds(w->t3);
    if (!Absent(w->t4) && std::abs(c) <= std::abs(OffsetSeconds(w->t4))) c = OffsetSeconds(w->t4);
    s -= std::abs(c);
  }
  int32_t i = 0;
  for (;;) {
    int32_t kind;
    uint32_t status = NextTurningPoint(w, &s, &kind);
    if (status != kTideOk) return status;
    double v;
    if ((status = HarmonicHeightAt(w, s, &v)) != kTideOk) return status;
    PredictionSample& slot = out[i];
    slot.kind = uint8_t(kind);
    int32_t e = s;
    if (!harmonic) {
      bool high = kind == 0;
      float dt = high ? w->t3 : w->t4, r = high ? w->ratio1 : w->ratio2,
            a = high ? w->add1 : w->add2;
      if (Absent(dt) || Absent(r) || Absent(a)) {
        // Kind 6 marks a slot without an event for this day, here because a correction for this
        // kind is absent.
        slot.kind = 6;
      } else {
        e = s + OffsetSeconds(dt);
        v = r * v + a;
      }
    }
    // Rounds to the minute: up to 30 seconds go down and 31 or more go up. The added 60 keeps the
    // remainder positive for moments before engine second zero.
    int32_t r = ((e % 60) + 60) % 60;
    e = r < 31 ? e - r : e + 60 - r;
    uint32_t eventDate;
    int32_t eventTime;
    if (EngineSecondsToPacked(w->harmonicZone, &eventDate, &eventTime, e) != 0)
      return kTideDateTime;
    // Both sides drop the last four digits of the packed date, so only the leading part is
    // compared.
    if (eventDate / 10000 == day) {
      slot.moment = eventTime;
      slot.value = static_cast<float>(v);
    } else {
      slot.kind = 6;
    }
    // Only an event at or after midnight uses up its slot; an earlier one is overwritten by the
    // next. The walk ends after five such events, and those past the end of the day stay marked 6.
    if (e >= m && ++i == 5) return kTideOk;
  }
}
