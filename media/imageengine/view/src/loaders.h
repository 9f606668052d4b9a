// The entries of a thumbnail engine instance (media/thumbengine.h) as the
// image view calls them on its two loaders; a null loader is skipped.
#pragma once

#include <cstdint>

#include "media/component.h"
#include "media/imageframe.h"
#include "media/thumbengine.h"

namespace viewloader {

inline int32_t Init(void* o, const ThumbEngineConfig* c) {
  return SysCompEntry<int32_t (*)(void*, const void*)>(o, 0)(o, c);
}
inline void Run(void* o, int32_t on) {
  if (o) SysCompEntry<int32_t (*)(void*, int32_t)>(o, 4)(o, on);
}
inline int32_t Set(void* o, uint32_t id, const void* value, int32_t size) {
  if (!o) return kSysBadArg;
  return SysCompEntry<int32_t (*)(void*, uint32_t, const void*, int32_t)>(o, 7)(o, id, value, size);
}
inline int32_t Word(void* o, uint32_t id, int32_t value) { return Set(o, id, &value, 4); }
inline void Notify(void* o, TENotifyFn fn, void* user) {
  if (o) SysCompEntry<int32_t (*)(void*, TENotifyFn, void*)>(o, 8)(o, fn, user);
}
// The item's picture while the loader holds one (null otherwise); hand it
// back with GiveBack.
inline ImageFrame* Get(void* o, int32_t index, int32_t* width = nullptr,
                       int32_t* height = nullptr) {
  if (!o) return nullptr;
  ImageFrame* f = nullptr;
  typedef int32_t (*Fn)(void*, int32_t, ImageFrame**, int32_t*, int32_t*);
  if (SysCompEntry<Fn>(o, 11)(o, index, &f, width, height) != kSysOk) return nullptr;
  return f && f->planes[0] ? f : nullptr;
}
inline void GiveBack(void* o, int32_t index) {
  if (o) SysCompEntry<int32_t (*)(void*, int32_t)>(o, 12)(o, index);
}
inline void Range(void* o, int32_t first, int32_t last) {
  if (o) SysCompEntry<int32_t (*)(void*, int32_t, int32_t)>(o, 13)(o, first, last);
}

}  // namespace viewloader
