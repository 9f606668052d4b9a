/*
 * Shows a model's items as a scrolling grid of thumbnails, with selection by key or pen, check
 * marks, dragging and flinging. The scroll offset m_scroll, in pixels, is the shared state: keys,
 * drag and fling change it, and Redraw draws the rows it exposes. The cache is a window over the
 * model, where slot i holds item m_cacheFirst + i, and it must be moved before items outside it
 * can show their thumbnails. Model callbacks drop stale thumbnails and redraw. Key repeat, drag
 * and fling each run on a timer of their own, which a step kills first and sets again while the
 * motion lasts.
 */
#include "photoview/thumbnailview.h"

#include <algorithm>
#include <cstring>

#include "media/sys.h"

namespace {

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

LRESULT KeyUp(void* o, WPARAM w, LPARAM l) { return static_cast<ThumbnailView*>(o)->OnKeyUp(w, l); }
LRESULT Timer(void* o, WPARAM w, LPARAM) { return static_cast<ThumbnailView*>(o)->OnTimer(w); }
// The selection is drawn as such just while the view has focus, so both focus messages redraw.
LRESULT Focus(void* o, WPARAM, LPARAM) {
  static_cast<ThumbnailView*>(o)->Redraw();
  return 0;
}
LRESULT AllKeys(void*, WPARAM, LPARAM) { return DLGC_WANTALLKEYS; }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_KEYUP, KeyUp),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(WM_GETDLGCODE, AllKeys),
    UI_MAP_MESSAGE(WM_KILLFOCUS, Focus),
    UI_MAP_MESSAGE(WM_SETFOCUS, Focus),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap ThumbnailView::s_messageMap = {&SimpleControl::s_messageMap, kRows};
const UiMessageMap* ThumbnailView::GetMessageMap() const { return &s_messageMap; }

ThumbnailView::ThumbnailView(CThumbListModel* model, UiBitmap* placeholder,
                             UiBitmap* placeholderMask, UiBitmap* videoPlaceholder,
                             UiBitmap* videoPlaceholderMask, UiBitmap* videoOverlay,
                             UiBitmap* selection, UiBitmap* selectionMask, UiBitmap* track,
                             UiBitmap* thumb, UiBitmap* background, uint16_t notifyMask)
    : SimpleControl(background, notifyMask), m_model(model) {
  m_images[kThumbImgPlaceholder] = placeholder, m_masks[kThumbImgPlaceholder] = placeholderMask;
  m_images[kThumbImgVideoPlaceholder] = videoPlaceholder;
  m_masks[kThumbImgVideoPlaceholder] = videoPlaceholderMask;
  m_images[kThumbImgVideoOverlay] = videoOverlay;
  m_images[kThumbImgSelection] = selection, m_masks[kThumbImgSelection] = selectionMask;
  m_images[kThumbImgTrack] = track;
  m_images[kThumbImgThumb] = thumb;
}

ThumbnailView::~ThumbnailView() {
  // The model is told first, so it doesn't keep a listener that is half freed. FreeThumbnails
  // empties the slots but leaves the array, which is freed next.
  if (m_model) m_model->RemoveListener(this);
  FreeThumbnails(0, 1);
  SysMemFree(nullptr, m_cache);
  m_cache = nullptr;
  delete m_scrollBar;
}

void ThumbnailView::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"ThumbnailView"); }

bool ThumbnailView::HasFocus() const { return m_window && ::GetFocus() == m_window; }

// ---- set-up, model and modes -------------------------------------------------------------

int32_t ThumbnailView::OnCreated() {
  if (!SimpleControl::OnCreated()) return 0;
  ComputeMaxScroll();
  // The cache must exist before the model gets this view as a listener, since the callbacks work
  // on it. No scroll bar is made here; OnListReset and MoveTo do that.
  if (!AllocCache()) return 0;
  if (m_model) m_model->AddListener(this);
  return 1;
}

void ThumbnailView::SetSpareImage(UiBitmap* image, UiBitmap* mask) {
  m_images[kThumbImgSpare] = image, m_masks[kThumbImgSpare] = mask;
}

void ThumbnailView::SetCheckImage(UiBitmap* image, UiBitmap* mask) {
  m_images[kThumbImgCheck] = image, m_masks[kThumbImgCheck] = mask;
}

void ThumbnailView::SetModel(CThumbListModel* model) {
  // Setting the same model again would otherwise drop the selection. Cached thumbnails and the
  // scroll limit are left alone here; OnListReset renews them.
  if (model == m_model) return;
  if (m_model) m_model->RemoveListener(this);
  m_selected = -1;
  m_model = model;
  if (m_model) m_model->AddListener(this);
}

