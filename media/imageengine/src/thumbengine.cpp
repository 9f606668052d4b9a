// The thumbnail engine's settings, cache manager phases, task driver and
// component.
#include "media/thumbengine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "media/frameroutines.h"
#include "media/imgsession.h"
#include "media/pixfmt.h"
#include "media/sysfile.h"

namespace {

constexpr uint32_t kTickMs = 5;
constexpr int32_t kNoGenerator = 4;

// These are the signatures of a generator's slots 4, 5 and 6, which StartTask and StepItem call by
// number in that order: begin, step until done, fetch the result. The slot is cast to the type, so
// the compiler cannot catch a mismatch.
typedef int32_t (*BeginFn)(void*, const TGRequest*, const TGOptions*);
typedef int32_t (*StepFn)(void*);
typedef int32_t (*ResultFn)(void*, TGResult*);

void FreeFrame(ImageFrame* f) { FrameDestroy(f); }

// Format and size go in before FrameAllocPlanes, which gets nothing but the frame to work from. A
// frame whose planes cannot be allocated is deleted here, so callers get either a complete frame
// or null.
ImageFrame* NewFrame(uint32_t format, int32_t width, int32_t height) {
  auto* f = new (std::nothrow) ImageFrame{};
  if (!f) return nullptr;
  f->format = format, f->width = width, f->height = height;
  if (FrameAllocPlanes(f) != kSysOk) {
    delete f;
    return nullptr;
  }
  return f;
}

}  // namespace

// The caller owns the returned stream, which is rewound to its start, and closes it. Every failure
// closes the memory file here and answers null.
SysFile* EncodeThumbJpeg(SysCompMgr* manager, const ImageFrame* thumb) {
  if (!thumb || thumb->width <= 0 || thumb->height <= 0) return nullptr;
  SysFile* out = SysMemFileOpen(nullptr, 4096);
  if (!out) return nullptr;
  SysMemFileSetSize(out, 0);
  ImgEncParams params{out, thumb->width, thumb->height, PixFmtCodeToId(thumb->format)};
  ImgDecSession* s = nullptr;
  int32_t st = ImgEncOpenFor(manager, &params, kImgTypeJpeg, 0, &s);
  int32_t rows = thumb->height;
  // The encoder gets a copy of the plane pointers, so whatever it does to the array leaves the
  // cached frame's own pointers alone.
  uint8_t* planes[3] = {thumb->planes[0], thumb->planes[1], thumb->planes[2]};
  if (st == kSysOk) st = ImgEncEncodeRows(s, planes, thumb->strides, &rows);
  // The session is closed even after a failed encode, and a close that fails spoils the result
  // too. The first error wins, because kImgWriteFailed is set only while st is still good.
  if (s && ImgDecClose(s) != kSysOk && st == kSysOk) st = kImgWriteFailed;
  if (st != kSysOk || SysFileGetSize(out) <= 2) {
    SysFileClose(out);
    return nullptr;
  }
  SysFileSeek(out, 0, 0);
  return out;
}

// The stream stays the caller's to close; only the session is closed here. The returned frame
// belongs to the caller, and a partly decoded picture is destroyed and answered as null.
ImageFrame* DecodeThumbJpeg(SysCompMgr* manager, SysFile* stream, uint32_t format) {
  ImgDecSession* s = nullptr;
  if (!stream || ImgDecOpen(manager, stream, kClassJpegDecoder, &s) != kSysOk || !s) return nullptr;
  int32_t size[2] = {};
  const uint32_t id = PixFmtCodeToId(format);
  ImageFrame* f = nullptr;
  // The size is checked before anything is allocated, so a damaged header cannot ask for a huge
  // frame: each side must lie in 1 to 4096. The output format must be accepted as well, since the
  // frame is laid out for it.
  if (ImgDecGetProp(s, kImgPropSize, size, 8) == kSysOk && size[0] > 0 && size[1] > 0 &&
      size[0] <= 4096 && size[1] <= 4096 && ImgDecSetProp(s, kImgPropOutFormat, &id, 4) == kSysOk)
    f = NewFrame(format, size[0], size[1]);
  bool ok = f != nullptr;
  // Packed formats may arrive in bands: with 96 rows and 16 per call, the first plane pointer
  // moves on by 16 strides each time and six calls finish. Planar formats are taken as done after
  // one call, as the offset is worked out for plane 0 only.
  for (int32_t done = 0; ok && done < f->height;) {
    const bool planar = f->planes[1] != nullptr;
    uint8_t* planes[3] = {f->planes[0] + static_cast<size_t>(planar ? 0 : done) * f->strides[0],
                          f->planes[1], f->planes[2]};
    int32_t first = 0, count = f->height - done;
    // A call that succeeds but yields no rows counts as a failure; otherwise done would stand
    // still and the loop would never end.
    ok = ImgDecDecodeFrame(s, planes, f->strides, &first, &count) == kSysOk && count > 0;
    done += planar ? f->height : count;
  }
  ImgDecClose(s);
  if (!ok) {
    FrameDestroy(f);
    return nullptr;
  }
  return f;
}

// ---- CTESettings ---------------------------------------------------------------

void CTESettings::SetTarget(const uint32_t* init) {
  if (!init) return;
  format_ = init[0];
  width_ = static_cast<int32_t>(init[1]);
  height_ = static_cast<int32_t>(init[2]);
}

void CTESettings::GetTarget(uint32_t* format, int32_t* width, int32_t* height) const {
  if (format) *format = format_;
  if (width && height) *width = width_, *height = height_;
}

