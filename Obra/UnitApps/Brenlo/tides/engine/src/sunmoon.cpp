// Sun and moon positions, rise and set.
#include "tides/sunmoon.h"

#include <cmath>

#include "tides/lunar.h"
#include "tides/tidestatus.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
// Slightly shorter than kMoonDeg. The Moon series uses kMoonDeg while latitudes use this one, so
// merging the two would shift the low digits of results.
constexpr double kDeg = 0.01745329251994;
constexpr double kMoonDeg = 0.017453292519943302;
constexpr double kHour = 0.2617993878132;
constexpr double kToDeg = 57.2957795130823;
constexpr double kToHours = 3.819718634;
// Altitude in degrees that counts as rise or set, for Sun and Moon alike.
constexpr double kThreshold = -0.83;
constexpr int kSearchSteps = 12;  // two days of four-hour steps

// Keeps the sign of x: -1.25 gives -0.25, so callers wanting a positive fraction must wrap it
// themselves.
double Fraction(double x) { return x - std::trunc(x); }
double MS(double degrees) { return std::sin(degrees * kMoonDeg); }
double MC(double degrees) { return std::cos(degrees * kMoonDeg); }

double Altitude(double jd, double latitude, double lonHours, int32_t body) {
  double a = 0;
  BodyAltitude(jd, latitude, lonHours, body, &a);
  return a;
}

// *seconds is both the search start and the result, and stays untouched if FindRiseSet fails. The
// factor -1/15 turns degrees into hours and flips the sign, since the functions below count
// longitude positive to the west: -75 becomes 5 hours.
uint32_t RiseSet(int32_t* seconds, double latitude, double longitude, int32_t direction,
                 int32_t* rising, int32_t body) {
  double jd;
  UnixToJulianDay(*seconds, &jd);
  uint32_t s =
      FindRiseSet(&jd, latitude, longitude * -0.06666666666666667, rising, direction, body);
  if (s != kTideOk) return s;
  return JulianDayToUnix(jd, seconds);
}
}  // namespace

// Hours in 0 to 24, from the sidereal time at the preceding midnight plus the elapsed part of the
// day.
uint32_t LocalSiderealTime(double jd, double lonHours, double* hours) {
  double d = std::trunc(jd), f = jd - d, jd0, u;
  // Julian days begin at noon, so midnight falls on .5. For jd 2451545.25, jd0 is 2451544.5 and u
  // is 0.75; for 2451545.75 they are 2451545.5 and 0.25.
  if (f < 0.5) {
    jd0 = d - 0.5;
    u = f + 0.5;
  } else {
    jd0 = d + 0.5;
    u = f - 0.5;
  }
  double t0 = (jd0 - 2451545.0) * 2.7378507871321012e-05;
  double gmst = 24110.54841 + t0 * (8640184.812866 + t0 * 0.093104) - 6.2e-06 * t0 * t0 * t0;
  // Whole turns are dropped before the rest is added. The factor 1.0027379093 converts solar to
  // sidereal days, and west longitude is subtracted. The result can be negative, hence the wrap
  // that follows.
  double s = Fraction(Fraction(gmst * 1.1574074074074073e-05) + 1.0027379093 * u -
                      lonHours * 0.041666666666666664) *
             24;
  if (s < 0) s += 24;
  *hours = s;
  return kTideOk;
}

// The hour angle is in hours and needs no wrapping, because only its cosine is used. At
// declination 0 and latitude 0, an hour angle of 6 gives altitude 0.
uint32_t AltitudeOf(double declination, double hourAngle, double latitude, double* degrees) {
  double d = declination * kDeg, p = latitude * kDeg;
  *degrees = std::asin(std::cos(d) * std::cos(hourAngle * kHour) * std::cos(p) +
                       std::sin(d) * std::sin(p)) *
             kToDeg;
  return kTideOk;
}

// Right ascension comes out in hours and declination in degrees, as AltitudeOf's caller expects.
// The observer's place plays no part, unlike in MoonPosition.
uint32_t SunPosition(double jd, double* ra, double* dec) {
  double n = jd - 2451545.0;
  double g = (357.528 + 0.9856003 * n) * kDeg, l = 280.46 + 0.9856474 * n;
  double lambda = (l + 1.915 * std::sin(g) + 0.02 * std::sin(2 * g)) * kDeg;
  double e = (23.439 - 4e-07 * n) * kDeg;
  *ra = Atan2Positive(std::cos(lambda), std::cos(e) * std::sin(lambda)) * kToHours;
  *dec = std::asin(std::sin(e) * std::sin(lambda)) * kToDeg;
  return kTideOk;
}

