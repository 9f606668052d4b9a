// The image view's browsing: the caller's list shown one item at a time
// through two thumbnail engine instances working on the current item (the
// full-size loader at the decode size, the thumbnail loader at thumbnail
// size), a scaled-up thumbnail as the preview while the sharp picture is
// still being made, each picture drawn into the composition frame and
// presented, slid in or faded in.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/frameroutines.h"
#include "media/gifanim.h"
#include "media/gifcompositor.h"
#include "media/imageoverlay.h"
#include "media/imageview.h"
#include "media/imgtype.h"
#include "loaders.h"
#include "media/thumbengine.h"

namespace {

// ItemFileType clears this many characters of path_ and ends the text at the last one, so path_
// must hold at least 256. The list's getPath is given no length.
constexpr int32_t kItemPathChars = 256;
constexpr int32_t kThumbLoaderBytes = 143360;  // 140 KB
constexpr int32_t kMaxFrames = 4;
constexpr uint32_t kThumbFirstStep = 10;
constexpr uint32_t kThumbNextStep = 1;

// The picture code of a clockwise window angle; an angle outside the three named ones counts as
// upright. AngleOfCode undoes it and takes whatever is not 0, 3 or 6 for 270, so only the codes
// returned here may reach it.
int32_t CodeOfAngle(int32_t angle) {
  return angle == 90 ? 3 : angle == 180 ? 6 : angle == 270 ? 5 : 0;
}
int32_t AngleOfCode(int32_t code) { return code == 0 ? 0 : code == 3 ? 90 : code == 6 ? 180 : 270; }

// Folds only the capitals A to Z of `a`, so `b` must be given in lower case. Both texts have to
// end together: ".JPG" matches ".jpg", while ".gifx" does not match ".gif".
bool SameText(const WCHAR* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    WCHAR c = *a;
    if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    if (c != static_cast<unsigned char>(*b)) return false;
  }
  return *a == 0 && *b == 0;
}

}  // namespace

// ---- the loaders ---------------------------------------------------------------

int32_t CIV3View::LoaderCount(int32_t* count, void* user) {
  // Both loaders are configured with the view as `user` and ask for the list through here. They
  // read the view's copy of the source, so the caller's `user` pointer must outlive the loaders'
  // work.
  auto* v = static_cast<CIV3View*>(user);
  if (!v->source_.getCount) return kSysBadArg;
  return v->source_.getCount(count, v->source_.user);
}

int32_t CIV3View::LoaderPath(int32_t index, WCHAR* path, void* user) {
  auto* v = static_cast<CIV3View*>(user);
  if (!v->source_.getPath) return kSysBadArg;
  return v->source_.getPath(index, path, v->source_.user);
}

// The frame stays held in the full-size loader until CacheRelease is called with the same index,
// so each successful call needs its counterpart.
ImageFrame* CIV3View::CachePicture(int32_t index, void* user) {
  return viewloader::Get(static_cast<CIV3View*>(user)->full_.object, index, nullptr, nullptr);
}

void CIV3View::CacheRelease(int32_t index, void* user) {
  viewloader::GiveBack(static_cast<CIV3View*>(user)->full_.object, index);
}

