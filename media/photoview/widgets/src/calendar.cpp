/*
 * Draws one month as a header of weekday names over 42 day cells and lets the arrow keys move the
 * chosen day. OnCreated lays out the cells, builds the back buffer with a cached copy of the empty
 * background, then draws. The arrow keys go through SetDate, which repaints two cells or the whole
 * month and then tells the parent. CellOfDay and DayOfCell convert between days and cells; both
 * rely on m_firstColumn, which must follow each change of year, month or week start.
 */
#include "photoview/calendar.h"

#include <algorithm>

#include "media/sys.h"

namespace {

// A picture counts as present when image and mask both have pixels and a size; otherwise the
// callers fall back to plain fills.
bool Usable(const UiBitmap* image, const UiBitmap* mask) {
  auto has = [](const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; };
  return has(image) && has(mask);
}

constexpr int32_t kHeaderHeight = 22;
// COLORREF keeps blue in the high byte, so 0xFF6464 is a light blue.
constexpr COLORREF kHeaderFill = 0xFF6464;
constexpr COLORREF kFocusFill = 0xFF6464;
constexpr COLORREF kNoFocusFill = 0xC8C8C8;
constexpr COLORREF kOtherMonth = 0xC0C0C0;

LRESULT Focus(void* o, WPARAM, LPARAM) {
  static_cast<Calendar*>(o)->OnFocusGained();
  return 0;
}
LRESULT Blur(void* o, WPARAM, LPARAM) {
  static_cast<Calendar*>(o)->OnFocusLost();
  return 0;
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_SETFOCUS, Focus),
    UI_MAP_MESSAGE(WM_KILLFOCUS, Blur),
    UI_MAP_LAST,
};

}  // namespace

// Century years count when divisible by 400: 2000 gives 1, 1900 gives 0.
int32_t DateIsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0;
}

// A month outside 1 to 12 gives 0, so callers clamp the month before they use the result as an
// upper limit.
int32_t DateDaysInMonth(int32_t year, int32_t month) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12: return 31;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return DateIsLeapYear(year) ? 29 : 28;
    default: return 0;
  }
}

int32_t DateDayOfWeek(int32_t year, int32_t month, int32_t day) {
  // Days since 1 January of year 0 of the proleptic calendar, 0 being a
  // Sunday there; int64 keeps large years exact.
  const int64_t y = year - 1;
  // The division terms add the leap days of the years before this one; DateDaysInMonth brings in
  // this year's own. For 1 March 2024: 738760 + 490 + 31 + 29 + 0 = 739310, and the remainder by 7
  // is 5, a Friday.
  int64_t days = int64_t(365) * year + (year > 0 ? y / 4 - y / 100 + y / 400 : 0);
  for (int32_t m = 1; m < month && m <= 12; ++m) days += DateDaysInMonth(year, m);
  days += day - 1;
  return int32_t(((days % 7) + 7) % 7);
}

const UiMessageMap Calendar::s_messageMap = {&SimpleControl::s_messageMap, kRows};
const UiMessageMap* Calendar::GetMessageMap() const { return &s_messageMap; }

Calendar::Calendar(int32_t year, int32_t month, int32_t day, int32_t weekStartsOnSunday,
                   UiBitmap* ownerData, uint16_t notifyMask, UiBitmap* headerImage,
                   UiBitmap* headerMask, UiBitmap* highlightImage, UiBitmap* highlightMask,
                   UiBitmap* cellImage, UiBitmap* cellMask, UiBitmap* bodyImage, UiBitmap* bodyMask)
    : SimpleControl(ownerData, notifyMask),
      m_year(std::max(year, 0)),
      m_month(std::clamp(month, 1, 12)),
      m_day(0),
      m_weekStartsOnSunday(weekStartsOnSunday ? 1 : 0),
      m_highlightImage(highlightImage),
      m_highlightMask(highlightMask),
      m_cellImage(cellImage),
      m_cellMask(cellMask),
      m_headerImage(headerImage),
      m_headerMask(headerMask),
      m_bodyImage(bodyImage),
      m_bodyMask(bodyMask) {
  // Set in the body because the limit depends on the year and month already clamped above.
  m_day = std::clamp(day, 1, DateDaysInMonth(m_year, m_month));
  ComputeFirstColumn();
}

