// Lunar phases.
#include "tides/lunar.h"

#include <cmath>
#include <initializer_list>

#include "tides/tidestatus.h"
#include "tides/tidetime.h"

namespace {
// Finds when the moon's phases fall by evaluating a series in the lunation number and searching it
// forwards or backwards from a moment. Packed pairs and Unix seconds are turned into Julian days,
// FindLunarPhase tries candidates from LunarPhaseTime, and the result is converted back. Nothing
// is kept between calls.
double S(double degrees) { return std::sin(degrees * 0.01745329251994); }
double C(double degrees) { return std::cos(degrees * 0.01745329251994); }

// Works on local copies and writes pair and kind after the last step that can fail, so a failed
// call leaves both as they were.
uint32_t PairPhase(int32_t base, uint32_t pair[2], int32_t* kind, int32_t direction) {
  int32_t t;
  if (PackedToEngineSeconds(base, pair[0], static_cast<int32_t>(pair[1]), &t) != 0)
    return kTideDateTime;
  double jd;
  UnixToJulianDay(t, &jd);
  int32_t k;
  uint32_t s = FindLunarPhase(&jd, &k, direction);
  if (s != kTideOk) return s;
  if (JulianDayToUnix(jd, &t) != kTideOk) return kTideDateTime;
  uint32_t date;
  int32_t time;
  if (EngineSecondsToPacked(base, &date, &time, t) != 0) return kTideDateTime;
  uint32_t fresh[2];
  if (SetDateTimePair(fresh, date, time) != 0) return kTideDateTime;
  pair[0] = fresh[0];
  pair[1] = fresh[1];
  *kind = k;
  return kTideOk;
}
}  // namespace

uint32_t UnixToJulianDay(int32_t seconds, double* jd) {
  *jd = seconds * (1.0 / 86400) + 2440587.5;
  return kTideOk;
}

uint32_t JulianDayToUnix(double jd, int32_t* seconds) {
  // Truncation drops the part second: 2440588.0 is half a day past the epoch and gives 43200. NaN
  // also fails the negated test below, before the cast.
  double s = std::trunc((jd - 2440587.5) * 86400);
  // A moment past what the seconds hold is no answer, not 1970.
  if (!(std::fabs(s) <= 2147483647.0)) return kTideDateTime;
  *seconds = static_cast<int32_t>(s);
  return kTideOk;
}

uint32_t LunarPhaseTime(int32_t lunation, int32_t kind, double* jd) {
  // The kind is added as quarters of a lunation, so its numeric value counts: kind 2 in lunation
  // 10 gives k = 10.5.
  double k = lunation + 0.25 * kind;
  double t = k * 0.0008085054776246109, t2 = t * t, t3 = t2 * t;
  double v = 2415020.75933 + 29.53058868 * k + 0.0001178 * t2 - 0.000000155 * t3 +
             0.00033 * S(166.56 + 132.87 * t - 0.009173 * t2);
  double m = 359.2242 + 29.10535608 * k - 0.0000333 * t2 - 0.00000347 * t3;
  double mp = 306.0253 + 385.81691806 * k + 0.0107306 * t2 + 0.00001236 * t3;
  double f = 21.2964 + 390.67050646 * k - 0.0016528 * t2 - 0.00000239 * t3;
  if (kind == kNewMoon || kind == kFullMoon) {
    v += (0.1734 - 0.000393 * t) * S(m) + 0.0021 * S(2 * m) - 0.4068 * S(mp) + 0.0161 * S(2 * mp) -
         0.0004 * S(3 * mp) + 0.0104 * S(2 * f) - 0.0051 * S(m + mp) - 0.0074 * S(m - mp) +
         0.0004 * S(2 * f + m) - 0.0004 * S(2 * f - m) - 0.0006 * S(2 * f + mp) +
         0.0005 * S(m + 2 * mp) + 0.001 * S(2 * f - mp);
  } else {
    double c = (0.1721 - 0.0004 * t) * S(m) + 0.0021 * S(2 * m) - 0.628 * S(mp) +
               0.0089 * S(2 * mp) - 0.0004 * S(3 * mp) + 0.0079 * S(2 * f) - 0.0119 * S(m + mp) -
               0.0047 * S(m - mp) + 0.0003 * S(2 * f + m) - 0.0004 * S(2 * f - m) -
               0.0006 * S(2 * f + mp) + 0.0004 * S(m - 2 * mp) + 0.0003 * S(m + 2 * mp) +
               0.0021 * S(2 * f - mp) - 0.0003 * S(2 * m + mp);
    if (kind == kFirstQuarter) {
      v += c + 0.0028 - 0.0004 * C(m) + 0.0003 * C(mp);
    } else {
      v += c - 0.0028 + 0.0004 * C(m) - 0.0003 * C(mp);
    }
  }
  *jd = v;
  return kTideOk;
}

// The one-second nudge lets a caller feed a found phase back in and get the following one, not the
// same again. It stays in jd if the search then fails.
uint32_t FindLunarPhase(double* jd, int32_t* kind, int32_t d) {
  if (d != 1 && d != -1) return kTideTooManyForTable;
  *jd += d * (1.0 / 86400);
  double now = *jd;
  // Start two lunations behind the moment, as seen in direction d, and walk towards it. Going
  // forward, a quotient of 1000.4 gives k = 998, and two steps bring b to new moon 1001.
  int32_t k = static_cast<int32_t>(std::trunc((now - 2415020.5) * 0.0338630645396147 - 2 * d));
  double a, b;
  LunarPhaseTime(k, kNewMoon, &a);
  int32_t n = k + d;
  LunarPhaseTime(n, kNewMoon, &b);
  int tests = 0;
  while (d == 1 ? b <= now : b >= now) {
    if (++tests >= 6) return kTideTooManyForTable;
    a = b;
    n += d;
    LunarPhaseTime(n, kNewMoon, &b);
  }
  if (d == 1 ? !(a <= now && now < b) : !(b < now && now <= a)) return kTideTooManyForTable;
  if (d == 1) {
    // Lunation n - 1 began at a. Its quarters are tried in time order; if none lies ahead, the
    // answer is new moon b.
    for (int32_t q : {kFirstQuarter, kFullMoon, kLastQuarter}) {
      double v;
      LunarPhaseTime(n - 1, q, &v);
      if (v > now) {
        *jd = v;
        *kind = q;
        return kTideOk;
      }
    }
  } else {
    // Here b opens lunation n, so the latest quarter is tried first and b itself is the last
    // resort.
    for (int32_t q : {kLastQuarter, kFullMoon, kFirstQuarter}) {
      double v;
      LunarPhaseTime(n, q, &v);
      if (v < now) {
        *jd = v;
        *kind = q;
        return kTideOk;
      }
    }
  }
  *jd = b;
  *kind = kNewMoon;
  return kTideOk;
}

uint32_t FindLunarPhaseUnix(int32_t* seconds, int32_t direction, int32_t* kind) {
  double jd;
  UnixToJulianDay(*seconds, &jd);
  uint32_t s = FindLunarPhase(&jd, kind, direction);
  if (s != kTideOk) return s;
  return JulianDayToUnix(jd, seconds);
}

uint32_t NextLunarPhase(int32_t base, uint32_t pair[2], int32_t* kind) {
  return PairPhase(base, pair, kind, 1);
}

uint32_t PreviousLunarPhase(int32_t base, uint32_t pair[2], int32_t* kind) {
  return PairPhase(base, pair, kind, -1);
}
