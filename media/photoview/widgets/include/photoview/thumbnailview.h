// The grid of thumbnails: a kit child window that shows a list model's
// items in two columns of 115 x 77 cells, each with a 95 x 62 thumbnail,
// a selection highlight while focused and, in check mode, check marks.
// It scrolls by drag and fling (timers 1001 every 20 ms and 1000 every
// 50 ms) and by the arrow keys with a row repeat (timer 1002, 180 ms),
// and keeps 16-bit copies of the thumbnails of the rows on screen only.
// To its parent it sends 0x1FA9 (selection), 0x1FAA (activation) and the
// kit notification 0x7E9 with 1 (left edge), 2 (right edge), 4 (top).
#pragma once

#include "media/uicontrols.h"
#include "photoview/pvkit.h"
#include "photoview/scrollbar.h"
#include "photoview/thumblistmodel.h"

constexpr UINT kPvMsgThumbSelected = 0x1FA9;
constexpr UINT kPvMsgThumbActivated = 0x1FAA;
constexpr UINT_PTR kThumbTimerFling = 1000;
constexpr UINT_PTR kThumbTimerDrag = 1001;
constexpr UINT_PTR kThumbTimerRepeat = 1002;

// Image slots of the view.
enum ThumbImage : int32_t {
  kThumbImgCheck = 0,
  kThumbImgVideoOverlay = 2,
  kThumbImgPlaceholder = 3,
  kThumbImgVideoPlaceholder = 4,
  kThumbImgSelection = 6,
  kThumbImgSpare = 7,
  kThumbImgTrack = 8,
  kThumbImgThumb = 9,
};

class ThumbnailView : public SimpleControl, public IThumbListListener {
 public:
  ThumbnailView(CThumbListModel* model, UiBitmap* placeholder, UiBitmap* placeholderMask,
                UiBitmap* videoPlaceholder, UiBitmap* videoPlaceholderMask, UiBitmap* videoOverlay,
                UiBitmap* selection, UiBitmap* selectionMask, UiBitmap* track, UiBitmap* thumb,
                UiBitmap* background, uint16_t notifyMask);
  ~ThumbnailView() override;

