// Month calendar: a title, month and year spinners, previous and next
// month buttons, seven weekday labels and six rows of seven day cells.
// Tapping a day of the shown month selects it and posts user message
// 0x4000 to the owner. Month lengths and weekdays come from the system's
// date conversions, which refuse days a month does not have. Years run
// from 2000 to 2099. UI thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "peg/pegwidgets.h"
#include "ui/icontext.h"
#include "ui/skinbuttons.h"

// What the layout builder hands the calendar (copied).
struct CalendarRecord {
  const WCHAR* const* monthNames = nullptr;    // 12, January first
  const WCHAR* const* weekdayNames = nullptr;  // 7, Sunday first; null: no label
  WORD titleText = 0;
  WORD titleFont = 0, spinnerFont = 0, weekdayFont = 0, dayFont = 0;
  BYTE titleColour = 0, spinnerColour = 0, weekdayColour = 0;
  BYTE currentDayColour = 0, otherDayColour = 0;
  // The ground of the title, the spinners and the weekday labels, which
  // fill their rectangles (0: the kit's default).
  BYTE labelGround = 0;
  PegRect title{}, monthSpinner{}, yearSpinner{};
  PegRect firstWeekday{};  // the others follow to the right
  PegRect firstDay{};      // the grid's top-left cell
  PegRect previous{}, next{};
  int day = 1, monthIndex = 0, year = 2000;
};

class CCalendar : public PegWindow {
 public:
  static constexpr int kFirstYear = 2000;
  static constexpr int kLastYear = 2099;
  static constexpr int kCells = 42;
  enum : WORD {
    kIdPrevious = 1,
    kIdNext = 2,
    kIdMonth = 3,
    kIdYear = 5,
    kIdDay = 6,
  };
  static constexpr WORD kMsgDayChosen = 0x4000;

  CCalendar(const PegRect& rect, const CalendarRecord& record);
  int Message(const PegMessage& m) override;

  // 0 background, 1 previous normal, 2 previous pressed, 3 next normal,
  // 4 next pressed, 5 day cells normal, 6 day cells highlighted.
  void SetPart(int part, WORD bitmap);
  // Lays the grid out for that month (month 1 to 12).
  void SetDate(int day, int month, int year);
  struct Date {
    int day, month, year;
  };
  // The selected day with the spinners' month and year (stored as the
  // selected date).
  Date GetDate();
  void SetSelectedDate(int day, int month, int year);

  Date Shown() const { return {m_shownDay, m_shownMonth, m_shownYear}; }
  int FirstWeekday() const { return m_firstWeekday; }
  int DaysInMonth() const { return m_days; }
  CIconText* Cell(int i) const { return i >= 0 && i < kCells ? m_cells[i] : nullptr; }
  CTextSpinner* MonthSpinner() const { return m_month; }
  CTextSpinner* YearSpinner() const { return m_year; }
  PegBitmapButton* PreviousButton() const { return m_previous; }
  PegBitmapButton* NextButton() const { return m_nextButton; }

 private:
  int SpinnerYear() const { return kFirstYear + m_year->Shown(); }
  void FollowMonthSpinner(bool forward);

  CalendarRecord m_record;
  std::vector<std::u16string> m_yearTexts;
  std::vector<const WCHAR*> m_yearList;
  CTextSpinner* m_month = nullptr;
  CTextSpinner* m_year = nullptr;
  PegBitmapButton* m_previous = nullptr;
  PegBitmapButton* m_nextButton = nullptr;
  std::array<CIconText*, kCells> m_cells{};
  int m_shownDay = 1, m_shownMonth = 1, m_shownYear = kFirstYear;
  Date m_selected = {1, 1, kFirstYear};
  int m_firstWeekday = 0;
  int m_days = 31;
  int m_daysBefore = 31;
  // The month the calendar last saw its spinner show: a step onto
  // January advances the year only when it comes from December.
  int m_seenMonth = 0;
};

// Days of a month (1 to 12) and the weekday (0 Sunday) of its first day,
// through the system's date conversion; 0 for a month it refuses.
int CalendarMonthDays(int month, int year);
int CalendarWeekday(int day, int month, int year);
