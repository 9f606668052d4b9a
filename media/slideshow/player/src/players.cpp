// The still and GIF slide players and the helpers the slideshow shares.
#include <algorithm>
#include <new>

#include "media/blitter.h"
#include "media/frameroutines.h"
#include "media/slideshow.h"
#include "media/sys.h"

// Nothing is kept between calls: each one seeds from the tick count and takes a single generator
// step, so two calls within one tick return the same number. Bits 16 to 30 are kept, giving 0 to
// 32767; a tick count of 0 gives 38.
int32_t SlideRandom() {
  // The device's C library generator, seeded with the tick count.
  uint32_t seed = SysGetTickCount();
  seed = seed * 214013u + 2531011u;
  return static_cast<int32_t>((seed >> 16) & 0x7FFF);
}

// Header and planes come together or not at all: null means neither is left for the caller to
// free. A frame returned from here is given back through SlideFrameFree.
ImageFrame* SlideFrameAlloc(uint32_t format, int32_t width, int32_t height) {
  auto* f = new (std::nothrow) ImageFrame{};
  if (!f) return nullptr;
  f->format = format;
  f->width = width;
  f->height = height;
  if (FrameAllocPlanes(f) != kSysOk) {
    delete f;
    return nullptr;
  }
  return f;
}

// Null is accepted, so callers pass members without testing them. The planes go first because the
// header holds their pointers. The caller's own pointer is not cleared, so a member that lives on
// must be set to null or replaced.
void SlideFrameFree(ImageFrame* frame) {
  if (!frame) return;
  FrameFreePlanes(frame);
  delete frame;
}

// Only the size of r is read; its position is overwritten. A rectangle that fits keeps its size:
// 300x200 inside 0,0,800,480 becomes 250,140,550,340. When the space left over is odd, the extra
// pixel falls on the right or bottom.
void RectFitCenter(const int32_t full[4], int32_t r[4]) {
  const int32_t fw = full[2] - full[0], fh = full[3] - full[1];
  int32_t w = r[2] - r[0], h = r[3] - r[1];
  if (w > fw || h > fh) {
    int32_t tw = 0, th = 0;
    FitSizeNoUpscale(w, h, &tw, &th, fw, fh);
    w = tw, h = th;
  }
  r[0] = full[0] + (fw - w) / 2;
  r[1] = full[1] + (fh - h) / 2;
  r[2] = r[0] + w;
  r[3] = r[1] + h;
}

namespace {

bool Is16Bit(uint32_t format) { return format == 0x15000454 || format == 0x15001454; }

}  // namespace

// ---- still pictures -------------------------------------------------------------

CStillPlayer::~CStillPlayer() { SlideFrameFree(converted_); }

int32_t CStillPlayer::Open(SlideSurface* surface, const WCHAR*, SysCompMgr*) {
  if (!surface) return kSysBadArg;
  surface_ = surface;
  return kSysOk;
}

// The time becomes a frame count using the fps_ of this moment, so the frame rate has to be set
// first. The division comes first and keeps whole seconds: 2500 ms at 20 fps gives 40 frames.
int32_t CStillPlayer::SetTiming(int32_t displayMs, int32_t) {
  frames_ = displayMs / 1000 * fps_;
  counter_ = 0;
  return kSysOk;
}

int32_t CStillPlayer::Load(const ImageFrame* picture) {
  if (!picture || !surface_) return kSysBadArg;
  picture_ = picture;
  // The old copy goes before the new one is tried, so after a failed Load, Draw returns
  // kSysNotAvailable instead of showing the previous slide.
  SlideFrameFree(converted_);
  converted_ = nullptr;
  // A negative height marks a bottom-up picture. Sizes are worked out from the absolute value,
  // while the source description below keeps the sign for the blitter.
  int32_t w = picture->width, h = std::abs(picture->height), orientation = 0;
  // The picture is turned only when one of picture and surface is wide and the other is not:
  // 1600x1200 for a 480x800 surface is fitted as 1200x1600. A square counts as not wide.
  if ((fitRotate_ == kFitTurnOneWay || fitRotate_ == kFitTurnOtherWay) &&
      (w > h) != (surface_->width > surface_->height)) {
    std::swap(w, h);
    orientation = fitRotate_ == kFitTurnOneWay ? 3 : 5;
  }
  int32_t tw = 0, th = 0;
  FitSizeNoUpscale(w, h, &tw, &th, surface_->width, surface_->height);
  ImageFrame* out = SlideFrameAlloc(surface_->format, tw, th);
  if (!out) return kSysNoMemory;
  const BlitImageDesc dst{surface_->format, tw, th, nullptr};
  const BlitImageDesc src{picture->format, picture->width, picture->height, nullptr};
  BlitParams params{};
  params.sampling = 2;
  params.orientation = orientation;
  params.level = 256;
  Blitter* blit = nullptr;
  if (BlitterCreate(&dst, &src, &params, &blit) != kSysOk || !blit) {
    SlideFrameFree(out);
    return kSysBadArg;
  }
  const int32_t rect[4] = {0, 0, tw, th};
  const int32_t st =
      BlitterRun(blit, out->planes, rect, out->strides, picture->planes, picture->strides);
  BlitterDestroy(blit);
  if (st != kSysOk) {
    SlideFrameFree(out);
    return st;
  }
  converted_ = out;
  return kSysOk;
}

