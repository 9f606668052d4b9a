// PNG snapshots of the screen through libpng. Written to a temporary file
// beside the target and renamed over it, so a snapshot is whole or absent.
// Snapshots are written while a program runs (its first screen's among
// them), so they take zlib's fastest level and no row filters: a screen's
// flat areas still pack well, in a fraction of the default's time.
#include <png.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ce/framebuffer.h"

namespace ce {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

// 565 to 888 as two byte lookups OR-ed: red and green's top bits hang on
// the high byte alone (green's replicated low bits come from its top
// bits), green's low bits and blue on the low byte. Each entry holds the
// bytes R, G, B in memory order.
struct Rgb565Tables {
  uint32_t high[256], low[256];
  constexpr Rgb565Tables() : high(), low() {
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t r = v >> 3, gTop = v & 7;
      high[v] = ((r << 3) | (r >> 2)) | (((gTop << 5) | (gTop >> 1)) << 8);
      const uint32_t gLow = v >> 5, b = v & 31;
      low[v] = ((gLow << 2) << 8) | (((b << 3) | (b >> 2)) << 16);
    }
  }
};
constexpr Rgb565Tables kRgb565;
static_assert(std::endian::native == std::endian::little, "table entries are stored as bytes");

// One row as RGB bytes; `out` has room for one byte past the row (each
// pixel is stored as four bytes, the fourth overwritten by the next).
void row_to_rgb(const uint16_t* in, int32_t width, png_byte* out) {
  for (int32_t x = 0; x < width; ++x) {
    const uint32_t p = in[x];
    const uint32_t rgb = kRgb565.high[p >> 8] | kRgb565.low[p & 0xFF];
    std::memcpy(out + size_t(x) * 3, &rgb, 4);
  }
}

bool write_stream(FILE* file, const uint16_t* pixels, int32_t width, int32_t height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(size_t(width) * 3 + 1);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    row_to_rgb(pixels + size_t(y) * width, width, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png_565(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || !pixels) return false;
  std::error_code ec;
  std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  std::string temp = path + ".tmp" + std::to_string(::getpid());
  bool ok = false;
  {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(temp.c_str(), "wb"));
    if (!file) return false;
    // No fsync: the rename alone shows readers a whole file or none, and a
    // snapshot need not outlive a power cut (the flush to disk cost as much
    // as the rest of the writing).
    ok = write_stream(file.get(), pixels, width, height) && std::fflush(file.get()) == 0;
    ok = (std::fclose(file.release()) == 0) && ok;
  }
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  return ok;
}

bool read_png_565(const std::string& path, std::vector<uint16_t>* pixels, int32_t* width,
                  int32_t* height) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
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
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  int32_t w = int32_t(png_get_image_width(png, info));
  int32_t h = int32_t(png_get_image_height(png, info));
  row.resize(png_get_rowbytes(png, info));
  pixels->assign(size_t(w) * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int32_t x = 0; x < w; ++x) {
      const png_byte* p = &row[size_t(x) * 3];
      (*pixels)[size_t(y) * w + x] = rgb_to_565(p[0], p[1], p[2]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  *width = w;
  *height = h;
  return true;
}

bool read_png_565_keyed(const std::string& path, uint16_t key, std::vector<uint16_t>* pixels,
                        int32_t* width, int32_t* height, bool* keyed) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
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
  png_set_strip_16(png);
  png_set_palette_to_rgb(png);
  png_set_gray_to_rgb(png);
  png_set_tRNS_to_alpha(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const int32_t w = int32_t(png_get_image_width(png, info));
  const int32_t h = int32_t(png_get_image_height(png, info));
  row.resize(png_get_rowbytes(png, info));
  if (row.size() < size_t(w) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  pixels->assign(size_t(w) * h, 0);
  bool any = false;
  const uint16_t moved = static_cast<uint16_t>(key ^ 0x0020);
  for (int32_t y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int32_t x = 0; x < w; ++x) {
      const png_byte* p = &row[size_t(x) * 4];
      uint16_t v = rgb_to_565(p[0], p[1], p[2]);
      if (p[3] < 128) {
        v = key;
        any = true;
      } else if (v == key) {
        v = moved;
      }
      (*pixels)[size_t(y) * w + x] = v;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  *width = w;
  *height = h;
  if (keyed) *keyed = any;
  return true;
}

}  // namespace ce
