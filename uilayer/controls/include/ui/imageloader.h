// Turns a picture file (BMP, GIF, JPEG or PNG, told apart by its first
// bytes) into a kit bitmap through the kit's converters, with the options
// below (by default: RGB565, no dithering, no transparency). A file that
// does not open, is not recognised or does not convert gives no bitmap.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "peg/pegimage.h"

// Option bytes: 0 depth (8, 16, 24; used with byte 7), 4 alternate reading,
// 6 dithering, 7 use byte 0 and render inline, 8 apply a transparent
// colour, 9 the image's own (1) or bytes 12-14 (0), 10 converter flag
// 0x40, 11 converter flag 0x04, 12-14 the colour (first, third, second).
using ImageLoadOptions = std::array<uint8_t, 16>;

class CImageLoader {
 public:
  CImageLoader();
  virtual ~CImageLoader();

  ImageLoadOptions& Options() { return m_options; }
  // True with `*bitmap` set (the caller frees it with PegReleaseImage);
  // otherwise `*bitmap` is null. `reuse` keeps the previous converter and
  // its format.
  bool LoadImage(const char* path, bool reuse, PegBitmap** bitmap, int* width, int* height);
  PegImageConverter* Converter() const { return m_converter.get(); }

 private:
  ImageLoadOptions m_options;
  std::unique_ptr<PegImageConverter> m_converter;
};
