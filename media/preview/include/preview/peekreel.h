// The media preview library ("Peekreel.dll") as the media application
// calls it when the navigation program asks to preview one file: a photo
// in the photo previewer, a song or recording in the music preview window,
// by the file's extension. Arguments are borrowed for the length of the
// call. UI thread only.
#pragma once

#include <cstdint>

#include "ce/module.h"
#include "ce/types.h"
#include "ce/winuser.h"

class CMPtrArray;
struct PlayerBinding;
struct SysCompMgr;

// The host's link to the navigation program, as this library uses it.
class PreviewNavLink {
 public:
  // 203 a music preview starts (with its path), 1129 full screen, 1134
  // toolbar back, 1135 / 1136 around a video preview. 1 when sent.
  virtual int32_t Request(HWND window, int32_t code, const WCHAR* path) = 0;
  // The link's current media window, saved and put back around a preview.
  virtual HWND CurrentWindow() = 0;
  virtual void SetCurrentWindow(HWND window) = 0;

 protected:
  ~PreviewNavLink() = default;
};

enum PreviewKind : int32_t {
  kPreviewNone = 0,
  kPreviewPhoto = 1,
  kPreviewMusic = 2,
  kPreviewVideo = 3
};

// What the library puts in the host's list of dialog stacks while a
// preview lasts: its open kit dialogs, in opening order.
struct PreviewDialogStack {
  int32_t (*count)();
  HWND (*at)(int32_t index);  // null outside 0 .. count - 1
};

// The kind of a path by its extension (from its last ".", ASCII letters in
// any case, at most five characters with the dot). A path without its
// terminator within `capacity` characters is of no kind.
PreviewKind PreviewKindOfPath(const WCHAR* path, int32_t capacity);

// 2 when the library's pictures cannot be set up, 5 when the path is not
// an existing file (a folder, missing, or not terminated within 260
// characters), else 0 (also for a path of no kind and when the user keeps
// the background music).
typedef int (*PreViewFn)(HINSTANCE resources, HWND host, SysCompMgr* manager, PreviewNavLink* link,
                         PlayerBinding* player, CMPtrArray* dialogStacks, const WCHAR* path);

#define PEEKREEL_MODULE u"Peekreel.dll"
#define PEEKREEL_EXPORT "fnPreView"
