// The image-engine context the camera keeps in its component manager
// (property 0x90800001) while it runs: the anchor of an item cache with
// write-back handlers and of a current image. The camera makes it empty;
// its teardown releases whatever a user put in, in a fixed order: the
// current image, the stream, the cache (dirty items written back through
// their handler first, then each handler shut down), the memory block and
// the context. Records are taken with malloc and freed with free, except
// the memory block, which frees itself through its first word.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/imgsession.h"
#include "media/sysfile.h"

namespace camapp {

constexpr uint32_t kImgEngineContextProp = 0x90800001;

// Entry flags.
constexpr uint16_t kItemDirty = 2;
constexpr uint16_t kItemWritten = 4;
constexpr uint16_t kItemKeep = 8;  // never written back

struct ImgCacheHandler {
  uintptr_t own;       // handed first to every callback
  uint16_t ownership;  // 0 the handler frees item data; 1 it does when writing is refused
  void (*released)(uintptr_t own, uint32_t key, uint16_t flags);
  uintptr_t (*openWrite)(uintptr_t own, uint32_t key, int32_t mode, uintptr_t data);
  void (*close)(uintptr_t own, uint32_t key, uintptr_t handle);
  int32_t (*write)(uintptr_t own, uint32_t key, uintptr_t handle, int32_t zero, uintptr_t data,
                   uint32_t size);
  void (*freeData)(uintptr_t own, uint32_t key);
  void (*shutdown)(uintptr_t own);
};

struct ImgCacheEntry {
  uint32_t key;
  uint16_t flags;  // 0: a free entry
  uint16_t handler;
  uintptr_t data;  // the cache frees it with free() unless a handler does
  uint32_t size;
  uintptr_t holder;
};

constexpr int32_t kCachePageEntries = 128;
constexpr int32_t kCachePages = 64;
constexpr int32_t kCacheHandlers = 4;

struct ImgCachePage {
  ImgCacheEntry entries[kCachePageEntries];
};

struct ImgItemCache {
  ImgCacheHandler* handlers[kCacheHandlers];
  ImgCachePage* pages[kCachePages];
};

struct ImgTile {
  uint32_t words[4];
  ImgCacheEntry* entry;
};

constexpr int32_t kImageTiled = 84;

struct ImgCurrentImage {
  int32_t kind;
  ImgItemCache* cache;
  ImgTile* tile;
  ImgDecSession* session;
  int32_t columns, rows;
  ImgTile* grid;  // columns x rows
  uint8_t* pixels;
};

struct ImgMemBlock {
  void (*release)(ImgMemBlock* self);
};

struct ImgEngineContext {
  ImgItemCache* cache;
  SysFile* stream;
  ImgCurrentImage* image;
  ImgMemBlock* block;
};

// 2 missing manager, 4 no memory, else the store's result (the context
// freed when it fails).
int32_t ImgEngineContextCreate(SysCompMgr* manager);
// 2 missing manager or no context stored, else the property read's result;
// null stored at the end.
int32_t ImgEngineContextDestroy(SysCompMgr* manager);
// The stored context, null when none.
ImgEngineContext* ImgEngineContextGet(SysCompMgr* manager);

// Writes a dirty entry back and releases its data: 0; 1 kept (flag 8);
// 4 the handler gave no handle.
int32_t ImgCacheWriteBack(ImgItemCache* cache, ImgCacheEntry* entry);
// 1 when the entry is still dirty (kept), else 0 with the entry zeroed.
int32_t ImgCacheDrop(ImgItemCache* cache, ImgCacheEntry* entry);

}  // namespace camapp
