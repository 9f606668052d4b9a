#pragma once

#include <cstdint>

struct AmrEncState {
  void* coder;        // opencore encoder, with the DTX flag of creation
  void* speechCoder;  // DTX-off coder while silence detection is off (level 0)
  int dtx;
  int32_t silenceThreshold;
  int sidFrames;
};
