// Magnetic declination from the World Magnetic Model 2005 (S. Maus et al.,
// "The US/UK World Magnetic Model for 2005-2010", NOAA Technical Report
// NESDIS/NGDC-1, 2005): main field and linear secular variation to degree
// and order 12, evaluated in single precision on the WGS-84 ellipsoid at
// height zero. Departures from the report: the horizontal components stay
// in the geocentric frame (no rotation to geodetic latitude, about 0.01
// degree at most), years before 2005 count as 2005, points within 0.1
// degree of a pole answer 0. The last result is cached without a lock:
// call from one thread (the UI's).
#pragma once

// Degrees east of true north (west negative) at latitude and longitude in
// degrees (north and east positive) for a decimal year.
float CalcMagneticDeclination(float latitude, float longitude, float year);

// Forgets the cached result (tests).
void ResetMagneticDeclinationCache();

// Schmidt-normalised coefficient tables, generated at build time.
extern const float kWmmMainField[13][13];
extern const float kWmmSecularVariation[13][13];
extern const float kWmmRecursion[13][13];
