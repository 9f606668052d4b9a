// The slideshow player: the picture list decoded ahead by the thumbnail
// engine, one slide at a time on the still, GIF or transition player,
// stepped from one 5 ms one-shot timer.
#include <algorithm>
#include <new>

#include "media/slideshow.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"

namespace {

// Signatures for the thumbnail engine's numbered entries: 4 sets the active state, 7 a property, 8
// the callback, 11 fetches a picture, 12 takes an index and 13 sets the range. As with the GIF
// component, number and type must be changed together.
typedef int32_t (*TEPropFn)(void*, uint32_t, const void*, int32_t);
typedef int32_t (*TENotifySetFn)(void*, TENotifyFn, void*);
typedef int32_t (*TEGetThumbFn)(void*, int32_t, ImageFrame**, int32_t*, int32_t*);
typedef int32_t (*TEIndexFn)(void*, int32_t);
typedef int32_t (*TERangeFn)(void*, int32_t, int32_t);
typedef int32_t (*TEActiveFn)(void*, int32_t);

// The length includes the terminator. The source's path callback gets a buffer this long without
// being told its size, so it must write at most 255 characters and the terminating zero.
constexpr int32_t kPathChars = 256;

// Only the text from the last dot counts, in either case: "a.GIF" matches, while "a.gif.jpg" and a
// name without a dot do not.
bool IsGifPath(const WCHAR* path) {
  const WCHAR* dot = SysWcsRChr(path, u'.');
  return dot && SysWcsICmp(dot, u".gif") == 0;
}

}  // namespace

// The timer goes first so that no tick is pending while the rest is taken down. The engine goes
// last, after the players that were given its pictures.
CSlidePlayer::~CSlidePlayer() {
  if (timer_) {
    SysTimerStop(timer_);
    SysTimerDestroy(timer_);
  }
  SysMemFree(pool_, status_);
  for (WCHAR* p : pairs_) SysMemFree(pool_, p);
  delete gifPlayer_;
  delete stillPlayer_;
  delete transitionPlayer_;
  delete effectMgr_;
  if (engine_) SysCompUninit(engine_);
}

int32_t CSlidePlayer::Init(SysCompMgr* manager) {
  manager_ = manager;
  if (!manager) return kSysBadArg;
  // Either may be registered already by the host.
  ThumbEngineRegister(manager);
  TGRegister(manager);
  // Settings return to their defaults here, so Init has to come before the properties are set.
  settings_ = EffectSettings{};
  return kSysOk;
}

// While the player is inactive, values are ignored and success is reported, so SetActive has to
// come first. Values are only stored here: Play passes rotation and fit to the transition player,
// and PrepareNext passes the times on with each slide.
int32_t CSlidePlayer::SetProperty(uint32_t id, const void* value, int32_t size) {
  if (!active_) return kSysOk;
  if (id == kSlidePropFolders) {
    if (size != static_cast<int32_t>(2 * sizeof(void*)) || !value) return kSysBadArg;
    // Five pairs fit the table; a sixth is refused.
    if (pairCount_ + 2 > 10) return kSysBadArg;
    const WCHAR* const* strings = static_cast<const WCHAR* const*>(value);
    for (int i = 0; i < 2; ++i) {
      WCHAR*& slot = pairs_[pairCount_ + i];
      if (!slot) slot = static_cast<WCHAR*>(SysMemAlloc(pool_, kPathChars * sizeof(WCHAR)));
      if (!slot) return kSysBadArg;
      // Clearing the slot first and copying at most 255 characters keeps the text terminated. A
      // null string is stored as an empty one.
      SysMemSet(slot, 0, kPathChars * sizeof(WCHAR));
      if (strings[i]) SysWcsNCopy(slot, strings[i], kPathChars - 1);
    }
    // The count is in strings, not pairs, and it moves only when both slots are filled. If an
    // allocation fails the pair is not counted, and the next call reuses whatever slot was
    // allocated. EnsureEngine passes the folders on only when it creates the engine, so they must
    // be set before the first Play.
    pairCount_ += 2;
    return kSysOk;
  }
  if (id == kSlidePropMaskFolder) {
    // The value argument itself is the folder; the host keeps the string.
    settings_.maskFolder = static_cast<const WCHAR*>(value);
    return kSysOk;
  }
  if (id == kSlidePropUnsupported) return kSysCompFail;
  if (size != 4 || !value) return kSysBadArg;
  const int32_t v = *static_cast<const int32_t*>(value);
  switch (id) {
    case kSlidePropFitRotate: settings_.fitRotate = v; return kSysOk;
    case kSlidePropEffectMode: settings_.effectMode = v; return kSysOk;
    case kSlidePropStored7: stored7_ = v; return kSysOk;
    case kSlidePropRotation:
      // Only quarter turns are accepted, because the transition player's ChooseOrientation has
      // codes for just these angles.
      if (v != 0 && v != 90 && v != 180 && v != 270) return kSysBadArg;
      settings_.rotation = v;
      return kSysOk;
    case kSlidePropDisplayMs: settings_.displayMs = v; return kSysOk;
    case kSlidePropTransitionMs: settings_.transitionMs = v; return kSysOk;
    case kSlidePropLoop: settings_.loop = v; return kSysOk;
    default: return kSysBadArg;
  }
}

