// One-shot timers on the virtual clock, expiring through this thread's loop.
#include "media/systimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/time.h"
#include "ce/winuser.h"
#include "systimer_internal.h"

namespace {

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

void run_for(uint32_t ms) {
  for (uint32_t i = 0; i < ms; i += 5) {
    ce::virtual_clock_advance(5);
    pump();
  }
}

struct Periodic {
  SysTimer* timer = nullptr;
  int32_t runs = 0;
  bool idleAtStart = true;
  std::vector<uint32_t> ticks;
};

int32_t restart(void* user) {
  auto* p = static_cast<Periodic*>(user);
  p->idleAtStart = p->idleAtStart && !SysTimerIsRunning(p->timer);
  p->ticks.push_back(GetTickCount());
  if (++p->runs < 4) SysTimerStart(p->timer, 30, restart, p);
  return 0;
}

std::u16string title_of(HWND w) {
  WCHAR buf[64] = {};
  GetWindowTextW(w, buf, 64);
  return buf;
}

TEST(SysTimer, ACallbackThatRestartsItsTimerIsPeriodic) {
  ce::VirtualClockScope clock(1000);
  Periodic p;
  ASSERT_EQ(SysTimerCreate(&p.timer), kSysOk);
  EXPECT_EQ(SysTimerStop(p.timer), kSysNotAvailable);
  EXPECT_EQ(SysTimerStart(p.timer, 30, restart, nullptr), kSysBadArg);
  EXPECT_FALSE(SysTimerIsRunning(p.timer));
  ASSERT_EQ(SysTimerStart(p.timer, 30, restart, &p), kSysOk);
  run_for(200);
  EXPECT_EQ(p.ticks, (std::vector<uint32_t>{1030, 1060, 1090, 1120}));
  EXPECT_TRUE(p.idleAtStart);
  EXPECT_FALSE(SysTimerIsRunning(p.timer));
  EXPECT_EQ(SysTimerStop(p.timer), kSysNotAvailable);
  EXPECT_EQ(SysTimerDestroy(p.timer), kSysOk);
  EXPECT_EQ(SysTimerDestroy(nullptr), kSysBadArg);
}

TEST(SysTimer, StoppedTimersDoNotFireAndKeepTheirWindow) {
  ce::VirtualClockScope clock(0);
  Periodic p;
  p.runs = 10;  // no restarts
  ASSERT_EQ(SysTimerCreate(&p.timer), kSysOk);
  ASSERT_EQ(SysTimerStart(p.timer, 20, restart, &p), kSysOk);
  HWND first = SysTimerWindowOf(p.timer);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(SysTimerStop(p.timer), kSysOk);
  run_for(50);
  EXPECT_TRUE(p.ticks.empty());
  ASSERT_EQ(SysTimerStart(p.timer, 20, restart, &p), kSysOk);
  EXPECT_EQ(SysTimerWindowOf(p.timer), first);
  // A restart of a running timer takes the new period.
  ASSERT_EQ(SysTimerStart(p.timer, 40, restart, &p), kSysOk);
  run_for(30);
  EXPECT_TRUE(p.ticks.empty());
  run_for(20);
  EXPECT_EQ(p.ticks, (std::vector<uint32_t>{90}));

  Periodic q;
  ASSERT_EQ(SysTimerCreate(&q.timer), kSysOk);
  ASSERT_EQ(SysTimerStart(q.timer, 20, restart, &q), kSysOk);
  HWND second = SysTimerWindowOf(q.timer);
  ASSERT_NE(second, first);
  EXPECT_NE(title_of(first), title_of(second));
  EXPECT_EQ(title_of(first).rfind(u"Timer Window ", 0), 0u);
  EXPECT_EQ(title_of(first).size(), 13u + 8u);
  SysTimerDestroy(q.timer);
  SysTimerDestroy(p.timer);
  EXPECT_FALSE(IsWindow(first));
}

}  // namespace
