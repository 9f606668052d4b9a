// The photo pick list's grid: three columns of 80 x 70 thumbnails of the
// thumbnail engine (RGB565), each picture at the top left of its cell.
// A tap on the current item reports 0x1FAB (show it), the select key
// 0x1FAA (show it with its item menu).
#pragma once

#include "photoview/thumbnailview.h"

constexpr uint32_t kPickThumbFormat = 0x15000454;
constexpr int32_t kPickThumbWidth = 80;
constexpr int32_t kPickThumbHeight = 70;
constexpr UINT kPickMsgTapped = 0x1FAB;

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
  // The base activates on a tap as on the select key; here a tap only
  // shows the item, so the view can start its slideshow when left alone.
  void OnPenUp(int32_t x, int32_t y) override {
    m_tapping = true;
    ThumbnailView::OnPenUp(x, y);
    m_tapping = false;
  }
  void Activate() override {
    if (!m_tapping || m_checkMode) return ThumbnailView::Activate();
    if (IsValidIndex(m_selected))
      SendMessageW(GetParent(), kPickMsgTapped, WPARAM(m_selected), reinterpret_cast<LPARAM>(this));
  }

 private:
  bool m_tapping = false;
};
