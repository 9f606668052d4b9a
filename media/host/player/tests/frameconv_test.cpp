// The frame converter on frames the test paints: the identity, RGB resize,
// crop and byte orders, YUV through the transform, and the refusals that
// keep every write inside its buffer.
#include "media/frameconv.h"

#include <gtest/gtest.h>

#include <vector>

#include "ce/bytes.h"

namespace {

// The outcome of one conversion. The status is the first refusal from setting the output or
// running, and the bytes are the destination cut to its declared size.
struct Converted {
  int32_t status;
  std::vector<uint8_t> bytes;
  const uint8_t* result = nullptr;
};

// Takes one converter through its whole life, and skips the run when the output is refused.
// Setting the input must succeed even for a frame that is too short, so the refusal has to come
// from a later call.
Converted run(const std::vector<uint8_t>& input, FrameFormat in, FrameFormat out,
              const FrameRect* crop = nullptr, size_t guard = 64) {
  Converted c{};
  // The fill serves two checks: the tail shows writes past the end, and the body of a refused
  // request shows that nothing was written. A negative size counts as zero and leaves only the
  // guard.
  c.bytes.assign(static_cast<size_t>(std::max(out.size, 0)) + guard, 0xA5);
  FrameConverter conv;
  FrameConverterInit(&conv);
  EXPECT_EQ(0, FrameConverterSetInput(&conv, input.data(), &in));
  c.status = FrameConverterSetOutput(&conv, c.bytes.data(), &out, crop);
  if (c.status == 0) c.status = FrameConverterRun(&conv, &c.result);
  FrameConverterFree(&conv);
  // Checked after the free, so a late write by any of the calls is caught too.
  for (size_t i = std::max(out.size, 0); i < c.bytes.size(); ++i)
    EXPECT_EQ(0xA5, c.bytes[i]) << "written past the destination at " << i;
  // Without the guard the bytes can be compared with a whole expected frame.
  c.bytes.resize(std::max(out.size, 0));
  return c;
}

// 24-bit frame, bottom-up, padded rows: pixel (x, y) of memory row y is
// B = x, G = y, R = x + y.
std::vector<uint8_t> rgb24(int32_t w, int32_t h) {
  // Rows are rounded up to whole 32-bit words: 2 pixels are 48 bits and take 8 bytes, while 320
  // pixels fill 960 bytes with no padding.
  int32_t stride = ((w * 24 + 31) / 32) * 4;
  std::vector<uint8_t> f(static_cast<size_t>(stride) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &f[y * stride + x * 3];
      // Values wrap at 256, so column 300 holds 44. The tests cast what they expect in the same
      // way.
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y),
      p[2] = static_cast<uint8_t>(x + y);
    }
  return f;
}

// A full plane of w * h bytes and two quarter planes behind it: 320 x 240 gives 115200.
std::vector<uint8_t> yuv(int32_t w, int32_t h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 3 / 2);
  // The product alone repeats every 256 bytes. The shifted term changes the pattern every 512, so
  // displaced data does not pass for the original.
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return f;
}

TEST(FrameConverterTest, YuvAskedAsItIsComesBackUnchanged) {
  auto frame = yuv(320, 240);
  FrameFormat in{320, 240, 115200, kFrameYuv420, -1};
  FrameConverter conv;
  FrameConverterInit(&conv);
  ASSERT_EQ(0, FrameConverterSetInput(&conv, frame.data(), &in));
  // With no destination and equal formats, the run hands back the input's own pointer, so the
  // frame has to outlive the result.
  ASSERT_EQ(0, FrameConverterSetOutput(&conv, nullptr, &in, nullptr));
  const uint8_t* result = nullptr;
  ASSERT_EQ(0, FrameConverterRun(&conv, &result));
  EXPECT_EQ(frame.data(), result);
  FrameConverterFree(&conv);

  // The same request with a destination must copy the frame instead.
  Converted copied = run(frame, in, in);
  ASSERT_EQ(0, copied.status);
  EXPECT_EQ(frame, copied.bytes);
}

// The expected values are exact samples, not averages: output pixel (1, 1) must hold B = 2 and G =
// 2.
TEST(FrameConverterTest, Rgb24HalvedTakesEverySecondColumnAndRow) {
  auto frame = rgb24(320, 240);
  Converted c = run(frame, {320, 240, static_cast<int32_t>(frame.size()), kFrameRgb24, -1},
                    {160, 120, 160 * 120 * 3, kFrameRgb24, -1});
  ASSERT_EQ(0, c.status);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x) {
      const uint8_t* p = &c.bytes[y * 480 + x * 3];
      // The last column is 159, whose source column 318 wraps to 62.
      ASSERT_EQ(static_cast<uint8_t>(2 * x), p[0]);
      ASSERT_EQ(static_cast<uint8_t>(2 * y), p[1]);
    }
}

