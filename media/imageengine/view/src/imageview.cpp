// The image viewer component: properties and the memory budget, the
// window and its composition frame, single images opened by path or
// stream, orientation, zoom and pan entries, key commands with the long
// press and continuous panning on the animation timer.
#include "media/imageview.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/frameroutines.h"
#include "media/gifanim.h"
#include "media/gifcompositor.h"
#include "media/imageoverlay.h"
#include "media/imgsession.h"
#include "media/imgtype.h"
#include "media/pixfmt.h"

namespace {

// A browse key held this long counts as a long press; a release sooner moves on by one item.
constexpr uint32_t kLongPress = 400;
// The first pan step waits this long, which separates a tap from a held key. Later steps are
// polled at kPanTick.
constexpr uint32_t kPanDelay = 200;
// Polling interval only; PanTick itself lets a step through when more than 50 ticks have passed
// since the last one.
constexpr uint32_t kPanTick = 10;
// Counted in characters with the terminating zero included, so a stored path has at most 255.
constexpr int32_t kPathChars = 256;
// Counted in bytes, unlike kPathChars; copying divides it by sizeof(WCHAR).
constexpr int32_t kFolderBytes = 512;

}  // namespace

CIV3View::CIV3View(SysCompMgr* manager, SysPool pool) : manager_(manager), pool_(pool) {
#if TREK_NAV_IMAGE_BUILD
  // The navigation build keeps no strip cell size of its own (it follows
  // the thumbnail size) and no loader option word: both start empty.
  cell_ = 0;
  loaderOption_ = 0;
#endif
}

int32_t CIV3View::StripCell() const {
#if TREK_NAV_IMAGE_BUILD
  // A thumbnail height of 60 gives a cell of 70. SetProperty stores the same sum in cell_ for the
  // other builds.
  return thumbH_ + 10;
#else
  return cell_;
#endif
}

StripPlacement CIV3View::PlaceStrip() const {
  return StripPlace(display_.width, display_.height, angle_, thumbW_, StripCell());
}

CIV3View::~CIV3View() {
  // The caller's list and listener may be gone before its view: the
  // loaders ending their work ask nothing more, no event goes out.
  source_ = {};
  // With event_ null, Send and OnCacheEvent both return 0, so the normal shutdown path in Activate
  // can run without calling out.
  event_ = nullptr;
  // As a deactivation first: loaders paused, the strip and slide ended.
  if (active_) Activate(0);
  // Timers next: no step reaches a view being taken apart.
  for (SysTimer** t : {&slideTimer_, &animTimer_, &idleTimer_}) {
    if (*t) {
      SysTimerStop(*t);
      SysTimerDestroy(*t);
      *t = nullptr;
    }
  }
  active_ = false;
  ReleaseGif();
  cache_.Close();
  ReleaseLoaders();
  if (file_) SysFileClose(file_);
  slide_.Stop();
  FreeStrip();
  FreeComposition();
  FreeWindowFrame(&previous_);
  FrameDestroy(errorImage_);
  FrameDestroy(placeholder_);
  if (path_) SysMemFree(pool_, path_);
  for (WCHAR*& f : folders_)
    if (f) SysMemFree(pool_, f), f = nullptr;
}

// The size is computed from the frame's own header, so the budget is credited before the header is
// freed. The pointer ends up null, which makes a second call harmless.
void CIV3View::FreeWindowFrame(ImageFrame** frame) {
  if (!*frame) return;
  GiveBack(FrameByteSize((*frame)->format, (*frame)->width, (*frame)->height));
  FrameFreePlanes(*frame);
  std::free(*frame);
  *frame = nullptr;
}

// An unlimited budget of -1 must stay exactly -1, since that value is the marker; adding bytes
// would turn it into a small limit.
void CIV3View::GiveBack(int64_t bytes) {
  if (budget_ != -1 && bytes > 0) budget_ += bytes;
}

void CIV3View::FreeComposition() { FreeWindowFrame(&composition_); }

// Returns the listener's answer, or 0 when no listener is set.
int32_t CIV3View::Send(uint32_t event, int32_t parameter) {
  return event_ ? event_(event, parameter, eventUser_) : 0;
}

// Looks up the view's listener at the time of the event, so clearing event_ silences the cache as
// well without registering again.
int32_t CIV3View::OnCacheEvent(uint32_t event, int32_t parameter, void* user) {
  auto* v = static_cast<CIV3View*>(user);
  return v->event_ ? v->event_(event, parameter, v->eventUser_) : 0;
}

// Books bytes against the budget before an allocation. With 1000 left, a request for 600 leaves
// 400 and a following one for 500 is refused with nothing taken. An inactive view grants the
// request without booking it.
bool CIV3View::Reserve(int64_t bytes) {
  if (!active_) return true;
  if (budget_ == -1) {
    // Remembered so that Settle can charge these bytes if a limit is set later.
    reservedUnlimited_ += bytes;
    return true;
  }
  if (bytes > budget_) return false;
  budget_ -= bytes;
  return true;
}

// Charges a limit for what was taken while there was none. With 300000 bytes booked earlier and a
// new limit of 1048576, 748576 remain. The booked sum is then zeroed so that it is charged once.
void CIV3View::Settle() {
  if (reservedUnlimited_ && budget_ != -1) {
    budget_ -= reservedUnlimited_;
    reservedUnlimited_ = 0;
  }
}

// The view must already be active. Calling it again keeps the path buffer and the timers that
// exist.
int32_t CIV3View::Init(int32_t flag) {
  if (flag != 0) return kSysBadArg;
  if (!active_) return kSysNotAvailable;
  if (int32_t st = cache_.Init(manager_, pool_)) return st;
  if (!Reserve(512)) return kSysNoMemory;
  if (!path_) {
    path_ = static_cast<WCHAR*>(SysMemAlloc(pool_, kPathChars * sizeof(WCHAR)));
    if (!path_) return kSysNoMemory;
    path_[0] = 0;
  }
  // A listener set earlier is dropped here, so SetEventCallback has to follow Init.
  event_ = nullptr;
  int32_t st = kSysOk;
  for (SysTimer** t : {&slideTimer_, &animTimer_, &idleTimer_})
    if (!*t) st = SysTimerCreate(t);
  // The navigation build accepts zoom limits in SetProperty once this is true.
  open_ = st == kSysOk;
  return st;
}

