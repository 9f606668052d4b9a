// Station projection and navigation arithmetic.
#include "tides/stationgeo.h"

#include <algorithm>
#include <cmath>

#include "tides/tidestatus.h"

namespace {
constexpr double kPi = 3.141592654;
constexpr double kHalfPi = 1.570796327;
constexpr double kTwoPi = 6.283185308;
constexpr double kDegToRad = 0.017453292519944;
constexpr double kRadToDeg = 57.29577951308;
constexpr double kEpsilon = 2.220446049250313e-16;

// Written as a negated comparison so that a NaN is refused too. The status is left alone when the
// position is in range.
bool GeoInRange(const GeoPosition& g, uint32_t* status) {
  if (!(std::fabs(g.latitude) <= 80)) {
    *status = kGeoLatitude;
    return false;
  }
  if (!(std::fabs(g.longitude) <= 180)) {
    *status = kGeoLongitude;
    return false;
  }
  return true;
}

// A smooth table through 1.0015 at 0, 0.9999 at 3 and 0.1707 at 80 degrees:
// a cos(lat) + b + c lat^2, solved once for the three points.
struct LatitudeTable {
  double value[81];
  LatitudeTable() {
    double c3 = std::cos(3 * kDegToRad), c80 = std::cos(80 * kDegToRad);
    // a + b = f0; c3 a + b + 9 c = f3; c80 a + b + 6400 c = f80.
    double f0 = 1.0015, f3 = 0.9999, f80 = 0.1707;
    double e1 = f3 - f0, e2 = f80 - f0;  // (c3 - 1) a + 9 c, (c80 - 1) a + 6400 c
    // Using b = f0 - a leaves the two equations noted above, and eliminating c between them gives
    // a. The table then meets its three given points up to rounding.
    double a = (e1 * 6400 - e2 * 9) / ((c3 - 1) * 6400 - (c80 - 1) * 9);
    double c = (e1 - (c3 - 1) * a) / 9;
    double b = f0 - a;
    for (int i = 0; i <= 80; ++i) value[i] = a * std::cos(i * kDegToRad) + b + c * i * i;
  }
};
}  // namespace

// Mercator projection, truncated to whole units. The axes are handled apart: a bad latitude gives
// y = 0 but x is still computed, and its status takes precedence over that of a bad longitude.
// Longitude 10 becomes x = 1113238.
uint32_t ProjectPosition(const GeoPosition& g, ProjectedPosition* out) {
  uint32_t status = kTideOk;
  out->y = 0;
  out->x = 0;
  if (!(std::fabs(g.latitude) <= 80)) {
    status = kGeoLatitude;
  } else {
    double t = std::tan(
        0.5 * (std::atan(0.9932811555305968 * std::tan(g.latitude * kDegToRad)) + kHalfPi));
    out->y = static_cast<int32_t>(std::trunc(6378388 * std::log(t)));
  }
  if (!(std::fabs(g.longitude) <= 180)) {
    status = status == kTideOk ? kGeoLongitude : status;
    out->x = 0;
  } else {
    double x = std::trunc(g.longitude * 111323.8715697006);
    out->x = static_cast<int32_t>(std::clamp(x, -20038300.0, 20038300.0));
  }
  return status;
}

// Inverse of ProjectPosition with reciprocal factors, so the constants of the two must change
// together.
uint32_t UnprojectPosition(const ProjectedPosition& p, GeoPosition* out) {
  uint32_t status = kTideOk;
  out->latitude = 0;
  out->longitude = 0;
  if (std::abs(p.y) > 15433198) {
    status = kGeoLatitude;
  } else if (p.y != 0) {
    out->latitude =
        kRadToDeg *
        std::atan(1.0067642927 *
                  std::tan(2 * std::atan(std::exp(p.y * 1.5677942451917318e-07)) - kHalfPi));
  }
  if (std::abs(p.x) > 20038300) {
    if (status == kTideOk) status = kGeoLongitude;
  } else {
    // The largest x accepted, 20038300, comes out slightly above 180 degrees, hence the clamp.
    out->longitude = std::clamp(p.x * 8.982799339438115e-06, -180.0, 180.0);
  }
  return status;
}

// fmod keeps the sign of its argument, so -30 has to be raised to 330.
double NormalizeDegrees(double x) {
  double r = std::fmod(x, 360);
  return r < 0 ? r + 360 : r;
}

// 350 becomes -10 and 190 becomes -170, while 180 and -180 both stay as they are.
double WrapDegrees180(double x) {
  double r = std::fmod(x, 360);
  if (r > 180) r -= 360;
  if (r < -180) r += 360;
  return r;
}

