// The photo pick list's grid: three columns of 80 x 70 thumbnails of the
// thumbnail engine (RGB565), each picture at the top left of its cell.
#pragma once

#include "photoview/thumbnailview.h"

constexpr uint32_t kPickThumbFormat = 0x15000454;
constexpr int32_t kPickThumbWidth = 80;
constexpr int32_t kPickThumbHeight = 70;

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