// The rotation code from the angle, then a quarter turn more when the
// picture's shape differs from the window's and the mode asks for it.
void CIV3View::Orient(int32_t* w, int32_t* h) {
  // The codes 0, 3, 6 and 5 stand for 0, 90, 180 and 270 degrees, the mapping GetImageInfo undoes.
  // Width and height are swapped for the two quarter turns, so the caller gets the size as seen
  // after turning.
  code_ = 0;
  if (angle_ == 90) code_ = 3, std::swap(*w, *h);
  if (angle_ == 180) code_ = 6;
  if (angle_ == 270) code_ = 5, std::swap(*w, *h);
  // Taken before the extra quarter turn below, so it reflects the angle alone.
  thumbCode_ = code_;
#if TREK_NAV_IMAGE_BUILD
  // The navigation build turns a square picture, or onto a square
  // window, as well: only "narrower than tall" is compared.
  const bool differ = (*w < *h) != (display_.width < display_.height);
#else
  // A square picture or window gains nothing from turning and is left out. A 1600 by 1200 picture
  // in a 240 by 320 window does differ: not narrower than tall against narrower than tall.
  const bool differ = *w != *h && display_.width != display_.height &&
                      (*w < *h) != (display_.width < display_.height);
#endif
  // Continuing that example at angle 0 with kOrientTurn, the size becomes 1200 by 1600 and the
  // code goes from 0 to 3. Any other mode than keep or turn goes the opposite way, from 0 to 5.
  if (orientation_ != kOrientKeep && differ) {
    std::swap(*w, *h);
    static const int32_t forward[7] = {3, 0, 0, 6, 0, 0, 5};  // 0->3->6->5->0
    static const int32_t back[7] = {5, 0, 0, 0, 0, 6, 3};     // 0->5->6->3->0
    if (orientation_ == kOrientTurn)
      code_ = code_ == 5 ? 0 : forward[code_];
    else
      code_ = code_ == 3 ? 0 : back[code_];
  }
}

// Switches the loaders, then either ends running effects or brings the picture back. Returning 1
// means that the view is active but the source named no valid current item.
int32_t CIV3View::Activate(int32_t flag) {
  const int32_t on = flag != 0 ? 1 : 0;
  auto set = [&](Loader& l, bool thumbnail) {
    if (!l.object) return;
    // Loaders are reached by slot number in their entry table, so the cast must match that slot's
    // signature. Slot 4 receives the on or off flag here and wherever a loader is paused or
    // resumed.
    SysCompEntry<int32_t (*)(void*, uint32_t, const void*, int32_t)>(l.object, 7)(l.object,
                                                                                  0xA61002, &on, 4);
    if (thumbnail && on && l.callerOwned)
      SysCompEntry<int32_t (*)(void*, void (*)(uint32_t, int32_t, void*), void*)>(l.object, 8)(
          l.object, &CIV3View::OnThumbEvent, this);
    SysCompEntry<int32_t (*)(void*, int32_t)>(l.object, 4)(l.object, on);
  };
  set(thumb_, true);
  set(full_, false);
  // The player is dropped in both directions; for a single picture, Reopen below builds a new one
  // on activation.
  if (gif_) {
    gif_->Enable(flag);
    ReleaseGif();
  }
  // Set before anything is reopened, because Reserve books nothing while the view is inactive.
  active_ = on != 0;
  if (!active_) {
    if (strip_) {
      Send(kViewEventTransition + 4, 0);
      strip_ = false;
      // The timers stop and anim_ is cleared before FreeStrip, so no strip step runs on freed
      // data.
      if (animTimer_) SysTimerStop(animTimer_);
      if (idleTimer_) SysTimerStop(idleTimer_);
      anim_ = Anim::None;
      FreeStrip();
    }
    if (transition_) Send(kViewEventTransition, 0), transition_ = false;
    slide_.Stop();
    return kSysOk;
  }
  if (single_) {
    // A size is known only after an earlier open read the header, so a picture that failed to open
    // is not tried again here.
    if (srcW_ > 0 && hasDisplay_) return Reopen();
    return kSysOk;
  }
  // Browsing: on at the source's current item.
  int32_t count = 0, current = -1;
  // The count is read before the current index because the index is checked against it; an empty
  // list fails as well.
  if (!source_.getCount || !source_.getCurrent || !source_.getPath ||
      source_.getCount(&count, source_.user) != kSysOk ||
      source_.getCurrent(&current, source_.user) != kSysOk || current < 0 || current >= count)
    return 1;
  count_ = count;
  if (current != index_) {
    // The source moved on while the view was off. The old picture is wiped from the composition
    // and the window before the new one loads.
    if (composition_) {
      const int32_t win[4] = {0, 0, display_.width, display_.height};
      std::memset(composition_->planes[0], 0,
                  static_cast<size_t>(composition_->strides[0]) * composition_->height);
      if (display_.erase) display_.erase(composition_, win, display_.user);
    }
    index_ = current;
  }
  fadeRequested_ = true;
  GoTo(current, false);
  return kSysOk;
}

// Works on an inactive view too, unlike GetProperty.
int32_t CIV3View::GetImageInfo(ViewImageInfo* info) {
  if (!info) return kSysBadArg;
  int32_t words[8] = {};
  cache_.GetInfo(words);
  // The cache's eight words land on the start of the structure, so ViewImageInfo must begin with
  // eight 32-bit fields in the order GetInfo fills them. The fields below are then corrected or
  // added on top.
  std::memcpy(info, words, sizeof(words));
  // While the error picture shows, the cache's geometry describes nothing useful, so size and
  // position read as zero and the view counts as fitted.
  if (errorShown_) {
    info->width = info->height = info->left = info->top = info->right = info->bottom = 0;
    info->atFit = 1;
    info->zoom = 0;
  }
  if (info->width == 0 && info->height == 0) info->zoom = 0;
  info->index = index_;
  info->rotation = code_ == 0 ? 0 : code_ == 3 ? 90 : code_ == 6 ? 180 : 270;
  return kSysOk;
}