Calendar::~Calendar() { m_backgroundCache.reset(); }

void Calendar::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"Calendar"); }

// Holds the weekday of the 1st, Sunday being 0. When weeks start on Monday a Sunday becomes 7, so
// that it lands in the last column and not before the first.
void Calendar::ComputeFirstColumn() {
  m_firstColumn = DateDayOfWeek(m_year, m_month, 1);
  if (!m_weekStartsOnSunday && m_firstColumn == 0) m_firstColumn = 7;
}

// With Monday first, 1 March 2024 is a Friday: 5 + 1 - 1 - 1 gives cell 4. The largest result is
// 36, so each day of a month fits in the 42 cells.
int32_t Calendar::CellOfDay(int32_t day) const {
  return m_firstColumn + day - (m_weekStartsOnSunday ? 0 : 1) - 1;
}

// Inverse of CellOfDay, with days of the neighbouring months returned as negative numbers. For
// March 2024 with Monday first, cell 0 gives 5 - 1 - 29 - 0 - 1 = -26 (26 February), cell 4 gives
// 1, and cell 35 gives -1 (1 April).
int32_t Calendar::DayOfCell(int32_t c) const {
  const int32_t s = m_weekStartsOnSunday ? 0 : 1;
  const int32_t days = DateDaysInMonth(m_year, m_month);
  if (c + s < m_firstColumn) {
    // January of year 1 gets no previous month; its leading cells yield 0.
    if (m_month == 1 && m_year == 1) return 0;
    const int32_t previous =
        m_month == 1 ? DateDaysInMonth(m_year - 1, 12) : DateDaysInMonth(m_year, m_month - 1);
    return m_firstColumn - s - previous - c - 1;
  }
  if (c + s < days + m_firstColumn) return s + c - m_firstColumn + 1;
  return days + m_firstColumn - s - c - 1;
}

int32_t Calendar::OnCreated() {
  ::GetClientRect(m_window, &m_client);
  // Must come before CreateBackBuffer, which places the body and cell pictures by m_header and
  // m_cells.
  Layout();
  if (!CreateBackBuffer()) return 0;
  Redraw();
  return 1;
}

// A usable header or cell picture dictates the size; without one the header is 22 high and the
// cells share what is left, 7 across and 6 down.
void Calendar::Layout() {
  const int32_t width = m_client.right - m_client.left, height = m_client.bottom - m_client.top;
  m_header = m_client;
  const int32_t headerHeight =
      Usable(m_headerImage, m_headerMask) ? m_headerImage->height : kHeaderHeight;
  m_header.bottom = m_header.top + headerHeight;
  int32_t cw, ch;
  if (Usable(m_cellImage, m_cellMask)) {
    cw = m_cellImage->width, ch = m_cellImage->height;
  } else {
    cw = width / 7, ch = (height - headerHeight) / 6;
  }
  // Centres the columns over the remainder of the division: a width of 240 gives cells of 34,
  // which use 238, and an offset of 1.
  const int32_t offset = (width - 7 * cw) >> 1;
  for (int32_t i = 0; i < 42; ++i) {
    RECT& r = m_cells[i];
    r.left = m_client.left + cw * (i % 7) + offset;
    r.right = r.left + cw;
    r.top = m_header.bottom + ch * (i / 7);
    r.bottom = r.top + ch;
  }
  m_header.right = m_cells[6].right;
}

