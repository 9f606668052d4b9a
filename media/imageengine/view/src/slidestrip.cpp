// The slide's frames and timer; the strip's measures, layout, speed table
// and background pattern.
#include "media/slidestrip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/frameroutines.h"
#include "media/sys.h"

namespace {

// A step acts only when more than 10 ms have passed since the last one, so a timer call at exactly
// 10 ms just re-arms. Ten steps are drawn, k = 1 to 10; the eleventh call that acts ends the
// slide.
constexpr uint32_t kSlidePeriod = 10;
constexpr int32_t kSlideSteps = 10;

int32_t AbsH(const ImageFrame* f) { return f->height < 0 ? -f->height : f->height; }
int32_t Pitch(const ImageFrame* f) { return f->strides[0] < 0 ? -f->strides[0] : f->strides[0]; }

}  // namespace

// Draws step k of 10 over the area both pictures share, without scaling; target pixels outside
// that area keep what they had. At k = 0 it is all the old picture, at k = 10 all the new one.
// Direction 0 succeeds with the target untouched.
int32_t SlideCompose(ImageFrame* target, const ImageFrame* oldFrame, const ImageFrame* newFrame,
                     int32_t direction, int32_t k, int32_t vertical) {
  if (!target || !oldFrame || !newFrame || !target->planes[0] || !oldFrame->planes[0] ||
      !newFrame->planes[0])
    return kSysBadArg;
  const int32_t bpp = FormatBitsPerPixel(target->format) / 8;
  // Pixels are copied as raw bytes, so the depths must match, though the formats may differ. A
  // 12-bit source is refused, since bpp * 8 can't equal 12.
  if (bpp == 0 || FormatBitsPerPixel(oldFrame->format) != bpp * 8 ||
      FormatBitsPerPixel(newFrame->format) != bpp * 8)
    return kSysBadArg;
  if (direction == 0) return kSysOk;
  const int32_t w = std::min({oldFrame->width, newFrame->width});
  const int32_t h = std::min({AbsH(oldFrame), AbsH(newFrame)});
  const int32_t tw = std::min(target->width, Pitch(target) / bpp), th = AbsH(target);
  const bool bottomUp = target->height < 0;
  // Only the target row is turned for a negative height; source rows are walked from planes[0] by
  // the signed stride. sx is not checked here, so a caller must keep sx + n within the source's
  // width, as the calls below do.
  auto put = [&](int32_t y, const ImageFrame* src, int32_t sy, int32_t sx, int32_t x, int32_t n) {
    if (y < 0 || y >= th || sy < 0 || sy >= AbsH(src)) return;
    x = std::max(0, x);
    n = std::min(n, tw - x);
    if (n <= 0) return;
    uint8_t* d =
        target->planes[0] + static_cast<ptrdiff_t>(bottomUp ? th - 1 - y : y) * Pitch(target);
    const uint8_t* s = src->planes[0] + static_cast<ptrdiff_t>(sy) * src->strides[0];
    std::memcpy(d + x * bpp, s + sx * bpp, static_cast<size_t>(n) * bpp);
  };
  if (!vertical) {
    // For w = 240 and k = 3, m is 72. Forward, old columns 72 to 239 move to 0 and new columns 0
    // to 71 follow at 168, so the new picture enters from the right; backward it enters from the
    // left.
    const int32_t m = w * k / kSlideSteps;
    for (int32_t y = 0; y < h; ++y) {
      if (direction > 0) {
        put(y, oldFrame, y, m, 0, w - m);
        put(y, newFrame, y, 0, w - m, m);
      } else {
        put(y, newFrame, y, w - m, 0, m);
        put(y, oldFrame, y, 0, m, w - m);
      }
    }
  } else {
    const int32_t m = h * k / kSlideSteps;
    for (int32_t y = 0; y < h; ++y) {
      if (direction > 0) {
        if (y < h - m)
          put(y, oldFrame, y + m, 0, 0, w);
        else
          put(y, newFrame, y - (h - m), 0, 0, w);
      } else {
        if (y < m)
          put(y, newFrame, h - m + y, 0, 0, w);
        else
          put(y, oldFrame, y - m, 0, 0, w);
      }
    }
  }
  return kSysOk;
}

CIV3Slide::~CIV3Slide() {
  if (timer_) {
    SysTimerStop(timer_);
    SysTimerDestroy(timer_);
  }
}

int32_t CIV3Slide::Init() {
  if (!timer_ && SysTimerCreate(&timer_) != kSysOk) return kSysNoMemory;
  return kSysOk;
}

// The display is copied but the two frames are kept as pointers, so they must stay alive until
// done is called or Stop returns. Init must have made the timer first. Backdating last_ by 11 ms
// lets the first timer call draw without waiting.
int32_t CIV3Slide::Start(const ViewDisplay* display, const ImageFrame* oldFrame,
                         const ImageFrame* newFrame, int32_t direction, int32_t vertical,
                         ViewEventFn event, void* user, void (*done)(void* user)) {
  if (!display || !timer_) return kSysBadArg;
  display_ = *display;
  old_ = oldFrame;
  new_ = newFrame;
  direction_ = direction;
  vertical_ = vertical;
  event_ = event;
  user_ = user;
  done_ = done;
  step_ = 0;
  frames_ = 0;
  if (event_) event_(kViewEventTransition, 1, user_);
  last_ = SysGetTickCount() - 11;
  SysTimerStart(timer_, kSlidePeriod, &CIV3Slide::OnTimer, this);
  return kSysOk;
}

