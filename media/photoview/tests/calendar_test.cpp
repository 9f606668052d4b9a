// The month calendar: leap years, month lengths and weekdays, the grid's
// first column with Sunday or Monday weeks, the days of other months,
// corrected dates, keys within the month and what a date set redraws.
#include <gtest/gtest.h>

#include "photoview/calendar.h"
#include "support/gridfixture.h"

namespace {

using pvtest::NoteMessages;
using pvtest::Notes;

TEST(CalendarDates, LeapYearsMonthLengthsAndWeekdays) {
  // 1900 and 2100 divide by 100 but not by 400, so their February has 28 days, while 2000 keeps
  // its 29th. A month outside 1 to 12 gives 0 days.
  struct Row {
    int32_t year, month, days;
  } lengths[] = {{2008, 2, 29}, {2009, 2, 28}, {1900, 2, 28}, {2000, 2, 29},  {2100, 2, 28},
                 {2009, 4, 30}, {2009, 6, 30}, {2009, 9, 30}, {2009, 11, 30}, {2009, 12, 31},
                 {2009, 1, 31}, {2009, 0, 0},  {2009, 13, 0}};
  for (const Row& r : lengths) {
    SCOPED_TRACE(r.year * 100 + r.month);
    EXPECT_EQ(DateDaysInMonth(r.year, r.month), r.days);
  }
  // Weekdays count from 0 for Sunday: 1 February 2009 gives 0 and 1 January 2000, a Saturday, 6.
  // The two 1st of March rows catch a leap day wrongly counted in 1900 or missed in 2000.
  struct Day {
    int32_t year, month, day, weekday;
  } days[] = {{2008, 1, 1, 2}, {2008, 11, 26, 3}, {2000, 1, 1, 6},
              {2000, 3, 1, 3}, {1900, 3, 1, 4},   {2009, 2, 1, 0},
              {1970, 1, 1, 4}, {2024, 12, 31, 2}, {1, 1, 1, 1}};
  for (const Day& d : days) {
    SCOPED_TRACE(d.year * 10000 + d.month * 100 + d.day);
    EXPECT_EQ(DateDayOfWeek(d.year, d.month, d.day), d.weekday);
  }
}

class CalendarControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(5000);
    owner_ = std::make_unique<pvtest::OwnerWindow>();
  }
  // The calendar goes before the owner window it was created in, and the messages left by both are
  // pumped while the clock is still virtual.
  void TearDown() override {
    calendar_.reset();
    owner_.reset();
    pvtest::PumpAll();
    ce::virtual_clock_disable();
  }
  // Each call replaces the calendar, so a reference from an earlier call is dead. The notes are
  // cleared last, so a test sees just the messages its own steps cause.
  Calendar& Make(int32_t y, int32_t m, int32_t d, int32_t sunday) {
    calendar_ = std::make_unique<Calendar>(y, m, d, sunday, nullptr, 0, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(calendar_->Create(owner_->window, nullptr, 3, 92, 234, 173));
    calendar_->SetFont(13, 0, kUiFontFace, 1, 0, 5);
    Notes().clear();
    return *calendar_;
  }
  void Key(UINT vk) { SendMessageW(calendar_->GetHandle(), WM_KEYDOWN, vk, 0); }
  std::unique_ptr<pvtest::OwnerWindow> owner_;
  std::unique_ptr<Calendar> calendar_;
};

TEST_F(CalendarControl, ConstructionCorrectsTheDate) {
  // The day's limit is that of the corrected month: 13 becomes 12, so day 40 becomes 31. A year
  // below 0 becomes 0.
  struct Row {
    int32_t year, month, day;
    int32_t y, m, d;
  } rows[] = {{2009, 13, 40, 2009, 12, 31},
              {2009, 4, 31, 2009, 4, 30},
              {2009, 5, 0, 2009, 5, 1},
              {-5, 0, 1, 0, 1, 1},
              {2008, 2, 30, 2008, 2, 29}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.year * 10000 + r.month * 100 + r.day);
    Calendar c(r.year, r.month, r.day, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
    EXPECT_EQ(c.GetYear(), r.y);
    EXPECT_EQ(c.GetMonth(), r.m);
    EXPECT_EQ(c.GetDay(), r.d);
  }
}

