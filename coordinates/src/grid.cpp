// Grid systems over the projection kernels: zones, letters, false origins,
// rounding terms and windows. Departure: the Irish grid refuses grid values
// of exactly 500000 (its square table has no sixth row or column).
#include "coords/grid.h"

#include <cmath>
#include <cstring>

#include "coords/projection.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

// Five letter tables in one text: bands (0, 20), MGRS columns (20, 24),
// rows (44, 24), French zone digits (68, 4), 5x5 squares (72, 25).
constexpr char kLetters[] =
    "CDEFGHJKLMNPQRSTUVWXSTUVWXYZABCDEFGHJKLMNPQRABCDEFGHJKLMNPQRSTUVWXYZ1234VWXYZQRSTULMNOPFGHJKAB"
    "CDE";
static_assert(sizeof(kLetters) == 98);
constexpr const char* kBands = kLetters;
constexpr const char* kColumns = kLetters + 20;
constexpr const char* kRows = kLetters + 44;
constexpr const char* kZoneDigits = kLetters + 68;
constexpr const char* kSquares = kLetters + 72;

constexpr const char* kBandTexts[20] = {"C ", "D ", "E ", "F ", "G ", "H ", "J ", "K ", "L ", "M ",
                                        "N ", "P ", "Q ", "R ", "S ", "T ", "U ", "V ", "W ", "X "};
constexpr const char* kGermanZones[5] = {"2", "3", "4", "5", "6"};
constexpr const char* kIndianZones[9] = {"0   ", "1A  ", "1B  ", "2A  ", "2B  ",
                                         "3A  ", "3B  ", "4A  ", "4B  "};

constexpr double kUtmK0 = 0.9996;
constexpr double kUtmLatMax = 1.474803218;
constexpr double kUtmLatMin = -1.404990048;

bool in(double v, double lo, double hi) { return v >= lo && v <= hi; }

int letterIndex(const char* table, int len, char c) {
  for (int i = 0; i < len; ++i)
    if (table[i] == c) return i;
  return -1;
}

void tmForward(const ovnGeoPos_t* pos, double lat0, double lon0, double k0, const ovnDatum_t* d,
               double* x, double* y) {
  double lat = pos->latitude, lon = pos->longitude;
  ovnTransverseMercator(true, lat0, lon0, k0, &lat, &lon, x, y, d);
}

void tmInverse(double x, double y, double lat0, double lon0, double k0, const ovnDatum_t* d,
               double* lon, double* lat) {
  ovnTransverseMercator(false, lat0, lon0, k0, lat, lon, &x, &y, d);
}

struct FrenchZone {
  double lat0, lat1, lat2, fe, fn;
};
constexpr FrenchZone kFrench[4] = {
    {49.5, 48.598522778, 50.395911667, 600000, 200000},
    {46.8, 45.898918889, 47.696014445, 600000, 200000},
    {44.1, 43.199291389, 44.996093889, 600000, 200000},
    {42.165, 41.560387778, 42.767663333, 234.358, 185861.369},
};
constexpr double kFrenchLon0 = 2.337229169444;

struct IndianZone {
  double lat0, lon0;
};
constexpr IndianZone kIndian[9] = {{39.5, 68}, {32.5, 68}, {32.5, 90}, {26, 74}, {26, 90},
                                   {19, 80},   {19, 100},  {12, 80},   {12, 104}};

void indianParams(int zone, double* k0, double* fe, double* fn) {
  if (zone == 0) {
    *k0 = 0.99846154;
    *fe = 2153866;
    *fn = 2368293;
  } else {
    *k0 = 0.99878641;
    *fe = 2743196;
    *fn = 914399;
  }
}

}  // namespace

int16_t ovnUtmZone(double lat, double lon) {
  double lonDeg = lon / kDeg;
  if (lonDeg < 0) lonDeg += 360;
  int16_t lo = static_cast<int16_t>(std::trunc(lonDeg));
  int16_t la = static_cast<int16_t>(std::trunc(lat / kDeg));
  int zone = lo / 6 + 31;
  if (zone > 60) zone -= 60;
  if (la >= 56 && la < 64 && lo >= 3 && lo < 12) zone = 32;
  if (la >= 72) {
    if (lo < 9)
      zone = 31;
    else if (lo < 21)
      zone = 33;
    else if (lo < 33)
      zone = 35;
    else if (lo < 42)
      zone = 37;
  }
  return static_cast<int16_t>(zone);
}

