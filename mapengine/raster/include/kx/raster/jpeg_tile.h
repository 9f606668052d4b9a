// JPEG decoding of raster map tiles from memory through libjpeg (RGB output,
// fast integer inverse DCT, one scan line at a time), each line converted to
// RGB565 by the program. Tiles are outside input: lengths and image sizes are
// bounded, libjpeg errors come back to the decoder, and a damaged or
// truncated tile decodes to nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/raster/canvas.h"

inline constexpr uint32_t kMaxTileBytes = 4u << 20;  // compressed
inline constexpr uint32_t kMaxTilePixels = 4096u * 4096u;

// One RGB row (3 bytes a pixel) to RGB565; green levels 252-255 become 62,
// so no decoded pixel has the highest green level.
void kxJpegRowTo565(const uint8_t* rgb, uint16_t* out, uint32_t width);
// The same for a row of 4 bytes a pixel (red, green, blue, one unused).
void kxJpegRowXTo565(const uint8_t* rgbx, uint16_t* out, uint32_t width);

// Decodes the tile into the bitmap: width, height and 16 bits per pixel are
// set, flags and colour key kept. The bitmap's own array is used when it
// holds `capacity` pixels or more; otherwise a new array is allocated with
// malloc (the caller frees it) and *allocated is set. False, with the bitmap
// unchanged, for a damaged, truncated, oversized or unreadable tile.
bool kxDecodeJpegTile(const uint8_t* data, uint32_t length, kxBitmap_t* bitmap, size_t capacity,
                      bool* allocated);
