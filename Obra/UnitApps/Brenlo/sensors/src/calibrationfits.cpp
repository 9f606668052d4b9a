// The ellipse fits of the compass and accelerometer calibrations. Each
// problem is seeded from the record it refines: gains 1/range, offsets as
// stored, misalignment angles 0.
#include <cmath>

#include "numerics/leastsquares.h"
#include "sensors/calibration.h"
#include "sensors/sensormanager.h"

namespace {

constexpr int32_t kMinObservations = 30;
constexpr int32_t kSolverKind = 4;

void SetParameter(CFitParameter& p, double value, double step, double upper, double lower) {
  p.value = value;
  p.stepScale = step;
  p.upper = upper;
  p.lower = lower;
}

void Fix(CFitParameter& p) { p.stepScale = 0; }

// Gains 0-2 between a quarter and four times the seed; offsets 3-5 within
// four times the seed's magnitude either way (a negative hard-iron offset
// would otherwise get a negative step, which fixes it, and crossed bounds).
bool Seed(CSensorModel& model, double misalignmentStep) {
  if (model.m_fitter == nullptr) return false;
  CFitParameterArray& p = model.m_fitter->Parameters();
  if (p.Count() < 8) return false;
  for (int i = 0; i < 3; ++i) {
    double gain = 1.0 / model.m_range[i];
    SetParameter(p[i], gain, 0.05 * gain, 4 * gain, 0.25 * gain);
    double offset = model.m_zeroOffset[i], size = std::fabs(offset);
    SetParameter(p[3 + i], offset, 0.05 * size, 4 * size, -4 * size);
  }
  SetParameter(p[6], 0, misalignmentStep, 1.0, -1.0);
  SetParameter(p[7], 0, 0, 1.0, -1.0);
  return true;
}

bool Converged(int32_t result) { return result == kFitOk || result == kFitTooManyHalvings; }

}  // namespace

bool FitCompassCalibration(bool threeAxes) {
  CSensorManager* m = SensorManager();
  if (m == nullptr || m->Compass() == nullptr) return false;
  CVectorSensorModel& c = *m->Compass();
  if (!Seed(c, 0.05)) return false;
  CEllipseModel& fit = *c.m_fitter;
  CFitParameterArray& p = fit.Parameters();
  if (!threeAxes) {
    p[2].value = 0;
    Fix(p[2]);
    Fix(p[5]);
  }
  if (!fit.m_misalignment) {
    Fix(p[6]);
    Fix(p[7]);
  }
  if (fit.Observations().Count() <= kMinObservations) return false;
  // A failed fit keeps the record whole: writing a skew into the drift
  // terms would let a later save store a calibration nobody fitted.
  if (!Converged(fit.Fit(20, kSolverKind, 0))) return false;
  const int axes = threeAxes ? 3 : 2;
  for (int i = 0; i < axes; ++i) {
    c.m_range[i] = 1.0 / p[i].value;
    c.m_zeroOffset[i] = p[3 + i].value;
  }
  if (fit.m_misalignment) {
    c.m_drift[0] = p[6].value;
    c.m_drift[1] = p[7].value;
  }
  return true;
}

bool FitAccelerometerOffsets() {
  CSensorManager* m = SensorManager();
  if (m == nullptr || m->Accelerometer() == nullptr) return false;
  CVectorSensorModel& a = *m->Accelerometer();
  if (!Seed(a, 0)) return false;
  CFitParameterArray& p = a.m_fitter->Parameters();
  for (int i = 0; i < 3; ++i) Fix(p[i]);
  Fix(p[5]);
  p[2].value = 0;
  p[6].value = p[7].value = 0;
  Fix(p[6]);
  Fix(p[7]);
  if (a.m_fitter->Observations().Count() <= kMinObservations) return false;
  if (!Converged(a.m_fitter->Fit(10, kSolverKind, 0))) return false;
  for (int i = 0; i < 2; ++i) {
    a.m_range[i] = 1.0 / p[i].value;
    a.m_zeroOffset[i] = p[3 + i].value;
  }
  return true;
}