// Rotation, the folders and the stored value 7 can be set but not read back; they end in the
// default case. An inactive player reports success and leaves the output untouched.
int32_t CSlidePlayer::GetProperty(uint32_t id, void* out, int32_t size) {
  if (!active_) return kSysOk;
  if (id == kSlidePropUnsupported) return kSysCompFail;
  if (size != 4 || !out) return kSysBadArg;
  int32_t* v = static_cast<int32_t*>(out);
  switch (id) {
    case kSlidePropFitRotate: *v = settings_.fitRotate; return kSysOk;
    case kSlidePropEffectMode: *v = settings_.effectMode; return kSysOk;
    case kSlidePropDisplayMs: *v = settings_.displayMs; return kSysOk;
    case kSlidePropTransitionMs: *v = settings_.transitionMs; return kSysOk;
    case kSlidePropLoop: *v = settings_.loop; return kSysOk;
    case kSlidePropMaskFolder: return kSysOk;  // a pointer does not fit four bytes
    default: return kSysBadArg;
  }
}

int32_t CSlidePlayer::SetSource(const SlideSource* source) {
  if (!source) return kSysBadArg;
  source_ = *source;
  // The count and path callbacks are required. The start callback is optional, and Play begins at
  // picture 0 without it.
  if (!source_.count || !source_.path) return kSysBadArg;
  delete effectMgr_;
  effectMgr_ = new (std::nothrow) CEffectMgr(pool_);
  if (!effectMgr_) return kSysNoMemory;
  return effectMgr_->Configure(&settings_);
}

// Creates the still and transition players the first time and only resets them afterwards. SetFps
// has to come before SetTiming, since both players turn milliseconds into frames with the rate
// they hold. The GIF player is not made here because LoadGif builds a new one for each GIF.
int32_t CSlidePlayer::MakePlayers() {
  if (!stillPlayer_) {
    stillPlayer_ = new (std::nothrow) CStillPlayer();
    if (!stillPlayer_) return kSysNoMemory;
    // The result needs no check: this Open fails only for a null surface.
    stillPlayer_->Open(&surface_, nullptr, nullptr);
    stillPlayer_->Reset();
    stillPlayer_->SetFps(fps_);
    stillPlayer_->SetTiming(settings_.displayMs, settings_.transitionMs);
  } else {
    stillPlayer_->Reset();
  }
  if (!transitionPlayer_) {
    transitionPlayer_ =
        new (std::nothrow) CTransitionPlayer(settings_.fitRotate, settings_.rotation);
    if (!transitionPlayer_) return kSysNoMemory;
    const int32_t st = transitionPlayer_->Open(&surface_, nullptr, manager_);
    if (st != kSysOk) return st;
    transitionPlayer_->Reset();
    transitionPlayer_->SetFps(fps_);
    transitionPlayer_->SetTiming(settings_.displayMs, settings_.transitionMs);
  } else {
    transitionPlayer_->Reset();
  }
  return kSysOk;
}

