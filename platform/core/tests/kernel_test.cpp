// Kernel objects as the engine relies on them: wait-any order and
// consumption, named events shared by name, pulses, mutex and critical
// section re-entrancy, semaphores, threads created suspended, suspend,
// terminate and exit codes. Timed parts run on the virtual clock.
#include <gtest/gtest.h>
#include <windows.h>

#include "handles.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using kerneltest::Handles;

TEST(Wait, AnyReturnsLowestSignalledIndexAndConsumesOnlyThatAutoEvent) {
  Handles hs;
  HANDLE e[4];
  // Auto-reset and not signalled at first, so a successful wait uses up the signal.
  for (auto& h : e) h = hs.add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  SetEvent(e[3]);
  SetEvent(e[1]);
  // e[3] was set first, yet index 1 is returned: position in the array decides, not the order of
  // signalling.
  EXPECT_EQ(WaitForMultipleObjects(4, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  // e[1] was consumed, e[3] was not.
  EXPECT_EQ(WaitForSingleObject(e[1], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(4, e, FALSE, 0), WAIT_OBJECT_0 + 3);
  EXPECT_EQ(WaitForMultipleObjects(4, e, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Wait, ManualEventStaysSignalledUntilReset) {
  Handles hs;
  // The two TRUE arguments ask for manual reset and an initial signalled state, so neither wait
  // below clears it.
  HANDLE e = hs.add(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(EventModify(e, EVENT_RESET));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Wait, HandleCountLimitsAndBadHandlesFail) {
  Handles hs;
  // One more than the 64 handles a single wait accepts.
  std::vector<HANDLE> many(65);
  for (auto& h : many) h = hs.add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // Signals the last permitted index, which shows that the full range of 64 is examined.
  SetEvent(many[63]);
  EXPECT_EQ(WaitForMultipleObjects(64, many.data(), FALSE, 0), WAIT_OBJECT_0 + 63);
  EXPECT_EQ(WaitForMultipleObjects(65, many.data(), FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HANDLE bogus = reinterpret_cast<HANDLE>(0x7777770);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Wait, TimeoutFollowsTheVirtualClock) {
  ce::VirtualClockScope clock(1000);
  Handles hs;
  HANDLE e = hs.add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  // A value that none of the expected wait results has, so finding it unchanged means the wait has
  // not returned.
  std::atomic<DWORD> result{0xABCD};
  std::thread waiter([&] { result = WaitForSingleObject(e, 50); });
  // The waiter must be blocked before the clock moves, or its 50 ms would be counted from a later
  // start.
  ASSERT_TRUE(ce::await_timed_waiters(1));
  ce::virtual_clock_advance(49);
  // The advance wakes every wait whose deadline passed before it returns;
  // this one must still be blocked.
  EXPECT_EQ(ce::timed_waiters(), 1u) << "woke before its time-out";
  EXPECT_EQ(result.load(), 0xABCDu);
  // 49 + 1 reaches the 50 ms deadline exactly, so the wait must end now.
  ce::virtual_clock_advance(1);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST(Wait, BlockedWaiterWakesOnSignal) {
  Handles hs;
  HANDLE e = hs.add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  std::atomic<DWORD> result{0xABCD};
  std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
  // May run before or after the waiter blocks. Both orders work, because an auto-reset event stays
  // set until a wait consumes it.
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "auto reset consumed by the waiter";
}

TEST(Event, SameNameIsSameObjectAndReportsAlreadyExists) {
  Handles hs;
  HANDLE a = hs.add(CreateEventW(nullptr, FALSE, FALSE, u"E_1_2_3"));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Asks for manual reset and signalled, but the name exists, so these arguments have no effect.
  HANDLE b = hs.add(CreateEventW(nullptr, TRUE, TRUE, u"E_1_2_3"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_NE(a, b);
  // b opened a's object: still auto reset and not signalled.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  // The signal set through a is seen and consumed through b, after which a finds nothing: one
  // object behind two handles.
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  // A name held by another kind of object is refused.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"E_1_2_3"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Event, NameIsFreedWithItsLastHandle) {
  // Created signalled, while its successor is not. If the old object had survived the close, the
  // wait on b would succeed.
  HANDLE a = CreateEventW(nullptr, FALSE, TRUE, u"transient");
  CloseHandle(a);
  HANDLE b = CreateEventW(nullptr, FALSE, FALSE, u"transient");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  CloseHandle(b);
}

TEST(Event, PulseReleasesOneWaiterOfAnAutoEventAndLeavesItReset) {
  Handles hs;
  HANDLE e = hs.add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  EXPECT_TRUE(PulseEvent(e));  // nobody waits: nothing happens
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      // The finite time-out lets a waiter that misses its signal end, so the joins below cannot
      // hang.
      if (WaitForSingleObject(e, 2000) == WAIT_OBJECT_0) ++released;
    });
  }
  // The pulse must find both waiters blocked.
  ASSERT_TRUE(ce::await_timed_waiters(2));
  PulseEvent(e);
  // Polls in real time for the first release; the extra 20 ms then give a wrongly released second
  // waiter time to show up.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (released.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(released.load(), 1);
  // Frees the waiter the pulse left blocked, which brings the count to 2.
  SetEvent(e);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 2);
}

TEST(Mutex, OwnerReentersAndOthersWaitUntilFullyReleased) {
  Handles hs;
  // Created already owned by this thread, with a count of 1.
  HANDLE m = hs.add(CreateMutexW(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner again: count 2
  std::atomic<DWORD> other{0};
  // Each attempt needs another thread, since the owner would simply re-enter. A thread that does
  // get the mutex releases it before ending, so it is not left abandoned.
  auto try_other = [&] {
    std::thread([&] {
      other = WaitForSingleObject(m, 0);
      if (other == WAIT_OBJECT_0) ReleaseMutex(m);
    }).join();
  };
  try_other();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  // The count goes from 2 to 1, so the mutex is still held and the next attempt must time out.
  EXPECT_TRUE(ReleaseMutex(m));
  try_other();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  try_other();
  EXPECT_EQ(other.load(), WAIT_OBJECT_0);
  // This thread gave up its last hold above, so one release more is refused.
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(Mutex, OwnerThatEndsLeavesItAbandoned) {
  Handles hs;
  HANDLE m = hs.add(CreateMutexW(nullptr, FALSE, nullptr));
  // The thread takes the mutex and ends without releasing it, passing the wait result on as its
  // exit code.
  HANDLE t = hs.add(CreateThread(
      nullptr, 0,
      [](LPVOID mx) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(mx), 0); }, m, 0,
      nullptr));
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  ASSERT_EQ(code, WAIT_OBJECT_0) << "the thread owned the mutex when it ended";
  HANDLE both[2] = {t, m};
  // An abandoned wait still grants ownership, which is why a release follows.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  // Both handles are signalled, and index 0 wins without taking the mutex, so the next wait can
  // still check its state.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0) << "the thread handle first";
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandoned only once";
  ReleaseMutex(m);
}

TEST(Semaphore, CountsDownAndRefusesReleaseAboveMaximum) {
  Handles hs;
  // Starts at 2 with a maximum of 3: two waits bring it to 0 and the third times out.
  HANDLE s = hs.add(CreateSemaphoreW(nullptr, 2, 3, nullptr));
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG prev = -1;
  // Goes from 0 straight to the maximum of 3 and reports the previous count, 0. One more would
  // make 4 and is refused.
  EXPECT_TRUE(ReleaseSemaphore(s, 3, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  // An initial count above the maximum creates nothing.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 4, 3, nullptr), nullptr);
}

TEST(CriticalSection, ReentrantForOwnerAndTryEnterFailsForOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // LockCount holds the owner's depth here: one from Enter and one from TryEnter.
  EXPECT_EQ(cs.LockCount, 2u);
  BOOL other = TRUE;
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other);
  // Two entries need two leaves before another thread can get in.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    // Only the thread that entered may leave, so this happens inside the thread, before the
    // section is deleted.
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other);
  DeleteCriticalSection(&cs);
}

DWORD return_arg(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume) {
  // Static because a thread routine must be a lambda without captures. It is set again below,
  // since statics keep their value when the test is repeated in one process.
  static std::atomic<int> ran;
  ran = 0;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        ++ran;
        return 7;
      },
      nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  // The handle must lie below 4 GB so that it fits in 32 bits.
  EXPECT_LT(reinterpret_cast<uintptr_t>(t), 0x100000000ull);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // Gives the thread 20 ms in which it could wrongly start; the wait times out and the counter
  // stays 0.
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
  // The return value is the previous suspend count: 1 before this call, so the thread now runs.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(t);
}

TEST(Thread, PriorityLevelsZeroToSevenAreKept) {
  // Suspended, so the thread cannot end while its priority and quantum are being set and read.
  HANDLE t = CreateThread(nullptr, 0, return_arg, nullptr, CREATE_SUSPENDED, nullptr);
  for (int32_t p : {0, 7, 5}) {
    EXPECT_TRUE(SetThreadPriority(t, p));
    EXPECT_EQ(GetThreadPriority(t), p);
  }
  // One above the top level, 7, and refused.
  EXPECT_FALSE(SetThreadPriority(t, 8));
  EXPECT_TRUE(CeSetThreadQuantum(t, 25));
  EXPECT_EQ(CeGetThreadQuantum(t), 25u);
  // The thread must run to its end before the handle is closed; with a null argument its exit code
  // is 0.
  ResumeThread(t);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
}

TEST(Thread, SuspendParksARunningThreadAtItsNextBlockingCall) {
  static std::atomic<int> loops;
  static std::atomic<bool> stop;
  loops = 0;
  stop = false;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        while (!stop) {
          ++loops;
          // The blocking call at which a suspended thread parks.
          Sleep(1);
        }
        return 0;
      },
      nullptr, 0, nullptr);
  while (loops < 3) std::this_thread::yield();
  // Returns the previous suspend count, 0 for a running thread.
  EXPECT_EQ(SuspendThread(t), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int parked_at = loops.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // One more pass is allowed, as the thread may still have been on its way to the blocking call
  // when the count was read.
  EXPECT_LE(loops.load(), parked_at + 1);
  EXPECT_EQ(ResumeThread(t), 1u);
  while (loops < parked_at + 3) std::this_thread::yield();
  // Set only after the loop is seen to move again, which proves that the resume worked; the thread
  // then leaves its loop.
  stop = true;
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  CloseHandle(t);
}

TEST(Thread, TerminateSignalsHandleWithExitCodeAndParksTheThread) {
  static std::atomic<bool> returned;
  returned = false;
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID ev) -> DWORD {
        WaitForSingleObject(static_cast<HANDLE>(ev), INFINITE);
        returned = true;
        return 1;
      },
      e, 0, nullptr);
  // The thread waits on an event nobody has set, so only the termination can signal its handle.
  EXPECT_TRUE(TerminateThread(t, 0xDEAD));
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0xDEADu);
  // Would release the wait inside the routine. The flag must stay false even so, as the thread may
  // not go on to the next statement.
  SetEvent(e);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(returned.load()) << "a terminated thread must not run on";
  CloseHandle(t);
  CloseHandle(e);
}

// CreateThread may return before the thread runs: one ended that early never
// runs its routine and leaves the mutexes nobody owns as they were.
TEST(Thread, EndedBeforeItRanRunsNothingAndAbandonsNoMutex) {
  static std::atomic<bool> ran;
  ran = false;
  // Exists, unowned, through all 20 terminations, so any of them that wrongly marked it abandoned
  // would show in the wait at the end.
  HANDLE free_mutex = CreateMutexW(nullptr, FALSE, nullptr);
  for (int i = 0; i < 20; ++i) {
    // Created suspended, so the termination reliably comes before the routine starts.
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
          ran = true;
          return 0;
        },
        nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(TerminateThread(t, 5));
    EXPECT_EQ(WaitForSingleObject(t, 1000), WAIT_OBJECT_0);
    CloseHandle(t);
  }
  EXPECT_EQ(WaitForSingleObject(free_mutex, 0), WAIT_OBJECT_0);  // not WAIT_ABANDONED
  ReleaseMutex(free_mutex);
  CloseHandle(free_mutex);
  EXPECT_FALSE(ran.load());
}

TEST(LastError, IsPerThread) {
  SetLastError(42);
  DWORD seen = 0;
  std::thread([&] {
    // Set on another thread while this one holds 42; each must read back its own value.
    SetLastError(7);
    seen = GetLastError();
  }).join();
  EXPECT_EQ(seen, 7u);
  EXPECT_EQ(GetLastError(), 42u);
}

TEST(Interlocked, OperationsReturnWindowsValues) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  // Exchange and ExchangeAdd return the value before the change: 5 is replaced by 9, then 9 + 3
  // leaves 12.
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  // 12 is not 99, so nothing is stored; the call below compares with 12, matches and stores 1.
  // Both return the old 12.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 99), 12);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
}

TEST(Handles, FitIn32BitsAndConvert) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(ce::from_h32(ce::h32(e)), e);
  EXPECT_EQ(ce::h32(INVALID_HANDLE_VALUE), 0xFFFFFFFFu);
  // The 32-bit form must widen back to all ones in a 64-bit pointer; filling with zeros would give
  // a different handle.
  EXPECT_EQ(ce::from_h32(0xFFFFFFFFu), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(e));
  // The first close ended the handle, so a second one fails and does not pass silently.
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace

// Found when the memory pool took its lock from a static destructor at exit:
// the thread record was already destroyed with the main thread's
// thread-locals (a use after free under ASan).
TEST(ThreadAtExit, LibraryStaticDestructorMayTakeCriticalSectionsAndThreadId) {
  // This style starts the test program afresh for the child, so its exit does not depend on
  // threads or state left by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs the static destructors, where the armed probe does its work. A missing library
  // or export ends with code 2 instead, so it cannot pass as success.
  EXPECT_EXIT(
      {
        HMODULE m = LoadLibraryW(u"core_exit_probe.dll");
        auto arm = m ? reinterpret_cast<void (*)()>(GetProcAddress(m, "ExitProbeArm")) : nullptr;
        if (!arm) _exit(2);
        arm();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ThreadAtExit, ThreadIdStaysRightInThreadLocalDestructorsOfOtherThreads) {
  struct Late {
    DWORD* out;
    ~Late() { *out = GetCurrentThreadId(); }
  };
  // The two start out different, so a destructor that never ran would fail the comparison.
  DWORD seen = 0, expected = 1;
  std::thread t([&] {
    thread_local Late late{&seen};  // destroyed after the platform's own record
    expected = GetCurrentThreadId();
    (void)late;
  });
  // Thread-local destructors finish before join returns, so seen is written by the time it is
  // read.
  t.join();
  EXPECT_EQ(expected, seen);
}