// Leaving check mode this way keeps the model's checks; EndCheckMode clears them.
void ThumbnailView::SetCheckMode(int32_t on) {
  m_checkMode = on;
  Refresh();
}

void ThumbnailView::EndCheckMode() {
  m_checkMode = 0;
  if (m_model) m_model->ClearChecks();
  Redraw();
}

// Doesn't notify the parent, unlike a selection made by pen or by the left and right keys.
void ThumbnailView::SetSelection(int32_t index) {
  if (!IsValidIndex(index)) return;
  m_selected = index;
  EnsureVisible(index);
  Prefetch(3);
  Redraw();
}

int32_t ThumbnailView::MoveTo(int32_t x, int32_t y, int32_t width, int32_t height) {
  MoveWindow(m_window, x, y, width, height, FALSE);
  // Thumbnails may no longer fit the cells, and the back buffer has the old client size, so both
  // go before the new size is read. The scroll limit is then computed before the clamp that uses
  // it, and the new buffer is made before any drawing.
  FreeThumbnails(0, 1);
  FreeBackBuffer();
  ::GetClientRect(m_window, &m_client);
  ComputeMaxScroll();
  m_scroll = std::clamp(m_scroll, 0, m_maxScroll);
  if (!CreateBackBuffer() || !AllocCache()) return 0;
  UpdateScrollBar();
  EnsureVisible(m_cacheFirst);
  Prefetch(3);
  Redraw();
  return 1;
}

void ThumbnailView::Refresh() {
  Prefetch(3);
  Redraw();
  Invalidate(nullptr, TRUE);
}

int32_t ThumbnailView::IsValidIndex(int32_t index) {
  return m_model ? m_model->IsValidIndex(index) : 0;
}

int32_t ThumbnailView::GetCount() { return m_model ? m_model->GetCount() : 0; }

void ThumbnailView::Activate() {
  if (!IsValidIndex(m_selected)) return;
  if (m_checkMode) {
    m_model->SetCheck(m_selected, m_model->GetCheck(m_selected) ? 0 : 1);
    Redraw();
    return;
  }
  SendMessageW(GetParent(), kPvMsgThumbActivated, WPARAM(m_selected),
               reinterpret_cast<LPARAM>(this));
}

void ThumbnailView::NotifySelection() {
  if (!IsValidIndex(m_selected)) return;
  SendMessageW(GetParent(), kPvMsgThumbSelected, WPARAM(m_selected),
               reinterpret_cast<LPARAM>(this));
}

// ---- geometry ------------------------------------------------------------------------

int32_t ThumbnailView::GetItemRect(RECT* rect, int32_t index) {
  const int32_t columns = GetColumnCount();
  if (!rect || !IsValidIndex(index) || columns < 1) return 0;
  // These are content coordinates, with scrolling left out; GetItemViewRect subtracts m_scroll.
  // With 4 columns, margin 8 and cells of 60 by 50, item 9 is in column 1 of row 2: left 68, top
  // 100.
  rect->left = GetLeftMargin() + (index % columns) * GetItemWidth();
  rect->top = (index / columns) * GetItemHeight();
  rect->right = rect->left + GetItemWidth();
  rect->bottom = rect->top + GetItemHeight();
  return 1;
}

int32_t ThumbnailView::GetItemViewRect(RECT* rect, int32_t index) {
  if (!GetItemRect(rect, index)) return 0;
  rect->top -= m_scroll, rect->bottom -= m_scroll;
  return 1;
}

void ThumbnailView::GetImageRect(RECT* box, const RECT* cell) {
  SIZE s{};
  GetImageSize(&s);
  box->left = cell->left + 5, box->top = cell->top + 2;
  box->right = box->left + s.cx, box->bottom = box->top + s.cy;
}

int32_t ThumbnailView::HitTest(int32_t x, int32_t y) {
  const int32_t h = GetItemHeight(), columns = GetColumnCount();
  if (h <= 0 || columns < 1) return -1;
  const int32_t firstRow = m_scroll / h;
  int32_t index = firstRow * columns;
  // The first row may be partly scrolled off: m_scroll 130 and h 50 give row 2 with its top at
  // -30. The walk must match the one in Redraw, or the pen would hit a different item from the one
  // shown.
  RECT r{GetLeftMargin(), firstRow * h - m_scroll, 0, 0};
  int32_t column = 0;
  while (r.top < m_client.bottom && IsValidIndex(index)) {
    r.right = r.left + GetItemWidth(), r.bottom = r.top + h;
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return index;
    ++index;
    if (++column >= columns) {
      column = 0, r.left = GetLeftMargin(), r.top += h;
    } else {
      r.left += GetItemWidth();
    }
  }
  return -1;
}

