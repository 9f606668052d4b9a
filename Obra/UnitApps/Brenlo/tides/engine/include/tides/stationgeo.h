// Station projection (integer metres of a Mercator projection on the
// International 1924 ellipsoid, a = 6378388 m) and marine navigation
// arithmetic: rhumb-line course and distance (nautical miles), midpoints,
// degree and minute conversions, time to go, angles. Positions are limited
// to |latitude| <= 80 and |longitude| <= 180 degrees; eastings wrap with
// period 40076600 m. Results are the tide engine's status words.
#pragma once

#include <cstdint>

struct ProjectedPosition {
  int32_t x = 0;  // easting, m
  int32_t y = 0;  // northing, m
};

struct GeoPosition {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
};

enum : uint32_t {
  kGeoLatitude = 0x2001,
  kGeoLongitude = 0x2002,
  kGeoProjected = 0x2003,
  kGeoNegativeDistance = 0x2004,
  kGeoAngle = 0x2005,
  kGeoZeroFactor = 0x2006,
  kGeoSpeedTooSmall = 0x10002001,
  kGeoDistanceTooLarge = 0x10002002,
  kGeoSamePosition = 0x10002007,
};

uint32_t ProjectPosition(const GeoPosition& geo, ProjectedPosition* out);
uint32_t UnprojectPosition(const ProjectedPosition& p, GeoPosition* out);
uint32_t RhumbCourse(const ProjectedPosition& from, const ProjectedPosition& to, float* course);
uint32_t RhumbDistance(const GeoPosition& from, const GeoPosition& to, double course,
                       float* distance);
uint32_t ProjectedDistance(const ProjectedPosition* from, const ProjectedPosition* to,
                           double* distance);
uint32_t DistanceAndRelativeBearing(const ProjectedPosition& from, const ProjectedPosition& to,
                                    double heading, float* distance, float* bearing);
uint32_t GeographicCourse(const GeoPosition& from, const GeoPosition& to, float* course);
uint32_t GeographicMidpoint(const GeoPosition& a, const GeoPosition& b, GeoPosition* out);
uint32_t ProjectedMidpoint(const ProjectedPosition& a, const ProjectedPosition& b,
                           ProjectedPosition* out);
// Whole degrees and minutes of a projected position; the seconds slots are 0.
struct DegreesMinutes {
  float latitudeDegrees = 0, latitudeMinutes = 0, latitudeSeconds = 0;
  float longitudeDegrees = 0, longitudeMinutes = 0, longitudeSeconds = 0;
};
uint32_t ProjectedToDegreesMinutes(const ProjectedPosition& p, DegreesMinutes* out);
uint32_t DegreesMinutesSecondsToProjected(float latDegrees, float latMinutes, float latSeconds,
                                          float lonDegrees, float lonMinutes, float lonSeconds,
                                          ProjectedPosition* out);
uint32_t DmsToDegrees(int32_t degrees, int32_t minutes, int32_t seconds, double* out);
uint32_t TimeToGo(int32_t distance, double speed, int32_t* hours, int8_t* minutes, int8_t* seconds);
uint32_t TripQuantity(double a, double speed, double factor, double* out);
uint32_t LatitudeFactor(double latitude, float* out);
int32_t RoundLog2(int32_t a);
double NormalizeDegrees(double x);
double WrapDegrees180(double x);
float DegreeDifference(double a, double b);
float DegreeSum(double a, double b);
double Atan2Signed(double y, double x);

// Unit conversions: the flag picks the direction (set: the first unit to
// the second).
double FeetToMetres(double value, bool toMetres);
double FathomsToMetres(double value, bool toMetres);
double KilometresToNauticalMiles(double value, bool toMiles);
double StatuteToNauticalMiles(double value, bool toNautical);
double LitresToGallons(double value, bool toGallons);