TEST(FrameConverterTest, Rgb24CropGivesTheRectanglesPixels) {
  auto frame = rgb24(320, 240);
  // Right and bottom are exclusive: 110 - 10 gives 100 columns and 70 - 20 gives 50 rows.
  FrameRect crop{10, 20, 110, 70};
  // The output still names the full 320 x 240 picture, while its size covers only the rectangle,
  // 15000 bytes.
  Converted c = run(frame, {320, 240, static_cast<int32_t>(frame.size()), kFrameRgb24, -1},
                    {320, 240, 100 * 50 * 3, kFrameRgb24, -1}, &crop);
  ASSERT_EQ(0, c.status);
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      // A cropped row is 300 bytes, already a multiple of 4. Row 0 is memory row 20, so the
      // rectangle counts rows in memory order.
      const uint8_t* p = &c.bytes[y * 300 + x * 3];
      ASSERT_EQ(static_cast<uint8_t>(10 + x), p[0]);
      ASSERT_EQ(static_cast<uint8_t>(20 + y), p[1]);
    }
}

TEST(FrameConverterTest, Rgb565ByteOrders) {
  // One 4 x 2 frame whose every pixel is R 0xF8, G 0x1C, B 0x08: 0xF8E1.
  std::vector<uint8_t> frame(16 * 2);
  for (int i = 0; i < 8; ++i) {
    int row = i / 4, col = i % 4;
    // Four pixels take 12 bytes and need no padding, so the picture fills the first 24 bytes.
    uint8_t* p = &frame[row * 12 + col * 3];
    p[0] = 0x08, p[1] = 0x1C, p[2] = 0xF8;
  }
  FrameFormat in{4, 2, 24, kFrameRgb24, -1};
  // The packed word is 31 << 11 | 7 << 5 | 1, which is 0xF8E1. The two output formats differ only
  // in which of its bytes comes first.
  Converted big = run(frame, in, {4, 2, 16, kFrameRgb565Be, -1});
  Converted little = run(frame, in, {4, 2, 16, kFrameRgb565, -1});
  ASSERT_EQ(0, big.status);
  ASSERT_EQ(0, little.status);
  EXPECT_EQ(0xF8, big.bytes[0]);
  EXPECT_EQ(0xE1, big.bytes[1]);
  EXPECT_EQ(0xE1, little.bytes[0]);
  EXPECT_EQ(0xF8, little.bytes[1]);
  // Back from 1024, read as little-endian words: E1 F8 -> 0xF8E1.
  Converted back = run(little.bytes, {4, 2, 16, kFrameRgb565Be, -1}, {4, 2, 32, kFrameRgb24, -1});
  ASSERT_EQ(0, back.status);
  // The fields come back shifted, with zeros in their low bits: 31 gives 0xF8, not 0xFF.
  EXPECT_EQ(0x08, back.bytes[0]);
  EXPECT_EQ(0x1C, back.bytes[1]);
  EXPECT_EQ(0xF8, back.bytes[2]);
  // The other 565 format is accepted as an output above, but not as an input for RGB.
  EXPECT_EQ(kFrameConvUnsupported,
            run(little.bytes, {4, 2, 16, kFrameRgb565, -1}, {4, 2, 32, kFrameRgb24, -1}).status);
}

TEST(FrameConverterTest, Rgb24ToYuvTakesTheBottomRowAsTop) {
  std::vector<uint8_t> frame(8 * 2, 0);  // 2 x 2, rows of 8 bytes
  for (int x = 0; x < 2; ++x)
    frame[x * 3] = frame[x * 3 + 1] = frame[x * 3 + 2] = 255;  // memory row 0 white
  // Six bytes hold four luma samples, then one U and one V for the whole 2 x 2 block.
  Converted c = run(frame, {2, 2, 16, kFrameRgb24, -1}, {2, 2, 6, kFrameYuv420, -1});
  ASSERT_EQ(0, c.status);
  // Luma uses the video range, 16 for black and 235 for white, and colourless pixels leave both
  // chroma samples at 128.
  EXPECT_EQ(16, c.bytes[0]);   // top: the black memory row 1
  EXPECT_EQ(235, c.bytes[2]);  // bottom: white
  EXPECT_EQ(128, c.bytes[4]);
  EXPECT_EQ(128, c.bytes[5]);
}

