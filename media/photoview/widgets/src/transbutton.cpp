#include "photoview/transbutton.h"

#include "media/sys.h"

namespace {

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

void DrawPicture(uint16_t* pixels, int32_t width, int32_t height, UiBitmap* image, UiBitmap* mask,
                 int32_t x, int32_t y) {
  if (!HasPixels(image) || !pixels) return;
  if (HasPixels(mask))
    UiAlphaBlend(pixels, x, y, width, height, image, mask, 0, 0, -1, -1);
  else
    UiBlitBitmap(pixels, width, height, image->pixels, image->width, image->height,
                 image->bitsPerPixel, x, y, 0, 0, image->width, image->height);
}

}  // namespace

int32_t TransLineCount(const WCHAR* text) {
  if (!text || !text[0]) return 0;
  int32_t feeds = 0;
  size_t n = 0;
  for (; text[n]; ++n) feeds += text[n] == u'\n';
  return feeds + 1 - (text[n - 1] == u'\n' ? 1 : 0);
}

void TransTextPart::SetText(const WCHAR* text) {
  m_text[0] = 0;
  if (!text) return;
  SysWcsNCopy(m_text, text, kTransTextChars - 1);
  m_text[kTransTextChars - 1] = 0;
}

void TransTextPart::DrawTextAndIcon(HDC dc, uint16_t* pixels, int32_t width, int32_t height,
                                    const RECT& r, HFONT font, UINT format, COLORREF colour,
                                    bool button) {
  HGDIOBJ old = font && dc ? SelectObject(dc, font) : nullptr;
  RECT text = r;
  const int32_t length = int32_t(SysWcsLen(m_text));
  SIZE extent{};
  if (dc && length) GetTextExtentPoint32W(dc, m_text, length, &extent);
  if (HasPixels(m_icon)) {
    int32_t x, y;
    if (m_iconMode == 1) {
      x = length == 0 ? (r.left + r.right - m_icon->width) / 2 : r.left + 5;
      y = (r.top + r.bottom - m_icon->height) / 2;
      text.left = x + m_icon->width + 5;
      if (text.left > text.right) text.right = text.left;
    } else if (m_iconMode == 2) {
      y = (r.top + r.bottom - m_icon->height - extent.cy - 10) / 2;
      x = (r.left + r.right - m_icon->width) / 2;
      text.top = y + m_icon->height + 5;
      if (text.top > text.bottom) text.bottom = text.top;
    } else {
      x = (r.left + r.right - m_icon->width) / 2;
      y = (r.top + r.bottom - m_icon->height) / 2;
    }
    lastIcon = POINT{x, y};
    DrawPicture(pixels, width, height, m_icon, m_iconMask, x, y);
  }
  text.left += m_marginLeft, text.top += m_marginTop;
  text.right -= m_marginRight, text.bottom -= m_marginBottom;
  const int32_t lines = TransLineCount(m_text);
  if (text.right > text.left && text.bottom > text.top && lines > 0 && dc) {
    if (!extent.cy) {
      SIZE one{};
      GetTextExtentPoint32W(dc, u"A", 1, &one);
      extent.cy = one.cy;
    }
    const int32_t lineHeight = extent.cy;
    RECT line = text;
    if (button || format != DT_WORDBREAK) {
      line.top = (format & DT_BOTTOM) ? text.bottom - lines * lineHeight
                                      : (text.bottom - lines * lineHeight + text.top) / 2;
      line.bottom = line.top + lineHeight;
    }
    lastFirstLine = line;
    const bool cut = button || !(format & DT_WORDBREAK);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    const WCHAR* at = m_text;
    while (*at) {
      const WCHAR* end = at;
      while (*end && *end != u'\n') ++end;
      // Room for the three dots; only the line's own end is written.
      WCHAR buffer[kTransTextChars + 3];
      SysWcsNCopy(buffer, at, size_t(end - at));
      buffer[end - at] = 0;
      // A single line already measured whole needs no second measure when it fits.
      const bool fits = !*end && at == m_text && extent.cx <= line.right - line.left;
      if (cut && !fits) UiEllipsizeText(buffer, line.right - line.left, dc);
      DrawTextW(dc, buffer, -1, &line, format | DT_NOPREFIX);
      line.top += lineHeight, line.bottom = line.top + lineHeight;
      at = *end ? end + 1 : end;
    }
  }
  if (old) SelectObject(dc, old);
}

