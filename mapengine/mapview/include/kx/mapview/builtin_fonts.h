// The map view's own label fonts and shield icons, for a map control that
// registers none: three 1-bit fonts of the printable ASCII codes (0 small
// 6 x 9 cells, 1 bold 7 x 9, 2 large 12 x 18) and five 16-bit shield icons
// whose corners are keyed out. Built once, kept for the process.
#pragma once

#include <cstdint>

#include "kx/raster/canvas.h"

inline constexpr int32_t kBuiltinFontCount = 3;
inline constexpr int32_t kBuiltinShieldCount = 5;

// Null outside 0..2 / 0..4.
const kxFont_t* kxBuiltinFont(int32_t index);
const kxBitmap_t* kxBuiltinShield(int32_t index);
// Registers the fonts (font data 0..2) and shields (text-style data 0..4)
// in the entries of the view's registries that are still empty.
void kxInstallBuiltinFonts();
