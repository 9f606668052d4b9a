// Small values shared by the station readers and the prediction code.
#include "tides/tidevalues.h"

#include <cmath>

#include "tides/tidestatus.h"
#include "tides/tidetime.h"

// Reads four bytes whatever the type, so the caller must pass at least that many. Four 0xFF bytes
// form a NaN when read as a float, which no == test would catch.
int32_t IsAbsent(const void* value) {
  const uint8_t* b = static_cast<const uint8_t*>(value);
  for (int i = 0; i < 4; ++i) {
    if (b[i] != 0xFF) return 0;
  }
  return 1;
}

double SignOf(double v) { return v < 0 ? -1 : 1; }

// Truncates toward zero, so -2.7 gives -2. NaN gives 0 and values beyond the int32 range stop at
// its ends, because casting them directly would be undefined.
int32_t WholeUnits(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Holds an offset within two days either way: 200000 becomes 172800.
int32_t OffsetSeconds(double v) {
  int32_t s = WholeUnits(v);
  return s > 172800 ? 172800 : s < -172800 ? -172800 : s;
}

// Takes x before y, the reverse of std::atan2. For x = 1, y = -1 the arctangent is -0.785 and the
// result 5.498.
double Atan2Positive(double x, double y) {
  double a;
  if (x == 0) {
    a = y > 0 ? 1.5707963267945 : y < 0 ? 4.7123889803834995 : 0;
  } else {
    a = std::atan(y / x);
    if (x < 0) a += 3.141592653589;
  }
  if (a < 0) a += 6.283185307178;
  return a;
}

// A bearing that is zero, negative or NaN comes back unchanged. Offset 350 on bearing 20 gives
// 370, then 10.
float OffsetBearing(float offset, float b) {
  if (!(b > 0) || offset == 0) return b;
  float v = offset + b;
  v = v - static_cast<float>(std::floor(v * 0.002777777777777778) * 360);
  if (v < 0) v += 360;
  return v;
}

uint32_t YearStartSeconds(int32_t year, int32_t years, int32_t first, int32_t timeOffset,
                          int32_t* start) {
  if (year < first || year >= first + years) return kTideYearRange;
  CalendarFields f;
  f.day = 1;
  f.year = year - 1900;
  int32_t s;
  if (CalendarToSeconds(&s, f) != 0) return kTideDateTime;
  *start = s + timeOffset;
  return kTideOk;
}

uint32_t YearOfSeconds(int32_t seconds, int32_t* year) {
  return GetYearOfSeconds(seconds, year) == 0 ? kTideOk : kTideDateTime;
}
