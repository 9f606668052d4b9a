// Headers read back by a bit reader and ffprobe, the entry points'
// corrections and failures, rate, overflow, video packets, and the streams
// checked by libxvidcore and against ffmpeg's own MPEG-4 encoder.
#include <cstring>

#include "venc_testkit.h"
#ifdef TREK_HAVE_XVID
#include <xvid.h>
#endif

using namespace venctest;

namespace {

// Bit offset just past the first start code 00 00 01 `code` at or after `from`.
size_t FindStart(const std::vector<uint8_t>& b, uint8_t code, size_t from = 0) {
  // The search runs in bytes from `from`, but the result is in bits, ready to be a BitReader
  // position. A code at byte 0 returns (0 + 4) * 8 = 32. Writing the bound as i + 3 < size keeps a
  // buffer shorter than four bytes out of the loop, where size - 3 would wrap around.
  for (size_t i = from; i + 3 < b.size(); ++i)
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == code) return (i + 4) * 8;
  return std::string::npos;
}

// The raw fields of a VOP header. type is the two-bit coding type of MPEG-4, 0 for intra and 1 for
// predicted, which is the reverse of the encoder's pictureType, where 1 is intra. increment counts
// ticks of the layer's time resolution.
struct VopTimeRead {
  int type, mtbOnes, increment, coded;
};

// The VOP header does not carry the width of its time increment, so the caller passes the one that
// follows from the layer's resolution: 4 bits for 15, 5 for 30, 13 for 6000. With a wrong width
// the marker bit and the coded flag are read from the wrong places.
VopTimeRead ReadVop(const std::vector<uint8_t>& picture, int incrementBits) {
  const size_t at = FindStart(picture, 0xB6);
  EXPECT_NE(at, std::string::npos);
  BitReader r{picture.data(), picture.size(), at};
  // Zeroed because mtbOnes is counted up from here: the run of ones before the first zero bit
  // gives the whole seconds passed since the previous VOP's second, so 110 reads as 2.
  VopTimeRead v{};
  v.type = int(r.Get(2));
  while (r.Get(1)) ++v.mtbOnes;
  // Marker bits fixed at one stand before and after the increment. They keep long runs of zeros
  // from imitating a start code, and here they also show that the reader is still in step.
  EXPECT_EQ(r.Get(1), 1u);
  v.increment = int(r.Get(incrementBits));
  EXPECT_EQ(r.Get(1), 1u);
  v.coded = int(r.Get(1));
  return v;
}

// Cuts the stream by the recorded sizes rather than by start codes, so a stream put together by
// hand must fill sizes as well as bytes. The first MPEG-4 piece also holds the layer headers,
// which ReadVop passes over by searching for its start code.
std::vector<std::vector<uint8_t>> Pictures(const Stream& s) {
  std::vector<std::vector<uint8_t>> out;
  size_t at = 0;
  for (uint32_t n : s.sizes) {
    out.emplace_back(s.bytes.begin() + std::ptrdiff_t(at),
                     s.bytes.begin() + std::ptrdiff_t(at + n));
    at += n;
  }
  return out;
}

