/*
 * A progress bar drawn into a buffer it is given, and a seek bar that lets the pen move it.
 * Pen-down captures the pen and starts a 20 ms timer; pen moves just record the point; each timer
 * step turns the point into a position, tells the listener and asks the owner to redraw; pen-up
 * stops the timer and reports the end. m_pen must therefore be set before BeginSeek or EndSeek
 * runs.
 */
#include "photoview/seekbar.h"

#include <algorithm>

#include "media/sys.h"

#include "photoview/pvkit.h"
#include "photoview/transbutton.h"

namespace {
// A picture without its mask doesn't count, and the plain drawing is used instead.
bool Usable(const UiBitmap* i, const UiBitmap* m) {
  return i && i->pixels && i->width > 0 && m && m->pixels && m->width > 0;
}
}  // namespace

TransProgressBar::TransProgressBar(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height,
                                   uint16_t* pixels, HDC dc, int32_t bufferWidth,
                                   int32_t bufferHeight, UiBitmap* background,
                                   UiBitmap* backgroundMask, UiBitmap* progress,
                                   UiBitmap* progressMask, UiBitmap* knob, UiBitmap* knobMask,
                                   UiBitmap* seekProgress, UiBitmap* seekProgressMask)
    : TransControl(owner, x, y, width, height, pixels, dc, bufferWidth, bufferHeight),
      m_background(background),
      m_progress(progress),
      m_seekProgress(seekProgress),
      m_knob(knob),
      m_backgroundMask(backgroundMask),
      m_progressMask(progressMask),
      m_seekProgressMask(seekProgressMask),
      m_knobMask(knobMask) {
  SysWcsCopy(m_name, u"TransProgressBar");
}

void TransProgressBar::SetRange(int32_t minimum, int32_t maximum) {
  if (maximum < minimum) return;
  m_min = minimum, m_max = maximum;
  m_position = std::min(std::max(m_position, m_min), m_max);
}

// A position outside the range is dropped, not clamped.
void TransProgressBar::SetPos(int32_t position) {
  if (position >= m_min && position <= m_max) m_position = position;
}

int32_t TransProgressBar::DoneLength() const {
  const int32_t width = m_right - m_left;
  if (m_position < m_max && m_min != m_max)
    return int32_t(int64_t(m_position) * (width - 2) / (m_max - m_min));
  return width - 2;
}

int32_t TransProgressBar::Paint() {
  if (!m_pixels || !m_dc || m_bufferHeight <= 0 || !m_bufferWidth) return 0;
  // The bar is a 6-pixel strip in the middle of the control: a control from 10 to 40 has it from
  // 22 to 28.
  const int32_t top = (m_top + m_bottom - 6) >> 1;
  const RECT bar{m_left, top, m_right, top + 6};
  const int32_t n = DoneLength();
  if (Usable(m_background, m_backgroundMask)) {
    UiAlphaBlend(m_pixels, m_left, top, m_bufferWidth, m_bufferHeight, m_background,
                 m_backgroundMask, 0, 0, -1, -1);
  } else {
    UiFillRect(m_dc, &bar, 0x00000000);
    UiDrawFrame(m_dc, &bar, 0x00FFFFFF, 0, 1);
  }
  UiBitmap* slice = m_style == 1 ? m_seekProgress : m_progress;
  UiBitmap* sliceMask = m_style == 1 ? m_seekProgressMask : m_progressMask;
  if (Usable(slice, sliceMask)) {
    const int32_t y = (2 * top + 6 - slice->height) >> 1;
    // Repeats the picture's first column, once per pixel of done length.
    for (int32_t i = 0; i < n; ++i)
      UiAlphaBlend(m_pixels, m_left + 1 + i, y, m_bufferWidth, m_bufferHeight, slice, sliceMask, 0,
                   0, 1, -1);
  } else {
    const RECT done{m_left + 1, top + 1, m_left + n, top + 5};
    if (done.right > done.left) UiFillRect(m_dc, &done, m_style == 1 ? 0x004080FF : 0x0000FF00);
  }
  if (m_style != 1) return 1;
  if (Usable(m_knob, m_knobMask)) {
    UiAlphaBlend(m_pixels, m_left + n - (m_knob->width >> 1),
                 ((2 * top + 6 - m_knob->height) >> 1) + 3, m_bufferWidth, m_bufferHeight, m_knob,
                 m_knobMask, 0, 0, -1, -1);
  } else {
    const int32_t x0 = m_left + n, y0 = (2 * top + 5) >> 1;
    const int32_t diamond[8] = {x0, top - 2, x0 - 4, y0, x0, top + 7, x0 + 4, y0};
    UiDrawPolygon(m_dc, diamond, 4, 0x000000FF, 0x004080FF, 1);
  }
  return 1;
}

