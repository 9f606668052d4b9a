// Degrees to a layer's integer map units, the inverse of
// degrees = unit * scale + origin.
#pragma once

#include <cstdint>

// (value - origin) / scale rounded to the nearest integer, halves away from
// zero; no clamping (the caller keeps the value inside the layer's range).
inline int32_t kxDegreesToMapUnit(double origin, double scale, double value) {
  const double q = (value - origin) / scale;
  return static_cast<int32_t>(q >= 0 ? q + 0.5 : q - 0.5);
}
