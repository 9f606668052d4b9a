// JPEG region mode and scaled decoding through the session: the reduction
// chosen for a region or a scale (shown by equality with the decoder's own
// reduced planes scaled the rest of the way), the direct path, progress
// and its stop, djpeg as the reference of the colours, and the region
// decode of any picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jpegtest.h"
#include "media/imgconvert.h"

namespace {

using imgw::JpegImage;
using jpegtest::Bytes;
using jpegtest::MemStream;

class JpegRegion : public codectest::CodecTest {
 protected:
  ImgDecSession* Open(const Bytes& file) {
    streams_.push_back(std::make_unique<MemStream>(file));
    ImgDecSession* s = nullptr;
    EXPECT_EQ(ImgDecOpen(manager_, streams_.back()->get(), 0, &s), kSysOk);
    if (s) sessions_.push_back(s);
    return s;
  }
  void TearDown() override {
    for (ImgDecSession* s : sessions_) ImgDecClose(s);
    streams_.clear();
    CodecTest::TearDown();
  }
  // Region mode: one output region of an output size in a format.
  static int32_t Region(ImgDecSession* s, const int32_t (&region)[4], int32_t w, int32_t h,
                        uint32_t format, uint8_t** planes, const int32_t* strides) {
    if (int32_t st = ImgDecSetProp(s, kImgPropSessionRegion, region, 16)) return st;
    if (int32_t st = ImgDecSetProp(s, kImgPropOutFormat, &format, 4)) return st;
    const int32_t size[2] = {w, h};
    if (int32_t st = ImgDecSetProp(s, kImgPropOutputSize, size, 8)) return st;
    int32_t first = 0, count = region[3] - region[1];
    const int32_t st = ImgDecDecodeFrame(s, planes, strides, &first, &count);
    EXPECT_EQ(count, region[3] - region[1]);
    return st;
  }
  // The decoder's own planes at output size w x h, scaled onto `to` in
  // 24-bit blue, green, red.
  Bytes Reference(const Bytes& file, int32_t w, int32_t h, const ImgRect& to, const ImgRect& from,
                  int32_t mode = 0) {
    ImgDecSession* s = Open(file);
    const int32_t size[2] = {w, h};
    EXPECT_EQ(ImgDecSetProp(s, kImgPropOutputSize, size, 8), kSysOk);
    jpegtest::Planes p = jpegtest::DecodePlanes(s);
    EXPECT_EQ(p.status, kSysOk);
    ImgPlaneView src{p.format,
                     {p.plane[0].data(), p.plane[1].data(), p.plane[2].data()},
                     {p.strides[0], p.strides[1], p.strides[2]},
                     0,
                     0,
                     p.width,
                     p.height};
    Bytes out(static_cast<size_t>(RectWidth(&to)) * RectHeight(&to) * 3);
    ImgPlaneView dst{2, {out.data()}, {RectWidth(&to) * 3}, 0, 0, RectWidth(&to), RectHeight(&to)};
    EXPECT_EQ(ImgScaleRect(&dst, &to, &src, &from, &to, mode), kSysOk);
    return out;
  }
  std::vector<std::unique_ptr<MemStream>> streams_;
  std::vector<ImgDecSession*> sessions_;
};

TEST_F(JpegRegion, HalfSizeInTheNativeFormatIsTheDecodersOwnReduction) {
  const Bytes file = jpegtest::File({96, 64, 3, 2, 2});
  ImgDecSession* s = Open(file);
  Bytes y(48 * 32), cb(24 * 16), cr(24 * 16);
  uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
  const int32_t strides[3] = {48, 24, 24};
  ASSERT_EQ(Region(s, {0, 0, 48, 32}, 48, 32, 15, planes, strides), kSysOk);
  ImgDecSession* plain = Open(file);
  const int32_t half[2] = {48, 32};
  ASSERT_EQ(ImgDecSetProp(plain, kImgPropOutputSize, half, 8), kSysOk);
  const jpegtest::Planes p = jpegtest::DecodePlanes(plain);
  ASSERT_EQ(p.status, kSysOk);
  // Samples as the decoder made them: no conversion, no resampling.
  for (int r = 0; r < 32; ++r)
    ASSERT_EQ(0, std::memcmp(&y[r * 48], &p.plane[0][static_cast<size_t>(r) * p.strides[0]], 48));
  for (int r = 0; r < 16; ++r) {
    ASSERT_EQ(0, std::memcmp(&cb[r * 24], &p.plane[1][static_cast<size_t>(r) * p.strides[1]], 24));
    ASSERT_EQ(0, std::memcmp(&cr[r * 24], &p.plane[2][static_cast<size_t>(r) * p.strides[2]], 24));
  }
}

TEST_F(JpegRegion, ATenthOfTheWidthTakesTheEighthAndScalesTheRest) {
  const Bytes file = jpegtest::File({320, 240, 3, 2, 2});
  ImgDecSession* s = Open(file);
  Bytes out(32 * 24 * 3);
  uint8_t* planes[3] = {out.data()};
  const int32_t strides[3] = {96};
  ASSERT_EQ(Region(s, {0, 0, 32, 24}, 32, 24, 2, planes, strides), kSysOk);
  EXPECT_TRUE(out == Reference(file, 40, 30, {0, 0, 32, 24}, {0, 0, 40, 30}));
  // Under 16 x 16 the picture is always decoded whole.
  const Bytes small = jpegtest::File({12, 12, 3, 1, 1});
  ImgDecSession* t = Open(small);
  Bytes tiny(3 * 3 * 3);
  uint8_t* tinyPlanes[3] = {tiny.data()};
  const int32_t tinyStrides[3] = {9};
  ASSERT_EQ(Region(t, {0, 0, 3, 3}, 3, 3, 2, tinyPlanes, tinyStrides), kSysOk);
  EXPECT_TRUE(tiny == Reference(small, 12, 12, {0, 0, 3, 3}, {0, 0, 12, 12}));
}

TEST_F(JpegRegion, FilteredBandsShareTheirMarginRowsAndEqualOneWholeScale) {
  // Several bands of 16 output rows, each reading rows of the one before
  // (the filter's margin): the rows carried over must land where fresh
  // ones would, in every plane layout.
  const struct {
    JpegImage image;
    int32_t outW, outH, shift;
    int32_t region[4];
  } cases[] = {
      {{640, 480, 3, 2, 2}, 100, 75, 2, {0, 0, 100, 75}},
      {{640, 480, 3, 2, 2}, 100, 75, 2, {7, 9, 93, 70}},
      {{333, 250, 3, 2, 1}, 60, 90, 2, {0, 3, 60, 88}},
      {{320, 240, 3, 1, 2}, 50, 70, 2, {0, 0, 50, 70}},
      {{300, 200, 3, 1, 1}, 90, 80, 1, {2, 1, 89, 79}},
      {{300, 200, 1, 1, 1}, 40, 64, 2, {0, 0, 40, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.image.w) + "x" + std::to_string(c.image.h) + " " +
                 std::to_string(c.image.hSampling) + "x" + std::to_string(c.image.vSampling) +
                 " region top " + std::to_string(c.region[1]));
    const Bytes file = jpegtest::File(c.image);
    ImgDecSession* s = Open(file);
    const int32_t mode = 2;
    ASSERT_EQ(ImgDecSetProp(s, kImgPropResampling, &mode, 4), kSysOk);
    const int32_t w = c.region[2] - c.region[0], h = c.region[3] - c.region[1];
    Bytes out(static_cast<size_t>(w) * h * 3);
    uint8_t* planes[3] = {out.data()};
    const int32_t strides[3] = {w * 3};
    ASSERT_EQ(Region(s, c.region, c.outW, c.outH, 2, planes, strides), kSysOk);
    // The decoder's reduced picture (sizes rounded up) read as the band
    // path reads it, over the picture's size at that shift.
    const int32_t unit = 1 << c.shift;
    const Bytes whole =
        Reference(file, (c.image.w + unit - 1) / unit, (c.image.h + unit - 1) / unit,
                  {0, 0, c.outW, c.outH}, {0, 0, c.image.w >> c.shift, c.image.h >> c.shift}, mode);
    int32_t wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      wrong +=
          std::memcmp(&out[static_cast<size_t>(y) * w * 3],
                      &whole[(static_cast<size_t>(y + c.region[1]) * c.outW + c.region[0]) * 3],
                      static_cast<size_t>(w) * 3) != 0;
    EXPECT_EQ(wrong, 0) << "rows differing";
  }
}

TEST_F(JpegRegion, ScaledDecodesRoundTheScaleUpToAPowerOfTwo) {
  const Bytes file = jpegtest::File({200, 160, 3, 2, 2, false, true});
  struct Case {
    double scale;
    int32_t decodeW, decodeH;  // the reduction expected
    ImgRect dst, from;
  } cases[] = {{0.3, 100, 80, {0, 0, 60, 48}, {0, 0, 100, 80}},
               {0.1, 25, 20, {0, 0, 20, 16}, {0, 0, 25, 20}},
               {1.0, 200, 160, {0, 0, 200, 160}, {0, 0, 200, 160}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    ImgDecSession* s = Open(file);
    const uint32_t bgr = 2;
    ASSERT_EQ(ImgDecSetProp(s, kImgPropOutFormat, &bgr, 4), kSysOk);
    const int32_t w = RectWidth(&c.dst), h = RectHeight(&c.dst);
    Bytes out(static_cast<size_t>(w) * h * 3);
    const ImgRect src{0, 0, 200, 160};
    ASSERT_EQ(ImgDecDecodeScaled(s, c.scale, &src, &c.dst, out.data(), w * 3, out.size()), kSysOk);
    EXPECT_TRUE(out == Reference(file, c.decodeW, c.decodeH, {0, 0, w, h}, c.from));
  }
  ImgDecSession* s = Open(file);
  Bytes out(16);
  const ImgRect outside{200, 0, 210, 10}, dst{0, 0, 1, 1};
  EXPECT_EQ(ImgDecDecodeScaled(s, 0.5, &outside, &dst, out.data(), 16, out.size()), kSysBadArg);
  EXPECT_EQ(ImgDecDecodeScaled(s, 1.5, &dst, &dst, out.data(), 16, out.size()), kSysBadArg);
}

struct Calls {
  int count = 0;
  int stopAt = 0;
  std::vector<int32_t> percents;
};

int32_t OnProgress(int32_t percent, void* user) {
  auto* c = static_cast<Calls*>(user);
  c->percents.push_back(percent);
  return ++c->count == c->stopAt ? 7 : 0;
}

TEST_F(JpegRegion, ProgressIsToldPerBandAndANonzeroAnswerStops) {
  const Bytes file = jpegtest::File({64, 256, 1, 1, 1});
  for (int stopAt : {0, 2}) {
    SCOPED_TRACE(stopAt);
    ImgDecSession* s = Open(file);
    Calls calls;
    calls.stopAt = stopAt;
    const ImgProgress progress{OnProgress, &calls};
    ASSERT_EQ(ImgDecSetProp(s, kImgPropProgress, &progress, sizeof progress), kSysOk);
    Bytes out(64 * 256 * 3);
    uint8_t* planes[3] = {out.data()};
    const int32_t strides[3] = {64 * 3};
    EXPECT_EQ(Region(s, {0, 0, 64, 256}, 64, 256, 2, planes, strides), stopAt ? 7 : kSysOk);
    if (stopAt) {
      // Only the bands are told (the decoder's own reports are off).
      EXPECT_EQ(calls.percents, (std::vector<int32_t>{6, 12}));
    } else {
      ASSERT_EQ(calls.percents.size(), 16u);
      EXPECT_EQ(calls.percents.back(), 100);
      EXPECT_TRUE(out == Reference(file, 64, 256, {0, 0, 64, 256}, {0, 0, 64, 256}));
    }
    int32_t region[4] = {};
    ImgDecGetProp(s, kImgPropRegion, region, 16);
    EXPECT_EQ(std::vector<int32_t>(region, region + 4), (std::vector<int32_t>{0, 0, 16, 16}));
    ImgProgress back{};
    ImgDecGetProp(s, kImgPropProgress, &back, sizeof back);
    EXPECT_EQ(back.fn, &OnProgress);
    EXPECT_EQ(back.user, &calls);
  }
}

TEST_F(JpegRegion, BandsAreSixteenRowsUnlessTheirSourceBytesPassTheBudget) {
  // Grey pictures decoded at full scale: one source byte per pixel, so the
  // band height follows from the width, the rows per output row and the
  // filter's extra rows; the progress reports count the bands.
  const struct {
    int32_t w, h, outW, outH, mode, bands;
  } cases[] = {
      {8192, 64, 8000, 64, 0, 4},     // 2 x 16 rows is the budget exactly
      {8200, 64, 8000, 64, 0, 8},     // past it: halved to 8
      {8200, 64, 8000, 64, 2, 8},     // 8 rows with the filter's 6 still fit
      {12000, 64, 11000, 64, 0, 8},   // 12000 x 8 fits without the filter
      {12000, 64, 11000, 64, 2, 16},  // the filter's rows halve it again
      {8200, 128, 8000, 64, 0, 16},   // two source rows per output row
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << c.mode);
    const Bytes file = jpegtest::File({c.w, c.h, 1, 1, 1});
    ImgDecSession* s = Open(file);
    ASSERT_EQ(ImgDecSetProp(s, kImgPropResampling, &c.mode, 4), kSysOk);
    Calls calls;
    const ImgProgress progress{OnProgress, &calls};
    ASSERT_EQ(ImgDecSetProp(s, kImgPropProgress, &progress, sizeof progress), kSysOk);
    Bytes out(static_cast<size_t>(c.outW) * c.outH * 3);
    uint8_t* planes[3] = {out.data()};
    const int32_t strides[3] = {c.outW * 3};
    ASSERT_EQ(Region(s, {0, 0, c.outW, c.outH}, c.outW, c.outH, 2, planes, strides), kSysOk);
    EXPECT_EQ(static_cast<int32_t>(calls.percents.size()), c.bands);
  }
}

TEST_F(JpegRegion, ARegionMatchesDjpegsScaledPicture) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  const Bytes file = jpegtest::File({160, 120, 3, 2, 2, false, false, 3});
  ImgDecSession* s = Open(file);
  const int32_t region[4] = {10, 20, 70, 50};
  const int32_t w = 60, h = 30;
  Bytes out(static_cast<size_t>(w) * h * 3);
  uint8_t* planes[3] = {out.data()};
  const int32_t strides[3] = {w * 3};
  ASSERT_EQ(Region(s, region, 80, 60, 2, planes, strides), kSysOk);
  int dw = 0, dh = 0, ch = 0;
  const Bytes ref = jpegtest::Djpeg(file, "-scale 1/2", &dw, &dh, &ch, "region");
  ASSERT_EQ(dw, 80);
  ASSERT_EQ(ch, 3);
  Bytes rgb(out.size());
  for (size_t i = 0; i < out.size(); i += 3)
    rgb[i] = out[i + 2], rgb[i + 1] = out[i + 1], rgb[i + 2] = out[i];
  EXPECT_GT(jpegtest::Psnr(rgb.data(), w * 3, &ref[(20 * 80 + 10) * 3], 80 * 3, w * 3, h), 27.0);
  // A region with four odd edges is stored and answered 2, as is a wrong size.
  const int32_t odd[4] = {1, 1, 3, 3};
  EXPECT_EQ(ImgDecSetProp(s, kImgPropSessionRegion, odd, 16), kSysBadArg);
  EXPECT_EQ(ImgDecSetProp(s, kImgPropSessionRegion, odd, 8), kSysBadArg);
}

