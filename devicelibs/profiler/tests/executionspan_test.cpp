// Execution spans timed on the platform's virtual clock, so every elapsed
// time is exact: the performance counter counts microseconds.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ce/clock.h"
#include "ovnudsexecutionspan.h"

using Span = ovnCUdsExecutionSpan;

namespace {

struct SpanFixture : ::testing::Test {
  // As a member it is built before SetUp runs and lasts until the test has ended.
  ce::VirtualClockScope clock{1000};
  // The totals and the overhead are static, so they carry values over from earlier tests and from
  // the calibration at library load. Zero overhead makes the expected times exact.
  void SetUp() override {
    Span::Init();
    for (auto& t : Span::s_uiTime) t = 0;
    for (auto& c : Span::s_uiCalls) c = 0;
    Span::s_dwEmend = 0;
  }
};

void Advance(uint64_t ms) { ce::virtual_clock_advance(ms); }

}  // namespace

TEST_F(SpanFixture, NestedSpanTimeAndOverheadAreTakenOffTheOuterSpan) {
  Span::s_dwEmend = 7;
  {
    Span outer(3);
    Advance(10);
    {
      Span inner(4);
      Advance(5);
    }
    Advance(2);
  }
  EXPECT_EQ(Span::s_uiTime[4], 5000);
  // The outer span lasts 10 + 5 + 2 = 17 ms, or 17000 ticks. The inner span charges it 5000 plus
  // the overhead of 7, which leaves 11993.
  EXPECT_EQ(Span::s_uiTime[3], 17000 - 5000 - 7);
  EXPECT_EQ(Span::s_uiCalls[3], 1u);
  EXPECT_EQ(Span::s_uiCalls[4], 1u);

  {
    Span again(3);
    Advance(1);
  }
  // The second span has no child, so it adds its full 1000 and no overhead is taken off.
  EXPECT_EQ(Span::s_uiTime[3], 17000 - 5007 + 1000);
  EXPECT_EQ(Span::s_uiCalls[3], 2u);
}

TEST_F(SpanFixture, EachThreadNestsOnItsOwnStack) {
  {
    Span outer(1);
    Advance(10);
    // Joining before outer closes puts the thread's 3 ms inside outer's time, so outer reads 10 +
    // 3 = 13 ms. On a shared stack it would read 10.
    std::thread([] {
      Span other(2);
      Advance(3);
    }).join();
  }
  EXPECT_EQ(Span::s_uiTime[2], 3000);
  EXPECT_EQ(Span::s_uiTime[1], 13000);  // the other thread's span is no child
}

TEST_F(SpanFixture, IdsPastTheTablesAreTimedOnlyForNesting) {
  {
    Span outer(6);
    {
      // Id 31 has no total, yet its 4000 ticks are still charged to outer: 5000 - 4000 leaves
      // 1000.
      Span unknown(31);
      Advance(4);
    }
    Advance(1);
  }
  EXPECT_EQ(Span::s_uiTime[6], 1000);
  for (uint32_t id = 0; id < Span::kSpanIds; ++id) {
    if (id != 6) {
      EXPECT_EQ(Span::s_uiTime[id], 0) << id;
    }
  }
}

TEST_F(SpanFixture, CopyAssignmentTakesStartIdAndChildTime) {
  Span a(7);
  Advance(2);
  {
    Span b(8);
    b.m_liChild = 11;
    Advance(1);
    a = b;
    // Checked while b is still open, because b's destructor adds its elapsed time to a, the entry
    // below it on the stack.
    EXPECT_EQ(a.m_dwId, 8u);
    EXPECT_EQ(a.m_liStart, b.m_liStart);
    EXPECT_EQ(a.m_liChild, 11);
    // Takes back the invented child time, so b closes with its real time.
    b.m_liChild = 0;
  }
}

TEST_F(SpanFixture, ReportSplitsMillisecondsAndNamesEachId) {
  // Set by hand so that the conversion does not depend on the clock: 2500000 ticks are 2.5
  // seconds.
  Span::s_liFreq.QuadPart = 1000000;
  Span::s_uiTime[5] = 2500000;
  Span::s_uiCalls[5] = 9;
  int64_t seconds = -1, ms = -1, total = -1;
  const WCHAR* name = nullptr;
  uint32_t calls = 0;
  ASSERT_TRUE(Span::GetExecutionSpan(5, seconds, ms, name, calls, total));
  EXPECT_EQ(total, 2500);
  EXPECT_EQ(seconds, 2);
  EXPECT_EQ(ms, 500);
  EXPECT_EQ(calls, 9u);
  EXPECT_EQ(std::u16string(name), u"OVN_CEDB_OPEN");

  struct Case {
    uint32_t id;
    const char16_t* name;
  };
  // The first id, the last and two between them would show a name table shifted by a missing or
  // extra entry.
  const Case names[] = {{0, u"N_CEDB_TRANSACTION"},
                        {9, u"OVN_UDSLIB_HPP"},
                        {18, u"OVN_UDSAPI_RECORD_GET_FIELD_BY_NAME"},
                        {28, u"OVN_UDSAPI_VAR_DATA_GET_PROPERTY"}};
  for (const Case& c : names) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(Span::GetExecutionSpan(c.id, seconds, ms, name, calls, total));
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(calls, 0u);
  }
  for (uint32_t id = 29; id < 32; ++id) EXPECT_EQ(Span::s_csName[id], nullptr);

  // Marker values, to show that a refused id writes to none of the outputs.
  seconds = ms = total = 77;
  name = u"kept";
  calls = 77;
  EXPECT_FALSE(Span::GetExecutionSpan(29, seconds, ms, name, calls, total));
  EXPECT_EQ(seconds, 77);
  EXPECT_EQ(total, 77);
  EXPECT_EQ(calls, 77u);
  EXPECT_EQ(std::u16string(name), u"kept");
  EXPECT_EQ(Span::s_dwGranularity, 1000u);
}

TEST_F(SpanFixture, CalibrationResetsIdZeroAndMeasuresNoOverheadOnAFrozenClock) {
  Span::s_uiTime[0] = 123;
  Span::s_uiCalls[0] = 4;
  // Nothing advances the clock during calibration, so every span lasts 0 ticks and the overhead
  // comes out as 0.
  Span::CalculateEmend();
  EXPECT_EQ(Span::s_dwEmend, 0);
  EXPECT_EQ(Span::s_uiTime[0], 0);
  EXPECT_EQ(Span::s_uiCalls[0], 0u);
}