// Room for the decode size's frames: up to four, three of them granted to
// the display cache as its extra reserve.
int32_t CIV3View::CreateFullLoader() {
  const int64_t b = FrameByteSize(display_.format, decodeW_, decodeH_);
  if (b <= 0) return kSysBadArg;
  // k is the frame in kilobytes, at least one byte above b, and e the same in bytes. For b =
  // 768000, k is 751 and e is 769024.
  const int64_t k = b / 1024 + 1, e = k * 1024;
  int32_t count = 1;
  // The sum equals two frames plus the thumbnail loader's share: 2 * e + kThumbLoaderBytes, or
  // 1681408 for b = 768000. Only when that much is free are further frames tried; otherwise the
  // loader has to make do with a single one.
  if (Reserve((b / 1024 + 71) * 2048)) {
    while (Reserve(e)) {
      if (count >= kMaxFrames) break;
      extraReserve_ += e;
      ++count;
    }
    // The first reservation covered a second frame and the thumbnail loader only as a test of
    // room. Both go back here, leaving the first frame taken, and CreateThumbLoader reserves its
    // own 140 KB later.
    if (active_ && budget_ != -1) {
      GiveBack(kThumbLoaderBytes);
      GiveBack(e);
    }
  } else if (!Reserve(e)) {
    return kSysNoMemory;
  }
  void* object = nullptr;
  int32_t st = kSysOk;
  if (SysCompMgrCreateInstance(manager_, kClassThumbEngine, &object) != kSysOk || !object) {
    st = kSysNoMemory;
  } else {
    const ThumbEngineConfig config{
        display_.format,       decodeW_, decodeH_, &CIV3View::LoaderCount, nullptr,
        &CIV3View::LoaderPath, this};
    if (viewloader::Init(object, &config) != kSysOk) {
      SysCompUninit(object);
      object = nullptr;
      st = kSysBadArg;
    }
  }
  if (st != kSysOk) {
    GiveBack(count * e);
    return st;
  }
  // The engine's budget is in kilobytes: with k = 751 and three frames it gets 2253.
  viewloader::Word(object, kTEPropBudget, static_cast<int32_t>(k * count));
  viewloader::Word(object, kTEPropStoreFiles, static_cast<int32_t>(loaderOption_));
  viewloader::Word(object, kTEPropHold, 1);
  viewloader::Word(object, kTEPropKeepAlpha, static_cast<int32_t>(alpha_));
  viewloader::Notify(object, &CIV3View::OnFullEvent, this);
  for (int32_t i = 0; i < folderPairs_; ++i) {
    const WCHAR* pair[2] = {folders_[2 * i], folders_[2 * i + 1]};
    viewloader::Set(object, kTEPropFolders, pair, sizeof(pair));
  }
  // Marked as the view's own, so ReleaseLoaders, or AdoptLoader when it puts another in its place,
  // uninitialises it.
  full_ = {object, false};
  return kSysOk;
}

int32_t CIV3View::CreateThumbLoader() {
  // A flat amount, taken before the instance is made; both failures below hand it back. The caller
  // treats a failure as the loss of previews and strip, not as an error of the list.
  if (!Reserve(kThumbLoaderBytes)) return kSysNoMemory;
  void* object = nullptr;
  if (SysCompMgrCreateInstance(manager_, kClassThumbEngine, &object) != kSysOk || !object) {
    GiveBack(kThumbLoaderBytes);
    return kSysNoMemory;
  }
  const ThumbEngineConfig config{
      display_.format,       thumbW_, thumbH_, &CIV3View::LoaderCount, nullptr,
      &CIV3View::LoaderPath, this};
  if (viewloader::Init(object, &config) != kSysOk) {
    SysCompUninit(object);
    GiveBack(kThumbLoaderBytes);
    return kSysBadArg;
  }
  viewloader::Word(object, kTEPropBudget, kThumbLoaderBytes / 1024);
  viewloader::Word(object, kTEPropStoreFiles, static_cast<int32_t>(loaderOption_));
  viewloader::Word(object, kTEPropFitExif, 0);
  viewloader::Word(object, kTEPropHold, 1);
  viewloader::Word(object, kTEPropSmall, 1);
  viewloader::Notify(object, &CIV3View::OnThumbEvent, this);
  for (int32_t i = 0; i < folderPairs_; ++i) {
    const WCHAR* pair[2] = {folders_[2 * i], folders_[2 * i + 1]};
    viewloader::Set(object, kTEPropFolders, pair, sizeof(pair));
  }
  thumb_ = {object, false};
  return kSysOk;
}

// A caller's engine instance as a loader: its budget (kilobytes) taken
// from the view's, held across pauses, paused until the view needs it.
int32_t CIV3View::AdoptLoader(Loader* loader, const void* value, int32_t size, bool thumbnail) {
  if (size != static_cast<int32_t>(sizeof(void*))) return kSysBadArg;
  void* object = nullptr;
  // `value` points at the object pointer, not at the object, hence the size check above and the
  // copy.
  std::memcpy(&object, value, sizeof(object));
  if (!object) return kSysBadArg;
  int32_t kb = 0;
  typedef int32_t (*GetFn)(void*, uint32_t, void*, int32_t);
  if (SysCompEntry<GetFn>(object, 6)(object, kTEPropBudget, &kb, 4) != kSysOk) return kSysBadArg;
  // The old loader is dropped only after the new one has named its budget and the view could
  // reserve it, so a refusal up to here leaves the old one in place.
  if (!Reserve(int64_t{kb} * 1024)) return kSysNoMemory;
  if (loader->object && !loader->callerOwned) SysCompUninit(loader->object);
  viewloader::Word(object, kTEPropHold, 1);
  viewloader::Notify(object, thumbnail ? &CIV3View::OnThumbEvent : &CIV3View::OnFullEvent, this);
  viewloader::Run(object, 0);
  *loader = {object, true};
  return kSysOk;
}

