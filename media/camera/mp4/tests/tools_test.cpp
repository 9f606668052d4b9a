// Clips that outside tools read: ffprobe and ffmpeg decode them, mediainfo
// and AtomicParsley read the brand and the box tree, exiftool the handlers
// and the notice, and the text track reads as mov_text. The streams are
// ffmpeg-encoded H.263 and MPEG-4 pictures and opencore-amr speech frames.
#include <sstream>

#include "mp4testkit.h"

namespace {

using namespace mp4test;

constexpr uint32_t F(const char (&s)[5]) { return Mp4FourCC(s); }

struct Clip {
  std::string path;
  std::vector<bool> keys;  // per video frame
};

class Mp4Tools : public DeviceRoot {
 protected:
  // Video at 15 fps with AMR-NB in 200 ms samples fed 20 ms at a time, and
  // with `text` two subtitles (0-1000 ms and 1500-2500 ms).
  Clip Write(const std::string& name, const std::string& codec, int width, int height,
             bool text = false) {
    Clip clip;
    const Bytes es = FfmpegStream(root_.string(), codec, width, height, 45);
    if (es.empty()) return clip;
    const bool h263 = codec != "mpeg4";
    const auto frames = SplitFrames(es, h263 ? -1 : 0xB6);
    const std::vector<Bytes> amr = [] {
      std::vector<Bytes> each;
      AmrNbFrames(150, &each);
      return each;
    }();
    Mp4Mux* m = nullptr;
    const std::u16string device = u"\\" + std::u16string(name.begin(), name.end());
    EXPECT_EQ(Mp4MuxCreate(device.c_str(), &m), 0);
    Mp4ContainerInfo c{};
    c.container = h263 ? F("3gp ") : F("mp4 ");
    c.hasVideo = 1;
    c.hasSound = 1;
    Mp4MuxSetContainerInfo(m, &c);
    Mp4VideoInfo v{};
    v.codec = h263 ? F("263 ") : F("m4vs");
    v.width = uint32_t(width);
    v.height = uint32_t(height);
    v.frameRate = 15;
    Mp4MuxSetVideoInfo(m, &v);
    Mp4AudioInfo a{};
    a.codec = F("amrn");
    a.channels = 1;
    a.bitsPerSample = 16;
    a.sampleRate = 8000;
    Mp4MuxSetAudioInfo(m, &a);
    const uint32_t ms = 200;
    EXPECT_EQ(Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, &ms), 0);
    if (text) {
      Mp4TextInfo t{};
      t.language = 0x15C7;  // "eng"
      t.right = width;
      t.bottom = 40;
      Mp4MuxSetTextInfo(m, &t);
    }
    size_t audio = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      const uint32_t stamp = uint32_t(i * 1000 / 15);
      const bool key = h263 ? IsH263Intra(frames[i]) : IsMpeg4Intra(frames[i]);
      clip.keys.push_back(key);
      EXPECT_EQ(
          Mp4MuxWriteVideo(m, frames[i].data(), int32_t(frames[i].size()), key ? 0 : 1, stamp), 0);
      for (; audio < amr.size() && audio * 20 < stamp + 67; ++audio)
        EXPECT_EQ(Mp4MuxWriteAudio(m, amr[audio].data(), int32_t(amr[audio].size()), 20), 0);
    }
    if (text) {
      Mp4TextAttributes at{};
      at.right = width;
      at.bottom = 40;
      EXPECT_EQ(Mp4MuxWriteText(m, u"First", 5, 0, 1000, &at), 0);
      EXPECT_EQ(Mp4MuxWriteText(m, u"Second", 6, 1500, 1000, &at), 0);
    }
    EXPECT_EQ(Mp4MuxClose(m), 0);
    clip.path = Host(name);
    return clip;
  }
};

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

bool Has(const std::string& text, const std::string& line) {
  return text.find(line) != std::string::npos;
}

