// The wrappers over this tree's encoders, as RecorderInit installs them:
// H.263 and MPEG-4 clips made by the video wrappers, with AMR-NB sound from
// CAmrEncoder, written through Mp4Mux and read back by ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "camera/encoders.h"
#include "camera/mp4mux.h"
#include "ce/files.h"

namespace {

using namespace camrec;
namespace fs = std::filesystem;

// The shell's own lookup answers: an exit status of 0 means the tool was found on the path. Its
// output is thrown away, so a missing tool leaves no noise in the test log.
bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Collects what the command prints until its end. The exit status is dropped, so a failing command
// shows only through its text, and a pipe that can't be opened gives an empty string. With
// withStderr the error text is mixed into the result instead of being discarded.
std::string Shell(const std::string& command, bool withStderr = false) {
  std::string out;
  if (FILE* p = ::popen((command + (withStderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Blank lines are left out, so trailing newlines in a tool's output don't add entries to the lists
// compared below.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// A picture that moves: a diagonal luma ramp sliding right, a bright
// square crossing it, chroma ramps.
std::vector<uint8_t> Picture(int w, int h, int t) {
  // Planar 4:2:0: a full luma plane, then U and V at a quarter of its size each. 176 x 144 gives
  // 25344 + 2 * 6336 = 38016 bytes.
  std::vector<uint8_t> yuv(size_t(w) * h * 3 / 2);
  uint8_t* y = yuv.data();
  uint8_t* u = y + size_t(w) * h;
  uint8_t* v = u + size_t(w) * h / 4;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      // The left edge moves 4 pixels a picture and wraps at the width, while the right edge is cut
      // off there. At 176 wide, picture 40 starts the square at column 160 and shows 16 of its 32
      // columns; picture 44 starts it at 0 again.
      const bool square = c >= 4 * t % w && c < 4 * t % w + 32 && r >= 40 && r < 72;
      // The modulus keeps the ramp within 16..215, so it fits a byte and stays darker than the
      // square's 235.
      y[size_t(r) * w + c] = square ? 235 : uint8_t(16 + (c + r + 3 * t) % 200);
    }
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w / 2; ++c) {
      u[size_t(r) * (w / 2) + c] = uint8_t(64 + (c * 2 + t) % 128);
      v[size_t(r) * (w / 2) + c] = uint8_t(64 + (r * 2) % 128);
    }
  return yuv;
}

// from is the position of the first sample in the whole sound. A caller that passes 1600 * call
// gets pieces that join without a jump in the wave.
std::vector<int16_t> Tone(int samples, int from) {
  std::vector<int16_t> pcm(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    const double x = i + from;
    // The two amplitudes add up to at most 6200, well inside 16 bits.
    pcm[size_t(i)] = int16_t(5000 * std::sin(x * 0.29) + 1200 * std::sin(x * 0.017));
  }
  return pcm;
}

// One clip to make. wrapper is the code the engine's factory takes, container and muxCodec are
// those the muxer takes, and probeCodec is the name ffprobe prints for the video stream.
struct ClipCase {
  const char* name;
  uint32_t wrapper, container, muxCodec;
  int width, height;
  const char* probeCodec;
};
const ClipCase kClips[] = {
    {"clip.3gp", FourCC("263 "), Mp4FourCC("3gp "), Mp4FourCC("263 "), 176, 144, "h263"},
    {"clip.mp4", FourCC("m4vs"), Mp4FourCC("mp4 "), Mp4FourCC("m4vs"), 320, 240, "mpeg4"}};

class WrapperClips : public ::testing::TestWithParam<ClipCase> {
 protected:
  void SetUp() override {
    RecorderInit();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name of a parameterised test ends in a slash and the parameter's name, which would make
    // a subfolder of the path. With the slash replaced and the process id in front, the two cases
    // and parallel runs get folders of their own.
    std::string name = info->name();
    for (char& ch : name)
      if (ch == '/') ch = '_';
    root_ =
        fs::temp_directory_path() / ("camera_recorder_" + std::to_string(::getpid()) + "_" + name);
    // A folder left by an earlier process with the same id would otherwise mix its clips with this
    // run's.
    fs::remove_all(root_);
    fs::create_directories(root_);
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    // Back to the previous root first: a later case that writes through the
    // device root would make this folder again.
    ce::set_device_root(saved_);
    fs::remove_all(root_);
    SetVideoEncoderApi(nullptr);
    SetAmrFrameEncoderApi(nullptr);
  }
  fs::path root_;
  std::string saved_;
};

// 3 s at 15 fps; the sound is handed over in 200 ms calls as the audio
// input does, and muxed in 200 ms samples.
TEST_P(WrapperClips, FfprobeReadsTheStreamsAndFfmpegDecodesCleanly) {
  const ClipCase& c = GetParam();
  constexpr int kFrames = 45, kFps = 15;
  CEngineObject* vo = nullptr;
  CEngineObject* ao = nullptr;
  ASSERT_EQ(CreateEngineObject(FourCC("encd"), c.wrapper, &vo), 0);
  ASSERT_EQ(CreateEngineObject(FourCC("encd"), FourCC("amrn"), &ao), 0);
  auto* video = static_cast<CEncoder*>(vo);
  auto* amr = static_cast<CEncoder*>(ao);
  // The record's words, as the wrapper reads them: codec at 0, width and height at 2 and 3, frame
  // rate at 4, bit rate at 5.
  const uint32_t params[7] = {c.wrapper, 0, uint32_t(c.width), uint32_t(c.height), kFps, 96000, 0};
  ASSERT_EQ(video->SetProperty(kPropVideoParams, params), 0);
  const uint32_t sound[8] = {FourCC("amrn"), 0, 1, 16, 0, 8000, 12200, 32};
  ASSERT_EQ(amr->SetProperty(kPropAudioParams, sound), 0);

  Mp4Mux* m = nullptr;
  // The muxer takes a device path, which the device root set in SetUp maps into root_. Widening
  // char by char is enough because the names are plain ASCII.
  const std::u16string device = u"\\" + std::u16string(c.name, c.name + std::strlen(c.name));
  ASSERT_EQ(Mp4MuxCreate(device.c_str(), &m), 0);
  Mp4ContainerInfo ci{};
  ci.container = c.container;
  ci.hasVideo = ci.hasSound = 1;
  ASSERT_EQ(Mp4MuxSetContainerInfo(m, &ci), 0);
  Mp4VideoInfo vi{};
  vi.codec = c.muxCodec;
  vi.width = uint32_t(c.width);
  vi.height = uint32_t(c.height);
  vi.frameRate = kFps;
  ASSERT_EQ(Mp4MuxSetVideoInfo(m, &vi), 0);
  Mp4AudioInfo ai{};
  ai.codec = Mp4FourCC("amrn");
  ai.channels = 1;
  ai.bitsPerSample = 16;
  ai.sampleRate = 8000;
  ASSERT_EQ(Mp4MuxSetAudioInfo(m, &ai), 0);
  // The sample length told to the muxer must agree with the 200 passed to each Mp4MuxWriteAudio
  // below and with the 1600 samples encoded for it.
  const uint32_t ms = 200;
  ASSERT_EQ(Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, &ms), 0);

  std::vector<uint8_t> out(size_t(c.width) * c.height * 2);
  std::vector<int> keys;
  int audioCalls = 0;
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t> yuv = Picture(c.width, c.height, i);
    int32_t produced = 0, key = 0;
    ASSERT_EQ(video->Encode(yuv.data(), int32_t(yuv.size()), out.data(), int32_t(out.size()),
                            &produced, &key),
              0)
        << "picture " << i;
    ASSERT_GT(produced, 0) << "picture " << i;
    keys.push_back(key);
    // Whole milliseconds, rounded down: picture 1 is at 66, picture 3 at 200 and the last, 44, at
    // 2933.
    const uint32_t stamp = uint32_t(i * 1000 / kFps);
    // The muxer's flag runs the other way from the encoder's: 0 marks a key picture, 1 a predicted
    // one.
    ASSERT_EQ(Mp4MuxWriteVideo(m, out.data(), produced, key ? 0 : 1, stamp), 0);
    // Sound catches up with the picture just written: each block whose start is not later than the
    // stamp goes in. Picture 0 brings block 0, picture 3 at 200 ms brings block 1, and 2933 ms
    // brings block 14 at 2800, so 15 blocks make the full 3 s.
    for (; audioCalls * 200 <= int(stamp); ++audioCalls) {
      const std::vector<int16_t> pcm = Tone(1600, 1600 * audioCalls);
      uint8_t frames[400];
      int32_t bytes = 0;
      ASSERT_EQ(amr->Encode(reinterpret_cast<const uint8_t*>(pcm.data()), 3200, frames,
                            sizeof frames, &bytes, nullptr),
                0);
      ASSERT_EQ(bytes, 320);  // ten 12.2 kbit/s frames
      ASSERT_EQ(Mp4MuxWriteAudio(m, frames, bytes, 200), 0);
    }
  }
  // The clip has to be closed before ffprobe and ffmpeg open it further down.
  ASSERT_EQ(Mp4MuxClose(m), 0);
  DestroyEngineObject(FourCC("encd"), c.wrapper, video);
  DestroyEngineObject(FourCC("encd"), FourCC("amrn"), amr);
  // One intra picture a second: the intra period follows the frame rate.
  EXPECT_EQ(keys[0], 1);
  EXPECT_EQ(keys[15], 1);
  EXPECT_EQ(keys[1], 0);

  // Skipping this late keeps the checks on the encoders and the muxer in force on machines without
  // the tools.
  if (!HaveTool("ffprobe") || !HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg and ffprobe";
  const std::string path = (root_ / c.name).string();
  const std::string streams = Shell(
      "ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate,channels "
      "-of compact=p=0 " +
      path);
  EXPECT_NE(streams.find(std::string("codec_name=") + c.probeCodec + "|width=" +
                         std::to_string(c.width) + "|height=" + std::to_string(c.height)),
            std::string::npos)
      << streams;
  EXPECT_NE(streams.find("codec_name=amr_nb|sample_rate=8000|channels=1"), std::string::npos)
      << streams;
  // One entry for each packet, so the comparison checks the number of pictures in the file as well
  // as which of them the muxer marked as key.
  std::vector<std::string> expected;
  for (int k : keys) expected.push_back(k ? "K_" : "__");
  EXPECT_EQ(Lines(Shell("ffprobe -v error -select_streams v -show_entries packet=flags -of "
                        "csv=p=0 " +
                        path)),
            expected);
  // At this log level ffmpeg prints errors alone, and they come back through stderr, so an empty
  // string means both streams decoded without complaint.
  EXPECT_EQ(Shell("ffmpeg -v error -i " + path + " -fps_mode passthrough -f null -", true), "");
  // -count_frames makes ffprobe decode the stream, so this counts pictures that come out of a
  // decoder, not packets in the file.
  EXPECT_EQ(Lines(Shell("ffprobe -v error -count_frames -select_streams v -show_entries "
                        "stream=nb_read_frames -of csv=p=0 " +
                        path)),
            std::vector<std::string>{std::to_string(kFrames)});
}

INSTANTIATE_TEST_SUITE_P(Containers, WrapperClips, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& info) {
                           return std::string(info.param.probeCodec);
                         });

// Without RecorderInit's tables the wrappers have no encoder.
TEST(RecorderInitTables, InstallTheTreeEncoders) {
  // Tables installed by an earlier test would hide what is checked here, so both are cleared
  // first.
  SetVideoEncoderApi(nullptr);
  SetAmrFrameEncoderApi(nullptr);
  CEngineObject* o = nullptr;
  ASSERT_EQ(CreateEngineObject(FourCC("encd"), FourCC("amrn"), &o), 0);
  auto* amr = static_cast<CEncoder*>(o);
  const std::vector<int16_t> pcm = Tone(160, 0);
  uint8_t frame[32];
  int32_t bytes = 0;
  EXPECT_EQ(
      amr->Encode(reinterpret_cast<const uint8_t*>(pcm.data()), 320, frame, 32, &bytes, nullptr),
      kRecNotReady);
  RecorderInit();
  // The same wrapper, made while no table was installed, works as soon as RecorderInit has run; it
  // doesn't have to be created again.
  EXPECT_EQ(
      amr->Encode(reinterpret_cast<const uint8_t*>(pcm.data()), 320, frame, 32, &bytes, nullptr),
      0);
  EXPECT_EQ(bytes, 14);  // mode 102 at creation
  DestroyEngineObject(FourCC("encd"), FourCC("amrn"), amr);
  SetVideoEncoderApi(nullptr);
  SetAmrFrameEncoderApi(nullptr);
}

}  // namespace