int32_t CSlidePlayer::SetSurface(const SlideSurface* s) {
  if (!s || s->width <= 0 || s->height <= 0 || !s->present || !s->lock || !s->unlock)
    return kSysBadArg;
  if (s->format != 0x16000777 && s->format != 0x16001777 && s->format != 0x15000454 &&
      s->format != 0x15001454)
    return kSysCompFail;
  // The players hold the address of surface_, not a copy, so a new surface reaches existing ones
  // through this assignment. The Reset inside MakePlayers then recomputes their motion for the new
  // size.
  surface_ = *s;
  if (state_ == 0) state_ = 1;
  return MakePlayers();
}

// The engine calls back with this player as the user value, and the call is forwarded to the
// source held at that moment. A source set later is therefore used without creating the engine
// again.
int32_t CSlidePlayer::CountThunk(int32_t* count, void* self) {
  auto* p = static_cast<CSlidePlayer*>(self);
  return p->source_.count(count, p->source_.user);
}

int32_t CSlidePlayer::PathThunk(int32_t index, WCHAR* path, void* self) {
  auto* p = static_cast<CSlidePlayer*>(self);
  return p->source_.path(index, path, p->source_.user);
}

// The engine is created at the first Play rather than in Init because its configuration needs the
// surface size. When creation or initialisation fails, engine_ goes back to null and a later Play
// tries again.
int32_t CSlidePlayer::EnsureEngine() {
  if (engine_) return kSysOk;
  if (SysCompMgrCreateInstance(manager_, kClassThumbEngine, &engine_) != kSysOk || !engine_)
    return engine_ = nullptr, kSysBadArg;
  const ThumbEngineConfig config{
      0x50001811, surface_.width, surface_.height, &CountThunk, nullptr, &PathThunk, this};
  if (SysCompInit(engine_, &config) != kSysOk) {
    SysCompUninit(engine_);
    return engine_ = nullptr, kSysBadArg;
  }
  const int32_t budget = 800, store = 0;
  SysCompEntry<TEPropFn>(engine_, 7)(engine_, kTEPropBudget, &budget, 4);
  SysCompEntry<TEPropFn>(engine_, 7)(engine_, kTEPropStoreFiles, &store, 4);
  if (SysCompEntry<TENotifySetFn>(engine_, 8)(engine_, &OnThumbStatus, this) != kSysOk)
    return kSysBadArg;
  for (int32_t i = 0; i + 1 < pairCount_; i += 2) {
    if (!pairs_[i] || !pairs_[i + 1]) continue;
    const WCHAR* pair[2] = {pairs_[i], pairs_[i + 1]};
    SysCompEntry<TEPropFn>(engine_, 7)(engine_, kTEPropFolders, pair,
                                       static_cast<int32_t>(sizeof(pair)));
  }
  return kSysOk;
}

// Both ends are included, which is why callers limit last to count - 1.
int32_t CSlidePlayer::SetEngineRange(int32_t first, int32_t last) {
  if (!engine_) return kSysNoMemory;
  return SysCompEntry<TERangeFn>(engine_, 13)(engine_, first, last);
}

void CSlidePlayer::Notify(uint32_t event, int32_t value) {
  if (notify_) notify_(event, value, notifyUser_);
}

