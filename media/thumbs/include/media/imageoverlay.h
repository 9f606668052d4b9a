// Picture operations of the image viewer's display cache on whole image
// buffers: an overlay blended into a picture with a strength of 0-100
// (optionally shaped by an 8-bit grey mask), and a rectangle of one
// picture copied into a rectangle of another - scaled, converted, turned
// by quarter turns and mirrored - through a blit context.
//
// Results: 0; 2 a null or out-of-range argument; 3 an unsupported format
// or size; 4 out of memory.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/imageframe.h"

using ImageBuffer = ImageFrame;

// Planes, bits per sample and chroma division of a layout code.
struct ImageGeometry {
  int32_t planes;
  int32_t bitsPerSample;
  int32_t hDivision;
  int32_t vDivision;
};

// 0 with *out filled; 3 for a code without a geometry; 2 for null.
int32_t ImageFormatGeometry(uint32_t code, ImageGeometry* out);

// Rectangles are {left, top, right, bottom}, right and bottom exclusive.
// True when right > left >= 0, bottom > top >= 0, right <= width and
// bottom <= height.
bool RectFitsImage(const int32_t rect[4], int32_t width, int32_t height);

// 0 stays 0; a code in the list stays; any other becomes the list's first.
int32_t MapResultCode(int32_t code, const int32_t* allowed, int32_t count);

// Blends the overlay (top-left at position, {0, 0} when null) into the
// destination in place, shaped by the mask (0x64000000 grey, at
// maskPosition) when given: mask 255 keeps the destination, 0 takes the
// full strength. Destinations are RGB565 (0x15000454, 0x15001454) or
// 24-bit (0x16000777, 0x16001777); the overlay must have the
// destination's format (3 otherwise). Only the part of the overlay and
// mask that lies inside all three pictures is blended; strength is
// clamped to 0-100.
int32_t ImageBlendOverlay(ImageBuffer* destination, const ImageBuffer* overlay,
                          const int32_t* position, const ImageBuffer* mask,
                          const int32_t* maskPosition, int32_t strength);

// Copies srcRect of the source into dstRect of the destination (whole
// pictures for null rectangles), scaled to fit, bilinear. angle 0, 90,
// 180 or 270; mirror bit 0 mirrors columns, bit 1 rows. 2 for a null
// picture, another angle, a rectangle outside its picture or heights of
// different sign; 3 for a non-positive size or an unsupported format; 4
// out of memory; other blit failures become 2.
int32_t ImageBlitRect(SysCompMgr* manager, const ImageBuffer* source, ImageBuffer* destination,
                      const int32_t* srcRect, const int32_t* dstRect, int32_t angle,
                      uint32_t mirror);
