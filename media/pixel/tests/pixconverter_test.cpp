// The pixel converter: which engine serves a pair, the settings a blitter
// refuses, single rows, and planes from libjpeg-turbo's raw decode of JPEGs
// written here converting as the colour formulas say.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

#include <jpeglib.h>

#include "blit_testing.h"
#include "ce/bytes.h"
#include "media/pixconv.h"

namespace {

using blit_testing::Image;

// libjpeg's own length type, as its memory destination takes it.
template <typename T>
struct ThirdArgument;
// Matches a three-parameter function pointer and strips the pointer from the last parameter. The
// size variable thus has whatever type the installed jpeglib.h declares, and its address can be
// passed without a cast.
template <typename R, typename A, typename B, typename C>
struct ThirdArgument<R (*)(A, B, C)> {
  using type = std::remove_pointer_t<C>;
};
using JpegSize = ThirdArgument<decltype(&jpeg_mem_dest)>::type;

PixFmtInfo info(uint32_t id) {
  PixFmtInfo i{};
  i.id = id;
  return i;
}

// Both sides get the same size, so a converter made here never scales. The destination id comes
// first, as in PixConvCreate; the caller destroys the result, which is null for a refused pair.
PixConv* create(uint32_t dst, uint32_t src, int32_t w = 32, int32_t h = 32) {
  const int32_t size[4] = {0, 0, w, h};
  const PixFmtInfo d = info(dst), s = info(src);
  return PixConvCreate(nullptr, 0, size, &d, size, &s);
}

// A JPEG of a drawn picture (4:2:0, quality 95) and its raw planes.
struct RawJpeg {
  // Width and height are those of the picture, while the planes are padded to whole 8 x 8 blocks.
  // Samples must therefore be addressed through each plane's pitch, not through the width.
  int32_t width = 0, height = 0;
  std::vector<uint8_t> plane[3];
  int32_t pitch[3] = {};
};

RawJpeg encode_and_decode_raw(int32_t w, int32_t h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      // Red rises from left to right, blue from top to bottom, and green switches between 30 and
      // 220 in a checkerboard of 4-pixel squares. The divisors require a width and a height of at
      // least 2.
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(((x / 4) ^ (y / 4)) & 1 ? 220 : 30);
      p[2] = static_cast<uint8_t>(y * 255 / (h - 1));
    }
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // A null buffer with size 0 makes libjpeg allocate the memory itself. It must stay alive until
  // decoding ends, which is why it is freed only at the end of the function.
  unsigned char* mem = nullptr;
  JpegSize size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults are derived from the input colour space, so that has to be set first; the quality
  // comes after because this call would reset it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(c.next_scanline) * w * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);

  RawJpeg out;
  jpeg_decompress_struct d{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, mem, size);
  jpeg_read_header(&d, TRUE);
  // Must be set after the header is read and before decompression starts. The library then hands
  // out the component samples without upsampling or colour conversion.
  d.raw_data_out = TRUE;
  jpeg_start_decompress(&d);
  out.width = static_cast<int32_t>(d.output_width);
  out.height = static_cast<int32_t>(d.output_height);
  // A raw read needs room for at least one full group of block rows: with a vertical luma factor
  // of 2 that is 2 * 8 = 16 lines.
  const int32_t rowsPerCall = d.max_v_samp_factor * DCTSIZE;
  for (int32_t i = 0; i < 3; ++i) {
    out.pitch[i] = static_cast<int32_t>(d.comp_info[i].width_in_blocks) * DCTSIZE;
    const int32_t rows = static_cast<int32_t>(d.comp_info[i].height_in_blocks) * DCTSIZE;
    // The extra rows keep the row pointers built below inside the plane even when the last group
    // reaches past the component's own blocks.
    out.plane[i].assign(static_cast<size_t>(out.pitch[i]) * (rows + rowsPerCall), 0);
  }
  std::vector<JSAMPROW> rows[3];
  while (d.output_scanline < d.output_height) {
    JSAMPARRAY arrays[3];
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t n = d.comp_info[i].v_samp_factor * DCTSIZE;
      const int32_t first = static_cast<int32_t>(d.output_scanline) * d.comp_info[i].v_samp_factor /
                            d.max_v_samp_factor;
      rows[i].resize(static_cast<size_t>(n));
      for (int32_t r = 0; r < n; ++r)
        rows[i][r] = &out.plane[i][static_cast<size_t>(first + r) * out.pitch[i]];
      arrays[i] = rows[i].data();
    }
    // Each call moves output_scanline on by a whole group, so a 32-line picture takes two rounds.
    jpeg_read_raw_data(&d, arrays, static_cast<JDIMENSION>(rowsPerCall));
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::free(mem);
  return out;
}

}  // namespace

