#include "coords/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "coords/projection.h"
#include "oracle.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

ovnDatum_t datum(int16_t i) {
  ovnDatum_t d;
  ovnGetDatum(i, &d);
  return d;
}

ovnGeoPos_t pos(double latDeg, double lonDeg) { return {lonDeg * kDeg, latDeg * kDeg, 0}; }

std::string ellArg(const ovnDatum_t& d) {
  char b[96];
  std::snprintf(b, sizeof b, "-e %.6f 1/%.12g", d.semiMajor, 1 / d.flattening);
  return b;
}

TEST(ovnUtm, ZonesIncludingNorwayAndSvalbard) {
  struct {
    double lat, lon;
    int zone;
  } cases[] = {{60, 5, 32}, {75, 40, 37},  {-56, 5, 31}, {0, -177, 1}, {0, 179, 60},
               {56, 3, 32}, {72, 8.9, 31}, {72, 9, 33},  {80, 20, 33}};
  for (auto& c : cases)
    EXPECT_EQ(ovnUtmZone(c.lat * kDeg, c.lon * kDeg), c.zone) << c.lat << "," << c.lon;
  EXPECT_NEAR(ovnUtmCentralMeridian(32), 9 * kDeg, 1e-15);
}

TEST(ovnUtm, WindowAndSouthernNorthing) {
  ovnDatum_t w = datum(0);
  int16_t z;
  double e, n;
  ovnGeoPos_t p = pos(84.5, 10);
  EXPECT_TRUE(ovnToUtm(&p, &w, &z, &e, &n));
  p = pos(84.6, 10);
  EXPECT_FALSE(ovnToUtm(&p, &w, &z, &e, &n));
  p = pos(-80.6, 10);
  EXPECT_FALSE(ovnToUtm(&p, &w, &z, &e, &n));
  p = pos(-33.9, 18.4);
  ASSERT_TRUE(ovnToUtm(&p, &w, &z, &e, &n));
  double lat = p.latitude, lon = p.longitude, x, y;
  ovnTransverseMercator(true, 0, ovnUtmCentralMeridian(z), 0.9996, &lat, &lon, &x, &y, &w);
  EXPECT_DOUBLE_EQ(n, 10000000 + y + 0.5);
}

TEST(ovnMgrs, BandsAndPrecisionEdges) {
  ovnDatum_t w = datum(0);
  int16_t z;
  double e, n;
  char l[4];
  ovnGeoPos_t p = pos(-8, 30);
  ASSERT_TRUE(ovnToMgrs(&p, 0, 2, &w, &z, &e, &n, l));
  EXPECT_EQ(l[0], 'M');
  for (double lat : {72.0, 80.0, 84.5}) {
    p = pos(lat, 10);
    ASSERT_TRUE(ovnToMgrs(&p, 0, 2, &w, &z, &e, &n, l));
    EXPECT_EQ(l[0], 'X') << lat;
  }
  p = pos(-80.4, 10);
  ASSERT_TRUE(ovnToMgrs(&p, 0, 2, &w, &z, &e, &n, l));
  EXPECT_EQ(l[0], 'C');
  p = pos(84.6, 10);
  EXPECT_FALSE(ovnToMgrs(&p, 0, 2, &w, &z, &e, &n, l));
  // A point 0.2 m short of a 100 km square line: precision 0 rounds up to
  // 100000 and is held at 99999; precision 4 likewise at 9.
  double lon0 = ovnUtmCentralMeridian(32), lat = 0, lon = 0, x = 599999.8 - 500000, y = 5399999.8;
  ovnTransverseMercator(false, 0, lon0, 0.9996, &lat, &lon, &x, &y, &w);
  p = {lon, lat, 0};
  for (int prec = 0; prec <= 4; ++prec) {
    ASSERT_TRUE(ovnToMgrs(&p, prec, 2, &w, &z, &e, &n, l));
    EXPECT_EQ(e, std::pow(10.0, 5 - prec) - 1) << prec;
    EXPECT_EQ(n, std::pow(10.0, 5 - prec) - 1) << prec;
  }
}

TEST(ovnMgrs, LetteringSchemesFollowTheMask) {
  ovnGeoPos_t p = pos(40.5, -105.3);
  struct {
    int16_t datumIndex;
    int scheme;
    bool older;
  } cases[] = {{1, 0, true},  {1, 1, false},  {1, 2, false}, {73, 0, true},
               {73, 1, true}, {73, 2, false}, {0, 0, false}};
  ovnDatum_t w = datum(0);
  int16_t z;
  double e, n;
  char standard[4];
  ASSERT_TRUE(ovnToMgrs(&p, 0, 2, &w, &z, &e, &n, standard));
  for (auto& c : cases) {
    ovnDatum_t d = datum(c.datumIndex);
    char l[4];
    ASSERT_TRUE(ovnToMgrs(&p, 0, c.scheme, &d, &z, &e, &n, l));
    // The older lettering moves the row letter by ten.
    EXPECT_EQ(l[2] != standard[2], c.older) << c.datumIndex << " scheme " << c.scheme;
    double lon, lat;
    ASSERT_TRUE(ovnFromMgrs(e, n, l, c.scheme, &d, z, &lon, &lat));
    ovnGeoPos_t back{lon, lat, 0};
    int16_t z2;
    double e2, n2;
    char l2[4];
    ASSERT_TRUE(ovnToMgrs(&back, 0, c.scheme, &d, &z2, &e2, &n2, l2));
    EXPECT_STREQ(l2, l);
    EXPECT_NEAR(e2, e, 1);
    EXPECT_NEAR(n2, n, 1);
  }
}

