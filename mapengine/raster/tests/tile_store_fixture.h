// Raster tile test helpers: JPEG tiles encoded with libjpeg, libjpeg's own
// decode of them (RGB, fast integer IDCT) as the reference, an in-memory tile
// store over a grid of degree rectangles, and recording fakes of the view's
// image transformer and perspective.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "kx/raster/jpeg_tile.h"
#include "kx/raster/raster_store.h"
#include "kx/raster/view_services.h"

namespace kx_raster_test {

// One source pixel, 8 bits a channel, as the pixel callback of EncodeJpeg returns it.
struct Rgb {
  uint8_t r, g, b;
};

// Calls pixel once for each position, row by row, and returns the finished JPEG file. The standard
// libjpeg error handler ends the process on a fatal error, so no failure reaches the caller.
inline std::vector<uint8_t> EncodeJpeg(int w, int h, const std::function<Rgb(int, int)>& pixel,
                                       int quality = 90) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  // The size is passed by address, which allows no conversion, so its type is taken from a libjpeg
  // field.
  decltype(c.dest->free_in_buffer) size = 0;
  // A null buffer makes libjpeg allocate the memory and replace it as the data grows. out and size
  // are final only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also set a quality, so the
  // wanted one has to follow.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb p = pixel(x, y);
      row[x * 3] = p.r, row[x * 3 + 1] = p.g, row[x * 3 + 2] = p.b;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  // jpeg_destroy_compress does not release the buffer of jpeg_mem_dest; it belongs to the caller
  // and is freed once copied.
  std::free(out);
  return bytes;
}

