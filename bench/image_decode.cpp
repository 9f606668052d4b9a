// bench-links: media_imageengine platform_testimages
// A 1024 x 768 PNG to RGB565 rows through the decode session against
// libpng's own read plus a plain conversion loop, held to 1.3x; a 50-frame
// GIF composed by the frame compositor against giflib's DGifSlurp plus a
// plain palette loop onto a canvas, held to 1.5x. Medians of alternating
// rounds in the same run.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "benchstats.h"
#include "testimages/writers.h"
#include "media/gifcompositor.h"
#include "media/imgsession.h"

namespace {

// Makes a PNG and an animated GIF in memory and decodes each through the media component and
// through the plain library, alternating the two within a run. Each side opens, decodes and closes
// inside its timed call; the component manager with its registered decoders is made once
// beforehand and destroyed last. The PNG outputs are also compared byte for byte, so the two
// conversions must agree exactly. The GIF benchmark compares times alone.
constexpr int kRounds = 7;
using Bytes = std::vector<uint8_t>;

// Read position in a borrowed file, shared by the libpng and giflib read callbacks; the bytes must
// outlive the decoder.
struct Reader {
  const Bytes* b;
  size_t at;
};

// Colour type 2 is PNG's plain RGB, 3 bytes a pixel with no alpha. The values wrap at 256, which
// gives gradients with fine detail in them.
Bytes PhotoPng(int w, int h) {
  imgw::PngImage p;
  p.w = w, p.h = h, p.colourType = 2, p.depth = 8;
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = static_cast<uint8_t>(x + y);
      row[3 * x + 1] = static_cast<uint8_t>((x * y) >> 6);
      row[3 * x + 2] = static_cast<uint8_t>(y * 3 + (x & 15));
    }
    p.rows.push_back(row);
  }
  return imgw::Png(p);
}

// Expects the bytes as blue, green, red, hence red from s[3 * i + 2]. The low byte is written
// first whatever the machine's order: blue 8, green 4, red 255 make 0xF821, stored as 21 F8.
void plain_565(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t w = (s[3 * i + 2] >> 3) << 11 | (s[3 * i + 1] >> 2) << 5 | s[3 * i] >> 3;
    d[2 * i] = static_cast<uint8_t>(w);
    d[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  }
}

// `out` must already hold w * 2 bytes for each row of the picture, and `w` must be the picture's
// own width.
void libpng_to_565(const Bytes& file, Bytes& out, int w) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Reader r{&file, 0};
  // A libpng error lands here, frees both structures and leaves the rest of `out` as it was.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_read_fn(png, &r, [](png_structp p, png_bytep o, png_size_t n) {
    auto* rd = static_cast<Reader*>(png_get_io_ptr(p));
    std::memcpy(o, rd->b->data() + rd->at, n);
    rd->at += n;
  });
  png_read_info(png, info);
  // Swaps the rows to the blue-first order plain_565 reads. The update call after it makes the
  // reported row size take the transformation into account, so the row buffer is sized only then.
  png_set_bgr(png);
  png_read_update_info(png, info);
  std::vector<uint8_t> row(png_get_rowbytes(png, info));
  const int h = static_cast<int>(png_get_image_height(png, info));
  for (int y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    plain_565(row.data(), &out[static_cast<size_t>(y) * w * 2], w);
  }
  // Reads the chunks after the picture data, so the whole file is consumed.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

// Decodes the whole picture in one call, directly into the caller's rows with no conversion loop
// here.
void session_to_565(SysCompMgr* manager, const Bytes& file, Bytes& out, int w, int h) {
  SysFile* s = SysMemFileOpen(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()));
  ImgDecSession* session = nullptr;
  if (ImgDecOpen(manager, s, 0, &session) == kSysOk) {
    // The property is passed by address with its size, 4 bytes for a uint32_t.
    const uint32_t rgb565 = 5;
    ImgDecSetProp(session, kImgPropOutFormat, &rgb565, 4);
    // RGB565 is packed, so only the first plane is used; its stride is two bytes a pixel, 2048 for
    // a width of 1024.
    uint8_t* planes[3] = {out.data(), nullptr, nullptr};
    const int32_t strides[3] = {w * 2, 0, 0};
    // The row range goes in by address: from row 0, h rows.
    int32_t first = 0, count = h;
    ImgDecDecodeFrame(session, planes, strides, &first, &count);
    // The session was opened on the file, so it is closed first and the file after it.
    ImgDecClose(session);
  }
  SysFileClose(s);
}