int32_t Calendar::CreateBackBuffer() {
  if (!SimpleControl::CreateBackBuffer()) return 0;
  m_backgroundCache.reset();
  // Calls the base version by name, because the override would read the cache that is being built
  // here.
  SimpleControl::FillBackground(nullptr);
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  const int32_t headerHeight = m_header.bottom - m_header.top;
  if (Usable(m_bodyImage, m_bodyMask))
    UiAlphaBlend(m_pixels, 0, headerHeight, w, h, m_bodyImage, m_bodyMask, 0, 0, w, h);
  if (Usable(m_cellImage, m_cellMask))
    for (const RECT& r : m_cells)
      UiAlphaBlend(m_pixels, r.left, r.top, w, h, m_cellImage, m_cellMask, 0, 0, -1, -1);
  // The copy is taken after the body and cell pictures are blended and before any text, so it can
  // later restore an empty cell. If it gets no pixels the cache is dropped and FillBackground uses
  // the base fill.
  m_backgroundCache = std::make_unique<UiBitmap>(-1, w, h, 16);
  if (m_backgroundCache->pixels)
    UiBlit565(reinterpret_cast<uint16_t*>(m_backgroundCache->pixels), w, h,
              reinterpret_cast<const uint8_t*>(m_pixels), w, h, 0, 0, 0, 0, w, h);
  else
    m_backgroundCache.reset();
  return 1;
}

void Calendar::FreeBackBuffer() {
  SimpleControl::FreeBackBuffer();
  m_backgroundCache.reset();
}

void Calendar::FillBackground(const RECT* rect) {
  if (!m_backgroundCache) {
    SimpleControl::FillBackground(rect);
    return;
  }
  if (!m_pixels) return;
  // Source and destination positions are the same, because the cache matches the back buffer in
  // size; null means the whole client area.
  const RECT r = rect ? *rect : m_client;
  UiBlitBitmap(m_pixels, m_client.right, m_client.bottom, m_backgroundCache->pixels,
               m_backgroundCache->width, m_backgroundCache->height, 16, r.left, r.top, r.left,
               r.top, r.right - r.left, r.bottom - r.top);
}

int32_t Calendar::HasFocus() const { return m_window && GetFocus() == m_window; }

void Calendar::DrawHeader() {
  if (!m_pixels) return;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  if (Usable(m_headerImage, m_headerMask))
    UiAlphaBlend(m_pixels, 0, 0, w, h, m_headerImage, m_headerMask, 0, 0, -1, -1);
  else
    UiFillRect(m_memDC, &m_header, kHeaderFill);
  HGDIOBJ old = m_font ? SelectObject(m_memDC, m_font) : nullptr;
  const COLORREF previous = SetTextColor(m_memDC, 0xFFFFFF);
  for (int32_t column = 0; column < 7; ++column) {
    // Monday is text 117; Sunday (123) leads a week that starts on Sunday.
    const int32_t weekday = m_weekStartsOnSunday ? (column + 6) % 7 : column;
    // Zeroed so that a text that fails to load is drawn as an empty name.
    WCHAR name[261] = {};
    LoadStringW(m_instance, kCalendarFirstWeekdayText + UINT(weekday), name, 261);
    RECT r{m_cells[column].left, m_header.top, m_cells[column].right, m_header.bottom};
    DrawTextW(m_memDC, name, -1, &r, DT_CENTER | DT_VCENTER);
  }
  SetTextColor(m_memDC, previous);
  if (old) SelectObject(m_memDC, old);
}

// The picture looks the same with or without focus; the plain fill changes colour, which is why
// gaining and losing focus redraw the chosen cell.
void Calendar::DrawHighlight(int32_t index) {
  if (index < 0 || index > 41 || !m_pixels) return;
  const RECT& r = m_cells[index];
  if (Usable(m_highlightImage, m_highlightMask))
    UiAlphaBlend(m_pixels, r.left, r.top, m_client.right, m_client.bottom, m_highlightImage,
                 m_highlightMask, 0, 0, -1, -1);
  else
    UiFillRect(m_memDC, &r, HasFocus() ? kFocusFill : kNoFocusFill);
}

