// Kernels behind ImgTransform and the pixel arithmetic they share with the
// layout conversions. Private to the library (and its tests, which pick
// variants through them). The kernels check nothing: ImgTransform has
// validated sizes, rectangles and steps before it calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imageproc/imgtransform.h"

// The library's only allocation; a seam so tests can make it fail.
extern void* (*ImgHeapAlloc)(size_t);
extern void (*ImgHeapFree)(void*);

enum ImgOrientation {
  ORIENT_IDENTITY,
  ORIENT_MIRROR_LR,
  ORIENT_MIRROR_TB,
  ORIENT_ROT180,
  ORIENT_ROT90,
  ORIENT_ROT270,
  ORIENT_TRANSPOSE,
  ORIENT_ANTITRANSPOSE,
};

// --- pixel arithmetic (BT.601 video range, 8 fraction bits) -------------

struct ImgChroma {
  int32_t tb, tg, tr;
};
struct ImgCarry {
  int32_t b = 0, g = 0, r = 0;
};

inline ImgChroma ImgChromaTerms(uint8_t cb, uint8_t cr) {
  return {YuvCbBlueTab[cb], YuvCbGreenTab[cb] + YuvCrGreenTab[cr], YuvCrRedTab[cr]};
}
inline uint8_t ImgClamp(int32_t v) { return ClampTab[static_cast<size_t>(v + 512)]; }

// One RGB565 pixel with the row's error carries: the low bits of the
// previous pixel's unclamped value are added before truncation to 5-6-5.
inline uint16_t ImgRgb565Pixel(uint8_t y, const ImgChroma& c, ImgCarry& k) {
  const int32_t l = YuvLumaTab[y];
  const int32_t vb = ((l + c.tb) >> 8) + (k.b & 7);
  const int32_t vg = ((l - c.tg) >> 8) + (k.g & 3);
  const int32_t vr = ((l + c.tr) >> 8) + (k.r & 7);
  k.b = vb, k.g = vg, k.r = vr;
  return static_cast<uint16_t>((ImgClamp(vr) >> 3) << 11 | (ImgClamp(vg) >> 2) << 5 |
                               ImgClamp(vb) >> 3);
}

// A horizontal pair sharing one chroma sample. With the short cut, equal
// luma makes the second pixel a copy and keeps the first pixel's carries.
inline void ImgRgb565Pair(uint8_t y0, uint8_t y1, const ImgChroma& c, ImgCarry& k, bool shortcut,
                          uint16_t& p0, uint16_t& p1) {
  p0 = ImgRgb565Pixel(y0, c, k);
  p1 = (shortcut && y0 == y1) ? p0 : ImgRgb565Pixel(y1, c, k);
}