TEST_F(JpegRegion, WholePicturesComeInTheCallersFormatRowByRow) {
  const Bytes file = jpegtest::File({50, 34, 3, 2, 1});
  const codectest::Decoded d = codectest::DecodeAll(manager_, file, 2);
  ASSERT_EQ(d.status, kSysOk);
  const Bytes ref = Reference(file, 50, 34, {0, 0, 50, 34}, {0, 0, 50, 34});
  for (int y = 0; y < 34; ++y)
    ASSERT_EQ(0, std::memcmp(&d.pixels[static_cast<size_t>(y) * d.stride], &ref[y * 150], 150))
        << y;
}

TEST_F(JpegRegion, RegionDecodesOfAnyPicture) {
  const Bytes file = jpegtest::File({64, 48, 3, 2, 2});
  ImgDecSession* s = Open(file);
  const uint32_t bgr = 2;
  ASSERT_EQ(ImgDecSetProp(s, kImgPropOutFormat, &bgr, 4), kSysOk);
  Bytes out(64 * 48 * 3, 0xAA);
  EXPECT_EQ(ImgDecDecodeRegion(s, 1.01, nullptr, out.data(), 64 * 3, out.size()), kSysNotAvailable);
  EXPECT_EQ(out, Bytes(out.size(), 0xAA)) << "nothing decoded";
  ASSERT_EQ(ImgDecDecodeRegion(s, 1.0, nullptr, out.data(), 64 * 3, out.size()), kSysOk);
  EXPECT_TRUE(out == Reference(file, 64, 48, {0, 0, 64, 48}, {0, 0, 64, 48}));
  // A rectangle that scales to nothing still gets one pixel.
  std::fill(out.begin(), out.end(), 0xAA);
  const ImgRect speck{5, 5, 6, 6};
  ASSERT_EQ(ImgDecDecodeRegionAt(s, 0.1, &speck, out.data(), 64 * 3, out.size()), kSysOk);
  EXPECT_NE(Bytes(out.begin(), out.begin() + 3), Bytes(3, 0xAA));
  EXPECT_EQ(Bytes(out.begin() + 3, out.end()), Bytes(out.size() - 3, 0xAA));

  // Other decoders decode the whole picture at the reduced size.
  imgw::PngImage png;
  png.w = 40, png.h = 30, png.colourType = 2;
  for (int y = 0; y < png.h; ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(png.w) * 3);
    for (int x = 0; x < png.w; ++x) row[x * 3] = uint8_t(x * 6), row[x * 3 + 1] = uint8_t(y * 8);
    png.rows.push_back(row);
  }
  const Bytes pngFile = imgw::Png(png);
  ImgDecSession* p = Open(pngFile);
  ASSERT_EQ(ImgDecSetProp(p, kImgPropOutFormat, &bgr, 4), kSysOk);
  const ImgRect part{10, 6, 30, 20};
  Bytes half(10 * 7 * 3, 0);
  ASSERT_EQ(ImgDecDecodeRegion(p, 0.5, &part, half.data(), 30, half.size()), kSysOk);
  const codectest::Decoded whole = codectest::DecodeAll(manager_, pngFile, 2, {});
  ASSERT_EQ(whole.status, kSysOk);
  // Pixel (5, 3) of the half picture is pixel (10, 6) or its neighbour.
  EXPECT_NEAR(half[2], whole.pixels[static_cast<size_t>(6) * whole.stride + 10 * 3 + 2], 12);
  EXPECT_NEAR(half[1], whole.pixels[static_cast<size_t>(6) * whole.stride + 10 * 3 + 1], 12);
}