void BM_PngToRgb565AgainstLibpng(benchmark::State& state) {
  constexpr int w = 1024, h = 768;
  const Bytes file = PhotoPng(w, h);
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  // `a` is declared first because b's size is taken from it.
  Bytes a(static_cast<size_t>(w) * h * 2), b(a.size());
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] { session_to_565(manager, file, a, w, h); }));
      theirs.push_back(Seconds([&] { libpng_to_565(file, b, w); }));
    }
    ratio = Median(ours) / Median(theirs);
    state.counters["session_ms"] = Median(ours) * 1e3;
    state.counters["libpng_ms"] = Median(theirs) * 1e3;
  }
  // Equality asks for the same truncation to 5, 6 and 5 bits on both sides; rounding or dithering
  // on one would show up here.
  if (a != b) state.SkipWithError("the session's rows differ from libpng's");
  state.counters["png_vs_libpng"] = ratio;
  state.counters["limit"] = 1.3;
  SysCompMgrDestroy(manager);
}
BENCHMARK(BM_PngToRgb565AgainstLibpng)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each frame covers a quarter of the canvas and moves on by 7 and 5 pixels.
Bytes Animation(int w, int h, int frames) {
  std::vector<imgw::Rgb8> palette;
  for (int i = 0; i < 256; ++i)
    palette.push_back(
        {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  std::vector<imgw::GifFrame> specs;
  for (int f = 0; f < frames; ++f) {
    imgw::GifFrame s;
    // The remainders keep frames inside the canvas: at 240 wide, the offset is at most 119, and
    // 119 + 120 = 239. Frame 49 lies at 343 % 120 = 103 and 245 % 160 = 85.
    s.w = w / 2, s.h = h / 2, s.left = (f * 7) % (w / 2), s.top = (f * 5) % (h / 2);
    s.indexes.resize(static_cast<size_t>(s.w) * s.h);
    for (size_t i = 0; i < s.indexes.size(); ++i)
      s.indexes[i] = static_cast<uint8_t>((i / 3 + f * 11 + (i % s.w) / 5) & 255);
    // Disposal codes 0 to 3 take turns, and every third frame from the first has index 7
    // transparent; -1 stands for none. The two cycles differ in length, so they combine in 12
    // ways.
    s.disposal = f % 4;
    s.transparent = f % 3 == 0 ? 7 : -1;
    specs.push_back(s);
  }
  return imgw::GifFrames(w, h, 8, palette, specs);
}

// Decodes all the frames into memory first, then paints them in order onto the canvas.
void giflib_compose(const Bytes& file, Bytes& canvas, int w) {
  Reader r{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(
      &r,
      [](GifFileType* g, GifByteType* o, int n) {
        auto* rd = static_cast<Reader*>(g->UserData);
        // Gives what is left when less than n remains: 100 bytes with `at` at 90 and n = 20 return
        // 10, and the short count tells giflib that the data has ended.
        const int k = static_cast<int>(std::min<size_t>(n, rd->b->size() - rd->at));
        std::memcpy(o, rd->b->data() + rd->at, k);
        rd->at += k;
        return k;
      },
      &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) return;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& im = gif->SavedImages[i];
    GraphicsControlBlock gcb{};
    // Set before the call, which leaves the block alone when a frame has no graphics control
    // extension. The constant is -1, which no byte index equals, so such a frame is painted in
    // full.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    // Colours come from the file's global table.
    const GifColorType* map = gif->SColorMap->Colors;
    for (int y = 0; y < im.ImageDesc.Height; ++y) {
      const uint8_t* in = im.RasterBits + y * im.ImageDesc.Width;
      // Byte offset of the frame's row on the canvas: a frame at left 7, top 5 starts at (5 * 240
      // + 7) * 3 = 3621.
      uint8_t* out =
          &canvas[(static_cast<size_t>(im.ImageDesc.Top + y) * w + im.ImageDesc.Left) * 3];
      for (int x = 0; x < im.ImageDesc.Width; ++x, out += 3) {
        // Transparent pixels are skipped, so what earlier frames painted there stays.
        if (in[x] == gcb.TransparentColor) continue;
        out[0] = map[in[x]].Red, out[1] = map[in[x]].Green, out[2] = map[in[x]].Blue;
      }
    }
  }
  DGifCloseFile(gif, &error);
}

void compositor_compose(SysCompMgr* manager, const Bytes& file, Bytes& canvas, int w) {
  SysFile* s = SysMemFileOpen(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()));
  GifFrameCompositor* comp = nullptr;
  if (GifCompCreate(manager, s, &comp) == kSysOk) {
    int32_t bw = 0, bh = 0;
    GifCompPrepare(comp, 0x16001777, 0, &bw, &bh);
    // Each call draws the next frame into the same canvas; the first status other than kSysOk ends
    // the loop.
    while (GifCompRenderNext(comp, canvas.data(), w * 3) == kSysOk) {
    }
    // The compositor was created on the file, so it goes before the file is closed.
    GifCompDestroy(comp);
  }
  SysFileClose(s);
}

void BM_GifComposedAgainstGiflib(benchmark::State& state) {
  constexpr int w = 240, h = 320, frames = 50;
  const Bytes file = Animation(w, h, frames);
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  // Three bytes a pixel, matching the stride of w * 3 given to the compositor and giflib_compose's
  // own offsets.
  Bytes a(static_cast<size_t>(w) * h * 3), b(a.size());
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Seconds([&] { compositor_compose(manager, file, a, w); }));
      theirs.push_back(Seconds([&] { giflib_compose(file, b, w); }));
    }
    ratio = Median(ours) / Median(theirs);
    state.counters["compositor_ms"] = Median(ours) * 1e3;
    state.counters["giflib_ms"] = Median(theirs) * 1e3;
  }
  state.counters["gif_vs_giflib"] = ratio;
  state.counters["limit"] = 1.5;
  SysCompMgrDestroy(manager);
}
BENCHMARK(BM_GifComposedAgainstGiflib)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
