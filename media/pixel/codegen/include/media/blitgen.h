// The blit routine generators: the routine frame and prologue shared by
// every generated routine, the colour sequences (YUV to RGB through the
// appended colour table, RGB to YUV by shifts and additions), the 2x2
// block sequences and the unscaled generator with its word-moving bodies.
//
// A generated routine is called with the band rectangle (r0), the
// destination pitches (r1), the source pitches (r2), the destination start
// pointers (r3) and the source plane bases (fifth argument, on the stack).
// After the prologue r0-r2 hold the source planes, r3-r5 the destination
// planes; the pitches and derived values live in frame slots.
#pragma once

#include <cstdint>

#include "media/armemit.h"
#include "media/blitrecord.h"

struct BlitGenScratch {
  int32_t labels[10];
  int32_t srcPlanes, dstPlanes;
  int32_t colsPerStep, rowsPerStep;
  int32_t passIndex, passCount;
  int32_t bodyKind;             // 0 the 2x2 body; 1 packed to 16-bit RGB, 2 packed to planar,
                                // 4 the per-plane word copy
  int32_t packedSource;         // the source is packed 4:2:2
  int32_t yPos[2], uPos, vPos;  // its byte positions in a group
  int32_t srcFlags, dstFlags;
  // Level-3 blocks: destination slot of each source pixel and its inverse,
  // the chroma anchors, and for each destination anchor slot the source
  // pixel whose chroma it stores (-1 for none).
  int32_t l3Slot[4], l3Inverse[4];
  int32_t srcAnchor[4], dstAnchor[4], anchorSource[4];
  // Level-3 routines: the direction, doubling (each source pixel onto 2x2
  // destination pixels), the two sides' bits per pixel, and the width of
  // the colour table's PC-relative address (8, or 16 when it is far).
  int32_t l3Direction, l3Doubling, dstDepth, srcDepth, tableWidth;
  ArmCodeGen* g;
};

// Source and destination flags of the frame.
constexpr int32_t kBlitKeepPlanes = 1, kBlitKeepPitches = 2, kBlitRowSkips = 4, kBlitTranslate = 8,
                  kBlitScaledLayout = 0x100, kBlitSaveRect = 0x200;

// The frame's slot offsets and size into r->slots.
void BlitGenLayoutFrame(BlitBuildRecord* r, int32_t srcFlags, int32_t dstFlags);
// Keeps a routine ArmGenerate made in its sub-blitter (entry and length in
// words); a failed generation leaves the sub-blitter without code.
int32_t BlitGenKeepRoutine(SubBlitter* sub, int32_t status, void* entry);
void BlitGenEmitPrologue(BlitBuildRecord* r, BlitGenScratch* s, int32_t srcFlags, int32_t dstFlags);
void BlitGenEmitEpilogue(BlitBuildRecord* r, BlitGenScratch* s);
// Side 0 the destination, 1 the source.
void BlitGenEmitPlaneSetup(BlitBuildRecord* r, BlitGenScratch* s, int32_t flags, int32_t side);
void BlitGenEmitStartPos(BlitBuildRecord* r, BlitGenScratch* s, uint32_t step, int32_t slot,
                         int32_t dstOrigin, int32_t srcOrigin, int32_t coordReg);
void BlitGenEmitRowSkip(BlitBuildRecord* r, BlitGenScratch* s, int32_t transposed, int32_t slot,
                        int32_t xSub, int32_t ySub, int32_t bytesPerPixel, int32_t widthReg,
                        int32_t pitchReg, int32_t resultReg);

// Colour sequences. The colour table is appended at label 6.
void BlitGenEmitTableAddress(BlitGenScratch* s, int32_t reg);
// Tu, Tv of U in u and V in v into tu, tv (scratch: the table register).
void BlitGenEmitYuvToRgbChroma(BlitBuildRecord* r, BlitGenScratch* s, int32_t u, int32_t v,
                               int32_t tu, int32_t tv, int32_t table);
