// The view libraries' month calendar ("Calendar"): a header of weekday
// names over 6 x 7 day cells, weeks from Sunday or from Monday, a current
// date moved with the arrow keys within the month. Tells the parent of
// every date set (0x7EB1) and of Enter (0x7EB2), both sent with 0, 0.
// Derived controls mark days and take the pen (PhotoCalendar).
#pragma once

#include <memory>

#include "media/uicontrols.h"

constexpr UINT kCalendarMsgDateChanged = 0x7EB1;
constexpr UINT kCalendarMsgEnter = 0x7EB2;
// Weekday names: 117 Monday .. 123 Sunday.
constexpr UINT kCalendarFirstWeekdayText = 117;

// Proleptic Gregorian calendar.
int32_t DateIsLeapYear(int32_t year);
// 0 for a month outside 1..12.
int32_t DateDaysInMonth(int32_t year, int32_t month);
// 0 Sunday .. 6 Saturday.
int32_t DateDayOfWeek(int32_t year, int32_t month, int32_t day);

class Calendar : public SimpleControl {
 public:
  // A negative year is 0, the month is brought into 1..12 and the day into
  // the month. Images borrowed; each is used when it and its mask have
  // pixels.
  Calendar(int32_t year, int32_t month, int32_t day, int32_t weekStartsOnSunday,
           UiBitmap* ownerData, uint16_t notifyMask, UiBitmap* headerImage, UiBitmap* headerMask,
           UiBitmap* highlightImage, UiBitmap* highlightMask, UiBitmap* cellImage,
           UiBitmap* cellMask, UiBitmap* bodyImage, UiBitmap* bodyMask);
  ~Calendar() override;

  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override;
  void OnRightKeyDown() override;
  void OnEnterKeyDown() override;
  int32_t OnCreated() override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  int32_t CreateBackBuffer() override;
  void FreeBackBuffer() override;
  void FillBackground(const RECT* rect) override;
  LRESULT OnGetDlgCode(WPARAM, LPARAM) override { return DLGC_WANTALLKEYS; }
  const UiMessageMap* GetMessageMap() const override;

  virtual void OnFocusGained();
  virtual void OnFocusLost();
  virtual void Layout();
  virtual void DrawHeader();
  virtual void DrawDayMarks() {}
  virtual void DrawCell(int32_t index);
  virtual void DrawDayNumber(int32_t index);
  virtual void DrawHighlight(int32_t index);

  // A negative value keeps the current one; a kept day is limited to the
  // new month too. Sends 0x7EB1 in every case: the parent's answer.
  LRESULT SetDate(int32_t year, int32_t month, int32_t day);
  int32_t GetYear() const { return m_year; }
  int32_t GetMonth() const { return m_month; }
  int32_t GetDay() const { return m_day; }
  void SetWeekStartsOnSunday(int32_t flag);
  int32_t WeekStartsOnSunday() const { return m_weekStartsOnSunday; }
  int32_t FirstColumn() const { return m_firstColumn; }
  int32_t CellOfDay(int32_t day) const;
  // A day of the month, or minus the day of the previous or next month.
  int32_t DayOfCell(int32_t cell) const;
  const RECT& Cell(int32_t i) const { return m_cells[i]; }
  const RECT& Header() const { return m_header; }
  // Cells drawn since the last look (for the tests).
  int32_t TakeCellsDrawn() {
    const int32_t n = m_cellsDrawn;
    m_cellsDrawn = 0;
    return n;
  }

  static const UiMessageMap s_messageMap;

 protected:
  void ComputeFirstColumn();
  void RedrawCell(int32_t index);
  int32_t HasFocus() const;

  int32_t m_year, m_month, m_day;
  int32_t m_firstColumn = 0;
  int32_t m_weekStartsOnSunday;
  RECT m_cells[42] = {};
  RECT m_header{};
  UiBitmap *m_highlightImage, *m_highlightMask;
  UiBitmap *m_cellImage, *m_cellMask;
  UiBitmap *m_headerImage, *m_headerMask;
  UiBitmap *m_bodyImage, *m_bodyMask;
  std::unique_ptr<UiBitmap> m_backgroundCache;
  int32_t m_cellsDrawn = 0;
};