void CIV3View::ReleaseLoaders() {
  for (Loader* l : {&full_, &thumb_}) {
    // A caller's instance is only forgotten, never uninitialised. Clearing the slot makes a second
    // call harmless and lets SetSource create a loader afresh.
    if (l->object && !l->callerOwned) SysCompUninit(l->object);
    *l = {};
  }
}

// ---- the list ------------------------------------------------------------------

int32_t CIV3View::SetSource(const ViewSource* source) {
  if (!active_ || single_) return kSysNotAvailable;
  if (!source) return kSysBadArg;
  // With a list already on show the call just redraws the current item; the source passed in is
  // not taken over.
  if (index_ >= 0 && count_ > 0 && source_.getPath) return Redraw();
  Settle();
  if (budget_ != -1 && budget_ < 1) return kSysNoMemory;
  if (!source->getCount || !source->getCurrent || !source->getPath) return kSysBadArg;
  // Copied before the loaders are made, because their count and path callbacks read source_.
  source_ = *source;
  int32_t current = -1, count = 0;
  if (source_.getCurrent(&current, source_.user) != kSysOk) return kSysBadArg;
  if (int32_t st = source_.getCount(&count, source_.user)) return st;
  count_ = count;
  // An empty list is accepted without making loaders. As count_ stays 0, the redraw shortcut above
  // is not taken next time, and a later call can start the list.
  if (count < 1) return kSysOk;
  if (!full_.object) {
    if (decodeW_ == 0 || decodeH_ == 0) return kSysBadArg;
    if (CreateFullLoader() != kSysOk) return kSysNoMemory;
  }
  if (!thumb_.object) {
    if (thumbW_ <= 0 || thumbH_ <= 0) return kSysBadArg;
    // Without one the strip stays off and no preview is shown.
    if (CreateThumbLoader() != kSysOk) stripEnabled_ = 0;
  }
  if (!slide_.Running() && slide_.Init() != kSysOk) return kSysNoMemory;
  // Both loaders rest while the list's state is set up; GoTo starts the full-size one once its
  // range is known.
  viewloader::Run(full_.object, 0);
  viewloader::Run(thumb_.object, 0);
  single_ = false;
  kind_ = 1;
  // The first picture fades in instead of sliding, since there is no earlier item to push out.
  // ShowItem drops the request once it has something to show.
  fadeRequested_ = true;
  return GoTo(current, false);
}

int32_t CIV3View::Browse(int32_t direction) {
  if (!active_ || Busy() || strip_ || transition_) return kSysNotAvailable;
  if (single_ || index_ < 0 || count_ <= 0) return kSysOk;
  viewloader::Run(full_.object, 0);
  viewloader::Run(thumb_.object, 0);
  int32_t count = count_;
  if (source_.getCount) source_.getCount(&count, source_.user);
  if (direction == 0) return kSysBadArg;
  direction_ = direction;
  // `direction` is a distance as well as a sign: -3 at item 5 leads to item 2. The list does not
  // wrap; a step past either end is refused.
  const int32_t next = index_ + direction;
  if (next < 0 || next >= count) return kSysBadArg;
  slideRequested_ = true;
  return GoTo(next, true);
}

// Makes the second window-sized frame on first need. It must match the composition frame in format
// and size, because DrawPicture swaps the two. Each failure returns the reserved bytes and leaves
// previous_ null, so a later call may try again.
bool CIV3View::EnsurePrevious() {
  if (previous_) return true;
  const int32_t bytes = FrameByteSize(display_.format, display_.width, display_.height);
  if (bytes <= 0 || !Reserve(bytes)) return false;
  previous_ = static_cast<ImageFrame*>(std::calloc(1, sizeof(ImageFrame)));
  if (!previous_) {
    GiveBack(bytes);
    return false;
  }
  previous_->format = display_.format;
  previous_->width = display_.width;
  previous_->height = display_.height;
  if (FrameAllocPlanes(previous_) != kSysOk) {
    std::free(previous_);
    previous_ = nullptr;
    GiveBack(bytes);
    return false;
  }
  // Zeroed so that a slide before anything was drawn into this frame does not show leftover
  // memory.
  std::memset(previous_->planes[0], 0,
              static_cast<size_t>(previous_->strides[0]) * display_.height);
  return true;
}