// RGB565 pixels of in-memory images, at any byte address (host order is
// the device's, little-endian).
inline void ImgStore565(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint16_t ImgLoad565(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline int32_t ImgChromaPitch(int32_t pitch) { return (pitch + 1) / 2; }

// --- same-scale 4:2:0 geometry -----------------------------------------

int32_t ImgYuv420CopyWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect,
                            int32_t layout);
int32_t ImgYuv420CropCopy(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect);
int32_t ImgYuv420Mirror(ImgPlanes* dst, const ImgPlanes* src, int32_t mode, int32_t layout);
int32_t ImgYuv420Rotate(ImgPlanes* dst, const ImgPlanes* src, int32_t angle, int32_t layout);
int32_t ImgYuv420RotateCrop(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect,
                            int32_t angle);
int32_t ImgYuv420RotateMirror(const ImgTransformRequest* req, const ImgTransformSource* src);
int32_t ImgYuv420MirrorCrop(const ImgTransformRequest* req, const ImgTransformSource* src);
int32_t ImgYuv420RotateMirrorCrop(const ImgTransformRequest* req, const ImgTransformSource* src);

int32_t ImgYuv420MirrorLR(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420MirrorTB(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420Rotate180(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420Rotate90(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420Rotate270(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420MirrorLRWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect);
int32_t ImgYuv420MirrorTBWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect);
int32_t ImgYuv420Rotate180Window(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect);
int32_t ImgYuv420TransposeWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect);
int32_t ImgYuv420AntiTransposeWindow(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect);

// Plane primitives, destination first, pitches in bytes.
void ImgPlaneCopyRect(uint8_t* dst, const uint8_t* src, int32_t width, int32_t rows,
                      int32_t dst_pitch, int32_t src_pitch);
void ImgPlaneRotate90(uint8_t* dst, const uint8_t* src, int32_t dst_pitch, int32_t src_pitch,
                      int32_t src_width, int32_t src_rows);
void ImgPlaneRotate180(uint8_t* dst, const uint8_t* src, int32_t dst_pitch, int32_t src_pitch,
                       int32_t rows, int32_t width);
void ImgPlaneRotate270(uint8_t* dst, const uint8_t* src, int32_t dst_pitch, int32_t src_pitch,
                       int32_t src_width, int32_t src_rows);

// --- nearest-neighbour 4:2:0 resampling ---------------------------------

int32_t ImgYuv420Resize(const ImgTransformRequest* req, const ImgTransformSource* src,
                        int32_t crop_flag);
int32_t ImgYuv420ResizeMirror(const ImgTransformRequest* req, const ImgTransformSource* src);
int32_t ImgYuv420ResizeMirrorCrop(const ImgTransformRequest* req, const ImgTransformSource* src);
int32_t ImgYuv420ResizeRotate(const ImgTransformRequest* req, const ImgTransformSource* src);
int32_t ImgYuv420ResizeRotateCrop(const ImgTransformRequest* req, const ImgTransformSource* src);
int32_t ImgYuv420ResizeRotateMirror(const ImgTransformRequest* req, const ImgTransformSource* src);
int32_t ImgYuv420ResizeRotateMirrorCrop(const ImgTransformRequest* req,
                                        const ImgTransformSource* src);

// Chroma of a resampled image: rule P resamples each chroma plane on its
// own; rule L takes the chroma under the luma sample of one pixel (dx, dy)
// of each 2x2 destination block.
struct ImgChromaRule {
  bool from_luma;
  int32_t dx, dy;
};

// The general resampler every orientation kernel is an instance of.
// (Wr, Hr) is the resized size before orientation; rect selects the
// destination's part of the oriented image. yuv422 writes each chroma
// sample into both chroma rows of its block (rule L only).
void ImgScaleOriented(ImgPlanes* dst, const ImgPlanes* src, const ImgRect& rect, int32_t wr,
                      int32_t hr, ImgOrientation orient, ImgChromaRule rule, bool yuv422);

// hstep or vstep: source advance per resized pixel, 10 fraction bits.
inline int32_t ImgStep(int32_t source, int32_t resized) { return (source << 10) / resized; }

// --- 4:2:2 output --------------------------------------------------------

int32_t ImgYuv422ResizeRotate(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t wr,
                              int32_t hr, int32_t angle, int32_t crop_flag);
int32_t ImgYuv422Resize(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t wr,
                        int32_t hr);
int32_t ImgYuv422Rotate90(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv422Rotate180(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv422Rotate270(ImgPlanes* dst, const ImgPlanes* src);

// --- RGB565 output --------------------------------------------------------

int32_t ImgYuvRotateConvert(ImgPlanes* dst, const ImgPlanes* src, int32_t angle, int32_t layout,
                            int32_t format);
int32_t ImgYuvRotateCropConvert(const ImgTransformRequest* req, const ImgTransformSource* src);
int32_t ImgRgb565Rotate90(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgRgb565Rotate180(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgRgb565Rotate270(ImgPlanes* dst, const ImgPlanes* src);

int32_t ImgRgb565ResizeRotate(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t wr,
                              int32_t hr, int32_t angle, int32_t crop_flag);
int32_t ImgYuvResizeConvert(ImgPlanes* dst, const ImgPlanes* src, const ImgRect* rect, int32_t wr,
                            int32_t hr, int32_t crop_flag, int32_t format);

// A planar record for the window of src starting at (column, row), of the
// given size, with the source's pitch.
ImgPlanes ImgWindow(const ImgPlanes* src, int32_t column, int32_t row, int32_t width,
                    int32_t height);
