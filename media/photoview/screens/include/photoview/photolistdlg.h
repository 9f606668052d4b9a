// The photo list screen ("LumivexPhotoListWndMain"), the first screen of
// fnPhoto: every photo and video of the catalogue, newest first, as rows
// under a sort box or as a thumbnail grid under the selected item's name
// and date. It opens the photo view and the calendar, sorts by date, name
// or distance from the position the navigation program reports, marks
// items and deletes one, the marked ones or all.
#pragma once

#include <memory>

#include "media/uidialogs.h"
#include "photoview/combobox.h"
#include "photoview/listthumbview.h"
#include "photoview/photolistmodel.h"
#include "photoview/pvdelete.h"
#include "photoview/pvlibrary.h"

class PopupMenuDialog;

constexpr WCHAR kPhotoListTitle[] = u"LumivexPhotoListWndMain";
constexpr UINT kPhotoListMsgPosition = 1325;
constexpr int32_t kSortName = 1, kSortNewest = 2, kSortDistance = 5;

class PhotoListDlg : public SimpleDialog, public IMediaQueryListener, public PvDeleteUi {
 public:
  PhotoListDlg(void* spare, CMediaLibClient* library, ThumbEngineClient* engine,
               MediaRecordQuerySource* query, void* extra);
  ~PhotoListDlg() override;

  LRESULT OnInitDialog() override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnKey1Down() override { Menu(); }
  void OnKey9Down() override { ToggleLayout(); }
  void OnKey7Down() override { OpenCalendar(); }
  void OnBackKeyDown() override { EndDialog(2); }
  void OnCardRemoved(int32_t) override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  LRESULT OnLanguageChanged(LPARAM module) override;
  // The kit's graphics hooks: the controls' buffers go while another
  // screen covers this one and come back, drawn again, after it.
  LRESULT OnHidden() override;
  LRESULT OnShown() override;

  void OnResultChanged(CMPtrArray* collection, int32_t count) override;

  int32_t Ask(UINT title, UINT text) override;
  void Tell(UINT title, UINT text) override;
  void TellMissing() override { Tell(kPvTextErrorTitle, kPvTextDeleteFailed); }

  void ToggleLayout();
  void Selected(int32_t index);
  void OpenView();
  void OpenCalendar();
  void SortChanged();
  void Menu();
  void DeleteSelected();
  void DeleteAll();
  void DeleteMarked();

  int32_t ListMode() const { return m_listMode; }
  int32_t CheckMode() const { return m_checkMode; }
  ListThumbnailView* Grid() const { return m_grid.get(); }
  SimpleCombobox* SortBox() const { return m_sortBox.get(); }
  PvMediaQueryList* List() const { return m_list.get(); }
  const WCHAR* NameText() const { return m_nameLabel ? m_nameLabel->Text() : u""; }
  const WCHAR* DateText() const { return m_dateLabel ? m_dateLabel->Text() : u""; }
  int32_t CalendarShown() const;
  int32_t Latitude() const { return m_latitude; }
  int32_t Longitude() const { return m_longitude; }
  MediaRecordQuerySource* Query() const { return m_query; }

 protected:
  virtual INT_PTR RunMenu(PopupMenuDialog* menu);
  virtual INT_PTR RunScreen(SimpleDialog* screen);

 private:
  LRESULT OnCopyData(WPARAM sender, LPARAM data);
  void PositionArrived();
  void ShowForMode();
  void LeaveCheckMode();
  UiBitmap* Bitmap(int32_t id) const;
  static void Location(int32_t* x, int32_t* y, int32_t user);
  void SetLocationProvider(int32_t on);

  std::unique_ptr<ListThumbnailView> m_grid;
  std::unique_ptr<SimpleLabel> m_titleLabel, m_nameLabel, m_dateLabel, m_modeLabel, m_calendarLabel;
  std::unique_ptr<SimpleCombobox> m_sortBox;
  void* m_extra;
  MediaRecordQuerySource* m_query;
  ThumbEngineClient* m_engine;
  CMediaLibClient* m_library;
  void* m_spare;
  UiBitmap* m_bitmaps[27] = {};
  std::unique_ptr<PvMediaQueryList> m_list;
  std::unique_ptr<PhotoListModel> m_model;
  int32_t m_listMode = 1;
  int32_t m_ownsQuery;
  int32_t m_checkMode = 0;
  int32_t m_longitude = 0, m_latitude = 0;
  int32_t m_count = 0;
};
