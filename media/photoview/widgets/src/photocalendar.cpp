/*
 * Shows one month of a photo list as a calendar that key and pen can walk. PhotoDaySource reads a
 * day number from each list item and keeps the numbers in list order, so a day's position is also
 * the index of its mark in the list. PhotoCalendar asks it which cells hold photos, moves the
 * current day onto such cells and draws fills and check marks from the same answers. List changes
 * reach the day source first, which rebuilds and then tells its listeners. Both classes deregister
 * through raw pointers when destroyed, so the list or source must still be alive then.
 */
#include "photoview/photocalendar.h"

#include <algorithm>

#include "media/sys.h"

namespace {

// Image and mask count only as a pair: if either is null, has no pixels or has no size, DrawCell
// falls back to plain filled rectangles.
bool Usable(const UiBitmap* image, const UiBitmap* mask) {
  auto has = [](const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; };
  return has(image) && has(mask);
}

constexpr uint32_t kPropGroupDate = 9;
// COLORREF keeps red in the low byte, so 0xFF8040 is red 64, green 128, blue 255.
constexpr COLORREF kPhotoDayFill = 0xFF8040;
constexpr COLORREF kCheckOuter = 0x4080FF;
constexpr COLORREF kCheckInner = 0xFF8040;

}  // namespace

// ---- the month's days -------------------------------------------------------------------

PhotoDaySource::PhotoDaySource(PvMediaQueryList* list) : m_list(list) {
  if (m_list) m_list->AddListener(this);
  Rebuild();
}

PhotoDaySource::~PhotoDaySource() {
  if (m_list) m_list->RemoveListener(this);
}

// Each list item yields exactly one entry, 0 for a date that cannot be read, so an index into
// m_days can go unchanged to SetMark and GetMark. Skipping unreadable items would shift later
// marks onto the wrong photos.
void PhotoDaySource::Rebuild() {
  m_days.clear();
  m_year = m_month = 0;
  if (!m_list) return;
  // Year and month come only from a date query source. With another kind of source both stay 0 and
  // lookups for a real month find nothing.
  if (auto* q = dynamic_cast<PhotoDateQuerySource*>(m_list->GetSource()))
    m_year = q->FromYear(), m_month = q->FromMonth();
  const int32_t n = m_list->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    // The size is passed in bytes: 520 is 260 two-byte characters, one fewer than the array holds,
    // so the zeroed last element still ends the text.
    WCHAR date[261] = {};
    int32_t bytes = 520;
    int32_t day = 0;
    // The day is the ninth and tenth character: "2024-05-17" gives 1 * 10 + 7 = 17. A shorter text
    // or a non-digit there leaves day at 0.
    if (m_list->GetItemValue(i, 0, kPropGroupDate, date, &bytes) && SysWcsLen(date) >= 10 &&
        date[8] >= u'0' && date[8] <= u'9' && date[9] >= u'0' && date[9] <= u'9')
      day = (date[8] - u'0') * 10 + (date[9] - u'0');
    m_days.push_back(day);
  }
}

void PhotoDaySource::OnResultChanged(CMPtrArray*, int32_t count) {
  // The rebuild comes first because a listener may ask HasPhotos or LastDay from inside its
  // callback and would otherwise get the old list's answers.
  Rebuild();
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IThumbListListener*>(m_listeners.GetAt(i))->OnListReset(&m_listeners, count);
}

void PhotoDaySource::OnItem(CMPtrArray*, int32_t index) {
  Rebuild();
  for (int32_t i = 0; i < m_listeners.Count(); ++i)
    static_cast<IThumbListListener*>(m_listeners.GetAt(i))->OnItemChanged(&m_listeners, index);
}

// Returns the first item with that day, so if a day occurs twice the earlier item carries the
// mark. A 0 entry means an unreadable date, so day 0 can match one; Hit rules that out with its
// own test.
int32_t PhotoDaySource::IndexOfDay(int32_t year, int32_t month, int32_t day) const {
  if (year != m_year || month != m_month) return -1;
  for (size_t i = 0; i < m_days.size(); ++i)
    if (m_days[i] == day) return int32_t(i);
  return -1;
}

int32_t PhotoDaySource::HasPhotos(int32_t year, int32_t month, int32_t day) const {
  return IndexOfDay(year, month, day) >= 0 ? 1 : 0;
}

// Takes the last entry in list order without comparing values, so it is the latest day only while
// the list is sorted by ascending date. Another month or an empty list gives -1.
int32_t PhotoDaySource::LastDay(int32_t year, int32_t month) const {
  if (year != m_year || month != m_month || m_days.empty()) return -1;
  return m_days.back();
}

int32_t PhotoDaySource::FirstDay(int32_t year, int32_t month) const {
  if (year != m_year || month != m_month || m_days.empty()) return -1;
  return m_days.front();
}

