// The animated GIF player: orientation and fitting, the compositor's
// canvas drawn into the caller's surface (turned through a frame
// conversion, clipped to the surface), frame delays on the timer, and
// the component entries.
#include "media/gifanim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/frameroutines.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "media/imgtype.h"
#include "media/sys.h"

namespace {

// Orient compares the fit mode with these two only: kOrientKeep switches the automatic quarter
// turn off, kOrientTurn picks the clockwise table, and any other stored value takes the
// counterclockwise one.
constexpr uint32_t kOrientKeep = 0xA00010;
constexpr uint32_t kOrientTurn = 0xA00011;
constexpr uint32_t kPropOrientation = 0xA60004;
constexpr uint32_t kPropRotation = 0xA60009;

bool KnownFormat(uint32_t f) {
  return f == 0x15000454 || f == 0x15001454 || f == 0x16000777 || f == 0x16001777;
}

// Clearing the whole record leaves planes[0] null, which Render and Draw read as "no canvas yet",
// and makes a second call harmless.
void FreeCanvas(ImageFrame* f) {
  if (f->planes[0]) FrameFreePlanes(f);
  *f = {};
}

}  // namespace

GifAnimator::GifAnimator(SysCompMgr* manager, SysPool pool) : manager_(manager), pool_(pool) {}

GifAnimator::~GifAnimator() {
  // The timer goes first: no frame step reaches a player being destroyed.
  if (timer_) {
    SysTimerStop(timer_);
    SysTimerDestroy(timer_);
  }
  // The compositor was created over stream_, so it goes before the stream is closed.
  GifCompDestroy(comp_);
  if (stream_) SysFileClose(stream_);
  FreeCanvas(&canvas_);
}

// Kind 1 takes a path and kind 2 a stream that is already open. Either way the player owns the
// stream afterwards and closes it on the next Open or in the destructor. The new source is opened
// before the old animation is torn down, so a path that cannot be opened leaves the current one in
// place.
int32_t GifAnimator::Open(int32_t kind, const void* source) {
  if (!enabled_) return kSysOk;
  if (!source) return kSysBadArg;
  SysFile* stream = nullptr;
  if (kind == 1) {
    stream = SysFileOpen(static_cast<const WCHAR*>(source), 1);
    if (!stream) return kGifOpenFailed;
  } else if (kind == 2) {
    stream = static_cast<SysFile*>(const_cast<void*>(source));
  } else {
    return kSysBadArg;
  }
  if (timer_) SysTimerStop(timer_);
  GifCompDestroy(comp_);
  comp_ = nullptr;
  // A caller may hand in the stream already held; closing it here would kill the source about to
  // be read.
  if (stream_ && stream_ != stream) SysFileClose(stream_);
  stream_ = stream;
  // The delays of every frame, read once through a session of their own.
  delays_.clear();
  SysFileSeek(stream_, 0, 0);
  ImgDecSession* s = nullptr;
  if (int32_t st = ImgDecOpen(manager_, stream_, kClassGifDecoder, &s)) return st;
  int32_t size[2] = {};
  ImgDecGetProp(s, kImgPropSize, size, 8);
  picW_ = size[0], picH_ = size[1];
  // The frame count is found by asking for frames until the decoder refuses one, with 4096 as the
  // ceiling. Step later uses the length of delays_ as that count.
  for (int32_t i = 0; i < 4096; ++i) {
    ImgFrameRecord f{};
    if (ImgDecSetProp(s, kImgPropFrameIndex, &i, 4) != kSysOk ||
        ImgDecGetProp(s, kImgPropFrame, &f, sizeof f) != kSysOk)
      break;
    delays_.push_back(f.delay);
  }
  ImgDecClose(s);
  // The session above moved the read position, and the compositor shares the stream, so it is
  // rewound again.
  SysFileSeek(stream_, 0, 0);
  if (int32_t st = GifCompCreate(manager_, stream_, &comp_)) {
    comp_ = nullptr;
    return st;
  }
  if (picW_ <= 0 || picH_ <= 0) return kSysCompFail;
  state_ = kStopped;
  frame_ = 0;
  // With a display already set, the first frame shows at once while the state stays stopped.
  // Otherwise SetDisplay does this work later.
  if (hasDisplay_) {
    if (int32_t st = Prepare()) return st;
    Render();
  }
  if (!timer_) return SysTimerCreate(&timer_);
  return kSysOk;
}

