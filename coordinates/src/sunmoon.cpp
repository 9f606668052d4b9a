// Sun and moon times. Our choice where the description leaves one: the
// present-position call evaluates both bodies at D - 0.5 + (universal day
// fraction), the same day argument as the rise and set search. Departure:
// the final local times are brought into [0, 1) fully, not by one step (a
// polar day could leave them outside).
#include "coords/sunmoon.h"

#include <cmath>

namespace {

constexpr double kRad = M_PI / 180.0;
// Sines of altitudes, not angles, indexed by event kind; ovnHalfSpan puts them straight into the
// hour angle formula.
constexpr double kStdAltitude[4] = {-0.01454, -0.10453, -0.20791, 0.00233};

// Fully into [0, 1): a body that stays up or down all day can leave the
// iteration more than a day away.
double wrapFully(double t) {
  t -= std::floor(t);
  // A tiny negative t, such as -1e-17, rounds to exactly 1 when the floor is taken off, and 1 is
  // outside the range.
  return t >= 1 ? 0 : t;
}

double reduce360(double x) {
  x -= 360.0 * std::trunc(x / 360.0);
  if (x < 0) x += 360.0;
  return x;
}

ovnBodyPosition bodyAt(int kind, double d) {
  // Kinds other than the moon share the sun's position and differ only in the altitude looked up
  // by ovnHalfSpan.
  return kind == kEventMoon ? ovnMoonPosition(d) : ovnSunPosition(d);
}

// Days from transit at universal day fraction u (d = d0 + u).
double timeFromTransit(const ovnBodyPosition& b, double u, double lonDeg) {
  if (std::fabs(u) >= 1) u += u > 0 ? -1 : 1;
  // Local sidereal time in degrees. Less the right ascension it is the hour angle, brought to
  // within half a turn so that the nearest transit is meant: 350 against 10 gives 340, then -20,
  // or about 0.056 day before transit.
  double theta = 360.0 * u + lonDeg + b.siderealL;
  theta -= 360.0 * std::trunc(theta / 360.0);
  double diff = theta - b.ra;
  if (std::fabs(diff) > 180) diff += diff < 0 ? 360 : -360;
  return diff / 360.0;
}

int zoneOffsetHours(double zoneLon, int32_t dstSeconds, int32_t zoneHours) {
  // A zone of 0 hours counts as not given and falls through to the longitude rule.
  if (zoneHours != 0) return zoneHours + static_cast<int>(std::trunc(dstSeconds / 3600.0 + 0.5));
  // A western longitude becomes its eastern equivalent, so adding 0.5 and truncating rounds
  // properly. Longitude -75 degrees gives 19 hours, not -5; the day between them disappears when
  // the callers wrap the time.
  if (zoneLon < 0) zoneLon += 2 * M_PI;
  return static_cast<int>(std::trunc(dstSeconds / 3600.0 + zoneLon * 12 / M_PI + 0.5));
}

// Iteration with the stop rule shared by the transit and the rise and set
// refinement; `refine` is -1 (rise), +1 (set) or 0 (transit).
double iterate(int kind, double t, double z, double d0, double lonDeg, double latDeg, int refine) {
  bool sun = kind != kEventMoon;
  int c = 0;
  for (int guard = 0; guard < 12; ++guard) {
    // Universal day fraction of t. The choice of z decides which clock t itself is read on.
    double u = (t - z) - lonDeg / 360.0;
    ovnBodyPosition b = bodyAt(kind, d0 + u);
    double h = refine ? ovnHalfSpan(kind, latDeg, b.dec) : 0;
    // Moves t to the nearest transit, then back or forward by half the span above the horizon,
    // with the declination taken at the previous estimate.
    t = refine * h + (t - z) - timeFromTransit(b, u, lonDeg) + z;
    // The sun counts twice a pass, so its checks at 1, 3 and 5 fall on passes 1, 2 and 3. The moon
    // moves faster and counts once, so its checks fall on passes 2, 4 and 6. The guard of 12 is
    // therefore not reached.
    if (sun) ++c;
    if (c == 1) {
      if (t >= 0 && t < 1) break;
      t = ovnWrapDay(t);
    } else if (c == 3) {
      if (refine ? t > 0 : t >= 0) break;
      t = ovnWrapDay(t);
    } else if (c == 5) {
      // The last check accepts t as it stands, even outside [0, 1).
      break;
    }
    ++c;
  }
  return t;
}

}  // namespace

