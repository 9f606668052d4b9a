// Projection kernels. Departures from the manual: the footpoint-latitude
// and conformal-latitude series are evaluated term by term rather than in
// the nested cosine form (same series, last-bit differences only); equal
// standard parallels in the Lambert conic fall back to the one-parallel
// cone (the two-parallel constant is 0/0 there); the stereographic inverse
// answers the centre at rho = 0 (the formula divides 0 by 0); the polyconic
// Newton step takes the derivative of the meridian arc in closed form.
#include "coords/projection.h"

#include <cmath>

namespace {

// Ellipsoid constants in the form the kernels use: semi-major axis, first eccentricity squared,
// first eccentricity, and second eccentricity squared (ep2).
struct Ell {
  double a, e2, e, ep2;
};

Ell ellOf(const ovnDatum_t* d) {
  double f = d->flattening;
  // A datum carries only the flattening, so the eccentricity is derived here; e2 equals f * (2 -
  // f), and a sphere (f = 0) gives 0 for all three eccentricity values.
  double e2 = 1.0 - (1.0 - f) * (1.0 - f);
  return {d->semiMajor, e2, std::sqrt(e2), e2 / (1.0 - e2)};
}

constexpr double kHalfPi = M_PI / 2;

}  // namespace

// Depends on the ellipsoid only, so one set serves each ovnMeridianDistance call of a projection;
// c0 is also the factor that turns arc length into rectifying latitude in the transverse Mercator
// inverse.
ovnMeridianCoefficients ovnMeridianCoefficientsOf(double e2) {
  ovnMeridianCoefficients c;
  c.c2 = -e2 / 4;
  c.c4 = -3 * e2 * e2 / 64;
  c.c6 = -5 * e2 * e2 * e2 / 256;
  c.c0 = 1 + c.c2 + c.c4 + c.c6;
  return c;
}

// Signed arc length along the meridian from the equator, in the units of a: 0 at lat = 0 and
// negative in the south. The sin 4lat and sin 6lat terms are folded into powers of cos 2lat, so
// only one sine and one cosine are needed. The local c2 is cos 2lat, not the coefficient c.c2.
double ovnMeridianDistance(double a, double lat, const ovnMeridianCoefficients& c) {
  double s2 = std::sin(2 * lat), c2 = std::cos(2 * lat);
  return a *
         (c.c0 * lat + s2 * ((2 * c.c4 + 1.666666666666667 * c.c6 + 1.5 * c.c2) -
                             c2 * ((2.5 * c.c4 + 4.5 * c.c6) - 2.3333333333333335 * c.c6 * c2)));
}

// Isometric colatitude function behind the conic, polar and oblique kernels. It is 1 at the
// equator, falls to 0 at the north pole and grows without bound towards the south pole. Flipping
// the sign of lat gives the reciprocal, and pi/2 - 2 * atan(t) is the conformal latitude.
double ovnConicT(double lat, double e) {
  double s = std::sin(lat);
  return std::sqrt((1 - s) / (1 + s) * std::pow((1 + e * s) / (1 - e * s), e));
}

// Radius of the parallel at lat divided by the semi-major axis: 1 at the equator, 0 at the poles.
double ovnConicM(double lat, double e2) {
  double s = std::sin(lat);
  return std::cos(lat) / std::sqrt(1 - e2 * s * s);
}

// Same angle as pi/2 - 2 * atan(ovnConicT(lat, e)), written with the reciprocal under the root.
// With e = 0 it returns lat itself.
double ovnConformalLat(double lat, double e) {
  double s = std::sin(lat);
  return 2 * std::atan(std::sqrt((1 + s) / (1 - s) * std::pow((1 - e * s) / (1 + e * s), e))) -
         kHalfPi;
}

// Inverse of ovnConformalLat by a series in e2 up to its fourth power, so no iteration is needed.
// Each correction is a sine of an even multiple of chi, so the equator and the poles stay where
// they are.
double ovnLatFromConformal(double chi, const ovnDatum_t* datum) {
  double e2 = ellOf(datum).e2, e4 = e2 * e2, e6 = e4 * e2, e8 = e4 * e4;
  return chi + (e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360) * std::sin(2 * chi) +
         (7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520) * std::sin(4 * chi) +
         (7 * e6 / 120 + 81 * e8 / 1120) * std::sin(6 * chi) +
         (4279 * e8 / 161280) * std::sin(8 * chi);
}

