// Points and rectangles from int coordinates, for the widgets' drawing.
#pragma once

#include "peg/pegtypes.h"

namespace vw {

inline PegPoint At(int x, int y) { return {static_cast<SHORT>(x), static_cast<SHORT>(y)}; }
inline PegRect Box(int l, int t, int r, int b) {
  return {static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(r),
          static_cast<SHORT>(b)};
}

}  // namespace vw