TEST(FrameConverterTest, YuvScaledRotatedAndCroppedThroughTheTransform) {
  // Chroma of 128 is neutral, so only the luma of 180 decides the colour.
  std::vector<uint8_t> grey(320 * 240 * 3 / 2, 128);
  std::fill(grey.begin(), grey.begin() + 320 * 240, 180);
  FrameFormat in{320, 240, static_cast<int32_t>(grey.size()), kFrameYuv420, -1};
  Converted small = run(grey, in, {160, 120, 160 * 120 * 2, kFrameRgb565, -1});
  ASSERT_EQ(0, small.status);
  uint16_t pixel = ce::get_le16(small.bytes.data());
  // (180 - 16) * 255 / 219 is about 190. The tolerance covers the 5-bit red, which moves in steps
  // of 8.
  EXPECT_NEAR((pixel >> 11) << 3, 190, 12);  // 180 luma, no chroma: grey
  // Green has one bit more than red, so it is halved before the two are compared.
  EXPECT_EQ(((pixel >> 5) & 0x3F) >> 1, pixel >> 11);

  // The last member asks for the turn, where the other requests pass -1.
  Converted turned = run(grey, in, {160, 120, 160 * 120 * 2, kFrameRgb565, 90});
  EXPECT_EQ(0, turned.status);
  FrameRect crop{0, 0, 40, 20};
  Converted cropped = run(grey, in, {160, 120, 40 * 20 * 3 / 2, kFrameYuv420, -1}, &crop);
  ASSERT_EQ(0, cropped.status);
  // Between two YUV formats the luma keeps its range, so the value is exact.
  EXPECT_EQ(180, cropped.bytes[0]);
  Converted bgr = run(grey, in, {160, 120, 160 * 120 * 3, kFrameRgb24, -1});
  ASSERT_EQ(0, bgr.status);
  EXPECT_NEAR(bgr.bytes[0], 190, 8);
}

// Rectangles that leave the frame and destinations too small for the
// result are refused before anything is written.
TEST(FrameConverterTest, OutOfBoundsRequestsAreRefused) {
  auto rgb = rgb24(320, 240);
  auto planes = yuv(320, 240);
  FrameFormat rgbIn{320, 240, static_cast<int32_t>(rgb.size()), kFrameRgb24, -1};
  FrameFormat yuvIn{320, 240, static_cast<int32_t>(planes.size()), kFrameYuv420, -1};
  // The first rectangle crosses the right and bottom edges of 320 x 240 and lies wholly outside
  // 160 x 120. The second has equal left and right sides.
  FrameRect outside{300, 200, 340, 250}, empty{10, 10, 10, 20}, negative{-5, 0, 10, 10};
  struct Case {
    const char* what;
    const std::vector<uint8_t>* frame;
    FrameFormat in, out;
    const FrameRect* crop;
  } cases[] = {
      {"rgb crop past the edge", &rgb, rgbIn, {320, 240, 320 * 240 * 3, kFrameRgb24, -1}, &outside},
      {"rgb crop past the scaled edge",
       &rgb,
       rgbIn,
       {160, 120, 160 * 120 * 3, kFrameRgb24, -1},
       &outside},
      {"rgb empty crop", &rgb, rgbIn, {320, 240, 320 * 240 * 3, kFrameRgb24, -1}, &empty},
      {"yuv crop past the edge", &planes, yuvIn, {320, 240, 115200, kFrameYuv420, -1}, &outside},
      {"yuv negative crop", &planes, yuvIn, {320, 240, 115200, kFrameYuv420, -1}, &negative},
      {"rgb destination too small",
       &rgb,
       rgbIn,
       {160, 120, 160 * 120 * 3 - 1, kFrameRgb24, -1},
       nullptr},
      {"yuv destination too small",
       &planes,
       yuvIn,
       {160, 120, 160 * 120 * 2 - 2, kFrameRgb565, -1},
       nullptr},
      {"identity destination too small",
       &planes,
       yuvIn,
       {320, 240, 1000, kFrameYuv420, -1},
       nullptr},
      {"input shorter than its frame",
       &rgb,
       {320, 241, static_cast<int32_t>(rgb.size()), kFrameRgb24, -1},
       {160, 120, 160 * 120 * 3, kFrameRgb24, -1},
       nullptr},
      {"scaled past any size", &rgb, rgbIn, {100000, 2, 4096, kFrameRgb24, -1}, nullptr},
  };
  for (const Case& k : cases) {
    Converted c = run(*k.frame, k.in, k.out, k.crop);
    EXPECT_EQ(2, c.status) << k.what;
    // The helper has already checked the guard, so together the two checks cover the whole buffer.
    for (uint8_t b : c.bytes) ASSERT_EQ(0xA5, b) << k.what;
  }
  FrameConverter conv;
  FrameConverterInit(&conv);
  const uint8_t* result = nullptr;
  // A converter with neither input nor output set refuses to run.
  EXPECT_EQ(kFrameConvNotReady, FrameConverterRun(&conv, &result));
  EXPECT_EQ(2, FrameConverterSetInput(&conv, nullptr, &rgbIn));
}

}  // namespace
