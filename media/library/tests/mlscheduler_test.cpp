// The background scheduler on the virtual clock: one step per 30 ms tick,
// and no tick at all while its task has nothing to do.
#include "mlscheduler.h"

#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/winuser.h"
#include "mlcore.h"
#include "mltestsupport.h"

namespace {

using namespace mltest;

typedef int32_t (*NoArgFn)(void*);
typedef int32_t (*TickFn)(void*, uint32_t);

// Counts its steps and the clock at each; done after `work` steps.
class CountingTask : public CMediaLibTask {
 public:
  explicit CountingTask(std::vector<uint32_t>* steps, int32_t work)
      : m_steps(steps), m_work(work) {}
  int32_t Step() override {
    m_steps->push_back(GetTickCount());
    return static_cast<int32_t>(m_steps->size()) >= m_work;
  }

 private:
  std::vector<uint32_t>* m_steps;
  int32_t m_work;
};

class MediaSchedulerTest : public MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    ce::virtual_clock_enable(1000);
    ASSERT_EQ(Start(), kSysOk);
    scheduler_ = static_cast<CMediaLibScheduler*>(State()->scheduler);
    ASSERT_NE(scheduler_, nullptr);
    typedef int32_t (*SetCallback)(void*, MediaLibEventCallback, void*);
    MediaLibEventCallback record = [](int32_t, const MediaLibEvent* e, void* user) {
      static_cast<std::vector<int32_t>*>(user)->push_back(e->reason * 10 + e->phase);
    };
    ASSERT_EQ(SysCompEntry<SetCallback>(lib_, 5)(lib_, record, &events_), kSysOk);
  }
  void TearDown() override {
    MediaLibFixture::TearDown();
    ce::virtual_clock_disable();
  }
  void RunFor(uint32_t ms) {
    for (uint32_t i = 0; i < ms; i += 5) {
      ce::virtual_clock_advance(5);
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
  }
  void Give(int32_t work) {
    ASSERT_EQ(scheduler_->Start(static_cast<CMediaLibCore*>(State()->core),
                                new CountingTask(&steps_, work)),
              kSysOk);
  }
  int32_t Entry(int32_t n) { return SysCompEntry<NoArgFn>(lib_, n)(lib_); }

  CMediaLibScheduler* scheduler_ = nullptr;
  std::vector<uint32_t> steps_;
  std::vector<int32_t> events_;
};

TEST_F(MediaSchedulerTest, TicksOnlyWhileTheTaskHasWork) {
  Give(3);
  EXPECT_TRUE(scheduler_->TimerPending());
  RunFor(40);  // the first tick: paused and idle, so it runs nothing
  EXPECT_FALSE(scheduler_->TimerPending());
  EXPECT_TRUE(steps_.empty());
  EXPECT_EQ(Entry(38), kSysOk);  // start with nothing to do: one empty tick
  RunFor(40);
  EXPECT_FALSE(scheduler_->TimerPending());
  EXPECT_TRUE(steps_.empty());

  ASSERT_EQ(scheduler_->Request(), kSysOk);
  EXPECT_EQ(events_, (std::vector<int32_t>{41}));
  const uint32_t asked = GetTickCount();
  RunFor(200);
  ASSERT_EQ(steps_.size(), 3u);
  EXPECT_EQ(steps_[0], asked + 30);
  EXPECT_EQ(steps_[2] - steps_[1], 30u);
  EXPECT_TRUE(scheduler_->Idle());
  EXPECT_FALSE(scheduler_->TimerPending());
}

TEST_F(MediaSchedulerTest, PausedOrStoppedTicksRunNoSteps) {
  Give(100);
  RunFor(40);
  EXPECT_EQ(Entry(40), kSysOk);  // stopped: a request marks the work only
  ASSERT_EQ(scheduler_->Request(), kSysOk);
  EXPECT_EQ(scheduler_->RunState(), kSchedulerStopped);
  RunFor(100);
  EXPECT_TRUE(steps_.empty());
  EXPECT_TRUE(scheduler_->TimerPending());
  EXPECT_EQ(Entry(38), kSysOk);
  RunFor(65);
  EXPECT_EQ(steps_.size(), 2u);
  EXPECT_EQ(Entry(39), kSysOk);
  RunFor(100);
  EXPECT_EQ(steps_.size(), 2u);
  EXPECT_TRUE(scheduler_->TimerPending());
  // Paused: no end is reported, nothing changes.
  events_.clear();
  EXPECT_EQ(scheduler_->PauseAndReport(), kSysOk);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(Entry(38), kSysOk);
  EXPECT_EQ(scheduler_->PauseAndReport(), kSysOk);
  EXPECT_EQ(events_, (std::vector<int32_t>{43}));
  EXPECT_FALSE(scheduler_->TimerPending());
}

TEST_F(MediaSchedulerTest, AChosenDelayThenTheUsualInterval) {
  Give(100);
  ASSERT_EQ(scheduler_->Request(), kSysOk);
  const uint32_t from = GetTickCount();
  ASSERT_EQ(SysCompEntry<TickFn>(lib_, 41)(lib_, 500), kSysOk);
  RunFor(560);
  ASSERT_GE(steps_.size(), 2u);
  EXPECT_EQ(steps_[0], from + 500);
  EXPECT_EQ(steps_[1], from + 530);
  // Uninit stops it with the timer pending.
  EXPECT_EQ(Stop(), kSysOk);
}

}  // namespace