TEST_F(JpegRegion, APngThroughTheRegionDecodeIsTakenAsOpaque) {
  // Opaque dark red; with the alpha byte's sense at 0 it would be blended
  // away towards white.
  imgw::PngImage png;
  png.w = 8, png.h = 4, png.colourType = 6;
  for (int y = 0; y < png.h; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < png.w; ++x) row.insert(row.end(), {120, 0, 0, 255});
    png.rows.push_back(row);
  }
  const Bytes file = imgw::Png(png);
  const uint32_t bgr = 2;
  const uint8_t senseZero = 0;
  ImgDecSession* plain = Open(file);
  ASSERT_EQ(ImgDecSetProp(plain, kImgPropOutFormat, &bgr, 4), kSysOk);
  ASSERT_EQ(ImgDecSetProp(plain, kImgPropAlpha, &senseZero, 1), kSysOk);
  Bytes row(8 * 3);
  uint8_t* planes[3] = {row.data()};
  const int32_t strides[3] = {24};
  int32_t first = 0, count = 1;
  ASSERT_EQ(ImgDecDecodeFrame(plain, planes, strides, &first, &count), kSysOk);
  EXPECT_EQ(Bytes(row.begin(), row.begin() + 3), (Bytes{255, 255, 255})) << "blended away";
  ImgDecSession* s = Open(file);
  ASSERT_EQ(ImgDecSetProp(s, kImgPropOutFormat, &bgr, 4), kSysOk);
  ASSERT_EQ(ImgDecSetProp(s, kImgPropAlpha, &senseZero, 1), kSysOk);
  Bytes out(8 * 4 * 3, 0);
  ASSERT_EQ(ImgDecDecodeRegion(s, 1.0, nullptr, out.data(), 24, out.size()), kSysOk);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{0, 0, 120}));
}

}  // namespace

