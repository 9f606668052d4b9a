// The camera's line converters: the media suite's row converters over the
// camera's own table of format pairs, with its own routines for 24-bit to
// 16-bit and grey, the 4-bit palette to 16-bit and the 32-bit sources
// blended against white. In the camera's formats the first mask is red:
// id 5 keeps red in the low five bits, id 6 in the high five.
#pragma once

#include <cstdint>

#include "media/lineconv.h"

namespace camimg {

// 0; 3 a pair outside the camera's table (no source id 32, for one);
// 4 out of memory; 2 a null out pointer. Free with LineConvDestroy.
int32_t CamLineConvCreate(uint32_t pairCode, LineConv** out);
// Mode 0 the pair's routine; mode 1 the routine that leaves the
// destination alone under transparent source pixels, where the pair has
// one. 0; 3 no such routine (the routine kept).
int32_t CamLineConvSelectMode(LineConv* conv, int32_t mode);

}  // namespace camimg
