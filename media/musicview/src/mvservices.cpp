/*
 * Draws a two-column table of names and values as one control on a buffered page. AddRows copies
 * the text pairs into m_rows, and Paint lays them out afresh each time, with two row pictures
 * taking turns and the text drawn over them.
 */
#include "musicview/mvservices.h"

#include <cstdio>

#include "media/sys.h"

MvPropertyPanel::MvPropertyPanel(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height,
                                 uint16_t* pixels, HDC dc, int32_t bufferWidth,
                                 int32_t bufferHeight, UiBitmap* row, UiBitmap* row2)
    : TransControl(owner, x, y, width, height, pixels, dc, bufferWidth, bufferHeight),
      m_row(row),
      m_row2(row2) {
  SysWcsCopy(m_name, u"Property Panel");
}

void MvPropertyPanel::AddRows(const WCHAR* const* names, const WCHAR* const* values,
                              int32_t count) {
  // A missing array or entry becomes empty text, so the row still takes its place. Repeated calls
  // append.
  for (int32_t i = 0; i < count; ++i)
    m_rows.emplace_back(names && names[i] ? names[i] : u"", values && values[i] ? values[i] : u"");
}

int32_t MvPropertyPanel::Paint() {
  if (!m_pixels || !m_dc) return 0;
  // Six rows share the panel's height (more rows: smaller, at least 16).
  const int32_t n = int32_t(m_rows.size()) > 6 ? int32_t(m_rows.size()) : 6;
  // With a height of 180, three rows still count as six and get 30 pixels each. Twelve rows would
  // get 15, which is raised to 16.
  const int32_t each = GetHeight() / n > 16 ? GetHeight() / n : 16;
  HGDIOBJ old = m_font ? SelectObject(m_dc, m_font) : nullptr;
  SetBkMode(m_dc, TRANSPARENT);
  SetTextColor(m_dc, m_textColour);
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const int32_t top = m_top + int32_t(i) * each;
    // Rows that do not fit completely are left out: at 16 pixels in 180, the twelfth would end at
    // 192, so eleven are drawn.
    if (top + each > m_bottom) break;
    UiBitmap* picture = i % 2 ? m_row2 : m_row;
    if (picture && picture->pixels)
      UiBlitBitmap(m_pixels, m_bufferWidth, m_bufferHeight, picture->pixels, picture->width,
                   picture->height, picture->bitsPerPixel, m_left, top, 0, 0,
                   GetWidth() < picture->width ? GetWidth() : picture->width,
                   each < picture->height ? each : picture->height);
    RECT name{m_left + 6, top, m_left + GetWidth() / 2, top + each};
    // A panel reaching past the buffer would put its right-aligned values out of sight, so their
    // edge is held to the buffer's width.
    const int32_t right = m_right < m_bufferWidth ? m_right : m_bufferWidth;
    RECT value{m_left + GetWidth() / 2, top, right - 6, top + each};
    DrawTextW(m_dc, m_rows[i].first.c_str(), int32_t(m_rows[i].first.size()), &name,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    DrawTextW(m_dc, m_rows[i].second.c_str(), int32_t(m_rows[i].second.size()), &value,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }
  // The DC is shared with the page's other controls, so the panel's font must not stay selected in
  // it.
  if (old) SelectObject(m_dc, old);
  return 1;
}
