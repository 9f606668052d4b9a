// Component threads and event groups: waking on the right event, the
// suspend handshake with nesting, and events shared by group number.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/clock.h"
#include "ovnbccomponent.h"
#include "ovnmanagerdata.h"
#include "ovnosabstraction.h"
#include "testlog.h"

namespace {

constexpr uint32_t kStop = 0;
constexpr uint32_t kNumEvents = 4;

// Records each standard event it is woken for; event 0 ends it. Event 3
// blocks it until the test opens the gate.
class Worker : public ovnBCThread {
 public:
  explicit Worker(int32_t group, int32_t initResult = 0)
      : ovnBCThread(0, 3, group, kNumEvents), m_init(initResult) {}
  void Run() override {
    ownId = GetCurrentThreadId();
    for (;;) {
      uint32_t index = 0;
      if (WaitForEvents(&index, INFINITE) != 0) return;
      if (index == 3) {
        atGate = true;
        gate.get_future().wait();
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(index);
      }
      m_cv.notify_all();
      if (index == kStop) return;
    }
  }
  void OnResume() override {
    ++resumes;
    resumedBy = GetCurrentThreadId();
  }
  void OnResumedOnThread() override {
    ++resumedOnThread;
    resumedOn = GetCurrentThreadId();
  }
  int32_t Init() override { return m_init; }

  // Waits (bounded) until `count` events were handled.
  std::vector<uint32_t> WaitSeen(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_seen.size() >= count; });
    return m_seen;
  }
  std::vector<uint32_t> Seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

  std::promise<void> gate;
  std::atomic<bool> atGate{false};
  std::atomic<int> resumes{0};
  std::atomic<int> resumedOnThread{0};
  std::atomic<DWORD> ownId{0}, resumedBy{0}, resumedOn{0};

 private:
  int32_t m_init;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<uint32_t> m_seen;
};

class Component : public ovnBCComponent {
 public:
  void OnSuspend() override { ++suspends; }
  int suspends = 0;
};

class Threads : public ::testing::Test {
 protected:
  void SetUp() override { testlog::Start(); }
  void TearDown() override { testlog::Stop(); }

  // Fault found while building the threads: the base destructor waited for
  // the OS thread only after the derived members were gone, so a thread
  // stopped just before UnregisterThread still wrote into freed members.
  // UnregisterThread now waits for the end first (ASan checks it here).
  static void Stop(Component& c, Worker* w) {
    w->SendEvent(kStop);
    EXPECT_EQ(c.UnregisterThread(w), 0);
  }
};

}  // namespace