TEST_F(CalendarControl, MondayWeeksPutASunday1stLastInTheFirstRow) {
  // February 2009 begins on a Sunday.
  Calendar& c = Make(2009, 2, 1, 0);
  // In Monday weeks a Sunday counts as 7, not 0, and the 1st sits in the cell one lower, 6. In
  // Sunday weeks the weekday is the cell itself, here 0.
  EXPECT_EQ(c.FirstColumn(), 7);
  EXPECT_EQ(c.CellOfDay(1), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.DayOfCell(i), -(26 + i)) << "January's 26th to 31st";
  EXPECT_EQ(c.DayOfCell(6), 1);
  EXPECT_EQ(c.DayOfCell(6 + 27), 28);
  EXPECT_EQ(c.DayOfCell(6 + 28), -1) << "March starts at -1";
  c.SetWeekStartsOnSunday(1);
  EXPECT_EQ(c.FirstColumn(), 0);
  EXPECT_EQ(c.CellOfDay(1), 0);
  EXPECT_EQ(c.DayOfCell(0), 1);
  c.SetWeekStartsOnSunday(0);
  EXPECT_EQ(c.CellOfDay(1), 6);

  // A Thursday 1st (January 2009): column 3 from Monday, 4 from Sunday.
  Calendar& j = Make(2009, 1, 15, 0);
  // The second Make has destroyed the calendar behind c, so from here on j alone is valid.
  EXPECT_EQ(j.CellOfDay(1), 3);
  EXPECT_EQ(j.DayOfCell(0), -29) << "December of the year before";
  j.SetWeekStartsOnSunday(1);
  EXPECT_EQ(j.CellOfDay(1), 4);
  // The grid is centred under the header; the header ends with cell 6.
  EXPECT_EQ(j.Header().bottom - j.Header().top, 22);
  EXPECT_EQ(j.Cell(0).top, 22);
  EXPECT_EQ(j.Cell(0).right - j.Cell(0).left, 234 / 7);
  // Seven columns of 33 fill 231 of the 234 pixels; half of the 3 left over, rounded down, puts
  // the first cell at 1.
  EXPECT_EQ(j.Cell(0).left, (234 - 7 * (234 / 7)) >> 1);
  EXPECT_EQ(j.Header().right, j.Cell(6).right);
  EXPECT_EQ(j.Cell(41).bottom, 22 + 6 * ((173 - 22) / 6));
}

TEST_F(CalendarControl, SetDateTellsTheParentAndRedrawsOnlyWhatChanged) {
  Calendar& c = Make(2009, 4, 10, 1);
  c.TakeCellsDrawn();
  // The parent is told even when the date stays the same; only the redraw is left out.
  c.SetDate(2009, 4, 10);
  EXPECT_EQ(NoteMessages(), std::vector<UINT>{kCalendarMsgDateChanged});
  EXPECT_EQ(c.TakeCellsDrawn(), 0) << "the same date redraws nothing";
  // -1 keeps that part of the date, so this is 11 April.
  c.SetDate(-1, -1, 11);
  EXPECT_EQ(c.TakeCellsDrawn(), 2) << "the old and the new day";
  c.SetDate(2009, 5, -1);
  EXPECT_EQ(c.TakeCellsDrawn(), 42);
  EXPECT_EQ(c.GetDay(), 11);
  // A kept day does not outlive a shorter month.
  c.SetDate(2009, 1, 31);
  c.SetDate(-1, 2, -1);
  EXPECT_EQ(c.GetDay(), 28);
  c.SetDate(2009, 14, 45);
  EXPECT_EQ(c.GetMonth(), 12);
  EXPECT_EQ(c.GetDay(), 31);
}

TEST_F(CalendarControl, KeysMoveWithinTheMonthOnly) {
  // A move that would leave the month is dropped, not shortened: 25 and a week is 32, past April's
  // 30, so the day stays 25.
  struct Row {
    int32_t day;
    UINT key;
    int32_t after;
  } rows[] = {{25, VK_DOWN, 25}, {23, VK_DOWN, 30}, {30, VK_RIGHT, 30}, {29, VK_RIGHT, 30},
              {7, VK_UP, 7},     {8, VK_UP, 1},     {1, VK_LEFT, 1},    {2, VK_LEFT, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.day * 100 + r.key);
    Calendar& c = Make(2009, 4, r.day, 1);  // April: 30 days
    Key(r.key);
    EXPECT_EQ(c.GetDay(), r.after);
    EXPECT_EQ(NoteMessages().size(), r.after == r.day ? 0u : 1u);
  }
  Make(2009, 4, 3, 1);
  Key(VK_RETURN);
  EXPECT_EQ(NoteMessages(), std::vector<UINT>{kCalendarMsgEnter});
  EXPECT_EQ(Notes()[0].w, 0u);
  EXPECT_EQ(Notes()[0].l, 0);
}

TEST_F(CalendarControl, HeaderNamesFollowTheFirstWeekday) {
  // 1 February 2009 is a Sunday, so the two pictures differ by the names and by the place of the
  // 1st, last in its row and then first.
  Make(2009, 2, 14, 0);
  pvtest::PaintScreen(owner_->window);
  pvtest::Snapshot("calendar-monday");
  Make(2009, 2, 14, 1);
  pvtest::PaintScreen(owner_->window);
  pvtest::Snapshot("calendar-sunday");
}

}  // namespace