TEST(PixConv, PairsGoToTheLineConverterOrToALevel256Blitter) {
  PixConv* yuv = create(5, 15);
  ASSERT_NE(yuv, nullptr);
  EXPECT_EQ(yuv->useLine, 0);
  ASSERT_NE(yuv->blitter, nullptr);
  EXPECT_EQ(yuv->blitter->level, 256);
  BlitterRoute routes[3];
  BlitterGetRoutes(yuv->blitter, routes);
  EXPECT_EQ(routes[1].generator, kBlitGenUnscaled);
  // A pair served by a blitter refuses all four settings with 3, even the null palettes.
  EXPECT_EQ(PixConvSetAlphaBlend(yuv, 0), 3);
  EXPECT_EQ(PixConvSetAlphaSense(yuv, -1), 3);
  EXPECT_EQ(PixConvSetMode(yuv, 1), 3);
  EXPECT_EQ(PixConvSetPalettes(yuv, nullptr, nullptr), 3);
  PixConvDestroy(yuv);

  PixConv* grey = create(29, 29);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(grey->useLine, 1);
  std::vector<uint8_t> in(32 * 2), out(32 * 2, 0);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 5);
  uint8_t* dp[3] = {out.data()};
  uint8_t* sp[3] = {in.data()};
  // The same pitches serve both sides: two rows of 32 one-byte pixels, which fill the 64-byte
  // buffers exactly.
  const int32_t pitches[3] = {32, 0, 0}, rect[4] = {0, 0, 32, 2};
  EXPECT_EQ(PixConvRun(grey, dp, rect, pitches, 0, sp, pitches), 0);
  EXPECT_EQ(out, in);
  // The line converter needs a rectangle and answers 2 without one. The blitter pairs in the raw
  // JPEG test below accept null and convert the whole image.
  EXPECT_EQ(PixConvRun(grey, dp, nullptr, pitches, 0, sp, pitches), 2);
  PixConvDestroy(grey);

  PixConv* same = create(5, 5);  // equal ids other than 29 blit
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->useLine, 0);
  PixConvDestroy(same);
  EXPECT_EQ(create(1, 17), nullptr);  // in the line set, no routine
  PixConvDestroy(nullptr);
}

TEST(PixConv, ModeOneWhereThePairHasNoneChangesNothing) {
  PixConv* plain = create(5, 1);
  PixConv* moded = create(5, 1);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(moded, nullptr);
  // The row function is saved before the mode is set, so the test can show that a successful
  // answer of 0 may still leave the routine as it was.
  const LineConvRowFn before = moded->line->rowFn;
  EXPECT_EQ(PixConvSetMode(moded, 1), 0);
  EXPECT_EQ(moded->line->rowFn, before);
  std::vector<uint8_t> in(32 * 3), a(64, 0xEE), b(64, 0xEE);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i * 7);
  uint8_t* sp[3] = {in.data()};
  uint8_t* pa[3] = {a.data()};
  uint8_t* pb[3] = {b.data()};
  const int32_t sPitch[3] = {96}, dPitch[3] = {64}, rect[4] = {0, 0, 32, 1};
  EXPECT_EQ(PixConvRun(plain, pa, rect, dPitch, 0, sp, sPitch), 0);
  EXPECT_EQ(PixConvRun(moded, pb, rect, dPitch, 0, sp, sPitch), 0);
  // Compares the whole buffers, so a pixel skipped by only one converter would show as leftover
  // 0xEE.
  EXPECT_EQ(a, b);
  PixConvDestroy(plain);
  PixConvDestroy(moded);
}

TEST(PixConv, SingleRowsRefuseOnlyThePalettePairsThatNeedAPalette) {
  // The 0xEE filling proves that the refused calls below write nothing. The 32 bytes are 16 pixels
  // of the 16-bit format.
  std::vector<uint8_t> in(16, 0x12), out(32, 0xEE);
  EXPECT_EQ(PixConvLine(in.data(), out.data(), 24, 5, 16), 3);
  EXPECT_EQ(PixConvLine(in.data(), out.data(), 25, 5, 16), 3);
  EXPECT_EQ(out, std::vector<uint8_t>(32, 0xEE));
  EXPECT_EQ(PixConvLine(in.data(), out.data(), 17, 1, 4), 3);  // no routine
  std::vector<uint8_t> bgr = {0, 0, 255, 0, 255, 0};           // red, green
  EXPECT_EQ(PixConvLine(bgr.data(), out.data(), 2, 5, 2), 0);
  // Source bytes run blue, green, red, so 0, 0, 255 is pure red and fills the top five bits:
  // 0xF800.
  EXPECT_EQ(ce::get_le16(&out[0]), 0xF800);
  EXPECT_EQ(ce::get_le16(&out[2]), 0x07E0);
  // 1- and 2-bit indexes do without a palette: black and white, a grey ramp.
  const std::vector<uint8_t> bits = {0x4E};  // 1-bit 0 1 0 0 1 1 1 0; 2-bit 1 0 3 2
  EXPECT_EQ(PixConvLine(bits.data(), out.data(), 22, 5, 8), 0);
  const uint16_t white = 0xFFFF;
  const uint16_t ones[8] = {0, white, 0, 0, white, white, white, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ce::get_le16(&out[2 * i]), ones[i]) << i;
  EXPECT_EQ(PixConvLine(bits.data(), out.data(), 23, 1, 4), 0);
  // Each 2-bit index is multiplied by 64, so index 3 gives 192 and the ramp does not reach 255.
  const uint8_t greys[4] = {64, 0, 192, 128};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[3 * i + c], greys[i]) << i;
}

