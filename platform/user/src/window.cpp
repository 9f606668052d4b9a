// The window table, per-thread message queues, timers and input routing.
// One lock guards the table and every queue; window procedures always run
// without it. Top-level placement and z-order live in the screen host, which
// reports what a change uncovers; those parts are invalidated here and come
// back as WM_PAINT through the owner thread's loop.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "ce/clock.h"
#include "ce/settledsleep.h"
#include "ce/debug.h"
#include "ce/devicewide.h"
#include "ce/error.h"
#include "ce/kernel.h"
#include "ce/module.h"
#include "ce/screenhost.h"
#include "ce/gdijournal.h"
#include "ce/time.h"
#include "ce/utf.h"
#include "user_internal.h"

namespace ce::user {

namespace {

struct WindowClass {
  WNDCLASSW wc{};
  std::u16string name;
};

struct Window {
  uint32_t id = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::u16string title;
  DWORD style = 0, ex_style = 0;
  uint32_t parent = 0;
  std::vector<uint32_t> children;  // top first
  ScreenRect rect;                 // in the parent's client area; screen for top-level
  DWORD thread = 0;
  LONG_PTR user_data = 0;
  LONG control_id = 0;
  bool visible = false;
  bool enabled = true;
  Region update;  // client coordinates
  bool erase = false;
  bool message_only = false;
  bool named = false;  // told to the screen host
};

struct Sent {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD sender;
  LRESULT result = 0;
  bool done = false;
  DWORD error = 0;      // set for the sender when the send failed
  uint64_t remote = 0;  // from another program: the broker's number to answer
  std::string data{};   // WM_COPYDATA's copied buffer
  COPYDATASTRUCT copy{};
  std::u16string text{};     // WM_SETTEXT's copied text
  DWORD sender_process = 0;  // the program that sent it
};

// The program whose send this thread handles now (0: none).
thread_local DWORD t_sender_process = 0;

// Marks the send being handled for the span of its procedure.
class SenderScope {
 public:
  explicit SenderScope(DWORD process) : m_old(t_sender_process) { t_sender_process = process; }
  ~SenderScope() { t_sender_process = m_old; }
  SenderScope(const SenderScope&) = delete;
  SenderScope& operator=(const SenderScope&) = delete;

