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

void SectionProgressBar::SetSectionCount(int32_t count) {
  m_count = std::clamp(count, 0, 128);
  m_marksValid = false;
}

void SectionProgressBar::SetSectionStarts(const uint32_t* starts) {
  if (!starts) return;
  std::memcpy(m_starts, starts, size_t(m_count) * sizeof(uint32_t));
  m_marksValid = false;
}

void SectionProgressBar::PlaceMarks(int32_t inner) {
  const int32_t key[5] = {m_left, inner, m_min, m_max, m_bufferWidth};
  if (m_marksValid && std::equal(key, key + 5, m_marksKey)) return;
  m_lastMarks.clear();
  m_markRuns.clear();
  // A two-pixel pen: the columns x - 1 and x of every mark inside the buffer.
  for (int32_t x : SectionMarkXs(m_left, inner, m_min, m_max, m_starts, m_count)) {
    if (x - 1 >= m_bufferWidth || x + 1 <= 0) continue;
    m_lastMarks.push_back(x);
    m_markRuns.push_back({std::max(x - 1, 0), std::min(x + 1, m_bufferWidth)});
  }
  // Close marks (a long book on a short bar) merge into one run to fill.
  std::sort(m_markRuns.begin(), m_markRuns.end(),
            [](const Run& a, const Run& b) { return a.left < b.left; });
  size_t n = 0;
  for (const Run& r : m_markRuns) {
    if (n && r.left <= m_markRuns[n - 1].right)
      m_markRuns[n - 1].right = std::max(m_markRuns[n - 1].right, r.right);
    else
      m_markRuns[n++] = r;
  }
  m_markRuns.resize(n);
  std::copy(key, key + 5, m_marksKey);
  m_marksValid = true;
}

int32_t SectionProgressBar::Paint() {
  if (!m_pixels || !m_dc || m_bufferHeight <= 0 || m_bufferWidth <= 0) {
    m_lastMarks.clear();
    m_marksValid = false;
    return 0;
  }
  const int32_t top = (m_top + m_bottom - 6) / 2;
  const RECT band{m_left, top, m_right, top + 6};
  const int32_t inner = m_right - m_left - 2;
  const int32_t done = DoneLength();
  // The plain bar is filled straight into the buffer: through the DC every
  // rectangle costs a brush and a look-up of the DC's target.
  const int32_t stride = UiRowBytes(m_bufferWidth, 16) / 2;
  const auto fill565 = [&](RECT r, COLORREF colour) {
    r.right = std::min<LONG>(r.right, m_bufferWidth);
    UiFill565(m_pixels, stride, m_bufferHeight, &r, colour);
  };
  // The marks go over the band's whole height last: rows of the band are
  // filled only between them (a book of 128 sections leaves little else).
  PlaceMarks(inner);
  const auto fillBetweenMarks = [&](RECT r, COLORREF colour) {
    LONG x = r.left;
    for (const Run& m : m_markRuns) {
      if (m.right <= x) continue;
      if (m.left >= r.right) break;
      if (m.left > x) fill565({x, r.top, m.left, r.bottom}, colour);
      x = m.right;
    }
    if (x < r.right) fill565({x, r.top, r.right, r.bottom}, colour);
  };
  UiBitmap* fill = m_style == 1 ? m_seekProgress : m_progress;
  UiBitmap* fillMask = m_style == 1 ? m_seekProgressMask : m_progressMask;
  const bool pictureFill = Usable(fill, fillMask);
  if (Usable(m_background, m_backgroundMask)) {
    UiAlphaBlend(m_pixels, m_left, top, m_bufferWidth, m_bufferHeight, m_background,
                 m_backgroundMask, 0, 0, -1, -1);
  } else {
    // The frame's four one-pixel edges, as UiDrawFrame draws them, and
    // black inside; a plain fill's part is left to it, not painted twice.
    fill565({band.left, band.top, band.left + 1, band.bottom}, 0x00FFFFFF);
    fillBetweenMarks({band.left, band.bottom - 1, band.right, band.bottom}, 0x00FFFFFF);
    fill565({band.right - 1, band.top, band.right, band.bottom}, 0x00FFFFFF);
    fillBetweenMarks({band.left, band.top, band.right, band.top + 1}, 0x00FFFFFF);
    const LONG from = pictureFill
                          ? band.left + 1
                          : LONG(std::clamp<int64_t>(int64_t(band.left) + done, band.left + 1,
                                                     std::max(band.left + 1, band.right)));
    fillBetweenMarks({from, band.top + 1, band.right - 1, band.bottom - 1}, 0x00000000);
  }
  if (pictureFill) {
    const int32_t y = (2 * top + 6 - fill->height) / 2;
    for (int32_t i = 0; i < done; ++i)
      UiAlphaBlend(m_pixels, m_left + 1 + i, y, m_bufferWidth, m_bufferHeight, fill, fillMask, 0, 0,
                   1, -1);
  } else {
    const RECT r{m_left + 1, top + 1, m_left + done, top + 5};
    if (r.right > r.left) fillBetweenMarks(r, m_style == 1 ? 0x004080FF : 0x0000FF00);
  }
  // The marks, white, written straight into the buffer (a book may have 128
  // of them at every progress report).
  const int32_t y0 = std::max(top, 0), y1 = std::min(top + 6, m_bufferHeight);
  for (int32_t y = y0; y < y1; ++y) {
    uint16_t* row = m_pixels + intptr_t(y) * stride;
    for (const Run& r : m_markRuns) std::fill(row + r.left, row + r.right, kMarkPixel);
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
