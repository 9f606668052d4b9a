// The camera's image sessions: cjpeg pictures decoded to djpeg's bytes,
// truncated copies failing, TIFF refused; RGB pictures encoded through a
// conversion to 4:2:0, YUV ones without, and the files read by djpeg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camimg/camsession.h"
#include "media/imgcodec.h"

namespace {

namespace fs = std::filesystem;
using namespace camimg;

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The samples of a binary PPM or PGM.
std::vector<uint8_t> Samples(const std::vector<uint8_t>& pnm) {
  size_t at = 0;
  for (int fields = 0; fields < 4 && at < pnm.size(); ++fields) {
    while (at < pnm.size() && std::isspace(pnm[at])) ++at;
    while (at < pnm.size() && !std::isspace(pnm[at])) ++at;
  }
  return std::vector<uint8_t>(pnm.begin() + std::ptrdiff_t(at + 1), pnm.end());
}

class CamSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    ASSERT_EQ(ImgRegisterEncoders(manager_), 0);
    dir_ = fs::temp_directory_path() / ("camsession_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    SysCompMgrDestroy(manager_);
    fs::remove_all(dir_);
  }
  bool Tools() {
    return std::system("command -v cjpeg >/dev/null && command -v djpeg >/dev/null") == 0;
  }
  // A w x h picture through cjpeg with the given options.
  std::vector<uint8_t> Cjpeg(int32_t w, int32_t h, const std::string& options) {
    {
      std::ofstream f(dir_ / "in.ppm", std::ios::binary);
      f << "P6\n" << w << " " << h << "\n255\n";
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t px[3] = {uint8_t(x * 5 + y), uint8_t(200 - y * 3), uint8_t(x * y)};
          f.write(reinterpret_cast<const char*>(px), 3);
        }
    }
    const std::string cmd = "cjpeg " + options + " -outfile '" + (dir_ / "in.jpg").string() +
                            "' '" + (dir_ / "in.ppm").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return ReadFile(dir_ / "in.jpg");
  }
  std::vector<uint8_t> Djpeg(const std::vector<uint8_t>& jpeg, bool grey) {
    std::ofstream(dir_ / "d.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    const std::string cmd = std::string("djpeg -dct int -nosmooth ") + (grey ? "-pnm" : "-ppm") +
                            " -outfile '" + (dir_ / "d.pnm").string() + "' '" +
                            (dir_ / "d.jpg").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return Samples(ReadFile(dir_ / "d.pnm"));
  }
  // Decoded by the session into format id `want`, 0 and the bytes or the
  // first failing step's status.
  int32_t Decode(std::vector<uint8_t> jpeg, uint32_t want, int32_t bpp, std::vector<uint8_t>* out,
                 int32_t* w = nullptr, int32_t* h = nullptr) {
    SysFile* f = SysMemFileOpen(jpeg.data(), int32_t(jpeg.size()));
    CamImgSession* s = nullptr;
    int32_t st = ImgDecOpen(manager_, f, 0, &s);
    int32_t size[2] = {};
    if (st == 0) st = ImgDecGetProp(s, kImgPropSize, size, 8);
    const int32_t accurate = 1;
    if (st == 0) ImgDecSetProp(s, kImgPropAccurateIdct, &accurate, 4);
    if (st == 0) st = ImgDecSetProp(s, kImgPropOutFormat, &want, 4);
    if (st == 0) {
      out->assign(size_t(size[0]) * size_t(size[1]) * size_t(bpp), 0);
      uint8_t* planes[3] = {out->data(), nullptr, nullptr};
      const int32_t strides[3] = {size[0] * bpp, 0, 0};
      st = ImgDecDecodeFrame(s, planes, strides);
    }
    if (w) *w = size[0];
    if (h) *h = size[1];
    ImgSessionClose(s);
    SysFileClose(f);
    return st;
  }
  SysCompMgr* manager_ = nullptr;
  fs::path dir_;
};