void Calendar::DrawDayNumber(int32_t index) {
  if (index < 0 || index > 41 || !m_pixels) return;
  const int32_t value = DayOfCell(index);
  HGDIOBJ old = m_font ? SelectObject(m_memDC, m_font) : nullptr;
  // A negative value marks a neighbouring month: it is written without its sign and in grey.
  const COLORREF previous = SetTextColor(m_memDC, value < 0 ? kOtherMonth : m_textColour);
  WCHAR text[16];
  SysSwprintf(text, 16, u"%d", value < 0 ? -value : value);
  RECT r = m_cells[index];
  DrawTextW(m_memDC, text, -1, &r, DT_CENTER | DT_VCENTER);
  SetTextColor(m_memDC, previous);
  if (old) SelectObject(m_memDC, old);
}

void Calendar::DrawCell(int32_t index) {
  if (index < 0 || index > 41 || !m_pixels) return;
  ++m_cellsDrawn;
  // The background goes first to wipe the old number and highlight; the highlight must then lie
  // under the number.
  FillBackground(&m_cells[index]);
  if (index == CellOfDay(m_day)) DrawHighlight(index);
  DrawDayNumber(index);
}

void Calendar::RedrawCell(int32_t index) {
  DrawCell(index);
  Invalidate(nullptr, FALSE);
}

void Calendar::Redraw() {
  if (!m_pixels) return;
  FillBackground(nullptr);
  DrawDayMarks();
  DrawHeader();
  for (int32_t i = 0; i < 42; ++i) DrawCell(i);
  Invalidate(nullptr, FALSE);
}

// A negative year, month or day keeps the present one, while a month of 0 becomes 1. The parent is
// told even when the date stays the same, and its answer is returned; without a window the result
// is 0.
LRESULT Calendar::SetDate(int32_t year, int32_t month, int32_t day) {
  const int32_t y = year < 0 ? m_year : year;
  const int32_t m = month < 0 ? m_month : std::clamp(month, 1, 12);
  // A kept day is limited as well: 31 January moved to February is the
  // 29th or 28th, never a day the month lacks.
  const int32_t d = std::clamp(day < 0 ? m_day : day, 1, DateDaysInMonth(y, m));
  if (y == m_year && m == m_month) {
    if (d != m_day) {
      // The old cell is worked out before m_day changes but drawn after it, since DrawCell
      // highlights whatever cell m_day then points to.
      const int32_t old = CellOfDay(m_day);
      m_day = d;
      RedrawCell(old);
      RedrawCell(CellOfDay(m_day));
    }
  } else {
    m_year = y, m_month = m, m_day = d;
    ComputeFirstColumn();
    Redraw();
  }
  return m_window ? SendMessageW(GetParent(), kCalendarMsgDateChanged, 0, 0) : 0;
}

void Calendar::SetWeekStartsOnSunday(int32_t flag) {
  flag = flag ? 1 : 0;
  if (flag == m_weekStartsOnSunday) return;
  m_weekStartsOnSunday = flag;
  // Swaps the two forms of Sunday that ComputeFirstColumn uses; other weekdays keep their number.
  // A month that begins on a Sunday moves its 1st from cell 6 to cell 0.
  if (flag && m_firstColumn == 7) m_firstColumn = 0;
  if (!flag && m_firstColumn == 0) m_firstColumn = 7;
  Redraw();
}

// The arrow keys stay inside the month: from day 8 this reaches day 1, and from day 7 it does
// nothing.
void Calendar::OnUpKeyDown() {
  if (m_day >= 8) SetDate(-1, -1, m_day - 7);
}
void Calendar::OnDownKeyDown() {
  if (m_day + 7 <= DateDaysInMonth(m_year, m_month)) SetDate(-1, -1, m_day + 7);
}
void Calendar::OnLeftKeyDown() {
  if (m_day >= 2) SetDate(-1, -1, m_day - 1);
}
void Calendar::OnRightKeyDown() {
  if (m_day + 1 <= DateDaysInMonth(m_year, m_month)) SetDate(-1, -1, m_day + 1);
}
void Calendar::OnEnterKeyDown() {
  if (m_window) SendMessageW(GetParent(), kCalendarMsgEnter, 0, 0);
}

void Calendar::OnFocusGained() { RedrawCell(CellOfDay(m_day)); }
void Calendar::OnFocusLost() { RedrawCell(CellOfDay(m_day)); }