// Answers how many thumbnails of this size and format fit in the budget, and the bytes left over.
// For 96 by 96 at 0x16000777 a row takes (2304 + 31) / 32 * 4 = 288 bytes and a thumbnail 27648,
// so 1024 KB holds 37 with 25600 bytes over. A size that is not positive gives 0; an unlisted
// format gives 10 whatever the budget.
int32_t CTESettings::ThumbCapacity(int32_t w, int32_t h, uint32_t f, int32_t budgetKB,
                                   int32_t* remainder) {
  if (remainder) *remainder = 0;
  if (w <= 0 || h <= 0) return 0;
  // The 0x5 and 0x6 formats below are counted with both sides rounded up to 16, so 100 by 75
  // counts as 112 by 80. The sums are 64-bit to keep large sizes from overflowing.
  const int64_t W = (w + 15) / 16 * 16, H = (h + 15) / 16 * 16;
  int64_t bytes = 0;
  switch (f) {
    case 0x15000454:
    case 0x15001454: bytes = int64_t{h} * 4 * ((16 * int64_t{w} + 31) / 32); break;
    case 0x16000777:
    case 0x16001777: bytes = int64_t{h} * 4 * ((24 * int64_t{w} + 31) / 32); break;
    case 0x17000777:
    case 0x17001777:
    case 0x37000777:
    case 0x37001777: bytes = int64_t{h} * 4 * ((32 * int64_t{w} + 31) / 32); break;
    case 0x50000800:
    case 0x50001800: bytes = 3 * W * H; break;
    case 0x50000801:
    case 0x50001801:
    case 0x50000810:
    case 0x50001810: bytes = 2 * W * H; break;
    case 0x50000811:
    case 0x50001811:
    case 0x64000000:
    case 0x64001000: bytes = W * H + W * H / 2; break;
    default: return 10;
  }
  const int64_t budget = int64_t{budgetKB} * 1024;
  if (remainder) *remainder = static_cast<int32_t>(budget % bytes);
  return static_cast<int32_t>(budget / bytes);
}

// Takes effect once: after the first success later calls answer 0 and change nothing, so the
// budget and target size must be set before then. A capacity of 0 or less leaves appliedOnce_
// unset, so the call can be repeated with better settings.
int32_t CTESettings::Apply(SysCompMgr* manager) {
  if (appliedOnce_) return applied_ ? 0 : 2;
  capacity_ = ThumbCapacity(width_, height_, format_, budgetKB, &remainder_);
  if (capacity_ <= 0) return 2;
  appliedOnce_ = true;
  // Both sides must be under 100 for this: 96 by 96 turns small mode on, 100 by 80 does not. A
  // value set beforehand is kept.
  if (!smallThumbs && width_ < 100 && height_ < 100) smallThumbs = 1;
  if (!smallThumbs) {
    const int32_t size[2] = {width_, height_};
    // An engine for large thumbnails leaves its size with the shared manager, where a small one
    // picks it up in the branch below. The large engine therefore has to be applied first;
    // otherwise the small one cannot start from large thumbnails in StartTask.
    if (manager) SysCompMgrSetProp(manager, kPropThumbSettings, size, 8);
  } else if (manager) {
    int32_t size[2] = {};
    if (SysCompMgrGetProp(manager, kPropThumbSettings, size, 8) == kSysOk)
      largeWidth = size[0], largeHeight = size[1];
  }
  // The extra slot is for the -1 that ends the order, so a full order of capacity_ indexes still
  // has its end mark. Until a range is set the list is just that mark, and NextOrderIndex answers
  // -1.
  order_.assign(static_cast<size_t>(capacity_) + 1, 0);
  order_[0] = -1;
  cursor_ = 0;
  applied_ = true;
  return 0;
}

// Needs a successful Apply first, or it answers 5. A range wider than the cache is cut at its end:
// with a capacity of 10, items 5 to 30 become 5 to 14.
int32_t CTESettings::SetRange(int32_t first, int32_t last, int32_t lastItem) {
  if (first < 0 || last < first) return 2;
  if (!applied_) return 5;
  if (last - first > capacity_ - 1) last = first + capacity_ - 1;
  // The direction comes from comparing with the previous range, so this must run before first_ is
  // overwritten. An unchanged start counts as forward.
  forward_ = first >= first_;
  first_ = first, last_ = last, lastItem_ = lastItem;
  cursor_ = 0;
  BuildOrder();
  return 0;
}

// Puts the visible items first, then fills the spare capacity with neighbours, 70 percent on the
// side the range is moving to. With capacity 20, items 10 to 15 and plenty after them, 14 are
// spare: forward gives 10 to 15, then 16 to 25, then 9 down to 6. Backward gives 10 to 15, then 9
// down to 0, then 16 to 19.
void CTESettings::BuildOrder() {
  size_t n = 0;
  for (int32_t i = first_; i <= last_; ++i) order_[n++] = i;
  lowest_ = first_, highest_ = last_;
  const int32_t spare = capacity_ - (last_ - first_ + 1);
  const double p = forward_ ? 70 : 30;
  int32_t after = static_cast<int32_t>(std::floor(spare * p / 100 + 0.5));
  int32_t before = spare - after;
  // Each side is cut to the items that exist there. What one side cannot use is not passed to the
  // other, so near either end of the list the order is shorter than the capacity.
  after = std::max(0, std::min(after, lastItem_ - last_));
  before = std::max(0, std::min(before, first_));
  auto put = [&](int32_t index) {
    if (n >= static_cast<size_t>(capacity_)) return;
    order_[n++] = index;
    lowest_ = std::min(lowest_, index), highest_ = std::max(highest_, index);
  };
  if (forward_) {
    for (int32_t i = 1; i <= after; ++i) put(last_ + i);
    for (int32_t i = 1; i <= before; ++i) put(first_ - i);
  } else {
    for (int32_t i = 1; i <= before; ++i) put(first_ - i);
    for (int32_t i = 1; i <= after; ++i) put(last_ + i);
  }
  order_[n] = -1;
}

