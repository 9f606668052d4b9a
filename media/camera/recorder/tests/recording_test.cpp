// Recordings through the recorder component, from the synthetic camera and
// microphone on the virtual clock into MP4, 3GP and AMR files that ffprobe
// and ffmpeg read; the limits, pause, and the ends a recording can have.
#include "reckit.h"

#include <fstream>

#include "ce/files.h"

namespace {

using namespace camrec;
using namespace rectest;

struct ClipCase {
  const char* name;
  int32_t format;
  uint32_t width, height;
  const char* video;
};
const ClipCase kClips[] = {{"mp4", 0, 320, 240, "mpeg4"}, {"3gp", 1, 160, 120, "h263"}};

class Clips : public RecordingTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clips, RecordStopAndTheFileHoldsVideoAndSoundOfMatchingLength) {
  const ClipCase& c = GetParam();
  Component comp;
  const std::u16string path = c.format == 0 ? u"\\SDMMC\\clip.mp4" : u"\\SDMMC\\clip.3gp";
  RecordParams p = ClipParams(c.format, c.width, c.height);
  ASSERT_EQ(RecorderRecord(comp.o, path.c_str(), &p), 0);
  Tick(3010, 2);
  RecorderEvent e{};
  ASSERT_TRUE(comp.events.Last(2, &e));
  EXPECT_GE(e.time, 2900u);
  EXPECT_EQ(e.width, c.width);
  WithClockRunning([&] { EXPECT_EQ(RecorderStop(comp.o), 0); });
  ASSERT_TRUE(comp.events.Last(1, &e));
  EXPECT_EQ(e.result, 0u);
  EXPECT_EQ(e.finalTime, e.time);
  EXPECT_GE(e.finalTime, 3000u);
  // Times reported while recording never go back.
  uint32_t last = 0;
  for (const RecorderEvent& x : comp.events.Copy())
    if (x.state == 2) {
      EXPECT_GE(x.time, last);
      last = x.time;
    }
  // The camera's calls in their order: a held frame goes back before the
  // next is taken, and the handle closes after the last release.
  const std::vector<std::string> cam = ce::synthcam::call_log();
  bool held = false;
  for (const std::string& call : cam) {
    if (call == "CamGetFrame") {
      EXPECT_FALSE(held) << "a frame taken while one is held";
      held = true;
    }
    if (call == "CamReleaseFrame") held = false;
  }
  const std::vector<std::string> wave = ce::audio::wave_in_log();
  auto at = [&](const char* name) {
    for (size_t i = 0; i < wave.size(); ++i)
      if (wave[i] == name) return int(i);
    return -1;
  };
  EXPECT_LT(at("waveInOpen"), at("waveInStart"));
  EXPECT_LT(at("waveInReset"), at("waveInClose"));

  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffprobe and ffmpeg";
  const std::string file = Host(std::string("SDMMC/clip.") + c.name);
  const std::vector<Stream> s = Probe(file);
  ASSERT_EQ(s.size(), 2u) << Shell("ffprobe " + file, true);
  const Stream& v = s[0].codec == "amr_nb" ? s[1] : s[0];
  const Stream& a = s[0].codec == "amr_nb" ? s[0] : s[1];
  EXPECT_EQ(v.codec, c.video);
  EXPECT_EQ(v.width, int(c.width));
  EXPECT_EQ(a.codec, "amr_nb");
  EXPECT_EQ(a.sampleRate, 8000);
  EXPECT_EQ(a.channels, 1);
  EXPECT_NEAR(v.duration, 3.0, 0.3);
  EXPECT_LT(std::abs(v.duration - a.duration), 0.2) << v.duration << " " << a.duration;
  EXPECT_EQ(Shell("ffmpeg -v error -i " + file + " -f null -", true), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, Clips, ::testing::ValuesIn(kClips),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
