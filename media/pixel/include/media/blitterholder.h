// A holder for one blit context of the pixel pipeline: the decode session
// and the encoder create one, hand its slot to the blitter's create call,
// which stores the context there, and destroy the holder when done. The
// holder destroys the context it holds unless it is borrowed.
//
// Holders destroy with BlitterDestroy unless another call is registered
// (BlitterHolderRegisterDestroy, for tests' own blitters); with null
// registered a held context is not freed.
#pragma once

#include <cstdint>

#include "media/component.h"

struct Blitter;  // the pixel pipeline's blit context
using BlitterDestroyFn = void (*)(Blitter* blitter);

struct BlitterHolder {
  Blitter** slotAddress;  // &slot
  Blitter* slot;          // null until a blitter registers into it
  int32_t borrowed;       // 0: the holder destroys the blitter
};

// Sets the call holders use to destroy their blitters (null: none;
// BlitterDestroy at start). Holders destroyed afterwards use the call in
// force at that moment.
void BlitterHolderRegisterDestroy(BlitterDestroyFn destroy);

// A zeroed holder from the C heap (not the manager's pool). 0; 4 out of
// memory (*holder null); 2 for a null out pointer.
int32_t BlitterHolderCreate(SysCompMgr* manager, BlitterHolder** holder);
// The address of the holder's slot. 0; 2 for a null holder or out pointer.
int32_t BlitterHolderGet(BlitterHolder* holder, Blitter*** slot);
// Destroys the held blitter unless borrowed, then frees the holder. Null
// is ignored. Always 0.
int32_t BlitterHolderDestroy(BlitterHolder* holder);
