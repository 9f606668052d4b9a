// Shape thinning: drops points that lie closer than a tolerance (map units)
// to the previously kept point. Lines are thinned point by point; areas ring
// by ring, honouring per-point droppable flags, so rings stay closed.
// Shapes are rewritten in place; the caller owns the arrays.
#pragma once

#include <cstdint>

#include "kx/geometry/geometry.h"

struct kxThinTolerance {
  int32_t x = 0, y = 0;    // map units
  int32_t x4 = 0, y4 = 0;  // four times each

  static void Set(kxThinTolerance& t, int32_t x, int32_t y);
};

struct kxThinLineShape {
  kxIntPoint_t* points;
  uint32_t count;
};

// Rings: ringStarts holds ringCount starts plus the end index. Each ring's
// last point repeats its first. flags: 0 = must stay.
struct kxThinAreaShape {
  kxIntPoint_t* points;
  uint8_t* flags;
  uint32_t count;
  uint16_t* ringStarts;
  uint16_t ringCount;
};

struct kxThinRunState {
  kxIntPoint_t* points;
  uint8_t* flags;
  uint32_t count;    // points in the arrays, bounds every access
  int32_t start;     // input start
  int32_t examined;  // points to examine
  int32_t output;    // output position
  int32_t kept;      // result
};

bool kxThinLine(const kxThinTolerance& t, kxThinLineShape& shape);
bool kxThinArea(const kxThinTolerance& t, kxThinAreaShape& shape);
int32_t kxThinRun(const kxThinTolerance& t, kxThinRunState& run);
