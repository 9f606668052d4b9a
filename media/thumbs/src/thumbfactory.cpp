// Finding the thumbnail generator for a picture.
#include "media/thumbfactory.h"

CTETGFactory::~CTETGFactory() { ReleaseCurrent(); }

int32_t CTETGFactory::Init(SysCompMgr* manager, SysPool pool) {
  manager_ = manager, pool_ = pool;
  // Zero marks the end of the list for FindBy, so old ids must not remain.
  for (uint32_t& c : classes_) c = 0;
  void* walk = nullptr;
  if (!manager || SysCompMgrEnumBegin(manager, &walk) != 0) return 3;
  int32_t n = 0;
  ComponentClassInfo info{};
  while (n < kMaxThumbGenerators && SysCompMgrEnumNext(manager, walk, &info) == 0)
    if (info.mainType == kThumbGeneratorMainType && info.classId - kFirstThumbGenerator <= 253u)
      classes_[n++] = info.classId;
  const int32_t closed = SysCompMgrEnumEnd(manager, walk);
  return n == 0 ? 3 : closed;
}

void CTETGFactory::ReleaseCurrent() {
  if (current_) SysCompUninit(current_);
  current_ = nullptr;
}

void* CTETGFactory::FindForPath(const WCHAR* path) { return FindBy(path, 0); }

// Asks the generators in enumeration order and keeps the first that accepts. The factory owns the
// result, which lasts until the next search; type counts only when path is null.
void* CTETGFactory::FindBy(const WCHAR* path, int32_t type) {
  ReleaseCurrent();
  for (int32_t i = 0; i < kMaxThumbGenerators && classes_[i]; ++i) {
    void* g = nullptr;
    // A class that cannot be created is passed over, so one failure does not end the search.
    if (SysCompMgrCreateInstance(manager_, classes_[i], &g) != 0 || !g) continue;
    int32_t yes = 0;
    const int32_t st = path ? SysCompEntry<TGAcceptsPathFn>(g, 8)(g, path, &yes)
                            : SysCompEntry<TGAcceptsTypeFn>(g, 7)(g, type, &yes);
    if (st == 0 && yes) {
      current_ = g;
      return g;
    }
    SysCompUninit(g);
  }
  return nullptr;
}
