// The camera's pixel converter: which conversion serves which pair, YUV
// from a JPEG turned into RGB exactly as djpeg -nosmooth does, RGB to YUV
// with the last pixel of each chroma group deciding, rescaled YUV, turned
// RGB and the range limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camimg/campixconv.h"
#include "ce/bytes.h"

#if CAMIMG_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

using namespace camimg;

// Builds a format record for an id. The id is stored after PixFmtDescribe has run, so the field
// holds the requested id whatever the call leaves there.
PixFmtInfo Info(uint32_t id) {
  PixFmtInfo i{};
  ::PixFmtDescribe(id, &i);
  i.id = id;
  return i;
}

// A one-pixel rectangle as left, top, right, bottom. Given for both sides at creation it sets a
// 1:1 scale; the pixels to convert come later from the rectangles passed to PixConvRun, as in the
// JPEG test, which converts 37 x 29 pixels this way.
const int32_t kUnit[4] = {0, 0, 1, 1};

TEST(CamPixConv, EachPairGoesToItsConversion) {
  // The table also pins pairs that get no converter: 15 to 19 joins two different planar YUV
  // kinds, and 1 to 15 is refused although 2 to 15 is served, so the byte order of a 24-bit source
  // matters.
  const struct {
    uint32_t src, dst;
    int32_t line;  // 1 line converter, 0 blit routine, -1 none
    PixBlitRoutine routine;
  } cases[] = {
      {15, 2, 0, kPixBlitYuvToRgb24}, {19, 2, 0, kPixBlitYuvToRgb24},
      {15, 1, 0, kPixBlitYuvToRgb},   {15, 6, 0, kPixBlitYuvToRgb},
      {21, 5, 0, kPixBlitYuvToRgb},   {15, 15, 0, kPixBlitYuvScale},
      {20, 20, 0, kPixBlitYuvScale},  {2, 15, 0, kPixBlitRgb24ToYuv},
      {2, 21, 0, kPixBlitRgb24ToYuv}, {6, 15, 0, kPixBlitRgb16ToYuv},
      {5, 20, 0, kPixBlitRgb16ToYuv}, {1, 15, -1, kPixBlitNone},
      {6, 6, -1, kPixBlitNone},       {2, 2, -1, kPixBlitNone},
      {15, 19, -1, kPixBlitNone},     {2, 6, 1, kPixBlitNone},
      {1, 5, 1, kPixBlitNone},        {29, 29, 1, kPixBlitNone},
      {29, 6, 1, kPixBlitNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.src) + " to " + std::to_string(c.dst));
    const PixFmtInfo s = Info(c.src), d = Info(c.dst);
    // Destination rectangle and format come before those of the source. Both pairs have the same
    // types, so swapping them would still compile and ask for the opposite conversion.
    CamPixConv* conv = PixConvCreate(nullptr, kUnit, &d, kUnit, &s);
    // A refused pair yields a null converter, so there is nothing to run or destroy.
    if (c.line < 0) {
      EXPECT_EQ(conv, nullptr);
      continue;
    }
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->useLine, c.line);
    if (c.line) {
      EXPECT_NE(conv->line, nullptr);
      EXPECT_EQ(PixConvSetAlphaSense(conv, -1), 0);
    } else {
      // A fatal assertion, because the next lines read through the pointer.
      ASSERT_NE(conv->blit, nullptr);
      EXPECT_EQ(conv->blit->which, c.routine);
      // The step is source size over destination size in 16.16 fixed point: 1 / 1 is 0x10000.
      EXPECT_EQ(conv->blit->stepX, 0x10000);
      EXPECT_EQ(PixConvSetMode(conv, 1), 3) << "no mode for a blit context";
    }
    PixConvDestroy(conv);
  }
  // A turned or scaled YUV picture takes the general routine.
  PixConvOptions turned{};
  // Word 3 carries the orientation. With 2 in it the pair 15 to 2 leaves kPixBlitYuvToRgb24, which
  // the table expects for the upright picture, and goes to kPixBlitYuvToRgb.
  turned.word[3] = 2;
  const PixFmtInfo y = Info(15), bgr = Info(2);
  PixBlitContext* b = PixBlitCreate(&turned, kUnit, &bgr, kUnit, &y);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->which, kPixBlitYuvToRgb);
  PixBlitDestroy(b);
}