// The copy made by Load already has the surface's format and orientation, so drawing is a plain
// row copy into the locked buffer.
int32_t CStillPlayer::Draw() {
  if (!surface_ || !converted_) return kSysNotAvailable;
  const int32_t full[4] = {0, 0, surface_->width, surface_->height};
  int32_t r[4] = {0, 0, converted_->width, std::abs(converted_->height)};
  RectFitCenter(full, r);
  ImageFrame* buffer = nullptr;
  const int32_t locked = surface_->lock(&buffer, surface_->width, surface_->height, surface_->user);
  if (locked != kSysOk) return locked;
  if (!buffer) return kSysBadArg;
  const int32_t pitch = buffer->strides[0];
  // The whole buffer is cleared first, because a picture smaller than the surface leaves borders
  // that the row copy does not touch.
  SysMemSet(buffer->planes[0], 0, static_cast<size_t>(pitch) * surface_->height);
  const int32_t bpp = Is16Bit(surface_->format) ? 2 : 3;
  const int32_t rows = r[3] - r[1];
  const int32_t bytes = std::min(converted_->width, r[2] - r[0]) * bpp;
  // With 200 rows placed at top 140, row 0 goes to buffer row 140, or to row 339 when the buffer
  // is bottom-up.
  for (int32_t y = 0; y < rows; ++y) {
    // A bottom-up buffer keeps the picture upright: rows from the bottom.
    const int32_t dy = buffer->height < 0 ? r[1] + rows - 1 - y : r[1] + y;
    uint8_t* d = buffer->planes[0] + static_cast<ptrdiff_t>(pitch) * dy + r[0] * bpp;
    const uint8_t* s = converted_->planes[0] + static_cast<ptrdiff_t>(converted_->strides[0]) * y;
    SysMemCopy(d, s, static_cast<size_t>(bytes));
  }
  surface_->present(buffer, full, surface_->user);
  surface_->unlock(buffer, surface_->user);
  return kSysOk;
}

// With frames_ at 40, the first 39 calls return 0 and the 40th returns -1, which
// CSlidePlayer::OnTimer reads as the end of the slide. A failed Draw still counts as a frame, so
// the slide ends on time. The counter is reset for the next picture.
int32_t CStillPlayer::Step() {
  Draw();
  counter_ += 1;
  if (static_cast<uint32_t>(counter_) >= static_cast<uint32_t>(frames_)) {
    counter_ = 0;
    return -1;
  }
  return 0;
}

// ---- animated GIFs --------------------------------------------------------------

namespace {

// These signatures belong to numbered entries of the animation component: 7 takes properties, 8
// the callback, 9 the surface, 11 the source, 12 plays, 13 pauses and 14 stops. Number and type
// are paired by hand at each call, so change both together.
typedef int32_t (*AnimPropFn)(void*, uint32_t, const void*, int32_t);
typedef int32_t (*AnimNotifyFn)(void*, SlideNotifyFn, void*);
typedef int32_t (*AnimSurfaceFn)(void*, const SlideSurface*);
typedef int32_t (*AnimWordFn)(void*, int32_t);
typedef int32_t (*AnimSourceFn)(void*, int32_t, int32_t, const WCHAR*);
typedef int32_t (*AnimPlayFn)(void*);
typedef int32_t (*AnimTwoFn)(void*, int32_t, int32_t);

}  // namespace

CGIFPlayer::~CGIFPlayer() {
  if (component_) SysCompUninit(component_);
  if (timer_) SysTimerDestroy(timer_);
}