int32_t CTESettings::NextOrderIndex() {
  if (order_.empty() || cursor_ >= order_.size()) return -1;
  const int32_t v = order_[cursor_];
  // The cursor never moves past the end mark, so further calls keep answering -1 until it is
  // reset. Older indexes left behind the mark are never reached.
  if (v != -1) ++cursor_;
  return v;
}

// A thumbnail is worth a file only if it is finished, did not come from a file, has had no write
// attempt yet, and its source is clearly larger than itself. Both pixel limits are strict: a 640
// by 480 source has exactly 307200 pixels and is not stored in large mode.
int32_t CTESettings::ShouldStore(const ThumbCacheEntry* e) const {
  if (!e || !e->thumb || EntryField(e->flags, 0) != kStateDone || EntryField(e->flags, 3) != 0 ||
      EntryField(e->flags, 2) == kOriginFile)
    return 0;
  const int64_t pixels = int64_t{e->sourceWidth} * e->sourceHeight;
  const int64_t floor = smallThumbs ? 76800 : 307200;
  return pixels > floor && pixels > 2 * int64_t{width_} * height_;
}

// ---- CTECacheMan ---------------------------------------------------------------

CTECacheMan::CTECacheMan(SysCompMgr* manager, CTESettings* settings)
    : manager_(manager), settings_(settings) {
  PathDigestInit(&digest_);
}

CTECacheMan::~CTECacheMan() { EndTask(); }

int32_t CTECacheMan::Init(TECountFn count, TEPathFn path, void* user) {
  if (!count || !path) return 2;
  callbacks_ = {count, nullptr, path, user};
#if !TREK_NAV_IMAGE_BUILD
  format_ = settings_->Format();
  width_ = settings_->Width();
  height_ = settings_->Height();
#endif
  const SysPool pool = manager_ ? SysCompMgrPool(manager_) : nullptr;
  active_.Init(pool, settings_->Capacity(), &FreeFrame);
  reserve_.Init(pool, settings_->Capacity(), &FreeFrame);
  if (const int32_t st = store_.Init(&callbacks_, settings_->Width(), settings_->Height()))
    return st;
  return factory_.Init(manager_, pool);
}

int32_t CTECacheMan::AddFolderRedirect(const WCHAR* folder, const WCHAR* root) {
  if (!folder || !root) return 2;
  return store_.AddFolderRedirect(folder, root);
}

// Anything that looks up the current entry by key_ must run before this, because haveKey_ is
// cleared here. The generator belongs to the factory, so generator_ is only forgotten, not freed.
void CTECacheMan::EndTask() {
  factory_.ReleaseCurrent();
  store_.FreeReadBuffer();
  generator_ = nullptr;
  haveKey_ = false;
}

// Between Unlink and Adopt the entry is in neither list. Moving shifts positions, so callers walk
// the list from its end or keep taking position 0.
void CTECacheMan::MoveEntry(CTECacheList& from, int32_t at, CTECacheList& to) {
  ThumbCacheEntry* e = from.Unlink(at);
  if (e && !to.Adopt(e)) {
    from.Adopt(e);  // no room to move it: it stays where it was
  }
}

// Removes the entry of an item whose generator is being cut off, so that no pending entry stays
// behind. It does nothing without a current key, which is why it is called before EndTask.
void CTECacheMan::DropCurrentEntry(CTECacheList& list) {
  if (!haveKey_) return;
  int32_t at = -1;
  if (list.FindLast(key_, &at)) list.Release(at, true);
}

// Fills the one shared path buffer, so each call wipes the path of the call before, including
// calls made by GetThumb while a generator is at work. That is why the running item is found again
// by key_ and not by its path. The last character is forced to zero in case the callback fills the
// whole buffer.
int32_t CTECacheMan::PathOf(int32_t index) {
  std::memset(pathBuffer_, 0, sizeof(pathBuffer_));
  const int32_t st = callbacks_.path(index, pathBuffer_, callbacks_.user);
  pathBuffer_[kThumbPathChars - 1] = 0;
  return st;
}

// Only items inside the visible range are reported; neighbours made in advance stay silent. It
// reports current_, so it has to be called before current_ moves on.
void CTECacheMan::Notify(uint32_t event) {
  if (notify_ && current_ >= settings_->First() && current_ <= settings_->Last())
    notify_(event, current_, notifyUser_);
}

