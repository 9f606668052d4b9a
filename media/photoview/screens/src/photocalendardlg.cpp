// The photo calendar screen. Library notifications of the day list are
// turned into a posted refresh, so the list is never rebuilt from inside
// its own notification.
#include "photoview/photocalendardlg.h"

#include <algorithm>
#include <cstring>

#include "ce/cardmount.h"
#include "ce/error.h"
#include "ce/files.h"
#include "media/mediaquery.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "media/sysprofile.h"
#include "photoview/photoviewdlg.h"
#include "photoview/popupmenu.h"

namespace {

// OnResultChanged() posts this and DispatchMessageMap() answers it with Refresh(), by which time
// the list's notification has returned.
constexpr UINT kMsgRefresh = WM_USER + 0x173;
constexpr int32_t kPhotosAndVideos = 5;
constexpr int32_t kNewestFirst = 2;
constexpr uint32_t kPropGroupCount = 4;
constexpr uint32_t kPropGroupDate = 9;
constexpr int32_t kIdPrev = 10, kIdNext = 9;

// Slot order of m_bitmaps: entry i is loaded into m_bitmaps[i], and Bitmap() finds the slot by
// searching here. The loops in OnInitDialog(), OnShown() and Bitmap() repeat the length 30, so a
// new id means changing them and the member array too.
constexpr int32_t kBitmapIds[30] = {1342, 1245, 1239, 1231, 1039, 1042, 1232, 1292, 1294, 1290,
                                    1320, 1322, 1318, 1040, 1286, 1284, 1240, 1234, 1044, 1043,
                                    1233, 1293, 1295, 1291, 1321, 1323, 1319, 1041, 1287, 1285};

// Value names under which PvCalendarFormat() stores its setting, addressed by language index minus
// one, so index 2 reads "French". Reordering them would attach saved settings to other languages.
const WCHAR* const kLanguageKeys[11] = {u"English", u"French",  u"German",    u"Dutch",
                                        u"Italian", u"Spanish", u"Danish",    u"Norwegian",
                                        u"Finnish", u"Swedish", u"Portuguese"};

// Returns at most chars characters, because LoadStringW counts the terminator in the size it is
// given: 30 asks for 31. The cap of 261 is the buffer's size, and an id with no string yields an
// empty text since the buffer starts zeroed.
std::u16string Text(UINT id, int32_t chars = 260) {
  WCHAR buffer[261] = {};
  LoadStringW(PvState().resources, id, buffer, std::min(chars + 1, 261));
  return buffer;
}

// Year, month and day of a group's date text, by position.
bool ReadDate(const WCHAR* t, PvDate* out) {
  // Ten characters cover the last position read, index 9. In "2024/05/17" the digits come from 0
  // to 3, 5 to 6 and 8 to 9, and the separators at 4 and 7 may be any character.
  if (!t || SysWcsLen(t) < 10) return false;
  auto digits = [&](int32_t from, int32_t n) {
    int32_t v = 0;
    for (int32_t i = from; i < from + n; ++i) {
      // A non-digit turns the whole number into -1, which no run of digits can produce, so the
      // test at the end can tell failure from a real zero.
      if (t[i] < u'0' || t[i] > u'9') return -1;
      v = v * 10 + (t[i] - u'0');
    }
    return v;
  };
  *out = PvDate{digits(0, 4), digits(5, 2), digits(8, 2)};
  // The result is already written to out when this fails, so callers must look at the return value
  // before using the date.
  return out->year >= 0 && out->month >= 0 && out->day >= 0;
}

bool GroupDate(CMediaQueryList* list, int32_t index, PvDate* out) {
  WCHAR text[261] = {};
  // 520 bytes are 260 characters; the 261st stays zero and ends the text even when the value fills
  // the space offered.
  int32_t bytes = 520;
  return list->GetItemValue(index, 0, kPropGroupDate, text, &bytes) && ReadDate(text, out);
}

// A count that cannot be read comes back as 0, the same as an empty group.
int32_t GroupCount(CMediaQueryList* list, int32_t index) {
  int32_t n = 0, bytes = 4;
  return list->GetItemValue(index, 0, kPropGroupCount, &n, &bytes) ? n : 0;
}

}  // namespace

