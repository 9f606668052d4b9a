// The thumbnail strip of the image view: entered by a held browse key, a
// band of three or five thumbnails across the middle of the picture that
// scrolls one cell per move, faster the longer the key is held; a second
// after the last move it fades out and the item under its centre cell is
// shown. Drawn straight into the caller's window buffer on the view's
// animation timer (10 ms, a tick acting every 100 ms) and strip-idle timer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/frameroutines.h"
#include "media/imageview.h"
#include "loaders.h"
#include "media/thumbengine.h"

namespace {

// The timer is armed for 10 ms, but a strip tick acts only after more than 100 ms and a fade tick
// after more than 80; earlier calls just re-arm.
constexpr uint32_t kStripPeriod = 10;
constexpr uint32_t kStripTick = 100;
constexpr uint32_t kStripIdle = 1000;
constexpr uint32_t kFadeTick = 80;
constexpr int32_t kFadeStep = 25;

}  // namespace

bool CIV3View::StripVertical() const { return angle_ == 90 || angle_ == 270; }

int32_t CIV3View::EnterStrip() {
  if (!reopen_) {
    cache_.Close();
    reopen_ = true;
  }
  FreeWindowFrame(&previous_);
  stripPlace_ = PlaceStrip();
  const bool vertical = StripVertical();
  stripThickness_ = vertical ? stripPlace_.rect[2] - stripPlace_.rect[0]
                             : stripPlace_.rect[3] - stripPlace_.rect[1];
  const int32_t pw = vertical ? stripThickness_ : stripPlace_.length;
  const int32_t ph = vertical ? stripPlace_.length : stripThickness_;
  const int32_t bytes = FrameByteSize(display_.format, pw, ph);
  // The pattern is charged to the budget before it is allocated, and FreeStrip returns the same
  // size worked out from the frame. Failing here leaves strip_ unset, so the caller can show the
  // neighbour instead.
  if (bytes <= 0 || !Reserve(bytes)) return kSysNoMemory;
  if (StripPattern(&pattern_, stripPlace_.length, stripThickness_, vertical ? 1 : 0,
                   display_.format) != kSysOk) {
    GiveBack(bytes);
    pattern_ = nullptr;
    return kSysNoMemory;
  }
  // StripEnd writes the opposite values to both words, so the two places must change together.
  viewloader::Word(thumb_.object, kTEPropStoreFiles, 0);
  viewloader::Word(thumb_.object, kTEPropKeepOnSameRange, 1);
  ReleaseGif();
  strip_ = transition_ = true;
  progress_ = 0;
  itemState_ = 0;
  fullReceived_ = false;
  settingsChanged_ = errorShown_ = false;
  animCount_ = 0;
  speed_ = StripSpeedTable(speedLevel_);
  speedAt_ = 0;
  if (animTimer_) SysTimerStop(animTimer_);
  anim_ = Anim::None;
  moving_ = true;
  Send(kViewEventTransition, 1);
  Send(kViewEventTransition + 4, 1);
  stripIndex_ = index_;
  lastDirection_ = direction_;
  // Backdated past the tick limit, so the call below draws the first frame at once instead of
  // waiting 100 ms.
  lastStep_ = SysGetTickCount() - (kStripTick + 1);
  idleArmed_ = false;
  StripTick();
  return kSysOk;
}

// The n + 1 cells of a frame at progress p, moving with the direction.
void CIV3View::StripRects(int32_t p) {
  const int32_t n = stripPlace_.cells;
  const StripLayout& l = stripPlace_.layout;
  // Entry j of the position table (from -1 to n) is element j + 1.
  auto pos = [&](int32_t j) { return l.posStart[j + 1]; };
  auto len = [&](int32_t j) { return l.posLength[j + 1]; };
  animCount_ = 0;
  if (direction_ == 0) return;
  for (int32_t j = 0; j <= n; ++j) {
    // Forward, cell j goes from place j to place j - 1; backward, from j - 1 to j. With places 5
    // and 84 and p = 15, cell 1 moves forward to 84 - 15 * 79 / 100 = 73. The arrays need n + 1
    // entries, six for five cells.
    animStart_[j] = direction_ > 0 ? pos(j) - p * (pos(j) - pos(j - 1)) / 100
                                   : pos(j - 1) + (pos(j) - pos(j - 1)) * p / 100;
    animLength_[j] = len(j - 1);
  }
  animCount_ = n + 1;
}

