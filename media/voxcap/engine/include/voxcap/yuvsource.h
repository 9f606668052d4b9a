// The recording library's camera: raw YUV 4:2:0 frames from a file beside
// the running program ("176X144.yuv" or "320X240.yuv") handed out for
// recording and, on a thread of its own, painted into the preview window.
// The camera driver's calls of the engine's camera object are served by it
// (yuvcamera.cpp).
#pragma once

#include <cstdint>

#include "media/sys.h"

struct YuvFileSource;

struct YuvSourceFormat {
  int32_t width, height, frameRate, pictureFormat;  // picture format 15 only
};
struct YuvSourceWindow {
  uint32_t window;  // window handle
  int32_t left, top, right, bottom;
  int32_t rotation;  // 0, 90, 180, 270: kept, not applied
};

// Codes beyond 0 success, 2 bad argument.
constexpr int32_t kYuvBadFormat = 3;
constexpr int32_t kYuvNoMemory = 4;
constexpr int32_t kYuvNoFile = 0x1008;
constexpr int32_t kYuvNoEvent = 0x2000;
constexpr int32_t kYuvNoPicture = 0x4002;
constexpr int32_t kYuvStopped = 0x4004;
constexpr int32_t kYuvNoDc = 0x5006;

YuvFileSource* YuvSourceCreate();
int32_t YuvSourceDestroy(YuvFileSource* s);
int32_t YuvSourceGetFormat(YuvFileSource* s, YuvSourceFormat* out);
int32_t YuvSourceSetFormat(YuvFileSource* s, const YuvSourceFormat* f);
int32_t YuvSourceSetPreviewWindow(YuvFileSource* s, const YuvSourceWindow* w);
int32_t YuvSourceSetPreview(YuvFileSource* s, int32_t on);
int32_t YuvSourceStart(YuvFileSource* s);
int32_t YuvSourceStop(YuvFileSource* s);
// The next frame's address in the source's own memory (no copy).
int32_t YuvSourceNextFrame(YuvFileSource* s, uint8_t** frame);
int32_t YuvSourceReleaseFrame(YuvFileSource* s);
int32_t YuvSourceNoOp(YuvFileSource* s, const void* a, const void* b);
// Frames loaded from the file (0 when it is shorter than one frame).
int32_t YuvSourceFrameCount(const YuvFileSource* s);
// What the preview thread does for one frame: converts it, fits it into
// the window's rectangle and paints it. 2 without frames.
int32_t YuvSourcePaintFrame(YuvFileSource* s, int32_t index);
// Milliseconds the preview waits between frames.
uint32_t YuvSourceFrameInterval(int32_t frameRate);

// Rows of 24-bit pixels (blue, green, red), each padded to a multiple of
// 4 bytes; a negative height converts bottom-up.
void Yuv420ToBgr24(uint8_t* picture, int32_t stride, const uint8_t* y, const uint8_t* u,
                   const uint8_t* v, int32_t yStride, int32_t chromaStride, int32_t width,
                   int32_t height);
// Nearest neighbour; a destination at least as large gets the source
// unscaled in its top-left corner.
void ScaleBgr24(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                int32_t srcWidth, int32_t srcHeight);
// The size a width x height picture is painted at inside a box, and its
// offsets from the box's corner.
struct YuvFit {
  int32_t width, height, x, y;
};
YuvFit FitPicture(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight);