// Returns 0 or 1 for the week layout, kept separately for each language. French, index 2, falls
// back to 0 and the others to 1. An index outside 1 to 11 gets the fallback without opening the
// settings, which also keeps the key lookup inside its table.
int32_t PvCalendarFormat(int32_t languageIndex) {
  const int32_t fallback = languageIndex == 2 ? 0 : 1;
  if (languageIndex < 1 || languageIndex > 11) return fallback;
  SysProfile* store = SysProfileOpen(kSettingsPath);
  if (!store) return fallback;
  int32_t value = 0;
  SysProfileItem item{u"CalendarFormat", kLanguageKeys[languageIndex - 1], &value,
                      kSysProfileInteger, 4};
  // On a first read there may be no value yet. The item points at value, so assigning the fallback
  // also sets what is written back, and the next call finds a stored setting.
  if (!SysProfileRead(store, &item)) {
    value = fallback;
    SysProfileWrite(store, &item);
  }
  SysProfileClose(store);
  // Any non-zero stored number counts as 1.
  return value ? 1 : 0;
}

// Deletes the files and library items of one day, or of all days when the date is all zero.
// Returns 1 when the loop reaches its end and 0 at the first file or item that cannot be deleted;
// whatever went before that stays deleted. The link may be null, the library and ui may not.
int32_t PvDeleteMediaOfDate(CMediaLibClient* library, const PvDate& date, PvNavLink* link,
                            HWND window, PvDeleteUi* ui) {
  if (!library || !ui) return 0;
  const int32_t day[3] = {date.year, date.month, date.day};
  // An all-zero date switches the day limit off altogether, so a caller that means a single day
  // must never pass zeros.
  const bool limited = date.year || date.month || date.day;
  MediaRecordQuerySource query(nullptr, kPhotosAndVideos, kQueryMedia, 0, limited ? day : nullptr,
                               limited ? day : nullptr, kNewestFirst);
  PvMediaQueryList list(library, &query);
  if (!list.Open()) return 0;
  // Runs from the last item to the first, because deleting item i shifts only the items behind it.
  // With three items the order is 2, 1, 0 and no index goes stale.
  for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
    WCHAR path[260] = {};
    // An item without a path is passed over and keeps its place in the list; it does not make the
    // call fail.
    if (!list.GetItemText(i, 0, path, 260) || !path[0]) continue;
    // A file that is already gone is reported, but its item is still removed below. The navigation
    // link hears only of files deleted here.
    if (!SysFileExists(path)) {
      ui->Tell(kPvTextErrorTitle, kPvTextDeleteFailed);
    } else {
      // DeleteFileW refuses a file with the read-only attribute, so the attributes are reset
      // first.
      SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileW(path)) {
        // Fetched before the card check and the message box, since either may make system calls
        // that replace the last error.
        const DWORD error = GetLastError();
        ui->Tell(kPvTextErrorTitle, error == ERROR_WRITE_PROTECT || ce::card_read_only()
                                        ? kPvTextCardReadOnly
                                        : kPvTextDeleteFailed);
        return 0;
      }
      if (link) link->Request(window, kNavRequestDeleted, 0, path);
    }
    // The item goes after its file, so a file that could not be deleted is still listed.
    if (!list.DeleteItem(i, 0)) return 0;
  }
  return 1;
}

ImageLabel::ImageLabel(UiBitmap* background, UiBitmap* icon, UiBitmap* iconMask)
    : SimpleLabel(background, 0), m_labelIcon(icon), m_labelIconMask(iconMask) {}

void ImageLabel::DrawContent() {
  // The base draws first so that the icon lands on top of the label's background and text.
  SimpleLabel::DrawContent();
  // A label without text shows no icon either. ShowDayCount(0) relies on this: setting an empty
  // text blanks the whole row.
  if (!m_text[0] || !m_pixels || !m_labelIcon || !m_labelIcon->pixels || !m_labelIconMask ||
      !m_labelIconMask->pixels)
    return;
  const int32_t h = m_client.bottom - m_client.top;
  // The icon is centred vertically: a label 17 high with an icon 11 high starts it at 3. Its x of
  // 20 lies inside the margin of 50 that OnInitDialog() gives both count labels, provided the
  // picture is narrower than 30.
  UiAlphaBlend(m_pixels, 20, (h - m_labelIcon->height) / 2, m_client.right, m_client.bottom,
               m_labelIcon, m_labelIconMask, 0, 0, -1, -1);
}

// The date is only a wish. A month that is not in the library, such as the 0 the photo list passes
// when it has no date, is replaced in BuildMonths(), and a day without photos in BuildDays().
PhotoCalendarDlg::PhotoCalendarDlg(void* spare, CMediaLibClient* library, ThumbEngineClient* engine,
                                   int32_t year, int32_t month, int32_t day)
    : m_year(year),
      m_month(month),
      m_day(day),
      m_library(library),
      m_spare(spare),
      m_engine(engine) {}

