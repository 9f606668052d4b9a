// Generator factories: the thumbnail generator components (main type
// 0x7000000, class ids 0x94140201 .. 0x94140201 + 253) registered with
// the component manager, at most ten in class-table order, and the one
// instance that accepted the current picture. CTETGFactory serves the
// thumbnail engine, CTGFactory the display cache (which can also ask by
// file type). Instances live from a search to the next search.
#pragma once

#include <cstdint>

#include "media/component.h"

constexpr uint32_t kFirstThumbGenerator = 0x94140201;
constexpr uint32_t kThumbGeneratorMainType = 0x7000000;
constexpr int32_t kMaxThumbGenerators = 10;

// Entries of a generator component (from 0): 1 release, 4 start, 5 step,
// 6 result, 7 accepts type (type, out flag), 8 accepts path (path, out flag).
typedef int32_t (*TGAcceptsTypeFn)(void* generator, int32_t type, int32_t* yes);
typedef int32_t (*TGAcceptsPathFn)(void* generator, const WCHAR* path, int32_t* yes);

class CTETGFactory {
 public:
  CTETGFactory() = default;
  virtual ~CTETGFactory();
  CTETGFactory(const CTETGFactory&) = delete;
  CTETGFactory& operator=(const CTETGFactory&) = delete;

  // 3 when no generator is registered.
  int32_t Init(SysCompMgr* manager, SysPool pool);
  // The first generator that accepts the path (the previous one released);
  // null when none does.
  void* FindForPath(const WCHAR* path);
  void ReleaseCurrent();
  void* Current() const { return current_; }
  const uint32_t* Classes() const { return classes_; }

 protected:
  void* FindBy(const WCHAR* path, int32_t type);

  SysCompMgr* manager_ = nullptr;
  SysPool pool_ = nullptr;
  uint32_t classes_[kMaxThumbGenerators + 1] = {};
  void* current_ = nullptr;
};

class CTGFactory : public CTETGFactory {
 public:
  // By path, or by file type code (1, 2, 4, 8, 32) when the path is null.
  void* Find(const WCHAR* path, int32_t type) { return FindBy(path, type); }
};
