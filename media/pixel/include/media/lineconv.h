// Line converters: one row of pixels from one format id to another (RGB,
// palette and grey ids of media/pixfmt.h) by a routine picked once from a
// fixed table of pairs. Mode 0 converts every pixel; mode 1, where a pair
// has it, leaves destination pixels alone where the source is transparent
// (index or grey 0, black 24-bit, black 32-bit while blending).
//
// Components keep their meaning across byte orders; narrowing keeps the
// top bits, widening shifts to the top and fills with zeros. 1-, 2- and
// 4-bit sources start on a byte, first pixel in the top bits. Palettes are
// 2^bits entries of blue, green, red and an unread byte. 32-bit sources
// (34: A B G R, 37: B G R A) blend against white by their alpha unless
// blending is off.
#pragma once

#include <cstdint>

struct LineConv;
using LineConvRowFn = void (*)(const uint8_t* src, uint8_t* dst, int32_t count,
                               const LineConv* conv);

struct LineConv {
  uint32_t pairCode;  // source id << 16 | destination id
  int32_t srcBpp;
  int32_t dstBpp;
  uint8_t* srcPalette;  // owned copies
  uint8_t* dstPalette;  // kept, read by no routine
  LineConvRowFn rowFn;
  int32_t swapEnds;    // set for the blue-low destinations 2 and 5
  int32_t alphaSense;  // low byte 255: alpha 255 opaque; else 0 opaque
  int32_t alphaBlend;  // 1: blend 32-bit sources against white
};

constexpr uint32_t LineConvPair(uint32_t src, uint32_t dst) { return src << 16 | dst; }

// 0; 3 no routine for the pair (*out null); 4 out of memory (*out null);
// 2 for a null out pointer. Blending starts on.
int32_t LineConvCreate(uint32_t pairCode, LineConv** out);
// Picks the mode-0 routine: 0, or 3 with rowFn cleared.
int32_t LineConvSelect(LineConv* conv);
// Replaces the routine by the pair's mode-1 routine: 0; 2 for a mode other
// than 1, a null record or a zero pair; 3 no mode-1 routine (rowFn kept).
int32_t LineConvSelectMode1(LineConv* conv, int32_t mode);
// Copies palettes for sources/destinations of 1, 2, 4 or 8 bits; others are
// ignored. 0, or 4 when a copy cannot be allocated.
int32_t LineConvSetPalettes(LineConv* conv, const uint8_t* srcPalette, const uint8_t* dstPalette);
void LineConvSetAlphaSense(LineConv* conv, int32_t sense);
void LineConvSetAlphaBlend(LineConv* conv, int32_t blend);
// Converts count pixels (none for count <= 0 or a record without routine).
void LineConvRow(const void* src, void* dst, int32_t count, const LineConv* conv);
void LineConvDestroy(LineConv* conv);