PhotoCalendarDlg::~PhotoCalendarDlg() {
  if (PvNavLink* link = PvState().link; link && m_window) link->RemoveWindow(m_window);
  // The list holds this screen as a listener, so it must let go before the members are torn down.
  if (m_dayList) m_dayList->RemoveListener(this);
  m_calendar.reset();
  m_titleLabel.reset(), m_backLabel.reset(), m_yearLabel.reset(), m_monthLabel.reset();
  m_monthCountLabel.reset(), m_dayCountLabel.reset();
  m_prev.reset(), m_next.reset();
  // Users go before what they use: the grid is already gone, then the model built on the list, the
  // list built on the query, and the query last.
  m_dayModel.reset();
  m_dayList.reset();
  m_dayQuery.reset();
}

// Gives null for an id that is not in kBitmapIds; a slot whose picture did not load is the
// caller's to check.
UiBitmap* PhotoCalendarDlg::Bitmap(int32_t id) const {
  for (int32_t i = 0; i < 30; ++i)
    if (kBitmapIds[i] == id) return m_bitmaps[i];
  return nullptr;
}

// Month names are consecutive strings, 124 for month 1 up to 135 for month 12. Anything outside
// that range shows a dash rather than some unrelated string.
std::u16string PhotoCalendarDlg::MonthName(int32_t month) const {
  if (month < 1 || month > 12) return u"-";
  return Text(UINT(123 + month));
}

// Creates the controls from top to bottom, then fills them through Refresh(). Any control that
// cannot be created, or a library with nothing to show, ends the dialog with 2, the same code the
// back label uses. Controls made up to then are owned by their pointers and go with the object.
LRESULT PhotoCalendarDlg::OnInitDialog() {
  PvNavLink* link = PvState().link;
  if (link) {
    link->AddWindow(m_window);
    m_weekStartsOnSunday = PvCalendarFormat(link->LanguageIndex());
  }
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  const int32_t W = client.right, B = client.bottom;
  // Must come before the controls, which take their pictures from Bitmap() when they are
  // constructed.
  for (int32_t i = 0; i < 30; ++i) UiLoadResBitmap(kBitmapIds[i], &m_bitmaps[i], 16);
  UiBitmap* background = Bitmap(1342);
  // Takes the size from the picture if it is loaded and otherwise the given one, so the layout
  // holds without artwork.
  auto sized = [&](int32_t id, int32_t w, int32_t h) {
    const UiBitmap* b = Bitmap(id);
    return b && b->pixels ? POINT{b->width, b->height} : POINT{w, h};
  };

  m_titleLabel = std::make_unique<SimpleLabel>(background, 0);
  const POINT title = sized(1245, W, 22);
  if (!m_titleLabel->Create(m_window, PvState().resources, 0, 23, title.x, title.y)) goto fail;
  m_titleLabel->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, 4);
  m_titleLabel->SetMargins(0, 5, 0, 0);
  m_titleLabel->SetImage(Bitmap(1245), nullptr, 0);
  m_titleLabel->SetText(Text(kPvTextTitle).c_str());
  {
    // The inner blocks here and below end the scope of p, n and c before the fail label. C++ does
    // not let a goto jump past an initialised variable that is still in scope at its target.
    m_prev =
        std::make_unique<ArrowBmpButton>(Bitmap(1292), Bitmap(1293), Bitmap(1294), Bitmap(1295),
                                         Bitmap(1290), Bitmap(1291), background, uint16_t(2 | 8));
    const POINT p = sized(1292, 23, 39);
    if (!m_prev->Create(m_window, PvState().resources, 12, 49, p.x, p.y)) goto fail;
    SetWindowLongW(m_prev->GetHandle(), GWL_ID, kIdPrev);
    m_next =
        std::make_unique<ArrowBmpButton>(Bitmap(1320), Bitmap(1321), Bitmap(1322), Bitmap(1323),
                                         Bitmap(1318), Bitmap(1319), background, uint16_t(1 | 8));
    const POINT n = sized(1320, 23, 39);
    if (!m_next->Create(m_window, PvState().resources, 209, 49, n.x, n.y)) goto fail;
    SetWindowLongW(m_next->GetHandle(), GWL_ID, kIdNext);
  }
  m_yearLabel = std::make_unique<SimpleLabel>(background, 0);
  // Centred across the window: a width of 240 puts the left edge at (240 - 170) / 2 = 35.
  if (!m_yearLabel->Create(m_window, PvState().resources, (W - 170) / 2, 69, 170, 14)) goto fail;
  m_yearLabel->SetFont(12, 0, kUiFontFace, 1, 0, 5);
  m_monthLabel = std::make_unique<SimpleLabel>(background, 0);
  if (!m_monthLabel->Create(m_window, PvState().resources, (W - 170) / 2, 48, 170, 19)) goto fail;
  m_monthLabel->SetFont(14, 0, kUiFontFace, 1, 0, 5);

  // Starts without a source; Header() hands over the day model and the real date once Refresh()
  // has built them.
  m_calendar = std::make_unique<PhotoCalendar>(
      nullptr, 1, 1, 1, m_weekStartsOnSunday, background, uint16_t(16 | 32), Bitmap(1239),
      Bitmap(1240), Bitmap(1042), Bitmap(1043), Bitmap(1039), Bitmap(1044), Bitmap(1231),
      Bitmap(1234), Bitmap(1040), Bitmap(1041), Bitmap(1286), Bitmap(1287), 0);
  if (!m_calendar->Create(m_window, PvState().resources, 3, 92, 234, 173)) goto fail;
  m_calendar->SetFont(13, 0, kUiFontFace, 1, 0, 5);
  {
    const POINT c = sized(1232, 234, 17);
    m_monthCountLabel = std::make_unique<ImageLabel>(background, Bitmap(1284), Bitmap(1285));
    if (!m_monthCountLabel->Create(m_window, PvState().resources, 3, 265, c.x, c.y)) goto fail;
    m_monthCountLabel->SetFont(13, 0xFFFFFF, kUiFontFace, 1, 0, 4);
    m_monthCountLabel->SetMargins(0, 50, 0, 0);
    m_monthCountLabel->SetImage(Bitmap(1232), Bitmap(1233), 0);
    m_dayCountLabel = std::make_unique<ImageLabel>(background, Bitmap(1284), Bitmap(1285));
    // Sits directly under the month row: with the fallback height of 17 it starts at 265 + 17 =
    // 282.
    if (!m_dayCountLabel->Create(m_window, PvState().resources, 3, 265 + c.y, c.x, c.y)) goto fail;
    m_dayCountLabel->SetFont(13, 0, kUiFontFace, 1, 0, 4);
    m_dayCountLabel->SetMargins(0, 50, 0, 0);
  }
  m_backLabel = std::make_unique<SimpleLabel>(background, 0);
  if (!m_backLabel->Create(m_window, PvState().resources, W / 2, B - 20, W / 2 - 10, 15)) goto fail;
  m_backLabel->SetFont(12, 0xFFFFFF, kUiFontFace, 1, 0, 6);
  m_backLabel->SetText(Text(110).c_str());
  m_calendar->SetFocus();
  if (!Refresh()) goto fail;
  return 0;
