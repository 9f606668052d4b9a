// The photo pick list: the photos and videos of the media library as a
// grid of 80 x 70 thumbnails ("LumivexPhotoListWndAddMedia"), ordered by
// date, distance from the navigation program's position or name. The item
// menu attaches the current item: 205 and the run ends (1001), or 206 and
// the list stays; 1002 leaves without attaching.
#pragma once

#include <memory>

#include "addmedia.h"
#include "photoview/combobox.h"
#include "photoview/photolistmodel.h"
#include "addmedia/pickgrid.h"
#include "addmedia/picksource.h"

constexpr UINT kMsgOpenItem = 0x3401;
constexpr UINT kMsgPhotoModel = 0x1010;

class PhotoPickListDlg : public SimpleDialog {
 public:
  // Neither is owned.
  PhotoPickListDlg(CMediaLibClient* library, ThumbEngineClient* thumbs);
  ~PhotoPickListDlg() override;

  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnLanguageChanged(LPARAM resources) override;
  void OnCardRemoved(int32_t) override;
  void OnRightKeyDown() override { OpenItem(0); }
  void OnKey1Down() override { ItemMenu(); }
  void OnBackKeyDown() override { EndDialog(2); }

  LRESULT OnCurrentChanged();
  LRESULT OpenItem(int32_t withMenu);
  LRESULT ItemMenu();
  LRESULT OnOrderPicked(WPARAM index);
  LRESULT OnPositionAnswer(LPARAM record);
  LRESULT OnApplyDistance();
  LRESULT OnNavigate(LPARAM control);
  LRESULT OnFocus();
  LRESULT OnActivate(WPARAM state);
  LRESULT OnModelMessage(WPARAM w, LPARAM l);

  PickThumbnailView* Grid() const { return m_grid; }
  SimpleCombobox* OrderBox() const { return m_order; }
  PvMediaQueryList* Query() const { return m_query.get(); }
  PhotoListModel* Model() const { return m_model.get(); }

  static const UiMessageMap s_messageMap;

 private:
  bool BuildControls();
  void DeleteControls();
  void Rerun(int32_t sortCode);
  int32_t BoxValue();

  CMediaLibClient* m_library;
  ThumbEngineClient* m_thumbs;
  UiBitmap* m_pictures[27] = {};
  RECT m_client{};
  std::unique_ptr<PickQuerySource> m_source;
  std::unique_ptr<PvMediaQueryList> m_query;
  std::unique_ptr<PhotoListModel> m_model;
  PickThumbnailView* m_grid = nullptr;
  SimpleLabel* m_title = nullptr;
  SimpleLabel* m_name = nullptr;
  SimpleLabel* m_date = nullptr;
  SimpleCombobox* m_order = nullptr;
  NavPlace m_place;
};
