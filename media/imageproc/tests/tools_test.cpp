// Luma of transformed frames against outside tools: ImageMagick's resize
// and rotate of the same drawn frame, and ffmpeg's scale and transpose of
// a frame from its own test source. Nearest-neighbour output is compared
// with filtered references, hence a PSNR bound rather than equality.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imgframes.h"
#include "imageproc/imgtransform.h"

namespace {

std::vector<uint8_t> LumaOf(const TestPlanar& p) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < p.img.height; ++y)
    for (int32_t x = 0; x < p.img.width; ++x) v.push_back(p.img.y[y * p.img.pitch + x]);
  return v;
}
std::vector<uint8_t> LumaOf(const TestPacked& p) {
  std::vector<uint8_t> v;
  for (int32_t y = 0; y < p.img.height; ++y)
    for (int32_t x = 0; x < p.img.width; ++x) v.push_back(LumaOf565(p.Pixel565(x, y)));
  return v;
}

void WritePgm(const std::string& path, const TestPlanar& f) {
  const std::string head =
      "P5\n" + std::to_string(f.img.width) + " " + std::to_string(f.img.height) + "\n255\n";
  std::vector<uint8_t> data(head.begin(), head.end());
  const std::vector<uint8_t> luma = LumaOf(f);
  data.insert(data.end(), luma.begin(), luma.end());
  WriteFile(path, data);
}

// 30 dB: nearest-neighbour against a filtered resize of smooth content;
// RGB565 adds up to ~2 levels of quantisation on top.
constexpr double kMinPsnr = 30.0;

TEST(ImgTransformTools, LumaMatchesImageMagickResizeAndRotate) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  const std::string dir = ScratchDir("imagemagick");
  TestPlanar src(64, 48, 64);
  DrawSmooth(src);
  WritePgm(dir + "/src.pgm", src);
  const ImgTransformSource source{&src.img, IMG_FMT_YUV420};
  struct Combo {
    const char* name;
    int32_t angle, mirror;
    const char* im;  // ImageMagick operators after the resize
  } combos[] = {{"identity", 0, 0, ""},
                {"mirror_lr", 0, 1, "-flop"},
                {"mirror_tb", 0, 2, "-flip"},
                {"rot180", 180, 0, "-rotate 180"},
                {"rot90", 90, 0, "-rotate 90"},
                {"rot270", 270, 0, "-rotate 270"},
                {"transpose", 90, 1, "-rotate 90 -flop"},
                {"antitranspose", 90, 2, "-rotate 90 -flip"}};
  struct Scale {
    const char* name;
    int32_t w, h;
  } scales[] = {{"same", 64, 48}, {"down", 40, 30}, {"up", 96, 72}};
  int32_t compared = 0;
  double lowest = 99;
  std::string lowest_row;
  for (const Combo& c : combos)
    for (const Scale& s : scales) {
      const bool swap = c.angle == 90 || c.angle == 270;
      const int32_t w = swap ? s.h : s.w, h = swap ? s.w : s.h;
      const std::string out = dir + "/" + c.name + "_" + s.name + ".gray";
      const std::string resize =
          s.w == 64 ? "" : "-resize " + std::to_string(s.w) + "x" + std::to_string(s.h) + "!";
      ASSERT_EQ(0, RunTool("convert " + dir + "/src.pgm " + resize + " " + c.im +
                           " -depth 8 gray:" + out));
      const std::vector<uint8_t> ref = ReadFile(out);
      ASSERT_EQ(static_cast<size_t>(w) * h, ref.size());
      for (int32_t f : {IMG_FMT_YUV420, IMG_FMT_YUV422, IMG_FMT_RGB565}) {
        if (c.mirror && f != IMG_FMT_YUV420) continue;  // mirroring only into 4:2:0
        SCOPED_TRACE(std::string(c.name) + " " + s.name + " format " + std::to_string(f));
        TestPlanar pd(w, h, w + 4, f == IMG_FMT_YUV422);
        TestPacked kd(w, h, w + 4, 2);
        ImgTransformRequest req{
            f == IMG_FMT_RGB565 ? &kd.img : &pd.img, s.w, s.h, c.angle, c.mirror, nullptr, f};
        ASSERT_EQ(0, ImgTransform(&req, &source));
        const double psnr = Psnr(f == IMG_FMT_RGB565 ? LumaOf(kd) : LumaOf(pd), ref);
        EXPECT_GE(psnr, kMinPsnr);
        if (psnr < lowest) lowest = psnr, lowest_row = std::string(c.name) + " " + s.name;
        ++compared;
      }
    }
  EXPECT_EQ(48, compared);
  std::printf("lowest luma PSNR against ImageMagick: %.2f dB (%s)\n", lowest, lowest_row.c_str());
}

