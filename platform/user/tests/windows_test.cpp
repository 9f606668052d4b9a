// Windows, queues, timers and painting as a device program meets them:
// windows on the screen, input from the script runner, the frame buffer and
// snapshots checked afterwards.
#include <ce/clock.h>
#include <ce/settledsleep.h>
#include <ce/framebuffer.h>
#include <ce/kernel.h>
#include <ce/module.h>
#include <ce/screenhost.h>
#include <ce/time.h>
#include <ce/uiscript.h>
#include <ce/winuser.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <map>
#include <vector>

namespace {

struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::mutex g_seen_m;
std::vector<Seen> g_seen;
std::vector<RECT> g_paints;  // rcPaint of each WM_PAINT, by the fill window

void record(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  std::lock_guard lk(g_seen_m);
  g_seen.push_back({w, m, wp, lp});
}

std::vector<Seen> seen() {
  std::lock_guard lk(g_seen_m);
  return g_seen;
}

// Fills its client area with the colour in GWL_USERDATA in every WM_PAINT.
LRESULT FillProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  record(w, m, wp, lp);
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    {
      std::lock_guard lk(g_seen_m);
      g_paints.push_back(ps.rcPaint);
    }
    RECT r;
    GetClientRect(w, &r);
    HBRUSH b = CreateSolidBrush(COLORREF(GetWindowLongW(w, GWL_USERDATA)));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(w, &ps);
    return 0;
  }
  if (m == WM_DESTROY) return 0;
  return DefWindowProcW(w, m, wp, lp);
}

void RegisterFill() {
  static bool once = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FillProc;
    wc.lpszClassName = u"Fill";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(once);
}

HWND MakeFill(int x, int y, int w, int h, COLORREF c) {
  HWND win = CreateWindowExW(0, u"Fill", u"", 0, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongW(win, GWL_USERDATA, LONG(c));
  ShowWindow(win, SW_SHOW);
  return win;
}

// Dispatches what the calling thread has queued.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

void ClearScreen() {
  HDC dc = GetDC(nullptr);
  RECT all{0, 0, ce::kScreenWidth, ce::kScreenHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(nullptr, dc);
}

uint16_t Px(int x, int y) { return ce::screen_host().frame_buffer().pixel(x, y); }

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFill();
    ClearScreen();
    std::lock_guard lk(g_seen_m);
    g_seen.clear();
    g_paints.clear();
  }
};

TEST(WindowMessages, RegisteredNumbersArePerNameWithoutCase) {
  UINT a = RegisterWindowMessageW(u"ON_STREAM_CONNECT");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"on_stream_connect"), a);
  EXPECT_NE(RegisterWindowMessageW(u"ON_STREAM_SEND"), a);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

