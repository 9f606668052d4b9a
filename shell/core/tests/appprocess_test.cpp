// The process manager over real child processes (the probe program), the
// clear-memory setting, windows of a process, closing and waiting on the
// virtual clock.
#include "shell/appprocess.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ce/clock.h>
#include <ce/kernel.h>
#include <ce/utf.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/shelldatafile.h"
#include "shell/systemsettings.h"
#include "shellfixture.h"

namespace {

struct Started {
  std::u16string path;
  std::optional<std::u16string> line;
};

class Processes : public shelltest::ShellRoot {
 protected:
  // Starts the probe for any descriptor; `pretendOwnId` gives the record
  // this process's id so that its windows are the application's.
  CAppProcessManager::Starter Probe(bool pretendOwnId = false) {
    return [this, pretendOwnId](const std::u16string& path, const char16_t* line,
                                PROCESS_INFORMATION& info) {
      started_.push_back({path, line ? std::optional<std::u16string>(line) : std::nullopt});
      std::u16string args = line ? line : u"";
      if (!CreateProcessW(u"shell_appprobe", args.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, nullptr, &info))
        return FALSE;
      if (pretendOwnId) info.dwProcessId = GetCurrentProcessId();
      return TRUE;
    };
  }
  static std::unique_ptr<ApplicationRecord> App(uint32_t id, const char16_t* path,
                                                const char16_t* file) {
    auto r = std::make_unique<ApplicationRecord>();
    r->id = id;
    r->path = path;
    r->fileName = file;
    return r;
  }
  void EndAll(CAppProcessManager& m) {
    for (const auto& p : m.Processes()) m.TerminateApplication(p.processId);
  }

