// The blitter holder and the destroy call its blitter registered.
#include "media/blitterholder.h"

#include <atomic>
#include <cstdlib>

#include "media/blitter.h"
#include "media/sys.h"

namespace {

std::atomic<BlitterDestroyFn> g_destroy{BlitterDestroy};

}  // namespace

// Holders look this up when destroyed, so a change also affects existing ones; null leaves their
// blitters undestroyed.
void BlitterHolderRegisterDestroy(BlitterDestroyFn destroy) { g_destroy.store(destroy); }

int32_t BlitterHolderCreate(SysCompMgr* /*manager*/, BlitterHolder** holder) {
  if (!holder) return kSysBadArg;
  auto* h = static_cast<BlitterHolder*>(std::calloc(1, sizeof(BlitterHolder)));
  *holder = h;
  if (!h) return kSysNoMemory;
  // Points into the holder itself, so a holder must not be copied byte for byte.
  h->slotAddress = &h->slot;
  return kSysOk;
}

int32_t BlitterHolderGet(BlitterHolder* holder, Blitter*** slot) {
  if (!holder || !slot || !holder->slotAddress) return kSysBadArg;
  *slot = holder->slotAddress;
  return kSysOk;
}

int32_t BlitterHolderDestroy(BlitterHolder* holder) {
  if (!holder) return kSysOk;
  // A borrowed blitter belongs to someone else and outlives the holder.
  if (holder->slot && !holder->borrowed) {
    if (BlitterDestroyFn destroy = g_destroy.load()) destroy(holder->slot);
  }
  std::free(holder);
  return kSysOk;
}
