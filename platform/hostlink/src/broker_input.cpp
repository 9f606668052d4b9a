// Messages between programs and the device's input. Each program that has
// windows runs a pump that takes the items queued for it here ("msg_take")
// and plays them into its window layer:
//   post HWND MSG WP LP [ring] | bcast MSG WP LP | send ID HWND MSG WP LP [DW DATA]
//   reply ID RESULT [ERROR] | pen ACTION X Y | key VK DOWN REPEAT FOREGROUND
//   paint HWND | show HWND 0|1 | setpos HWND AFTER X Y CX CY FLAGS | idle TOKEN
// A send never blocks the broker: the sender waits in its own program
// (serving what is sent to it meanwhile) until its reply comes as an item.
// Only WM_COPYDATA's buffer crosses (DW DATA); other lParams are numbers.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "broker.h"
#include "broker_fields.h"
#include "ce/devicewide.h"
#include "ce/error.h"
#include "ce/utf.h"

namespace ce::hostlink {
namespace {

using Answer = std::vector<std::string>;

constexpr DWORD kInvalidWindow = 1400;
constexpr DWORD kHotKeyTaken = 1409;     // ERROR_HOTKEY_ALREADY_REGISTERED
constexpr DWORD kHotKeyUnknown = 1419;   // ERROR_HOTKEY_NOT_REGISTERED
constexpr uint32_t kBroadcast = 0xFFFF;  // HWND_BROADCAST
constexpr uint32_t kHotKeyMessage = 0x0312;
constexpr uint32_t kModKeyUp = 0x1000;
// First auto-repeat of a held key, then one every period.
constexpr uint32_t kRepeatDelayMs = 500;
constexpr uint32_t kRepeatPeriodMs = 100;
constexpr uint32_t kHoldSettleMs = 250;

Answer ok() { return {"ok"}; }
Answer err(DWORD code) { return {"err", std::to_string(code)}; }
std::string text(uint64_t v) { return std::to_string(v); }

std::u16string fold(const std::string& name) {
  std::u16string s = ce::from_utf8(name);
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return s;
}

}  // namespace

void Broker::push(int slot, std::vector<std::string> item) {
  if (slot < 0) return;
  inbox_[slot].push_back(std::move(item));
  inbox_cv_.notify_all();
}

int Broker::route(uint32_t hwnd) {
  if (const TopWindow* w = windows_.find(hwnd & ~1u)) return w->slot >= 0 ? w->slot : -2;
  const int s = ce::dev::window_slot(hwnd);
  if (s < 0 || !table_) return -1;
  ce::dev::Lock lk(table_);
  return table_->procs[s].state == ce::dev::kProcRunning ? s : -1;
}

void Broker::notify_paints(int except) {
  for (uint32_t h : windows_.awaiting_paint()) {
    const TopWindow* w = windows_.find(h);
    if (w && w->slot >= 0 && w->slot != except) push(w->slot, {"paint", text(h)});
  }
}

uint32_t Broker::atom(const std::string& name) {
  const std::u16string key = fold(name);
  auto it = atoms_.find(key);
  if (it != atoms_.end()) return it->second;
  if (next_atom_ > 0xFFFF) return 0;
  return atoms_[key] = next_atom_++;
}

// The windows go first, in one hold of wm_ with the end: a program woken by
// the end (the shell's watchdog handing the screen back) finds none of them
// still in front, and nothing is routed to the slot in between.
void Broker::release_program(int slot, DWORD code) {
  std::lock_guard lk(wm_);
  windows_.release_slot(slot);
  inbox_.erase(slot);
  // Senders waiting on it fail as on any dead window; its own sends' replies
  // have nobody to go to.
  for (auto it = sends_.begin(); it != sends_.end();) {
    if (it->second.to == slot) push(it->second.from, {"reply", it->second.from_id, "0", "1400"});
    if (it->second.to == slot || it->second.from == slot)
      it = sends_.erase(it);
    else
      ++it;
  }
  std::erase_if(hotkeys_, [&](const HotKey& k) { return k.slot == slot; });
  std::erase_if(boxes_, [&](const auto& b) { return b.second == slot; });
  if (pen_slot_ == slot) pen_slot_ = -1;
  if (capture_ && ce::dev::window_slot(capture_) == slot) capture_ = 0;
  notify_paints(slot);
  if (table_) {
    ce::dev::Lock tl(table_);
    ce::dev::release_process(table_, static_cast<uint32_t>(slot), code);
  }
  inbox_cv_.notify_all();
}

std::vector<std::string> Broker::message_request(int slot, const std::vector<std::string>& r) {
  const std::string& c = r[0];
  std::unique_lock lk(wm_);
  if (c == "msg_open") {
    // The program's first window: from now on it is asked whether it is
    // idle, before its pump has taken anything.
    if (slot < 0) return err(ERROR_INVALID_PARAMETER);
    inbox_[slot];
    return ok();
  }
  if (c == "msg_take") {
    if (slot < 0) return err(ERROR_INVALID_PARAMETER);
    inbox_[slot];  // from now on broadcasts reach this program
    // Bounded, so a pump notices a broker that went away.
    inbox_cv_.wait_for(lk, std::chrono::seconds(1),
                       [&] { return !inbox_.count(slot) || !inbox_[slot].empty(); });
    auto it = inbox_.find(slot);
    if (it == inbox_.end() || it->second.empty()) return ok();
    Answer a{"ok"};
    auto item = std::move(it->second.front());
    it->second.pop_front();
    a.insert(a.end(), item.begin(), item.end());
    inbox_cv_.notify_all();  // wait-idle looks at empty inboxes
    return a;
  }
  if (c == "msg_post" && (r.size() == 5 || (r.size() == 6 && r[5] == "ring"))) {
    const uint32_t hwnd = word(r[1]);
    // The receiver reads them as numbers.
    (void)word(r[2]);
    (void)number(r[3]);
    (void)number(r[4]);
    if (hwnd == kBroadcast) {
      std::set<int> slots;
      for (const auto& [s, q] : inbox_) slots.insert(s);
      for (uint32_t h : windows_.z_order())
        if (windows_.find(h)->slot >= 0) slots.insert(windows_.find(h)->slot);
      slots.erase(slot);  // the sender posts to its own windows itself
      for (int s : slots) push(s, {"bcast", r[2], r[3], r[4]});
      return ok();
    }
    const int to = route(hwnd);
    if (to == -1) return err(kInvalidWindow);
    Answer item{"post", r[1], r[2], r[3], r[4]};
    if (r.size() == 6) item.push_back(r[5]);  // after what the receiver's ring holds
    push(to, std::move(item));
    return ok();
  }
  if (c == "msg_send" && (r.size() == 6 || r.size() == 8)) {
    const uint32_t hwnd = word(r[2]);
    (void)word(r[3]);
    (void)number(r[4]);
    (void)number(r[5]);
    if (r.size() == 8) (void)word(r[6]);
    const int to = route(hwnd);
    if (to == -1) return err(kInvalidWindow);
    if (to == -2) return {"ok", "done", "0"};  // the host's windows have no procedure
    const uint64_t id = next_send_++;
    sends_[id] = PendingSend{slot, r[1], to};
    Answer item{"send", text(id), r[2], r[3], r[4], r[5]};
    if (r.size() == 8) item.insert(item.end(), {r[6], r[7]});
    // Last, the sending program, which the receiver may check.
    uint32_t from = 0;
    if (table_ && slot >= 0) {
      ce::dev::Lock tl(table_);
      from = table_->procs[slot].id;
    }
    item.push_back(text(from));
    push(to, std::move(item));
    return ok();
  }
  if (c == "msg_reply" && r.size() >= 3) {
    (void)number(r[2]);
    if (r.size() > 3) (void)word(r[3]);
    auto it = sends_.find(number(r[1]));
    if (it == sends_.end()) return ok();  // its sender ended: the reply is dropped
    Answer item{"reply", it->second.from_id, r[2]};
    if (r.size() > 3) item.push_back(r[3]);
    push(it->second.from, std::move(item));
    sends_.erase(it);
    return ok();
  }
  if (c == "msg_register" && r.size() == 2) {
    if (r[1].empty()) return err(ERROR_INVALID_PARAMETER);
    const uint32_t a = atom(r[1]);
    return a ? Answer{"ok", text(a)} : err(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (c == "msg_idle" && r.size() == 3) {
    auto it = idle_answers_.find(number(r[1]));
    if (it != idle_answers_.end()) {
      ++it->second.first;
      if (r[2] != "1") it->second.second = false;
      inbox_cv_.notify_all();
    }
    return ok();
  }
  if (c == "msg_setpos" && r.size() == 8) {
    const uint32_t hwnd = word(r[1]) & ~1u;
    const int64_t after = signed_number(r[2], INT64_MIN, INT64_MAX);
    const int32_t x = coordinate(r[3]), y = coordinate(r[4]);
    const int32_t cx = coordinate(r[5]), cy = coordinate(r[6]);
    const uint32_t flags = word(r[7]);
    const int to = route(hwnd);
    if (to == -1) return err(kInvalidWindow);
    if (to >= 0) {
      push(to, {"setpos", text(hwnd), r[2], r[3], r[4], r[5], r[6], r[7]});
      return ok();
    }
    // The host's window is placed here.
    const TopWindow* w = windows_.find(hwnd);
    const Box& now = w->box;
    const int64_t left = (flags & 2) ? now.left : x, top = (flags & 2) ? now.top : y;
    const int64_t width = (flags & 1) ? int64_t{now.right} - now.left : std::max(cx, 0);
    const int64_t height = (flags & 1) ? int64_t{now.bottom} - now.top : std::max(cy, 0);
    windows_.move(hwnd, checked_box(left, top, width, height, "msg_setpos"));
    if (flags & 0x40) windows_.show(hwnd, true);
    if (flags & 0x80) windows_.show(hwnd, false);
    if (!(flags & 4) && (after == 0 || static_cast<int32_t>(after) == -1))
      windows_.bring_to_top(hwnd);
    notify_paints(slot);
    return ok();
  }
  if (c == "answer" && r.size() == 2) {
    const uint64_t id = number(r[1]);
    if (id == 0 || id > 0xFFFF) return err(ERROR_INVALID_PARAMETER);
    box_answer_ = static_cast<uint32_t>(id);
    // An open box waits in its own loop: wake it to take the answer.
    for (const auto& [hwnd, s] : boxes_) push(s, {"post", text(hwnd), "0", "0", "0"});
    return ok();
  }
  if (c == "msg_box_take") {
    const uint32_t a = std::exchange(box_answer_, 0);
    return {"ok", text(a)};
  }
  if ((c == "msg_box_open" || c == "msg_box_close") && r.size() == 2) {
    if (slot < 0) return err(ERROR_INVALID_PARAMETER);
    const uint32_t hwnd = word(r[1]);
    if (c == "msg_box_open")
      boxes_[hwnd] = slot;
    else
      boxes_.erase(hwnd);
    return ok();
  }
  if (c == "pen_capture" && r.size() == 2) {
    // A program takes the pen for one of its windows, or gives it back.
    const uint32_t hwnd = word(r[1]) & ~1u;
    if (hwnd && route(hwnd) != slot) return err(kInvalidWindow);
    if (!hwnd && capture_ && route(capture_) != slot && route(capture_) >= 0) return ok();
    capture_ = hwnd;
    return ok();
  }
  if (c == "hotkey_add" && r.size() == 5) {
    HotKey k{word(r[1]) & ~1u, word(r[2]), word(r[3]), word(r[4]) & 0xFF, slot};
    if (route(k.hwnd) == -1) return err(kInvalidWindow);
    for (const HotKey& o : hotkeys_)
      if (o.vk == k.vk && (o.mods & 0xF) == (k.mods & 0xF) && !(o.hwnd == k.hwnd && o.id == k.id))
        return err(kHotKeyTaken);
    std::erase_if(hotkeys_, [&](const HotKey& o) { return o.hwnd == k.hwnd && o.id == k.id; });
    hotkeys_.push_back(k);
    return ok();
  }
  if (c == "hotkey_del" && r.size() == 3) {
    const uint32_t hwnd = word(r[1]) & ~1u;
    const uint32_t id = word(r[2]);
    return std::erase_if(hotkeys_, [&](const HotKey& o) { return o.hwnd == hwnd && o.id == id; })
               ? ok()
               : err(kHotKeyUnknown);
  }
  if (c == "hotkey_free" && r.size() == 3) {
    // Whoever holds the key gives it up, so the caller may register it.
    const uint32_t mods = word(r[1]) & 0xF;
    const uint32_t vk = word(r[2]) & 0xFF;
    std::erase_if(hotkeys_, [&](const HotKey& o) { return o.vk == vk && (o.mods & 0xF) == mods; });
    return ok();
  }
  return err(ERROR_INVALID_FUNCTION);
}

std::vector<std::string> Broker::pen(int action, int32_t x, int32_t y) {
  if (table_) table_->keys[1] = action == 2 ? 0 : 1;
  std::lock_guard lk(wm_);
  // From down to up the pen stays with the program it went down on.
  int to = pen_slot_;
  if (action == 0 || to < 0) to = route(windows_.at(x, y));
  if (capture_ && route(capture_) >= 0) to = route(capture_);
  pen_slot_ = action == 2 ? -1 : to;
  static const char* const kActions[] = {"down", "move", "up"};
  push(to,
       {"pen", kActions[action], text(static_cast<uint32_t>(x)), text(static_cast<uint32_t>(y))});
  return ok();
}

std::vector<std::string> Broker::key(uint32_t vk, bool down, bool repeat) {
  vk &= 0xFF;
  uint32_t mods = 0;
  if (table_) {
    table_->keys[vk] = down ? 1 : 0;
    if (table_->keys[0x12]) mods |= 1;                        // MOD_ALT
    if (table_->keys[0x11]) mods |= 2;                        // MOD_CONTROL
    if (table_->keys[0x10]) mods |= 4;                        // MOD_SHIFT
    if (table_->keys[0x5B] || table_->keys[0x5C]) mods |= 8;  // MOD_WIN
  }
  std::lock_guard lk(wm_);
  for (const HotKey& k : hotkeys_) {
    if (k.vk != vk || (k.mods & 0xF) != mods) continue;
    // A release is reported only to a hot key registered with MOD_KEYUP.
    if (!down && !(k.mods & kModKeyUp)) return ok();
    const uint32_t low = down ? mods : (mods | kModKeyUp);
    push(route(k.hwnd),
         {"post", text(k.hwnd), text(kHotKeyMessage), text(k.id), text(low | (vk << 16))});
    return ok();
  }
  // Only a shown window that was activated takes keys; with none they go nowhere.
  const uint32_t fg = windows_.foreground();
  if (!fg) return ok();
  push(route(fg), {"key", text(vk), down ? "1" : "0", repeat ? "1" : "0", text(fg)});
  return ok();
}

// A program that asks waits for the others: its own asking thread is busy.
namespace {
// Whether no thread of process `pid` can run: each sleeps in a wait (none
// runnable, none in the middle of disk I/O). A process gone has none.
bool process_asleep(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(tasks.c_str());
  if (!d) return true;
  bool asleep = true;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string stat = tasks + "/" + e->d_name + "/stat";
    const int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // the thread ended
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    // pid (name) state ...: the name may hold spaces and parentheses.
    const std::string_view line(buf, static_cast<size_t>(n));
    const size_t close = line.rfind(')');
    const char state = close != line.npos && close + 2 < line.size() ? line[close + 2] : '?';
    if (state != 'S' && state != 'Z' && state != 'X') {
      asleep = false;
      break;
    }
  }
  ::closedir(d);
  return asleep;
}
}  // namespace

bool Broker::device_asleep(int except) {
  if (!table_ || !table_->clock_virtual.load()) return false;
  std::vector<pid_t> pids;
  {
    ce::dev::Lock tl(table_);
    for (uint32_t s = 0; s < ce::dev::kProcSlots; ++s)
      if (int(s) != except && table_->procs[s].state == ce::dev::kProcRunning)
        pids.push_back(static_cast<pid_t>(table_->procs[s].pid));
  }
  for (pid_t pid : pids)
    if (!process_asleep(pid)) return false;
  return !pids.empty();
}

std::vector<std::string> Broker::wait_idle(uint32_t ms, int except) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock lk(wm_);
  // Posts that went straight into a program's ring count as queued too.
  // So do input a program took in and is still handling, and receiver
  // bytes the device has not read off the port yet.
  auto empty = [&] {
    for (uint32_t s = 0; s < ce::dev::kProcSlots; ++s)
      if (int(s) != except && ce::dev::slot_busy(table_, s)) return false;
    if (gps_unread()) return false;
    return std::all_of(inbox_.begin(), inbox_.end(), [&](const auto& q) {
      return q.first == except ||
             (q.second.empty() && ce::dev::ring_idle(table_, uint32_t(q.first)));
    });
  };
  for (;;) {
    const bool quiet = sends_.empty() && empty();
    if (quiet) {
      // With every thread of the device asleep, nothing but the clock can
      // end a program's Sleep or timed wait (it polls for nothing that runs).
      lk.unlock();
      const bool asleep = device_asleep(except);
      lk.lock();
      // Every program with a pump says whether its window threads all wait.
      const uint64_t token = next_idle_++;
      std::vector<int> slots;
      for (auto& [s, q] : inbox_)
        if (s != except) slots.push_back(s);
      idle_answers_[token] = {0, true};
      for (int s : slots)
        push(s, asleep ? std::vector<std::string>{"idle", text(token), "asleep"}
                       : std::vector<std::string>{"idle", text(token)});
      const auto round =
          std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
      inbox_cv_.wait_until(lk, round, [&] { return idle_answers_[token].first >= slots.size(); });
      const auto answer = idle_answers_[token];
      idle_answers_.erase(token);
      const bool still = sends_.empty() && empty();
      if (answer.first >= slots.size() && answer.second && still) return ok();
    }
    if (std::chrono::steady_clock::now() >= until) return err(ERROR_TIMEOUT);
    inbox_cv_.wait_for(lk, std::chrono::milliseconds(2));
  }
}

void Broker::post_card(bool in) {
  std::lock_guard lk(wm_);
  // The shell's notices, then WM_DEVICECHANGE with DBT_DEVICEARRIVAL or
  // DBT_DEVICEREMOVECOMPLETE as the storage driver sends it.
  const std::pair<uint32_t, uint32_t> messages[] = {
      {in ? 0x502u : 0x503u, 0},
      {atom(in ? "WM_SHSDCardInsert" : "WM_SHSDCardRemove"), 0},
      {atom(in ? "BRENLO_SD_INSERT" : "BRENLO_SD_REMOVE"), 0},
      {0x219u, in ? 0x8000u : 0x8004u}};
  std::set<int> slots;
  for (const auto& [s, q] : inbox_) slots.insert(s);
  for (uint32_t h : windows_.z_order())
    if (windows_.find(h)->slot >= 0) slots.insert(windows_.find(h)->slot);
  for (const auto& [m, w] : messages)
    for (int s : slots) push(s, {"bcast", text(m), text(w), "0"});
}

// pen down|move|up X Y | tap X Y | drag X1 Y1 X2 Y2 [STEPS]
// key VK [down|up|hold MS] | wait-idle [MS]
std::vector<std::string> Broker::input_request(int slot, const std::vector<std::string>& r) {
  const std::string& c = r[0];
  if (c == "pen" && r.size() == 4) {
    const int action = r[1] == "down" ? 0 : r[1] == "move" ? 1 : r[1] == "up" ? 2 : -1;
    if (action < 0) return err(ERROR_INVALID_PARAMETER);
    return pen(action, coordinate(r[2]), coordinate(r[3]));
  }
  if (c == "tap" && r.size() == 3) {
    pen(0, coordinate(r[1]), coordinate(r[2]));
    return pen(2, coordinate(r[1]), coordinate(r[2]));
  }
  if (c == "drag" && (r.size() == 5 || r.size() == 6)) {
    const int32_t x1 = coordinate(r[1]), y1 = coordinate(r[2]);
    const int32_t x2 = coordinate(r[3]), y2 = coordinate(r[4]);
    const int32_t steps = r.size() == 6 ? coordinate(r[5]) : 8;
    if (steps < 1 || steps > 1000) return err(ERROR_INVALID_PARAMETER);
    pen(0, x1, y1);
    // In 64 bits: the steps between two far 32-bit points stay between them.
    for (int32_t i = 1; i <= steps; ++i)
      pen(1, static_cast<int32_t>(x1 + (int64_t{x2} - x1) * i / steps),
          static_cast<int32_t>(y1 + (int64_t{y2} - y1) * i / steps));
    return pen(2, x2, y2);
  }
  if (c == "key" && r.size() >= 2) {
    const uint32_t vk = static_cast<uint32_t>(number(r[1], 0xFF));
    if (vk == 0) return err(ERROR_INVALID_PARAMETER);
    if (r.size() == 2) {
      key(vk, true, false);
      return key(vk, false, false);
    }
    if (r.size() == 3 && r[2] == "down") return key(vk, true, false);
    if (r.size() == 3 && r[2] == "up") return key(vk, false, false);
    if (r.size() == 4 && r[2] == "hold") {
      // Held on the device clock: auto-repeats, then one release.
      const uint64_t ms = number(r[3], 600000);
      key(vk, true, false);
      uint64_t at = 0;
      auto pass = [&](uint64_t to) {
        if (to <= at) return;
        if (table_ && table_->clock_virtual.load()) {
          {
            ce::dev::Lock tl(table_);
            ce::dev::clock_stepped(table_);
            table_->clock_ms.fetch_add(to - at);
            ce::dev::bump(table_);
          }
          // The programs' timers that came due run before the next step, so
          // one that polls the key sees it held (bounded: a busy program
          // only slows the hold; the asking program waits for the answer).
          wait_idle(kHoldSettleMs, slot);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(to - at));
        }
        at = to;
      };
      for (uint64_t t = kRepeatDelayMs; t <= ms; t += kRepeatPeriodMs) {
        pass(t);
        key(vk, true, true);
      }
      pass(ms);
      return key(vk, false, false);
    }
    return err(ERROR_INVALID_PARAMETER);
  }
  if (c == "wait-idle" && r.size() <= 2) {
    const uint64_t ms = r.size() == 2 ? number(r[1]) : 5000;
    return wait_idle(static_cast<uint32_t>(std::min<uint64_t>(ms, 600000)), slot);
  }
  return err(ERROR_INVALID_FUNCTION);
}

}  // namespace ce::hostlink