// A tall picture whose data ends early, read a row a call as the photo
// viewer pans it (and in the thumbnail generator's bands of 8): each row
// equals the whole decode's, also on a second pass after a whole decode
// in between (its cost against the whole decode is a benchmark's).
TEST_F(JpegRegion, ACutTallPictureReadARowACallEqualsItsWholeDecode) {
  constexpr int32_t kW = 17, kH = 44297, kStride = (kW * 3 + 3) & ~3;
  Bytes file = jpegtest::File({kW, kH, 3, 2, 2});
  ASSERT_GT(file.size(), 2000u);
  file.resize(957);
  ImgDecSession* s = Open(file);
  ASSERT_NE(s, nullptr);
  const uint32_t bgr = 2;
  ASSERT_EQ(ImgDecSetProp(s, kImgPropOutFormat, &bgr, 4), kSysOk);
  Bytes whole(static_cast<size_t>(kStride) * kH, 0xAA);
  const int32_t wholeStatus =
      ImgDecDecodeRegion(s, 1.0, nullptr, whole.data(), kStride, whole.size());
  for (int32_t band : {1, 8}) {
    SCOPED_TRACE("bands of " + std::to_string(band));
    for (int32_t pass = 0; pass < 2; ++pass) {
      Bytes rows(static_cast<size_t>(kStride) * kH, 0xAA);
      for (int32_t y = 0; y < kH; y += band) {
        const ImgRect r{0, y, kW, std::min(kH, y + band)};
        ASSERT_EQ(ImgDecDecodeRegion(s, 1.0, &r, &rows[static_cast<size_t>(y) * kStride], kStride,
                                     rows.size() - static_cast<size_t>(y) * kStride),
                  wholeStatus)
            << "row " << y;
      }
      EXPECT_TRUE(rows == whole) << "pass " << pass;
      Bytes again(whole.size(), 0xAA);
      ASSERT_EQ(ImgDecDecodeRegion(s, 1.0, nullptr, again.data(), kStride, again.size()),
                wholeStatus);
      EXPECT_TRUE(again == whole);
    }
  }
}

