// Gesture codes from successive accelerometer readings: a tilt along x or
// y, a steady movement along x or y, or nothing. One poll reads the
// accelerometer once through the sensor manager. UI thread; a call that
// arrives while another runs gets 35.
#pragma once

#include <cstdint>

enum TiltGesture : int32_t {
  kTiltDisabled = 24,     // also command 24: disable for the rest of the process
  kTiltNoChange = 28,     // the reading failed or did not change
  kTiltXDown = 29,        // tilt along x, x accumulator not positive
  kTiltXUp = 30,          // tilt along x, x accumulator positive
  kTiltYDown = 31,        // tilt along y, y accumulator 1 or more
  kTiltYUp = 32,          // tilt along y, y accumulator below 1
  kTiltMoveX = 33,        // steady movement along x
  kTiltUnavailable = 34,  // no manager, offsets being measured, accelerometer unusable
  kTiltNone = 35,         // no gesture yet, or another call in progress
  kTiltMoveY = 36,        // steady movement along y
};

// Commands: 24 disable, 25 reset then poll, 26 SensorsResume then as 25,
// 27 SensorsSuspend then poll, anything else poll. alpha is the filter's
// smoothing factor, hold the ms after which a pending gesture is dropped,
// window the ms over which movement sums run.
int32_t PollTiltGesture(int32_t command, double alpha, double hold, double window);
// Back to the process-start state (tests).
void ResetTiltGestureState();