void ThumbnailView::ComputeMaxScroll() {
  m_maxScroll = 0;
  const int32_t columns = GetColumnCount(), h = GetItemHeight();
  if (!m_model || h <= 0 || columns < 1) return;
  const int32_t count = GetCount();
  // Rounded up for a part-filled last row: 10 items in 4 columns make 3 rows. At 50 pixels each in
  // a client height of 120, m_maxScroll is 30.
  const int32_t rows = count / columns + (count % columns ? 1 : 0);
  const int32_t content = rows * h;
  if (m_client.top + content >= m_client.bottom)
    m_maxScroll = m_client.top + content - m_client.bottom;
}

// Scrolls by the least amount that shows the whole row: height 120, row height 50 and row 2 give
// 150 - 120 = 30. Returns 1 if the view moved, which tells the key handlers to do a full Redraw;
// otherwise repainting the two cells is enough.
int32_t ThumbnailView::EnsureVisible(int32_t index) {
  RECT r{};
  if (!GetItemRect(&r, index)) return 0;
  const int32_t height = m_client.bottom - m_client.top;
  const int32_t before = m_scroll;
  if (r.top < m_scroll)
    m_scroll = r.top;
  else if (r.bottom > m_scroll + height)
    m_scroll = r.top + GetItemHeight() - height;
  if (m_scroll == before) {
    SetScrollBarPos();
    return 0;
  }
  m_scroll = std::min(m_scroll, m_maxScroll);
  m_scroll = std::max(m_scroll, 0);
  MoveCacheWindow((m_scroll / GetItemHeight()) * GetColumnCount());
  SetScrollBarPos();
  return m_scroll != before ? 1 : 0;
}

// ---- drawing ---------------------------------------------------------------------------

void ThumbnailView::Redraw() {
  if (!m_pixels) return;
  DrawBackground(&m_client);
  const int32_t h = GetItemHeight(), columns = GetColumnCount();
  if (h > 0 && columns > 0 && m_model) {
    const int32_t firstRow = m_scroll / h;
    int32_t index = firstRow * columns;
    // GetCachedThumbnail serves just the items inside the window, so the window moves before the
    // drawing starts.
    MoveCacheWindow(index);
    RECT r{GetLeftMargin(), firstRow * h - m_scroll, 0, 0};
    int32_t column = 0;
    while (r.top < m_client.bottom && IsValidIndex(index)) {
      r.right = r.left + GetItemWidth(), r.bottom = r.top + h;
      DrawItem(index, &r);
      ++index;
      if (++column >= columns) {
        column = 0, r.left = GetLeftMargin(), r.top += h;
      } else {
        r.left += GetItemWidth();
      }
    }
  }
  Invalidate(nullptr, TRUE);
}

void ThumbnailView::RedrawCell(int32_t index) {
  RECT r{};
  if (!m_pixels || !GetItemViewRect(&r, index)) return;
  DrawBackground(&r);
  DrawItem(index, &r);
  Invalidate(nullptr, FALSE);
}

void ThumbnailView::DrawItem(int32_t index, const RECT* rect) {
  PreDrawItem(index, rect);
  if (index == m_selected && HasFocus())
    DrawSelection(rect);
  else
    DrawItemBackground(index, rect);
  DrawImage(index, rect);
  DrawCheckMark(index, rect);
}

void ThumbnailView::DrawSelection(const RECT* rect) {
  UiBitmap* image = m_images[kThumbImgSelection];
  if (!HasPixels(image) || !HasPixels(m_masks[kThumbImgSelection])) return;
  UiAlphaBlend(m_pixels, rect->left, rect->top, m_client.right, m_client.bottom, image,
               m_masks[kThumbImgSelection], 0, 0, -1, -1);
}

