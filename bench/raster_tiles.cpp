// bench-links: mapengine_raster jpeg
// Raster tile drawing against libjpeg, measured in the same run (median of
// several rounds, alternating): DrawTiles of a 240 x 320 screen image from
// the four 256 x 256 JPEG tiles it covers (read, decode, RGB565 rows, blit;
// no tile cache) against libjpeg's own decode of the same six tiles (RGB
// output, fast integer IDCT, one line at a time). Held to 1.2x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "kx/raster/raster_renderer.h"
#include "kx/raster/tile_cache.h"
#include "benchstats.h"

namespace {

constexpr int kRounds = 9;
constexpr int kTile = 256;

std::vector<uint8_t> Encode(int seed) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  decltype(c.dest->free_in_buffer) size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = c.image_height = kTile;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(kTile * 3);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      // A map-like picture: gradients with a few hard edges.
      row[x * 3] = static_cast<uint8_t>(x + seed * 40);
      row[x * 3 + 1] = static_cast<uint8_t>(((x / 32 + y / 32) % 2) * 100 + y / 2);
      row[x * 3 + 2] = static_cast<uint8_t>((x * y) >> 8);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

class MemoryTile final : public kxIRasterTile {
 public:
  MemoryTile(const std::vector<uint8_t>* bytes, int col, int row)
      : bytes_(bytes), col_(col), row_(row) {}
  int32_t GetWidth() override { return kTile; }
  int32_t GetHeight() override { return kTile; }
  kxRasterExtent_t GetRect() override {
    return {double(col_), double(col_ + 1), double(row_), double(row_ + 1)};
  }
  uint32_t GetKeyA() override { return static_cast<uint32_t>(col_); }
  uint32_t GetKeyB() override { return static_cast<uint32_t>(row_); }
  uint32_t GetImageNumber() override { return 0; }
  bool Open() override {
    pos_ = 0;
    return true;
  }
  uint32_t GetDataSize() override { return static_cast<uint32_t>(bytes_->size()); }
  uint32_t Read(void* buffer, uint32_t n) override {
    const uint32_t k = std::min<uint32_t>(n, static_cast<uint32_t>(bytes_->size()) - pos_);
    std::memcpy(buffer, bytes_->data() + pos_, k);
    pos_ += k;
    return k;
  }
  void Close() override {}

 private:
  const std::vector<uint8_t>* bytes_;
  int col_, row_;
  uint32_t pos_ = 0;
};

// Tiles of 1 degree on a 4 x 4 grid.
class MemoryStore final : public kxIRasterStore {
 public:
  MemoryStore() {
    for (int i = 0; i < 16; ++i) tiles.push_back(Encode(i));
  }
  bool QueryTiles(const kxRasterExtent_t& a, double, double, bool, kxRasterTileList& out) override {
    out.clear();
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 4; ++col)
        if (col < a.x2 && col + 1 > a.x1 && row < a.y2 && row + 1 > a.y1)
          out.push_back(std::make_unique<MemoryTile>(&tiles[row * 4 + col], col, row));
    return !out.empty();
  }
  bool GetImageExtent(uint32_t, kxRasterExtent_t& e) override {
    e = {0, 4, 0, 4};
    return true;
  }
  int32_t GetMapCount() override { return 0; }
  kxRasterExtent_t GetMapExtent(int32_t) override { return {}; }
  std::vector<std::vector<uint8_t>> tiles;
};

void DecodeReference(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& row) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes.data(), static_cast<decltype(d.src->bytes_in_buffer)>(bytes.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  d.dct_method = JDCT_IFAST;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

template <class F>
double TimeNs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DrawTilesAgainstLibjpeg(benchmark::State& state) {
  static MemoryStore store;
  kxCTileCache noCache;
  kxCRasterRenderer renderer;
  renderer.SetEngineContext(nullptr, &store);
  renderer.SetTileCache(&noCache);
  std::vector<uint16_t> pixels(240 * 320);
  kxBitmap_t image{kBitmapColourKey, 16, 240, 320, 0xFFFF, pixels.data()};
  // 240 x 320 pixels at 256 a degree from (0.5, 0.25): columns 0-1, rows 0-1.
  const kxRasterExtent_t area{0.5, 0.5 + 240.0 / kTile, 0.25, 0.25 + 320.0 / kTile};
  kxRasterTileList covering;
  store.QueryTiles(area, 0, 0, false, covering);
  std::vector<const std::vector<uint8_t>*> same;
  for (auto& t : covering) same.push_back(&store.tiles[t->GetKeyB() * 4 + t->GetKeyA()]);
  std::vector<uint8_t> row(kTile * 3);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> draw, reference;
    for (int i = 0; i < kRounds; ++i) {
      std::fill(pixels.begin(), pixels.end(), 0xFFFF);
      draw.push_back(TimeNs([&] { benchmark::DoNotOptimize(renderer.DrawTiles(area, image)); }));
      reference.push_back(TimeNs([&] {
        for (const auto* bytes : same) DecodeReference(*bytes, row);
        benchmark::DoNotOptimize(row.data());
      }));
    }
    ratio = Median(draw) / Median(reference);
  }
  state.counters["tiles"] = static_cast<double>(same.size());
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.2;
}
BENCHMARK(BM_DrawTilesAgainstLibjpeg)->Unit(benchmark::kMillisecond);

}  // namespace
