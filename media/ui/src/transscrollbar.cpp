// The windowless scroll bar and its link to the kit's lists.
#include "media/transscrollbar.h"

#include <algorithm>

namespace {

// The thumb rectangle and the value are kept in step both ways: Layout sizes the thumb from the
// page and range, ValueToPos places it for a value, and PosToValue reads a value back from where a
// drag left it. Pen handlers store the pen in buffer coordinates and choose a timer mode, 1 for
// dragging and 2 for paging. OnTimer then runs DragStep or PageStep and starts the timer again,
// until OnPenUp clears the mode. ListBar joins such a bar to a TransList, passing reported values
// to the list and the list's positions to the bar.
constexpr uint32_t kDragMs = 20;
constexpr uint32_t kPageMs = 50;
constexpr int32_t kSolidPen = 0;

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

}  // namespace

// Members are picked here once, so the geometry code can write r.*a.lo and get top for a vertical
// bar or left for a horizontal one.
TransScrollBar::Axis TransScrollBar::AxisOf(int32_t orientation) {
  if (orientation == 1) return {&RECT::top, &RECT::bottom, &RECT::left, &RECT::right, &POINT::y};
  return {&RECT::left, &RECT::right, &RECT::top, &RECT::bottom, &POINT::x};
}

TransScrollBar::TransScrollBar(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height,
                               UiBitmap* track, UiBitmap* thumb, uint16_t* pixels, HDC dc,
                               int32_t bufferWidth, int32_t bufferHeight, int32_t orientation)
    : TransControl(owner, x, y, width, height, pixels, dc, bufferWidth, bufferHeight),
      trackBitmap_(track),
      thumbBitmap_(thumb),
      orientation_(orientation),
      axis_(AxisOf(orientation)) {
  // Needs axis_, set just above. The default range 1..100 and page 1 give the bar a usable thumb
  // before the first SetRange. The bitmaps are kept as pointers and not freed by the bar, so they
  // must outlive it.
  Layout();
}

TransScrollBar::~TransScrollBar() {
  // The timer was started with this bar as its argument, so it must not outlast the bar.
  if (timer_) SysTimerDestroy(timer_);
}

// Works out the track and the thumb's length, and leaves the thumb at the start of the track.
// Callers must then place it for the current value.
void TransScrollBar::Layout() {
  const Axis& a = axis_;
  const RECT c = Box();
  track_.left = c.left, track_.top = c.top;
  if (HasPixels(trackBitmap_)) {
    track_.right = std::min(c.left + trackBitmap_->width, c.right);
    track_.bottom = std::min(c.top + trackBitmap_->height, c.bottom);
  } else {
    // A 6-pixel track the whole length of the control.
    track_.*a.hi = c.*a.hi;
    track_.*a.crossHi = c.*a.crossLo + 6;
  }
  int32_t thickness = 4;
  if (HasPixels(thumbBitmap_))
    thickness = orientation_ == 1 ? thumbBitmap_->width : thumbBitmap_->height;
  const int32_t th = track_.*a.hi - c.*a.lo;
  const int32_t range = maximum_ - minimum_;
  int32_t length = th - 2;
  if (range > 0) {
    // The product is 64-bit so that a large page cannot overflow it. The upper limit is applied
    // last and wins over the minimum of 8 on a very short track.
    length = static_cast<int32_t>(static_cast<int64_t>(th - 2) * page_ / range);
    length = std::min(std::max(length, 8), th - 7);
  }
  thumb_.*a.crossLo = (c.*a.crossLo + track_.*a.crossHi - thickness) >> 1;
  thumb_.*a.crossHi = thumb_.*a.crossLo + thickness;
  // One pixel stays free at each end of the track, which is why lengths are taken from th - 2.
  thumb_.*a.lo = c.*a.lo + 1;
  thumb_.*a.hi = thumb_.*a.lo + length;
}

// The pixels the thumb can move: a 200-pixel track with a 19-pixel thumb leaves 200 - 19 - 2 =
// 179.
int32_t TransScrollBar::Travel() const {
  const Axis& a = axis_;
  return track_.*a.hi - Box().*a.lo - (thumb_.*a.hi - thumb_.*a.lo) - 2;
}

int32_t TransScrollBar::ValueToPos(int32_t v) const {
  const int32_t start = Box().*axis_.lo;
  // An empty range keeps the thumb at the start of the track.
  if (minimum_ >= maximum_) return start + 1;
  // With a track from 20, range 0..100 and travel 179, value 50 gives 50 * 179 / 100 = 89, so the
  // thumb starts at 20 + 89 + 1 = 110.
  const int32_t offset =
      static_cast<int32_t>(static_cast<int64_t>(v - minimum_) * Travel() / (maximum_ - minimum_));
  return start + std::max(0, offset + 1);
}

