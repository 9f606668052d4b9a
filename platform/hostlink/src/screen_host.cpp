// A program under the daemon draws into the device's shared screen and
// places its top-level windows in the broker's table, so the z-order and
// the clipping are one for every program. Local window ids map to the
// broker's handles; other programs' windows are not this host's to report.
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "ce/hostlink.h"
#include "ce/kernel.h"
#include "ce/screenhost.h"
#include "screen_host.h"

namespace ce::hostlink {
namespace {

class BrokerScreenHost : public ScreenHost {
 public:
  explicit BrokerScreenHost(uint16_t* pixels) : fb_(pixels) {}

  FrameBuffer& frame_buffer() override { return fb_; }

  Exposures place_window(uint32_t id, const ScreenRect& rect, bool visible, bool to_top) override {
    std::lock_guard lk(m_);
    const std::string x = std::to_string(rect.left), y = std::to_string(rect.top);
    const std::string cx = std::to_string(rect.width()), cy = std::to_string(rect.height());
    auto it = hwnd_.find(id);
    if (it == hwnd_.end()) {
      auto a = control({"win_create", "Window", "", x, y, cx, cy, visible ? "1" : "0", "0",
                        std::to_string(GetCurrentThreadId())});
      if (a.size() != 2 || a[0] != "ok") return {};
      const uint32_t h = static_cast<uint32_t>(std::stoul(a[1]));
      hwnd_[id] = h;
      local_[h] = id;
    } else {
      const std::string h = std::to_string(it->second);
      control({"win_pos", h, x, y, cx, cy});
      control({"win_show", h, visible ? "1" : "0"});
      if (to_top) control({"win_raise", h});
    }
    return exposures();
  }

  Exposures remove_window(uint32_t id) override {
    std::lock_guard lk(m_);
    auto it = hwnd_.find(id);
    if (it == hwnd_.end()) return {};
    control({"win_destroy", std::to_string(it->second)});
    local_.erase(it->second);
    hwnd_.erase(it);
    return exposures();
  }

  Region visible_region(uint32_t id) override {
    std::lock_guard lk(m_);
    auto it = hwnd_.find(id);
    return it == hwnd_.end() ? Region() : region({"win_region", std::to_string(it->second)});
  }

  uint32_t window_at(int32_t x, int32_t y) override {
    std::lock_guard lk(m_);
    auto a = control({"win_at", std::to_string(x), std::to_string(y)});
    if (a.size() != 2 || a[0] != "ok") return 0;
    auto it = local_.find(static_cast<uint32_t>(std::stoul(a[1])));
    return it == local_.end() ? 0 : it->second;
  }

  std::vector<uint32_t> z_order() override {
    std::lock_guard lk(m_);
    std::vector<uint32_t> ids;
    auto a = control({"win_list"});
    for (size_t i = 1; a.size() > 1 && a[0] == "ok" && i < a.size(); ++i) {
      auto it = local_.find(static_cast<uint32_t>(std::stoul(a[i])));
      if (it != local_.end()) ids.push_back(it->second);
    }
    return ids;
  }

 private:
  static Region region(const std::vector<std::string>& request) {
    Region r;
    auto a = control(request);
    if (a.empty() || a[0] != "ok") return r;
    for (size_t i = 1; i < a.size(); ++i) {
      std::istringstream in(a[i]);
      ScreenRect b;
      if (in >> b.left >> b.top >> b.right >> b.bottom)
        r.add(b.intersect({0, 0, kScreenWidth, kScreenHeight}));
    }
    return r;
  }

  // What the last change uncovered of this program's windows (under m_).
  Exposures exposures() {
    Exposures out;
    for (const auto& [id, h] : hwnd_) {
      Region r = region({"win_paints", std::to_string(h)});
      if (!r.empty()) out.emplace_back(id, std::move(r));
    }
    return out;
  }

  std::mutex m_;
  FrameBuffer fb_;
  std::map<uint32_t, uint32_t> hwnd_;   // local id -> broker handle
  std::map<uint32_t, uint32_t> local_;  // broker handle -> local id
};

}  // namespace

void install_shared_screen() {
  uint16_t* pixels = shared_screen();
  if (!pixels) return;
  static auto* host = new BrokerScreenHost(pixels);  // outlives every caller
  set_screen_host(host);
}

}  // namespace ce::hostlink
