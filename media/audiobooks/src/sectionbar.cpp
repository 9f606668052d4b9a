#include "audiobooks/sectionbar.h"

#include <algorithm>
#include <cstring>

#include "photoview/pvkit.h"

namespace {
bool Usable(const UiBitmap* i, const UiBitmap* m) {
  return i && i->pixels && i->width > 0 && m && m->pixels && m->width > 0;
}
constexpr uint16_t kMarkPixel = 0xFFFF;  // white in RGB565
}  // namespace

std::vector<int32_t> SectionMarkXs(int32_t left, int32_t innerWidth, int32_t minimum,
                                   int32_t maximum, const uint32_t* starts, int32_t count) {
  std::vector<int32_t> xs;
  count = std::clamp(count, 0, 128);
  // A range of one value (a book of 1 ms) has no place for marks.
  if (!starts || count < 2 || maximum <= minimum) return xs;
  const int64_t range = int64_t(maximum) - minimum;
  for (int32_t i = 1; i < count; ++i)
    xs.push_back(left + int32_t(int64_t(starts[i]) * innerWidth / range));
  return xs;
}

void SectionProgressBar::SetSectionCount(int32_t count) { m_count = std::clamp(count, 0, 128); }

void SectionProgressBar::SetSectionStarts(const uint32_t* starts) {
  if (!starts) return;
  std::memcpy(m_starts, starts, size_t(m_count) * sizeof(uint32_t));
}

int32_t SectionProgressBar::Paint() {
  m_lastMarks.clear();
  if (!m_pixels || !m_dc || m_bufferHeight <= 0 || m_bufferWidth <= 0) return 0;
  const int32_t top = (m_top + m_bottom - 6) / 2;
  const RECT band{m_left, top, m_right, top + 6};
  const int32_t inner = m_right - m_left - 2;
  const int32_t done = DoneLength();
  if (Usable(m_background, m_backgroundMask)) {
    UiAlphaBlend(m_pixels, m_left, top, m_bufferWidth, m_bufferHeight, m_background,
                 m_backgroundMask, 0, 0, -1, -1);
  } else {
    UiFillRect(m_dc, &band, 0x00000000);
    UiDrawFrame(m_dc, &band, 0x00FFFFFF, 0, 1);
  }
  UiBitmap* fill = m_style == 1 ? m_seekProgress : m_progress;
  UiBitmap* fillMask = m_style == 1 ? m_seekProgressMask : m_progressMask;
  if (Usable(fill, fillMask)) {
    const int32_t y = (2 * top + 6 - fill->height) / 2;
    for (int32_t i = 0; i < done; ++i)
      UiAlphaBlend(m_pixels, m_left + 1 + i, y, m_bufferWidth, m_bufferHeight, fill, fillMask, 0, 0,
                   1, -1);
  } else {
    const RECT r{m_left + 1, top + 1, m_left + done, top + 5};
    if (r.right > r.left) UiFillRect(m_dc, &r, m_style == 1 ? 0x004080FF : 0x0000FF00);
  }
  // A two-pixel white pen: the columns x - 1 and x, written straight into
  // the buffer (a book may have 128 of them at every progress report).
  const int32_t stride = UiRowBytes(m_bufferWidth, 16) / 2;
  const int32_t y0 = std::max(top, 0), y1 = std::min(top + 6, m_bufferHeight);
  for (int32_t x : SectionMarkXs(m_left, inner, m_min, m_max, m_starts, m_count)) {
    if (x - 1 >= m_bufferWidth || x + 1 <= 0) continue;
    for (int32_t c = std::max(x - 1, 0); c < std::min(x + 1, m_bufferWidth); ++c)
      for (int32_t y = y0; y < y1; ++y) m_pixels[y * stride + c] = kMarkPixel;
    m_lastMarks.push_back(x);
  }
  if (m_style != 1) return 1;
  const int32_t x = m_left + done;
  if (Usable(m_knob, m_knobMask)) {
    UiAlphaBlend(m_pixels, x - m_knob->width / 2, (top * 2 + 6 - m_knob->height) / 2 + 3,
                 m_bufferWidth, m_bufferHeight, m_knob, m_knobMask, 0, 0, -1, -1);
  } else {
    const int32_t m = (2 * top + 5) / 2;
    const int32_t diamond[8] = {x, top - 2, x - 4, m, x, top + 7, x + 4, m};
    UiDrawPolygon(m_dc, diamond, 4, 0x000000FF, 0x004080FF, 1);
  }
  return 1;
}