// state_ is 0 before a surface is set, 1 once there is one, 2 while playing, 3 when paused and 4
// after a stop or a failed start. Play is refused in 0 and 2. From 3 it resumes the current slide,
// and otherwise it starts the show from the beginning.
int32_t CSlidePlayer::Play() {
  if (!active_) return kSysOk;
  if (state_ == 0 || state_ == 2) return kSysNotAvailable;
  // The source and its effect manager come first.
  if (!effectMgr_ || !source_.count || !source_.path) return kSysBadArg;
  const int32_t engineSt = EnsureEngine();
  if (engineSt != kSysOk) return engineSt;
  started_ = 1;
  // A pause that has no slide to resume falls through to a fresh start.
  if (state_ == 3 && current_) {
    state_ = 2;
    current_->Resume();
    SysTimerStart(timer_, 5, &OnTimer, this);
    return kSysOk;
  }
  // Stop deletes the players, so a replay has to create them again.
  if (!stillPlayer_ && !transitionPlayer_) {
    const int32_t st = MakePlayers();
    if (st != kSysOk) return st;
  }
  if (transitionPlayer_) {
    transitionPlayer_->SetRotation(settings_.rotation);
    transitionPlayer_->SetFitRotate(settings_.fitRotate);
  }
  int32_t start = 0, count = 0;
  if (source_.start) source_.start(&start, source_.user);
  source_.count(&count, source_.user);
  if (start < 0 || count <= 0 || start >= count) return kSysBadArg;
  // A later source may hold more pictures than the first play's.
  if (!status_ || statusCount_ < count) {
    // The larger array is allocated before the old one is freed, so on failure status_ and
    // statusCount_ still agree.
    auto* grown = static_cast<int32_t*>(SysMemAlloc(pool_, sizeof(int32_t) * count));
    if (!grown) return kSysNoMemory;
    SysMemFree(pool_, status_);
    status_ = grown;
    statusCount_ = count;
  }
  // This must happen before the engine gets its range, since OnThumbStatus writes its results into
  // this array.
  SysMemSet(status_, 0, sizeof(int32_t) * statusCount_);
  count_ = count;
  state_ = 2;
  position_ = start;
  // Nothing is known yet, so the mark sits one before the start. Starting at 3 sets it to 2, and
  // the first report moves it to 3 and fills status_[3].
  lastKnown_ = start - 1;
  if (SetEngineRange(start, std::min(start + 1, count - 1)) != kSysOk) {
    state_ = 4;
    return kSysNoMemory;
  }
  // This effect is for the first slide. PrepareNext uses it and then picks the one for the slide
  // after.
  if (effectMgr_->Pick(&effectType_, &effectParam_) != kSysOk) {
    state_ = 4;
    return kSysBadArg;
  }
  if (!timer_ && SysTimerCreate(&timer_) != kSysOk) {
    timer_ = nullptr;
    state_ = 4;
    return kSysNoMemory;
  }
  SysTimerStart(timer_, 5, &OnTimer, this);
  nextFrameTick_ = SysGetTickCount() + framePeriod_ + 5;
  return kSysOk;
}

// The timer fires once, so each tick must arm the next; returning early is what ends the chain. A
// tick prepares a slide when there is none and draws a frame when one is due.
int32_t CSlidePlayer::OnTimer(void* self) {
  auto* p = static_cast<CSlidePlayer*>(self);
  if (!p->active_ || p->state_ != 2) return 0;
  // Work waits until the engine has reported on the picture at position_. The second test lets the
  // player go on when the last picture is already known, including when position_ has reached
  // count_.
  if (p->lastKnown_ >= p->position_ || p->lastKnown_ == p->count_ - 1) {
    const uint32_t now = SysGetTickCount();
    int32_t r = 0;
    if (!p->current_) r = p->PrepareNext();
    // A frame is also drawn when it is due in less than 5 ms, as waiting for another tick would
    // make it late. With a due time of 1000, tick 996 draws and tick 995 waits.
    if (p->current_ && (now > p->nextFrameTick_ || p->nextFrameTick_ - now < 5)) {
      // The next frame is timed from now rather than from the missed due time, so a delay is not
      // followed by a burst of frames.
      p->nextFrameTick_ = now + p->framePeriod_;
      r = p->current_->Step();
      // From Step, -1 only means that the slide is over, so it is cleared and the next tick
      // prepares another one. When PrepareNext returns -1 without a slide, the value remains and
      // leads to Stop.
      if (r == -1) p->current_ = nullptr, r = 0;
    }
    if (r != 0) {
      p->Stop();
      return 0;
    }
  }
  // Both fields are checked again because the host's callback, reached through Notify, may have
  // stopped or paused the show during this tick.
  if (p->timer_ && p->state_ == 2) SysTimerStart(p->timer_, 5, &OnTimer, self);
  return 0;
}

