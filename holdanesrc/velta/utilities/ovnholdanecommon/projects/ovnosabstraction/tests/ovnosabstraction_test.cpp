// The OS abstraction's contract as its callers use it: named event groups,
// the 63-handle wait, thread creation and exit waits, timer lifecycles on
// the virtual clock, heaps, virtual memory and the failure lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

namespace {

// The group limit is tested from both sides: 999 gives an event, 1000 gives null.
TEST(ovnNamedEvent, GroupBelowThousandNamesAProcessWideEvent) {
  HANDLE a = ovnNamedEventCreate(999, 2, 0, 0);
  ASSERT_NE(a, nullptr);
  WCHAR name[MAX_PATH];
  // Rebuilds the name the way ovnNamedEventCreate does, so the second create opens the existing
  // event instead of making one.
  ce_swprintf(name, MAX_PATH, u"E_%i_%i_%i",
              static_cast<int32_t>(reinterpret_cast<uintptr_t>(GetProcessHeap())), 999, 2);
  HANDLE same = CreateEventW(nullptr, FALSE, FALSE, name);
  // Must directly follow the create, since later calls may overwrite the last error.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ovnEventSet(a), 1);
  // Setting through one handle and waiting through the other shows that both refer to one kernel
  // object.
  EXPECT_EQ(ovnEventWait(same, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ovnEventWait(a, 0), WAIT_TIMEOUT) << "auto reset: the signal was consumed";
  EXPECT_EQ(ovnNamedEventCreate(1000, 2, 0, 0), nullptr);
  ovnEventClose(same);
  ovnEventClose(a);
}

TEST(ovnNamedEvent, OnlyTheLowByteOfTheInitialStateCounts) {
  // 0x100 is non-zero as an int but has a zero low byte, so the event must start unsignalled.
  HANDLE off = ovnNamedEventCreate(7, 1, 0x100, 1);
  EXPECT_EQ(ovnEventWait(off, 0), WAIT_TIMEOUT);
  HANDLE on = ovnNamedEventCreate(7, 2, 0x101, 1);
  EXPECT_EQ(ovnEventWait(on, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ovnEventWait(on, 0), WAIT_OBJECT_0) << "manual reset stays signalled";
  EXPECT_TRUE(ovnEventReset(on));
  EXPECT_EQ(ovnEventWait(on, 0), WAIT_TIMEOUT);
  ovnEventClose(off);
  ovnEventClose(on);
}

TEST(ovnWaitMultiple, WaitsOnUpTo63AndRefuses64WithoutWaiting) {
  std::vector<HANDLE> events(64);
  for (auto& e : events) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Index 62 is the last of 63 handles, which checks the top of the accepted range as well as the
  // reported index.
  SetEvent(events[62]);
  uint32_t index = 99;
  EXPECT_EQ(ovnWaitMultiple(63, events.data(), 0, &index), 0);
  EXPECT_EQ(index, 62u);
  // The events are auto reset, so the previous wait used up the signal and this one times out.
  EXPECT_EQ(ovnWaitMultiple(63, events.data(), 0, &index), static_cast<int32_t>(WAIT_TIMEOUT));
  SetEvent(events[0]);
  // INFINITE together with a signalled event makes the order visible: the count must be refused
  // before the kernel wait, or events[0] would be consumed.
  EXPECT_EQ(ovnWaitMultiple(64, events.data(), INFINITE, &index), -1);
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0)
      << "the refused wait consumed nothing";
  HANDLE bogus[1] = {reinterpret_cast<HANDLE>(0x6666660)};
  EXPECT_EQ(ovnWaitMultiple(1, bogus, 0, &index), -1) << "0xFFFFFFFF failure";
  for (auto e : events) CloseHandle(e);
}

// Shared by the thread tests, so each one that reads it sets it to 0 first.
std::atomic<int> g_runs{0};
DWORD count_run(LPVOID) {
  ++g_runs;
  return 5;
}

TEST(ovnThread, CreatedWithoutResumeWaitsForResume) {
  g_runs = 0;
  // Level 3 is what a new thread has already, so the create skips SetThreadPriority; resume 0
  // leaves the thread suspended.
  HANDLE t = ovnThreadCreate(64 * 1024, count_run, nullptr, 3, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ovnThreadWait(t, 20), WAIT_TIMEOUT);
  EXPECT_EQ(g_runs.load(), 0);
  // Starts at -1 so that a call which never wrote the result could not pass for 0 or 1.
  int32_t running = -1;
  EXPECT_EQ(ovnThreadIsRunning(t, &running), 1);
  EXPECT_EQ(running, 1);
  EXPECT_EQ(ovnThreadGetPriority(t), 3);
  EXPECT_EQ(ovnThreadResume(t), 1);
  EXPECT_EQ(ovnThreadWait(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g_runs.load(), 1);
  EXPECT_EQ(ovnThreadIsRunning(t, &running), 1);
  // count_run returned 5, which is not the still-active code, so the thread counts as ended.
  EXPECT_EQ(running, 0);
  EXPECT_TRUE(ovnThreadClose(t));
}

TEST(ovnThread, PriorityIsSetWhenNotNormalAndABadLevelFailsTheCreate) {
  HANDLE t = ovnThreadCreate(0, count_run, nullptr, 6, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ovnThreadGetPriority(t), 6);
  EXPECT_EQ(ovnThreadSetPriority(t, 1), 0);
  EXPECT_EQ(ovnThreadGetPriority(t), 1);
  ce::DebugCapture cap;
  // Windows CE levels at this call run from 0 to 7, so 9 is refused.
  EXPECT_EQ(ovnThreadSetPriority(t, 9), -1);
  // ovnOsDiag prints the location twice, before and after the error mark; this matches the second
  // one.
  EXPECT_NE(cap.text().find(u"<<<ERROR>>> ovnthread.cpp Ln:"), std::u16string::npos);
  EXPECT_NE(cap.text().find(u"-->SetThreadPriority failed\r\n\n\r\n\n"), std::u16string::npos);
  EXPECT_EQ(cap.text().rfind(u"ovnthread.cpp Ln:", 0), 0u) << "starts with the location line";
  // The priority step fails while the new thread is still suspended, so the create kills it and
  // returns null although resume is 1.
  EXPECT_EQ(ovnThreadCreate(0, count_run, nullptr, 9, 1), nullptr);
  EXPECT_NE(cap.text().find(u"Thread set priority failed"), std::u16string::npos);
  // The thread has been suspended since its creation; without this resume the infinite wait would
  // never return.
  ovnThreadResume(t);
  ovnThreadWait(t, INFINITE);
  ovnThreadClose(t);
}

TEST(ovnThread, WaitForExitTerminatesAfterItsPolls) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The thread blocks on a gate that stays closed during the exit wait, so it can only end by
  // being terminated. The lambda captures nothing, which lets it convert to a plain thread
  // routine.
  HANDLE t = ovnThreadCreate(
      0, [](LPVOID g) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(g), INFINITE); },
      gate, 3, 1);
  // 5 / 10 gives zero polls, so the exit code is not even read before the terminate call.
  EXPECT_EQ(ovnThreadWaitForExit(t, 5), WAIT_TIMEOUT) << "under 10 ms: terminated at once";
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0xFFFFFFFFu);
  SetEvent(gate);
  ovnThreadClose(t);
  CloseHandle(gate);
}

