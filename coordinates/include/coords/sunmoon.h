// Sun and moon: rise and set times, the moon's phase, present azimuth and
// elevation, and the daily best times (two pairs of two-hour periods tied
// to the moonrise).
//
// Source: the low-precision solar coordinates of the Astronomical Almanac
// (section C, "low precision formulas for the Sun", good to about 0.01
// degree 1950-2050) and the abridged lunar series of its section D (about
// 0.3 degree); rise and set by iterating on the transit and the hour angle
// of the standard altitude, as in the Almanac's explanatory supplement.
// Expect times within a minute or two for the sun, a few minutes for the
// moon. Angles in degrees inside; places in radians at the interface. Times
// of day are day fractions in [0, 1). Plain functions; any thread.
#pragma once

#include <cstdint>

struct ovnCalendarDate_t {
  int16_t year;
  uint8_t month;  // 1..12
  uint8_t day;    // 1..31
};

struct ovnTimeOfDay_t {
  uint8_t hour, minute, second;  // universal time
};

// Reads the date and the time of any record with fields year, month, day,
// hour, minute and second by name (the GPS time record among them).
template <class T>
ovnCalendarDate_t ovnDateOf(const T& t) {
  return {static_cast<int16_t>(t.year), static_cast<uint8_t>(t.month), static_cast<uint8_t>(t.day)};
}
template <class T>
ovnTimeOfDay_t ovnTimeOf(const T& t) {
  return {static_cast<uint8_t>(t.hour), static_cast<uint8_t>(t.minute),
          static_cast<uint8_t>(t.second)};
}

// Local times, each in [0, 1). A body that does not rise or set that day
// still gets times (from the 1.5-day half-span), wrapped like any other.
struct ovnRiseSetTimes {
  double sunrise, sunset, moonrise, moonset;
};

// Four periods, each start then end.
struct ovnBestTimes {
  double times[8];
};

// Azimuth and elevation in whole degrees.
struct ovnSunMoonAzEl {
  int16_t sunAzimuth, sunElevation, moonAzimuth, moonElevation;
};
static_assert(sizeof(ovnSunMoonAzEl) == 8);

// Event kinds and their standard altitudes (sines).
enum ovnEventKind { kEventSun = 0, kEventCivil = 1, kEventNautical = 2, kEventMoon = 3 };

// Mode value that seeks events within the universal day; any other value
// seeks within the day of the longitude's nominal 15-degree zone.
constexpr int32_t kSeekUniversalDay = 2;

int32_t ovnDayNumber(const ovnCalendarDate_t& date);  // 0 on 2000-01-01

struct ovnBodyPosition {
  double ra;         // right ascension, degrees
  double dec;        // declination, degrees
  double siderealL;  // the sun's mean longitude - 180 (degrees)
  double eclLon;     // ecliptic longitude, degrees
  double eclLat;     // ecliptic latitude, degrees
};
ovnBodyPosition ovnSunPosition(double d);
ovnBodyPosition ovnMoonPosition(double d);
// Half the time above the kind's standard altitude, in days; 1.5 when the
// body stays above or below all day.
double ovnHalfSpan(int kind, double latDeg, double decDeg);
double ovnRefraction(double h);
// One step of a day toward [0, 1).
double ovnWrapDay(double t);
// Rise and set of one kind in universal time (day fractions); lon and lat
// in degrees.
void ovnRiseSetEvent(int kind, double lonDeg, double latDeg, const ovnCalendarDate_t& date,
                     int32_t mode, double* rise, double* set);

// lon, lat, zoneLon, zoneLat in radians (zoneLat unused); zoneHours 0
// derives the zone from zoneLon. phase: 0 new moon, 180 full, above 180
// waning.
void ovnCalcRiseSetTimes(ovnRiseSetTimes* out, int16_t* phase, double lon, double lat,
                         double zoneLon, double zoneLat, const ovnCalendarDate_t& date,
                         int32_t dstSeconds, const int32_t* mode, int32_t zoneHours);
void ovnSunMoonPosition(ovnSunMoonAzEl* out, double lon, double lat, const ovnCalendarDate_t& date,
                        const ovnTimeOfDay_t& time);
void ovnCalcBestTimes(ovnBestTimes* out, double lon, double lat, double zoneLon, double zoneLat,
                      const ovnCalendarDate_t& date, int32_t dstSeconds, const int32_t* mode,
                      int32_t zoneHours);
// The moon phase at 12:00 UT of the date (see ovnCalcRiseSetTimes).
int16_t ovnMoonPhase(const ovnCalendarDate_t& date, bool* waxing);
// A day fraction as an hhmm number; a longitude (radians) as a whole-hour
// zone offset in seconds.
int16_t ovnDayFractionToHhmm(double fraction);
int32_t ovnLongitudeToZoneSeconds(double lon);