// Takes off or adds a single turn, so the input must lie within three half turns of zero. The
// bounds themselves, pi and -pi, pass unchanged.
double ovnNormalizeAngle(double angle) {
  if (angle > M_PI) return angle - 2 * M_PI;
  if (angle < -M_PI) return angle + 2 * M_PI;
  return angle;
}

// Two longitudes in [-pi, pi] differ by at most one turn, which the single step covers: 170
// degrees minus -170 degrees is 340 and comes out as -20, the short way across the date line.
double ovnAngleDiff(double a, double b) { return ovnNormalizeAngle(a - b); }

void ovnTransverseMercator(bool forward, double lat0, double lon0, double k0, double* lat,
                           double* lon, double* x, double* y, const ovnDatum_t* datum) {
  const Ell el = ellOf(datum);
  const ovnMeridianCoefficients mc = ovnMeridianCoefficientsOf(el.e2);
  // Arc from the equator to the origin latitude. Forward subtracts it and inverse adds it back, so
  // y is 0 at lat0 on the central meridian.
  const double m0 = ovnMeridianDistance(el.a, lat0, mc);
  if (forward) {
    double phi = *lat;
    double s = std::sin(phi), c = std::cos(phi);
    double n = el.a / std::sqrt(1 - el.e2 * s * s);
    double t = std::tan(phi) * std::tan(phi);
    double cc = el.ep2 * c * c;
    // The expansion variable: longitude difference scaled by cos(phi). The series is cut after its
    // sixth power, so accuracy falls off away from the central meridian.
    double a = c * ovnAngleDiff(*lon, lon0);
    double m = ovnMeridianDistance(el.a, phi, mc);
    double a2 = a * a, a3 = a2 * a, a4 = a2 * a2, a5 = a4 * a, a6 = a4 * a2;
    *x = k0 * n *
         (a + (1 - t + cc) * a3 * 0.166666667 +
          (5 - 18 * t + t * t + 72 * cc - 58 * el.ep2) * a5 * 0.00833333333);
    *y = k0 * (m - m0 +
               n * std::tan(phi) *
                   (a2 * 0.5 + (5 - t + 9 * cc + 4 * cc * cc) * a4 * 0.0416666667 +
                    (61 - 58 * t + t * t + 600 * cc - 330 * el.ep2) * a6 * 0.00138888889));
    return;
  }
  // Undo the scale before adding the origin arc, the reverse of the forward order, because m0 is
  // unscaled.
  double m = *y / k0 + m0;
  // Rectifying latitude, proportional to arc length. The series below turns it into phi1, the
  // latitude whose meridian arc is m.
  double mu = m / (el.a * mc.c0);
  double r = std::sqrt(1 - el.e2);
  double e1 = (1 - r) / (1 + r);
  double e12 = e1 * e1, e13 = e12 * e1, e14 = e12 * e12;
  double phi1 = mu + (1.5 * e1 - 27 * e13 / 32) * std::sin(2 * mu) +
                (21 * e12 / 16 - 55 * e14 / 32) * std::sin(4 * mu) +
                (151 * e13 / 96) * std::sin(6 * mu) + (1097 * e14 / 512) * std::sin(8 * mu);
  // From here on the terms are taken at the footpoint latitude phi1, not at the latitude sought;
  // the powers of d correct for the distance from the central meridian.
  double s1 = std::sin(phi1), c1 = std::cos(phi1), t1s = std::tan(phi1);
  double cc1 = el.ep2 * c1 * c1;
  double t1 = t1s * t1s;
  double w = 1 - el.e2 * s1 * s1;
  double n1 = el.a / std::sqrt(w);
  // Radius of curvature along the meridian, while n1 is the one across it. Their ratio scales the
  // latitude correction.
  double r1 = el.a * (1 - el.e2) / std::pow(w, 1.5);
  double d = *x / (n1 * k0);
  double d2 = d * d, d3 = d2 * d, d4 = d2 * d2, d5 = d4 * d, d6 = d4 * d2;
  *lat = phi1 -
         (n1 * t1s / r1) *
             (d2 * 0.5 - (5 + 3 * t1 + 10 * cc1 - 4 * cc1 * cc1 - 9 * el.ep2) * d4 * 0.0416666667 +
              (61 + 90 * t1 + 298 * cc1 + 45 * t1 * t1 - 252 * el.ep2 - 3 * cc1 * cc1) * d6 *
                  0.00138888889);
  *lon = lon0 + (d - (1 + 2 * t1 + cc1) * d3 * 0.16666667 +
                 (5 - 2 * cc1 + 28 * t1 - 3 * cc1 * cc1 + 8 * el.ep2 + 24 * t1 * t1) * d5 *
                     0.00833333333) /
                    c1;
}

