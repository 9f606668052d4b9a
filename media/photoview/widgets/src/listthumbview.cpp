#include "photoview/listthumbview.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/sys.h"

namespace {
bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }
constexpr int32_t kTextChars = 260;
}  // namespace

ListThumbnailView::ListThumbnailView(CThumbListModel* model, int32_t mode, UiBitmap* placeholder,
                                     UiBitmap* placeholderMask, UiBitmap* videoPlaceholder,
                                     UiBitmap* videoPlaceholderMask, UiBitmap* videoOverlay,
                                     UiBitmap* thumbSelection, UiBitmap* thumbSelectionMask,
                                     UiBitmap* rowSelection, UiBitmap* rowSelectionMask,
                                     UiBitmap* rowBackground, UiBitmap* rowBackgroundMask,
                                     UiBitmap* track, UiBitmap* thumb, UiBitmap* background,
                                     uint16_t notifyMask)
    : ThumbnailView(model, placeholder, placeholderMask, videoPlaceholder, videoPlaceholderMask,
                    videoOverlay, thumbSelection, thumbSelectionMask, track, thumb, background,
                    notifyMask),
      m_rowSelection(rowSelection),
      m_rowBackground(rowBackground),
      m_thumbSelection(thumbSelection),
      m_rowSelectionMask(rowSelectionMask),
      m_rowBackgroundMask(rowBackgroundMask),
      m_thumbSelectionMask(thumbSelectionMask),
      m_mode(mode) {
  if (m_mode == 0) {
    m_images[kThumbImgSelection] = rowSelection;
    m_masks[kThumbImgSelection] = rowSelectionMask;
  }
}

ListThumbnailView::~ListThumbnailView() {
  if (m_smallFont) DeleteObject(m_smallFont);
  FreeTexts();
  FreeBackgroundCache();
}

void ListThumbnailView::FreeTexts() {
  if (!m_texts) return;
  for (int32_t i = 0; i < m_textSlots; ++i) std::free(m_texts[i]);
  SysMemFree(nullptr, m_texts);
  m_texts = nullptr;
  m_textSlots = 0;
}

void ListThumbnailView::FreeBackgroundCache() {
  delete m_backgroundCache;
  m_backgroundCache = nullptr;
}

void ListThumbnailView::OnRightKey() {
  if (m_mode != 0) {
    ThumbnailView::OnRightKey();
    return;
  }
  if (IsValidIndex(m_selected))
    SendMessageW(GetParent(), kPvMsgOpenSelected, 0, reinterpret_cast<LPARAM>(this));
}

void ListThumbnailView::SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                                int32_t italic, UINT format) {
  SetFonts(points, points, colour, face, bold, italic, format);
}

void ListThumbnailView::SetFonts(int32_t points, int32_t smallPoints, COLORREF colour,
                                 const WCHAR* face, int32_t bold, int32_t italic, UINT format) {
  if (m_smallFont) DeleteObject(m_smallFont);
  m_smallFont = m_memDC ? UiCreateFont(m_memDC, face, bold, smallPoints, italic) : nullptr;
  ThumbnailView::SetFont(points, colour, face, bold, italic, format);
}

int32_t ListThumbnailView::GetItemHeight() {
  if (m_mode != 0) return ThumbnailView::GetItemHeight();
  return HasPixels(m_rowSelection) ? m_rowSelection->height : 51;
}

int32_t ListThumbnailView::GetItemWidth() {
  if (m_mode != 0) return ThumbnailView::GetItemWidth();
  return HasPixels(m_rowSelection) ? m_rowSelection->width : 215;
}

void ListThumbnailView::GetImageSize(SIZE* size) {
  if (m_mode != 0) return ThumbnailView::GetImageSize(size);
  size->cx = 70, size->cy = 46;
}