TEST(ovnMgrs, LetterLookupsAndRefusals) {
  EXPECT_EQ(ovnMgrsBandLetter(0), 'C');
  EXPECT_EQ(ovnMgrsBandLetter(19), 'X');
  EXPECT_EQ(ovnMgrsBandLetter(20), 0);
  EXPECT_EQ(ovnMgrsRowLetter(23), 'Z');
  EXPECT_EQ(ovnMgrsRowLetter(24), 0);
  EXPECT_EQ(ovnMgrsColumnLetter(1, 0), 'A');
  EXPECT_EQ(ovnMgrsColumnLetter(2, 7), 'R');
  EXPECT_STREQ(ovnUtmBandText(9), "M ");
  EXPECT_EQ(ovnUtmBandText(20), nullptr);
  ovnDatum_t w = datum(0);
  double lon, lat;
  EXPECT_FALSE(ovnFromMgrs(0, 0, "BAA", 2, &w, 32, &lon, &lat));  // no band B
  EXPECT_FALSE(ovnFromMgrs(0, 0, "UIA", 2, &w, 32, &lon, &lat));  // no column I
  EXPECT_FALSE(ovnFromMgrs(0, 0, "UAO", 2, &w, 32, &lon, &lat));  // no row O
  EXPECT_FALSE(ovnFromMgrs(0, 0, "UNB", 2, &w, 61, &lon, &lat));  // zone
  // Band C is read back (band index 0).
  ovnGeoPos_t p = pos(-79.5, 20);
  int16_t z;
  double e, n;
  char l[4];
  ASSERT_TRUE(ovnToMgrs(&p, 0, 2, &w, &z, &e, &n, l));
  ASSERT_EQ(l[0], 'C');
  ASSERT_TRUE(ovnFromMgrs(e, n, l, 2, &w, z, &lon, &lat));
  EXPECT_NEAR(lat / kDeg, -79.5, 2e-5);
}

TEST(ovnNationalGrids, BritishLettersAndRefusals) {
  ovnDatum_t d = datum(kDatumGreatBritain);
  char sq[3];
  double e, n;
  ovnGeoPos_t p = pos(51.5, -0.12);  // London: square TQ
  ASSERT_TRUE(ovnToBritishGrid(&p, &d, sq, &e, &n));
  EXPECT_STREQ(sq, "TQ");
  p = pos(40.4, -3.7);  // Spain
  EXPECT_FALSE(ovnToBritishGrid(&p, &d, sq, &e, &n));
  double lon, lat;
  for (const char* ok : {"SV", "TA", "NN", "OV", "HU", "JA"})
    EXPECT_TRUE(ovnFromBritishGrid(500, 500, ok, &d, &lon, &lat)) << ok;
  for (const char* bad : {"VV", "WA", "QA", "XX", "AA"})
    EXPECT_FALSE(ovnFromBritishGrid(500, 500, bad, &d, &lon, &lat)) << bad;
  int c, r;
  EXPECT_FALSE(ovnFindGridSquareLetter('I', &c, &r));
  ASSERT_TRUE(ovnFindGridSquareLetter('V', &c, &r));
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);
}

// Found while building: at a grid value of exactly 500000 the Irish square
// lookup read past its 5 x 5 table.
TEST(ovnNationalGrids, IrishEdgeOfSquareTableIsRefused) {
  ovnDatum_t d = datum(kDatumIreland);
  char zone[3];
  double e, n, lat, lon, x, y;
  // The point whose grid northing (with the 0.2 rounding term) is 500000.
  for (double target : {499999.7, 500000.0}) {
    x = 0;
    y = target - 0.2 - 250000;
    ovnTransverseMercator(false, 53.5 * kDeg, -8 * kDeg, 1.000035, &lat, &lon, &x, &y, &d);
    ovnGeoPos_t p{lon, lat, 0};
    bool ok = ovnToIrishGrid(&p, &d, zone, &e, &n);
    if (target < 500000) {
      ASSERT_TRUE(ok);
      EXPECT_STREQ(zone, "IC");  // row 4, column 2
    } else {
      EXPECT_FALSE(ok);
    }
  }
}

TEST(ovnNationalGrids, WindowsAndSmallRules) {
  ovnDatum_t fin = datum(kDatumFinland), fr = datum(kDatumFrance), wgs = datum(0);
  double e, n;
  ovnGeoPos_t p = pos(60.2, 24.9);
  ASSERT_TRUE(ovnToFinnishGrid(&p, &fin, &e, &n));
  EXPECT_EQ(std::to_string(int64_t(e))[0], '3');
  char zc;
  p = pos(39.9, 2.3);
  EXPECT_FALSE(ovnToFrenchGrid(&p, 1, &fr, &zc, &e, &n));
  ovnUserGrid_t g{};
  g.type = 5;
  g.unit = 1;
  p = pos(10, 10);
  EXPECT_FALSE(ovnToUserGrid(&p, &wgs, &g, &e, &n));
  double lon, lat;
  EXPECT_FALSE(ovnFromUserGrid(0, 0, &wgs, &g, &lon, &lat));
  EXPECT_FALSE(ovnFromSwedishGrid(1500000, 6500000, 2, &wgs, &lon, &lat));
  EXPECT_FALSE(ovnFromSwedishGrid(1100000, 6500000, 0, &wgs, &lon, &lat));
  EXPECT_FALSE(ovnFromGermanGrid(500000, 5000000, 5, &wgs, &lon, &lat));
  EXPECT_FALSE(ovnFromIndianGrid(500000, 500000, 9, &wgs, &lon, &lat));
}