// Failure is the normal answer for a picture that is not a GIF, and PrepareNext then uses the
// engine's thumbnail. PrepareNext has already cleared current_, so deleting the old player here
// leaves no pointer to it there.
int32_t CSlidePlayer::LoadGif(int32_t index) {
  if (index > count_ - 1) return kSysBadArg;
  delete gifPlayer_;
  gifPlayer_ = new (std::nothrow) CGIFPlayer();
  if (!gifPlayer_) return kSysNoMemory;
  auto* path = static_cast<WCHAR*>(SysMemAlloc(pool_, kPathChars * sizeof(WCHAR)));
  if (!path) return kSysNoMemory;
  path[0] = 0;
  if (source_.path(index, path, source_.user) != kSysOk || !IsGifPath(path)) {
    SysMemFree(pool_, path);
    return kSysBadArg;
  }
  // Rotation has to be set before Open, which passes it to the component.
  gifPlayer_->SetRotation(settings_.rotation, settings_.fitRotate);
  const int32_t st = gifPlayer_->Open(&surface_, path, manager_);
  SysMemFree(pool_, path);
  if (st != kSysOk) return kSysNoMemory;
  gifPlayer_->SetFps(fps_);
  gifPlayer_->SetTiming(settings_.displayMs, settings_.transitionMs);
  return kSysOk;
}

// Walks from position_ through the reported pictures until one can be shown, skipping those whose
// decoding failed. Returning 0 with no current_ means waiting for more reports; -1 makes OnTimer
// stop the show.
int32_t CSlidePlayer::PrepareNext() {
  current_ = nullptr;
  if (lastKnown_ != count_ - 1 && lastKnown_ < position_) return 0;
  for (;;) {
    if (position_ < count_ && status_[position_] == 1) {
      if (LoadGif(position_) == kSysOk) {
        current_ = gifPlayer_;
        // Forgetting the earlier picture keeps the next transition from starting with what was
        // shown before the GIF.
        if (transitionPlayer_ && effectType_ != 0) transitionPlayer_->DropPicture();
      } else {
        ImageFrame* pic = nullptr;
        int32_t w = 0, h = 0;
        SysCompEntry<TEGetThumbFn>(engine_, 11)(engine_, position_, &pic, &w, &h);
        SysCompEntry<TEIndexFn>(engine_, 12)(engine_, position_);
        if (pic && effectType_ == 0) {
          stillPlayer_->SetFitRotate(settings_.fitRotate);
          if (stillPlayer_->Load(pic) == kSysOk) current_ = stillPlayer_;
        } else if (pic) {
          // A zoom becomes a pan when the picture is less than half the surface on either side: on
          // 800x480, below 400 wide or 240 high. The mask of 7 gives one of the eight directions
          // SlidePanRects knows.
          if (effectType_ == 2 &&
              (pic->width < surface_.width / 2 || std::abs(pic->height) < surface_.height / 2)) {
            effectType_ = 3;
            effectParam_ = SlideRandom() & 7;
          }
          transitionPlayer_->SetFitRotate(settings_.fitRotate);
          const TransitionRequest req{effectType_, effectParam_, 0, pic};
          if (transitionPlayer_->Prepare(&req) != kSysOk) return -1;
          current_ = transitionPlayer_;
        }
      }
    }
    // From here on position_ is the index of the following picture, not of the one just prepared.
    position_ += 1;
    if (current_ || position_ > lastKnown_) {
      // Past the end: stop, or wrap and wait for the engine's reports.
      if (!current_ && position_ >= count_) {
        if (!settings_.loop) return -1;
        // After a wrap the earlier reports no longer count: position 0 waits until the engine
        // reports on it again.
        lastKnown_ = -1;
        position_ = 0;
      }
      break;
    }
  }
  if (lastKnown_ < count_ - 1 && position_ < count_) {
    // Asks for up to seven pictures: at position 4 of 20 the range is 4 to 10, and at position 4
    // of 6 it is 4 to 5. The step is skipped once the last picture is known.
    if (SetEngineRange(position_, std::min(position_ + 6, count_ - 1)) != kSysOk) return -1;
  }
  Notify(kSlideNext, position_);
  if (!current_) return 0;
  // When at most one picture ahead is known and the last is not, a zoom slide gets half as much
  // time again, 6000 ms instead of 4000, which leaves longer for reports to arrive. The test must
  // come before Pick, which replaces effectType_.
  if (effectType_ == 2 && lastKnown_ - position_ < 1 && position_ < count_ &&
      lastKnown_ != count_ - 1) {
    current_->SetTiming(settings_.displayMs * 3 / 2, settings_.transitionMs);
  } else {
    current_->SetTiming(settings_.displayMs, settings_.transitionMs);
  }
  if (effectMgr_->Pick(&effectType_, &effectParam_) != kSysOk) return -1;
  current_->Start();
  return 0;
}