void CIV3Slide::Stop() {
  if (timer_) SysTimerStop(timer_);
  // A negative step_ makes Step return at once, should a call still come. A stopped slide sends
  // neither the closing event nor done_.
  step_ = -1;
}

int32_t CIV3Slide::OnTimer(void* user) {
  static_cast<CIV3Slide*>(user)->Step();
  return 0;
}

void CIV3Slide::Step() {
  if (step_ < 0) return;
  const uint32_t now = SysGetTickCount();
  if (now - last_ <= kSlidePeriod) {
    SysTimerStart(timer_, kSlidePeriod, &CIV3Slide::OnTimer, this);
    return;
  }
  last_ = now;
  // The full new picture of step 10 stands for one more period before the end is told. step_ is
  // cleared before the callbacks and no member is touched after done_, so done_ may start the next
  // slide.
  if (++step_ > kSlideSteps) {
    step_ = -1;
    if (event_) event_(kViewEventTransition, 0, user_);
    if (done_) done_(user_);
    return;
  }
  ImageFrame* buffer = nullptr;
  // Without a buffer the frame is dropped but the step still counts, so the slide ends on time.
  // With direction 0 or a null picture only the start and end are told, after the same wait.
  if (direction_ != 0 && old_ && new_ && display_.acquire &&
      display_.acquire(&buffer, display_.width, display_.height, display_.user) == kSysOk &&
      buffer) {
    SlideCompose(buffer, old_, new_, direction_, step_, vertical_);
    const int32_t win[4] = {0, 0, display_.width, display_.height};
    if (display_.present) display_.present(buffer, win, display_.user);
    if (display_.release) display_.release(buffer, display_.user);
    ++frames_;
  }
  SysTimerStart(timer_, kSlidePeriod, &CIV3Slide::OnTimer, this);
}

// The count is always 3 or 5, odd so that one cell sits in the middle. Length 240 with thumbnails
// of 64 gives pitch 69 and n = 3; length 320 gives 4, lowered to 3. If the thumbnails together
// exceed the length, the cell shrinks to length / cells.
StripGeometry StripMeasure(int32_t length, int32_t thumbWidth, int32_t cellSize) {
  StripGeometry g{};
  g.pitch = length <= 400 ? thumbWidth + 5 : static_cast<int32_t>(thumbWidth * 1.5 + 5);
  int32_t n = g.pitch > 0 ? length / g.pitch : 3;
  if (n % 2 == 0) --n;
  g.cells = std::max(3, std::min(5, n));
  g.cell = cellSize;
  if (g.cells * thumbWidth > length) g.cell = length / g.cells;
  return g;
}

// Needs an odd n of at least 3, as StripMeasure gives. Ends are inclusive. For length 240 and n =
// 3, b is 73 and the cells are 5 to 77, 84 to 156 and 163 to 235. Cells are laid inwards from both
// edges, so the division's remainder falls beside the centre cell.
StripLayout StripLay(int32_t length, int32_t n) {
  StripLayout l;
  const int32_t b = (length - 5 * n - 5) / n;
  l.cellLength = b;
  l.start.assign(n, 0);
  l.end.assign(n, 0);
  l.start[0] = 5;
  l.end[0] = b + 4;
  for (int32_t i = 1; i < n / 2; ++i) {
    l.start[i] = l.end[i - 1] + 6;
    l.end[i] = l.end[i - 1] + b + 5;
  }
  l.start[n - 1] = length - b - 4;
  l.end[n - 1] = length - 5;
  for (int32_t i = n - 2; i > n / 2; --i) {
    l.end[i] = l.start[i + 1] - 6;
    l.start[i] = l.start[i + 1] - b - 5;
  }
  l.start[n / 2] = (length - b + 1) / 2;
  l.end[n / 2] = l.start[n / 2] + b - 1;
  // The position table has one extra cell beyond each edge, here at -b and later at length + 1, so
  // that a moving cell has a place to come from or leave to.
  l.posStart.push_back(-b);
  l.posLength.push_back(b);
  for (int32_t i = 0; i < n; ++i) {
    l.posStart.push_back(l.start[i]);
    l.posLength.push_back(l.end[i] - l.start[i] + 1);
  }
  l.posStart.push_back(length + 1);
  l.posLength.push_back(b);
  return l;
}