TEST(WindowMessages, PostedMessagesQueueInOrder) {
  HWND w = ce::create_message_window();
  EXPECT_TRUE(PostMessageW(w, 0xC001, 1, 2));
  EXPECT_TRUE(PostMessageW(w, 0xC002, 3, 4));
  ce::PostedMessage m{};
  ASSERT_TRUE(ce::take_posted_message(w, &m, 0));
  EXPECT_EQ(m.message, 0xC001u);
  EXPECT_EQ(m.lParam, 2);
  ASSERT_TRUE(ce::take_posted_message(w, &m, 0));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(ce::take_posted_message(w, &m, 0));
  ce::destroy_message_window(w);
  EXPECT_FALSE(PostMessageW(w, 0xC001, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, PaintFillsTheWindowExactlyAndACloseRepaintsOnlyWhatItUncovered) {
  const COLORREF kMain = RGB(0, 128, 255), kOver = RGB(255, 255, 0);
  HWND main = MakeFill(0, 23, 240, 297, kMain);
  Pump();
  auto dir = std::filesystem::temp_directory_path() / ("trek_ui_" + std::to_string(::getpid()));
  auto fb = ce::screen_host().frame_buffer().copy();
  ASSERT_TRUE(ce::write_png_565((dir / "first.png").string(), fb.data(), 240, 320));
  std::vector<uint16_t> png;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ce::read_png_565((dir / "first.png").string(), &png, &w, &h));
  const uint16_t main565 = ce::rgb_to_565(0, 128, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(png[size_t(y) * w + x], y >= 23 ? main565 : 0) << x << "," << y;

  HWND over = MakeFill(40, 60, 100, 80, kOver);
  Pump();
  EXPECT_EQ(Px(40, 60), ce::rgb_to_565(255, 255, 0));
  EXPECT_EQ(Px(139, 139), ce::rgb_to_565(255, 255, 0));
  EXPECT_EQ(Px(140, 139), main565);
  {
    std::lock_guard lk(g_seen_m);
    g_paints.clear();
    g_seen.clear();
  }
  PostMessageW(over, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(IsWindow(over));
  // One WM_PAINT for the main window, and only for the part the other one
  // covered, in the main window's client coordinates.
  int paints = 0;
  for (const auto& s : seen()) paints += s.window == main && s.message == WM_PAINT;
  EXPECT_EQ(paints, 1);
  ASSERT_EQ(g_paints.size(), 1u);
  EXPECT_EQ(g_paints[0].left, 40);
  EXPECT_EQ(g_paints[0].top, 60 - 23);
  EXPECT_EQ(g_paints[0].right, 140);
  EXPECT_EQ(g_paints[0].bottom, 140 - 23);
  EXPECT_EQ(Px(40, 60), main565);
  DestroyWindow(main);
  std::filesystem::remove_all(dir);
}

// The window thread of the script test: a 240 x 297 window at (0, 23) with
// a 100 ms timer, running an ordinary message loop.
void ScriptedApp(std::atomic<HWND>* made) {
  HWND w = MakeFill(0, 23, 240, 297, RGB(0, 200, 0));
  SetTimer(w, 7, 100, nullptr);
  made->store(w);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

LRESULT QuitOnDestroy(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) PostQuitMessage(0);
  return FillProc(w, m, wp, lp);
}

TEST_F(Windows, ScriptTapsKeysAndWaitsReachTheWindowAndTheSnapshotIsTheFrameBuffer) {
  ce::VirtualClockScope clock(5000);
  std::atomic<HWND> made{nullptr};
  std::thread app(ScriptedApp, &made);
  for (int i = 0; i < 500 && !made.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_NE(made.load(), nullptr);
  HWND w = made.load();
  SetWindowLongPtrW(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(QuitOnDestroy));
  auto dir = std::filesystem::temp_directory_path() / ("trek_ui_" + std::to_string(::getpid()));
  setenv("TREK_SNAPSHOT_DIR", dir.c_str(), 1);
  std::string error;
  ASSERT_TRUE(ce::run_ui_script("idle\ntap 120 150; key 0x0D; wait 300; idle; snap a", &error))
      << error;
  auto fb = ce::screen_host().frame_buffer().copy();
  std::vector<uint16_t> png;
  int32_t pw = 0, ph = 0;
  ASSERT_TRUE(ce::read_png_565((dir / "a.png").string(), &png, &pw, &ph));
  EXPECT_EQ(png, fb);
  EXPECT_EQ(png[size_t(150) * 240 + 120], ce::rgb_to_565(0, 200, 0));

  std::vector<UINT> input;
  int timers = 0;
  for (const auto& s : seen()) {
    if (s.window != w) continue;
    if (s.message == WM_TIMER) {
      EXPECT_EQ(s.wParam, 7u);
      ++timers;
    }
    if (s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONUP) {
      EXPECT_EQ(GET_X_LPARAM(s.lParam), 120);
      EXPECT_EQ(GET_Y_LPARAM(s.lParam), 127);
      input.push_back(s.message);
    }
    if (s.message == WM_KEYDOWN || s.message == WM_KEYUP) {
      EXPECT_EQ(s.wParam, 0x0Du);
      input.push_back(s.message);
    }
  }
  EXPECT_EQ(timers, 3);
  EXPECT_EQ(input, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP}));
  SendMessageW(w, WM_CLOSE, 0, 0);
  app.join();
  EXPECT_FALSE(IsWindow(w));
  std::filesystem::remove_all(dir);
}

// The sleeping thread's window: WM_USER sleeps wParam ms of clock time,
// settled (a synchronous sound) when lParam is 1, else as a poller does.
std::atomic<int> g_after_sleep{0};
std::atomic<bool> g_poll_done{false}, g_poll_left{false}, g_work_done{false};

LRESULT SleepsOnDemand(HWND w, UINT m, WPARAM wp, LPARAM lp);
bool SleeperClass() {
  static bool once = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = SleepsOnDemand;
    c.lpszClassName = u"SleepsOnDemand";
    return RegisterClassW(&c) != 0;
  }();
  return once;
}

// The highest processor this process may run on.
int LastAllowedProcessor() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  int cpu = CPU_SETSIZE - 1;
  while (cpu > 0 && !CPU_ISSET(cpu, &allowed)) --cpu;
  return cpu;
}