// The month is compared as well: a mark set while the source holds
// another month of the year must not land on that month's same day.
void PhotoDaySource::SetDayChecked(int32_t year, int32_t month, int32_t day, int32_t on) {
  const int32_t i = IndexOfDay(year, month, day);
  // A found index proves m_list is set, because Rebuild leaves m_days empty when there is no list.
  if (i >= 0 && GetCount() > 0) m_list->SetMark(i, 0, on);
}

int32_t PhotoDaySource::IsDayChecked(int32_t year, int32_t month, int32_t day) const {
  const int32_t i = IndexOfDay(year, month, day);
  return i >= 0 && GetCount() > 0 ? m_list->GetMark(i, 0) : 0;
}

void PhotoDaySource::ClearChecks() {
  if (m_list) m_list->SetAllMarks(0);
}

// A new listener gets a reset from inside this call, so it must be ready for OnListReset before it
// registers. Registering twice is ignored and brings no second reset.
void PhotoDaySource::AddListener(IThumbListListener* listener) {
  if (!listener || m_listeners.Find(listener) >= 0) return;
  m_listeners.Add(listener);
  listener->OnListReset(&m_listeners, GetCount());
}

void PhotoDaySource::RemoveListener(IThumbListListener* listener) {
  const int32_t at = m_listeners.Find(listener);
  if (at >= 0) m_listeners.RemoveAt(at, 1);
}

// ---- the grid --------------------------------------------------------------------------------

PhotoCalendar::PhotoCalendar(PhotoDaySource* source, int32_t year, int32_t month, int32_t day,
                             int32_t weekStartsOnSunday, UiBitmap* ownerData, uint16_t notifyMask,
                             UiBitmap* headerImage, UiBitmap* headerMask, UiBitmap* highlightImage,
                             UiBitmap* highlightMask, UiBitmap* cellImage, UiBitmap* cellMask,
                             UiBitmap* bodyImage, UiBitmap* bodyMask, UiBitmap* dayImage,
                             UiBitmap* dayMask, UiBitmap* checkImage, UiBitmap* checkMask,
                             int32_t selectMode)
    : Calendar(year, month, day, weekStartsOnSunday, ownerData, notifyMask, headerImage, headerMask,
               highlightImage, highlightMask, cellImage, cellMask, bodyImage, bodyMask),
      m_source(source),
      m_selectMode(selectMode),
      m_dayImage(dayImage),
      m_dayMask(dayMask),
      m_checkImage(checkImage),
      m_checkMask(checkMask) {
  // The owner must be set before AddListener below, which calls back into m_listener at once.
  m_listener.owner = this;
  // The opening day should be one with photos. A day without any is replaced by the list's last
  // day, or by -1 if the source is empty or holds another month.
  if (!m_source)
    m_day = -1;
  else if (!m_source->HasPhotos(m_year, m_month, m_day))
    m_day = m_source->LastDay(m_year, m_month);
  if (m_source) m_source->AddListener(&m_listener);
}

PhotoCalendar::~PhotoCalendar() {
  if (m_source) m_source->RemoveListener(&m_listener);
}

void PhotoCalendar::SetSource(PhotoDaySource* source) {
  // The old source is called here, so it must still exist; pass null before destroying it. Passing
  // the same source again registers anew and brings another reset.
  if (m_source) m_source->RemoveListener(&m_listener);
  m_source = source;
  if (m_source) m_source->AddListener(&m_listener);
}

void PhotoCalendar::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"OrvikCalendar"); }

int32_t PhotoCalendar::Hit(int32_t cell) const {
  // Cells run from 0 to 41, six rows of seven days. The searches below rely on this test to reject
  // cells outside the month as well as days without photos.
  if (cell < 0 || cell > 41 || !m_source) return 0;
  const int32_t day = DayOfCell(cell);
  return day > 0 && m_source->HasPhotos(m_year, m_month, day);
}

void PhotoCalendar::Select(int32_t day) {
  if (m_source && m_source->HasPhotos(m_year, m_month, day)) SetDate(m_year, m_month, day);
}

// Looks straight up the column first, then left for columns 0 to 2 or right for 3 to 6, then to
// the other side, nearer rows first. From cell 22 (row 3, column 1) it tries 15, 8, 1, then 14, 7,
// 0, then 16 to 20, 9 to 13 and 2 to 6.
int32_t PhotoCalendar::SearchUp(int32_t row, int32_t col) const {
  if (row == 0) return -1;
  for (int32_t r = row - 1; r >= 0; --r)
    if (Hit(r * 7 + col)) return r * 7 + col;
  auto left = [&]() {
    for (int32_t r = row - 1; r >= 0; --r)
      for (int32_t c = col - 1; c >= 0; --c)
        if (Hit(r * 7 + c)) return r * 7 + c;
    return -1;
  };
  auto right = [&]() {
    for (int32_t r = row - 1; r >= 0; --r)
      for (int32_t c = col + 1; c <= 6; ++c)
        if (Hit(r * 7 + c)) return r * 7 + c;
    return -1;
  };
  const int32_t first = col < 3 ? left() : right();
  // In an edge column the near side is empty: at column 0 the left loop finds no cell and the
  // right side decides.
  return first >= 0 ? first : (col < 3 ? right() : left());
}

