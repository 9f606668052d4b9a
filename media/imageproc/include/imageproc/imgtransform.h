// One-request transform of a planar 4:2:0 frame: resize (nearest
// neighbour), clockwise quarter turns, mirroring, cropping and output as
// 4:2:0, planar 4:2:2 or RGB565 with error-diffused colour. Stateless;
// any thread; the caller owns every record and buffer.
#pragma once

#include <cstdint>

#include "imageproc/imgplanes.h"

enum ImgTransformFormat : int32_t {
  IMG_FMT_RGB565 = 1,  // packed form, pitch in pixels
  IMG_FMT_YUV420 = 2,
  IMG_FMT_YUV422 = 3,  // chroma planes with one row per luma row
};

enum ImgMirrorMode : int32_t {
  IMG_MIRROR_NONE = 0,
  IMG_MIRROR_LR = 1,
  IMG_MIRROR_TB = 2,
  IMG_MIRROR_BOTH = 3,
};

enum ImgTransformResult : int32_t {
  IMG_OK = 0,
  IMG_ERR_ARGUMENT = 1,
  IMG_ERR_UNSUPPORTED = 8,
  IMG_ERR_MEMORY = 9,
};

// Left, top, right, bottom; right and bottom exclusive.
// A mangled name of its own: the image engine has a rectangle of the same name.
inline namespace imageproc {
struct ImgRect {
  int32_t left, top, right, bottom;
};
}  // namespace imageproc
static_assert(sizeof(ImgRect) == 16);

struct ImgTransformSource {
  const ImgPlanes* image;  // planar 4:2:0
  int32_t format;          // only IMG_FMT_YUV420
};

// The chain, each step in the previous one's coordinates: resize the whole
// source to width x height (ignored unless both are positive and differ
// from the source size), rotate clockwise by angle, mirror, keep the crop
// rectangle (null, or one with a negative member: none), write as format.
struct ImgTransformRequest {
  ImgPlanes* dst;
  int32_t width;
  int32_t height;
  int32_t angle;   // 0, 90, 180, 270
  int32_t mirror;  // ImgMirrorMode; only into IMG_FMT_YUV420
  const ImgRect* crop;
  int32_t format;  // ImgTransformFormat
};

// 0 done; 1 null records, a crop outside the working image or empty, or a
// destination whose size is not the chain's result; 8 an unsupported
// format, angle or mirror mode (nothing written), or 4:2:2 output of an
// odd-height source at 0, 90 or 270 degrees, whose black band cannot be
// painted (the destination is written then); 9 out of memory (nothing
// written). The destination holds height rows of pitch; 4:2:0 chroma
// (height + 1) / 2 rows, 4:2:2 chroma height rows. An odd source height
// leaves an unpaired last row, whose band is painted black.
int32_t ImgTransform(const ImgTransformRequest* request, const ImgTransformSource* source);
