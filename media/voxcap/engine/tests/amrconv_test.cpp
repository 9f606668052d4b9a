// The PCM-to-AMR converter: WAV files and PCM buffers into AMR files whose
// frames are opencore-amr's own, the WAV header's chunk walk, refusals and
// failures that leave no file, and the read-back by ffprobe.
#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ce/files.h"
#include "cetest/deviceroot.h"
#include "voxcap/amrconv.h"
#include "voxcap/amrenc.h"
#include "voxcap/amrparam.h"

namespace {

using Pcm = std::vector<int16_t>;
using Bytes = std::vector<uint8_t>;

// Checks the converter by coding the same samples twice, once through it and once through
// opencore-amr directly, and comparing bytes. Voice makes repeatable speech-like input with a
// fixed noise seed, Wav wraps it in a header whose fields a test can bend, and Reference and
// Joined build the expected AMR file. The fixture keeps the files in a temporary device root. Mode
// codes 101 to 108 stand for opencore's modes 0 to 7, so a test passes the code to the converter
// and the code less 101 to Reference.
Pcm Voice(size_t frames) {
  Pcm p(frames * 160);
  uint32_t noise = 12345;
  for (size_t i = 0; i < p.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const double t = double(i) / 8000.0;
    const double v =
        6000 * std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) +
        2000 * std::sin(2 * M_PI * 1250 * t) + double(int32_t(noise >> 20) - 2048);
    p[i] = int16_t(v);
  }
  return p;
}