void ListThumbnailView::GetImageRect(RECT* box, const RECT* cell) {
  if (m_mode != 0) return ThumbnailView::GetImageRect(box, cell);
  SIZE s{};
  GetImageSize(&s);
  box->left = cell->left + 6, box->top = cell->top + 2;
  box->right = box->left + s.cx, box->bottom = box->top + s.cy;
}

int32_t ListThumbnailView::AllocCache() {
  if (!ThumbnailView::AllocCache()) return 0;
  FreeTexts();
  if (m_cacheSlots <= 0) return 0;
  m_texts = static_cast<WCHAR**>(SysMemAlloc(nullptr, size_t(m_cacheSlots) * sizeof(WCHAR*)));
  if (!m_texts) return 0;
  std::memset(m_texts, 0, size_t(m_cacheSlots) * sizeof(WCHAR*));
  m_textSlots = m_cacheSlots;
  return 1;
}

const WCHAR* ListThumbnailView::GetItemText(int32_t index) {
  const int32_t at = index - m_cacheFirst;
  if (!m_texts || at < 0 || at >= m_textSlots || !IsValidIndex(index)) return nullptr;
  if (!m_texts[at]) {
    auto* text = static_cast<WCHAR*>(std::calloc(kTextChars, sizeof(WCHAR)));
    if (!text) return nullptr;
    m_model->GetItemText(index, text, kTextChars);
    text[kTextChars - 1] = 0;
    m_texts[at] = text;
  }
  return m_texts[at];
}

void ListThumbnailView::FetchThumbnail(int32_t index) {
  ThumbnailView::FetchThumbnail(index);
  if (m_mode == 0) GetItemText(index);
}

void ListThumbnailView::FreeThumbnails(int32_t index, int32_t all) {
  ThumbnailView::FreeThumbnails(index, all);
  if (m_mode != 0 || !m_texts) return;
  if (all) {
    for (int32_t i = 0; i < m_textSlots; ++i) std::free(m_texts[i]), m_texts[i] = nullptr;
    return;
  }
  const int32_t at = index - m_cacheFirst;
  if (at >= 0 && at < m_textSlots) std::free(m_texts[at]), m_texts[at] = nullptr;
}

void ListThumbnailView::MoveCacheWindow(int32_t first) {
  const int32_t old = m_cacheFirst;
  const bool moves = m_cache && IsValidIndex(first) && first != old;
  ThumbnailView::MoveCacheWindow(first);
  if (!moves || m_mode != 0 || !m_texts) return;
  const int32_t n = m_textSlots;
  if (first + n < old || old + n < first) {
    for (int32_t i = 0; i < n; ++i) std::free(m_texts[i]), m_texts[i] = nullptr;
  } else if (first > old) {
    const int32_t d = std::min(first - old, n);
    for (int32_t i = 0; i < d; ++i) std::free(m_texts[i]);
    std::memmove(m_texts, m_texts + d, size_t(n - d) * sizeof(WCHAR*));
    std::memset(m_texts + (n - d), 0, size_t(d) * sizeof(WCHAR*));
  } else {
    const int32_t d = std::min(old - first, n);
    for (int32_t i = n - d; i < n; ++i) std::free(m_texts[i]);
    std::memmove(m_texts + d, m_texts, size_t(n - d) * sizeof(WCHAR*));
    std::memset(m_texts, 0, size_t(d) * sizeof(WCHAR*));
  }
}

void ListThumbnailView::Redraw() {
  if (m_mode == 0 && !m_backgroundCache && HasPixels(m_background) && m_pixels) {
    const int32_t w = m_client.right, h = m_client.bottom;
    auto* cache = new UiBitmap(-1, w, h, 16);
    if (cache->pixels) {
      RECT inParent{};
      ClientRectToParent(&m_client, &inParent);
      UiBlitBitmap(reinterpret_cast<uint16_t*>(cache->pixels), w, h, m_background->pixels,
                   m_background->width, m_background->height, m_background->bitsPerPixel, 0, 0,
                   inParent.left, inParent.top, w, h);
      if (HasPixels(m_rowBackground) && HasPixels(m_rowBackgroundMask))
        for (int32_t y = -m_scroll; y < h; y += GetItemHeight())
          UiAlphaBlend(reinterpret_cast<uint16_t*>(cache->pixels), GetLeftMargin(), y, w, h,
                       m_rowBackground, m_rowBackgroundMask, 0, 0, -1, -1);
      m_backgroundCache = cache;
    } else {
      delete cache;
    }
  }
  ThumbnailView::Redraw();
}

