// The exports linked into the test program, so the engine's trace can be
// read while they run: each rate index of fnRecord reaches the AAC encoder
// as its bit rate.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera/engine.h"
#include "media/sysfile.h"
#include "reckit.h"
#include "ce/winmsg.h"
#include "ce/winuser.h"
#include "voxcap/voxcap.h"
#include "voxcapsink.h"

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
    // The recorder is released before the sink is detached and its file and lock are freed, so
    // that it cannot write its trace into them afterwards.
    rectest::WithClockRunning([] { fnStop(); });
    camrec::AttachTraceSink(nullptr);
    SysFileClose(sink_.file);
    SysMutexDestroy(sink_.lock);
    ce::virtual_clock_disable();
    root_.reset();
  }
  // Takes the file position as the length of the trace, reads from the start, then puts the
  // position back so that later trace lines are appended. The lock is held throughout, since a
  // write in between would land at the wrong place.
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
    // Starts at -1, so a call that never ran cannot pass for success.
    int32_t rc = -1;
    rectest::WithClockRunning([&] { rc = fnRecord(path.c_str(), index); });
    ASSERT_EQ(rc, 0) << index;
    rectest::Tick(300, 2);
    // Earlier lines stay in the trace, but the eight rates all differ, so a match belongs to this
    // index: index 7 looks for "12492 bit/s".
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

namespace {

struct SinkMessage {
  UINT message;
  WPARAM w;
  LPARAM l;
  bool operator==(const SinkMessage&) const = default;
};
// Global because the window procedure has no other way to reach the test; filled only while
// messages are dispatched.
std::vector<SinkMessage> g_sinkMessages;
LRESULT SinkWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The range takes in 0x0704, which the library does not define, so a stray one would fail the
  // comparison.
  if (message >= 0x0700 && message <= 0x0705) return g_sinkMessages.push_back({message, w, l}), 0;
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

// Each report type becomes its message with the report's two values; a
// stop that a limit ended is followed by the limit message.
TEST_F(VoxcapFunctionsTest, TheSinkPostsOneMessagePerReportAndTheLimitAfterTheStop) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &SinkWindowProc;
  wc.lpszClassName = u"VoxcapSinkHost";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"VoxcapSinkHost", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_EQ(fnInit(window), 1);
  // The code counts only for type 1: 0x80001 adds the limit message there but posts nothing with
  // type 4, and another code leaves a plain stop. Types above 3 are dropped.
  const struct {
    uint32_t type, time, finalTime, code;
    std::vector<SinkMessage> posted;
  } cases[] = {
      {0, 0, 0, 0, {{0x0705, 0, 0}}},
      {1, 4200, 4200, 0, {{0x0700, 4200, 4200}}},
      {1, 4200, 4200, 0x80001, {{0x0700, 4200, 4200}, {0x0702, 4200, 4200}}},
      {1, 300, 300, 0x10002101, {{0x0700, 300, 300}}},
      {2, 1800, 0, 0, {{0x0703, 1800, 0}}},
      {3, 2500, 0, 0, {{0x0701, 2500, 0}}},
      {4, 10, 10, 0x80001, {}},
      {0xFFFFFFFFu, 10, 10, 0, {}},
  };
  for (const auto& c : cases) {
    // Empties the queue before clearing the list, so that messages such as the stop reported by
    // fnInit do not count towards this case.
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    g_sinkMessages.clear();
    const camrec::RecorderEvent e{c.type, c.time, c.finalTime, c.code, {0, 0, 0}, 0, 0};
    // Called directly on the test's thread. The sink only posts, so the list stays empty until the
    // loop below dispatches the messages.
    EXPECT_EQ(voxcap::RecorderEventSink(&e, nullptr), 0);
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    EXPECT_EQ(g_sinkMessages, c.posted) << "type " << c.type << " code " << c.code;
  }
  // The recorder goes before the window it posts to. The fnStop in TearDown then finds nothing
  // left to release.
  fnStop();
  DestroyWindow(window);
}