double ovnUtmCentralMeridian(int zone) { return (6.0 * zone - 183.0) * kDeg; }

bool ovnToUtm(const ovnGeoPos_t* pos, const ovnDatum_t* datum, int16_t* zone, double* easting,
              double* northing) {
  if (!in(pos->latitude, kUtmLatMin, kUtmLatMax)) return false;
  int16_t z = ovnUtmZone(pos->latitude, pos->longitude);
  double x, y;
  tmForward(pos, 0, ovnUtmCentralMeridian(z), kUtmK0, datum, &x, &y);
  if (y < 0) y += 10000000;
  *zone = z;
  *easting = x + 500000 + 0.5;
  *northing = y + 0.5;
  return true;
}

bool ovnFromUtm(double easting, double northing, int16_t zone, char hemisphere,
                const ovnDatum_t* datum, double* lon, double* lat) {
  if (hemisphere == 'S') northing -= 10000000;
  tmInverse(easting - 500000, northing, 0, ovnUtmCentralMeridian(zone), kUtmK0, datum, lon, lat);
  return true;
}

char ovnMgrsBandLetter(int i) { return i >= 0 && i <= 19 ? kBands[i] : 0; }
char ovnMgrsRowLetter(int i) { return i >= 0 && i <= 23 ? kRows[i] : 0; }
char ovnMgrsColumnLetter(int set, int i) {
  return set >= 0 && set <= 2 && i >= 0 && i <= 7 ? kColumns[8 * set + i] : 0;
}
const char* ovnUtmBandText(int i) { return i >= 0 && i <= 19 ? kBandTexts[i] : nullptr; }

bool ovnToMgrs(const ovnGeoPos_t* pos, int precision, int scheme, const ovnDatum_t* datum,
               int16_t* zone, double* easting, double* northing, char* letters) {
  double lat = pos->latitude;
  if (lat > 1.4748032179352084 || lat < -1.4049900478554351) return false;
  if (precision < 0 || precision > 4 || scheme < 0 || scheme > 2) return false;
  int16_t z = ovnUtmZone(lat, pos->longitude);
  double x, y;
  tmForward(pos, 0, ovnUtmCentralMeridian(z), kUtmK0, datum, &x, &y);
  double l = lat + 7.85335e-08;
  int band;
  if (lat >= 0) {
    int d = static_cast<int16_t>(std::trunc(l / kDeg));
    band = d / 8 > 9 ? 19 : d / 8 + 10;
  } else {
    int m = static_cast<int16_t>(std::trunc(-l / kDeg));
    band = 9 - m / 8;
    if (band < 0) band = 0;
  }
  int col = (static_cast<int>(std::trunc(x)) + 400000) / 100000 + 8 * (z % 3);
  // Columns and rows share one text; stay inside it far off the zone.
  if (20 + col < 0 || 20 + col >= 97) return false;
  if (y < 0) y += 10000000;
  while (y >= 2000000) y -= 2000000;
  int r = static_cast<int>(std::trunc(y * 1e-05));
  bool even = z % 2 == 0;
  if ((datum->letterMask & (1 << scheme)) == 0)
    r += 10 + (even ? 5 : 0);
  else if (even)
    r += 5;
  char rowLetter = r >= 20 ? kRows[r - 20] : kRows[r];
  double e = x + 500000, n = y;
  while (e >= 100000) e -= 100000;
  while (n >= 100000) n -= 100000;
  double scale = std::pow(10.0, -precision);
  double top = std::pow(10.0, 5 - precision);
  double ee = std::trunc(e * scale + 0.5), nn = std::trunc(n * scale + 0.5);
  if (ee == top) ee -= 1;
  if (nn == top) nn -= 1;
  *zone = z;
  *easting = ee;
  *northing = nn;
  letters[0] = kBands[band];
  letters[1] = kLetters[20 + col];
  letters[2] = rowLetter;
  letters[3] = 0;
  return true;
}

