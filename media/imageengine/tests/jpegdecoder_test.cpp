// The JPEG decoder through the decode session: planes against libjpeg's
// raw decode and djpeg's scaled output, the layouts and their formats,
// regions and output sizes, damaged and refused files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jpegtest.h"

namespace {

using codectest::CodecTest;
using imgw::JpegImage;
using jpegtest::Bytes;
using jpegtest::MemStream;

class JpegDecoderComponent : public CodecTest {
 protected:
  // Opens the bytes with the JPEG decoder named (no type detection).
  int32_t Open(const Bytes& file) {
    if (session_) ImgDecClose(session_);
    session_ = nullptr;
    stream_ = std::make_unique<MemStream>(file);
    return ImgDecOpen(manager_, stream_->get(), kClassJpegDecoder, &session_);
  }
  void TearDown() override {
    if (session_) ImgDecClose(session_);
    stream_.reset();
    CodecTest::TearDown();
  }
  int32_t Set(uint32_t id, const void* value, int32_t size) {
    return ImgDecSetProp(session_, id, value, size);
  }
  std::unique_ptr<MemStream> stream_;
  ImgDecSession* session_ = nullptr;
};

// Offset of the first marker `code` in the file, or -1.
ptrdiff_t FindMarker(const Bytes& b, uint8_t code, size_t from = 2) {
  for (size_t i = from; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return static_cast<ptrdiff_t>(i);
  return -1;
}

struct LayoutCase {
  const char* name;
  JpegImage pic;
  uint32_t format;
  int32_t bits;
};

const LayoutCase kLayouts[] = {
    {"4:4:4", {32, 24, 3, 1, 1}, 21, 24},
    {"4:2:2", {40, 16, 3, 2, 1}, 20, 24},
    {"4:2:0", {48, 32, 3, 2, 2}, 15, 24},
    {"4:2:0 odd size", {37, 29, 3, 2, 2}, 15, 24},
    {"4:4:0", {24, 32, 3, 1, 2}, 19, 24},
    {"grey", {33, 17, 1, 1, 1}, 29, 8},
    {"4:2:0 restarts", {64, 48, 3, 2, 2, false, false, 2}, 15, 24},
    {"progressive 4:2:0", {64, 48, 3, 2, 2, false, true}, 15, 24},
    {"progressive grey odd", {30, 21, 1, 1, 1, false, true}, 29, 8},
    {"progressive 4:4:4 restarts", {40, 24, 3, 1, 1, false, true, 3}, 21, 24},
    {"progressive 4:2:2", {41, 18, 3, 2, 1, false, true}, 20, 24},
    // Dense scans: runs of plain bytes between stuffed 0xFFs and restarts.
    {"progressive 4:2:0 q100 restarts", {160, 120, 3, 2, 2, false, true, 5, 100}, 15, 24},
};

// The decoded planes against libjpeg's raw ones, within the picture.
// Subsampled layouts repeat their last column and row over the padding;
// with an odd height the last row is that repeat.
void ExpectRawPlanes(const jpegtest::Planes& p, const TurboRaw& raw, uint32_t format, int32_t width,
                     int32_t height) {
  const bool padded = format == 15 || format == 19 || format == 20;
  const int32_t hs = format == 15 || format == 20 ? 2 : 1,
                vs = format == 15 || format == 19 ? 2 : 1;
  for (int i = 0; i < raw.components; ++i) {
    int32_t w = raw.compWidth[i], h = raw.compHeight[i];
    if (padded && (height & 1)) --h;
    if (padded && i > 0) w = width / hs, h = (height + vs - 1) / vs - (height & 1);
    for (int32_t y = 0; y < h; ++y)
      ASSERT_EQ(0, std::memcmp(&p.plane[i][static_cast<size_t>(y) * p.strides[i]],
                               &raw.plane[i][static_cast<size_t>(y) * raw.pitch[i]],
                               static_cast<size_t>(w)))
          << "component " << i << " row " << y;
  }
}

// The default transform against libjpeg's fast one (JDCT_IFAST), the
// accurate one against JDCT_ISLOW.
TEST_F(JpegDecoderComponent, PlanesEqualLibjpegsRawDecodeWithEitherTransform) {
  for (const LayoutCase& c : kLayouts)
    for (const int32_t accurate : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (accurate ? " accurate" : " default"));
      const Bytes file = jpegtest::File(c.pic);
      ASSERT_EQ(Open(file), kSysOk);
      uint32_t format = 0;
      int32_t bits = 0, progressive = -1;
      ImgDecGetProp(session_, kImgPropNativeFormat, &format, 4);
      ImgDecGetProp(session_, kImgPropBitsPerPixel, &bits, 4);
      ImgDecGetProp(session_, kImgPropProgressive, &progressive, 4);
      EXPECT_EQ(format, c.format);
      EXPECT_EQ(bits, c.bits);
      EXPECT_EQ(progressive, c.pic.progressive ? 1 : 0);
      ASSERT_EQ(Set(kImgPropAccurateIdct, &accurate, 4), kSysOk);
      const jpegtest::Planes p = jpegtest::DecodePlanes(session_);
      ASSERT_EQ(p.status, kSysOk);
      const TurboRaw raw = TurboDecodeRaw(file, !accurate);
      ASSERT_TRUE(raw.ok);
      ExpectRawPlanes(p, raw, format, c.pic.w, c.pic.h);
      ImgDecClose(session_);
      session_ = nullptr;
    }
}

// Successive approximation over a picture half flat (EOB runs across
// blocks) and half sensor-like noise (zero runs between coefficients that
// take correction bits), with and without restarts that cut the runs.
TEST_F(JpegDecoderComponent, ProgressiveRefinementScansEqualLibjpeg) {
  const struct {
    const char* name;
    int components, h, v, restart, quality;
  } rows[] = {{"4:2:0 q85", 3, 2, 2, 0, 85},           {"4:2:0 q85 restart 1", 3, 2, 2, 1, 85},
              {"4:2:0 q95 restart 7", 3, 2, 2, 7, 95}, {"4:4:4 q75 restart 3", 3, 1, 1, 3, 75},
              {"4:2:2 q90", 3, 2, 1, 0, 90},           {"grey q85 restart 2", 1, 1, 1, 2, 85}};
  constexpr int kW = 136, kH = 72;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes px(static_cast<size_t>(kW) * kH * row.components);
    uint32_t r = 11;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < row.components; ++c) {
          r = r * 1103515245u + 12345u;
          const int flat = 60 + 40 * c;
          px[(static_cast<size_t>(y) * kW + x) * row.components + c] =
              static_cast<uint8_t>(x < kW / 2 ? flat : (r >> 24) ^ (x * 3 + y));
        }
    imgw::JpegImage pic;
    pic.w = kW, pic.h = kH, pic.components = row.components;
    pic.hSampling = row.h, pic.vSampling = row.v;
    pic.progressive = true, pic.restartInterval = row.restart, pic.quality = row.quality;
    const Bytes file = imgw::JpegFile(pic, px);
    // The file holds refinement scans (Ah not 0) of both kinds.
    bool dcRefine = false, acRefine = false;
    for (ptrdiff_t at = FindMarker(file, 0xDA); at >= 0; at = FindMarker(file, 0xDA, at + 2)) {
      const size_t n = file[at + 4], tail = at + 5 + 2 * n;
      if (file[tail + 2] >> 4) (file[tail] == 0 ? dcRefine : acRefine) = true;
    }
    ASSERT_TRUE(dcRefine && acRefine);
    for (const int32_t accurate : {0, 1}) {
      ASSERT_EQ(Open(file), kSysOk);
      ASSERT_EQ(Set(kImgPropAccurateIdct, &accurate, 4), kSysOk);
      const jpegtest::Planes p = jpegtest::DecodePlanes(session_);
      ASSERT_EQ(p.status, kSysOk);
      const TurboRaw raw = TurboDecodeRaw(file, !accurate);
      ASSERT_TRUE(raw.ok);
      ExpectRawPlanes(p, raw, p.format, kW, kH);
    }
  }
}