// libjpeg-turbo's raw planes are BT.601 full range 4:2:0: id 15.
TEST(PixConv, RawJpegPlanesConvertAsTheFormulasSay) {
  const RawJpeg j = encode_and_decode_raw(32, 32);
  ASSERT_EQ(j.width, 32);
  for (uint32_t dstId : {5u, 2u}) {
    SCOPED_TRACE(dstId);
    PixConv* c = create(dstId, 15, 32, 32);
    ASSERT_NE(c, nullptr);
    Image out(PixFmtIdToCode(dstId), 32, 32);
    uint8_t* sp[3] = {const_cast<uint8_t*>(j.plane[0].data()),
                      const_cast<uint8_t*>(j.plane[1].data()),
                      const_cast<uint8_t*>(j.plane[2].data())};
    for (int32_t arm : {0, 1}) {
      // Clearing between the two rounds keeps the result of the first runner from passing as that
      // of the second.
      out.fill(0);
      BlitterSetRunArmexec(arm);
      ASSERT_EQ(PixConvRun(c, out.ptr, nullptr, out.pitch, 0, sp, j.pitch), 0);
      // The runner is chosen by a global switch, not per converter, so it is turned back for
      // whatever runs next.
      BlitterSetRunArmexec(0);
      for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
          const int32_t Y = j.plane[0][y * j.pitch[0] + x];
          // One chroma sample covers 2 x 2 pixels: the pixel at x 5, y 3 reads column 2 of row 1.
          const int32_t U = j.plane[1][(y / 2) * j.pitch[1] + x / 2];
          const int32_t V = j.plane[2][(y / 2) * j.pitch[2] + x / 2];
          double lv[3];
          blit_testing::yuv_to_rgb_levels(0x10002, Y, U, V, lv);
          int32_t got[3];
          blit_testing::read_rgb(out, x, y, got);
          uint32_t m[3];
          blit_testing::rgb_masks(out.code, m);
          for (int32_t ch = 0; ch < 3; ++ch) {
            const int32_t b = blit_testing::mask_bits(m[2 - ch]);
            // The width of one destination step in 8-bit levels: 8 for a 5-bit channel, 4 for 6
            // bits and 1 for 8 bits.
            const double scale = std::ldexp(1.0, 8 - b);
            const double want =
                std::clamp(std::floor((lv[ch] + 0.5) / scale), 0.0, std::ldexp(1.0, b) - 1);
            // Both sides are compared in destination steps and may differ by one. For a 5-bit
            // channel, level 200 wants floor(200.5 / 8) = 25, and a read value of 200 gives 200 >>
            // 3 = 25.
            ASSERT_LE(std::fabs((got[ch] >> (8 - b)) - want), 1.0)
                << x << "," << y << " channel " << ch << " arm " << arm;
          }
        }
    }
    PixConvDestroy(c);
  }
}

// The decode session's converter: 25600 x 25600 sizes (unscaled), run on
// band rectangles with pointers at the band's first pixel; the interpreter
// maps only what a band touches.
TEST(PixConv, SessionSizedConvertersRunBandsInBothRunners) {
  const RawJpeg j = encode_and_decode_raw(32, 32);
  PixConv* c = create(5, 15, 25600, 25600);
  ASSERT_NE(c, nullptr);
  // Rows of 66 bytes keep the middle on the pair routine, which has words.
  Image native(PixFmtIdToCode(5), 32, 32, 2), arm(PixFmtIdToCode(5), 32, 32, 2);
  uint8_t* sp[3] = {const_cast<uint8_t*>(j.plane[0].data()),
                    const_cast<uint8_t*>(j.plane[1].data()),
                    const_cast<uint8_t*>(j.plane[2].data())};
  // The rectangle stays at the origin for both bands; the pointers move instead.
  const int32_t band[4] = {0, 0, 32, 16};
  for (int32_t k = 0; k < 2; ++k) {
    // The second band starts 16 luma rows down but only 8 chroma rows down, because chroma has
    // half the lines. Band heights must be even for this to hold.
    uint8_t* s[3] = {sp[0] + 16 * k * j.pitch[0], sp[1] + 8 * k * j.pitch[1],
                     sp[2] + 8 * k * j.pitch[2]};
    uint8_t* dn[3] = {native.ptr[0] + 16 * k * native.pitch[0]};
    uint8_t* da[3] = {arm.ptr[0] + 16 * k * arm.pitch[0]};
    ASSERT_EQ(PixConvRun(c, dn, band, native.pitch, 0, s, j.pitch), 0);
    BlitterSetRunArmexec(1);
    ASSERT_EQ(PixConvRun(c, da, band, arm.pitch, 0, s, j.pitch), 0);
    BlitterSetRunArmexec(0);
    EXPECT_EQ(BlitterArmexecFaulted(), 0) << BlitterArmexecError();
  }
  EXPECT_TRUE(native.same(arm));
  // Equal images alone would not show which routine produced them, so the pair routine's counter
  // must have moved as well.
  EXPECT_GT(c->blitter->pair->bands, 0);
  PixConvDestroy(c);
}