int32_t ovnDayNumber(const ovnCalendarDate_t& date) {
  int32_t y = date.year, m = date.month;
  // Relies on truncating integer division. 1 January 2000 gives 734000 - 3500 + 30 + 1 - 730531 =
  // 0, and 1 March 2000 gives 60, leap day included.
  return 367 * y - 7 * (y + (m + 9) / 12) / 4 + 275 * m / 9 + date.day - 730531;
}

// Moves by one day only, so the result is in range just for t from -1 up to 2.
double ovnWrapDay(double t) {
  if (t < 0) return t + 1;
  if (t >= 1) return t - 1;
  return t;
}

ovnBodyPosition ovnSunPosition(double d) {
  double l = reduce360(280.46 + 0.98565 * d);
  double g = (357.5 + 0.9856 * d) * kRad;
  double lambda = l + 1.91 * std::sin(g);
  double lr = lambda * kRad;
  double ra = std::atan(0.91775 * std::tan(lr)) / kRad;
  // atan covers half the circle only; a negative cosine puts the body in the other half. The right
  // ascension thus runs from -90 to 270 degrees.
  if (std::cos(lr) < 0) ra += 180;
  double dec = std::asin(0.39715 * std::sin(lr)) / kRad;
  // The mean longitude less 180 is the sidereal angle at universal midnight: at u = 0.5 the 180 is
  // made up again and the mean sun stands on the meridian.
  return {ra, dec, l - 180.0, lambda, 0.0};
}

ovnBodyPosition ovnMoonPosition(double d) {
  double g = (357.5 + 0.9856 * d) * kRad;
  double lp = reduce360(218.32 + 13.1764 * d);
  double mp = (134.96 + 13.06499 * d) * kRad;
  double f = (93.27 + 13.22935 * d) * kRad;
  double d2 = (235.7 + 24.3815 * d) * kRad;
  double lambda = lp + std::sin(mp) * (6.29 - 1.27 * std::cos(d2) + 0.43 * std::cos(mp)) +
                  std::sin(d2) * (1.27 * std::cos(mp) + 0.66) - 0.19 * std::sin(g) -
                  0.23 * std::sin(f) * std::cos(f);
  double beta = std::sin(f) * (5.13 - 0.17 * std::cos(d2)) +
                std::cos(f) * (0.56 * std::sin(mp) + 0.17 * std::sin(d2));
  double lr = lambda * kRad, br = beta * kRad;
  double den = std::cos(lr) * std::cos(br);
  double ra =
      std::atan((std::cos(br) * std::sin(lr) * 0.91775 - std::sin(br) * 0.39715) / den) / kRad;
  if (den < 0) ra += 180;
  double dec = std::asin(std::sin(br) * 0.91775 + std::cos(br) * std::sin(lr) * 0.39715) / kRad;
  // The sidereal angle belongs to the clock, not the body, so the moon's record also carries the
  // one derived from the sun.
  double sunL = reduce360(280.46 + 0.98565 * d);
  return {ra, dec, sunL - 180.0, lambda, beta};
}

double ovnHalfSpan(int kind, double latDeg, double decDeg) {
  double phi = latDeg * kRad, dec = decDeg * kRad;
  double cosH =
      (kStdAltitude[kind] - std::sin(phi) * std::sin(dec)) / (std::cos(phi) * std::cos(dec));
  // The body does not cross this altitude on that day, whether it stays above or below. A real
  // half span is at most 0.5 day, so 1.5 cannot be confused with one.
  if (std::fabs(cosH) > 1) return 1.5;
  return std::acos(cosH) / kRad / 360.0;
}

double ovnRefraction(double h) {
  // Degrees in and out. The cut-off also keeps h away from -4.42, where the formula divides by 0.
  // At h = 0 the lift is about 0.49 degrees.
  if (h < -0.8333333333333334) return h;
  return h + 0.016666666666666666 / std::tan((h + 8.6 / (h + 4.42)) * M_PI / 180);
}