int32_t CIV3View::GoTo(int32_t index, bool slide) {
  if (!active_) return kSysNotAvailable;
  if (!full_.object) return 1;
  if (index < 0 || index >= count_) return kSysOk;
  // No memory for the old picture: no slides from now on.
  if (effect_ == kEffectSlide && !EnsurePrevious()) effect_ = kEffectNone;
  // reopen_ keeps the cache from being closed again on every step through the list.
  if (!reopen_) {
    cache_.Close();
    reopen_ = true;
  }
  // itemState_ is 0 while nothing of the item is shown, 1 once the thumbnail preview is, and 2
  // when the full-size picture or its failure has been dealt with.
  itemState_ = 0;
  fullReceived_ = false;
  settingsChanged_ = errorShown_ = false;
  // When resuming, the index argument is ignored and the loaders keep their ranges, so a picture
  // they still hold can be shown at once.
  if (!resumeSame_) {
    index_ = index;
    viewloader::Range(full_.object, index, index);
    viewloader::Range(thumb_.object, index, index);
    firstThumbRequest_ = true;
  }
  viewloader::Run(full_.object, 1);
  resumeSame_ = false;
  // Must come before ShowItem, which chooses between preview, still picture and animation by
  // fileType_ and gifFrames_; path_ is reused to open an animation.
  ItemFileType(index_);
  ReleaseGif();
  return ShowItem(index_, slide, fadeRequested_);
}

// 1 for a GIF of several frames, else 0; the type by the path's extension.
int32_t CIV3View::ItemFileType(int32_t index) {
  gifFrames_ = 0;
  fileType_ = 0;
  std::memset(path_, 0, kItemPathChars * sizeof(WCHAR));
  if (!source_.getPath || source_.getPath(index, path_, source_.user) != kSysOk) path_[0] = 0;
  path_[kItemPathChars - 1] = 0;
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path_; *p; ++p) {
    // The last dot counts, and a separator cancels it: "/a.b/c" has no extension, "/a.b/c.d.gif"
    // has ".gif".
    if (*p == u'.') dot = p;
    if (*p == u'/' || *p == u'\\') dot = nullptr;
  }
  if (!dot) return 0;
  if (SameText(dot, ".gif")) {
    fileType_ = kImgTypeGif;
    // A GIF that cannot be opened or counted keeps gifFrames_ at 0 and is handled as a still
    // picture. The counter reads from the file, so it is destroyed before the file is closed.
    if (SysFile* f = SysFileOpen(path_, 1)) {
      GifFrameCompositor* counter = nullptr;
      if (GifCompCreate(manager_, f, &counter) == kSysOk) GifCompFrameCount(counter, &gifFrames_);
      GifCompDestroy(counter);
      SysFileClose(f);
    }
  } else if (SameText(dot, ".jpg") || SameText(dot, ".jpeg")) {
    fileType_ = kImgTypeJpeg;
  } else if (SameText(dot, ".bmp")) {
    fileType_ = 1;
  } else if (SameText(dot, ".png")) {
    fileType_ = 8;
  } else if (SameText(dot, ".wbmp")) {
    fileType_ = 32;
  }
  if (fileType_ != kImgTypeGif) cache_.SetFileType(fileType_);
  return fileType_ == kImgTypeGif && gifFrames_ > 1 ? 1 : 0;
}