fail:
  EndDialog(2);
  return 0;
}

// ---- months and days -----------------------------------------------------------------------

int32_t PhotoCalendarDlg::BuildMonths() {
  // m_months is rebuilt from the library on every refresh, so m_monthIndex is only good until the
  // next one. A return of 0 means there is no month to show, and both arrows are then off.
  m_months.clear();
  PhotoDateQuerySource query(nullptr, 2, kPhotosAndVideos, 0, 0, 0, 0, 0, 0);
  PvMediaQueryList list(m_library, &query);
  if (!list.Open()) {
    m_calendar->SetFocus();
    m_prev->Enable(FALSE), m_next->Enable(FALSE);
    return 0;
  }
  int32_t found = -1;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    PvDate d{};
    if (!GroupDate(&list, i, &d)) continue;
    m_months.push_back(PvDate{d.year, d.month, 0});
    // m_months holds year and month with day 0. The first match wins, should a month appear twice.
    if (d.year == m_year && d.month == m_month && found < 0) found = int32_t(m_months.size()) - 1;
  }
  if (m_months.empty()) {
    ShowMonthCount(0);
    m_prev->Enable(FALSE), m_next->Enable(FALSE);
    m_calendar->SetFocus();
    return 0;
  }
  // The wanted month has no photos, perhaps because the last one was just deleted. The first
  // listed month takes over, and day -1 matches no real day, which makes BuildDays() choose one.
  if (found < 0) {
    found = 0;
    m_year = m_months[0].year, m_month = m_months[0].month, m_day = -1;
  }
  m_monthIndex = found;
  ShowMonthCount(GroupCount(&list, found));
  // Read before the arrows change, to find out whether the user is standing on one that is about
  // to be disabled. With three months and index 0, Previous goes off and the focus moves to Next;
  // if neither is usable it goes to the grid.
  HWND focus = GetFocus();
  const bool prevOn = m_monthIndex > 0, nextOn = m_monthIndex < int32_t(m_months.size()) - 1;
  m_prev->Enable(prevOn);
  m_next->Enable(nextOn);
  if (focus == m_prev->GetHandle() && !prevOn) {
    if (nextOn)
      m_next->SetFocus();
    else
      m_calendar->SetFocus();
  } else if (focus == m_next->GetHandle() && !nextOn) {
    if (prevOn)
      m_prev->SetFocus();
    else
      m_calendar->SetFocus();
  }
  return 1;
}

