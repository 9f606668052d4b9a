// Datum table and transformation. Departures from the textbook forms: the
// geocentric-to-geodetic height is built from single-precision terms (the
// table's users only pass height 0 and read latitude and longitude), and the
// WGS 84 constants are the rounded values below, not derived from a and f.
#include "coords/datum.h"

#include <cmath>
#include <cstring>

namespace {

// Semi-major axis in metres and inverse flattening. kEllipsoids opens with a zero filler so that
// the E numbers index it directly; no row may name entry 0, because makeRecord divides by invF.
struct Ellipsoid {
  double a;
  double invF;
};

// Reference ellipsoids E1..E16.
constexpr Ellipsoid kEllipsoids[17] = {
    {0, 0},
    {6378137, 298.257223563},     // E1 WGS 84
    {6378206.4, 294.9786982},     // E2 Clarke 1866
    {6378137, 298.257222101},     // E3 GRS 80
    {6378249.145, 293.465},       // E4 Clarke 1880
    {6378388, 297},               // E5 International 1924
    {6378160, 298.25},            // E6 Australian National
    {6377397.155, 299.15281285},  // E7 Bessel 1841
    {6378249.2, 293.466021294},   // E8 Clarke 1880 (IGN)
    {6377973.42, 300.5491378},    // E9
    {6377563.396, 299.3249646},   // E10 Airy 1830
    {6377276.34518, 300.8017},    // E11 Everest 1830
    {6377301.242, 300.8017},      // E12 Everest 1956
    {6377340.189, 299.3249646},   // E13 Airy modified
    {6377304.063, 300.8017},      // E14 Everest 1948
    {6378200, 298.3},             // E15 Helmert 1906
    {6378135, 298.26},            // E16 WGS 72
};

// Compact source form of one datum. The shifts (metres), rotations (arc seconds) and scale (parts
// per million) lead from WGS 84 to the datum, which is how ovnDatumTransform applies them for
// direction 1; figures given for the opposite sense cannot be entered as they stand.
struct Row {
  const char* name;
  int ellipsoid;
  float dx, dy, dz;
  double rx, ry, rz, s;
  int32_t mask;
};

// The position in this list is the datum index that callers pass, so the rows must stay in step
// with the kDatum constants: inserting one shifts the index of those after it. Names have exactly
// five characters, padded with blanks, because makeRecord copies five bytes.
constexpr Row kRows[kDatumCount] = {
    {"WGS84", 1, 0, 0, 0, 0, 0, 0, 0, 7},
    {"NAD27", 2, 8, -160, -176, 0, 0, 0, 0, 6},
    {"NAD83", 3, 0.9991f, -1.9048f, -0.519f, 0.02625, 0.005641, 0.011344, -0.00028, 7},
    {"ADIND", 4, 162, 12, -206, 0, 0, 0, 0, 6},
    {"ALASK", 2, 5, -135, -172, 0, 0, 0, 0, 6},
    {"ARC50", 4, 143, 90, 294, 0, 0, 0, 0, 6},
    {"ARC60", 4, 160, 8, 300, 0, 0, 0, 0, 6},
    {"ASTRO", 5, 104, 129, -239, 0, 0, 0, 0, 7},
    {"AUS66", 6, 119.353f, 48.301f, -139.484f, 0.415, 0.26, 0.437, 0.613, 7},
    {"AUS84", 6, 117.763f, 51.51f, -139.061f, 0.292, 0.443, 0.277, 0.191, 7},
    {"BOGOT", 5, -307, -304, 318, 0, 0, 0, 0, 7},
    {"BUKIT", 7, 384, -664, 48, 0, 0, 0, 0, 4},
    {"CAMPO", 5, 148, -136, -90, 0, 0, 0, 0, 7},
    {"CANAD", 2, 10, -158, -187, 0, 0, 0, 0, 6},
    {"CAPE ", 4, 136, 108, 292, 0, 0, 0, 0, 6},
    {"CARTH", 4, 266.112f, -7.984f, -443.699f, 0, 0, 0, 0, 6},
    {"CENAM", 2, 6, -127, -192, 0, 0, 0, 0, 6},
    {"CHATH", 5, -175, 38, -113, 0, 0, 0, 0, 7},
    {"CHUAA", 5, 134, -229, 29, 0, 0, 0, 0, 7},
    {"CORRE", 5, 206, -172, 6, 0, 0, 0, 0, 7},
    {"CYPRU", 5, 104, 101, 140, 0, 0, 0, 0, 7},
    {"DJAKA", 7, 377, -681, 50, 0, 0, 0, 0, 4},
    {"NLAND", 7, -565.04f, -49.91f, -465.84f, -0.409394, 0.35971, -1.868491, -4.07720000006329, 4},
    {"EGYPT", 5, 130, 117, 151, 0, 0, 0, 0, 7},
    {"EUROP", 5, 87, 98, 121, 0, 0, 0, 0, 7},
    {"EUR50", 5, 87, 96, 120, 0, 0, 0, 0, 7},
    {"EUR79", 5, 86, 98, 119, 0, 0, 0, 0, 7},
    {"FRENC", 8, 168, 60, -320, 0, 0, 0, 0, 6},
    {"GANDA", 5, 133, 321, -50, 0, 0, 0, 0, 7},
    {"GEO49", 5, -84, 22, -209, 0, 0, 0, 0, 7},
    {"GERMA", 7, -582, -105, -414, 1.04, 0.35, -3.08, -8.3, 4},
    {"GHANA", 9, 0, 0, 0, 0, 0, 0, 0, 7},
    {"GRB36", 10, -375, 111, -431, 0, 0, 0, 0, 7},
    {"GUAM ", 2, 100, 248, -259, 0, 0, 0, 0, 7},
    {"GUNSG", 7, 403, -684, -41, 0, 0, 0, 0, 4},
    {"GUNSR", 7, 0, 0, 0, 0, 0, 0, 0, 4},
    {"HAWAI", 2, -89, 279, 183, 0, 0, 0, 0, 7},
    {"HERAT", 5, 333, 222, -114, 0, 0, 0, 0, 7},
    {"HJORS", 5, 73, -46, 86, 0, 0, 0, 0, 7},
    {"HUTZU", 5, 634, 549, 201, 0, 0, 0, 0, 7},
    {"INDIA", 11, -289, -734, -257, 0, 0, 0, 0, 7},
    {"INDA2", 12, -295, -736, -257, 0, 0, 0, 0, 7},
    {"IRAN ", 5, 117, 132, 164, 0, 0, 0, 0, 7},
    {"IRELA", 13, -506, 122, -611, 0, 0, 0, 0, 7},
    {"KAUAI", 2, -45, 290, 172, 0, 0, 0, 0, 7},
    {"KERTA", 14, 11, -851, -5, 0, 0, 0, 0, 7},
    {"KKJ  ", 5, 90.7f, 106.1f, 119.2f, 4.09, 0.218, -1.05, -1.37, 7},
    {"LIBER", 4, 90, -40, -88, 0, 0, 0, 0, 6},
    {"LUZON", 2, 133, 77, 51, 0, 0, 0, 0, 7},
    {"MASSA", 7, -639, -405, -60, 0, 0, 0, 0, 4},
    {"MAUI ", 2, -65, 290, 190, 0, 0, 0, 0, 7},
    {"MERCH", 4, -31, -146, -47, 0, 0, 0, 0, 6},
    {"MINNA", 4, 92, 93, -122, 0, 0, 0, 0, 6},
    {"MONTJ", 7, 0, 0, 0, 0, 0, 0, 0, 4},
    {"NAHRW", 4, 247, 148, -369, 0, 0, 0, 0, 6},
    {"OAHU ", 2, -56, 284, 181, 0, 0, 0, 0, 7},
    {"OEGYP", 15, 130, -110, 13, 0, 0, 0, 0, 7},
    {"OHAWA", 2, -61, 285, 181, 0, 0, 0, 0, 7},
    {"OMAN ", 4, 346, 1, -224, 0, 0, 0, 0, 6},
    {"PITCA", 5, -185, -165, -42, 0, 0, 0, 0, 7},
    {"QATAR", 5, 128, 283, -22, 0, 0, 0, 0, 7},
    {"QORNO", 5, -164, -138, 189, 0, 0, 0, 0, 7},
    {"RT90 ", 7, -419.3836f, -99.3335f, -591.3451f, 0.850389, 1.817277, -7.862238, 0.99496, 4},
    {"SAM56", 5, 288, -175, 375, 0, 0, 0, 0, 7},
    {"SAM69", 6, 57, -1, 41, 0, 0, 0, 0, 7},
    {"SCHWA", 7, -616, -97, 251, 0, 0, 0, 0, 7},
    {"SICIL", 5, 97, 88, 135, 0, 0, 0, 0, 7},
    {"SIERR", 4, 0, 0, 0, 0, 0, 0, 0, 6},
    {"SWE99", 3, 0, 0, 0, 0, 0, 0, 0, 7},
    {"SWISS", 7, -660.077f, -13.551f, -369.344f, -0.804816, -0.577692, -0.952236, -5.66, 4},
    {"TANAN", 5, 189, 242, 91, 0, 0, 0, 0, 7},
    {"THAI ", 11, -214, -836, -303, 0, 0, 0, 0, 7},
    {"TIMBA", 11, 689, -691, 46, 0, 0, 0, 0, 7},
    {"TOKYO", 7, 148, -507, -685, 0, 0, 0, 0, 4},
    {"USER ", 1, 0, 0, 0, 0, 0, 0, 0, 7},
    {"VOIRO", 4, 0, 0, 0, 0, 0, 0, 0, 6},
    {"WGS72", 16, 0, 0, -4, 0, 0, 0, 0, 7},
    {"YACAR", 5, 155, -171, -37, 0, 0, 0, 0, 7},
    {"ZANDE", 5, 265, -120, 358, 0, 0, 0, 0, 7},
};

// The copy takes the five name characters and not the literal's closing zero. The inverse
// flattening is turned into the flattening here, 1 / 298.257223563 = 0.0033528 for E1, so the
// transforms can use it directly.
ovnDatum_t makeRecord(const Row& r) {
  ovnDatum_t d{};
  std::memcpy(d.name, r.name, 5);
  d.flattening = 1.0 / kEllipsoids[r.ellipsoid].invF;
  d.semiMajor = kEllipsoids[r.ellipsoid].a;
  d.dX = r.dx;
  d.dY = r.dy;
  d.dZ = r.dz;
  d.rX = r.rx;
  d.rY = r.ry;
  d.rZ = r.rz;
  d.scale = r.s;
  d.letterMask = r.mask;
  return d;
}

// Full records for the fixed datums, expanded once from kRows so that a lookup is a plain index.
struct Table {
  ovnDatum_t rows[kDatumCount];
  int32_t count = kDatumCount;  // kept right behind the table
  Table() {
    for (int i = 0; i < kDatumCount; ++i) rows[i] = makeRecord(kRows[i]);
  }
};

// Built on the first call. The language runs the initialisation of a local static once even if
// several threads arrive together, and a static initialiser elsewhere cannot find the table
// unbuilt.
const Table& table() {
  static const Table t;
  return t;
}

// The one record that can change at run time, kept outside the constant table. It starts as the
// kDatumUser row and ovnSetUserDatum overwrites it; the copy of that row inside table() is not
// what lookups return.
ovnDatum_t& userDatum() {
  static ovnDatum_t user = makeRecord(kRows[kDatumUser]);
  return user;
}

// Indexes without a range check, so both callers test the index first. The reference to the user
// record is live: a later ovnSetUserDatum shows through it.
const ovnDatum_t& datumRef(int16_t index) {
  return index == kDatumUser ? userDatum() : table().rows[index];
}

// Geocentric to geodetic, one Bowring step, shared by both forms.
void bowring(const ovnGeocentric_t& c, double a, double b, double e2, double e2a, double ep2b,
             ovnGeoPos_t* out) {
  // Distance from the polar axis. With z it reduces the latitude to a problem on a flat ellipse;
  // the longitude is found separately from x and y.
  double p = std::sqrt(c.x * c.x + c.y * c.y);
  // On the polar axis the quotient is +-infinity; take its limit.
  double theta = p > 0 ? std::atan((c.z * a) / (p * b)) : (c.z < 0 ? -M_PI / 2 : M_PI / 2);
  double st = std::sin(theta), ct = std::cos(theta);
  // theta approximates the reduced latitude, and this quotient turns it into the geodetic latitude
  // without a loop. e2a and ep2b arrive ready multiplied (e2 * a, second eccentricity squared *
  // b), so they must belong to the same ellipsoid as a and b.
  double lat = std::atan2(c.z + ep2b * st * st * st, p - e2a * ct * ct * ct);
  double lon = std::atan2(c.y, c.x);
  double sl = std::sin(lat);
  double n = a / std::sqrt(1.0 - e2 * sl * sl);
  // The bare -n stands only if the cosine is exactly 0, which avoids a division by zero. Otherwise
  // the height is p / cos(lat) - n; near 6.4 million metres a float moves in steps of 0.5 m, so
  // the height is no finer than that.
  float h = static_cast<float>(-n);
  double cl = std::cos(lat);
  if (cl != 0.0) h = static_cast<float>(p / cl) + static_cast<float>(-n);
  out->longitude = lon;
  out->latitude = lat;
  out->height = h;
}

void toGeocentric(double lon, double lat, double h, double a, double e2, ovnGeocentric_t* out) {
  double sl = std::sin(lat);
  // n is the radius of curvature in the prime vertical. z uses n * (1 - e2) because of the
  // flattening: at height 0 the equator gives x = a at longitude 0, and the pole gives z = a *
  // sqrt(1 - e2), the semi-minor axis.
  double n = a / std::sqrt(1.0 - e2 * sl * sl);
  out->x = (n + h) * std::cos(lat) * std::cos(lon);
  out->y = (n + h) * std::cos(lat) * std::sin(lon);
  out->z = (n * (1.0 - e2) + h) * sl;
}

// Figures for the WGS 84 side of a transform. kWgsE2A is kWgsE2 * kWgsA, and kWgsEp2B is the
// second eccentricity squared times kWgsB; both are written out, so changing one figure means
// recomputing the others.
constexpr double kWgsA = 6378137.0;
constexpr double kWgsB = 6356752.3142;
constexpr double kWgsE2 = 0.00669437999013;
constexpr double kWgsE2A = 42697.67270710779;
constexpr double kWgsEp2B = 42841.31151296818;
// One arc second in radians, pi / 648000.
constexpr double kArcSecond = 4.848136811095368e-06;

}  // namespace

