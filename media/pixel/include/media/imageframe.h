// ImageFrame: the image engine's picture record. A negative height means
// rows stored bottom-up. Strides are bytes per row of each plane; unused
// planes are null. The record lives in memory only (pointer-sized fields).
#pragma once

#include <cstdint>

struct ImageFrame {
  uint32_t format;  // layout code (media/pixfmt.h)
  int32_t width;
  int32_t height;
  int32_t strides[3];
  uint8_t* planes[3];
};
