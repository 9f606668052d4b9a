// Bilinear scaled blits at levels 1, 2 and 3 in all eight orientations
// against ImageMagick's interpolative resize (bilinear, centre sampled) of
// the same drawn gradient turned the same way: the luma must agree to
// 40 dB PSNR. Without ImageMagick's convert the test skips, naming it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/blitter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t k420 = 0x50000811;
constexpr int32_t kSrcW = 96, kSrcH = 48;

bool HaveConvert() { return std::system("command -v convert > /dev/null 2>&1") == 0; }

// A diagonal ramp with a slow wave: smooth enough for bilinear to matter
// and to be compared.
std::vector<uint8_t> Gradient(int32_t w, int32_t h) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      v[y * w + x] = static_cast<uint8_t>(
          std::lround(40 + 1.2 * x + 1.5 * y + 25 * std::sin(x / 9.0) * std::cos(y / 7.0)));
  return v;
}

// The source as the destination sees it: (a, b) of the turned picture
// comes from the source pixel the blit maps destination (a, b) to.
std::vector<uint8_t> Oriented(const std::vector<uint8_t>& src, int32_t o, int32_t* ow,
                              int32_t* oh) {
  const bool t = o & 1;
  *ow = t ? kSrcH : kSrcW, *oh = t ? kSrcW : kSrcH;
  std::vector<uint8_t> out(src.size());
  for (int32_t b = 0; b < *oh; ++b)
    for (int32_t a = 0; a < *ow; ++a) {
      int32_t u = (o & 2) ? *ow - 1 - a : a, v = (o & 4) ? *oh - 1 - b : b;
      int32_t sx = t ? v : u, sy = t ? u : v;
      out[b * *ow + a] = src[sy * kSrcW + sx];
    }
  return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * double(a[i] - b[i]);
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * a.size() / se);
}

class BlitBilinearMagick : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("blitmagick_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // ImageMagick's bilinear resize of a grey picture, or empty on failure.
  std::vector<uint8_t> Resize(const std::vector<uint8_t>& in, int32_t w, int32_t h, int32_t dw,
                              int32_t dh) const {
    std::ofstream(dir_ / "in.gray", std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                            " -depth 8 gray:" + (dir_ / "in.gray").string() +
                            " -interpolate bilinear -interpolative-resize " + std::to_string(dw) +
                            "x" + std::to_string(dh) +
                            "! -depth 8 gray:" + (dir_ / "out.gray").string() + " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream f(dir_ / "out.gray", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  fs::path dir_;
};

TEST_F(BlitBilinearMagick, LumaMatchesInEveryOrientationAndLevel) {
  if (!HaveConvert()) GTEST_SKIP() << "needs convert (imagemagick)";
  const std::vector<uint8_t> y = Gradient(kSrcW, kSrcH);
  std::vector<uint8_t> u(kSrcW * kSrcH / 4, 128), v(kSrcW * kSrcH / 4, 128);
  // down 1/3, up 1.5 and 2 (destination sizes before turning)
  const int32_t scales[][2] = {{32, 16}, {144, 72}, {192, 96}};
  for (int32_t level : {1, 2, 3}) {
    for (int32_t o = 0; o < 8; ++o) {
      for (const auto& s : scales) {
        int32_t ow = 0, oh = 0;
        const std::vector<uint8_t> turned = Oriented(y, o, &ow, &oh);
        const int32_t dw = (o & 1) ? s[1] : s[0], dh = (o & 1) ? s[0] : s[1];
        const std::vector<uint8_t> want = Resize(turned, ow, oh, dw, dh);
        ASSERT_EQ(want.size(), static_cast<size_t>(dw) * dh) << "convert failed";

        const BlitImageDesc dd{k420, dw, dh, nullptr}, sd{k420, kSrcW, kSrcH, nullptr};
        BlitParams p{};
        p.sampling = 2;
        p.level = level;
        p.orientation = o;
        Blitter* b = nullptr;
        ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &b), 0) << level << " " << o;
        std::vector<uint8_t> dy(static_cast<size_t>(dw) * dh), du(dy.size() / 4), dv(dy.size() / 4);
        uint8_t* dp[3] = {dy.data(), du.data(), dv.data()};
        uint8_t* sp[3] = {const_cast<uint8_t*>(y.data()), u.data(), v.data()};
        const int32_t dpitch[3] = {dw, dw / 2, dw / 2}, spitch[3] = {kSrcW, kSrcW / 2, kSrcW / 2};
        const int32_t rc = BlitterRun(b, dp, nullptr, dpitch, sp, spitch);
        BlitterDestroy(b);
        ASSERT_EQ(rc, 0) << level << " " << o;
        EXPECT_GE(Psnr(dy, want), 40.0)
            << "level " << level << " orientation " << o << " to " << dw << "x" << dh;
      }
    }
  }
}

}  // namespace
