// JPEG pictures decoded the camera's way (the skin and review decode):
// cjpeg's output to djpeg -dct int's bytes, and truncated copies failing
// without reading past their data.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "camapp/skinpack.h"
#include "camfixture.h"
#include "media/imgcodec.h"

namespace {

using camtest::ReadBytes;
using camtest::WriteBytes;

class ReviewDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    dir_ = std::filesystem::temp_directory_path() /
           ("camreview_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    SysCompMgrDestroy(manager_);
    std::filesystem::remove_all(dir_);
  }
  // A textured 77 x 45 picture (odd sizes: partial blocks on both edges).
  std::vector<uint8_t> Jpeg(const char* options) {
    std::vector<uint8_t> ppm;
    const std::string head = "P6\n77 45\n255\n";
    ppm.assign(head.begin(), head.end());
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 77; ++x) {
        ppm.push_back(uint8_t(x * 3 + (y & 7) * 9));
        ppm.push_back(uint8_t(y * 5 ^ x));
        ppm.push_back(uint8_t(255 - x * 2 - y));
      }
    WriteBytes(dir_ / "in.ppm", ppm);
    const std::string cmd = "cjpeg " + std::string(options) + " -outfile '" +
                            (dir_ / "in.jpg").string() + "' '" + (dir_ / "in.ppm").string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return ReadBytes(dir_ / "in.jpg");
  }
  camapp::PackImage* Decode(const std::vector<uint8_t>& bytes, const RECT* fit = nullptr) {
    SysFile* mem = SysMemFileOpen(nullptr, 0);
    SysMemFileSetSize(mem, 0);
    SysFileWrite(mem, bytes.data(), int32_t(bytes.size()));
    camapp::PackImage* img = nullptr;
    camapp::PackImageDecode(manager_, mem, &img, fit, 1);
    SysFileClose(mem);
    return img;
  }
  SysCompMgr* manager_ = nullptr;
  std::filesystem::path dir_;
};

// Grey and colour pictures alike give djpeg's bytes exactly, the odd last
// row and column of subsampled pictures included: the camera's converter
// turns YUV into RGB with libjpeg's own arithmetic.
TEST_F(ReviewDecode, CjpegOutputDecodesToDjpegsBytes) {
  if (std::system("command -v cjpeg >/dev/null && command -v djpeg >/dev/null") != 0)
    GTEST_SKIP() << "needs cjpeg and djpeg";
  struct Case {
    const char* options;
    int32_t tolerance;
  } cases[] = {{"-quality 85 -grayscale", 0},
               {"-quality 90 -grayscale -restart 1", 0},
               {"-quality 85 -sample 2x2", 0},
               {"-quality 95 -sample 1x1", 0},
               {"-quality 75 -sample 2x1 -restart 2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::vector<uint8_t> jpeg = Jpeg(c.options);
    const std::string ref = (dir_ / "ref.ppm").string();
    ASSERT_EQ(std::system(("djpeg -dct int -nosmooth -ppm -outfile '" + ref + "' '" +
                           (dir_ / "in.jpg").string() + "'")
                              .c_str()),
              0);
    const std::vector<uint8_t> want = ReadBytes(ref);
    const size_t channels = want.size() > 2 && want[1] == '5' ? 1 : 3;  // PGM for grey
    ASSERT_GT(want.size(), 77 * 45 * channels);
    const size_t header = want.size() - 77 * 45 * channels;
    camapp::PackImage* img = Decode(jpeg);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->width, 77);
    ASSERT_EQ(img->height, 45);
    const int32_t row = (77 * 24 + 31) / 32 * 4;
    int32_t worst = 0, wx = 0, wy = 0;
    for (int32_t y = 0; y < 45; ++y)
      for (int32_t x = 0; x < 77; ++x)
        for (int32_t k = 0; k < 3; ++k) {
          const int32_t d =
              std::abs(int32_t(img->pixels[y * row + x * 3 + k]) -
                       int32_t(want[header + (y * 77 + x) * channels + k % channels]));
          if (d > worst) worst = d, wx = x, wy = y;
        }
    EXPECT_LE(worst, c.tolerance) << "at " << wx << "," << wy;
    camapp::PackImageFree(img);
  }
}