// A typed grid text, parsed back, lands on the point it was made from: the
// forward result truncated to whole metres (as shown) goes through the
// inverse, for every grid.
struct RoundTrip {
  const char* legend;
  double lat, lon;
  double tolM;
};

TEST(ovnGrids, TypedGridTextParsesBackForEveryGrid) {
  // lon and lat by reference: they are read after the inverse ran.
  auto check = [](const char* legend, const ovnGeoPos_t& p, bool ok, const double& lon,
                  const double& lat, double tolM) {
    SCOPED_TRACE(legend);
    ASSERT_TRUE(ok);
    double dy = (lat - p.latitude) * 6371000, dx = (lon - p.longitude) * 6371000 * std::cos(lat);
    EXPECT_LT(std::hypot(dx, dy), tolM);
  };
  double e, n, lon, lat;
  {  // UTM in both hemispheres
    ovnDatum_t d = datum(kDatumNad27);
    for (auto p : {pos(45.1, -93.2), pos(-33.9, 151.2)}) {
      int16_t z;
      ASSERT_TRUE(ovnToUtm(&p, &d, &z, &e, &n));
      bool ok =
          ovnFromUtm(std::trunc(e), std::trunc(n), z, p.latitude < 0 ? 'S' : 'N', &d, &lon, &lat);
      check("UTM", p, ok, lon, lat, 1.5);
    }
  }
  {
    ovnDatum_t d = datum(0);
    ovnGeoPos_t p = pos(-8.2, 115.1);
    int16_t z;
    char l[4];
    ASSERT_TRUE(ovnToMgrs(&p, 0, 1, &d, &z, &e, &n, l));
    check("MGRS", p, ovnFromMgrs(e, n, l, 1, &d, z, &lon, &lat), lon, lat, 1.5);
  }
  {
    ovnDatum_t d = datum(kDatumGreatBritain);
    ovnGeoPos_t p = pos(57.1, -4.2);
    char sq[3];
    ASSERT_TRUE(ovnToBritishGrid(&p, &d, sq, &e, &n));
    check("British", p, ovnFromBritishGrid(std::trunc(e), std::trunc(n), sq, &d, &lon, &lat), lon,
          lat, 1.5);
  }
  {
    ovnDatum_t d = datum(kDatumIreland);
    ovnGeoPos_t p = pos(53.3, -6.26);
    char zone[3];
    ASSERT_TRUE(ovnToIrishGrid(&p, &d, zone, &e, &n));
    check("Irish", p, ovnFromIrishGrid(std::trunc(e), std::trunc(n), zone, &d, &lon, &lat), lon,
          lat, 1.5);
  }
  {
    ovnDatum_t d = datum(0);
    ovnGeoPos_t p = pos(52.37, 4.9);
    ASSERT_TRUE(ovnToDutchGrid(&p, &d, &e, &n));
    check("Dutch", p, ovnFromDutchGrid(std::trunc(e), std::trunc(n), &d, &lon, &lat), lon, lat,
          1.5);
  }
  {
    ovnDatum_t d = datum(kDatumFinland);
    ovnGeoPos_t p = pos(65.0, 25.5);
    ASSERT_TRUE(ovnToFinnishGrid(&p, &d, &e, &n));
    check("Finnish", p, ovnFromFinnishGrid(std::trunc(e), std::trunc(n), &d, &lon, &lat), lon, lat,
          1.5);
  }
  {
    ovnDatum_t d = datum(kDatumGermany);
    ovnGeoPos_t p = pos(50.1, 8.7);
    char zt[2];
    ASSERT_TRUE(ovnToGermanGrid(&p, 1, &d, zt, &e, &n));
    EXPECT_STREQ(zt, "3");
    check("German", p, ovnFromGermanGrid(std::trunc(e), std::trunc(n), 1, &d, &lon, &lat), lon, lat,
          1.5);
  }
  {
    ovnDatum_t d = datum(kDatumFrance);
    for (int zi = 0; zi < 4; ++zi) {
      static const double lats[4] = {49.6, 46.9, 44.0, 42.2};
      ovnGeoPos_t p = pos(lats[zi], 2.9);
      char zc;
      ASSERT_TRUE(ovnToFrenchGrid(&p, zi, &d, &zc, &e, &n));
      EXPECT_EQ(zc, '1' + zi);
      check("French", p, ovnFromFrenchGrid(std::trunc(e), std::trunc(n), zi, &d, &lon, &lat), lon,
            lat, 1.5);
    }
  }
  {
    ovnDatum_t d = datum(kDatumRt90);
    ovnGeoPos_t p = pos(59.33, 18.06);
    ASSERT_TRUE(ovnToSwedishRT90(&p, &d, &e, &n));
    check("RT90", p, ovnFromSwedishGrid(std::trunc(e), std::trunc(n), 0, &d, &lon, &lat), lon, lat,
          1.5);
    d = datum(kDatumSweref99);
    ASSERT_TRUE(ovnToSweref99(&p, &d, &e, &n));
    check("SWEREF", p, ovnFromSwedishGrid(std::trunc(e), std::trunc(n), 1, &d, &lon, &lat), lon,
          lat, 1.5);
  }
  {
    ovnGeoPos_t p = pos(46.95, 7.44);
    ASSERT_TRUE(ovnToSwissGrid(&p, &e, &n));
    // The inverse formulas are approximate (the longitude comes from the
    // sphere): a few metres.
    check("Swiss", p, ovnFromSwissGrid(std::trunc(e), std::trunc(n), &lon, &lat), lon, lat, 5);
  }
  {
    ovnDatum_t d = datum(40);
    for (int zi = 0; zi < 9; ++zi) {
      static const double ll[9][2] = {{36, 70}, {30, 70}, {31, 88}, {25, 75}, {24, 91},
                                      {18, 79}, {20, 99}, {13, 79}, {10, 103}};
      ovnGeoPos_t p = pos(ll[zi][0], ll[zi][1]);
      char zt[5];
      ASSERT_TRUE(ovnToIndianGrid(&p, zi, &d, zt, &e, &n));
      check("Indian", p, ovnFromIndianGrid(std::trunc(e), std::trunc(n), zi, &d, &lon, &lat), lon,
            lat, 1.5);
    }
  }
  {  // user grid, every kernel
    ovnDatum_t d = datum(0);
    ovnUserGrid_t g{};
    g.unit = 1;
    g.k0 = 1;
    g.falseEasting = 500000;
    g.falseNorthing = 200000;
    struct {
      int16_t type, variant;
      double p0, p1, p2, p3, p4, p5, p6, lat, lon;
    } kinds[] = {
        {0, 0, 10, 20, 0, 0, 0, 0, 0, 11, 21},     {1, 0, 40, -100, 35, 0, 45, 0, 0, 41, -99},
        {1, 1, 40, -100, 40, 0, 0, 0, 0, 41, -99}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 80, 30},
        {2, 1, 0, 0, 0, 0, 0, 0, 0, -75, 30},      {2, 2, -71, 0, 0, 0, 0, 0, 0, -75, 30},
        {2, 3, 52, 5, 0, 0, 0, 0, 0, 52.5, 5.5},   {2, 4, 0, 5, 0, 0, 0, 0, 0, 1, 6},
        {3, 0, 4, 115, 0, 0, 0, 0, 53.3, 5, 116},  {3, 1, 40, 0, 38, -80, 42, -70, 0, 40.5, -75},
        {4, 0, 30, -96, 0, 0, 0, 0, 0, 35, -90},
    };
    for (auto& k : kinds) {
      g.type = k.type;
      g.variant = k.variant;
      double ps[6] = {k.p0, k.p1, k.p2, k.p3, k.p4, k.p5};
      for (int i = 0; i < 6; ++i) g.p[i] = ps[i] * kDeg;
      g.p6 = k.p6 * kDeg;
      ovnGeoPos_t p = pos(k.lat, k.lon);
      ASSERT_TRUE(ovnToUserGrid(&p, &d, &g, &e, &n)) << k.type << "/" << k.variant;
      std::string legend =
          "user type " + std::to_string(k.type) + " variant " + std::to_string(k.variant);
      check(legend.c_str(), p, ovnFromUserGrid(e, n, &d, &g, &lon, &lat), lon, lat, 0.01);
    }
  }
}