int32_t CIV3View::GetProperty(uint32_t id, void* buffer, int32_t size) {
  if (!active_) return kSysNotAvailable;
  if (!buffer) return kSysBadArg;
  // Shared path for 32-bit properties: the caller's size must be exactly 4, otherwise the buffer
  // stays untouched.
  auto word = [&](int32_t v) {
    if (size != 4) return kSysBadArg;
    std::memcpy(buffer, &v, 4);
    return kSysOk;
  };
  switch (id) {
    // Reads back the bytes still free, not the kilobytes that were set: 1129 set on a fresh view
    // reads as 1048576. Without a limit it reads -1.
    case kViewPropBudget: return word(static_cast<int32_t>(budget_));
    case kViewPropWord: return word(static_cast<int32_t>(word_));
    case kViewPropOrientation: return word(static_cast<int32_t>(orientation_));
    case kViewPropEffectGet: return word(static_cast<int32_t>(effect_));
    case kViewPropRotation: return word(angle_);
    case kViewPropStrip: return word(stripEnabled_);
    case kViewPropThumbSize:
    case kViewPropDecodeSizeGet: {
      if (size != 8) return kSysBadArg;
      const int32_t v[2] = {id == kViewPropThumbSize ? thumbW_ : decodeW_,
                            id == kViewPropThumbSize ? thumbH_ : decodeH_};
      std::memcpy(buffer, v, 8);
      return kSysOk;
    }
    case kViewPropMaxZoom:
    case kViewPropMinZoom: return size == 4 ? kSysOk : kSysBadArg;
    case kViewPropFullPicture:
    case kViewPropFullPictureUnturned:
      if (size != static_cast<int32_t>(sizeof(ImageFrame))) return kSysBadArg;
      return FullPicture(static_cast<ImageFrame*>(buffer), id == kViewPropFullPicture);
    case kViewPropThumbLoader:
    case kViewPropFullLoader: {
      if (size != static_cast<int32_t>(sizeof(void*))) return kSysBadArg;
      // Just the pointer is copied out; it is null when there is no loader.
      void* object = id == kViewPropThumbLoader ? thumb_.object : full_.object;
      std::memcpy(buffer, &object, sizeof(object));
      return kSysOk;
    }
    default: return kSysBadArg;
  }
}

// Accepts settings while the view is inactive, so a caller can configure it before activation.
// Every case checks the size itself, and v stays 0 for sizes other than 4.
int32_t CIV3View::SetProperty(uint32_t id, const void* value, int32_t size) {
  if (!value) return kSysBadArg;
  int32_t v = 0;
  if (size == 4) std::memcpy(&v, value, 4);
  auto needs = [&](int32_t n) { return size == n; };
  switch (id) {
    case kViewPropBudget:
      if (!needs(4)) return kSysBadArg;
      // Kept as the device has it: below the fixed 105 KB the budget is
      // negative and every later reservation is refused.
      budget_ = v <= 0 ? -1 : (static_cast<int64_t>(v) - 105) * 1024;
      return kSysOk;
    case kViewPropWord:
      if (!needs(4)) return kSysBadArg;
      word_ = static_cast<uint32_t>(v);
      return kSysOk;
    case kViewPropOrientation:
      if (!needs(4)) return kSysBadArg;
      orientation_ = static_cast<uint32_t>(v);
      // Nothing is redrawn here. Redraw and SetDisplay apply the change, so several settings cost
      // one reopening or zoom.
      settingsChanged_ = true;
      return kSysOk;
    case kViewPropPanOverview:
      if (!needs(4)) return kSysBadArg;
      cache_.panFromOverview = v;
      return kSysOk;
    case kViewPropEffect:
    case kViewPropEffectGet:
      if (!needs(4)) return kSysBadArg;
      // An unknown effect is reported as kSysCompFail, while a wrong size gives kSysBadArg.
      if (static_cast<uint32_t>(v) != kEffectNone && static_cast<uint32_t>(v) != kEffectSlide)
        return kSysCompFail;
      effect_ = static_cast<uint32_t>(v);
      return kSysOk;
    case kViewPropLoaderOption:
      if (!needs(4)) return kSysBadArg;
      loaderOption_ = static_cast<uint32_t>(v);
      return kSysOk;
    case kViewPropFolders: {
      if (!needs(static_cast<int32_t>(2 * sizeof(void*)))) return kSysBadArg;
      const WCHAR* pair[2];
      std::memcpy(pair, value, sizeof(pair));
      if (!pair[0] || !pair[1]) return kSysBadArg;
      if (folderPairs_ >= 5) return kSysNotAvailable;  // the store holds five pairs
      // Both buffers of the pair are booked in one request, so the budget refuses the pair as a
      // whole.
      if (!Reserve(2 * kFolderBytes)) return kSysNoMemory;
      for (int32_t i = 0; i < 2; ++i) {
        auto* b = static_cast<WCHAR*>(SysMemAlloc(pool_, kFolderBytes));
        if (!b) return kSysNoMemory;
        SysWcsNCopy(b, pair[i], kFolderBytes / sizeof(WCHAR) - 1);
        // The copy is limited to one character less than the buffer, and the end is set explicitly
        // so that a longer name is cut but still terminated.
        b[kFolderBytes / sizeof(WCHAR) - 1] = 0;
        folders_[folderPairs_ * 2 + i] = b;
      }
      // Counted once both halves are stored; the pair lies at twice its index and the slot after
      // it.
      ++folderPairs_;
      return kSysOk;
    }
    case kViewPropRotation:
      if (!needs(4)) return kSysBadArg;
      if (v != 0 && v != 90 && v != 180 && v != 270) return kSysBadArg;
      angle_ = v;
      settingsChanged_ = true;
      return kSysOk;
    case kViewPropAlpha:
      if (!needs(4)) return kSysBadArg;
      alpha_ = static_cast<uint32_t>(v);
      cache_.alpha = v;
      return kSysOk;
    case kViewPropDecodeSize:
    case kViewPropDecodeSizeGet:
    case kViewPropThumbSize: {
      if (!needs(8)) return kSysBadArg;
      int32_t wh[2];
      std::memcpy(wh, value, 8);
      if (id == kViewPropThumbSize) {
        if (wh[0] <= 0 || wh[1] <= 0) return kSysBadArg;
        // The cell follows the thumbnail height plus 10, so a size of 80 by 60 gives 70.
        thumbW_ = wh[0], thumbH_ = wh[1], cell_ = wh[1] + 10;
      } else {
        // Zero is refused because SetDisplay reads a zero in either field as not set and puts the
        // window's size there.
        if (wh[0] == 0 || wh[1] == 0) return kSysBadArg;
        decodeW_ = wh[0], decodeH_ = wh[1];
      }
      return kSysOk;
    }
    case kViewPropStrip:
      if (!needs(4)) return kSysBadArg;
      stripEnabled_ = v;
      return kSysOk;
    case kViewPropZoomAnimation:
      if (!needs(4)) return kSysBadArg;
      cache_.animate = v;
      return kSysOk;
    case kViewPropPlaceholder:
    case kViewPropErrorImage: {
      if (!needs(static_cast<int32_t>(sizeof(ImageFrame)))) return kSysBadArg;
      ImageFrame f;
      std::memcpy(&f, value, sizeof(f));
      if ((f.format != 0x16000777 && f.format != 0x15000454) || f.width <= 0 || f.height == 0 ||
          !f.planes[0])
        return kSysBadArg;
      ImageFrame*& slot = id == kViewPropErrorImage ? errorImage_ : placeholder_;
      // Tested before Reserve, so a repeated call costs no budget.
      if (slot) return kSysOk;  // the first one stays
      // A negative height is accepted in the header; the byte size needs its absolute value.
      const int32_t h = f.height < 0 ? -f.height : f.height;
      if (!Reserve(FrameByteSize(f.format, f.width, h))) return kSysNoMemory;
      FrameCopyFrom(&f, &slot, 0);
      return slot ? kSysOk : kSysNoMemory;
    }
    case kViewPropKeepThumbSize:
      if (!needs(4)) return kSysBadArg;
      keepThumbSize_ = v;
      return kSysOk;
    case kViewPropThumbLoader:
      // Both loaders can be handed in only until a full-size loader exists, so a caller supplying
      // both must set the thumbnail loader first.
      return full_.object ? kSysNotAvailable : AdoptLoader(&thumb_, value, size, true);
    case kViewPropFullLoader:
      return full_.object ? kSysNotAvailable : AdoptLoader(&full_, value, size, false);
    case kViewPropHooks: {
      if (!needs(static_cast<int32_t>(3 * sizeof(void*)))) return kSysBadArg;
      void* h[3];
      std::memcpy(h, value, sizeof(h));
      // The third pointer may be null, the first two may not.
      if (!h[0] || !h[1]) return kSysBadArg;
      std::memcpy(hooks_, h, sizeof(h));
      return kSysOk;
    }
    case kViewPropCallerWords: {
      if (!needs(static_cast<int32_t>(2 * sizeof(void*)))) return kSysBadArg;
      void* w[2];
      std::memcpy(w, value, sizeof(w));
      // The second word may be null.
      if (!w[0]) return kSysBadArg;
      std::memcpy(callerWords_, w, sizeof(w));
      return kSysOk;
    }
    case kViewPropMaxZoom:
      // The fit and fill codes are refused as limits because SetZoom treats those values as modes,
      // not as zoom factors.
      if (!needs(4) || v == kZoomFit || v == kZoomFill) return kSysBadArg;
#if TREK_NAV_IMAGE_BUILD
      // The navigation build keeps the zoom limits only for an opened view.
      if (!open_) return kSysNotAvailable;
#endif
      cache_.maxZoom = v;
      return kSysOk;
    case kViewPropMinZoom:
      if (!needs(4)) return kSysBadArg;
#if TREK_NAV_IMAGE_BUILD
      if (!open_) return kSysNotAvailable;
#endif
      cache_.minZoom = v;
      return kSysOk;
    default: return kSysBadArg;
  }
}

