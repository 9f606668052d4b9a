// A program under the daemon draws into the device's shared screen and
// places its top-level windows in the broker's table, so the z-order and
// the clipping are one for every program. Local window ids map to the
// broker's handles; other programs' windows are not this host's to report.
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "ce/hostlink.h"
#include "ce/kernel.h"
#include "ce/screenhost.h"
#include "ce/utf.h"
#include "screen_host.h"

namespace ce::hostlink {
namespace {

// Turns each screen call into a text request to the broker through control(). A reply is read as a
// status word, "ok" on success, followed by its values. Callers use local ids for this program's
// windows, so broker handles are translated both ways here.
class BrokerScreenHost : public ScreenHost {
 public:
  explicit BrokerScreenHost(uint16_t* pixels) : fb_(pixels) {}

  FrameBuffer& frame_buffer() override { return fb_; }

  Exposures place_window(uint32_t id, const ScreenRect& rect, bool visible, bool to_top) override {
    std::lock_guard lk(m_);
    const std::string x = std::to_string(rect.left), y = std::to_string(rect.top);
    const std::string cx = std::to_string(rect.width()), cy = std::to_string(rect.height());
    auto it = hwnd_.find(id);
    // An id with no handle yet is created at the broker; a known one is only updated. The class
    // and title come from an earlier name_window, else "Window" and an empty title.
    if (it == hwnd_.end()) {
      auto name = names_.find(id);
      const std::string cls = name == names_.end() ? "Window" : name->second.first;
      const std::string title = name == names_.end() ? "" : name->second.second;
      // The window keeps its own handle (from this program's range).
      const int flags = (visible ? 1 : 0) | (topmost_.count(id) ? 2 : 0);
      // Bit 0 of the flags means visible and bit 1 top-most, so a visible top-most window sends 3.
      // The local id goes last as the handle wished for; the broker may answer with another, which
      // is why both maps exist.
      auto a = control({"win_create", cls, title, x, y, cx, cy, std::to_string(flags), "0",
                        std::to_string(GetCurrentThreadId()), std::to_string(id)});
      // On failure nothing is recorded, so the next place_window for this id tries to create it
      // again.
      if (a.size() != 2 || a[0] != "ok") return {};
      const uint32_t h = static_cast<uint32_t>(std::stoul(a[1]));
      hwnd_[id] = h;
      local_[h] = id;
    } else {
      const std::string h = std::to_string(it->second);
      control({"win_pos", h, x, y, cx, cy});
      control({"win_show", h, visible ? "1" : "0"});
      if (to_top) control({"win_top", h});
    }
    // Asked once, after position, visibility and order are all set, so the areas returned reflect
    // the final state.
    return exposures();
  }

  Exposures remove_window(uint32_t id) override {
    std::lock_guard lk(m_);
    auto it = hwnd_.find(id);
    if (it == hwnd_.end()) return {};
    control({"win_destroy", std::to_string(it->second)});
    // The handle is read through the iterator here, so the entry in hwnd_ must go last. It must
    // also be gone before exposures(), which asks about each window still in that map.
    local_.erase(it->second);
    names_.erase(id);
    topmost_.erase(id);
    hwnd_.erase(it);
    return exposures();
  }

  Region visible_region(uint32_t id) override {
    std::lock_guard lk(m_);
    auto it = hwnd_.find(id);
    // An id never placed, or already removed, has an empty region, and the broker is not asked.
    return it == hwnd_.end() ? Region() : region({"win_region", std::to_string(it->second)});
  }

  uint32_t window_at(int32_t x, int32_t y) override {
    std::lock_guard lk(m_);
    auto a = control({"win_at", std::to_string(x), std::to_string(y)});
    if (a.size() != 2 || a[0] != "ok") return 0;
    auto it = local_.find(static_cast<uint32_t>(std::stoul(a[1])));
    // Another program's window in front at this point gives 0, the same as no window at all.
    return it == local_.end() ? 0 : it->second;
  }

  std::vector<uint32_t> z_order() override {
    std::lock_guard lk(m_);
    std::vector<uint32_t> ids;
    auto a = control({"win_list"});
    // Handles start at index 1, after the status word. The broker's list spans programs, so
    // handles missing from local_ are skipped while the front-to-back order is kept.
    for (size_t i = 1; a.size() > 1 && a[0] == "ok" && i < a.size(); ++i) {
      auto it = local_.find(static_cast<uint32_t>(std::stoul(a[i])));
      if (it != local_.end()) ids.push_back(it->second);
    }
    return ids;
  }

  void keep_on_top(uint32_t id) override {
    std::lock_guard lk(m_);
    // Only noted here: the broker learns of it through the flags of win_create, so it must come
    // before the window's first place_window.
    topmost_.insert(id);
  }

  void name_window(uint32_t id, const std::u16string& cls, const std::u16string& title) override {
    std::lock_guard lk(m_);
    // Kept even before the window exists, since win_create reads it from here. For a window
    // already created only the title is sent on, not the class.
    names_[id] = {to_utf8(cls.empty() ? u"Window" : cls), to_utf8(title)};
    // A title changed later.
    auto it = hwnd_.find(id);
    if (it != hwnd_.end()) control({"win_title", std::to_string(it->second), to_utf8(title)});
  }