TEST(ovnProjection, EdgeCasesOfTheKernels) {
  ovnDatum_t w = datum(0);
  double lat = 0, lon = 3 * kDeg, x, y;
  ovnTransverseMercator(true, 0, 3 * kDeg, 1, &lat, &lon, &x, &y, &w);
  EXPECT_EQ(x, 0);
  EXPECT_NEAR(y, 0, 1e-9);
  // The long way round is wrapped to the short way.
  lat = 10 * kDeg;
  lon = 179 * kDeg;
  double x1, y1, x2, y2;
  ovnTransverseMercator(true, 0, -177 * kDeg, 1, &lat, &lon, &x1, &y1, &w);
  lon = -181 * kDeg;
  ovnTransverseMercator(true, 0, -177 * kDeg, 1, &lat, &lon, &x2, &y2, &w);
  EXPECT_NEAR(x1, x2, 1e-6);
  EXPECT_LT(x1, 0);
  // Found while building: equal parallels in the two-parallel form gave
  // NaN (0/0); they take the one-parallel cone.
  lat = 41 * kDeg;
  lon = -99 * kDeg;
  ovnLambertConformalConic(true, false, 40 * kDeg, -100 * kDeg, 40 * kDeg, 40 * kDeg, 1, &lat, &lon,
                           &x1, &y1, &w);
  ovnLambertConformalConic(true, true, 40 * kDeg, -100 * kDeg, 40 * kDeg, 0, 1, &lat, &lon, &x2,
                           &y2, &w);
  EXPECT_FALSE(std::isnan(x1));
  EXPECT_DOUBLE_EQ(x1, x2);
  EXPECT_DOUBLE_EQ(y1, y2);
  // Found while building: the stereographic inverse at its centre was 0/0.
  x = 0;
  y = 0;
  ovnStereographic(false, 52 * kDeg, 5 * kDeg, 0, 1, &lat, &lon, &x, &y, &w);
  EXPECT_DOUBLE_EQ(lat, 52 * kDeg);
  EXPECT_DOUBLE_EQ(lon, 5 * kDeg);
  // Aspect thresholds: 1.5690 polar, 1.5689 oblique (different y).
  lat = 80 * kDeg;
  lon = 10 * kDeg;
  ovnStereographic(true, 1.5690, 0, M_PI / 2, 1, &lat, &lon, &x1, &y1, &w);
  ovnStereographic(true, 1.5689, 0, M_PI / 2, 1, &lat, &lon, &x2, &y2, &w);
  EXPECT_GT(std::fabs(y1 - y2), 1000);
  // Hotine at a pole: u = A*phi/B, finite.
  lat = M_PI / 2;
  lon = 0;
  ovnObliqueMercator(true, false, 45 * kDeg, 0, 30 * kDeg, 0, 0, 0, 0, 1, &lat, &lon, &x, &y, &w);
  EXPECT_FALSE(std::isnan(x) || std::isnan(y));
  EXPECT_DOUBLE_EQ(ovnNormalizeAngle(3.5), 3.5 - 2 * M_PI);
  EXPECT_DOUBLE_EQ(ovnAngleDiff(-3, 3), 2 * M_PI - 6);
}