bool ovnFromMgrs(double easting, double northing, const char* letters, int scheme,
                 const ovnDatum_t* datum, int16_t zone, double* lon, double* lat) {
  if (!letters || zone < 1 || zone > 60 || scheme < 0 || scheme > 2) return false;
  int band = letterIndex(kBands, 20, letters[0]);
  if (band < 0 || letterIndex(kRows, 24, letters[1]) < 0 || letterIndex(kRows, 24, letters[2]) < 0)
    return false;
  int k = letterIndex(kColumns, 24, letters[1]);
  double x = (k - 8 * (zone % 3) - 4) * 100000.0 + easting;
  double lon0 = ovnUtmCentralMeridian(zone);
  double edgeLat = (band - 10) * 8 * kDeg, edgeLon = lon0, bx, yb;
  ovnTransverseMercator(true, 0, lon0, kUtmK0, &edgeLat, &edgeLon, &bx, &yb, datum);
  bool south = false;
  if (yb < 0) {
    yb += 10000000;
    south = true;
  }
  int j = letterIndex(kRows, 24, letters[2]);
  bool odd = zone % 2 == 1;
  int row;
  if ((datum->letterMask & (1 << scheme)) == 0)
    row = j - 15 + (odd ? 5 : 0);
  else
    row = odd ? j : j - 5;
  if (row < 0) row += 20;
  double z = row * 100000.0;
  while (z < yb && yb - z > 200000) z += 2000000;
  double y = z + northing - (south ? 10000000 : 0);
  tmInverse(x, y, 0, lon0, kUtmK0, datum, lon, lat);
  return true;
}

bool ovnFindGridSquareLetter(char letter, int* column, int* row) {
  int i = letterIndex(kSquares, 25, letter);
  if (i < 0) return false;
  if (column) *column = i % 5;
  if (row) *row = i / 5;
  return true;
}

bool ovnToBritishGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, char* squares,
                      double* easting, double* northing) {
  double x, y;
  tmForward(pos, 49 * kDeg, -2 * kDeg, 0.9996012717, datum, &x, &y);
  double e = x + 400000 + 0.2, n = y - 100000 + 0.2;
  if (!in(e, 0, 1000000) || !in(n, 0, 1500000)) return false;
  int c1 = static_cast<int>(std::trunc(e * 2e-06)), r1 = static_cast<int>(std::trunc(n * 2e-06));
  char first = kSquares[7 + 5 * r1 + c1];
  e -= c1 * 500000.0;
  n -= r1 * 500000.0;
  int c2 = static_cast<int>(std::trunc(e * 1e-05)), r2 = static_cast<int>(std::trunc(n * 1e-05));
  squares[0] = first;
  squares[1] = kSquares[5 * r2 + c2];
  squares[2] = 0;
  *easting = e - c2 * 100000.0;
  *northing = n - r2 * 100000.0;
  return true;
}

bool ovnFromBritishGrid(double easting, double northing, const char* squares,
                        const ovnDatum_t* datum, double* lon, double* lat) {
  int c1, r1, c2, r2;
  if (!squares || !ovnFindGridSquareLetter(squares[0], &c1, &r1) ||
      !ovnFindGridSquareLetter(squares[1], &c2, &r2))
    return false;
  if ((c1 != 2 && c1 != 3) || r1 < 1 || r1 > 3) return false;
  double x = (5 * c1 + c2 - 10) * 100000.0 + easting - 400000;
  double y = (5 * r1 + r2 - 5) * 100000.0 + northing + 100000;
  tmInverse(x, y, 49 * kDeg, -2 * kDeg, 0.9996012717, datum, lon, lat);
  return true;
}

bool ovnToIrishGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, char* zone, double* easting,
                    double* northing) {
  double x, y;
  tmForward(pos, 53.5 * kDeg, -8 * kDeg, 1.000035, datum, &x, &y);
  double e = x + 200000 + 0.2, n = y + 250000 + 0.2;
  if (!in(e, 0, 500000) || !in(n, 0, 500000)) return false;
  int c = static_cast<int>(std::trunc(e * 1e-05)), r = static_cast<int>(std::trunc(n * 1e-05));
  if (c > 4 || r > 4) return false;  // 500000 lies past the square table
  zone[0] = 'I';
  zone[1] = kSquares[5 * r + c];
  zone[2] = 0;
  *easting = e - c * 100000.0;
  *northing = n - r * 100000.0;
  return true;
}