TEST(ovnThread, WaitForExitReturnsOnceTheThreadHasEnded) {
  HANDLE t = ovnThreadCreate(
      0,
      [](LPVOID) -> DWORD {
        Sleep(30);
        return 0;
      },
      nullptr, 3, 1);
  auto start = std::chrono::steady_clock::now();
  // 10000 ms allows 1000 polls, but the loop returns 0 at the first one that reads a final exit
  // code.
  EXPECT_EQ(ovnThreadWaitForExit(t, 10000), 0u);
  // Ends after about 30 ms; a few polls of 10 ms later at most (generous
  // for a loaded, sanitised CI machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ovnThreadClose(t);
}

TEST(ovnThread, KillTerminatesASuspendedThread) {
  g_runs = 0;
  HANDLE t = ovnThreadCreate(0, count_run, nullptr, 3, 0);
  EXPECT_EQ(ovnThreadSuspend(t), 1);
  // The kill returns what TerminateThread answers, and the wait after it shows the handle
  // signalled although the routine never ran.
  EXPECT_EQ(ovnThreadKill(t), TRUE);
  EXPECT_EQ(ovnThreadWait(t, 0), WAIT_OBJECT_0);
  EXPECT_EQ(g_runs.load(), 0);
  ovnThreadClose(t);
  EXPECT_EQ(ovnThreadKill(t), 0) << "closed handle: exit code unreadable";
}

// Tick count and last user value, atomic because on the host clock the callback can run on another
// thread than the test.
std::atomic<int> g_ticks{0};
std::atomic<uint32_t> g_user{0};
void on_tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  ++g_ticks;
  g_user = static_cast<uint32_t>(user);
}

