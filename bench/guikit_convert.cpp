// bench-links: platform_guikit platform_testimages
// The kit's PNG and JPEG converters against their libraries' own decodes
// of the same 640 x 480 pictures, measured in the same run (median of
// several rounds, alternating): the PNG converter (decode and RGB565
// output) against libpng reading to RGB, held to 1.3x; the JPEG converter
// against libjpeg's decode plus a plain RGB565 packing loop, held to 1.2x.
#include <benchmark/benchmark.h>

#include <vector>

#include "testimages/writers.h"
#include "benchstats.h"
#include "peg/pegimage.h"

namespace {

// Encodes one synthetic picture as PNG and as JPEG in memory, then has the kit's converter and the
// format's own library decode the same bytes in turn, round by round. Each timed call creates and
// destroys its own decoder, so set-up counts on both sides, while the library sides' output
// buffers are made once and reused. A converter or libpng failure aborts the program, so a broken
// decode cannot pass as a fast one.
constexpr int kRounds = 9;
constexpr int kWidth = 640, kHeight = 480;

// Fills the picture by formula, so every run decodes the same data. Sums beyond a byte wrap in the
// casts: x = 100, y = 30 gives 110, 46, 244, while x = 15, y = 0 makes the third byte 270, stored
// as 14.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      p[0] = static_cast<uint8_t>(x + y / 3);
      p[1] = static_cast<uint8_t>((x * y) >> 6);
      p[2] = static_cast<uint8_t>(255 - y / 2 + (x & 15));
    }
  return rgb;
}

// The conversion is made of two steps, Convert and then Render, and both have to succeed before
// the frame is read.
double Converter(PegImageFormat format, const std::vector<uint8_t>& file) {
  return Seconds([&] {
    auto conv = PegMakeImageConverter(format);
    if (!conv->Convert(file.data(), file.size()) || !conv->Render(false)) std::abort();
    benchmark::DoNotOptimize(conv->Frame()->data);
  });
}

// A read position in memory that the caller owns; `at` never passes `size`.
struct Source {
  const uint8_t* data;
  size_t size, at;
};

// Serves libpng's reads from memory. The test subtracts instead of adding, which cannot overflow:
// with 100 bytes and `at` at 90, a request for 20 exceeds the 10 left. png_error does not return;
// it jumps to the setjmp in LibpngDecode.
void ReadMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (n > s->size - s->at) png_error(png, "short");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

// Asks for no transformations, so the rows arrive as stored; `rgb` must already hold kWidth *
// kHeight * 3 bytes.
double LibpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgb) {
  return Seconds([&] {
    Source src{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Has to be set before the first read, because libpng reports errors by jumping back here.
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_read_fn(png, &src, ReadMemory);
    png_read_info(png, info);
    std::vector<png_bytep> rows(kHeight);
    // The row pointers lead straight into `rgb`, so no copy follows the decode: row 2 starts at
    // byte 2 * 640 * 3 = 3840.
    for (int y = 0; y < kHeight; ++y) rows[y] = &rgb[static_cast<size_t>(y) * kWidth * 3];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(rgb.data());
  });
}

// Decodes one scanline at a time into `row` (kWidth * 3 bytes) and packs it into `out` (kWidth *
// kHeight pixels).
double LibjpegDecodeAndPack(const std::vector<uint8_t>& file, std::vector<uint8_t>& row,
                            std::vector<uint16_t>& out) {
  return Seconds([&] {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    // libjpeg reads from the vector's own memory, so `file` must live until the decompressor is
    // destroyed.
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    // Set between the header and the start: reading the header puts in the defaults, and starting
    // fixes the choice.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      // Taken before the read, which moves output_scanline on to the next line.
      const size_t y = d.output_scanline;
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&d, &r, 1);
      // Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 8 become 0xF800 | 0x0400 | 0x0001
      // = 0xFC01.
      for (size_t x = 0; x < kWidth; ++x)
        out[y * kWidth + x] = static_cast<uint16_t>(
            ((row[3 * x] & 0xF8) << 8) | ((row[3 * x + 1] & 0xFC) << 3) | (row[3 * x + 2] >> 3));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_PngConverterAgainstLibpng(benchmark::State& state) {
  const std::vector<uint8_t> rgb = Picture();
  imgw::PngImage image{kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8};
  // Cuts the picture into rows of 640 * 3 = 1920 bytes, the form the PNG writer takes.
  for (int y = 0; y < kHeight; ++y)
    image.rows.emplace_back(rgb.begin() + y * kWidth * 3, rgb.begin() + (y + 1) * kWidth * 3);
  const std::vector<uint8_t> file = imgw::Png(image);
  std::vector<uint8_t> decoded(rgb.size());
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, lib;
    // The two sides alternate, so a slow spell of the machine tends to touch both.
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Converter(kPegImagePng, file));
      lib.push_back(LibpngDecode(file, decoded));
    }
    ratio = Median(ours) / Median(lib);
    state.counters["converter_ms"] = Median(ours) * 1e3;
    state.counters["libpng_ms"] = Median(lib) * 1e3;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.3;
}
BENCHMARK(BM_PngConverterAgainstLibpng)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_JpegConverterAgainstLibjpeg(benchmark::State& state) {
  const std::vector<uint8_t> file = imgw::Jpeg(kWidth, kHeight, 3, Picture(), 85);
  // Both buffers are allocated here so that the library side's time holds no allocation of them.
  std::vector<uint8_t> row(kWidth * 3);
  std::vector<uint16_t> packed(static_cast<size_t>(kWidth) * kHeight);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, lib;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Converter(kPegImageJpeg, file));
      lib.push_back(LibjpegDecodeAndPack(file, row, packed));
    }
    ratio = Median(ours) / Median(lib);
    state.counters["converter_ms"] = Median(ours) * 1e3;
    state.counters["libjpeg_ms"] = Median(lib) * 1e3;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.2;
}
BENCHMARK(BM_JpegConverterAgainstLibjpeg)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