bool ovnFromIrishGrid(double easting, double northing, const char* zone, const ovnDatum_t* datum,
                      double* lon, double* lat) {
  int c, r;
  if (!zone || !zone[0] || !ovnFindGridSquareLetter(zone[1], &c, &r)) return false;
  tmInverse(c * 100000.0 + easting - 200000, r * 100000.0 + northing - 250000, 53.5 * kDeg,
            -8 * kDeg, 1.000035, datum, lon, lat);
  return true;
}

namespace {
constexpr double kDutchLat0 = 52.15616055556, kDutchLon0 = 5.3876388888889, kDutchK0 = 0.9999079;
}

bool ovnToDutchGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, double* easting,
                    double* northing) {
  double x, y;
  tmForward(pos, kDutchLat0 * kDeg, kDutchLon0 * kDeg, kDutchK0, datum, &x, &y);
  double e = x + 155000 + 0.5, n = y + 463000 + 0.5;
  if (!in(e, 0, 999999) || !in(n, 0, 9999999)) return false;
  *easting = e;
  *northing = n;
  return true;
}

bool ovnFromDutchGrid(double easting, double northing, const ovnDatum_t* datum, double* lon,
                      double* lat) {
  if (!in(easting, 0, 999999) || !in(northing, 0, 9999999)) return false;
  tmInverse(easting - 155000, northing - 463000, kDutchLat0 * kDeg, kDutchLon0 * kDeg, kDutchK0,
            datum, lon, lat);
  return true;
}

bool ovnToFinnishGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, double* easting,
                      double* northing) {
  double x, y;
  tmForward(pos, 0, 27 * kDeg, 1, datum, &x, &y);
  double e = x + 500000 + 0.5, n = y + 0.5;
  if (!in(e, 0, 9999999) || !in(n, 0, 9999999)) return false;
  *easting = e + 3000000;
  *northing = n;
  return true;
}

bool ovnFromFinnishGrid(double easting, double northing, const ovnDatum_t* datum, double* lon,
                        double* lat) {
  easting -= 3000000;
  if (!in(easting, 0, 9999999) || !in(northing, 0, 9999999)) return false;
  tmInverse(easting - 500000, northing, 0, 27 * kDeg, 1, datum, lon, lat);
  return true;
}

const char* ovnGermanZoneText(int zoneIndex) {
  return kGermanZones[zoneIndex < 0 ? 0 : (zoneIndex > 4 ? 4 : zoneIndex)];
}

const char* ovnIndianZoneText(int zoneIndex) {
  return kIndianZones[zoneIndex < 0 ? 0 : (zoneIndex > 8 ? 8 : zoneIndex)];
}

bool ovnToGermanGrid(const ovnGeoPos_t* pos, int zoneIndex, const ovnDatum_t* datum, char* zoneText,
                     double* easting, double* northing) {
  if (zoneIndex < 0) return false;
  if (!in(pos->latitude, 0, 60 * kDeg) || !in(pos->longitude, 0, 20 * kDeg)) return false;
  int zi = zoneIndex > 4 ? 4 : zoneIndex;
  double x, y;
  tmForward(pos, 0, (6 + 3 * zi) * kDeg, 1, datum, &x, &y);
  double e = x + 500000 + 0.5, n = y + 0.5;
  if (!in(e, 0, 999999) || !in(n, 0, 9999999)) return false;
  std::strcpy(zoneText, kGermanZones[zi]);
  *easting = e;
  *northing = n;
  return true;
}

bool ovnFromGermanGrid(double easting, double northing, int zoneIndex, const ovnDatum_t* datum,
                       double* lon, double* lat) {
  if (zoneIndex < 0 || zoneIndex > 4) return false;
  if (!in(easting, 0, 999999) || !in(northing, 0, 9999999)) return false;
  tmInverse(easting - 500000, northing, 0, (6 + 3 * zoneIndex) * kDeg, 1, datum, lon, lat);
  return true;
}

