// Measurement units. The conversion factors of kxToSystemUnit are the
// engine's own table (a nautical mile counts 1853 m there, as in the length
// table); best-unit choice and splits work from the length, time and angle
// factor tables.
#include "kx/view/units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/enginelock.h"

namespace {

constexpr int32_t kUnitLock = 16;

// Holds the engine lock for a scope, so every return path releases it. The public functions that
// touch the shared state take it; the helpers ending in Locked expect the system as an argument
// and take no lock themselves.
struct Guard {
  Guard() { EngineLock(kUnitLock); }
  ~Guard() { EngineUnlock(kUnitLock); }
};

// "--" stands for the one unit of kind 2, which nothing converts.
const char* const kNames[19] = {"mm", "sm",   "m",    "km",  "in", "ft",  "mi",
                                "nm", "km/h", "mi/h", "knt", "--", "sec", "min",
                                "hr", "sec",  "min",  "deg", ""};

// Metres per length unit, codes 0..7.
const double kMetres[8] = {0.001, 0.01, 1.0, 1000.0, 0.0254, 0.3048, 1609.344, 1853.0};
// Seconds (or arc seconds) per time or angle unit: sec, min, hr (deg).
const double kSeconds[3] = {1.0, 60.0, 3600.0};

// Multiplying by this factor converts from the first unit to the second: km to m gives 1000. Both
// codes index the table unchecked, so callers must keep them within 0 to 7.
double LengthFactor(int32_t from, int32_t to) { return kMetres[from] / kMetres[to]; }
// Takes table positions 0 to 2, not unit codes; callers subtract the code of the kind's smallest
// unit first.
double SixtyFactor(int32_t from, int32_t to) { return kSeconds[from] / kSeconds[to]; }

// One row per unit system, each from small to large. BestUnitLocked searches from the right and
// falls back on the first entry, so this order must be kept.
const int32_t kPreferred[4][4] = {
    {kxUnitMm, kxUnitCm, kxUnitM, kxUnitKm},
    {kxUnitMm, kxUnitIn, kxUnitFt, kxUnitMi},
    {kxUnitMm, kxUnitCm, kxUnitM, kxUnitNm},
    {kxUnitMm, kxUnitIn, kxUnitFt, kxUnitNm},
};

struct Conversion {
  int32_t from;
  // Bit n stands for system n: 0b1010 applies to systems 1 and 3.
  uint8_t systems;  // bit per system
  int32_t to;
  double factor;
};

// Each pair of source unit and system occurs at most once, so the order of rows does not matter. A
// unit without a row for the system, such as mm, stays as it is.
const Conversion kConversions[] = {
    {kxUnitCm, 0b1010, kxUnitIn, 0.39370078740157477},
    {kxUnitM, 0b1010, kxUnitFt, 3.2808398950131235},
    {kxUnitKm, 0b0010, kxUnitMi, 0.621371192237334},
    {kxUnitKm, 0b1100, kxUnitNm, 0.5396654074473827},
    {kxUnitIn, 0b0101, kxUnitCm, 2.54},
    {kxUnitFt, 0b0101, kxUnitM, 0.3048},
    {kxUnitMi, 0b0001, kxUnitKm, 1.609344},
    {kxUnitMi, 0b1100, kxUnitNm, 0.8685072854830006},
    {kxUnitNm, 0b0001, kxUnitKm, 1.853},
    {kxUnitNm, 0b0010, kxUnitMi, 1.1514008192157799},
    {kxUnitKmh, 0b0010, kxUnitMph, 0.621371192237334},
    {kxUnitKmh, 0b1100, kxUnitKnot, 0.5396654074473827},
    {kxUnitMph, 0b0001, kxUnitKmh, 1.609344},
    {kxUnitMph, 0b1100, kxUnitKnot, 0.8685072854830006},
    {kxUnitKnot, 0b0001, kxUnitKmh, 1.853},
    {kxUnitKnot, 0b0010, kxUnitMph, 1.1514008192157799},
};

// Stored without a range check. Outside 0 to 3, BestUnitLocked uses the metric row and
// ToSystemLocked converts nothing.
int32_t g_system = 0;

struct Part {
  double value;
  kxUnit_t unit;
};
// Result of the latest kxSplitValue, largest unit first. There is one set for all callers, and
// each split overwrites it.
Part g_parts[4];

void ClearParts() {
  for (Part& p : g_parts) p = {0.0, {kxUnitKindLength, kxUnitM}};
}

// Cuts the text to fit and terminates it whenever size is above 0.
void CopyText(char* dst, uint32_t size, const char* src) {
  if (dst == nullptr || size == 0) return;
  const size_t n = std::min<size_t>(std::strlen(src), size - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

kxUnitValue_t BestUnitLocked(double value, kxUnit_t unit, int32_t system) {
  if (std::fabs(value) < 1e-8) return {0.0, unit};
  if (unit.kind == kxUnitKindLength) {
    if (unit.code < 0 || unit.code > 7) return {value, unit};
    const int32_t* list = kPreferred[(system >= 0 && system <= 3) ? system : 0];
    // Takes the largest unit in which the value reaches 1. In the metric system 1500 m becomes 1.5
    // km, while 0.5 m fails for km and m and becomes 50 cm.
    for (int i = 3; i >= 1; --i) {
      const double v = value * LengthFactor(unit.code, list[i]);
      if (std::fabs(v) >= 1) return {v, {kxUnitKindLength, list[i]}};
    }
    return {value * LengthFactor(unit.code, list[0]), {kxUnitKindLength, list[0]}};
  }
  if (unit.kind == kxUnitKindTime || unit.kind == kxUnitKindAngle) {
    const int32_t base = unit.kind == kxUnitKindTime ? kxUnitSec : kxUnitArcSec;
    const int32_t from = unit.code - base;
    if (from < 0 || from > 2) return {value, unit};
    int32_t pick = 0;
    for (int32_t i = 2; i >= 1; --i) {
      if (std::fabs(value * SixtyFactor(from, i)) >= 1) {
        pick = i;
        break;
      }
    }
    double v = value * SixtyFactor(from, pick);
    if (unit.kind == kxUnitKindAngle && pick == 2 && std::fabs(v) >= 360) {
      const double a = std::fabs(v);
      // Only angles of a full turn or more are folded: 370 degrees becomes 10 and -370 becomes
      // 350, while -90 keeps its sign.
      const double r = a - std::trunc(a * (1.0 / 360)) * 360;
      v = v < 0 ? 360 - r : r;
    }
    return {v, {unit.kind, base + pick}};
  }
  return {value, unit};
}

kxUnitValue_t ToSystemLocked(double value, kxUnit_t unit, int32_t system) {
  const kxUnit_t none{kxUnitKindNone, kxUnitNone};
  // An unknown kind, or a code that does not belong to its length or speed kind, keeps its number
  // but loses its unit, whose name is the empty text.
  if (unit.kind < 0 || unit.kind > kxUnitKindAngle) return {value, none};
  if (unit.kind == kxUnitKindLength && (unit.code < 0 || unit.code > 7)) return {value, none};
  if (unit.kind == kxUnitKindSpeed && (unit.code < kxUnitKmh || unit.code > kxUnitKnot))
    return {value, none};
  // Time, angle and the other kind have no system-dependent units. The range check also keeps the
  // shift by system below within the mask.
  if (unit.kind > kxUnitKindSpeed || system < 0 || system > 3) return {value, unit};
  for (const Conversion& c : kConversions) {
    if (c.from == unit.code && (c.systems & (1u << system)))
      return {value * c.factor, {unit.kind, c.to}};
  }
  return {value, unit};
}

}  // namespace

const char* kxUnitName(int32_t code) { return (code >= 0 && code <= 18) ? kNames[code] : ""; }

void kxSetUnitSystem(int32_t system) {
  Guard g;
  g_system = system;
}

int32_t kxGetUnitSystem() {
  Guard g;
  return g_system;
}

kxUnitValue_t kxToSystemUnit(double value, kxUnit_t unit) {
  Guard g;
  return ToSystemLocked(value, unit, g_system);
}

kxUnitValue_t kxBestUnit(double value, kxUnit_t unit) {
  Guard g;
  return BestUnitLocked(value, unit, g_system);
}

// Converts to the system first and picks the readable unit second: 1500 ft in the metric system
// becomes 457.2 m, and with one decimal the text is "457.2 m".
void kxFormatValue(double value, kxUnit_t unit, char* buffer, uint32_t size, int32_t decimals) {
  Guard g;
  const kxUnitValue_t s = ToSystemLocked(value, unit, g_system);
  const kxUnitValue_t b = BestUnitLocked(s.value, s.unit, g_system);
  char number[100];
  const double v = b.value;
  // Whole numbers print without decimals, whatever was asked for. The size limit keeps the cast
  // within int32_t.
  if (v == std::trunc(v) && std::fabs(v) < 2147483648.0) {
    std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(v));
  } else {
    int digits = 0;
    // Counts the digits before the point. The limit of 400 ends the loop for infinity, which
    // multiplying by 0.1 never brings below 1.
    for (double a = std::fabs(v); a >= 1 && digits < 400; a *= 0.1) ++digits;
    if (digits < 1) digits = 1;
    const int places = decimals < 0 ? 0 : (decimals > 15 ? 15 : decimals);
    int width = digits + places;
    if (width > 17) width = 17;
    std::snprintf(number, sizeof number, "%*.*f", width, places, v);
  }
  char text[100 + 20 + 2];
  std::snprintf(text, sizeof text, "%s %s", number, kxUnitName(b.unit.code));
  CopyText(buffer, size, text);
}

double kxConvertValue(double value, kxUnit_t& unit, char* nameBuffer, uint32_t size) {
  Guard g;
  const kxUnitValue_t r = ToSystemLocked(value, unit, g_system);
  // The caller's unit is overwritten even when nothing could be converted, so it always matches
  // the returned value.
  unit = r.unit;
  if (nameBuffer) CopyText(nameBuffer, size, kxUnitName(r.unit.code));
  return r.value;
}

// Each pass stores the whole part in the best unit and hands the fraction on. 1.5 degrees gives 1
// deg, then 0.5 deg reads best as 30 arc minutes, and the zero rest ends the loop.
void kxSplitValue(double value, kxUnit_t unit) {
  Guard g;
  ClearParts();
  kxUnit_t cur = unit;
  double v = value;
  for (int pass = 0; pass < 4; ++pass) {
    const kxUnitValue_t b = BestUnitLocked(v, cur, g_system);
    const double whole = std::trunc(b.value);
    g_parts[pass] = {whole, b.unit};
    const double frac = b.value - whole;
    const kxUnitValue_t f = BestUnitLocked(frac, b.unit, g_system);
    // An unchanged fraction means that no smaller unit is left or that nothing remains. A fraction
    // of the smallest unit is dropped: 30.5 arc seconds gives 30.
    if (f.value == frac) break;
    v = frac;
    cur = b.unit;
  }
}

double kxGetPart(int32_t index, kxUnit_t& unit) {
  Guard g;
  // A bad index leaves the caller's unit untouched.
  if (index < 0 || index > 3) return 0.0;
  unit = g_parts[index].unit;
  return g_parts[index].value;
}

void kxSplitAngle(double degrees, double& deg, double& min, double& sec) {
  Guard g;  // recursive: keeps the parts ours between the split and the reads
  deg = min = sec = 0;
  kxSplitValue(degrees, {kxUnitKindAngle, kxUnitDeg});
  const Part* p = g_parts;
  // The first part need not be degrees: 0.5 degrees starts with 30 arc minutes, hence the switch
  // on its unit.
  if (p[0].value != 0) {
    switch (p[0].unit.code) {
      case kxUnitArcSec: sec = p[0].value; break;
      case kxUnitArcMin:
        min = p[0].value;
        sec = p[1].value;
        break;
      case kxUnitDeg:
        deg = p[0].value;
        // The split skips a unit that would be 0. 1.0078125 degrees has under one minute left
        // over, so its second part is already 28 arc seconds.
        if (p[1].unit.code == kxUnitArcSec) {
          sec = p[1].value;
        } else if (p[1].unit.code == kxUnitArcMin) {
          min = p[1].value;
          sec = p[2].value;
        }
        break;
      default: break;
    }
  }
  // The split gives each part the sign of the whole; here it stays on the degrees, so -1.5 yields
  // -1 and 30.
  min = std::fabs(min);
  sec = std::fabs(sec);
}
