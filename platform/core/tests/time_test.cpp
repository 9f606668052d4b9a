// Time on the platform clock: the tick count and its wrap, Sleep and the
// multimedia timers under the virtual clock, device time records and the
// time zone rule; heaps and virtual memory.
#include <gtest/gtest.h>
#include <windows.h>

#include "ce/locale.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

TEST(Clock, TickCountWrapsAt32Bits) {
  // The clock starts at 0xFFFFFFFA ms, so a step of 10 takes it to 0x100000004, of which a 32-bit
  // tick count keeps only 4.
  ce::VirtualClockScope clock(0xFFFFFFFFull - 5);
  DWORD before = GetTickCount();
  EXPECT_EQ(before, 0xFFFFFFFAu);
  ce::virtual_clock_advance(10);
  DWORD after = GetTickCount();
  EXPECT_EQ(after, 4u);
  // Unsigned subtraction works modulo 2^32: 4 - 0xFFFFFFFA is 10, the time that really passed.
  EXPECT_EQ(static_cast<DWORD>(after - before), 10u) << "differences survive the wrap";
  EXPECT_EQ(timeGetTime(), after);
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(f.QuadPart, 1000000);
  // The counter does not wrap with the tick count. At 1,000,000 counts a second, each millisecond
  // of the full 64-bit clock value is 1000 counts.
  EXPECT_EQ(c.QuadPart, static_cast<LONGLONG>(0xFFFFFFFFull + 5) * 1000);
}

TEST(Clock, SleepEndsWhenVirtualTimeReachesItsDeadline) {
  ce::VirtualClockScope clock(100);
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    Sleep(1000);
    woke = true;
  });
  // The sleeper must be blocked before the clock moves. A Sleep begun after the steps would set
  // its deadline from the later time, and the join below would never return.
  ASSERT_TRUE(ce::await_timed_waiters(1));
  // The deadline is 100 + 1000 = 1100. This step stops at 1099, one millisecond short, and the
  // next step of 1 reaches it exactly.
  ce::virtual_clock_advance(999);
  EXPECT_EQ(ce::timed_waiters(), 1u) << "woke before its deadline";
  EXPECT_FALSE(woke.load());
  ce::virtual_clock_advance(1);
  sleeper.join();
  EXPECT_TRUE(woke.load());
}

// A thread a clock step or a wake let go stops counting as a timed waiter
// at once, before it runs: a test waiting for the count to come back then
// knows its threads did what they were woken for. The woken thread is held
// by a suspension, which takes it as it leaves its wait.
TEST(TimedWaiters, AWokenWaiterStopsCountingBeforeItRuns) {
  // Lives on the test's stack and is used by the thread through a raw pointer, so each round must
  // see its thread end before the scope closes.
  struct Shared {
    HANDLE event = nullptr;
    int how = 0;
    std::atomic<bool> ran{false};
  };
  struct Case {
    const char* legend;
    int how;  // 0 Sleep, 1 timed wait, 2 timed wait on an event that is set
  };
  const Case cases[] = {{"Sleep, the clock past its end", 0},
                        {"timed wait, the clock past its end", 1},
                        {"timed wait, its event set", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ce::VirtualClockScope clock(1000);
    Shared sh;
    sh.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    sh.how = c.how;
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          auto* s = static_cast<Shared*>(p);
          // Case 2 waits 600000 ms and its clock is never moved, so only the event can end that
          // wait. The other two end at 1100, when the clock steps by 100.
          if (s->how == 0)
            Sleep(100);
          else
            WaitForSingleObject(s->event, s->how == 1 ? 100 : 600000);
          s->ran = true;
          return 0;
        },
        &sh, 0, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(ce::await_timed_waiters(1));
    // SuspendThread returns the previous suspend count, so 0 means the thread was not suspended
    // already and one ResumeThread will let it go.
    ASSERT_EQ(SuspendThread(t), 0u);
    if (c.how == 2)
      SetEvent(sh.event);
    else
      ce::virtual_clock_advance(100);
    // Read straight after the wake with no waiting in between, because the count has to drop as
    // part of the wake itself.
    EXPECT_EQ(ce::timed_waiters(), 0u) << "a woken waiter still counted";
    // Real time, not virtual: it gives a thread that wrongly escaped the suspension a chance to
    // set its flag and be noticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(sh.ran.load()) << "the suspended thread ran";
    EXPECT_EQ(ce::timed_waiters(), 0u);
    // Has to come before the infinite wait below, since a suspended thread could never end.
    ResumeThread(t);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(sh.ran.load());
    CloseHandle(t);
    CloseHandle(sh.event);
  }
}

