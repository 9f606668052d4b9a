// The map view's own label fonts, shield icons, point symbols and class
// icons, for a map control that registers none: three 1-bit fonts of the
// printable ASCII codes (0 small 6 x 9 cells, 1 bold 7 x 9, 2 large
// 12 x 18), five 16-bit shield icons whose corners are keyed out, sixteen
// point-of-interest symbols (13 x 13 discs of distinct colours) and the 39
// class icons of map points (9 x 9 diamonds). Built once, kept for the
// process.
#pragma once

#include <cstdint>

#include "kx/raster/canvas.h"

inline constexpr int32_t kBuiltinFontCount = 3;
inline constexpr int32_t kBuiltinShieldCount = 5;
inline constexpr int32_t kBuiltinSymbolCount = 16;
inline constexpr int32_t kBuiltinClassIconCount = 39;

// Null outside 0..2 / 0..4.
const kxFont_t* kxBuiltinFont(int32_t index);
const kxBitmap_t* kxBuiltinShield(int32_t index);
// Null outside 0..15 / 0..38.
const kxBitmap_t* kxBuiltinPointSymbol(int32_t index);
const kxBitmap_t* kxBuiltinClassIcon(int32_t index);
// Registers the fonts (font data 0..2) and shields (text-style data 0..4)
// in the entries of the view's registries that are still empty.
void kxInstallBuiltinFonts();
// Registers the point symbols (entries 0..15, value 0) and the class icons
// (0..38) in the entries that are still empty.
void kxInstallBuiltinIcons();
