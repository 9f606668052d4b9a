/*
 * Draws a titled, two-column list of names and values into an off-screen buffer and scrolls it row
 * by row. Layout works out from the fonts and the client area how many rows fit, MakeScrollBar
 * adds a bar when the items outnumber them, and Redraw paints the result. Each step uses what the
 * one before it set, so a change of font runs all three again. An item's name, value and has-value
 * flag share one index across three arrays, and m_firstRow is the item in the top row.
 */
#include "photoview/propertypanel.h"

#include <algorithm>

#include "media/sys.h"

namespace {

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

// Without a background picture Layout starts rows at c.left + 3 and makes them 15 narrower than
// the client, so they end at c.right - 12, just where the bar begins.
constexpr int32_t kBarWidth = 12;
constexpr int32_t kValueGap = 10;
constexpr int32_t kNoNameWidth = 50;

int32_t TextHeight(HDC dc, HFONT font, const WCHAR* text) {
  if (!dc) return 0;
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32W(dc, text, int(SysWcsLen(text)), &size);
  if (old) SelectObject(dc, old);
  return size.cy;
}

}  // namespace

PropertyPanel::PropertyPanel(UiBitmap* background, UiBitmap* backgroundMask,
                             UiBitmap* parentBackground, const WCHAR* title)
    : SimpleControl(parentBackground, 0),
      m_backgroundImage(background),
      m_backgroundMask(backgroundMask) {
  if (title) SysWcsNCopy(m_title, title, 259);
}

PropertyPanel::~PropertyPanel() {
  // The bar was handed the address of m_parentView, so it goes before the view is cleared.
  m_scrollBar.reset();
  // The view points into the parent's picture: not ours to free.
  m_parentView.pixels = nullptr;
  if (m_titleFont) DeleteObject(m_titleFont);
}

void PropertyPanel::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"Property Panel"); }

int32_t PropertyPanel::OnCreated() {
  if (!SimpleControl::OnCreated()) return 0;
  if (!Layout()) return 0;
  if (!MakeScrollBar()) return 0;
  Redraw();
  return 1;
}

void PropertyPanel::SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                            int32_t italic, UINT format) {
  SimpleControl::SetFont(points, colour, face, bold, italic, format);
  Layout();
  MakeScrollBar();
  Redraw();
}

void PropertyPanel::SetTitleFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                                 int32_t italic, UINT format) {
  if (m_titleFont) DeleteObject(m_titleFont);
  m_titleFont = m_memDC ? UiCreateFont(m_memDC, face, bold, points, italic) : nullptr;
  m_titleColour = colour;
  m_titleFormat = format;
  Layout();
  MakeScrollBar();
  Redraw();
}

void PropertyPanel::SetScrollBarImages(UiBitmap* image, UiBitmap* mask) {
  m_scrollImage = image;
  m_scrollMask = mask;
}

int32_t PropertyPanel::Layout() {
  m_rows.clear();
  if (!m_memDC) return 0;
  const int32_t titleHeight = m_title[0] ? TextHeight(m_memDC, m_titleFont, m_title) : 0;
  const RECT& c = m_client;
  m_titleRect = {3, c.top + 3, c.right - 15, c.top + titleHeight + 3};
  const int32_t rowHeight = TextHeight(m_memDC, m_font, u"A");
  if (rowHeight <= 0) return 0;
  int32_t areaWidth, areaHeight;
  // A background picture, if there is one, sets the size instead of the client area. The 6 is a
  // margin of 3 on each side; the 9 is 3 above the title, 3 below it and 3 under the rows.
  if (HasPixels(m_backgroundImage)) {
    areaWidth = m_backgroundImage->width - 6;
    areaHeight = m_backgroundImage->height - titleHeight - 9;
    m_titleRect.right = m_backgroundImage->width - 3;
  } else {
    areaWidth = (c.right - c.left) - 15;
    areaHeight = (c.bottom - c.top) - titleHeight - 9;
  }
  // n rows need n heights and n - 1 gaps of 3, hence the + 3 on both sides. An area of 100 with
  // rows of 17 gives 103 / 20 = 5 rows, taking 97 pixels.
  const int32_t rows = (areaHeight + 3) / (rowHeight + 3);
  if (rows <= 0) {
    // Not even one row fits: a single row takes the area's own height, so m_rows is not left
    // empty.
    const LONG top = c.top + titleHeight + 6;
    m_rows.push_back(RECT{c.left + 3, top, c.left + 3 + areaWidth, top + areaHeight});
    return 1;
  }
  for (int32_t i = 0; i < rows; ++i) {
    const LONG left = c.left + 3, top = c.top + titleHeight + 6 + i * (rowHeight + 3);
    m_rows.push_back(RECT{left, top, left + areaWidth, top + rowHeight});
  }
  return 1;
}