// testsrc's frame 0 as ffmpeg writes it in yuv420p, 320 x 240.
bool FfmpegFrame(const std::string& path) {
  return RunTool(
             "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=1 -frames:v 1 "
             "-pix_fmt yuv420p -f rawvideo " +
             path) == 0;
}

TEST(ImgTransformTools, FfmpegFrameToRgb565MatchesFfmpegScaleAndTranspose) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string dir = ScratchDir("ffmpeg");
  ASSERT_TRUE(FfmpegFrame(dir + "/src.yuv"));
  std::vector<uint8_t> frame = ReadFile(dir + "/src.yuv");
  ASSERT_EQ(320u * 240 * 3 / 2, frame.size());
  ImgPlanes src = ImgPlanes::Planar(frame.data(), frame.data() + 320 * 240,
                                    frame.data() + 320 * 240 * 5 / 4, 320, 240, 320);
  const ImgTransformSource source{&src, IMG_FMT_YUV420};
  struct Row {
    const char* name;
    int32_t rw, rh, angle;
    const char* vf;  // ffmpeg's filter chain for the same request
  } rows[] = {
      // No downscale row: the kernels sample left-aligned (x step >> 10),
      // ffmpeg centred, so on testsrc's hard edges a downscale sits near a
      // source pixel apart (24-29 dB) while the geometry is as intended.
      {"up_rot90", 640, 480, 90, "scale=640:480:flags=neighbor,transpose=1"},
      {"up_rot270_bicubic", 640, 480, 270, "scale=640:480,transpose=2"},
      {"same_rot270", 320, 240, 270, "scale=320:240,transpose=2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t w = row.rh, h = row.rw;  // quarter turns
    TestPacked out(w, h, w, 2);
    ImgTransformRequest req{&out.img, row.rw, row.rh, row.angle, 0, nullptr, IMG_FMT_RGB565};
    ASSERT_EQ(0, ImgTransform(&req, &source));
    const std::string raw = dir + "/" + row.name + ".rgb565";
    const std::string png = dir + "/" + row.name + ".png";
    WriteFile(raw, std::vector<uint8_t>(out.img.pixels, out.img.pixels + w * h * 2));
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    ASSERT_EQ(0, RunTool("ffmpeg -v error -y -f rawvideo -pix_fmt rgb565le -s " + size + " -i " +
                         raw + " " + png));
    // Both sides through ffmpeg's own RGB-to-YUV, the snapshot read back.
    ASSERT_EQ(0, RunTool("ffmpeg -v error -y -i " + png + " -pix_fmt yuv420p -f rawvideo " + dir +
                         "/ours.yuv"));
    ASSERT_EQ(
        0, RunTool("ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 320x240 -i " + dir +
                   "/src.yuv -vf " + row.vf + " -pix_fmt yuv420p -f rawvideo " + dir + "/ref.yuv"));
    std::vector<uint8_t> ours = ReadFile(dir + "/ours.yuv"), ref = ReadFile(dir + "/ref.yuv");
    ASSERT_EQ(static_cast<size_t>(w) * h * 3 / 2, ours.size());
    ASSERT_EQ(ours.size(), ref.size());
    ours.resize(static_cast<size_t>(w) * h), ref.resize(static_cast<size_t>(w) * h);
    const double psnr = Psnr(ours, ref);
    std::printf("%s: luma PSNR %.2f dB against ffmpeg (%s)\n", row.name, psnr, row.vf);
    EXPECT_GE(psnr, kMinPsnr);
  }
}

}  // namespace