 private:
  DWORD m_old;
};

// Messages whose lParam points at the sender's memory: another program
// gets them only as a send that copies what they point at.
bool points_across(UINT message, LPARAM lParam) {
  return lParam && (message == WM_SETTEXT || message == WM_GETTEXT || message == WM_COPYDATA);
}

struct Queue {
  DWORD thread = 0;
  HANDLE event = nullptr;  // auto-reset: something arrived
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<Sent>> sent;
  bool quit = false;
  int quit_code = 0;
  int waiting = 0;  // blocked in GetMessage/WaitMessage with nothing to take
};

struct Timer {
  uint32_t window;
  UINT_PTR id;
  UINT period;
  uint64_t due;
  TIMERPROC proc;
  DWORD thread;
};

struct State {
  std::mutex m;
  std::condition_variable idle_cv;  // a thread went into its message wait
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;
  std::map<uint32_t, Window> windows;
  std::map<DWORD, std::unique_ptr<Queue>> queues;
  std::vector<Timer> timers;
  std::map<std::u16string, UINT> atoms;
  UINT next_atom = 0xC000;
  uint32_t next_window = 0;  // first use: this program's range of handles
  UINT_PTR next_timer = 0x7F00;
  uint32_t focus = 0, capture = 0, foreground = 0;
  uint64_t focus_moves = 0;  // SetFocus calls: did a WM_ACTIVATE handler place the focus?
  uint64_t generation = 1;
  BYTE keys[256] = {};
  struct HotKey {
    uint32_t window;
    int id;
    UINT mods, vk;
  };
  std::vector<HotKey> hotkeys;  // a program alone; under the broker it holds them
  // Sends to other programs waiting for their reply, by our number.
  std::map<uint64_t, std::shared_ptr<Sent>> remote_waits;
  uint64_t next_remote = 0;
};

State& state() {
  static State* s = new State;  // outlives static destructors of callers
  return *s;
}

// True when this program shares the device with others through the broker.
bool under_broker() { return ce::dev::table() && ce::dev::broker(); }

// One broker request; an empty answer when there is none or it is gone.
std::vector<std::string> ask(const std::vector<std::string>& r) {
  std::vector<std::string> a;
  ce::dev::call(r, a);
  return a;
}

bool answered(const std::vector<std::string>& a) { return !a.empty() && a[0] == "ok"; }

DWORD failure(const std::vector<std::string>& a) {
  return a.size() > 1 && a[0] == "err" ? static_cast<DWORD>(std::stoul(a[1]))
                                       : DWORD{ERROR_INVALID_WINDOW_HANDLE};
}

std::string num(uint64_t v) { return std::to_string(v); }
uint64_t unum(const std::string& v) { return std::stoull(v, nullptr, 0); }

// Answers a send that came from another program.
void reply_remote(const Sent& m, LRESULT result, DWORD error) {
  std::vector<std::string> r{"msg_reply", num(m.remote), num(static_cast<uint64_t>(result))};
  if (error) r.push_back(num(error));
  ask(r);
}

void start_pump();

std::u16string fold(LPCWSTR name) {
  std::u16string s;
  for (; name && *name; ++name) {
    char16_t c = *name;
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    s += c;
  }
  return s;
}

// Under the lock.
Queue& queue_of(State& s, DWORD thread) {
  auto& q = s.queues[thread];
  if (!q) {
    q = std::make_unique<Queue>();
    q->thread = thread;
    q->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  return *q;
}

void wake(State& s, DWORD thread) {
  auto it = s.queues.find(thread);
  if (it != s.queues.end()) SetEvent(it->second->event);
}

Window* find(State& s, HWND w) {
  auto it = s.windows.find(handle_id(w));
  return it == s.windows.end() ? nullptr : &it->second;
}

// Screen position of a window's client origin (under the lock).
void origin_of(State& s, const Window& w, int32_t* x, int32_t* y) {
  *x = w.rect.left;
  *y = w.rect.top;
  for (uint32_t p = w.parent; p;) {
    auto it = s.windows.find(p);
    if (it == s.windows.end()) break;
    *x += it->second.rect.left;
    *y += it->second.rect.top;
    p = it->second.parent;
  }
}

uint32_t top_of(State& s, uint32_t id) {
  for (;;) {
    auto it = s.windows.find(id);
    if (it == s.windows.end() || !it->second.parent) return id;
    id = it->second.parent;
  }
}

bool shown(State& s, uint32_t id) {
  for (; id;) {
    auto it = s.windows.find(id);
    if (it == s.windows.end() || !it->second.visible) return false;
    id = it->second.parent;
  }
  return true;
}

void invalidate(State& s, Window& w, const Region& client_part, bool erase) {
  Region r = client_part;
  r.intersect(ScreenRect{0, 0, w.rect.width(), w.rect.height()});
  if (r.empty()) return;
  w.update.add(r);
  w.erase = w.erase || erase;
  wake(s, w.thread);
}

// Invalidates a window and its visible descendants within a screen region.
void invalidate_screen(State& s, uint32_t id, const Region& screen) {
  auto it = s.windows.find(id);
  if (it == s.windows.end()) return;
  int32_t ox, oy;
  origin_of(s, it->second, &ox, &oy);
  Region local = screen;
  local.offset(-ox, -oy);
  invalidate(s, it->second, local, true);
  for (uint32_t c : it->second.children)
    if (shown(s, c)) invalidate_screen(s, c, screen);
}

void repaint_exposed(State& s, const Exposures& exposed) {
  for (const auto& [id, region] : exposed) invalidate_screen(s, id, region);
  ++s.generation;
}

// Tells the screen host where a top-level window is now.
void place(State& s, Window& w, bool to_top) {
  if (w.parent || w.message_only) {
    ++s.generation;
    return;
  }
  if (!w.named) {
    screen_host().name_window(w.id, w.cls->name, w.title);
    constexpr DWORD kExTopmost = 0x00000008u;  // WS_EX_TOPMOST
    if (w.ex_style & kExTopmost) screen_host().keep_on_top(w.id);
    w.named = true;
  }
  repaint_exposed(s, screen_host().place_window(w.id, w.rect, w.visible, to_top));
}

LRESULT call(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    auto& s = state();
    std::lock_guard lk(s.m);
    Window* w = find(s, window);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(window, message, wParam, lParam) : 0;
}

void serve(const std::shared_ptr<Sent>& sent) {
  LRESULT r;
  {
    SenderScope from(sent->remote ? sent->sender_process : GetCurrentProcessId());
    r = call(sent->window, sent->message, sent->wParam, sent->lParam);
  }
  if (sent->remote) {
    reply_remote(*sent, r, 0);
    return;
  }
  auto& s = state();
  std::lock_guard lk(s.m);
  sent->result = r;
  sent->done = true;
  wake(s, sent->sender);
}

// A send that will never be served: its sender gets 0 now (under the lock).
void drop_sent(State& s, Sent& m) {
  if (m.remote) {
    reply_remote(m, 0, ERROR_INVALID_WINDOW_HANDLE);
    return;
  }
  m.done = true;
  wake(s, m.sender);
}

bool in_filter(const MSG& m, HWND window, UINT first, UINT last) {
  if (window && m.hwnd != window) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

bool range_ok(UINT message, UINT first, UINT last) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool owns_window(State& s, DWORD thread) {
  for (const auto& [id, w] : s.windows)
    if (w.thread == thread) return true;
  return false;
}

bool paint_pending(State& s, DWORD thread, HWND filter, uint32_t* which) {
  for (auto& [id, w] : s.windows) {
    if (w.thread != thread || w.update.empty() || w.message_only) continue;
    if (filter && id != handle_id(filter)) continue;
    if (!shown(s, id)) continue;
    if (which) *which = id;
    return true;
  }
  return false;
}

bool queue_idle(State& s, Queue& q, uint64_t now, bool asleep) {
  // In a wait only the clock or another program can end (a synchronous
  // sound, a request the shell holds): nothing it holds can run before.
  if (!q.waiting && thread_settled(q.thread)) return true;
  // Likewise a Sleep or timed wait while every thread of the device sleeps:
  // what it polls for cannot come before the clock moves.
  if (asleep && !q.waiting && thread_in_timed_wait(q.thread)) return true;
  if (!q.waiting || !q.posted.empty() || !q.sent.empty() || q.quit) return false;
  if (paint_pending(s, q.thread, nullptr, nullptr)) return false;
  for (const auto& t : s.timers)
    if (t.thread == q.thread && t.due <= now) {
      // The clock may have moved between the thread's reading it and its
      // timed wait starting, leaving it asleep past the timer: wake it.
      SetEvent(q.event);
      return false;
    }
  return true;
}

// A thread that used its queue takes its windows and queue with it when it
// ends, as its windows cannot be served any more.
struct ThreadEnd {
  ~ThreadEnd() {
    auto& s = state();
    DWORD self = GetCurrentThreadId();
    std::vector<uint32_t> mine;
    {
      std::lock_guard lk(s.m);
      for (auto& [id, w] : s.windows)
        if (w.thread == self && !w.parent) mine.push_back(id);
    }
    for (uint32_t id : mine) DestroyWindow(to_hwnd(id));
    std::lock_guard lk(s.m);
    auto it = s.queues.find(self);
    if (it == s.queues.end()) return;
    for (auto& sent : it->second->sent) drop_sent(s, *sent);  // senders waiting on us get 0
    CloseHandle(it->second->event);
    s.queues.erase(it);
  }
};

void mark_thread() { static thread_local ThreadEnd end; }

// One step of GetMessage/PeekMessage: true with *msg when something was
// there. Sent messages are served inside (and looked at again).
bool take(LPMSG msg, HWND window, UINT first, UINT last, bool remove, bool* quit) {
  mark_thread();
  auto& s = state();
  DWORD self = GetCurrentThreadId();
  for (;;) {
    std::unique_lock lk(s.m);
    Queue& q = queue_of(s, self);
    if (!q.sent.empty()) {
      auto sent = q.sent.front();
      q.sent.pop_front();
      lk.unlock();
      serve(sent);
      continue;
    }
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!in_filter(*it, window, first, last)) continue;
      *msg = *it;
      if (remove) q.posted.erase(it);
      // WM_QUIT ends the loop however it came (posted by another program too).
      if (msg->message == WM_QUIT) *quit = true;
      return true;
    }
    if (q.quit) {
      *msg = MSG{nullptr, WM_QUIT, WPARAM(q.quit_code), 0, DWORD(clock_now_ms()), {0, 0}};
      if (remove) q.quit = false;
      *quit = true;
      return true;
    }
    uint32_t painted = 0;
    if (range_ok(WM_PAINT, first, last) && paint_pending(s, self, window, &painted)) {
      *msg = MSG{to_hwnd(painted), WM_PAINT, 0, 0, DWORD(clock_now_ms()), {0, 0}};
      return true;
    }
    if (range_ok(WM_TIMER, first, last)) {
      uint64_t now = clock_now_ms();
      for (auto& t : s.timers) {
        if (t.thread != self || t.due > now) continue;
        if (window && t.window != handle_id(window)) continue;
        *msg = MSG{to_hwnd(t.window), WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc),
                   DWORD(now),        {0, 0}};
        if (remove) {
          t.due += t.period;
          if (t.due <= now) t.due = now + t.period;  // missed periods coalesce into one
        }
        return true;
      }
    }
    return false;
  }
}

// Blocks the calling thread until something arrives for it (or a timer of
// its comes due).
void wait_for_input() {
  auto& s = state();
  DWORD self = GetCurrentThreadId();
  HANDLE event;
  DWORD timeout = INFINITE;
  {
    std::lock_guard lk(s.m);
    Queue& q = queue_of(s, self);
    event = q.event;
    uint64_t now = clock_now_ms();
    for (const auto& t : s.timers) {
      if (t.thread != self) continue;
      uint64_t left = t.due > now ? t.due - now : 0;
      timeout = std::min<uint64_t>(timeout, left);
    }
    if (timeout == 0) return;
    ++q.waiting;
  }
  s.idle_cv.notify_all();
  WaitForSingleObject(event, timeout);
  std::lock_guard lk(s.m);
  --queue_of(s, self).waiting;
}

void post_to(State& s, Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  Queue& q = queue_of(s, w.thread);
  POINT pt{0, 0};
  q.posted.push_back(MSG{to_hwnd(w.id), message, wParam, lParam, DWORD(clock_now_ms()), pt});
  SetEvent(q.event);
}

// A new even handle (under the lock). Under the broker each program draws
// from its own range, so one number names one window on the whole device.
uint32_t new_window_id(State& s) {
  if (!s.next_window) {
    const int slot = ce::dev::self_slot();
    s.next_window = ce::dev::table() && slot >= 0 && uint32_t(slot) < ce::dev::kProcSlots
                        ? ce::dev::window_base(uint32_t(slot))
                        : 0x10000u;
  }
  const uint32_t id = s.next_window;
  s.next_window += 2;  // window handles are even
  return id;
}

void destroy_one(State& s, uint32_t id, std::vector<uint32_t>* order) {
  auto it = s.windows.find(id);
  if (it == s.windows.end()) return;
  order->push_back(id);
  for (uint32_t c : it->second.children) destroy_one(s, c, order);
}

// A key to the focus window when it lies in `top` (0: any), else to `top`,
// else to the foreground or front window (under the lock).
void key_to(State& s, UINT vk, bool down, bool repeat, uint32_t top) {
  uint32_t target = s.focus && (!top || top_of(s, s.focus) == top) ? s.focus : top;
  if (!target) target = s.foreground;
  if (!s.windows.count(target)) {
    auto order = screen_host().z_order();
    target = order.empty() ? 0 : order.front();
  }
  auto it = s.windows.find(target);
  if (it == s.windows.end()) return;
  // Repeat count 1; bit 30 the previous state, bit 31 set on release.
  LPARAM lp = 1;
  if (repeat || !down) lp |= LPARAM{1} << 30;
  if (!down) lp |= LPARAM(0x80000000u);
  post_to(s, it->second, down ? WM_KEYDOWN : WM_KEYUP, vk, lp);
}

}  // namespace

bool window_clip(HWND window, int32_t* ox, int32_t* oy, Region* clip) {
  auto& s = state();
  std::lock_guard lk(s.m);
  if (!window) {
    *ox = *oy = 0;
    *clip = Region(ScreenRect{0, 0, screen_width(), screen_height()});
    return true;
  }
  Window* w = find(s, window);
  if (!w) return false;
  origin_of(s, *w, ox, oy);
  clip->clear();
  if (w->message_only || !shown(s, w->id)) return true;
  *clip = screen_host().visible_region(top_of(s, w->id));
  // Within its own rectangle and each parent's client area.
  for (const Window* p = w; p;) {
    int32_t px, py;
    origin_of(s, *p, &px, &py);
    clip->intersect(ScreenRect{px, py, px + p->rect.width(), py + p->rect.height()});
    auto it = p->parent ? s.windows.find(p->parent) : s.windows.end();
    p = it == s.windows.end() ? nullptr : &it->second;
  }
  for (uint32_t c : w->children) {
    auto it = s.windows.find(c);
    if (it == s.windows.end() || !it->second.visible) continue;
    clip->subtract(it->second.rect.offset(*ox, *oy));
  }
  return true;
}