// Cuts off the item in work, rebuilds the order and restarts at phase 1. Entries outside the new
// window move to the reserve list, where StartTask can still find them if the user scrolls back.
int32_t CTECacheMan::SetRange(int32_t first, int32_t last) {
  if (generator_) {
    DropCurrentEntry(active_);
    EndTask();
  }
  // Asking for the same range again acts as a refresh unless keepOnSameRange is set: every entry
  // goes to the reserve and is checked against its file's time before it is used again.
  const bool same = first == rangeFirst_ && last == rangeLast_;
  if (!same && settings_->storeFiles && settings_->Applied()) {
    if (current_ >= 0) StoreThumb(current_);
  } else if (same && !keepOnSameRange) {
    Retire();
  }
  // The range is remembered as the caller gave it, before the cut to the item count, so that the
  // next call compares like with like.
  rangeFirst_ = first, rangeLast_ = last;
  int32_t count = 0;
  if (const int32_t st = callbacks_.count(&count, callbacks_.user)) return st;
  if (count < 1) return kSysNotAvailable;
  // With 5 items, a range of 7 to 9 becomes 7 to 4 here, which the settings then refuse with 2.
  if (last > count - 1) last = count - 1;
  if (const int32_t st = settings_->SetRange(first, last, count - 1)) return st;
  settings_->ResetCursor();
  current_ = settings_->NextOrderIndex();
  phase_ = 1;
  for (int32_t i = active_.Count() - 1; i >= 0; --i) {
    const ThumbCacheEntry* e = active_.At(i);
    if (e->index < settings_->Lowest() || e->index > settings_->Highest())
      MoveEntry(active_, i, reserve_);
  }
  return 0;
}

// Adds an entry while the two lists together hold no more than the capacity, or when nothing is in
// reserve; after that a reserve entry is reused. With a capacity of 10 the eleventh entry is still
// added, and reuse begins with the next. On failure it answers null and overwrites the caller's
// result with an error.
ThumbCacheEntry* CTECacheMan::NewEntry(int32_t* result) {
  if (active_.Count() + reserve_.Count() <= settings_->Capacity() || reserve_.Count() == 0) {
    ThumbCacheEntry* e = active_.Add(key_);
    if (!e) *result = kSysNoMemory;
    return e;
  }
  ThumbCacheEntry* e = reserve_.Recycle(settings_->Lowest(), settings_->Highest());
  if (!e) {
    // Every spare entry is held by the client: the list grows instead.
    if (!(e = active_.Add(key_))) *result = kSysNoMemory;
    return e;
  }
  // A reused entry still carries its former picture's key, whereas Add sets the key itself. The
  // other fields are filled in by StartTask.
  std::memcpy(e->key, key_, 16);
  if (!active_.Adopt(e)) {
    SysMemFree(manager_ ? SysCompMgrPool(manager_) : nullptr, e);
    *result = kSysNoMemory;
    return nullptr;
  }
  return e;
}

// Looks for a thumbnail in order of cost: active list, reserve list, thumbnail file, then a
// generator. It answers -2 if one was in memory, -3 if one was read from file, -4 if the unchanged
// picture has failed before, and 0 if a generator was started. Other values are failures, which
// StepItem cleans up.
int32_t CTECacheMan::StartTask() {
  haveKey_ = false;
#if TREK_NAV_IMAGE_BUILD
  // The navigation build answers 1 for any failed path callback, so no
  // answer of the callback's is taken for one of the engine's own.
  if (PathOf(current_)) return 1;
#else
  if (const int32_t st = PathOf(current_)) return st;
#endif
  // A path that is empty names no picture: the item fails instead of
  // being started again at every step.
  if (!pathBuffer_[0]) return kThumbNoFile;
  PathDigestCompute(&digest_, pathBuffer_);
  std::memcpy(key_, digest_.digest, 16);
  haveKey_ = true;
  store_.SetSource(pathBuffer_);
  // The picture's file time is what makes an entry current. The same path with another time is
  // treated as a new picture.
  const uint32_t stamp = store_.SourceTime();
  int32_t at = -1;
  if (ThumbCacheEntry* e = active_.FindLast(key_, &at)) {
    const bool fresh = e->stamp == stamp;
    if (fresh && e->thumb && EntryField(e->flags, 0) == kStateDone) {
      e->index = current_;
      return -2;
    }
    if (fresh && EntryField(e->flags, 0) == kStateFailed) return -4;
    // Pending, or the picture changed on disk: made again.
    MoveEntry(active_, at, reserve_);
  }
  if (ThumbCacheEntry* e = reserve_.FindLast(key_, &at)) {
    // A failed item is not tried again while its entry lives.
    const bool done = e->thumb && EntryField(e->flags, 0) == kStateDone;
    if (e->stamp == stamp && (done || EntryField(e->flags, 0) == kStateFailed)) {
      MoveEntry(reserve_, at, active_);
      e->index = current_;
      return done ? -2 : -4;
    }
  }
  // Whatever the reserve still holds under this key is outdated or unfinished, including an entry
  // just moved there from the active list. ThumbKeyEquals answers 0 for a match. The walk runs
  // backward because releasing shifts the later positions.
  for (int32_t i = reserve_.Count() - 1; i >= 0; --i)
    if (ThumbKeyEquals(reserve_.At(i), key_) == 0) reserve_.Release(i, true);

  int32_t result = 0, width = 0, height = 0;
  ImageFrame* thumb = nullptr;
  if (SysFile* file = store_.OpenThumb(&width, &height)) {
    thumb = DecodeThumbJpeg(manager_, file, settings_->Format());
    SysFileClose(file);
    store_.FreeReadBuffer();
  }
  if (thumb) {
    result = -3;
  } else {
    // OpenThumb may have filled in a size before the decode failed. Zero stands for not known, and
    // StepItem then takes the size from the generator's result.
    width = height = 0;
    generator_ = factory_.FindForPath(pathBuffer_);
    if (!generator_) {
      result = kNoGenerator;
    } else {
      SysFile* source = nullptr;
      int32_t embedded = settings_->smallThumbs;
      if (settings_->largeWidth > 0 && settings_->largeHeight > 0) {
        store_.SetLargeSize(settings_->largeWidth, settings_->largeHeight);
        // A large thumbnail is a cheaper source than the picture itself, and with one in hand the
        // embedded option is switched off. The size it reports is kept, since StepItem replaces
        // only a size of 0 by 0.
        if ((source = store_.OpenLargeThumb(&width, &height))) embedded = 0;
      }
      if (!source) {
        width = height = 0;
        source = SysFileOpen(pathBuffer_, 1);
      }
      if (!source) {
        result = kThumbNoFile;
      } else {
        const TGRequest request{nullptr,
                                source,
                                settings_->Format(),
                                settings_->Width(),
                                settings_->Height(),
                                0,
                                settings_->keepAlpha};
        // Thumbnails stay frames: the generator is never asked for streams.
        const TGOptions options{16, 0, embedded, settings_->fitExif};
        ++starts_;
        result = SysCompEntry<BeginFn>(generator_, 4)(generator_, &request, &options);
      }
    }
  }
  // An entry is made even when the start failed. StepItem marks it as failed, and that mark keeps
  // the picture from being tried again until its file time changes or the entry goes.
  ThumbCacheEntry* e = NewEntry(&result);
  if (!e) {
    if (thumb) FrameDestroy(thumb);
    return result;
  }
  e->stamp = stamp;
  e->index = current_;
  e->sourceWidth = width, e->sourceHeight = height;
  e->thumb = thumb;
  // Each field is four bits wide, with state lowest, then kind, then origin. 0x10212 has 2, 1 and
  // 2 there, nothing in field 3 and 1 in field 4; 0x10001 has state 1 with kind and origin empty.
  e->flags = thumb ? 0x10212 : 0x10001;
  return result;
}

