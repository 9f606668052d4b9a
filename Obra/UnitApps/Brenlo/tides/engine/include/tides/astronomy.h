// Astronomical arguments of the seasonal tide model: low-precision mean
// longitudes of the moon, sun, lunar perigee, lunar node and solar perigee
// (reference 1900), node factors and angles of the main constituents
// (after Schureman, SP 98, tables 14 and 2) and the four constituent groups
// (lunar and solar semidiurnal, K1 and O1 diurnal) summed as vectors.
#pragma once

#include <cstdint>

// (argument in degrees in (0, 360], node factor) for the lunar semidiurnal,
// solar semidiurnal, K1 diurnal and O1 diurnal groups.
struct GroupTerms {
  double value[8] = {};
  double Argument(int group) const { return value[2 * group]; }
  double Factor(int group) const { return value[2 * group + 1]; }
};

// h - s, s, h, p, N, p1, 90 degrees.
struct AstronomicalAngles {
  double angle[7] = {};
};

double DoodsonArgument(const char* number, const AstronomicalAngles& angles);
// The mean longitudes of 00:00 of the date, reduced to [0, 360).
uint32_t MeanLongitudes(uint32_t date, AstronomicalAngles* angles);
uint32_t ComputeGroupTerms(uint32_t date, GroupTerms* out);

// Node factor f and nodal angle u (degrees) of the main constituents at
// 00:00 of the date.
enum NodeConstituent {
  kNodeUnit,
  kNodeM2,
  kNodeK2,
  kNodeK1,
  kNodeJ1,
  kNodeO1,
  kNodeL2,
  kNodeCount
};
uint32_t NodeTerms(uint32_t date, double f[kNodeCount], double u[kNodeCount]);
