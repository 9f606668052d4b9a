#pragma once

#include <cstdint>

// The coder's pre-processing repeated beside it, for the detector's frame
// power that opencore does not hand out.
struct AmrPowerState {
  int16_t x0, x1, y1Hi, y1Lo, y2Hi, y2Lo;
  int16_t lookahead[40];  // the last 40 pre-processed samples of the previous frame
};

struct AmrEncState {
  void* coder;        // opencore encoder, with the DTX flag of creation
  void* speechCoder;  // DTX-off coder while silence detection is off (level 0)
  int dtx;
  int32_t silenceThreshold;
  int sidFrames;
  AmrPowerState power;
};

// The detector's power of the frame about to be coded: the sum of twice
// the squares, saturated, of the 160 pre-processed samples it looks at.
int32_t AmrFramePower(AmrPowerState* state, const int16_t* masked);
