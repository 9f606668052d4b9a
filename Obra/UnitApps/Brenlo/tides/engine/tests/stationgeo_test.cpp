// Station projection, navigation arithmetic and shared values.
#include <gtest/gtest.h>

#include <cmath>

#include "tides/stationgeo.h"
#include "tides/tidestatus.h"
#include "tides/tidevalues.h"

// Checks the arithmetic under the station code: the projection and its inverse, rhumb courses and
// distances, conversions of angles, times and units, and helpers for absent values, signs and
// bearings. Many of the functions return a status and write their result through a pointer, so the
// tests compare both and also try values just past a limit. Expected numbers come from simple
// geometry, fixed values or a round trip, with a tolerance where rounding enters. The tests share
// no state and can run in any order.
TEST(StationGeo, ProjectionLimitsAndRoundTrip) {
  ProjectedPosition p;
  EXPECT_EQ(ProjectPosition({80, 0}, &p), kTideOk);
  EXPECT_EQ(ProjectPosition({80.01, 0}, &p), kGeoLatitude);
  // The call before left a northing for 80 degrees in p, so the 0 shows that a refused position is
  // cleared.
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(ProjectPosition({0, 180}, &p), kTideOk);
  EXPECT_EQ(p.x, 20038296);
  EXPECT_EQ(ProjectPosition({0, 180.01}, &p), kGeoLongitude);
  // Back to degrees within a metre (1e-5 degree).
  for (GeoPosition g : {GeoPosition{38.78, -75.11}, GeoPosition{-33.9, 151.2},
                        GeoPosition{79.5, 179.9}, GeoPosition{0.001, -0.001}}) {
    ASSERT_EQ(ProjectPosition(g, &p), kTideOk);
    GeoPosition back;
    ASSERT_EQ(UnprojectPosition(p, &back), kTideOk);
    EXPECT_NEAR(back.latitude, g.latitude, 1e-5);
    EXPECT_NEAR(back.longitude, g.longitude, 1e-5);
  }
}

TEST(StationGeo, CoursesDistancesAndConversions) {
  // The start value is no valid course, so a call that wrote nothing would be noticed.
  float course = -1;
  EXPECT_EQ(RhumbCourse({0, 0}, {1000, 0}, &course), kTideOk);
  EXPECT_EQ(course, 90);
  EXPECT_EQ(RhumbCourse({0, 0}, {-1000, 0}, &course), kTideOk);
  EXPECT_EQ(course, 270);
  EXPECT_EQ(RhumbCourse({5, 5}, {5, 5}, &course), kGeoSamePosition);
  // Across the wrap: dx becomes 0, the course comes from dy alone.
  EXPECT_EQ(RhumbCourse({20038300, 0}, {-20038300, 1000}, &course), kTideOk);
  // Taken as plain numbers the easting falls by 40076600, which would give a course of nearly 270.
  EXPECT_EQ(course, 0);
  // One degree of latitude is 60 nautical miles.
  float d;
  EXPECT_EQ(RhumbDistance({10, 5}, {11, 5}, 0, &d), kTideOk);
  EXPECT_NEAR(d, 60, 1e-4);
  // Near east-west the departure formula: 1 degree of longitude at 60N is 30.
  EXPECT_EQ(RhumbDistance({60, 0}, {60, 1}, 92, &d), kTideOk);
  // The course is passed in, not derived from the points: 60 x cos 60 = 30 miles of departure,
  // divided by sin 92, gives about 30.02.
  EXPECT_NEAR(d, 60 * std::cos(60 * M_PI / 180) / std::sin(92 * M_PI / 180), 1e-3);
  double dd;
  EXPECT_EQ(DmsToDegrees(-10, 30, 0, &dd), kTideOk);
  // The sign of the degrees covers the minutes as well: -10 and 30 make -10.5, not -9.5.
  EXPECT_EQ(dd, -10.5);
  EXPECT_EQ(DmsToDegrees(360, 0, 1, &dd), kGeoAngle);
  int32_t h;
  int8_t m, s;
  EXPECT_EQ(TimeToGo(1, 0.05, &h, &m, &s), kGeoSpeedTooSmall);
  // 2160.1 hours: the fraction's binary rounding gives 5 min 59 s.
  EXPECT_EQ(TimeToGo(21601, 10, &h, &m, &s), kGeoDistanceTooLarge);
  // The time is written out even though the status calls the distance too large.
  EXPECT_EQ(h, 2160);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(TimeToGo(90, 60, &h, &m, &s), kTideOk);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 30);
  float f;
  EXPECT_EQ(LatitudeFactor(0, &f), kTideOk);
  EXPECT_NEAR(f, 1.0015, 1e-6);
  EXPECT_EQ(LatitudeFactor(3, &f), kTideOk);
  EXPECT_NEAR(f, 0.9999, 1e-6);
  EXPECT_EQ(LatitudeFactor(80, &f), kTideOk);
  EXPECT_NEAR(f, 0.1707, 1e-6);
  EXPECT_EQ(LatitudeFactor(80.5, &f), kGeoLatitude);
  EXPECT_NEAR(Atan2Signed(1, -1), 3 * M_PI / 4, 1e-9);
}