#if CAMIMG_HAVE_LIBJPEG
// Width and height are those of the picture, while the planes are rounded up to whole 8 x 8
// blocks, so a stride can exceed the visible width. For 37 pixels at 2x2 sampling the luma stride
// is 40 and the chroma stride 24.
struct Planes {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> plane[3];
  int32_t stride[3] = {};
};

// The JPEG's Y, Cb and Cr planes as libjpeg decodes them, unscaled.
bool DecodeRaw(const std::vector<uint8_t>& jpeg, Planes* out) {
  // The standard error manager ends the process on a fatal decoding error, so the function returns
  // only after success.
  jpeg_decompress_struct ci{};
  jpeg_error_mgr err{};
  ci.err = jpeg_std_error(&err);
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, jpeg.data(), jpeg.size());
  jpeg_read_header(&ci, TRUE);
  // These two settings must stand between reading the header, which resets the parameters to their
  // defaults, and starting the decompressor, which fixes them. Raw output skips libjpeg's own
  // upsampling and colour conversion, and JDCT_ISLOW is the transform that djpeg uses for -dct
  // int.
  ci.raw_data_out = TRUE;
  ci.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&ci);
  out->width = int32_t(ci.image_width);
  out->height = int32_t(ci.image_height);
  const int32_t vmax = ci.max_v_samp_factor;
  // Rounded up to whole MCU rows, since raw data is delivered in that unit. A height of 29 gives
  // (29 + 15) / 16 = 2 rows when vmax is 2, and (29 + 7) / 8 = 4 when it is 1.
  const int32_t mcuRows = int32_t((ci.image_height + 8 * vmax - 1) / (8 * vmax));
  for (int c = 0; c < 3; ++c) {
    out->stride[c] = int32_t(ci.comp_info[c].width_in_blocks * DCTSIZE);
    out->plane[c].assign(
        size_t(out->stride[c]) * size_t(mcuRows) * 8 * size_t(ci.comp_info[c].v_samp_factor), 0);
  }
  // Every pass hands libjpeg one row pointer per sample row of an MCU row. With 2x2 sampling that
  // is 16 for luma and 8 for each chroma plane. The pointer lists must outlive the read call, so
  // they are declared outside the component loop.
  for (int32_t m = 0; m < mcuRows; ++m) {
    std::vector<JSAMPROW> rows[3];
    JSAMPARRAY arrays[3];
    for (int c = 0; c < 3; ++c) {
      const int32_t n = ci.comp_info[c].v_samp_factor * DCTSIZE;
      for (int32_t r = 0; r < n; ++r)
        rows[c].push_back(out->plane[c].data() + size_t(m * n + r) * size_t(out->stride[c]));
      arrays[c] = rows[c].data();
    }
    // One call yields one MCU row, and the line count is given in luma rows at full height. A
    // smaller count than vmax * DCTSIZE would be an error.
    jpeg_read_raw_data(&ci, arrays, JDIMENSION(vmax * DCTSIZE));
  }
  // Finishing is valid only once the full height has been read, which the loop above ensures by
  // covering the rounded-up height.
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  return true;
}

// Reads a whole file as bytes. A file that can't be opened gives an empty vector.
std::vector<uint8_t> Slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The pixels of a binary PPM.
std::vector<uint8_t> PpmPixels(const std::vector<uint8_t>& ppm) {
  // Steps over four header fields: the magic, width, height and maximum value. For "P6\n37
  // 29\n255\n" the position ends at 12, just behind the 255.
  size_t at = 0;
  for (int fields = 0; fields < 4 && at < ppm.size();) {
    while (at < ppm.size() && std::isspace(ppm[at])) ++at;
    while (at < ppm.size() && !std::isspace(ppm[at])) ++at;
    ++fields;
  }
  // Exactly one whitespace byte is dropped. Skipping a run of them could swallow pixels whose
  // values happen to be whitespace codes, such as 10 or 32.
  return std::vector<uint8_t>(ppm.begin() + std::ptrdiff_t(at + 1), ppm.end());
}

