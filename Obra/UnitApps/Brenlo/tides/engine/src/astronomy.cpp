// Astronomical arguments and constituent group terms.
#include "tides/astronomy.h"

#include <cmath>

#include "tides/tidestatus.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
// Turns a packed date into an angle and an amplitude factor for each of four constituent groups.
// MeanLongitudes supplies the day's mean angles, NodeFactors derives the node corrections from
// them, and ComputeGroupTerms adds the weighted constituents as vectors, with DoodsonArgument
// giving each one's argument. A date that fails conversion ends the chain with a status before the
// caller's output is written. Angles are in degrees except where noted or converted for a
// trigonometric call.
constexpr double kRad = 0.01745329251994;

// The whole part is reduced apart from the fraction, then a negative result is lifted by a turn:
// -30.25 gives -0.25 + -30, and so 329.75.
double Reduce(double x) {
  double n = std::trunc(x);
  double r = (x - n) + std::fmod(n, 360.0);
  return r < 0 ? r + 360 : r;
}

struct Constituent {
  int group;
  const char* doodson;
  double weight;
  int factor;     // 0 unit, 1 M2, 2 K2, 3 K1, 4 J1, 5 O1, 6 L2
  double offset;  // degrees
};

// Summed in the order of each group's list.
const Constituent kConstituents[] = {
    {0, "2375555", 0.03057, 1, 30}, {0, "2654557", 0.02827, 6, -15},
    {0, "2555555", 1, 1, 0},        {0, "2357555", 0.02534, 1, 30},
    {0, "2474555", 0.03636, 1, 15}, {0, "2636557", 0.00738, 1, -15},
    {0, "2456555", 0.19146, 1, 15}, {1, "2755555", 0.27215, 2, 0},
    {1, "2725565", 0.05861, 0, 0},  {1, "2735555", 1, 0, 0},
    {2, "1655556", 1, 3, 0},        {2, "1754556", 0.05591, 4, 0},
    {2, "1625564", 0.01939, 0, 0},  {2, "1635554", 0.33093, 0, 0},
    {2, "1675556", 0.01424, 0, 0},  {3, "1275554", 0.03056, 5, 0},
    {3, "1374554", 0.03637, 5, 0},  {3, "1356554", 0.19146, 5, 0},
    {3, "1455554", 1, 5, 0},        {3, "1257554", 0.02534, 5, 0},
};
}  // namespace

// The first digit counts as it stands and the other six are biased by 5, so "1655556" means
// angle[0] + angle[1] + angle[6], which is (h - s) + s + 90 = h + 90.
double DoodsonArgument(const char* number, const AstronomicalAngles& angles) {
  double sum = 0;
  for (int i = 0; i < 7; ++i) {
    char digit[2] = {number[i], 0};
    int32_t d = ParseDecimalInt(digit);
    sum += (i == 0 ? d : d - 5) * angles.angle[i];
  }
  return Reduce(sum);
}

uint32_t MeanLongitudes(uint32_t date, AstronomicalAngles* a) {
  if (IsInvalidPackedDate(date)) return kTideDateTime;
  int32_t t;
  if (PackedToEngineSeconds(0, date, 0, &t) != 0) return kTideDateTime;
  CalendarFields f;
  if (SecondsToCalendar(t, &f) != 0) return 0x10015;
  double u = f.year, dy = f.yearDay;
  // One extra day for each four full years before u: u = 101 gives 25, u = 100 gives 24.75 cut to
  // 24.
  double i = double(static_cast<uint32_t>((u - 1) * 0.25));
  double e = dy + i;
  double s = Reduce(u * 129.3848 + e * 13.1764 + 277.02);
  double h = Reduce(280.19 - u * 0.2387 + e * 0.9857);
  double p = Reduce(e * 0.1114 + u * 40.6625 + 334.39);
  double n = Reduce(259.16 - u * 19.3282 - e * 0.053);
  double p1 = Reduce(((u - 100) * 0.25 + (u - 100) * 365.0 + dy) * 0.000047 + 282.94);
  *a = AstronomicalAngles{{h - s, s, h, p, n, p1, 90.0}};
  return kTideOk;
}

