// The thumbnail engine's settings, cache lists, cache manager phases,
// thumbnail files and task driver.
#include "media/thumbengine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ce/bytes.h"
#include "media/frameroutines.h"
#include "media/sysfile.h"

namespace {

constexpr uint32_t kFirstGenerator = 0x94140201;
constexpr int32_t kMaxGenerators = 10;
constexpr uint32_t kTickMs = 5;

typedef int32_t (*BeginFn)(void*, const TGRequest*, const TGOptions*);
typedef int32_t (*StepFn)(void*);
typedef int32_t (*ResultFn)(void*, TGResult*);
typedef int32_t (*FileFn)(void*, const WCHAR*, int32_t*);

// ---- thumbnail files -----------------------------------------------------------

constexpr int32_t kFileHeader = 32;

// "<folder>\_cache\<name>.tn" (and the folder) for a picture's path.
bool ThumbFilePath(const WCHAR* path, std::u16string* folder, std::u16string* file) {
  const std::u16string p(path);
  const size_t slash = p.find_last_of(u"\\/");
  if (slash == std::u16string::npos || slash + 1 >= p.size()) return false;
  *folder = p.substr(0, slash + 1) + u"_cache";
  *file = *folder + p[slash] + p.substr(slash + 1) + u".tn";
  return true;
}

uint32_t StampOf(const WCHAR* path) {
  SysFileInfo info{};
  return SysGetFileInfo(&info, path) ? info.lastWrite : 0;
}

bool WriteThumbFile(const WCHAR* path, const CTECacheEntry* e) {
  const ImageFrame* f = static_cast<const ImageFrame*>(e->thumb);
  std::u16string folder, file;
  if (!f || !ThumbFilePath(path, &folder, &file)) return false;
  if (!SysIsDirectory(folder.c_str())) SysCreateDirectory(folder.c_str());
  SysFile* out = SysFileOpen(file.c_str(), 2);
  if (!out) return false;
  uint8_t h[kFileHeader] = {'T', 'N', '0', '1'};
  const uint32_t words[7] = {f->format,
                             static_cast<uint32_t>(f->width),
                             static_cast<uint32_t>(f->height),
                             static_cast<uint32_t>(f->strides[0]),
                             static_cast<uint32_t>(e->sourceWidth),
                             static_cast<uint32_t>(e->sourceHeight),
                             e->stamp};
  for (int i = 0; i < 7; ++i) ce::put_le32(h + 4 + 4 * i, words[i]);
  const int32_t bytes = f->strides[0] * f->height;
  bool ok = SysFileWrite(out, h, kFileHeader) == kFileHeader &&
            SysFileWrite(out, f->planes[0], bytes) == bytes;
  ok = SysFileClose(out) && ok;
  if (!ok) SysFileDelete(file.c_str());
  return ok;
}

// The thumbnail of a file written for the same picture and target.
ImageFrame* ReadThumbFile(const WCHAR* path, uint32_t stamp, uint32_t format, int32_t* sw,
                          int32_t* sh) {
  std::u16string folder, file;
  if (!ThumbFilePath(path, &folder, &file)) return nullptr;
  SysFile* in = SysFileOpen(file.c_str(), 1);
  if (!in) return nullptr;
  uint8_t h[kFileHeader];
  ImageFrame* f = nullptr;
  if (SysFileRead(in, h, kFileHeader) == kFileHeader && std::memcmp(h, "TN01", 4) == 0 &&
      ce::get_le32(h + 4) == format && ce::get_le32(h + 28) == stamp) {
    const int32_t w = static_cast<int32_t>(ce::get_le32(h + 8));
    const int32_t ht = static_cast<int32_t>(ce::get_le32(h + 12));
    f = new (std::nothrow) ImageFrame{};
    if (f && w > 0 && ht > 0 && w <= 4096 && ht <= 4096) {
      f->format = format, f->width = w, f->height = ht;
      const int32_t stride = static_cast<int32_t>(ce::get_le32(h + 16));
      if (FrameAllocPlanes(f) != kSysOk || f->strides[0] != stride ||
          SysFileRead(in, f->planes[0], stride * ht) != stride * ht) {
        FrameDestroy(f);
        f = nullptr;
      }
    } else {
      delete f;
      f = nullptr;
    }
    *sw = static_cast<int32_t>(ce::get_le32(h + 20));
    *sh = static_cast<int32_t>(ce::get_le32(h + 24));
  }
  SysFileClose(in);
  // A stale file is of no use to anyone.
  if (!f && SysFileExists(file.c_str()) && ce::get_le32(h + 28) != stamp)
    SysFileDelete(file.c_str());
  return f;
}

}  // namespace