TEST(CamPixConv, YuvOfAJpegBecomesDjpegsRgb) {
  // The reference pictures come from the command line tools, so the test is skipped where the
  // shell finds either one missing.
  if (std::system("command -v cjpeg >/dev/null && command -v djpeg >/dev/null") != 0)
    GTEST_SKIP() << "needs cjpeg and djpeg";
  // The process id keeps runs that happen at the same time out of each other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("campixconv_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Both sizes are odd and no multiple of 8, so the last chroma sample covers a partial group and
  // the last block is partly filled. At 2x2 sampling, 37 columns need 19 chroma samples.
  const int32_t w = 37, h = 29;
  {
    // The inner scope closes the stream, and so flushes it, before cjpeg opens the file.
    std::ofstream f(dir / "in.ppm", std::ios::binary);
    f << "P6\n" << w << " " << h << "\n255\n";
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t px[3] = {uint8_t(x * 7), uint8_t(255 - y * 8), uint8_t((x * y) & 255)};
        f.write(reinterpret_cast<const char*>(px), 3);
      }
  }
  // cjpeg's sampling is horizontal by vertical, so 2x1 halves chroma across (id 20) and 1x2 halves
  // it down (id 19).
  const struct {
    const char* sample;
    uint32_t id;
  } samplings[] = {{"2x2", 15}, {"2x1", 20}, {"1x2", 19}, {"1x1", 21}};
  for (const auto& s : samplings) {
    SCOPED_TRACE(s.sample);
    const std::string jpg = (dir / "x.jpg").string(), ref = (dir / "x.ppm").string();
    ASSERT_EQ(std::system(("cjpeg -quality 85 -sample " + std::string(s.sample) + " -outfile '" +
                           jpg + "' '" + (dir / "in.ppm").string() + "'")
                              .c_str()),
              0);
    // With -nosmooth djpeg repeats chroma samples instead of interpolating them, and -dct int
    // matches the transform in DecodeRaw. Both are needed for the byte-exact comparison below.
    ASSERT_EQ(
        std::system(("djpeg -dct int -nosmooth -ppm -outfile '" + ref + "' '" + jpg + "'").c_str()),
        0);
    const std::vector<uint8_t> rgb = PpmPixels(Slurp(ref));
    ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
    Planes p;
    ASSERT_TRUE(DecodeRaw(Slurp(jpg), &p));
    const uint8_t* src[3] = {p.plane[0].data(), p.plane[1].data(), p.plane[2].data()};
    const int32_t rect[4] = {0, 0, w, h};
    const PixFmtInfo yuv = Info(s.id);
    // 24 bits both byte orders, and 5-6-5.
    for (uint32_t dstId : {2u, 1u, 6u}) {
      SCOPED_TRACE(dstId);
      const PixFmtInfo d = Info(dstId);
      CamPixConv* conv = PixConvCreate(nullptr, kUnit, &d, kUnit, &yuv);
      ASSERT_NE(conv, nullptr);
      const int32_t bpp = dstId == 6 ? 2 : 3;
      std::vector<uint8_t> out(size_t(w) * h * size_t(bpp));
      uint8_t* dst[3] = {out.data(), nullptr, nullptr};
      // Output rows are packed without padding, so the buffer can be compared whole, while the
      // source strides keep their block rounding.
      const int32_t dstStride[3] = {w * bpp, 0, 0};
      ASSERT_EQ(PixConvRun(conv, dst, rect, dstStride, rect, src, p.stride), 0);
      std::vector<uint8_t> want(out.size());
      for (size_t i = 0; i < size_t(w) * h; ++i) {
        const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        if (dstId == 1) {
          want[3 * i] = r, want[3 * i + 1] = g, want[3 * i + 2] = b;
        } else if (dstId == 2) {
          want[3 * i] = b, want[3 * i + 1] = g, want[3 * i + 2] = r;
        } else {
          // Red sits in the top five bits and the low byte is stored first: pure red is 0xF800,
          // written as 0x00, 0xF8.
          const uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
          want[2 * i] = uint8_t(v), want[2 * i + 1] = uint8_t(v >> 8);
        }
      }
      EXPECT_EQ(out, want);
      PixConvDestroy(conv);
    }
  }
  std::filesystem::remove_all(dir);
}
#endif

