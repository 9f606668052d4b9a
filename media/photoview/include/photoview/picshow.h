// The photo and video view library ("Picshow.dll"): what its callers see.
// The media application loads it by name, calls fnPhoto and unloads it;
// the camera library calls fnPreviewVideo for each recorded clip.
// Arguments are native pointers and handles.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "ce/winuser.h"

class CMPtrArray;
class CMediaLibClient;
struct SysCompMgr;

// What the library puts in the host's list of dialog stacks while an
// entry point runs: its open kit dialogs, in opening order.
struct LibDialogStack {
  int32_t (*count)();
  HWND (*at)(int32_t index);  // null outside 0 .. count - 1
};

// 0 after the photo list ran; 1 when it cannot start; 2 without manager.
typedef int (*PicshowPhotoFn)(HINSTANCE resources, HWND parent, intptr_t spare, void* player,
                              CMediaLibClient* library, SysCompMgr* manager, void* navLink,
                              void* musicLink, CMPtrArray* dialogStacks);
// 0 after the clip's view ran; 1 when it cannot start.
typedef int (*PicshowPreviewFn)(HWND parent, const WCHAR* clip, CMPtrArray* dialogStacks);

#define PICSHOW_MODULE u"Picshow.dll"
#define PICSHOW_PHOTO_EXPORT "fnPhoto"
#define PICSHOW_PREVIEW_EXPORT "fnPreviewVideo"
