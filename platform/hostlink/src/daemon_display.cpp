// The daemon shows the shared screen the programs draw into. They draw from
// other processes, so no damage is reported here: a watcher compares the
// screen with what was last shown and marks what changed.
#include "daemon_display.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ce/displaybackend.h"
#include "ce/screenhost.h"

namespace ce::hostlink {
namespace {

// The whole screen as the back end sees it; windows are the broker's.
class SharedScreen : public ScreenHost {
 public:
  explicit SharedScreen(uint16_t* pixels) : fb_(pixels) {}
  FrameBuffer& frame_buffer() override { return fb_; }
  Exposures place_window(uint32_t, const ScreenRect&, bool, bool) override { return {}; }
  Exposures remove_window(uint32_t) override { return {}; }
  Region visible_region(uint32_t) override { return Region(); }
  uint32_t window_at(int32_t, int32_t) override { return 0; }
  std::vector<uint32_t> z_order() override { return {}; }

 private:
  FrameBuffer fb_;
};

// What a person does in the window goes through the broker's routing.
class Input : public DisplayInput {
 public:
  explicit Input(Broker& b) : broker_(b) {}
  void pen(PenAction a, int32_t x, int32_t y) override {
    const char* n = a == PenAction::kDown ? "down" : a == PenAction::kUp ? "up" : "move";
    broker_.handle(-1, {"pen", n, std::to_string(x), std::to_string(y)});
  }
  void key(uint32_t vk, bool down) override {
    broker_.handle(-1, {"key", std::to_string(vk), down ? "down" : "up"});
  }
  // Closing the window ends the session as SIGTERM does.
  void close() override { ::kill(::getpid(), SIGTERM); }

 private:
  Broker& broker_;
};

void watch(SharedScreen* host) {
  FrameBuffer& fb = host->frame_buffer();
  const int32_t w = fb.width(), h = fb.height();
  std::vector<uint16_t> shown(size_t(w) * size_t(h));
  for (;;) {
    {
      std::lock_guard lk(fb.lock());
      const uint16_t* px = fb.pixels();
      for (int32_t y = 0; y < h; ++y) {
        const size_t row = size_t(y) * size_t(w);
        if (std::memcmp(&shown[row], px + row, size_t(w) * 2) == 0) continue;
        std::memcpy(&shown[row], px + row, size_t(w) * 2);
        fb.damage({0, y, w, y + 1});
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

}  // namespace

bool start_display(Broker& broker, uint16_t* screen, std::string* error) {
  // Headless: nothing is shown; snapshots are the broker's "snap".
  const char* want = std::getenv("TREK_DISPLAY");
  if (!want || !*want || std::string(want) == "headless") return true;
  if (!screen) {
    *error = "no shared screen";
    return false;
  }
  // Both live as long as the daemon.
  auto* host = new SharedScreen(screen);
  set_screen_host(host);
  if (!display_start(new Input(broker), error)) return false;
  std::thread(watch, host).detach();
  return true;
}

}  // namespace ce::hostlink