int32_t CIV3View::ShowItem(int32_t index, bool slide, bool fade) {
  if (!active_) return kSysNotAvailable;
  // A pending thumbnail step is replaced by this show; a held key's timer
  // stays.
  if (animTimer_ && anim_ == Anim::ThumbStep) {
    SysTimerStop(animTimer_);
    anim_ = Anim::None;
  }
  int32_t size[2] = {0, 0};
  if (ImageFrame* picture = viewloader::Get(full_.object, index, &size[0], &size[1])) {
    // A still picture already dealt with is not drawn twice. A GIF passes, because SlideDone comes
    // back here to start its animation after the slide.
    if (itemState_ == 2 && fileType_ != kImgTypeGif) {
      viewloader::GiveBack(full_.object, index);
      return kSysOk;
    }
    srcW_ = size[0], srcH_ = size[1];
    // A nonzero answer from the event handler rejects the picture, and the error image is shown in
    // its place.
    const bool vetoed = Send(kViewEventImageShown, index) != 0;
    fullReceived_ = true;
    itemState_ = 2;
    slideRequested_ = fadeRequested_ = false;
    if (!slide) viewloader::Run(thumb_.object, 0);
    errorShown_ = vetoed;
    if (vetoed)
      ShowDrawn(errorImage_, nullptr, slide, fade);
    else
      ShowDrawn(picture, srcW_ > 0 && srcH_ > 0 ? size : nullptr, slide, fade);
    // The pixels are in the composition frame by now, so the loader may have its frame back even
    // while a slide is still running.
    viewloader::GiveBack(full_.object, index);
    return kSysOk;
  }
  if (!fullReceived_) {
    // No preview for GIFs, without a thumbnail loader, after something was shown, or with alpha_
    // set; OnFullEvent then brings the picture.
    if (fileType_ == kImgTypeGif || !thumb_.object || itemState_ != 0 || alpha_ != 0) return kSysOk;
    if (firstThumbRequest_) {
      // The thumbnail loader goes first, 10 ms from now.
      viewloader::Run(thumb_.object, 0);
      Animate(Anim::ThumbStep, kThumbFirstStep);
      return kSysOk;
    }
    int32_t tsize[2] = {0, 0};
    ImageFrame* thumb = viewloader::Get(thumb_.object, index, &tsize[0], &tsize[1]);
    if (!thumb) return kSysOk;
    srcW_ = tsize[0], srcH_ = tsize[1];
    slideRequested_ = fadeRequested_ = false;
    int32_t shown[2] = {srcW_, srcH_};
    // The size passed on sets the shape the thumbnail is fitted to. A 64 x 48 thumbnail of a 640 x
    // 480 picture uses its own size; for a 480 x 640 picture it is crossed, and 480 x 640 is kept.
    if (keepThumbSize_ == 0) {
      const int32_t tw = thumb->width, th = std::abs(thumb->height);
      // A thumbnail turned against its picture keeps the picture's shape.
      const bool crossed = (tw > th && srcH_ > srcW_) || (tw < th && srcH_ < srcW_);
      if (!crossed) shown[0] = tw, shown[1] = th;
    }
    ShowDrawn(thumb, shown[0] > 0 && shown[1] > 0 ? shown : nullptr, slide, false);
    viewloader::GiveBack(thumb_.object, index);
    itemState_ = 1;
    // While a slide runs both loaders stay paused, and SlideDone restarts the full-size one.
    // Without a slide, the next ThumbStep does so almost at once.
    if (slide) return kSysOk;
    Animate(Anim::ThumbStep, kThumbNextStep);
    return kSysOk;
  }
  // Received once and dropped by the loader since.
  itemState_ = 0;
  errorShown_ = true;
  return ShowDrawn(errorImage_, nullptr, slide, fade);
}

// First the thumbnail loader alone for a moment, then the full-size one.
void CIV3View::ThumbStep() {
  // During a slide both loaders must stay paused, and once the full-size picture has arrived the
  // preview has no use.
  if (!thumb_.object || fullReceived_ || transition_) return;
  if (firstThumbRequest_) {
    firstThumbRequest_ = false;
    viewloader::Run(full_.object, 0);
    viewloader::Run(thumb_.object, 1);
    Animate(Anim::ThumbStep, kThumbFirstStep);
    return;
  }
  // Second pass: the full-size loader takes over even if no thumbnail came in the meantime, so a
  // slow thumbnail cannot hold up the sharp picture.
  viewloader::Run(full_.object, 1);
  viewloader::Run(thumb_.object, 0);
}

void CIV3View::OnFullEvent(uint32_t event, int32_t index, void* user) {
  auto* v = static_cast<CIV3View*>(user);
  if (index != v->index_ || v->single_) return;
  // Noted even during a slide, when nothing may be drawn. SlideDone then calls ShowItem, which
  // finds either the picture or, after a failure, no frame with fullReceived_ set, and so shows
  // the error image.
  v->fullReceived_ = true;
  if (v->transition_) return;
  if (event == kLoaderFailed) {
    v->srcW_ = v->srcH_ = 0;
    if (v->itemState_ != 2 && !v->errorShown_)
      v->ShowDrawn(v->errorImage_, nullptr, v->slideRequested_, false);
    v->itemState_ = 2;
    v->errorShown_ = true;
  } else if (event == kLoaderReady && v->itemState_ != 2) {
    v->ShowItem(index, v->slideRequested_, v->fadeRequested_);
  }
}

