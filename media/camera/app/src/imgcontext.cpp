/*
 * Keeps an engine context as a pointer held in a component manager property, and tears down what
 * hangs from it: the current image, the open stream, the item cache and a block. The image goes
 * before the cache because releasing its tiles clears cache entries. A dirty entry has to pass
 * through ImgCacheWriteBack before ImgCacheDrop will clear it.
 */
#include "camapp/imgcontext.h"

#include <cstdlib>
#include <cstring>

namespace camapp {
namespace {

ImgCacheHandler* HandlerOf(ImgItemCache* cache, const ImgCacheEntry* e) {
  return cache && e->handler < kCacheHandlers ? cache->handlers[e->handler] : nullptr;
}

void DropTile(ImgItemCache* cache, ImgTile* tile) {
  if (tile && tile->entry) ImgCacheDrop(cache, tile->entry);
}

// A dirty tile entry is refused by ImgCacheDrop and stays in the cache, to be written back when
// that cache is destroyed.
void ReleaseImage(ImgCurrentImage* image) {
  ImgItemCache* cache = image->cache;
  if (image->kind == kImageTiled) {
    DropTile(cache, image->tile);
    std::free(image->tile);
    if (image->session) ImgDecClose(image->session);
    std::free(image->pixels);
  } else {
    DropTile(cache, image->tile);
    std::free(image->tile);
    if (image->grid) {
      for (int32_t i = 0; i < image->columns * image->rows; ++i) DropTile(cache, &image->grid[i]);
      std::free(image->grid);
    }
  }
  std::free(image);
}

void DestroyCache(ImgItemCache* cache) {
  for (ImgCachePage*& page : cache->pages) {
    if (!page) continue;
    for (ImgCacheEntry& e : page->entries) {
      if (!e.flags) continue;
      // Writing back clears kItemDirty; with the flag still set the drop would return 1 and skip
      // the released callback. Both calls reach into the handlers, so those are freed after the
      // pages.
      if (e.flags & kItemDirty) ImgCacheWriteBack(cache, &e);
      ImgCacheDrop(cache, &e);
    }
    std::free(page);
    page = nullptr;
  }
  for (ImgCacheHandler*& h : cache->handlers) {
    if (!h) continue;
    if (h->shutdown) h->shutdown(h->own);
    std::free(h);
    h = nullptr;
  }
  std::free(cache);
}

}  // namespace

// Returns 2 for no entry, 1 for a kItemKeep entry, which is not written, 4 when no write handle
// was obtained, and 0 otherwise.
int32_t ImgCacheWriteBack(ImgItemCache* cache, ImgCacheEntry* e) {
  if (!e) return 2;
  ImgCacheHandler* h = HandlerOf(cache, e);
  int32_t result = 0;
  if (e->flags & kItemKeep) {
    result = 1;
  } else if (h && h->ownership != 0) {
    const uintptr_t handle = h->openWrite ? h->openWrite(h->own, e->key, 2, e->data) : 0;
    if (!handle) {
      result = 4;
    } else {
      if (h->write) h->write(h->own, e->key, handle, 0, e->data, e->size);
      if (h->close) h->close(h->own, e->key, handle);
      e->flags |= kItemWritten;
    }
  } else {
    e->flags |= kItemWritten;
  }
  // The data goes either way: the cache is going.
  const bool byHandler = h && (h->ownership == 0 || (h->ownership == 1 && (e->flags & kItemKeep)));
  if (byHandler) {
    if (h->freeData) h->freeData(h->own, e->key);
  } else if (e->data) {
    std::free(reinterpret_cast<void*>(e->data));
  }
  e->data = 0;
  // Cleared only now, because the choice of who frees the data reads kItemKeep.
  e->flags = uint16_t(e->flags & ~(kItemKeep | kItemDirty));
  return result;
}

int32_t ImgCacheDrop(ImgItemCache* cache, ImgCacheEntry* e) {
  if (!e) return 0;
  if (e->flags & kItemDirty) return 1;
  if (!e->holder && e->key) {
    ImgCacheHandler* h = HandlerOf(cache, e);
    if (h && h->released) h->released(h->own, e->key, e->flags);
  }
  // Zeroed flags mark the slot as empty, which is how DestroyCache knows to pass over it.
  std::memset(e, 0, sizeof *e);
  return 0;
}

ImgEngineContext* ImgEngineContextGet(SysCompMgr* manager) {
  ImgEngineContext* c = nullptr;
  if (!manager || SysCompMgrGetProp(manager, kImgEngineContextProp, &c, sizeof c) != 0)
    return nullptr;
  return c;
}

int32_t ImgEngineContextCreate(SysCompMgr* manager) {
  if (!manager) return 2;
  auto* c = static_cast<ImgEngineContext*>(std::calloc(1, sizeof(ImgEngineContext)));
  if (!c) return 4;
  // The property stores the pointer itself, so the context must stay allocated until
  // ImgEngineContextDestroy.
  const int32_t st = SysCompMgrSetProp(manager, kImgEngineContextProp, &c, sizeof c);
  if (st != 0) std::free(c);
  return st;
}

int32_t ImgEngineContextDestroy(SysCompMgr* manager) {
  if (!manager) return 2;
  ImgEngineContext* c = nullptr;
  const int32_t st = SysCompMgrGetProp(manager, kImgEngineContextProp, &c, sizeof c);
  if (st != 0) return st == 1 ? 2 : st;
  if (!c) return 2;
  if (c->image) ReleaseImage(c->image), c->image = nullptr;
  if (c->stream) SysFileClose(c->stream), c->stream = nullptr;
  if (c->cache) DestroyCache(c->cache), c->cache = nullptr;
  if (c->block) c->block->release(c->block), c->block = nullptr;
  std::free(c);
  // With null in the property, a later Get returns null and a second Destroy returns 2.
  ImgEngineContext* none = nullptr;
  SysCompMgrSetProp(manager, kImgEngineContextProp, &none, sizeof none);
  return 0;
}

}  // namespace camapp
