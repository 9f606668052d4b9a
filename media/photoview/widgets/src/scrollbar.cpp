/*
 * Shows a position within a range as a thumb on a track. Layout sizes the track and the thumb,
 * PlaceThumb slides the thumb to m_position, and Redraw paints both from pictures or in plain
 * colours. Orientation 1 is vertical, other values are horizontal. Layout puts the thumb back at
 * the start, so SetRange calls PlaceThumb after it and before the redraw.
 */
#include "photoview/scrollbar.h"

#include <algorithm>

#include "media/sys.h"

namespace {

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

LRESULT Shown(void*, WPARAM, LPARAM) { return 1; }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_SHOWWINDOW, Shown),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap SimpleScrollBar::s_messageMap = {&SimpleControl::s_messageMap, kRows};
const UiMessageMap* SimpleScrollBar::GetMessageMap() const { return &s_messageMap; }

SimpleScrollBar::SimpleScrollBar(int32_t orientation, UiBitmap* track, UiBitmap* thumb,
                                 UiBitmap* background)
    : SimpleControl(background, 0),
      m_trackImage(track),
      m_thumbImage(thumb),
      m_orientation(orientation) {}

void SimpleScrollBar::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"SimpleScrollBar"); }

int32_t SimpleScrollBar::OnCreated() {
  if (!SimpleControl::OnCreated()) return 0;
  if (!Layout()) return 0;
  Redraw();
  return 1;
}

int32_t SimpleScrollBar::Layout() {
  const bool vertical = m_orientation == 1;
  const bool trackImage = HasPixels(m_trackImage), thumbImage = HasPixels(m_thumbImage);
  // PlaceThumb counts its offset from 0, so it relies on the track starting at 0.
  m_track.left = m_track.top = 0;
  if (vertical) {
    m_track.right = trackImage ? std::min<LONG>(m_trackImage->width, m_client.right) : 6;
    m_track.bottom = trackImage ? std::min<LONG>(m_trackImage->height, m_client.bottom)
                                : m_track.top + (m_client.bottom - m_client.top);
  } else {
    m_track.bottom = trackImage ? std::min<LONG>(m_trackImage->height, m_client.bottom) : 6;
    m_track.right = trackImage ? std::min<LONG>(m_trackImage->width, m_client.right)
                               : m_track.left + (m_client.right - m_client.left);
  }
  const int32_t thickness =
      thumbImage ? (vertical ? m_thumbImage->width : m_thumbImage->height) : 4;
  const int32_t range = m_max - m_min;
  const int32_t track = vertical ? m_track.bottom - m_track.top : m_track.right - m_track.left;
  int32_t length;
  if (range <= 0) {
    length = track - 2;
  } else {
    // Page over range, as a share of the track, multiplied in 64 bits against overflow. Track 200,
    // page 8, range 13: 198 * 8 / 13 = 121. The lower limit of 20 is applied first, so on a short
    // track the upper one wins: track 20 gives 13.
    length = int32_t(int64_t(track - 2) * m_page / range);
    length = std::max(length, 20);
    length = std::min(length, track - 7);
  }
  if (vertical) {
    m_thumb.top = m_track.top + 1;
    m_thumb.bottom = m_thumb.top + length;
    m_thumb.left = (m_track.left + m_track.right - thickness) >> 1;
    m_thumb.right = m_thumb.left + thickness;
  } else {
    m_thumb.left = m_track.left + 1;
    m_thumb.right = m_thumb.left + length;
    m_thumb.top = (m_track.top + m_track.bottom - thickness) >> 1;
    m_thumb.bottom = m_thumb.top + thickness;
  }
  return 1;
}

// Keeps the length set by Layout and moves the thumb within the space left. Track 200, length 121,
// range 0 to 13: 77 pixels are free, so position 6 gives 1 + 35 = 36 and position 13 gives 78,
// ending at 199.
void SimpleScrollBar::PlaceThumb() {
  const bool vertical = m_orientation == 1;
  const int32_t length = vertical ? m_thumb.bottom - m_thumb.top : m_thumb.right - m_thumb.left;
  const int32_t track = vertical ? m_track.bottom - m_track.top : m_track.right - m_track.left;
  int32_t offset = 0;
  if (m_min < m_max)
    offset = 1 + int32_t(int64_t(m_position - m_min) * (track - length - 2) / (m_max - m_min));
  offset = std::max(offset, 0);
  if (vertical)
    m_thumb.top = offset, m_thumb.bottom = offset + length;
  else
    m_thumb.left = offset, m_thumb.right = offset + length;
}

// Leaves the thumb at the start of the track and doesn't redraw; a SetRange or SetPos call has to
// follow to place and show it.
void SimpleScrollBar::SetPage(int32_t page) {
  m_page = page;
  Layout();
}

// A reversed range is ignored and the old one stays; std::clamp needs its limits in order.
void SimpleScrollBar::SetRange(int32_t minimum, int32_t maximum) {
  if (maximum < minimum) return;
  m_min = minimum, m_max = maximum;
  Layout();
  m_position = std::clamp(m_position, m_min, m_max);
  PlaceThumb();
  Redraw();
}

void SimpleScrollBar::SetPos(int32_t position) {
  m_position = std::clamp(position, m_min, m_max);
  PlaceThumb();
  Redraw();
}

void SimpleScrollBar::Redraw() {
  if (!m_pixels) return;
  FillBackground(nullptr);
  const int32_t w = m_client.right, h = m_client.bottom;
  if (HasPixels(m_trackImage)) {
    UiBlitBitmap(m_pixels, w, h, m_trackImage->pixels, m_trackImage->width, m_trackImage->height,
                 m_trackImage->bitsPerPixel, m_track.left, m_track.top, 0, 0, m_trackImage->width,
                 m_trackImage->height);
  } else {
    UiFill565(m_pixels, w, h, &m_track, 0x00000000);
    UiFrame565(m_pixels, w, h, &m_track, 0x00FFFFFF, 1);
  }
  if (HasPixels(m_thumbImage)) {
    // One slice of the picture per pixel of the thumb's length.
    if (m_orientation == 1) {
      // Each pass copies the picture's first row, so its other rows don't show; its width is the
      // thumb's thickness.
      for (int32_t y = m_thumb.top; y < m_thumb.bottom; ++y)
        UiBlitBitmap(m_pixels, w, h, m_thumbImage->pixels, m_thumbImage->width,
                     m_thumbImage->height, m_thumbImage->bitsPerPixel, m_thumb.left, y, 0, 0,
                     m_thumbImage->width, 1);
    } else {
      for (int32_t x = m_thumb.left; x < m_thumb.right; ++x)
        UiBlitBitmap(m_pixels, w, h, m_thumbImage->pixels, m_thumbImage->width,
                     m_thumbImage->height, m_thumbImage->bitsPerPixel, x, m_thumb.top, 0, 0, 1,
                     m_thumbImage->height);
    }
  } else {
    UiFill565(m_pixels, w, h, &m_thumb, 0x00FF8040);
    UiFrame565(m_pixels, w, h, &m_thumb, 0x000000FF, 1);
  }
  Invalidate(nullptr, FALSE);
}