// Takes the picture size in w and h and returns the size after turning, with the conversion code
// for Draw. A 320x240 picture at angle 0 on a 240x400 display under kOrientTurn is landscape
// against portrait, so the size becomes 240x320 and the code cw[0] = 3. The automatic turn is
// added to the set angle: starting from 90 degrees, code 3 would become 6.
void GifAnimator::Orient(int32_t* w, int32_t* h, int32_t* code) const {
  *code = 0;
  if (angle_ == 90) *code = 3, std::swap(*w, *h);
  if (angle_ == 180) *code = 6;
  if (angle_ == 270) *code = 5, std::swap(*w, *h);
  if (fitMode_ != kOrientKeep) {
    const bool picLandscape = *w > *h, dispLandscape = display_.width > display_.height;
    // Equal sides count as not landscape, for picture and display alike.
    if (picLandscape != dispLandscape) {
      std::swap(*w, *h);
      static const int32_t cw[7] = {3, 0, 0, 6, 0, 0, 5};   // 0->3->6->5->0
      static const int32_t ccw[7] = {5, 0, 0, 0, 0, 6, 3};  // 0->5, 3->0, 6->3, 5->6
      if (fitMode_ == kOrientTurn)
        *code = *code == 5 ? 0 : cw[*code];
      else
        *code = *code == 3 ? 0 : ccw[*code];
    }
  }
}

// Rebuilds everything that depends on the display, the picture size or the orientation, and
// rewinds to frame 0. The canvas holds only fill afterwards, so callers follow it with Render.
int32_t GifAnimator::Prepare() {
  if (!hasDisplay_ || !comp_) return kSysNotAvailable;
  int32_t w = picW_, h = picH_;
  Orient(&w, &h, &code_);
  const bool swap = code_ == 3 || code_ == 5;
  // The compositor fits the unturned picture into the box and starts over.
  int32_t bw = swap ? display_.height : display_.width;
  // Codes 3 and 5 are quarter turns, so the box is offered with its sides exchanged: a 240x400
  // display gives 400x240, which fits the display once Draw has turned it. The sizes go in by
  // pointer, and the canvas is built from what they hold after the call.
  int32_t bh = swap ? display_.width : display_.height;
  if (int32_t st = GifCompReset(comp_)) return st;
  if (int32_t st = GifCompPrepare(comp_, display_.format, 0, &bw, &bh)) return st;
  FreeCanvas(&canvas_);
  canvas_.format = display_.format;
  canvas_.width = bw;
  canvas_.height = bh;
  if (FrameAllocPlanes(&canvas_) != kSysOk) return kSysNoMemory;
  std::memset(canvas_.planes[0], 0xFF, static_cast<size_t>(canvas_.strides[0]) * bh);
  canvasW_ = bw, canvasH_ = bh;
  frame_ = 0;
  return kSysOk;
}

// Moves the compositor on by one frame and shows it. Draw alone repeats the canvas, which is why
// Redraw does not advance the animation.
int32_t GifAnimator::Render() {
  if (!comp_ || !canvas_.planes[0]) return kSysNotAvailable;
  const int32_t st = GifCompRenderNext(comp_, canvas_.planes[0], canvas_.strides[0]);
  if (st != kSysOk) return st;
  return Draw();
}