// A process spinning on processor `cpu`, to be killed by the caller.
pid_t SpinOn(int cpu) {
  const pid_t spinner = fork();
  if (spinner == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    for (;;) {
    }
  }
  return spinner;
}

// A window of SleepsOnDemand on a thread of its own, closed at the end.
struct Sleeper {
  Sleeper() {
    std::atomic<HWND> made{nullptr};
    std::atomic<uint32_t> tid{0};
    app = std::thread([&] {
      tid = GetCurrentThreadId();
      made = CreateWindowExW(0, u"SleepsOnDemand", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr);
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    });
    while (!made.load()) std::this_thread::yield();
    window = made;
    thread = tid;
  }
  ~Sleeper() {
    PostMessageW(window, WM_CLOSE, 0, 0);
    app.join();
  }
  std::thread app;
  HWND window = nullptr;
  uint32_t thread = 0;
};

LRESULT SleepsOnDemand(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) {
    const DWORD start = GetTickCount();
    if (lp == 1) {
      ce::sleep_settled(static_cast<uint32_t>(wp));
    } else if (lp == 2) {
      while (GetTickCount() - start < wp) {
      }
    } else if (lp == 3) {
      // A busy wait for another thread's result, then work that reads no clock.
      while (!g_poll_done.load() && GetTickCount() - start < wp) {
      }
      g_poll_left = true;
      while (!g_work_done.load()) {
      }
    } else if (lp == 5) {
      // Starved from now on: on processor wp only, at the lowest priority.
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(static_cast<int>(wp), &one);
      sched_setaffinity(0, sizeof one, &one);
      setpriority(PRIO_PROCESS, 0, 19);
    } else if (lp == 4) {
      // A settle delay: polls the tick count in short sleeps until it passed.
      while (GetTickCount() - start < wp) Sleep(25);
      ++g_after_sleep;
    } else {
      Sleep(static_cast<DWORD>(wp));
    }
    return 0;
  }
  if (m == WM_USER + 1) {
    ++g_after_sleep;
    return 0;
  }
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// A window thread asleep to a clock time still to come can do nothing
// before the clock moves: the windows count as settled, so a script's wait
// moves the clock on and the thread then handles what queued meanwhile. A
// thread polling in a plain Sleep stays busy.
TEST_F(Windows, AThreadAsleepInASoundIsSettledUntilItsTimeAndAPollerIsNot) {
  ASSERT_TRUE(SleeperClass());
  ce::VirtualClockScope clock(1000);
  g_after_sleep = 0;
  Sleeper sleeper;
  const HWND made = sleeper.window;
  const uint32_t tid = sleeper.thread;
  const uint32_t waiting = ce::timed_waiters();
  PostMessageW(made, WM_USER, 400, 1);
  EXPECT_TRUE(ce::await_timed_waiters(waiting + 1));
  EXPECT_TRUE(ce::thread_settled(tid));
  PostMessageW(made, WM_USER + 1, 0, 0);
  const bool settled = ce::wait_ui_idle(2000);
  EXPECT_TRUE(settled) << "asleep to a time to come, a message waiting";
  if (settled) {
    std::string error;
    EXPECT_TRUE(ce::run_ui_script("wait 500; idle", &error)) << error;
  } else {
    ce::virtual_clock_advance(500);
  }
  EXPECT_TRUE(ce::wait_ui_idle(5000));
  EXPECT_EQ(g_after_sleep.load(), 1) << "the message queued during the sleep";
  EXPECT_FALSE(ce::thread_settled(tid));

  PostMessageW(made, WM_USER, 400, 0);
  EXPECT_TRUE(ce::await_timed_waiters(waiting + 1));
  EXPECT_FALSE(ce::wait_ui_idle(100)) << "a poller's Sleep keeps its thread busy";
  ce::virtual_clock_advance(500);
  EXPECT_TRUE(ce::wait_ui_idle(5000));
}