// Mirrors SearchUp towards row 5. From cell 10 (row 1, column 3) it tries 17, 24, 31, 38, then the
// columns to the right row by row, then those to the left.
int32_t PhotoCalendar::SearchDown(int32_t row, int32_t col) const {
  if (row == 5) return -1;
  for (int32_t r = row + 1; r <= 5; ++r)
    if (Hit(r * 7 + col)) return r * 7 + col;
  auto left = [&]() {
    for (int32_t r = row + 1; r <= 5; ++r)
      for (int32_t c = col - 1; c >= 0; --c)
        if (Hit(r * 7 + c)) return r * 7 + c;
    return -1;
  };
  auto right = [&]() {
    for (int32_t r = row + 1; r <= 5; ++r)
      for (int32_t c = col + 1; c <= 6; ++c)
        if (Hit(r * 7 + c)) return r * 7 + c;
    return -1;
  };
  const int32_t first = col < 3 ? left() : right();
  return first >= 0 ? first : (col < 3 ? right() : left());
}

// direction -1 Left, +1 Right.
int32_t PhotoCalendar::SearchSideways(int32_t row, int32_t col, int32_t d) const {
  // The edge column has nothing beyond it, so the search never wraps into the next week. Otherwise
  // the same row is tried first, up to the edge.
  const int32_t edge = d < 0 ? 0 : 6;
  if (col == edge) return -1;
  for (int32_t c = col + d; d < 0 ? c >= 0 : c <= 6; c += d)
    if (Hit(row * 7 + c)) return row * 7 + c;
  // Per column outwards, the rows in two passes whose order depends on
  // which half of the week the current day lies in.
  for (int32_t pass = 0; pass < 2; ++pass) {
    // Columns are the inner loop, so pass 0 goes all the way to the edge before pass 1 tries the
    // remaining rows of the nearest column.
    for (int32_t c = col + d; d < 0 ? c >= 0 : c <= 6; c += d) {
      if (col < 3) {
        if (pass == 0) {
          for (int32_t r = row - 1; r >= 0; --r)
            if (Hit(r * 7 + c)) return r * 7 + c;
        } else {
          for (int32_t r = row + 1; r <= 5; ++r)
            if (Hit(r * 7 + c)) return r * 7 + c;
        }
      } else {
        // From the right half, pass 0 starts one row up and runs down to row 5; pass 1 starts one
        // row down and runs up to row 0. From row 2 that is 1, 2, 3, 4, 5 and then 3, 2, 1, 0. The
        // inner range tests skip the start rows -1 and 6.
        if (pass == 0) {
          for (int32_t r = row - 1; r <= 5; ++r)
            if (r >= 0 && Hit(r * 7 + c)) return r * 7 + c;
        } else {
          for (int32_t r = row + 1; r >= 0; --r)
            if (r <= 5 && Hit(r * 7 + c)) return r * 7 + c;
        }
      }
    }
  }
  return -1;
}

void PhotoCalendar::OnUpKeyDown() {
  const int32_t c = CellOfDay(m_day);
  const int32_t hit = c >= 0 && c <= 41 ? SearchUp(c / 7, c % 7) : -1;
  if (hit >= 0) {
    Select(DayOfCell(hit));
    return;
  }
  // Nothing above has photos, so the owner is told which way to leave the grid: columns 0 to 3 go
  // up left, 4 to 6 up right. Without a current cell column 0 is assumed.
  const int32_t col = c >= 0 ? c % 7 : 0;
  NotifyNavigate(col < 4 ? kPhotoCalendarNotifyUpLeft : kPhotoCalendarNotifyUpRight);
}

void PhotoCalendar::OnDownKeyDown() {
  const int32_t c = CellOfDay(m_day);
  // With no hit the current day stays as it is and, unlike Up, no navigation notice is sent.
  const int32_t hit = c >= 0 && c <= 41 ? SearchDown(c / 7, c % 7) : -1;
  if (hit >= 0) Select(DayOfCell(hit));
}

void PhotoCalendar::OnLeftKeyDown() {
  const int32_t c = CellOfDay(m_day);
  const int32_t hit = c >= 0 && c <= 41 ? SearchSideways(c / 7, c % 7, -1) : -1;
  if (hit >= 0) Select(DayOfCell(hit));
}