// Key flags that the sync sample table gives, one per video sample.
std::vector<bool> SyncSamples(const Bytes& f, size_t count) {
  std::vector<bool> keys(count, false);
  const Box stss = Find(f, "moov/trak[1]/mdia/minf/stbl/stss");
  for (uint32_t i = 0; i < Be32(f, stss.at + 12); ++i)
    keys[Be32(f, stss.at + 16 + 4 * i) - 1] = true;
  return keys;
}

struct ClipCase {
  const char* legend;
  const char* name;
  const char* codec;  // ffmpeg encoder, and ffprobe's codec name below
  const char* probeName;
  int width, height;
};
const ClipCase kClips[] = {
    {"3GP: H.263 and AMR-NB", "clip.3gp", "h263", "h263", 176, 144},
    {"MP4: MPEG-4 Visual and AMR-NB", "clip.mp4", "mpeg4", "mpeg4", 320, 240}};

TEST_F(Mp4Tools, FfprobeReadsStreamsAndKeyFramesAndFfmpegDecodesCleanly) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "needs ffmpeg and ffprobe";
  for (const ClipCase& c : kClips) {
    SCOPED_TRACE(c.legend);
    const Clip clip = Write(c.name, c.codec, c.width, c.height);
    ASSERT_FALSE(clip.path.empty());
    const std::string streams = Shell("ffprobe -v error -show_streams -show_format " + clip.path);
    EXPECT_TRUE(Has(streams, std::string("codec_name=") + c.probeName + "\n"));
    EXPECT_TRUE(Has(streams, "codec_name=amr_nb\n"));
    EXPECT_TRUE(Has(streams, "sample_rate=8000\n"));
    EXPECT_TRUE(Has(streams, "channels=1\n"));  // samr written with one channel
    EXPECT_TRUE(Has(streams, "width=" + std::to_string(c.width) + "\n"));
    // What ffprobe makes of the kept bytes: the 3gp5 brand also for .mp4,
    // mdhd language 0 read as the Macintosh code for English.
    EXPECT_TRUE(Has(streams, "TAG:major_brand=3gp5\n"));
    EXPECT_TRUE(Has(streams, "TAG:compatible_brands=3gp53gp4\n"));
    EXPECT_TRUE(Has(streams, "TAG:language=eng\n"));
    EXPECT_TRUE(Has(streams, "duration=3.000000\n"));
    if (std::string(c.probeName) == "h263") {
      // d263 says level 10 profile 0, also for the custom size; ffprobe
      // takes neither from it.
      EXPECT_TRUE(Has(streams, "level=-99\n"));
      EXPECT_TRUE(Has(streams, "profile=unknown\n"));
      EXPECT_TRUE(Has(streams, "codec_tag_string=s263\n"));
    }
    const auto flags =
        Lines(Shell("ffprobe -v error -select_streams v -show_entries packet=flags "
                    "-of csv=p=0 " +
                    clip.path));
    ASSERT_EQ(flags.size(), clip.keys.size());
    const std::vector<bool> stss = SyncSamples(ReadFile(clip.path), clip.keys.size());
    int keys = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
      EXPECT_EQ(flags[i][0] == 'K', bool(stss[i])) << "frame " << i;
      EXPECT_EQ(bool(stss[i]), bool(clip.keys[i])) << "frame " << i;
      keys += stss[i];
    }
    EXPECT_EQ(keys, 9);  // ffmpeg asked for an intra picture every 5 frames
    const auto audio =
        Lines(Shell("ffprobe -v error -select_streams a -show_entries "
                    "packet=duration_time,size -of csv=p=0 " +
                    clip.path));
    ASSERT_EQ(audio.size(), 15u);
    EXPECT_EQ(audio[0], "0.200000,320");  // ten 32-byte frames a sample
    EXPECT_EQ(Shell("ffmpeg -v error -i " + clip.path + " -fps_mode passthrough -f null -", true),
              "");
  }
}