void ovnRiseSetEvent(int kind, double lonDeg, double latDeg, const ovnCalendarDate_t& date,
                     int32_t mode, double* rise, double* set) {
  // Keeps the index into kStdAltitude in range; ovnHalfSpan does not check it.
  if (kind < 0 || kind > 3) kind = 0;
  double d0 = ovnDayNumber(date) - 0.5;
  double z;
  if (mode == kSeekUniversalDay) {
    // Makes u equal to t, so the search runs over the universal day.
    z = -lonDeg / 360.0;
  } else {
    // Nearest 15 degree meridian, so t is read on that zone's clock. Longitude -100 gives -105,
    // and u becomes t + 7/24.
    double meridian = std::trunc((std::fabs(lonDeg) + 7.5) / 15.0) * 15.0;
    if (lonDeg < 0) meridian = -meridian;
    z = -(lonDeg - meridian) / 360.0;
  }
  // Starts at local mean noon. Rise and set are then sought from the transit found, so it has to
  // come first.
  double transit = iterate(kind, z + 0.5, z, d0, lonDeg, latDeg, 0);
  double u = (transit - z) - lonDeg / 360.0;
  double h = ovnHalfSpan(kind, latDeg, bodyAt(kind, d0 + u).dec);
  double r = iterate(kind, transit - h, z, d0, lonDeg, latDeg, -1);
  double s = iterate(kind, transit + h, z, d0, lonDeg, latDeg, 1);
  if (mode != kSeekUniversalDay) {
    // Back from zone to universal time: for longitude -100 this adds 105/360, or 7 hours. Both
    // modes thus return universal fractions, and the mode only picks the day searched.
    r += -lonDeg / 360.0 - z;
    s += -lonDeg / 360.0 - z;
  }
  *rise = r;
  *set = s;
}

int16_t ovnMoonPhase(const ovnCalendarDate_t& date, bool* waxing) {
  double d = ovnDayNumber(date) - 0.5 + 0.5;  // 12:00 UT
  ovnBodyPosition sun = ovnSunPosition(d), moon = ovnMoonPosition(d);
  double cosE = std::cos((moon.eclLon - sun.eclLon) * kRad) * std::cos(moon.eclLat * kRad);
  // 0 at new moon, 90 at a quarter and 180 at full. A waning moon is mirrored below, so its
  // quarter gives 270.
  int p = static_cast<int>(std::trunc((1 - cosE) * 90 + 0.5));
  double delta = reduce360(moon.eclLon - sun.eclLon);
  bool wax = delta < 180;
  if (waxing) *waxing = wax;
  return static_cast<int16_t>(wax ? p : 360 - p);
}

void ovnCalcRiseSetTimes(ovnRiseSetTimes* out, int16_t* phase, double lon, double lat,
                         double zoneLon, double /*zoneLat*/, const ovnCalendarDate_t& date,
                         int32_t dstSeconds, const int32_t* mode, int32_t zoneHours) {
  int32_t m = mode ? *mode : 0;
  // Daylight saving is already included in the offset; dividing by 24 makes it a day fraction.
  double zone = zoneOffsetHours(zoneLon, dstSeconds, zoneHours) / 24.0;
  double lonDeg = lon / kRad, latDeg = lat / kRad;
  double mr, ms, sr, ss;
  ovnRiseSetEvent(kEventMoon, lonDeg, latDeg, date, m, &mr, &ms);
  ovnRiseSetEvent(kEventSun, lonDeg, latDeg, date, m, &sr, &ss);
  if (phase) *phase = ovnMoonPhase(date, nullptr);
  if (out) {
    out->sunrise = wrapFully(sr + zone);
    out->sunset = wrapFully(ss + zone);
    out->moonrise = wrapFully(mr + zone);
    out->moonset = wrapFully(ms + zone);
  }
}