bool ovnToFrenchGrid(const ovnGeoPos_t* pos, int zoneIndex, const ovnDatum_t* datum, char* zoneChar,
                     double* easting, double* northing) {
  if (zoneIndex < 0) return false;
  if (!in(pos->latitude, 40 * kDeg, 55 * kDeg) || !in(pos->longitude, -5 * kDeg, 10 * kDeg))
    return false;
  int zi = zoneIndex > 3 ? 3 : zoneIndex;
  const FrenchZone& fz = kFrench[zi];
  double lat = pos->latitude, lon = pos->longitude, x, y;
  ovnLambertConformalConic(true, false, fz.lat0 * kDeg, kFrenchLon0 * kDeg, fz.lat1 * kDeg,
                           fz.lat2 * kDeg, 1, &lat, &lon, &x, &y, datum);
  double e = x + fz.fe + 0.5, n = y + fz.fn + 0.5;
  if (!in(e, 0, 999999) || !in(n, 0, 999999)) return false;
  *zoneChar = kZoneDigits[zi];
  *easting = e;
  *northing = n;
  return true;
}

bool ovnFromFrenchGrid(double easting, double northing, int zoneIndex, const ovnDatum_t* datum,
                       double* lon, double* lat) {
  if (zoneIndex < 0 || zoneIndex > 3) return false;
  if (!in(easting, 0, 999999) || !in(northing, 0, 999999)) return false;
  const FrenchZone& fz = kFrench[zoneIndex];
  double x = easting - fz.fe, y = northing - fz.fn;
  ovnLambertConformalConic(false, false, fz.lat0 * kDeg, kFrenchLon0 * kDeg, fz.lat1 * kDeg,
                           fz.lat2 * kDeg, 1, lat, lon, &x, &y, datum);
  return true;
}

namespace {
constexpr double kRt90Lon0 = 15.80827778;
}

bool ovnToSwedishRT90(const ovnGeoPos_t* pos, const ovnDatum_t* datum, double* easting,
                      double* northing) {
  double x, y;
  tmForward(pos, 0, kRt90Lon0 * kDeg, 1, datum, &x, &y);
  double e = x + 1500000 + 0.5, n = y + 0.5;
  if (!in(e, 1200000, 1900000) || !in(n, 6100000, 7700000)) return false;
  *easting = e;
  *northing = n;
  return true;
}

bool ovnToSweref99(const ovnGeoPos_t* pos, const ovnDatum_t* datum, double* easting,
                   double* northing) {
  double latDeg = pos->latitude / kDeg;
  if (!in(latDeg, -80.50000000828294, 84.50000000371227)) return false;
  double x, y;
  tmForward(pos, 0, 15 * kDeg, 0.9996, datum, &x, &y);
  double e = x + 500000 + 0.5, n = y + 0.5;
  if (!in(e, 200000, 900000) || !in(n, 6100000, 7700000)) return false;
  *easting = e;
  *northing = n;
  return true;
}

bool ovnFromSwedishGrid(double easting, double northing, int variant, const ovnDatum_t* datum,
                        double* lon, double* lat) {
  if (!in(northing, 6100000, 7700000)) return false;
  if (variant == 0) {
    if (!in(easting, 1200000, 1900000)) return false;
    tmInverse(easting - 1500000, northing, 0, kRt90Lon0 * kDeg, 1, datum, lon, lat);
    return true;
  }
  if (variant == 1) {
    if (!in(easting, 200000, 900000)) return false;
    tmInverse(easting - 500000, northing, 0, 15 * kDeg, 0.9996, datum, lon, lat);
    return true;
  }
  return false;
}

bool ovnToSwissGrid(const ovnGeoPos_t* pos, double* easting, double* northing) {
  double lat = pos->latitude, lon = pos->longitude, x, y;
  ovnSwissProjection(true, &lat, &lon, &x, &y);
  double e = x + 600000 + 0.5, n = y + 200000 + 0.5;
  if (!in(e, 400000, 999999) || !in(n, 0, 400000)) return false;
  *easting = e;
  *northing = n;
  return true;
}

bool ovnFromSwissGrid(double easting, double northing, double* lon, double* lat) {
  if (!in(easting, 400000, 999999) || !in(northing, 0, 400000)) return false;
  double x = easting - 600000, y = northing - 200000;
  ovnSwissProjection(false, lat, lon, &x, &y);
  return true;
}

