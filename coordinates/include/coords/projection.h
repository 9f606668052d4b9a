// Map projection kernels of the coordinate library: ellipsoidal Transverse
// Mercator, Lambert Conformal Conic (one or two standard parallels),
// Stereographic (polar, oblique, equatorial), Hotine Oblique Mercator,
// American Polyconic and the approximate Swiss grid formulas.
//
// Source: J. P. Snyder, Map Projections: A Working Manual, USGS
// Professional Paper 1395 (1987): Transverse Mercator eq. 8-9 to 8-18 (a
// series good to about a millimetre within 3-4 degrees of the central
// meridian, degrading beyond), Lambert 15-1 to 15-11, Stereographic 21-27 to
// 21-45, Hotine 9-11 to 9-45, Polyconic 18-1 to 18-20; the Swiss formulas
// are the approximate ones published by swisstopo (about a metre).
//
// Every kernel: a direction flag (true geodetic to plane), its parameters,
// then latitude and longitude (radians) and x, y (metres from the false
// origin, which the caller adds), then the ellipsoid (only the flattening
// and the semi-major axis of the record are read). Forward reads lat/lon
// and writes x/y; inverse the other way. No kernel fails; no allocation.
#pragma once

#include "coords/datum.h"

// Meridian-arc coefficients c0, c2, c4, c6 of an ellipsoid.
struct ovnMeridianCoefficients {
  double c0, c2, c4, c6;
};
ovnMeridianCoefficients ovnMeridianCoefficientsOf(double e2);

double ovnMeridianDistance(double a, double lat, const ovnMeridianCoefficients& c);
double ovnConformalLat(double lat, double e);
double ovnLatFromConformal(double chi, const ovnDatum_t* datum);
double ovnConicT(double lat, double e);
double ovnConicM(double lat, double e2);
// One step of 2 pi towards [-pi, pi].
double ovnNormalizeAngle(double angle);
double ovnAngleDiff(double a, double b);

void ovnTransverseMercator(bool forward, double lat0, double lon0, double k0, double* lat,
                           double* lon, double* x, double* y, const ovnDatum_t* datum);
// With equal standard parallels the one-parallel form is taken.
void ovnLambertConformalConic(bool forward, bool oneParallel, double lat0, double lon0, double lat1,
                              double lat2, double k0, double* lat, double* lon, double* x,
                              double* y, const ovnDatum_t* datum);
// The inverse at the centre (x = y = 0) gives (lat0, lon0).
void ovnStereographic(bool forward, double lat0, double lon0, double latTrueScale, double k0,
                      double* lat, double* lon, double* x, double* y, const ovnDatum_t* datum);
void ovnObliqueMercator(bool forward, bool twoPoint, double lat0, double lonCentre, double azimuth,
                        double lat1, double lon1, double lat2, double lon2, double k0, double* lat,
                        double* lon, double* x, double* y, const ovnDatum_t* datum);
void ovnPolyconic(bool forward, double lat0, double lon0, double k0, double* lat, double* lon,
                  double* x, double* y, const ovnDatum_t* datum);
// Swiss grid relative to its false origin (x easting, y northing).
void ovnSwissProjection(bool forward, double* lat, double* lon, double* x, double* y);