TEST(CamPixConv, RgbToYuvTakesEachGroupsLastPixelAndPadsTheRow) {
  // 2 x 2 pixels of four colours in B, G, R byte order, a stride of 4.
  const uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {40, 80, 120}};
  std::vector<uint8_t> rgb;
  for (const auto& c : colours) rgb.insert(rgb.end(), c, c + 3);
  const PixFmtInfo s = Info(2), d = Info(15);
  CamPixConv* conv = PixConvCreate(nullptr, kUnit, &d, kUnit, &s);
  ASSERT_NE(conv, nullptr);
  // The filler 0xEE differs from the expected samples, so bytes that the converter leaves
  // unwritten show up, including those in the row padding.
  std::vector<uint8_t> y(8, 0xEE), u(2, 0xEE), v(2, 0xEE);
  uint8_t* dst[3] = {y.data(), u.data(), v.data()};
  // The luma stride of 4 is twice the picture width, which leaves two bytes a row for the padding
  // checks.
  const int32_t dstStride[3] = {4, 2, 2}, srcStride[3] = {6, 0, 0};
  const uint8_t* src[3] = {rgb.data(), nullptr, nullptr};
  const int32_t rect[4] = {0, 0, 2, 2};
  ASSERT_EQ(PixConvRun(conv, dst, rect, dstStride, rect, src, srcStride), 0);
  // The weights are 16.16 fixed point and add up to 65536, so white stays 255; 32768 rounds to
  // nearest. Red 255 gives 5029493 >> 16 = 76.
  auto yOf = [](int r, int g, int b) { return (19595 * r + 38470 * g + 7471 * b + 32768) >> 16; };
  EXPECT_EQ(y[0], yOf(255, 0, 0));
  EXPECT_EQ(y[1], yOf(0, 255, 0));
  EXPECT_EQ(y[4], yOf(0, 0, 255));
  EXPECT_EQ(y[5], yOf(120, 80, 40));
  EXPECT_EQ(y[2], y[1]) << "padded with the row's last sample";
  EXPECT_EQ(y[3], y[1]);
  EXPECT_EQ(y[7], y[5]);
  // Chroma of pixel (1, 1): R 120, G 80, B 40.
  EXPECT_EQ(u[0], (-11059 * 120 - 21709 * 80 + 32768 * 40 + 8421375) >> 16);
  // The constant 8421375 is 128 * 65536 + 32767. One less than a true half keeps the top of the
  // range in a byte: 32768 * 255 + 8421375 is 16777215, which shifts to 255 and not 256. Here the
  // result is 151.
  EXPECT_EQ(v[0], (32768 * 120 - 27439 * 80 - 5329 * 40 + 8421375) >> 16);
  PixConvDestroy(conv);
  // 16 bits, red in the low or the high five bits.
  for (uint32_t id : {5u, 6u}) {
    SCOPED_TRACE(id);
    // The same colour in both layouts, stored below with the low byte first.
    const uint16_t red = id == 5 ? 0x001F : 0xF800;
    const PixFmtInfo s16 = Info(id), yuv = Info(21);
    CamPixConv* c16 = PixConvCreate(nullptr, kUnit, &yuv, kUnit, &s16);
    ASSERT_NE(c16, nullptr);
    const uint8_t px[2] = {uint8_t(red), uint8_t(red >> 8)};
    uint8_t y1 = 0, u1 = 0, v1 = 0;
    uint8_t* d1[3] = {&y1, &u1, &v1};
    const uint8_t* s1[3] = {px, nullptr, nullptr};
    const int32_t one[4] = {0, 0, 1, 1}, st[3] = {1, 1, 1}, ss[3] = {2, 0, 0};
    ASSERT_EQ(PixConvRun(c16, d1, one, st, one, s1, ss), 0);
    // Five bits widen by a plain shift, so 31 becomes 248 and not 255; the luma is 74, where full
    // red would give 76.
    EXPECT_EQ(y1, yOf(248, 0, 0));
    PixConvDestroy(c16);
  }
}