int32_t TransScrollBar::PosToValue(int32_t x, int32_t y) const {
  if (minimum_ >= maximum_) return minimum_;
  const Axis& a = axis_;
  const POINT p{x, y};
  const int32_t at =
      std::min(std::max(static_cast<int32_t>(p.*a.at), track_.*a.lo + 1), track_.*a.hi - 1);
  const int32_t travel = Travel();
  // The position stands for the thumb's last pixel, so the thumb's length comes off. A 19-pixel
  // thumb at rest on a track from 20 ends at 39, which gives -1 and so the minimum.
  const int32_t d = at - Box().*a.lo - (thumb_.*a.hi - thumb_.*a.lo) - 1;
  if (d < 0) return minimum_;
  if (travel <= 0) return minimum_;
  const int64_t v = static_cast<int64_t>(d) * (maximum_ - minimum_) / travel + 1;
  // The upper clamp matters in ordinary use: in 0..100 the far end gives 179 * 100 / 179 + 1 =
  // 101.
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, minimum_), maximum_));
}

void TransScrollBar::MoveThumbTo(int32_t start) {
  const Axis& a = axis_;
  const int32_t length = thumb_.*a.hi - thumb_.*a.lo;
  thumb_.*a.lo = start;
  thumb_.*a.hi = start + length;
}

int32_t TransScrollBar::SetRange(int32_t minimum, int32_t maximum) {
  if (maximum < minimum) return thumb_.*axis_.lo;
  minimum_ = minimum, maximum_ = maximum;
  // Must come before ValueToPos, whose travel depends on the new thumb length.
  Layout();
  value_ = std::min(std::max(value_, minimum_), maximum_);
  MoveThumbTo(ValueToPos(value_));
  return thumb_.*axis_.lo;
}

// Clamps the value and moves the thumb without telling the listener, so a listener may call it
// from its own callback without a loop.
int32_t TransScrollBar::SetValue(int32_t v) {
  value_ = std::min(std::max(v, minimum_), maximum_);
  MoveThumbTo(ValueToPos(value_));
  return thumb_.*axis_.lo;
}

// With ms 0 it only sets the mode and makes sure a timer exists; the caller starts it. If none can
// be created the mode still stands, so a drag is carried out at OnPenUp.
void TransScrollBar::StartTimer(int32_t mode, uint32_t ms) {
  timerMode_ = mode;
  if (!timer_ && SysTimerCreate(&timer_) != 0) timer_ = nullptr;
  if (timer_ && ms) SysTimerStart(timer_, ms, &TransScrollBar::OnTimer, this);
}

void TransScrollBar::OnPenDown(int32_t x, int32_t y) {
  const Axis& a = axis_;
  pen_ = {x + m_left, y + m_top};
  lastPen_ = pen_;
  const int32_t at = pen_.*a.at;
  // The outermost pixel at each end takes no press: on a track of 20..219, neither 20 nor 219
  // starts anything.
  if (at < track_.*a.lo + 1 || at >= track_.*a.hi - 1) return;
  if (at >= thumb_.*a.lo && at < thumb_.*a.hi) {
    StartTimer(1, 0);
    if (timer_) SysTimerStart(timer_, kDragMs, &TransScrollBar::OnTimer, this);
    return;
  }
  StartTimer(2, 0);
  // A direction already set means paging is under way, and a further press must not start it
  // twice.
  if (!timer_ || direction_ != 0) return;
  const int32_t v = PosToValue(pen_.x, pen_.y);
  if (v == value_) return;
  // Set before PageStep, which reads it. The first page comes at once, the next with the first
  // tick.
  direction_ = v < value_ ? -1 : 1;
  SysTimerStart(timer_, kPageMs, &TransScrollBar::OnTimer, this);
  PageStep();
}

void TransScrollBar::OnPenMove(int32_t x, int32_t y) { pen_ = {x + m_left, y + m_top}; }

void TransScrollBar::OnPenUp(int32_t x, int32_t y) {
  // The pen's way since the last tick (all of a drag quicker than a tick)
  // counts: the thumb lands where the pen left it.
  if (timerMode_ == 1) {
    pen_ = {x + m_left, y + m_top};
    // A pen that has not moved along the track since the last tick would only repeat the last
    // report.
    if (pen_.*axis_.at != lastPen_.*axis_.at) DragStep();
  }
  timerMode_ = 0;
  if (timer_) SysTimerDestroy(timer_);
  // The null pointer keeps OnTimer from restarting a destroyed timer if the pen is released from
  // within a listener call. The next press creates a new one.
  timer_ = nullptr;
  // Sent whatever the press began, even when it started neither a drag nor paging.
  if (listener_) listener_->OnThumbRelease(value_);
  direction_ = 0;
  SetValue(value_);
}