float DegreeDifference(double a, double b) { return static_cast<float>(NormalizeDegrees(a - b)); }
float DegreeSum(double a, double b) { return static_cast<float>(NormalizeDegrees(a + b)); }

// A line of constant course is straight in this projection, so the course follows from the two
// differences, clockwise from north. Equal positions have no course: the output is 0 and the
// status kGeoSamePosition.
uint32_t RhumbCourse(const ProjectedPosition& from, const ProjectedPosition& to, float* course) {
  *course = 0;
  for (const ProjectedPosition* p : {&from, &to}) {
    if (std::abs(p->y) > 15433199 || std::abs(p->x) > 20038300) return kGeoProjected;
  }
  double dx = double(to.x) - from.x;
  // More than half way round, the other way is shorter: a dx of 30000000 becomes -10076600, so the
  // course crosses the 180 degree meridian.
  if (std::fabs(dx) >= 20038301)
    dx = dx > 0 ? -(40076600 - std::fabs(dx)) : 40076600 - std::fabs(dx);
  double dy = double(to.y) - from.y;
  if (std::fabs(dy) < kEpsilon) {
    if (std::fabs(dx) < kEpsilon) return kGeoSamePosition;
    *course = dx > kEpsilon ? 90.0f : 270.0f;
    return kTideOk;
  }
  double c = std::atan(dx / dy);
  // atan covers only half the circle. With dx = 100 and dy = -100 it gives -45, and adding 180
  // makes 135; with dx = -100 and dy = 100 a full turn makes it 315.
  if (dy < 0) c += kPi;
  if (c < 0 && dy > 0) c += kTwoPi;
  *course = static_cast<float>(NormalizeDegrees(c * kRadToDeg));
  return kTideOk;
}

// Sixty units to a degree of latitude, that is nautical miles. The course must belong to the same
// two positions, as it does when ProjectedDistance passes the result of RhumbCourse.
uint32_t RhumbDistance(const GeoPosition& from, const GeoPosition& to, double course,
                       float* distance) {
  uint32_t status = kTideOk;
  if (!GeoInRange(from, &status) || !GeoInRange(to, &status)) return status;
  if (!(std::fabs(course) <= 360)) return kGeoAngle;
  double c = course * kDegToRad, d;
  // Within 5 degrees of 90 or 270 the cosine nears zero and the latitude formula loses its
  // accuracy, so the longitude difference is used, shrunk by the cosine of the mean latitude. On
  // course 60 from latitude 10 to 11 the first formula gives 60 / 0.5 = 120.
  if (std::fabs(std::fabs(course - 180) - 90) > 5) {
    d = (to.latitude - from.latitude) * 60 / std::cos(c);
  } else {
    d = 60 * WrapDegrees180(NormalizeDegrees(to.longitude) - NormalizeDegrees(from.longitude)) /
        std::sin(c) * std::cos(0.5 * (to.latitude + from.latitude) * kDegToRad);
  }
  *distance = static_cast<float>(std::fabs(d));
  return kTideOk;
}

uint32_t ProjectedDistance(const ProjectedPosition* from, const ProjectedPosition* to,
                           double* distance) {
  if (from == nullptr || to == nullptr || distance == nullptr) return 0x10001;
  float course;
  uint32_t s = RhumbCourse(*from, *to, &course);
  // Having no course is not an error for a distance, which is simply 0.
  if (s == kGeoSamePosition) {
    *distance = 0;
    return kTideOk;
  }
  if (s != kTideOk) return s;
  GeoPosition a, b;
  if ((s = UnprojectPosition(*from, &a)) != kTideOk) return s;
  if ((s = UnprojectPosition(*to, &b)) != kTideOk) return s;
  float d;
  if ((s = RhumbDistance(a, b, course, &d)) != kTideOk) return s;
  *distance = d;
  return kTideOk;
}

// The bearing is counted clockwise from the heading: course 10 with heading 350 gives 20. Equal
// positions return kGeoSamePosition before either output is written.
uint32_t DistanceAndRelativeBearing(const ProjectedPosition& from, const ProjectedPosition& to,
                                    double heading, float* distance, float* bearing) {
  if (std::fabs(heading) > 360) return kGeoAngle;
  float course;
  uint32_t s = RhumbCourse(from, to, &course);
  if (s != kTideOk) return s;
  double d;
  if ((s = ProjectedDistance(&from, &to, &d)) != kTideOk) return s;
  *distance = static_cast<float>(d);
  *bearing = static_cast<float>(NormalizeDegrees(course - heading));
  return kTideOk;
}