void ThumbnailView::DrawImage(int32_t index, const RECT* rect) {
  // A missing thumbnail is fetched here while drawing; if there is still none, the placeholder is
  // used and a later drawing tries again.
  ImageBuffer* thumb = GetCachedThumbnail(index);
  RECT box{};
  GetImageRect(&box, rect);
  const bool video = m_model && m_model->GetItemType(index) == kThumbItemVideo;
  if (thumb) {
    const int32_t x = (box.left + box.right - thumb->width) >> 1;
    const int32_t y = (box.top + box.bottom - thumb->height) >> 1;
    UiBlitBitmap(m_pixels, m_client.right, m_client.bottom, thumb->planes[0], thumb->width,
                 thumb->height, ImageFormatBitsPerPixel(thumb->format), x, y, 0, 0, thumb->width,
                 thumb->height);
    UiBitmap* overlay = m_images[kThumbImgVideoOverlay];
    if (video && HasPixels(overlay))
      UiBlitBitmap(m_pixels, m_client.right, m_client.bottom, overlay->pixels, overlay->width,
                   overlay->height, overlay->bitsPerPixel, box.right - overlay->width,
                   box.bottom - overlay->height, 0, 0, overlay->width, overlay->height);
    UiFrame565(m_pixels, m_client.right, m_client.bottom, &box, 0x00FFFFFF, 1);
    return;
  }
  const int32_t slot = video ? kThumbImgVideoPlaceholder : kThumbImgPlaceholder;
  UiBitmap* image = m_images[slot];
  if (!HasPixels(image) || !HasPixels(m_masks[slot])) return;
  UiAlphaBlend(m_pixels, (box.left + box.right - image->width) >> 1,
               (box.top + box.bottom - image->height) >> 1, m_client.right, m_client.bottom, image,
               m_masks[slot], 0, 0, -1, -1);
}

void ThumbnailView::DrawCheckMark(int32_t index, const RECT* rect) {
  if (!m_checkMode || !m_model || !m_model->GetCheck(index)) return;
  UiBitmap* image = m_images[kThumbImgCheck];
  if (!HasPixels(image) || !HasPixels(m_masks[kThumbImgCheck])) return;
  RECT box{};
  GetImageRect(&box, rect);
  // Bottom left; the video overlay takes the bottom right.
  UiAlphaBlend(m_pixels, box.left, box.bottom - image->height, m_client.right, m_client.bottom,
               image, m_masks[kThumbImgCheck], 0, 0, -1, -1);
}

// Draws to the window at once instead of waiting for WM_PAINT. Callers then use ValidateRect to
// drop the paint that is still pending.
void ThumbnailView::PaintNow() {
  if (!m_window || !m_pixels) return;
  HDC dc = GetDC(m_window);
  UiDrawDib(dc, m_pixels, m_client.right - m_client.left, m_client.bottom - m_client.top, 16, 0, 0,
            0, 0, -1);
  ReleaseDC(m_window, dc);
}

// ---- the thumbnail cache ----------------------------------------------------------------

int32_t ThumbnailView::AllocCache() {
  const int32_t h = GetItemHeight();
  if (h <= 0) return 0;
  const int32_t height = m_client.bottom - m_client.top;
  // Counts the rows that can be at least partly in view at any scroll position. A height of 100 or
  // 101 with rows of 50 touches at most 3; from 102 on it can touch 4, with one pixel at each end.
  const int32_t rest = height % h;
  const int32_t rows = height / h + (rest <= 1 ? 1 : 2);
  const int32_t slots = rows * GetColumnCount();
  auto** fresh = static_cast<ImageBuffer**>(SysMemAlloc(nullptr, size_t(slots) * sizeof(void*)));
  if (!fresh) {
    FreeThumbnails(0, 1);
    return 0;
  }
  std::memset(fresh, 0, size_t(slots) * sizeof(void*));
  if (m_cache) {
    for (int32_t i = m_cacheSlots - 1; i >= slots; --i) {
      PvFreeImage(m_cache[i]);
      m_cache[i] = nullptr;
    }
    // The remaining thumbnails pass to the new array, so the old array is freed without them.
    // Those past the new end were freed above.
    std::memcpy(fresh, m_cache, size_t(std::min(slots, m_cacheSlots)) * sizeof(void*));
    SysMemFree(nullptr, m_cache);
  }
  m_cache = fresh;
  m_cacheSlots = slots;
  return 1;
}

void ThumbnailView::FreeThumbnails(int32_t index, int32_t all) {
  if (!m_cache) return;
  if (all) {
    for (int32_t i = 0; i < m_cacheSlots; ++i) {
      PvFreeImage(m_cache[i]);
      m_cache[i] = nullptr;
    }
    return;
  }
  const int32_t at = index - m_cacheFirst;
  if (at < 0 || at >= m_cacheSlots) return;
  PvFreeImage(m_cache[at]);
  m_cache[at] = nullptr;
}

