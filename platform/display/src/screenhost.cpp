// The in-process screen host: one frame buffer and the z-ordered list of
// top-level windows, each clipped by those above it.
#include "ce/screenhost.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace ce {

namespace {

// Works out on demand which pixels each window may draw, from the z-order list alone. A change
// takes the regions before it, edits the list and returns what each window gained, so the caller
// knows what needs repainting. The public calls that touch the list hold one mutex; the private
// helpers expect it held already and must not lock it again.
class LocalScreenHost : public ScreenHost {
 public:
  FrameBuffer& frame_buffer() override { return fb_; }

  Exposures place_window(uint32_t id, const ScreenRect& rect, bool visible, bool to_top) override {
    std::lock_guard lk(m_);
    auto before = regions();
    auto it =
        std::find_if(order_.begin(), order_.end(), [&](const Entry& e) { return e.id == id; });
    if (it == order_.end()) {
      // A new id starts on top whatever `to_top` says; the flag matters only for a window already
      // listed.
      order_.insert(order_.begin(), Entry{id, rect, visible});
    } else {
      it->rect = rect;
      it->visible = visible;
      // Raising keeps the others in order: A B C with C raised becomes C A B.
      if (to_top) std::rotate(order_.begin(), it, it + 1);
    }
    return exposed(before);
  }

  Exposures remove_window(uint32_t id) override {
    std::lock_guard lk(m_);
    auto before = regions();
    std::erase_if(order_, [&](const Entry& e) { return e.id == id; });
    return exposed(before);
  }

  Region visible_region(uint32_t id) override {
    std::lock_guard lk(m_);
    auto all = regions();
    auto it = all.find(id);
    return it == all.end() ? Region() : it->second;
  }

  uint32_t window_at(int32_t x, int32_t y) override {
    std::lock_guard lk(m_);
    for (const auto& e : order_)
      if (e.visible && e.rect.contains(x, y)) return e.id;
    return 0;
  }

  std::vector<uint32_t> z_order() override {
    std::lock_guard lk(m_);
    std::vector<uint32_t> ids;
    for (const auto& e : order_) ids.push_back(e.id);
    return ids;
  }

 private:
  struct Entry {
    uint32_t id;
    ScreenRect rect;
    bool visible;
  };

  // Goes from the top down, gathering the area covered so far. {0, 23, 240, 320} under {20, 40,
  // 120, 140} keeps 240 * 297 - 100 * 100 = 61280 pixels. A hidden window gets an empty region and
  // covers nothing.
  std::map<uint32_t, Region> regions() const {
    std::map<uint32_t, Region> out;
    Region above;
    for (const auto& e : order_) {
      Region r;
      if (e.visible) {
        r.add(e.rect.intersect({0, 0, fb_.width(), fb_.height()}));
        r.subtract(above);
        above.add(e.rect);
      }
      out[e.id] = std::move(r);
    }
    return out;
  }

  // Windows that only lost area are left out; an id absent from `before` gains its whole region.
  Exposures exposed(const std::map<uint32_t, Region>& before) const {
    Exposures out;
    for (auto& [id, now] : regions()) {
      Region gained = now;
      auto it = before.find(id);
      if (it != before.end()) gained.subtract(it->second);
      if (!gained.empty()) out.emplace_back(id, std::move(gained));
    }
    return out;
  }

  std::mutex m_;
  std::vector<Entry> order_;  // top first
  FrameBuffer fb_;
};

LocalScreenHost& local() {
  static auto* host = new LocalScreenHost;  // outlives static destructors of callers
  return *host;
}

std::atomic<ScreenHost*> installed{nullptr};

}  // namespace

// With no host installed the local one answers, so installing null brings it back.
ScreenHost& screen_host() {
  ScreenHost* h = installed.load();
  return h ? *h : local();
}

void set_screen_host(ScreenHost* host) { installed.store(host); }

}  // namespace ce