  std::vector<Started> started_;
};

TEST_F(Processes, CommandPathsStayInsideTheDeviceRoot) {
  const struct {
    const char16_t *path, *file;
    const char* want;  // null: refused
  } cases[] = {{u"\\Trekmoor", u"Trekmoor.exe", "\\Trekmoor\\Trekmoor.exe"},
               {u"\\HDD\\APP\\Sonapix\\", u"Sonapix.exe", "\\HDD\\APP\\Sonapix\\Sonapix.exe"},
               {u"", u"Solo.exe", "\\Solo.exe"},
               {u"\\Trekmoor\\..\\..", u"x.exe", nullptr},
               {u"\\a\\.\\b", u"x.exe", nullptr},
               {u"Trekmoor", u"Trekmoor.exe", nullptr},
               {u"C:\\Windows", u"x.exe", nullptr},
               {u"\\Trekmoor", u"", nullptr},
               {u"\\Trekmoor", u"..", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.path));
    ApplicationRecord r;
    r.path = c.path;
    r.fileName = c.file;
    const auto got = ApplicationCommandPath(r);
    if (c.want) {
      ASSERT_TRUE(got);
      EXPECT_EQ(ce::to_utf8(got->c_str()), c.want);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

TEST_F(Processes, RunTerminateAndTheClearMemorySetting) {
  ShellDataFile store;
  CAppProcessManager m(&store, Probe());
  m.AddRecord(App(133, u"\\Trekmoor", u"Trekmoor.exe"));
  m.AddRecord(App(134, u"\\Sonapix", u"Sonapix.exe"));
  m.AddRecord(App(9, u"\\..", u"Out.exe"));
  DWORD pid = 0;
  EXPECT_EQ(m.RunApplication(77, pid), 87u) << "unknown application";
  EXPECT_EQ(m.RunApplication(9, pid), 87u) << "outside the device root";
  EXPECT_TRUE(started_.empty());

  store.Set(kSetClearMemory, int32_t{1});
  DWORD nav = 0, media = 0, again = 0;
  ASSERT_EQ(m.RunApplication(133, nav), 0u);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(ce::to_utf8(started_[0].path.c_str()), "\\Trekmoor\\Trekmoor.exe");
  EXPECT_EQ(started_[0].line, u"/ClearMemory");
  int32_t clear = -1;
  EXPECT_TRUE(store.Get(kSetClearMemory, clear));
  EXPECT_EQ(clear, 0) << "used once";
  ASSERT_EQ(m.RunApplication(134, media), 0u);
  EXPECT_FALSE(started_[1].line) << "no parameters: no command line";
  ASSERT_EQ(m.RunApplication(133, again), 0u);
  EXPECT_EQ(started_[2].line, u"/ClearMemory") << "sticks to its descriptor";

  EXPECT_EQ(m.FindProcessByApp(133)->processId, nav) << "the first started";
  EXPECT_EQ(m.FindProcess(media)->applicationId, 134u);
  EXPECT_EQ(m.CountRunning(), 3u);
  EXPECT_EQ(m.TerminateApplication(12345), 87u);
  EXPECT_EQ(m.SuspendApplication(12345), 87u);
  EXPECT_EQ(m.TerminateApplication(nav), 0u);
  EXPECT_EQ(m.TerminateApplication(again), 0u);
  EXPECT_FALSE(m.WaitAllEnded(0)) << "the media application still runs";
  m.RemoveProcess(nav);
  EXPECT_EQ(m.FindProcessByApp(133)->processId, again);
  EXPECT_TRUE(m.IsApplicationRunning(134));
  EndAll(m);
}

TEST_F(Processes, AFailedStartMakesNoRecord) {
  CAppProcessManager m(nullptr, [](const std::u16string&, const char16_t*, PROCESS_INFORMATION&) {
    SetLastError(2);
    return FALSE;
  });
  m.AddRecord(App(133, u"\\Trekmoor", u"Trekmoor.exe"));
  DWORD pid = 0;
  EXPECT_EQ(m.RunApplication(133, pid), 2u);
  EXPECT_TRUE(m.Processes().empty());
}

TEST_F(Processes, WaitAllEndedCountsTenVirtualSeconds) {
  CAppProcessManager m(nullptr, Probe());
  m.AddRecord(App(133, u"\\Trekmoor", u"Trekmoor.exe"));
  DWORD pid = 0;
  ASSERT_EQ(m.RunApplication(133, pid), 0u);
  ce::VirtualClockScope clock;
  std::atomic<bool> done{false};
  bool result = true;
  uint64_t endedAt = 0;
  // Counted before the waiter starts: one that slept before the count would
  // be among the others, and no step would ever come.
  const uint32_t others = ce::timed_waiters();
  std::thread waiter([&] {
    result = m.WaitAllEnded(10000);
    endedAt = ce::clock_now_ms();
    done = true;
  });
  // Steps only while the waiter sleeps; a step may reach it before it slept
  // again, so the bound is on the host's time, not on the steps.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < limit)
    if (ce::await_timed_waiters(others + 1) && !done) ce::virtual_clock_advance(100);
  EXPECT_TRUE(done) << "the steps stopped before the wait ended";
  // Past the bound the clock still goes on, so the waiter ends and the case
  // fails rather than hangs.
  while (!done) {
    ce::virtual_clock_advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiter.join();
  EXPECT_FALSE(result) << "a process that never ends";
  EXPECT_GE(endedAt, 10000u) << "not before ten virtual seconds";
  EndAll(m);
}

std::vector<LPARAM> g_notices;

LRESULT CALLBACK NoticeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kAppShellNotice) {
    g_notices.push_back(l);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

TEST_F(Processes, WindowsGetTheSuspendNoticeAndTheClosingMessages) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = NoticeProc;
  wc.lpszClassName = u"AppProbeWindow";
  RegisterClassW(&wc);
  HWND hidden = CreateWindowExW(0, u"AppProbeWindow", u"a", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                                nullptr, nullptr);
  HWND shown = CreateWindowExW(0, u"AppProbeWindow", u"b", WS_POPUP | WS_VISIBLE, 0, 0, 5, 5,
                               nullptr, nullptr, nullptr, nullptr);
  g_notices.clear();
  EXPECT_EQ(CAppProcessManager::WindowOf(GetCurrentProcessId()), shown) << "the visible one";
  EXPECT_EQ(CAppProcessManager::WindowOf(0x7FFFFFF0), nullptr);

  CAppProcessManager m(nullptr, Probe(true));
  m.AddRecord(App(134, u"\\Sonapix", u"Sonapix.exe"));
  DWORD pid = 0;
  ASSERT_EQ(m.RunApplication(134, pid), 0u);
  m.NotifySuspend();
  EXPECT_EQ(g_notices, std::vector<LPARAM>{10}) << "once, to the visible window";

  ce::VirtualClockScope clock;
  std::thread closer([&] { m.CloseAll(); });
  ASSERT_TRUE(ce::await_timed_waiters(1)) << "the media application's pause";
  // WM_CLOSE to 0x800F: the closing messages without the window's paints.
  constexpr UINT kFirst = 0x0010, kLast = kAppCloseNotice;
  std::vector<UINT> messages;
  MSG msg;
  for (int i = 0; i < 8 && PeekMessageW(&msg, shown, kFirst, kLast, PM_REMOVE); ++i)
    messages.push_back(msg.message);
  EXPECT_EQ(messages, (std::vector<UINT>{kAppCloseNotice, 0x0010u, 0x0012u}));
  ce::virtual_clock_advance(499);
  EXPECT_FALSE(PeekMessageW(&msg, shown, kFirst, kLast, PM_NOREMOVE));
  ce::virtual_clock_advance(1);
  closer.join();
  ASSERT_TRUE(PeekMessageW(&msg, shown, kFirst, kLast, PM_REMOVE));
  EXPECT_EQ(msg.message, 0x0012u) << "a second WM_QUIT 500 ms later";
  DestroyWindow(shown);
  DestroyWindow(hidden);
  // The record carries this process's id: end the probe through its handle.
  EXPECT_EQ(m.TerminateApplication(GetCurrentProcessId()), 0u);
}

// The window in front went with its program: the navigation application's
// window, hidden meanwhile, is shown in front; with a window in front, or
// without the navigation application, nothing changes.
TEST_F(Processes, AGoneForegroundBringsTheNavigationApplicationBack) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"AppFrontProbe";
  RegisterClassW(&wc);
  CAppProcessManager none(nullptr, Probe(true));
  HWND nav = CreateWindowExW(0, u"AppFrontProbe", u"nav", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr,
                             nullptr, nullptr);
  HWND media = CreateWindowExW(0, u"AppFrontProbe", u"media", WS_POPUP | WS_VISIBLE, 0, 0, 5, 5,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(SetForegroundWindow(media));

  CAppProcessManager m(nullptr, Probe(true));
  m.AddRecord(App(133, u"\\Trekmoor", u"Trekmoor.exe"));
  DWORD pid = 0;
  ASSERT_EQ(m.RunApplication(133, pid), 0u);
  EXPECT_FALSE(m.RecoverForeground()) << "the media window still takes the keys";
  EXPECT_FALSE(IsWindowVisible(nav));

  DestroyWindow(media);
  EXPECT_FALSE(none.RecoverForeground()) << "no navigation application to bring";
  EXPECT_TRUE(m.RecoverForeground());
  EXPECT_TRUE(IsWindowVisible(nav));
  EXPECT_EQ(GetForegroundWindow(), nav);
  EXPECT_FALSE(m.RecoverForeground()) << "once is enough";
  EXPECT_EQ(CAppProcessManager::ShowWindowFront(media), 6u) << "a window that is gone";
  DestroyWindow(nav);
  EXPECT_EQ(m.TerminateApplication(GetCurrentProcessId()), 0u);
}

}  // namespace
