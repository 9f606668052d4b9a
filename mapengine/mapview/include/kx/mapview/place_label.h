// Placement of a text object's label in its screen rectangle by the label's
// 8-bit anchor code: anchor in bits 0-2, offset flag in bit 3 (4 pixels
// across, 3 down), fraction step g = bits 4-7 plus 1 along the width or the
// height. Divisions truncate toward zero.
#pragma once

#include <cstdint>

#include "kx/view/db_view.h"

struct kxLabelRect_t {
  int32_t left, top, right, bottom;
};

kxLabelRect_t kxPlaceLabel(const kxLabelRect_t& screen, uint8_t code, int32_t width,
                           int32_t height);
// The label's map rectangle (view plane) through the engine view first.
kxLabelRect_t kxPlaceLabel(const kxMapBox& map, uint8_t code, int32_t width, int32_t height,
                           const kxCDbView& view);