// libjpeg-turbo's own test images (scripts/test.sh fetches them): the
// baseline 4:2:0 ones (227x149, a partial last MCU column and row) give
// the library's planes with the default transform (its JDCT_IFAST) and the
// accurate one (JDCT_ISLOW); arithmetic coding and 12-bit samples are
// refused.
TEST_F(JpegDecoderComponent, LibjpegTurboTestImagesGiveItsPlanes) {
  const struct {
    const char* name;
    bool baseline;
  } rows[] = {{"testorig.jpg", true},
              {"testimgint.jpg", true},
              {"testimgari.jpg", false},
              {"testorig12.jpg", false}};
  std::string missing, absent;
  if (ReferenceImagesFolder(&missing).empty()) GTEST_SKIP() << missing;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes file = ReferenceImage(r.name, &missing);
    if (file.empty()) {
      absent += (absent.empty() ? "" : "; ") + missing;
      continue;
    }
    if (!r.baseline) {
      EXPECT_EQ(Open(file), kSysCompFail);
      continue;
    }
    for (const int32_t accurate : {0, 1}) {
      SCOPED_TRACE(accurate ? "accurate" : "default");
      ASSERT_EQ(Open(file), kSysOk);
      uint32_t format = 0;
      ImgDecGetProp(session_, kImgPropNativeFormat, &format, 4);
      EXPECT_EQ(format, 15u);
      ASSERT_EQ(Set(kImgPropAccurateIdct, &accurate, 4), kSysOk);
      const jpegtest::Planes p = jpegtest::DecodePlanes(session_);
      ASSERT_EQ(p.status, kSysOk);
      ASSERT_EQ(p.width, 227);
      ASSERT_EQ(p.height, 149);
      const TurboRaw raw = TurboDecodeRaw(file, !accurate);
      ASSERT_TRUE(raw.ok);
      ExpectRawPlanes(p, raw, format, p.width, p.height);
      ImgDecClose(session_);
      session_ = nullptr;
    }
  }
  if (!absent.empty()) GTEST_SKIP() << absent;
}