// One call does at most one start and one generator step, which keeps a timer tick short. While
// the generator answers 0, current_ stays put and the next call carries on with the same item.
int32_t CTECacheMan::StepItem() {
  int32_t result = 0;
  // A start that fails is ended below, after its entry is marked.
  if (!generator_) result = StartTask();
  if (generator_ && result == 0) result = SysCompEntry<StepFn>(generator_, 5)(generator_);
  int32_t answer = 0;
  switch (result) {
    case 0: return 0;
    case kTGDone: {
      // The entry is looked up afresh because the lists may have changed between steps. If it is
      // gone, the finished frame has no owner and is destroyed below.
      ThumbCacheEntry* e = haveKey_ ? active_.FindLast(key_) : nullptr;
      TGResult r{};
      const int32_t got = SysCompEntry<ResultFn>(generator_, 6)(generator_, &r);
      ImageFrame* frame =
          got == kSysOk && !r.isStream ? static_cast<ImageFrame*>(r.result) : nullptr;
      if (got == kSysOk && r.isStream) SysFileClose(static_cast<SysFile*>(r.result));
      if (e && frame) {
        active_.FreeThumb(e);
        e->thumb = frame;
        // The mask clears state, kind and origin but keeps the two fields above them, so a
        // thumbnail the client holds stays marked as held.
        e->flags = (e->flags & ~0xFFFu) | kStateDone | kKindFrame << 4 |
                   (r.exifUsed ? kOriginExif : kOriginDecoded) << 8;
        if (e->sourceWidth == 0 && e->sourceHeight == 0)
          e->sourceWidth = r.sourceWidth, e->sourceHeight = r.sourceHeight;
      } else {
        FrameDestroy(frame);
        if (e) e->flags = (e->flags & ~0xFFu) | kStateFailed | kKindFrame << 4;
      }
      EndTask();
      Notify(e && e->thumb ? kThumbReady : kThumbFailed);
      break;
    }
    case -2:
    case -3: Notify(kThumbReady); break;
    case -4: Notify(kThumbFailed); break;
    default:
      // The entry is marked before EndTask clears haveKey_. If the path callback failed or gave an
      // empty path there is no key, and so nothing to mark.
      if (ThumbCacheEntry* e = haveKey_ ? active_.FindLast(key_) : nullptr)
        e->flags = (e->flags & ~0xFFu) | kStateFailed | kKindFrame << 4;
      EndTask();
      Notify(kThumbFailed);
      answer = result;
      break;
  }
  current_ = settings_->NextOrderIndex();
  return answer;
}

// Writes one thumbnail to its file if that is worthwhile. Every reason to skip, a negative index
// included, answers 0, so only the path callback and the write itself report errors.
int32_t CTECacheMan::StoreThumb(int32_t index) {
  if (index < 0) return 0;
  if (const int32_t st = PathOf(index)) return st;
  if (!pathBuffer_[0]) return 0;
  PathDigest d;
  PathDigestCompute(&d, pathBuffer_);
  ThumbCacheEntry* e = active_.FindLast(d.digest);
  if (!e || EntryField(e->flags, 2) == kOriginExif) return 0;
  store_.SetSource(pathBuffer_);
  // A picture that changed since its thumbnail was made is not stored, as the file would pair the
  // old image with the new time. ShouldStore also makes sure e->thumb is set, which the format
  // test after it relies on.
  if (e->stamp != store_.SourceTime() || !settings_->ShouldStore(e)) return 0;
  // Only frames of the engine's own format go to files.
  if (e->thumb->format != settings_->Format()) return 0;
  if (store_.PrepareThumbWrite() == 1) return 0;
  SysFile* stream = EncodeThumbJpeg(manager_, e->thumb);
  if (!stream) return 0;
#if TREK_NAV_IMAGE_BUILD
  // The navigation build's files hold the stream alone; the picture's
  // time goes on the file itself.
  const int32_t st = store_.WriteThumbFile(stream);
#else
  // The source's time, width and height follow the JPEG data as little-endian words at offsets 0,
  // 4 and 8; the rest stays zero. A width of 4000 is written as A0 0F 00 00.
  uint8_t trailer[kThumbTrailerBytes] = {};
  ce::put_le32(trailer, e->stamp);
  ce::put_le32(trailer + 4, static_cast<uint32_t>(e->sourceWidth));
  ce::put_le32(trailer + 8, static_cast<uint32_t>(e->sourceHeight));
  int32_t st = kThumbWriteFailed;
  if (SysFileSeek(stream, 1, 0) == 0 &&
      SysFileWrite(stream, trailer, kThumbTrailerBytes) == kThumbTrailerBytes) {
    SysFileSeek(stream, 0, 0);
    st = store_.WriteThumbFile(stream);
  }
#endif
  // The outcome is recorded either way, so ShouldStore turns this entry down from now on and a
  // failing disk is not tried at every pass.
  e->flags = WithField(e->flags, 3, st == 0 ? kFileWritten : kFileFailed);
  SysFileClose(stream);
  return st;
}