// Calls in a row on one session keep the last call's planes (and at 1:1
// its converted band) for the next call granted the same rectangle: a
// run of requests (rows on odd lines, bands starting off the chroma pairs,
// odd columns, one pixel, other scales, a format and a resampling switch
// between) gives what each request gives on a session of its own.
TEST_F(JpegRegion, RequestsInARowEqualEachOnAFreshSession) {
  const Bytes file = jpegtest::File({50, 70, 3, 2, 2});
  struct Step {
    ImgRect src;
    double scale;
    uint32_t format;  // 0: leave it
    int32_t resampling = -1;
  } steps[] = {
      {{0, 0, 50, 1}, 1.0, 2},   {{0, 1, 50, 2}, 1.0, 0},      {{0, 3, 50, 6}, 1.0, 0},
      {{0, 2, 50, 9}, 1.0, 0},   {{3, 5, 20, 12}, 1.0, 0},     {{1, 5, 2, 6}, 1.0, 0},
      {{0, 16, 50, 17}, 1.0, 0}, {{0, 17, 50, 32}, 1.0, 0},    {{0, 17, 50, 32}, 0.5, 0},
      {{0, 18, 50, 19}, 1.0, 0}, {{0, 18, 50, 19}, 1.0, 5},    {{0, 19, 50, 21}, 1.0, 0},
      {{0, 20, 50, 21}, 0.3, 0}, {{0, 21, 50, 22}, 1.0, 0, 2}, {{0, 22, 50, 36}, 1.0, 0},
      {{5, 64, 49, 70}, 1.0, 2}, {{0, 69, 50, 70}, 1.0, 0},    {{0, 60, 50, 80}, 1.0, 0},
  };
  ImgDecSession* run = Open(file);
  uint32_t format = 2;
  int32_t resampling = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.src.left << "," << step.src.top << "-" << step.src.right
                                    << "," << step.src.bottom << " at " << step.scale);
    if (step.format) format = step.format;
    if (step.resampling >= 0) resampling = step.resampling;
    const int32_t bpp = PixFmtBitsPerPixel(format) / 8, stride = 50 * bpp + 8;
    ImgDecSession* fresh = Open(file);
    for (ImgDecSession* s : {run, fresh}) {
      if (step.format || s == fresh) ImgDecSetProp(s, kImgPropOutFormat, &format, 4);
      if (step.resampling >= 0 || s == fresh) ImgDecSetProp(s, kImgPropResampling, &resampling, 4);
    }
    Bytes a(static_cast<size_t>(stride) * 70, 0xAA), b = a;
    ASSERT_EQ(ImgDecDecodeRegion(run, step.scale, &step.src, a.data(), stride, a.size()),
              ImgDecDecodeRegion(fresh, step.scale, &step.src, b.data(), stride, b.size()));
    EXPECT_TRUE(a == b);
  }
}