int32_t GifAnimator::Draw() {
  if (!hasDisplay_ || !canvas_.planes[0]) return kSysNotAvailable;
  ImageFrame* surface = nullptr;
  // Nothing returns early once the surface is acquired, so each successful acquire is matched by
  // one present and one release.
  if (display_.acquire(&surface, display_.width, display_.height, display_.user) != kSysOk ||
      !surface)
    return 1;
  const int32_t win[4] = {0, 0, display_.width, display_.height};
  if (display_.erase) display_.erase(surface, win, display_.user);
  ImageFrame turned{};
  const ImageFrame* src = &canvas_;
  if (code_ != 0) {
    const bool swap = code_ == 3 || code_ == 5;
    turned.format = canvas_.format;
    turned.width = swap ? canvas_.height : canvas_.width;
    turned.height = swap ? canvas_.width : canvas_.height;
    // If the turned copy cannot be allocated or converted, src still points at the canvas and the
    // unturned picture is drawn.
    if (FrameAllocPlanes(&turned) == kSysOk && FrameConvert(&turned, &canvas_, code_) == kSysOk)
      src = &turned;
  }
  // Centred, and written only inside the surface's width, height and pitch.
  const int32_t bpp = FormatBitsPerPixel(display_.format) / 8;
  const int32_t sh = surface->height < 0 ? -surface->height : surface->height;
  const int32_t pitch = surface->strides[0] < 0 ? -surface->strides[0] : surface->strides[0];
  // The usable width is the smaller of the stated width and what a row can hold: a pitch of 640
  // bytes at 2 bytes per pixel allows 320 pixels.
  const int32_t sw = bpp ? std::min(surface->width, pitch / bpp) : 0;
  const int32_t x0 = (display_.width - src->width) / 2, y0 = (display_.height - src->height) / 2;
  if (surface->planes[0] && bpp > 0) {
    for (int32_t y = 0; y < src->height; ++y) {
      const int32_t dy = y0 + y;
      if (dy < 0 || dy >= sh) continue;
      // Offsets turn negative when the picture is larger than the display. With a display and
      // surface 240 wide and a picture 300 wide, x0 is -30, from is 30 and to is 270, so the
      // middle 240 pixels land in columns 0 to 239.
      const int32_t from = std::max(0, -x0), to = std::min(src->width, sw - x0);
      if (to <= from) continue;
      // A negative height marks rows stored bottom-up: with 100 rows, display row 0 is written to
      // stored row 99.
      uint8_t* d = surface->planes[0] +
                   static_cast<ptrdiff_t>(surface->height < 0 ? sh - 1 - dy : dy) * pitch;
      std::memcpy(d + (x0 + from) * bpp,
                  src->planes[0] + static_cast<ptrdiff_t>(y) * src->strides[0] + from * bpp,
                  static_cast<size_t>(to - from) * bpp);
    }
  }
  if (turned.planes[0]) FrameFreePlanes(&turned);
  display_.present(surface, win, display_.user);
  display_.release(surface, display_.user);
  return kSysOk;
}

// The record is copied, so it need not outlive the call, but its callbacks and user pointer must.
// If an animation is open it restarts at frame 0 on the new display, and a failure there is not
// reported.
int32_t GifAnimator::SetDisplay(const ViewDisplay* d) {
  if (!enabled_) return kSysOk;
  if (!d || !d->width || !d->height || !d->present || !d->acquire || !d->release) return kSysBadArg;
  if (!KnownFormat(d->format)) return kSysCompFail;
  display_ = *d;
  hasDisplay_ = true;
  if (comp_ && Prepare() == kSysOk) Render();
  return kSysOk;
}

// Unknown ids, wrong sizes and null values are ignored with kSysOk; only an angle that is not a
// quarter turn is refused. A stored value takes effect at the next Prepare, not on the picture now
// shown.
int32_t GifAnimator::SetProp(uint32_t id, const void* value, int32_t size) {
  if (!enabled_) return kSysOk;
  if ((id != kPropRotation && id != kPropOrientation) || size != 4 || !value) return kSysOk;
  int32_t v;
  std::memcpy(&v, value, 4);
  if (id == kPropRotation) {
    if (v != 0 && v != 90 && v != 180 && v != 270) return kSysBadArg;
    angle_ = v;
  } else {
    fitMode_ = static_cast<uint32_t>(v);
  }
  return kSysOk;
}

int32_t GifAnimator::GetProp(uint32_t id, void* value, int32_t size) {
  if (!enabled_) return kSysOk;
  if ((id != kPropRotation && id != kPropOrientation) || size != 4 || !value) return kSysOk;
  const int32_t v = id == kPropRotation ? angle_ : static_cast<int32_t>(fitMode_);
  std::memcpy(value, &v, 4);
  return kSysOk;
}

int32_t GifAnimator::SetCallback(ViewEventFn fn, void* user) {
  if (!enabled_) return kSysOk;
  event_ = fn;
  user_ = user;
  return kSysOk;
}

// From stopped, the first step comes after 10 ms; from paused, wait_ still holds what Pause left
// of the current frame's time.
int32_t GifAnimator::Play() {
  if (!enabled_) return kSysOk;
  if (state_ == kPlaying || state_ == kNothing || !timer_) return kSysNotAvailable;
  if (state_ == kStopped) wait_ = 10;
  const int32_t st = SysTimerStart(timer_, wait_, &GifAnimator::OnTimer, this);
  start_ = SysGetTickCount();
  if (st == kSysOk) state_ = kPlaying;
  return st;
}

