// Grid systems of the coordinate library: UTM, MGRS, the British and Irish
// national grids, the Dutch, Finnish, German, French, Swedish (RT90 and
// SWEREF 99 TM), Swiss and Indian grids, and a user-defined grid.
//
// Grids only project: moving a position between WGS 84 and the grid's datum
// is the caller's (ovnDatumTransform). Each conversion projects on the
// ellipsoid of the datum record it is given (the Swiss one takes none).
// Forward conversions answer false when the position or the result is
// outside the grid's window (outputs are then not to be used) and write
// eastings and northings already offset by the grid's rounding term (0.5 m,
// 0.2 m for the British and Irish grids) so callers may truncate. Inverse
// conversions take the easting and northing without that term. Angles
// radians, lengths metres. Plain functions; any thread.
#pragma once

#include <cstdint>

#include "coords/datum.h"

// The user grid record, 112 bytes.
struct ovnUserGrid_t {
  uint8_t head[16];
  int16_t type;     // 0 TM, 1 Lambert, 2 Stereographic, 3 Hotine, 4 Polyconic
  int16_t variant;  // per type, see ovnToUserGrid
  uint8_t pad[4];
  double p[6];  // angle parameters p0..p5, radians
  double k0;
  double p6;    // azimuth of the Hotine form, radians
  double unit;  // metres per grid unit
  double falseEasting;
  double falseNorthing;
};
static_assert(sizeof(ovnUserGrid_t) == 112);

int16_t ovnUtmZone(double lat, double lon);
double ovnUtmCentralMeridian(int zone);
bool ovnToUtm(const ovnGeoPos_t* pos, const ovnDatum_t* datum, int16_t* zone, double* easting,
              double* northing);
// hemisphere 'S' for the southern hemisphere (northing from the false
// northing 10000000); anything else north. No window.
bool ovnFromUtm(double easting, double northing, int16_t zone, char hemisphere,
                const ovnDatum_t* datum, double* lon, double* lat);

// MGRS: precision 0..4 (5 - precision digits), letter scheme 0..2 selecting
// which of the datum's letter-mask bits decides the older row lettering.
// letters gets band, column, row and a NUL (4 bytes).
bool ovnToMgrs(const ovnGeoPos_t* pos, int precision, int scheme, const ovnDatum_t* datum,
               int16_t* zone, double* easting, double* northing, char* letters);
// easting and northing in metres inside the 100 km square.
bool ovnFromMgrs(double easting, double northing, const char* letters, int scheme,
                 const ovnDatum_t* datum, int16_t zone, double* lon, double* lat);
char ovnMgrsBandLetter(int i);
char ovnMgrsRowLetter(int i);
char ovnMgrsColumnLetter(int set, int i);
// "C " .. "X ", or null for i outside 0..19.
const char* ovnUtmBandText(int i);

// squares: two letters and NUL (3 bytes).
bool ovnToBritishGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, char* squares,
                      double* easting, double* northing);
bool ovnFromBritishGrid(double easting, double northing, const char* squares,
                        const ovnDatum_t* datum, double* lon, double* lat);
// zone: "I", one square letter and NUL (3 bytes). Grid values of 500000 have
// no square and are refused.
bool ovnToIrishGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, char* zone, double* easting,
                    double* northing);
bool ovnFromIrishGrid(double easting, double northing, const char* zone, const ovnDatum_t* datum,
                      double* lon, double* lat);
bool ovnFindGridSquareLetter(char letter, int* column, int* row);

bool ovnToDutchGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, double* easting,
                    double* northing);
bool ovnFromDutchGrid(double easting, double northing, const ovnDatum_t* datum, double* lon,
                      double* lat);
bool ovnToFinnishGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, double* easting,
                      double* northing);
bool ovnFromFinnishGrid(double easting, double northing, const ovnDatum_t* datum, double* lon,
                        double* lat);
// German zones 0..4 are the zones "2".."6"; zoneText gets 2 bytes.
bool ovnToGermanGrid(const ovnGeoPos_t* pos, int zoneIndex, const ovnDatum_t* datum, char* zoneText,
                     double* easting, double* northing);
bool ovnFromGermanGrid(double easting, double northing, int zoneIndex, const ovnDatum_t* datum,
                       double* lon, double* lat);
// French Lambert zones 0..3 (I to IV); zoneChar gets '1'..'4'.
bool ovnToFrenchGrid(const ovnGeoPos_t* pos, int zoneIndex, const ovnDatum_t* datum, char* zoneChar,
                     double* easting, double* northing);
bool ovnFromFrenchGrid(double easting, double northing, int zoneIndex, const ovnDatum_t* datum,
                       double* lon, double* lat);
bool ovnToSwedishRT90(const ovnGeoPos_t* pos, const ovnDatum_t* datum, double* easting,
                      double* northing);
bool ovnToSweref99(const ovnGeoPos_t* pos, const ovnDatum_t* datum, double* easting,
                   double* northing);
// variant 0 RT90, 1 SWEREF 99 TM.
bool ovnFromSwedishGrid(double easting, double northing, int variant, const ovnDatum_t* datum,
                        double* lon, double* lat);
bool ovnToSwissGrid(const ovnGeoPos_t* pos, double* easting, double* northing);
bool ovnFromSwissGrid(double easting, double northing, double* lon, double* lat);
// Indian zones 0..8 ("0", "1A" .. "4B"); zoneText gets 5 bytes.
bool ovnToIndianGrid(const ovnGeoPos_t* pos, int zoneIndex, const ovnDatum_t* datum, char* zoneText,
                     double* easting, double* northing);
bool ovnFromIndianGrid(double easting, double northing, int zoneIndex, const ovnDatum_t* datum,
                       double* lon, double* lat);
// User grid. Variants: Lambert one parallel when non-zero; Stereographic 0
// north polar, 1 south polar, 2 polar with true scale at p0, 4 equatorial,
// other oblique; Hotine two-point form when non-zero. No rounding term.
bool ovnToUserGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, const ovnUserGrid_t* grid,
                   double* easting, double* northing);
bool ovnFromUserGrid(double easting, double northing, const ovnDatum_t* datum,
                     const ovnUserGrid_t* grid, double* lon, double* lat);

// Zone texts of the German (5) and Indian (9) grids.
const char* ovnGermanZoneText(int zoneIndex);
const char* ovnIndianZoneText(int zoneIndex);
