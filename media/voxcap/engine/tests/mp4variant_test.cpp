// The MP4/3GP writer as this library builds it: the file type box on the
// card from creation, the parameters it accepts, and H.264 refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "camera/mp4mux.h"
#include "cetest/deviceroot.h"

namespace {

// Drives the muxer through its public calls and judges it by return codes and by the bytes on
// disk. SetUp gives each test its own temporary device root, so a file created as a device path
// such as \clip.mp4 can be read back on the host under root_. The tests that write samples follow
// one order: create, describe the container, describe the stream, write, close.
class Mp4VariantTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = std::make_unique<cetest::TempDeviceRoot>("voxmp4"); }
  // An unopened file reads as an empty vector, so a missing clip shows up as a failed size check
  // in the caller.
  std::vector<uint8_t> Bytes(const char* name) {
    std::ifstream in(root_->path() / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
};

TEST_F(Mp4VariantTest, TheFileTypeBoxIsWrittenAtCreation) {
  Mp4Mux* m = nullptr;
  ASSERT_EQ(Mp4MuxCreate(u"\\clip.mp4", &m), 0);
  // Closed without a sample, the file still holds the head laid down at
  // creation: ftyp and the media data box's header.
  Mp4MuxClose(m);
  const std::vector<uint8_t> b = Bytes("clip.mp4");
  // An ASSERT, because the lines below slice up to byte 32. A box starts with a four-byte size and
  // then its type, so a type at 28 puts the second box at offset 24.
  ASSERT_GE(b.size(), 32u);
  EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "ftyp");
  EXPECT_EQ(std::string(b.begin() + 28, b.begin() + 32), "mdat");
  EXPECT_EQ(Mp4MuxCreate(nullptr, nullptr), kMp4BadArg);
}

TEST_F(Mp4VariantTest, ParametersOfThisBuild) {
  Mp4Mux* m = nullptr;
  ASSERT_EQ(Mp4MuxCreate(u"\\p.3gp", &m), 0);
  // The cases run in order on one muxer, so 20 being accepted after 340 and 10 were refused also
  // shows that a refusal does not block later settings.
  const struct {
    int32_t id;
    uint32_t value;
    int32_t result;
  } cases[] = {
      {kMp4ParamAmrMsPerSample, 45, 0},
      {kMp4ParamAmrMsPerSample, 330, 0},
      {kMp4ParamAmrMsPerSample, 340, kMp4BadArg},
      {kMp4ParamAmrMsPerSample, 10, kMp4BadArg},
      {kMp4ParamAmrMsPerSample, 20, 0},
      {kMp4ParamBufferSize, 8192, kMp4UnknownParam},
      {kMp4ParamAudioConfig, 0, kMp4UnknownParam},
      {kMp4ParamLastFrameMs, 66, 0},
      {99, 0, kMp4UnknownParam},
  };
  for (const auto& c : cases) {
    Mp4MuxBytes bytes{nullptr, 0};
    const void* value = &c.value;
    // This id is passed a byte-range struct in place of the 32-bit value.
    if (c.id == kMp4ParamAudioConfig) value = &bytes;
    EXPECT_EQ(Mp4MuxSetParam(m, c.id, value), c.result) << c.id << " " << c.value;
  }
  EXPECT_EQ(Mp4MuxSetParam(m, kMp4ParamAmrMsPerSample, nullptr), kMp4BadArg);
  EXPECT_EQ(Mp4MuxSetParam(nullptr, kMp4ParamAmrMsPerSample, &cases[0].value), kMp4BadArg);
  Mp4MuxClose(m);
}

TEST_F(Mp4VariantTest, H264IsRefusedAndH263Written) {
  for (uint32_t codec : {Mp4FourCC("264 "), Mp4FourCC("263 ")}) {
    Mp4Mux* m = nullptr;
    ASSERT_EQ(Mp4MuxCreate(u"\\v.3gp", &m), 0);
    Mp4ContainerInfo c{Mp4FourCC("3gp "), {}, 0, 1, 0};
    Mp4VideoInfo v{codec, 0, 176, 144, 15, {}};
    Mp4MuxSetContainerInfo(m, &c);
    Mp4MuxSetVideoInfo(m, &v);
    const uint8_t frame[16] = {0, 0, 0x80, 2, 0x0A, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // The codec's refusal is looked for at the first video write, with the same 16 bytes for both
    // codecs.
    const int32_t rc = Mp4MuxWriteVideo(m, frame, 16, 0, 0);
    EXPECT_EQ(rc, codec == Mp4FourCC("264 ") ? kMp4Unsupported : 0);
    Mp4MuxClose(m);
  }
}

}  // namespace

namespace {

TEST_F(Mp4VariantTest, SamplesReachTheCardInWholeBuffersOf4096Bytes) {
  Mp4Mux* m = nullptr;
  ASSERT_EQ(Mp4MuxCreate(u"\\a.mp4", &m), 0);
  Mp4ContainerInfo c{Mp4FourCC("mp4 "), {}, 1, 0, 0};
  Mp4AudioInfo a{Mp4FourCC("aac "), 0, 1, 16, 0, 16000, {}};
  Mp4MuxSetContainerInfo(m, &c);
  Mp4MuxSetAudioInfo(m, &a);
  std::vector<uint8_t> sample(1000, 0x5A);
  // Four samples bring the total to 32 + 4000 = 4032, still short of a buffer; the fifth takes it
  // to 5032, leaving 936 bytes held.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Mp4MuxWriteAudio(m, sample.data(), 1000, 64), 0);
  // 32 bytes of head and 5000 of samples: one buffer written, the rest held.
  EXPECT_EQ(std::filesystem::file_size(root_->path() / "a.mp4"), 4096u);
  EXPECT_EQ(Mp4MuxClose(m), 0);
  // Strictly greater, since closing has to add more than the 936 held bytes.
  EXPECT_GT(std::filesystem::file_size(root_->path() / "a.mp4"), 5032u);
}

}  // namespace