// ---- oracles --------------------------------------------------------------

struct TmGrid {
  const char* legend;
  int16_t datumIndex;
  double lat0, lon0, k0, fe, fn, roundTerm;
  double latLo, latHi, lonLo, lonHi;
  bool (*forward)(const ovnGeoPos_t*, const ovnDatum_t*, double*, double*);
};

bool utmAdapter(const ovnGeoPos_t* p, const ovnDatum_t* d, double* e, double* n) {
  int16_t z;
  return ovnToUtm(p, d, &z, e, n) && z == 32;
}
bool germanAdapter(const ovnGeoPos_t* p, const ovnDatum_t* d, double* e, double* n) {
  char zt[2];
  return ovnToGermanGrid(p, 2, d, zt, e, n);
}
bool britishAdapter(const ovnGeoPos_t* p, const ovnDatum_t* d, double* e, double* n) {
  char sq[3];
  if (!ovnToBritishGrid(p, d, sq, e, n)) return false;
  int c1, r1, c2, r2;
  ovnFindGridSquareLetter(sq[0], &c1, &r1);
  ovnFindGridSquareLetter(sq[1], &c2, &r2);
  *e += (5 * (c1 - 2) + c2) * 100000.0;
  *n += (5 * (r1 - 1) + r2) * 100000.0;
  return true;
}
bool irishAdapter(const ovnGeoPos_t* p, const ovnDatum_t* d, double* e, double* n) {
  char z[3];
  if (!ovnToIrishGrid(p, d, z, e, n)) return false;
  int c, r;
  ovnFindGridSquareLetter(z[1], &c, &r);
  *e += c * 100000.0;
  *n += r * 100000.0;
  return true;
}
bool finnishAdapter(const ovnGeoPos_t* p, const ovnDatum_t* d, double* e, double* n) {
  if (!ovnToFinnishGrid(p, d, e, n)) return false;
  *e -= 3000000;
  return true;
}