int32_t GifAnimator::Pause() {
  if (!enabled_ || state_ != kPlaying || !hasDisplay_ || !comp_) return kSysNotAvailable;
  const int32_t st = SysTimerStop(timer_);
  const uint32_t elapsed = SysGetTickCount() - start_;
  // Pausing 30 ms into a wait of 100 leaves 70 for Play, and an overdue frame leaves 0. The
  // unsigned subtraction above stays right when the tick counter wraps.
  wait_ = elapsed < wait_ ? wait_ - elapsed : 0;
  if (st == kSysOk) state_ = kPaused;
  return st;
}

int32_t GifAnimator::Stop(int32_t redraw) {
  if (!enabled_ || (state_ != kPlaying && state_ != kPaused) || !hasDisplay_ || !comp_)
    return kSysNotAvailable;
  SysTimerStop(timer_);
  if (redraw && Prepare() == kSysOk) Render();
  state_ = kStopped;
  frame_ = 0;
  // The event comes last, so the callback finds the player already stopped at frame 0.
  if (event_) event_(kGifEventStopped, 0, user_);
  return kSysOk;
}

int32_t GifAnimator::Redraw() {
  if (!enabled_ || state_ == kNothing || !hasDisplay_ || !comp_) return kSysNotAvailable;
  return Draw();
}

int32_t GifAnimator::Enable(int32_t flag) {
  // Set before Play, which does nothing while the player is disabled. When disabling, a tick that
  // still arrives is turned away at the top of Step.
  enabled_ = flag;
  if (flag)
    Play();
  else if (state_ != kNothing)
    state_ = kStopped;
  return kSysOk;
}

int32_t GifAnimator::OnTimer(void* user) { return static_cast<GifAnimator*>(user)->Step(); }

// Runs one frame per tick: it stops the timer, draws the frame due, then starts the timer again
// with that frame's own delay. Running past the last frame or failing on the way ends in Stop(1),
// which shows the first frame again and raises the stopped event.
int32_t GifAnimator::Step() {
  if (!enabled_ || state_ != kPlaying) return kSysOk;
  SysTimerStop(timer_);
  const uint32_t began = SysGetTickCount();
  // The index is the frame due. Frame 0 is due after Open and after a stop,
  // which drew it already: the compositor starts over and draws it again,
  // so it stays for its own delay (a looping GIF does not flash it).
  if (frame_ >= static_cast<int32_t>(delays_.size())) {
    Stop(1);
    return kSysOk;
  }
  int32_t st = frame_ == 0 ? GifCompReset(comp_) : kSysOk;
  if (st == kSysOk) st = Render();
  if (st != kSysOk) {
    Stop(1);
    return st;
  }
  const uint32_t took = SysGetTickCount() - began;
  // GIF delays are in hundredths of a second, hence the factor 10, with a floor of 70 ms. A delay
  // of 5 gives 50, raised to 70; if drawing took 25 ms, the wait is 45.
  const uint32_t want = std::max<uint32_t>(10u * delays_[frame_], 70u);
  ++frame_;
  wait_ = took < want ? std::max<uint32_t>(want - took, 10u) : 10u;
  start_ = SysGetTickCount();
  if (int32_t a = SysTimerStart(timer_, wait_, &GifAnimator::OnTimer, this)) {
    Stop(1);
    return a;
  }
  return kSysOk;
}

// ---- the component ------------------------------------------------------------------