TEST_F(Threads, ThreadWakesOnTheEventSent) {
  Component c;
  auto* w = new Worker(101);
  ASSERT_TRUE(w->IsGroupReady());
  ASSERT_EQ(c.RegisterThread(w), 0);
  EXPECT_EQ(w->SendEvent(2), 0);
  EXPECT_EQ(w->WaitSeen(1), (std::vector<uint32_t>{2}));
  EXPECT_EQ(w->SendEvent(1), 0);
  EXPECT_EQ(w->WaitSeen(2), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(w->SendEvent(kNumEvents), -1);  // beyond the standard events
  Stop(c, w);
  EXPECT_EQ(c.UnregisterThread(w), -1);
}

TEST_F(Threads, NestedSuspendNeedsAsManyResumes) {
  Component c;
  auto* w = new Worker(102);
  ASSERT_EQ(c.RegisterThread(w), 0);
  EXPECT_EQ(c.SuspendComponent(), 0);  // returns once the thread acknowledged
  EXPECT_EQ(c.SuspendComponent(), 0);
  EXPECT_EQ(c.suspends, 1);
  EXPECT_EQ(c.GetSuspendCount(), 2u);

  w->SendEvent(1);
  EXPECT_EQ(c.ResumeComponent(), 0);
  EXPECT_EQ(w->resumes, 0);
  // Still parked: the event stays pending (a short real wait to let a wrong
  // implementation show itself).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(w->Seen().empty());

  EXPECT_EQ(c.ResumeComponent(), 0);
  EXPECT_EQ(w->resumes, 1);
  EXPECT_EQ(w->WaitSeen(1), (std::vector<uint32_t>{1}));
  // OnResume runs on the resuming thread; the thread's own hook, where it
  // fetches what belongs to it (map-database handles), runs on it before
  // the pending event.
  EXPECT_EQ(w->resumedBy.load(), GetCurrentThreadId());
  EXPECT_EQ(w->resumedOnThread, 1);
  EXPECT_EQ(w->resumedOn.load(), w->ownId.load());
  EXPECT_NE(w->resumedOn.load(), GetCurrentThreadId());
  EXPECT_EQ(c.ResumeComponent(), -1);
  EXPECT_TRUE(testlog::Contains("Too many calls to ResumeComponent"));
  Stop(c, w);
}

TEST_F(Threads, PendingStandardEventIsHandledBeforeTheSuspend) {
  Component c;
  auto* w = new Worker(103);
  ASSERT_EQ(c.RegisterThread(w), 0);
  w->SendEvent(3);  // the thread takes it and blocks on its gate
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!w->atGate && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  ASSERT_TRUE(w->atGate);
  w->SendEvent(2);
  auto suspended = std::async(std::launch::async, [&] { return c.SuspendComponent(); });
  w->gate.set_value();
  EXPECT_EQ(suspended.get(), 0);
  // Event 2 (a lower index than the suspend event) came first.
  EXPECT_EQ(w->Seen(), (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(c.ResumeComponent(), 0);
  Stop(c, w);
}

TEST_F(Threads, WaitWithZeroTimeoutPolls) {
  Component c;
  Worker w(104);  // never started: only its group is used here
  uint32_t index = 99;
  EXPECT_EQ(w.WaitForEvents(&index, 0), static_cast<int32_t>(WAIT_TIMEOUT));
  EXPECT_EQ(index, 99u);
  // Never started: ended at once, without the timed wait for its exit
  // (which would stall on the virtual clock).
}

TEST_F(Threads, EventsNamedByGroupAreShared) {
  ovnCEventGroup a, b, other;
  ASSERT_EQ(a.Init(105, 2), 0);
  ASSERT_EQ(b.Init(105, 2), 0);
  ASSERT_EQ(other.Init(106, 2), 0);
  EXPECT_EQ(a.SendEvent(1), 0);
  uint32_t index = 0;
  EXPECT_EQ(other.Wait4Evts(&index, 0), static_cast<int32_t>(WAIT_TIMEOUT));
  EXPECT_EQ(b.Wait4Evts(&index, 0), 0);
  EXPECT_EQ(index, 1u);
  // Auto-reset: one set wakes one wait, and two sets before it count once.
  EXPECT_EQ(a.Wait4Evts(&index, 0), static_cast<int32_t>(WAIT_TIMEOUT));
  a.SendEvent(0);
  a.SendEvent(0);
  EXPECT_EQ(b.Wait4Evts(&index, 0), 0);
  EXPECT_EQ(b.Wait4Evts(&index, 0), static_cast<int32_t>(WAIT_TIMEOUT));
}

TEST_F(Threads, EventGroupIndicesAndUninitialisedGroup) {
  ovnCEventGroup g;
  ASSERT_EQ(g.Init(107, 3), 0);
  EXPECT_EQ(g.GetEventHandle(3), nullptr);
  ASSERT_NE(g.GetEventHandle(2), nullptr);
  EXPECT_NE(*g.GetEventHandle(2), nullptr);
  EXPECT_TRUE(g.IsSuspend(3));
  EXPECT_TRUE(g.IsStdEvt(2));
  EXPECT_FALSE(g.IsStdEvt(3));

  ovnCEventGroup empty;
  EXPECT_EQ(empty.Init(108, 0), 0);
  EXPECT_FALSE(empty.IsInitialised());
  uint32_t index = 0;
  EXPECT_EQ(empty.SendEvent(0), -1);
  EXPECT_EQ(empty.Wait4Evts(&index, 0), -1);
  EXPECT_EQ(empty.SendSuspend(), -1);
  EXPECT_EQ(empty.WaitForSuspendAck(), -1);
  EXPECT_FALSE(empty.IsSuspend(0));
  const auto messages = testlog::Messages();
  for (const char* m :
       {"SendEvent:Event Group used when not initialized", "Wait4Evts:Event Group not initialized",
        "SendSuspend:Event Group not initialized", "WaitForSuspendAck:Event Group not initialized",
        "IsSuspend:Event Group not initialized"}) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(testlog::Contains(m));
  }
}

TEST_F(Threads, RegistrationFailures) {
  Component c;
  EXPECT_EQ(c.RegisterThread(nullptr), -1);
  EXPECT_TRUE(testlog::Contains("RegisterThread:Invalid Thread Ptr"));

  Worker failing(109, -1);
  EXPECT_EQ(c.RegisterThread(&failing), -1);
  EXPECT_TRUE(testlog::Contains("Thread Init Failure"));
  EXPECT_TRUE(testlog::Contains("Failed to initialize Thread"));
  // The thread object stayed with us: start and stop it by hand.
  ASSERT_EQ(0, failing.Start());
  failing.SendEvent(kStop);
  failing.WaitForExit();

  Worker badGroup(1000);
  EXPECT_FALSE(badGroup.IsGroupReady());
  EXPECT_EQ(badGroup.GetThreadHandle(), nullptr);
  EXPECT_TRUE(testlog::Contains("Failed to init Event Group 0x3e8\n"));
  EXPECT_EQ(badGroup.SendEvent(0), -1);
  EXPECT_EQ(c.RegisterThread(&badGroup), -1);
}

namespace {

class Source : public ovnBCComponent {
 public:
  Source() : data(SERVER_CONFIG_DATA_ID) {}
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == SERVER_CONFIG_DATA_ID ? &data : nullptr;
  }
  ovnCServerConfigData data;
};

// Reads its own data object each time the publisher signals event 1.
class Reader : public ovnBCThread {
 public:
  Reader() : ovnBCThread(0, 3, 110, 2), mine(SERVER_CONFIG_DATA_ID) {}
  void Run() override {
    for (;;) {
      uint32_t index = 0;
      if (WaitForEvents(&index, INFINITE) != 0 || index == kStop) return;
      ovnServerConfigData_t s;
      mine.Load(s);
      std::lock_guard<std::mutex> lock(mutex);
      kinds.push_back(s.m_nKind);
      cv.notify_all();
    }
  }
  void OnResume() override {}
  int32_t Init() override { return 0; }
  std::vector<int32_t> WaitKinds(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return kinds.size() >= n; });
    return kinds;
  }

  ovnCServerConfigData mine;
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int32_t> kinds;
};

}  // namespace

