// The blit context: converts a source image into a destination image in
// one pass - pixel format, per-axis scale, quarter turns, mirrors, a
// source clip and, for YUV, brightness, contrast and saturation.
//
// BlitterCreate decides everything that does not change between runs and
// writes the ARM routines for it into code buffers; BlitterRun supplies
// plane pointers, pitches and a rectangle. A context of level 256 holds
// three routines (any alignment, pairs, quads) and splits every run into
// an aligned middle and edge strips. On this host a run goes through the
// native routine built from the same record (media/blitnative.h); with
// BlitterSetRunArmexec(1) the generated words run in the ARM interpreter
// instead (a routine without words then writes nothing and the run counts
// as faulted).
//
// Results: 0; 2 null or contradictory arguments; 3 an unsupported layout
// or pair; 4 memory exhausted; -1/-2 a code buffer that could not be
// allocated or made writable.
#pragma once

#include <cstdint>

#include "media/blitsetup.h"

struct CodeBuffer;
struct BlitNativeState;

// One side's planes. Packed YUV kinds count three planes whose pointers
// address the Y, U and V bytes of the first pixel group.
struct BlitPlaneSet {
  uint32_t kind;
  int32_t step[3];  // bytes per sample step; the destination's negated when mirroring columns
  int32_t pitch[3];
  uint8_t* plane[3];  // written by each run
  int32_t packedYuv;
  int32_t planar;
  int32_t planeCount;  // 1 or 3 (as the routines see the side)
  int32_t offset[3];   // Y, U, V inside a packed group
  int32_t bitsPerPixel;
};

// Which generator wrote a routine's words.
enum BlitGenerator : int32_t {
  kBlitGenL1 = 1,        // scaled loops, level 1
  kBlitGenL2 = 2,        // scaled loops, level 2
  kBlitGenUnscaled = 3,  // unscaled 2x2 and word-moving bodies
  kBlitGenL3Direct = 4,
  kBlitGenL3ToYuv = 5,
  kBlitGenL3ToRgb = 6,
};

struct SubBlitter;
// The native routine: the generated routine's five arguments, plus the
// sub-blitter whose record it was built from.
using BlitNativeFn = void (*)(const SubBlitter* sub, const int32_t rect[4],
                              const int32_t dstPitches[3], const int32_t srcPitches[3],
                              uint8_t* const dstStarts[3], uint8_t* const srcBases[3]);

struct SubBlitter {
  void* entry;  // the generated words; null when no generator here writes this route
  int32_t srcX, srcY;
  int32_t dstX, dstY;
  int32_t tuning;
  int32_t srcWidth, srcHeight;
  int32_t dstWidth, dstHeight;
  int32_t orientation, sampling;
  BlitPlaneSet src;
  BlitPlaneSet dst;
  int32_t dstStep[3], dstHFactor[3], dstVFactor[3];  // before mirroring and transposing
  CodeBuffer* code;
  int32_t transpose, mirrorColumns, mirrorRows;
  uint32_t stepX, stepY;
  uint32_t invStepX, invStepY;
  int32_t dstOriginX, dstOriginY;
  int32_t srcOriginX, srcOriginY;
  int32_t srcRect[4];
  int32_t dstBounds[4];
  // What this build chose, for the runner and the tests.
  int32_t level;        // after the demotions
  int32_t generator;    // BlitGenerator
  int32_t blockSize;    // bands must be multiples of it (1, 2 or 4)
  int32_t codeWords;    // words in code (0 without)
  int32_t body;         // the unscaled generator's body: 0 2x2, 1, 2 packed, 4 per plane
  BlitNativeFn native;  // always set
  int32_t bands;        // bands run so far (observed by tests)
  BlitNativeState* nativeState;
  // Doubling's second routine, for bands whose first pixel is the second
  // of its source pixel's pair (null without).
  void* pairedEntry;
  CodeBuffer* pairedCode;
  int32_t pairedWords;
};

struct Blitter {
  int32_t level;
  SubBlitter* general;
  SubBlitter* pair;
  SubBlitter* quad;
};

// 0 with *out set; on failure *out is null and nothing stays allocated.
// An RGB destination whose 16-bit channels are not 5 or 6 bits wide (the
// 4-4-4 layouts) cannot take YUV and gives 3.
int32_t BlitterCreate(const BlitImageDesc* dst, const BlitImageDesc* src, const BlitParams* params,
                      Blitter** out);
// Rectangle in destination plane coordinates, null for the whole area.
// 0; 2 for a null array or a null plane the layout uses, or for a
// blitter without split whose routine
// needs bands of 2 or 4 and is given a rectangle that is not, or for
// planes off their pixels' alignment: 32-bit planes (either side) whose
// start or pitch is not a multiple of 4, and 16-bit destination planes at
// an odd address or pitch at level 3 (nothing is written then).
int32_t BlitterRun(Blitter* blitter, uint8_t* const dstPlanes[3], const int32_t* rect,
                   const int32_t dstPitches[3], uint8_t* const srcPlanes[3],
                   const int32_t srcPitches[3]);
void BlitterDestroy(Blitter* blitter);
// Maps whichever rectangle is given (any field non-zero) into the other;
// 2 when both or neither pointer is usable, or both are given.
int32_t BlitterMapRect(Blitter* blitter, int32_t dstRect[4], int32_t srcRect[4]);

// Runs the generated words in platform/armexec (1) or the native routines
// (0, the default; TREK_BLIT_ARMEXEC=1 in the environment starts at 1).
// Process-wide; answers the previous setting.
int32_t BlitterSetRunArmexec(int32_t on);
// 1 when a band of the last run through armexec failed in the interpreter
// or had no generated words to run (that band is then not written).
int32_t BlitterArmexecFaulted();
// The interpreter's message for that fault, empty after a clean run.
const char* BlitterArmexecError();

// What each routine of a blitter was routed to (test introspection):
// generator (BlitGenerator, 0 for none), level and whether it has words.
struct BlitterRoute {
  int32_t generator;
  int32_t level;
  int32_t hasWords;
  int32_t body;
};
// 0 with general, pair and quad filled (zeros where absent); 2 for nulls.
int32_t BlitterGetRoutes(const Blitter* blitter, BlitterRoute routes[3]);

// Rectangles: left, top, right, bottom (right and bottom exclusive).
int32_t* RectCopy(int32_t dst[4], const int32_t src[4]);
int32_t* RectTranspose(int32_t rect[4]);
int32_t* RectFlipVertical(int32_t frame[4], int32_t rect[4]);
int32_t* RectFlipHorizontal(int32_t frame[4], int32_t rect[4]);
int32_t* RectClampInto(int32_t rect[4], const int32_t frame[4]);

// One band of one sub-blitter: positions the destination starts, mirrors
// and transposes the band, then calls the routine.
int32_t SubBlitterRunBand(SubBlitter* sub, const int32_t band[4]);
