// Images of the image transform library and the whole-image conversions
// between its YUV layouts and packed RGB. The conversions are pure: they
// allocate nothing, keep no state and check no pointer; the caller sizes
// every buffer (see ImgLayoutConvert).
#pragma once

#include <array>
#include <cstdint>

// One image in one of two forms; the conversion type or the request's
// format says which. Planar (4:2:0, 4:2:2): y, u, v, width, height and
// pitch, the luma row distance in bytes; chroma rows are (pitch + 1) / 2
// bytes apart. Packed (YUYV, BGR24, RGB565): pixels (the same word as y),
// width, height and pitch, counted in PIXELS; u and v are not read.
struct ImgPlanes {
  union {
    uint8_t* y;
    uint8_t* pixels;
  };
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;

  ImgPlanes() : y(nullptr) {}
  static ImgPlanes Planar(uint8_t* y, uint8_t* u, uint8_t* v, int32_t w, int32_t h, int32_t pitch) {
    ImgPlanes p;
    p.y = y, p.u = u, p.v = v, p.width = w, p.height = h, p.pitch = pitch;
    return p;
  }
  static ImgPlanes Packed(void* pixels, int32_t w, int32_t h, int32_t pitch) {
    ImgPlanes p;
    p.pixels = static_cast<uint8_t*>(pixels), p.width = w, p.height = h, p.pitch = pitch;
    return p;
  }
};

// Conversion types of ImgLayoutConvert. Types 4-7 compare the two images'
// width and height and return 1 when either differs; the others take the
// size from the source and read only the destination's pitch.
enum ImgLayoutConv : uint32_t {
  IMG_CONV_BGR24_TO_YUV420 = 0,
  IMG_CONV_RGB565_TO_YUV420 = 1,
  IMG_CONV_YUV420_TO_BGR24 = 2,
  IMG_CONV_YUV420_TO_RGB565 = 3,
  IMG_CONV_YUV420_TO_YUV422 = 4,
  IMG_CONV_YUV422_TO_YUV420 = 5,
  IMG_CONV_YUV420_TO_YUYV = 6,
  IMG_CONV_YUYV_TO_YUV420 = 7,
  IMG_CONV_YUYV_TO_RGB565 = 8,
};

// BT.601 video-range YUV to RGB with 8 fraction bits, by sample value.
extern const std::array<int32_t, 256> YuvLumaTab;     // 298 (s - 16)
extern const std::array<int32_t, 256> YuvCbBlueTab;   // 517 (s - 128)
extern const std::array<int32_t, 256> YuvCbGreenTab;  // 100 (s - 128)
extern const std::array<int32_t, 256> YuvCrGreenTab;  // 208 (s - 128)
extern const std::array<int32_t, 256> YuvCrRedTab;    // 409 (s - 128)
// Saturation for indices -512..1535, stored from index -512: ClampTab[v + 512].
extern const std::array<uint8_t, 2048> ClampTab;

// Runs the conversion of `type` from src into dst: 0 done, 1 size
// mismatch (types 4-7), 2 a type above 8 or (type 5) a destination pitch
// below the source's; nothing is written unless 0 is returned. The
// destination holds `height` rows at its pitch, 4:2:0 chroma planes
// (height + 1) / 2 rows; width and height are not negative.
int32_t ImgLayoutConvert(ImgPlanes* dst, const ImgPlanes* src, uint32_t type);

int32_t ImgBgr24ToYuv420(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgRgb565ToYuv420(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420ToBgr24(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420ToRgb565(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420ToYuv422(ImgPlanes* dst, const ImgPlanes* src);
// Writes the destination with the SOURCE's pitches (callers lay it out so).
int32_t ImgYuv422ToYuv420(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuv420ToYuyv(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuyvToYuv420(ImgPlanes* dst, const ImgPlanes* src);
int32_t ImgYuyvToRgb565(ImgPlanes* dst, const ImgPlanes* src);

// Plane routines, source first.
void ImgCopyRow(const uint8_t* src, uint8_t* dst, int32_t count);
void ImgCopyPlane(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows, int32_t src_pitch,
                  int32_t dst_pitch);
// Source chroma row c into rows 2c and 2c + 1; an odd luma height copies
// source row luma_height / 2 into the last row.
void ImgChromaRowsDouble(const uint8_t* src, uint8_t* dst, int32_t chroma_width,
                         int32_t luma_height, int32_t src_pitch, int32_t dst_pitch);
// Row c as the floor average of source rows 2c and 2c + 1; an odd luma
// height copies the last source row into row luma_height / 2.
void ImgChromaRowsHalve(const uint8_t* src, uint8_t* dst, int32_t chroma_width, int32_t luma_height,
                        int32_t src_pitch, int32_t dst_pitch);