void ListThumbnailView::DrawBackground(const RECT* rect) {
  if (m_mode != 0 || !m_backgroundCache || GetCount() < 1 || !m_pixels) {
    ThumbnailView::DrawBackground(rect);
    return;
  }
  const RECT r = rect ? *rect : m_client;
  UiBlitBitmap(m_pixels, m_client.right, m_client.bottom, m_backgroundCache->pixels,
               m_backgroundCache->width, m_backgroundCache->height, 16, r.left, r.top, r.left,
               r.top, r.right - r.left, r.bottom - r.top);
}

void ListThumbnailView::DrawItem(int32_t index, const RECT* rect) {
  ThumbnailView::DrawItem(index, rect);
  if (m_mode != 0 || !IsValidIndex(index) || !m_model || !m_pixels || !rect) return;
  RECT box{};
  GetImageRect(&box, rect);
  RECT text{box.right + 5, rect->top, rect->right, rect->bottom};
  const WCHAR* cached = GetItemText(index);
  if (!cached) return;
  WCHAR first[kTextChars + 3] = {};
  const WCHAR* second = nullptr;
  const WCHAR* feed = SysWcsChr(cached, u'\n');
  if (feed && feed[1]) {
    SysWcsNCopy(first, cached, size_t(feed - cached));
    second = feed + 1;
  } else {
    SysWcsNCopy(first, cached, feed ? size_t(feed - cached) : kTextChars - 1);
  }
  SetBkMode(m_memDC, TRANSPARENT);
  SetTextColor(m_memDC, m_textColour);
  lastSecondLine = RECT{};
  if (second) {
    RECT lower = text;
    lower.top = (text.top + text.bottom) / 2;
    text.bottom = (text.top + text.bottom) / 2;
    HGDIOBJ old = m_smallFont ? SelectObject(m_memDC, m_smallFont) : nullptr;
    DrawTextW(m_memDC, second, -1, &lower, DT_VCENTER);
    if (old) SelectObject(m_memDC, old);
    lastSecondLine = lower;
  }
  HGDIOBJ old = m_font ? SelectObject(m_memDC, m_font) : nullptr;
  UiEllipsizeText(first, text.right - text.left, m_memDC);
  // A font whose line is taller than the upper half would lose its
  // underscores and descenders to the clip: the name keeps a whole line.
  RECT line = text;
  DrawTextW(m_memDC, first, -1, &line, DT_CALCRECT | DT_NOPREFIX);
  if (line.bottom > text.bottom) text.bottom = std::min<LONG>(line.bottom, rect->bottom);
  DrawTextW(m_memDC, first, -1, &text, DT_VCENTER | DT_NOPREFIX);
  if (old) SelectObject(m_memDC, old);
  lastFirstLine = text;
}

int32_t ListThumbnailView::SetMode(int32_t x, int32_t y, int32_t width, int32_t height,
                                   int32_t mode) {
  if (mode > 1) return 0;
  m_mode = mode;
  if (mode == 1) FreeBackgroundCache();
  m_images[kThumbImgSelection] = mode == 0 ? m_rowSelection : m_thumbSelection;
  m_masks[kThumbImgSelection] = mode == 0 ? m_rowSelectionMask : m_thumbSelectionMask;
  FreeTexts();
  return MoveTo(x, y, width, height);
}