// The file is a bare elementary stream with no container to identify it, so the format is forced
// from the syntax, where zero means H.263. Newlines at the end are trimmed but those between rows
// stay, so a list of frame types compares as "I\nI".
std::string Probe(const Stream& s, uint32_t syntax, const std::string& entries) {
  const auto dir = TempDir();
  const auto file = dir / "v.bin";
  WriteFile(file, s.bytes);
  std::string out = Run(std::string("ffprobe -v error -f ") + (syntax ? "m4v" : "h263") +
                        " -show_entries " + entries + " -of csv=p=0 " + file.string());
  std::filesystem::remove_all(dir);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(Headers, H263FormatsAndCustomSizes) {
  // format 1 to 3 are the standard sizes, which the short header names directly. 6 means custom,
  // where the size is sent in units of four samples: pwi = 320 / 4 - 1 = 79 and phi = 240 / 4 =
  // 60.
  struct Row {
    int w, h, format, pwi, phi;
  } rows[] = {{128, 96, 1, 0, 0}, {176, 144, 2, 0, 0}, {352, 288, 3, 0, 0}, {320, 240, 6, 79, 60}};
  for (const Row& row : rows) {
    Settings s;
    s.w = row.w;
    s.h = row.h;
    s.syntax = VENC_SYNTAX_H263;
    const Stream st = Encode(s, Scene::Gradient, 2, false);
    ASSERT_EQ(st.sizes.size(), 2u);
    BitReader r{st.bytes.data(), st.bytes.size()};
    EXPECT_EQ(r.Get(22), 0x20u);  // picture start code
    EXPECT_EQ(r.Get(8), 0u);      // temporal reference
    // The picture type field opens with a one and a zero, in binary 10. The three bits skipped
    // next are the split screen, document camera and freeze release flags.
    EXPECT_EQ(r.Get(2), 2u);
    r.Skip(3);
    const uint32_t format = r.Get(3);
    if (row.format < 6) {
      EXPECT_EQ(format, uint32_t(row.format));
      EXPECT_EQ(r.Get(1), 0u);  // intra
    } else {
      // Format 7 announces the extended picture type. The real format, the picture type and the
      // custom size then come in later fields, so from here the two kinds of header must be read
      // differently.
      EXPECT_EQ(format, 7u);
      EXPECT_EQ(r.Get(3), 1u);  // UFEP
      EXPECT_EQ(r.Get(3), 6u);  // custom
      // The optional part is 18 bits long and its format took three, which leaves 15. The
      // mandatory part after it has nine bits: three of picture type, then six that are skipped
      // below together with the one CPM bit.
      r.Skip(15);
      EXPECT_EQ(r.Get(3), 0u);  // intra
      r.Skip(7);                // MPPTYPE rest, CPM
      EXPECT_EQ(r.Get(4), 2u);  // 12:11
      EXPECT_EQ(r.Get(9), uint32_t(row.pwi));
      EXPECT_EQ(r.Get(1), 1u);
      EXPECT_EQ(r.Get(9), uint32_t(row.phi));
    }
    if (HaveTool("ffprobe")) {
      EXPECT_EQ(Probe(st, VENC_SYNTAX_H263, "stream=width,height"),
                std::to_string(row.w) + "," + std::to_string(row.h));
    }
  }
}

TEST(Headers, Mpeg4LayerAndTimeAtFifteenAndSeven) {
  // bits is the smallest width that holds resolution - 1: 14 fits in 4 bits, 29 in 5 and 5999 in
  // 13. Seven pictures per second use a resolution of 6000 with 857 ticks per picture, as 6000 / 7
  // is about 857.14.
  struct Row {
    uint32_t fps;
    int resolution, bits;
  } rows[] = {{15, 15, 4}, {7, 6000, 13}, {30, 30, 5}};
  for (const Row& row : rows) {
    Settings s;
    s.frameRate = row.fps;
    s.bitRate = 400000;
    const Stream st = Encode(s, Scene::MovingSquare, 16, false);
    size_t at = FindStart(st.bytes, 0xB0);
    // FindStart returns the position after the four-byte code, so 32 means that the sequence
    // header is the very first thing in the stream and that byte 4 is its profile and level.
    ASSERT_EQ(at, 32u);
    EXPECT_EQ(st.bytes[4], 0x03);  // simple profile level 3
    at = FindStart(st.bytes, 0x20);
    BitReader r{st.bytes.data(), st.bytes.size(), at};
    EXPECT_EQ(r.Get(1), 0u);
    EXPECT_EQ(r.Get(8), 1u);  // simple object
    r.Skip(1);
    EXPECT_EQ(r.Get(4), 1u);  // square pixels
    // One bit for the absent control parameters and two for the rectangular shape. A marker bit
    // then stands before the 16-bit time resolution, and further markers surround the width and
    // height.
    r.Skip(3);
    EXPECT_EQ(r.Get(1), 1u);
    EXPECT_EQ(int(r.Get(16)), row.resolution);
    EXPECT_EQ(r.Get(1), 1u);
    EXPECT_EQ(r.Get(1), 0u);  // fixed_vop_rate
    EXPECT_EQ(r.Get(1), 1u);
    EXPECT_EQ(r.Get(13), 176u);
    EXPECT_EQ(r.Get(1), 1u);
    EXPECT_EQ(r.Get(13), 144u);
    const auto pictures = Pictures(st);
    // Picture n is stamped n + 1 periods of whole ticks; the picture that
    // crosses a second is stamped at that second (increment 0). Times
    // never run backwards and never lead the picture's own time.
    const int ticks = row.resolution == 15 ? 1 : row.resolution == 6000 ? 857 : 1;
    int seconds = 0;
    double previous = -1;
    for (size_t n = 0; n < pictures.size(); ++n) {
      const VopTimeRead v = ReadVop(pictures[n], row.bits);
      // The ones count seconds from the previous picture's second, not from the start of the
      // stream, so they have to be summed over the pictures in order.
      seconds += v.mtbOnes;
      const double t = seconds + double(v.increment) / row.resolution;
      const double due = double(n + 1) * ticks / row.resolution;
      EXPECT_GT(t, previous) << n;
      EXPECT_LE(t, due + 1e-9) << n;
      // The stamp may lag, but by less than one period. At 7 per second picture 6 is due at 7 *
      // 857 = 5999 ticks and picture 7 at 6856; picture 7 crosses the second and is stamped 6000,
      // which is still later than 5999.
      EXPECT_GT(t, due - double(ticks) / row.resolution) << n;
      if (!v.mtbOnes) {
        EXPECT_NEAR(t, due, 0.5 / row.resolution + 1e-9) << n;
      }
      previous = t;
      // The fifteenth picture at 15 per second is due at exactly 15 / 15 = 1 second, so the second
      // is carried by the modulo bit and the increment returns to 0.
      if (row.fps == 15 && n == 14) {
        EXPECT_EQ(v.mtbOnes, 1);
        EXPECT_EQ(v.increment, 0);
      }
    }
    // Every picture ends with 1..8 stuffing bits 0111...
    for (const auto& p : pictures) {
      // Reading from the lowest bit up must meet a run of ones and then a zero. 0x7F is a whole
      // byte of stuffing and a final bit of 0 is the shortest form; 0xFF has no zero and fails.
      const uint8_t last = p.back();
      int ones = 0;
      while (ones < 8 && ((last >> ones) & 1)) ++ones;
      EXPECT_LT(ones, 8);
      EXPECT_EQ((last >> ones) & 1, 0);
    }
  }
}

TEST(Headers, OddWidthAndOddSizes) {
  // H.263 sends a custom width in units of four samples, and 322 = 4 * 80 + 2 cannot be written
  // that way. MPEG-4 sends the width in samples, so the same width is accepted further down.
  VideoEncoderParams h263{322, 240, 30, 15, 0, 100000, 0, 0, VENC_SYNTAX_H263};
  EXPECT_EQ(VideoEncoderCreate(&h263), nullptr);
  for (uint32_t syntax : {VENC_SYNTAX_H263, VENC_SYNTAX_MPEG4}) {
    VideoEncoderParams odd{175, 144, 30, 15, 0, 100000, 0, 0, syntax};
    EXPECT_EQ(VideoEncoderCreate(&odd), nullptr);
    VideoEncoderParams oddH{176, 143, 30, 15, 0, 100000, 0, 0, syntax};
    EXPECT_EQ(VideoEncoderCreate(&oddH), nullptr);
    VideoEncoderParams zero{0, 144, 30, 15, 0, 100000, 0, 0, syntax};
    EXPECT_EQ(VideoEncoderCreate(&zero), nullptr);
  }
  VideoEncoderParams bad{176, 144, 30, 15, 0, 100000, 0, 0, 2};
  EXPECT_EQ(VideoEncoderCreate(&bad), nullptr);
  Settings s;
  s.w = 322;
  s.h = 240;
  s.bitRate = 800000;
  const Stream st = Encode(s, Scene::MovingSquare, 6);
  // Fields passed over before the width: 18 bits from the start of the layer up to the marker
  // before the resolution, 16 bits of resolution, then 3 for a marker, fixed_vop_rate and another
  // marker.
  BitReader r{st.bytes.data(), st.bytes.size(), FindStart(st.bytes, 0x20) + 18 + 16 + 3};
  EXPECT_EQ(r.Get(13), 322u);
  r.Skip(1);
  EXPECT_EQ(r.Get(13), 240u);
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  EXPECT_EQ(Probe(st, VENC_SYNTAX_MPEG4, "stream=width,height"), "322,240");
  std::string messages;
  const auto yuv = FfmpegDecode(st, VENC_SYNTAX_MPEG4, &messages);
  EXPECT_EQ(messages, "");
  // ffmpeg gives no picture for a VOP that is not coded, so six full frames also show that none of
  // the six was skipped.
  EXPECT_EQ(yuv.size(), size_t(322 * 240 * 3 / 2) * 6);
}

TEST(Headers, IntraPeriodZeroCodesEveryPictureIntra) {
  for (uint32_t syntax : {VENC_SYNTAX_H263, VENC_SYNTAX_MPEG4}) {
    VideoEncoderParams p{176, 144, 0, 15, 0, 0, 0, 0, syntax};
    VideoEncoder* e = VideoEncoderCreate(&p);
    ASSERT_NE(e, nullptr);
    // Creation writes its corrections back into the caller's parameters: an intra period of 0
    // becomes 1, one of 250 is cut to 100, and a bit rate of 0 becomes 100000.
    EXPECT_EQ(p.intraPeriod, 1u);
    EXPECT_EQ(p.bitRate, 100000u);
    VideoEncoderDestroy(e);
    VideoEncoderParams big{176, 144, 250, 15, 0, 1, 0, 0, syntax};
    e = VideoEncoderCreate(&big);
    EXPECT_EQ(big.intraPeriod, 100u);
    VideoEncoderDestroy(e);
    Settings s;
    s.syntax = syntax;
    s.intraPeriod = 0;
    // Five intra pictures in a row need a generous rate: one that overflowed the rate buffer would
    // come back as a skipped predicted picture and break the check on types.
    s.bitRate = 2000000;
    const Stream st = Encode(s, Scene::MovingSquare, 5, false);
    for (int32_t t : st.types) EXPECT_EQ(t, 1);
    if (HaveTool("ffprobe")) {
      EXPECT_EQ(Probe(st, syntax, "frame=pict_type"), "I\nI\nI\nI\nI");
    }
  }
}

TEST(EntryPoints, ArgumentsAndParameters) {
  Settings s;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  uint32_t v = 0;
  EXPECT_EQ(VideoEncoderEncode(nullptr, nullptr), VENC_ERR_ARG);
  VideoEncoderFrame f{};
  EXPECT_EQ(VideoEncoderEncode(e, &f), VENC_ERR_ARG);
  EXPECT_EQ(VideoEncoderSetParam(e, VENC_PARAM_BIT_RATE, nullptr), VENC_ERR_ARG);
  EXPECT_EQ(VideoEncoderSetParam(e, 77, &v), VENC_ERR_PARAM);
  // SetParam also corrects through the pointer: the 0 passed in comes back as 1000. That rate
  // stays in force and is what the bitsPerPicture check below divides.
  EXPECT_EQ(VideoEncoderSetParam(e, VENC_PARAM_BIT_RATE, &v), 0);
  EXPECT_EQ(v, 1000u);
  v = 0;
  EXPECT_EQ(VideoEncoderSetParam(e, VENC_PARAM_FRAME_RATE, &v), 0);
  EXPECT_EQ(v, 1u);
  v = 7;
  EXPECT_EQ(VideoEncoderSetParam(e, VENC_PARAM_FRAME_RATE, &v), 0);
  // The division rounds to nearest by adding half of the divisor first: (1000 + 3) / 7 = 143,
  // where 1000 / 7 is about 142.86.
  EXPECT_EQ(e->rc.bitsPerPicture, (1000 + 3) / 7);
  EXPECT_EQ(VideoEncoderSetParam(e, VENC_PARAM_NOP, &v), 0);
  v = 0x1234;
  EXPECT_EQ(VideoEncoderSetParam(e, VENC_PARAM_SPARE, &v), 0);
  EXPECT_EQ(e->spare, 0x34);
  EXPECT_EQ(VideoEncoderDestroy(e), 0);
  EXPECT_EQ(VideoEncoderDestroy(nullptr), VENC_ERR_ARG);
}

// A static scene: after the intra picture every macroblock is not coded,
// so a predicted picture is its header and one bit per macroblock.
TEST(Pictures, StaticSceneWritesOnlyNotCodedMacroblocks) {
  for (uint32_t syntax : {VENC_SYNTAX_H263, VENC_SYNTAX_MPEG4}) {
    Settings s;
    s.syntax = syntax;
    s.bitRate = 24000;  // a quantiser above 1: the intra picture's error stays below 18 x Q
    VideoEncoder* e = Create(s);
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> buf(100000);
    const auto pic = MakePicture(Scene::Static, 176, 144, 0);
    for (int n = 0; n < 3; ++n) {
      // The same pixels are passed each time, so a predicted picture differs from its reference by
      // no more than the coding error of the intra picture.
      VideoEncoderFrame f{pic.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
      ASSERT_EQ(VideoEncoderEncode(e, &f), 0);
      if (n == 0) continue;
      EXPECT_EQ(f.pictureType, 0);
      for (int i = 0; i < 99; ++i) EXPECT_EQ(e->mb[i].mode, kModeNotCoded) << syntax << " mb " << i;
      // 99 bits take a little over 12 bytes, which leaves about 7 for the picture header and the
      // padding to a whole byte.
      EXPECT_LE(f.bytesWritten, 20u);  // header and 99 bits
    }
    VideoEncoderDestroy(e);
  }
}

TEST(Pictures, CapacityFailsLikeAPacketAndKeepsTheState) {
  for (uint32_t syntax : {VENC_SYNTAX_H263, VENC_SYNTAX_MPEG4}) {
    Settings s;
    s.syntax = syntax;
    VideoEncoder* e = Create(s);
    ASSERT_NE(e, nullptr);
    const auto pic = MakePicture(Scene::Gradient, 176, 144, 0);
    // The buffer is far larger than the capacity of 100 given below and is filled with a known
    // byte, so a write past the stated capacity is caught by the scan instead of corrupting
    // memory.
    std::vector<uint8_t> buf(200000, 0xEE);
    VideoEncoderFrame f{pic.data(), nullptr, buf.data(), 100, 0};
    EXPECT_EQ(VideoEncoderEncode(e, &f), VENC_ERR_PACKET);
    EXPECT_EQ(f.pictureType, -1);
    for (size_t i = 100; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << i;
    EXPECT_EQ(e->picturesCoded, 0);
    // The same picture again with room: the stream starts as if nothing failed.
    Stream st;
    for (int n = 0; n < 3; ++n) {
      const auto p = MakePicture(Scene::Gradient, 176, 144, n);
      VideoEncoderFrame g{p.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
      ASSERT_EQ(VideoEncoderEncode(e, &g), 0);
      // The failed call did not count as the first picture, so the retry must still open with an
      // intra picture.
      EXPECT_EQ(g.pictureType, n == 0 ? 1 : 0);
      st.bytes.insert(st.bytes.end(), buf.begin(), buf.begin() + g.bytesWritten);
    }
    VideoEncoderDestroy(e);
    if (!HaveTool("ffmpeg")) continue;
    std::string messages;
    FfmpegDecode(st, syntax, &messages);
    EXPECT_EQ(messages, "");
  }
}

TEST(Pictures, VideoPackets) {
  Settings s;
  s.bitRate = 48000;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  // A macroblock that cannot fit in a packet by itself makes the whole picture fail, and noise
  // gives macroblocks well above two bytes.
  uint32_t size = 2;  // smaller than any macroblock
  VideoEncoderSetParam(e, VENC_PARAM_PACKET_SIZE, &size);
  const auto pic = MakePicture(Scene::Noise, 176, 144, 0);
  std::vector<uint8_t> buf(200000);
  VideoEncoderFrame f{pic.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
  EXPECT_EQ(VideoEncoderEncode(e, &f), VENC_ERR_PACKET);
  EXPECT_EQ(f.pictureType, -1);
  VideoEncoderDestroy(e);
  // 400-byte packets: resync markers, packets decode.
  Stream st;
  e = Create(s);
  size = 400;
  VideoEncoderSetParam(e, VENC_PARAM_PACKET_SIZE, &size);
  int markers = 0;
  for (int n = 0; n < 10; ++n) {
    const auto p = MakePicture(Scene::MovingSquare, 176, 144, n);
    VideoEncoderFrame g{p.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
    ASSERT_EQ(VideoEncoderEncode(e, &g), 0) << "picture " << n << " q " << int(e->quant);
    st.bytes.insert(st.bytes.end(), buf.begin(), buf.begin() + g.bytesWritten);
    st.recon.push_back(Reconstruction(e));
    // A resync marker here is 16 zero bits and a one, so on a byte boundary it reads 00 00 and
    // then a byte with its top bit set. Start codes continue with 01, whose top bit is clear, and
    // are not counted.
    for (uint32_t i = 0; i + 2 < g.bytesWritten; ++i)
      if (buf[i] == 0 && buf[i + 1] == 0 && (buf[i + 2] & 0x80)) ++markers;
  }
  VideoEncoderDestroy(e);
  EXPECT_GE(markers, 2);  // byte-aligned resync markers
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  std::string messages;
  const auto yuv = FfmpegDecode(st, VENC_SYNTAX_MPEG4, &messages);
  EXPECT_EQ(messages, "");
  const size_t frame = 176 * 144 * 3 / 2;
  ASSERT_EQ(yuv.size(), frame * 10);
  for (size_t n = 0; n < 10; ++n)
    EXPECT_GT(Psnr(yuv.data() + frame * n, st.recon[n].data(), frame), 40);
}

// A predicted VOP's first packet is measured from the end of its header,
// like an intra VOP's: 99 not-coded macroblocks fit one 16-byte packet.
TEST(Pictures, PredictedFirstPacketStartsAfterTheVopHeader) {
  Settings s;
  s.bitRate = 24000;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> buf(100000);
  const auto pic = MakePicture(Scene::Static, 176, 144, 0);
  VideoEncoderFrame f{pic.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
  ASSERT_EQ(VideoEncoderEncode(e, &f), 0);
  // The limit is set after the intra picture so that it applies to the predicted one alone. 16
  // bytes are 128 bits and the macroblocks need 99; with the 32-bit start code counted in, 131
  // bits would already force a second packet.
  uint32_t size = 16;
  VideoEncoderSetParam(e, VENC_PARAM_PACKET_SIZE, &size);
  VideoEncoderFrame g{pic.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
  ASSERT_EQ(VideoEncoderEncode(e, &g), 0);
  ASSERT_EQ(g.pictureType, 0);
  for (int i = 0; i < 99; ++i) ASSERT_EQ(e->mb[i].mode, kModeNotCoded) << "mb " << i;
  int markers = 0;
  for (uint32_t i = 4; i + 2 < g.bytesWritten; ++i)
    if (buf[i] == 0 && buf[i + 1] == 0 && (buf[i + 2] & 0x80)) ++markers;
  EXPECT_EQ(markers, 0);
  VideoEncoderDestroy(e);
}

// 300 pictures at 15 per second hold the rate within 15 percent.
TEST(RateControl, HoldsTheBitRate) {
  for (uint32_t syntax : {VENC_SYNTAX_H263, VENC_SYNTAX_MPEG4})
    for (uint32_t rate : {64000u, 128000u}) {
      Settings s;
      s.syntax = syntax;
      s.bitRate = rate;
      s.frameRate = 15;
      const Stream st = Encode(s, Scene::Texture, 300, false);
      // 300 pictures at 15 per second last 20 seconds. At 64000 bits per second the target is
      // 160000 bytes in total. The limits are uneven: up to 15 percent above the rate, but as much
      // as 40 percent below it.
      const double actual = double(st.bytes.size()) * 8 / (300.0 / 15);
      EXPECT_LT(actual, rate * 1.15) << syntax << " " << rate;
      EXPECT_GT(actual, rate * 0.6) << syntax << " " << rate;
    }
}

// An intra picture that would overflow the buffer comes back as a skipped
// predicted picture, and the next picture is intra; the skipped VOP keeps
// its picture's time.
TEST(RateControl, OverflowSkipsAndTheNextPictureIsIntra) {
  for (uint32_t syntax : {VENC_SYNTAX_H263, VENC_SYNTAX_MPEG4}) {
    Settings s;
    s.syntax = syntax;
    s.intraPeriod = 5;
    s.bitRate = 128000;
    VideoEncoder* e = Create(s);
    ASSERT_NE(e, nullptr);
    std::vector<uint8_t> buf(200000);
    Stream st;
    std::vector<int32_t> types;
    for (int n = 0; n < 8; ++n) {
      // With a period of 5, picture 5 is due to be intra. Cutting the rate just before it makes
      // that noisy picture too large for the buffer.
      if (n == 5) {
        uint32_t low = 1000;
        VideoEncoderSetParam(e, VENC_PARAM_BIT_RATE, &low);
      }
      if (n == 6) {
        uint32_t back = 128000;
        VideoEncoderSetParam(e, VENC_PARAM_BIT_RATE, &back);
        e->rc.fullness = 0;  // let the buffer drain at once
      }
      const auto p = MakePicture(Scene::Noise, 176, 144, n);
      VideoEncoderFrame f{p.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
      ASSERT_EQ(VideoEncoderEncode(e, &f), 0);
      types.push_back(f.pictureType);
      st.bytes.insert(st.bytes.end(), buf.begin(), buf.begin() + f.bytesWritten);
      st.sizes.push_back(f.bytesWritten);
    }
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(types[5], 0);  // was to be intra
    // Picture 6 is not due to be intra by the period, so its type shows that the skipped intra
    // picture was carried over.
    EXPECT_EQ(types[6], 1);
    if (syntax == VENC_SYNTAX_MPEG4) {
      const auto pictures = Pictures(st);
      // The width of the increment is taken from the encoder itself, so these checks have to run
      // before it is destroyed.
      const VopTimeRead skipped = ReadVop(pictures[5], e->time.incrementBits);
      EXPECT_EQ(skipped.coded, 0);
      EXPECT_EQ(skipped.increment, 6);  // 15 per second: picture 5 at 6/15
      EXPECT_EQ(ReadVop(pictures[6], e->time.incrementBits).increment, 7);
    }
    VideoEncoderDestroy(e);
    if (!HaveTool("ffmpeg")) continue;
    std::string messages;
    FfmpegDecode(st, syntax, &messages);
    EXPECT_EQ(messages, "");
  }
}

// At 176 x 144, 128 kb/s, a group of 30: at most 3 dB below ffmpeg's own
// MPEG-4 encoder on the same pictures.
TEST(Quality, WithinThreeDecibelsOfFfmpegMpeg4) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  const int w = 176, h = 144, pictures = 90;
  const size_t frame = size_t(w * h * 3 / 2);
  std::vector<uint8_t> source;
  for (int n = 0; n < pictures; ++n) {
    auto a = MakePicture(Scene::Gradient, w, h, n);
    const auto b = MakePicture(Scene::MovingSquare, w, h, n);
    // The two bytes are added as int, so 255 + 255 = 510 does not wrap before it is halved.
    for (size_t i = 0; i < frame; ++i) a[i] = uint8_t((a[i] + b[i]) / 2);
    source.insert(source.end(), a.begin(), a.end());
  }
  // The period of 30, 15 pictures per second and 128000 bits per second match the -g, -r and -b:v
  // options given to ffmpeg below; -bf 0 keeps B pictures out of its stream.
  VideoEncoderParams p{w, h, 30, 15, 0, 128000, 0, 0, VENC_SYNTAX_MPEG4};
  VideoEncoder* e = VideoEncoderCreate(&p);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> buf(200000);
  double oursSum = 0;
  for (int n = 0; n < pictures; ++n) {
    VideoEncoderFrame f{source.data() + frame * size_t(n), nullptr, buf.data(),
                        uint32_t(buf.size()), 0};
    ASSERT_EQ(VideoEncoderEncode(e, &f), 0);
    // Our side is measured on the encoder's reconstruction, without a decoding step, while
    // ffmpeg's stream has to be decoded first to be compared with the same source.
    oursSum += Psnr(Reconstruction(e).data(), source.data() + frame * size_t(n), frame);
  }
  VideoEncoderDestroy(e);
  const auto dir = TempDir();
  WriteFile(dir / "src.yuv", source);
  int rc = 0;
  venctest::Run("ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s 176x144 -r 15 -i " +
                    (dir / "src.yuv").string() + " -c:v mpeg4 -b:v 128k -g 30 -bf 0 -f m4v -y " +
                    (dir / "ref.m4v").string(),
                &rc);
  ASSERT_EQ(rc, 0);
  // Passthrough stops ffmpeg from repeating or dropping pictures to hold a constant rate, so
  // picture n of the output still belongs to picture n of the source.
  venctest::Run("ffmpeg -nostdin -v error -f m4v -i " + (dir / "ref.m4v").string() +
                    " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -y " +
                    (dir / "ref.yuv").string(),
                &rc);
  const auto ref = ReadFile(dir / "ref.yuv");
  std::filesystem::remove_all(dir);
  ASSERT_EQ(ref.size(), source.size());
  double refSum = 0;
  for (int n = 0; n < pictures; ++n)
    refSum += Psnr(ref.data() + frame * size_t(n), source.data() + frame * size_t(n), frame);
  const double ours = oursSum / pictures, theirs = refSum / pictures;
  RecordProperty("ours_db", std::to_string(ours));
  RecordProperty("ffmpeg_db", std::to_string(theirs));
  EXPECT_GT(ours, theirs - 3.0) << "ours " << ours << " ffmpeg " << theirs;
}

#ifdef TREK_HAVE_XVID
// libxvidcore decodes the MPEG-4 streams to the encoder's reconstruction.
TEST(Xvid, DecodesTheMpeg4Sequences) {
  // The library must be initialised before a decoder is created. Its structures each carry the API
  // version, which it checks, so they are zeroed and then stamped.
  xvid_gbl_init_t init{};
  init.version = XVID_VERSION;
  xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  const int sizes[4][2] = {{128, 96}, {176, 144}, {320, 240}, {352, 288}};
  for (const auto& sz : sizes)
    for (Scene scene : {Scene::Gradient, Scene::MovingSquare, Scene::Noise, Scene::Static}) {
      Settings s;
      s.w = sz[0];
      s.h = sz[1];
      s.intraPeriod = 10;
      s.bitRate = uint32_t(s.w * s.h * 60);
      const Stream st = Encode(s, scene, 12);
      // Width and height stay zero: the decoder takes them from the layer header in the stream.
      xvid_dec_create_t create{};
      create.version = XVID_VERSION;
      ASSERT_EQ(xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr), 0);
      const size_t frame = size_t(s.w * s.h * 3 / 2);
      std::vector<uint8_t> out(frame);
      size_t at = 0, shown = 0;
      for (size_t n = 0; n < st.sizes.size(); ++n) {
        std::vector<uint8_t> chunk(st.bytes.begin() + std::ptrdiff_t(at),
                                   st.bytes.begin() + std::ptrdiff_t(at + st.sizes[n]));
        at += st.sizes[n];
        size_t used = 0;
        // One call may consume just part of a chunk, for example the layer headers in front of the
        // first VOP, so the loop advances by the returned byte count. A result of zero or less
        // ends the test; otherwise the loop could spin forever.
        while (used < chunk.size()) {
          xvid_dec_frame_t f{};
          f.version = XVID_VERSION;
          // Low delay makes the decoder put out a picture in the call that decodes it. Without it
          // the output could lag by one and be compared with the wrong reconstruction.
          f.general = XVID_LOWDELAY;
          f.bitstream = chunk.data() + used;
          f.length = int(chunk.size() - used);
          f.output.csp = XVID_CSP_I420;
          f.output.plane[0] = out.data();
          f.output.stride[0] = s.w;
          xvid_dec_stats_t stats{};
          stats.version = XVID_VERSION;
          const int r = xvid_decore(create.handle, XVID_DEC_DECODE, &f, &stats);
          ASSERT_GT(r, 0) << SceneName(scene) << " picture " << n;
          used += size_t(r);
          // Headers and VOPs that are not coded report other types and leave no new picture to
          // compare.
          if (stats.type == XVID_TYPE_IVOP || stats.type == XVID_TYPE_PVOP) {
            EXPECT_GT(Psnr(out.data(), st.recon[n].data(), frame), 40.0)
                << SceneName(scene) << " " << s.w << " picture " << n;
            ++shown;
          }
        }
      }
      // Without this a decoder that never showed a picture would pass, as no comparison would have
      // run.
      EXPECT_GE(shown, 1u);
      xvid_decore(create.handle, XVID_DEC_DESTROY, nullptr, nullptr);
    }
}
#endif

}  // namespace

namespace {

// MPEG-4 macroblocks with four vectors, and the decoder agrees with them.
TEST(Pictures, FourVectorMacroblocksDecode) {
  Settings s;
  s.bitRate = 128000;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> buf(200000);
  Stream st;
  int four = 0;
  for (int n = 0; n < 20; ++n) {
    const auto p = MakePicture(Scene::Gradient, 176, 144, n);
    VideoEncoderFrame f{p.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
    ASSERT_EQ(VideoEncoderEncode(e, &f), 0);
    st.bytes.insert(st.bytes.end(), buf.begin(), buf.begin() + f.bytesWritten);
    st.recon.push_back(Reconstruction(e));
    for (int i = 0; i < 99; ++i) four += e->mb[i].mode == kModeInter4v;
  }
  VideoEncoderDestroy(e);
  // The comparison with ffmpeg says something about four-vector macroblocks only if the encoder
  // chose some.
  EXPECT_GT(four, 0);
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  std::string messages;
  const auto yuv = FfmpegDecode(st, VENC_SYNTAX_MPEG4, &messages);
  EXPECT_EQ(messages, "");
  const size_t frame = 176 * 144 * 3 / 2;
  ASSERT_EQ(yuv.size(), frame * 20);
  for (size_t n = 0; n < 20; ++n)
    EXPECT_GT(Psnr(yuv.data() + frame * n, st.recon[n].data(), frame), 40);
}

// The vector predictor: the left, above and above-right candidates of each
// block, missing ones as the rules say.
TEST(Motion, BlockPredictors) {
  Settings s;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  const int cols = e->mbCols;
  auto at = [&](int x, int y) -> MacroblockInfo& { return e->mb[y * cols + x]; };
  for (int i = 0; i < cols * e->mbRows; ++i)
    for (auto& v : e->mb[i].mv) v = {0, 0};
  // Blocks are numbered 0 and 1 across the top, 2 and 3 below. Each value encodes its block
  // number, so the result tells which block was used. For block 0 the medians are taken per axis:
  // x of 3, 0, -6 is 0 and y of 0, 6, -6 is 0.
  for (int k = 0; k < 4; ++k) at(0, 1).mv[k] = {int16_t(2 + k), 0};         // left of (1, 1)
  for (int k = 0; k < 4; ++k) at(1, 0).mv[k] = {0, int16_t(4 + k)};         // above
  for (int k = 0; k < 4; ++k) at(2, 0).mv[k] = {int16_t(-6), int16_t(-6)};  // above-right
  auto eq = [](MotionVector v, int x, int y) { return v.x == x && v.y == y; };
  // Block 0: median of left block 1 (3, 0), above block 2 (0, 6), above-right block 2 (-6, -6).
  EXPECT_TRUE(eq(PredictVector(e, 1, 1, 0), 0, 0));
  // Block 0 of the same macroblock is the left candidate of block 1, so it must be set before the
  // next prediction. The median of x over 10, 0, -6 is 0 and of y over 10, 7, -6 is 7.
  at(1, 1).mv[0] = {10, 10};
  // Block 1: current block 0 (10, 10), above block 3 (0, 7), above-right (-6, -6).
  EXPECT_TRUE(eq(PredictVector(e, 1, 1, 1), 0, 7));
  // First row: the left candidate alone; none in the first column.
  at(0, 0).mv[1] = {8, -2};
  EXPECT_TRUE(eq(PredictVector(e, 1, 0, 0), 8, -2));
  EXPECT_TRUE(eq(PredictVector(e, 0, 0, 0), 0, 0));
  // A packet starting at (1, 1): everything before it is missing.
  e->packetFirstMb = uint16_t(cols + 1);
  at(1, 1).mv[0] = {10, 10};
  // Macroblocks (1, 0) and (2, 0) have indices 1 and 2, below the packet's first index of 12, so
  // both upper candidates drop out. With two missing, the remaining one is the predictor itself
  // and no median with zeros is taken.
  EXPECT_TRUE(eq(PredictVector(e, 1, 1, 1), 10, 10));  // only block 0 of the same macroblock
  e->packetFirstMb = 0;
  VideoEncoderDestroy(e);
}

}  // namespace

namespace {

// A new frame rate before the first picture gives the time base of that
// rate; later, the layer's resolution stays and the clock never stops.
TEST(EntryPoints, FrameRateChangesKeepTheClockRunning) {
  Settings s;
  s.frameRate = 15;
  VideoEncoder* e = Create(s);
  ASSERT_NE(e, nullptr);
  uint32_t rate = 30;
  ASSERT_EQ(VideoEncoderSetParam(e, VENC_PARAM_FRAME_RATE, &rate), 0);
  EXPECT_EQ(e->time.resolution, 30);
  EXPECT_EQ(e->time.ticks, 1);
  VideoEncoderDestroy(e);
  e = Create(s);
  std::vector<uint8_t> buf(100000);
  const auto p = MakePicture(Scene::Gradient, 176, 144, 0);
  VideoEncoderFrame f{p.data(), nullptr, buf.data(), uint32_t(buf.size()), 0};
  // Coding the first picture sends the layer header with its resolution of 15, which later VOP
  // times are read against. That is why the rate change after it leaves the resolution alone.
  ASSERT_EQ(VideoEncoderEncode(e, &f), 0);
  ASSERT_EQ(VideoEncoderSetParam(e, VENC_PARAM_FRAME_RATE, &rate), 0);
  EXPECT_EQ(e->time.resolution, 15);
  // 30 pictures per second would need 15 / 30, half a tick each. The step is held at one whole
  // tick, since a step of 0 would give successive pictures the same time.
  EXPECT_EQ(e->time.ticks, 1);
  VideoEncoderDestroy(e);
}

}  // namespace