void TEPathKey(const WCHAR* path, uint8_t key[16]) {
  // Two FNV-1a sums of the UTF-16 text with different starts.
  uint64_t a = 14695981039346656037ull, b = 0x6c62272e07bb0142ull;
  for (const WCHAR* p = path; p && *p; ++p) {
    for (int i = 0; i < 2; ++i) {
      const uint8_t byte = static_cast<uint8_t>(*p >> (8 * i));
      a = (a ^ byte) * 1099511628211ull;
      b = (b ^ byte) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
  }
  for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(a >> (8 * i));
  for (int i = 0; i < 8; ++i) key[8 + i] = static_cast<uint8_t>(b >> (8 * i));
}

// ---- CTECacheList --------------------------------------------------------------

CTECacheEntry* CTECacheList::Find(const uint8_t* key, bool fromLast, int32_t* position) const {
  const int32_t n = static_cast<int32_t>(entries_.size());
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = fromLast ? n - 1 - k : k;
    if (std::memcmp(entries_[i]->key, key, 16) == 0) {
      if (position) *position = i;
      return entries_[i];
    }
  }
  if (position) *position = -1;
  return nullptr;
}

CTECacheEntry* CTECacheList::FindIndex(int32_t index) const {
  for (CTECacheEntry* e : entries_)
    if (e->index == index) return e;
  return nullptr;
}

CTECacheEntry* CTECacheList::Create(const uint8_t* key) {
  auto* e = static_cast<CTECacheEntry*>(std::calloc(1, sizeof(CTECacheEntry)));
  if (!e) return nullptr;
  std::memcpy(e->key, key, 16);
  entries_.push_back(e);
  return e;
}

void CTECacheList::Unlink(CTECacheEntry* e) {
  entries_.erase(std::remove(entries_.begin(), entries_.end(), e), entries_.end());
}

void CTECacheList::FreeThumb(CTECacheEntry* e) {
  if (!e->thumb) return;
  if (EntryField(e->flags, 1) == kKindStream)
    SysFileClose(static_cast<SysFile*>(e->thumb));
  else
    FrameDestroy(static_cast<ImageFrame*>(e->thumb));
  e->thumb = nullptr;
}

void CTECacheList::Remove(CTECacheEntry* e, bool keepHanded) {
  if (keepHanded && EntryField(e->flags, 4) == kUseHanded) return;
  Unlink(e);
  FreeThumb(e);
  std::free(e);
}

void CTECacheList::Clear(bool keepHanded) {
  std::vector<CTECacheEntry*> kept;
  for (CTECacheEntry* e : entries_) {
    if (keepHanded && EntryField(e->flags, 4) == kUseHanded) {
      kept.push_back(e);
      continue;
    }
    FreeThumb(e);
    std::free(e);
  }
  entries_ = kept;
}