void Le(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

struct WavLayout {
  // The defaults describe the one format the converter accepts: PCM, mono, 16 bits, 8000 Hz. A
  // refusal test changes a single field.
  uint16_t format = 1, channels = 1, bits = 16;
  uint32_t rate = 8000;
  uint32_t fmtSize = 16;
  Bytes before;           // chunks between "fmt " and "data"
  // Lets the header claim another length than the samples that follow it.
  int64_t dataSize = -1;  // -1: the bytes' length
};

Bytes Wav(const Pcm& pcm, const WavLayout& s = {}) {
  Bytes b;
  for (char c : std::string("RIFF")) b.push_back(uint8_t(c));
  // The RIFF size stays 0 in these files, so the conversions that succeed show that the converter
  // does not depend on it.
  Le(b, 0, 4);
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  Le(b, s.fmtSize, 4);
  Le(b, s.format, 2);
  Le(b, s.channels, 2);
  Le(b, s.rate, 4);
  Le(b, s.rate * s.channels * s.bits / 8, 4);
  Le(b, s.channels * s.bits / 8, 2);
  Le(b, s.bits, 2);
  // The bytes after the first 16 are zero; with a size of 18 they form the extension length,
  // saying that no extension follows.
  for (uint32_t i = 16; i < s.fmtSize; ++i) b.push_back(0);
  b.insert(b.end(), s.before.begin(), s.before.end());
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  Le(b, uint32_t(s.dataSize < 0 ? pcm.size() * 2 : size_t(s.dataSize)), 4);
  for (int16_t v : pcm) Le(b, uint16_t(v), 2);
  return b;
}

// opencore's interface, reset after a homing frame as the converter does.
std::vector<Bytes> Reference(const Pcm& pcm, int mode) {
  std::vector<Bytes> out;
  void* s = Encoder_Interface_init(0);
  // A tail shorter than 160 samples is left out, as the converter leaves it out.
  for (size_t at = 0; at + 160 <= pcm.size(); at += 160) {
    uint8_t buf[32];
    int16_t speech[160];
    std::copy(pcm.begin() + std::ptrdiff_t(at), pcm.begin() + std::ptrdiff_t(at + 160), speech);
    const int n = Encoder_Interface_Encode(s, Mode(mode), speech, buf, 0);
    out.emplace_back(buf, buf + n);
    // Tested after the frame is coded: the homing frame itself still uses the old state, and the
    // next frame is the first to use the new one.
    if (AmrIsHomingFrame(pcm.data() + at)) {
      Encoder_Interface_exit(s);
      s = Encoder_Interface_init(0);
    }
  }
  Encoder_Interface_exit(s);
  return out;
}

Bytes Joined(const std::vector<Bytes>& frames) {
  // The six-byte AMR file header; the frames follow directly, with no count or index.
  Bytes b{'#', '!', 'A', 'M', 'R', '\n'};
  for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
  return b;
}

bool HaveTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Drops the command's error output and gives an empty string if the command cannot be started.
std::string ShellOut(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

class AmrConvTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = std::make_unique<cetest::TempDeviceRoot>("amrconv"); }
  // The write failure is set outside the fixture, so it is switched off here in case a test ends
  // before doing so itself.
  void TearDown() override { ce::fail_file_writes_from(0); }
  void Put(const char* name, const Bytes& b) {
    std::ofstream out(root_->path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  Bytes Get(const char* name) {
    std::ifstream in(root_->path() / name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
  }
  bool Exists(const char* name) { return std::filesystem::exists(root_->path() / name); }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
};

// Returning 0 cancels and 1 goes on. Frames are numbered from 1, so a conversion that stops at
// once makes exactly three calls.
int32_t CancelAtThree(int32_t, int32_t frame, void* calls) {
  ++*static_cast<int*>(calls);
  return frame == 3 ? 0 : 1;
}

}  // namespace

TEST_F(AmrConvTest, AWavFileBecomesOpencoresFramesInEveryMode) {
  const Pcm pcm = Voice(10);  // 3200 data bytes
  Put("in.wav", Wav(pcm));
  // One header byte plus the mode's speech bits rounded up to bytes: 95 bits at 4.75 kbit/s give
  // 12 + 1 = 13, and 244 bits at 12.2 give 31 + 1 = 32.
  const int32_t sizes[8] = {13, 14, 16, 18, 20, 21, 27, 32};
  for (int32_t code = 101; code <= 108; ++code) {
    ASSERT_EQ(ConvertWavFileToAmr(u"\\in.wav", u"\\out.amr", code, nullptr, nullptr), 0) << code;
    const Bytes got = Get("out.amr");
    // From 6 + 130 = 136 bytes for code 101 to 6 + 320 = 326 for code 108. The size is checked
    // apart from the contents so that a framing error shows as such.
    EXPECT_EQ(got.size(), size_t(6 + 10 * sizes[code - 101])) << code;
    EXPECT_EQ(got, Joined(Reference(pcm, code - 101))) << code;
  }
}

TEST_F(AmrConvTest, ThePcmBufferAndTheIncrementalWriterGiveTheSameFile) {
  const Pcm pcm = Voice(25);
  ASSERT_EQ(ConvertPcmBufferToAmr(pcm.data(), int32_t(pcm.size() * 2), u"\\whole.amr", 107, nullptr,
                                  nullptr),
            0);
  AmrConverter* c = AmrConverterOpenFile(u"\\parts.amr", 0);
  ASSERT_NE(c, nullptr);
  int32_t consumed = 0;
  ASSERT_EQ(
      AmrConverterEncodeBuffer(c, pcm.data(), 320 * 10 + 100, &consumed, 107, nullptr, nullptr), 0);
  EXPECT_EQ(consumed, 3200) << "whole frames only";
  ASSERT_EQ(
      AmrConverterEncodeBuffer(c, pcm.data() + 1600, 320 * 15, &consumed, 107, nullptr, nullptr),
      0);
  AmrConverterCloseFile(c);
  EXPECT_EQ(Get("parts.amr"), Get("whole.amr"));
  EXPECT_EQ(Get("whole.amr"), Joined(Reference(pcm, 6)));
}

// The header's chunks are walked within the file, each with its pad byte.
TEST_F(AmrConvTest, TheChunkWalkTakesPadBytesExtendedFormatsAndShortData) {
  const Pcm pcm = Voice(10);
  const Bytes expected = Joined(Reference(pcm, 7));
  WavLayout extended;
  // The two extra bytes move the data chunk, so a reader that assumes 16 bytes of format would
  // miss it.
  extended.fmtSize = 18;
  WavLayout padded;
  // The size says 3 but the chunk takes 4 bytes. A walk without the pad byte would look for the
  // data chunk one byte too early.
  padded.before = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};  // odd size, pad byte
  WavLayout longData;
  // The size has to be cut to what is there: 3200 bytes, giving the same ten frames.
  longData.dataSize = 100000;  // more than the file holds
  const struct {
    const char* what;
    WavLayout layout;
    Pcm pcm;
  } cases[] = {{"18-byte fmt", extended, pcm},
               {"odd chunk before data", padded, pcm},
               {"data longer than the file", longData, pcm}};
  for (const auto& c : cases) {
    Put("in.wav", Wav(c.pcm, c.layout));
    ASSERT_EQ(ConvertWavFileToAmr(u"\\in.wav", u"\\out.amr", 108, nullptr, nullptr), 0) << c.what;
    EXPECT_EQ(Get("out.amr"), expected) << c.what;
  }
  // A half frame at the end of a too-long data chunk is not converted.
  Pcm ragged = pcm;
  // 80 samples are 160 bytes, half of a 320-byte frame.
  ragged.resize(ragged.size() + 80);
  Put("in.wav", Wav(ragged, longData));
  ASSERT_EQ(ConvertWavFileToAmr(u"\\in.wav", u"\\out.amr", 108, nullptr, nullptr), 0);
  EXPECT_EQ(Get("out.amr"), expected);
}

TEST_F(AmrConvTest, RefusedSourcesAndModesLeaveNoFile) {
  const Pcm pcm = Voice(10);
  WavLayout stereo;
  stereo.channels = 2;
  WavLayout wide;
  wide.rate = 16000;
  WavLayout eight;
  eight.bits = 8;
  WavLayout float32;
  float32.format = 3;
  WavLayout empty;
  // The samples are still in the file, so the refusal must come from the size in the header.
  empty.dataSize = 0;
  Bytes notRiff = Wav(pcm);
  notRiff[0] = 'X';
  Bytes noData = Wav({});
  // An empty WAV has 44 bytes; cutting 8 takes off the data chunk's name and size.
  noData.resize(noData.size() - 8);  // the header stops after "fmt "
  const struct {
    // Result 2 marks a readable header with an unsupported format, 3 a file with no RIFF header or
    // less than one frame of data, and 1000 a mode outside 101 to 108.
    const char* what;
    Bytes file;
    int32_t mode;
    int32_t result;
  } cases[] = {
      {"stereo", Wav(pcm, stereo), 108, 2},    {"16 kHz", Wav(pcm, wide), 108, 2},
      {"8 bits", Wav(pcm, eight), 108, 2},     {"float", Wav(pcm, float32), 108, 2},
      {"not RIFF", notRiff, 108, 3},           {"no data chunk", noData, 108, 3},
      {"empty data", Wav(pcm, empty), 108, 3}, {"less than a frame", Wav(Pcm(100)), 108, 3},
      {"mode 100", Wav(pcm), 100, 1000},       {"mode 109", Wav(pcm), 109, 1000},
  };
  for (const auto& c : cases) {
    Put("in.wav", c.file);
    EXPECT_EQ(ConvertWavFileToAmr(u"\\in.wav", u"\\out.amr", c.mode, nullptr, nullptr), c.result)
        << c.what;
    // The output name is the same for every case, so a file left by one would fail the next as
    // well.
    EXPECT_FALSE(Exists("out.amr")) << c.what;
  }
  EXPECT_EQ(ConvertWavFileToAmr(u"\\none.wav", u"\\out.amr", 108, nullptr, nullptr), 1);
  EXPECT_EQ(ConvertWavFileToAmr(nullptr, u"\\out.amr", 108, nullptr, nullptr), 1000);
  // 319 bytes is one short of a frame, and the buffer form reports that as a bad argument, where
  // the file form gives 3 for too little data.
  EXPECT_EQ(ConvertPcmBufferToAmr(pcm.data(), 319, u"\\out.amr", 108, nullptr, nullptr), 1000);
  EXPECT_EQ(ConvertPcmBufferToAmr(pcm.data(), 3200, u"\\out.amr", 99, nullptr, nullptr), 1000);
  EXPECT_FALSE(Exists("out.amr"));
}

TEST_F(AmrConvTest, CancellingAtFrameThreeLeavesNoFile) {
  const Pcm pcm = Voice(10);
  Put("in.wav", Wav(pcm));
  int calls = 0;
  // A cancelled whole conversion removes its output, although frames were already coded by then.
  EXPECT_EQ(ConvertWavFileToAmr(u"\\in.wav", u"\\out.amr", 105, &CancelAtThree, &calls), 500);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(Exists("out.amr"));
  calls = 0;
  EXPECT_EQ(ConvertPcmBufferToAmr(pcm.data(), 3200, u"\\out.amr", 105, &CancelAtThree, &calls),
            500);
  EXPECT_FALSE(Exists("out.amr"));
  // The incremental writer stops after frame 3 and keeps what it wrote.
  AmrConverter* c = AmrConverterOpenFile(u"\\inc.amr", 0);
  ASSERT_NE(c, nullptr);
  calls = 0;
  int32_t consumed = -1;
  EXPECT_EQ(AmrConverterEncodeBuffer(c, pcm.data(), 3200, &consumed, 105, &CancelAtThree, &calls),
            500);
  EXPECT_EQ(calls, 3);
  AmrConverterCloseFile(c);
  // Three frames of 20 bytes after the six-byte header, 66 in all: the frame at which the callback
  // says stop is still in the file.
  EXPECT_EQ(Get("inc.amr").size(), size_t(6 + 3 * 20));
}

TEST_F(AmrConvTest, AFullCardFailsTheConversionAndLeavesNoFile) {
  const Pcm pcm = Voice(10);
  Put("in.wav", Wav(pcm));
  // The failure begins at different writes, so the cleanup is tried both at the start of the
  // output and with part of it written.
  for (uint32_t from : {1u, 2u, 5u}) {
    ce::fail_file_writes_from(from);
    const int32_t rc = ConvertWavFileToAmr(u"\\in.wav", u"\\out.amr", 108, nullptr, nullptr);
    // Writes are restored before the checks, so a failed check cannot leave the fault switched on
    // for the next round.
    ce::fail_file_writes_from(0);
    EXPECT_EQ(rc, 101) << "failing from write " << from;
    EXPECT_FALSE(Exists("out.amr")) << "failing from write " << from;
  }
}

TEST_F(AmrConvTest, TheBufferFormStopsAtTheCapacityAndResetsAfterAHomingFrame) {
  AmrConverter* c = AmrConverterCreate(0);
  ASSERT_NE(c, nullptr);
  const Pcm pcm = Voice(5);
  uint8_t out[64];
  // Both are in and out values: PCM bytes offered and consumed, and room offered and bytes
  // written. Here the room ends the call first, and 64 / 32 = 2 frames take 2 * 320 = 640 bytes of
  // PCM.
  int32_t bytes = 3200, capacity = 64;
  ASSERT_EQ(AmrConverterEncodeToBuffer(c, pcm.data(), &bytes, 108, out, &capacity), 0);
  EXPECT_EQ(bytes, 640) << "two 32-byte frames fit";
  EXPECT_EQ(capacity, 64);
  int32_t none = 3200, cap = 64;
  EXPECT_EQ(AmrConverterEncodeToBuffer(c, pcm.data(), &none, 109, out, &cap), 1000);
  EXPECT_EQ(AmrConverterEncodeToBuffer(nullptr, pcm.data(), &none, 108, out, &cap), 1000);
  AmrConverterDestroy(c);
  AmrConverterDestroy(nullptr);

  // Speech, the homing frame, the same speech again: the encoder starts
  // over after the homing frame, as opencore's reference does.
  Pcm homing = Voice(4);
  // The AMR homing frame is 160 samples with the value 8; any other sample in it would make it
  // ordinary speech.
  homing.insert(homing.end(), 160, int16_t(8));
  const Pcm again = Voice(4);
  homing.insert(homing.end(), again.begin(), again.end());
  ASSERT_EQ(ConvertPcmBufferToAmr(homing.data(), int32_t(homing.size() * 2), u"\\h.amr", 108,
                                  nullptr, nullptr),
            0);
  const std::vector<Bytes> ref = Reference(homing, 7);
  EXPECT_EQ(Get("h.amr"), Joined(ref));
  // Frame 4 is the homing frame, so frame 5 codes the same samples as frame 0. This checks that
  // the reference itself restarts, without which the file comparison would say little.
  EXPECT_EQ(ref[5], ref[0]) << "the frame after the homing frame codes from a fresh state";
}

TEST_F(AmrConvTest, FfprobeReadsTheFileAsTenFramesOfNarrowbandAmr) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  Put("in.wav", Wav(Voice(10)));
  ASSERT_EQ(ConvertWavFileToAmr(u"\\in.wav", u"\\out.amr", 108, nullptr, nullptr), 0);
  const std::string path = (root_->path() / "out.amr").string();
  // ffprobe counts the packets by reading the whole file, so a wrong frame length would upset the
  // count of ten.
  const std::string out = ShellOut(
      "ffprobe -v error -count_packets -show_entries "
      "stream=codec_name,sample_rate,channels,nb_read_packets -of default=nw=1 " +
      path);
  EXPECT_NE(out.find("codec_name=amr_nb"), std::string::npos) << out;
  EXPECT_NE(out.find("sample_rate=8000"), std::string::npos) << out;
  EXPECT_NE(out.find("channels=1"), std::string::npos) << out;
  EXPECT_NE(out.find("nb_read_packets=10"), std::string::npos) << out;
}

// The DTX level is set through the converter's own handle: the setter
// finds the converter's encoder at the handle's start.
TEST_F(AmrConvTest, TheDtxLevelSetOnTheConvertersHandleReachesItsEncoder) {
  AmrConverter* c = AmrConverterCreate(1);
  ASSERT_NE(c, nullptr);
  const int32_t every = 100;
  // Passes the converter's handle where the encoder's setter expects an encoder, so the encoder
  // must stay the first thing in the converter.
  ASSERT_EQ(AmrEncSetParam(c, AmrParamDtxLevel, &every), 0);
  const Pcm pcm = Voice(3);
  uint8_t out[64];
  int32_t bytes = 960, capacity = 64;
  ASSERT_EQ(AmrConverterEncodeToBuffer(c, pcm.data(), &bytes, 108, out, &capacity), 0);
  ASSERT_GT(capacity, 0);
  // At level 100 every frame is NO_DATA, one byte each, even over speech.
  for (int32_t i = 0; i < capacity; ++i) EXPECT_EQ(out[i], 0x7C) << "byte " << i;
  AmrConverterDestroy(c);
}