// A script on the virtual clock: a window thread waiting out a delay in
// short sleeps while every other thread of the program sleeps can only go
// on once the clock moves, so the script's wait moves it on (it once
// waited for the thread to settle until its 30 s ran out).
TEST_F(Windows, AScriptsWaitMovesTheClockForAThreadSleepingOutADelay) {
  ASSERT_TRUE(SleeperClass());
  ce::VirtualClockScope clock(1000);
  g_after_sleep = 0;
  Sleeper sleeper;
  const uint32_t waiting = ce::timed_waiters();
  PostMessageW(sleeper.window, WM_USER, 300, 4);
  EXPECT_TRUE(ce::await_timed_waiters(waiting + 1));
  std::string error;
  const bool ran = ce::run_ui_script("wait 500; idle", &error);
  EXPECT_TRUE(ran) << error;
  if (!ran) ce::virtual_clock_advance(500);  // so that the thread can end
  EXPECT_TRUE(ce::wait_ui_idle(5000));
  EXPECT_EQ(g_after_sleep.load(), 1) << "the delay ended";
  EXPECT_GE(ce::clock_now_ms(), 1500u);
}

// A window thread in a busy wait on the tick count of a standing virtual
// clock can only go on once the clock moves: settled while it spins, busy
// again once it works without reading the clock.
TEST_F(Windows, AThreadSpinningOnAStandingClockIsSettledAndBusyOnceItWorks) {
  ASSERT_TRUE(SleeperClass());
  ce::VirtualClockScope clock(1000);
  g_after_sleep = 0;
  g_poll_done = false;
  g_poll_left = false;
  g_work_done = false;
  Sleeper sleeper;
  const HWND made = sleeper.window;
  const uint32_t tid = sleeper.thread;
  auto settles = [&](bool want) {
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ce::thread_settled(tid) != want)
      if (std::chrono::steady_clock::now() > by) return false;
    return true;
  };

  PostMessageW(made, WM_USER, 300, 2);
  PostMessageW(made, WM_USER + 1, 0, 0);
  EXPECT_TRUE(settles(true)) << "spinning on a clock that stands";
  EXPECT_TRUE(ce::wait_ui_idle(2000)) << "spinning, a message waiting";
  EXPECT_EQ(g_after_sleep.load(), 0);
  std::string error;
  EXPECT_TRUE(ce::run_ui_script("wait 400; idle", &error)) << error;
  EXPECT_TRUE(ce::wait_ui_idle(5000));
  EXPECT_EQ(g_after_sleep.load(), 1) << "the message queued during the spin";
  EXPECT_FALSE(ce::thread_settled(tid));

  PostMessageW(made, WM_USER, 60000, 3);
  EXPECT_TRUE(settles(true));
  g_poll_done = true;
  // (a thread held off the processor between its loop's test and its
  // clock read reads the clock once more: its last read is the one to age)
  const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!g_poll_left.load() && std::chrono::steady_clock::now() < by) std::this_thread::yield();
  EXPECT_TRUE(g_poll_left.load());
  EXPECT_TRUE(settles(false)) << "working after its wait ended, the clock standing";
  EXPECT_FALSE(ce::wait_ui_idle(100));
  g_work_done = true;
  EXPECT_TRUE(ce::wait_ui_idle(5000));
}