namespace {

// Pictures far taller than wide, decoded at the scale of their width alone
// (as a viewer fitting by the width would ask) into a buffer that holds
// fewer rows than that scale gives, and at scale 1 into rows narrower than
// the picture: every decoder fills the buffer to its last row and writes
// nothing past the size it was given.
TEST_F(JpegRegion, ARegionDecodeWritesNothingPastTheCallersBuffer) {
  constexpr int32_t kTallW = 5, kTallH = 2000;
  std::vector<imgw::Rgb8> colours;
  for (int32_t i = 0; i < kTallW * kTallH; ++i)
    colours.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i / 9), 90});
  imgw::PngImage png;
  png.w = kTallW, png.h = kTallH, png.colourType = 2;
  for (int32_t y = 0; y < kTallH; ++y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < kTallW; ++x) {
      const imgw::Rgb8 c = colours[static_cast<size_t>(y) * kTallW + x];
      row.insert(row.end(), {c.r, c.g, c.b});
    }
    png.rows.push_back(row);
  }
  std::vector<uint8_t> indexes(colours.size());
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<uint8_t>(i % 4);
  const std::vector<imgw::Rgb8> palette = {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}, {10, 10, 200}};
  const struct {
    const char* name;
    Bytes file;
    int32_t w, h;
  } cases[] = {
      {"PNG", imgw::Png(png), kTallW, kTallH},
      {"GIF", imgw::Gif(kTallW, kTallH, 2, palette, 0, 0, kTallW, kTallH, indexes), kTallW, kTallH},
      {"BMP", imgw::Bmp(kTallW, kTallH, 24, false, {}, {}, colours), kTallW, kTallH},
      {"JPEG", jpegtest::File({4, 3000, 3, 2, 2}), 4, 3000},
  };
  const uint32_t bgr = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The viewer's 1 x 320 fit plus its margin of 2: 4-byte rows.
    constexpr int32_t kStride = 4, kRows = 322;
    constexpr size_t kGuard = 256;
    const double byWidth = 1.0 / c.w;
    ASSERT_GT(c.h * byWidth, kRows + 10) << "the fixture must not fit";
    ImgDecSession* s = Open(c.file);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(ImgDecSetProp(s, kImgPropOutFormat, &bgr, 4), kSysOk);
    Bytes out(size_t{kStride} * kRows + kGuard, 0xAA);
    const int32_t st =
        ImgDecDecodeRegion(s, byWidth, nullptr, out.data(), kStride, size_t{kStride} * kRows);
    EXPECT_EQ(st, kSysOk);
    EXPECT_EQ(Bytes(out.end() - kGuard, out.end()), Bytes(kGuard, 0xAA)) << "written past";
    EXPECT_NE(Bytes(out.end() - kGuard - kStride, out.end() - kGuard - 1), Bytes(3, 0xAA))
        << "the buffer's last row left out";
    // Rows of two pixels for a picture four or five wide: the third
    // pixel of a row never lands on the next row's first.
    Bytes narrow(6 * 10 + kGuard, 0xAA);
    ASSERT_EQ(ImgDecDecodeRegion(s, 1.0, nullptr, narrow.data(), 6, 6 * 10), kSysOk);
    EXPECT_EQ(Bytes(narrow.end() - kGuard, narrow.end()), Bytes(kGuard, 0xAA));
    const Bytes firstRow(narrow.begin(), narrow.begin() + 6);
    Bytes wide(size_t{16} * 3, 0xAA);
    ASSERT_EQ(ImgDecDecodeRegion(s, 1.0, nullptr, wide.data(), 16, wide.size()), kSysOk);
    EXPECT_EQ(firstRow, Bytes(wide.begin(), wide.begin() + 6));
    EXPECT_EQ(ImgDecDecodeRegion(s, 1.0, nullptr, wide.data(), 0, wide.size()), kSysBadArg);
  }
  // The scaled decode keeps to the buffer too.
  ImgDecSession* j = Open(cases[3].file);
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(ImgDecSetProp(j, kImgPropOutFormat, &bgr, 4), kSysOk);
  const ImgRect src{0, 0, 4, 3000}, dst{0, 0, 2, 1500};
  Bytes out(8 * 100 + 64, 0xAA);
  ASSERT_EQ(ImgDecDecodeScaled(j, 0.5, &src, &dst, out.data(), 8, 8 * 100), kSysOk);
  EXPECT_EQ(Bytes(out.end() - 64, out.end()), Bytes(64, 0xAA));
  EXPECT_NE(Bytes(out.end() - 64 - 8, out.end() - 64 - 2), Bytes(6, 0xAA));
  EXPECT_EQ(ImgDecDecodeScaled(j, 0.5, &src, &dst, out.data(), 8, 2), kSysBadArg)
      << "no room for a pixel";
}

}  // namespace