// Hands out a copy, so the caller's record does not follow later changes of the user datum. On
// false, out is untouched.
bool ovnGetDatum(int16_t index, ovnDatum_t* out) {
  if (index < 0 || index >= kDatumCount || !out) return false;
  *out = datumRef(index);
  return true;
}

void ovnSetUserDatum(const ovnDatum_t* record) {
  if (!record) return;
  ovnDatum_t& u = userDatum();
  u = *record;
  // The name is set after the copy, whatever the caller's record held. The fifth byte is the
  // closing zero, where the table's own row has a blank.
  std::memcpy(u.name, "USER", 5);
}

void ovnGeodeticToGeocentric(const ovnGeoPos_t* pos, const ovnDatum_t* datum,
                             ovnGeocentric_t* out) {
  double f = datum->flattening;
  double e2 = 1.0 - (1.0 - f) * (1.0 - f);
  toGeocentric(pos->longitude, pos->latitude, pos->height, datum->semiMajor, e2, out);
}

void ovnGeocentricToGeodetic(const ovnGeocentric_t* xyz, const ovnDatum_t* datum,
                             ovnGeoPos_t* out) {
  // All other ellipsoid figures are derived from these two, so a user record needs no more than a
  // flattening and a semi-major axis for this step.
  double f = datum->flattening, a = datum->semiMajor;
  double e2 = 1.0 - (1.0 - f) * (1.0 - f);
  double b = (1.0 - f) * a;
  double ep2 = e2 / (1.0 - e2);
  bowring(*xyz, a, b, e2, e2 * a, ep2 * b, out);
}