bool ovnToIndianGrid(const ovnGeoPos_t* pos, int zoneIndex, const ovnDatum_t* datum, char* zoneText,
                     double* easting, double* northing) {
  if (zoneIndex < 0) return false;
  if (!in(pos->latitude, -80 * kDeg, 80 * kDeg) || !in(pos->longitude, -170 * kDeg, 170 * kDeg))
    return false;
  int zi = zoneIndex > 8 ? 8 : zoneIndex;
  double k0, fe, fn;
  indianParams(zi, &k0, &fe, &fn);
  double lat = pos->latitude, lon = pos->longitude, x, y;
  double p = kIndian[zi].lat0 * kDeg;
  ovnLambertConformalConic(true, true, p, kIndian[zi].lon0 * kDeg, p, p, k0, &lat, &lon, &x, &y,
                           datum);
  double e = x + fe + 0.5, n = y + fn + 0.5;
  if (!in(e, 0, 9999999) || !in(n, 0, 9999999)) return false;
  std::strcpy(zoneText, kIndianZones[zi]);
  *easting = e;
  *northing = n;
  return true;
}

bool ovnFromIndianGrid(double easting, double northing, int zoneIndex, const ovnDatum_t* datum,
                       double* lon, double* lat) {
  if (zoneIndex < 0 || zoneIndex > 8) return false;
  if (!in(easting, 0, 9999999) || !in(northing, 0, 9999999)) return false;
  double k0, fe, fn;
  indianParams(zoneIndex, &k0, &fe, &fn);
  double x = easting - fe, y = northing - fn;
  double p = kIndian[zoneIndex].lat0 * kDeg;
  ovnLambertConformalConic(false, true, p, kIndian[zoneIndex].lon0 * kDeg, p, p, k0, lat, lon, &x,
                           &y, datum);
  return true;
}

namespace {

// Runs the user grid's kernel; false for an unknown type.
bool userKernel(bool forward, const ovnUserGrid_t* g, const ovnDatum_t* d, double* lat, double* lon,
                double* x, double* y) {
  const double* p = g->p;
  switch (g->type) {
    case 0: ovnTransverseMercator(forward, p[0], p[1], g->k0, lat, lon, x, y, d); return true;
    case 1:
      ovnLambertConformalConic(forward, g->variant != 0, p[0], p[1], p[2], p[4], g->k0, lat, lon, x,
                               y, d);
      return true;
    case 2: {
      double lat0;
      double ts = p[0];
      switch (g->variant) {
        case 0:
          lat0 = M_PI / 2;
          ts = M_PI / 2;
          break;
        case 1:
          lat0 = -M_PI / 2;
          ts = -M_PI / 2;
          break;
        case 2: lat0 = p[0] > 0 ? M_PI / 2 : -M_PI / 2; break;
        case 4: lat0 = 0; break;
        default: lat0 = p[0];
      }
      ovnStereographic(forward, lat0, p[1], ts, g->k0, lat, lon, x, y, d);
      return true;
    }
    case 3:
      ovnObliqueMercator(forward, g->variant != 0, p[0], p[1], g->p6, p[2], p[3], p[4], p[5], g->k0,
                         lat, lon, x, y, d);
      return true;
    case 4: ovnPolyconic(forward, p[0], p[1], g->k0, lat, lon, x, y, d); return true;
    default: return false;
  }
}

}  // namespace

bool ovnToUserGrid(const ovnGeoPos_t* pos, const ovnDatum_t* datum, const ovnUserGrid_t* grid,
                   double* easting, double* northing) {
  if (!grid || grid->unit == 0) return false;
  double lat = pos->latitude, lon = pos->longitude, x, y;
  if (!userKernel(true, grid, datum, &lat, &lon, &x, &y)) return false;
  double e = (x + grid->falseEasting) / grid->unit, n = (y + grid->falseNorthing) / grid->unit;
  if (!in(e, -9999999, 99999999) || !in(n, -9999999, 99999999)) return false;
  *easting = e;
  *northing = n;
  return true;
}

bool ovnFromUserGrid(double easting, double northing, const ovnDatum_t* datum,
                     const ovnUserGrid_t* grid, double* lon, double* lat) {
  if (!grid) return false;
  double x = grid->unit * easting - grid->falseEasting;
  double y = grid->unit * northing - grid->falseNorthing;
  return userKernel(false, grid, datum, lat, lon, &x, &y);
}