  uint32_t find_other(const std::u16string& cls, const std::u16string& title,
                      uint32_t* process) override {
    std::lock_guard lk(m_);
    auto a = control({"win_find", to_utf8(cls), to_utf8(title)});
    if (a.size() != 3 || a[0] != "ok") return 0;
    const uint32_t h = static_cast<uint32_t>(std::stoul(a[1]));
    if (local_.count(h)) return 0;  // this program's own, found locally already
    if (process) *process = static_cast<uint32_t>(std::stoul(a[2]));
    return h;
  }

  bool other_owner(uint32_t hwnd, uint32_t* thread, uint32_t* process) override {
    std::lock_guard lk(m_);
    // Own windows are refused, so the caller must look those up locally.
    if (local_.count(hwnd)) return false;
    auto a = control({"win_info", std::to_string(hwnd)});
    if (a.size() < 3 || a[0] != "ok") return false;
    *process = static_cast<uint32_t>(std::stoul(a[1]));
    *thread = static_cast<uint32_t>(std::stoul(a[2]));
    return true;
  }

  bool show_other(uint32_t hwnd, bool visible) override {
    std::lock_guard lk(m_);
    if (local_.count(hwnd)) return false;
    // The state is read before win_show changes it, because the result tells whether the window
    // was visible before the call.
    auto info = control({"win_info", std::to_string(hwnd)});
    if (info.size() < 7 || info[0] != "ok") return false;
    control({"win_show", std::to_string(hwnd), visible ? "1" : "0"});
    return info[6] == "1";
  }

  void activate(uint32_t id, bool withOwned) override {
    std::lock_guard lk(m_);
    auto it = hwnd_.find(id);
    // Bit 0 of a handle carries the "with owned windows" flag, which works because the broker's
    // handles are even: 0x00800002 is sent as 0x00800003.
    if (it != hwnd_.end())
      control({"win_raise", std::to_string(it->second | (withOwned ? 1u : 0u))});
  }

  bool foreground(uint32_t* hwnd) override {
    std::lock_guard lk(m_);
    auto a = control({"win_foreground"});
    if (a.size() != 2 || a[0] != "ok") return false;
    const uint32_t h = static_cast<uint32_t>(std::stoul(a[1]));
    // The caller gets a local id for one of this program's windows and the broker's handle for
    // another program's.
    auto it = local_.find(h);
    *hwnd = it == local_.end() ? h : it->second;
    return true;
  }

  bool raise_other(uint32_t hwnd) override {
    std::lock_guard lk(m_);
    // The flag bit is masked off for the lookup, since local_ holds plain handles, but stays in
    // the request so that owned windows are raised too.
    if (local_.count(hwnd & ~1u)) return false;
    auto a = control({"win_raise", std::to_string(hwnd)});
    return !a.empty() && a[0] == "ok";
  }

 private:
  static Region region(const std::vector<std::string>& request) {
    Region r;
    auto a = control(request);
    if (a.empty() || a[0] != "ok") return r;
    // Each value is one rectangle as "left top right bottom"; one that does not parse is skipped.
    // Clipping to the screen keeps drawing inside the pixels: "-10 0 50 20" becomes 0, 0, 50, 20.
    for (size_t i = 1; i < a.size(); ++i) {
      std::istringstream in(a[i]);
      ScreenRect b;
      if (in >> b.left >> b.top >> b.right >> b.bottom)
        r.add(b.intersect({0, 0, screen_width(), screen_height()}));
    }
    return r;
  }

  // What the last change uncovered of this program's windows (under m_).
  Exposures exposures() {
    Exposures out;
    // One request per window of this program; those with nothing to repaint are left out of the
    // result.
    for (const auto& [id, h] : hwnd_) {
      Region r = region({"win_paints", std::to_string(h)});
      if (!r.empty()) out.emplace_back(id, std::move(r));
    }
    return out;
  }

  // Held across the broker's round trip, so the maps cannot change between a request and the use
  // of its reply. It is not recursive: region() and exposures() run with it held and must not lock
  // it.
  std::mutex m_;
  FrameBuffer fb_;
  // This map and local_ are inverses of each other and must be changed together.
  std::map<uint32_t, uint32_t> hwnd_;                              // local id -> broker handle
  std::map<uint32_t, uint32_t> local_;                             // broker handle -> local id
  std::map<uint32_t, std::pair<std::string, std::string>> names_;  // class, title (UTF-8)
  std::set<uint32_t> topmost_;  // windows made WS_EX_TOPMOST, told before their first place
};

}  // namespace

void install_shared_screen() {
  uint16_t* pixels = shared_screen();
  if (!pixels) return;
  // Created on the first successful call only; a later call installs the same host again.
  static auto* host = new BrokerScreenHost(pixels);  // outlives every caller
  set_screen_host(host);
}

}  // namespace ce::hostlink