// One thread's wait: another thread's sleep does not stand for it, and a
// step past its end lets it go at once.
TEST(TimedWaiters, AThreadsOwnWaitIsSeenApartFromOthers) {
  struct Shared {
    std::atomic<bool> go{false};
    std::atomic<uint32_t> id{0};
  } sh;
  ce::VirtualClockScope clock(1000);
  std::thread other([] { Sleep(60000); });
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        s->id = GetCurrentThreadId();
        while (!s->go) std::this_thread::yield();
        Sleep(100);
        return 0;
      },
      &sh, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  // The one waiter here is the other thread's sleep: the worker spins on `go` with yield, which is
  // no timed wait.
  ASSERT_TRUE(ce::await_timed_waiters(1));
  while (sh.id == 0) std::this_thread::yield();
  EXPECT_FALSE(ce::await_thread_timed_wait(sh.id, 50)) << "taken for the other's sleep";
  sh.go = true;
  EXPECT_TRUE(ce::await_thread_timed_wait(sh.id));
  // Held here, the worker cannot go on and exit once its sleep is over, so the next check is about
  // a thread that still exists but no longer waits.
  ASSERT_EQ(SuspendThread(worker), 0u);
  ce::virtual_clock_advance(100);
  EXPECT_FALSE(ce::await_thread_timed_wait(sh.id, 50)) << "still counted after its end";
  ResumeThread(worker);
  EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
  CloseHandle(worker);
  // The other thread sleeps until 1000 + 60000 = 61000. The clock stands at 1100, so this step
  // takes it to 61100 and the join can return.
  ce::virtual_clock_advance(60000);
  other.join();
}

// A chain: a clock step wakes the ticker, whose event wakes the worker.
// Once both count again after a step, both have done that step's work.
TEST(TimedWaiters, AfterAStepTheCountComesBackOnlyWhenTheWokenThreadsAreDone) {
  ce::VirtualClockScope clock(1000);
  HANDLE tick = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> ticks{0}, seen{0};
  std::thread ticker([&] {
    while (!stop) {
      Sleep(10);
      ++ticks;
      SetEvent(tick);
    }
  });
  std::thread worker([&] {
    while (!stop)
      if (WaitForSingleObject(tick, 1000) == WAIT_OBJECT_0) seen = ticks.load();
  });
  // Both threads must be asleep before the first step, or a sleep started late would miss it and
  // the tick count would lag behind `i`.
  EXPECT_TRUE(ce::await_timed_waiters(2));
  for (int i = 1; i <= 100 && !::testing::Test::HasFailure(); ++i) {
    // The step equals the ticker's sleep, so each one yields exactly one tick. The worker's 1000
    // ms wait starts afresh after every tick and so does not time out within the 100 steps.
    ce::virtual_clock_advance(10);
    EXPECT_TRUE(ce::await_timed_waiters(2)) << "step " << i;
    EXPECT_EQ(ticks.load(), i) << "the ticker had not run its step";
    EXPECT_EQ(seen.load(), i) << "the worker had not run its step";
  }
  // Set before either thread is woken: both test `stop` only between waits, and one that missed it
  // would block again on a clock nobody moves. The event then frees the worker and the step frees
  // the ticker.
  stop = true;
  SetEvent(tick);
  ce::virtual_clock_advance(10);
  ticker.join();
  worker.join();
  CloseHandle(tick);
}

std::atomic<int> g_fired{0};
std::atomic<UINT> g_last_id{0};
// A timer callback is a plain function without captures, so it reports through globals. Tests that
// use the count set it to zero first.
void count_fire(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  ++g_fired;
  g_last_id = id;
}