TEST(ovnTimer, LifecycleOnTheVirtualClock) {
  ce::VirtualClockScope clock(5000);
  g_ticks = 0;
  ovnTimer_t* t = ovnTimerCreate(10, 2, on_tick, 0xC0FFEE);  // any non-zero flag: periodic
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_uTimerID, 0u);
  EXPECT_EQ(t->m_bRunning, 0);
  // Stop checks the running flag first and makes no kill call for a timer that was never started.
  EXPECT_EQ(ovnTimerStop(t), 0) << "never started: nothing to stop";
  ASSERT_EQ(ovnTimerStart(t), 0);
  EXPECT_NE(t->m_uTimerID, 0u);
  EXPECT_EQ(t->m_bRunning, 1);
  // 100 ms at a period of 10 ms gives 10 ticks.
  ce::virtual_clock_advance(100);
  EXPECT_EQ(g_ticks.load(), 10);
  EXPECT_EQ(g_user.load(), 0xC0FFEEu);
  ASSERT_EQ(ovnTimerStop(t), 0);
  EXPECT_EQ(t->m_bRunning, 0);
  ce::virtual_clock_advance(100);
  EXPECT_EQ(g_ticks.load(), 10);
  ASSERT_EQ(ovnTimerStart(t), 0) << "a stopped timer starts again";
  // Three more periods after the restart take the count from 10 to 13; the 100 ms spent stopped
  // are not made up for.
  ce::virtual_clock_advance(30);
  EXPECT_EQ(g_ticks.load(), 13);
  EXPECT_EQ(ovnTimerDelete(t), 0);
  ce::virtual_clock_advance(100);
  EXPECT_EQ(g_ticks.load(), 13) << "deleting a running timer stops it";
}

TEST(ovnTimer, OneShotFiresOnceAndStaysRunningUntilStopped) {
  ce::VirtualClockScope clock;
  g_ticks = 0;
  ovnTimer_t* t = ovnTimerCreate(25, 0, on_tick, 1);
  ASSERT_EQ(ovnTimerStart(t), 0);
  // One millisecond short of the 25 ms delay, so no tick yet; the next advance passes it by far
  // and still gives only one.
  ce::virtual_clock_advance(24);
  EXPECT_EQ(g_ticks.load(), 0);
  ce::virtual_clock_advance(100);
  EXPECT_EQ(g_ticks.load(), 1);
  // The running flag is changed only by start and stop, not by the timer firing.
  EXPECT_EQ(t->m_bRunning, 1);
  EXPECT_EQ(ovnTimerStop(t), 0);
  EXPECT_EQ(t->m_bRunning, 0);
  ovnTimerDelete(t);
}

TEST(ovnTimer, RestartingARunningTimerLeavesOneTimer) {
  ce::VirtualClockScope clock;
  g_ticks = 0;
  ovnTimer_t* t = ovnTimerCreate(10, 1, on_tick, 1);
  ASSERT_EQ(ovnTimerStart(t), 0);
  ASSERT_EQ(ovnTimerStart(t), 0);
  ce::virtual_clock_advance(50);
  // 50 ms at 10 ms gives 5 ticks; if the first start's event were still alive there would be 10.
  EXPECT_EQ(g_ticks.load(), 5);
  ovnTimerDelete(t);
  ce::virtual_clock_advance(50);
  EXPECT_EQ(g_ticks.load(), 5);
}

TEST(ovnTimer, PeriodicTimerRunsOnTheHostClock) {
  g_ticks = 0;
  ovnTimer_t* t = ovnTimerCreate(10, 1, on_tick, 1);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ovnTimerStart(t), 0);
  // An upper bound, so that a timer which never fires fails the test instead of hanging it.
  auto until = start + std::chrono::seconds(5);
  while (g_ticks.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ovnTimerDelete(t);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  // Read after the delete, so a tick that arrived just before it is not taken for a late call.
  int seen = g_ticks.load();
  ASSERT_GE(seen, 2);
  // Two periods of 10 ms, less up to a millisecond each: the tick counts
  // whole milliseconds.
  EXPECT_GE(ms, 18) << "two periods of 10 ms";
  // Two more periods: a timer that survived the delete would have time to tick again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(g_ticks.load(), seen) << "no call after the delete";
}