// A thread that owns no window (the kit's engine, a worker) can still be
// running when the windows go idle, with a message to post: a script's idle
// on the virtual clock waits for it, or a starved machine would take the
// snapshot, or move the clock, before the message arrives.
TEST_F(Windows, AScriptsIdleWaitsForARunningThreadWithoutWindows) {
  ASSERT_TRUE(SleeperClass());
  ce::VirtualClockScope clock(1000);
  g_after_sleep = 0;
  Sleeper sleeper;
  std::atomic<bool> started{false};
  std::thread worker([&] {
    started = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) {
    }
    PostMessageW(sleeper.window, WM_USER + 1, 0, 0);
  });
  while (!started.load()) std::this_thread::yield();
  std::string error;
  EXPECT_TRUE(ce::run_ui_script("idle", &error)) << error;
  EXPECT_EQ(g_after_sleep.load(), 1) << "the worker's message came after the script went on";
  worker.join();
}

// A worker that posts and ends just as the idle looks for running threads
// leaves its message queued behind windows seen idle a moment before: the
// idle sees it. Each round the worker ends at another moment of the look,
// which many sleeping threads make long; the window thread is starved, so
// the message waits to be handled.
TEST_F(Windows, AScriptsIdleSeesTheMessageOfAWorkerThatEndsAsItLooks) {
  ASSERT_TRUE(SleeperClass());
  const int cpu = LastAllowedProcessor();
  const pid_t spinner = SpinOn(cpu);
  ASSERT_GE(spinner, 0);
  ce::VirtualClockScope clock(1000);
  g_after_sleep = 0;
  Sleeper sleeper;
  PostMessageW(sleeper.window, WM_USER, WPARAM(cpu), 5);
  std::mutex m;
  std::condition_variable cv;
  bool end = false;
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 200; ++i)
    sleepers.emplace_back([&] {
      std::unique_lock lk(m);
      cv.wait(lk, [&] { return end; });
    });
  for (int round = 0; round < 500; ++round) {
    std::atomic<bool> started{false};
    std::thread worker([&] {
      started = true;
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::microseconds(10 * (round % 100));
      while (std::chrono::steady_clock::now() < until) {
      }
      PostMessageW(sleeper.window, WM_USER + 1, 0, 0);
    });
    while (!started.load()) std::this_thread::yield();
    std::string error;
    EXPECT_TRUE(ce::run_ui_script("idle", &error)) << error;
    const int seen = g_after_sleep.load();
    worker.join();
    EXPECT_EQ(seen, round + 1) << "round " << round
                               << ": the message came after the script went on";
    if (seen != round + 1) break;
  }
  {
    std::lock_guard lk(m);
    end = true;
  }
  cv.notify_all();
  for (auto& t : sleepers) t.join();
  kill(spinner, SIGKILL);
  waitpid(spinner, nullptr, 0);
}