// Builds a new query, list and model for m_year and m_month and settles m_day. Returns 0 when the
// month has no days, in which case Header() must not run.
int32_t PhotoCalendarDlg::BuildDays() {
  // The grid leaves the old source before it goes, the source its list.
  m_calendar->SetSource(nullptr);
  m_dayModel.reset();
  if (m_dayList) m_dayList->RemoveListener(this);
  m_dayList.reset();
  m_dayQuery = std::make_unique<PhotoDateQuerySource>(nullptr, 3, kPhotosAndVideos, m_year, m_year,
                                                      m_month, m_month, 0, 0);
  m_dayList = std::make_unique<PvMediaQueryList>(m_library, m_dayQuery.get());
  m_dayList->Open();
  m_dayModel = std::make_unique<PhotoDaySource>(m_dayList.get());
  // Registered after Open(), so the first result is not reported back to this screen as a change.
  m_dayList->AddListener(this);
  m_days = m_dayModel->Days();
  if (m_days.empty()) return 0;
  // Keeps the chosen day if it still has photos and otherwise takes the last one listed: after
  // NextMonth() sets -1, days 3, 9 and 21 give 21.
  if (std::find(m_days.begin(), m_days.end(), m_day) == m_days.end()) m_day = m_days.back();
  return 1;
}

// Shows what BuildMonths() and BuildDays() have settled. The grid gets its source before its date,
// as BuildDays() left it without one.
void PhotoCalendarDlg::Header() {
  m_calendar->SetSource(m_dayModel.get());
  m_calendar->SetDate(m_year, m_month, m_day);
  m_monthLabel->SetText(MonthName(m_month).c_str());
  WCHAR year[16];
  SysSwprintf(year, 16, u"%04d", m_year);
  m_yearLabel->SetText(year);
  m_monthLabel->Redraw();
  m_yearLabel->Redraw();
}

int32_t PhotoCalendarDlg::Refresh() {
  if (!m_library) return 0;
  // Held at 0 during the rebuild, so that changes to the lists made here do not post yet another
  // refresh.
  m_autoRefresh = 0;
  // The days are built only if the months succeeded, because BuildMonths() may still replace
  // m_year and m_month.
  const int32_t ok = BuildMonths() && BuildDays();
  if (ok) {
    Header();
    // The day model is new and knows no checks, so the marks are put in again from m_marked.
    if (m_markMode) ReapplyMarks();
  } else {
    m_months.clear();
    m_marked.clear();
    ShowMonthCount(0);
    if (m_dayCountLabel) m_dayCountLabel->SetText(nullptr);
    m_dayCount = 0;
  }
  m_autoRefresh = 1;
  return ok;
}

void PhotoCalendarDlg::OnResultChanged(CMPtrArray*, int32_t) {
  if (m_autoRefresh && m_window) PostMessageW(m_window, kMsgRefresh, 0, 0);
}

void PhotoCalendarDlg::ShowMonthCount(int32_t n) {
  // Kept so that OnLanguageChanged() can write the same count again in the new language.
  m_monthCount = n;
  if (!m_monthCountLabel) return;
  WCHAR text[128];
  SysSwprintf(text, 128, u"%d %s %s %s", n, Text(247, 30).c_str(), Text(248, 30).c_str(),
              MonthName(m_month).c_str());
  m_monthCountLabel->SetText(text);
  m_monthCountLabel->Redraw();
}

void PhotoCalendarDlg::ShowDayCount(int32_t n) {
  m_dayCount = n;
  if (!m_dayCountLabel) return;
  WCHAR text[128] = {};
  // Zero leaves the text empty, which clears the row of a day without photos.
  if (n > 0)
    SysSwprintf(text, 128, u"%d %s %s %d", n, Text(248, 30).c_str(),
                MonthName(m_calendar->GetMonth()).c_str(), m_calendar->GetDay());
  m_dayCountLabel->SetText(text);
  m_dayCountLabel->Redraw();
}

