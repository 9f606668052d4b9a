// The navigation application's set-up of its image engine build
// (media_imageengine_nav): the component classes it registers, in their
// order, and the WBMP codec component that only this build has.
#pragma once

#include <cstdint>

#include "media/component.h"

constexpr uint32_t kClassWbmpDecoder = 0x81001005;
// The pixel component the thumbnail loader creates and scales with.
constexpr uint32_t kClassPixelComponent = 0x90840323;

// One registered class: id, kind, index and priority (3 for the codecs).
struct NavEngineClass {
  uint32_t classId;
  uint32_t kind;
  uint32_t index;
  uint32_t priority;
};

// The nine classes in registration order: BMP, JPEG, JPEG encoder, PNG,
// GIF and WBMP codecs, the thumbnail engine, the pixel component and the
// image view.
const NavEngineClass* NavEngineClasses(int32_t* count);

// Registers the nine classes; the first failure is answered (5 when a
// class is registered already).
int32_t NavEngineRegister(SysCompMgr* manager);

// The WBMP codec's factory (manager, out object): 2 for nulls, 4 out of
// memory. Entry 0 opens on a stream at a WBMP header (the stream is put
// back where it was), entry 6 hands out rows of 1-bit pixels.
int32_t WbmpDecoderCreate(SysCompMgr* manager, void** object);