// Transverse Mercator grids against TransverseMercatorProj (exact TM) with
// each grid's ellipsoid, central meridian and scale; the grid's false origin
// and rounding term are applied to the oracle side, and its origin latitude
// by taking off the oracle's northing there. Tolerance 5 cm: the series of
// the manual stays within a few millimetres this close to the central
// meridian (within about 4 degrees).
TEST(ovnGridOracle, TransverseMercatorGridsAgainstGeographicLib) {
  if (!oracle::Have("TransverseMercatorProj"))
    GTEST_SKIP() << "TransverseMercatorProj (geographiclib-tools) not installed";
  const TmGrid grids[] = {
      {"UTM 32 WGS84", 0, 0, 9, 0.9996, 500000, 0, 0.5, 47, 55, 6.2, 11.8, utmAdapter},
      {"UTM 32 NAD27", 1, 0, 9, 0.9996, 500000, 0, 0.5, 47, 55, 6.2, 11.8, utmAdapter},
      {"British", 32, 49, -2, 0.9996012717, 400000, -100000, 0.2, 50.2, 58.5, -5.5, 1.5,
       britishAdapter},
      {"Irish", 43, 53.5, -8, 1.000035, 200000, 250000, 0.2, 51.8, 54.9, -9.8, -6.2, irishAdapter},
      {"Dutch", 0, 52.15616055556, 5.3876388888889, 0.9999079, 155000, 463000, 0.5, 50.8, 53.4, 3.4,
       7.2, ovnToDutchGrid},
      {"Finnish", 46, 0, 27, 1, 500000, 0, 0.5, 60, 69, 22, 31, finnishAdapter},
      {"German zone 4", 30, 0, 12, 1, 500000, 0, 0.5, 47.5, 54.5, 10.6, 13.4, germanAdapter},
      {"RT90", 62, 0, 15.80827778, 1, 1500000, 0, 0.5, 56, 68, 12, 19.5, ovnToSwedishRT90},
      {"SWEREF 99 TM", 68, 0, 15, 0.9996, 500000, 0, 0.5, 56, 68, 11.5, 18.5, ovnToSweref99},
  };
  for (const auto& g : grids) {
    SCOPED_TRACE(g.legend);
    ovnDatum_t d = datum(g.datumIndex);
    std::vector<std::string> in;
    std::vector<ovnGeoPos_t> pts;
    for (int i = 0; i <= 5; ++i)
      for (int j = 0; j <= 5; ++j) {
        double lat = g.latLo + (g.latHi - g.latLo) * i / 5,
               lon = g.lonLo + (g.lonHi - g.lonLo) * j / 5;
        char b[64];
        std::snprintf(b, sizeof b, "%.10f %.10f", lat, lon);
        in.push_back(b);
        pts.push_back(pos(lat, lon));
      }
    char b[64];
    std::snprintf(b, sizeof b, "%.10f %.10f", g.lat0, g.lon0);
    in.push_back(b);  // the origin, for its northing
    char cmd[256];
    std::snprintf(cmd, sizeof cmd, "TransverseMercatorProj -p 6 -l %.12f -k %.12f %s", g.lon0, g.k0,
                  ellArg(d).c_str());
    auto out = oracle::Run(cmd, in);
    ASSERT_EQ(out.size(), in.size());
    double y0 = oracle::Numbers(out.back())[1];
    for (size_t i = 0; i < pts.size(); ++i) {
      auto v = oracle::Numbers(out[i]);
      double e, n;
      ASSERT_TRUE(g.forward(&pts[i], &d, &e, &n)) << in[i];
      double oe = v[0] + g.fe + g.roundTerm, on = v[1] - y0 + g.fn + g.roundTerm;
      if (on < 0) on += 10000000;
      EXPECT_NEAR(e, oe, 0.05) << in[i];
      EXPECT_NEAR(n, on, 0.05) << in[i];
    }
  }
}

// UTM and MGRS against GeoConvert over the globe: zone, band, the 100 km
// letters and the rounded digits. GeoConvert's exact TM and our series part
// by up to a few decimetres at the zone edges of the high north (the Norway
// and Svalbard zones reach 9 degrees from their meridian): 0.5 m there, 5 cm
// elsewhere; MGRS digits may differ by one where the point lies that close
// to a half metre.
TEST(ovnGridOracle, UtmAndMgrsAgainstGeoConvert) {
  if (!oracle::Have("GeoConvert")) GTEST_SKIP() << "GeoConvert (geographiclib-tools) not installed";
  std::vector<std::string> in;
  std::vector<ovnGeoPos_t> pts;
  for (double lat = -79.7; lat <= 84; lat += 7.3)
    for (double lon = -178.9; lon < 180; lon += 13.7) {
      char b[64];
      std::snprintf(b, sizeof b, "%.10f %.10f", lat, lon);
      in.push_back(b);
      auto v = oracle::Numbers(b);  // the oracle reads the printed values
      pts.push_back(pos(v[0], v[1]));
    }
  auto utm = oracle::Run("GeoConvert -u -p 6", in);
  auto mgrs = oracle::Run("GeoConvert -m -p 6", in);
  ASSERT_EQ(utm.size(), in.size());
  ASSERT_EQ(mgrs.size(), in.size());
  ovnDatum_t w = datum(0);
  for (size_t i = 0; i < pts.size(); ++i) {
    SCOPED_TRACE(in[i]);
    int16_t z;
    double e, n;
    ASSERT_TRUE(ovnToUtm(&pts[i], &w, &z, &e, &n));
    int oz = std::atoi(utm[i].c_str());
    auto v = oracle::Numbers(utm[i].substr(utm[i].find(' ')));
    ASSERT_EQ(z, oz) << utm[i];
    double off = std::fabs(pts[i].longitude - ovnUtmCentralMeridian(z)) / kDeg;
    double tol = off > 3.5 ? 0.5 : 0.05;
    EXPECT_NEAR(e, v[0] + 0.5, tol) << utm[i];
    EXPECT_NEAR(n, v[1] + 0.5, tol) << utm[i];
    // MGRS: "32UNB7166644750..." with 11 digits per coordinate at -p 6.
    const std::string& m = mgrs[i];
    char l[4];
    double me, mn;
    ASSERT_TRUE(ovnToMgrs(&pts[i], 0, 2, &w, &z, &me, &mn, l));
    size_t k = m.size() - 22;
    EXPECT_EQ(std::atoi(m.substr(0, k - 3).c_str()), z) << m;
    EXPECT_EQ(m.substr(k - 3, 3), std::string(l)) << m;
    double ge = std::stod(m.substr(k, 11)) / 1e6, gn = std::stod(m.substr(k + 11, 11)) / 1e6;
    double re = std::min(std::trunc(ge + 0.5), 99999.0),
           rn = std::min(std::trunc(gn + 0.5), 99999.0);
    EXPECT_NEAR(me, re, 1) << m;
    EXPECT_NEAR(mn, rn, 1) << m;
  }
}