bool window_facts(HWND window, WindowFacts* out) {
  auto& s = state();
  std::lock_guard lk(s.m);
  Window* w = find(s, window);
  if (!w) return false;
  out->class_name = w->cls ? w->cls->name : u"";
  out->control_id = w->control_id;
  out->top = to_hwnd(top_of(s, w->id));
  out->parent = to_hwnd(w->parent);
  int32_t x = 0, y = 0;
  origin_of(s, *w, &x, &y);
  out->client = ScreenRect{x, y, x + w->rect.width(), y + w->rect.height()};
  return true;
}

uint64_t layout_generation() {
  auto& s = state();
  std::lock_guard lk(s.m);
  return s.generation;
}

}  // namespace ce::user

using namespace ce::user;
using ce::Exposures;
using ce::Region;

namespace {

// Whether `id` is `ancestor` or one of its descendants (under the lock).
bool inside(State& s, uint32_t id, uint32_t ancestor) {
  for (; id;) {
    if (id == ancestor) return true;
    auto it = s.windows.find(id);
    if (it == s.windows.end()) return false;
    id = it->second.parent;
  }
  return false;
}

// WM_ACTIVATE, sent to a window of this thread; another thread's window
// has it posted, as that thread may be waiting on this one.
void tell_activation(uint32_t to, WPARAM change, uint32_t other) {
  DWORD thread = 0;
  {
    auto& s = state();
    std::lock_guard lk(s.m);
    auto it = s.windows.find(to);
    if (it == s.windows.end()) return;
    thread = it->second.thread;
  }
  const auto lp = reinterpret_cast<LPARAM>(to_hwnd(other));
  if (thread == GetCurrentThreadId())
    SendMessageW(to_hwnd(to), WM_ACTIVATE, change, lp);
  else
    PostMessageW(to_hwnd(to), WM_ACTIVATE, change, lp);
}

// Makes the top-level window `top` (0: none) this program's active one. The
// old one hears WA_INACTIVE and the new one WA_ACTIVE before the focus
// moves; a handler that placed the focus itself keeps it there, else the
// window takes it. `shown`: it comes back from hidden, so it hears
// WA_ACTIVE even when it still was the active one.
void activate(uint32_t top, bool shown) {
  auto& s = state();
  uint32_t old;
  {
    std::lock_guard lk(s.m);
    if (top && !s.windows.count(top)) return;
    old = s.foreground;
    if (old == top && !shown) {
      // Already active: only a focus left outside it comes back.
      if (!top || inside(s, s.focus, top)) return;
      old = top;
    } else {
      s.foreground = top;
      if (old == top || !s.windows.count(old)) old = 0;
    }
  }
  if (old == top) {
    SetFocus(to_hwnd(top));
    return;
  }
  if (old) tell_activation(old, WA_INACTIVE, top);
  if (!top) return;
  uint64_t moves;
  {
    std::lock_guard lk(s.m);
    if (s.foreground != top || !s.windows.count(top)) return;  // its handler activated another
    moves = s.focus_moves;
  }
  tell_activation(top, WA_ACTIVE, old);
  {
    std::lock_guard lk(s.m);
    if (s.foreground != top || s.focus_moves != moves || inside(s, s.focus, top)) return;
  }
  SetFocus(to_hwnd(top));
}

// The window that takes the activation from a dying one: this program's
// front visible, enabled top-level window besides those going (under the lock).
uint32_t successor(State& s, const std::vector<uint32_t>& going) {
  for (uint32_t id : ce::screen_host().z_order()) {
    auto it = s.windows.find(id);
    if (it == s.windows.end() || it->second.parent || it->second.message_only) continue;
    if (!it->second.visible || !it->second.enabled) continue;
    if (std::find(going.begin(), going.end(), id) == going.end()) return id;
  }
  return 0;
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& s = state();
  std::lock_guard lk(s.m);
  auto key = fold(wc->lpszClassName);
  if (s.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->wc = *wc;
  cls->name = wc->lpszClassName;
  cls->wc.lpszClassName = cls->name.c_str();
  cls->wc.lpszMenuName = nullptr;
  s.classes[key] = cls;
  return static_cast<ATOM>(0xC000 + s.classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  auto& s = state();
  std::lock_guard lk(s.m);
  if (!s.classes.erase(fold(className))) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  mark_thread();
  // The system's edit line needs no registration by its users.
  if (className && fold(className) == u"EDIT") ce::user::register_system_classes();
  auto& s = state();
  uint32_t id;
  {
    std::lock_guard lk(s.m);
    auto cit = s.classes.find(fold(className));
    if (cit == s.classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* p = parent ? find(s, parent) : nullptr;
    if (parent && !p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = p ? p->rect.width() : ce::screen_width();
      height = p ? p->rect.height() : ce::screen_height();
    }
    id = new_window_id(s);
    Window& w = s.windows[id];
    w.id = id;
    w.cls = cit->second;
    w.proc = cit->second->wc.lpfnWndProc;
    w.title = title ? title : u"";
    w.style = style & ~DWORD{WS_VISIBLE};
    w.ex_style = exStyle;
    w.parent = p ? p->id : 0;
    w.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w.thread = GetCurrentThreadId();
    w.control_id = static_cast<LONG>(reinterpret_cast<intptr_t>(menu));
    queue_of(s, w.thread);
    if (p) p->children.insert(p->children.begin(), id);
  }
  // Known to other programs only once its program reads its ring: a post
  // that went through the broker meanwhile could come after later ones.
  if (!parent) start_pump();
  ce::dev::window_live(ce::dev::table(), id, true);
  HWND h = to_hwnd(id);
  CREATESTRUCTW cs{param, instance, menu,        parent, height,    width,
                   y,     x,        LONG(style), title,  className, exStyle};
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(h)) return nullptr;
  if (style & WS_VISIBLE) {
    ShowWindow(h, SW_SHOW);
  } else if (!parent) {
    // Placed hidden at once, so other programs find it by name before it
    // is first shown.
    std::lock_guard lk(s.m);
    if (Window* w = find(s, h); w && !w->parent && !w->message_only) place(s, *w, false);
  }
  return h;
}

BOOL DestroyWindow(HWND window) {
  auto& s = state();
  std::vector<uint32_t> order;
  uint32_t next = 0;
  bool hand_on = false;
  {
    std::lock_guard lk(s.m);
    if (!find(s, window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    destroy_one(s, handle_id(window), &order);
    if (s.foreground == handle_id(window)) {
      next = successor(s, order);
      hand_on = true;
    }
  }
  // The active window hands the activation on while it still exists.
  if (hand_on) activate(next, false);
  // Parent first, then its children, while each still exists.
  for (uint32_t id : order) call(to_hwnd(id), WM_DESTROY, 0, 0);
  for (uint32_t id : order) ce::text_journal_forget(to_hwnd(id));
  std::lock_guard lk(s.m);
  for (uint32_t id : order) {
    auto it = s.windows.find(id);
    if (it == s.windows.end()) continue;
    Window& w = it->second;
    if (w.parent) {
      auto pit = s.windows.find(w.parent);
      if (pit != s.windows.end()) {
        auto& ch = pit->second.children;
        ch.erase(std::remove(ch.begin(), ch.end(), id), ch.end());
        if (w.visible && shown(s, pit->first)) {
          Region r(w.rect);
          invalidate(s, pit->second, r, true);
        }
      }
    } else if (!w.message_only) {
      repaint_exposed(s, ce::screen_host().remove_window(id));
    }
    // Nothing queued for a destroyed window is ever delivered; a thread
    // waiting on a send to it gets 0 now.
    for (auto& [t, q] : s.queues) {
      std::erase_if(q->posted, [&](const MSG& m) { return handle_id(m.hwnd) == id; });
      std::erase_if(q->sent, [&](const std::shared_ptr<Sent>& m) {
        if (handle_id(m->window) != id) return false;
        drop_sent(s, *m);
        return true;
      });
    }
    std::erase_if(s.timers, [&](const Timer& t) { return t.window == id; });
    if (s.focus == id) s.focus = 0;
    if (s.capture == id) {
      s.capture = 0;
      if (under_broker()) ask({"pen_capture", "0"});
    }
    if (s.foreground == id) s.foreground = 0;
    s.windows.erase(it);
    ce::dev::window_live(ce::dev::table(), id, false);
  }
  ++s.generation;
  return TRUE;
}

BOOL IsWindow(HWND window) {
  auto& s = state();
  std::lock_guard lk(s.m);
  return find(s, window) != nullptr;
}

BOOL IsWindowVisible(HWND window) {
  auto& s = state();
  std::lock_guard lk(s.m);
  return find(s, window) && shown(s, handle_id(window));
}

BOOL ShowWindow(HWND window, int command) {
  auto& s = state();
  bool was;
  bool activating = false;
  {
    std::lock_guard lk(s.m);
    Window* w = find(s, window);
    if (!w) return ce::screen_host().show_other(handle_id(window), command != SW_HIDE);
    was = w->visible;
    bool show = command != SW_HIDE;
    if (was == show) return was;
    w->visible = show;
    if (show) {
      w->style |= WS_VISIBLE;
      invalidate(s, *w, Region(ce::ScreenRect{0, 0, w->rect.width(), w->rect.height()}), true);
    } else {
      w->style &= ~DWORD{WS_VISIBLE};
    }
    if (w->parent) {
      auto pit = s.windows.find(w->parent);
      if (!show && pit != s.windows.end()) invalidate(s, pit->second, Region(w->rect), true);
      ++s.generation;
    } else {
      place(s, *w, show);
      activating = show && command != SW_SHOWNOACTIVATE && !w->message_only;
      if (activating) ce::screen_host().activate(w->id, false);
    }
  }
  if (activating) activate(handle_id(window), true);
  return was;
}

BOOL UpdateWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  MSG m;
  bool quit = false;
  auto& s = state();
  {
    std::lock_guard lk(s.m);
    Window* w = find(s, window);
    if (w->thread != GetCurrentThreadId() || w->update.empty()) return TRUE;
  }
  if (take(&m, window, WM_PAINT, WM_PAINT, false, &quit) && m.message == WM_PAINT)
    SendMessageW(window, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto& s = state();
  bool sized = false, moved = false;
  int32_t nw = 0, nh = 0;
  {
    std::lock_guard lk(s.m);
    Window* w = find(s, window);
    if (!w && under_broker() && window) {
      // Another program's window: its own program places it.
      auto a = ask({"msg_setpos", num(handle_id(window)),
                    std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(after))),
                    std::to_string(x), std::to_string(y), std::to_string(cx), std::to_string(cy),
                    num(flags)});
      if (answered(a)) return TRUE;
      SetLastError(failure(a));
      return FALSE;
    }
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    ce::ScreenRect old = w->rect;
    ce::ScreenRect r = old;
    if (!(flags & SWP_NOMOVE)) r = r.offset(x - r.left, y - r.top);
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + std::max(cx, 0);
      r.bottom = r.top + std::max(cy, 0);
    }
    sized = r.width() != old.width() || r.height() != old.height();
    moved = r.left != old.left || r.top != old.top;
    w->rect = r;
    nw = r.width();
    nh = r.height();
    if (flags & SWP_SHOWWINDOW) w->visible = true, w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->visible = false, w->style &= ~DWORD{WS_VISIBLE};
    bool to_top = !(flags & SWP_NOZORDER) && (after == HWND_TOP || after == HWND_TOPMOST);
    if (w->parent) {
      auto pit = s.windows.find(w->parent);
      if (pit != s.windows.end()) {
        Region r2(old);
        r2.add(w->rect);
        invalidate(s, pit->second, r2, true);
        if (to_top) {
          auto& ch = pit->second.children;
          ch.erase(std::remove(ch.begin(), ch.end(), w->id), ch.end());
          ch.insert(ch.begin(), w->id);
        }
      }
      ++s.generation;
    } else {
      place(s, *w, to_top);
    }
    // Its content moved with it: all of it is drawn again.
    if ((sized || moved) && w->visible)
      invalidate(s, *w, Region(ce::ScreenRect{0, 0, nw, nh}), true);
  }
  if (moved) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(x, y));
  if (sized) SendMessageW(window, WM_SIZE, 0, MAKELPARAM(nw, nh));
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// Runs f(state, window) under the lock; `fail` for an unknown window.
template <class R, class F>
R with_window(HWND window, R fail, F&& f) {
  auto& s = state();
  std::lock_guard lk(s.m);
  Window* w = find(s, window);
  return w ? f(s, *w) : fail;
}

// Moves a point by the window's client origin, times sign.
BOOL shift_point(HWND window, LPPOINT point, int32_t sign) {
  if (!point) return FALSE;
  return with_window(window, FALSE, [&](State& s, Window& w) {
    int32_t x, y;
    origin_of(s, w, &x, &y);
    point->x += sign * x;
    point->y += sign * y;
    return TRUE;
  });
}

}  // namespace

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (!rect) return FALSE;
  return with_window(window, FALSE, [&](State& s, Window& w) {
    int32_t x, y;
    origin_of(s, w, &x, &y);
    *rect = RECT{x, y, x + w.rect.width(), y + w.rect.height()};
    return TRUE;
  });
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (!rect) return FALSE;
  return with_window(window, FALSE, [&](State&, Window& w) {
    *rect = RECT{0, 0, w.rect.width(), w.rect.height()};
    return TRUE;
  });
}