ImgIncRect CIV3View::CellRect(int32_t start, int32_t length) const {
  // Leaves 5 pixels of the band on each side of a thumbnail: a band of 80 in a window 320 high
  // gives 70, starting at row 125.
  const int32_t across = stripThickness_ - 10;
  if (StripVertical()) {
    const int32_t x0 = (display_.width - across) / 2;
    return {x0, start, x0 + across, start + length - 1};
  }
  const int32_t y0 = (display_.height - across) / 2;
  return {start, y0, start + length - 1, y0 + across};
}

void CIV3View::StripTick() {
  const uint32_t now = SysGetTickCount();
  if (now - lastStep_ <= kStripTick) {
    Animate(Anim::Strip, kStripPeriod);
    return;
  }
  lastStep_ = now;
  if (moving_) {
    progress_ += speedAt_ < speed_.size() ? speed_[speedAt_++] : 100;
    // At either end of the list there is nothing to scroll to, so progress stays 0 and the block
    // below decides on this very tick whether to stop.
    if ((direction_ > 0 && index_ >= count_ - 1) || (direction_ < 0 && index_ <= 0)) progress_ = 0;
    progress_ = std::min(progress_, 100);
    // A change of direction drops the move under way without changing index_. This tick draws the
    // item at rest; if the key is still held and there is a neighbour, the new move starts on the
    // next one.
    if (direction_ != lastDirection_) {
      lastDirection_ = direction_;
      moving_ = false;
      progress_ = 0;
    }
    StripRects(progress_);
    // The cell that holds the base item at progress 0: with three cells it is 1 going forward and
    // 2 going backward, because StripRects places backward cells one position earlier. Both land
    // on the centre.
    itemOffset_ = (stripPlace_.cells + (direction_ < 0 ? 2 : 0) - 1) / 2;
    DrawStrip(index_);
  } else {
    // At rest around the item at the centre.
    StripRects(0);
    itemOffset_ = (stripPlace_.cells + (direction_ < 0 ? 2 : 0) - 1) / 2;
    DrawStrip(stripIndex_);
  }
  if (progress_ == 100 || progress_ == 0) {
    bool stop = false;
    if (moving_) {
      const int32_t next = index_ + direction_;
      if (next >= 0 && next < count_) index_ = next;
      Send(kViewEventTransition + 4, 1);
      if (!keyHeld_) stop = true;
    } else {
      moving_ = true;
      if (!keyHeld_) {
        stop = true;
      } else {
        // While the key is held at the end of the list, each acting tick stops the idle timer here
        // and starts it again below, so its second never runs out and the strip stands until the
        // release.
        if (idleTimer_) SysTimerStop(idleTimer_);
        idleArmed_ = false;
      }
    }
    if (!stop) {
      const int32_t next = index_ + direction_;
      if (next >= 0 && next < count_) {
        // The strip speeds up only if the last frame had all its thumbnails; level 0 means a fresh
        // start and rises regardless.
        if (missing_ == 0 || speedLevel_ == 0) ++speedLevel_;
      } else {
        stop = true;
      }
    }
    if (stop) {
      if (!idleArmed_ && idleTimer_) {
        SysTimerStart(idleTimer_, kStripIdle, &CIV3View::OnStripIdle, this);
        idleArmed_ = true;
      }
      speedLevel_ = 0;
      moving_ = false;
      stripIndex_ = index_;
    } else {
      viewloader::Range(thumb_.object, index_, index_);
      progress_ = 0;
      speedLevel_ = std::clamp(speedLevel_, 1, 6);
      speed_ = StripSpeedTable(speedLevel_);
      speedAt_ = 0;
    }
  }
  Animate(Anim::Strip, kStripPeriod);
}

// The window buffer, or null (the frame is then skipped). Frames are
// composed in the previous-picture frame and copied into it row by row,
// whatever its pitch and row order.
ImageFrame* CIV3View::Acquire(ImageFrame** buffer) {
  *buffer = nullptr;
  if (!display_.acquire ||
      display_.acquire(buffer, display_.width, display_.height, display_.user) != kSysOk ||
      !*buffer || !(*buffer)->planes[0])
    return nullptr;
  // The buffer is given back here and cleared, because callers release a buffer that is still set
  // when they get no target.
  if (!EnsurePrevious()) {
    if (display_.release) display_.release(*buffer, display_.user);
    *buffer = nullptr;
    return nullptr;
  }
  return previous_;
}