TEST_F(JpegDecoderComponent, FastAndReducedLumaMatchDjpegScale) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  const JpegImage pictures[] = {
      {96, 80, 3, 2, 2}, {90, 70, 3, 1, 1, false, true}, {75, 64, 1, 1, 1}};
  int n = 0;
  for (const JpegImage& pic : pictures) {
    const Bytes file = jpegtest::File(pic);
    for (int32_t scale : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::to_string(pic.w) + " at 1/" + std::to_string(scale));
      ASSERT_EQ(Open(file), kSysOk);
      const int32_t size[2] = {(pic.w + scale - 1) / scale, (pic.h + scale - 1) / scale};
      ASSERT_EQ(Set(kImgPropOutputSize, size, 8), kSysOk);
      const jpegtest::Planes p = jpegtest::DecodePlanes(session_);
      ASSERT_EQ(p.status, kSysOk);
      EXPECT_EQ(p.width, size[0]);
      EXPECT_EQ(p.height, size[1]);
      int w = 0, h = 0, ch = 0;
      const Bytes ref = jpegtest::Djpeg(file, "-grayscale -scale 1/" + std::to_string(scale), &w,
                                        &h, &ch, "scaled" + std::to_string(n++));
      ASSERT_EQ(w, size[0]);
      ASSERT_EQ(h, size[1]);
      EXPECT_GT(jpegtest::Psnr(p.plane[0].data(), p.strides[0], ref.data(), w, w - 1, h - 1), 33.0);
      ImgDecClose(session_);
      session_ = nullptr;
    }
  }
}

