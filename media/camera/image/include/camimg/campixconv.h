// The camera's pixel converter: the media suite's interface without code
// written at run time. Two different RGB, palette or grey formats go
// through the media suite's line converter a row at a time; YUV to RGB,
// RGB to YUV, YUV rescaling and 24- to 16-bit RGB go through a fixed set
// of compiled routines chosen once per conversion (PixBlitCreate).
// Rectangles are left, top, right, bottom in pixels of their image; plane
// pointers are the images' first pixels. 24-bit RGB is written and read
// as three bytes, lowest first, of the value its masks describe (first
// mask red, second green, third blue); 16-bit as two bytes.
#pragma once

#include <cstdint>

#include "camimg/campixfmt.h"
#include "media/lineconv.h"

namespace camimg {

struct PixBlitContext;
typedef int32_t (*PixBlitFn)(PixBlitContext* c);

enum PixBlitRoutine : int32_t {
  kPixBlitNone,
  kPixBlitYuvScale,
  kPixBlitYuvToRgb24,
  kPixBlitYuvToRgb,
  kPixBlitRgb24ToRgb16,
  kPixBlitRgb24ToYuv,
  kPixBlitRgb16ToYuv,
  // Chosen only with options word 0 bit 1:
  kPixBlitYuvScaleOption,     // same-kind YUV rescaling
  kPixBlitYuvToRgb565Fifths,  // YUV (772..775) to RGB565, 5 pixels and rows to 4
  kPixBlitYuvToRgbBilinear,   // YUV to RGB, luma between neighbours
};

// Options block: word 0 bit 1 asks for the option routines (the 4/5
// shrink to RGB565 and YUV to RGB with bilinear luma), word 3 the
// orientation: bit 0 swap axes, bit 1 mirror horizontally, bit 2 mirror
// vertically.
struct PixConvOptions {
  uint32_t word[10];
};

struct PixBlitContext {
  uint8_t* dst[3];
  const uint8_t* src[3];
  int32_t dstStride[3];
  int32_t srcStride[3];
  uint32_t options0;
  uint32_t orientation;
  int32_t stepX, stepY;  // 16.16 source pixels per destination pixel
  PixFmtInfo srcInfo;    // kinds mapped: YUV 772-775, others 256
  PixFmtInfo dstInfo;
  int32_t srcRectMade[4], srcRect[4];
  int32_t dstRectMade[4], dstRect[4];
  const uint8_t* limit;  // indexable from -256 to 1151
  const int16_t* crToR;
  const int16_t* cbToB;
  const int32_t* crToG;
  const int32_t* cbToG;
  PixBlitFn routine;
  PixBlitRoutine which;
};

struct CamPixConv {
  PixBlitContext* blit;
  LineConv* line;
  int32_t useLine;
};

// Null when memory runs out or no routine serves the pair.
CamPixConv* PixConvCreate(const PixConvOptions* options, const int32_t dstRect[4],
                          const PixFmtInfo* dstInfo, const int32_t srcRect[4],
                          const PixFmtInfo* srcInfo);
// Line converter: the rows of the rectangles (their widths the same);
// 2 without rectangles. Else PixBlitRun's result.
int32_t PixConvRun(CamPixConv* conv, uint8_t* const dst[3], const int32_t dstRect[4],
                   const int32_t dstStrides[3], const int32_t srcRect[4],
                   const uint8_t* const src[3], const int32_t srcStrides[3]);
void PixConvDestroy(CamPixConv* conv);
// The line converter's; 3 for a blit context or no converter.
int32_t PixConvSetMode(CamPixConv* conv, int32_t mode);
int32_t PixConvSetPalettes(CamPixConv* conv, const uint8_t* srcPalette, const uint8_t* dstPalette);
int32_t PixConvSetAlphaSense(CamPixConv* conv, int32_t sense);

PixBlitContext* PixBlitCreate(const PixConvOptions* options, const int32_t dstRect[4],
                              const PixFmtInfo* dstInfo, const int32_t srcRect[4],
                              const PixFmtInfo* srcInfo);
// Rectangles null: those given at creation. The routine's result: 0, or 2
// for what it cannot convert.
int32_t PixBlitRun(PixBlitContext* c, uint8_t* const dst[3], const int32_t dstRect[4],
                   const int32_t dstStrides[3], const int32_t srcRect[4],
                   const uint8_t* const src[3], const int32_t srcStrides[3]);
void PixBlitDestroy(PixBlitContext* c);

}  // namespace camimg