TEST(CamPixConv, BrightRedStaysInRangeAndTurnedRgbMirrors) {
  // Red works out at about 255 + 1.402 * 127 = 433. Without the limit, its low byte would come out
  // as 177.
  const uint8_t Y = 255, U = 128, V = 255;
  const uint8_t* src[3] = {&Y, &U, &V};
  const int32_t one[4] = {0, 0, 1, 1}, srcStride[3] = {1, 1, 1};
  const PixFmtInfo yuv = Info(21), d = Info(1);
  CamPixConv* conv = PixConvCreate(nullptr, one, &d, one, &yuv);
  ASSERT_NE(conv, nullptr);
  uint8_t out[3] = {};
  uint8_t* dst[3] = {out, nullptr, nullptr};
  const int32_t dstStride[3] = {3, 0, 0};
  ASSERT_EQ(PixConvRun(conv, dst, one, dstStride, one, src, srcStride), 0);
  EXPECT_EQ(out[0], 255);
  PixConvDestroy(conv);
  // Three pixels mirrored into 5-6-5.
  const uint8_t rgb[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};  // R G B in bytes 2 1 0 order
  const PixFmtInfo s24 = Info(2), d16 = Info(6);
  PixConvOptions mirror{};
  // The value 2 mirrors left to right: the source holds blue, green, red in id 2's byte order, and
  // the output must start with red.
  mirror.word[3] = 2;
  const int32_t row[4] = {0, 0, 3, 1};
  PixBlitContext* b = PixBlitCreate(&mirror, row, &d16, row, &s24);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->which, kPixBlitRgb24ToRgb16);
  uint8_t o16[6] = {};
  uint8_t* d1[3] = {o16, nullptr, nullptr};
  const uint8_t* s1[3] = {rgb, nullptr, nullptr};
  const int32_t ds[3] = {6, 0, 0}, ss[3] = {9, 0, 0};
  // Null rectangles are accepted here, and the three-pixel row given at creation is converted.
  ASSERT_EQ(PixBlitRun(b, d1, nullptr, ds, nullptr, s1, ss), 0);
  auto at = [&](int i) { return ce::get_le16(o16 + 2 * i); };
  EXPECT_EQ(at(0), 0xF800) << "the last source pixel first";
  EXPECT_EQ(at(1), 0x07E0);
  EXPECT_EQ(at(2), 0x001F);
  PixBlitDestroy(b);
  PixConvOptions refused{};
  // Orientation 7 still yields a context; the refusal comes from the run, as result 2.
  refused.word[3] = 7;
  b = PixBlitCreate(&refused, row, &d16, row, &s24);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PixBlitRun(b, d1, nullptr, ds, nullptr, s1, ss), 2);
  PixBlitDestroy(b);
}

TEST(CamPixConv, YuvRescalesItsLumaBetweenNeighbours) {
  // 4 x 2 luma 0, 100, 200, 250 on both rows; 4:4:4 chroma numbered.
  const uint8_t Y[8] = {0, 100, 200, 250, 0, 100, 200, 250};
  const uint8_t U[8] = {1, 2, 3, 4, 5, 6, 7, 8}, V[8] = {9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t* src[3] = {Y, U, V};
  const int32_t srcStride[3] = {4, 4, 4};
  const PixFmtInfo k = Info(21);
  // Halving both directions gives a step of 2.0, or 0x20000. Output pixel i is sampled at (i +
  // 0.5) * 2 - 0.5, hence 0.5 and 2.5.
  const int32_t from[4] = {0, 0, 4, 2}, to[4] = {0, 0, 2, 1};
  PixBlitContext* b = PixBlitCreate(nullptr, to, &k, from, &k);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->which, kPixBlitYuvScale);
  EXPECT_EQ(b->stepX, 0x20000);
  uint8_t y[2] = {}, u[2] = {}, v[2] = {};
  uint8_t* dst[3] = {y, u, v};
  const int32_t dstStride[3] = {2, 2, 2};
  ASSERT_EQ(PixBlitRun(b, dst, nullptr, dstStride, nullptr, src, srcStride), 0);
  // Samples at 0.5 and 2.5: halfway between neighbours.
  EXPECT_EQ(y[0], 50);
  // Halfway between 200 and 250. The two luma rows are equal, so blending them vertically can't
  // change the result.
  EXPECT_EQ(y[1], 225);
  // Chroma isn't blended: the expected values are columns 0 and 2 of the first row, where
  // interpolation would give fractions between neighbours.
  EXPECT_EQ(u[0], 1);
  EXPECT_EQ(u[1], 3);
  EXPECT_EQ(v[1], 11);
  PixBlitDestroy(b);
}

}  // namespace

