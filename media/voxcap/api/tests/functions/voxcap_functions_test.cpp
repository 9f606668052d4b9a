// The exports linked into the test program, so the engine's trace can be
// read while they run: each rate index of fnRecord reaches the AAC encoder
// as its bit rate.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "camera/engine.h"
#include "media/sysfile.h"
#include "reckit.h"
#include "voxcap/voxcap.h"

namespace {

class VoxcapFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("voxfn");
    std::filesystem::create_directories(root_->path() / "SDMMC");
    ce::virtual_clock_enable(5000);
    ce::audio::set_wave_source("");
    sink_.flags = 2;
    sink_.file = SysMemFileOpen(nullptr, 0);
    sink_.lock = SysMutexCreate();
    camrec::AttachTraceSink(&sink_);
  }
  void TearDown() override {
    rectest::WithClockRunning([] { fnStop(); });
    camrec::AttachTraceSink(nullptr);
    SysFileClose(sink_.file);
    SysMutexDestroy(sink_.lock);
    ce::virtual_clock_disable();
    root_.reset();
  }
  std::string Trace() {
    SysMutexLock(sink_.lock);
    const int64_t size = SysFileTell(sink_.file);
    std::string text(size_t(size), '\0');
    SysFileSeek(sink_.file, 0, 0);
    SysFileRead(sink_.file, text.data(), int32_t(size));
    SysFileSeek(sink_.file, 0, size);
    SysMutexUnlock(sink_.lock);
    return text;
  }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
  camrec::TraceSink sink_;
};

}  // namespace

TEST_F(VoxcapFunctionsTest, EveryRateIndexReachesTheEncoder) {
  ASSERT_EQ(fnInit(nullptr), 1);
  for (int32_t index = 0; index < 8; ++index) {
    const std::u16string path =
        u"\\SDMMC\\rate" + std::u16string(1, char16_t(u'0' + index)) + u".aac";
    int32_t rc = -1;
    rectest::WithClockRunning([&] { rc = fnRecord(path.c_str(), index); });
    ASSERT_EQ(rc, 0) << index;
    rectest::Tick(300, 2);
    const std::string expected =
        "AAC encoder: 16000 Hz, 1 channels, " + std::to_string(kRecordBitRates[index]) + " bit/s";
    EXPECT_TRUE(rectest::Eventually([&] { return Trace().find(expected) != std::string::npos; }))
        << expected;
  }
  // A further fnRecord stopped each recording before the next began; the
  // last one is stopped here.
  rectest::WithClockRunning([] { fnStop(); });
  for (int32_t index = 0; index < 8; ++index)
    EXPECT_TRUE(std::filesystem::exists(root_->path() / "SDMMC" /
                                        ("rate" + std::to_string(index) + ".aac")))
        << index;
}