BOOL ClientToScreen(HWND window, LPPOINT point) { return shift_point(window, point, 1); }

BOOL ScreenToClient(HWND window, LPPOINT point) { return shift_point(window, point, -1); }

namespace {

// The deepest visible window under a screen point (under the lock).
uint32_t hit(State& s, int32_t x, int32_t y) {
  uint32_t id = ce::screen_host().window_at(x, y);
  for (bool deeper = true; id && deeper;) {
    deeper = false;
    auto it = s.windows.find(id);
    if (it == s.windows.end()) return 0;
    for (uint32_t c : it->second.children) {
      auto cit = s.windows.find(c);
      if (cit == s.windows.end() || !cit->second.visible) continue;
      int32_t ox, oy;
      origin_of(s, cit->second, &ox, &oy);
      if (ce::ScreenRect{ox, oy, ox + cit->second.rect.width(), oy + cit->second.rect.height()}
              .contains(x, y)) {
        id = c;
        deeper = true;
        break;
      }
    }
  }
  return id;
}

}  // namespace

HWND WindowFromPoint(POINT point) {
  auto& s = state();
  std::lock_guard lk(s.m);
  return to_hwnd(hit(s, point.x, point.y));
}

HWND GetParent(HWND window) {
  return with_window(window, HWND{}, [](State&, Window& w) { return to_hwnd(w.parent); });
}

HWND SetFocus(HWND window) {
  auto& s = state();
  uint32_t old;
  {
    std::lock_guard lk(s.m);
    if (window && !find(s, window)) return nullptr;
    old = s.focus;
    s.focus = handle_id(window);
    ++s.focus_moves;
  }
  if (old && old != handle_id(window)) SendMessageW(to_hwnd(old), WM_KILLFOCUS, WPARAM(window), 0);
  if (window && old != handle_id(window))
    SendMessageW(window, WM_SETFOCUS, WPARAM(to_hwnd(old)), 0);
  return to_hwnd(old);
}

namespace {

// The focus, capture or foreground window.
HWND read_slot(uint32_t State::*slot) {
  auto& s = state();
  std::lock_guard lk(s.m);
  return to_hwnd(s.*slot);
}

}  // namespace

HWND GetFocus() { return read_slot(&State::focus); }

HWND SetCapture(HWND window) {
  auto& s = state();
  uint32_t old;
  bool taken = false;
  {
    std::lock_guard lk(s.m);
    old = s.capture;
    if (find(s, window)) {
      s.capture = handle_id(window);
      taken = true;
    }
  }
  // Under the broker the pen comes to this program until it is released.
  if (taken && under_broker()) ask({"pen_capture", num(handle_id(window))});
  return to_hwnd(old);
}

BOOL ReleaseCapture() {
  auto& s = state();
  bool had;
  {
    std::lock_guard lk(s.m);
    had = s.capture != 0;
    s.capture = 0;
  }
  if (had && under_broker()) ask({"pen_capture", "0"});
  return TRUE;
}

HWND GetCapture() { return read_slot(&State::capture); }