// Repeated reports for known pictures are ignored. The mark moves by one per report and the result
// is stored at the mark, not at index, so reports must arrive in ascending order without gaps.
void CSlidePlayer::OnThumbStatus(uint32_t event, int32_t index, void* self) {
  auto* p = static_cast<CSlidePlayer*>(self);
  if (index <= p->lastKnown_) return;
  p->lastKnown_ += 1;
  if (p->status_ && p->lastKnown_ >= 0 && p->lastKnown_ < p->statusCount_)
    p->status_[p->lastKnown_] = event == kThumbReady ? 1 : 0;
}

// Does nothing unless playing or paused, so a second call sends no second notice. The state
// changes before the teardown, and OnTimer does not re-arm in state 4. The engine and the effect
// manager are kept for the next Play.
int32_t CSlidePlayer::Stop() {
  if (state_ != 2 && state_ != 3) return kSysOk;
  state_ = 4;
  if (timer_) {
    SysTimerStop(timer_);
    SysTimerDestroy(timer_);
    timer_ = nullptr;
  }
  if (gifPlayer_) gifPlayer_->Stop(0, 0);
  if (stillPlayer_) stillPlayer_->Stop(0, 0);
  if (transitionPlayer_) transitionPlayer_->Stop(0, 0);
  delete gifPlayer_;
  delete stillPlayer_;
  delete transitionPlayer_;
  gifPlayer_ = nullptr, stillPlayer_ = nullptr, transitionPlayer_ = nullptr;
  // Worked out before position_ is reset. As position_ is already one ahead, 5 means that picture
  // 4 was the last; the value is kept within 0 and count_ - 1.
  const int32_t last = position_ == 0 ? 0 : std::min(position_, count_) - 1;
  lastKnown_ = -1;
  position_ = 0;
  if (status_) SysMemSet(status_, 0, sizeof(int32_t) * statusCount_);
  current_ = nullptr;
  // Sent last, when the players and positions are already cleared, so the host gets the notice
  // from a player that has finished stopping.
  Notify(kSlideStopped, last);
  return kSysOk;
}

int32_t CSlidePlayer::Pause() {
  if (!active_ || state_ != 2) return kSysNotAvailable;
  if (timer_) SysTimerStop(timer_);
  if (current_) {
    state_ = 3;
    current_->Pause(0, 0);
  }
  return kSysOk;
}

int32_t CSlidePlayer::Redraw(int32_t, int32_t) {
  if (!active_) return kSysOk;
  if (state_ == 0) return kSysNotAvailable;
  if (current_) current_->Redraw();
  return kSysOk;
}

int32_t CSlidePlayer::SetActive(int32_t active, int32_t extra) {
  if (engine_) SysCompEntry<TEActiveFn>(engine_, 4)(engine_, active);
  (void)extra;
  // The flag is stored before Play or Pause is called, since both turn the call away while it is
  // zero.
  active_ = active;
  if (active) {
    if (state_ == 2 || (state_ == 3 && started_)) {
      Play();
    } else {
      Pause();
    }
  } else if (state_ == 2 || state_ == 4) {
    // The timer stops at its next tick, which does not re-arm it.
    state_ = 3;
  }
  return kSysOk;
}
