// The library's own engine objects: the AAC encoder adapter's sizes and
// refusals, the AAC file muxer, and the factory and container choice of
// this build of the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "camera/reccomponent.h"
#include "camera/recengine.h"
#include "cetest/deviceroot.h"
#include "voxcap/amrconv.h"
#include "voxcap/engineobjects.h"

using namespace camrec;

namespace {

// Checks the engine's AAC and AMR objects from the outside, through the factory, the property
// calls and the files they leave. Make turns the factory's result code and out pointer into an
// owning pointer, null on refusal, which a test then casts to the encoder or writer interface it
// needs. Muxer tests write into a temporary device root and compare the file's bytes. The
// remaining tests pin tables: which objects can be made, which container a path or a parameter
// record selects, and which result code answers a bad argument.
std::unique_ptr<CEngineObject> Make(uint32_t type, uint32_t subType) {
  CEngineObject* o = nullptr;
  if (CreateEngineObject(type, subType, &o) != 0) return nullptr;
  return std::unique_ptr<CEngineObject>(o);
}

// Sets 16000 Hz, 16 bits and a bit rate of 12492, the values the tests read back; the channel
// count is what varies.
AudioParams Sound(uint32_t channels) {
  return AudioParams{FourCC("aac "), 0xFFFFFFFFu, channels, 16, 0, 16000, 12492, 32};
}

}  // namespace

TEST(AacEncoderAdapter, TakesOneFrameACallAndOffersItsOutputSize) {
  auto o = Make(FourCC("encd"), FourCC("aac "));
  ASSERT_NE(o, nullptr);
  auto* a = static_cast<CEncoder*>(o.get());
  EXPECT_EQ(o->GetType(), FourCC("aac "));
  const AudioParams mono = Sound(1);
  ASSERT_EQ(a->SetProperty(kPropAudioParams, &mono), 0);
  uint32_t in = 0, out = 0;
  ASSERT_EQ(a->GetProperty(kPropInputFrameSize, &in), 0);
  ASSERT_EQ(a->GetProperty(kPropOutputFrameSize, &out), 0);
  // One mono frame is 1024 samples of two bytes.
  EXPECT_EQ(in, 2048u);
  EXPECT_EQ(out, 768u);
  AudioParams kept{};
  ASSERT_EQ(a->GetProperty(kPropAudioParams, &kept), 0);
  EXPECT_EQ(kept.bitRate, 12492u);
  EXPECT_EQ(kept.sampleRate, 16000u);
  const uint32_t adts = 1;
  ASSERT_EQ(a->SetProperty(kPropAacOutputFormat, &adts), 0);

  // Twice a frame's samples, so that the refused length of 4096 bytes still lies inside the
  // buffer.
  std::vector<int16_t> pcm(2048);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i * 37) % 4000 - 2000);
  std::vector<uint8_t> frame(768);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  int32_t produced = -1;
  // One byte short, two frames, half a frame, nothing, and a null input of the right length: the
  // adapter takes exactly one frame and does not split or gather input.
  const struct {
    const uint8_t* in;
    int32_t length;
    int32_t result;
  } refused[] = {
      {bytes, 2047, 2}, {bytes, 4096, 2}, {bytes, 1024, 2}, {bytes, 0, 2}, {nullptr, 2048, 2}};
  for (const auto& c : refused)
    EXPECT_EQ(a->Encode(c.in, c.length, frame.data(), 768, &produced, nullptr), c.result)
        << c.length;
  // A few frames: the encoder's first output may follow a frame later.
  int32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    // Reset on each pass so that a call which leaves the count unwritten fails the check for zero
    // or more.
    produced = -1;
    ASSERT_EQ(a->Encode(bytes, 2048, frame.data(), 768, &produced, nullptr), 0);
    ASSERT_GE(produced, 0);
    ASSERT_LE(produced, 768);
    if (produced > 0) {
      EXPECT_EQ(frame[0], 0xFF);
      // The mask keeps the four remaining sync bits and the two layer bits, which must be zero. It
      // lets the MPEG version bit and the checksum bit vary, so F0, F1, F8 and F9 pass.
      EXPECT_EQ(frame[1] & 0xF6, 0xF0) << "an ADTS header on the frame";
    }
    total += produced;
  }
  EXPECT_GT(total, 0);
  EXPECT_EQ(a->Reset(), 0);
  // An unknown property is answered with 2 when set but 4 when read, and callers can tell the two
  // apart.
  EXPECT_EQ(a->SetProperty(0x11000099, &adts), 2);
  EXPECT_EQ(a->SetProperty(kPropAacOutputFormat, nullptr), 2);
  EXPECT_EQ(a->GetProperty(0x11000099, &in), 4);
  EXPECT_EQ(a->GetProperty(kPropInputFrameSize, nullptr), 2);
}