// Sequential scans at 1/4 take their own MCU loop; a progressive file of
// the same samples holds the same coefficients and takes the general one.
// Both give the same planes at 1/1, 1/4 and 1/8, whole and in regions off
// the origin. (At 1/2 the progressive loop runs the fuller 4 x 4 transform.)
TEST_F(JpegDecoderComponent, SequentialScansEqualTheProgressiveLoopAtEachScale) {
  struct Case {
    const char* name;
    JpegImage pic;
    int32_t region[4];
  };
  const Case cases[] = {
      {"4:2:0", {96, 64, 3, 2, 2, false, false, 0, 95}, {16, 16, 80, 64}},
      {"4:2:0 odd, q100", {83, 45, 3, 2, 2, false, false, 0, 100}, {32, 16, 83, 45}},
      {"4:2:2 restarts", {72, 40, 3, 2, 1, false, false, 3, 90}, {16, 8, 64, 40}},
      {"4:4:4 odd", {61, 37, 3, 1, 1, false, false, 0, 95}, {8, 8, 56, 32}},
      {"4:4:0", {40, 48, 3, 1, 2, false, false, 0, 95}, {8, 16, 40, 48}},
      {"grey odd, restarts", {59, 43, 1, 1, 1, false, false, 1, 100}, {24, 8, 59, 43}},
  };
  for (const Case& c : cases) {
    JpegImage progressive = c.pic;
    progressive.progressive = true;
    const Bytes files[2] = {jpegtest::File(c.pic), jpegtest::File(progressive)};
    for (const bool whole : {true, false})
      for (const int32_t scale : {1, 4, 8}) {
        SCOPED_TRACE(std::string(c.name) + (whole ? " whole" : " region") + " 1/" +
                     std::to_string(scale));
        jpegtest::Planes planes[2];
        int32_t granted[2][4] = {};
        for (int32_t f = 0; f < 2; ++f) {
          ASSERT_EQ(Open(files[f]), kSysOk);
          const int32_t all[4] = {0, 0, c.pic.w, c.pic.h};
          const int32_t* r = whole ? all : c.region;
          ASSERT_EQ(Set(kImgPropRegion, r, 16), kSysOk);
          const int32_t size[2] = {(r[2] - r[0] + scale - 1) / scale,
                                   (r[3] - r[1] + scale - 1) / scale};
          ASSERT_EQ(Set(kImgPropOutputSize, size, 8), kSysOk);
          ImgDecGetProp(session_, kImgPropRegion, granted[f], 16);
          planes[f] = jpegtest::DecodePlanes(session_);
          ASSERT_EQ(planes[f].status, kSysOk);
        }
        ASSERT_EQ(std::vector<int32_t>(granted[0], granted[0] + 4),
                  std::vector<int32_t>(granted[1], granted[1] + 4));
        for (int32_t i = 0; i < 3; ++i) {
          ASSERT_EQ(planes[0].sizes[i], planes[1].sizes[i]) << i;
          EXPECT_TRUE(planes[0].plane[i] == planes[1].plane[i]) << "component " << i;
        }
      }
  }
}

TEST_F(JpegDecoderComponent, UpTo511BytesBeforeTheImageAreSkipped) {
  const Bytes file = jpegtest::File({16, 16, 1, 1, 1});
  for (size_t junk : {size_t{1}, size_t{200}, size_t{511}}) {
    Bytes b(junk, 0x5A);
    b.insert(b.end(), file.begin(), file.end());
    EXPECT_EQ(Open(b), kSysOk) << junk;
    ImgDecClose(session_);
    session_ = nullptr;
  }
  Bytes b(512, 0x5A);
  b.insert(b.end(), file.begin(), file.end());
  EXPECT_EQ(Open(b), kSysCompFail);
}

TEST_F(JpegDecoderComponent, OtherProcessesAndArithmeticCodingAreRefused) {
  const Bytes file = jpegtest::File({16, 16, 3, 1, 1});
  const ptrdiff_t sof = FindMarker(file, 0xC0);
  ASSERT_GT(sof, 0);
  for (uint8_t code : {0xC1, 0xC3, 0xC9}) {
    Bytes b = file;
    b[static_cast<size_t>(sof) + 1] = code;
    EXPECT_EQ(Open(b), kSysCompFail) << std::hex << int(code);
  }
  Bytes dac = file;
  const uint8_t segment[] = {0xFF, 0xCC, 0x00, 0x04, 0x00, 0x11};
  dac.insert(dac.begin() + sof, segment, segment + sizeof segment);
  EXPECT_EQ(Open(dac), kSysCompFail);
  // A progressive file opens through its own path.
  EXPECT_EQ(Open(jpegtest::File({16, 16, 3, 1, 1, false, true})), kSysOk);
}