void ovnSunMoonPosition(ovnSunMoonAzEl* out, double lon, double lat, const ovnCalendarDate_t& date,
                        const ovnTimeOfDay_t& time) {
  double hhmm = time.hour * 100.0 + time.minute + time.second / 60.0;
  double hours = std::trunc(hhmm / 100.0);
  // Turns minutes held as hundredths into a fraction of an hour: 6:30 gives 6.30, then 6.5.
  hours += (hhmm / 100.0 - hours) * 10.0 / 6.0;
  double v = hours / 24.0;
  double d = ovnDayNumber(date) - 0.5 + v;
  double phi = lat;
  double lonDeg = lon / kRad;
  int16_t az[2], el[2];
  for (int i = 0; i < 2; ++i) {
    ovnBodyPosition b = i == 0 ? ovnSunPosition(d) : ovnMoonPosition(d);
    // Hour angle; v counts as universal time, so the caller's clock must be converted beforehand.
    double h = (360.0 * v + b.siderealL + lonDeg - b.ra) * kRad;
    double dec = b.dec * kRad;
    double den = std::cos(phi) * std::sin(dec) - std::sin(phi) * std::cos(dec) * std::cos(h);
    double a = std::atan(-std::sin(h) * std::cos(dec) / den) / kRad;
    // Picks the half circle that atan cannot tell apart, giving an azimuth from north through
    // east.
    if (den < 0) a += 180;
    if (a < 0) a += 360;
    double e =
        std::asin(std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec) * std::cos(h)) /
        kRad;
    if (i == 1) e -= 0.95 * std::cos(e * kRad);  // the moon's parallax
    e = ovnRefraction(e);
    // Azimuth is rounded, so 359.6 becomes 360, while elevation is cut towards zero, so -0.7
    // becomes 0.
    az[i] = static_cast<int16_t>(std::round(a));
    el[i] = static_cast<int16_t>(std::trunc(e));
  }
  if (out) *out = {az[0], el[0], az[1], el[1]};
}

void ovnCalcBestTimes(ovnBestTimes* out, double lon, double lat, double zoneLon, double /*zoneLat*/,
                      const ovnCalendarDate_t& date, int32_t dstSeconds, const int32_t* mode,
                      int32_t zoneHours) {
  if (!out) return;
  int32_t m = mode ? *mode : 0;
  int zoneH = zoneOffsetHours(zoneLon, dstSeconds, zoneHours);
  double r, s;
  ovnRiseSetEvent(kEventMoon, lon / kRad, lat / kRad, date, m, &r, &s);
  // Both pairs hang on moonrise: one starts 0.229 day after it, the other half an hour before.
  const double firstStarts[2] = {r + 0.229, r - 0.020833};
  for (int pair = 0; pair < 2; ++pair) {
    double s1 = firstStarts[pair];
    s1 = wrapFully(s1);
    double x = ovnWrapDay(s1 + dstSeconds / 3600.0 + zoneH / 24.0);
    double s2 = (x < 0.5 || (x > 1 && x < 1.5)) ? s1 + 0.5138888 : s1 - 0.5138888;
    s2 = ovnWrapDay(s2);
    // Orders the two starts on the universal clock, before the zone shift, so the local times
    // written need not ascend.
    double a = s1 < s2 ? s1 : s2, b = s1 < s2 ? s2 : s1;
    const double starts[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
      double st = starts[k];
      double en = ovnWrapDay(st + 0.083333);
      // Eight slots: two pairs of two windows, each a start followed by an end two hours later.
      out->times[pair * 4 + k * 2] = wrapFully(st + zoneH / 24.0);
      out->times[pair * 4 + k * 2 + 1] = wrapFully(en + zoneH / 24.0);
    }
  }
}

int16_t ovnDayFractionToHhmm(double fraction) {
  double h = fraction * 24;
  double whole = std::trunc(h);
  // For 0.5208333 this gives 12.5 hours, then 12.30, and 1230 on return.
  double hm = whole + (h - whole) * 0.6;  // hours, then minutes as hundredths
  return static_cast<int16_t>(static_cast<int32_t>(hm * 100 + 0.5));
}

int32_t ovnLongitudeToZoneSeconds(double lon) {
  float h = static_cast<float>(lon * 12 / M_PI);
  // Nearest whole hour at 15 degrees each, west negative: -75 degrees gives -18000.
  return static_cast<int32_t>(std::round(h)) * 3600;
}
