// Magnetic declination by a degree-12 spherical-harmonic expansion.
#include "sensors/magneticdeclination.h"

#include <cmath>

namespace {
// Converts a position in degrees to geocentric colatitude, builds the longitude harmonics and
// Legendre terms by recursion, and sums them into north and east field components whose angle is
// the declination, positive to the east. Coefficients move linearly with the years since 2005. The
// last result is kept in g_cache with its inputs in radians and answers later calls for nearly the
// same place and date until the reset.
struct Cache {
  float result = 0;
  float latitude = 0;
  float longitude = 0;
  float year = 0;
  bool valid = false;
};
Cache g_cache;

constexpr float kDegToRad = 0.017453292f;
constexpr float kE2 = 0.00669438f;
constexpr float kSemiMajor = 6378137.0f;
constexpr float kReferenceRadius = 6371200.0f;
constexpr float kEpoch = 2005.0f;
}  // namespace

void ResetMagneticDeclinationCache() { g_cache = Cache{}; }

float CalcMagneticDeclination(float latitude, float longitude, float year) {
  float phi = latitude * kDegToRad;
  float lambda = longitude * kDegToRad;
  // The limit is about 89.9 degrees: nearer a pole st approaches 0, and it divides the east
  // component.
  if (std::fabs(static_cast<double>(phi)) >= 1.5690510241745133) return 0.0f;
  if (year < kEpoch) year = kEpoch;
  // Positions match within a sixth of a degree on either axis. A hit leaves the entry alone, so
  // the tolerance counts from the computed point and cannot creep.
  if (g_cache.valid &&
      std::fabs(static_cast<double>(g_cache.year - year)) < 1.9012700249732006e-5 &&
      std::fabs(static_cast<double>(g_cache.latitude - phi)) < 0.002908881870098412 &&
      std::fabs(static_cast<double>(g_cache.longitude - lambda)) < 0.002908881870098412)
    return g_cache.result;

  float dt = year - kEpoch;
  // Geocentric colatitude and radius of the surface point.
  float s = static_cast<float>(std::sin(static_cast<double>(phi)));
  float n = kSemiMajor / std::sqrt(1.0f - kE2 * s * s);
  float z = (1.0f - kE2) * n * s;
  float p = n * static_cast<float>(std::cos(static_cast<double>(phi)));
  float r = std::sqrt(z * z + p * p);
  float ct = z / r;
  float st = std::sqrt(1.0f - ct * ct);
  float rho = kReferenceRadius / r;

  float sinm[13], cosm[13];
  sinm[0] = 0.0f;
  cosm[0] = 1.0f;
  float sl = static_cast<float>(std::sin(static_cast<double>(lambda)));
  float cl = static_cast<float>(std::cos(static_cast<double>(lambda)));
  for (int m = 0; m < 12; ++m) {
    cosm[m + 1] = cosm[m] * cl - sinm[m] * sl;
    sinm[m + 1] = sinm[m] * cl + cosm[m] * sl;
  }

  float pnm[13][13] = {}, dp[13][13] = {};
  pnm[0][0] = 1.0f;
  pnm[1][0] = ct;
  pnm[1][1] = st;
  dp[1][0] = -st;
  dp[1][1] = ct;
  for (int deg = 2; deg <= 12; ++deg) {
    for (int m = 0; m < deg; ++m) {
      float k = kWmmRecursion[deg][m];
      // For m = deg - 1 the term two degrees back lies above the diagonal, such as pnm[0][1] for
      // degree 2, and must be the 0 set at the declaration.
      pnm[deg][m] = ct * pnm[deg - 1][m] - k * pnm[deg - 2][m];
      dp[deg][m] = ct * dp[deg - 1][m] - st * pnm[deg - 1][m] - k * dp[deg - 2][m];
    }
    pnm[deg][deg] = st * pnm[deg - 1][deg - 1];
    dp[deg][deg] = st * dp[deg - 1][deg - 1] + ct * pnm[deg - 1][deg - 1];
  }

  float x = 0.0f, y = 0.0f;
  float ar = rho * rho;
  for (int deg = 1; deg <= 12; ++deg) {
    // Multiplied before use, so degree 1 gets rho cubed and degree n gets rho to the power n + 2.
    ar *= rho;
    for (int m = 0; m <= deg; ++m) {
      float g = kWmmMainField[deg][m] + dt * kWmmSecularVariation[deg][m];
      // h shares the table with g from above the diagonal: for degree 2, order 1, g is at [2][1]
      // and h at [0][2].
      float h = m ? kWmmMainField[m - 1][deg] + dt * kWmmSecularVariation[m - 1][deg] : 0.0f;
      x += ar * (g * cosm[m] + h * sinm[m]) * dp[deg][m];
      y += ar * static_cast<float>(m) * (h * cosm[m] - g * sinm[m]) * pnm[deg][m];
    }
  }
  float result = static_cast<float>(
      std::atan2(static_cast<double>(-y / st), static_cast<double>(x)) * 57.29577951308232);
  g_cache = Cache{result, phi, lambda, year, true};
  return result;
}