// A null function is allowed and turns the events off. The cache reports through OnCacheEvent,
// which forwards to whatever is stored here.
int32_t CIV3View::SetEventCallback(ViewEventFn fn, void* user) {
  event_ = fn;
  eventUser_ = user;
  cache_.SetEventCallback(&CIV3View::OnCacheEvent, this);
  return kSysOk;
}

// Ends whatever is running, replaces the composition frame and shows the current picture at the
// new size. After a failed allocation there is no composition, and Redraw answers kSysNoMemory.
int32_t CIV3View::SetDisplay(const ViewDisplay* display) {
  if (!display || !display->present || !display->acquire || !display->release) return kSysBadArg;
  if (display->width <= 0 || display->height <= 0) return kSysBadArg;
  if (animTimer_) SysTimerStop(animTimer_);
  if (idleTimer_) SysTimerStop(idleTimer_);
  // Sampled before the state is cleared below; it decides resumeSame_ when the item is loaded
  // again.
  const bool animating = anim_ != Anim::None || transition_;
  anim_ = Anim::None;
  if (strip_) FreeStrip();
  strip_ = transition_ = false;
  slide_.Stop();
  display_ = *display;
  hasDisplay_ = true;
  // The old window frames go first, so their bytes are back in the budget before the new frame is
  // booked.
  FreeComposition();
  FreeWindowFrame(&previous_);
  const int32_t bytes = FrameByteSize(display->format, display->width, display->height);
  if (bytes <= 0) return kSysCompFail;
  if (!Reserve(bytes)) return kSysNoMemory;
  composition_ = static_cast<ImageFrame*>(std::calloc(1, sizeof(ImageFrame)));
  if (!composition_) return kSysNoMemory;
  composition_->format = display->format;
  composition_->width = display->width;
  composition_->height = display->height;
  if (FrameAllocPlanes(composition_) != kSysOk) {
    std::free(composition_);
    composition_ = nullptr;
    return kSysNoMemory;
  }
  std::memset(composition_->planes[0], 0, static_cast<size_t>(bytes));
  // A decode size never set takes that of the first window and then stays, even when a later
  // window is larger.
  if (decodeW_ == 0 || decodeH_ == 0) decodeW_ = display->width, decodeH_ = display->height;
  // The cache receives the addresses of the member display_ and the new composition, so both must
  // be complete by now.
  cache_.SetDisplay(&display_, composition_);
  settingsChanged_ = false;
  if (single_) return srcW_ > 0 ? Reopen() : kSysOk;
  if (index_ >= 0 && index_ < count_ && source_.getPath) {
    // With nothing open or an unfinished rendering there is no picture to rescale, so the item is
    // loaded again. Otherwise new geometry and a zoom are enough.
    if (reopen_ || cache_.RenderIncomplete()) {
      resumeSame_ = !animating;
      return GoTo(index_, false);
    }
    // srcW_ and srcH_ hold the size from the file, before turning. Orient starts from them each
    // time, so turns do not add up.
    int32_t w = srcW_, h = srcH_;
    Orient(&w, &h);
    cache_.SetGeometry(w, h, angle_, code_, 1);
    return cache_.Rezoom();
  }
  return kSysOk;
}

