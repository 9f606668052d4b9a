// The video play view over the real player library: opened, played and
// closed again and again while the player's threads (decoder, picture
// presenter, the wave device's own) are still at work. Each close frees the
// library; nothing of it may run afterwards, and no thread may be left.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ce/clock.h"
#include "ce/module.h"
#include "ce/utf.h"
#include "cetest/deviceroot.h"
#include "photoview/videoplay.h"
#include "support/gridfixture.h"
#include "support/videofixture.h"

namespace {

namespace fs = std::filesystem;

size_t ThreadCount() {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::end(it);
       it.increment(ec))
    ++n;
  return n;
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether a library of that file is loaded in this process now.
bool Loaded(const fs::path& file) {
  void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  ::dlclose(h);
  return true;
}

TEST(VideoPlayer, OpenPlayCloseWhileThePlayersThreadsRunLeavesNothingBehind) {
  if (!Have("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  const char* env = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(env, nullptr) << "run through ctest";
  const fs::path bin = fs::absolute(env);
  ASSERT_TRUE(fs::exists(bin / "Playcore.dll"));
  cetest::TempDeviceRoot root("videoplayer");
  fs::create_directories(root.path() / "HDD" / "USER");
  fs::create_directories(root.path() / "sdmmc" / "DCIM");
  // A camera-like clip: pictures and sound, long enough to be cut short.
  const fs::path clip = root.path() / "sdmmc" / "DCIM" / "clip.mp4";
  const std::string make =
      "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i "
      "sine=frequency=440:sample_rate=8000 -t 4 -c:v mpeg4 -c:a aac -shortest '" +
      clip.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ce::set_system_dir(bin.string());
  ce::virtual_clock_enable(10000);
  const size_t before = ThreadCount();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto host = std::make_unique<pvtest::VideoHost>();
    pvtest::NoteLink link;
    host->Attach(std::make_unique<VideoPlayView>(nullptr, nullptr, u"\\sdmmc\\DCIM\\clip.mp4"));
    host->view->SetNavLink(&link);
    ASSERT_EQ(host->view->Open(host->window), 1);
    ASSERT_TRUE(Loaded(bin / "Playcore.dll"));
    // Closed at a different point of the play each round: in the first
    // buffers, between two, near a picture's time.
    pvtest::RunFor(uint32_t(1 + (round * 137) % 900));
    // Real time for the player's threads to reach their writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
    host.reset();
    EXPECT_FALSE(Loaded(bin / "Playcore.dll")) << "the view keeps the player library";
    // The clock goes on: a device left open would call back now.
    pvtest::RunFor(600);
  }
  size_t after = ThreadCount();
  for (int i = 0; i < 200 && after > before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    after = ThreadCount();
  }
  EXPECT_EQ(after, before) << "threads left running after the views closed";
  ce::virtual_clock_disable();
  ce::set_system_dir("");
}

// Found with the media application crashing on a video after other view
// libraries had come and gone: each carries this view and registered the
// canvas class once, so the canvas of a later open ran the procedure of a
// library since freed. A class left behind stands for that library here.
int g_foreignCalls = 0;
LRESULT CALLBACK ForeignCanvas(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  ++g_foreignCalls;
  return DefWindowProcW(w, m, wp, lp);
}

class VideoCanvasClass : public pvtest::VideoTest {};

TEST_F(VideoCanvasClass, EachOpenUsesItsOwnProcedureAndTheCloseLeavesNoClass) {
  WNDCLASSW left{};
  left.lpfnWndProc = &ForeignCanvas;
  left.lpszClassName = kVideoCanvasClass;
  ASSERT_NE(RegisterClassW(&left), 0);
  g_foreignCalls = 0;
  const std::u16string clip = Clip("clip.mp4", pvtest::Wav(5000));
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open == 0 ? "over a class left behind" : "again");
    host_->result = -1;
    host_->Attach(std::make_unique<VideoPlayView>(nullptr, nullptr, clip.c_str()));
    ASSERT_EQ(host_->view->Open(host_->window), 1);
    const HWND canvas = host_->view->Canvas();
    ASSERT_NE(canvas, nullptr);
    // The canvas hands its keys to the view: Escape closes it.
    SendMessageW(canvas, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(host_->result, kVideoClosed);
    host_->view.reset();
    pvtest::PumpAll();
  }
  EXPECT_EQ(g_foreignCalls, 0) << "the canvas ran another library's procedure";
  // Nothing of the freed view is left for the next library to find.
  WNDCLASSW probe = left;
  ASSERT_NE(RegisterClassW(&probe), 0) << "the class outlived the view";
  UnregisterClassW(kVideoCanvasClass, nullptr);
}

}  // namespace