// Does one small piece of work per call. Phase 1 makes the thumbnails in order, phase 2 walks the
// same order again and stores them one per call, and phases 3 and 4 run the store's two upkeep
// passes until each says it is done. Phase 0 answers -1, which tells the driver to stop; SetRange
// and Reset go back to phase 1.
int32_t CTECacheMan::Step() {
  switch (phase_) {
    case 0: return -1;
    case 1:
      StepItem();
      if (current_ == -1) {
        settings_->ResetCursor();
        current_ = settings_->NextOrderIndex();
        phase_ = 2;
      }
      return 0;
    case 2:
      if (settings_->storeFiles) {
        StoreThumb(current_);
        current_ = settings_->NextOrderIndex();
      } else {
        current_ = -1;
      }
      if (current_ == -1) {
        settings_->ResetCursor();
        phase_ = 3;
      }
      return 0;
    case 3:
      if (store_.StepOrphanPass()) phase_ = 4;
      return 0;
    default:
      if (store_.StepMirrorPass()) phase_ = 0;
      return 0;
  }
}

// The visible items stand first in the order, so the loop can end at the first index outside the
// range. It uses the shared cursor and leaves it moved.
int32_t CTECacheMan::StoreVisible() {
  settings_->ResetCursor();
  for (int32_t i = settings_->NextOrderIndex();
       i >= settings_->First() && i <= settings_->Last() && i != -1;
       i = settings_->NextOrderIndex())
    StoreThumb(i);
  return 0;
}

int32_t CTECacheMan::Abort() {
  if (generator_) {
    DropCurrentEntry(active_);
    EndTask();
  }
  if (settings_->storeFiles && settings_->Applied()) StoreVisible();
  return 0;
}

int32_t CTECacheMan::Reset() {
  phase_ = 1;
  settings_->ResetCursor();
  current_ = settings_->NextOrderIndex();
  if (generator_) {
    DropCurrentEntry(reserve_);
    EndTask();
  }
  active_.ReleaseAll(true);
  reserve_.ReleaseAll(true);
  return 0;
}

int32_t CTECacheMan::Retire() {
  if (generator_) {
    DropCurrentEntry(active_);
    EndTask();
  }
  while (active_.Count() > 0) {
    const int32_t before = active_.Count();
    MoveEntry(active_, 0, reserve_);
    // A failed move puts the entry back, so the count stays the same; without this check the loop
    // would never end.
    if (active_.Count() == before) break;
  }
  return 0;
}

// For types not in the list, or a header that cannot be read, it answers 0 and leaves both sizes
// as they were, so callers must set them beforehand.
int32_t CTECacheMan::ReadSourceSize(int32_t index, int32_t* width, int32_t* height) {
  if (const int32_t st = PathOf(index)) return st;
  const int32_t type = ImgTypeByExtension(pathBuffer_);
  if (type != 1 && type != 2 && type != 4 && type != 8 && type != 32) return 0;
  SysFile* f = SysFileOpen(pathBuffer_, 1);
  if (!f) return kThumbNoFile;
  int32_t t = 0, w = 0, h = 0;
  if (ImgDetectType(f, &t, &w, &h, nullptr) == kSysOk) *width = w, *height = h;
  SysFileClose(f);
  return 0;
}

// Looks in the active list only. An unknown item answers 0 with the outputs untouched, and an
// unfinished one gives a null thumb, so 0 alone does not mean there is a picture. The frame stays
// the cache's; the client hands it back through ReleaseThumb.
int32_t CTECacheMan::GetThumb(int32_t index, ImageFrame** thumb, int32_t* width, int32_t* height) {
  if (PathOf(index)) return 1;
  PathDigest d;
  PathDigestCompute(&d, pathBuffer_);
  ThumbCacheEntry* e = active_.Find(d.digest);
  if (!e) return 0;
  if (thumb) *thumb = e->thumb;
  // This is a mark and not a count: after two calls for the same item, a single ReleaseThumb frees
  // it.
  e->flags = WithField(e->flags, 4, kUseHanded);
  if (width && height) {
    // A size read here is kept in the entry, so the picture's file is not opened again for it.
    if (e->sourceWidth == 0 || e->sourceHeight == 0)
      ReadSourceSize(index, &e->sourceWidth, &e->sourceHeight);
    *width = e->sourceWidth, *height = e->sourceHeight;
  }
  return 0;
}

