// The map palette (363 native colours by index; 363 stands for no colour,
// 256..261 for the feature's own colour) and the process-wide registries the
// map control fills at start-up: point symbols with a value each, class
// icons, text-style data and font data. UI thread only.
#pragma once

#include <cstdint>

#include "kx/raster/canvas.h"

inline constexpr int32_t kPaletteSize = 363;
inline constexpr int32_t kNoColour = 363;
inline constexpr int32_t kPointSymbolCount = 14370;
inline constexpr int32_t kClassIconCount = 39;
inline constexpr int32_t kTextStyleDataCount = 5;
inline constexpr int32_t kFontDataCount = 3;

// Indexes outside 0..362 read 0 (map data and callers pass unchecked ones).
int32_t kxMapPaletteGet(int32_t index);
bool kxMapPaletteSet(int32_t index, int32_t colour);
// Copies 363 values from source; without one, builds the defaults through
// the canvas's colour conversion (plain RGB565 without a canvas). Entries
// without a default become black.
void kxMapPaletteReset(const int32_t* source, kxCCanvas* canvas);

bool kxSetPointSymbol(int32_t index, const kxBitmap_t* bitmap, int32_t value);
// Unregistered or out-of-range indexes give entry 1's bitmap.
const kxBitmap_t* kxGetPointSymbol(int32_t index);
int32_t kxGetPointSymbolValue(int32_t index);
// Whether the entry itself holds a bitmap (no fallback to entry 1).
bool kxHasPointSymbol(int32_t index);
bool kxSetClassIcon(int32_t index, const kxBitmap_t* bitmap);
const kxBitmap_t* kxGetClassIcon(int32_t index);
bool kxSetTextStyleData(int32_t index, const void* data);
const void* kxGetTextStyleData(int32_t index);
bool kxSetFontData(int32_t index, const void* data);
const void* kxGetFontData(int32_t index);
