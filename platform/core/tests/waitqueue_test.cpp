// Who a change wakes: only the threads that wait for the changed object,
// each as many as the object lets go, and a waiter on several objects from
// any of them. Waiters block in timed waits on the virtual clock, so the
// tests see them blocked (timed_waiters) and no real time passes.
#include <gtest/gtest.h>
#include <windows.h>

#include "handles.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kPending = 0xABCDu;
constexpr DWORD kLong = 600000;  // virtual ms: never reached unless a test moves the clock

// n threads waiting for the same handles; each keeps its result.
class Waiters {
 public:
  Waiters(std::vector<HANDLE> handles, int n) : handles_(std::move(handles)), results_(n) {
    for (auto& r : results_) r = kPending;
    for (int i = 0; i < n; ++i) {
      threads_.emplace_back([this, i] {
        results_[i] = WaitForMultipleObjects(static_cast<DWORD>(handles_.size()), handles_.data(),
                                             FALSE, kLong);
      });
    }
  }
  // Those still blocked time out.
  ~Waiters() {
    ce::virtual_clock_advance(kLong);
    for (auto& t : threads_) t.join();
  }
  int done() const {
    int n = 0;
    for (const auto& r : results_) n += r.load() != kPending;
    return n;
  }
  // Bounded on the host clock: the woken threads run on their own.
  bool await_done(int n) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  }
  DWORD result(int i) const { return results_[i].load(); }

 private:
  std::vector<HANDLE> handles_;
  std::vector<std::atomic<DWORD>> results_;
  std::vector<std::thread> threads_;
};

using kerneltest::Handles;

// Found when every SetEvent woke every blocked thread of the process: a
// reader thread waiting for its stop event woke on each sensor update.
TEST(WaitQueues, ChangesOfOtherObjectsWakeNoWaiter) {
  ce::VirtualClockScope clock(1000);
  Handles hs;
  HANDLE watched = hs.add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE other = hs.add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE sem = hs.add(CreateSemaphoreW(nullptr, 0, 100, nullptr));
  HANDLE mutex = hs.add(CreateMutexW(nullptr, FALSE, nullptr));
  Waiters w({watched}, 1);
  ASSERT_TRUE(ce::await_timed_waiters(1));
  const uint64_t before = ce::wait_wakeups();
  for (int i = 0; i < 50; ++i) {
    SetEvent(other);
    ResetEvent(other);
    PulseEvent(other);
    ReleaseSemaphore(sem, 1, nullptr);
    ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(mutex);
  }
  EXPECT_EQ(ce::wait_wakeups(), before) << "a change of another object woke the waiter";
  EXPECT_EQ(w.done(), 0);
  SetEvent(watched);
  ASSERT_TRUE(w.await_done(1));
  EXPECT_EQ(w.result(0), WAIT_OBJECT_0);
  EXPECT_EQ(ce::wait_wakeups(), before + 1);
}

