// The component manager: class table, property table and the fall-back to
// the plug-in registry.
//
// Locking: `lock` guards both tables for every read and change, so a table
// growing (its storage moving) never meets a lookup in flight. Factories,
// Init entries and plug-in code run outside it, so a plug-in's
// registration from inside LoadClass takes it freely. `pluginLock`
// serialises making the registry and loading libraries; a thread that
// waited for it finds the class another thread loaded meanwhile.
#include <algorithm>
#include <cstring>

#include "media/component.h"

namespace {

constexpr int32_t kDefaultWaitLimit = 5;
constexpr int32_t kPluginKeyMax = 256;

// Position of one enumeration, which walks the class table by index first and then the plug-in
// registry. A null registryCursor means there is no second part.
struct EnumCursor {
  int32_t index;
  void* registryCursor;
};

// Holds the mutex until the end of the scope, so early returns release it too.
struct Locked {
  explicit Locked(SysMutex m) : m_(m) { SysMutexLock(m_); }
  ~Locked() { SysMutexUnlock(m_); }
  SysMutex m_;
};

// The pointer leads into the table's storage. Use it only under the lock and before the next
// insert, which may move the rows.
SysClassRecord* class_at(SysCompMgr* m, int32_t i) {
  void* e = nullptr;
  SysRecordArrayGet(m->classes, i, &e);
  return static_cast<SysClassRecord*>(e);
}

SysPropertyRecord* property_at(SysCompMgr* m, int32_t i) {
  void* e = nullptr;
  SysRecordArrayGet(m->properties, i, &e);
  return static_cast<SysPropertyRecord*>(e);
}

// Caller holds the lock. The index where the walk stopped; `found` tells
// whether that row has the id.
int32_t find_class(SysCompMgr* m, uint32_t id, bool& found) {
  // Rows are kept in ascending id order, so the stopping index is also where a new id belongs.
  // With ids 10, 20 and 40, looking for 20 gives 1 and found, 30 gives 2 and not found, and 50
  // gives 3, the end.
  const int32_t n = SysRecordArrayCount(m->classes);
  int32_t i = 0;
  while (i < n && class_at(m, i)->classId < id) ++i;
  found = i < n && class_at(m, i)->classId == id;
  return i;
}

// Copies the row out under the lock, so the caller can go on using it after the table changes.
// With a null `out` it only tells whether the id is present.
bool lookup_class(SysCompMgr* m, uint32_t id, SysClassRecord* out) {
  Locked l(m->lock);
  bool found = false;
  const int32_t i = find_class(m, id, found);
  if (found && out) *out = *class_at(m, i);
  return found;
}

// Caller holds the lock; from the last record to the first.
int32_t find_property(SysCompMgr* m, uint32_t id) {
  for (int32_t i = SysRecordArrayLastIndex(m->properties); i >= 0; --i)
    if (property_at(m, i)->id == id) return i;
  return -1;
}

SysEntry registry_entry(void* registry, int32_t n) {
  return static_cast<SysComponent*>(registry)->entries[n];
}

// The registry, made and initialised on first need; null when unavailable.
void* plugin_registry(SysCompMgr* m) {
  // `lock` is taken inside `pluginLock` here, through the calls below. Keep that order: taking
  // `pluginLock` while holding `lock` could deadlock.
  Locked l(m->pluginLock);
  if (m->registry) return m->registry;
  void* r = nullptr;
  if (SysCompMgrCreateInstance(m, kClassPluginRegistry, &r) != kSysOk || !r) return nullptr;
  // The key is optional. SysCompMgrGetPropPtr reports success without writing when the value is
  // longer than the limit, so the null set here is what Init then receives.
  void* key = nullptr;
  if (SysCompMgrGetPropPtr(m, kPropPluginKey, &key, kPluginKeyMax) != kSysOk) key = nullptr;
  if (SysCompInit(r, key) != kSysOk) {
    SysCompUninit(r);
    return nullptr;
  }
  // Stored only after Init succeeded. A failed attempt leaves the field null, and the next call
  // tries again.
  m->registry = r;
  return r;
}

// Copes with a manager that is only partly built, since null tables are skipped. The values are
// separate pool blocks and must be freed before the array that points to them.
void destroy_tables(SysCompMgr* m) {
  if (m->properties) {
    for (int32_t i = 0; i <= SysRecordArrayLastIndex(m->properties); ++i)
      SysMemFree(m->pool, property_at(m, i)->value);
    SysRecordArrayDestroy(m->properties);
  }
  if (m->classes) SysRecordArrayDestroy(m->classes);
  m->properties = nullptr;
  m->classes = nullptr;
}

}  // namespace

