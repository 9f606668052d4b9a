// Independent expectation of ImgTransform's output. Luma follows the
// request's chain (resize, rotate, mirror, crop) inverted pixel by pixel;
// chroma follows each kernel family's stated rule; RGB565 follows the
// stated walk order of the error carries with a formula (not the tables).
#pragma once

#include <cstdint>
#include <vector>

#include "imageproc/imgtransform.h"

struct OracleCase {
  int32_t width = 0, height = 0;  // request's resize size, 0: none
  int32_t angle = 0, mirror = 0;
  bool crop = false;
  ImgRect rect{0, 0, 0, 0};
  int32_t format = IMG_FMT_YUV420;
};

struct OracleOut {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> y, u, v;  // planar outputs: w x h, (w+1)/2 x chroma rows
  std::vector<uint16_t> rgb;     // RGB565 output: w x h
};

// Destination size the request needs for a source of sw x sh.
void OracleDestSize(const OracleCase& c, int32_t sw, int32_t sh, int32_t& w, int32_t& h);

// Expected output for `dst`, whose pointers and pitch pick the variants.
OracleOut OracleRun(const OracleCase& c, const ImgPlanes& src, const ImgPlanes& dst);