// On a starved machine such a worker gets the processor for moments only:
// its grace is counted in the time it ran, not the host's. A spinning
// process shares the worker's processor, the worker at the lowest priority.
TEST_F(Windows, AScriptsIdleWaitsForAStarvedWorkerByTheTimeItRan) {
  ASSERT_TRUE(SleeperClass());
  const int cpu = LastAllowedProcessor();
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  const pid_t spinner = SpinOn(cpu);
  ASSERT_GE(spinner, 0);
  ce::VirtualClockScope clock(1000);
  g_after_sleep = 0;
  Sleeper sleeper;
  std::atomic<bool> started{false};
  std::thread worker([&] {
    sched_setaffinity(0, sizeof one, &one);
    setpriority(PRIO_PROCESS, 0, 19);
    started = true;
    // 40 ms of its own time: more than a second of the host's beside the spinner.
    timespec t{};
    do clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    while (t.tv_sec == 0 && t.tv_nsec < 40'000'000);
    PostMessageW(sleeper.window, WM_USER + 1, 0, 0);
  });
  while (!started.load()) std::this_thread::yield();
  std::string error;
  EXPECT_TRUE(ce::run_ui_script("idle", &error)) << error;
  EXPECT_EQ(g_after_sleep.load(), 1) << "the worker's message came after the script went on";
  worker.join();
  kill(spinner, SIGKILL);
  waitpid(spinner, nullptr, 0);
}

