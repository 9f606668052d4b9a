// The photo calendar screen: one month of the catalogue's photos and
// videos as a day grid, the months that have photos stepped through with
// two buttons, the counts of the month and of the focused day, a day's
// photos opened in the photo view, and deletes by day, by marked days or
// of everything. The week's first day follows the CalendarFormat setting.
#pragma once

#include <memory>
#include <vector>

#include "media/uidialogs.h"
#include "photoview/photocalendar.h"
#include "photoview/pvdelete.h"
#include "photoview/pvlibrary.h"

class PopupMenuDialog;

constexpr WCHAR kSettingsPath[] = u"\\hdd\\user\\Setting.ini";

// The CalendarFormat setting of the navigation program's language: 1 when
// weeks start on Sunday. A missing item is written with the language's
// default (0 for French, else 1); an unknown language reads nothing and
// answers the default.
int32_t PvCalendarFormat(int32_t languageIndex);

struct PvDate {
  int32_t year, month, day;
};

// Deletes the photos and videos of a day (zeros: of every day), newest
// first: each file, then its record and request 204. A file that is gone
// is told (148/146) and its record removed; a file that cannot be deleted
// stops the run with 148/509 (read-only card) or 148/146. 1 when the run
// went through.
int32_t PvDeleteMediaOfDate(CMediaLibClient* library, const PvDate& date, PvNavLink* link,
                            HWND window, PvDeleteUi* ui);

class ArrowBmpButton : public SimpleBmpButton {
 public:
  using SimpleBmpButton::SimpleBmpButton;
};

// A label with an icon blended at x 20 after it painted, when it has text.
class ImageLabel : public SimpleLabel {
 public:
  ImageLabel(UiBitmap* background, UiBitmap* icon, UiBitmap* iconMask);
  void DrawContent() override;

 private:
  UiBitmap *m_labelIcon, *m_labelIconMask;
};

class PhotoCalendarDlg : public SimpleDialog, public IMediaQueryListener, public PvDeleteUi {
 public:
  PhotoCalendarDlg(void* spare, CMediaLibClient* library, ThumbEngineClient* engine, int32_t year,
                   int32_t month, int32_t day);
  ~PhotoCalendarDlg() override;

  LRESULT OnInitDialog() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnKey1Down() override { Menu(); }
  void OnBackKeyDown() override { EndDialog(2); }
  void OnKey9Down() override { EndDialog(2); }
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  // The kit's graphics hooks, as on the photo list.
  LRESULT OnHidden() override;
  LRESULT OnShown() override;

  void OnResultChanged(CMPtrArray* collection, int32_t count) override;

  // PvDeleteUi through the kit's dialogs.
  int32_t Ask(UINT title, UINT text) override;
  void Tell(UINT title, UINT text) override;
  void TellMissing() override { Tell(kPvTextErrorTitle, kPvTextDeleteFailed); }

  // What the photo list reads after the run.
  int32_t MarkMode() const { return m_markMode; }
  // The menu's mark mode: days are marked, none yet.
  void EnterMarkMode();
  const std::vector<PvDate>& MarkedDays() const { return m_marked; }
  PhotoCalendar* Grid() const { return m_calendar.get(); }
  int32_t MonthCount() const { return m_monthCount; }
  int32_t DayCount() const { return m_dayCount; }
  const WCHAR* MonthCountText() const {
    return m_monthCountLabel ? m_monthCountLabel->Text() : u"";
  }
  const WCHAR* DayCountText() const { return m_dayCountLabel ? m_dayCountLabel->Text() : u""; }
  const std::vector<PvDate>& Months() const { return m_months; }
  SimpleBmpButton* PreviousButton() const { return m_prev.get(); }
  SimpleBmpButton* NextButton() const { return m_next.get(); }
  int32_t WeekStartsOnSunday() const { return m_weekStartsOnSunday; }

  void Menu();
  void NextMonth(int32_t step);
  void OpenDay();

 protected:
  virtual INT_PTR RunMenu(PopupMenuDialog* menu);
  virtual INT_PTR RunPhotoView(SimpleDialog* view);

 private:
  int32_t Refresh();
  int32_t BuildMonths();
  int32_t BuildDays();
  void Header();
  void ShowMonthCount(int32_t n);
  void ShowDayCount(int32_t n);
  void DateChanged();
  void Marked(int32_t day);
  void ReapplyMarks();
  void ClearMarks();
  void DeleteMarked();
  void DeleteDay();
  void DeleteAll();
  void Navigate(WPARAM bit, LPARAM sender);
  std::u16string MonthName(int32_t month) const;
  UiBitmap* Bitmap(int32_t id) const;

  int32_t m_year, m_month, m_day;
  std::unique_ptr<PvMediaQueryList> m_dayList;
  std::unique_ptr<PhotoDateQuerySource> m_dayQuery;
  std::unique_ptr<PhotoCalendar> m_calendar;
  std::unique_ptr<SimpleLabel> m_titleLabel, m_backLabel, m_yearLabel, m_monthLabel;
  std::unique_ptr<ImageLabel> m_monthCountLabel, m_dayCountLabel;
  std::unique_ptr<ArrowBmpButton> m_prev, m_next;
  CMediaLibClient* m_library;
  std::unique_ptr<PhotoDaySource> m_dayModel;
  void* m_spare;
  UiBitmap* m_bitmaps[30] = {};
  std::vector<int32_t> m_days;
  int32_t m_autoRefresh = 1;
  int32_t m_checkEvents = 1;
  int32_t m_markMode = 0;
  int32_t m_monthIndex = 0;
  std::vector<PvDate> m_marked;
  std::vector<PvDate> m_months;
  ThumbEngineClient* m_engine;
  int32_t m_monthCount = 0, m_dayCount = 0;
  int32_t m_weekStartsOnSunday = 1;
};
