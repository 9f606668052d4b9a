// The music view library ("Tuneshelf.dll") as its callers see it. The
// media application loads it by name, calls fnMusic (or fnRecording) with
// its shared objects and unloads it when the call returns.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "ce/winuser.h"

class CMPtrArray;
class CMediaLibClient;
struct SysCompMgr;
struct PlayerBinding;

// 2 when the library did not start, 4096 when the user closed every
// window at once, else the first window's result.
typedef int32_t (*TuneshelfMusicFn)(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                    SysCompMgr* manager, void* navLink, PlayerBinding* binding,
                                    CMPtrArray* dialogStacks);
typedef int32_t (*TuneshelfRecordingFn)(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                        SysCompMgr* manager, int32_t recording, void* navLink,
                                        PlayerBinding* binding, CMPtrArray* dialogStacks);

#define TUNESHELF_MODULE u"Tuneshelf.dll"
#define TUNESHELF_MUSIC_EXPORT "fnMusic"
#define TUNESHELF_RECORDING_EXPORT "fnRecording"
#define TUNESHELF_COUNTER_EXPORT "nMusic"

// The library's dialog stack as it stands in the host's list during a
// call: its open kit dialogs, in opening order.
struct MvDialogStack {
  int32_t (*count)();
  HWND (*at)(int32_t index);  // null outside 0 .. count - 1
};