// Applies postponed settings first, then presents the composition. It refuses while the strip or a
// transition is on, since those own the window.
int32_t CIV3View::Redraw() {
  if (!active_ || strip_ || transition_ || Busy()) return kSysNotAvailable;
  if (settingsChanged_) {
    settingsChanged_ = false;
    if (single_) {
      if (srcW_ > 0) return Reopen();
    } else if (index_ >= 0 && index_ < count_) {
      if (reopen_ || cache_.RenderIncomplete()) {
        resumeSame_ = anim_ == Anim::None;
        return GoTo(index_, false);
      }
      int32_t w = srcW_, h = srcH_;
      Orient(&w, &h);
      cache_.SetGeometry(w, h, angle_, code_, 1);
      cache_.Rezoom();
    }
  }
  if (!composition_) return kSysNoMemory;
  cache_.Present(composition_, 0);
  return kSysOk;
}

// Switches the view to a single image: kind 1 takes a path, kind 2 an open stream. Init must have
// run, because the path is copied into the buffer it allocates.
int32_t CIV3View::OpenImage(int32_t kind, const void* source, ImageFrame* preview) {
  if (!active_) return kSysNotAvailable;
  if (kind == 3) return kSysCompFail;
  if (kind != 1 && kind != 2) return kSysBadArg;
  if (!source) return kSysBadArg;
  // Earlier unlimited bookings are charged before Reopen passes the remaining budget to the cache.
  Settle();
  // Zero rather than negative, since SetZoom, Pan and KeyCommand refuse a negative count.
  count_ = 0;
  index_ = 0;
  itemState_ = 1;
  single_ = true;
  errorShown_ = false;
  // Cleared so that a failed open leaves no size behind; Activate, SetDisplay and Redraw reopen
  // only when srcW_ is positive.
  srcW_ = srcH_ = 0;
  kind_ = kind;
  callerStream_ = nullptr;
  if (kind == 1) {
    SysWcsNCopy(path_, static_cast<const WCHAR*>(source), kPathChars - 1);
    path_[kPathChars - 1] = 0;
  } else {
    // The stream is not copied here and is read again at every Reopen, so it must stay open as
    // long as the view shows it.
    callerStream_ = static_cast<SysFile*>(const_cast<void*>(source));
  }
  preview_ = preview;
  return Reopen(preview == nullptr);
}

// The single image (again) from its path or the caller's stream, fitted
// (rendered only when asked: an image opened with a preview waits for its
// first zoom or redraw).
int32_t CIV3View::Reopen(bool render) {
  ReleaseGif();
  cache_.Close();
  // Stays true on every early return, which marks the picture as not open. It is cleared once the
  // cache or the GIF player has taken over.
  reopen_ = true;
  if (!single_) {
    // A list item: its path asked again, the slide's frame given up for
    // the decoders.
    FreeWindowFrame(&previous_);
    std::memset(path_, 0, kPathChars * sizeof(WCHAR));
    if (source_.getPath(index_, path_, source_.user) != kSysOk || !path_[0]) return kSysNoMemory;
  }
  SysFile* stream = kind_ == 1 ? SysFileOpen(path_, 1) : callerStream_;
  if (!stream) return single_ ? kSysBadArg : kSysNoMemory;
  // Common exit: closes the file if it was opened here, leaves a caller's stream open and passes
  // the status through. Setting stream to null after a handover keeps it from closing what now
  // belongs to the cache.
  auto done = [&](int32_t st) {
    if (kind_ == 1 && stream) SysFileClose(stream);
    return st;
  };
  SysFileSeek(stream, 0, 0);
  int32_t type = 0, w = 0, h = 0;
  if (ImgDetectType(stream, &type, &w, &h, nullptr) != kSysOk || type == 0 || w <= 0 || h <= 0)
    return done(kSysCompFail);
  fileType_ = type;
  srcW_ = w, srcH_ = h;
  Orient(&w, &h);
  // Type detection has moved the read position, and the decoders start from the beginning.
  SysFileSeek(stream, 0, 0);
  cache_.SetGeometry(w, h, angle_, code_, 1);
  cache_.budget = budget_ == -1 ? -1 : budget_ + extraReserve_;
  SysFile* jpeg = nullptr;
  if (type == kImgTypeJpeg) {
    // The cache takes its stream over: the file itself, or a copy of the
    // caller's stream, which stays the caller's.
    if (kind_ == 1) {
      jpeg = stream;
      stream = nullptr;
    } else {
      const int64_t size = SysFileGetSize(stream);
      jpeg = SysMemFileOpen(nullptr, 16384);
      // A short copy is refused, since the cache would otherwise work on a truncated picture.
      if (!jpeg || SysFileCopyData(stream, jpeg, static_cast<int32_t>(size)) != size) {
        if (jpeg) SysFileClose(jpeg);
        return done(kSysNoMemory);
      }
      SysFileSeek(jpeg, 0, 0);
      SysFileSeek(stream, 0, 0);
    }
  } else {
    if (type == kImgTypeGif) {
      int32_t frames = 0;
      // A temporary compositor counts the frames. If it cannot be created the count stays 0 and
      // the file is handled as a still picture, just like a GIF with one frame.
      GifFrameCompositor* counter = nullptr;
      if (GifCompCreate(manager_, stream, &counter) == kSysOk) GifCompFrameCount(counter, &frames);
      GifCompDestroy(counter);
      SysFileSeek(stream, 0, 0);
      if (frames > 1) {
        // The player reads its own stream: the file again, or a copy of
        // the caller's.
        SysFile* own = kind_ == 1 ? SysFileOpen(path_, 1) : SysMemFileOpen(nullptr, 16384);
        if (own && kind_ != 1) {
          SysFileCopyData(stream, own, static_cast<int32_t>(SysFileGetSize(stream)));
          SysFileSeek(stream, 0, 0);
          SysFileSeek(own, 0, 0);
        }
        // The first stream has served for detection and counting. The player's own one is
        // separate, so closing this does not affect it.
        done(0);
        if (!own) return kSysNoMemory;
        return StartGif(own);
      }
    }
    // This path hands the stream over for the call only: it is closed right after, and Open below
    // gets a null jpeg stream.
    if (int32_t st = cache_.OpenWhole(stream, type, code_)) return done(st);
    done(0);
    stream = nullptr;
  }
  const DispCacheLoader loader{&CIV3View::CachePicture, &CIV3View::CacheRelease, this};
  // The loader callbacks are offered for list items with a full-size loader. A single picture is
  // opened without them and as index 0.
  if (int32_t st = cache_.Open(composition_, jpeg, single_ || !full_.object ? nullptr : &loader,
                               single_ ? 0 : index_, kZoomFit)) {
    cache_.Close();
    return st;
  }
  reopen_ = false;
  settingsChanged_ = false;
  if (preview_) cache_.SetPreview(preview_);
  return render ? cache_.Rezoom() : kSysOk;
}