namespace {

using namespace camimg;

// The depth and channel masks are set explicitly because the choice of an option routine depends
// on the masks and not on the id alone, as the red-first case below shows.
PixFmtInfo Rgb565Info() {
  PixFmtInfo i = Info(6);
  i.bitsPerPixel = 16;
  i.mask0 = 0xF800, i.mask1 = 0x7E0, i.mask2 = 0x1F;
  return i;
}

// Grey as RGB565 (neutral chroma gives R = G = B = Y).
uint16_t Grey565(uint32_t y) { return uint16_t((y >> 3) << 11 | (y >> 2) << 5 | (y >> 3)); }

TEST(CamPixConvOptions, OptionWordBitOneChoosesTheOptionRoutines) {
  PixConvOptions on{};
  on.word[0] = 2;
  // From 10 to 8 is the 4/5 scale with a step of 1.25, and from 10 to 20 a step of 0.5.
  const int32_t ten[4] = {0, 0, 10, 10}, eight[4] = {0, 0, 8, 8}, twenty[4] = {0, 0, 20, 20};
  const PixFmtInfo rgb565 = Rgb565Info(), bgr = Info(2);
  // Keeps id 2 but exchanges the red and blue masks, which is enough to move the unscaled case
  // from the 24-bit routine to the bilinear one.
  PixFmtInfo rgbFirst = Info(2);
  rgbFirst.mask0 = 0xFF, rgbFirst.mask2 = 0xFF0000;
  const struct {
    const char* name;
    uint32_t src;
    PixFmtInfo dst;
    const int32_t* to;
    uint32_t orientation;
    PixBlitRoutine routine;
  } cases[] = {
      {"4:2:0 to 565 at 4/5", 15, rgb565, eight, 0, kPixBlitYuvToRgb565Fifths},
      {"4:4:4 to 565 at 4/5", 21, rgb565, eight, 0, kPixBlitYuvToRgb565Fifths},
      {"565 at 4/5, turned", 15, rgb565, eight, 2, kPixBlitYuvToRgbBilinear},
      {"565 at another step", 15, rgb565, twenty, 0, kPixBlitYuvToRgbBilinear},
      {"unscaled 24-bit BGR", 15, bgr, ten, 0, kPixBlitYuvToRgb24},
      {"24-bit with red first", 15, rgbFirst, ten, 0, kPixBlitYuvToRgbBilinear},
      {"same YUV kind", 19, Info(19), eight, 0, kPixBlitYuvScaleOption},
      {"24-bit RGB to YUV as without", 2, Info(15), ten, 0, kPixBlitRgb24ToYuv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case keeps one case's orientation from reaching the next.
    PixConvOptions o = on;
    o.word[3] = c.orientation;
    const PixFmtInfo s = Info(c.src);
    PixBlitContext* b = PixBlitCreate(&o, c.to, &c.dst, ten, &s);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->which, c.routine);
    PixBlitDestroy(b);
  }
  // Without the bit the same 4/5 pair takes the general routine.
  const PixFmtInfo s = Info(15);
  PixBlitContext* b = PixBlitCreate(nullptr, eight, &rgb565, ten, &s);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->which, kPixBlitYuvToRgb);
  PixBlitDestroy(b);
}