// Follows the grid's cursor: takes over its day and looks through the day groups for that date to
// show its count. A date without a group ends in a count of 0.
void PhotoCalendarDlg::DateChanged() {
  if (!m_calendar) return;
  m_day = m_calendar->GetDay();
  if (!m_dayList) {
    if (m_dayCountLabel) m_dayCountLabel->SetText(nullptr);
    return;
  }
  for (int32_t i = 0; i < m_dayList->GetCount(); ++i) {
    PvDate d{};
    if (GroupDate(m_dayList.get(), i, &d) && d.year == m_calendar->GetYear() &&
        d.month == m_calendar->GetMonth() && d.day == m_day) {
      ShowDayCount(GroupCount(m_dayList.get(), i));
      return;
    }
  }
  ShowDayCount(0);
}

// The step is 1 or -1 along m_months. At an end nothing happens: index 0 with step -1 gives -1 and
// returns. Refresh() then works out the new m_monthIndex from the year and month set here.
void PhotoCalendarDlg::NextMonth(int32_t step) {
  const int32_t to = m_monthIndex + step;
  if (to < 0 || to >= int32_t(m_months.size())) return;
  m_year = m_months[size_t(to)].year, m_month = m_months[size_t(to)].month, m_day = -1;
  Refresh();
}

// ---- marks ---------------------------------------------------------------------------------

void PhotoCalendarDlg::Marked(int32_t day) {
  // ReapplyMarks() clears m_checkEvents while it walks m_marked, so that checks it sets itself
  // cannot change the vector under the loop.
  if (!m_checkEvents || !m_calendar) return;
  const int32_t y = m_calendar->GetYear(), m = m_calendar->GetMonth();
  const int32_t on = m_calendar->IsDayChecked(day);
  auto it = std::find_if(m_marked.begin(), m_marked.end(), [&](const PvDate& d) {
    return d.year == y && d.month == m && d.day == day;
  });
  // A date is held at most once: checking a marked day again changes nothing, and unchecking
  // removes it.
  if (it != m_marked.end()) {
    if (!on) m_marked.erase(it);
  } else if (on) {
    m_marked.push_back(PvDate{y, m, day});
  }
}

void PhotoCalendarDlg::ReapplyMarks() {
  m_checkEvents = 0;
  m_calendar->SetSelectMode(1);
  // Only marks of the month on screen are shown. Those of other months stay in m_marked and
  // reappear when their month is opened.
  for (const PvDate& d : m_marked)
    if (d.year == m_year && d.month == m_month && m_dayModel) {
      m_dayModel->SetDayChecked(d.year, d.month, d.day, 1);
    }
  m_calendar->Redraw();
  m_checkEvents = 1;
}

void PhotoCalendarDlg::ClearMarks() {
  m_markMode = 0;
  // Emptied before the grid's checks, so messages about days being unchecked find nothing left to
  // erase.
  m_marked.clear();
  m_calendar->ClearChecks();
}

// ---- menu and deletes ------------------------------------------------------------------------

INT_PTR PhotoCalendarDlg::RunMenu(PopupMenuDialog* menu) { return menu->Run(m_window); }

INT_PTR PhotoCalendarDlg::RunPhotoView(SimpleDialog* view) {
  return view->DoModal(PvState().resources, kUiDialogTemplate, m_window);
}

// Only OK counts as consent; closing the box any other way is a no.
int32_t PhotoCalendarDlg::Ask(UINT title, UINT text) {
  return UiShowQuestionDialog(m_window, PvState().resources, Text(title).c_str(),
                              Text(text).c_str(), 1, 0) == IDOK;
}

// Also serves PvDeleteMediaOfDate(), which reports its errors through the PvDeleteUi passed in as
// this.
void PhotoCalendarDlg::Tell(UINT title, UINT text) {
  UiShowQuestionDialog(m_window, PvState().resources, Text(title).c_str(), Text(text).c_str(), 0,
                       0);
}

void PhotoCalendarDlg::EnterMarkMode() {
  // The mode outlives the screen's closing: the photo list reads it and the marked days afterwards
  // and carries the selection over to its own grid.
  m_markMode = 1;
  m_marked.clear();
  if (m_calendar) m_calendar->SetSelectMode(1);
}