void TransScrollBar::DragStep() {
  const Axis& a = axis_;
  const int32_t length = thumb_.*a.hi - thumb_.*a.lo;
  const int32_t lo = track_.*a.lo + 1, hi = track_.*a.hi - 1;
  const int32_t at = pen_.*a.at;
  if (at < lo) {
    MoveThumbTo(lo);
  } else if (at > hi) {
    MoveThumbTo(hi - length);
  } else {
    // Moving by the pen's change, not to the pen, keeps the grabbed point under it: from 25 to 100
    // the thumb goes from 21 to 96.
    MoveThumbTo(thumb_.*a.lo + (at - lastPen_.*a.at));
    if (thumb_.*a.lo < lo) MoveThumbTo(lo);
    if (thumb_.*a.hi > hi) MoveThumbTo(hi - length);
  }
  value_ = PosToValue(thumb_.right - 1, thumb_.bottom - 1);
  // A thumb against an end of the track is at that end of the range: with
  // a short travel the rounding above stops some pixels short of the end.
  if (thumb_.*a.hi >= hi) value_ = maximum_;
  if (thumb_.*a.lo <= lo) value_ = minimum_;
  lastPen_ = pen_;
  if (listener_) listener_->OnThumbTrack(value_);
}

void TransScrollBar::PageStep() {
  const Axis& a = axis_;
  // Each tick looks at the pen's present place, while direction_ stays as the press set it.
  const int32_t at = pen_.*a.at;
  // The thumb has reached the pen: no more pages until the pen lifts.
  if ((direction_ == -1 && at >= thumb_.*a.lo) || (direction_ == 1 && at <= thumb_.*a.hi)) return;
  // Summed in 64 bits so that a large page is clamped to the range instead of overflowing.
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
  const bool vertical = orientation_ == 1;
  if (HasPixels(trackBitmap_)) {
    // The bitmap's whole thickness, as long as the track.
    const UiBitmap& b = *trackBitmap_;
    const int32_t w = vertical ? b.width : track_.right - track_.left;
    const int32_t h = vertical ? track_.bottom - track_.top : b.height;
    UiBlitBitmap(m_pixels, m_bufferWidth, m_bufferHeight, b.pixels, b.width, b.height,
                 b.bitsPerPixel, track_.left, track_.top, 0, 0, w, h);
  } else {
    // The fill comes first, as the frame drawn on the same rectangle would otherwise be covered.
    UiFillRect(m_dc, &track_, 0x000000);
    UiDrawFrame(m_dc, &track_, 0xFFFFFF, kSolidPen, 1);
  }
  if (HasPixels(thumbBitmap_)) {
    // The bitmap's first row (column when horizontal) in every row (column)
    // of the thumb; nothing beyond it.
    const UiBitmap& b = *thumbBitmap_;
    const Axis& a = axis_;
    // Repeating one line lets a picture of any length cover any thumb, such as a 3-row picture on
    // a 14-pixel one.
    for (int32_t at = thumb_.*a.lo; at < thumb_.*a.hi; ++at) {
      if (vertical)
        UiBlitBitmap(m_pixels, m_bufferWidth, m_bufferHeight, b.pixels, b.width, b.height,
                     b.bitsPerPixel, thumb_.left, at, 0, 0, b.width, 1);
      else
        UiBlitBitmap(m_pixels, m_bufferWidth, m_bufferHeight, b.pixels, b.width, b.height,
                     b.bitsPerPixel, at, thumb_.top, 0, 0, 1, b.height);
    }
  } else {
    // Colours are 0x00BBGGRR, so this is a blue fill and the frame below is red.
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
    // The bar is a member of its listener, so the pointer stays valid as long as the bar lives.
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
    // The final position goes in before the list is told that scrolling has ended.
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
  // The page must be set first, because SetRange computes the thumb's length from it.
  link->Bar()->SetPage(page);
  // Starting at 0 makes bar values equal list offsets: 800 pixels of rows in a 300-pixel view
  // scroll over 0..500.
  link->Bar()->SetRange(0, maximum);
  return link;
}

}  // namespace

void TransScrollBarInstall() { TransListSetScrollBarFactory(&MakeListBar); }