TEST_F(JpegDecoderComponent, ComponentsNamedRgbGiveBlueGreenRedPixels) {
  JpegImage pic{40, 24, 3, 1, 1, true};
  const Bytes file = jpegtest::File(pic);
  ASSERT_EQ(Open(file), kSysOk);
  uint32_t format = 0;
  int32_t rgb = 0;
  ImgDecGetProp(session_, kImgPropNativeFormat, &format, 4);
  ImgDecGetProp(session_, kImgPropRgbNamed, &rgb, 4);
  EXPECT_EQ(format, 2u);
  EXPECT_EQ(rgb, 1);
  const jpegtest::Planes p = jpegtest::DecodePlanes(session_);
  ASSERT_EQ(p.status, kSysOk);
  // Red, green, blue as written, in blue, green, red order.
  const Bytes pixels = jpegtest::Pixels(pic.w, pic.h, 3);
  Bytes bgr(pixels.size());
  for (size_t i = 0; i < pixels.size(); i += 3)
    bgr[i] = pixels[i + 2], bgr[i + 1] = pixels[i + 1], bgr[i + 2] = pixels[i];
  EXPECT_GT(
      jpegtest::Psnr(p.plane[0].data(), p.strides[0], bgr.data(), pic.w * 3, pic.w * 3, pic.h),
      30.0);
  pic.hSampling = pic.vSampling = 2;
  EXPECT_EQ(Open(jpegtest::File(pic)), kSysCompFail) << "named R, G, B with 2 x 2 sampling";
}

TEST_F(JpegDecoderComponent, ACutScanDecodesWithAFlatRest) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const JpegImage pic{64, 64, 3, 2, 2, false, progressive};
    Bytes file = jpegtest::File(pic);
    // The whole file is not cut; the same without its EOI is.
    int32_t cut = -1;
    for (int32_t trim : {0, 2}) {
      ASSERT_EQ(Open(Bytes(file.begin(), file.end() - trim)), kSysOk);
      ASSERT_EQ(jpegtest::DecodePlanes(session_).status, kSysOk);
      EXPECT_EQ(ImgDecGetProp(session_, kImgPropDataCut, &cut, 4), kSysOk);
      EXPECT_EQ(cut, trim ? 1 : 0) << trim;
    }
    file.resize(progressive ? file.size() * 3 / 10 : file.size() / 2);
    ASSERT_EQ(Open(file), kSysOk);
    const jpegtest::Planes p = jpegtest::DecodePlanes(session_);
    ASSERT_EQ(p.status, kSysOk);
    // Decoded, and told cut: viewers keep the picture, thumbnails fail it.
    EXPECT_EQ(ImgDecGetProp(session_, kImgPropDataCut, &cut, 4), kSysOk);
    EXPECT_EQ(cut, 1);
    // The last MCU row lies past the data: every block of it is flat.
    const uint8_t* last = &p.plane[0][static_cast<size_t>(48) * p.strides[0]];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(last[y * p.strides[0] + x], last[(y & ~7) * p.strides[0] + (x & ~7)])
            << x << "," << y;
    ImgDecClose(session_);
    session_ = nullptr;
    if (progressive) continue;
    // At 1/4 the MCUs from the one that met the end on are as flat (128 in
    // every plane) as at full size; it decoded part of its blocks.
    ASSERT_EQ(Open(file), kSysOk);
    const int32_t all[4] = {0, 0, 64, 64}, quarter[2] = {16, 16};
    ASSERT_EQ(Set(kImgPropRegion, all, 16), kSysOk);
    ASSERT_EQ(Set(kImgPropOutputSize, quarter, 8), kSysOk);
    const jpegtest::Planes q = jpegtest::DecodePlanes(session_);
    ASSERT_EQ(q.status, kSysOk);
    const auto flat = [](const jpegtest::Planes& planes, int32_t mcu, int32_t size) {
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t n = i == 0 ? size : size / 2;
        for (int32_t y = 0; y < n; ++y)
          for (int32_t x = 0; x < n; ++x)
            if (planes.plane[i][static_cast<size_t>((mcu / 4) * n + y) * planes.strides[i] +
                                static_cast<size_t>((mcu % 4) * n + x)] != 128)
              return false;
      }
      return true;
    };
    int32_t first = 16;
    while (first > 0 && flat(p, first - 1, 16)) --first;
    ASSERT_LE(first, 12);
    for (int32_t m = first; m < 16; ++m) EXPECT_TRUE(flat(q, m, 4)) << "MCU " << m;
    ImgDecClose(session_);
    session_ = nullptr;
  }
}