void ovnWgs84ToGeocentric(double lon, double lat, double height, ovnGeocentric_t* out) {
  toGeocentric(lon, lat, height, kWgsA, kWgsE2, out);
}

void ovnGeocentricToWgs84(const ovnGeocentric_t* xyz, ovnGeoPos_t* out) {
  bowring(*xyz, kWgsA, kWgsB, kWgsE2, kWgsE2A, kWgsEp2B, out);
}

// Works in place: WGS 84 to the datum for direction 1, back for any other value. WGS 84 itself, a
// null position or an index outside the table returns without change and without a signal.
void ovnDatumTransform(int direction, int16_t index, ovnGeoPos_t* pos) {
  if (index == kDatumWgs84 || !pos || index < 0 || index >= kDatumCount) return;
  const ovnDatum_t& d = datumRef(index);
  double sx = std::sin(d.rX * kArcSecond), cx = std::cos(d.rX * kArcSecond);
  double sy = std::sin(d.rY * kArcSecond), cy = std::cos(d.rY * kArcSecond);
  double sz = std::sin(d.rZ * kArcSecond), cz = std::cos(d.rZ * kArcSecond);
  // M = R3(rZ) R2(rY) R1(rX), the full rotation, not the small-angle form.
  const double m[3][3] = {{cz * cy, cz * sy * sx + cx * sz, sz * sx - cz * cx * sy},
                          {-cy * sz, cz * cx - sz * sy * sx, cx * sz * sy + cz * sx},
                          {sy, -cy * sx, cy * cx}};
  // Parts per million: a scale of -8.3 gives mu = 0.9999917.
  double mu = 1.0 + d.scale * 1e-06;
  const double t[3] = {d.dX, d.dY, d.dZ};
  ovnGeocentric_t c;
  if (direction == 1) {
    ovnWgs84ToGeocentric(pos->longitude, pos->latitude, pos->height, &c);
    const double v[3] = {c.x, c.y, c.z};
    double r[3];
    // Rotate, scale, then shift. Without rotation and scale m is the identity and mu is 1, so
    // NAD27 simply adds 8, -160 and -176 metres.
    for (int i = 0; i < 3; ++i)
      r[i] = t[i] + mu * (m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2]);
    ovnGeocentric_t o{r[0], r[1], r[2]};
    ovnGeocentricToGeodetic(&o, &d, pos);
  } else {
    ovnGeodeticToGeocentric(pos, &d, &c);
    // The way back undoes the steps in reverse order, so the shift comes off before rotation and
    // scale.
    const double v[3] = {c.x - t[0], c.y - t[1], c.z - t[2]};
    double inv = 1.0 / mu;
    double r[3];
    // The inverse of a rotation matrix is its transpose, hence the swapped indexes of m. No second
    // matrix has to be kept in step with the first.
    for (int i = 0; i < 3; ++i) r[i] = (m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2]) * inv;
    ovnGeocentric_t o{r[0], r[1], r[2]};
    ovnGeocentricToWgs84(&o, pos);
  }
}