void ovnLambertConformalConic(bool forward, bool oneParallel, double lat0, double lon0, double lat1,
                              double lat2, double k0, double* lat, double* lon, double* x,
                              double* y, const ovnDatum_t* datum) {
  const Ell el = ellOf(datum);
  double m1 = ovnConicM(lat1, el.e2), t1 = ovnConicT(lat1, el.e);
  double n;
  // Equal parallels make the two-parallel quotient 0/0: that cone is the
  // one-parallel cone.
  if (oneParallel || std::fabs(lat1 - lat2) < 1e-12) {
    // Cone constant: positive for a cone opening over the north, negative for the south. It must
    // not be 0, because f divides by it; parallels placed symmetrically about the equator would
    // give 0.
    n = std::sin(lat1);
  } else {
    double m2 = ovnConicM(lat2, el.e2), t2 = ovnConicT(lat2, el.e);
    n = (std::log(m1) - std::log(m2)) / (std::log(t1) - std::log(t2));
  }
  double f = m1 / (n * std::pow(t1, n));
  // Radius of the origin parallel. Since y is measured from it, the point (lat0, lon0) lands on x
  // = 0, y = 0.
  double rho0 = el.a * k0 * f * std::pow(ovnConicT(lat0, el.e), n);
  if (forward) {
    // Longitudes are squeezed by n on the unrolled cone; the difference is wrapped first, because
    // wrapping after the multiplication would take off the wrong amount.
    double theta = n * ovnAngleDiff(*lon, lon0);
    double rho = el.a * k0 * f * std::pow(ovnConicT(*lat, el.e), n);
    *x = rho * std::sin(theta);
    *y = rho0 - rho * std::cos(theta);
    return;
  }
  double s = n < 0 ? -1.0 : 1.0;
  double theta = std::atan((s * *x) / (s * rho0 - s * *y));
  double rho = std::sqrt(*x * *x + (rho0 - *y) * (rho0 - *y));
  // For a southern cone f is negative, and so were the forward radii. The root above is positive,
  // so it takes the same sign here; otherwise pow would get a negative base with a fractional
  // exponent.
  if (n < 0) rho = -rho;
  double t = std::pow(rho / (el.a * k0 * f), 1 / n);
  // t already holds the ellipsoidal factor of ovnConicT, so this is a conformal latitude and still
  // needs the series to become geodetic.
  double chi = kHalfPi - 2 * std::atan(t);
  *lat = ovnLatFromConformal(chi, datum);
  *lon = theta / n + lon0;
}