// A waiter on several objects is in each one's queue while it sleeps and in
// none once it returned: the others' later changes find nobody, and what
// they signal stays for the next wait.
TEST(WaitQueues, WaiterOnSeveralObjectsIsWokenByAnyAndThenLeavesEveryQueue) {
  struct Case {
    const char* legend;
    int signal;  // index signalled
  };
  const Case cases[] = {{"auto-reset event", 0}, {"semaphore", 1}, {"manual event", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::VirtualClockScope clock(1000);
    Handles hs;
    const std::vector<HANDLE> objs = {hs.add(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
                                      hs.add(CreateSemaphoreW(nullptr, 0, 5, nullptr)),
                                      hs.add(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    auto raise = [&](int i) {
      if (i == 1)
        ReleaseSemaphore(objs[1], 1, nullptr);
      else
        SetEvent(objs[i]);
    };
    Waiters w(objs, 1);
    ASSERT_TRUE(ce::await_timed_waiters(1));
    raise(c.signal);
    ASSERT_TRUE(w.await_done(1));
    EXPECT_EQ(w.result(0), WAIT_OBJECT_0 + c.signal);
    const uint64_t after = ce::wait_wakeups();
    for (int i = 0; i < 3; ++i)
      if (i != c.signal) raise(i);
    EXPECT_EQ(ce::wait_wakeups(), after) << "a returned waiter was still linked";
    for (int i = 0; i < 3; ++i) {
      if (i == c.signal && i != 2) continue;  // consumed by the waiter
      EXPECT_EQ(WaitForSingleObject(objs[i], 0), WAIT_OBJECT_0) << "object " << i;
    }
  }
}

TEST(WaitQueues, SameHandleTwiceInOneWaitAnswersItsFirstIndex) {
  ce::VirtualClockScope clock(1000);
  Handles hs;
  HANDLE e = hs.add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Waiters w({e, e}, 1);
  ASSERT_TRUE(ce::await_timed_waiters(1));
  SetEvent(e);
  ASSERT_TRUE(w.await_done(1));
  EXPECT_EQ(w.result(0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

// Three waiters on one object; the change lets go of as many as the object
// allows and the others sleep on.
TEST(WaitQueues, AChangeReleasesAsManyWaitersAsTheObjectLets) {
  struct Case {
    const char* legend;
    std::function<HANDLE()> make;
    std::function<void(HANDLE)> change;
    int released;
  };
  const Case cases[] = {
      {"auto-reset event set", [] { return CreateEventW(nullptr, FALSE, FALSE, nullptr); },
       [](HANDLE h) { SetEvent(h); }, 1},
      {"manual event set", [] { return CreateEventW(nullptr, TRUE, FALSE, nullptr); },
       [](HANDLE h) { SetEvent(h); }, 3},
      {"auto-reset event pulsed", [] { return CreateEventW(nullptr, FALSE, FALSE, nullptr); },
       [](HANDLE h) { PulseEvent(h); }, 1},
      {"manual event pulsed", [] { return CreateEventW(nullptr, TRUE, FALSE, nullptr); },
       [](HANDLE h) { PulseEvent(h); }, 3},
      {"semaphore released by 2", [] { return CreateSemaphoreW(nullptr, 0, 5, nullptr); },
       [](HANDLE h) { ReleaseSemaphore(h, 2, nullptr); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::VirtualClockScope clock(1000);
    Handles hs;
    HANDLE h = hs.add(c.make());
    Waiters w({h}, 3);
    ASSERT_TRUE(ce::await_timed_waiters(3));
    c.change(h);
    ASSERT_TRUE(w.await_done(c.released));
    // Every waiter stopped counting when the change woke it; those that
    // found nothing count again once they are asleep again.
    ASSERT_TRUE(ce::await_timed_waiters(static_cast<uint32_t>(3 - c.released)));
    EXPECT_EQ(w.done(), c.released);
    EXPECT_EQ(ce::timed_waiters(), static_cast<uint32_t>(3 - c.released));
    for (int i = 0; i < 3; ++i) {
      const DWORD r = w.result(i);
      EXPECT_TRUE(r == kPending || r == WAIT_OBJECT_0) << "waiter " << i << ": " << r;
    }
  }
}

// The end of a thread, by return or by TerminateThread, wakes the waiters
// of its handle and of the mutex it held (abandoned).
TEST(WaitQueues, ThreadEndWakesWaitersOfItsHandleAndOfItsMutex) {
  struct Shared {
    HANDLE mutex, owned, go;
  };
  for (bool terminate : {false, true}) {
    SCOPED_TRACE(terminate ? "terminated" : "returned");
    ce::VirtualClockScope clock(1000);
    Handles hs;
    Shared s{hs.add(CreateMutexW(nullptr, FALSE, nullptr)),
             hs.add(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
             hs.add(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    HANDLE t = hs.add(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          auto* sh = static_cast<Shared*>(p);
          WaitForSingleObject(sh->mutex, 0);
          SetEvent(sh->owned);
          WaitForSingleObject(sh->go, INFINITE);
          return 5;
        },
        &s, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(s.owned, kLong), WAIT_OBJECT_0);
    Waiters onThread({t}, 1);
    Waiters onMutex({s.mutex}, 1);
    ASSERT_TRUE(ce::await_timed_waiters(2));
    if (terminate)
      TerminateThread(t, 9);
    else
      SetEvent(s.go);
    ASSERT_TRUE(onThread.await_done(1));
    ASSERT_TRUE(onMutex.await_done(1));
    EXPECT_EQ(onThread.result(0), WAIT_OBJECT_0);
    EXPECT_EQ(onMutex.result(0), WAIT_ABANDONED);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, terminate ? 9u : 5u);
  }
}

}  // namespace