TEST(ovnHeap, MaximumZeroFlagAndFree) {
  HANDLE h = ovnHeapCreate(1024);
  ASSERT_NE(h, nullptr);
  void* a = nullptr;
  // Flag 1 asks for zeroed memory, checked byte by byte below.
  ASSERT_EQ(ovnHeapAlloc(h, 1, 600, &a), 0);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(static_cast<uint8_t*>(a)[i], 0);
  // A non-null start value shows that the failed allocation really writes null.
  void* b = reinterpret_cast<void*>(1);
  ce::DebugCapture cap;
  // 600 bytes are in use in a heap limited to 1024, so a second 600 cannot fit.
  EXPECT_EQ(ovnHeapAlloc(h, 0, 600, &b), -1);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(cap.text().find(u"Win32_OR_WCE HeapAlloc failed"), std::u16string::npos);
  void* keep = a;
  EXPECT_EQ(ovnHeapFree(h, &a), 0);
  EXPECT_EQ(a, keep) << "the caller's pointer is left as it was";
  EXPECT_EQ(ovnHeapFree(h, &a), -1) << "a second free is refused";
  // 1000 bytes fit only because the first block was given back.
  ASSERT_EQ(ovnHeapAlloc(h, 0, 1000, &b), 0);
  EXPECT_EQ(ovnHeapDestroy(h), 0);
  EXPECT_EQ(ovnHeapDestroy(h), -1);
}

TEST(ovnVirtual, AllocatedRangeIsWritableAndFreedOnce) {
  void* p = nullptr;
  ASSERT_EQ(ovnVirtualAlloc(3 * 4096 + 5, &p), 0);
  auto* bytes = static_cast<uint8_t*>(p);
  bytes[0] = 1;
  // The request is for 12293 bytes, and this is the last of them, index 12292, five bytes into the
  // fourth 4096-byte page.
  bytes[3 * 4096 + 4] = 2;
  EXPECT_EQ(ovnVirtualFree(p), 0);

  namespace fs = std::filesystem;
  // The process id in the folder name keeps test runs at the same time from sharing a device root.
  fs::path root = fs::path(::testing::TempDir()) / ("ovnvirtual_" + std::to_string(::getpid()));
  fs::remove_all(root);
  ce::set_device_root(root.string());
  ovnErrorLogForgetForTests();
  ASSERT_EQ(ovnErrorLogInit("\\", 0), 0);
  ce::DebugCapture cap;
  // The address is passed a second time on purpose: the range is already released, so the free
  // must fail and print its line.
  EXPECT_EQ(ovnVirtualFree(p), -1);
  EXPECT_NE(cap.text().find(u"<<<ERROR>>>-->Virtual Free Failure"), std::u16string::npos);
  EXPECT_EQ(ovnErrorLogQuery(), 1);
  ovnErrorLogForgetForTests();
  fs::remove_all(root);
}

TEST(ovnCS, ReentrantAndTryEnter) {
  CRITICAL_SECTION cs;
  ASSERT_EQ(ovnInitCS(&cs), 0);
  EXPECT_EQ(ovnEnterCS(&cs), 0);
  // The owning thread may enter again, and each successful enter needs its own leave, hence the
  // two leaves below.
  EXPECT_TRUE(ovnTryEnterCS(&cs));
  BOOL other = TRUE;
  // The try has to come from another thread, as the owner would succeed. The join comes before the
  // read of the result, which starts as TRUE so that only a real refusal passes.
  std::thread([&] { other = ovnTryEnterCS(&cs); }).join();
  EXPECT_FALSE(other);
  EXPECT_EQ(ovnLeaveCS(&cs), 0);
  EXPECT_EQ(ovnLeaveCS(&cs), 0);
  EXPECT_EQ(ovnDeleteCS(&cs), 0);
}

TEST(ovnSync, MutexAndSemaphorePassThrough) {
  HANDLE m = ovnMutexCreate();
  EXPECT_EQ(ovnMutexWait(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ovnMutexRelease(m));
  // The one wait was matched by the first release, so the thread no longer owns the mutex.
  EXPECT_FALSE(ovnMutexRelease(m));
  EXPECT_TRUE(ovnMutexClose(m));
  HANDLE s = ovnSemaphoreCreate(0, 2);
  EXPECT_EQ(ovnSemaphoreWait(s, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ovnSemaphoreRelease(s));
  EXPECT_TRUE(ovnSemaphoreRelease(s));
  // Two releases brought the count from 0 to its maximum of 2, so a third is refused.
  EXPECT_FALSE(ovnSemaphoreRelease(s));
  EXPECT_EQ(ovnSemaphoreWait(s, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ovnSemaphoreClose(s));
  EXPECT_EQ(ovnSleep(1), 1);
}

}  // namespace