TEST(Timers, PeriodicAndOneShotOnTheVirtualClock) {
  ce::VirtualClockScope clock;
  g_fired = 0;
  MMRESULT periodic = timeSetEvent(10, 10, count_fire, 0, TIME_PERIODIC);
  ASSERT_NE(periodic, 0u);
  // One step may cover many periods: the timer fires for each of 10, 20, ... 100, ten times in
  // all, and not once for the whole step.
  ce::virtual_clock_advance(100);
  EXPECT_EQ(g_fired.load(), 10);
  EXPECT_EQ(g_last_id.load(), periodic);
  EXPECT_EQ(timeKillEvent(periodic), TIMERR_NOERROR);
  // The first kill removed the id, so a second one is refused. The step that follows shows that
  // the count stays at 10.
  EXPECT_EQ(timeKillEvent(periodic), MMSYSERR_INVALPARAM);
  ce::virtual_clock_advance(100);
  EXPECT_EQ(g_fired.load(), 10);

  g_fired = 0;
  MMRESULT once = timeSetEvent(30, 10, count_fire, 0, TIME_ONESHOT);
  ce::virtual_clock_advance(29);
  EXPECT_EQ(g_fired.load(), 0);
  // The clock goes from 29 to 229, past the due time of 30 and many further multiples of it, yet a
  // one-shot timer fires once.
  ce::virtual_clock_advance(200);
  EXPECT_EQ(g_fired.load(), 1);
  EXPECT_EQ(timeKillEvent(once), TIMERR_NOERROR)
      << "a fired one-shot timer can still be killed once";
  EXPECT_EQ(timeKillEvent(once), MMSYSERR_INVALPARAM);
}

TEST(Timers, EventFlavoursAndBadArguments) {
  ce::VirtualClockScope clock;
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // With TIME_CALLBACK_EVENT_SET the callback argument carries an event handle instead of a
  // function, hence the cast.
  MMRESULT id = timeSetEvent(20, 10, reinterpret_cast<LPTIMECALLBACK>(e), 0,
                             TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  ce::virtual_clock_advance(20);
  // A zero timeout only polls, so the event must already be set when the clock step returns.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  timeKillEvent(id);
  CloseHandle(e);
  EXPECT_EQ(timeSetEvent(0, 10, count_fire, 0, TIME_PERIODIC), 0u);
  // -10 as a UINT is 4294967286, a delay beyond what is accepted. An id of 0 means that no timer
  // was made.
  EXPECT_EQ(timeSetEvent(static_cast<UINT>(-10), 10, count_fire, 0, TIME_PERIODIC), 0u);
}

std::atomic<bool> g_in_callback{false};
std::atomic<bool> g_callback_done{false};
// Raises one flag on entry and the other just before it returns, with 30 ms of real time between
// them in which the kill can arrive.
void slow_callback(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  g_in_callback = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  g_callback_done = true;
}

TEST(Timers, KillWaitsForARunningCallback) {
  g_in_callback = false;
  g_callback_done = false;
  // No virtual clock is in force here, so the timer fires on host time while this thread spins
  // until the callback has begun.
  MMRESULT id = timeSetEvent(1, 1, slow_callback, 0, TIME_ONESHOT);
  while (!g_in_callback) std::this_thread::yield();
  timeKillEvent(id);
  EXPECT_TRUE(g_callback_done.load()) << "what the callback uses may be freed after the kill";
}

TEST(Timers, HostClockPeriodWithinTolerance) {
  g_fired = 0;
  // Taken before the timer is created, so the measured span covers all three periods in full.
  auto start = std::chrono::steady_clock::now();
  MMRESULT id = timeSetEvent(10, 10, count_fire, 0, TIME_PERIODIC);
  // Bounds the spin, so a timer that does not fire fails the test instead of hanging it.
  auto until = start + std::chrono::seconds(5);
  while (g_fired.load() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  timeKillEvent(id);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  int fired = g_fired.load();
  ASSERT_GE(fired, 3);
  // Never early: three periods take 30 ms, less up to a millisecond each
  // because the tick counts whole milliseconds. How late a loaded, sanitised
  // machine runs the timer thread is not ours to bound.
  EXPECT_GE(ms, 27);
}

TEST(DeviceTime, SystemTimeAndFileTimeConvertBothWays) {
  // The fields run year, month, day of week, day, then the time. Ticks are 100 ns units since
  // 1601-01-01: 1970 lies 11644473600 seconds later, which times 10^7 gives the second case.
  struct Case {
    SYSTEMTIME st;
    uint64_t ticks;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 12, 30, 15, 250}, 125963010152500000ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.st.wYear);
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.ticks);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // Compares all fields at once, so the day of the week worked out on the way back must match
    // the one in the table.
    EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0) << "day of week " << back.wDayOfWeek;
  }
  // 2001 is not a leap year, so 29 February does not exist and the conversion must refuse it.
  SYSTEMTIME bad{2001, 2, 0, 29, 0, 0, 0, 0};
  FILETIME ft;
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

