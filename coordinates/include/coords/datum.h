// Geodetic datums of the coordinate library: a table of 79 datums, each an
// ellipsoid plus a seven-parameter similarity transformation from WGS 84,
// and the conversion of positions between WGS 84 and any of them through
// earth-centred Cartesian coordinates.
//
// Source: the geocentric conversions follow B. R. Bowring, "Transformation
// from spatial to geographical coordinates", Survey Review 23 (181), 1976
// (one step, no iteration: about 1e-9 rad near the earth's surface); the
// similarity transformation is the rotation-matrix form of the Helmert
// transformation (coordinate-frame rotation from WGS 84 to the datum).
// Angles radians, lengths metres. Plain functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// A geodetic position: longitude, latitude (radians, east and north
// positive) and height above the ellipsoid (metres).
struct ovnGeoPos_t {
  double longitude;
  double latitude;
  double height;
};

// Earth-centred Cartesian coordinates in metres: X towards longitude 0 on
// the equator, Z towards the north pole.
struct ovnGeocentric_t {
  double x;
  double y;
  double z;
};

// The datum record, 80 bytes in this exact layout (the table is kept in it).
struct ovnDatum_t {
  char name[8];        // five characters, blank-padded, then NULs
  double flattening;   // f of the ellipsoid
  double semiMajor;    // a, metres
  float dX, dY, dZ;    // shift from WGS 84 to the datum, metres
  uint32_t reserved1;  // 0
  double rX, rY, rZ;   // rotations, angular seconds
  double scale;        // parts per million
  int32_t letterMask;  // MGRS lettering bits 1, 2, 4
  uint32_t reserved2;  // 0
};
static_assert(sizeof(ovnDatum_t) == 80);
static_assert(offsetof(ovnDatum_t, flattening) == 8 && offsetof(ovnDatum_t, dX) == 24 &&
              offsetof(ovnDatum_t, rX) == 40 && offsetof(ovnDatum_t, scale) == 64 &&
              offsetof(ovnDatum_t, letterMask) == 72);

constexpr int16_t kDatumCount = 79;
constexpr int16_t kDatumWgs84 = 0;
constexpr int16_t kDatumNad27 = 1;
constexpr int16_t kDatumGermany = 30;
constexpr int16_t kDatumGreatBritain = 32;
constexpr int16_t kDatumIreland = 43;
constexpr int16_t kDatumFinland = 46;
constexpr int16_t kDatumFrance = 27;
constexpr int16_t kDatumRt90 = 62;
constexpr int16_t kDatumSweref99 = 68;
constexpr int16_t kDatumSwiss = 69;
constexpr int16_t kDatumTokyo = 73;
constexpr int16_t kDatumUser = 74;

// Copies datum `index` (the user datum for 74) into *out; false and no copy
// for an index outside 0..78.
bool ovnGetDatum(int16_t index, ovnDatum_t* out);
// Replaces the user datum; its name becomes "USER".
void ovnSetUserDatum(const ovnDatum_t* record);

// Moves *pos in place: direction 1 from WGS 84 onto datum `index`, any other
// value from the datum onto WGS 84. Index 0 leaves *pos untouched; so does an
// index outside the table.
void ovnDatumTransform(int direction, int16_t index, ovnGeoPos_t* pos);

void ovnGeodeticToGeocentric(const ovnGeoPos_t* pos, const ovnDatum_t* datum, ovnGeocentric_t* out);
// The height comes out with single-precision resolution (about 0.5 m).
void ovnGeocentricToGeodetic(const ovnGeocentric_t* xyz, const ovnDatum_t* datum, ovnGeoPos_t* out);
void ovnWgs84ToGeocentric(double lon, double lat, double height, ovnGeocentric_t* out);
void ovnGeocentricToWgs84(const ovnGeocentric_t* xyz, ovnGeoPos_t* out);