void ThumbnailView::MoveCacheWindow(int32_t first) {
  if (!m_cache || !IsValidIndex(first) || first == m_cacheFirst) return;
  const int32_t old = m_cacheFirst, n = m_cacheSlots;
  if (first + n < old || old + n < first) {
    FreeThumbnails(0, 1);
  } else if (first > old) {
    // Shifts what overlaps. When 16 slots move from item 8 to item 12, slots 0 to 3 are freed, 12
    // pointers move down and the last 4 slots are cleared; they would otherwise hold second copies
    // of pointers and be freed twice.
    const int32_t d = std::min(first - old, n);
    for (int32_t i = 0; i < d; ++i) PvFreeImage(m_cache[i]);
    std::memmove(m_cache, m_cache + d, size_t(n - d) * sizeof(void*));
    std::memset(m_cache + (n - d), 0, size_t(d) * sizeof(void*));
  } else {
    const int32_t d = std::min(old - first, n);
    for (int32_t i = n - d; i < n; ++i) PvFreeImage(m_cache[i]);
    std::memmove(m_cache + d, m_cache, size_t(n - d) * sizeof(void*));
    std::memset(m_cache, 0, size_t(d) * sizeof(void*));
  }
  m_cacheFirst = first;
}

// The returned image belongs to the cache and may be freed by the next window move or reset, so
// callers must not keep it.
ImageBuffer* ThumbnailView::GetCachedThumbnail(int32_t index) {
  const int32_t at = index - m_cacheFirst;
  if (!m_cache || at < 0 || at >= m_cacheSlots || !IsValidIndex(index)) return nullptr;
  if (!m_cache[at]) FetchThumbnail(index);
  return m_cache[at];
}

void ThumbnailView::FetchThumbnail(int32_t index) {
  const int32_t at = index - m_cacheFirst;
  if (!m_cache || at < 0 || at >= m_cacheSlots || !IsValidIndex(index) || m_cache[at]) return;
  SIZE s{};
  GetImageSize(&s);
  // The request: the cell's size, then its box.
  int32_t request[6] = {int32_t(s.cx), int32_t(s.cy), 0, 0, int32_t(s.cx), int32_t(s.cy)};
  // The model's picture is borrowed: what goes into the cache is a copy, and ReleaseThumbnail is
  // reached on each path once a picture was returned.
  ImageFrame* thumb = m_model->GetThumbnail(index, request);
  if (!thumb) return;
  if (thumb->width <= s.cx && thumb->height <= s.cy) {
    ImageBuffer* copy = PvNewImage(0x15000454, thumb->width, thumb->height);
    if (copy && thumb->planes[0]) {
      const int32_t bits = ImageFormatBitsPerPixel(thumb->format);
      if (bits == 16) {
        // Row by row, because the two strides may differ.
        for (int32_t y = 0; y < thumb->height; ++y)
          std::memcpy(copy->planes[0] + y * copy->strides[0],
                      thumb->planes[0] + y * thumb->strides[0], size_t(thumb->width) * 2);
      } else {
        UiBlitBitmap(reinterpret_cast<uint16_t*>(copy->planes[0]), copy->width, copy->height,
                     thumb->planes[0], thumb->width, thumb->height, bits, 0, 0, 0, 0, thumb->width,
                     thumb->height);
      }
      m_cache[at] = copy;
    } else {
      PvFreeImage(copy);
    }
  } else {
    const RECT box{0, 0, s.cx, s.cy};
    RECT result{};
    ImageBuffer* fitted = nullptr;
    const int32_t size[2] = {thumb->width, thumb->height};
    if (UiScaleBitmapToFit(thumb, &fitted, &box, &result, 0x15000454, size, 0) == 0)
      m_cache[at] = fitted;
  }
  m_model->ReleaseThumbnail(index);
}

void ThumbnailView::Prefetch(int32_t kind) {
  if (!m_model) return;
  const int32_t count = GetCount(), columns = GetColumnCount();
  int32_t first = 0, last = 0;
  // Kind 0 is the row before the cache window, 1 the row after it, 2 the place where a fling
  // should end, anything else the window itself. With 4 columns, 16 slots and m_cacheFirst 8, kind
  // 0 is items 4 to 7, kind 1 is 24 to 27 and kind 3 is 8 to 23.
  switch (kind) {
    case 0: first = m_cacheFirst - columns, last = m_cacheFirst - 1; break;
    case 1: first = m_cacheFirst + m_cacheSlots, last = first + columns - 1; break;
    case 2: {
      // Decayed until it turns negative, that last speed included.
      int32_t target = m_scroll, speed = m_speed;
      // DecayFlingSpeed takes off at least 1 each time, so the loop ends.
      while (speed >= 0) {
        speed = DecayFlingSpeed(speed);
        target += m_direction * speed;
      }
      target = std::clamp(target, 0, m_maxScroll);
      first = target * columns / GetItemHeight();
      last = first + m_cacheSlots;
      break;
    }
    default: first = m_cacheFirst, last = m_cacheFirst + m_cacheSlots - 1; break;
  }
  const auto clampEnd = [count](int32_t v) { return v < 0 ? 0 : v >= count ? count - 1 : v; };
  first = clampEnd(first), last = clampEnd(last);
  if (IsValidIndex(first) && IsValidIndex(last)) m_model->PrefetchThumbnails(first, last);
}