TEST_F(ReviewDecode, TruncatedCopiesFailCleanly) {
  if (std::system("command -v cjpeg >/dev/null") != 0) GTEST_SKIP() << "needs cjpeg";
  const std::vector<uint8_t> jpeg = Jpeg("-quality 85");
  for (size_t keep : {size_t(2), size_t(20), size_t(200), jpeg.size() / 2, jpeg.size() - 2}) {
    SCOPED_TRACE(keep);
    // An exact-size heap copy, so a read past the data is caught.
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + ptrdiff_t(keep));
    camapp::PackImage* img = Decode(cut);
    EXPECT_EQ(img, nullptr);
    camapp::PackImageFree(img);
  }
}

// The fit rule: a larger picture shrinks by the smaller ratio and fills
// the box on that side; a smaller one keeps its size; the box's position
// does not matter; an empty box fits nothing.
TEST(PackFit, SizesFittedIntoTheBox) {
  const struct {
    RECT box;
    int32_t w, h, fw, fh;
    bool ok;
  } cases[] = {
      {{0, 0, 95, 62}, 640, 480, 82, 62, true},       {{10, 20, 105, 82}, 640, 480, 82, 62, true},
      {{0, 0, 95, 62}, 40, 30, 40, 30, true},         {{0, 0, 20, 20}, 77, 45, 20, 11, true},
      {{0, 0, 10, 10}, 1, 1000, 1, 10, true},         {{0, 0, 77, 45}, 77, 45, 77, 45, true},
      {{0, 0, 240, 180}, 1600, 1200, 240, 180, true}, {{5, 5, 5, 40}, 77, 45, 0, 0, false},
      {{0, 0, 20, 20}, 0, 45, 0, 0, false},
  };
  for (const auto& c : cases) {
    int32_t fw = 0, fh = 0;
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ASSERT_EQ(camapp::PackFitSize(c.box, c.w, c.h, &fw, &fh), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(fw, c.fw);
    EXPECT_EQ(fh, c.fh);
  }
}

// A fit rectangle gives the fitted size with the whole picture's pixels
// picked down to it; a box the picture fits in changes nothing; an empty
// box gives no image.
TEST_F(ReviewDecode, FitRectangleGivesTheFittedPicture) {
  if (std::system("command -v cjpeg >/dev/null") != 0) GTEST_SKIP() << "needs cjpeg";
  const std::vector<uint8_t> jpeg = Jpeg("-quality 85 -sample 2x2");
  camapp::PackImage* whole = Decode(jpeg);
  ASSERT_NE(whole, nullptr);
  const RECT box{3, 4, 23, 24};
  camapp::PackImage* fitted = Decode(jpeg, &box);
  ASSERT_NE(fitted, nullptr);
  ASSERT_EQ(fitted->width, 20);
  ASSERT_EQ(fitted->height, 11);
  const int32_t row = (77 * 24 + 31) / 32 * 4, fitRow = (20 * 24 + 31) / 32 * 4;
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 20; ++x)
      for (int32_t k = 0; k < 3; ++k)
        ASSERT_EQ(fitted->pixels[y * fitRow + x * 3 + k],
                  whole->pixels[(y * 45 / 11) * row + (x * 77 / 20) * 3 + k])
            << x << "," << y;
  const RECT roomy{0, 0, 200, 100};
  camapp::PackImage* same = Decode(jpeg, &roomy);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->width, 77);
  EXPECT_EQ(same->height, 45);
  EXPECT_EQ(std::memcmp(same->pixels, whole->pixels, size_t(row) * 45), 0);
  const RECT empty{0, 0, 0, 50};
  EXPECT_EQ(Decode(jpeg, &empty), nullptr);
  camapp::PackImageFree(whole);
  camapp::PackImageFree(fitted);
  camapp::PackImageFree(same);
}

}  // namespace