CTECacheEntry* CTECacheList::TakeVictim(int32_t low, int32_t high) {
  if (entries_.empty()) return nullptr;
  CTECacheEntry* victim = entries_.front();
  for (auto i = entries_.rbegin(); i != entries_.rend(); ++i)
    if ((*i)->index < low || (*i)->index > high) {
      victim = *i;
      break;
    }
  Unlink(victim);
  FreeThumb(victim);
  std::memset(victim, 0, sizeof(*victim));
  return victim;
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

int32_t CTESettings::ThumbCapacity(int32_t w, int32_t h, uint32_t f, int32_t budgetKB,
                                   int32_t* remainder) {
  if (remainder) *remainder = 0;
  if (w <= 0 || h <= 0) return 0;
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

int32_t CTESettings::Apply(SysCompMgr* manager) {
  if (appliedOnce_) return applied_ ? 0 : 2;
  capacity_ = ThumbCapacity(width_, height_, format_, budgetKB, &remainder_);
  if (capacity_ <= 0) return 2;
  appliedOnce_ = true;
  if (!smallThumbs && width_ < 100 && height_ < 100) smallThumbs = 1;
  if (!smallThumbs) {
    const int32_t size[2] = {width_, height_};
    if (manager) SysCompMgrSetProp(manager, kPropThumbSettings, size, 8);
  } else if (manager) {
    int32_t size[2] = {};
    if (SysCompMgrGetProp(manager, kPropThumbSettings, size, 8) == kSysOk)
      largeWidth = size[0], largeHeight = size[1];
  }
  order_.assign(static_cast<size_t>(capacity_) + 1, 0);
  order_[0] = -1;
  cursor_ = 0;
  applied_ = true;
  return 0;
}

int32_t CTESettings::SetRange(int32_t first, int32_t last, int32_t lastItem) {
  if (first < 0 || last < first) return 2;
  if (!applied_) return 5;
  if (last - first > capacity_ - 1) last = first + capacity_ - 1;
  forward_ = first >= first_;
  first_ = first, last_ = last, lastItem_ = lastItem;
  cursor_ = 0;
  BuildOrder();
  return 0;
}

void CTESettings::BuildOrder() {
  size_t n = 0;
  for (int32_t i = first_; i <= last_; ++i) order_[n++] = i;
  lowest_ = first_, highest_ = last_;
  const int32_t spare = capacity_ - (last_ - first_ + 1);
  const double p = forward_ ? 70 : 30;
  int32_t after = static_cast<int32_t>(std::floor(spare * p / 100 + 0.5));
  int32_t before = spare - after;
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
  if (v != -1) ++cursor_;
  return v;
}

int32_t CTESettings::ShouldStore(const CTECacheEntry* e) const {
  if (!e || !e->thumb || EntryField(e->flags, 0) != kStateDone || EntryField(e->flags, 3) != 0 ||
      EntryField(e->flags, 2) == kOriginFile)
    return 0;
  const int64_t pixels = int64_t{e->sourceWidth} * e->sourceHeight;
  const int64_t floor = smallThumbs ? 76800 : 307200;
  return pixels > floor && pixels > 2 * int64_t{width_} * height_;
}

// ---- CTECacheMan ---------------------------------------------------------------

CTECacheMan::CTECacheMan(SysCompMgr* manager, CTESettings* settings)
    : manager_(manager), settings_(settings) {}

CTECacheMan::~CTECacheMan() { ReleaseGenerator(); }

int32_t CTECacheMan::Init(TECountFn count, TEPathFn path, void* user) {
  if (!count || !path) return 2;
  count_ = count, path_ = path, user_ = user;
  generators_.clear();
  void* cursor = nullptr;
  if (SysCompMgrEnumBegin(manager_, &cursor) == kSysOk) {
    ComponentClassInfo info{};
    while (generators_.size() < kMaxGenerators &&
           SysCompMgrEnumNext(manager_, cursor, &info) == kSysOk)
      if (info.mainType == kTypeThumbGenerator && info.classId - kFirstGenerator <= 253u)
        generators_.push_back(info.classId);
    SysCompMgrEnumEnd(manager_, cursor);
  }
  return generators_.empty() ? 3 : 0;
}

void CTECacheMan::ReleaseGenerator() {
  if (generator_) SysCompUninit(generator_);
  generator_ = nullptr;
}

void CTECacheMan::DropCurrentEntry(CTECacheList& list) {
  if (CTECacheEntry* e = list.Find(key_, true)) list.Remove(e, true);
}

int32_t CTECacheMan::PathOf(int32_t index) {
  std::memset(pathBuffer_, 0, sizeof(pathBuffer_));
  const int32_t st = path_(index, pathBuffer_, user_);
  pathBuffer_[255] = 0;
  return st;
}

void CTECacheMan::Notify(uint32_t event) {
  if (notify_ && current_ >= settings_->First() && current_ <= settings_->Last())
    notify_(event, current_, notifyUser_);
}

int32_t CTECacheMan::SetRange(int32_t first, int32_t last) {
  if (generator_) {
    DropCurrentEntry(active_);
    ReleaseGenerator();
  }
  const bool same = first == rangeFirst_ && last == rangeLast_;
  if (!same && settings_->storeFiles && settings_->Applied()) {
    if (current_ >= 0) StoreThumb(current_);
  } else if (same && !keepOnSameRange) {
    Retire();
  }
  rangeFirst_ = first, rangeLast_ = last;
  int32_t count = 0;
  if (const int32_t st = count_(&count, user_)) return st;
  if (count < 1) return kSysNotAvailable;
  if (last > count - 1) last = count - 1;
  if (const int32_t st = settings_->SetRange(first, last, count - 1)) return st;
  settings_->ResetCursor();
  current_ = settings_->NextOrderIndex();
  phase_ = 1;
  const std::vector<CTECacheEntry*> entries = active_.Entries();
  for (auto i = entries.rbegin(); i != entries.rend(); ++i)
    if ((*i)->index < settings_->Lowest() || (*i)->index > settings_->Highest()) {
      active_.Unlink(*i);
      reserve_.Append(*i);
    }
  return 0;
}

int32_t CTECacheMan::StartItem() {
  if (const int32_t st = PathOf(current_)) return st;
  TEPathKey(pathBuffer_, key_);
  const uint32_t stamp = StampOf(pathBuffer_);
  CTECacheEntry* e = active_.Find(key_, true);
  if (!e) {
    if ((e = reserve_.Find(key_, true))) {
      reserve_.Unlink(e);
      active_.Append(e);
    }
  }
  if (e && e->stamp != stamp && EntryField(e->flags, 0) != kStateWaiting) {
    // The picture changed on disk: made again.
    CTECacheList::FreeThumb(e);
    e->flags = WithField(0x10001, 4, EntryField(e->flags, 4));
    e->sourceWidth = e->sourceHeight = 0;
  }
  if (e) {
    e->index = current_;
    if (EntryField(e->flags, 0) == kStateDone) return -2;
    if (EntryField(e->flags, 0) == kStateFailed) return -4;
  } else {
    const size_t held = active_.Entries().size() + reserve_.Entries().size();
    if (held >= static_cast<size_t>(settings_->Capacity())) {
      e = reserve_.TakeVictim(settings_->Lowest(), settings_->Highest());
      if (!e) e = active_.TakeVictim(settings_->Lowest(), settings_->Highest());
    }
    if (e) {
      std::memcpy(e->key, key_, 16);
      active_.Append(e);
    } else {
      e = active_.Create(key_);
      if (!e) return kSysNoMemory;
    }
    e->index = current_;
    e->flags = 0x10001;
  }
  e->stamp = stamp;
  if (settings_->storeFiles) {
    int32_t sw = 0, sh = 0;
    if (ImageFrame* f = ReadThumbFile(pathBuffer_, stamp, settings_->Format(), &sw, &sh)) {
      e->thumb = f;
      e->sourceWidth = sw, e->sourceHeight = sh;
      e->flags = WithField(0x10212, 4, EntryField(e->flags, 4) ? EntryField(e->flags, 4) : 1);
      return -3;
    }
  }
  // The first generator that takes the path.
  for (uint32_t id : generators_) {
    void* g = nullptr;
    if (SysCompMgrCreateInstance(manager_, id, &g) != kSysOk || !g) continue;
    int32_t yes = 0;
    if (SysCompEntry<FileFn>(g, 8)(g, pathBuffer_, &yes) == kSysOk && yes) {
      generator_ = g;
      break;
    }
    SysCompUninit(g);
  }
  if (!generator_) return kSysCompFail;
  SysFile* source = SysFileOpen(pathBuffer_, 1);
  if (!source) return kTGNoSource;
  const TGRequest request{nullptr,
                          source,
                          settings_->Format(),
                          settings_->Width(),
                          settings_->Height(),
                          0,
                          settings_->keepAlpha};
  // Thumbnails stay frames: the generator is never asked for streams.
  const TGOptions options{16, 0, settings_->smallThumbs, settings_->fitExif};
  return SysCompEntry<BeginFn>(generator_, 4)(generator_, &request, &options);
}

int32_t CTECacheMan::StepItem() {
  int32_t result = 0;
  if (!generator_) {
    result = StartItem();
    if (result > 0) ReleaseGenerator();
  }
  if (generator_ && result == 0) result = SysCompEntry<StepFn>(generator_, 5)(generator_);
  int32_t answer = 0;
  switch (result) {
    case 0: return 0;
    case kTGDone: {
      CTECacheEntry* e = active_.Find(key_, true);
      TGResult r{};
      const int32_t got = SysCompEntry<ResultFn>(generator_, 6)(generator_, &r);
      if (e && got == kSysOk) {
        CTECacheList::FreeThumb(e);
        e->thumb = r.result;
        uint32_t f = e->flags & ~0xFFFu;
        f |= kStateDone | (r.isStream ? kKindStream : kKindFrame) << 4 |
             (r.exifUsed ? kOriginExif : kOriginDecoded) << 8;
        e->flags = f;
        if (e->sourceWidth == 0 && e->sourceHeight == 0)
          e->sourceWidth = r.sourceWidth, e->sourceHeight = r.sourceHeight;
      } else if (got == kSysOk) {
        TGResult lost = r;
        CTECacheEntry tmp{};
        tmp.thumb = lost.result;
        tmp.flags = (lost.isStream ? kKindStream : kKindFrame) << 4;
        CTECacheList::FreeThumb(&tmp);
      }
      ReleaseGenerator();
      Notify(kThumbReady);
      break;
    }
    case -2:
    case -3: Notify(kThumbReady); break;
    case -4: Notify(kThumbFailed); break;
    default:
      if (CTECacheEntry* e = active_.Find(key_, true))
        e->flags = (e->flags & ~0xFFu) | kStateFailed | kKindFrame << 4;
      ReleaseGenerator();
      Notify(kThumbFailed);
      answer = result;
      break;
  }
  current_ = settings_->NextOrderIndex();
  return answer;
}

int32_t CTECacheMan::StoreThumb(int32_t index) {
  if (index < 0) return 0;
  if (const int32_t st = PathOf(index)) return st;
  uint8_t key[16];
  TEPathKey(pathBuffer_, key);
  CTECacheEntry* e = active_.Find(key, true);
  if (!e || !settings_->ShouldStore(e)) return 0;
  const ImageFrame* f = static_cast<const ImageFrame*>(e->thumb);
  // Only frames of the engine's own format go to files.
  if (EntryField(e->flags, 1) != kKindFrame || !f || f->format != settings_->Format()) return 0;
  const bool ok = WriteThumbFile(pathBuffer_, e);
  e->flags = WithField(e->flags, 3, ok ? kFileWritten : kFileFailed);
  return ok ? 0 : kImgWriteFailed;
}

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
      // Nothing is listed for housekeeping: done at once.
      phase_ = 4;
      return 0;
    default: phase_ = 0; return 0;
  }
}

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
    ReleaseGenerator();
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
    ReleaseGenerator();
  }
  active_.Clear(true);
  reserve_.Clear(true);
  return 0;
}