void CIV3View::PutToWindow(ImageFrame* buffer, const ImageFrame* frame) {
  const int32_t bpp = FormatBitsPerPixel(display_.format) / 8;
  const int32_t rows = std::min(display_.height, std::abs(buffer->height));
  const int32_t pitch = std::abs(buffer->strides[0]);
  const int32_t bytes = std::min(std::min(display_.width, buffer->width) * bpp, pitch);
  for (int32_t y = 0; y < rows && bytes > 0; ++y) {
    // In a bottom-up buffer of 320 rows, y = 0 goes to row 319.
    const int32_t row = buffer->height < 0 ? std::abs(buffer->height) - 1 - y : y;
    std::memcpy(buffer->planes[0] + static_cast<ptrdiff_t>(row) * pitch,
                frame->planes[0] + static_cast<ptrdiff_t>(y) * frame->strides[0],
                static_cast<size_t>(bytes));
  }
  const int32_t win[4] = {0, 0, display_.width, display_.height};
  if (display_.present) display_.present(buffer, win, display_.user);
  if (display_.release) display_.release(buffer, display_.user);
}

int32_t CIV3View::DrawStrip(int32_t base) {
  ImageFrame* buffer = nullptr;
  ImageFrame* target = Acquire(&buffer);
  if (!target || !composition_) {
    if (buffer && display_.release) display_.release(buffer, display_.user);
    return kSysNoMemory;
  }
  // One block copy, so the composition and the previous-picture frame must share the same stride.
  std::memcpy(target->planes[0], composition_->planes[0],
              static_cast<size_t>(composition_->strides[0]) * display_.height);
  const int32_t bpp = FormatBitsPerPixel(display_.format) / 8;
  if (pattern_) {
    auto blend = bpp == 2 ? &PatternBlend16 : &PatternBlend24;
    blend(target->planes[0], display_.width, display_.height, pattern_->planes[0],
          pattern_->planes[0], pattern_->width, pattern_->height, stripPlace_.rect[0],
          stripPlace_.rect[1]);
  }
  // Counts items drawn as the placeholder, which StripTick reads to hold the speed. Cells beyond
  // the list are skipped and not counted, so nearing an end doesn't slow the strip.
  missing_ = 0;
  for (int32_t j = 0; j < animCount_; ++j) {
    const int32_t item = base + j - itemOffset_;
    if (item < 0 || item >= count_) continue;
    const ImageFrame* thumb = viewloader::Get(thumb_.object, item);
    const bool own = thumb != nullptr;
    if (!thumb) {
      thumb = placeholder_;
      ++missing_;
    }
    if (thumb) {
      const ImgIncRect cell = CellRect(animStart_[j], animLength_[j]);
      ThumbBlitFitted(target->planes[0], display_.width, display_.height, thumb, &cell,
                      display_.format, thumbCode_);
    }
    if (own) viewloader::GiveBack(thumb_.object, item);
  }
  PutToWindow(buffer, target);
  return kSysOk;
}

int32_t CIV3View::OnStripIdle(void* user) {
  static_cast<CIV3View*>(user)->StripEnd();
  return 0;
}

