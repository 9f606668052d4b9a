// The encoder wrappers over doubles of the two codecs: a video encoder
// that records what it is told, and the AMR frame encoder played by
// opencore-amr's own interface, so the wrapper's frames can be held
// against the library's. The AMR cases also run over this tree's frame
// layer (voxcap/amr), the table RecorderInit installs.
#include <opencore-amrnb/interf_enc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/encoders.h"

namespace {

using namespace camrec;

// ---- video double -----------------------------------------------------------------

struct FakeVideo {
  // What the last creation asked for, followed by the later parameter calls in their order. The
  // fail and refuse switches steer the functions below, and pictures counts on across creations,
  // since FakeCreate doesn't reset it.
  VideoEncoderParams params{};
  std::vector<std::pair<uint32_t, uint32_t>> setParams;
  uint32_t capacitySeen = 0;
  int pictures = 0;
  bool failCreate = false, failEncode = false, refuse = false, overrun = false;
};
FakeVideo* g_fake = nullptr;

void* FakeCreate(VideoEncoderParams* p) {
  if (g_fake->failCreate) return nullptr;
  // The copy is taken before the bit rate is filled in, so tests see what the wrapper asked for. A
  // bit rate of 0 is answered in the caller's record with 100000.
  g_fake->params = *p;
  if (p->bitRate == 0) p->bitRate = 100000;
  return g_fake;
}
int32_t FakeEncode(void* e, VideoEncoderFrame* f) {
  auto* fake = static_cast<FakeVideo*>(e);
  if (fake->failEncode) return 0x1009;
  if (fake->overrun) {
    // On entry bytesWritten holds the capacity of the output, so adding one reports a picture one
    // byte too long: 11 for a buffer of 10. Nothing is written to the output.
    f->bytesWritten += 1;
    f->pictureType = 0;
    return 0;
  }
  fake->capacitySeen = f->bytesWritten;
  // The count is taken before it is raised, so the first picture is intra and then one in each
  // intraPeriod: with 15, pictures 0, 15 and 30.
  const bool intra = fake->pictures++ % fake->params.intraPeriod == 0;
  f->output[0] = intra ? 'I' : 'P';
  f->bytesWritten = 1;
  f->pictureType = intra ? 1 : 0;
  return 0;
}
int32_t FakeSetParam(void* e, uint32_t id, uint32_t* v) {
  auto* fake = static_cast<FakeVideo*>(e);
  // Recorded before the refusal is decided, so a refused call shows up in the list too.
  fake->setParams.push_back({id, *v});
  return fake->refuse ? 0x1006 : 0;
}
// The instance is the fixture's own member, so there is nothing to free.
int32_t FakeDestroy(void*) { return 0; }

class VideoWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    // The functions of the double reach their state through this pointer, so it is set before a
    // wrapper can call them and cleared after the table is gone.
    g_fake = &fake_;
    const VideoEncoderApi api{FakeCreate, FakeEncode, FakeSetParam, FakeDestroy};
    SetVideoEncoderApi(&api);
  }
  void TearDown() override {
    SetVideoEncoderApi(nullptr);
    g_fake = nullptr;
  }
  // EXPECT is used because gtest's ASSERT macros can't return from a function with a result. On
  // failure the caller gets a null pointer.
  CEncoder* Make(uint32_t sub) {
    CEngineObject* o = nullptr;
    EXPECT_EQ(CreateEngineObject(FourCC("encd"), sub, &o), 0);
    return static_cast<CEncoder*>(o);
  }
  // Encodes the grey picture into out_. The key flag is handed back on failure as well, and is
  // then 0 unless the wrapper set it.
  int32_t EncodeOne(CEncoder* e, int32_t* key = nullptr) {
    int32_t produced = 0, k = 0;
    const int32_t rc =
        e->Encode(yuv_.data(), int32_t(yuv_.size()), out_, sizeof out_, &produced, &k);
    if (key) *key = k;
    return rc;
  }
  FakeVideo fake_;
  std::vector<uint8_t> yuv_ = std::vector<uint8_t>(176 * 144 * 3 / 2, 128);
  uint8_t out_[4096] = {};
};

