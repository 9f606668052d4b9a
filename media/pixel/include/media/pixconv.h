// The pixel converter: converts rectangles from one format id to another
// through one handle, with a line converter for the RGB, palette and grey
// pairs it serves and a blit context (level 256, unscaled) for the rest.
// Destination arguments come before source arguments.
#pragma once

#include <cstdint>

#include "media/blitter.h"
#include "media/blitterholder.h"
#include "media/lineconv.h"
#include "media/pixfmt.h"

struct PixConv {
  Blitter* blitter;  // owned by holder
  LineConv* line;
  int32_t useLine;
  BlitterHolder* holder;
};

// The sizes are rectangles whose right and bottom give width and height.
// Null when memory runs out, the pair is in the line set without a
// routine, or the blit context refuses the pair.
PixConv* PixConvCreate(SysCompMgr* manager, uint32_t unused, const int32_t dstSize[4],
                       const PixFmtInfo* dstInfo, const int32_t srcSize[4],
                       const PixFmtInfo* srcInfo);
// Blitter: BlitterRun's result (rect null for the whole area). Line
// converter: rows of the rectangle's size from plane 0 on both sides
// (already at its first pixel); 0, or 2 without a rectangle.
int32_t PixConvRun(PixConv* conv, uint8_t* const dstPlanes[3], const int32_t* rect,
                   const int32_t dstPitches[3], uint32_t unused, uint8_t* const srcPlanes[3],
                   const int32_t srcPitches[3]);
// Line converter: the mode-1 routine where the pair has one; 0 either way.
// 3 for a null converter or a blitter.
int32_t PixConvSetMode(PixConv* conv, int32_t mode);
int32_t PixConvSetPalettes(PixConv* conv, const uint8_t* srcPalette, const uint8_t* dstPalette);
int32_t PixConvSetAlphaSense(PixConv* conv, int32_t value);
int32_t PixConvSetAlphaBlend(PixConv* conv, int32_t value);
void PixConvDestroy(PixConv* conv);
// One row without a converter (no palettes, no blending): 0; 3 when the
// pair has no routine or its routine needs a palette (palette sources).
int32_t PixConvLine(const void* src, void* dst, uint32_t srcId, uint32_t dstId, int32_t count);