// ---- TransLabel ---------------------------------------------------------------------

TransLabel::TransLabel(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight)
    : TransControl(owner, x, y, width, height, pixels, dc, bufferWidth, bufferHeight) {
  SysWcsCopy(m_name, u"TransLabel");
}

int32_t TransLabel::Paint() {
  if (!m_pixels) return 0;
  const RECT r{m_left, m_top, m_right, m_bottom};
  DrawTextAndIcon(m_dc, m_pixels, m_bufferWidth, m_bufferHeight, r, m_font, m_alignment,
                  m_textColour, false);
  return 1;
}

void TransLabel::OnClick(int32_t, int32_t) {
  if (m_owner) SendMessageW(m_owner, kPvMsgLabelTapped, 0, reinterpret_cast<LPARAM>(this));
}

// ---- TransButton ----------------------------------------------------------------------

TransButton::TransButton(UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal,
                         UiBitmap* normalMask, UiBitmap* disabled, UiBitmap* disabledMask,
                         UiBitmap* selected, UiBitmap* selectedMask, HWND owner, int32_t x,
                         int32_t y, int32_t width, int32_t height, uint16_t* pixels, HDC dc,
                         int32_t bufferWidth, int32_t bufferHeight)
    : TransControl(owner, x, y, width, height, pixels, dc, bufferWidth, bufferHeight) {
  SysWcsCopy(m_name, u"TransButton");
  SetImages(pressed, pressedMask, normal, normalMask, disabled, disabledMask, selected,
            selectedMask);
}

void TransButton::SetImages(UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal,
                            UiBitmap* normalMask, UiBitmap* disabled, UiBitmap* disabledMask,
                            UiBitmap* selected, UiBitmap* selectedMask) {
  m_pressed = pressed, m_pressedMask = pressedMask;
  m_normal = normal, m_normalMask = normalMask;
  m_disabled = disabled, m_disabledMask = disabledMask;
  m_selected = selected, m_selectedMask = selectedMask;
}

void TransButton::Send(UINT message) {
  if (m_owner) SendMessageW(m_owner, message, 0, reinterpret_cast<LPARAM>(this));
}

int32_t TransButton::OnKeyDown(UINT key) {
  if (key != 13 || !m_enabled || !m_visible) return 0;
  Send(kPvMsgButtonClicked);
  return 1;
}

int32_t TransButton::Paint() {
  if (!m_pixels) return 0;
  UiBitmap* image = m_normal;
  UiBitmap* mask = m_normalMask;
  if (!m_enabled)
    image = m_disabled, mask = m_disabledMask;
  else if (m_captured)
    image = m_pressed, mask = m_pressedMask;
  else if (m_state)
    image = m_selected, mask = m_selectedMask;
  DrawPicture(m_pixels, m_bufferWidth, m_bufferHeight, image, mask, m_left, m_top);
  DrawContent();
  return 1;
}

void TransButton::DrawContent() {
  const RECT r{m_left, m_top, m_right, m_bottom};
  DrawTextAndIcon(m_dc, m_pixels, m_bufferWidth, m_bufferHeight, r, m_font, m_alignment,
                  m_enabled ? m_textColour : 0xC0C0C0, true);
}

void TransButton::OnPenDown(int32_t, int32_t) {
  Send(kPvMsgRedrawControls);
  Send(kPvMsgButtonPressed);
}

void TransButton::OnPenUp(int32_t, int32_t) {
  Send(kPvMsgRedrawControls);
  Send(kPvMsgButtonReleased);
}

void TransButton::OnClick(int32_t, int32_t) { Send(kPvMsgButtonClicked); }

void TransButton::OnPenHit(int32_t, int32_t) { Send(kPvMsgButtonHit); }

void TransButton::SetState(int32_t value) {
  m_state = value;
  if (value == 0) Release();
}

int32_t TransButton::SetPressed(int32_t on) {
  if (!m_enabled) return 0;
  if (on) {
    if (m_captured) return 0;
    CapturePen();
  } else {
    if (!m_captured) return 0;
    ReleasePen();
  }
  Send(kPvMsgRedrawControls);
  return 1;
}

void TransButton::Press() {
  const int32_t before = m_captured;
  SetPressed(1);
  if (!before && m_captured) Send(kPvMsgButtonPressed);
}

void TransButton::Release() {
  if (!m_captured) return;
  SetPressed(0);
  Send(kPvMsgButtonReleased);
}