// Lambert grids (French zones, Indian zones) against ConicProj with each
// grid's parallels, meridian and scale; the oracle's origin is moved to the
// grid's lat0 by taking off its y there. 1 cm (both are exact formulas; our
// conformal-latitude series is good to well below that).
TEST(ovnGridOracle, LambertGridsAgainstConicProj) {
  if (!oracle::Have("ConicProj")) GTEST_SKIP() << "ConicProj (geographiclib-tools) not installed";
  struct Lcc {
    const char* legend;
    int16_t datumIndex;
    int zone;
    bool french;
    double lat0, lat1, lat2, lon0, k0, fe, fn;
  } grids[] = {
      {"French I", 27, 0, true, 49.5, 48.598522778, 50.395911667, 2.337229169444, 1, 600000,
       200000},
      {"French II", 27, 1, true, 46.8, 45.898918889, 47.696014445, 2.337229169444, 1, 600000,
       200000},
      {"French III", 27, 2, true, 44.1, 43.199291389, 44.996093889, 2.337229169444, 1, 600000,
       200000},
      {"French IV", 27, 3, true, 42.165, 41.560387778, 42.767663333, 2.337229169444, 1, 234.358,
       185861.369},
      {"Indian 0", 40, 0, false, 39.5, 39.5, 39.5, 68, 0.99846154, 2153866, 2368293},
      {"Indian 3", 40, 3, false, 26, 26, 26, 74, 0.99878641, 2743196, 914399},
      {"Indian 8", 41, 8, false, 12, 12, 12, 104, 0.99878641, 2743196, 914399},
  };
  for (const auto& g : grids) {
    SCOPED_TRACE(g.legend);
    ovnDatum_t d = datum(g.datumIndex);
    std::vector<std::string> in;
    std::vector<ovnGeoPos_t> pts;
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) {
        double lat = g.lat0 + i * 0.6, lon = g.lon0 + j * (g.french ? 1.4 : 3.0);
        char b[64];
        std::snprintf(b, sizeof b, "%.10f %.10f", lat, lon);
        in.push_back(b);
        pts.push_back(pos(lat, lon));
      }
    char b[64];
    std::snprintf(b, sizeof b, "%.10f %.10f", g.lat0, g.lon0);
    in.push_back(b);
    char cmd[256];
    std::snprintf(cmd, sizeof cmd, "ConicProj -p 6 -c %.12f %.12f -l %.12f -k %.12f %s", g.lat1,
                  g.lat2, g.lon0, g.k0, ellArg(d).c_str());
    auto out = oracle::Run(cmd, in);
    ASSERT_EQ(out.size(), in.size());
    double y0 = oracle::Numbers(out.back())[1];
    for (size_t i = 0; i < pts.size(); ++i) {
      auto v = oracle::Numbers(out[i]);
      double e, n;
      bool ok;
      if (g.french) {
        char zc;
        ok = ovnToFrenchGrid(&pts[i], g.zone, &d, &zc, &e, &n);
      } else {
        char zt[5];
        ok = ovnToIndianGrid(&pts[i], g.zone, &d, zt, &e, &n);
      }
      double oe = v[0] + g.fe + 0.5, on = v[1] - y0 + g.fn + 0.5;
      if (!ok) {
        // only the result window may refuse
        EXPECT_TRUE(oe < 0 || on < 0 || oe > 999999 || on > 999999) << in[i];
        continue;
      }
      EXPECT_NEAR(e, oe, 0.01) << in[i];
      EXPECT_NEAR(n, on, 0.01) << in[i];
    }
  }
}