TEST_F(CamSession, CjpegPicturesDecodeToDjpegsBytes) {
  if (!Tools()) GTEST_SKIP() << "needs cjpeg and djpeg";
  const struct {
    const char* options;
    bool grey;
    int32_t w, h;
  } cases[] = {{"-quality 90 -sample 2x2", false, 64, 48},
               {"-quality 85 -sample 2x2", false, 77, 45},
               {"-quality 85 -sample 2x1", false, 51, 19},
               {"-quality 75 -sample 1x1", false, 40, 24},
               {"-quality 80 -grayscale", true, 33, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const auto jpeg = Cjpeg(c.w, c.h, c.options);
    std::vector<uint8_t> got;
    int32_t w = 0, h = 0;
    ASSERT_EQ(Decode(jpeg, c.grey ? 29 : 1, c.grey ? 1 : 3, &got, &w, &h), 0);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(got, Djpeg(jpeg, c.grey));
  }
}

TEST_F(CamSession, ATruncatedPictureFailsAndATiffIsRefused) {
  if (!Tools()) GTEST_SKIP() << "needs cjpeg";
  const auto jpeg = Cjpeg(64, 48, "-quality 90");
  for (size_t keep : {size_t(2), size_t(200), jpeg.size() / 2, jpeg.size() - 2}) {
    SCOPED_TRACE(keep);
    // An exact-sized copy, so that reading past it is seen.
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(keep));
    std::vector<uint8_t> out;
    EXPECT_NE(Decode(cut, 1, 3, &out), 0);
  }
  for (std::vector<uint8_t> tiff : {std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0},
                                    std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}}) {
    SysFile* f = SysMemFileOpen(tiff.data(), int32_t(tiff.size()));
    SysFileSeek(f, 0, 3);
    int32_t type = 0;
    EXPECT_EQ(ImgProbe(f, &type, nullptr, nullptr), 0);
    EXPECT_EQ(type, kImgTypeTiff);
    EXPECT_EQ(SysFileTell(f), 3) << "the position kept";
    CamImgSession* s = nullptr;
    EXPECT_EQ(ImgDecOpen(manager_, f, 0, &s), 3);
    EXPECT_EQ(s, nullptr);
    SysFileClose(f);
  }
}

TEST_F(CamSession, RgbIsEncodedThroughFourTwoZeroAndYuvAsItIs) {
  const int32_t w = 48, h = 40;
  // Blue, green and red bytes of a smooth picture; 4:2:0 planes of its own.
  std::vector<uint8_t> bgr(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &bgr[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(40 + x), p[1] = uint8_t(90 + y), p[2] = uint8_t(160 + (x + y) / 2);
    }
  std::vector<uint8_t> yuv(size_t(w) * h * 3 / 2, 128);
  for (size_t i = 0; i < size_t(w) * h; ++i) yuv[i] = uint8_t(i % 200);
  const struct {
    uint32_t format;
    bool converted;
  } cases[] = {{2, true}, {15, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    SysFile* f = SysMemFileOpen(nullptr, 0);
    CamEncDesc desc{f, w, h, c.format, 1000, 1000};
    CamImgSession* s = nullptr;
    ASSERT_EQ(ImgEncOpen(manager_, &desc, 2, 0, &s), 0);
    EXPECT_EQ(desc.format, 15u);
    EXPECT_EQ(s->converter != nullptr, c.converted);
    const int32_t quality = 95;
    ImgDecSetProp(s, kImgPropQuality, &quality, 4);
    if (c.converted) {
      const uint8_t* planes[3] = {bgr.data(), nullptr, nullptr};
      const int32_t strides[3] = {w * 3, 0, 0};
      ASSERT_EQ(ImgEncEncodeFrame(s, planes, strides), 0);
    } else {
      const uint8_t* planes[3] = {yuv.data(), yuv.data() + w * h, yuv.data() + w * h * 5 / 4};
      const int32_t strides[3] = {w, w / 2, w / 2};
      ASSERT_EQ(ImgEncEncodeFrame(s, planes, strides), 0);
    }
    ImgSessionClose(s);
    std::vector<uint8_t> jpeg(size_t(SysFileGetSize(f)));
    SysFileSeek(f, 0, 0);
    ASSERT_EQ(SysFileRead(f, jpeg.data(), int32_t(jpeg.size())), int32_t(jpeg.size()));
    SysFileClose(f);
    ASSERT_GT(jpeg.size(), 100u);
    if (!Tools()) continue;
    const auto rgb = Djpeg(jpeg, false);
    ASSERT_EQ(rgb.size(), size_t(w) * h * 3) << "djpeg reads it at its size";
    if (c.converted) {
      double error = 0;
      for (size_t i = 0; i < size_t(w) * h; ++i)
        for (int k = 0; k < 3; ++k)
          error += std::abs(int(rgb[3 * i + k]) - int(bgr[3 * i + 2 - k]));
      EXPECT_LT(error / double(w * h * 3), 3.0) << "the colours kept";
    }
  }
}

TEST_F(CamSession, BadEncodeArgumentsAndTypesWithoutAnEncoder) {
  CamEncDesc none{nullptr, 0, 10, 15, 1000, 1000};
  CamImgSession* s = nullptr;
  EXPECT_EQ(ImgEncOpen(manager_, &none, 2, 0, &s), 2);
  CamEncDesc desc{SysMemFileOpen(nullptr, 0), 16, 16, 15, 1000, 1000};
  EXPECT_EQ(ImgEncOpen(manager_, &desc, 8, 0, &s), 3) << "no PNG encoder";
  EXPECT_EQ(ImgEncOpen(manager_, &desc, 7, 0, &s), 0) << "a bare session";
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->codec, nullptr);
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  const int32_t strides[3] = {16, 8, 8};
  EXPECT_EQ(ImgEncEncodeFrame(s, planes, strides), 5);
  ImgSessionClose(s);
  SysFileClose(desc.stream);
}

}  // namespace