void PhotoCalendar::OnRightKeyDown() {
  const int32_t c = CellOfDay(m_day);
  const int32_t hit = c >= 0 && c <= 41 ? SearchSideways(c / 7, c % 7, 1) : -1;
  if (hit >= 0) Select(DayOfCell(hit));
}

void PhotoCalendar::OnEnterKeyDown() {
  if (!m_selectMode) {
    if (m_window) SendMessageW(GetParent(), kCalendarMsgEnter, 0, 0);
    return;
  }
  SetDayChecked(m_day, IsDayChecked(m_day) ? 0 : 1);
}

int32_t PhotoCalendar::HitTest(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < 42; ++i) {
    const RECT& r = m_cells[i];
    if (r.left < x && x < r.right && r.top < y && y < r.bottom) return i;
  }
  return 0;
}

void PhotoCalendar::OnLButtonDown(int32_t x, int32_t y) {
  // Focus is taken even when the press lands on a day without photos.
  if (!HasFocus()) UiWindow::SetFocus();
  const int32_t day = DayOfCell(HitTest(x, y));
  if (day < 1 || !m_source || !m_source->HasPhotos(m_year, m_month, day)) return;
  Select(day);
  if (m_selectMode) SetDayChecked(day, IsDayChecked(day) ? 0 : 1);
}

void PhotoCalendar::OnLButtonDblClk(int32_t x, int32_t y) {
  const int32_t day = DayOfCell(HitTest(x, y));
  if (day >= 1 && m_source && m_source->HasPhotos(m_year, m_month, day) && m_window)
    SendMessageW(GetParent(), kCalendarMsgEnter, 0, 0);
}

void PhotoCalendar::SetSelectMode(int32_t on) {
  m_selectMode = on;
  Redraw();
}

void PhotoCalendar::SetDayChecked(int32_t day, int32_t on) {
  if (m_source) m_source->SetDayChecked(m_year, m_month, day, on);
  Redraw();
  // The parent is told after the mark is stored, and SendMessageW returns only once the parent has
  // handled it.
  if (m_window) SendMessageW(GetParent(), kPhotoCalendarMsgChecked, WPARAM(day), 0);
}

int32_t PhotoCalendar::IsDayChecked(int32_t) {
  return m_source ? m_source->IsDayChecked(m_year, m_month, m_day) : 0;
}

void PhotoCalendar::ClearChecks() {
  // Clearing the marks also leaves select mode, so the redraw shows no check marks and Enter goes
  // to the parent again.
  m_selectMode = 0;
  if (m_source) m_source->ClearChecks();
  Redraw();
}

void PhotoCalendar::DrawCell(int32_t index) {
  if (index < 0 || index > 41 || !m_pixels) return;
  ++m_cellsDrawn;
  const RECT& r = m_cells[index];
  // Painting runs back to front: background, day fill or highlight, number, check mark. Another
  // order would cover the number or the mark.
  FillBackground(&r);
  const int32_t day = DayOfCell(index);
  const bool photos = day > 0 && m_source && m_source->HasPhotos(m_year, m_month, day);
  if (photos) {
    // The current day stands out only while the calendar has focus; without it, the cell is drawn
    // like other days with photos.
    if (index == CellOfDay(m_day) && HasFocus())
      DrawHighlight(index);
    else if (Usable(m_dayImage, m_dayMask))
      UiBlitBitmap(m_pixels, m_client.right, m_client.bottom, m_dayImage->pixels, m_dayImage->width,
                   m_dayImage->height, m_dayImage->bitsPerPixel, r.left, r.top, 0, 0,
                   m_dayImage->width, m_dayImage->height);
    else
      UiFillRect(m_memDC, &r, kPhotoDayFill);
  }
  DrawDayNumber(index);
  // The photos flag is true only with a source, so m_source needs no test of its own here.
  if (m_selectMode && photos && m_source->IsDayChecked(m_year, m_month, day)) {
    if (Usable(m_checkImage, m_checkMask)) {
      UiAlphaBlend(m_pixels, r.left, r.bottom - m_checkImage->height, m_client.right,
                   m_client.bottom, m_checkImage, m_checkMask, 0, 0, -1, -1);
    } else {
      // The stand-by mark is a 10 pixel square in the cell's lower left corner with a 4 pixel
      // square inside. For left 20 and bottom 60 the outer one spans 20 to 30 by 50 to 60, the
      // inner one 23 to 27 by 53 to 57.
      const RECT outer{r.left, r.bottom - 10, r.left + 10, r.bottom};
      const RECT inner{outer.left + 3, outer.top + 3, outer.left + 7, outer.top + 7};
      UiFillRect(m_memDC, &outer, kCheckOuter);
      UiFillRect(m_memDC, &inner, kCheckInner);
    }
  }
}