// The timer and component are kept if they exist already, and after a failure they stay for the
// destructor to release. Rotation, surface and callback are handed over before the source is
// named. Only the two property calls have their results ignored.
int32_t CGIFPlayer::Open(SlideSurface* surface, const WCHAR* path, SysCompMgr* manager) {
  manager_ = manager;
  if (!surface || !path || !manager) return kSysBadArg;
  if (!timer_) {
    const int32_t st = SysTimerCreate(&timer_);
    if (st != kSysOk) return st;
  }
  if (!component_) {
    const int32_t st = SysCompMgrCreateInstance(manager, kClassAnimationPlayer, &component_);
    if (st != kSysOk) {
      component_ = nullptr;
      return st;
    }
    if (!component_) return kSysBadArg;
  }
  int32_t st = SysCompInit(component_, nullptr);
  if (st != kSysOk) return st;
  SysCompEntry<AnimPropFn>(component_, 7)(component_, kSlidePropRotation, &rotation_, 4);
  SysCompEntry<AnimPropFn>(component_, 7)(component_, kSlidePropFitRotate, &fitRotate_, 4);
  st = SysCompEntry<AnimSurfaceFn>(component_, 9)(component_, surface);
  if (st != kSysOk) return st;
  surface_ = surface;
  st = SysCompEntry<AnimNotifyFn>(component_, 8)(component_, &CGIFPlayer::OnPlayerEvent, this);
  if (st != kSysOk) return st;
  return SysCompEntry<AnimSourceFn>(component_, 11)(component_, 1, 4, path);
}

int32_t CGIFPlayer::SetTiming(int32_t displayMs, int32_t) {
  // A negative time is raised to 0 before the cast; as an unsigned number, -1 would be a display
  // time of about 49 days.
  display_ = static_cast<uint32_t>(std::max(displayMs, 0));
  return kSysOk;
}

// startTick_ and remaining_ work as a pair: remaining_ is the display time that was left at
// startTick_. Whoever changes one must bring the other into line, as Resume and OnPlayerEvent do.
int32_t CGIFPlayer::Start() {
  if (!component_) return kSysBadArg;
  startTick_ = SysGetTickCount();
  finished_ = 0;
  SysTimerStart(timer_, display_, &CGIFPlayer::OnDisplayTimer, this);
  remaining_ = display_;
  return SysCompEntry<AnimPlayFn>(component_, 12)(component_);
}

int32_t CGIFPlayer::Pause(int32_t a, int32_t b) {
  if (!component_) return kSysNotAvailable;
  SysCompEntry<AnimTwoFn>(component_, 13)(component_, a, b);
  if (!timer_) return kSysNotAvailable;
  const int32_t st = SysTimerStop(timer_);
  // Unsigned subtraction stays right when the tick counter wraps. Pausing a 5000 ms slide after
  // 1800 ms leaves 3200 ms for Resume.
  const uint32_t elapsed = SysGetTickCount() - startTick_;
  remaining_ = elapsed < remaining_ ? remaining_ - elapsed : 0;
  return st;
}

int32_t CGIFPlayer::Resume() {
  if (!component_) return kSysNotAvailable;
  // The timer gets only the time left, and startTick_ restarts so that the paused interval is not
  // counted against the slide.
  SysTimerStart(timer_, remaining_, &CGIFPlayer::OnDisplayTimer, this);
  startTick_ = SysGetTickCount();
  return SysCompEntry<AnimPlayFn>(component_, 12)(component_);
}

int32_t CGIFPlayer::Stop(int32_t a, int32_t b) {
  if (!component_) return kSysNotAvailable;
  return SysCompEntry<AnimTwoFn>(component_, 14)(component_, a, b);
}

int32_t CGIFPlayer::Redraw() {
  if (!component_) return kSysNotAvailable;
  return SysCompEntry<AnimWordFn>(component_, 10)(component_, 0);
}

int32_t CGIFPlayer::Reset() {
  if (!component_) return kSysBadArg;
  return SysCompEntry<AnimSurfaceFn>(component_, 9)(component_, surface_);
}

int32_t CGIFPlayer::OnDisplayTimer(void* self) {
  auto* p = static_cast<CGIFPlayer*>(self);
  if (p->component_) SysCompEntry<AnimTwoFn>(p->component_, 14)(p->component_, 0, 0);
  p->finished_ = 1;
  return 0;
}

// Replays the animation until the display time is used up. With 5000 ms and a 2000 ms pass, 3000
// ms are left after the first pass and 1000 ms after the second, and both start another; the
// display timer normally ends the third one early.
void CGIFPlayer::OnPlayerEvent(uint32_t event, int32_t, void* self) {
  if (event != kAnimationPassEnd) return;
  auto* p = static_cast<CGIFPlayer*>(self);
  const uint32_t now = SysGetTickCount();
  const uint32_t elapsed = now - p->startTick_;
  if (elapsed > p->display_) {
    p->remaining_ = 0;
    return;
  }
  p->remaining_ = elapsed < p->remaining_ ? p->remaining_ - elapsed : 0;
  if (p->remaining_ > 0 && p->component_) {
    p->startTick_ = now;
    SysCompEntry<AnimPlayFn>(p->component_, 12)(p->component_);
  }
}