void PropertyPanel::ParentView(UiBitmap* view) const {
  const UiBitmap* parent = m_background;
  if (!HasPixels(parent) || !m_window) return;
  RECT inParent{};
  const RECT zero{0, 0, 0, 0};
  if (!ClientRectToParent(&zero, &inParent)) return;
  const int32_t top = std::clamp<int32_t>(inParent.top, 0, parent->height);
  const int32_t left = std::clamp<int32_t>(inParent.left, 0, parent->width);
  const int32_t stride = UiRowBytes(parent->width, parent->bitsPerPixel);
  // The width stays the parent's, because the length of a pixel row is computed from it. With this
  // window's origin at (10, 40) in a parent of 16 bits per pixel, the view starts 40 rows and 20
  // bytes in and is 40 rows shorter.
  view->width = parent->width;
  view->height = parent->height - top;
  view->bitsPerPixel = parent->bitsPerPixel;
  view->pixels = parent->pixels + size_t(top) * stride + size_t(left) * (parent->bitsPerPixel / 8);
}

void PropertyPanel::AttachParentBackground() { ParentView(&m_parentView); }
void PropertyPanel::DetachParentBackground() { m_parentView.pixels = nullptr; }

// Builds the bar anew, since its size, pictures and range may have changed. Returns 0 just when
// there are no rows; a list that fits, or a bar that can't be created, still counts as success and
// leaves m_scrollBar null.
int32_t PropertyPanel::MakeScrollBar() {
  m_scrollBar.reset();
  const int32_t rowCount = RowCount();
  if (rowCount <= 0) return 0;
  if (rowCount >= Count()) return 1;
  ParentView(&m_parentView);
  // The second scroll image is the thumb's slice.
  m_scrollBar = std::make_unique<SimpleScrollBar>(1, m_scrollImage, m_scrollMask,
                                                  m_parentView.pixels ? &m_parentView : nullptr);
  const int32_t clientHeight = m_client.bottom - m_client.top;
  const int32_t height =
      HasPixels(m_scrollImage) ? std::min(clientHeight, m_scrollImage->height) : clientHeight;
  if (!m_scrollBar->Create(m_window, m_instance, m_client.right - kBarWidth, m_client.top,
                           kBarWidth, height)) {
    m_scrollBar.reset();
    return 1;
  }
  m_scrollBar->Show(SW_SHOW);
  m_scrollBar->SetPage(rowCount);
  m_scrollBar->SetRange(0, Count() - rowCount + 1);
  m_scrollBar->SetPos(m_firstRow);
  return 1;
}

// Appends to the items already held. A null name is skipped along with its value, so the arrays
// stay in step. The longest name is tracked by character count, and on a tie the earlier one
// stays.
void PropertyPanel::SetItems(const WCHAR* const* names, const WCHAR* const* values, int32_t count) {
  for (int32_t i = 0; names && i < count; ++i) {
    if (!names[i]) continue;
    m_names.emplace_back(names[i]);
    const bool has = values && values[i];
    m_values.emplace_back(has ? values[i] : u"");
    m_hasValue.push_back(has);
    if (m_names.back().size() > m_names[size_t(m_longestName)].size())
      m_longestName = int32_t(m_names.size()) - 1;
  }
  if (m_window) MakeScrollBar();
  Redraw();
}