void CIV3View::StripEnd() {
  if (!strip_) return;
  idleArmed_ = false;
  if (animTimer_) SysTimerStop(animTimer_);
  anim_ = Anim::None;
  animCount_ = 0;
  speedLevel_ = 1;
  const int32_t n = stripPlace_.cells;
  // The resting cells are scaled once and kept, so the fade needs no thumbnails from the loader,
  // which is paused below. With three cells and index_ 5 they hold items 4, 5 and 6; a cell
  // outside the list stays empty.
  for (int32_t k = 0; k < n && k < 5; ++k) {
    std::free(stored_[k].pixels);
    stored_[k] = {};
    const int32_t item = index_ + k - n / 2;
    if (item < 0 || item >= count_) continue;
    const ImageFrame* thumb = viewloader::Get(thumb_.object, item);
    const bool own = thumb != nullptr;
    if (!thumb) thumb = placeholder_;
    if (thumb) {
      const ImgIncRect cell = CellRect(stripPlace_.layout.start[k],
                                       stripPlace_.layout.end[k] - stripPlace_.layout.start[k] + 1);
      stored_[k].pixels = ThumbScaleToBuffer(&stored_[k].width, &stored_[k].height, thumb, &cell,
                                             display_.format, thumbCode_);
    }
    if (own) viewloader::GiveBack(thumb_.object, item);
  }
  viewloader::Word(thumb_.object, kTEPropStoreFiles, 1);
  viewloader::Word(thumb_.object, kTEPropKeepOnSameRange, 0);
  viewloader::Run(thumb_.object, 0);
  // The full-size loader starts on the chosen item now, so its picture can arrive while the band
  // fades.
  viewloader::Range(full_.object, index_, index_);
  viewloader::Run(full_.object, 1);
  fadeInAfter_ = ItemFileType(index_) == 0;
  fadeAlpha_ = 255;
  lastStep_ = SysGetTickCount() - (kFadeTick + 1);
  FadeStep();
  Send(kViewEventTransition + 4, 0);
}

void CIV3View::FadeStep() {
  const uint32_t now = SysGetTickCount();
  if (now - lastStep_ <= kFadeTick) {
    Animate(Anim::Fade, kStripPeriod);
    return;
  }
  lastStep_ = now;
  // Alpha runs 230, 205 and so on to 5, then 0: eleven frames. It falls even when no buffer is
  // had, so the fade always ends.
  fadeAlpha_ = std::max(0, fadeAlpha_ - kFadeStep);
  ImageFrame* buffer = nullptr;
  if (ImageFrame* target = Acquire(&buffer); target && composition_) {
    // Each frame starts again from the composition, since blending onto the last one would add up
    // the fades.
    std::memcpy(target->planes[0], composition_->planes[0],
                static_cast<size_t>(composition_->strides[0]) * display_.height);
    if (pattern_)
      PatternBlendFaded(target->planes[0], display_.width, display_.height, pattern_->planes[0],
                        pattern_->planes[0], pattern_->width, pattern_->height, stripPlace_.rect[0],
                        stripPlace_.rect[1], fadeAlpha_, display_.format);
    for (int32_t k = 0; k < stripPlace_.cells && k < 5; ++k) {
      const StoredCell& c = stored_[k];
      if (!c.pixels) continue;
      const ImgIncRect cell = CellRect(stripPlace_.layout.start[k],
                                       stripPlace_.layout.end[k] - stripPlace_.layout.start[k] + 1);
      // Centres the stored picture: 64 pixels wide in a cell from 84 to 156 it starts at 88.
      const int32_t x = (cell.left + cell.right - c.width + 1) / 2;
      const int32_t y = (cell.top + cell.bottom - c.height + 1) / 2;
      FadedCopy(target->planes[0], display_.width, display_.height, c.pixels, c.width, c.height, x,
                y, 0, 0, -1, -1, fadeAlpha_, display_.format);
    }
    PutToWindow(buffer, target);
  } else if (buffer && display_.release) {
    display_.release(buffer, display_.user);
  }
  if (fadeAlpha_ > 0) {
    Animate(Anim::Fade, kStripPeriod);
    return;
  }
  fadeAlpha_ = 255;
  progress_ = -1;
  // Frees the pattern and its share of the budget before ShowItem runs. The strip flags are
  // cleared before it too, and the transition's end is sent last, once the item has been handed
  // on.
  FreeStrip();
  // The loader may already hold the picture under the centre cell.
  if (animTimer_) SysTimerStop(animTimer_);
  anim_ = Anim::None;
  transition_ = strip_ = false;
  ShowItem(index_, false, fadeInAfter_);
  Send(kViewEventTransition, 0);
}

void CIV3View::FreeStrip() {
  for (StoredCell& c : stored_) {
    std::free(c.pixels);
    c = {};
  }
  if (pattern_) {
    // The size is read from the pattern, so this must come before the frame is destroyed. Pointers
    // are nulled, so a second call frees nothing twice.
    GiveBack(FrameByteSize(pattern_->format, pattern_->width, pattern_->height));
    FrameDestroy(pattern_);
    pattern_ = nullptr;
  }
  if (idleTimer_) SysTimerStop(idleTimer_);
  idleArmed_ = false;
  animCount_ = 0;
}