TEST_F(JpegDecoderComponent, DamagedHeadersFailTheOpenWithoutReadingOn) {
  const Bytes grey = jpegtest::File({16, 16, 1, 1, 1});
  const ptrdiff_t dht = FindMarker(grey, 0xC4), sos = FindMarker(grey, 0xDA),
                  dqt = FindMarker(grey, 0xDB);
  ASSERT_GT(dht, 0);
  ASSERT_GT(sos, 0);
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
    int32_t want;
  } cases[] = {
      // K.3's counts 0 1 5 made 0 4 2: four codes of length 2 leave none.
      {"overflowing Huffman codes", static_cast<size_t>(dht) + 5, {0, 4, 2}, kSysFail},
      {"scan names an undefined table", static_cast<size_t>(sos) + 6, {0x11}, kSysFail},
      {"segment length 0", static_cast<size_t>(dqt) + 2, {0, 0}, kSysCompFail},
      {"segment length 1", static_cast<size_t>(dqt) + 2, {0, 1}, kSysCompFail},
      {"segment past the file", static_cast<size_t>(dqt) + 2, {0xFF, 0xF0}, kSysCompFail},
  };
  for (const Case& c : cases) {
    Bytes b = grey;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<ptrdiff_t>(c.at));
    EXPECT_EQ(Open(b), c.want) << c.name;
  }
  // A scan naming one component twice would put two blocks in one place.
  Bytes twice = jpegtest::File({16, 16, 3, 1, 1});
  const ptrdiff_t scan = FindMarker(twice, 0xDA);
  ASSERT_GT(scan, 0);
  twice[static_cast<size_t>(scan) + 9] = twice[static_cast<size_t>(scan) + 7];
  EXPECT_EQ(Open(twice), kSysCompFail);
  // A progressive header asking for more coefficients than a picture may
  // take fails before anything is allocated.
  Bytes huge = jpegtest::File({16, 16, 3, 2, 2, false, true});
  const ptrdiff_t sof = FindMarker(huge, 0xC2);
  ASSERT_GT(sof, 0);
  for (int i = 0; i < 4; ++i) huge[static_cast<size_t>(sof) + 5 + i] = 0xFF;
  EXPECT_EQ(Open(huge), kSysNoMemory);
}

TEST_F(JpegDecoderComponent, ABadProgressiveScanFailsTheDecode) {
  Bytes file = jpegtest::File({32, 32, 1, 1, 1, false, true});
  // The DC refinement scan (Ss 0, Se 0, Ah 1, Al 0) made Ah 2.
  ptrdiff_t at = 0;
  bool patched = false;
  while ((at = FindMarker(file, 0xDA, static_cast<size_t>(at) + 2)) > 0) {
    const size_t n = file[static_cast<size_t>(at) + 4];
    const size_t ahal = static_cast<size_t>(at) + 5 + 2 * n + 2;
    if (file[ahal - 2] == 0 && file[ahal - 1] == 0 && file[ahal] == 0x10) {
      file[ahal] = 0x20;
      patched = true;
      break;
    }
  }
  ASSERT_TRUE(patched);
  ASSERT_EQ(Open(file), kSysOk);
  EXPECT_EQ(jpegtest::DecodePlanes(session_).status, kSysFail);
}