namespace {

struct GifComponent {
  const SysEntry* entries;
  SysCompMgr* manager;
  GifAnimator* player;
  SysPool pool;
};

// Declares p and returns from the enclosing function when there is no object or no player, so it
// must stand as a plain statement at the start of an entry returning int32_t.
#define GA_PLAYER(o)                                      \
  if (!(o)) return kSysBadArg;                            \
  GifAnimator* p = static_cast<GifComponent*>(o)->player; \
  if (!p) return kSysCompFail

// A repeated call keeps the existing player. Allocation failure comes back as a status instead of
// an exception crossing the entry table.
int32_t GAInit(void* o, const void*) {
  if (!o) return kSysBadArg;
  auto* c = static_cast<GifComponent*>(o);
  if (c->player) return kSysOk;
  c->player = new (std::nothrow) GifAnimator(c->manager, c->pool);
  return c->player ? kSysOk : kSysNoMemory;
}
// Deleting the player stops its timer before the component's memory returns to its pool. The
// object pointer is dead afterwards.
int32_t GAUninit(void* o) {
  if (!o) return kSysBadArg;
  auto* c = static_cast<GifComponent*>(o);
  delete c->player;
  SysMemFree(c->pool, c);
  return kSysOk;
}
int32_t GAClassId(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kClassGifAnimation;
  return kSysOk;
}
int32_t GAVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                  int32_t capacity) {
  if (major) *major = 3;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text && capacity > 0) SysFormatVersion(3, 0, 0, u"05152007", text, capacity);
  return kSysOk;
}
int32_t GAEnable(void* o, int32_t flag) {
  GA_PLAYER(o);
  return p->Enable(flag);
}
int32_t GANone(void* o) { return o ? kSysOk : kSysBadArg; }
int32_t GAGetProp(void* o, uint32_t id, void* v, int32_t size) {
  GA_PLAYER(o);
  return p->GetProp(id, v, size);
}
int32_t GASetProp(void* o, uint32_t id, const void* v, int32_t size) {
  GA_PLAYER(o);
  return p->SetProp(id, v, size);
}
int32_t GASetCallback(void* o, ViewEventFn fn, void* user) {
  GA_PLAYER(o);
  return p->SetCallback(fn, user);
}
int32_t GASetDisplay(void* o, const ViewDisplay* d) {
  GA_PLAYER(o);
  return p->SetDisplay(d);
}
int32_t GARedraw(void* o) {
  GA_PLAYER(o);
  return p->Redraw();
}
int32_t GAOpen(void* o, int32_t kind, int32_t, const void* source) {
  GA_PLAYER(o);
  return p->Open(kind, source);
}
int32_t GAPlay(void* o) {
  GA_PLAYER(o);
  return p->Play();
}
int32_t GAPause(void* o) {
  GA_PLAYER(o);
  return p->Pause();
}
int32_t GAStop(void* o) {
  GA_PLAYER(o);
  return p->Stop(1);
}
int32_t GAUnsupported(void* o) {
  GA_PLAYER(o);
  return kSysCompFail;
}
#undef GA_PLAYER

// The casts erase the signatures, so the compiler cannot catch an entry in the wrong slot or with
// changed parameters.
const SysEntry kGAEntries[16] = {
    reinterpret_cast<SysEntry>(&GAInit),        reinterpret_cast<SysEntry>(&GAUninit),
    reinterpret_cast<SysEntry>(&GAClassId),     reinterpret_cast<SysEntry>(&GAVersion),
    reinterpret_cast<SysEntry>(&GAEnable),      reinterpret_cast<SysEntry>(&GANone),
    reinterpret_cast<SysEntry>(&GAGetProp),     reinterpret_cast<SysEntry>(&GASetProp),
    reinterpret_cast<SysEntry>(&GASetCallback), reinterpret_cast<SysEntry>(&GASetDisplay),
    reinterpret_cast<SysEntry>(&GARedraw),      reinterpret_cast<SysEntry>(&GAOpen),
    reinterpret_cast<SysEntry>(&GAPlay),        reinterpret_cast<SysEntry>(&GAPause),
    reinterpret_cast<SysEntry>(&GAStop),        reinterpret_cast<SysEntry>(&GAUnsupported)};

int32_t GAFactory(SysCompMgr* manager, void** object) {
  if (!manager || !object) return kSysBadArg;
  SysPool pool = nullptr;
  SysCompMgrGetProp(manager, kPropMemoryPool, &pool, sizeof(pool));
  auto* c = static_cast<GifComponent*>(SysMemAlloc(pool, sizeof(GifComponent)));
  if (!c) return kSysNoMemory;
  // The memory comes without a constructor; zeroing makes player null, which GAInit tests before
  // creating one.
  std::memset(c, 0, sizeof(*c));
  c->entries = kGAEntries;
  c->manager = manager;
  c->pool = pool;
  *object = c;
  return kSysOk;
}

}  // namespace

int32_t GifAnimationRegister(SysCompMgr* manager) {
  if (!manager) return kSysBadArg;
  return SysCompMgrRegister(manager, kClassGifAnimation, 0, 0, 0, &GAFactory);
}
