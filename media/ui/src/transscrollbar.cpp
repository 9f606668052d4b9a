// The windowless scroll bar and its link to the kit's lists.
#include "media/transscrollbar.h"

#include <algorithm>

namespace {

constexpr uint32_t kDragMs = 20;
constexpr uint32_t kPageMs = 50;
constexpr int32_t kSolidPen = 0;

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

}  // namespace

TransScrollBar::TransScrollBar(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height,
                               UiBitmap* track, UiBitmap* thumb, uint16_t* pixels, HDC dc,
                               int32_t bufferWidth, int32_t bufferHeight, int32_t orientation)
    : TransControl(owner, x, y, width, height, pixels, dc, bufferWidth, bufferHeight),
      trackBitmap_(track),
      thumbBitmap_(thumb),
      orientation_(orientation) {
  Layout();
}

TransScrollBar::~TransScrollBar() {
  if (timer_) SysTimerDestroy(timer_);
}

void TransScrollBar::Layout() {
  track_.left = m_left, track_.top = m_top;
  if (HasPixels(trackBitmap_)) {
    track_.right = std::min(m_left + trackBitmap_->width, m_right);
    track_.bottom = std::min(m_top + trackBitmap_->height, m_bottom);
  } else {
    track_.right = m_left + 6, track_.bottom = m_bottom;
  }
  const int32_t tw = HasPixels(thumbBitmap_) ? thumbBitmap_->width : 4;
  const int32_t th = track_.bottom - m_top;
  const int32_t range = maximum_ - minimum_;
  int32_t length = th - 2;
  if (range > 0) {
    length = static_cast<int32_t>(static_cast<int64_t>(th - 2) * page_ / range);
    length = std::min(std::max(length, 8), th - 7);
  }
  thumb_.left = (m_left + track_.right - tw) >> 1;
  thumb_.right = thumb_.left + tw;
  thumb_.top = m_top + 1;
  thumb_.bottom = thumb_.top + length;
}

int32_t TransScrollBar::ValueToPos(int32_t v) const {
  // An empty range keeps the thumb at the top of the track.
  if (minimum_ >= maximum_) return m_top + 1;
  const int32_t length = thumb_.bottom - thumb_.top;
  const int32_t travel = track_.bottom - m_top - length - 2;
  const int32_t offset =
      static_cast<int32_t>(static_cast<int64_t>(v - minimum_) * travel / (maximum_ - minimum_));
  return m_top + std::max(0, offset + 1);
}

int32_t TransScrollBar::PosToValue(int32_t, int32_t y) const {
  if (minimum_ >= maximum_) return minimum_;
  y = std::min(std::max(y, static_cast<int32_t>(track_.top + 1)),
               static_cast<int32_t>(track_.bottom - 1));
  const int32_t length = thumb_.bottom - thumb_.top;
  const int32_t travel = track_.bottom - m_top - length - 2;
  const int32_t d = y - m_top - length - 1;
  if (d < 0) return minimum_;
  if (travel <= 0) return minimum_;
  const int64_t v = static_cast<int64_t>(d) * (maximum_ - minimum_) / travel + 1;
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, minimum_), maximum_));
}

void TransScrollBar::MoveThumbTo(int32_t top) {
  const int32_t length = thumb_.bottom - thumb_.top;
  thumb_.top = top;
  thumb_.bottom = top + length;
}

int32_t TransScrollBar::SetRange(int32_t minimum, int32_t maximum) {
  if (maximum < minimum) return thumb_.top;
  minimum_ = minimum, maximum_ = maximum;
  Layout();
  value_ = std::min(std::max(value_, minimum_), maximum_);
  MoveThumbTo(ValueToPos(value_));
  return thumb_.top;
}

int32_t TransScrollBar::SetValue(int32_t v) {
  value_ = std::min(std::max(v, minimum_), maximum_);
  MoveThumbTo(ValueToPos(value_));
  return thumb_.top;
}

void TransScrollBar::StartTimer(int32_t mode, uint32_t ms) {
  timerMode_ = mode;
  if (!timer_ && SysTimerCreate(&timer_) != 0) timer_ = nullptr;
  if (timer_ && ms) SysTimerStart(timer_, ms, &TransScrollBar::OnTimer, this);
}

void TransScrollBar::OnPenDown(int32_t x, int32_t y) {
  pen_ = {x + m_left, y + m_top};
  lastPen_ = pen_;
  if (pen_.y < track_.top + 1 || pen_.y >= track_.bottom - 1) return;
  if (pen_.y >= thumb_.top && pen_.y < thumb_.bottom) {
    StartTimer(1, 0);
    if (timer_) SysTimerStart(timer_, kDragMs, &TransScrollBar::OnTimer, this);
    return;
  }
  StartTimer(2, 0);
  if (!timer_ || direction_ != 0) return;
  const int32_t v = PosToValue(pen_.x, pen_.y);
  if (v == value_) return;
  direction_ = v < value_ ? -1 : 1;
  SysTimerStart(timer_, kPageMs, &TransScrollBar::OnTimer, this);
  PageStep();
}

void TransScrollBar::OnPenMove(int32_t x, int32_t y) { pen_ = {x + m_left, y + m_top}; }

void TransScrollBar::OnPenUp(int32_t, int32_t) {
  timerMode_ = 0;
  if (timer_) SysTimerDestroy(timer_);
  timer_ = nullptr;
  if (listener_) listener_->OnThumbRelease(value_);
  direction_ = 0;
  SetValue(value_);
}

