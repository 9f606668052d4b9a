// The narrow pixel-conversion interface the image engine calls: rows of
// one format id to another (the decode session's native-to-requested
// conversion, the compositor's RGB565 rows, the encode session's rows),
// and whole single-plane pictures blitted onto a size with an orientation
// code (bit 0 exchanges the axes, bit 1 mirrors horizontally, bit 2
// vertically: 3, 6 and 5 turn by 90, 180 and 270 degrees).
//
// src/imgconvert_pixconv.cpp implements it over the pixel pipeline's
// converters (media/pixconv.h) and blit contexts (media/blitter.h),
// planar layouts included. A converter is used by one thread at a time.
#pragma once

#include <cstdint>

#include "media/imgtype.h"

struct ImgRowConverter;

// Between two format ids of media/pixfmt.h; equal single-plane ids copy.
// 0; 2 for a null out pointer; 3 when the pair is not served; 4 out of
// memory. *out is null after a failure.
int32_t ImgConvCreate(uint32_t srcId, uint32_t dstId, ImgRowConverter** out);
// The source palette: 256 entries of blue, green, red, fourth byte (only
// the entries of the source's depth are read). 0, 2 null, 4 out of memory.
int32_t ImgConvSetPalette(ImgRowConverter* conv, const uint8_t* palette);
// The alpha byte's sense (255: 255 is opaque) and whether 32-bit sources
// blend against white (on at creation).
void ImgConvSetAlphaSense(ImgRowConverter* conv, int32_t sense);
void ImgConvSetAlphaBlend(ImgRowConverter* conv, int32_t on);
// Mode 1: the pair's alternative row routine, which leaves destination
// pixels alone where the source is transparent. 0 for line-converter
// pairs (with or without one, as PixConvSetMode answers); 3 for pairs a
// blit context converts, and for equal ids.
int32_t ImgConvSetMode(ImgRowConverter* conv, int32_t mode);
// `rows` rows of `width` pixels, each stepping by its stride. 0; 2 for a
// null argument.
int32_t ImgConvRows(ImgRowConverter* conv, const uint8_t* src, int32_t srcStride, uint8_t* dst,
                    int32_t dstStride, int32_t width, int32_t rows);
// The rectangle of three-plane pictures (single-plane ones use entry 0):
// what a planar decoder delivers, converted at once. 0; 2 for a null
// argument; 3 when the conversion fails.
int32_t ImgConvPlanes(ImgRowConverter* conv, uint8_t* const dstPlanes[3],
                      const int32_t dstStrides[3], uint8_t* const srcPlanes[3],
                      const int32_t srcStrides[3], const int32_t rect[4]);
void ImgConvDestroy(ImgRowConverter* conv);  // null ignored
// One row through a temporary converter: 0 or the creation status.
int32_t ImgConvLine(const void* src, void* dst, uint32_t srcId, uint32_t dstId, int32_t count);

// A single-plane picture: 32-bit layout code, size, first row, stride.
struct ImgPicture {
  uint32_t code;
  int32_t width;
  int32_t height;
  uint8_t* plane;
  int32_t stride;
};

// The whole source scaled onto the whole destination, turned by the
// orientation code, converted from the source's code to the destination's
// (0x37... to 0x17... keeps the alpha byte). 0; 2 null or empty picture;
// 3 a pair of codes not served; 4 out of memory.
int32_t ImgBlitPicture(const ImgPicture* dst, const ImgPicture* src, int32_t orientation);
// Bytes per pixel of a single-plane layout code (0 for planar codes).
int32_t ImgCodeBytesPerPixel(uint32_t code);

// ---- scaled rectangles between plane sets ------------------------------------

// Pixels in up to three planes: a format id (single-plane ids, grey 29,
// planar Y Cb Cr 15, 19, 20, 21), planes addressing pixel (originX,
// originY) of the picture's coordinates (chroma planes at that pixel
// divided by the subsampling, so the origin is a multiple of it), and the
// width and height that exist from the origin on.
struct ImgPlaneView {
  uint32_t id;
  uint8_t* plane[3];
  int32_t stride[3];
  int32_t originX, originY;
  int32_t width, height;
};

// The source rectangle `from` mapped onto the destination rectangle `to`
// through a blit context (media/blitter.h), written for the destination
// pixels inside `run` only. `mode` is the resampling mode: 2 filters
// between neighbouring source pixels, 0 and 1 take the nearest one (the
// blitter has no third kind). Source reads are clamped to the view and to
// `from`. 0; 2 null views or empty rectangles; 3 a pair of formats the
// blitter does not serve; 4 out of memory.
int32_t ImgScaleRect(const ImgPlaneView* dst, const ImgRect* to, const ImgPlaneView* src,
                     const ImgRect* from, const ImgRect* run, int32_t mode);
// One blit context for many runs between the same two rectangles (`to`
// and `from` in the pictures' own coordinates), as a region decode's bands
// use it. Each run hands in the views it has (their planes address their
// origins) and writes the destination pixels of `run` inside `to` and the
// destination view; a run whose source pixels (BlitterMapRect's, inside
// `from`) are not all inside the source view is refused with 2, so reads
// stay inside what the caller delivered. Create: 0; 2 bad arguments; 3 a
// pair of formats not served; 4 out of memory. Run: 0; 2; 3 the blit
// failed.
struct ImgScaler;
int32_t ImgScalerCreate(uint32_t dstId, const ImgRect* to, uint32_t srcId, const ImgRect* from,
                        int32_t mode, ImgScaler** scaler);
int32_t ImgScalerRun(ImgScaler* scaler, const ImgPlaneView* dst, const ImgPlaneView* src,
                     const ImgRect* run);
void ImgScalerDestroy(ImgScaler* scaler);  // null is ignored
// The source pixels `run` reads through the scaler's own context (inside
// `from`); all zero for an empty run or a null scaler.
void ImgScalerMapRect(ImgScaler* scaler, const ImgRect* run, ImgRect* needed);
// The source pixels the destination pixels of `run` read at that mode
// (inside `from`), as BlitterMapRect answers them.
void ImgScaleMapRect(const ImgRect* to, const ImgRect* from, const ImgRect* run, int32_t mode,
                     ImgRect* needed);