int32_t CTECacheMan::ReleaseThumb(int32_t index) {
  if (PathOf(index)) return 1;
  PathDigest d;
  PathDigestCompute(&d, pathBuffer_);
  // The reserve is searched too, because a change of range may have moved the entry there while
  // the client held it.
  if (ThumbCacheEntry* e = active_.Find(d.digest))
    e->flags = WithField(e->flags, 4, kUseFree);
  else if (ThumbCacheEntry* r = reserve_.Find(d.digest))
    r->flags = WithField(r->flags, 4, kUseFree);
  return 0;
}

// ---- CTETaskDriver -------------------------------------------------------------

CTETaskDriver::~CTETaskDriver() {
  Stop();
  if (timer_) SysTimerDestroy(timer_);
}

// The timer is created on first use and kept over stops. A stopped driver passes through kPaused,
// the only state Resume accepts; on a running one this answers kSysBadArg.
int32_t CTETaskDriver::Start() {
  if (state_ == kRunning) return Resume();
  stop_ = false;
  if (!timer_ && SysTimerCreate(&timer_) != kSysOk) {
    timer_ = nullptr;
    return kDriverNoTimer;
  }
  state_ = kPaused;
  return Resume();
}

int32_t CTETaskDriver::Resume() {
  if (state_ != kPaused) return kSysBadArg;
  stop_ = false;
  const int32_t st = SysTimerStart(timer_, kTickMs, &CTETaskDriver::Tick, this);
  if (st == kSysOk) state_ = kRunning;
  return st;
}

int32_t CTETaskDriver::Pause() {
  if (state_ != kRunning) return kSysBadArg;
  SysTimerStop(timer_);
  state_ = kPaused;
  return 0;
}

int32_t CTETaskDriver::Stop() {
  if (state_ != kStopped) {
    if (state_ == kRunning) Pause();
    state_ = kStopped;
  }
  return 0;
}

// The timer is set again only after Step returns, so a slow step delays the next one instead of
// overlapping it. When the work runs out state_ stays kRunning, so new work needs Stop before
// Start, as CTEngine::SetRange does.
int32_t CTETaskDriver::Tick(void* user) {
  auto* d = static_cast<CTETaskDriver*>(user);
  if (d->cacheMan_ && d->cacheMan_->Step() == -1) d->stop_ = true;
  if (d->stop_) return 0;
  return SysTimerStart(d->timer_, kTickMs, &CTETaskDriver::Tick, d);
}

// ---- CTEngine and its component --------------------------------------------------

CTEngine::CTEngine(SysCompMgr* m) : manager(m), cacheMan(m, &settings) {}

// The target must be set before cacheMan.Init, which passes the width and height on to the
// thumbnail store.
int32_t CTEngine::Init(const ThumbEngineConfig* config) {
  driver.SetCacheMan(&cacheMan);
  const uint32_t target[3] = {config->format, static_cast<uint32_t>(config->width),
                              static_cast<uint32_t>(config->height)};
  settings.SetTarget(target);
  return cacheMan.Init(config->count, config->path, config->user);
}

int32_t CTEngine::SetEnabled(int32_t on) {
  enabled = on;
  if (!hold) cacheMan.AutoRunChanged(on);
  if (!on) {
    driver.Pause();
    return 0;
  }
  // Resuming a running driver keeps its timer and answers 2: no failure.
  const int32_t st = driver.GetState() == CTETaskDriver::kPaused ? driver.Resume() : driver.Start();
  // Only a missing timer is reported; the other answers of Start and Resume are turned into 0.
  return st == kDriverNoTimer ? st : 0;
}

int32_t CTEngine::SetRange(int32_t first, int32_t last) {
  // Settings are applied at the first range rather than in Init, so properties set in between
  // still count. A budget set after this no longer changes the capacity.
  if (const int32_t st = settings.Apply(manager)) return st;
  // The driver is stopped so that no tick steps the cache while its lists and order are rebuilt.
  // While disabled, the range is only prepared, and the work starts with SetEnabled.
  if (enabled) driver.Stop();
  const int32_t st = cacheMan.SetRange(first, last);
  if (st == kSysOk && enabled) return driver.Start();
  return st;
}

int32_t CTEngine::GetProp(uint32_t id, void* buffer, int32_t size) {
  if (id != kTEPropBudget || size != 4 || !buffer) return kSysBadArg;
  std::memcpy(buffer, &settings.budgetKB, 4);
  return 0;
}

int32_t CTEngine::SetProp(uint32_t id, const void* value, int32_t size) {
  if (!value) return kSysBadArg;
  if (id == kTEPropFolders) {
    // Two pointers: the picture folder and the thumbnail root.
    if (size != 2 * static_cast<int32_t>(sizeof(void*))) return kSysBadArg;
    const WCHAR* texts[2] = {};
    std::memcpy(texts, value, sizeof(texts));
    cacheMan.AddFolderRedirect(texts[0], texts[1]);
    return 0;
  }
  int32_t* field = nullptr;
  switch (id) {
    case kTEPropBudget: field = &settings.budgetKB; break;
    case kTEPropStoreFiles: field = &settings.storeFiles; break;
    case kTEPropKeepAlpha: field = &settings.keepAlpha; break;
    case kTEPropFitExif: field = &settings.fitExif; break;
    case kTEPropHold: field = &hold; break;
    case kTEPropKeepOnSameRange: field = &cacheMan.keepOnSameRange; break;
    case kTEPropSmall: field = &settings.smallThumbs; break;
    default: return kSysCompFail;
  }
  if (size != 4) return kSysBadArg;
  int32_t v = 0;
  std::memcpy(&v, value, 4);
  // A budget of 0 is ignored but answered as success, because a capacity of 0 would make Apply
  // fail.
  if (id == kTEPropBudget && v == 0) return 0;
  *field = v;
  return 0;
}