// A progressive decode whose coefficient buffers do not all fit the pool
// answers 4 and may be asked again: over a range of pool sizes the first
// buffers fit and a later one does not, and the retry must not read the
// one that is missing.
TEST(JpegDecoderPool, AProgressiveDecodeOutOfMemoryMayBeAskedAgain) {
  const Bytes file = jpegtest::File({128, 128, 3, 1, 1, false, true});
  std::vector<uint64_t> memory(256 * 1024 / 8);
  int32_t refused = 0, decoded = 0;
  for (size_t bytes = 40 * 1024; bytes <= memory.size() * 8; bytes += 2048) {
    SCOPED_TRACE(bytes);
    SysPool pool = SysPoolFormat(memory.data(), bytes);
    ASSERT_NE(pool, nullptr);
    SysCompMgr* manager = nullptr;
    if (SysCompMgrCreate(pool, &manager) != kSysOk) continue;
    // Components find their pool as the manager's property.
    if (SysCompMgrSetProp(manager, kPropMemoryPool, &pool, sizeof pool) != kSysOk ||
        ImgRegisterDecoders(manager) != kSysOk) {
      SysCompMgrDestroy(manager);
      continue;
    }
    void* codec = nullptr;
    MemStream stream(file);
    if (SysCompMgrCreateInstance(manager, kClassJpegDecoder, &codec) == kSysOk && codec) {
      if (SysCompInit(codec, stream.get()) == kSysOk) {
        int32_t sizes[3] = {}, strides[3] = {};
        ASSERT_EQ(ImgCodecGetProp(codec, kImgPropPlaneSizes, sizes, 12), kSysOk);
        ASSERT_EQ(ImgCodecGetProp(codec, kImgPropPlaneStrides, strides, 12), kSysOk);
        std::vector<uint8_t> planes[3];
        uint8_t* ptr[3];
        for (int i = 0; i < 3; ++i) {
          planes[i].assign(static_cast<size_t>(sizes[i]), 0);
          ptr[i] = planes[i].data();
        }
        for (int round = 0; round < 2; ++round) {
          int32_t first = 0, rows = 128;
          const int32_t st = ImgCodecDecode(codec, ptr, strides, &first, &rows);
          EXPECT_TRUE(st == kSysOk || st == kSysNoMemory) << st;
          (st == kSysOk ? decoded : refused) += 1;
        }
      }
      SysCompUninit(codec);
    }
    SysCompMgrDestroy(manager);
  }
  // Both outcomes were met: the range spans the buffers' sizes.
  EXPECT_GT(refused, 0);
  EXPECT_GT(decoded, 0);
}

TEST_F(JpegDecoderComponent, RegionsAreGrantedInWholeMcusAndSizesPickAScale) {
  ASSERT_EQ(Open(jpegtest::File({640, 480, 3, 2, 2, false, false, 0, 50})), kSysOk);
  const int32_t region[4] = {10, 10, 20, 20};
  ASSERT_EQ(Set(kImgPropRegion, region, 16), kSysOk);
  int32_t got[4] = {};
  ImgDecGetProp(session_, kImgPropRegion, got, 16);
  EXPECT_EQ(std::vector<int32_t>(got, got + 4), (std::vector<int32_t>{0, 0, 32, 32}));
  const int32_t five[2] = {5, 5};
  ASSERT_EQ(Set(kImgPropOutputSize, five, 8), kSysOk);
  ImgDecGetProp(session_, kImgPropRegion, got, 16);
  EXPECT_EQ(std::vector<int32_t>(got, got + 4), (std::vector<int32_t>{0, 0, 16, 16}));
  const int32_t whole[4] = {0, 0, 640, 480};
  ASSERT_EQ(Set(kImgPropRegion, whole, 16), kSysOk);
  struct {
    int32_t w, h, status;
  } sizes[] = {{320, 240, kSysOk}, {80, 60, kSysOk}, {480, 360, kSysCompFail}, {640, 480, kSysOk}};
  for (const auto& s : sizes) {
    const int32_t wh[2] = {s.w, s.h};
    EXPECT_EQ(Set(kImgPropOutputSize, wh, 8), s.status) << s.w;
  }
  int32_t size[2] = {};
  const int32_t eighth[2] = {80, 60};
  Set(kImgPropOutputSize, eighth, 8);
  ImgDecGetProp(session_, kImgPropOutputSize, size, 8);
  EXPECT_EQ(size[0], 80);
  EXPECT_EQ(size[1], 60);
  const int32_t accurate = 1;
  EXPECT_EQ(Set(kImgPropAccurateIdct, &accurate, 4), kSysBadArg) << "accurate only at scale 1";
  const uint32_t rgb565 = 5, other = 21;
  EXPECT_EQ(Set(kImgPropNativeFormat, &other, 4), kSysCompFail);
  EXPECT_EQ(Set(kImgPropSize, eighth, 8), kSysCompFail) << "read-only";
  EXPECT_EQ(Set(kImgPropOutFormat, &rgb565, 4), kSysOk);
}