// ---- listener ------------------------------------------------------------------------------

void ThumbnailView::OnListReset(CMPtrArray*, int32_t count) {
  // Slots are emptied before m_cacheFirst changes, as they would otherwise stand for the wrong
  // items.
  FreeThumbnails(0, 1);
  if (count <= 0) {
    m_selected = -1;
    m_cacheFirst = 0;
  } else {
    // Pulls the window back inside the list: 30 items and 16 slots allow at most 14, and a list
    // shorter than the cache gives 0.
    m_cacheFirst = std::max(0, std::min(m_cacheFirst, count - m_cacheSlots));
    // A selection of -1 becomes 0 here, so a filled list has an item selected.
    m_selected = std::max(0, std::min(m_selected, count - 1));
  }
  ComputeMaxScroll();
  m_scroll = std::clamp(m_scroll, 0, m_maxScroll);
  UpdateScrollBar();
  EnsureVisible(m_cacheFirst);
  Prefetch(3);
  Redraw();
  NotifySelection();
}

void ThumbnailView::OnItemChanged(CMPtrArray*, int32_t index) {
  if (index == -1) {
    FreeThumbnails(0, 1);
    Redraw();
  } else if (IsValidIndex(index)) {
    FreeThumbnails(index, 0);
    RedrawCell(index);
  }
}

void ThumbnailView::OnThumbnailReady(CMPtrArray*, int32_t index) {
  const int32_t at = index - m_cacheFirst;
  if (!m_cache || at < 0 || at >= m_cacheSlots) return;
  // Skipped while the view is in motion, when the steps do the drawing, and for items already
  // cached. Otherwise RedrawCell fetches the thumbnail as it draws.
  if (m_repeat || m_direction || m_dragging || m_cache[at]) return;
  RedrawCell(index);
}

// ---- the scroll bar -------------------------------------------------------------------------

int32_t ThumbnailView::UpdateScrollBar() {
  // With nothing to scroll the bar is removed. An existing bar is kept and just gets the new range
  // and position.
  if (m_maxScroll <= 0 || GetCount() <= 0) {
    delete m_scrollBar;
    m_scrollBar = nullptr;
    return 1;
  }
  if (!m_scrollBar) {
    UiBitmap* track = m_images[kThumbImgTrack];
    const int32_t clientHeight = m_client.bottom - m_client.top;
    int32_t w = 6, h = clientHeight - 5, x = m_client.right - 10;
    if (HasPixels(track)) {
      w = track->width, h = std::min(track->height, clientHeight);
      x = m_client.right - track->width - 3;
    }
    auto* bar = new SimpleScrollBar(1, track, m_images[kThumbImgThumb], m_background);
    if (!bar->Create(m_window, m_instance, x, m_client.top, w, h)) {
      delete bar;
      return 0;
    }
    m_scrollBar = bar;
  }
  UpdateScrollRange();
  return 1;
}

void ThumbnailView::UpdateScrollRange() {
  if (!m_scrollBar) return;
  m_scrollBar->SetPage(m_client.right - m_client.left);
  m_scrollBar->SetRange(0, m_maxScroll);
  m_scrollBar->SetPos(m_scroll);
}

void ThumbnailView::SetScrollBarPos() {
  if (m_scrollBar) m_scrollBar->SetPos(m_scroll);
}

// ---- keys ------------------------------------------------------------------------------------

LRESULT ThumbnailView::OnKeyDown(WPARAM key, LPARAM lParam) {
  // Any key ends a fling first, so the selection isn't moved while the view still runs.
  StopFling();
  return UiWindow::OnKeyDown(key, lParam);
}

LRESULT ThumbnailView::OnKeyUp(WPARAM, LPARAM) {
  if (m_repeat)
    StopKeyRepeat();
  else
    Prefetch(3);
  return 1;
}