// libjpeg's own decode (its memory source), then the row rule.
inline std::vector<uint16_t> ReferenceDecode(const std::vector<uint8_t>& bytes, int* w, int* h) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  // libjpeg reads straight from bytes without copying, so the vector must stay unchanged until the
  // decode ends.
  jpeg_mem_src(&d, bytes.data(), static_cast<decltype(d.src->bytes_in_buffer)>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  // jpeg_read_header fills in default output settings and jpeg_start_decompress acts on them, so
  // these two are set in between. Another IDCT method could round differently and change the
  // reference pixels.
  d.out_color_space = JCS_RGB;
  d.dct_method = JDCT_IFAST;
  jpeg_start_decompress(&d);
  *w = static_cast<int>(d.output_width);
  *h = static_cast<int>(d.output_height);
  std::vector<uint16_t> out(static_cast<size_t>(*w) * *h);
  std::vector<uint8_t> row(static_cast<size_t>(*w) * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const int y = static_cast<int>(d.output_scanline);
    jpeg_read_scanlines(&d, &r, 1);
    for (int x = 0; x < *w; ++x) {
      const int R = row[x * 3], G = row[x * 3 + 1], B = row[x * 3 + 2];
      // Green never reaches 63: values from 252 up become 62, lower ones lose their two low bits.
      // White (255, 255, 255) thus becomes 0xFFDF, not 0xFFFF.
      const int g6 = G < 252 ? G >> 2 : 62;
      out[static_cast<size_t>(y) * *w + x] =
          static_cast<uint16_t>(((R >> 3) << 11) | (g6 << 5) | (B >> 3));
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// A grid of in-memory tiles, each with a degree rectangle {x1, x2, y1, y2}.
class FakeStore : public kxIRasterStore {
 public:
  struct Tile {
    kxRasterExtent_t rect;
    int32_t w, h;
    uint32_t a, b, image;
    std::vector<uint8_t> bytes;
    // Changes only what GetDataSize reports. Read still stops at the real end, so a claim of 200
    // over 100 bytes gives 100 bytes and then 0.
    uint32_t claimedSize = 0;  // 0: the real size
  };
  // Handles point into this vector, so it must not be changed while a tile list from QueryTiles is
  // alive.
  std::vector<Tile> tiles;
  // Keyed by image number; an image without an entry makes GetImageExtent return false.
  std::map<uint32_t, kxRasterExtent_t> extents;
  std::vector<kxRasterExtent_t> maps;
  // Every area asked for, in call order, including those that matched no tile.
  std::vector<kxRasterExtent_t> queries;
  // Counts Open calls over all handles, so a test can tell whether tiles were opened again.
  int opens = 0;

  // Borrows the store and the tile; both must outlive the handle.
  class Handle : public kxIRasterTile {
   public:
    Handle(FakeStore* s, const Tile* t) : s_(s), t_(t) {}
    int32_t GetWidth() override { return t_->w; }
    int32_t GetHeight() override { return t_->h; }
    kxRasterExtent_t GetRect() override { return t_->rect; }
    uint32_t GetKeyA() override { return t_->a; }
    uint32_t GetKeyB() override { return t_->b; }
    uint32_t GetImageNumber() override { return t_->image; }
    // Rewinds, so the same handle can be read from the start again after another Open.
    bool Open() override {
      ++s_->opens;
      pos_ = 0;
      return true;
    }
    uint32_t GetDataSize() override {
      return t_->claimedSize != 0 ? t_->claimedSize : static_cast<uint32_t>(t_->bytes.size());
    }
    // pos_ never passes the end of the data, so left cannot wrap. At the end the result is 0.
    uint32_t Read(void* buffer, uint32_t n) override {
      const uint32_t left = static_cast<uint32_t>(t_->bytes.size()) - pos_;
      const uint32_t k = std::min(n, left);
      std::memcpy(buffer, t_->bytes.data() + pos_, k);
      pos_ += k;
      return k;
    }
    void Close() override {}

   private:
    FakeStore* s_;
    const Tile* t_;
    uint32_t pos_ = 0;
  };

  // The comparisons are strict, so a tile that only touches the area does not match: with a tile
  // from x = 0 to 1 and an area from 1 to 2, x2 > x1 is 1 > 1 and fails. Matches keep the order of
  // tiles. The scale-like arguments are ignored.
  bool QueryTiles(const kxRasterExtent_t& area, double, double, bool,
                  kxRasterTileList& out) override {
    out.clear();
    queries.push_back(area);
    for (const Tile& t : tiles) {
      if (t.rect.x1 < area.x2 && t.rect.x2 > area.x1 && t.rect.y1 < area.y2 &&
          t.rect.y2 > area.y1) {
        out.push_back(std::make_unique<Handle>(this, &t));
      }
    }
    return !out.empty();
  }
  // Leaves e untouched when it returns false.
  bool GetImageExtent(uint32_t image, kxRasterExtent_t& e) override {
    auto it = extents.find(image);
    if (it == extents.end()) return false;
    e = it->second;
    return true;
  }
  int32_t GetMapCount() override { return static_cast<int32_t>(maps.size()); }
  // i must be from 0 to GetMapCount() - 1.
  kxRasterExtent_t GetMapExtent(int32_t i) override { return maps[static_cast<size_t>(i)]; }
};

// Draws nothing; each call becomes one line of text, so a test can compare the order and the
// arguments of the calls together.
class RecordingTransformer : public kxCImageTransformer {
 public:
  std::vector<std::string> calls;
  // The numbers are recorded in argument order. The pixel pointers are left out, since their
  // values differ from run to run.
  void Setup(const uint16_t*, int32_t sh, int32_t sw, uint16_t*, int32_t dw, int32_t dh) override {
    calls.push_back("Setup " + std::to_string(sh) + " " + std::to_string(sw) + " " +
                    std::to_string(dw) + " " + std::to_string(dh));
  }
  void SetPerspective(kxIPerspective*) override { calls.push_back("SetPerspective"); }
  // The centre is cut to whole pixels toward zero, so 12.9 is recorded as 12.
  void DrawRotated(float cx, float cy, int32_t angle) override {
    calls.push_back("DrawRotated " + std::to_string(static_cast<int>(cx)) + " " +
                    std::to_string(static_cast<int>(cy)) + " " + std::to_string(angle));
  }
  void DrawPerspective(float cx, float cy, int32_t angle, int32_t l, int32_t t, int32_t r,
                       int32_t b, int32_t cw, int32_t ch) override {
    calls.push_back("DrawPerspective " + std::to_string(static_cast<int>(cx)) + " " +
                    std::to_string(static_cast<int>(cy)) + " " + std::to_string(angle) + " " +
                    std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
                    std::to_string(b) + " " + std::to_string(cw) + " " + std::to_string(ch));
  }
};

// Projects (x, y) to (x, y / 2) with a horizon row.
class FakePerspective : public kxIPerspective {
 public:
  explicit FakePerspective(int32_t horizon) : horizon_(horizon) {}
  kxPoint_t Project(int32_t x, int32_t y) override { return {x, y / 2}; }
  // Undoes Project exactly only for even y, because the halving drops the remainder: 7 projects to
  // 3 and comes back as 6.
  kxPoint_t Unproject(int32_t x, int32_t y) override { return {x, y * 2}; }
  int32_t HorizonRow() override { return horizon_; }
  void GetSourceRect(int32_t* l, int32_t* r, int32_t* t, int32_t* b) override {
    *l = 0, *r = 100, *t = 0, *b = 100;
  }

 private:
  int32_t horizon_;
};

}  // namespace kx_raster_test
