// bench-links: media_imageengine platform_testimages
// A grid of 12 photos whose ".tn" files stand beside them: a fresh cache
// manager shows them (path key, file read, JPEG decode into RGB565, no
// generator), against libjpeg-turbo reading and decoding the same files
// into RGB565. Held to 2x. Medians of alternating rounds in the same run.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "benchstats.h"
#include "ce/files.h"
#include "media/imgcodec.h"
#include "media/thumbengine.h"
#include "testimages/writers.h"

namespace {

// An untimed first pass lets a cache manager make thumbnails of synthetic photos and leave them in
// files. The timed rounds then alternate Engine, which sets up a new cache manager over those
// files, with Reference, which decodes the same files directly. Both return how many thumbnails
// came out at the expected width, and the benchmark reports an error when a count falls short or a
// generator was started. The device root must be set and the codecs registered before the first
// pass.
constexpr int kRounds = 7;
constexpr int kGrid = 12;
// Both sizes are 4:3, so a photo fitted into the thumbnail box is exactly 100 pixels wide, which
// is what both sides test.
constexpr int kW = 1024, kH = 768, kThumbW = 100, kThumbH = 75;
constexpr uint32_t kRgb565 = 0x15000454;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Count and PathAt are the callbacks given to CTECacheMan::Init; `user` is the Grid passed there,
// so it must outlive the cache manager.
struct Grid {
  fs::path root;
  std::vector<std::string> names;
  static int32_t Count(int32_t* n, void* user) {
    *n = static_cast<int32_t>(static_cast<Grid*>(user)->names.size());
    return 0;
  }
  static int32_t PathAt(int32_t i, WCHAR* out, void* user) {
    const std::string& s = static_cast<Grid*>(user)->names.at(static_cast<size_t>(i));
    // Each char is widened on its own, which suits ASCII names only: "DCIM/P0.jpg" becomes
    // "/DCIM/P0.jpg". The buffer needs room for the terminating zero too, here 13 units.
    const std::u16string p = u"/" + std::u16string(s.begin(), s.end());
    std::copy(p.begin(), p.end(), out);
    out[p.size()] = 0;
    return 0;
  }
};

void WriteFile(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

Bytes ReadFile(const fs::path& p) {
  Bytes b(fs::file_size(p));
  FILE* f = std::fopen(p.c_str(), "rb");
  const size_t n = std::fread(b.data(), 1, b.size(), f);
  std::fclose(f);
  // After a short read only the bytes actually read are kept.
  b.resize(n);
  return b;
}

// Thumbnails shown by a cache manager that finds them all in their files.
int Engine(SysCompMgr* manager, Grid& grid, int* generated) {
  // Settings and cache are made anew in each call, so a round cannot draw on thumbnails held by an
  // earlier round's cache object.
  CTESettings settings;
  const uint32_t target[3] = {kRgb565, kThumbW, kThumbH};
  settings.SetTarget(target);
  settings.Apply(nullptr);
  CTECacheMan cache(manager, &settings);
  if (cache.Init(&Grid::Count, &Grid::PathAt, &grid) != 0) return 0;
  cache.SetRange(0, kGrid - 1);
  // One step per item in the range. There is no further waiting: an item counts below only if
  // GetThumb() then yields a frame of the full width.
  for (int i = 0; i < kGrid; ++i) cache.StepItem();
  int shown = 0;
  for (int i = 0; i < kGrid; ++i) {
    ImageFrame* f = nullptr;
    cache.GetThumb(i, &f, nullptr, nullptr);
    shown += f && f->width == kThumbW;
  }
  *generated += cache.GeneratorStarts();
  return shown;
}

int Reference(const std::vector<fs::path>& files, Bytes& out) {
  int shown = 0;
  for (const fs::path& p : files) {
    Bytes file = ReadFile(p);
    // libjpeg refuses data that does not begin with the JPEG start marker FF D8, so it is put in
    // front of the stored bytes.
    file.insert(file.begin(), {0xFF, 0xD8});
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    jpeg_read_header(&c, TRUE);
    // Must stand between jpeg_read_header, which sets the default output colour space, and
    // jpeg_start_decompress, which acts on it. RGB565 takes two bytes a pixel, hence the w * 2
    // rows below.
    c.out_color_space = JCS_RGB565;
    jpeg_start_decompress(&c);
    const int w = static_cast<int>(c.output_width);
    out.resize(static_cast<size_t>(w) * c.output_height * 2);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = &out[static_cast<size_t>(c.output_scanline) * w * 2];
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    shown += w == kThumbW;
  }
  return shown;
}

void BM_GridFromThumbnailFilesAgainstTurbo(benchmark::State& state) {
  Grid grid;
  grid.root = fs::temp_directory_path() / ("bench_thumbnails_" + std::to_string(::getpid()));
  fs::remove_all(grid.root);
  ce::set_device_root(grid.root.string());
  Bytes rgb(static_cast<size_t>(kW) * kH * 3);
  for (int n = 0; n < kGrid; ++n) {
    // i / 3 is the pixel and i % 3 the channel. In photo n = 1, x = 100, y = 10, channel 1 gives
    // 200 + 20 + 40 = 260, stored as 4.
    for (size_t i = 0; i < rgb.size(); ++i)
      rgb[i] = static_cast<uint8_t>((i / 3 % kW) * (n + 1) + (i / 3 / kW) * 2 + i % 3 * 40);
    grid.names.push_back("DCIM/P" + std::to_string(n) + ".jpg");
    WriteFile(grid.root / grid.names.back(), imgw::Jpeg(kW, kH, 3, rgb, 85));
  }
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  ImgRegisterEncoders(manager);
  TGRegister(manager);
  // The first showing makes the thumbnails and writes their files.
  {
    CTESettings settings;
    const uint32_t target[3] = {kRgb565, kThumbW, kThumbH};
    settings.SetTarget(target);
    settings.Apply(nullptr);
    CTECacheMan cache(manager, &settings);
    cache.Init(&Grid::Count, &Grid::PathAt, &grid);
    cache.SetRange(0, kGrid - 1);
    // Runs until Step() returns non-zero; the bound ends the loop if it never does.
    for (int i = 0; i < 100000 && cache.Step() == 0; ++i) {
    }
  }
  std::vector<fs::path> files;
  for (int n = 0; n < kGrid; ++n)
    files.push_back(grid.root / ("DCIM/_cache/98007350/P" + std::to_string(n) + ".jpg.tn"));
  // After SkipWithError the timed loop does not run, so Reference never tries to open a missing
  // file.
  for (const fs::path& p : files)
    if (!fs::exists(p)) state.SkipWithError("a thumbnail file was not written");
  Bytes out;
  double ratio = 0;
  int ours = 0, theirs = 0, generated = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int r = 0; r < kRounds; ++r) {
      a.push_back(Seconds([&] { ours = Engine(manager, grid, &generated); }));
      b.push_back(Seconds([&] { theirs = Reference(files, out); }));
    }
    ratio = Median(a) / Median(b);
    state.counters["engine_ms"] = Median(a) * 1e3;
    state.counters["turbo_ms"] = Median(b) * 1e3;
  }
  // The two counts are those of the last round, while `generated` adds up over the rounds.
  if (ours != kGrid || theirs != kGrid) state.SkipWithError("a thumbnail was not shown");
  if (generated != 0) state.SkipWithError("a generator ran for a cached thumbnail");
  state.counters["tnfiles_vs_turbo"] = ratio;
  state.counters["limit"] = 2.0;
  SysCompMgrDestroy(manager);
  fs::remove_all(grid.root);
}
BENCHMARK(BM_GridFromThumbnailFilesAgainstTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
