// The blit routine generators' shared pieces, for the blit context and its
// tests: the frame's prologue and epilogue, the argument copy, the 16.16
// start positions and stepping, PC-relative table loads, the 2 x 2 block
// plan, the direct routines' RGB to YUV coefficients.
//
// Routine contract: r0 the rectangle (left, top, right, bottom, in the
// routine's frame: transposed when the axes are swapped), r1 the three
// destination strides, r2 the three source strides, r3 the three
// destination plane pointers (moved to the rectangle's corner), the three
// source plane pointers' address on the stack. r3-r11 preserved.
#pragma once

#include <cstdint>

#include "camimg/blitcontext.h"

namespace camimg {

// STMFD sp!, {r3-r11, lr}; SUB sp, sp, #244 and its inverse.
void EmitBlitPrologue(int32_t* count, uint32_t** cursor);
void EmitBlitEpilogue(int32_t* count, uint32_t** cursor);
// Rectangle to frame slot 128, destination strides to 104, destination
// planes to 80, source strides to 56, source planes (from sp + 284) to 32.
void EmitArgCopy(int32_t dstPlanes, int32_t srcPlanes, int32_t* count, uint32_t** cursor);
// The direct routines' copy: rectangle corner to 92 and size to 100,
// destination strides to 80 and planes to 56 (moved back by one sample
// less than a block when mirrored horizontally), source strides to 44 and
// planes to 20 (moved to the source origin column).
void EmitArgCopyDirect(const BlitContext* c, int32_t* count, uint32_t** cursor);
// posReg holds the first destination coordinate; stores the step and the
// position one step (or half a step and half a pixel) before it.
void EmitStepSetup(uint32_t step, int32_t stepSlot, int32_t startSlot, int32_t dstOrigin,
                   int32_t srcOrigin, int32_t posReg, int32_t interpolate, int32_t* count,
                   uint32_t** cursor);
// position += step << shift; integer part clamped from below to limit with
// a zero fraction there. Uses r10-r12.
void EmitAdvanceSplit(int32_t intReg, int32_t fracReg, int32_t stepSlot, int32_t posSlot,
                      int32_t limit, int32_t storeBack, int32_t shift, int32_t* count,
                      uint32_t** cursor);
// Rd = word (index from the frame slot) of the table appended at word
// tableLabel, plus wordOffset.
void EmitTableLoad(int32_t rd, int32_t indexSlot, int32_t wordOffset, int32_t tableLabel,
                   int32_t* count, uint32_t** cursor);

// Per pixel of the routine's 2 x 2 block (bit 0 column, bit 1 row): the
// order they are processed in, which pixel's chroma each uses, and whether
// it writes chroma.
struct BlockPlan {
  int32_t order[4];
  int32_t chromaFrom[4];
  int32_t storeChroma[4];
};
void BlitBlockPlan(const BlitContext* c, BlitGenerator kind, BlockPlan* plan);

// Words of the context's routine as the sizing pass counts them.
int32_t BlitGenCount(const BlitContext* c);
// Generation whose writing pass emits extra words (tests of the guard that
// keeps a pass from writing past the counted size).
int32_t BlitGenerateSkewed(BlitContext* c, int32_t extraPass1Words);

// k[out][0..2] times red, green, blue plus k[out][3]; Y, U, V.
void DirectCoefficients(uint32_t code, int32_t k[3][4]);
int32_t DirectLumaShift(uint32_t code);

}  // namespace camimg