void ovnStereographic(bool forward, double lat0, double lon0, double latTrueScale, double k0,
                      double* lat, double* lon, double* x, double* y, const ovnDatum_t* datum) {
  const Ell el = ellOf(datum);
  const double e = el.e;
  // About 89.9 degrees. So close to a pole the general formulas divide by cos(chi1), which is
  // nearly 0, so the pole gets its own formulas.
  if (std::fabs(lat0) >= 1.569) {  // polar aspect
    // Mirrors the south aspect onto the north one: latitudes, longitude differences and plane
    // coordinates are multiplied by b on the way in and again on the way out.
    double b = lat0 > 0 ? 1.0 : -1.0;
    // Turns the northern plane half a turn, so the meridian passed as lon0 runs up the positive y
    // axis. Both directions use the shifted value, so this must stay ahead of the forward branch.
    if (lat0 > 0) lon0 = ovnNormalizeAngle(lon0 + M_PI);
    double k = std::sqrt(std::pow(1 + e, 1 + e) * std::pow(1 - e, 1 - e));
    // With true scale at the pole, ovnConicM and ovnConicT are both 0 there and their quotient has
    // no value, so the limit with k is used. Only that case applies k0; otherwise latTrueScale
    // alone fixes the scale.
    bool atPole = std::fabs(latTrueScale) > 1.569;
    if (forward) {
      double theta = ovnNormalizeAngle(b * (*lon - lon0));
      double tp = ovnConicT(b * *lat, e);
      double rho =
          atPole ? 2 * el.a * k0 * tp / k
                 : el.a * ovnConicM(b * latTrueScale, el.e2) * tp / ovnConicT(b * latTrueScale, e);
      *x = b * rho * std::sin(theta);
      *y = -b * rho * std::cos(theta);
      return;
    }
    double rho = std::sqrt(*x * *x + *y * *y);
    double t =
        atPole ? rho * k / (2 * el.a * k0)
               : rho * ovnConicT(b * latTrueScale, e) / (el.a * ovnConicM(b * latTrueScale, el.e2));
    // The pole itself needs no special case: rho = 0 gives t = 0 and chi = pi/2.
    double chi = kHalfPi - 2 * std::atan(t);
    *lat = b * ovnLatFromConformal(chi, datum);
    *lon = ovnNormalizeAngle(b * (b * lon0 + std::atan2(b * *x, -b * *y)));
    return;
  }
  bool equatorial = std::fabs(lat0) <= 1e-06;
  double chi1 = ovnConformalLat(lat0, e);
  double m1 = ovnConicM(lat0, el.e2);
  if (forward) {
    double chi = ovnConformalLat(*lat, e);
    double dl = ovnAngleDiff(*lon, lon0);
    // The bracket is 1 plus the cosine of the angular distance from the centre on the conformal
    // sphere. It reaches 0 at the point opposite the centre, which has no finite image.
    double a = 2 * el.a * k0 * m1 /
               (std::cos(chi1) * (1 + std::sin(chi1) * std::sin(chi) +
                                  std::cos(chi1) * std::cos(chi) * std::cos(dl)));
    *x = a * std::cos(chi) * std::sin(dl);
    // On the equator sin(chi1) vanishes and cos(chi1) is 1, so the general expression reduces to
    // this one.
    if (equatorial)
      *y = 2 * el.a * k0 * std::sin(chi) / (1 + std::cos(chi) * std::cos(dl));
    else
      *y = a * (std::cos(chi1) * std::sin(chi) - std::sin(chi1) * std::cos(chi) * std::cos(dl));
    return;
  }
  double rho = std::sqrt(*x * *x + *y * *y);
  if (rho == 0) {  // the centre: 0/0 in the formulas below
    *lat = lat0;
    *lon = lon0;
    return;
  }
  // Angular distance from the centre on the conformal sphere; the next lines solve the spherical
  // triangle from it.
  double c = 2 * std::atan(rho * std::cos(chi1) / (2 * el.a * k0 * m1));
  double chi = std::asin(std::cos(c) * std::sin(chi1) + *y * std::sin(c) * std::cos(chi1) / rho);
  *lat = ovnLatFromConformal(chi, datum);
  *lon = lon0 + std::atan(*x * std::sin(c) /
                          (rho * std::cos(chi1) * std::cos(c) - *y * std::sin(chi1) * std::sin(c)));
}

