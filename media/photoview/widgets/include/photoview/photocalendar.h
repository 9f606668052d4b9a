// The photo calendar's day grid ("OrvikCalendar") and its month data:
// PhotoDaySource turns the date groups of one month (one list item per
// day with photos) into day numbers; PhotoCalendar draws those days,
// moves only between them, marks days in select mode and reports taps,
// Enter and marks to its parent.
#pragma once

#include <vector>

#include "photoview/calendar.h"
#include "photoview/pvquerylist.h"
#include "photoview/thumblistmodel.h"

constexpr UINT kPhotoCalendarMsgChecked = 0xFD64;  // wParam the day
constexpr uint16_t kPhotoCalendarNotifyUpLeft = 16;
constexpr uint16_t kPhotoCalendarNotifyUpRight = 32;

class PhotoDaySource : public IMediaQueryListener {
 public:
  // Joins the list's listeners (which reports its state at once).
  explicit PhotoDaySource(PvMediaQueryList* list);
  ~PhotoDaySource() override;

  void OnResultChanged(CMPtrArray* collection, int32_t count) override;
  void OnItem(CMPtrArray* collection, int32_t index) override;

  int32_t HasPhotos(int32_t year, int32_t month, int32_t day) const;
  // -1 when the month is not the source's or has no photo days.
  int32_t LastDay(int32_t year, int32_t month) const;
  int32_t FirstDay(int32_t year, int32_t month) const;
  void SetDayChecked(int32_t year, int32_t month, int32_t day, int32_t on);
  int32_t IsDayChecked(int32_t year, int32_t month, int32_t day) const;

  int32_t GetCount() const { return m_list ? m_list->GetCount() : 0; }
  void ClearChecks();
  // Listeners are reset at once with the count when they join.
  void AddListener(IThumbListListener* listener);
  void RemoveListener(IThumbListListener* listener);
  PvMediaQueryList* List() const { return m_list; }
  int32_t Year() const { return m_year; }
  int32_t Month() const { return m_month; }
  const std::vector<int32_t>& Days() const { return m_days; }

 private:
  void Rebuild();
  int32_t IndexOfDay(int32_t year, int32_t month, int32_t day) const;
  CMPtrArray m_listeners{nullptr};
  PvMediaQueryList* m_list;
  int32_t m_year = 0, m_month = 0;
  std::vector<int32_t> m_days;
};

class PhotoCalendar : public Calendar {
 public:
  PhotoCalendar(PhotoDaySource* source, int32_t year, int32_t month, int32_t day,
                int32_t weekStartsOnSunday, UiBitmap* ownerData, uint16_t notifyMask,
                UiBitmap* headerImage, UiBitmap* headerMask, UiBitmap* highlightImage,
                UiBitmap* highlightMask, UiBitmap* cellImage, UiBitmap* cellMask,
                UiBitmap* bodyImage, UiBitmap* bodyMask, UiBitmap* dayImage, UiBitmap* dayMask,
                UiBitmap* checkImage, UiBitmap* checkMask, int32_t selectMode);
  ~PhotoCalendar() override;

  void OnUpKeyDown() override;
  void OnDownKeyDown() override;
  void OnLeftKeyDown() override;
  void OnRightKeyDown() override;
  void OnEnterKeyDown() override;
  void OnLButtonDown(int32_t x, int32_t y) override;
  void OnLButtonDblClk(int32_t x, int32_t y) override;
  void GetClassName(WCHAR* buffer) override;
  void DrawCell(int32_t index) override;

  virtual void SetSelectMode(int32_t on);
  virtual int32_t GetSelectMode() const { return m_selectMode; }
  virtual void SetDayChecked(int32_t day, int32_t on);
  // The current day's mark (the argument is not read).
  virtual int32_t IsDayChecked(int32_t day);
  virtual void ClearChecks();
  // The first cell with the point strictly inside; 0 when none.
  virtual int32_t HitTest(int32_t x, int32_t y) const;

  // The source; the grid asks it again on the next drawing.
  void SetSource(PhotoDaySource* source);
  PhotoDaySource* Source() const { return m_source; }

 private:
  struct Listener : IThumbListListener {
    PhotoCalendar* owner = nullptr;
    void OnListReset(CMPtrArray*, int32_t) override { owner->Redraw(); }
    void OnItemChanged(CMPtrArray*, int32_t) override { owner->Redraw(); }
    void OnThumbnailReady(CMPtrArray*, int32_t) override {}
  };
  int32_t Hit(int32_t cell) const;
  void Select(int32_t day);
  // Searches the cells in the order of the key; -1 for no hit.
  int32_t SearchUp(int32_t row, int32_t col) const;
  int32_t SearchDown(int32_t row, int32_t col) const;
  int32_t SearchSideways(int32_t row, int32_t col, int32_t direction) const;

  Listener m_listener;
  PhotoDaySource* m_source;
  int32_t m_selectMode;
  UiBitmap *m_dayImage, *m_dayMask, *m_checkImage, *m_checkMask;
};