void ThumbnailView::OnLeftKey() {
  const int32_t columns = GetColumnCount();
  if (columns < 1) return;
  const int32_t count = GetCount();
  // In the first column the move goes to NotifyNavigate instead. With no selection (-1) and 4
  // columns, -1 % 4 is -1, next becomes -2, and item 0 is taken.
  if (count > 0 && m_selected % columns != 0) {
    int32_t next = m_selected - 1;
    if (!IsValidIndex(next)) next = 0;
    if (!IsValidIndex(next)) return;
    const int32_t old = m_selected;
    m_selected = next;
    if (EnsureVisible(next)) {
      Redraw();
    } else {
      if (old == next) return;
      RedrawCell(old);
      RedrawCell(next);
    }
    NotifySelection();
    return;
  }
  if (!NotifyNavigate(1) && EnsureVisible(m_selected)) Redraw();
}

void ThumbnailView::OnRightKey() {
  const int32_t columns = GetColumnCount();
  if (columns < 1) return;
  const int32_t count = GetCount();
  // The last item counts as a row end too, even in a part-filled row.
  if (count > 0 && m_selected % columns != columns - 1 && m_selected != count - 1) {
    int32_t next = m_selected + 1;
    if (!IsValidIndex(next)) next = count - 1;
    if (!IsValidIndex(next)) return;
    const int32_t old = m_selected;
    m_selected = next;
    if (EnsureVisible(next)) {
      Redraw();
    } else {
      if (old == next) return;
      RedrawCell(old);
      RedrawCell(next);
    }
    NotifySelection();
    return;
  }
  if (!NotifyNavigate(2) && EnsureVisible(m_selected)) Redraw();
}

void ThumbnailView::OnUpKey() {
  // While the timer repeats the move, the key's own repeats are ignored; otherwise both would move
  // the selection.
  if (!m_repeat) MoveUpRow();
}

void ThumbnailView::OnDownKey() {
  if (!m_repeat) MoveDownRow();
}

void ThumbnailView::MoveUpRow() {
  const int32_t count = GetCount();
  if (count <= 0) return;
  int32_t next = m_selected - GetColumnCount();
  // Above the first row the move ends at item 0: with 4 columns, 6 goes to 2 and 2 goes to 0.
  if (!IsValidIndex(next)) next = 0;
  const int32_t old = m_selected;
  m_selected = next;
  if (EnsureVisible(next)) {
    Redraw();
    Prefetch(0);
    // Repeating starts at the first move that scrolls; m_repeat is -1 for up and 1 for down.
    if (!m_repeat) {
      m_repeat = -1;
      SetTimer(kThumbTimerRepeat, 180, nullptr);
    }
  } else if (old == next) {
    if (next <= 0) NotifyNavigate(4);
    if (m_selected == 0) StopKeyRepeat();
    return;
  } else {
    RedrawCell(old);
    RedrawCell(next);
  }
  if (m_selected == 0) StopKeyRepeat();
}

void ThumbnailView::MoveDownRow() {
  const int32_t count = GetCount();
  if (count <= 0) return;
  int32_t next = m_selected + GetColumnCount();
  // Past the end the last item is taken, even if it is in another column. There is no
  // NotifyNavigate here as there is at the top.
  if (!IsValidIndex(next)) next = count - 1;
  const int32_t old = m_selected;
  m_selected = next;
  if (EnsureVisible(next)) {
    Redraw();
    Prefetch(1);
    if (!m_repeat) {
      m_repeat = 1;
      SetTimer(kThumbTimerRepeat, 180, nullptr);
    }
  } else if (old != next) {
    RedrawCell(old);
    RedrawCell(next);
  }
  if (m_selected == count - 1) StopKeyRepeat();
}

void ThumbnailView::RepeatStep() {
  KillTimer(kThumbTimerRepeat);
  const DWORD start = GetTickCount();
  if (m_repeat < 0)
    MoveUpRow();
  else if (m_repeat > 0)
    MoveDownRow();
  // The move has stopped the repeat at the end of the list, so no timer is set.
  if (!m_repeat) return;
  const DWORD took = GetTickCount() - start;
  // Aims at 180 ms from one step's start to the next: a step of 50 ms waits 130, one longer than
  // 180 waits 10.
  SetTimer(kThumbTimerRepeat, took > 180 ? 10 : 180 - took, nullptr);
}

void ThumbnailView::StopKeyRepeat() {
  if (!m_repeat) return;
  KillTimer(kThumbTimerRepeat);
  m_repeat = 0;
  Prefetch(3);
}

// ---- pen, drag and fling ------------------------------------------------------------------

