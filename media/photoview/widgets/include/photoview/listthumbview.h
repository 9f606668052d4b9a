// The photo list screen's browser: the thumbnail grid (mode 1) or a list
// of rows (mode 0), each row a 70 x 46 thumbnail with one or two lines of
// text beside it (the second, after a line feed, in the small font). In
// list mode Right opens the selected item (0x1FAB to the parent).
#pragma once

#include "photoview/thumbnailview.h"

constexpr UINT kPvMsgOpenSelected = 0x1FAB;

class ListThumbnailView : public ThumbnailView {
 public:
  ListThumbnailView(CThumbListModel* model, int32_t mode, UiBitmap* placeholder,
                    UiBitmap* placeholderMask, UiBitmap* videoPlaceholder,
                    UiBitmap* videoPlaceholderMask, UiBitmap* videoOverlay,
                    UiBitmap* thumbSelection, UiBitmap* thumbSelectionMask, UiBitmap* rowSelection,
                    UiBitmap* rowSelectionMask, UiBitmap* rowBackground,
                    UiBitmap* rowBackgroundMask, UiBitmap* track, UiBitmap* thumb,
                    UiBitmap* background, uint16_t notifyMask);
  ~ListThumbnailView() override;

  void OnRightKey() override;
  void SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
               UINT format) override;
  void Redraw() override;
  void DrawBackground(const RECT* rect) override;
  int32_t AllocCache() override;
  void GetImageRect(RECT* box, const RECT* cell) override;
  void GetImageSize(SIZE* size) override;
  int32_t GetColumnCount() override { return m_mode == 0 ? 1 : 2; }
  int32_t GetLeftMargin() override { return 5; }
  int32_t GetItemHeight() override;
  int32_t GetItemWidth() override;
  void DrawItem(int32_t index, const RECT* rect) override;
  void FetchThumbnail(int32_t index) override;
  void FreeThumbnails(int32_t index, int32_t all) override;
  void MoveCacheWindow(int32_t first) override;

  virtual void SetFonts(int32_t points, int32_t smallPoints, COLORREF colour, const WCHAR* face,
                        int32_t bold, int32_t italic, UINT format);
  // 0 for a mode above 1.
  int32_t SetMode(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode);
  int32_t Mode() const { return m_mode; }
  // The row text of an index in the cache window, read when not cached.
  const WCHAR* GetItemText(int32_t index);
  // For the tests: the cached text of a slot, or null.
  const WCHAR* CachedText(int32_t slot) const {
    return m_texts && slot >= 0 && slot < m_textSlots ? m_texts[slot] : nullptr;
  }
  // Where the last row's lines were drawn (second line empty for one).
  RECT lastFirstLine{}, lastSecondLine{};

 private:
  void FreeTexts();
  void FreeBackgroundCache();
  UiBitmap* m_rowSelection;
  UiBitmap* m_rowBackground;
  UiBitmap* m_thumbSelection;
  UiBitmap* m_rowSelectionMask;
  UiBitmap* m_rowBackgroundMask;
  UiBitmap* m_thumbSelectionMask;
  int32_t m_mode;
  HFONT m_smallFont = nullptr;
  WCHAR** m_texts = nullptr;
  int32_t m_textSlots = 0;
  UiBitmap* m_backgroundCache = nullptr;
};
