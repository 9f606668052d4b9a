// Label placement by anchor code.
#include "kx/mapview/place_label.h"

#include <algorithm>

// Places a label of a given size against a rectangle from a packed code: bits 0 to 2 pick the
// anchor, bit 3 adds an inset of 4 across and 3 down, and the high four bits give a position in
// seventeenths. The overload for map boxes converts the box to screen coordinates and then calls
// this one.
kxLabelRect_t kxPlaceLabel(const kxLabelRect_t& s, uint8_t code, int32_t width, int32_t height) {
  const int64_t L = s.left, T = s.top, R = s.right, B = s.bottom;
  const int32_t anchor = code & 7;
  const bool offset = (code & 8) != 0;
  const int64_t g = ((code >> 4) & 15) + 1;
  const int64_t dx = offset ? 4 : 0, dy = offset ? 3 : 0;
  auto r = [](int64_t l, int64_t t, int64_t rr, int64_t b) {
    return kxLabelRect_t{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(rr),
                         static_cast<int32_t>(b)};
  };
  if (anchor == 0 && ((code >> 4) & 15) == 1) {
    const int64_t left = (R - width + L) / 2, top = (B + T - height) / 2;
    return r(left, top, left + width, top + height);
  }
  // The point at g/17 of the label's width is laid on the same fraction of the rectangle. High
  // bits of 7 give g = 8, so with L = 0, R = 170 and width 34, x is 80 - 16 = 64.
  int64_t x = L + (R - L) * g / 17 - width * g / 17;
  x = std::max(x, L);
  // This runs after the left clamp, so a label wider than the rectangle ends at R and overhangs on
  // the left.
  if (x + width > R) x = R - width;
  const int64_t y = T + (B - T) * g / 17;
  switch (anchor) {
    case 0: return r(L + dx, T + dy, L + dx + width, T + dy + height);
    case 1: return r(x, T + dy, x + width, T + dy + height);
    case 2: return r(R - dx - width, T + dy, R - dx, T + dy + height);
    case 3:
    case 4: {
      int64_t top = y - height, bottom = y;
      if (top < T) top = T, bottom = T + height;
      return anchor == 3 ? r(L + dx, top, L + dx + width, bottom)
                         : r(R - dx - width, top, R - dx, bottom);
    }
    case 5: return r(L + dx, B - dy - height, L + dx + width, B - dy);
    case 6: return r(x, B - dy - height, x + width, B - dy);
    default: return r(R - dx - width, B - dy - height, R - dx, B - dy);
  }
}

kxLabelRect_t kxPlaceLabel(const kxMapBox& map, uint8_t code, int32_t width, int32_t height,
                           const kxCDbView& view) {
  const kxScreenPoint a = view.MapToScreen(map.x1, map.y1);
  const kxScreenPoint b = view.MapToScreen(map.x2, map.y2);
  // The conversion may swap the order of the corners, so they are sorted again.
  const kxLabelRect_t screen{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                             std::max(a.y, b.y)};
  return kxPlaceLabel(screen, code, width, height);
}