TEST(DeviceTime, SetTimeAndTimeZoneWithDaylightRule) {
  TIME_ZONE_INFORMATION saved;
  // The zone outlives this test, so the old one is kept here and put back at the end.
  GetTimeZoneInformation(&saved);
  TIME_ZONE_INFORMATION tz{};
  // UTC is local time plus the bias, so zones east of Greenwich are negative. In summer
  // DaylightBias is added: -60 - 60 = -120 minutes, which turns 10:00 UTC into 12:00 local.
  tz.Bias = -60;                                // UTC+1
  tz.StandardDate = {0, 10, 0, 5, 3, 0, 0, 0};  // last Sunday of October, 03:00
  tz.DaylightDate = {0, 3, 0, 5, 2, 0, 0, 0};   // last Sunday of March, 02:00
  tz.DaylightBias = -60;
  ASSERT_TRUE(SetTimeZoneInformation(&tz));

  SYSTEMTIME summer{2024, 7, 0, 1, 10, 0, 0, 0};
  ASSERT_TRUE(SetSystemTime(&summer));
  SYSTEMTIME local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wHour, 12);
  // The return value tells which half of the rule applies to the current date: 1 July lies between
  // the March and October changes.
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_DAYLIGHT);

  // In January only the base bias counts, so 08:00 local is 07:00 UTC. The day of week is passed
  // as 0 and comes back as 1, worked out from the date.
  SYSTEMTIME winter_local{2024, 1, 0, 15, 8, 0, 0, 0};
  ASSERT_TRUE(SetLocalTime(&winter_local));
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  EXPECT_EQ(utc.wHour, 7);
  EXPECT_EQ(utc.wDay, 15);
  EXPECT_EQ(utc.wDayOfWeek, 1) << "2024-01-15 was a Monday";
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_STANDARD);
  SetTimeZoneInformation(&saved);
}

TEST(Heap, MaximumBoundsLiveBytesAndForeignBlocksAreRefused) {
  HANDLE h = HeapCreate(0, 0, 100);
  void* a = HeapAlloc(h, HEAP_ZERO_MEMORY, 60);
  ASSERT_NE(a, nullptr);
  // 60 bytes are live, and 41 more would make 101, one over the maximum of 100.
  EXPECT_EQ(HeapAlloc(h, 0, 41), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(HeapSize(h, 0, a), 60u);
  // Growing to 100 fits only because the block's old 60 bytes are not counted beside its new size.
  // The heap is then exactly full, and even 1 byte is refused.
  void* b = HeapReAlloc(h, 0, a, 100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(HeapAlloc(h, 0, 1), nullptr);
  // A maximum of 0 makes a heap that may grow without a fixed limit.
  HANDLE other = HeapCreate(0, 0, 0);
  // A refused free must leave the block alone, as its own heap frees it just below.
  EXPECT_FALSE(HeapFree(other, 0, b));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(HeapFree(h, 0, b));
  EXPECT_FALSE(HeapFree(h, 0, b)) << "double free refused";
  // All 100 bytes fit again, so the freed block was taken off the live count. This one is left for
  // HeapDestroy.
  EXPECT_NE(HeapAlloc(h, 0, 100), nullptr);
  EXPECT_TRUE(HeapDestroy(h));  // frees what is left
  EXPECT_TRUE(HeapDestroy(other));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
  void* p = HeapAlloc(GetProcessHeap(), 0, 16);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, p));
  EXPECT_LT(reinterpret_cast<uintptr_t>(GetProcessHeap()), 0x80000000u)
      << "prints as a positive %i";
}

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
  void* base = VirtualAlloc(nullptr, 64 * 1024, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(base, nullptr);
  // Two 4096-byte pages into the reservation, so the commit starts on a page boundary and returns
  // the address it was given.
  auto* p = static_cast<uint8_t*>(base) + 8192;
  ASSERT_EQ(VirtualAlloc(p, 4096, MEM_COMMIT, PAGE_READWRITE), p);
  p[0] = 1;
  // The last byte of the page: the whole 4096 bytes must be usable, and the value must still be
  // readable under PAGE_READONLY.
  p[4095] = 2;
  DWORD old = 0;
  EXPECT_TRUE(VirtualProtect(p, 4096, PAGE_READONLY, &old));
  EXPECT_EQ(p[4095], 2);
  EXPECT_TRUE(VirtualFree(p, 4096, MEM_DECOMMIT));
  EXPECT_EQ(
      VirtualAlloc(static_cast<uint8_t*>(base) + 128 * 1024, 4096, MEM_COMMIT, PAGE_READWRITE),
      nullptr)
      << "outside the reservation";
  // A release takes the base address and size 0 and gives up the whole reservation, so an address
  // inside it is refused.
  EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE)) << "not the base";
  EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
}

}  // namespace

