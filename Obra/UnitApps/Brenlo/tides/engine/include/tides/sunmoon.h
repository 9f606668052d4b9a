// Rise and set of the Sun and the Moon with the low-precision formulae of
// the Astronomical Almanac (section D for the Moon, C for the Sun; about a
// hundredth of a degree for the Sun, a few hundredths of a degree for the
// Moon), Greenwich mean sidereal time by the IAU 1982 expression, and the
// crossing of -0.83 degrees of altitude found by a Newton step and secant
// steps. Julian days are UT; longitudes inside travel as west hours.
#pragma once

#include <cstdint>

enum Body : int32_t { kSun = 1, kMoon = 2 };

uint32_t LocalSiderealTime(double jd, double lonHours, double* hours);
uint32_t AltitudeOf(double declination, double hourAngle, double latitude, double* degrees);
uint32_t SunPosition(double jd, double* rightAscension, double* declination);
uint32_t MoonPosition(double jd, double latitude, double sidereal, double* rightAscension,
                      double* declination);
uint32_t BodyAltitude(double jd, double latitude, double lonHours, int32_t body, double* degrees);
uint32_t SolveAltitudeCrossing(double target, double start, double latitude, double lonHours,
                               int32_t* rising, int32_t body, double* jd);
// The next (+1) or previous (-1) rise or set; searches at most two days in
// four-hour steps (0x1001D past them: polar day or night, a Moon that
// stays up).
uint32_t FindRiseSet(double* jd, double latitude, double lonHours, int32_t* rising,
                     int32_t direction, int32_t body);
uint32_t SunRiseSet(int32_t* seconds, double latitude, double longitude, int32_t direction,
                    int32_t* rising);
uint32_t MoonRiseSet(int32_t* seconds, double latitude, double longitude, int32_t direction,
                     int32_t* rising);
// The day's events as local times (time base of the request).
uint32_t SunRiseSetOfDay(int32_t timeBase, uint32_t date, float latitude, float longitude,
                         int32_t* rise, int32_t* set);
uint32_t MoonRiseSetOfDay(int32_t timeBase, uint32_t date, float latitude, float longitude,
                          int32_t* rise, int32_t* set);
