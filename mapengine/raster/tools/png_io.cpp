// PNG writing and reading of 16-bit canvas pictures through libpng.
#include <png.h>

#include <cstdio>
#include <memory>

#include "kx/raster_tools/scene.h"

namespace {

// Closes the file on every return path, including those taken after a libpng error.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// Repeating the top bits maps 0 to 0 and the maximum to 255, and leaves the original bits on top.
// Red 20 (10100) becomes 165 (10100101), and 165 >> 3 is 20 again. In 555 the unused bit 15 is
// dropped.
void Widen(uint16_t p, bool rgb555, png_byte* rgb) {
  const uint32_t r = rgb555 ? (p >> 10) & 31 : (p >> 11) & 31;
  const uint32_t g = rgb555 ? (p >> 5) & 31 : (p >> 5) & 63;
  const uint32_t b = p & 31;
  rgb[0] = static_cast<png_byte>((r << 3) | (r >> 2));
  rgb[1] = rgb555 ? static_cast<png_byte>((g << 3) | (g >> 2))
                  : static_cast<png_byte>((g << 2) | (g >> 4));
  rgb[2] = static_cast<png_byte>((b << 3) | (b >> 2));
}

// Reverses Widen by keeping the top bits of each channel. rgb555 must be the value used for
// writing, or the channels land in the wrong bits.
uint16_t Narrow(const png_byte* rgb, bool rgb555) {
  if (rgb555)
    return static_cast<uint16_t>(((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3));
  return static_cast<uint16_t>(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
}

}  // namespace

bool kxWriteScenePng(const std::string& path, const std::vector<uint16_t>& pixels, int32_t width,
                     int32_t height, bool rgb555) {
  // The signs are checked first, because a negative size would turn into a huge one in the size_t
  // product. Extra pixels are allowed and ignored.
  if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) {
    return false;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    // png may be null here as well; libpng accepts that.
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so that a jump back from libpng does not skip its construction or its
  // destructor.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng reports errors by jumping back here, so this must precede the first call that writes. A
  // failed write leaves an incomplete file behind.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      Widen(pixels[static_cast<size_t>(y) * width + x], rgb555, &row[static_cast<size_t>(x) * 3]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The closer drops the result of fclose, so buffered data is flushed here, where a full disk can
  // still be reported.
  return std::fflush(file.get()) == 0;
}

bool kxReadScenePng(const std::string& path, bool rgb555, std::vector<uint16_t>* pixels,
                    int32_t* width, int32_t* height) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  std::vector<png_byte> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Only 8-bit RGB is taken, as Narrow reads three bytes a pixel. The size limit keeps w * h
  // within 2^28, so the 32-bit index below cannot overflow.
  if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB ||
      w == 0 || h == 0 || w > 16384 || h > 16384) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  row.resize(static_cast<size_t>(w) * 3);
  // From here on a read error leaves pixels resized and perhaps partly filled; width and height
  // are set only on success.
  pixels->assign(static_cast<size_t>(w) * h, 0);
  for (png_uint_32 y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (png_uint_32 x = 0; x < w; ++x) (*pixels)[y * w + x] = Narrow(&row[x * 3], rgb555);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}