// A luma ramp of 8 a column (or row) shrunk by 4/5: each output sample
// lies at the centre of its own pixel, 1.25 source pixels apart, so the
// output ramp climbs by 10 from 1.
TEST(CamPixConvOptions, FourFifthsSamplesAtEachOutputPixelsCentre) {
  for (const bool across : {true, false}) {
    SCOPED_TRACE(across ? "columns" : "rows");
    // Chroma is 5 x 5 at the neutral 128, so the output is grey and depends on luma alone.
    std::vector<uint8_t> Y(100), U(25, 128), V(25, 128);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) Y[size_t(y * 10 + x)] = uint8_t(8 * (across ? x : y));
    const uint8_t* src[3] = {Y.data(), U.data(), V.data()};
    const int32_t srcStride[3] = {10, 5, 5};
    PixConvOptions on{};
    on.word[0] = 2;
    const int32_t from[4] = {0, 0, 10, 10}, to[4] = {0, 0, 8, 8};
    const PixFmtInfo s = Info(15), d = Rgb565Info();
    PixBlitContext* b = PixBlitCreate(&on, to, &d, from, &s);
    ASSERT_NE(b, nullptr);
    // Checked before the run, so that the pixels below are known to come from the 4/5 routine.
    ASSERT_EQ(b->which, kPixBlitYuvToRgb565Fifths);
    std::vector<uint8_t> out(8 * 8 * 2);
    uint8_t* dst[3] = {out.data(), nullptr, nullptr};
    const int32_t dstStride[3] = {16, 0, 0};
    ASSERT_EQ(PixBlitRun(b, dst, nullptr, dstStride, nullptr, src, srcStride), 0);
    // Output x reads source position 1.25 * x + 0.125. For x = 7 that is 8.875, and 8 * 8.875 =
    // 71, the same as 10 * 7 + 1.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(ce::get_le16(&out[size_t(y * 16 + x * 2)]), Grey565(10 * (across ? x : y) + 1))
            << x << "," << y;
    PixBlitDestroy(b);
  }
}

// Doubled with the option routines, luma lies between its neighbours
// (samples at -0.25 clamped to 0, 0.25, 0.75, ...) where the plain routine
// repeats each pixel.
TEST(CamPixConvOptions, ScaledYuvToRgbInterpolatesLuma) {
  const uint8_t Y[4] = {0, 16, 32, 48}, U[4] = {128, 128, 128, 128}, V[4] = {128, 128, 128, 128};
  const uint8_t* src[3] = {Y, U, V};
  const int32_t srcStride[3] = {4, 4, 4};
  const int32_t from[4] = {0, 0, 4, 1}, to[4] = {0, 0, 8, 1};
  PixFmtInfo d = Info(2);
  // Red-first masks steer the option word to the bilinear routine and put red in byte 0.
  d.mask0 = 0xFF, d.mask2 = 0xFF0000;
  const PixFmtInfo s = Info(21);
  const struct {
    const char* name;
    uint32_t word0;
    std::vector<uint8_t> luma;
  } cases[] = {
      {"option routine", 2, {0, 4, 12, 20, 28, 36, 44, 48}},
      {"plain routine", 0, {0, 0, 16, 16, 32, 32, 48, 48}},
  };
  // The last output sample lies at 3.25, past the final column, and is clamped to 48 just as the
  // first is clamped to 0. The plain routine takes column i / 2, rounded down.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PixConvOptions o{};
    o.word[0] = c.word0;
    PixBlitContext* b = PixBlitCreate(&o, to, &d, from, &s);
    ASSERT_NE(b, nullptr);
    uint8_t out[24] = {};
    uint8_t* dst[3] = {out, nullptr, nullptr};
    const int32_t dstStride[3] = {24, 0, 0};
    ASSERT_EQ(PixBlitRun(b, dst, nullptr, dstStride, nullptr, src, srcStride), 0);
    std::vector<uint8_t> red;
    // Neutral chroma makes the three channels equal to luma, so one byte in three is enough to
    // recover it.
    for (int i = 0; i < 8; ++i) red.push_back(out[i * 3]);
    EXPECT_EQ(red, c.luma);
    PixBlitDestroy(b);
  }
}

}  // namespace