namespace {

// Raises the window's top-level window and tells the screen; 0 for a window
// of another program or none.
uint32_t raise_top(HWND window, bool withOwned) {
  auto& s = state();
  std::lock_guard lk(s.m);
  Window* w = find(s, window);
  if (!w) return 0;
  uint32_t top = top_of(s, w->id);
  place(s, s.windows[top], true);
  ce::screen_host().activate(top, withOwned);
  return top;
}

}  // namespace

BOOL SetForegroundWindow(HWND window) {
  // handle | 1: the window with the windows it owns.
  const bool withOwned = (handle_id(window) & 1u) != 0;
  const uint32_t top = raise_top(to_hwnd(handle_id(window) & ~1u), withOwned);
  if (!top) return ce::screen_host().raise_other(handle_id(window)) ? TRUE : FALSE;
  activate(top, false);
  return TRUE;
}

HWND SetActiveWindow(HWND window) {
  const HWND old = GetActiveWindow();
  const uint32_t top = raise_top(window, false);
  if (!top) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  activate(top, false);
  return old;
}

HWND GetForegroundWindow() {
  // On a shared screen the device's foreground may be another program's.
  uint32_t shared = 0;
  if (ce::screen_host().foreground(&shared)) return to_hwnd(shared);
  return read_slot(&State::foreground);
}

// This program's own active window, as a thread sees it.
HWND GetActiveWindow() { return read_slot(&State::foreground); }

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  auto& s = state();
  std::lock_guard lk(s.m);
  auto key = className ? fold(className) : std::u16string();
  for (auto& [id, w] : s.windows) {
    if (w.parent || w.message_only) continue;
    if (className && fold(w.cls->name.c_str()) != key) continue;
    if (title && w.title != title) continue;
    return to_hwnd(id);
  }
  // Another program's window, when the screen is shared.
  uint32_t other =
      ce::screen_host().find_other(className ? className : u"", title ? title : u"", nullptr);
  return other ? to_hwnd(other) : nullptr;
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<uint32_t> order;
  if (under_broker()) {
    auto a = ask({"win_list"});
    for (size_t i = 1; answered(a) && i < a.size(); ++i)
      order.push_back(static_cast<uint32_t>(unum(a[i])));
  } else {
    order = ce::screen_host().z_order();
  }
  {
    // This program's windows the screen has not placed yet (never shown).
    auto& s = state();
    std::lock_guard lk(s.m);
    for (auto& [id, w] : s.windows)
      if (!w.parent && !w.message_only && std::find(order.begin(), order.end(), id) == order.end())
        order.push_back(id);
  }
  for (uint32_t h : order)
    if (!callback(to_hwnd(h), lParam)) break;
  return TRUE;
}

DWORD ce::message_sender_process() { return t_sender_process; }

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  {
    auto& s = state();
    std::lock_guard lk(s.m);
    uint32_t thread = 0, process = 0;
    if (!find(s, window) && ce::screen_host().other_owner(handle_id(window), &thread, &process)) {
      if (processId) *processId = process;
      return thread;
    }
  }
  return with_window(window, DWORD{0}, [&](State&, Window& w) {
    if (processId) *processId = GetCurrentProcessId();
    return w.thread;
  });
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  auto& s = state();
  std::lock_guard lk(s.m);
  Window* w = find(s, window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_ID: return w->control_id;
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->ex_style);
    case GWL_USERDATA: return w->user_data;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto& s = state();
  std::lock_guard lk(s.m);
  Window* w = find(s, window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_ID: old = w->control_id, w->control_id = LONG(value); break;
    case GWL_STYLE: old = LONG_PTR(w->style), w->style = DWORD(value); break;
    case GWL_EXSTYLE: old = LONG_PTR(w->ex_style), w->ex_style = DWORD(value); break;
    case GWL_USERDATA: old = w->user_data, w->user_data = value; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  return old;
}

LONG GetWindowLongW(HWND window, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
  return int(SendMessageW(window, WM_GETTEXT, WPARAM(capacity), reinterpret_cast<LPARAM>(buffer)));
}

BOOL EnableWindow(HWND window, BOOL enable) {
  return with_window(window, FALSE, [&](State&, Window& w) {
    BOOL was_disabled = !w.enabled;
    w.enabled = enable != FALSE;
    return was_disabled;
  });
}

BOOL IsWindowEnabled(HWND window) {
  return with_window(window, FALSE, [](State&, Window& w) { return BOOL(w.enabled); });
}

// Messages.

BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last) {
  if (!msg || (window && !IsWindow(window))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  for (;;) {
    bool quit = false;
    if (take(msg, window, first, last, true, &quit)) return quit ? FALSE : TRUE;
    wait_for_input();
  }
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  bool quit = false;
  return take(msg, window, first, last, (remove & PM_REMOVE) != 0, &quit) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  MSG m;
  bool quit = false;
  if (!take(&m, nullptr, 0, 0, false, &quit)) wait_for_input();
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  WPARAM vk = msg->wParam;
  char16_t c = 0;
  if (vk >= 'A' && vk <= 'Z')
    c = char16_t(vk - 'A' + 'a');
  else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_BACK || vk == VK_RETURN ||
           vk == VK_ESCAPE || vk == VK_TAB)
    c = char16_t(vk);
  if (!c) return FALSE;
  return PostMessageW(msg->hwnd, WM_CHAR, c, msg->lParam);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  SenderScope posted(0);
  return call(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace {

// Until the answer comes, serve what others send to this thread, so two
// threads (or programs) sending to each other do not lock up. A local send
// gives up when its window goes away; a remote one hears that from the broker.
LRESULT await_reply(const std::shared_ptr<Sent>& sent, HWND local) {
  auto& s = state();
  DWORD self = GetCurrentThreadId();
  for (;;) {
    std::shared_ptr<Sent> incoming;
    HANDLE event;
    {
      std::lock_guard lk(s.m);
      if (sent->done) {
        if (sent->error) SetLastError(sent->error);
        return sent->result;
      }
      Queue& q = queue_of(s, self);
      if (!q.sent.empty()) {
        incoming = q.sent.front();
        q.sent.pop_front();
      }
      event = q.event;
    }
    if (incoming)
      serve(incoming);
    else
      WaitForSingleObject(event, 50);  // the receiver's window may go away meanwhile
    std::lock_guard lk(s.m);
    if (local && !sent->done && !find(s, local)) return 0;
  }
}

// A parameter that crosses to another program as a number but holds more
// than a device word is most likely a pointer of this program: said on the
// debug port, as the receiver cannot use it.
void note_pointer(UINT message, WPARAM wParam, LPARAM lParam) {
  auto wide = [](uint64_t v) { return v > 0xFFFFFFFFull && v < 0xFFFFFFFF80000000ull; };
  if (message == WM_COPYDATA || (!wide(uint64_t(wParam)) && !wide(uint64_t(lParam)))) return;
  NKDbgPrintfW(u"user: message 0x%X to another program carries a pointer (%p, %p)\r\n",
               unsigned(message), reinterpret_cast<void*>(wParam), reinterpret_cast<void*>(lParam));
}

// WM_GETTEXT of another program's window: its title as the broker keeps it
// (a child window of another program has none here).
LRESULT remote_title(HWND window, WPARAM capacity, LPWSTR buffer) {
  auto a = ask({"win_info", num(handle_id(window))});
  if (!answered(a) || a.size() < 5 || !buffer || capacity == 0) return 0;
  const std::u16string title = ce::from_utf8(a[4]);
  const size_t n = std::min<size_t>(title.size(), capacity - 1);
  std::copy_n(title.data(), n, buffer);
  buffer[n] = 0;
  return LRESULT(n);
}

// A send to another program's window: WM_COPYDATA's buffer and WM_SETTEXT's
// text are copied, WM_GETTEXT is answered from the broker.
LRESULT send_remote(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  start_pump();
  auto& s = state();
  DWORD self = GetCurrentThreadId();
  mark_thread();
  if (!ce::dev::window_known(ce::dev::table(), handle_id(window))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (message == WM_GETTEXT) return remote_title(window, wParam, reinterpret_cast<LPWSTR>(lParam));
  auto sent = std::make_shared<Sent>(Sent{window, message, wParam, lParam, self});
  note_pointer(message, wParam, lParam);
  uint64_t id;
  {
    std::lock_guard lk(s.m);
    id = ++s.next_remote;
    s.remote_waits[id] = sent;
    queue_of(s, self);
  }
  std::vector<std::string> r{"msg_send",   num(id),     num(handle_id(window)),
                             num(message), num(wParam), num(static_cast<uint64_t>(lParam))};
  if (message == WM_COPYDATA && lParam) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    r.push_back(num(cds->dwData));
    r.emplace_back(static_cast<const char*>(cds->lpData), cds->lpData ? cds->cbData : 0);
  } else if (message == WM_SETTEXT && lParam) {
    const std::u16string_view text(reinterpret_cast<LPCWSTR>(lParam));
    r.push_back("0");
    r.emplace_back(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  }
  auto a = ask(r);
  if (!answered(a) || (a.size() == 3 && a[1] == "done")) {
    std::lock_guard lk(s.m);
    s.remote_waits.erase(id);
    if (answered(a)) return static_cast<LRESULT>(unum(a[2]));
    SetLastError(a.empty() ? DWORD{ERROR_INVALID_WINDOW_HANDLE} : failure(a));
    return 0;
  }
  return await_reply(sent, nullptr);
}

}  // namespace

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = state();
  DWORD self = GetCurrentThreadId();
  auto sent = std::make_shared<Sent>(Sent{window, message, wParam, lParam, self});
  bool direct = false;
  {
    std::lock_guard lk(s.m);
    Window* w = find(s, window);
    if (!w) {
      if (!under_broker() || !window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      sent.reset();
    } else if (w->thread == self) {
      direct = true;
    } else {
      Queue& q = queue_of(s, w->thread);
      queue_of(s, self);
      q.sent.push_back(sent);
      SetEvent(q.event);
    }
  }
  if (direct) {
    SenderScope from(GetCurrentProcessId());
    return call(window, message, wParam, lParam);
  }
  if (!sent) return send_remote(window, message, wParam, lParam);
  return await_reply(sent, window);
}

namespace {

// Posts to a window of this program; FALSE for none (under the lock).
bool post_local(State& s, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == HWND_BROADCAST) {
    for (auto& [id, w] : s.windows)
      if (!w.parent && !w.message_only) post_to(s, w, message, wParam, lParam);
    return true;
  }
  Window* w = find(s, window);
  if (!w) return false;
  post_to(s, *w, message, wParam, lParam);
  return true;
}

}  // namespace

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = state();
  {
    std::lock_guard lk(s.m);
    const bool done = post_local(s, window, message, wParam, lParam);
    if (!under_broker() || (done && window != HWND_BROADCAST)) {
      if (!done) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return done ? TRUE : FALSE;
    }
  }
  if (points_across(message, lParam)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  note_pointer(message, wParam, lParam);
  const uint32_t id = handle_id(window);
  if (window != HWND_BROADCAST && !ce::dev::window_known(ce::dev::table(), id)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Another program's window: straight into its ring when it reads one.
  const int to = ce::dev::window_slot(id);
  auto way = ce::dev::RingPost::kBroker;
  if (window != HWND_BROADCAST && to >= 0 && to != ce::dev::self_slot())
    way = ce::dev::ring_post(ce::dev::table(), uint32_t(to),
                             {id, message, uint64_t(wParam), uint64_t(lParam)});
  if (way == ce::dev::RingPost::kPosted) return TRUE;
  // Else, or every program's for a broadcast, through the broker.
  std::vector<std::string> r{"msg_post", num(id), num(message), num(wParam),
                             num(static_cast<uint64_t>(lParam))};
  if (way == ce::dev::RingPost::kOverflow) r.emplace_back("ring");
  auto a = ask(r);
  if (answered(a) || window == HWND_BROADCAST) return TRUE;
  if (way == ce::dev::RingPost::kOverflow)
    ce::dev::ring_overflow_done(ce::dev::table(), uint32_t(to));
  SetLastError(failure(a));
  return FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = state();
  std::lock_guard lk(s.m);
  auto it = s.queues.find(threadId);
  if (it == s.queues.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  it->second->posted.push_back(
      MSG{nullptr, message, wParam, lParam, DWORD(ce::clock_now_ms()), {}});
  SetEvent(it->second->event);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  auto& s = state();
  std::lock_guard lk(s.m);
  Queue& q = queue_of(s, GetCurrentThreadId());
  q.quit = true;
  q.quit_code = exitCode;
  SetEvent(q.event);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  if (auto* t = ce::dev::table(); t && t->keys[vk].load()) return SHORT(0x8000);
  auto& s = state();
  std::lock_guard lk(s.m);
  return s.keys[vk] ? SHORT(0x8000) : SHORT(0);
}

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT vk) {
  auto& s = state();
  if (under_broker()) {
    auto a = ask({"hotkey_add", num(handle_id(window)), num(static_cast<uint32_t>(id)),
                  num(modifiers), num(vk)});
    if (answered(a)) return TRUE;
    SetLastError(failure(a));
    return FALSE;
  }
  std::lock_guard lk(s.m);
  if (!find(s, window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  for (const auto& k : s.hotkeys)
    if (k.vk == (vk & 0xFF) && (k.mods & 0xF) == (modifiers & 0xF) &&
        !(k.window == handle_id(window) && k.id == id)) {
      SetLastError(1409);  // ERROR_HOTKEY_ALREADY_REGISTERED
      return FALSE;
    }
  std::erase_if(s.hotkeys, [&](const State::HotKey& k) {
    return k.window == handle_id(window) && k.id == id;
  });
  s.hotkeys.push_back(State::HotKey{handle_id(window), id, modifiers, vk & 0xFF});
  return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id) {
  auto& s = state();
  if (under_broker()) {
    auto a = ask({"hotkey_del", num(handle_id(window)), num(static_cast<uint32_t>(id))});
    if (answered(a)) return TRUE;
    SetLastError(failure(a));
    return FALSE;
  }
  std::lock_guard lk(s.m);
  if (!std::erase_if(s.hotkeys, [&](const State::HotKey& k) {
        return k.window == handle_id(window) && k.id == id;
      })) {
    SetLastError(1419);  // ERROR_HOTKEY_NOT_REGISTERED
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL UnregisterFunc1(UINT modifiers, UINT vk) {
  if (under_broker()) return answered(ask({"hotkey_free", num(modifiers & 0xF), num(vk & 0xFF)}));
  auto& s = state();
  std::lock_guard lk(s.m);
  std::erase_if(s.hotkeys, [&](const State::HotKey& k) {
    return k.vk == (vk & 0xFF) && (k.mods & 0xF) == (modifiers & 0xF);
  });
  return TRUE;
}

namespace {

// "coredll.dll" answers GetProcAddress for it.
[[maybe_unused]] const bool kUnregisterFunc1Exported = [] {
  ce::add_platform_export("UnregisterFunc1", reinterpret_cast<FARPROC>(&UnregisterFunc1));
  return true;
}();

}  // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_ACTIVATE: {
      // Activated, it takes the focus unless the focus already lies in it.
      if ((wParam & 0xFFFF) == WA_INACTIVE) return 0;
      bool take;
      {
        auto& s = state();
        std::lock_guard lk(s.m);
        Window* w = find(s, window);
        take = w && s.foreground == top_of(s, w->id) && !inside(s, s.focus, w->id);
      }
      if (take) SetFocus(window);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        auto& s = state();
        std::lock_guard lk(s.m);
        Window* w = find(s, window);
        if (!w) return 0;
        brush = w->cls->wc.hbrBackground;
      }
      if (!brush) return 0;
      RECT r;
      GetClientRect(window, &r);
      fill_background(reinterpret_cast<HDC>(wParam), r, brush);
      return 1;
    }
    case WM_SETTEXT: {
      auto& s = state();
      std::lock_guard lk(s.m);
      Window* w = find(s, window);
      if (!w) return FALSE;
      auto text = reinterpret_cast<LPCWSTR>(lParam);
      w->title = text ? text : u"";
      // Other programs find the window by its new title.
      if (w->named) ce::screen_host().name_window(w->id, w->cls->name, w->title);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto& s = state();
      std::lock_guard lk(s.m);
      Window* w = find(s, window);
      auto buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!w || !buffer || wParam == 0) return 0;
      size_t n = std::min<size_t>(w->title.size(), wParam - 1);
      std::copy_n(w->title.data(), n, buffer);
      buffer[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
      auto& s = state();
      std::lock_guard lk(s.m);
      Window* w = find(s, window);
      return w ? LRESULT(w->title.size()) : 0;
    }
    default: return 0;
  }
}

// Timers.

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
  auto& s = state();
  std::lock_guard lk(s.m);
  DWORD thread = GetCurrentThreadId();
  if (window) {
    Window* w = find(s, window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    thread = w->thread;
  } else {
    id = ++s.next_timer;
  }
  UINT period = std::max<UINT>(milliseconds, 1);
  uint64_t due = ce::clock_now_ms() + period;
  std::erase_if(s.timers, [&](const Timer& t) {
    return window && t.window == handle_id(window) && t.id == id;
  });
  s.timers.push_back(Timer{handle_id(window), id, period, due, proc, thread});
  queue_of(s, thread);
  wake(s, thread);  // its wait needs the new deadline
  return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto& s = state();
  std::lock_guard lk(s.m);
  size_t n = std::erase_if(
      s.timers, [&](const Timer& t) { return t.window == handle_id(window) && t.id == id; });
  return n ? TRUE : FALSE;
}

// Painting.

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  auto& s = state();
  std::lock_guard lk(s.m);
  if (!window) {
    for (auto& [id, w] : s.windows)
      if (!w.parent)
        invalidate_screen(s, id,
                          Region(ce::ScreenRect{0, 0, ce::screen_width(), ce::screen_height()}));
    return TRUE;
  }
  Window* w = find(s, window);
  if (!w) return FALSE;
  ce::ScreenRect r{0, 0, w->rect.width(), w->rect.height()};
  if (rect) r = r.intersect({rect->left, rect->top, rect->right, rect->bottom});
  invalidate(s, *w, Region(r), erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  return with_window(window, FALSE, [&](State&, Window& w) {
    if (rect)
      w.update.subtract(ce::ScreenRect{rect->left, rect->top, rect->right, rect->bottom});
    else
      w.update.clear();
    if (w.update.empty()) w.erase = false;
    return TRUE;
  });
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  return with_window(window, FALSE, [&](State&, Window& w) {
    ce::ScreenRect b = w.update.bounds();
    if (rect) *rect = RECT{b.left, b.top, b.right, b.bottom};
    return BOOL(!w.update.empty());
  });
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  Region update;
  bool erase;
  int32_t ox, oy;
  {
    auto& s = state();
    std::lock_guard lk(s.m);
    Window* w = find(s, window);
    if (!w) return nullptr;
    update = std::move(w->update);
    w->update.clear();
    erase = w->erase;
    w->erase = false;
    origin_of(s, *w, &ox, &oy);
  }
  ce::ScreenRect b = update.bounds();
  ps->rcPaint = RECT{b.left, b.top, b.right, b.bottom};
  update.offset(ox, oy);
  HDC dc = make_window_dc(window, &update);
  ps->hdc = dc;
  ps->fErase = TRUE;
  if (erase && dc) ps->fErase = SendMessageW(window, WM_ERASEBKGND, WPARAM(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) release_window_dc(ps->hdc);
  return TRUE;
}

HDC GetDC(HWND window) {
  if (window && !IsWindow(window)) return nullptr;
  return make_window_dc(window, nullptr);
}

HDC GetWindowDC(HWND window) { return GetDC(window); }

int ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  release_window_dc(dc);
  return 1;
}

// Registered messages and the message-only windows of the test API.

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& s = state();
  auto key = fold(name);
  {
    std::lock_guard lk(s.m);
    auto it = s.atoms.find(key);
    if (it != s.atoms.end()) return it->second;
  }
  // Under the broker the number is the device's, the same in every program.
  if (under_broker()) {
    auto a = ask({"msg_register", ce::to_utf8(name)});
    if (!answered(a) || a.size() != 2) return 0;
    std::lock_guard lk(s.m);
    return s.atoms[key] = static_cast<UINT>(unum(a[1]));
  }
  std::lock_guard lk(s.m);
  if (s.next_atom > 0xFFFF) return 0;
  return s.atoms[key] = s.next_atom++;
}

namespace ce {

namespace {

LRESULT message_window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, m, wp, lp);
}

}  // namespace

HWND create_message_window() {
  auto& s = state();
  std::lock_guard lk(s.m);
  static const std::u16string kClass = u"MessageWindow";
  auto& cls = s.classes[fold(kClass.c_str()) + u"\u0001"];  // a name no caller can register
  if (!cls) {
    cls = std::make_shared<WindowClass>();
    cls->name = kClass;
    cls->wc.lpfnWndProc = message_window_proc;
    cls->wc.lpszClassName = cls->name.c_str();
  }
  uint32_t id = new_window_id(s);
  Window& w = s.windows[id];
  w.id = id;
  w.cls = cls;
  w.proc = message_window_proc;
  w.message_only = true;
  // Its queue is its own: any thread may take from it.
  w.thread = 0x80000000u | id;
  queue_of(s, w.thread);
  return user::to_hwnd(id);
}

void destroy_message_window(HWND window) {
  DestroyWindow(window);
  auto& s = state();
  std::lock_guard lk(s.m);
  auto it = s.queues.find(0x80000000u | handle_id(window));
  if (it != s.queues.end()) {
    CloseHandle(it->second->event);
    s.queues.erase(it);
  }
}

bool take_posted_message(HWND window, PostedMessage* out, DWORD milliseconds) {
  auto& s = state();
  DWORD start = GetTickCount();
  for (;;) {
    HANDLE event;
    {
      std::lock_guard lk(s.m);
      Window* w = find(s, window);
      if (!w || !w->message_only) return false;
      Queue& q = queue_of(s, w->thread);
      if (!q.posted.empty()) {
        const MSG& m = q.posted.front();
        if (out) *out = PostedMessage{m.hwnd, m.message, m.wParam, m.lParam};
        q.posted.pop_front();
        return true;
      }
      event = q.event;
    }
    DWORD waited = GetTickCount() - start;
    if (milliseconds != INFINITE && waited >= milliseconds) return false;
    // Short slices: the window may be destroyed while we wait.
    DWORD slice = milliseconds == INFINITE ? 50 : std::min<DWORD>(50, milliseconds - waited);
    WaitForSingleObject(event, slice);
  }
}

// Input.

void input_pen(Pen action, int32_t x, int32_t y) {
  auto& s = state();
  std::lock_guard lk(s.m);
  uint32_t target = s.capture ? s.capture : hit(s, x, y);
  s.keys[VK_LBUTTON] = action == Pen::kUp ? 0 : 1;
  auto it = s.windows.find(target);
  if (it == s.windows.end()) return;
  int32_t ox, oy;
  origin_of(s, it->second, &ox, &oy);
  UINT message = action == Pen::kDown ? WM_LBUTTONDOWN
                 : action == Pen::kUp ? WM_LBUTTONUP
                                      : WM_MOUSEMOVE;
  WPARAM flags = action == Pen::kUp ? 0 : MK_LBUTTON;
  post_to(s, it->second, message, flags, MAKELPARAM(x - ox, y - oy));
}

void input_key(UINT vk, bool down) {
  auto& s = state();
  std::lock_guard lk(s.m);
  vk &= 0xFF;
  bool repeat = down && s.keys[vk];
  s.keys[vk] = down ? 1 : 0;
  const UINT mods = (s.keys[VK_MENU] ? MOD_ALT : 0) | (s.keys[VK_CONTROL] ? MOD_CONTROL : 0) |
                    (s.keys[VK_SHIFT] ? MOD_SHIFT : 0);
  for (const auto& k : s.hotkeys) {
    if (k.vk != vk || (k.mods & 0xF) != mods) continue;
    if (!down && !(k.mods & MOD_KEYUP)) return;
    auto it = s.windows.find(k.window);
    if (it != s.windows.end())
      post_to(s, it->second, WM_HOTKEY, WPARAM(k.id),
              LPARAM((down ? mods : (mods | MOD_KEYUP)) | (vk << 16)));
    return;
  }
  key_to(s, vk, down, repeat, 0);
}

void input_close() {
  auto& s = state();
  std::lock_guard lk(s.m);
  for (auto& [id, w] : s.windows)
    if (!w.parent && !w.message_only) post_to(s, w, WM_CLOSE, 0, 0);
}

bool wait_ui_idle(uint32_t wait_ms, bool asleep) {
  auto& s = state();
  std::unique_lock lk(s.m);
  auto idle = [&] {
    uint64_t now = clock_now_ms();
    for (auto& [thread, q] : s.queues) {
      if (thread & 0x80000000u) continue;  // message-only windows have no loop
      if (!owns_window(s, thread)) continue;
      if (!queue_idle(s, *q, now, asleep)) return false;
    }
    return true;
  };
  // Queue changes do not all notify; look again every few milliseconds.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (!idle()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    s.idle_cv.wait_for(lk, std::chrono::milliseconds(2));
  }
  return true;
}