// Position as seen from the observer, not from the Earth's centre. The sidereal argument must be
// the local value in hours for the same jd.
uint32_t MoonPosition(double jd, double latitude, double sidereal, double* ra, double* dec) {
  double t = (jd - 2451545.0) * 2.7378507871321012e-05;
  double lambda = 218.32 + 481267.883 * t + 6.29 * MS(134.9 + 477198.85 * t) -
                  1.27 * MS(259.2 - 413335.38 * t) + 0.66 * MS(235.7 + 890534.23 * t) +
                  0.21 * MS(269.9 + 954397.7 * t) - 0.19 * MS(357.5 + 35999.05 * t) -
                  0.11 * MS(186.6 + 966404.05 * t);
  double beta = 5.13 * MS(93.3 + 483202.03 * t) + 0.28 * MS(228.2 + 960400.87 * t) -
                0.28 * MS(318.3 + 6003.18 * t) - 0.17 * MS(217.6 - 407332.2 * t);
  double parallax = 0.9508 + 0.0518 * MC(134.9 + 477198.85 * t) +
                    0.0095 * MC(259.2 - 413335.38 * t) + 0.0078 * MC(235.7 + 890534.23 * t) +
                    0.0028 * MC(269.9 + 954397.7 * t);
  // Distance in Earth radii: a parallax of 0.9508 degrees gives about 60.3.
  double r = 1 / std::sin(parallax * kMoonDeg);
  double l = lambda * kMoonDeg, b = beta * kMoonDeg, p = latitude * kDeg, th = sidereal * kHour;
  // Subtracting the observer's own position on a unit Earth applies the parallax, which can move
  // the Moon by almost a degree and so shift its rise and set by minutes.
  double x = r * std::cos(b) * std::cos(l) - std::cos(p) * std::cos(th);
  double y =
      r * (0.9175 * std::cos(b) * std::sin(l) - 0.3978 * std::sin(b)) - std::cos(p) * std::sin(th);
  double z = r * (0.3978 * std::cos(b) * std::sin(l) + 0.9175 * std::sin(b)) - std::sin(p);
  double rho = std::sqrt(x * x + y * y + z * z);
  *dec = std::asin(z / rho) * kToDeg;
  *ra = Atan2Positive(x / rho, y / rho) * kToHours;
  return kTideOk;
}

// Any body other than kSun is treated as the Moon, whose position needs the sidereal time first.
uint32_t BodyAltitude(double jd, double latitude, double lonHours, int32_t body, double* degrees) {
  double ra, dec, lst;
  if (body == kSun) {
    SunPosition(jd, &ra, &dec);
  } else {
    LocalSiderealTime(jd, lonHours, &lst);
    MoonPosition(jd, latitude, lst, &ra, &dec);
  }
  LocalSiderealTime(jd, lonHours, &lst);
  return AltitudeOf(dec, lst - ra, latitude, degrees);
}

// Secant iteration from start towards the moment the altitude equals target. On failure *jd
// becomes -10000000000.0 and *rising is left alone.
uint32_t SolveAltitudeCrossing(double target, double start, double latitude, double lonHours,
                               int32_t* rising, int32_t body, double* jd) {
  auto fail = [&]() {
    *jd = -10000000000.0;
    return 0x1001Cu;
  };
  double a0 = Altitude(start, latitude, lonHours, body);
  double t = start + 0.002;
  double a1 = Altitude(t, latitude, lonHours, body);
  // The factor 500 is 1 / 0.002, giving degrees per day.
  double slope = (a1 - a0) * 500.0;
  if (slope == 0) return fail();
  // Step to the target along the current slope: 0.5 degrees too high at 250 degrees per day gives
  // -0.002 day.
  double delta = (a1 - target) * (-1 / slope);
  int iterations = 0;
  // Stops once the next step is under 15 seconds. The negated test keeps a NaN step looping until
  // the iteration limit reports failure, instead of accepting it as converged.
  while (!(std::fabs(delta) < 0.00017361111111111112)) {
    if (++iterations > 12) return fail();
    t += delta;
    // Stay within half a day of the start; FindRiseSet covers longer spans by trying new starts.
    if (std::fabs(t - start) > 0.5) return fail();
    a0 = a1;
    a1 = Altitude(t, latitude, lonHours, body);
    slope = (a1 - a0) / delta;
    if (slope == 0) return fail();
    delta = (a1 - target) * (-1 / slope);
  }
  *jd = t;
  *rising = Altitude(t - 5.787037037037037e-05, latitude, lonHours, body) < a1 ? 1 : 0;
  return kTideOk;
}