TEST_F(JpegDecoderComponent, A121By47HeaderThatFailsGivesWayToTheTrailingPicture) {
  Bytes outer = jpegtest::File({121, 47, 3, 2, 2});
  const ptrdiff_t sos = FindMarker(outer, 0xDA);
  ASSERT_GT(sos, 0);
  outer[static_cast<size_t>(sos) + 4] = 0;  // a scan of no components
  ASSERT_EQ(Open(outer), kSysCompFail);
  // The picture after the EOI, 2454 bytes with a comment filling it up.
  Bytes inner = jpegtest::File({24, 16, 1, 1, 1});
  const size_t fill = 2454 - inner.size();
  ASSERT_GE(fill, 4u);
  Bytes comment = {0xFF, 0xFE, static_cast<uint8_t>((fill - 2) >> 8),
                   static_cast<uint8_t>(fill - 2)};
  comment.resize(fill, 0x20);
  inner.insert(inner.begin() + 2, comment.begin(), comment.end());
  ASSERT_EQ(inner.size(), 2454u);
  Bytes file = outer;
  file.push_back(0xFF);
  file.push_back(0xD9);
  file.insert(file.end(), inner.begin(), inner.end());
  ASSERT_EQ(Open(file), kSysOk);
  int32_t size[2] = {};
  ImgDecGetProp(session_, kImgPropSize, size, 8);
  EXPECT_EQ(size[0], 24);
  EXPECT_EQ(size[1], 16);
  EXPECT_EQ(jpegtest::DecodePlanes(session_).status, kSysOk);
  // Another size keeps the refusal.
  Bytes other = jpegtest::File({120, 47, 3, 2, 2});
  other[static_cast<size_t>(FindMarker(other, 0xDA)) + 4] = 0;
  other.push_back(0xFF);
  other.push_back(0xD9);
  other.insert(other.end(), inner.begin(), inner.end());
  EXPECT_EQ(Open(other), kSysCompFail);
}

TEST_F(JpegDecoderComponent, SubsampledEdgesRepeatTheLastRealColumnAndRow) {
  ASSERT_EQ(Open(jpegtest::File({7, 7, 3, 2, 2})), kSysOk);
  const jpegtest::Planes p = jpegtest::DecodePlanes(session_);
  ASSERT_EQ(p.status, kSysOk);
  ASSERT_EQ(p.strides[0], 16);
  ASSERT_EQ(p.strides[1], 8);
  for (int y = 0; y < 7; ++y) {
    const uint8_t* row = &p.plane[0][static_cast<size_t>(y) * 16];
    for (int x = 7; x < 16; ++x) EXPECT_EQ(row[x], row[6]) << x << "," << y;
  }
  for (int i = 1; i < 3; ++i)
    for (int y = 0; y < 4; ++y) {
      const uint8_t* row = &p.plane[i][static_cast<size_t>(y) * 8];
      for (int x = 3; x < 8; ++x) EXPECT_EQ(row[x], row[2]);
    }
  EXPECT_EQ(0, std::memcmp(&p.plane[0][6 * 16], &p.plane[0][5 * 16], 16));
  EXPECT_EQ(0, std::memcmp(&p.plane[1][3 * 8], &p.plane[1][2 * 8], 8));
}

}  // namespace