int32_t CTECacheMan::Retire() {
  if (generator_) {
    DropCurrentEntry(active_);
    ReleaseGenerator();
  }
  for (CTECacheEntry* e : active_.Entries()) reserve_.Append(e);
  while (!active_.Entries().empty()) active_.Unlink(active_.Entries().front());
  return 0;
}

int32_t CTECacheMan::GetThumb(int32_t index, ImageFrame** thumb, int32_t* width, int32_t* height) {
  if (PathOf(index)) return 1;
  uint8_t key[16];
  TEPathKey(pathBuffer_, key);
  CTECacheEntry* e = active_.Find(key, false);
  if (!e) return 0;
  if (thumb)
    *thumb = EntryField(e->flags, 1) == kKindFrame ? static_cast<ImageFrame*>(e->thumb) : nullptr;
  e->flags = WithField(e->flags, 4, kUseHanded);
  if (width && height) *width = e->sourceWidth, *height = e->sourceHeight;
  return 0;
}

int32_t CTECacheMan::ReleaseThumb(int32_t index) {
  if (PathOf(index)) return 1;
  uint8_t key[16];
  TEPathKey(pathBuffer_, key);
  if (CTECacheEntry* e = active_.Find(key, false))
    e->flags = WithField(e->flags, 4, kUseFree);
  else if (CTECacheEntry* r = reserve_.Find(key, false))
    r->flags = WithField(r->flags, 4, kUseFree);
  return 0;
}