uint32_t GeographicCourse(const GeoPosition& from, const GeoPosition& to, float* course) {
  ProjectedPosition a, b;
  uint32_t s = ProjectPosition(from, &a);
  if (s != kTideOk) return s;
  if ((s = ProjectPosition(to, &b)) != kTideOk) return s;
  return RhumbCourse(a, b, course);
}

uint32_t GeographicMidpoint(const GeoPosition& a, const GeoPosition& b, GeoPosition* out) {
  uint32_t status = kTideOk;
  if (!GeoInRange(a, &status) || !GeoInRange(b, &status)) return status;
  out->latitude = (a.latitude + b.latitude) / 2;
  bool bothPositive = a.longitude > kEpsilon && b.longitude > kEpsilon;
  bool bothNegative = a.longitude < -kEpsilon && b.longitude < -kEpsilon;
  // Here the short way crosses the 180 degree meridian, so the mean is taken on 0 to 360. For 170
  // and -160 that is (170 + 200) / 2 = 185, or -175, where the plain mean would give 5.
  if (!bothPositive && !bothNegative && std::fabs(a.longitude) + std::fabs(b.longitude) > 180) {
    out->longitude =
        WrapDegrees180((NormalizeDegrees(a.longitude) + NormalizeDegrees(b.longitude)) / 2);
  } else {
    out->longitude = (a.longitude + b.longitude) / 2;
  }
  return kTideOk;
}

// Goes through degrees because projected y does not grow evenly with latitude; halving y would
// give another latitude.
uint32_t ProjectedMidpoint(const ProjectedPosition& a, const ProjectedPosition& b,
                           ProjectedPosition* out) {
  GeoPosition ga, gb, m;
  uint32_t s = UnprojectPosition(a, &ga);
  if (s != kTideOk) return s;
  if ((s = UnprojectPosition(b, &gb)) != kTideOk) return s;
  if ((s = GeographicMidpoint(ga, gb, &m)) != kTideOk) return s;
  return ProjectPosition(m, out);
}

namespace {
// Whole degrees and minutes of one coordinate, a minute of 60 carried over.
void SplitDegrees(double value, float* degrees, float* minutes) {
  float whole = static_cast<float>(std::trunc(value));
  // Narrowing to float can round a value just under 60 up to 60, which the carry below turns into
  // a whole degree. Minutes keep the sign, so -0.5 gives -30 and only the minutes show that it is
  // negative.
  float m = static_cast<float>((value - whole) * 60);
  if (m >= 60) {
    whole += 1;
    m = 0;
  } else if (m <= -60) {
    whole -= 1;
    m = 0;
  }
  *degrees = whole;
  *minutes = m;
}
}  // namespace

uint32_t ProjectedToDegreesMinutes(const ProjectedPosition& p, DegreesMinutes* out) {
  GeoPosition g;
  uint32_t s = UnprojectPosition(p, &g);
  if (s != kTideOk) return s;
  *out = DegreesMinutes{};
  SplitDegrees(g.latitude, &out->latitudeDegrees, &out->latitudeMinutes);
  SplitDegrees(g.longitude, &out->longitudeDegrees, &out->longitudeMinutes);
  return kTideOk;
}

// The parts are simply summed, so each needs its own sign: -12 and -30 make -12.5, but -12 and 30
// make -11.5. The size of the degrees is checked by ProjectPosition.
uint32_t DegreesMinutesSecondsToProjected(float latDegrees, float latMinutes, float latSeconds,
                                          float lonDegrees, float lonMinutes, float lonSeconds,
                                          ProjectedPosition* out) {
  if (!(std::fabs(latMinutes) < 60) || !(std::fabs(latSeconds) < 60)) return kGeoLatitude;
  if (!(std::fabs(lonMinutes) < 60) || !(std::fabs(lonSeconds) < 60)) return kGeoLongitude;
  GeoPosition g;
  g.latitude = double(latDegrees) + double(latMinutes) / 60 + double(latSeconds) / 3600;
  g.longitude = double(lonDegrees) + double(lonMinutes) / 60 + double(lonSeconds) / 3600;
  return ProjectPosition(g, out);
}