// Finds the nearest crossing after (1) or before (-1) *jd. Once the direction is accepted, *jd is
// overwritten with the shifted start even if the search then fails.
uint32_t FindRiseSet(double* jd, double latitude, double lonHours, int32_t* rising,
                     int32_t direction, int32_t body) {
  if (direction != 1 && direction != -1) return kTideTooManyForTable;
  // Moves one minute on, so that a search started from a previous result does not return that same
  // event.
  double start = *jd + direction * 0.0006944444444444445;
  *jd = start;
  double step = direction * 0.16666666666666666;
  // A body below the threshold must rise next. Looking backwards from the same state, the last
  // event was a set, so the flag is inverted.
  int32_t wanted = Altitude(start, latitude, lonHours, body) < kThreshold ? 1 : 0;
  if (direction == -1) wanted = !wanted;
  double t = start;
  // Polar day or night, or a Moon that stays up: no crossing within two days.
  for (int i = 0; i < kSearchSteps; ++i, t += step) {
    double found;
    int32_t flag = 0;
    // A failed start is not final; the next one, four hours on, may converge.
    if (SolveAltitudeCrossing(kThreshold, t, latitude, lonHours, &flag, body, &found) != kTideOk)
      continue;
    // The solver can land on the wrong side of start or on the opposite kind of event; both are
    // skipped.
    if (found < 0 || (direction == 1 ? !(found > start) : !(found < start)) || flag != wanted)
      continue;
    *jd = found;
    *rising = flag;
    return kTideOk;
  }
  return kTideTooManyForTable;
}

uint32_t SunRiseSet(int32_t* seconds, double latitude, double longitude, int32_t direction,
                    int32_t* rising) {
  return RiseSet(seconds, latitude, longitude, direction, rising, kSun);
}

// Any failure is reported as kTideTooManyForTable, with the caller's time put back.
uint32_t MoonRiseSet(int32_t* seconds, double latitude, double longitude, int32_t direction,
                     int32_t* rising) {
  int32_t keep = *seconds;
  uint32_t s = RiseSet(seconds, latitude, longitude, direction, rising, kMoon);
  if (s != kTideOk) *seconds = keep;
  return s == kTideOk ? s : kTideTooManyForTable;
}

// Looks for a sunrise and then a sunset within 24 hours of the date's midnight. Separate codes
// report no rise, no set, or neither.
uint32_t SunRiseSetOfDay(int32_t timeBase, uint32_t date, float latitude, float longitude,
                         int32_t* rise, int32_t* set) {
  int32_t t0;
  if (PackedToEngineSeconds(timeBase, date, 0, &t0) != 0) return kTideDateTime;
  // Steps from event to event until one of the wanted kind turns up. *out is written for every
  // event passed, so it is meaningful only with kTideOk.
  auto search = [&](int32_t from, int32_t wantRise, int32_t* out, int32_t* at,
                    uint32_t failure) -> uint32_t {
    int32_t t = from;
    for (;;) {
      int32_t flag = 0, before = t;
      if (SunRiseSet(&t, latitude, longitude, 1, &flag) != kTideOk) return failure;
      if (t <= before || t - t0 > 86400) return failure;
      uint32_t d;
      if (EngineSecondsToPacked(timeBase, &d, out, t) != 0) return kTideDateTime;
      if (flag == wantRise && t >= from) {
        *at = t;
        return kTideOk;
      }
    }
  };
  int32_t riseAt = t0, setAt = 0;
  uint32_t r = search(t0, 1, rise, &riseAt, 0x10010018u);
  // Starts from the sunrise when there is one, so a sunset shortly after midnight is passed over
  // in favour of the one ending that day.
  uint32_t s = search(r == kTideOk ? riseAt : t0, 0, set, &setAt, 0x10010019u);
  if (r != kTideOk && s != kTideOk) return 0x1001001Au;
  if (r != kTideOk) return r;
  return s;
}

// Takes the next two Moon events after midnight as one rise and one set, then reports which of
// them miss the date. A set at 11:30 followed by a rise at 00:10 the next day gives 0x1001001B.
uint32_t MoonRiseSetOfDay(int32_t timeBase, uint32_t date, float latitude, float longitude,
                          int32_t* rise, int32_t* set) {
  int32_t t0;
  if (PackedToEngineSeconds(timeBase, date, 0, &t0) != 0) return kTideDateTime;
  int32_t e1 = t0, r1 = 0;
  uint32_t s = MoonRiseSet(&e1, latitude, longitude, 1, &r1);
  if (s != kTideOk) return s;
  int32_t e2 = e1, r2 = 0;
  if ((s = MoonRiseSet(&e2, latitude, longitude, 1, &r2)) != kTideOk) return s;
  // The second event's flag alone decides which is which.
  int32_t riseAt = r2 ? e2 : e1, setAt = r2 ? e1 : e2;
  uint32_t riseDate, setDate;
  // Both times are stored before the day check, so they are filled in even when the status says an
  // event is on another day.
  if (EngineSecondsToPacked(timeBase, &riseDate, rise, riseAt) != 0 ||
      EngineSecondsToPacked(timeBase, &setDate, set, setAt) != 0)
    return kTideDateTime;
  uint32_t day = date / 10000;
  // Comparing the day of the month is enough, as both events lie within a few days of the date.
  bool riseOnDay = riseDate / 10000 == day, setOnDay = setDate / 10000 == day;
  uint32_t status = kTideOk;
  if (!riseOnDay) status = 0x1001001Bu;
  if (!setOnDay) status = riseOnDay ? 0x1001001Cu : 0x1001001Du;
  return status;
}