int32_t PropertyPanel::LineUp() {
  if (m_firstRow - 1 >= 0) {
    --m_firstRow;
    Redraw();
  }
  return 1;
}

// Stops once the last item is in the bottom row: 20 items in 8 rows give a highest m_firstRow of
// 12.
int32_t PropertyPanel::LineDown() {
  if (m_firstRow + RowCount() < Count()) {
    ++m_firstRow;
    Redraw();
  }
  return 1;
}

// Without a bar there is nothing to scroll here, so the parent gets the key. LineUp moves the rows
// but not the thumb, hence the SetPos.
void PropertyPanel::OnUpKeyDown() {
  if (!m_scrollBar) {
    SendMessageW(GetParent(), WM_KEYDOWN, VK_UP, 0);
    return;
  }
  LineUp();
  m_scrollBar->SetPos(m_firstRow);
}

void PropertyPanel::OnDownKeyDown() {
  if (!m_scrollBar) {
    SendMessageW(GetParent(), WM_KEYDOWN, VK_DOWN, 0);
    return;
  }
  LineDown();
  m_scrollBar->SetPos(m_firstRow);
}

void PropertyPanel::OnLeftKeyDown() { SendMessageW(GetParent(), WM_KEYDOWN, VK_LEFT, 0); }
void PropertyPanel::OnRightKeyDown() { SendMessageW(GetParent(), WM_KEYDOWN, VK_RIGHT, 0); }

void PropertyPanel::DrawRows() {
  if (!m_memDC || m_rows.empty() || m_names.empty()) return;
  HGDIOBJ old = m_font ? SelectObject(m_memDC, m_font) : nullptr;
  // The longest name by characters sets the column, as the table is laid out.
  const std::u16string& longest = m_names[size_t(m_longestName)];
  SIZE size{};
  GetTextExtentPoint32W(m_memDC, longest.c_str(), int(longest.size()), &size);
  m_nameWidth = size.cx < 1 ? kNoNameWidth : size.cx;
  SetTextColor(m_memDC, m_textColour);
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const size_t p = size_t(m_firstRow) + i;
    if (p >= m_names.size()) break;
    const RECT& row = m_rows[i];
    RECT name{row.left, row.top, row.left + m_nameWidth, row.bottom};
    DrawTextW(m_memDC, m_names[p].c_str(), -1, &name, DT_VCENTER);
    if (m_hasValue[p]) {
      // With rows at x = 3 and names 80 wide, values start at 93.
      RECT value{row.left + m_nameWidth + kValueGap, row.top, row.right, row.bottom};
      DrawTextW(m_memDC, m_values[p].c_str(), -1, &value, DT_VCENTER);
    }
  }
  if (old) SelectObject(m_memDC, old);
}

// Paints back to front: background, own picture, title, rows. Another order would cover the text.
void PropertyPanel::Redraw() {
  if (!m_pixels) return;
  FillBackground(nullptr);
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  if (HasPixels(m_backgroundImage)) {
    if (HasPixels(m_backgroundMask))
      UiAlphaBlend(m_pixels, 0, 0, w, h, m_backgroundImage, m_backgroundMask, 0, 0, -1, -1);
    else
      UiBlitBitmap(m_pixels, w, h, m_backgroundImage->pixels, m_backgroundImage->width,
                   m_backgroundImage->height, m_backgroundImage->bitsPerPixel, 0, 0, 0, 0,
                   m_backgroundImage->width, m_backgroundImage->height);
  }
  if (m_title[0]) {
    HGDIOBJ old = m_titleFont ? SelectObject(m_memDC, m_titleFont) : nullptr;
    SetTextColor(m_memDC, m_titleColour);
    // DrawTextW can change the rectangle under some formats, so it gets a copy.
    RECT r = m_titleRect;
    DrawTextW(m_memDC, m_title, -1, &r, m_titleFormat);
    if (old) SelectObject(m_memDC, old);
  }
  DrawRows();
  Invalidate(nullptr, TRUE);
}
