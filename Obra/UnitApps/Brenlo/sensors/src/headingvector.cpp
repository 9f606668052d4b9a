// The compass heading vector: calibration, backlight and power interference
// tables, tilt compensation by the accelerometer, the x/y non-orthogonality,
// the calibration's rotation and a smoothing that drops single outliers.
// The tilt gains 1.12 and 1.34 are the board's z-axis sensitivity in the
// two tilt terms; the compensation is a first-order one, good for a tilt
// about one axis at a time.
#include <algorithm>
#include <cmath>

#include "sensors/sensormanager.h"

namespace {

// Turns the latest compass and accelerometer samples into a unit vector (p, q) and then into
// degrees. SensorCompassHeading refreshes the models, lets the strap measurement run and passes
// the backlight and power states to ComputeHeadingVector, which corrects, levels and rotates the
// field before smoothing it. The filter memory in g_smooth outlives the call, so a result depends
// on earlier ones until ResetHeadingSmoothing clears it.
constexpr int32_t kBacklight[3][3] = {{-82, 0, -34}, {-109, -6, -103}, {-453, -6, -145}};
constexpr int32_t kPower[2][3] = {{0, 0, 0}, {-385, -16, -134}};
constexpr double kTiltGain1 = 1.12, kTiltGain2 = 1.34;
constexpr double kFaceDown = 700.0, kOutlier = 1.0, kCalm = 0.5, kCalmFactor = 0.95;

// One compass; lives as long as the process.
struct Smoothing {
  // DBL_MAX marks an empty filter; the first vector then passes through unsmoothed.
  double prevP = DBL_MAX, prevQ = DBL_MAX;
  double rawP = 0, rawQ = 0;
  int32_t outliers = 0;
};
Smoothing g_smooth;

}  // namespace

void ResetHeadingSmoothing() { g_smooth = Smoothing{}; }

bool CVectorSensorModel::ComputeHeadingVector(double* pOut, double* qOut, CSensorModel* accel,
                                              double a, int32_t c, int32_t d) {
  CSensorManager* mgr = SensorManager();
  if (mgr == nullptr || !IsCalibrated() || !HasAllAxes(3) || mgr->m_measuring) return false;
  double p = 0.0, q = 1.0;
  mgr->Lock();
  double sinP = 0, sinR = 0;
  bool faceDown = false;
  if (accel && accel->m_enabled && accel->IsCalibrated()) {
    const double ax = accel->GetValue(0), ay = accel->GetValue(1), az = accel->GetValue(2);
    const double g = std::sqrt(ax * ax + ay * ay + az * az);
    if (g > 0) {
      // Rounding could push a ratio past 1, and the cosine below would then be the root of a
      // negative number.
      sinP = std::clamp(ax / g, -1.0, 1.0);
      sinR = std::clamp(ay / g, -1.0, 1.0);
    }
    faceDown = az > kFaceDown;
  }
  const double k = GetRange(1) != 0 ? GetRange(0) / GetRange(1) : 1.0;
  double mx = GetValue(0), my = GetValue(1), mz = GetValue(2);
  mgr->Unlock();

  const int32_t pd = (d < 0 || d > 1) ? 0 : d;
  mx += kPower[pd][0];
  my -= kPower[pd][1];
  mz -= kPower[pd][2];
  const int32_t bc = (c < 0 || c > 3) ? 3 : c;
  // Rows add up from the level to 2: level 1 applies rows 1 and 2, so mx gains 109 + 453 = 562.
  // Level 3, or one out of range, applies none.
  for (int32_t r = bc; r <= 2; ++r) {
    mx -= kBacklight[r][0];
    my += kBacklight[r][1];
    mz += kBacklight[r][2];
  }

  const double Y = k * my;
  const double s0 = GetDrift(0), s1 = -GetDrift(1);
  const double c0 = std::sqrt(1 - s0 * s0), c1 = std::sqrt(1 - s1 * s1);
  const double u = (s0 * mx + Y) * c0, w = (s1 * Y + mx) * c1;
  const double j = std::fabs(Y) > std::fabs(mx) ? s0 * c0 / c1 : s1 * c1 / c0;
  const double n = std::sqrt(1 + j * j);
  // This is (w, u) turned by the angle whose tangent is j, hence the division by n. With both
  // drift terms 0, mx and Y pass unchanged.
  const double By = (u + j * w) / n, Bx = (w - j * u) / n;

  const double cosP = std::sqrt(1 - sinP * sinP), cosR = std::sqrt(1 - sinR * sinR);
  const double h1 = (kTiltGain1 * cosR * mz + By * sinR) * sinP + cosP * Bx;
  const double h2 = kTiltGain2 * mz * sinR + cosR * By;

  const double f = m_rotation(0, 1) * h2 + m_rotation(0, 0) * h1;
  const double h = m_rotation(1, 1) * h2 + m_rotation(1, 0) * h1;
  const double m = std::sqrt(f * f + h * h);
  if (m > 0) {
    p = -f / m;
    q = h / m;
  }

  Smoothing& s = g_smooth;
  if (s.prevP == DBL_MAX) {
    s.prevP = s.rawP = p;
    s.prevQ = s.rawQ = q;
    *pOut = p;
    *qOut = q;
    return true;
  }
  if (accel) {
    double D = std::fabs(p - s.rawP) + std::fabs(q - s.rawQ);
    bool replaced = false;
    if (D > kOutlier) {
      // A first sample more than 1.0 away from the last raw one is replaced by it; a second in a
      // row is accepted, and a = 0 makes the output jump there at once.
      if (s.outliers++ >= 1) {
        s.outliers = 0;
        a = 0;
      } else {
        p = s.rawP;
        q = s.rawQ;
        replaced = true;
      }
    } else {
      s.outliers = 0;
    }
    if (!replaced) D = std::fabs(p - s.prevP) + std::fabs(q - s.prevQ);
    s.rawP = p;
    s.rawQ = q;
    // a weighs the previous output: 0.7 rises to 0.95 while the change stays under 0.5, but an
    // accepted jump keeps its 0.
    if (a != 0 && D < kCalm && a < kCalmFactor) a = kCalmFactor;
    p = (1 - a) * p + a * s.prevP;
    q = (1 - a) * q + a * s.prevQ;
  }
  const double len = std::sqrt(p * p + q * q);
  if (len > 0) {
    p /= len;
    q /= len;
  }
  // Stored before the face-down sign change, so turning the device over does not disturb the
  // filter.
  s.prevP = p;
  s.prevQ = q;
  *pOut = faceDown ? -p : p;
  *qOut = q;
  return true;
}

bool SensorCompassHeading(double* degrees) {
  CSensorManager* mgr = SensorManager();
  if (mgr == nullptr || degrees == nullptr) return false;
  bool read = false;
  for (int t = 0; t < 5 && !read; ++t) read = mgr->Update(-1, nullptr);
  if (!read) return false;
  mgr->MeasureCompassOffset(0);
  const int32_t power = CompassPowerState();
  const int32_t backlight = BacklightLevel();
  double p = 0, q = 0;
  if (!mgr->Compass()->ComputeHeadingVector(&p, &q, mgr->Accelerometer(), 0.7, backlight, power))
    return false;
  // (0, 1) gives 0 degrees and (1, 0) gives 90; (-1, 0) gives -90, which the last step lifts to
  // 270.
  double heading = 90.0 - std::atan2(q, p) * 180.0 / M_PI;
  heading = std::fmod(heading, 360.0);
  if (heading < 0) heading += 360.0;
  *degrees = heading;
  return true;
}
