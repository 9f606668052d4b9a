// The recorder view library ("Voxdeck.dll") as its caller sees it: the
// media application loads it by name when the user opens the voice
// recorder, calls fnRecorder with its shared objects and unloads it when
// the call returns. The navigation link is the add-media library's
// interface (addmedia/importly.h), which the host implements over its own
// link. Arguments are borrowed for the length of the call. UI thread only.
#pragma once

#include "addmedia/importly.h"

// 1 in every case. The component manager comes third and the media
// library's client fourth.
typedef int (*VoxdeckRecorderFn)(HINSTANCE resources, HWND parent, SysCompMgr* manager,
                                 CMediaLibClient* library, AddMediaNavLink* navLink,
                                 PlayerBinding* player, CMPtrArray* dialogStacks);

#define VOXDECK_MODULE u"Voxdeck.dll"
#define VOXDECK_RECORDER_EXPORT "fnRecorder"

// The library's run behind the export.
int VoxdeckRecorder(HINSTANCE resources, HWND parent, SysCompMgr* manager, CMediaLibClient* library,
                    AddMediaNavLink* navLink, PlayerBinding* player, CMPtrArray* dialogStacks);
