// The effect of every slide: none, a random zoom or pan, a cross-fade, or
// a wipe through a mask picture drawn from the mask folder.
#include "media/slideshow.h"
#include "media/sysfile.h"

namespace {

// Chooses the effect for a slide and owns the list of mask pictures. Configure copies the settings
// and, in mask mode, has CollectMasks append pool-allocated path strings to masks_; Pick then
// turns the mode into an effect type and parameter. Without Configure the default settings give
// motion effects. A mask parameter points straight at a string in the list, so it must not be used
// after the manager is destroyed.
bool IsMaskName(const WCHAR* path) {
  const WCHAR* dot = SysWcsRChr(path, u'.');
  const WCHAR* slash = SysWcsRChr(path, u'\\');
  const WCHAR* fwd = SysWcsRChr(path, u'/');
  // A dot before the last separator belongs to a folder name, so "a.jpg\readme" is rejected.
  if (!dot || (slash && slash > dot) || (fwd && fwd > dot)) return false;
  return SysWcsICmp(dot, u".jpg") == 0 || SysWcsICmp(dot, u".jpeg") == 0 ||
         SysWcsICmp(dot, u".bmp") == 0;
}

}  // namespace

// The array holds only pointers, so each string goes back to the pool before the array is
// destroyed.
CEffectMgr::~CEffectMgr() {
  if (!masks_) return;
  for (int32_t i = 0; i < SysRecordArrayCount(masks_); ++i) {
    void* slot = nullptr;
    if (SysRecordArrayGet(masks_, i, &slot) == kSysOk)
      SysMemFree(pool_, *static_cast<WCHAR**>(slot));
  }
  SysRecordArrayDestroy(masks_);
}

int32_t CEffectMgr::Configure(const EffectSettings* settings) {
  if (!settings) return kSysBadArg;
  settings_ = *settings;
  if (settings_.effectMode != kEffectMask) return kSysOk;
  if (!masks_) {
    if (SysRecordArrayCreate(static_cast<int32_t>(sizeof(WCHAR*)), pool_, &masks_) != kSysOk)
      return masks_ = nullptr, kSysNoMemory;
    if (SysRecordArrayReserve(masks_, 10) != kSysOk) {
      SysRecordArrayDestroy(masks_);
      return masks_ = nullptr, kSysNoMemory;
    }
  }
  return CollectMasks(settings_.maskFolder, 1);
}

int32_t CEffectMgr::GetCount() const {
  switch (settings_.effectMode) {
    case kEffectNone: return 1;
    case kEffectMotion: return 26;
    case kEffectMask: return masks_ ? SysRecordArrayCount(masks_) : 0;
    default: return 0;
  }
}

const WCHAR* CEffectMgr::MaskAt(int32_t i) const {
  void* slot = nullptr;
  if (!masks_ || SysRecordArrayGet(masks_, i, &slot) != kSysOk) return nullptr;
  return *static_cast<WCHAR**>(slot);
}

int32_t CEffectMgr::Pick(int32_t* type, intptr_t* param) {
  switch (settings_.effectMode) {
    case kEffectNone: *type = 0, *param = SlideRandom() % 1; return kSysOk;
    case kEffectMotion: {
      // The 26 motions are 18 zooms followed by 8 pans: 17 gives zoom variant 17, and 20 gives pan
      // variant 2.
      const int32_t r = SlideRandom() % 26;
      if (r >= 18) {
        *type = 3, *param = r - 18;
      } else {
        *type = 2, *param = r;
      }
      return kSysOk;
    }
    case kEffectCrossFade: *type = 4, *param = 1; return kSysOk;
    case kEffectMask: {
      const int32_t n = GetCount();
      // Returning here avoids a remainder by zero when no mask was found; type and param stay
      // untouched.
      if (n <= 0) return kSysNotAvailable;
      *type = 1, *param = reinterpret_cast<intptr_t>(MaskAt(SlideRandom() % n));
      return kSysOk;
    }
    default: return kSysOk;
  }
}

int32_t CEffectMgr::CollectMasks(const WCHAR* folder, int32_t recurse) {
  if (!folder || !folder[0]) return kSysBadArg;
  WCHAR pattern[256];
  const size_t n = SysWcsLen(folder);
  // The longest accepted folder has 250 characters; a separator, "*.*" and the terminator bring it
  // to 255, which fits the buffer.
  if (n + 5 >= 256) return kSysBadArg;
  SysWcsCopy(pattern, folder);
  if (folder[n - 1] != u'\\' && folder[n - 1] != u'/') SysWcsCat(pattern, u"\\");
  SysWcsCat(pattern, u"*.*");
  SysFind* find = SysFindFirst(pattern, kSysFindAll);
  // A search that cannot be opened counts as success with no masks added.
  if (!find) return kSysOk;
  WCHAR path[260];
  int32_t isFolder = 0;
  int32_t result = kSysOk;
  while (result == kSysOk && SysFindNextName(find, path, &isFolder, 260)) {
    const size_t len = SysWcsLen(path);
    if (!isFolder) {
      if (len == 0 || !IsMaskName(path) || !masks_) continue;
      auto* copy = static_cast<WCHAR*>(SysMemAlloc(pool_, (len + 2) * sizeof(WCHAR)));
      if (!copy) {
        result = kSysNoMemory;
        break;
      }
      SysWcsCopy(copy, path);
      // Once appended, the string belongs to the list; on failure the destructor would never see
      // it, so it is freed here.
      if (SysRecordArrayAppend(masks_, &copy, nullptr) != kSysOk) {
        SysMemFree(pool_, copy);
        result = kSysNoMemory;
      }
    } else if (recurse && len > 0 && path[len - 1] != u'.') {
      // Passing 0 limits the search to one level of subfolders. Names ending in a dot were skipped
      // above, which keeps "." and ".." out. Only lack of memory ends the whole search; a
      // subfolder whose path is too long is passed over.
      const int32_t st = CollectMasks(path, 0);
      if (st == kSysNoMemory) result = st;
    }
  }
  SysFindClose(find);
  return result;
}