void TransScrollBar::DragStep() {
  const int32_t length = thumb_.bottom - thumb_.top;
  const int32_t lo = track_.top + 1, hi = track_.bottom - 1;
  if (pen_.y < lo) {
    MoveThumbTo(lo);
  } else if (pen_.y > hi) {
    MoveThumbTo(hi - length);
  } else {
    MoveThumbTo(thumb_.top + (pen_.y - lastPen_.y));
    if (thumb_.top < lo) MoveThumbTo(lo);
    if (thumb_.bottom > hi) MoveThumbTo(hi - length);
  }
  value_ = PosToValue(thumb_.right - 1, thumb_.bottom - 1);
  lastPen_ = pen_;
  if (listener_) listener_->OnThumbTrack(value_);
}

void TransScrollBar::PageStep() {
  // The thumb has reached the pen: no more pages until the pen lifts.
  if ((direction_ == -1 && pen_.y >= thumb_.top) || (direction_ == 1 && pen_.y <= thumb_.bottom))
    return;
  const int64_t v = static_cast<int64_t>(value_) + static_cast<int64_t>(direction_) * page_;
  value_ = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, minimum_), maximum_));
  MoveThumbTo(ValueToPos(value_));
  if (!listener_) return;
  if (direction_ == -1)
    listener_->OnPageBack(value_);
  else
    listener_->OnPageForward(value_);
}

int32_t TransScrollBar::OnTimer(void* user) {
  auto* bar = static_cast<TransScrollBar*>(user);
  if (bar->timerMode_ == 1) {
    bar->DragStep();
    if (bar->timer_) SysTimerStart(bar->timer_, kDragMs, &TransScrollBar::OnTimer, bar);
  } else if (bar->timerMode_ == 2) {
    bar->PageStep();
    if (bar->timer_) SysTimerStart(bar->timer_, kPageMs, &TransScrollBar::OnTimer, bar);
  }
  return 0;
}

int32_t TransScrollBar::Paint() {
  if (!m_pixels || !m_dc) return 0;
  if (HasPixels(trackBitmap_)) {
    UiBlitBitmap(m_pixels, m_bufferWidth, m_bufferHeight, trackBitmap_->pixels, trackBitmap_->width,
                 trackBitmap_->height, trackBitmap_->bitsPerPixel, track_.left, track_.top, 0, 0,
                 trackBitmap_->width, track_.bottom - track_.top);
  } else {
    UiFillRect(m_dc, &track_, 0x000000);
    UiDrawFrame(m_dc, &track_, 0xFFFFFF, kSolidPen, 1);
  }
  if (HasPixels(thumbBitmap_)) {
    // The bitmap's first row in every row of the thumb; nothing below it.
    for (int32_t y = thumb_.top; y < thumb_.bottom; ++y)
      UiBlitBitmap(m_pixels, m_bufferWidth, m_bufferHeight, thumbBitmap_->pixels,
                   thumbBitmap_->width, thumbBitmap_->height, thumbBitmap_->bitsPerPixel,
                   thumb_.left, y, 0, 0, thumbBitmap_->width, 1);
  } else {
    UiFillRect(m_dc, &thumb_, 0xFF8040);
    UiDrawFrame(m_dc, &thumb_, 0x0000FF, kSolidPen, 1);
  }
  return 1;
}

// ---- the link to TransList ----------------------------------------------------

namespace {

// The list's bar: positions in, scrolling out.
class ListBar : public TransScrollBarHook, public ScrollBarListener {
 public:
  ListBar(TransList* list, HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
          UiBitmap* track, UiBitmap* thumb, uint16_t* pixels, HDC dc, int32_t bufferWidth,
          int32_t bufferHeight)
      : list_(list),
        bar_(owner, left, top, width, height, track, thumb, pixels, dc, bufferWidth, bufferHeight,
             1) {
    bar_.SetListener(this);
  }
  void SetRange(int32_t minimum, int32_t maximum) override { bar_.SetRange(minimum, maximum); }
  void SetPos(int32_t position) override { bar_.SetValue(position); }
  void SetDrawTarget(uint16_t* pixels, HDC dc, int32_t width, int32_t height) override {
    bar_.SetDrawTarget(pixels, dc, width, height);
  }
  void Paint() override { bar_.Redraw(); }
  TransControl* Control() override { return &bar_; }
  void OnPageBack(int32_t value) override { list_->OnScrollPos(value); }
  void OnPageForward(int32_t value) override { list_->OnScrollPos(value); }
  void OnThumbTrack(int32_t value) override { list_->OnScrollPos(value); }
  void OnThumbRelease(int32_t value) override {
    list_->OnScrollPos(value);
    list_->OnScrollEnd();
  }
  TransScrollBar* Bar() { return &bar_; }

 private:
  TransList* list_;
  TransScrollBar bar_;
};

TransScrollBarHook* MakeListBar(TransList* list, HWND owner, int32_t left, int32_t top,
                                int32_t width, int32_t height, int32_t page, int32_t maximum,
                                UiBitmap* track, UiBitmap* thumb, uint16_t* pixels, HDC dc,
                                int32_t bufferWidth, int32_t bufferHeight) {
  auto* link = new ListBar(list, owner, left, top, width, height, track, thumb, pixels, dc,
                           bufferWidth, bufferHeight);
  link->Bar()->SetPage(page);
  link->Bar()->SetRange(0, maximum);
  return link;
}

}  // namespace

void TransScrollBarInstall() { TransListSetScrollBarFactory(&MakeListBar); }