int32_t SysCompMgrCreate(SysPool pool, SysCompMgr** out) {
  if (!out) return kSysBadArg;
  auto* m = static_cast<SysCompMgr*>(SysMemAlloc(pool, sizeof(SysCompMgr)));
  if (!m) return kSysNoMemory;
  // The zeroed fields let the failure path below tell which tables were never made.
  std::memset(m, 0, sizeof *m);
  m->pool = pool;
  m->lockWaitLimit = kDefaultWaitLimit;
  m->lock = SysMutexCreate();
  m->pluginLock = SysMutexCreate();
  if (!m->lock || !m->pluginLock ||
      SysRecordArrayCreate(sizeof(SysClassRecord), pool, &m->classes) != kSysOk ||
      SysRecordArrayCreate(sizeof(SysPropertyRecord), pool, &m->properties) != kSysOk) {
    destroy_tables(m);
    SysMutexDestroy(m->lock);
    SysMutexDestroy(m->pluginLock);
    SysMemFree(pool, m);
    return kSysNoMemory;
  }
  // Plug-in loading depends on this row, because SysCompMgrCreateInstance does not search for the
  // registry class anywhere else.
  SysCompMgrRegister(m, kClassPluginRegistry, kTypePluginRegistry, 0x110, 3, PluginRegistryCreate);
  *out = m;
  return kSysOk;
}

int32_t SysCompMgrDestroy(SysCompMgr* m) {
  if (!m) return kSysBadArg;
  {
    // The inner block releases the lock before the mutex itself is destroyed further down.
    Locked l(m->lock);
    destroy_tables(m);
  }
  // The plug-ins go last: the tables held their factories.
  if (m->registry) SysCompUninit(m->registry);
  m->registry = nullptr;
  SysMutexDestroy(m->lock);
  SysMutexDestroy(m->pluginLock);
  SysMemFree(m->pool, m);
  return kSysOk;
}

int32_t SysCompMgrRegister(SysCompMgr* m, uint32_t classId, uint32_t mainType, uint32_t subType,
                           uint32_t priority, SysComponentFactory factory) {
  if (!m || !factory) return kSysBadArg;
  Locked l(m->lock);
  if (!m->classes) return kSysNotAvailable;
  bool found = false;
  const int32_t at = find_class(m, classId, found);
  if (found) return kSysNotAvailable;  // the first registration of an id wins
  // The row records the counter's value, which gives the order of registration, as the table
  // itself is sorted by id. A refused or failed registration uses up no number.
  const SysClassRecord row{classId, m->counter, mainType, subType, priority, factory};
  const int32_t rc = SysRecordArrayInsert(m->classes, at, &row);
  if (rc != kSysOk && rc != 1) return rc;
  ++m->counter;
  return kSysOk;
}

int32_t SysCompMgrCreateInstance(SysCompMgr* m, uint32_t classId, void** object) {
  if (!m || !object) return kSysBadArg;
  SysClassRecord row{};
  if (!lookup_class(m, classId, &row)) {
    // Stops a recursion: plugin_registry calls this function for the registry class while holding
    // `pluginLock`.
    if (classId == kClassPluginRegistry) return kSysFail;
    void* r = plugin_registry(m);
    if (!r) return kSysFail;
    {
      Locked l(m->pluginLock);
      // The result of the load call is ignored. What counts is whether the class is in the table
      // afterwards, which the next lookup decides.
      if (!lookup_class(m, classId, nullptr))
        reinterpret_cast<PluginLoadClassFn>(registry_entry(r, 8))(r, classId);
    }
    if (!lookup_class(m, classId, &row)) return kSysFail;
  }
  // Runs on the local copy of the row with neither lock held by this function, so a factory may
  // register classes or create other components.
  return row.factory(m, object);
}

int32_t SysCompMgrGetProp(SysCompMgr* m, uint32_t id, void* buffer, int32_t size) {
  if (!m || !buffer) return kSysBadArg;
  Locked l(m->lock);
  const int32_t i = find_property(m, id);
  if (i < 0) return kSysFail;
  const SysPropertyRecord* p = property_at(m, i);
  // The buffer may be larger than the value; the bytes beyond the stored size are left as they
  // were.
  if (size < p->size) return kSysBufTooSmall;
  std::memcpy(buffer, p->value, static_cast<size_t>(p->size));
  return kSysOk;
}

// Gives out the stored block itself, not a copy. It stays valid until SysCompMgrSetProp replaces
// it with a longer value or the manager is destroyed. If the value is longer than `size`, `*out`
// is untouched and the result is still kSysOk, so callers need to preset it.
int32_t SysCompMgrGetPropPtr(SysCompMgr* m, uint32_t id, void** out, int32_t size) {
  if (!m || !out || size <= 0) return kSysBadArg;
  Locked l(m->lock);
  const int32_t i = find_property(m, id);
  if (i < 0) return kSysFail;
  const SysPropertyRecord* p = property_at(m, i);
  if (size >= p->size) *out = p->value;
  return kSysOk;
}

