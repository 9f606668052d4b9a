// Checks of the declination model against NOAA's published test values,
// through an independent double-precision evaluation written here from the
// model's report (with and without the rotation to geodetic latitude).
#include "sensors/magneticdeclination.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::string DataFile(const char* name) { return std::string(SENSORS_SOURCE_DIR) + "/" + name; }

struct Coefficient {
  int n, m;
  double g, h, gd, hd;
};

std::vector<Coefficient> ReadCoefficients() {
  std::ifstream in(DataFile("data/WMM2005.csv"));
  std::vector<Coefficient> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::stringstream s(line);
    std::string f[6];
    for (auto& x : f) std::getline(s, x, '|');
    out.push_back({std::atoi(f[0].c_str()), std::atoi(f[1].c_str()), std::atof(f[2].c_str()),
                   std::atof(f[3].c_str()), std::atof(f[4].c_str()), std::atof(f[5].c_str())});
  }
  return out;
}

// Double-precision evaluation: Schmidt-normalised associated Legendre
// functions by the standard recursion, geocentric field components, then
// optionally rotated to the geodetic frame. Degrees out.
double ReferenceDeclination(const std::vector<Coefficient>& c, double latDeg, double lonDeg,
                            double year, bool rotate) {
  const double a = 6378137.0, e2 = 0.0066943799901413165, re = 6371200.0;
  double phi = latDeg * M_PI / 180, lam = lonDeg * M_PI / 180;
  double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  double p = n * std::cos(phi), z = n * (1 - e2) * std::sin(phi);
  double r = std::hypot(p, z), phic = std::asin(z / r);
  double ct = std::sin(phic), st = std::cos(phic);  // of the colatitude
  double P[14][14] = {}, dP[14][14] = {};
  // Unnormalised Gauss functions, then Schmidt factors.
  P[0][0] = 1;
  for (int deg = 1; deg <= 12; ++deg) {
    for (int m = 0; m <= deg; ++m) {
      if (m == deg) {
        P[deg][m] = st * P[deg - 1][m - 1];
        dP[deg][m] = st * dP[deg - 1][m - 1] + ct * P[deg - 1][m - 1];
      } else if (deg == 1) {
        P[1][0] = ct;
        dP[1][0] = -st;
      } else {
        double k = double((deg - 1) * (deg - 1) - m * m) / ((2 * deg - 1) * (2 * deg - 3));
        P[deg][m] = ct * P[deg - 1][m] - k * P[deg - 2][m];
        dP[deg][m] = ct * dP[deg - 1][m] - st * P[deg - 1][m] - k * dP[deg - 2][m];
      }
    }
  }
  double S[14][14] = {};
  S[0][0] = 1;
  for (int deg = 1; deg <= 12; ++deg) {
    S[deg][0] = S[deg - 1][0] * (2 * deg - 1) / deg;
    for (int m = 1; m <= deg; ++m)
      S[deg][m] = S[deg][m - 1] * std::sqrt((deg - m + 1) * (m == 1 ? 2.0 : 1.0) / (deg + m));
  }
  double dt = year - 2005.0, bx = 0, by = 0, bz = 0;
  for (const Coefficient& k : c) {
    double g = (k.g + dt * k.gd) * S[k.n][k.m], h = (k.h + dt * k.hd) * S[k.n][k.m];
    double ar = std::pow(re / r, k.n + 2);
    double cm = std::cos(k.m * lam), sm = std::sin(k.m * lam);
    bx += ar * (g * cm + h * sm) * dP[k.n][k.m];
    by += ar * k.m * (g * sm - h * cm) * P[k.n][k.m];
    bz -= (k.n + 1) * ar * (g * cm + h * sm) * P[k.n][k.m];
  }
  by /= st;
  double x = bx;
  if (rotate) {
    double psi = phic - phi;
    x = bx * std::cos(psi) - bz * std::sin(psi);
  }
  return std::atan2(by, x) * 180 / M_PI;
}

class MagneticDeclination : public ::testing::Test {
 protected:
  void SetUp() override { ResetMagneticDeclinationCache(); }
};