// Unlike DegreesMinutesSecondsToProjected, one negative part makes the whole angle negative: -12
// and 30 give -12.5. Exactly 360 is the largest angle accepted.
uint32_t DmsToDegrees(int32_t degrees, int32_t minutes, int32_t seconds, double* out) {
  *out = 0;
  bool negative = degrees < 0 || minutes < 0 || seconds < 0;
  degrees = std::abs(degrees);
  minutes = std::abs(minutes);
  seconds = std::abs(seconds);
  if (degrees > 360 || minutes > 59 || seconds > 59 || (degrees == 360 && (minutes || seconds)))
    return kGeoAngle;
  double v = seconds * (1.0 / 3600) + minutes * (1.0 / 60) + degrees;
  *out = negative ? -v : v;
  return kTideOk;
}

// Splits distance / speed into hours, minutes and seconds: 25 at speed 10 is 2.5, or 2 hours 30
// minutes. A negative speed makes the parts negative.
uint32_t TimeToGo(int32_t distance, double speed, int32_t* hours, int8_t* minutes,
                  int8_t* seconds) {
  *hours = 0;
  *minutes = 0;
  *seconds = 0;
  if (std::fabs(speed) < 0.1) return kGeoSpeedTooSmall;
  if (distance < 0) return kGeoNegativeDistance;
  if (distance > 0) {
    double h = distance / speed;
    double whole = std::trunc(h);
    double m = (h - whole) * 60, wm = std::trunc(m);
    double s = std::trunc((m - wm) * 60);
    if (std::fabs(whole) < 2147483647.0) *hours = static_cast<int32_t>(whole);
    int32_t mm = static_cast<int32_t>(wm), ss = static_cast<int32_t>(s);
    if (ss > 59) {
      ss = 0;
      ++mm;
    }
    *minutes = static_cast<int8_t>(mm);
    *seconds = static_cast<int8_t>(ss);
  }
  // A warning more than a failure, since the outputs are already filled in for such distances.
  // TripQuantity ends in the same way.
  return distance > 21600 ? kGeoDistanceTooLarge : kTideOk;
}

uint32_t TripQuantity(double a, double speed, double factor, double* out) {
  if (a < 0) return kGeoNegativeDistance;
  if (std::fabs(speed) < kEpsilon) return kGeoSpeedTooSmall;
  // Refuses negative factors as well as zero.
  if (factor < kEpsilon) return kGeoZeroFactor;
  *out = std::floor(a / std::fabs(speed) * factor * 0.19 + 0.5);
  return a > 21600 ? kGeoDistanceTooLarge : kTideOk;
}

uint32_t LatitudeFactor(double latitude, float* out) {
  // Built once, on the first call, and shared by later ones.
  static const LatitudeTable table;
  *out = 0;
  if (!(std::fabs(latitude) <= 80)) return kGeoLatitude;
  // Rounded to the nearest whole degree, the same north and south: -45.5 uses entry 46.
  int index = static_cast<int>(std::floor(std::fabs(latitude) + 0.5));
  *out = static_cast<float>(table.value[std::min(index, 80)]);
  return kTideOk;
}

// The factor turns a natural logarithm into one to base 2, rounded to the nearest whole number: 5
// gives 2 and 6 gives 3. Values below 1 give 0.
int32_t RoundLog2(int32_t a) {
  if (a < 1) return 0;
  return static_cast<int32_t>(std::floor(std::log(double(a)) * 1.4426950420544162 + 0.5));
}

// Near x = 0 the result is a quarter turn by the sign of y, so y = 0 there gives the negative one,
// where std::atan2(0, 0) gives 0. For y = 1 and x = -1 it gives -45 + 180 = 135 degrees, in
// radians.
double Atan2Signed(double y, double x) {
  if (std::fabs(x) < 1e-11) return y > 0 ? 1.5707963268 : -1.5707963268;
  double a = std::atan(y / x);
  if (x < 0) a += y >= 0 ? 3.1415926536 : -3.1415926536;
  return a;
}

// The flag picks the direction. In this and the converters below the two factors are reciprocals,
// so converting there and back restores a value up to rounding; change them as a pair.
double FeetToMetres(double value, bool toMetres) {
  return value * (toMetres ? 0.3048000000012192 : 3.280839895);
}

double FathomsToMetres(double value, bool toMetres) {
  return value * (toMetres ? 1.8280867578532185 : 0.54701999);
}

double KilometresToNauticalMiles(double value, bool toMiles) {
  return value * (toMiles ? 0.5398780945933315 : 1.8522700032);
}

// A false flag goes from nautical to statute miles.
double StatuteToNauticalMiles(double value, bool toNautical) {
  return value * (toNautical ? 0.8686663045037588 : 1.1511900425);
}

double LitresToGallons(double value, bool toGallons) {
  return value * (toGallons ? 0.26420009458363386 : 3.78501);
}