// Several frames: the GIF player draws into the window and is played
// again at each end, so the animation loops.
int32_t CIV3View::StartGif(SysFile* stream) {
  ReleaseGif();
  gif_ = new (std::nothrow) GifAnimator(manager_, pool_);
  if (!gif_) {
    SysFileClose(stream);
    return kSysNoMemory;
  }
  const int32_t mode = static_cast<int32_t>(orientation_);
  // Rotation, orientation, window and callback are set before Open, so the first frame already
  // uses them.
  gif_->SetProp(kViewPropRotation, &angle_, 4);
  gif_->SetProp(kViewPropOrientation, &mode, 4);
  if (hasDisplay_) gif_->SetDisplay(&display_);
  gif_->SetCallback(&CIV3View::OnGifEvent, this);
  int32_t st = gif_->Open(2, stream);
  if (st == kSysOk) st = gif_->Play();
  if (st == kSysOk) reopen_ = false, settingsChanged_ = false;
  return st;
}

void CIV3View::ReleaseGif() {
  delete gif_;
  gif_ = nullptr;
}

int32_t CIV3View::OnGifEvent(uint32_t event, int32_t, void* user) {
  auto* v = static_cast<CIV3View*>(user);
  if (event == kGifEventStopped && v->gif_) v->gif_->Play();
  return 0;
}

// In value mode the number is a zoom factor or one of the special codes; the other modes require
// 0. A value of 1000 becomes the actual-size mode.
int32_t CIV3View::SetZoom(int32_t value, const int32_t* anchor, int32_t mode) {
  if (errorShown_ || gif_) return kSysCompFail;
  if (!active_ || transition_ || strip_ || Busy() || itemState_ == 0) return kSysNotAvailable;
  if (count_ < 0) return kSysBadArg;
  if (mode == kZoomModeValue) {
    if (value == 0) return kSysBadArg;
    if (value == 1000) {
      mode = kZoomModeActual;
    } else if (value == kZoomFit || value == kZoomFill) {
      mode = value;
    } else {
      // With a maximum of 4000, a request for 9000 becomes 4000. The minimum is applied last and
      // therefore wins if the two limits cross.
      value = std::min(value, cache_.maxZoom);
      value = std::max(value, cache_.MinZoom());
    }
  } else if (value != 0) {
    return kSysBadArg;
  }
  ReleaseGif();
  if (reopen_) {
    // A single picture that is not open is refused here; a list item is opened on demand.
    if (single_) return kSysNotAvailable;
    if (int32_t st = Reopen()) return st;
    // Reopen has already rendered the picture fitted, so zooming to fit again would repeat the
    // work.
    if (mode == kZoomFit) return kSysOk;
  }
  // Both loaders are paused before zooming and are not resumed in this method.
  for (Loader* l : {&full_, &thumb_})
    if (l->object) SysCompEntry<int32_t (*)(void*, int32_t)>(l->object, 4)(l->object, 0);
  return cache_.SetZoom(mode, value, anchor);
}

int32_t CIV3View::Pan(int32_t dx, int32_t dy) {
  if (!active_ || reopen_ || errorShown_ || Busy() || strip_) return kSysNotAvailable;
  // GIF files are refused by type, including those with a single frame.
  if (count_ < 0 || fileType_ == kImgTypeGif) return kSysBadArg;
  return cache_.Pan(dx, dy, 1);
}

// Press and release arrive as separate calls. Zoom keys go to SetZoom or the cache's continuous
// zoom, while pan and browse keys share the held-key state and the animation timer.
int32_t CIV3View::KeyCommand(uint32_t code, int32_t released, const int32_t* anchor) {
  if (!active_) return kSysNotAvailable;
  if (count_ < 0) return kSysBadArg;
  // The range tests depend on the key codes of a group being consecutive.
  const bool zoomKey = code >= kKeyZoomIn && code <= kKeyZoomStepOut;
  const bool panKey = code >= kKeyPanLeft && code <= kKeyPanDown;
  const bool browseKey = code == kKeyPrevious || code == kKeyNext;
  if (!zoomKey && !panKey && !browseKey) return kSysBadArg;
  if (zoomKey) {
    if (code == kKeyZoomStepIn || code == kKeyZoomStepOut) {
      // Step keys act on the press, so their release has nothing left to do.
      if (released) return kSysOk;
      return SetZoom(0, anchor, code == kKeyZoomStepIn ? kZoomModeStepIn : kZoomModeStepOut);
    }
    // Handled ahead of the state checks below, so a continuous zoom can still be ended after the
    // view's state has changed.
    if (released) return cache_.ContinuousZoom(0, code == kKeyZoomIn, anchor);
    if (errorShown_ || gif_) return kSysCompFail;
    if ((!single_ && itemState_ != 2) || transition_ || strip_) return kSysNotAvailable;
    if (reopen_ && !single_) {
      if (int32_t st = Reopen()) return st;
    }
    // Already at the limit: the key is accepted, but no continuous zoom starts.
    if (!cache_.CanZoom(code == kKeyZoomIn)) return kSysOk;
    cache_.ContinuousZoom(1, code == kKeyZoomIn, anchor);
    return kSysOk;
  }
  if (released) {
    const bool wasHeld = keyHeld_;
    keyHeld_ = false;
    // OnAnimation and PanTick read this flag to tell a tap from a hold and to let a pan run out.
    keyReleased_ = true;
    if (browseKey && wasHeld && code == lastKey_ && !strip_) {
      // Two cases browse at the release: the hold timer has not fired yet, or it fired but the
      // strip could not open and left longPress_ set. If the timer already browsed, neither holds
      // and the release adds no second step.
      const bool pending = anim_ == Anim::Hold && SysTimerIsRunning(animTimer_) != 0;
      if (pending || longPress_) {
        SysTimerStop(animTimer_);
        anim_ = Anim::None;
        longPress_ = false;
        return Browse(code == kKeyPrevious ? -1 : 1);
      }
    }
    return kSysOk;
  }
  // Repeated press reports of a held key end here and do not restart the timer.
  if (keyHeld_) return kSysOk;
  keyHeld_ = true;
  keyReleased_ = false;
  lastKey_ = code;
  if (panKey) {
    const bool vertical = code == kKeyPanUp || code == kKeyPanDown;
    // Sideways panning is still accepted during a transition, vertical panning is not.
    if (strip_ || Busy() || (vertical && transition_)) {
      // The press is given up, so the next one is not mistaken for a repeat.
      keyHeld_ = false;
      return kSysOk;
    }
    // The picture moves against the key: left shifts it right by 16. These are base steps, doubled
    // for a tap and scaled by panPercent_ while held.
    panX_ = code == kKeyPanLeft ? 16 : code == kKeyPanRight ? -16 : 0;
    panY_ = code == kKeyPanUp ? 16 : code == kKeyPanDown ? -16 : 0;
    direction_ = code == kKeyPanLeft ? -1 : code == kKeyPanRight ? 1 : 0;
    panning_ = false;
    // The pan takes the animation timer: a pending thumbnail step hands
    // the time back to the full-size loader now, or the sharp picture
    // would never come.
    if (anim_ == Anim::ThumbStep) {
      firstThumbRequest_ = false;
      if (full_.object) SysCompEntry<int32_t (*)(void*, int32_t)>(full_.object, 4)(full_.object, 1);
      if (thumb_.object)
        SysCompEntry<int32_t (*)(void*, int32_t)>(thumb_.object, 4)(thumb_.object, 0);
    }
    Animate(Anim::Pan, kPanDelay);
    return kSysOk;
  }
  // Browse keys: a release before the long press slides to the neighbour;
  // held, the thumbnail loader gets the time for the strip.
  if (Busy() || single_) {
    keyHeld_ = false;
    return kSysOk;
  }
  direction_ = code == kKeyPrevious ? -1 : 1;
  // With the strip open a press sets the direction and resets the speed level; the hold timer is
  // not started.
  if (strip_) {
    speedLevel_ = 0;
    return kSysOk;
  }
  longPress_ = false;
  if (full_.object) SysCompEntry<int32_t (*)(void*, int32_t)>(full_.object, 4)(full_.object, 0);
  if (thumb_.object) SysCompEntry<int32_t (*)(void*, int32_t)>(thumb_.object, 4)(thumb_.object, 1);
  Animate(Anim::Hold, kLongPress);
  return kSysOk;
}