namespace {

TEST(DateTimeFormat, PicturesGiveTheirFieldsPaddedAsAsked) {
  SYSTEMTIME t{};
  t.wYear = 2007;
  t.wMonth = 3;
  t.wDay = 9;
  t.wHour = 0;
  t.wMinute = 5;
  t.wSecond = 7;
  // A null picture asks for the locale's default format. In a picture, quoted text is copied as it
  // stands, a doubled quote gives one apostrophe, and a single `t` gives only the first letter of
  // AM or PM.
  struct Case {
    bool date;
    const char16_t* picture;
    WORD hour;
    const char16_t* want;
  } cases[] = {
      {true, u"MM/dd/yyyy", 0, u"03/09/2007"},
      {true, u"M/d/yy", 0, u"3/9/07"},
      {true, nullptr, 0, u"3/9/2007"},
      {true, u"'day' d''M", 0, u"day 9'3"},
      {false, u"hh:mm", 0, u"12:05"},  // midnight on the 12-hour clock
      {false, u"hh:mm", 13, u"01:05"},
      {false, u"hh:mm", 12, u"12:05"},
      {false, u"HH:mm:ss", 13, u"13:05:07"},
      {false, nullptr, 23, u"11:05:07 PM"},
      {false, u"h t", 9, u"9 A"},
  };
  for (const Case& c : cases) {
    t.wHour = c.hour;
    WCHAR out[32];
    const int n = c.date ? GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &t, c.picture, out, 32)
                         : GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &t, c.picture, out, 32);
    EXPECT_EQ(std::u16string(out), c.want);
    // The returned length includes the terminating zero: "03/09/2007" has 10 characters and gives
    // 11.
    EXPECT_EQ(n, static_cast<int>(std::u16string(c.want).size()) + 1);
  }
}

TEST(DateTimeFormat, ShortBuffersAndBadTimesFail) {
  SYSTEMTIME t{};
  t.wYear = 2007;
  t.wMonth = 12;
  t.wDay = 31;
  WCHAR out[11];
  // A size of 0 writes nothing and returns the size needed: 10 characters and the zero. A buffer
  // of 10 is thus one short, and 11 fits exactly.
  EXPECT_EQ(GetDateFormatW(0, 0, &t, u"MM/dd/yyyy", nullptr, 0), 11);
  EXPECT_EQ(GetDateFormatW(0, 0, &t, u"MM/dd/yyyy", out, 10), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetDateFormatW(0, 0, &t, u"MM/dd/yyyy", out, 11), 11);
  t.wMonth = 13;
  EXPECT_EQ(GetDateFormatW(0, 0, &t, u"MM/dd/yyyy", out, 11), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Makes the month valid again, so that hour 24 is the only thing left to refuse.
  t.wMonth = 1;
  t.wHour = 24;
  EXPECT_EQ(GetTimeFormatW(0, 0, &t, u"hh:mm", out, 11), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