bool next_timer_due(uint64_t* due) {
  auto& s = state();
  std::lock_guard lk(s.m);
  bool any = false;
  for (const auto& t : s.timers) {
    if (!any || t.due < *due) *due = t.due;
    any = true;
  }
  return any;
}

std::vector<HWND> top_level_windows() {
  auto& s = state();
  std::lock_guard lk(s.m);
  std::vector<HWND> out;
  for (uint32_t id : screen_host().z_order()) {
    auto it = s.windows.find(id);
    if (it != s.windows.end() && it->second.visible) out.push_back(to_hwnd(id));
  }
  return out;
}

}  // namespace ce

// The message pump of a program under the broker: what other programs and
// the device's input send to this program, played into its window layer.
namespace ce::user {
namespace {

std::mutex& ring_reader() {
  static std::mutex m;
  return m;
}

void deliver_post(const ce::dev::Post& p) {
  if (points_across(p.message, LPARAM(p.lparam))) return;
  auto& s = state();
  std::lock_guard lk(s.m);
  post_local(s, to_hwnd(p.hwnd), p.message, WPARAM(p.wparam), LPARAM(p.lparam));
}

void paint_uncovered(uint32_t id) {
  auto a = ask({"win_paints", num(id)});
  if (!answered(a)) return;
  Region r;
  for (size_t i = 1; i < a.size(); ++i) {
    std::istringstream in(a[i]);
    ScreenRect b;
    if (in >> b.left >> b.top >> b.right >> b.bottom) r.add(b);
  }
  if (r.empty()) return;
  auto& s = state();
  std::lock_guard lk(s.m);
  if (!s.windows.count(id)) return;
  invalidate_screen(s, id, r);
  ++s.generation;
}

void take_remote_send(const std::vector<std::string>& a) {
  auto m = std::make_shared<Sent>(Sent{to_hwnd(static_cast<uint32_t>(unum(a[3]))),
                                       static_cast<UINT>(unum(a[4])), WPARAM(unum(a[5])),
                                       LPARAM(unum(a[6])), 0});
  m->remote = unum(a[2]);
  // The broker names the sending program last.
  m->sender_process = DWORD(unum(a.back()));
  // The receiver's own copy, valid while its procedure runs.
  if (a.size() == 10 && m->message == WM_COPYDATA) {
    m->data = a[8];
    m->copy.dwData = ULONG_PTR(unum(a[7]));
    m->copy.cbData = DWORD(m->data.size());
    m->copy.lpData = m->data.data();
    m->lParam = reinterpret_cast<LPARAM>(&m->copy);
  } else if (a.size() == 10 && m->message == WM_SETTEXT) {
    m->text.assign(a[8].size() / sizeof(char16_t), u'\0');
    std::memcpy(m->text.data(), a[8].data(), m->text.size() * sizeof(char16_t));
    m->lParam = reinterpret_cast<LPARAM>(m->text.c_str());
  } else if (points_across(m->message, m->lParam)) {
    // A pointer into another program: never followed.
    reply_remote(*m, 0, ERROR_MESSAGE_SYNC_ONLY);
    return;
  }
  auto& s = state();
  std::lock_guard lk(s.m);
  Window* w = find(s, m->window);
  if (!w || w->message_only) {
    reply_remote(*m, 0, ERROR_INVALID_WINDOW_HANDLE);
    return;
  }
  Queue& q = queue_of(s, w->thread);
  q.sent.push_back(m);
  SetEvent(q.event);
}

void deliver(const std::vector<std::string>& a) {
  auto& s = state();
  const std::string& kind = a[1];
  if ((kind == "post" && (a.size() == 6 || a.size() == 7)) || (kind == "bcast" && a.size() == 5)) {
    const size_t at = kind == "post" ? 3 : 2;
    HWND target = kind == "post" ? to_hwnd(static_cast<uint32_t>(unum(a[2]))) : HWND_BROADCAST;
    // One that overflowed the ring comes after what the ring holds.
    const bool overflowed = a.size() == 7 && a[6] == "ring";
    std::unique_lock reading(ring_reader(), std::defer_lock);
    if (overflowed) {
      reading.lock();
      ce::dev::ring_drain(ce::dev::table(), uint32_t(ce::dev::self_slot()), 0, deliver_post);
    }
    if (!points_across(static_cast<UINT>(unum(a[at])), LPARAM(unum(a[at + 2])))) {
      std::lock_guard lk(s.m);
      post_local(s, target, static_cast<UINT>(unum(a[at])), WPARAM(unum(a[at + 1])),
                 LPARAM(unum(a[at + 2])));
    }
    if (overflowed) ce::dev::ring_overflow_done(ce::dev::table(), uint32_t(ce::dev::self_slot()));
  } else if (kind == "send" && (a.size() == 8 || a.size() == 10)) {
    take_remote_send(a);
  } else if (kind == "reply" && a.size() >= 4) {
    std::lock_guard lk(s.m);
    auto it = s.remote_waits.find(unum(a[2]));
    if (it == s.remote_waits.end()) return;
    auto m = it->second;
    s.remote_waits.erase(it);
    m->result = LRESULT(unum(a[3]));
    if (a.size() > 4) m->error = static_cast<DWORD>(unum(a[4]));
    m->done = true;
    wake(s, m->sender);
  } else if (kind == "pen" && a.size() == 5) {
    const Pen p = a[2] == "down" ? Pen::kDown : a[2] == "move" ? Pen::kMove : Pen::kUp;
    input_pen(p, static_cast<int32_t>(static_cast<uint32_t>(unum(a[3]))),
              static_cast<int32_t>(static_cast<uint32_t>(unum(a[4]))));
  } else if (kind == "key" && a.size() == 6) {
    std::lock_guard lk(s.m);
    const UINT vk = static_cast<UINT>(unum(a[2])) & 0xFF;
    s.keys[vk] = a[3] == "1" ? 1 : 0;
    key_to(s, vk, a[3] == "1", a[4] == "1", static_cast<uint32_t>(unum(a[5])));
  } else if (kind == "paint" && a.size() == 3) {
    paint_uncovered(static_cast<uint32_t>(unum(a[2])));
  } else if (kind == "show" && a.size() == 4) {
    ShowWindow(to_hwnd(static_cast<uint32_t>(unum(a[2]))),
               a[3] == "1" ? SW_SHOWNOACTIVATE : SW_HIDE);
  } else if (kind == "setpos" && a.size() == 9) {
    SetWindowPos(to_hwnd(static_cast<uint32_t>(unum(a[2]))),
                 reinterpret_cast<HWND>(static_cast<intptr_t>(std::stoll(a[3]))), std::stoi(a[4]),
                 std::stoi(a[5]), std::stoi(a[6]), std::stoi(a[7]), static_cast<UINT>(unum(a[8])));
  } else if (kind == "idle" && (a.size() == 3 || a.size() == 4)) {
    ask({"msg_idle", a[2], wait_ui_idle(0, a.size() == 4 && a[3] == "asleep") ? "1" : "0"});
  }
}

void pump() {
  for (;;) {
    auto a = ask({"msg_take"});
    if (!answered(a)) return;  // the broker is gone
    if (a.size() < 2) continue;
    try {
      deliver(a);
    } catch (const std::exception&) {
      // A malformed item is dropped.
    }
  }
}

// Posts other programs put straight into this program's ring: its thread
// waits for them, and it or the pump (before a post that overflowed the
// ring) plays them.
void read_ring() {
  ce::dev::Table* t = ce::dev::table();
  const auto slot = uint32_t(ce::dev::self_slot());
  for (;;) {
    ce::dev::ring_wait(t, slot, 1000);
    std::lock_guard reading(ring_reader());
    ce::dev::ring_drain(t, slot, 0, deliver_post);
  }
}

void start_pump() {
  if (!under_broker() || ce::dev::self_slot() < 0 ||
      uint32_t(ce::dev::self_slot()) >= ce::dev::kProcSlots)
    return;
  static std::once_flag once;
  std::call_once(once, [] {
    // Known to the broker before CreateWindow returns: a wait for idle
    // windows that came before the pump's first take would pass this
    // program over.
    ask({"msg_open"});
    // Open before any window is known: every post another program makes to
    // one goes into the ring, none through the broker ahead of it.
    ce::dev::ring_open(ce::dev::table(), uint32_t(ce::dev::self_slot()));
    std::thread(pump).detach();
    std::thread(read_ring).detach();
  });
}

}  // namespace
}  // namespace ce::user