// anim_ holds one kind at a time, so a new start replaces the step that was pending. KeyCommand
// relies on this and handles a pending ThumbStep before it starts a pan.
void CIV3View::Animate(Anim kind, uint32_t ms) {
  anim_ = kind;
  if (animTimer_) SysTimerStart(animTimer_, ms, &CIV3View::OnAnimation, this);
}

int32_t CIV3View::OnAnimation(void* user) {
  auto* v = static_cast<CIV3View*>(user);
  const Anim kind = v->anim_;
  // Cleared before the step runs, so that a step can set the next kind through Animate without
  // having it erased afterwards.
  v->anim_ = Anim::None;
  switch (kind) {
    case Anim::Hold: {
      // Held past the long press: the strip, when it can open; else the
      // neighbour now (strip off) or at the release.
      const int32_t d = v->lastKey_ == kKeyPrevious ? -1 : 1;
      if (v->keyReleased_ || !v->stripEnabled_) {
        v->Browse(d);
        return 0;
      }
      int32_t count = v->count_;
      // The list may have changed during the hold, so the source is asked again; a failed call
      // leaves the stored count in use.
      if (v->source_.getCount) v->source_.getCount(&count, v->source_.user);
      const int32_t next = v->index_ + d;
      if (!v->thumb_.object || next < 0 || next >= count) {
        // Without a thumbnail loader or a neighbour in this direction there is no strip. The
        // release then calls Browse.
        v->longPress_ = true;
        return 0;
      }
      if (v->transition_) {
        // Checked again shortly until the running transition ends, then the strip opens.
        v->Animate(Anim::Hold, 10);
        return 0;
      }
      v->direction_ = d;
      if (v->EnterStrip() != kSysOk) v->Browse(d);
      return 0;
    }
    case Anim::ThumbStep: v->ThumbStep(); return 0;
    case Anim::Strip: v->StripTick(); return 0;
    case Anim::Fade: v->FadeStep(); return 0;
    case Anim::Pan: break;
    case Anim::None: return 0;
  }
  if (v->panning_) {
    v->PanTick();
    return 0;
  }
  if (v->keyReleased_) {
    // The key was released before the delay ran out: one step of twice 16, so 32, is the whole
    // pan.
    v->Pan(2 * v->panX_, 2 * v->panY_);
    return 0;
  }
  v->panPercent_ = 100;
  v->panning_ = true;
  v->ticksAfterRelease_ = 0;
  // Set back by 51 so that the first PanTick passes its test of more than 50 and moves at once.
  v->lastPanTick_ = SysGetTickCount() - 51;
  v->Send(kViewEventPanning, 1);
  v->PanTick();
  return 0;
}

// One timer round of a held pan. Steps are spaced by the clock rather than by the timer, and the
// round starts the next one itself until the pan ends.
void CIV3View::PanTick() {
  const uint32_t now = SysGetTickCount();
  // Unsigned subtraction keeps the distance right when the tick counter wraps around.
  if (now - lastPanTick_ > 50) {
    lastPanTick_ = now;
    // The speed grows by 5 percent a step up to 400: a base of 16 moves 16 at 100 percent, 17 at
    // 110 and 64 at the top, reached after 60 steps.
    const int32_t dx = panX_ * panPercent_ / 100, dy = panY_ * panPercent_ / 100;
    const int32_t st = cache_.Pan(dx, dy, 0);
    if (!keyReleased_)
      panPercent_ = std::min(400, panPercent_ + 5);
    else
      ++ticksAfterRelease_;
    // After the release two further steps run at the reached speed and the third ends the pan; a
    // failed cache pan ends it at once. keyHeld_ is not touched, so a key still held does not
    // start another pan.
    if (st != kSysOk || ticksAfterRelease_ > 2) {
      panning_ = false;
      // The steps pass 0 as the last argument of the cache's Pan, where the single Pan passes 1,
      // so the refinement is requested once here.
      cache_.Refine();
      Send(kViewEventPanning, 0);
      return;
    }
  }
  Animate(Anim::Pan, kPanTick);
}

// ---- the component -------------------------------------------------------------