TransSeekBar::~TransSeekBar() {
  if (m_timer) SysTimerDestroy(m_timer);
}

// Maps the inner width to the range; points outside give the nearest end. With m_left 10, m_right
// 112 and a range of 0 to 200, x = 61 gives 50 * 200 / 100 = 100. The first return also keeps the
// divisor above zero.
int32_t TransSeekBar::PosFromX(int32_t x) const {
  const int32_t inner = m_left + 1, outer = m_right - 1;
  if (inner >= outer || x < inner) return m_min;
  if (x > outer) return m_max;
  if (m_max == m_min) return m_min;
  return m_min + int32_t(int64_t(x - inner) * (m_max - m_min) / (outer - inner));
}

void TransSeekBar::Changed() {
  if (m_owner) SendMessageW(m_owner, kPvMsgRedrawControls, 0, reinterpret_cast<LPARAM>(this));
}

int32_t TransSeekBar::HandlePenDown(int32_t x, int32_t y) {
  if (!m_enabled || !m_visible) return 0;
  const int32_t top = (m_top + m_bottom - 6) >> 1;
  // The pen may miss the strip by 5 pixels on any side.
  if (x < m_left - 5 || x > m_right + 5 || y < top - 5 || y > top + 6 + 5) return 0;
  CapturePen();
  m_pen = POINT{x, y};
  BeginSeek();
  Changed();
  return 1;
}

int32_t TransSeekBar::HandlePenMove(int32_t x, int32_t y) {
  if (!m_captured) return 0;
  m_pen = POINT{x, y};
  return 1;
}

int32_t TransSeekBar::HandlePenUp(int32_t x, int32_t y) {
  if (!m_captured) return 0;
  ReleasePen();
  m_pen = POINT{x, y};
  EndSeek();
  Changed();
  return 1;
}

void TransSeekBar::BeginSeek() {
  if (m_seeking) return;
  m_position = PosFromX(m_pen.x);
  m_seeking = 1;
  if (m_listener) m_listener->OnSeekStart(m_position, 1);
  if (!m_timer) SysTimerCreate(&m_timer);
  // If no timer could be made, the seek still starts and ends, without steps in between.
  if (m_timer) SysTimerStart(m_timer, 20, &SeekStep, this);
  Changed();
}

int32_t TransSeekBar::SeekStep(void* o) {
  auto* bar = static_cast<TransSeekBar*>(o);
  bar->m_position = bar->PosFromX(bar->m_pen.x);
  if (bar->m_listener) bar->m_listener->OnSeekMove(bar->m_position);
  bar->Changed();
  // Starts the timer again for the next step. If the listener called CancelSeek above, m_timer is
  // null by now, so it is tested again.
  if (bar->m_timer) SysTimerStart(bar->m_timer, 20, &SeekStep, bar);
  return 0;
}

void TransSeekBar::EndSeek() {
  if (m_timer) {
    SysTimerStop(m_timer);
    SysTimerDestroy(m_timer);
    m_timer = nullptr;
  }
  if (!m_seeking) return;
  // Cleared before the listener is called, so a CancelSeek from inside OnSeekEnd doesn't report
  // twice.
  m_seeking = 0;
  m_position = PosFromX(m_pen.x);
  if (m_listener) m_listener->OnSeekEnd(m_position);
}

// Ends at the position of the last step rather than reading the pen. The pen is not released here;
// at pen-up EndSeek finds m_seeking 0 and reports nothing more.
void TransSeekBar::CancelSeek() {
  if (m_timer) {
    SysTimerStop(m_timer);
    SysTimerDestroy(m_timer);
    m_timer = nullptr;
  }
  if (!m_seeking) return;
  m_seeking = 0;
  if (m_listener) m_listener->OnSeekEnd(m_position);
}