void ovnObliqueMercator(bool forward, bool twoPoint, double lat0, double lonCentre, double azimuth,
                        double lat1, double lon1, double lat2, double lon2, double k0, double* lat,
                        double* lon, double* x, double* y, const ovnDatum_t* datum) {
  const Ell el = ellOf(datum);
  const double e2 = el.e2, e = el.e;
  double s0 = std::sin(lat0), c0 = std::cos(lat0);
  double b = std::sqrt(1 + e2 * c0 * c0 * c0 * c0 / (1 - e2));
  double a = el.a * k0 * b * std::sqrt(1 - e2) / (1 - e2 * s0 * s0);
  // Divides by the cosine of lat0, so the centre must not be a pole.
  double d = b * std::sqrt(1 - e2) / (c0 * std::sqrt(1 - e2 * s0 * s0));
  // d is exactly 1 for a centre on the equator, where b is 1 / sqrt(1 - e2). Rounding can leave it
  // just below, and the square root on the next line would then be NaN. The bound also keeps
  // sin(alphaC) / d within the range of asin.
  if (d * d < 1) d = 1;
  double f = d + (lat0 >= 0 ? 1 : -1) * std::sqrt(d * d - 1);
  double ee = f * std::pow(ovnConicT(lat0, e), b);
  double alphaC, gamma0, lambdaC;
  // Both branches must leave the same three values for the shared code: alphaC, the azimuth at the
  // centre; gamma0, the matching angle on the aposphere; and lambdaC, the longitude of the natural
  // origin.
  if (twoPoint) {
    double tt1 = std::pow(ovnConicT(lat1, e), b), tt2 = std::pow(ovnConicT(lat2, e), b);
    double h = ee / tt1;
    double g = (h - 1 / h) / 2;
    double j = (ee * ee - tt1 * tt2) / (ee * ee + tt1 * tt2);
    double p = (tt2 - tt1) / (tt2 + tt1);
    // Brings the two points within half a turn before they are averaged. For 170 and -170 degrees
    // lon2 becomes 190, and the midpoint is 180 instead of 0.
    if (lon1 - lon2 > M_PI)
      lon2 += 2 * M_PI;
    else if (lon1 - lon2 < -M_PI)
      lon2 -= 2 * M_PI;
    lambdaC = ovnNormalizeAngle((lon1 + lon2) / 2 -
                                std::atan(j * std::tan(b * (lon1 - lon2) / 2) / p) / b);
    gamma0 = std::atan(std::sin(b * ovnAngleDiff(lon1, lambdaC)) / g);
    alphaC = std::asin(d * std::sin(gamma0));
  } else {
    alphaC = azimuth;
    gamma0 = std::asin(std::sin(alphaC) / d);
    double g = (f - 1 / f) / 2;
    lambdaC = ovnNormalizeAngle(lonCentre - std::asin(g * std::tan(gamma0)) / b);
  }
  double ca = std::cos(alphaC), sa = std::sin(alphaC);
  double cg = std::cos(gamma0), sg = std::sin(gamma0);
  if (forward) {
    // u runs along the initial line and v across it. u is counted from the natural origin on
    // lambdaC, where q = 1, and no offset to the given centre is taken off.
    double u, v;
    double phi = *lat;
    // At a pole ovnConicT tends to 0 or infinity and longitude has no meaning, so u and v are set
    // directly.
    if (std::fabs(phi) > 1.5707962267948965) {
      u = a * phi / b;
      v = (a / b) * std::log(std::tan(M_PI / 4 + (phi > 0 ? -gamma0 : gamma0) / 2));
    } else {
      double q = ee / std::pow(ovnConicT(phi, e), b);
      double s = (q - 1 / q) / 2, t = (q + 1 / q) / 2;
      double dl = ovnAngleDiff(*lon, lambdaC);
      double vv = std::sin(b * dl);
      double uu = (s * sg - vv * cg) / t;
      // At uu = 1 or -1 the logarithm is infinite; a large finite number is returned instead.
      v = std::fabs(1 - std::fabs(uu)) < 1e-07 ? 99999999.0
                                               : a * std::log((1 - uu) / (1 + uu)) / (2 * b);
      double cbl = std::cos(b * dl);
      // Where cos(b * dl) vanishes the quotient has no value, so u is taken in proportion to the
      // longitude difference.
      u = std::fabs(cbl) < 1e-07 ? a * b * dl : (a / b) * std::atan((s * cg + vv * sg) / cbl);
    }
    *x = v * ca + u * sa;
    *y = u * ca - v * sa;
    return;
  }
  // Transpose of the forward rotation; the two must change together.
  double v = *x * ca - *y * sa;
  double u = *y * ca + *x * sa;
  double q = std::exp(-b * v / a);
  double s = (q - 1 / q) / 2, t = (q + 1 / q) / 2;
  double vv = std::sin(b * u / a);
  double uu = (vv * cg + s * sg) / t;
  // uu = 1 or -1 is a pole: the root below would divide by 0 or become 0, and any longitude would
  // do, so lambdaC is given.
  if (std::fabs(1 - std::fabs(uu)) < 1e-07) {
    *lat = uu > 0 ? kHalfPi : -kHalfPi;
    *lon = lambdaC;
    return;
  }
  double tt = std::pow(ee / std::sqrt((1 + uu) / (1 - uu)), 1 / b);
  double chi = kHalfPi - 2 * std::atan(tt);
  *lat = ovnLatFromConformal(chi, datum);
  *lon = ovnNormalizeAngle(lambdaC - std::atan2(s * cg - vv * sg, std::cos(b * u / a)) / b);
}

