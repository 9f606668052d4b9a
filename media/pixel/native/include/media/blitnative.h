// Native blit routines: what a sub-blitter's generated words do, written
// for the host and built from the same build record. The unscaled routes
// walk the band in the 2x2 blocks of the generated routine (same pixel
// order, chroma sharing, row skips and pointer walks), so both give equal
// bytes; the pair and quad routines' walks take the blocks and chroma
// sharing of the record's walk tables; every other route converts pixel by
// pixel, sampling nearest or bilinear within the source clip.
#pragma once

#include <cstdint>

#include "media/blitrecord.h"

struct BlitFast420;  // tables of the 4:2:0 to 16-bit RGB row-pair route
struct BlitWide420;  // and of the 1:1 route into 24- and 32-bit RGB

struct BlitNativeState {
  BlitBuildRecord rec;  // table pointers below are the state's own copies
  uint8_t* yuvToRgb;
  uint8_t* range;
  uint8_t* palette;
  int32_t blocks;        // 1: the 2x2 walk of the unscaled generator; 2: the walk tables'
                         // blocks (pair and quad routines); 0: pixel by pixel
  int32_t directFast;    // 2 at 1:1 from 4:2:0 into 16-bit RGB: the row pairs first
  BlitFast420* fast420;  // null when the route or its tables do not allow it
  BlitWide420* wide420;  // likewise
  // Set by each band run: the destination pixel the start pointers address.
  int32_t startX, startY;
  // 1 where a turned run may come as one band: the turned 2:1 halving in
  // 512-bit lanes walks its own strips of the band, so bands of 32 rows
  // would only repeat the set-up.
  int32_t wholeTurns;
};

// Copies what the routine needs out of the record (null when memory runs out);
// blocks as the state's field.
BlitNativeState* BlitNativeCreate(const BlitBuildRecord* r, int32_t blocks);
void BlitNativeFree(BlitNativeState* state);
void BlitNativeRun(const SubBlitter* sub, const int32_t rect[4], const int32_t dstPitches[3],
                   const int32_t srcPitches[3], uint8_t* const dstStarts[3],
                   uint8_t* const srcBases[3]);

// Test hook for the 4:2:0 to 16-bit route: 5 (the default) runs its row
// pairs in the widest vectors the processor has, without the table words'
// carries where its tables allow, 4 the same with them, 3 in vectors up to
// 256 bits, 2 in 128-bit vectors, 1 in scalar code, 0 sends it through the
// general 2x2 walk. 0 also sends scaled or turned planar YUV to one-plane
// RGB through the pixel walk rather than the route that interpolates each
// source row once.
// Returns the previous setting; all give equal bytes.
int32_t BlitNativeSetFastPaths(int32_t level);

// The colour arithmetic the routines share, for tests' oracles too.
// RGB to Y, Cb, Cr of 8-bit channels under a colour-standard word.
void BlitRgbToYuv(uint32_t standard, int32_t r, int32_t g, int32_t b, int32_t* y, int32_t* u,
                  int32_t* v);