TEST_F(Windows, ScriptErrorsNameTheLineAndRunNothing) {
  struct Case {
    const char* legend;
    const char* script;
    const char* error;
  } cases[] = {
      {"unknown command", "idle\nfly 1 2", "line 2: unknown command \"fly\""},
      {"path in a snapshot name", "snap ../x", "line 1: snap needs a plain file name"},
      {"missing coordinate", "tap 1", "line 1: wrong number of arguments"},
      {"bad colour", "expect-pixel 1 1 #zz", "line 1: bad colour: #zz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string error;
    EXPECT_FALSE(ce::run_ui_script(c.script, &error));
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  EXPECT_FALSE(ce::run_ui_script("expect-pixel 5 5 #FFFFFF", &error));
  EXPECT_EQ(error, "line 1: expect-pixel 5 5: found 0x0000, expected 0xFFFF (#FFFFFF)");
  EXPECT_TRUE(ce::run_ui_script("# nothing\nexpect-pixel 5 5 0x0000", &error)) << error;
}

TEST_F(Windows, MessagesQueuedForADestroyedWindowAreNeverDispatched) {
  HWND w = MakeFill(0, 0, 10, 10, 0);
  Pump();
  PostMessageW(w, WM_USER + 5, 0, 0);
  MSG stale{};
  PostMessageW(w, WM_USER + 6, 0, 0);
  ASSERT_TRUE(PeekMessageW(&stale, w, WM_USER + 6, WM_USER + 6, PM_REMOVE));
  DestroyWindow(w);
  Pump();
  EXPECT_EQ(DispatchMessageW(&stale), 0);
  for (const auto& s : seen()) {
    EXPECT_NE(s.message, WM_USER + 5);
    EXPECT_NE(s.message, WM_USER + 6);
  }
}

// The window of another thread answers a sent message by sending back to
// the sender's window; the sender serves that while it waits.
HWND g_back = nullptr;
LRESULT SendsBack(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER) return SendMessageW(g_back, WM_USER + 1, wp * 10, 0) + 1;
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}
LRESULT Answers(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 1) return LRESULT(wp) + 5;
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(Windows, CrossThreadSendWhoseReceiverSendsBackDoesNotDeadlock) {
  static bool once = [] {
    WNDCLASSW a{}, b{};
    a.lpfnWndProc = SendsBack;
    a.lpszClassName = u"SendsBack";
    b.lpfnWndProc = Answers;
    b.lpszClassName = u"Answers";
    return RegisterClassW(&a) && RegisterClassW(&b);
  }();
  ASSERT_TRUE(once);
  g_back = CreateWindowExW(0, u"answers", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  std::atomic<HWND> other{nullptr};
  std::thread t([&] {
    other =
        CreateWindowExW(0, u"SendsBack", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  });
  while (!other.load()) std::this_thread::yield();
  EXPECT_EQ(SendMessageW(other.load(), WM_USER, 4, 0), 4 * 10 + 5 + 1);
  EXPECT_EQ(SendMessageW(other.load(), WM_USER, 1, 0), 16);
  PostMessageW(other.load(), WM_CLOSE, 0, 0);
  t.join();
  EXPECT_FALSE(IsWindow(other.load()));
  DestroyWindow(g_back);
}

// What the procedure saw as the sending program, by message.
std::map<UINT, DWORD> g_senders;
LRESULT NotesSender(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m >= WM_USER && m < WM_USER + 3) {
    g_senders[m] = ce::message_sender_process();
    return 1;
  }
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(Windows, ASendNamesItsProgramToTheReceiverAndAPostNone) {
  static bool once = [] {
    WNDCLASSW a{};
    a.lpfnWndProc = NotesSender;
    a.lpszClassName = u"NotesSender";
    return RegisterClassW(&a) != 0;
  }();
  ASSERT_TRUE(once);
  g_senders.clear();
  std::atomic<HWND> other{nullptr};
  std::thread t([&] {
    other =
        CreateWindowExW(0, u"NotesSender", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  });
  while (!other.load()) std::this_thread::yield();
  EXPECT_EQ(SendMessageW(other.load(), WM_USER, 0, 0), 1);      // from another thread
  PostMessageW(other.load(), WM_USER + 1, 0, 0);                // posted
  EXPECT_EQ(SendMessageW(other.load(), WM_USER + 2, 0, 0), 1);  // after the post
  PostMessageW(other.load(), WM_CLOSE, 0, 0);
  t.join();
  EXPECT_EQ(ce::message_sender_process(), 0u);  // outside any send
  // The post may be handled before or after the second send.
  const DWORD self = GetCurrentProcessId();
  EXPECT_EQ(g_senders,
            (std::map<UINT, DWORD>{{WM_USER, self}, {WM_USER + 1, 0}, {WM_USER + 2, self}}));
}

TEST_F(Windows, AThreadThatEndsTakesItsWindowsAndAnswersWaitingSenders) {
  std::atomic<HWND> made{nullptr};
  std::atomic<bool> end{false};
  std::thread owner([&] {
    made = MakeFill(0, 0, 5, 5, 0);
    while (!end) std::this_thread::yield();  // never serves its queue
  });
  while (!made) std::this_thread::yield();
  std::atomic<bool> answered{false};
  LRESULT got = 1;
  std::thread sender([&] {
    got = SendMessageW(made, WM_USER + 9, 0, 0);
    answered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(answered.load());
  end = true;
  owner.join();
  sender.join();
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(IsWindow(made));
  for (const auto& s : seen()) EXPECT_NE(s.message, WM_USER + 9);
}

TEST_F(Windows, MessageBoxesAreAnsweredByTheHookOrTheScript) {
  std::u16string text;
  ce::set_message_box_hook([&](const std::u16string& t, const std::u16string&, UINT) {
    text = t;
    return IDNO;
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"Empty map is absent", nullptr, MB_YESNO), IDNO);
  EXPECT_EQ(text, u"Empty map is absent");
  ce::set_message_box_hook({});
  std::string error;
  ASSERT_TRUE(ce::run_ui_script("answer cancel", &error)) << error;
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OKCANCEL), IDOK);  // an answer serves once
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_YESNO | MB_ICONERROR), IDYES);
}

}  // namespace

namespace {

// A program alone: hot keys take their key from the foreground window,
// exactly with their modifiers; MOD_KEYUP adds the release; a key held by
// another window is refused until UnregisterFunc1 (found through
// "coredll.dll", as the device's programs look it up) frees it.
TEST_F(Windows, HotKeysTakeTheirKeyAndReportTheReleaseWithKeyUp) {
  HWND w = MakeFill(0, 0, 20, 20, 0);
  HWND other = MakeFill(0, 30, 20, 20, 0);
  Pump();
  ASSERT_TRUE(RegisterHotKey(w, 240, MOD_KEYUP, VK_OEM_ATTN));
  ASSERT_TRUE(RegisterHotKey(w, 7, MOD_SHIFT, 'Q'));
  EXPECT_FALSE(RegisterHotKey(other, 1, MOD_KEYUP, VK_OEM_ATTN));
  EXPECT_EQ(GetLastError(), 1409u);
  {
    std::lock_guard lk(g_seen_m);
    g_seen.clear();
  }
  ce::input_key(VK_OEM_ATTN, true);
  EXPECT_EQ(GetAsyncKeyState(VK_OEM_ATTN), SHORT(0x8000));
  ce::input_key(VK_OEM_ATTN, true);  // auto-repeat
  ce::input_key(VK_OEM_ATTN, false);
  ce::input_key('Q', true);  // without shift: an ordinary key
  ce::input_key('Q', false);
  ce::input_key(VK_SHIFT, true);
  ce::input_key('Q', true);
  ce::input_key('Q', false);  // no MOD_KEYUP: no release
  ce::input_key(VK_SHIFT, false);
  Pump();
  std::vector<std::pair<WPARAM, LPARAM>> hot;
  int keys_q = 0;
  for (const auto& s : seen()) {
    if (s.message == WM_HOTKEY) hot.emplace_back(s.wParam, s.lParam);
    if (s.message == WM_KEYDOWN && s.wParam == 'Q') ++keys_q;
  }
  const std::vector<std::pair<WPARAM, LPARAM>> want = {
      {240, LPARAM(0xF0 << 16)},
      {240, LPARAM(0xF0 << 16)},
      {240, LPARAM((0xF0 << 16) | MOD_KEYUP)},
      {7, LPARAM(('Q' << 16) | MOD_SHIFT)},
  };
  EXPECT_EQ(hot, want);
  EXPECT_EQ(keys_q, 1);

  HMODULE core = LoadLibraryW(u"coredll.dll");
  auto unregister = reinterpret_cast<BOOL (*)(UINT, UINT)>(GetProcAddress(core, "UnregisterFunc1"));
  ASSERT_NE(unregister, nullptr);
  EXPECT_TRUE(unregister(0, VK_OEM_ATTN));
  EXPECT_TRUE(RegisterHotKey(other, 1, MOD_KEYUP, VK_OEM_ATTN));
  EXPECT_FALSE(UnregisterHotKey(w, 240));
  EXPECT_EQ(GetLastError(), 1419u);
  EXPECT_TRUE(UnregisterHotKey(other, 1));
  EXPECT_TRUE(UnregisterHotKey(w, 7));
  FreeLibrary(core);
  DestroyWindow(w);
  DestroyWindow(other);
}

// WM_QUIT posted to a window (as another program does) ends the loop like
// PostQuitMessage; enumeration lists every top-level window, hidden ones too.
TEST_F(Windows, PostedQuitEndsTheLoopAndEnumerationSeesHiddenWindows) {
  HWND shown = MakeFill(0, 0, 20, 20, 0);
  HWND hidden = CreateWindowExW(0, u"Fill", u"", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  Pump();
  std::vector<HWND> all;
  EnumWindows(
      [](HWND h, LPARAM lp) {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  EXPECT_NE(std::find(all.begin(), all.end(), shown), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), hidden), all.end());
  int visits = 0;
  EnumWindows(
      [](HWND, LPARAM lp) {
        ++*reinterpret_cast<int*>(lp);
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&visits));
  EXPECT_EQ(visits, 1);

  PostMessageW(shown, WM_USER + 9, 0, 0);
  PostMessageW(shown, WM_QUIT, 3, 0);
  MSG m;
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, WM_USER + 9u);
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  DestroyWindow(shown);
  DestroyWindow(hidden);
}

}  // namespace