void CIV3View::OnThumbEvent(uint32_t event, int32_t index, void* user) {
  auto* v = static_cast<CIV3View*>(user);
  // A late thumbnail must not cover the full-size picture, so events are dropped once that has
  // been received.
  if (index != v->index_ || v->single_ || v->transition_ || v->fullReceived_) return;
  if (event == kLoaderFailed) {
    // itemState_ is left alone, so a full-size picture arriving later still replaces the error
    // image, while errorShown_ keeps a later failure from drawing it again.
    v->errorShown_ = true;
    v->ShowDrawn(v->errorImage_, nullptr, v->slideRequested_, false);
  } else if (event == kLoaderReady && v->itemState_ == 0) {
    v->ShowItem(index, v->slideRequested_, false);
  }
}

// ---- drawing -------------------------------------------------------------------

int32_t CIV3View::DrawPicture(const ImageFrame* picture, const int32_t* size) {
  if (!composition_) return kSysNoMemory;
  if (effect_ == kEffectSlide) {
    if (!EnsurePrevious()) effect_ = kEffectNone;
    if (previous_) {
      // The frame shown last becomes the old picture of the slide, and its former partner is drawn
      // over. The cache has to be told, or it would go on using the frame that is now previous_.
      std::swap(composition_, previous_);
      cache_.SetDisplay(&display_, composition_);
      prevDrawn_ = lastDrawn_;
    }
  }
  int32_t target[4] = {0, 0, display_.width, display_.height};
  if (hooks_[0]) {
    auto rect = reinterpret_cast<int32_t (*)(int32_t, int32_t*, void*)>(hooks_[0]);
    if (rect(index_, target, hooks_[2]) != 0) return kSysBadArg;
  }
  // Cleared, then the caller's own background.
  const int32_t bpp = FormatBitsPerPixel(composition_->format) / 8;
  // The caller's rectangle may reach outside the window, so only the clearing is clipped: {-10,
  // 20, 250, 300} on 240 x 320 clears columns 0 to 239 of rows 20 to 299. Fitting below uses the
  // full rectangle.
  const int32_t l = std::max(0, target[0]), t = std::max(0, target[1]);
  const int32_t r = std::min(display_.width, target[2]), b = std::min(display_.height, target[3]);
  for (int32_t y = t; y < b && bpp; ++y)
    std::memset(
        composition_->planes[0] + static_cast<ptrdiff_t>(y) * composition_->strides[0] + l * bpp, 0,
        static_cast<size_t>(std::max(0, r - l)) * bpp);
  if (display_.erase) display_.erase(composition_, target, display_.user);
  if (picture && picture->planes[0] && picture->width > 0 && picture->height != 0) {
    const bool error = picture == errorImage_;
    // The error image follows only the view's angle; code_ belongs to the item's picture.
    const int32_t code = error ? CodeOfAngle(angle_) : code_;
    int32_t w = picture->width, h = std::abs(picture->height);
    if (size && size[0] != 0 && size[1] != 0) w = std::abs(size[0]), h = std::abs(size[1]);
    if (code == 3 || code == 5) std::swap(w, h);
    // FitRect works on inclusive edges, the blits on exclusive ones, hence the -1 here and the +1
    // after. A 640 x 480 picture with code 3 on a 240 x 320 target goes in as {0, 0, 479, 639}
    // against a box of {0, 0, 239, 319}.
    const ImgIncRect box{target[0], target[1], target[2] - 1, target[3] - 1};
    ImgIncRect fit{0, 0, w - 1, h - 1};
    FitRect(&box, &fit, nullptr);
    const int32_t dst[4] = {fit.left, fit.top, fit.right + 1, fit.bottom + 1};
    // These two formats are scaled into a cleared frame of their own and then blended, so the
    // caller's background shows through; the others are copied straight over it.
    if (picture->format == 0x37000777 || picture->format == 0x37001777) {
      ImageFrame over{picture->format, display_.width, display_.height, {}, {}};
      if (FrameAllocPlanes(&over) == kSysOk) {
        std::memset(over.planes[0], 0, static_cast<size_t>(over.strides[0]) * display_.height);
        const ImgRect from{0, 0, picture->width, std::abs(picture->height)};
        const ImgRect to{dst[0], dst[1], dst[2], dst[3]};
        if (ScaleTo32(picture, &from, &over, &to, nullptr, code) == kSysOk)
          AlphaComposite(
              &over, composition_, &to,
              AlphaSenseFor(picture, fileType_ == 8 || fileType_ == kImgTypeGif ? 1 : 0));
        FrameFreePlanes(&over);
      }
    } else {
      ImageBlitRect(manager_, picture, composition_, nullptr, dst, AngleOfCode(code), 0);
    }
  }
  if (hooks_[1]) {
    auto after = reinterpret_cast<void (*)(ImageFrame*, int32_t, void*)>(hooks_[1]);
    after(composition_, index_, hooks_[2]);
  }
  lastDrawn_ = index_;
  return kSysOk;
}