TEST_F(Threads, PublishedDataWakesTheConsumerThread) {
  Source source;
  Component consumer;
  auto* reader = new Reader;
  ASSERT_EQ(consumer.RegisterThread(reader), 0);
  ovnEventList_t events{reader->GetEventHandle(1)};
  ovnServerConfigData_t s;
  s.m_nKind = 1;
  source.data.Store(s);
  ASSERT_EQ(consumer.SubscribeDataTo(&source, SERVER_CONFIG_DATA_ID, &reader->mine, &events, 50),
            0);
  EXPECT_EQ(reader->WaitKinds(1), (std::vector<int32_t>{1}));
  s.m_nKind = 2;
  source.data.Store(s);
  source.Publish(SERVER_CONFIG_DATA_ID);
  EXPECT_EQ(reader->WaitKinds(2), (std::vector<int32_t>{1, 2}));
  consumer.UnsubscribeFrom(&source, SERVER_CONFIG_DATA_ID);
  reader->SendEvent(kStop);
  EXPECT_EQ(consumer.UnregisterThread(reader), 0);
}

TEST_F(Threads, ComponentDeletesThreadsLeftRegistered) {
  auto* c = new Component;
  auto* w = new Worker(111);
  ASSERT_EQ(c->RegisterThread(w), 0);
  w->SendEvent(kStop);  // stopped, but never unregistered
  delete c;
  bool reported = false;
  for (const auto& m : testlog::Messages()) {
    reported = reported || m.find("not terminated by derived component") != std::string::npos;
  }
  EXPECT_TRUE(reported);
}

namespace {

// Blocks on a gate that the test owns and touches nothing of its own after.
class Stuck : public ovnBCThread {
 public:
  explicit Stuck(HANDLE gate) : ovnBCThread(0, 3, 112, 1), m_gate(gate) {}
  void Run() override {
    HANDLE gate = m_gate;
    WaitForSingleObject(gate, INFINITE);
  }
  void OnResume() override {}
  int32_t Init() override { return 0; }

 private:
  HANDLE m_gate;
};

}  // namespace

TEST_F(Threads, ThreadThatNeverEndsIsTerminatedAfterItsWait) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Component c;
  auto* stuck = new Stuck(gate);
  ASSERT_EQ(c.RegisterThread(stuck), 0);
  {
    // The 10000 ms of polls pass on the virtual clock, moved by a helper.
    ce::VirtualClockScope clock;
    std::atomic<bool> done{false};
    std::thread mover([&] {
      while (!done) {
        ce::virtual_clock_advance(10);
        std::this_thread::yield();
      }
    });
    const uint64_t start = ce::clock_now_ms();
    EXPECT_EQ(c.UnregisterThread(stuck), 0);
    EXPECT_GE(ce::clock_now_ms() - start, 10000u);
    done = true;
    mover.join();
  }
  EXPECT_TRUE(testlog::Contains("Thread failed to terminate properly"));
  SetEvent(gate);
  CloseHandle(gate);
}