void ThumbnailView::OnPenDown(int32_t x, int32_t y) {
  m_penDownTick = GetTickCount();
  if (!HasFocus()) {
    SetFocus();
    PaintNow();
    ValidateRect(m_window, nullptr);
  }
  StopFling();
  StopDrag();
  if (x > GetLeftMargin() + GetColumnCount() * GetItemWidth()) return;  // the scroll bar's strip
  m_pen = m_lastPen = POINT{x, y};
  const int32_t hit = HitTest(x, y);
  if (IsValidIndex(hit)) {
    m_selected = hit;
    EnsureVisible(hit);
    NotifySelection();
    Redraw();
    PaintNow();
    ValidateRect(m_window, nullptr);
  }
  if (m_dragEnabled) {
    m_dragging = 1;
    SetTimer(kThumbTimerDrag, 20, nullptr);
  }
}

// Just stores the point; DragStep picks it up on its 20 ms timer, however many moves arrive.
void ThumbnailView::OnPenMove(int32_t x, int32_t y) { m_pen = POINT{x, y}; }

void ThumbnailView::OnPenUp(int32_t x, int32_t y) {
  m_direction = 0;
  const DWORD duration = GetTickCount() - m_penDownTick;
  StopDrag();
  m_penDownTick = 0;
  // With dragging enabled, a press of over 200 ms ends as a fling; a shorter one is a tap and
  // activates the selected item if the pen is still on it.
  if (m_dragEnabled && duration > 200) {
    StartFling();
    return;
  }
  if (IsValidIndex(m_selected) && HitTest(x, y) == m_selected) Activate();
}

void ThumbnailView::DragStep() {
  KillTimer(kThumbTimerDrag);
  const int32_t dy = m_pen.y - m_lastPen.y;
  m_lastPen = m_pen;
  const int32_t oldFirst = m_cacheFirst;
  // The content follows the pen: 12 pixels downwards lower m_scroll by 12. The last dy is kept in
  // m_speed for StartFling.
  m_scroll = std::clamp(m_scroll - dy, 0, m_maxScroll);
  MoveCacheWindow((m_scroll / GetItemHeight()) * GetColumnCount());
  SetScrollBarPos();
  m_speed = dy;
  Redraw();
  if (m_cacheFirst < oldFirst)
    Prefetch(0);
  else if (m_cacheFirst > oldFirst)
    Prefetch(1);
  SetTimer(kThumbTimerDrag, 20, nullptr);
}

void ThumbnailView::StopDrag() {
  KillTimer(kThumbTimerDrag);
  if (!m_dragging) return;
  m_dragging = 0;
  Redraw();
  Prefetch(3);
}

void ThumbnailView::StartFling() {
  // Splits the signed speed: -12, the pen moving up, becomes direction 1 and speed 12, so m_scroll
  // goes on growing.
  m_direction = m_speed < 0 ? 1 : -1;
  m_speed = m_speed < 0 ? -m_speed : m_speed;
  Prefetch(2);
  SetTimer(kThumbTimerFling, 50, nullptr);
}

// Braking is stronger at some speeds than at others: 100, 95, 75, 55, 47, 39, 36 and so on. 0
// gives -1, which ends the loop in Prefetch.
int32_t ThumbnailView::DecayFlingSpeed(int32_t speed) {
  if (speed >= 100) return speed - 5;
  if (speed >= 60) return speed - 20;
  if (speed >= 40) return speed - 8;
  if (speed >= 15) return speed - 3;
  return speed - 1;
}

void ThumbnailView::FlingStep() {
  KillTimer(kThumbTimerFling);
  if (m_speed <= 0) {
    StopFling();
    return;
  }
  // At either end of the list m_scroll stays clamped while the speed runs down, and the fling
  // stops after that.
  m_scroll = std::clamp(m_scroll + m_speed * m_direction, 0, m_maxScroll);
  SetScrollBarPos();
  SetTimer(kThumbTimerFling, 50, nullptr);
  m_speed = DecayFlingSpeed(m_speed);
  Redraw();
}

void ThumbnailView::StopFling() {
  KillTimer(kThumbTimerFling);
  // m_direction is 0 when no fling is on, so the calls from key and pen handlers then cost no
  // redraw.
  if (!m_direction) return;
  m_speed = 0;
  m_direction = 0;
  Prefetch(3);
  Redraw();
}

LRESULT ThumbnailView::OnTimer(WPARAM id) {
  switch (id) {
    case kThumbTimerFling: FlingStep(); break;
    case kThumbTimerDrag: DragStep(); break;
    case kThumbTimerRepeat: RepeatStep(); break;
    default: break;
  }
  return 0;
}