int32_t SysCompMgrSetProp(SysCompMgr* m, uint32_t id, const void* data, int32_t size) {
  if (!m || !data || size <= 0) return kSysBadArg;
  Locked l(m->lock);
  const int32_t i = find_property(m, id);
  if (i >= 0) {
    SysPropertyRecord* p = property_at(m, i);
    if (p->size >= size) {  // a stored size never shrinks
      // Writes in place, so pointers already given out stay valid. Setting 4 bytes over a stored 8
      // changes the first four, keeps the rest, and readers still need room for 8.
      std::memcpy(p->value, data, static_cast<size_t>(size));
      return kSysOk;
    }
  }
  // Rounds up to a multiple of four: 5 bytes take a block of 8 with three zero bytes at the end.
  // The row keeps the true size, 5.
  const size_t rounded = (static_cast<size_t>(size) + 3) & ~size_t{3};
  void* value = SysMemAlloc(m->pool, rounded);
  if (!value) return kSysNoMemory;
  std::memset(value, 0, rounded);
  std::memcpy(value, data, static_cast<size_t>(size));
  const SysPropertyRecord row{id, size, value};
  // The new row is appended before the old one goes, so a failure leaves the old value in place.
  // Appending does not shift index `i`, which is therefore still right for the removal below.
  const int32_t rc = SysRecordArrayAppend(m->properties, &row, nullptr);
  if (rc != kSysOk) {
    SysMemFree(m->pool, value);
    return rc;
  }
  if (i >= 0) {
    SysMemFree(m->pool, property_at(m, i)->value);
    SysRecordArrayRemove(m->properties, i, 1);
  }
  return kSysOk;
}

int32_t SysCompMgrEnumBegin(SysCompMgr* m, void** cursor) {
  if (!m || !cursor) return kSysBadArg;
  auto* c = static_cast<EnumCursor*>(SysMemAlloc(m->pool, sizeof(EnumCursor)));
  if (!c) return kSysNoMemory;
  *c = EnumCursor{0, nullptr};
  // Without a registry, or when its enumeration fails to start, the cursor still works and lists
  // the class table alone.
  if (void* r = plugin_registry(m))
    if (reinterpret_cast<PluginEnumBeginFn>(registry_entry(r, 4))(r, &c->registryCursor) != kSysOk)
      c->registryCursor = nullptr;
  *cursor = c;
  return kSysOk;
}

int32_t SysCompMgrEnumNext(SysCompMgr* m, void* cursor, ComponentClassInfo* info) {
  if (!m || !cursor || !info) return kSysBadArg;
  auto* c = static_cast<EnumCursor*>(cursor);
  {
    Locked l(m->lock);
    if (c->index < SysRecordArrayCount(m->classes)) {
      // The index moves on under the same lock as the read; `row` must not be used after this
      // block.
      const SysClassRecord* row = class_at(m, c->index++);
      *info = ComponentClassInfo{row->classId, row->mainType, row->subType, row->priority};
      return kSysOk;
    }
  }
  if (!c->registryCursor || !m->registry) return kSysNotAvailable;
  auto next = reinterpret_cast<PluginEnumNextFn>(registry_entry(m->registry, 5));
  for (;;) {
    // Any result other than kSysOk ends the walk and goes to the caller unchanged, including the
    // registry's own end code.
    const int32_t rc = next(m->registry, c->registryCursor, info);
    if (rc != kSysOk) return rc;
    if (!lookup_class(m, info->classId, nullptr)) return kSysOk;  // built-in ids come once
  }
}

int32_t SysCompMgrEnumEnd(SysCompMgr* m, void* cursor) {
  if (!m || !cursor) return kSysBadArg;
  auto* c = static_cast<EnumCursor*>(cursor);
  // The registry's cursor is closed first, because the block that holds it is freed next.
  if (c->registryCursor && m->registry)
    reinterpret_cast<PluginEnumEndFn>(registry_entry(m->registry, 6))(m->registry,
                                                                      c->registryCursor);
  SysMemFree(m->pool, c);
  return kSysOk;
}

// Reads the pool from the property table, not from the manager's own field. The result is null
// when the manager is null, the property is not set, or its value is larger than a pool handle.
SysPool SysCompMgrPool(SysCompMgr* m) {
  SysPool pool = nullptr;
  if (m && SysCompMgrGetProp(m, kPropMemoryPool, &pool, sizeof pool) != kSysOk) pool = nullptr;
  return pool;
}