// Y in r6, Tu/Tv in tu/tv: red, green, blue channels into r6, r7, r8
// (scratch r9 and r12).
void BlitGenEmitYuvToRgbLuma(BlitBuildRecord* r, BlitGenScratch* s, int32_t tu, int32_t tv);
void BlitGenShiftOr(int32_t op, int32_t rd, int32_t rn, int32_t rm, int32_t amount, ArmCodeGen* g);
// out (|)= (value >> fraction) << 8 * byte.
void BlitGenPlaceByte(int32_t out, int32_t value, int32_t fraction, int32_t byte, int32_t orIn,
                      int32_t scratch, ArmCodeGen* g);
// Y of R, G, B registers for the destination's standard into out (acc scratch).
void BlitGenEmitRgbToY(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                       int32_t blue, int32_t out, int32_t acc);
void BlitGenEmitRgbToU(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                       int32_t blue, int32_t out, int32_t acc);
void BlitGenEmitRgbToV(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                       int32_t blue, int32_t out, int32_t acc);
void BlitGenEmitRgbToUv(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                        int32_t blue, int32_t outU, int32_t outV, int32_t acc);

// Level-3 block sequences. Registers are the caller's; -1 skips an output.
void BlitGenL3PixelSlot(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenL3ChromaAnchors(BlitBuildRecord* r, BlitGenScratch* s);
// Both sides RGB with equal bits per pixel and equal green and red masks.
int32_t BlitSameRgbLayout(const BlitBuildRecord* r);
// The four standards' formulas, the result's byte placed at `byte` of out
// (ORed in when orIn).
void BlitGenEmitRgbToY601Video(int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
                               int32_t byte, int32_t orIn, ArmCodeGen* g);
void BlitGenEmitRgbToY601Full(int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
                              int32_t byte, int32_t orIn, ArmCodeGen* g);
void BlitGenEmitRgbToY709Video(int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
                               int32_t byte, int32_t orIn, ArmCodeGen* g);
void BlitGenEmitRgbToY709Full(int32_t red, int32_t green, int32_t blue, int32_t out, int32_t acc,
                              int32_t byte, int32_t orIn, ArmCodeGen* g);
void BlitGenEmitRgbToUv601Video(int32_t red, int32_t green, int32_t blue, int32_t outU,
                                int32_t outV, int32_t acc, int32_t byte, int32_t orIn,
                                ArmCodeGen* g);
void BlitGenEmitRgbToUv601Full(int32_t red, int32_t green, int32_t blue, int32_t outU, int32_t outV,
                               int32_t acc, int32_t byte, int32_t orIn, ArmCodeGen* g);
void BlitGenEmitRgbToUv709Video(int32_t red, int32_t green, int32_t blue, int32_t outU,
                                int32_t outV, int32_t acc, int32_t byte, int32_t orIn,
                                ArmCodeGen* g);
void BlitGenEmitRgbToUv709Full(int32_t red, int32_t green, int32_t blue, int32_t outU, int32_t outV,
                               int32_t acc, int32_t byte, int32_t orIn, ArmCodeGen* g);
// Channels (top bit on bit 7) of a source pixel in `pixel`: a 16-bit one
// in half 0 or 1 of the word, or a 32-bit one (half 0).
void BlitGenUnpackRgb16(BlitBuildRecord* r, BlitGenScratch* s, int32_t pixel, int32_t half,
                        int32_t red, int32_t green, int32_t blue);
// A 24-bit source pixel at [base, #offset] as channels: whole-byte masks
// by single byte loads, any other layout assembled and masked (scratch).
void BlitGenFetchRgb24(BlitBuildRecord* r, BlitGenScratch* s, int32_t base, int32_t offset,
                       int32_t red, int32_t green, int32_t blue, int32_t scratch);
// One 16- or 32-bit source pixel into the destination layout, channel by
// channel (narrowing truncates, widening appends zeros).
void BlitGenRepackRgb(BlitBuildRecord* r, BlitGenScratch* s, int32_t in, int32_t out,
                      int32_t scratch);
// 8-bit channels into the destination layout.
void BlitGenPackChannels(BlitBuildRecord* r, BlitGenScratch* s, int32_t red, int32_t green,
                         int32_t blue, int32_t out, int32_t scratch);
// Two rows of two 24-bit pixels, each row as lo (pixel 0 and byte 0 of
// pixel 1) and hi (bytes 1-2 of pixel 1): word then halfword on a word
// boundary, halfword then word two bytes past one, chosen at run time.
void BlitGenStore24Pair(int32_t ptr, int32_t pitch, int32_t lo0, int32_t hi0, int32_t lo1,
                        int32_t hi1, int32_t scratch, int32_t scratch2, ArmCodeGen* g);
void BlitGenStore32Block(int32_t ptr, int32_t pitch, const int32_t pixels[4], int32_t scratch,
                         ArmCodeGen* g);
// Cb and Cr of a block by the destination's planar kind: bytes (4:2:0),
// halfwords of two columns (halved vertically), row 0 and 1 bytes at the
// chroma pitch (halved horizontally), or a halfword per row (4:4:4).
void BlitGenStoreChroma(BlitBuildRecord* r, int32_t cb, int32_t cr, int32_t uPtr, int32_t vPtr,
                        int32_t uPitch, int32_t vPitch, int32_t scratch, ArmCodeGen* g);
// ptr += columns x bytes per pixel / sub-sampling (doubled in the exact
// half-step mode), or that many pitches when transposing.
void BlitGenAdvance(int32_t ptr, int32_t columns, int32_t bytesPerPixel, int32_t subsampling,
                    int32_t exactHalf, int32_t pitch, int32_t scratch, ArmCodeGen* g);

// A block's source pixels with post-incremented loads: 16 bits, one word
// per row (out[0] row 0, out[1] row 1); 32 bits, two words per row.
void BlitGenFetchRgbBlock(BlitBuildRecord* r, BlitGenScratch* s, int32_t row0, int32_t row1,
                          const int32_t out[4]);
// The 16- or 32-bit pixel at the 16.16 column position of a row.
void BlitGenFetchRgbScaled(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t posX,
                           int32_t out, int32_t scratch);
void BlitGenFetchRgb24Scaled(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t posX,
                             int32_t red, int32_t green, int32_t blue, int32_t scratch,
                             int32_t scratch2);
// A converted pixel into the block's output by its slot: 16 bits, half of
// word slot >> 1 (ORed; the words start at 0); 24 bits, its row's lo/hi
// pair (out[2 x row], out[2 x row + 1]); 32 bits, stored at ptr (+4,
// +pitch).
void BlitGenPackRgbPixel(BlitBuildRecord* r, BlitGenScratch* s, int32_t pixel, int32_t slot,
                         const int32_t out[4], int32_t ptr, int32_t pitch, int32_t scratch);
// Four 16-bit pixels (two words, rows 0 and 1) converted into out0/out1
// by the slot map; four 32-bit pixels converted into out[slot].
void BlitGenConvertRgbBlock16(BlitBuildRecord* r, BlitGenScratch* s, int32_t word0, int32_t word1,
                              int32_t out0, int32_t out1, int32_t scratch, int32_t scratch2,
                              int32_t scratch3);
void BlitGenConvertRgbBlock32(BlitBuildRecord* r, BlitGenScratch* s, const int32_t in[4],
                              const int32_t out[4], int32_t scratch);
// The block's output: 16 bits two words, 24 bits the pair store, 32 bits
// the four-word store.
void BlitGenStoreRgbBlock(BlitBuildRecord* r, BlitGenScratch* s, int32_t ptr, int32_t pitch,
                          const int32_t out[4], int32_t scratch, int32_t scratch2);

// 2x2 block sequences.
void BlitGenEmitPlaneAccess(BlitGenScratch* s, int32_t op, int32_t step, int32_t hf, int32_t vf,
                            int32_t value, int32_t plane, int32_t s1, int32_t s2, int32_t pitchSlot,
                            int32_t transposed, int32_t exchange, int32_t row, int32_t col);
void BlitGenEmitChromaAccess(BlitBuildRecord* r, BlitGenScratch* s, int32_t op, int32_t side,
                             int32_t row, int32_t col);
void BlitGenEmitFetchRgb(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t col);
void BlitGenEmitPackRgb(BlitBuildRecord* r, BlitGenScratch* s, int32_t target);
void BlitGenEmitStoreRgb(BlitBuildRecord* r, BlitGenScratch* s, int32_t pitchReg, int32_t row,
                         int32_t col);
void BlitGenEmitStorePixel(BlitBuildRecord* r, BlitGenScratch* s, int32_t row, int32_t col,
                           int32_t storeChroma, int32_t pitchReg);
void BlitGenEmitYuvRemap(BlitBuildRecord* r, BlitGenScratch* s, int32_t chroma);
void BlitGenEmitRgbToYuv(BlitBuildRecord* r, BlitGenScratch* s, int32_t chroma);
void BlitGenEmitDstAdvance(BlitBuildRecord* r, BlitGenScratch* s, int32_t pitchReg);
void BlitGenEmitAddRowSkips(BlitGenScratch* s, int32_t count, int32_t slot, int32_t a, int32_t b,
                            int32_t c);

// The unscaled generator: 0, -1 (no code buffer), -2 (not writable). On
// success the record's sub-blitter holds the code, its entry and words.
int32_t BlitGenEmitUnscaled(BlitBuildRecord* r);
void BlitGenEmitRowSetup(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenEmitUnscaledBlock(BlitBuildRecord* r, BlitGenScratch* s);
// Bodies 1 and 2: a packed 4:2:2 source moved a group (word) at a time.
void BlitGenEmitPackedSetup(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenEmitPackedToRgb(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenEmitPackedToPlanar(BlitBuildRecord* r, BlitGenScratch* s);
// target = (word >> 8 x lane) & 255; one instruction with a mask register
// holding 255 (mask >= 0), else two.
void BlitGenEmitExtractByte(int32_t target, int32_t word, int32_t lane, int32_t mask,
                            ArmCodeGen* g);
// Body 4: one plane of a planar-to-planar copy per pass, 4x4 luma steps.
void BlitGenEmitPlanePassSetup(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenEmitPlaneCopy(BlitBuildRecord* r, BlitGenScratch* s);

// Sample fetches of the scaled loops. Inputs: r0 the plane's row pointer,
// r12 the integer source x, r1 the right neighbour's x, r11 the x fraction
// (0-65535); the frame's next-row slot holds the byte offset to the next
// source row (0 when the y fraction is 0) and its fraction slot the y
// fraction. One interpolation step is a + ((b - a) * w >> 16).
//
// Variant word: odd selects SMLAWB for each step. SMLAWB takes the
// fraction's low half as signed, so fractions of 0x8000 and above would
// weigh negatively: the scaled loops always emit the MUL form
// (BlitGenLerpVariant), and the SMLAWB form is kept for its words only.
int32_t BlitGenLerpVariant(int32_t tuningWord);
// One byte at [row + x * step]; exchange (non-zero) is EORed into x
// around the load (the pixel index inside a packed pair).
void BlitGenEmitNearestPlane(BlitGenScratch* s, int32_t step, int32_t result, int32_t row,
                             int32_t x, int32_t exchange);
// One byte interpolated from its four neighbours; samples land in
// scratch1 (top left), scratch2 (top right), scratch3 (bottom left) and
// result (bottom right) before they are weighed.
void BlitGenEmitBilinearPlane(BlitGenScratch* s, int32_t fractionSlot, int32_t step, int32_t result,
                              int32_t row, int32_t x, int32_t neighbour, int32_t fx,
                              int32_t scratch1, int32_t scratch2, int32_t scratch3,
                              int32_t nextRowSlot, int32_t exchange, int32_t variant);
// One channel (shift, width) of the samples {top left, top right, bottom
// left, bottom right} widened to 8 bits with its top bit at bit 7 and,
// with interpolate, weighed. In place, the sample registers are the
// scratch (the last channel).
void BlitGenEmitLerpChannel(BlitGenScratch* s, int32_t fractionSlot, int32_t result,
                            const int32_t samples[4], int32_t scratch1, int32_t scratch2,
                            int32_t fx, int32_t shift, int32_t width, int32_t interpolate,
                            int32_t inPlace, int32_t variant);
// A one-plane RGB pixel of 16, 24 or 32 bits at x (and, with interpolate,
// its three neighbours) into r9, r10, r2, r1. With needsRepack its
// channels (shifts and widths lowest mask first) land in r6 (third mask),
// r7 (second) and r8 (first) as 8-bit values; otherwise r6 is the raw
// pixel.
void BlitGenEmitFetchRgbScaled(BlitGenScratch* s, int32_t nextRowSlot, int32_t fractionSlot,
                               int32_t step, int32_t interpolate, int32_t bitsPerPixel,
                               const int32_t shifts[3], const int32_t widths[3], int32_t exchange,
                               int32_t variant, int32_t needsRepack);
// Palette index of bits (1, 2, 4, 8) per pixel from the byte [base,
// index], shifted right by shiftReg (-1 none) and masked.
void BlitGenEmitPaletteIndex(BlitGenScratch* s, int32_t bits, int32_t result, int32_t base,
                             int32_t index, int32_t shiftReg);
// A palette pixel (the first pixel of a byte in its highest bits) looked
// up in the palette at label 9 (entries blue, green, red from the low
// byte): red, green and blue in r6, r7 and r8.
void BlitGenEmitFetchPalette(BlitGenScratch* s, int32_t fractionSlot, int32_t nextRowSlot,
                             int32_t interpolate, int32_t bits, int32_t variant);

// The walks of the scaled loops (levels 1 and 2) and the level-3 direct and
// scaled routines, a pixel or a 2x2 block of the band a step as the
// record's walk tables give: every source layout whose plane factors are
// 1, 2 or 4 (planar, packed and luminance-only YUV, 16-, 24- and 32-bit
// RGB, palettes with the palette after the code), nearest or bilinear,
// into RGB of 8 to 32 bits or any YUV destination, in every orientation.
// Each returns 0 (without words for a build outside that set), -1 for a
// build of another generator or without a code buffer, -2 when the buffer
// is not made writable; BlitGenEmitL3Direct gives 1 for YUV to YUV.
int32_t BlitGenWalkHasWords(const BlitBuildRecord* r);
// The generic walk's routine for a record of that generator.
int32_t BlitGenEmitWalk(BlitBuildRecord* r, int32_t generator);

// The level-3 direct routine's own layout: row pairs of 2x2 blocks walked
// with pointers - planar or luminance-only YUV (chroma halved or not) into
// 16-, 24- or 32-bit RGB, doubling into 16 bits, RGB to RGB (a copy, or
// channels of at most 8 bits), RGB to planar or luminance-only YUV. Covers
// says whether a record is one of those; the other direct routes take the
// walk.
int32_t BlitGenL3DirectCovers(const BlitBuildRecord* r);
int32_t BlitGenEmitL3DirectLaidOut(BlitBuildRecord* r);
// The scaled level-3 routines' own layout: the same sides, nearest
// samples by 16.16 column accumulators, row groups (two rows into RGB, four
// into YUV, a pass per destination plane) whose row pointers are computed
// once; for builds whose samples all lie inside the source clip. The
// others take the walk.
int32_t BlitGenL3ScaledCovers(const BlitBuildRecord* r);
int32_t BlitGenEmitL3ScaledLaidOut(BlitBuildRecord* r);
// Their pieces: a row group's row pointers (plane 0-2, or 3 for every
// source plane) and the row position moved on; a destination plane's
// pointer moved to the next group; the 2x2 bodies into RGB.
void BlitGenL3RowGroupSetup(int32_t rows, int32_t plane, BlitGenScratch* s, BlitBuildRecord* r);
void BlitGenL3RowGroupEnd(int32_t rows, int32_t plane, BlitGenScratch* s, BlitBuildRecord* r);
void BlitGenL3ScaledYuvToRgb(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenL3ScaledRgbToRgb(BlitBuildRecord* r, BlitGenScratch* s);
// 1 when every nearest sample of the build's destination area lies in the
// source clip (the loops that do not clamp need it).
int32_t BlitGenSamplesInside(const BlitBuildRecord* r);
// The general level's scaled loop in its own layout: a pixel a step,
// samples by a 16.16 column accumulator from row pointers computed once a
// row, from planar, packed or luminance-only YUV, 16-, 24-, 32-bit RGB or
// palettes into RGB of 8 to 32 bits or planar, packed or luminance-only
// YUV; nearest or bilinear (YUV, palettes or RGB of whole-byte channels),
// the columns whose samples would leave the source clip in a clamped body
// and the row position clamped where the area's rows need it. The others
// take the walk.
int32_t BlitGenL1Covers(const BlitBuildRecord* r);
int32_t BlitGenEmitL1LaidOut(BlitBuildRecord* r);
// Both loops by their step pair: (1, 1) the general level's, (2, 2) the
// pair level's; -1 for another pair or a build they do not cover.
int32_t BlitGenEmitScaled(BlitBuildRecord* r, int32_t rowsPerStep, int32_t colsPerStep);
// The pair level's loop likewise (nearest or bilinear): 2x2 blocks in the
// pixel tables' order and chroma sharing, two source rows a step, stored
// by the block sequences and moved on by the row skips.
int32_t BlitGenL2Covers(const BlitBuildRecord* r);
int32_t BlitGenEmitL2LaidOut(BlitBuildRecord* r);
// Level-3 frame: row counter, row start, column start, row position,
// column end, source planes and pitches, destination planes and pitches,
// row end, band, then row skips (pointer walk) or row pointers.
void BlitGenL3LayoutFrame(BlitBuildRecord* r, int32_t pointerWalk);
// The destination pointers moved for mirrored columns, the 16.16 column
// and row starts, and (1:1 or doubling) the source planes moved to them.
void BlitGenL3StartPos(int32_t rowsPerStep, BlitGenScratch* s, BlitBuildRecord* r);
// Width and height (halved when doubling) into the band, the row counter
// cleared, the column end (width x factor, plus the column start) and the
// first row end.
void BlitGenL3Extent(int32_t columnFactor, BlitBuildRecord* r, BlitGenScratch* s);
// Tuning 4: preloads of the coming rows of every source plane.
void BlitGenL3Prefetch(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenL3DirectRowEnd(BlitGenScratch* s, BlitBuildRecord* r);
void BlitGenL3DirectYuvToRgb(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenL3DirectRgbToRgb(BlitBuildRecord* r, BlitGenScratch* s);
void BlitGenL3DirectRgbToYuv(BlitBuildRecord* r, BlitGenScratch* s);
int32_t BlitGenEmitL1(BlitBuildRecord* r);
int32_t BlitGenEmitL2(BlitBuildRecord* r);
int32_t BlitGenEmitL3Direct(BlitBuildRecord* r);
int32_t BlitGenEmitL3ToRgb(BlitBuildRecord* r);
int32_t BlitGenEmitL3ToYuv(BlitBuildRecord* r);