void PhotoCalendarDlg::Menu() {
  if (!m_dayList || m_dayList->GetCount() < 1) return;
  m_calendar->SetFocus();
  if (m_markMode) {
    WCHAR title[128];
    SysSwprintf(title, 128, u"%d %s", m_dayList->GetMarkCount(), Text(150).c_str());
    PopupMenuDialog menu(PvState().resources, title, 29, 80);
    menu.AddItem(Text(140).c_str(), 1000, 0);
    menu.AddItem(Text(142).c_str(), 1002, 0);
    const INT_PTR choice = RunMenu(&menu);
    if (choice == 1000)
      DeleteMarked();
    else if (choice == 1002)
      ClearMarks();
    return;
  }
  PopupMenuDialog menu(PvState().resources, Text(143).c_str(), 29, 80);
  menu.AddItem(Text(137).c_str(), 2000, 0);
  menu.AddItem(Text(138).c_str(), 2001, 0);
  menu.AddItem(Text(139).c_str(), 2002, 0);
  // A menu that is dismissed returns none of these codes, and nothing happens.
  switch (RunMenu(&menu)) {
    case 2000: EnterMarkMode(); break;
    case 2001: DeleteDay(); break;
    case 2002: DeleteAll(); break;
    default: break;
  }
}

void PhotoCalendarDlg::DeleteMarked() {
  if (m_marked.empty() || !Ask(kPvTextDeleteTitle, 151)) return;
  // The day list stays disabled while the files go. A failed delete leaves the loop by break, so
  // Enable(1) is reached as well.
  m_dayList->Enable(0);
  while (!m_marked.empty()) {
    if (!PvDeleteMediaOfDate(m_library, m_marked.back(), PvState().link, m_window, this)) break;
    // A date leaves the vector only after all its files have gone. The first failure stops the
    // rest, and ClearMarks() then drops the remaining marks.
    m_marked.pop_back();
  }
  m_dayList->Enable(1);
  ClearMarks();
  Refresh();
}

void PhotoCalendarDlg::DeleteDay() {
  if (!Ask(kPvTextDeleteTitle, kPvTextDeleteAsk)) return;
  m_dayList->Enable(0);
  const PvDate d{m_calendar->GetYear(), m_calendar->GetMonth(), m_calendar->GetDay()};
  // The cursor can stand on a day without photos; then nothing is deleted.
  if (std::find(m_days.begin(), m_days.end(), d.day) != m_days.end())
    PvDeleteMediaOfDate(m_library, d, PvState().link, m_window, this);
  m_dayList->Enable(1);
  Refresh();
}

void PhotoCalendarDlg::DeleteAll() {
  if (!Ask(kPvTextDeleteTitle, 149)) return;
  m_dayList->Enable(0);
  // The zero date lifts the day limit, so this covers the whole library and not just the month
  // shown.
  PvDeleteMediaOfDate(m_library, PvDate{0, 0, 0}, PvState().link, m_window, this);
  m_dayList->Enable(1);
  Refresh();
}

// Gives up the controls' drawing buffers while another screen covers this one; OnShown() must
// follow to bring them back.
LRESULT PhotoCalendarDlg::OnHidden() {
  for (SimpleControl* c : std::initializer_list<SimpleControl*>{
           m_calendar.get(), m_titleLabel.get(), m_backLabel.get(), m_yearLabel.get(),
           m_monthLabel.get(), m_monthCountLabel.get(), m_dayCountLabel.get(), m_prev.get(),
           m_next.get()})
    if (c) c->FreeBackBuffer();
  return 0;
}

LRESULT PhotoCalendarDlg::OnShown() {
  for (int32_t i = 0; i < 30; ++i) UiLoadResBitmap(kBitmapIds[i], &m_bitmaps[i], 16);
  for (SimpleControl* c : std::initializer_list<SimpleControl*>{
           m_calendar.get(), m_titleLabel.get(), m_backLabel.get(), m_yearLabel.get(),
           m_monthLabel.get(), m_monthCountLabel.get(), m_dayCountLabel.get(), m_prev.get(),
           m_next.get()})
    if (c && !c->MemoryDC() && c->CreateBackBuffer()) c->Redraw();
  InvalidateRect(m_window, nullptr, FALSE);
  return 0;
}

void PhotoCalendarDlg::OpenDay() {
  if (!m_dayList || m_dayList->GetCount() < 1) return;
  m_dayList->Enable(0);
  const int32_t day[3] = {m_calendar->GetYear(), m_calendar->GetMonth(), m_calendar->GetDay()};
  // The view works on this query, so it lives in the inner block and is destroyed before the
  // delete below.
  auto* query =
      new MediaRecordQuerySource(nullptr, kPhotosAndVideos, kQueryMedia, 0, day, day, kNewestFirst);
  {
    PhotoViewDlg view(PvState().manager, m_spare, m_library, m_engine, query, 0);
    OnHidden();
    RunPhotoView(&view);
    OnShown();
  }
  delete query;
  m_dayList->Enable(1);
}