namespace {
// u in degrees, but L2's in radians.
void NodeFactors(const AstronomicalAngles& a, double f[7], double u[7]) {
  double n = a.angle[4] * kRad, p = a.angle[3] * kRad;
  f[0] = 1;
  u[0] = 0;
  f[1] = 1.0004 - 0.0373 * std::cos(n) + 0.0002 * std::cos(2 * n);
  u[1] = -2.14 * std::sin(n);
  f[2] = 1.0246 + 0.2863 * std::cos(n) + 0.0083 * std::cos(2 * n) - 0.0015 * std::cos(3 * n);
  u[2] = -17.74 * std::sin(n) + 0.68 * std::sin(2 * n) - 0.04 * std::sin(3 * n);
  f[3] = 1.006 + 0.115 * std::cos(n) - 0.0088 * std::cos(2 * n) + 0.0006 * std::cos(3 * n);
  u[3] = -8.86 * std::sin(n) + 0.68 * std::sin(2 * n) - 0.07 * std::sin(3 * n);
  f[4] = 1.0129 + 0.1676 * std::cos(n) - 0.017 * std::cos(2 * n) + 0.0016 * std::cos(3 * n);
  u[4] = -12.94 * std::sin(n) + 1.34 * std::sin(2 * n) - 0.19 * std::sin(3 * n);
  f[5] = 1.0089 + 0.1871 * std::cos(n) - 0.0147 * std::cos(2 * n) + 0.0014 * std::cos(3 * n);
  u[5] = 10.8 * std::sin(n) - 1.34 * std::sin(2 * n) + 0.19 * std::sin(3 * n);
  // Index 6 is a vector sum: c and d are its cosine and sine parts, f[6] its length and u[6] its
  // direction.
  double c = 1 - 0.2505 * std::cos(2 * p) - 0.1102 * std::cos(2 * p - n) -
             0.0156 * std::cos(2 * p - 2 * n) - 0.037 * std::cos(n);
  double d = -0.2505 * std::sin(2 * p) - 0.1102 * std::sin(2 * p - n) -
             0.0156 * std::sin(2 * p - 2 * n) - 0.037 * std::sin(n);
  f[6] = std::sqrt(c * c + d * d);
  u[6] = Atan2Positive(c, d);
}
}  // namespace

uint32_t NodeTerms(uint32_t date, double f[kNodeCount], double u[kNodeCount]) {
  AstronomicalAngles a;
  uint32_t status = MeanLongitudes(date, &a);
  if (status != kTideOk) return status;
  NodeFactors(a, f, u);
  // Brings the one radian entry into line, so that the caller gets every u in degrees.
  u[kNodeL2] *= 57.2957795130823;
  return kTideOk;
}

uint32_t ComputeGroupTerms(uint32_t date, GroupTerms* out) {
  AstronomicalAngles a;
  uint32_t status = MeanLongitudes(date, &a);
  if (status != kTideOk) return status;
  double f[7], u[7];
  NodeFactors(a, f, u);
  double sumC[4] = {}, sumS[4] = {};
  for (const Constituent& k : kConstituents) {
    // u[6] is already in radians; converting it again would all but remove the L2 correction.
    double nodal = k.factor == 6 ? u[6] : u[k.factor] * kRad;
    double theta = DoodsonArgument(k.doodson, a) * kRad + nodal + k.offset * kRad;
    sumC[k.group] += k.weight * f[k.factor] * std::cos(theta);
    sumS[k.group] += k.weight * f[k.factor] * std::sin(theta);
  }
  for (int g = 0; g < 4; ++g) {
    double factor = std::sqrt(sumC[g] * sumC[g] + sumS[g] * sumS[g]);
    double angle;
    // A cosine sum this close to zero can't serve as a divisor, so the angle is set to a quarter
    // turn by the sign of the sine sum.
    if (std::fabs(sumC[g]) < 1e-11) {
      angle = sumS[g] > 0 ? 1.5707963268 : -1.5707963268;
    } else {
      angle = std::atan(sumS[g] / sumC[g]);
      // atan covers only the right half plane. For C = -1, S = 1 it gives -45 degrees, and the
      // added half turn makes 135.
      if (sumC[g] < 0) angle += sumS[g] >= 0 ? 3.1415926536 : -3.1415926536;
    }
    angle *= 57.2957795130823;
    // The angle is stored negated and positive: -30 becomes 30, and 135 becomes 225. An angle of 0
    // is stored as 360.
    out->value[2 * g] = angle < 0 ? -angle : 360 - angle;
    out->value[2 * g + 1] = factor;
  }
  return kTideOk;
}
