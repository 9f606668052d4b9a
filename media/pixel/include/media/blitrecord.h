// The working record of one sub-blitter build, shared by the blit context,
// the generators (media/blitgen.h) and the native routines: the set-up
// steps' description, the direction and flags the context decides, the
// plane sets, the frame slots of the generated routine and the per-pixel
// tables of the 2x2 bodies.
#pragma once

#include <cstdint>

#include "media/blitsetup.h"
#include "media/blitter.h"

enum BlitDirection : int32_t {
  kBlitYuvToYuv = 0,
  kBlitYuvToRgb = 1,
  kBlitRgbToRgb = 2,
  kBlitRgbToYuv = 3,
};

// Byte offsets from the stack pointer of the generated routine's frame.
struct BlitFrameSlots {
  int32_t curRow, curCol, startX, spare, posY, fracY0, fracY1;
  int32_t rowBytes, rowEnd, imageEnd;
  int32_t srcBases, rowPtrs0, rowPtrs1;
  int32_t srcPitches, srcRowSkip, nextRow1;
  int32_t dstPlanes;
  int32_t dstPitches, dstRowSkip;
  int32_t rect;
  // The level-3 routines' own slots (their planes, pitches, row skips and
  // band use the fields above).
  int32_t l3RowCount, l3RowStart, l3ColStart, l3RowPos, l3ColEnd, l3RowEnd, l3RowPtrs;
  int32_t frameSize;
};

// Per-pixel tables of a 2x2 block, in processing order.
struct BlitPixelTables {
  int32_t fetchChroma[4];
  int32_t storeChroma[4];
  int32_t fetchPos[4];  // block position: bit 1 row, bit 0 column
  int32_t storePos[4];
};

// The destination pixels one step of a scaled or level-3 walk handles (a
// pixel, or a 2x2 block of the band), in processing order, and how they
// share chroma: each takes the source chroma of the pixel chromaFrom names
// (itself when it fetches its own) and writes a YUV destination's chroma
// only where storeChroma is set.
struct BlitWalkTables {
  int32_t rows, cols, count;
  int32_t pos[4];  // bit 1 row, bit 0 column within the block
  int32_t chromaFrom[4];
  int32_t storeChroma[4];
};

struct BlitBuildRecord {
  BlitDescription d;  // params, both formats and layouts, steps, flags, tables
  int32_t direction;
  int32_t yuvRemap;
  int32_t level;
  int32_t interpolate, interpolateX, interpolateY;
  int32_t upscaleX, upscaleY;  // interpolating with a step below 1.0
  BlitSubsampling srcSub, dstSub;
  BlitFrameSlots slots;
  BlitPixelTables pixels;
  int32_t needsRepack;
  int32_t srcPlanes, dstPlanes;
  int32_t srcSwap, dstSwap;
  // Bits each channel carries when a YUV-to-RGB lookup produces it (5 or 6
  // into 16-bit destinations, else 8); 8 for RGB sources.
  int32_t producedBits[3];
  int32_t generator;  // BlitGenerator chosen for the build
  BlitWalkTables walk;
  SubBlitter* sub;
};

// The set-up steps under the names the blit context's steps use.
inline int32_t BlitStepSetup(BlitBuildRecord* r) { return BlitComputeSteps(&r->d); }
inline int32_t BlitYuvToRgbTable(BlitBuildRecord* r) { return BlitBuildYuvToRgb(&r->d); }
inline int32_t BlitYuvRemapTable(BlitBuildRecord* r) { return BlitBuildRangeTable(&r->d); }
inline int32_t BlitPlaneGeometry(const BlitFormat* f, BlitLayout* layout, BlitSubsampling* sub) {
  return BlitPlaneLayout(f, layout, sub);
}
inline void BlitPlaneSetBind(uint32_t kind, const BlitLayout* layout, uint8_t* const planes[3],
                             const int32_t pitches[3], uint8_t* outPlanes[3],
                             int32_t outPitches[3]) {
  BlitSetPlanes(kind, layout, planes, pitches, outPlanes, outPitches);
}
inline int32_t BlitFitSteps(BlitBuildRecord* r) {
  BlitAlignCrop(&r->d);
  return 0;
}

// The 2x2 body's pixel order and chroma sharing for the record.
void BlitGenPixelTables(BlitBuildRecord* r);
// The walk of the record's generator (level 1 pixels, the level-2 2x2
// body's order and sharing, the level-3 chroma anchors) into r->walk.
void BlitGenWalkTables(BlitBuildRecord* r);

// Packed 4:2:2 byte positions of Y0, Y1, U, V in a group; 0 when the kind
// is not packed 4:2:2.
int32_t BlitGenPackedLayout(int32_t* packed, uint32_t kind, int32_t yPos[2], int32_t* uPos,
                            int32_t* vPos);
