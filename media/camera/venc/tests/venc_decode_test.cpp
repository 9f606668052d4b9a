// Streams of every syntax, scene and size decode with ffmpeg without a
// message, and the decoder shows the encoder's own reconstruction.
#include "venc_testkit.h"

using namespace venctest;

namespace {

struct Case {
  int w, h;
  uint32_t syntax;
  Scene scene;
};

class DecodeTest : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeTest, FfmpegShowsTheReconstruction) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  const Case c = GetParam();
  Settings s;
  s.w = c.w;
  s.h = c.h;
  s.syntax = c.syntax;
  s.bitRate = uint32_t(c.w * c.h * (c.scene == Scene::Noise ? 60 : 15));
  s.intraPeriod = 10;
  const int pictures = 20;
  const Stream st = Encode(s, c.scene, pictures);
  for (int32_t t : st.types) ASSERT_NE(t, -1);
  std::string messages;
  const std::vector<uint8_t> yuv = FfmpegDecode(st, c.syntax, &messages);
  EXPECT_EQ(messages, "");
  // ffmpeg shows no picture for an MPEG-4 VOP that is not coded; an H.263
  // skipped picture shows the previous one again.
  std::vector<const std::vector<uint8_t>*> shown;
  for (int n = 0; n < pictures; ++n)
    if (!(c.syntax == VENC_SYNTAX_MPEG4 && st.skipped[size_t(n)]))
      shown.push_back(&st.recon[size_t(n)]);
  const size_t frame = size_t(c.w * c.h * 3 / 2);
  ASSERT_EQ(yuv.size(), frame * shown.size());
  // Decoders' inverse DCTs differ from ours within the standard's accuracy;
  // the drift over an intra period stays far below visible.
  for (size_t n = 0; n < shown.size(); ++n) {
    const double psnr = Psnr(yuv.data() + frame * n, shown[n]->data(), frame);
    EXPECT_GT(psnr, 40.0) << "picture " << n;
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> v;
  const int sizes[4][2] = {{128, 96}, {176, 144}, {320, 240}, {352, 288}};
  for (const auto& sz : sizes)
    for (uint32_t syntax : {VENC_SYNTAX_H263, VENC_SYNTAX_MPEG4})
      for (Scene sc : {Scene::Gradient, Scene::MovingSquare, Scene::Noise, Scene::Static})
        v.push_back({sz[0], sz[1], syntax, sc});
  return v;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& i) {
  return std::string(i.param.syntax == VENC_SYNTAX_MPEG4 ? "mpeg4_" : "h263_") +
         SceneName(i.param.scene) + "_" + std::to_string(i.param.w) + "x" +
         std::to_string(i.param.h);
}

INSTANTIATE_TEST_SUITE_P(Sequences, DecodeTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