// ---- CTETaskDriver -------------------------------------------------------------

CTETaskDriver::~CTETaskDriver() {
  Stop();
  if (timer_) SysTimerDestroy(timer_);
}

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

int32_t CTETaskDriver::Tick(void* user) {
  auto* d = static_cast<CTETaskDriver*>(user);
  if (d->cacheMan_ && d->cacheMan_->Step() == -1) d->stop_ = true;
  if (d->stop_) return 0;
  return SysTimerStart(d->timer_, kTickMs, &CTETaskDriver::Tick, d);
}

// ---- CTEngine and its component --------------------------------------------------

CTEngine::CTEngine(SysCompMgr* m) : manager(m), cacheMan(m, &settings) {}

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
  if (!on) return driver.Pause();
  return driver.GetState() == CTETaskDriver::kPaused ? driver.Resume() : driver.Start();
}

int32_t CTEngine::SetRange(int32_t first, int32_t last) {
  if (const int32_t st = settings.Apply(manager)) return st;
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
  if (id == kTEPropFolders) return size == 2 * static_cast<int32_t>(sizeof(void*)) ? 0 : 2;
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
  if (id == kTEPropBudget && v == 0) return 0;
  *field = v;
  return 0;
}

void CTEngine::Release() {
  driver.Stop();
  cacheMan.Abort();
}

namespace {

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