namespace {

// The object handed to callers. entries points to the table inside the same block, so the block
// must not be moved or copied bytewise.
struct ViewerComponent {
  const SysEntry* entries;
  SysCompMgr* manager;
  CIV3View* view;
  SysPool pool;
  SysEntry table[20];
};

// Opens most entries: rejects a null object, then a missing view, and declares v for the rest of
// the function. It expands to several statements, so it has to stand at the top of a function
// body.
#define IV_VIEW(o)                                      \
  if (!(o)) return kSysBadArg;                          \
  CIV3View* v = static_cast<ViewerComponent*>(o)->view; \
  if (!v) return kSysNotAvailable

int32_t IVInit(void* o, int32_t flag) {
  if (!o) return kSysBadArg;
  CIV3View* v = static_cast<ViewerComponent*>(o)->view;
  // A missing view counts as success here, while the entries using IV_VIEW report
  // kSysNotAvailable.
  return v ? v->Init(flag) : kSysOk;
}
int32_t IVUninit(void* o) {
  if (!o) return kSysBadArg;
  auto* c = static_cast<ViewerComponent*>(o);
  // The view goes first, while the block holding its pointer and the pool still exists. The object
  // is invalid afterwards.
  delete c->view;
  SysMemFree(c->pool, c);
  return kSysOk;
}
int32_t IVClassId(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kClassImageViewer;
  return kSysOk;
}
// Each output is optional; the text is written only when there is room for it.
int32_t IVVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                  int32_t capacity) {
  if (major) *major = 3;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text && capacity > 0) SysFormatVersion(3, 0, 0, u"Nov 20 2007", text, capacity);
  return kSysOk;
}
int32_t IVActivate(void* o, int32_t flag) {
  IV_VIEW(o);
  return v->Activate(flag);
}
int32_t IVInfo(void* o, ViewImageInfo* info) {
  IV_VIEW(o);
  return v->GetImageInfo(info);
}
int32_t IVGetProp(void* o, uint32_t id, void* buffer, int32_t size) {
  IV_VIEW(o);
  return v->GetProperty(id, buffer, size);
}
int32_t IVSetProp(void* o, uint32_t id, const void* value, int32_t size) {
  IV_VIEW(o);
  return v->SetProperty(id, value, size);
}
int32_t IVSetEvent(void* o, ViewEventFn fn, void* user) {
  IV_VIEW(o);
  return v->SetEventCallback(fn, user);
}
int32_t IVSetDisplay(void* o, const ViewDisplay* d) {
  IV_VIEW(o);
  return v->SetDisplay(d);
}
int32_t IVRedraw(void* o, int32_t) {
  IV_VIEW(o);
  return v->Redraw();
}
int32_t IVSetSource(void* o, const ViewSource* s) {
  IV_VIEW(o);
  return v->SetSource(s);
}
// The second number is accepted for the entry's signature but not used.
int32_t IVOpen(void* o, int32_t kind, int32_t, const void* source) {
  IV_VIEW(o);
  return v->OpenImage(kind, source);
}
int32_t IVOpenPreview(void* o, int32_t kind, int32_t, const void* source, ImageFrame* preview) {
  IV_VIEW(o);
  // A null preview would make OpenImage render at once, which is what IVOpen does, so it is
  // refused here.
  if (!preview) return kSysBadArg;
  return v->OpenImage(kind, source, preview);
}
int32_t IVKey(void* o, uint32_t code, int32_t released, const int32_t* anchor) {
  IV_VIEW(o);
  return v->KeyCommand(code, released, anchor);
}
int32_t IVPrevious(void* o) {
  IV_VIEW(o);
  return v->Browse(-1);
}
int32_t IVNext(void* o) {
  IV_VIEW(o);
  return v->Browse(1);
}
int32_t IVZoom(void* o, int32_t value, const int32_t* anchor) {
  IV_VIEW(o);
  return v->SetZoom(value, anchor);
}
int32_t IVPan(void* o, int32_t dx, int32_t dy) {
  IV_VIEW(o);
  return v->Pan(dx, dy);
}
// Fills the last slot of the table with a plain refusal.
int32_t IVNone(void*) { return kSysCompFail; }
#undef IV_VIEW

// Builds the component in the manager's memory pool. The output pointer is written only after both
// the block and its view exist.
int32_t IVFactory(SysCompMgr* manager, void** object) {
  if (!manager || !object) return kSysBadArg;
  // Stays null if the manager supplies no pool, and is then passed on as null.
  SysPool pool = nullptr;
  SysCompMgrGetProp(manager, kPropMemoryPool, &pool, sizeof(pool));
  auto* c = static_cast<ViewerComponent*>(SysMemAlloc(pool, sizeof(ViewerComponent)));
  if (!c) return kSysNoMemory;
  std::memset(c, 0, sizeof(*c));
  // The order is the interface: callers pick a function by its position, for example 4 for
  // activation and 7 for setting a property. New entries must not shift existing ones.
  const SysEntry table[20] = {
      reinterpret_cast<SysEntry>(&IVInit),     reinterpret_cast<SysEntry>(&IVUninit),
      reinterpret_cast<SysEntry>(&IVClassId),  reinterpret_cast<SysEntry>(&IVVersion),
      reinterpret_cast<SysEntry>(&IVActivate), reinterpret_cast<SysEntry>(&IVInfo),
      reinterpret_cast<SysEntry>(&IVGetProp),  reinterpret_cast<SysEntry>(&IVSetProp),
      reinterpret_cast<SysEntry>(&IVSetEvent), reinterpret_cast<SysEntry>(&IVSetDisplay),
      reinterpret_cast<SysEntry>(&IVRedraw),   reinterpret_cast<SysEntry>(&IVSetSource),
      reinterpret_cast<SysEntry>(&IVOpen),     reinterpret_cast<SysEntry>(&IVOpenPreview),
      reinterpret_cast<SysEntry>(&IVKey),      reinterpret_cast<SysEntry>(&IVPrevious),
      reinterpret_cast<SysEntry>(&IVNext),     reinterpret_cast<SysEntry>(&IVZoom),
      reinterpret_cast<SysEntry>(&IVPan),      reinterpret_cast<SysEntry>(&IVNone)};
  // Each object carries its own copy, because the local table ends with this call.
  std::memcpy(c->table, table, sizeof(table));
  c->entries = c->table;
  c->manager = manager;
  c->pool = pool;
  // The view comes from new, not from the pool, which is why IVUninit deletes it separately. The
  // nothrow form turns a failed allocation into null, and the block is then returned to the pool.
  c->view = new (std::nothrow) CIV3View(manager, pool);
  if (!c->view) {
    SysMemFree(pool, c);
    return kSysBadArg;
  }
  *object = c;
  return kSysOk;
}

}  // namespace

// Makes the class known to the manager with its factory; no view is created until the factory is
// called.
int32_t ImageViewerRegister(SysCompMgr* manager) {
  if (!manager) return kSysBadArg;
  return SysCompMgrRegister(manager, kClassImageViewer, 0, 0, 0, &IVFactory);
}
