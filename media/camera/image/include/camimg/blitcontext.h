// The camera's blit context: converts one image into another in a single
// pass between packed RGB, luma-only and planar YUV layouts, with scaling,
// a quarter turn and mirroring, through colour tables and a coordinate map
// built at creation and an ARM routine written for exactly that
// conversion. On this host the routine's words are run by the native
// blitter (same arithmetic, tables and addressing) or, on request, by the
// ARM interpreter. Result codes: 0 success, 1 generator failed, 2 bad
// argument, 3 unsupported, 4 out of memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct CodeBuffer;

namespace camimg {

// Ten words. Word 3: RGB bits per pixel, YUV colour matrix (0x10001 BT.601
// studio, 0x10002 BT.601 full, 0x20001 BT.709 studio, 0x20002 BT.709 full).
// Words 4-6: RGB masks (red, green, blue) or, for kinds 768/1024, the
// horizontal subsampling of planes 0-2; words 7-9 their vertical one.
struct BlitImageDesc {
  uint32_t kind;
  uint32_t width, height;
  uint32_t bitsOrMatrix;
  uint32_t w4, w5, w6;
  uint32_t w7, w8, w9;  // w8 of an RGB source: a palette handle (below)
};
static_assert(sizeof(BlitImageDesc) == 40, "ten words");

// 21 words.
struct BlitParams {
  int32_t flags;  // 1 swap axes, 2 mirror x, 4 mirror y
  int32_t useRunRect;
  int32_t filter;  // 2 bilinear
  int32_t brightness, contrast, saturation;
  int32_t srcOriginX, srcOriginY;
  int32_t dstOriginX, dstOriginY;
  int32_t srcClip[4];
  int32_t dstRect[4];
  int32_t unused18;  // 4: the unscaled block routine preloads its source rows
  int32_t uniformScale;
  int32_t mode;  // 1 permits the direct generators; the camera passes 3
};
static_assert(sizeof(BlitParams) == 84, "21 words");

struct BlitPlaneSet {
  int32_t kind;
  int32_t hsub[3], vsub[3];
  int32_t bps[3];  // bytes from one sample to the next (negative: mirrored x)
  int32_t stride[3];
  uint8_t* plane[3];
  int32_t packed422, yuv;
  int32_t maskBits[3], maskLow[3];
  int32_t perPlane[3];
  int32_t bitsPerPixel;
  int32_t planeCount;
  int32_t offset[3];
};

enum BlitGenerator : int32_t {
  kGenGeneral = 1,
  kGenBlock,
  kGenBlockScaled,
  kGenDirect,
  kGenScaledToRgb,
  kGenScaledToYuv,
};

// Conversion classes.
enum : int32_t { kYuvToYuv = 0, kYuvToRgb = 1, kRgbToRgb = 2, kRgbToYuv = 3 };

struct BlitContext {
  uint32_t* routine;  // the generated words
  int32_t routineWords;
  BlitImageDesc dst, src;
  BlitParams params;
  uint32_t stepX, stepY, invStepX, invStepY;  // 16.16
  int32_t swap, mirrorX, mirrorY;
  int32_t dstOriginX, dstOriginY, srcOriginX, srcOriginY;
  int32_t interpolate[3];
  int32_t mode;
  int32_t srcFull[4], dstRect[4], srcClip[4];
  int32_t span[4];  // first column, first row, end column, end row
  BlitPlaneSet srcSet, dstSet;
  int32_t walkOriginX, walkOriginY;
  int32_t walkBps[3], walkHsub[3], walkVsub[3];
  CodeBuffer* code;
  // Colour tables: one block, the coordinate map behind them.
  uint8_t* block;
  int32_t yIndex, uIndex, vIndex;  // word indices inside the block
  int32_t blockSize;               // without the work area
  int32_t workOffset, workSize;    // the coordinate map
  int32_t filtered, clip8, general, conversion;
  int32_t lumaGain, gOffset, rOffset, bOffset, gFromV, rFromV, gFromU, bFromU;
  int32_t chanShift[3], chanBias[3];
  BlitGenerator generator;
  // A palettised source's entries (0x00RRGGBB), copied at creation; the
  // routine carries them behind its tables.
  int32_t paletted;
  uint32_t palette[256];
  // The unscaled block routine copies planes word by word (layout changes
  // between planar YUV kinds of equal subsampling, nothing turned).
  int32_t planeCopy;
};

// A descriptor word cannot hold a host pointer, so a palettised RGB source
// (bits per pixel 1, 2, 4 or 8) names its palette by a handle in word 8.
// Registration copies the entries (0x00RRGGBB, 1 to 256 of them; missing
// ones read black) and answers a non-zero handle, 0 when refused. Creation
// copies the palette into the context, so a handle may be released as
// soon as its contexts are created; an unknown handle answers 2.
uint32_t BlitPaletteRegister(const uint32_t* entries, uint32_t count);
void BlitPaletteRelease(uint32_t handle);

int32_t BlitContextCreate(const BlitImageDesc* dst, const BlitImageDesc* src,
                          const BlitParams* params, BlitContext** out);
// Plane pointers, strides and the plane sizes in bytes of both sides; the
// rectangle (left, top, right, bottom) is read only when useRunRect is set.
// 2 when an argument is missing or the rectangle, a stride or a plane
// size does not hold what the descriptors say the routine touches.
int32_t BlitContextRun(BlitContext* c, uint8_t* const dst[3], const int32_t* rect,
                       const int32_t dstStrides[3], uint8_t* const src[3],
                       const int32_t srcStrides[3], const size_t dstBytes[3],
                       const size_t srcBytes[3]);
void BlitContextDestroy(BlitContext* c);

// Runs the generated words in the ARM interpreter instead of the native
// blitter (tests and the bench); 0 native.
// TREK_CAMBLIT_ARMEXEC=1 sets it at the first run. A run in the
// interpreter that faults answers 1.
void BlitContextSetRunArmexec(int32_t on);
// Instructions the last interpreted run took.
uint64_t BlitContextLastArmexecSteps();

// Direct generators' RGB to YUV for one 8-bit pixel (colour-space code).
void DirectRgbToYuv(uint32_t code, int32_t r, int32_t g, int32_t b, int32_t* y, int32_t* u,
                    int32_t* v);

}  // namespace camimg