void CTEngine::Release() {
  // The driver stops first so that no tick can start another item. Abort then drops the one in
  // work and stores the visible thumbnails if files are wanted.
  driver.Stop();
  cacheMan.Abort();
}

namespace {

// The component comes from the manager's pool as zeroed raw memory with no constructor run, so it
// must keep to plain fields. The engine is created separately by TEInit, and until then engine is
// null.
struct EngineComponent {
  const SysEntry* entries;
  SysCompMgr* manager;
  CTEngine* engine;
  SysPool pool;
};

CTEngine* EngineOf(void* o) { return o ? static_cast<EngineComponent*>(o)->engine : nullptr; }

int32_t TEInit(void* o, const void* config) {
  if (!o || !config) return 2;
  auto* c = static_cast<EngineComponent*>(o);
  if (c->engine) return kSysNotAvailable;
  c->engine = new (std::nothrow) CTEngine(c->manager);
  if (!c->engine) return kSysNoMemory;
  const int32_t st = c->engine->Init(static_cast<const ThumbEngineConfig*>(config));
  // A failed engine is removed again, so TEInit can be called once more; after a success it
  // answers kSysNotAvailable.
  if (st) {
    delete c->engine;
    c->engine = nullptr;
  }
  return st;
}
int32_t TEUninit(void* o) {
  if (!o) return 2;
  auto* c = static_cast<EngineComponent*>(o);
  if (c->engine) {
    c->engine->Release();
    delete c->engine;
  }
  // The component frees itself here, so the object pointer is dead after this call.
  SysMemFree(c->pool, c);
  return 0;
}
int32_t TEClassId(void*, uint32_t* id) {
  if (!id) return 2;
  *id = kClassThumbEngine;
  return 0;
}
int32_t TEVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                  int32_t capacity) {
  if (major) *major = 1;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text && capacity > 0) SysFormatVersion(1, 0, 0, u"Nov 20 2007", text, capacity);
  return 0;
}
// Declares e and returns early for a null object or a component not yet initialised. It expands to
// several statements, so it belongs at the top of a function body and not under an unbraced if.
#define TE_ENGINE(o)         \
  if (!(o)) return 2;        \
  CTEngine* e = EngineOf(o); \
  if (!e) return kSysNotAvailable
int32_t TESetActive(void* o, int32_t on) {
  TE_ENGINE(o);
  return e->SetEnabled(on);
}
int32_t TENone(void* o) { return o ? kSysCompFail : 2; }
int32_t TEGetProp(void* o, uint32_t id, void* buffer, int32_t size) {
  TE_ENGINE(o);
  return e->GetProp(id, buffer, size);
}
int32_t TESetProp(void* o, uint32_t id, const void* value, int32_t size) {
  TE_ENGINE(o);
  return e->SetProp(id, value, size);
}
int32_t TESetNotify(void* o, TENotifyFn fn, void* user) {
  TE_ENGINE(o);
  e->cacheMan.SetNotify(fn, user);
  return 0;
}
int32_t TEGetThumb(void* o, int32_t index, ImageFrame** thumb, int32_t* w, int32_t* h) {
  TE_ENGINE(o);
  return e->cacheMan.GetThumb(index, thumb, w, h);
}
int32_t TEReleaseThumb(void* o, int32_t index) {
  TE_ENGINE(o);
  return e->cacheMan.ReleaseThumb(index);
}
int32_t TESetRange(void* o, int32_t first, int32_t last) {
  TE_ENGINE(o);
  return e->SetRange(first, last);
}
#undef TE_ENGINE

// Callers reach these by position, so the order is the interface: SetActive is slot 4, GetThumb 11
// and SetRange 13. TENone holds slots 5, 9 and 10 so that the later ones keep their numbers. The
// casts hide signature mistakes from the compiler.
const SysEntry kTEEntries[] = {
    reinterpret_cast<SysEntry>(&TEInit),         reinterpret_cast<SysEntry>(&TEUninit),
    reinterpret_cast<SysEntry>(&TEClassId),      reinterpret_cast<SysEntry>(&TEVersion),
    reinterpret_cast<SysEntry>(&TESetActive),    reinterpret_cast<SysEntry>(&TENone),
    reinterpret_cast<SysEntry>(&TEGetProp),      reinterpret_cast<SysEntry>(&TESetProp),
    reinterpret_cast<SysEntry>(&TESetNotify),    reinterpret_cast<SysEntry>(&TENone),
    reinterpret_cast<SysEntry>(&TENone),         reinterpret_cast<SysEntry>(&TEGetThumb),
    reinterpret_cast<SysEntry>(&TEReleaseThumb), reinterpret_cast<SysEntry>(&TESetRange)};

int32_t TEFactory(SysCompMgr* manager, void** object) {
  if (!manager || !object) return 2;
  const SysPool pool = SysCompMgrPool(manager);
  auto* c = static_cast<EngineComponent*>(SysMemAlloc(pool, sizeof(EngineComponent)));
  if (!c) return 4;
  std::memset(c, 0, sizeof(*c));
  c->entries = kTEEntries;
  c->manager = manager;
  c->pool = pool;
  *object = c;
  return 0;
}

}  // namespace

int32_t ThumbEngineRegister(SysCompMgr* manager) {
  if (!manager) return 2;
  return SysCompMgrRegister(manager, kClassThumbEngine, 0, 0, 0, &TEFactory);
}