  // Kit operations.
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam) override;
  LRESULT OnKeyUp(WPARAM key, LPARAM lParam) override;
  void OnUpKeyDown() override { OnUpKey(); }
  void OnDownKeyDown() override { OnDownKey(); }
  void OnLeftKeyDown() override { OnLeftKey(); }
  void OnRightKeyDown() override { OnRightKey(); }
  void OnEnterKeyDown() override { OnEnterKey(); }
  void OnUpKeyUp() override {}
  void OnDownKeyUp() override {}
  void OnLeftKeyUp() override {}
  void OnRightKeyUp() override {}
  void OnEnterKeyUp() override {}
  int32_t OnCreated() override;  // the set-up once the window exists
  const UiMessageMap* GetMessageMap() const override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  LRESULT OnGetDlgCode(WPARAM, LPARAM) override { return DLGC_WANTALLKEYS; }
  void OnLButtonDown(int32_t x, int32_t y) override { OnPenDown(x, y); }
  void OnLButtonUp(int32_t x, int32_t y) override { OnPenUp(x, y); }
  void OnMouseMove(int32_t x, int32_t y) override { OnPenMove(x, y); }
  virtual void OnUpKey();
  virtual void OnDownKey();
  virtual void OnLeftKey();
  virtual void OnRightKey();
  virtual void OnEnterKey() { Activate(); }
  virtual void OnPenDown(int32_t x, int32_t y);
  virtual void OnPenUp(int32_t x, int32_t y);
  virtual void OnPenMove(int32_t x, int32_t y);
  virtual void DrawBackground(const RECT* rect) { FillBackground(rect); }
  LRESULT OnTimer(WPARAM id);

  // Own operations.
  virtual void SetSpareImage(UiBitmap* image, UiBitmap* mask);
  virtual void SetCheckImage(UiBitmap* image, UiBitmap* mask);
  virtual void SetModel(CThumbListModel* model);
  virtual void SetCheckMode(int32_t on);
  virtual int32_t IsCheckMode() { return m_checkMode; }
  virtual void EndCheckMode();
  virtual void SetSelection(int32_t index);
  virtual int32_t GetSelection() { return m_selected; }
  virtual int32_t MoveTo(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void Refresh();
  virtual int32_t AllocCache();
  virtual int32_t IsValidIndex(int32_t index);
  virtual int32_t GetCount();
  virtual void Activate();
  virtual void NotifySelection();
  virtual int32_t GetItemViewRect(RECT* rect, int32_t index);
  virtual int32_t GetItemRect(RECT* rect, int32_t index);
  virtual void GetImageRect(RECT* box, const RECT* cell);
  virtual void GetImageSize(SIZE* size) { size->cx = 95, size->cy = 62; }
  virtual int32_t GetColumnCount() { return 2; }
  virtual int32_t GetLeftMargin() { return 5; }
  virtual int32_t GetItemHeight() { return 77; }
  virtual int32_t GetItemWidth() { return 115; }
  virtual int32_t HitTest(int32_t x, int32_t y);
  virtual void DrawSelection(const RECT* rect);
  virtual void DrawItemBackground(int32_t, const RECT*) {}
  virtual void DrawImage(int32_t index, const RECT* rect);
  virtual void PreDrawItem(int32_t, const RECT*) {}
  virtual void DrawCheckMark(int32_t index, const RECT* rect);
  virtual void DrawItem(int32_t index, const RECT* rect);
  virtual ImageBuffer* GetCachedThumbnail(int32_t index);
  virtual void FetchThumbnail(int32_t index);
  virtual void FreeThumbnails(int32_t index, int32_t all);
  virtual void MoveCacheWindow(int32_t first);

  void OnListReset(CMPtrArray* sender, int32_t count) override;
  void OnItemChanged(CMPtrArray* sender, int32_t index) override;
  void OnThumbnailReady(CMPtrArray* sender, int32_t index) override;

  // 1 when the scroll offset changed.
  int32_t EnsureVisible(int32_t index);
  // 3 the cache window, 0 the row above, 1 the row below, 2 where a fling ends.
  void Prefetch(int32_t kind);
  void PaintNow();
  void SetDragScrolling(int32_t on) { m_dragEnabled = on; }

  // For the owner and the tests.
  int32_t ScrollOffset() const { return m_scroll; }
  int32_t MaxScroll() const { return m_maxScroll; }
  int32_t CacheFirst() const { return m_cacheFirst; }
  int32_t CacheSlots() const { return m_cacheSlots; }
  ImageBuffer* CacheSlot(int32_t i) const {
    return i >= 0 && i < m_cacheSlots && m_cache ? m_cache[i] : nullptr;
  }
  int32_t FlingSpeed() const { return m_speed; }
  int32_t FlingDirection() const { return m_direction; }
  int32_t RepeatDirection() const { return m_repeat; }
  SimpleScrollBar* ScrollBar() const { return m_scrollBar; }
  static int32_t DecayFlingSpeed(int32_t speed);

  static const UiMessageMap s_messageMap;

 protected:
  void ComputeMaxScroll();
  int32_t UpdateScrollBar();
  void UpdateScrollRange();
  void SetScrollBarPos();
  void RedrawCell(int32_t index);
  void MoveUpRow();
  void MoveDownRow();
  void StopKeyRepeat();
  void StopDrag();
  void StartFling();
  void StopFling();
  void FlingStep();
  void DragStep();
  void RepeatStep();
  bool HasFocus() const;

  CThumbListModel* m_model;
  int32_t m_cacheFirst = 0;
  int32_t m_cacheSlots = 0;
  ImageBuffer** m_cache = nullptr;
  int32_t m_selected = -1;
  int32_t m_scroll = 0;
  int32_t m_maxScroll = 0;
  UiBitmap* m_images[10] = {};
  UiBitmap* m_masks[10] = {};
  int32_t m_checkMode = 0;
  int32_t m_repeat = 0;
  DWORD m_penDownTick = 0;
  POINT m_pen{}, m_lastPen{};
  SimpleScrollBar* m_scrollBar = nullptr;
  int32_t m_speed = 0;
  int32_t m_direction = 0;
  int32_t m_dragging = 0;
  int32_t m_dragEnabled = 1;
};