void ovnPolyconic(bool forward, double lat0, double lon0, double k0, double* lat, double* lon,
                  double* x, double* y, const ovnDatum_t* datum) {
  const Ell el = ellOf(datum);
  const ovnMeridianCoefficients mc = ovnMeridianCoefficientsOf(el.e2);
  const double ap = el.a * k0;
  const double m0 = ovnMeridianDistance(el.a, lat0, mc);
  if (forward) {
    double phi = *lat;
    // On the equator the cotangent is infinite, and the parallel is a straight line at its true
    // length.
    if (std::fabs(phi) < 1e-06) {
      *x = ap * ovnAngleDiff(*lon, lon0);
      *y = -k0 * m0;
      return;
    }
    double s = std::sin(phi);
    double np = ap / std::sqrt(1 - el.e2 * s * s);
    double ee = ovnAngleDiff(*lon, lon0) * s;
    double cot = 1 / std::tan(phi);
    *x = np * cot * std::sin(ee);
    *y = ovnMeridianDistance(el.a, phi, mc) - m0 + np * cot * (1 - std::cos(ee));
    return;
  }
  // aa would be 0 here, and the Newton step divides by c and by sin(2 * phi), both 0 at phi = 0.
  if (std::fabs(*y + m0) < 1e-07) {
    *lat = 0;
    *lon = *x / ap + lon0;
    return;
  }
  double aa = (*y + m0) / ap;
  double bb = *x * *x / (ap * ap) + aa * aa;
  double e2 = el.e2;
  double phi = aa;
  double c = 0;
  // Newton's method on the latitude, starting from aa. If 50 steps do not settle it, the last phi
  // is used without any signal to the caller.
  for (int i = 0; i < 50; ++i) {
    double s = std::sin(phi);
    c = std::sqrt(1 - e2 * s * s) * std::tan(phi);
    double ma = ovnMeridianDistance(el.a, phi, mc) / ap;
    // dMa/dphi from the closed form of the meridian's radius of curvature
    // (the derivative of the series it stands for).
    double mn = (1 - e2) / std::pow(1 - e2 * s * s, 1.5) / k0;
    double step = (aa * (c * ma + 1) - ma - 0.5 * (ma * ma + bb) * c) /
                  (e2 * std::sin(2 * phi) * (ma * ma + bb - 2 * aa * ma) / (4 * c) +
                   (aa - ma) * (c * mn - 2 / std::sin(2 * phi)) - mn);
    phi -= step;
    // About 0.005 arc seconds, or 15 cm on the ground. The step has already been applied when it
    // is tested, so the remaining error is usually far smaller.
    if (std::fabs(step) <= 2.424e-08) break;
  }
  double s = std::sin(phi);
  // The c left by the loop belongs to phi before its last step, so it is computed again for the
  // final latitude.
  c = std::sqrt(1 - e2 * s * s) * std::tan(phi);
  *lat = phi;
  *lon = lon0 + std::asin(*x * c / ap) / s;
}

void ovnSwissProjection(bool forward, double* lat, double* lon, double* x, double* y) {
  constexpr double kSec = 206264.80624709636;
  if (forward) {
    // p and l are offsets from a fixed centre in arc seconds. The centre maps to x = y = 0, so any
    // false origin has to be added by the caller.
    double p = (*lat - 0.819474068579159) * kSec;
    double l = (*lon - 0.12984522408498383) * kSec;
    *x = 21.1428534 * l - 0.0001093961 * l * p - 4.4233e-11 * l * l * l;
    *y = 30.8770746 * p + 3.74541e-05 * l * l - 1.93793e-10 * l * l * p +
         (1.2043e-10 * p + 7.503e-07) * p * p;
    return;
  }
  double xx = *x, yy = *y;
  *lat = 0.819474068579159 +
         ((0.0323864878 * yy - 2.713538e-09 * xx * xx - 4.5044e-16 * yy * xx * xx) *
          0.0002777777777777778) *
             M_PI / 180;
  // Takes yy back from a Mercator ordinate to a latitude on the oblique sphere. This spherical
  // route supplies the longitude only; the latitude above comes from its own polynomial.
  double b = 2 * (std::atan(std::exp(1.5676890744497454e-07 * yy)) - M_PI / 4);
  double l = 1.5676890744497454e-07 * xx;
  // Rotates the oblique sphere back to the normal one; bp is a spherical latitude and serves only
  // to find the longitude.
  double bp = std::asin(std::cos(b) * std::sin(0.81869435858) * std::cos(l) +
                        std::sin(b) * std::cos(0.81869435858));
  *lon = 0.12984522408498383 +
         0.9992713928254912 * std::asin(std::sin(l) * std::cos(b) / std::cos(bp));
}
