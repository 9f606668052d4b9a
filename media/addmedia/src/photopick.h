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
#include "photoview/thumbnailview.h"
#include "picksource.h"

constexpr uint32_t kPickThumbFormat = 0x15000454;
constexpr int32_t kPickThumbWidth = 80;
constexpr int32_t kPickThumbHeight = 70;
constexpr UINT kMsgThumbTapped = 0x1FAB;
constexpr UINT kMsgOpenItem = 0x3401;
constexpr UINT kMsgPhotoModel = 0x1010;

// The grid with the add-media library's cell size: three columns of 80 x 70
// thumbnails.
class PickThumbnailView : public ThumbnailView {
 public:
  using ThumbnailView::ThumbnailView;
  void GetImageSize(SIZE* size) override {
    size->cx = kPickThumbWidth, size->cy = kPickThumbHeight;
  }
  int32_t GetColumnCount() override { return 3; }
  int32_t GetLeftMargin() override { return 0; }
  int32_t GetItemWidth() override { return 80; }
  int32_t GetItemHeight() override { return 76; }
  void GetImageRect(RECT* box, const RECT* cell) override {
    box->left = cell->left, box->top = cell->top + 3;
    box->right = box->left + kPickThumbWidth, box->bottom = box->top + kPickThumbHeight;
  }
};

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