// ---- messages ------------------------------------------------------------------------------

void PhotoCalendarDlg::Navigate(WPARAM bit, LPARAM sender) {
  auto enabled = [](SimpleBmpButton* b) { return b && IsWindowEnabled(b->GetHandle()); };
  auto* from = reinterpret_cast<void*>(sender);
  // The bits are those the controls were constructed with: 16 and 32 for the grid, 2 and 8 for
  // Previous, 1 and 8 for Next. From the grid, 16 prefers Previous and 32 prefers Next, each
  // falling back to the other arrow if its own is disabled.
  if (from == static_cast<void*>(m_calendar.get())) {
    if (bit == 16) {
      if (enabled(m_prev.get()))
        m_prev->SetFocus();
      else if (enabled(m_next.get()))
        m_next->SetFocus();
    } else if (bit == 32) {
      if (enabled(m_next.get()))
        m_next->SetFocus();
      else if (enabled(m_prev.get()))
        m_prev->SetFocus();
    }
  } else if (from == static_cast<void*>(m_prev.get())) {
    // Moves across to Next if that is enabled; otherwise 2 leads back to the grid, just as 8 does.
    if (bit == 2 && enabled(m_next.get()))
      m_next->SetFocus();
    else if (bit == 2 || bit == 8)
      m_calendar->SetFocus();
  } else if (from == static_cast<void*>(m_next.get())) {
    if (bit == 1 && enabled(m_prev.get()))
      m_prev->SetFocus();
    else if (bit == 1 || bit == 8)
      m_calendar->SetFocus();
  }
}

// Returns 1 for a message handled here, with the answer in result; everything else goes to
// SimpleDialog.
int32_t PhotoCalendarDlg::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                             LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_INITDIALOG:
      // The base handles the message first; its result is then replaced by that of OnInitDialog().
      SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
      *result = OnInitDialog();
      return 1;
    case kCalendarMsgEnter: OpenDay(); return 1;
    case kCalendarMsgDateChanged: DateChanged(); return 1;
    case kPhotoCalendarMsgChecked: Marked(int32_t(wParam)); return 1;
    case kUiMsgButtonClicked: {
      auto* b = reinterpret_cast<void*>(lParam);
      if (b == static_cast<void*>(m_next.get())) NextMonth(1);
      if (b == static_cast<void*>(m_prev.get())) NextMonth(-1);
      return 1;
    }
    case kUiMsgLabelClicked:
      if (reinterpret_cast<void*>(lParam) == static_cast<void*>(m_backLabel.get())) EndDialog(2);
      return 1;
    case kUiMsgNavigate:
      Navigate(wParam, lParam);
      *result = 1;
      return 1;
    case kMsgRefresh:
      // A refresh that arrives while another is still rebuilding is dropped.
      if (m_autoRefresh) Refresh();
      return 1;
    default: return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
  }
}

int32_t PhotoCalendarDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  UiBitmap* b = Bitmap(1342);
  if (b && b->pixels) {
    UiDrawDib(dc, b->pixels, b->width, b->height, 16, 0, 0, 0, 0, -1);
  } else {
    RECT r{};
    ::GetClientRect(m_window, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  return 1;
}

LRESULT PhotoCalendarDlg::OnLanguageChanged(LPARAM module) {
  // Has to come first, since Text() loads from this module and all the texts below go through it.
  PvState().resources = reinterpret_cast<HINSTANCE>(module);
  if (m_titleLabel) m_titleLabel->SetText(Text(kPvTextTitle).c_str()), m_titleLabel->Redraw();
  if (m_backLabel) m_backLabel->SetText(Text(110).c_str()), m_backLabel->Redraw();
  if (m_calendar) {
    m_calendar->SetInstance(PvState().resources);
    // The week layout is a setting per language, so it is read again for the new one.
    if (PvNavLink* link = PvState().link)
      m_calendar->SetWeekStartsOnSunday(m_weekStartsOnSunday =
                                            PvCalendarFormat(link->LanguageIndex()));
    m_calendar->Redraw();
    if (m_monthLabel) m_monthLabel->SetText(MonthName(m_calendar->GetMonth()).c_str());
  }
  // The stored counts go through the same methods again, which rebuilds their sentences in the new
  // language.
  ShowDayCount(m_dayCount);
  ShowMonthCount(m_monthCount);
  return 0;
}