TEST(AacEncoderAdapter, AStereoAdapterDoublesItsSizes) {
  AacEncoderAdapter a;
  const AudioParams stereo = Sound(2);
  ASSERT_EQ(a.SetProperty(kPropAudioParams, &stereo), 0);
  uint32_t in = 0, out = 0;
  // The results are not checked here because the zeros set above would fail the size checks if a
  // call wrote nothing.
  a.GetProperty(kPropInputFrameSize, &in);
  a.GetProperty(kPropOutputFrameSize, &out);
  // Two channels of 1024 samples at two bytes each; the output size doubles from 768 in the same
  // way.
  EXPECT_EQ(in, 4096u);
  EXPECT_EQ(out, 1536u);
}

class AacFileMuxerTest : public ::testing::Test {
 protected:
  // Each test gets its own root, and a device path such as \memo.aac is found as memo.aac below
  // it.
  void SetUp() override { root_ = std::make_unique<cetest::TempDeviceRoot>("aacmux"); }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
};

TEST_F(AacFileMuxerTest, WritesTheFramesAsTheyAreAndNothingElse) {
  auto o = Make(FourCC("muxr"), FourCC("aac "));
  ASSERT_NE(o, nullptr);
  auto* m = static_cast<CFileWriter*>(o.get());
  const uint8_t frame[9] = {0xFF, 0xF1, 0x60, 0x40, 0x01, 0x3F, 0xFC, 0x12, 0x34};
  EXPECT_EQ(m->WriteAudio(frame, 9, 64), kRecNotReady) << "before Create";
  // A failed Create must leave the object usable, since the next line creates a file with the same
  // muxer.
  EXPECT_EQ(m->Create(u"\\NoFolder\\x.aac"), 257);
  ASSERT_EQ(m->Create(u"\\memo.aac"), 0);
  EXPECT_TRUE(std::filesystem::exists(root_->path() / "memo.aac"));
  const AudioParams aac = Sound(1);
  // Differs from the accepted record in the codec alone, so the refusal can come from nothing
  // else.
  AudioParams amr = aac;
  amr.codec = FourCC("amrn");
  EXPECT_EQ(m->SetAudioParam(&aac), 0);
  EXPECT_EQ(m->SetAudioParam(&amr), kRecNotSupported);
  EXPECT_EQ(m->WriteAudio(nullptr, 9, 64), kRecBadArg);
  EXPECT_EQ(m->WriteAudio(frame, 0, 64), kRecBadArg);
  ASSERT_EQ(m->WriteAudio(frame, 9, 64), 0);
  ASSERT_EQ(m->WriteAudio(frame, 9, 64), 0);
  uint32_t size = 0;
  ASSERT_EQ(m->GetSize(&size), 0);
  // Two frames of 9 bytes. The refused writes above must not have been counted.
  EXPECT_EQ(size, 18u);
  const uint32_t stats[2] = {0, 0};
  // The statistics property is accepted, while another id gets the writer's own error code.
  EXPECT_EQ(m->SetProperty(kPropStatsSettings, stats), 0);
  EXPECT_EQ(m->SetProperty(0x5000014, stats), kRecWriterProperty);
  // Closed before the file is read back, so that the comparison sees the finished file.
  ASSERT_EQ(m->Close(), 0);
  std::ifstream in(root_->path() / "memo.aac", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<uint8_t> expected(frame, frame + 9);
  expected.insert(expected.end(), frame, frame + 9);
  EXPECT_EQ(bytes, expected) << "no file header";

  uint32_t code = FourCC("aac ");
  EXPECT_EQ(AacFileMuxer::CheckFormat(&code), 0);
  code = FourCC("amr ");
  EXPECT_EQ(AacFileMuxer::CheckFormat(&code), kRecContainerUnsupported);
  // The code is both input and output: a refusal replaces it with the container this muxer does
  // write.
  EXPECT_EQ(code, FourCC("aac "));
  EXPECT_EQ(AacFileMuxer::CheckFormat(nullptr), kRecBadArg);
}

TEST_F(AacFileMuxerTest, AFileWithoutSoundIsRemovedAtClose) {
  AacFileMuxer m;
  // Create already makes the file, so Close has to delete it, and its non-zero result tells the
  // caller that no recording was kept.
  ASSERT_EQ(m.Create(u"\\empty.aac"), 0);
  EXPECT_EQ(m.Close(), 0x3037);
  EXPECT_FALSE(std::filesystem::exists(root_->path() / "empty.aac"));
}

TEST(VoxcapEngineBuild, FactoryAndContainersOfThisBuild) {
  const struct {
    uint32_t type, sub;
    bool made;
  } objects[] = {{FourCC("encd"), FourCC("aac "), true},
                 {FourCC("encd"), FourCC("amrn"), true},
                 {FourCC("encd"), FourCC("263 "), true},
                 {FourCC("encd"), FourCC("qcp "), false},
                 {FourCC("muxr"), FourCC("aac "), true},
                 {FourCC("muxr"), FourCC("amr "), true},
                 {FourCC("muxr"), FourCC("3gp "), true},
                 {FourCC("muxr"), FourCC("qcp "), false},
                 {FourCC("muxr"), FourCC("wav "), false},
                 {FourCC("camr"), 0, true},
                 {FourCC("mips"), 0, true},
                 {FourCC("recd"), 0, true}};
  for (const auto& c : objects) {
    // Starts as a non-null value so that a refusal must write null itself; an untouched pointer
    // would fail the check below.
    CEngineObject* o = reinterpret_cast<CEngineObject*>(1);
    const int32_t rc = CreateEngineObject(c.type, c.sub, &o);
    EXPECT_EQ(rc, c.made ? 0 : kRecNotSupported) << std::hex << c.type << " " << c.sub;
    EXPECT_EQ(o != nullptr, c.made);
    if (o) DestroyEngineObject(c.type, c.sub, o);
  }
  EXPECT_EQ(CreateEngineObject(FourCC("encd"), FourCC("aac "), nullptr), kRecBadArg);
  // The extension is matched without regard to case, as AAC and Mp4 show. An extension with no
  // container in this build gives 0, and qcp is treated just like txt.
  const struct {
    const char16_t* path;
    uint32_t container;
  } paths[] = {{u"\\SDMMC\\a.qcp", 0},
               {u"\\SDMMC\\a.AAC", FourCC("aac ")},
               {u"\\SDMMC\\a.3g2", FourCC("3g2 ")},
               {u"\\SDMMC\\a.Mp4", FourCC("mp4 ")},
               {u"\\SDMMC\\a.amr", FourCC("amr ")},
               {u"\\SDMMC\\a.txt", 0}};
  for (const auto& c : paths) EXPECT_EQ(CMisWriter::ContainerFromPath(c.path), c.container);
}

// Audio-only parameter records: the AAC code is the file type 5 and the
// audio code 4 of 16000 Hz mono; code 7 names no container in this build.
TEST(VoxcapEngineBuild, RecordParametersOfAnAacRecording) {
  FileParams f{};
  VideoParams v{};
  AudioParams a{};
  // The last value is the frame rate, needed even for sound alone; the same record with 0 there is
  // refused in the component test below.
  const RecordParams aac{5, 0, 4, 0, 0, 0, 0, 0, 12492, 15};
  ASSERT_EQ(SplitRecordParams(aac, &f, &v, &a), 0);
  EXPECT_EQ(f.container, FourCC("aac "));
  EXPECT_EQ(f.hasVideo, 0u);
  EXPECT_EQ(a.codec, FourCC("aac "));
  EXPECT_EQ(a.sampleRate, 16000u);
  EXPECT_EQ(a.channels, 1u);
  EXPECT_EQ(a.bitRate, 12492u);
  const RecordParams qcelp{7, 0, 4, 0, 0, 0, 0, 0, 12492, 15};
  // The records from the first call are reused, so a container of 0 shows that the old AAC code
  // was overwritten. The split itself still succeeds.
  ASSERT_EQ(SplitRecordParams(qcelp, &f, &v, &a), 0);
  EXPECT_EQ(f.container, 0u);
}

TEST_F(AacFileMuxerTest, TheComponentRefusesAZeroFrameRateBeforeItChangesAnything) {
  // The folder has to exist, or the missing file would prove nothing about the refusal.
  std::filesystem::create_directories(root_->path() / "SDMMC");
  void* o = nullptr;
  ASSERT_EQ(RecorderComponentCreate(nullptr, &o), 0);
  const RecorderInitRecord init{nullptr, nullptr};
  ASSERT_EQ(RecorderInitCall(o, &init), 0);
  const RecordParams p{5, 0, 4, 0, 0, 0, 0, 0, 12492, 0};
  EXPECT_EQ(RecorderRecord(o, u"\\SDMMC\\zero.aac", &p), kRecBadArg);
  EXPECT_FALSE(std::filesystem::exists(root_->path() / "SDMMC" / "zero.aac"));
  RecorderRelease(o);
}

// The AMR-NB encoder object of this build codes through the converter.
TEST(VoxcapEngineBuild, TheAmrEncoderObjectCodesThroughTheConverter) {
  auto o = Make(FourCC("encd"), FourCC("amrn"));
  ASSERT_NE(o, nullptr);
  auto* e = static_cast<CEncoder*>(o.get());
  // 1600 samples are ten frames of 160, or 3200 bytes.
  std::vector<int16_t> pcm(1600);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(((i * 53) % 3000) - 1500);
  std::vector<uint8_t> out(400);
  int32_t produced = 0;
  ASSERT_EQ(e->Encode(reinterpret_cast<const uint8_t*>(pcm.data()), 3200, out.data(), 400,
                      &produced, nullptr),
            0);
  // In the 5.15 kbit/s mode a frame has 103 bits, which fill 13 bytes, plus one header byte.
  EXPECT_EQ(produced, 10 * 14) << "ten frames of the default 5.15 kbit/s mode";
  AmrConverter* c = AmrConverterCreate(0);
  ASSERT_NE(c, nullptr);
  std::vector<uint8_t> ref(400);
  // Both are in and out values: the call turns capacity into the number of bytes written, which is
  // compared with produced below.
  int32_t bytes = 3200, capacity = 400;
  // Code 102 is the 5.15 mode, as codes count from 101 for the lowest mode. Equal bytes show that
  // the object adds no header or framing of its own.
  ASSERT_EQ(AmrConverterEncodeToBuffer(c, pcm.data(), &bytes, 102, ref.data(), &capacity), 0);
  AmrConverterDestroy(c);
  ASSERT_EQ(capacity, produced);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + produced),
            std::vector<uint8_t>(ref.begin(), ref.begin() + capacity));
}