TEST(StationGeo, DegreesAndMinutesBothWays) {
  struct Case {
    int32_t x, y;
    float latDegrees, latMinutes, lonDegrees, lonMinutes, tolerance;
  };
  ProjectedPosition half;
  ASSERT_EQ(ProjectPosition({38.5, -75.25}, &half), kTideOk);
  const Case cases[] = {
      {half.x, half.y, 38, 30, -75, -15, 1e-3f},
      // 108.99999999 degrees: the minute rounds to 60 and is carried over.
      {12134302, 0, 0, 0, 109, 0, 0},
      {-12134302, 0, 0, 0, -109, 0, 0},
  };
  for (const Case& c : cases) {
    DegreesMinutes dm;
    // Filled with 7 so that the zeros expected below must have been written by the call.
    dm.latitudeSeconds = dm.longitudeSeconds = 7;
    ASSERT_EQ(ProjectedToDegreesMinutes({c.x, c.y}, &dm), kTideOk) << c.x;
    EXPECT_EQ(dm.latitudeDegrees, c.latDegrees) << c.x;
    EXPECT_NEAR(dm.latitudeMinutes, c.latMinutes, c.tolerance) << c.x;
    // West is negative in both parts, degrees and minutes: -75.25 comes back as -75 and -15.
    EXPECT_EQ(dm.longitudeDegrees, c.lonDegrees) << c.x;
    EXPECT_NEAR(dm.longitudeMinutes, c.lonMinutes, c.tolerance) << c.x;
    EXPECT_EQ(dm.latitudeSeconds, 0) << c.x;
    EXPECT_EQ(dm.longitudeSeconds, 0) << c.x;
  }
  DegreesMinutes dm;
  EXPECT_EQ(ProjectedToDegreesMinutes({0, 15433199}, &dm), kGeoLatitude);

  ProjectedPosition p;
  // Comes to 38.5 degrees from just below. A thousandth of a second is about 3 cm, well inside the
  // tolerance of 1.
  EXPECT_EQ(DegreesMinutesSecondsToProjected(38, 29, 60 - 1e-3f, -75, -15, 0, &p), kTideOk);
  EXPECT_NEAR(p.y, half.y, 1);
  EXPECT_EQ(p.x, half.x);
  // Sixty minutes or seconds are refused, with the status of the axis they belong to. In the third
  // call each part is in range, but 80 degrees 30 minutes passes the latitude limit.
  EXPECT_EQ(DegreesMinutesSecondsToProjected(38, 60, 0, -75, 15, 0, &p), kGeoLatitude);
  EXPECT_EQ(DegreesMinutesSecondsToProjected(38, 0, 0, -75, 15, -60, &p), kGeoLongitude);
  EXPECT_EQ(DegreesMinutesSecondsToProjected(80, 30, 0, 0, 0, 0, &p), kGeoLatitude);
}

TEST(StationGeo, UnitConversionsGoBothWays) {
  EXPECT_NEAR(FeetToMetres(10, true), 3.048, 1e-9);
  double (*const conversions[])(double, bool) = {FeetToMetres, FathomsToMetres,
                                                 KilometresToNauticalMiles, StatuteToNauticalMiles,
                                                 LitresToGallons};
  for (auto convert : conversions) {
    EXPECT_NEAR(convert(convert(250, true), false), 250, 1e-3);
    // A function that ignored the flag and returned its input would pass the round trip; this
    // comparison catches it.
    EXPECT_NE(convert(250, true), convert(250, false));
  }
}

TEST(TideValues, AbsentSignsAnglesBearings) {
  // A single cleared bit is enough to make a value present.
  const uint8_t notAbsent[4] = {0xFF, 0xFF, 0xFF, 0xFE}, absent[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(IsAbsent(notAbsent), 0);
  EXPECT_EQ(IsAbsent(absent), 1);
  EXPECT_EQ(SignOf(-0.0), 1);
  EXPECT_EQ(SignOf(-2), -1);
  // Takes x first: (-1, 0) gives half a turn and (0, -1) three quarters. Atan2Signed takes y
  // first, so (1, -1) means 3 pi / 4 there and 7 pi / 4 here.
  EXPECT_EQ(Atan2Positive(-1, 0), 3.141592653589);
  EXPECT_EQ(Atan2Positive(0, -1), 4.7123889803834995);
  EXPECT_NEAR(Atan2Positive(1, -1), 6.283185307178 - M_PI / 4, 1e-12);
  // 10 + 355 = 365 wraps to 5. Zero and negative bearings come back unchanged, without the offset.
  EXPECT_EQ(OffsetBearing(10, 355), 5);
  EXPECT_EQ(OffsetBearing(10, 0), 0);
  EXPECT_EQ(OffsetBearing(10, -1), -1);
  EXPECT_EQ(OffsetBearing(0, 123), 123);
}
