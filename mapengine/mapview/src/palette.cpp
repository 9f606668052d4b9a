// The palette's defaults and the registries.
#include "kx/mapview/palette.h"

#include <cstring>

namespace {

// Holds the process-wide palette and the registries of point symbols, class icons, text styles and
// fonts that drawing code looks up by index. kxMapPaletteReset fills the palette from a given
// array or from the built-in defaults, and until then its entries are 0. The registries keep bare
// pointers and own nothing, so whatever is registered must outlive its use. Setters refuse an
// index out of range with false, while getters answer with 0, null or, for point symbols, a
// fallback.
struct Rgb {
  int16_t index;
  uint8_t r, g, b;
};

// Entries 3, 20..255 and 332 have no default.
constexpr Rgb kDefaults[] = {
    {0, 246, 238, 222},   {1, 246, 238, 222},   {2, 246, 238, 222},   {4, 255, 255, 255},
    {5, 176, 176, 176},   {6, 96, 96, 96},      {7, 0, 0, 0},         {8, 0, 0, 255},
    {9, 0, 128, 0},       {10, 0, 0, 139},      {11, 255, 0, 0},      {12, 255, 255, 0},
    {13, 255, 165, 0},    {14, 0, 255, 255},    {15, 165, 42, 42},    {16, 240, 240, 192},
    {17, 192, 224, 192},  {18, 139, 0, 0},      {19, 255, 0, 255},    {256, 213, 230, 213},
    {257, 246, 197, 98},  {258, 0, 255, 0},     {259, 164, 197, 98},  {260, 148, 180, 213},
    {261, 246, 49, 0},    {262, 197, 206, 156}, {263, 197, 206, 156}, {264, 90, 180, 90},
    {265, 164, 197, 148}, {266, 255, 255, 255}, {267, 131, 139, 90},  {268, 255, 255, 255},
    {269, 131, 139, 90},  {270, 255, 255, 255}, {271, 131, 139, 90},  {272, 238, 156, 24},
    {273, 98, 65, 41},    {274, 255, 41, 32},   {275, 82, 32, 32},    {276, 0, 0, 65},
    {277, 0, 0, 0},       {278, 0, 0, 0},       {279, 0, 0, 0},       {280, 148, 197, 246},
    {281, 148, 197, 246}, {282, 0, 230, 57},    {283, 172, 255, 57},  {284, 240, 0, 184},
    {285, 140, 0, 108},   {286, 0, 184, 240},   {287, 0, 108, 140},   {288, 0, 240, 184},
    {289, 0, 140, 108},   {290, 255, 0, 255},   {291, 148, 197, 246}, {292, 148, 197, 246},
    {293, 197, 255, 180}, {294, 197, 255, 180}, {295, 0, 0, 0},       {296, 0, 0, 0},
    {297, 255, 255, 255}, {298, 255, 255, 255}, {299, 0, 0, 0},       {300, 0, 0, 0},
    {301, 0, 0, 0},       {302, 0, 0, 0},       {303, 0, 0, 0},       {304, 197, 197, 197},
    {305, 255, 255, 0},   {306, 0, 0, 0},       {307, 255, 255, 0},   {308, 255, 0, 0},
    {309, 0, 255, 0},     {310, 131, 0, 0},     {311, 0, 131, 0},     {312, 0, 0, 255},
    {313, 255, 255, 0},   {314, 255, 255, 255}, {315, 0, 0, 0},       {316, 255, 255, 255},
    {317, 255, 160, 0},   {318, 255, 255, 0},   {319, 255, 255, 0},   {320, 106, 255, 41},
    {321, 205, 205, 0},   {322, 255, 255, 255}, {323, 0, 197, 0},     {324, 255, 255, 255},
    {325, 189, 0, 189},   {326, 0, 0, 0},       {327, 0, 0, 6},       {328, 222, 222, 222},
    {329, 255, 0, 0},     {330, 255, 131, 0},   {331, 0, 0, 131},     {333, 189, 230, 255},
    {334, 255, 255, 255}, {335, 210, 169, 90},  {336, 170, 129, 30},  {337, 110, 80, 0},
    {338, 0, 255, 0},     {339, 255, 255, 0},   {340, 0, 0, 255},     {341, 255, 255, 0},
    {342, 8, 115, 57},    {343, 255, 255, 0},   {344, 255, 255, 0},   {345, 255, 255, 0},
    {346, 255, 255, 0},   {347, 255, 255, 0},   {348, 255, 255, 0},   {349, 160, 192, 96},
    {350, 144, 176, 208}, {351, 208, 228, 208}, {352, 255, 255, 255}, {353, 255, 255, 255},
    {354, 255, 255, 255}, {355, 255, 255, 255}, {356, 197, 206, 156}, {357, 0, 0, 0},
    {358, 0, 128, 255},   {359, 0, 128, 255},   {360, 255, 128, 0},   {361, 255, 0, 0},
    {362, 0, 255, 255},
};

// Holds colours in the canvas's own format, not RGB triples, so a canvas with another format needs
// a new reset.
int32_t g_palette[kPaletteSize];

struct Symbol {
  const kxBitmap_t* bitmap;
  int32_t value;
};
// Static storage starts zeroed, so a slot never set reads as null with value 0.
Symbol g_symbols[kPointSymbolCount];
const kxBitmap_t* g_classIcons[kClassIconCount];
const void* g_textStyleData[kTextStyleDataCount];
const void* g_fontData[kFontDataCount];

int32_t Rgb565(int32_t r, int32_t g, int32_t b) {
  // Packs 5, 6 and 5 bits by dropping the low bits of each channel: 255, 165, 0 becomes 31, 41, 0
  // and so 0xFD20.
  return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

}  // namespace

// An index out of range gives 0, which cannot be told from an entry that holds 0.
int32_t kxMapPaletteGet(int32_t index) {
  if (index < 0 || index >= kPaletteSize) return 0;
  return g_palette[index];
}

bool kxMapPaletteSet(int32_t index, int32_t colour) {
  if (index < 0 || index >= kPaletteSize) return false;
  g_palette[index] = colour;
  return true;
}

void kxMapPaletteReset(const int32_t* source, kxCCanvas* canvas) {
  if (source != nullptr) {
    // The source must hold kPaletteSize entries already in the target format; it is copied as it
    // is and the canvas is ignored.
    std::memcpy(g_palette, source, sizeof(g_palette));
    return;
  }
  int32_t built[kPaletteSize] = {};
  const int32_t black = canvas != nullptr ? canvas->ColorFromRGB(0, 0, 0) : 0;
  // Entries without a default get black as the canvas encodes it, which need not be 0.
  for (int32_t& v : built) v = black;
  for (const Rgb& d : kDefaults) {
    // Indices are not checked here, so kPaletteSize must stay above the highest one in the table,
    // 362.
    built[d.index] =
        canvas != nullptr ? canvas->ColorFromRGB(d.r, d.g, d.b) : Rgb565(d.r, d.g, d.b);
  }
  // The palette is replaced only once the new one is complete. Colours set earlier with
  // kxMapPaletteSet are lost.
  std::memcpy(g_palette, built, sizeof(g_palette));
}

// A null bitmap empties the slot, after which lookups fall back again, though the value is still
// stored.
bool kxSetPointSymbol(int32_t index, const kxBitmap_t* bitmap, int32_t value) {
  if (index < 0 || index >= kPointSymbolCount) return false;
  g_symbols[index] = {bitmap, value};
  return true;
}

const kxBitmap_t* kxGetPointSymbol(int32_t index) {
  if (index >= 0 && index < kPointSymbolCount && g_symbols[index].bitmap != nullptr) {
    return g_symbols[index].bitmap;
  }
  // Slot 1 stands in for an empty slot or an index out of range. It should be registered early:
  // while it is empty itself, this returns null.
  return g_symbols[1].bitmap;
}

// Tells a symbol of its own from the fallback, which kxGetPointSymbol does not reveal.
bool kxHasPointSymbol(int32_t index) {
  return index >= 0 && index < kPointSymbolCount && g_symbols[index].bitmap != nullptr;
}

// There is no fallback here: for an empty slot the bitmap comes from slot 1, but the value is
// still the slot's own.
int32_t kxGetPointSymbolValue(int32_t index) {
  if (index < 0 || index >= kPointSymbolCount) return 0;
  return g_symbols[index].value;
}

bool kxSetClassIcon(int32_t index, const kxBitmap_t* bitmap) {
  if (index < 0 || index >= kClassIconCount) return false;
  g_classIcons[index] = bitmap;
  return true;
}

// Unlike point symbols, a missing class icon gives null, so the caller must test for it.
const kxBitmap_t* kxGetClassIcon(int32_t index) {
  return index >= 0 && index < kClassIconCount ? g_classIcons[index] : nullptr;
}

bool kxSetTextStyleData(int32_t index, const void* data) {
  if (index < 0 || index >= kTextStyleDataCount) return false;
  g_textStyleData[index] = data;
  return true;
}

// The data is untyped: who registers it and who reads it must agree on its layout.
const void* kxGetTextStyleData(int32_t index) {
  return index >= 0 && index < kTextStyleDataCount ? g_textStyleData[index] : nullptr;
}

bool kxSetFontData(int32_t index, const void* data) {
  if (index < 0 || index >= kFontDataCount) return false;
  g_fontData[index] = data;
  return true;
}

// Null means either an index out of range or a font slot not set.
const void* kxGetFontData(int32_t index) {
  return index >= 0 && index < kFontDataCount ? g_fontData[index] : nullptr;
}
