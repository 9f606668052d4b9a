// The tilt gesture poll: per-axis change sums and a low-pass filtered
// accumulator over the accelerometer's calibrated values.
#include "sensors/tiltgesture.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "sensors/sensormanager.h"

namespace {

// Turns successive accelerometer readings into gesture codes. PollTiltGesture applies a command
// and then calls Poll, which keeps its sums in g_state from one call to the next. Fast moves are
// judged first from the change sums, then slower tilts from the filtered accumulators. A
// recognised gesture clears the sums, so the next one starts from zero.
struct Axis {
  int32_t previous = kNoReading, lastFiltered = kNoReading;
  int32_t accumulator = 0, signedSum = 0, absoluteSum = 0;
};

struct State {
  bool disabled = false;
  Axis axes[3];
  DWORD windowStart = 0, gestureStart = 0;
};
State g_state;
std::atomic<bool> g_busy{false};

void FullReset(DWORD now) {
  // The previous and filtered readings are kept, so the next poll still measures its change from
  // the last one.
  for (Axis& a : g_state.axes) a.accumulator = a.signedSum = a.absoluteSum = 0;
  g_state.windowStart = g_state.gestureStart = now;
}

int32_t Poll(double alpha, double hold, double window) {
  CSensorManager* mgr = SensorManager();
  if (mgr == nullptr || mgr->m_measuring) return kTiltUnavailable;
  CSensorModel* accel = mgr->Accelerometer();
  if (!accel->m_enabled || !accel->IsCalibrated()) return kTiltUnavailable;
  int32_t enabled[kSensorCount];
  for (int i = 0; i < kSensorCount; ++i) {
    enabled[i] = mgr->Model(i)->m_enabled;
    mgr->Model(i)->m_enabled = i == kSensorAccelerometer;
  }
  const bool read = mgr->Update(kSensorAccelerometer, nullptr);
  // Flags are restored before the result is tested, so a failed read cannot leave the other
  // sensors disabled.
  for (int i = 0; i < kSensorCount; ++i) mgr->Model(i)->m_enabled = enabled[i];
  if (!read) return kTiltNoChange;
  int32_t current[3];
  mgr->Lock();
  for (int k = 0; k < 3; ++k) current[k] = static_cast<int32_t>(accel->GetValue(k));
  mgr->Unlock();
  int64_t total = 0;
  for (int k = 0; k < 3; ++k) {
    Axis& a = g_state.axes[k];
    // The first poll after a state reset compares the reading with itself and so sees no change.
    if (a.previous == kNoReading) a.previous = current[k];
    const int32_t d = a.previous - current[k];
    a.previous = current[k];
    a.signedSum += d;
    a.absoluteSum += std::abs(d) + 1;
    total += std::abs(d);
  }
  // Leaves before the filter and both timers, so an unmoving unit adds nothing to the
  // accumulators.
  if (total == 0) return kTiltNoChange;
  int32_t filtered[3];
  for (int k = 0; k < 3; ++k) {
    Axis& a = g_state.axes[k];
    const double last = a.lastFiltered == kNoReading ? current[k] : a.lastFiltered;
    // With alpha 0.5, a reading of 100 after a filtered 50 gives 75; a larger alpha follows more
    // slowly.
    filtered[k] = static_cast<int32_t>(current[k] * (1 - alpha) + last * alpha);
    a.accumulator += filtered[k];
    a.lastFiltered = filtered[k];
  }
  const DWORD now = GetTickCount();
  const Axis& x = g_state.axes[0];
  const Axis& y = g_state.axes[1];
  // The ratio separates a one-way move from shaking: nine changes of 100 give 900/909, but 450 out
  // and back gives 0/902.
  if (x.absoluteSum > 800 && std::fabs(static_cast<double>(x.signedSum) / x.absoluteSum) > 0.5) {
    FullReset(now);
    return kTiltMoveX;
  }
  if (y.absoluteSum > 800 && std::fabs(static_cast<double>(y.signedSum) / y.absoluteSum) > 0.4) {
    FullReset(now);
    return kTiltMoveY;
  }
  // Unsigned subtraction stays correct when the tick count wraps past zero.
  if (now - g_state.windowStart > window) {
    for (Axis& a : g_state.axes) a.absoluteSum = a.signedSum = 0;
    g_state.windowStart = now;
  }
  if ((std::abs(filtered[0]) > 400 && std::abs(x.accumulator) > 1000) ||
      (std::abs(filtered[1]) > 400 && std::abs(y.accumulator) > 1000)) {
    int32_t result;
    // The larger accumulator picks the axis, and a tie goes to y.
    if (std::abs(y.accumulator) < std::abs(x.accumulator))
      result = x.accumulator > 0 ? kTiltXUp : kTiltXDown;
    else
      result = y.accumulator < 1 ? kTiltYUp : kTiltYDown;
    FullReset(now);
    return result;
  }
  if (now - g_state.gestureStart > hold) FullReset(now);
  return kTiltNone;
}

}  // namespace

void ResetTiltGestureState() {
  g_state = State{};
  g_busy = false;
}

int32_t PollTiltGesture(int32_t command, double alpha, double hold, double window) {
  if (g_busy.exchange(true)) return kTiltNone;
  // Declared after the busy test, so a refused call does not clear the flag of the poll still
  // running.
  struct Clear {
    ~Clear() { g_busy = false; }
  } clear;
  // Checked before the commands, so none of them lifts the disabled state; ResetTiltGestureState
  // does.
  if (g_state.disabled) return kTiltDisabled;
  switch (command) {
    case 24: g_state.disabled = true; return kTiltDisabled;
    case 26: SensorsResume(); [[fallthrough]];
    case 25:
      for (Axis& a : g_state.axes) a = Axis{};
      g_state.windowStart = g_state.gestureStart = GetTickCount();
      break;
    case 27: SensorsSuspend(); break;
    default: break;
  }
  return Poll(alpha, hold, window);
}