int32_t CIV3View::ShowDrawn(const ImageFrame* picture, const int32_t* size, bool slide, bool fade) {
  if (size) {
    int32_t w = size[0], h = size[1];
    // The cache gets the size as Orient leaves it. With a null size its geometry stays as it was.
    Orient(&w, &h);
    cache_.SetGeometry(w, h, angle_, code_, 1);
  }
  const int32_t st = DrawPicture(picture, size);
  slide_.Stop();
  if (st != kSysOk) return st;
  // A slide needs the item to have changed in the browsing direction: from 4 to 5 with direction 1
  // slides, from 7 to 3 does not. The same item drawn again, such as the sharp picture after its
  // preview, is presented directly.
  const bool crossed = lastDrawn_ == prevDrawn_ || (direction_ > 0 && lastDrawn_ < prevDrawn_) ||
                       (direction_ < 0 && lastDrawn_ > prevDrawn_);
  // An animation plays at once instead of fading in.
  if (!picture || (fileType_ == kImgTypeGif && gifFrames_ > 1)) fade = false;
  if (!slide || crossed || effect_ == kEffectNone || !previous_) {
    cache_.Present(composition_, fade ? 1 : 0);
    Send(kViewEventTransition, 0);
    if (picture && picture != errorImage_ && fileType_ == kImgTypeGif && gifFrames_ > 1) {
      // The still drawn above stands until the animation takes over. The open file is handed to
      // StartGif and not closed here.
      if (SysFile* f = SysFileOpen(path_, 1)) StartGif(f);
    }
    return kSysOk;
  }
  // From here to SlideDone the slide reads previous_ and composition_ directly, so nothing may
  // draw into or swap them; the event handlers check this flag for that reason.
  transition_ = true;
  viewloader::Run(full_.object, 0);
  viewloader::Run(thumb_.object, 0);
  slide_.Start(&display_, previous_, composition_, direction_,
               (angle_ == 90 || angle_ == 270) ? 1 : 0, &CIV3View::OnCacheEvent, this,
               &CIV3View::SlideDone);
  return kSysOk;
}

void CIV3View::SlideDone(void* user) {
  auto* v = static_cast<CIV3View*>(user);
  // Cleared before the loader runs again, since OnFullEvent ignores a ready picture while the flag
  // is set.
  v->transition_ = false;
  viewloader::Run(v->full_.object, 1);
  // What arrived meanwhile, or an animation, is shown now.
  if (v->itemState_ != 2 || (v->fileType_ == kImgTypeGif && v->gifFrames_ > 1))
    v->ShowItem(v->index_, false, false);
}

// The current item's picture from the full-size loader in the caller's
// frame, turned by the rotation code when asked.
int32_t CIV3View::FullPicture(ImageFrame* out, bool turned) {
  if (!out || itemState_ != 2 || !full_.object || !out->planes[0]) return kSysNotAvailable;
  // itemState_ is 2 after a failed load too; the loader then has no frame, and the answer is the
  // same as for a picture not yet shown.
  ImageFrame* picture = viewloader::Get(full_.object, index_, nullptr, nullptr);
  if (!picture) return kSysNotAvailable;
  // A bottom-up caller frame is written through a top-down copy.
  const int32_t st = FrameConvert(out, picture, turned ? code_ : 0);
  viewloader::GiveBack(full_.object, index_);
  return st;
}