// The wrapper creates its encoder at the first picture, so one has to be encoded before the double
// holds any settings to compare.
TEST_F(VideoWrapper, SettingsAtCreationByBitstreamKind) {
  struct Case {
    uint32_t sub;
    VideoEncoderParams expected;
  } cases[] = {{FourCC("263 "), {176, 144, 30, 30, 3, 10000, 1, 0, 0}},
               {FourCC("m4vs"), {176, 144, 30, 30, 1, 10000, 1, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    CEncoder* e = Make(c.sub);
    ASSERT_EQ(EncodeOne(e), 0);
    // Comparing the bytes covers each field of the record at once, including those no other test
    // names.
    EXPECT_EQ(std::memcmp(&fake_.params, &c.expected, sizeof c.expected), 0);
    EXPECT_EQ(fake_.capacitySeen, sizeof out_);  // the size word goes in as the capacity
    // Both kinds give m4vs as their type, the H.263 wrapper too.
    EXPECT_EQ(e->GetType(), FourCC("m4vs"));
    DestroyEngineObject(FourCC("encd"), c.sub, e);
  }
}

TEST_F(VideoWrapper, VideoRecordFillsFrameRateBitRateAndSize) {
  CEncoder* e = Make(FourCC("m4vs"));
  const uint32_t record[7] = {FourCC("m4vs"), 0, 320, 240, 15, 64000, 0};
  ASSERT_EQ(e->SetProperty(kPropVideoParams, record), 0);
  // No encoder exists yet, so the wrapper has to hold the size until it creates one. That is why a
  // single parameter call is seen after the first picture.
  const uint32_t packet = 700;
  ASSERT_EQ(e->SetProperty(kPropPacketSize, &packet), 0);
  int32_t key = 0;
  ASSERT_EQ(EncodeOne(e, &key), 0);
  EXPECT_EQ(key, 1);
  EXPECT_EQ(fake_.params.width, 320);
  EXPECT_EQ(fake_.params.height, 240);
  EXPECT_EQ(fake_.params.intraPeriod, 15u);  // one intra picture a second
  EXPECT_EQ(fake_.params.frameRate, 15u);
  EXPECT_EQ(fake_.params.bitRate, 64000u);
  EXPECT_EQ(fake_.params.syntax, 1u);
  // The packet size reached the new instance as parameter 4098.
  ASSERT_EQ(fake_.setParams.size(), 1u);
  EXPECT_EQ(fake_.setParams[0], (std::pair<uint32_t, uint32_t>{kVencPacketSize, 700}));
  // Fifteen more pictures after the first. The last has index 15, and 15 % 15 is 0, so the double
  // makes it intra.
  for (int i = 1; i < 16; ++i) ASSERT_EQ(EncodeOne(e, &key), 0);
  EXPECT_EQ(key, 1);  // the sixteenth picture is intra again

  // The same record again passes nothing; a changed one passes both.
  fake_.setParams.clear();
  ASSERT_EQ(e->SetProperty(kPropVideoParams, record), 0);
  EXPECT_TRUE(fake_.setParams.empty());
  const uint32_t faster[7] = {FourCC("m4vs"), 0, 320, 240, 30, 128000, 0};
  ASSERT_EQ(e->SetProperty(kPropVideoParams, faster), 0);
  // Comparing the whole list fixes the order as well: frame rate first, then bit rate.
  EXPECT_EQ(fake_.setParams, (std::vector<std::pair<uint32_t, uint32_t>>{{kVencFrameRate, 30},
                                                                         {kVencBitRate, 128000}}));
  uint32_t v = 0;
  ASSERT_EQ(e->GetProperty(kPropBitRate, &v), 0);
  EXPECT_EQ(v, 128000u);
  ASSERT_EQ(e->GetProperty(kPropPacketSize, &v), 0);
  EXPECT_EQ(v, 700u);
  EngineStatsSlot stats{};
  ASSERT_EQ(e->GetProperty(kPropStatistics, &stats), 0);
  // The video wrapper counts pictures here: one plus the fifteen of the loop. The AMR wrapper
  // counts bytes in the same slot.
  EXPECT_EQ(stats.count, 16u);
  DestroyEngineObject(FourCC("encd"), FourCC("m4vs"), e);
}

TEST_F(VideoWrapper, FailuresAndRefusals) {
  CEncoder* e = Make(FourCC("263 "));
  int32_t produced = 0, key = 0;
  EXPECT_EQ(e->Encode(nullptr, 1, out_, 10, &produced, &key), kRecBadArg);
  EXPECT_EQ(e->Encode(yuv_.data(), 1, out_, 10, nullptr, &key), kRecBadArg);
  EXPECT_EQ(e->SetProperty(kPropBitRate, nullptr), kRecBadArg);
  // A failed creation doesn't spoil the wrapper. With the switch off, the next call creates the
  // encoder and gets as far as the encode error.
  fake_.failCreate = true;
  EXPECT_EQ(EncodeOne(e), kRecNoEncoderInstance);
  fake_.failCreate = false;
  fake_.failEncode = true;
  EXPECT_EQ(EncodeOne(e), kRecVideoEncode);
  fake_.failEncode = false;
  // An encoder that reports more bytes than the buffer holds is not
  // believed: the length is never handed on.
  fake_.overrun = true;
  // A marker that no successful call would leave, so the check below can tell an untouched length
  // from one set to 0.
  produced = -1;
  EXPECT_EQ(e->Encode(yuv_.data(), 1, out_, 10, &produced, &key), kRecVideoOutputTooLarge);
  EXPECT_EQ(produced, -1);
  fake_.overrun = false;
  fake_.refuse = true;
  // The encoder exists by now, so the new rate is passed on at once and its refusal comes back to
  // the caller.
  const uint32_t rate = 10;
  EXPECT_EQ(e->SetProperty(kPropFrameRate, &rate), kRecEncoderRefused);
  EXPECT_EQ(e->SetProperty(0x11999999, &rate), kRecBadArg);
  const uint32_t option = 7;
  // Accepted while the double still refuses every parameter, so setting the option does not depend
  // on the encoder's answer.
  EXPECT_EQ(e->SetProperty(kPropOption, &option), 0);
  DestroyEngineObject(FourCC("encd"), FourCC("263 "), e);
  // Creating a wrapper needs no table; the missing encoder is reported at the first picture.
  SetVideoEncoderApi(nullptr);
  e = Make(FourCC("263 "));
  EXPECT_EQ(EncodeOne(e), kRecNoEncoderInstance);  // no encoder installed
  DestroyEngineObject(FourCC("encd"), FourCC("263 "), e);
}

// ---- AMR double: opencore-amr's interface ----------------------------------------------

int32_t OcCreate(void** state, int32_t dtx, const char*) {
  *state = Encoder_Interface_init(dtx);
  return *state ? 0 : -1;
}
int32_t OcReset(void* state) {
  // The homing frame is left to the library as it runs.
  (void)state;
  return 0;
}
void OcDestroy(void** state) {
  Encoder_Interface_exit(*state);
  *state = nullptr;
}
// The homing frame is 160 samples that all equal 8. One other value makes it an ordinary frame.
int32_t OcHoming(const int16_t* s) {
  for (int i = 0; i < 160; ++i)
    if (s[i] != 8) return 0;
  return 1;
}
// The library returns the frame's length with its header byte, which is passed straight on. The
// mode asked for is reported as the mode used.
int32_t OcEncode(void* state, int32_t mode, const int16_t* samples, uint8_t* frame, uint8_t* used) {
  *used = uint8_t(mode);
  return Encoder_Interface_Encode(state, Mode(mode), samples, frame, 0);
}

const AmrFrameEncoderApi kOpencoreDouble{OcCreate, OcReset, OcDestroy, OcHoming, OcEncode};

// Each test runs once per frame layer. The table is installed before the wrapper is created, and
// the wrapper is destroyed before the table is taken away.
class AmrWrapper : public ::testing::TestWithParam<const AmrFrameEncoderApi*> {
 protected:
  void SetUp() override {
    SetAmrFrameEncoderApi(GetParam());
    CEngineObject* o = nullptr;
    ASSERT_EQ(CreateEngineObject(FourCC("encd"), FourCC("amrn"), &o), 0);
    amr_ = static_cast<CEncoder*>(o);
  }
  void TearDown() override {
    DestroyEngineObject(FourCC("encd"), FourCC("amrn"), amr_);
    SetAmrFrameEncoderApi(nullptr);
  }
  static std::vector<int16_t> Tone(int samples) {
    std::vector<int16_t> pcm(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
      pcm[size_t(i)] = int16_t(6000 * std::sin(i * 0.31) + 900 * std::sin(i * 0.023));
    return pcm;
  }
  CEncoder* amr_ = nullptr;
};

// The wrapper picks the highest mode whose bit rate doesn't exceed the one asked for: 12200 gives
// 32-byte frames, 12199 drops to 27. Above the top rate the top mode stays. The eight modes have
// eight different frame sizes, so the size is enough to tell which was chosen.
TEST_P(AmrWrapper, ModeByBitRate) {
  struct Case {
    uint32_t bitRate;
    int32_t mode, frameBytes;
  } cases[] = {{128000, 108, 32}, {12200, 108, 32}, {12199, 107, 27}, {10200, 107, 27},
               {7950, 106, 21},   {7400, 105, 20},  {7399, 104, 18},  {6700, 104, 18},
               {5900, 103, 16},   {5000, 102, 14},  {4751, 102, 14},  {4750, 101, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitRate);
    const uint32_t record[8] = {FourCC("amrn"), 0, 1, 16, 0, 8000, c.bitRate, 32};
    ASSERT_EQ(amr_->SetProperty(kPropAudioParams, record), 0);
    uint32_t bytes = 0;
    ASSERT_EQ(amr_->GetProperty(kPropOutputFrameSize, &bytes), 0);
    EXPECT_EQ(int32_t(bytes), c.frameBytes);
  }
  // A bit rate of 0 keeps the mode; the option sets it within 101..108.
  const uint32_t keep[8] = {FourCC("amrn"), 0, 1, 16, 0, 8000, 0, 32};
  ASSERT_EQ(amr_->SetProperty(kPropAudioParams, keep), 0);
  uint32_t bytes = 0;
  amr_->GetProperty(kPropOutputFrameSize, &bytes);
  EXPECT_EQ(bytes, 13u);
  // 109 lies just outside the range and changes nothing, so the size is still 13; 108 is the top
  // mode and gives 32.
  const uint32_t bad = 109, good = 108;
  amr_->SetProperty(kPropOption, &bad);
  amr_->GetProperty(kPropOutputFrameSize, &bytes);
  EXPECT_EQ(bytes, 13u);
  amr_->SetProperty(kPropOption, &good);
  amr_->GetProperty(kPropOutputFrameSize, &bytes);
  EXPECT_EQ(bytes, 32u);
  uint32_t settled[8] = {};
  ASSERT_EQ(amr_->GetProperty(kPropAudioParams, settled), 0);
  EXPECT_EQ(settled[0], FourCC("amrn"));
  EXPECT_EQ(settled[2], 1u);
  EXPECT_EQ(settled[5], 8000u);
  ASSERT_EQ(amr_->GetProperty(kPropInputFrameSize, &bytes), 0);
  // One frame of 20 ms: 160 samples of 2 bytes at 8000 Hz.
  EXPECT_EQ(bytes, 320u);
  EXPECT_EQ(amr_->GetProperty(0x11000099, &bytes), kRecNotSupported);
}

TEST_P(AmrWrapper, FramesEqualTheLibraryAt122) {
  const uint32_t record[8] = {FourCC("amrn"), 0, 1, 16, 0, 8000, 12200, 32};
  ASSERT_EQ(amr_->SetProperty(kPropAudioParams, record), 0);
  // 200 ms a call, as the audio input hands it; a homing frame in the middle.
  std::vector<int16_t> pcm = Tone(1600 * 3);
  // Samples 1600 to 1759 are frame 10 of the sound, the first frame of the second call.
  for (int i = 1600; i < 1760; ++i) pcm[size_t(i)] = 8;
  std::vector<uint8_t> ours;
  for (int call = 0; call < 3; ++call) {
    uint8_t out[400];
    int32_t produced = 0, key = 0;
    ASSERT_EQ(amr_->Encode(reinterpret_cast<const uint8_t*>(pcm.data() + 1600 * call), 3200, out,
                           sizeof out, &produced, &key),
              0);
    EXPECT_EQ(produced, 320);  // 3200 bytes of PCM at 12.2 kbit/s
    EXPECT_EQ(key, 1);
    ours.insert(ours.end(), out, out + produced);
  }
  // The library's frames. This tree's layer starts its coder again after
  // the homing frame (frame 10), so the frame after it is coded as a first
  // frame; the double leaves the homing frame to the library itself.
  const bool restarts = GetParam() == &kTreeAmrEncoder;
  // The reference runs over the same 30 frames in one go, without the wrapper's cut into three
  // calls, so a coder state lost between calls would show as a difference.
  void* ref = Encoder_Interface_init(0);
  std::vector<uint8_t> theirs;
  for (int f = 0; f < 30; ++f) {
    uint8_t frame[32];
    const int n = Encoder_Interface_Encode(ref, MR122, pcm.data() + 160 * f, frame, 0);
    theirs.insert(theirs.end(), frame, frame + n);
    // The restart comes after frame 10 has been coded, so the homing frame itself still uses the
    // old state and frame 11 is the first of the new one.
    if (restarts && f == 10) {
      Encoder_Interface_exit(ref);
      ref = Encoder_Interface_init(0);
    }
  }
  Encoder_Interface_exit(ref);
  EXPECT_EQ(ours, theirs);
  // The mode sits in bits 3 to 6 and the good-quality bit is 0x04: 7 * 8 + 4 = 60, which is 0x3C.
  EXPECT_EQ(ours[0], 0x3C);  // storage-format header of mode 7
  EngineStatsSlot stats{};
  ASSERT_EQ(amr_->GetProperty(kPropStatistics, &stats), 0);
  // Three calls of 3200 bytes.
  EXPECT_EQ(stats.count, 9600u);  // bytes consumed
}

// Found while building the wrappers: the first frame of a call was always
// written, also into an output smaller than one frame.
TEST_P(AmrWrapper, OutputTooSmallForAFrameTakesNothing) {
  const std::vector<int16_t> pcm = Tone(480);
  uint8_t out[64];
  // A fill pattern shows whether the wrapper touched the buffer although it reported no bytes.
  std::memset(out, 0xEE, sizeof out);
  int32_t produced = -1;
  ASSERT_EQ(
      amr_->Encode(reinterpret_cast<const uint8_t*>(pcm.data()), 960, out, 10, &produced, nullptr),
      0);
  // A frame at creation takes 14 bytes and 10 are offered. That counts as success with nothing
  // produced, so a caller has to look at the length and not just at the result.
  EXPECT_EQ(produced, 0);
  EXPECT_EQ(out[0], 0xEE);
  // Room for two of three frames: two are encoded.
  ASSERT_EQ(
      amr_->Encode(reinterpret_cast<const uint8_t*>(pcm.data()), 960, out, 30, &produced, nullptr),
      0);
  EXPECT_EQ(produced, 28);  // mode 102 at creation: 14-byte frames
}

TEST_P(AmrWrapper, ArgumentsAndMissingEncoder) {
  uint8_t out[32];
  int32_t produced = 0;
  const uint8_t pcm[320] = {};
  EXPECT_EQ(amr_->Encode(pcm, 0, out, 32, &produced, nullptr), kRecBadArg);
  EXPECT_EQ(amr_->Encode(pcm, 320, out, 0, &produced, nullptr), kRecBadArg);
  EXPECT_EQ(amr_->Encode(pcm, 320, out, 32, nullptr, nullptr), kRecBadArg);
  EXPECT_EQ(amr_->Reset(), 0);
  int32_t in = 320, size = 32;
  // The call below the wrapper answers a missing object with a code of its own, 1000, not with one
  // of the recorder's results.
  EXPECT_EQ(AmrEncoderEncode(nullptr, pcm, &in, 108, out, &size), 1000);
  // Taking the table away reaches a wrapper that already exists: its next calls report that it
  // isn't ready.
  SetAmrFrameEncoderApi(nullptr);
  EXPECT_EQ(amr_->Reset(), kRecNotReady);
  EXPECT_EQ(amr_->Encode(pcm, 320, out, 32, &produced, nullptr), kRecNotReady);
}

INSTANTIATE_TEST_SUITE_P(FrameLayers, AmrWrapper,
                         ::testing::Values(&kOpencoreDouble, &kTreeAmrEncoder),
                         [](const ::testing::TestParamInfo<const AmrFrameEncoderApi*>& info) {
                           return std::string(info.param == &kOpencoreDouble ? "OpencoreDouble"
                                                                             : "TreeLayer");
                         });

TEST(EngineObjects, FactoryAndResultMapping) {
  // A start value that isn't null shows that the refused creation below clears the pointer itself.
  CEngineObject* o = reinterpret_cast<CEngineObject*>(1);
  EXPECT_EQ(CreateEngineObject(FourCC("encd"), FourCC("amrn"), nullptr), kRecBadArg);
  EXPECT_EQ(CreateEngineObject(FourCC("encd"), FourCC("xvid"), &o), kRecNotSupported);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(DestroyEngineObject(FourCC("encd"), FourCC("amrn"), nullptr), kRecBadArg);
  // The pairs sit at the edges of the mapping: 0x1FFFF passes as it is and 0x20000 gains
  // 0x10000000. 0x80000 and 0xFFFFF pass unchanged, and 0x100000 gains the bit again. Zero and
  // negative codes pass through.
  struct Case {
    int32_t in, out;
  } cases[] = {{0, 0},
               {2, 2},
               {0x1FFFF, 0x1FFFF},
               {0x20000, 0x10020000},
               {0x80000, 0x80000},
               {0xFFFFF, 0xFFFFF},
               {0x100000, 0x10100000},
               {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(MapComponentResult(c.in), c.out) << c.in;
}

}  // namespace

namespace {

TEST(EngineTrace, SilentUnlessASinkAsksForIt) {
  using namespace camrec;
  EngineTrace(u"nothing attached %d", 1);  // no sink: no effect
  SysFile* file = SysMemFileOpen(nullptr, 0);
  ASSERT_NE(file, nullptr);
  TraceSink sink;
  sink.file = file;
  sink.lock = SysMutexCreate();
  AttachTraceSink(&sink);
  // A sink is attached, but without its flag no byte may reach the file, so the position stays at
  // 0.
  EngineTrace(u"flag clear %d", 2);
  EXPECT_EQ(SysFileTell(file), 0);
  sink.flags = 2;
  EngineTrace(u"encoder %s took %d ms", u"m4vs", 12);
  // Detached before the file is read and before the lock is destroyed; the sink is a local, and
  // later traces must not reach it.
  AttachTraceSink(nullptr);
  const int64_t n = SysFileTell(file);
  ASSERT_GT(n, 0);
  std::string line(size_t(n), '\0');
  // The trace left the position at the end of the line, so it goes back to the start before the
  // read.
  SysFileSeek(file, 0, 0);
  SysFileRead(file, line.data(), int32_t(n));
  // "hh:mm:ss:mmm\t" then the text and a line feed.
  ASSERT_EQ(line.size(), 13u + 23 + 1);
  EXPECT_EQ(line[2], ':');
  EXPECT_EQ(line[12], '\t');
  EXPECT_EQ(line.substr(13), "encoder m4vs took 12 ms\n");
  SysMutexDestroy(sink.lock);
  SysFileClose(file);
}

}  // namespace