StripPlacement StripPlace(int32_t width, int32_t height, int32_t angle, int32_t thumbWidth,
                          int32_t cellSize) {
  StripPlacement p{};
  const bool vertical = angle == 90 || angle == 270;
  p.length = vertical ? height : width;
  // Cells are counted from the strip's length as it is laid out.
  const StripGeometry g = StripMeasure(p.length, thumbWidth, cellSize);
  p.cells = g.cells;
#if TREK_NAV_IMAGE_BUILD
  // The navigation build's vertical band keeps one fixed width.
  constexpr int32_t kVerticalBand = 80;
  const int32_t thickness = vertical ? kVerticalBand : g.cell;
#else
  const int32_t thickness = g.cell;
#endif
  if (vertical) {
    p.rect[0] = (width - thickness) / 2;
    p.rect[1] = 0;
    p.rect[2] = p.rect[0] + thickness;
    p.rect[3] = height;
  } else {
    p.rect[0] = 0;
    p.rect[1] = (height - thickness) / 2;
    p.rect[2] = width;
    p.rect[3] = p.rect[1] + thickness;
  }
  p.layout = StripLay(p.length, p.cells);
  return p;
}

std::vector<int32_t> StripSpeedTable(int32_t level) {
  // Entries after the listed steps stay 100, which finishes a move at once. Level 1 adds 15 seven
  // times, reaching 105, which callers cap at 100; level 6 needs two ticks of 50, level 0 a single
  // one.
  std::vector<int32_t> t(15, 100);
  static const int32_t steps[7][2] = {{100, 1}, {15, 7}, {17, 6}, {20, 5},
                                      {25, 4},  {34, 3}, {50, 2}};
  const auto& s = steps[std::max(0, std::min(6, level))];
  for (int32_t i = 0; i < s[1]; ++i) t[i] = s[0];
  return t;
}

int32_t StripMoveTicks(int32_t level) {
  const std::vector<int32_t> t = StripSpeedTable(level);
  int32_t progress = 0, ticks = 0;
  for (int32_t step : t) {
    progress = std::min(100, progress + step);
    ++ticks;
    if (progress >= 100) break;
  }
  return ticks;
}

// On success the caller owns the frame; on failure *out is not written.
int32_t StripPattern(ImageFrame** out, int32_t length, int32_t thickness, int32_t vertical,
                     uint32_t format) {
  if (!out || length <= 0 || thickness <= 0) return kSysBadArg;
  const int32_t bpp = FormatBitsPerPixel(format) / 8;
  if (bpp == 0) return kSysCompFail;
  auto* f = new (std::nothrow) ImageFrame{};
  if (!f) return kSysNoMemory;
  f->format = format;
  f->width = vertical ? thickness : length;
  f->height = vertical ? length : thickness;
  if (FrameAllocPlanes(f) != kSysOk) {
    delete f;
    return kSysNoMemory;
  }
  // The ramp along the strip: up to the middle, flat for as long as it was
  // saturated, then down again.
  std::vector<int32_t> ramp(length, 0);
  // For length 240 the step is 3: grey reaches 255 at pixel 85, the 35 saturated pixels before the
  // middle are repeated after it, and the fall from pixel 155 ends at 3 on the last one.
  const int32_t step = length / 80;
  int32_t g = 0, saturated = 0, i = 0;
  for (; i < length / 2; ++i) {
    ramp[i] = g;
    if (g >= 255) ++saturated;
    g = std::min(255, g + step);
  }
  for (int32_t k = 0; k < saturated && i < length; ++k, ++i) ramp[i] = 255;
  g = 255;
  for (; i < length; ++i) {
    ramp[i] = g;
    g = std::max(0, g - step);
  }
  auto set = [&](int32_t x, int32_t y, int32_t grey) {
    if (x < 0 || y < 0 || x >= f->width || y >= f->height) return;
    uint8_t* p = f->planes[0] + static_cast<ptrdiff_t>(y) * f->strides[0] + x * bpp;
    if (bpp == 2) {
      const uint16_t v =
          static_cast<uint16_t>(((grey >> 3) << 11) | ((grey >> 2) << 5) | (grey >> 3));
      std::memcpy(p, &v, 2);
    } else {
      p[0] = p[1] = p[2] = static_cast<uint8_t>(grey);
    }
  };
  for (int32_t a = 0; a < length; ++a)
    for (int32_t c = 0; c < thickness; ++c) vertical ? set(c, a, ramp[a]) : set(a, c, ramp[a]);
  // Black notches pointing at the centre.
  const int32_t mid = length / 2;
  if (!vertical) {
    for (int32_t line = 0; line < 4; ++line) {
      // Each edge gets a triangle, 7 pixels wide on the outermost line and 1 on the fourth.
      const int32_t half = 3 - line;
      for (int32_t x = mid - half; x <= mid + half; ++x) {
        set(x, line, 0);
        set(x, thickness - 1 - line, 0);
      }
    }
  } else {
    static const int32_t runs[9] = {1, 2, 3, 4, 5, 4, 3, 2, 1};
    for (int32_t k = 0; k < 9; ++k)
      for (int32_t c = 0; c < runs[k]; ++c) {
        set(c, mid - 4 + k, 0);
        set(thickness - 1 - c, mid - 4 + k, 0);
      }
  }
  *out = f;
  return kSysOk;
}