// Swiss grid against cs2cs +proj=somerc on the Bessel ellipsoid: our
// formulas are the approximate ones, good to about a metre.
TEST(ovnGridOracle, SwissAgainstCs2csSomerc) {
  if (!oracle::Have("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  std::vector<std::string> in;
  std::vector<ovnGeoPos_t> pts;
  for (double lat = 45.9; lat <= 47.8; lat += 0.38)
    for (double lon = 6.0; lon <= 10.5; lon += 0.9) {
      char b[64];
      std::snprintf(b, sizeof b, "%.10f %.10f", lon, lat);
      in.push_back(b);
      pts.push_back(pos(lat, lon));
    }
  auto out = oracle::Run(
      "cs2cs -f %.4f +proj=longlat +ellps=bessel +no_defs +to +proj=somerc "
      "+lat_0=46.95240555555556 +lon_0=7.439583333333333 +k_0=1 +x_0=600000 +y_0=200000 "
      "+ellps=bessel +units=m +no_defs",
      in);
  ASSERT_EQ(out.size(), in.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    auto v = oracle::Numbers(out[i]);
    double e, n;
    ASSERT_TRUE(ovnToSwissGrid(&pts[i], &e, &n)) << in[i];
    EXPECT_NEAR(e, v[0] + 0.5, 1.5) << in[i];
    EXPECT_NEAR(n, v[1] + 0.5, 1.5) << in[i];
  }
}

}  // namespace

namespace {

// The user grid's kernels against cs2cs, each with the matching PROJ
// projection and the same parameters (k0 1, no false origin, WGS 84):
// tmerc, lcc (one and two parallels), stere (oblique, north polar), omerc
// (azimuth form, natural origin) and poly. 1 cm: all are exact formulas but
// our Transverse Mercator series, which stays within millimetres here.
TEST(ovnGridOracle, UserGridKernelsAgainstCs2cs) {
  if (!oracle::Have("cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
  struct Kernel {
    const char* legend;
    int16_t type, variant;
    double p0, p1, p2, p4, p6;
    const char* proj;
    double sign;  // our north polar grid is turned half a turn
    double lat, lon;
  } kernels[] = {
      {"tmerc", 0, 0, 10, 20, 0, 0, 0, "+proj=tmerc +lat_0=10 +lon_0=20 +k_0=1", 1, 11, 21},
      {"lcc 2SP", 1, 0, 40, -100, 35, 45, 0, "+proj=lcc +lat_0=40 +lon_0=-100 +lat_1=35 +lat_2=45",
       1, 41, -98},
      {"lcc 1SP", 1, 1, 40, -100, 40, 0, 0, "+proj=lcc +lat_0=40 +lon_0=-100 +lat_1=40 +k_0=1", 1,
       41, -98},
      {"stere oblique", 2, 3, 52, 5, 0, 0, 0, "+proj=stere +lat_0=52 +lon_0=5 +k_0=1", 1, 53, 7},
      {"stere north", 2, 0, 0, 0, 0, 0, 0, "+proj=stere +lat_0=90 +lon_0=0 +k_0=1", -1, 80, 30},
      {"omerc", 3, 0, 4, 115, 0, 0, 53.3,
       "+proj=omerc +lat_0=4 +lonc=115 +alpha=53.3 +k_0=1 +no_uoff", 1, 5, 116},
      {"poly", 4, 0, 30, -96, 0, 0, 0, "+proj=poly +lat_0=30 +lon_0=-96", 1, 35, -90},
  };
  ovnDatum_t w = datum(0);
  std::vector<std::string> cmds;
  std::vector<std::vector<ovnGeoPos_t>> pts;
  std::vector<std::string> in;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j) {
      char b[64];
      std::snprintf(b, sizeof b, "%.4f %.4f", i * 0.9, j * 0.9);  // offsets, degrees
      in.push_back(b);
    }
  for (const auto& k : kernels) {
    // Each kernel reads the offsets around its own centre point.
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "awk '{printf \"%%.10f %%.10f\\n\", %.6f + $2, %.6f + $1}' | cs2cs -f %%.6f "
                  "+proj=longlat +ellps=WGS84 +no_defs +to %s +ellps=WGS84 +units=m +no_defs",
                  k.lon, k.lat, k.proj);
    cmds.push_back(cmd);
  }
  auto outs = oracle::RunMany(cmds, in);
  for (size_t n = 0; n < std::size(kernels); ++n) {
    const auto& k = kernels[n];
    SCOPED_TRACE(k.legend);
    ASSERT_EQ(outs[n].size(), in.size());
    ovnUserGrid_t g{};
    g.type = k.type;
    g.variant = k.variant;
    g.p[0] = k.p0 * kDeg;
    g.p[1] = k.p1 * kDeg;
    g.p[2] = k.p2 * kDeg;
    g.p[4] = k.p4 * kDeg;
    g.p6 = k.p6 * kDeg;
    g.k0 = 1;
    g.unit = 1;
    for (size_t i = 0; i < in.size(); ++i) {
      auto off = oracle::Numbers(in[i]);
      auto v = oracle::Numbers(outs[n][i]);
      ASSERT_GE(v.size(), 2u) << outs[n][i];
      ovnGeoPos_t p = pos(k.lat + off[0], k.lon + off[1]);
      double e, nn;
      ASSERT_TRUE(ovnToUserGrid(&p, &w, &g, &e, &nn));
      EXPECT_NEAR(e, k.sign * v[0], 0.01) << in[i];
      EXPECT_NEAR(nn, k.sign * v[1], 0.01) << in[i];
    }
  }
}

}  // namespace

namespace {

// MGRS text read back over the globe, in every letter scheme on datums of
// each mask: the band's southern edge and the 2000 km row cycle must put
// every square back in its place.
TEST(ovnMgrs, TextReadsBackOverTheGlobe) {
  for (int16_t di : {int16_t{0}, int16_t{1}, int16_t{73}}) {
    ovnDatum_t d = datum(di);
    for (int scheme = 0; scheme <= 2; ++scheme)
      for (double lat = -80.2; lat <= 84.3; lat += 3.7)
        for (double lon = -179.3; lon < 180; lon += 23.9) {
          SCOPED_TRACE(testing::Message()
                       << "datum " << di << " scheme " << scheme << " at " << lat << "," << lon);
          ovnGeoPos_t p = pos(lat, lon);
          int16_t z;
          double e, n, back[2];
          char l[4];
          ASSERT_TRUE(ovnToMgrs(&p, 0, scheme, &d, &z, &e, &n, l));
          ASSERT_TRUE(ovnFromMgrs(e, n, l, scheme, &d, z, &back[0], &back[1]));
          double dy = (back[1] - p.latitude) * 6371000;
          double dx = (back[0] - p.longitude) * 6371000 * std::cos(p.latitude);
          EXPECT_LT(std::hypot(dx, dy), 2.0) << l << " " << e << " " << n;
        }
  }
}

}  // namespace
