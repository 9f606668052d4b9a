// A plug-in library: registers one class with a component of its own and,
// to make the manager's table grow while others look classes up, a run of
// further classes behind it.
#include <cstring>

#include "media/component.h"

namespace {

// Hands the manager classes whose factories live in this library. Create builds a Probe that
// carries its own entry table and pool, so the manager's calls go through that table and Uninit
// can free the block without other state. The bulk classes exist only as registrations, since
// their factory refuses to build anything.
constexpr uint32_t kPluginClass = 0x90000001;
constexpr uint32_t kBulkFirst = 0x90001000;
constexpr int32_t kBulkCount = 512;

struct Probe {
  SysComponent header;
  SysEntry table[4];
  SysPool pool;
};

int32_t Init(void*, const void*) { return kSysOk; }
int32_t Uninit(void* o) {
  auto* p = static_cast<Probe*>(o);
  // The pool was saved by Create because the block must return to the pool it came from; o is dead
  // after this.
  SysMemFree(p->pool, p);
  return kSysOk;
}
int32_t GetClassId(void*, uint32_t* id) {
  if (!id) return kSysBadArg;
  *id = kPluginClass;
  return kSysOk;
}
int32_t GetVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                   int32_t capacity) {
  return SysFormatVersion(major ? (*major = 2) : 2, minor ? (*minor = 1) : 1,
                          build ? (*build = 0) : 0, u"plug", text, capacity);
}

int32_t Create(SysCompMgr* m, void** out) {
  if (!m || !out) return kSysBadArg;
  SysPool pool = SysCompMgrPool(m);
  auto* p = static_cast<Probe*>(SysMemAlloc(pool, sizeof(Probe)));
  if (!p) return kSysNoMemory;
  std::memset(p, 0, sizeof *p);
  p->table[0] = reinterpret_cast<SysEntry>(Init);
  p->table[1] = reinterpret_cast<SysEntry>(Uninit);
  p->table[2] = reinterpret_cast<SysEntry>(GetClassId);
  p->table[3] = reinterpret_cast<SysEntry>(GetVersion);
  // The table sits inside the Probe, so it lives exactly as long as the component.
  p->header.entries = p->table;
  p->header.manager = m;
  p->pool = pool;
  *out = p;
  return kSysOk;
}

int32_t Bulk(SysCompMgr*, void**) { return kSysCompFail; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t QXB_RegisterComponents(SysCompMgr* m) {
  int32_t rc = SysCompMgrRegister(m, kPluginClass, 0x1000000, 9, 7, Create);
  // Class ids run from 0x90001000 to 0x900011FF; only the first registration's status reaches the
  // caller.
  for (int32_t i = 0; i < kBulkCount; ++i)
    SysCompMgrRegister(m, kBulkFirst + static_cast<uint32_t>(i), 0, 0, 0, Bulk);
  return rc;
}