TEST_F(MagneticDeclination, TablesHoldTheNormalisedCoefficients) {
  // Row and column samples: g at (n, m), h at (m-1, n), Schmidt factors in.
  EXPECT_FLOAT_EQ(kWmmMainField[1][0], -29556.8f);
  EXPECT_FLOAT_EQ(kWmmMainField[1][1], -1671.7f);
  EXPECT_FLOAT_EQ(kWmmMainField[0][1], 5079.8f);
  EXPECT_FLOAT_EQ(kWmmMainField[2][0], -3510.9f);
  EXPECT_NEAR(kWmmMainField[2][1], 5277.386f, 0.001f);
  EXPECT_FLOAT_EQ(kWmmMainField[0][0], 0.0f);
  EXPECT_FLOAT_EQ(kWmmSecularVariation[1][0], 8.0f);
  EXPECT_FLOAT_EQ(kWmmSecularVariation[0][1], -20.9f);
  EXPECT_FLOAT_EQ(kWmmRecursion[2][0], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(kWmmRecursion[3][1], 0.2f);
  for (int n = 9; n <= 12; ++n)
    for (int m = 0; m <= n; ++m) {
      EXPECT_EQ(kWmmSecularVariation[n][m], 0.0f) << n << "," << m;
      if (m) {
        EXPECT_EQ(kWmmSecularVariation[m - 1][n], 0.0f) << n << "," << m;
      }
    }
}

TEST_F(MagneticDeclination, MatchesTheModelsPublishedTestValues) {
  auto coefficients = ReadCoefficients();
  ASSERT_EQ(coefficients.size(), 90u);
  std::ifstream in(DataFile("testdata/WMM2005TestValues.csv"));
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::vector<std::string> f;
    std::string x;
    while (std::getline(s, x, '|')) f.push_back(x);
    ASSERT_GE(f.size(), 12u);
    double year = std::atof(f[1].c_str()), lat = std::atof(f[3].c_str());
    double lon = std::atof(f[4].c_str()), published = std::atof(f[11].c_str());
    SCOPED_TRACE(line);
    // The full evaluation reproduces the published value to its last digit.
    double full = ReferenceDeclination(coefficients, lat, lon, year, true);
    EXPECT_NEAR(full, published, 0.005);
    // The device's single-precision, unrotated answer stays within 0.005
    // degree of the same evaluation without the rotation.
    double unrotated = ReferenceDeclination(coefficients, lat, lon, year, false);
    ResetMagneticDeclinationCache();
    float device =
        CalcMagneticDeclination(float(lat), float(lon > 180 ? lon - 360 : lon), float(year));
    EXPECT_NEAR(device, unrotated, 0.005);
    ++rows;
  }
  EXPECT_EQ(rows, 12);
}

TEST_F(MagneticDeclination, GivesTheUsualValuesForTheYearTheScreensPass) {
  struct Case {
    float lat, lon, expected;
  } cases[] = {{40, -105, 9.31f}, {51.5f, 0, -1.84f}, {-33.9f, 151.2f, 12.73f}, {60, -150, 19.26f}};
  for (const Case& c : cases) {
    ResetMagneticDeclinationCache();
    EXPECT_NEAR(CalcMagneticDeclination(c.lat, c.lon, 2009.0f), c.expected, 0.01)
        << c.lat << "," << c.lon;
  }
}

TEST_F(MagneticDeclination, PolesYearClampAndCache) {
  // Near a pole: 0 and the cache is neither read nor written.
  float first = CalcMagneticDeclination(45, 10, 2009);
  EXPECT_EQ(CalcMagneticDeclination(89.95f, 10, 2009), 0.0f);
  EXPECT_EQ(CalcMagneticDeclination(-89.95f, 10, 2009), 0.0f);
  EXPECT_EQ(CalcMagneticDeclination(45.1f, 10.1f, 2009), first);  // cache still holds 45, 10
  EXPECT_NE(CalcMagneticDeclination(89.8f, 10, 2009), 0.0f);

  // Years before the epoch count as the epoch; later years apply drift.
  ResetMagneticDeclinationCache();
  float y2000 = CalcMagneticDeclination(40, -105, 2000);
  ResetMagneticDeclinationCache();
  EXPECT_EQ(y2000, CalcMagneticDeclination(40, -105, 2005));
  ResetMagneticDeclinationCache();
  EXPECT_NE(y2000, CalcMagneticDeclination(40, -105, 2009));

  // Within 1/6 degree the cached value comes back exactly, even where the
  // point itself would differ; 0.2 degree away recomputes.
  ResetMagneticDeclinationCache();
  float base = CalcMagneticDeclination(60, -150, 2009);
  EXPECT_EQ(CalcMagneticDeclination(60.16f, -149.84f, 2009), base);
  ResetMagneticDeclinationCache();
  float there = CalcMagneticDeclination(60.16f, -149.84f, 2009);
  EXPECT_NE(there, base);
  ResetMagneticDeclinationCache();
  CalcMagneticDeclination(60, -150, 2009);
  float moved = CalcMagneticDeclination(60.2f, -150, 2009);
  ResetMagneticDeclinationCache();
  EXPECT_EQ(moved, CalcMagneticDeclination(60.2f, -150, 2009));

  // A longitude and the same longitude + 360 agree up to float rounding.
  ResetMagneticDeclinationCache();
  float west = CalcMagneticDeclination(40, -105, 2009);
  ResetMagneticDeclinationCache();
  EXPECT_NEAR(CalcMagneticDeclination(40, 255, 2009), west, 0.001);
}
}  // namespace
