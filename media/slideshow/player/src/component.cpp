// The slide player component (class 0x90840322): a table of 15 entries
// inside the object forwarding to the CSlidePlayer behind it.
#include <new>

#include "media/slideshow.h"

namespace {

// Puts a table of untyped entries in front of a CSlidePlayer, so that a host can drive the show
// through the component object. SlidePlayerComponentCreate allocates the object and fills the
// table, but the player exists only once the Init entry has succeeded; until then the forwarding
// entries return kSysBadArg. Uninit stops the show and frees both the player and the object, so
// the pointer is dead after it succeeds. Because entries points at the table inside the same
// object, the object must not be copied or moved.
struct SlideComponent {
  const SysEntry* entries;
  SysCompMgr* manager;
  CSlidePlayer* player;
  SysEntry table[15];
};

SysPool PoolOf(SysCompMgr* manager) {
  SysPool pool = nullptr;
  SysCompMgrGetProp(manager, kPropMemoryPool, &pool, sizeof(pool));
  return pool;
}

CSlidePlayer* Player(void* o) { return o ? static_cast<SlideComponent*>(o)->player : nullptr; }

// A repeated call keeps the existing player and returns kSysOk. If the player's own Init fails,
// the player is deleted and the pointer cleared, so Init can be tried again; the player's error
// code is replaced by kSysFail.
int32_t Init(void* o, const void*) {
  auto* c = static_cast<SlideComponent*>(o);
  if (!c) return kSysBadArg;
  if (c->player) return kSysOk;
  c->player = new (std::nothrow) CSlidePlayer(PoolOf(c->manager));
  if (!c->player) return kSysNoMemory;
  if (c->player->Init(c->manager) != kSysOk) {
    delete c->player;
    c->player = nullptr;
    return kSysFail;
  }
  return kSysOk;
}

int32_t Uninit(void* o) {
  auto* c = static_cast<SlideComponent*>(o);
  if (!c || !c->player) return kSysBadArg;
  // A running show ends (with its notification) before it is freed; the
  // player's destructor destroys every timer armed for it.
  c->player->Stop();
  delete c->player;
  c->player = nullptr;
  // The manager pointer lives inside c, so the pool is looked up before c is released. It must be
  // the pool that SlidePlayerComponentCreate allocated from.
  SysMemFree(PoolOf(c->manager), c);
  return kSysOk;
}

int32_t GetClassId(void* o, uint32_t* id) {
  if (!o || !id) return kSysBadArg;
  *id = kClassSlidePlayer;
  return kSysOk;
}

int32_t GetVersion(void*, int32_t* major, int32_t* minor, int32_t* build, WCHAR* text,
                   int32_t capacity) {
  if (major) *major = 3;
  if (minor) *minor = 0;
  if (build) *build = 0;
  if (text) SysFormatVersion(3, 0, 0, u"Sep 10 2007", text, capacity);
  return kSysOk;
}

int32_t SetActive(void* o, int32_t active, int32_t extra) {
  CSlidePlayer* p = Player(o);
  return p ? p->SetActive(active, extra) : kSysBadArg;
}
int32_t GetProperty(void* o, uint32_t id, void* out, int32_t size) {
  CSlidePlayer* p = Player(o);
  return p ? p->GetProperty(id, out, size) : kSysBadArg;
}
int32_t SetProperty(void* o, uint32_t id, const void* value, int32_t size) {
  CSlidePlayer* p = Player(o);
  return p ? p->SetProperty(id, value, size) : kSysBadArg;
}
int32_t SetNotify(void* o, SlideNotifyFn fn, void* user) {
  CSlidePlayer* p = Player(o);
  return p ? p->SetNotify(fn, user) : kSysBadArg;
}
int32_t SetSurface(void* o, const SlideSurface* s) {
  CSlidePlayer* p = Player(o);
  return p ? p->SetSurface(s) : kSysBadArg;
}
int32_t Redraw(void* o, int32_t a, int32_t b) {
  CSlidePlayer* p = Player(o);
  return p ? p->Redraw(a, b) : kSysBadArg;
}
int32_t SetSource(void* o, const SlideSource* s) {
  CSlidePlayer* p = Player(o);
  return p ? p->SetSource(s) : kSysBadArg;
}
int32_t Play(void* o) {
  CSlidePlayer* p = Player(o);
  return p ? p->Play() : kSysBadArg;
}
int32_t Pause(void* o) {
  CSlidePlayer* p = Player(o);
  return p ? p->Pause() : kSysBadArg;
}
int32_t StopShow(void* o) {
  CSlidePlayer* p = Player(o);
  return p ? p->Stop() : kSysBadArg;
}

// The cast drops the signature, so a caller has to convert an entry back to its exact function
// type before calling it.
template <class Fn>
SysEntry E(Fn f) {
  return reinterpret_cast<SysEntry>(f);
}

}  // namespace

int32_t SlidePlayerComponentCreate(SysCompMgr* manager, void** object) {
  if (!manager || !object) return kSysBadArg;
  auto* c = static_cast<SlideComponent*>(SysMemAlloc(PoolOf(manager), sizeof(SlideComponent)));
  if (!c) return kSysNoMemory;
  // The memory is raw and no constructor runs; zeroing it gives the null player that Init and
  // Player() test for.
  SysMemSet(c, 0, sizeof(*c));
  // The position in the table is the contract with callers: Play is entry 12, for example, and
  // entry 5 stays null. Inserting or reordering entries would redirect existing calls.
  const SysEntry table[15] = {E(&Init),      E(&Uninit),     E(&GetClassId),  E(&GetVersion),
                              E(&SetActive), nullptr,        E(&GetProperty), E(&SetProperty),
                              E(&SetNotify), E(&SetSurface), E(&Redraw),      E(&SetSource),
                              E(&Play),      E(&Pause),      E(&StopShow)};
  for (int i = 0; i < 15; ++i) c->table[i] = table[i];
  c->entries = c->table;
  c->manager = manager;
  *object = c;
  return kSysOk;
}

int32_t SlidePlayerRegister(SysCompMgr* manager) {
  return SysCompMgrRegister(manager, kClassSlidePlayer, 0, 0, 0, &SlidePlayerComponentCreate);
}

CSlidePlayer* SlidePlayerOf(void* component) { return Player(component); }