TEST_F(Mp4Tools, MediainfoAndAtomicParsleyReadBrandAndBoxOrder) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  const Clip clip = Write("clip.mp4", "mpeg4", 320, 240);
  ASSERT_FALSE(clip.path.empty());
  if (HaveTool("mediainfo")) {
    const std::string info = Shell("mediainfo " + clip.path);
    EXPECT_TRUE(Has(info, "Codec ID                                 : 3gp5 (3gp5/3gp4)"));
    EXPECT_TRUE(Has(info, "Format profile                           : 3GPP Media Release 5"));
    EXPECT_TRUE(
        Has(info, "Copyright                                : Recorded by the camera recorder."));
    EXPECT_TRUE(Has(info, "Codec ID                                 : samr"));
    EXPECT_TRUE(Has(info, "Sampling rate                            : 8 000 Hz"));
  }
  if (!HaveTool("AtomicParsley")) GTEST_SKIP() << "needs AtomicParsley";
  std::vector<std::string> top;
  for (const std::string& line : Lines(Shell("AtomicParsley " + clip.path + " -T"))) {
    const size_t atom = line.find("Atom ");
    if (atom == std::string::npos || atom > 5) continue;  // levels 0 and 1 only
    top.push_back(line.substr(atom + 5, 4));
  }
  EXPECT_EQ(top,
            (std::vector<std::string>{"ftyp", "mdat", "moov", "mvhd", "udta", "trak", "trak"}));
}

TEST_F(Mp4Tools, ExiftoolReadsHandlersAndTheNotice) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  const Clip clip = Write("clip.3gp", "h263", 176, 144, true);
  ASSERT_FALSE(clip.path.empty());
  const std::string tags = Shell("exiftool -s -HandlerType -Copyright -MajorBrand -a " + clip.path);
  EXPECT_TRUE(Has(tags, "Copyright                       : Recorded by the camera recorder.\n"));
  EXPECT_TRUE(Has(tags, "HandlerType                     : Video Track\n"));
  EXPECT_TRUE(Has(tags, "HandlerType                     : Audio Track\n"));
  EXPECT_TRUE(Has(tags, "HandlerType                     : Text\n"));
  EXPECT_TRUE(Has(tags, "MajorBrand                      : 3GPP Media (.3GP) Release 5\n"));
}

TEST_F(Mp4Tools, TextTrackReadsAsMovTextWithItsTimes) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "needs ffmpeg and ffprobe";
  const Clip clip = Write("clip.3gp", "h263", 176, 144, true);
  ASSERT_FALSE(clip.path.empty());
  const std::string streams =
      Shell("ffprobe -v error -select_streams s -show_streams " + clip.path);
  EXPECT_TRUE(Has(streams, "codec_name=mov_text\n"));
  EXPECT_TRUE(Has(streams, "codec_tag_string=tx3g\n"));
  EXPECT_TRUE(Has(streams, "TAG:language=eng\n"));
  // Samples 0-1000 ms and 1500-2500 ms with an empty edit between them.
  // Read without the edit list, the samples follow each other; with it,
  // ffprobe puts the second at 1.5 s (and fills the gap by repeating the
  // first, its way with empty edits after the start).
  EXPECT_EQ(Lines(Shell("ffprobe -v error -ignore_editlist 1 -select_streams s -show_entries "
                        "packet=pts_time,size -of csv=p=0 " +
                        clip.path)),
            (std::vector<std::string>{"0.000000,7", "1.000000,8"}));
  const auto timed =
      Lines(Shell("ffprobe -v error -select_streams s -show_entries "
                  "packet=pts_time,size -of csv=p=0 " +
                  clip.path));
  ASSERT_FALSE(timed.empty());
  EXPECT_EQ(timed.front(), "0.000000,7");
  EXPECT_EQ(timed.back(), "1.500000,8");
  const std::string srt = Shell("ffmpeg -v error -i " + clip.path + " -map 0:s -f srt -");
  // The default style of the entry: Serif, 14, black, top left.
  EXPECT_TRUE(Has(srt,
                  "00:00:00,000 --> 00:00:01,000\n<font face=\"Serif\" size=\"14\" "
                  "color=\"#000000\">{\\an7}First</font>"));
  EXPECT_TRUE(Has(srt, "00:00:01,500 --> "));
  EXPECT_TRUE(Has(srt, "Second</font>"));
}

}  // namespace
