// "Voxdeck.dll": the recorder view library's one export.
#include "recorder/voxdeck.h"

// Hands the call to VoxdeckRecorder and returns its result unchanged; the first two arguments swap
// places, since the inner call takes the parent window first.
#define VOXDECK_EXPORT extern "C" __attribute__((visibility("default")))

VOXDECK_EXPORT int fnRecorder(HINSTANCE resources, HWND parent, SysCompMgr* manager,
                              CMediaLibClient* library, VoxdeckNavLink* navLink,
                              PlayerBinding* player, CMPtrArray* dialogStacks) {
  return VoxdeckRecorder(resources, parent, manager, library, navLink, player, dialogStacks);
}
