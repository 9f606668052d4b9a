// The music view library ("Tuneshelf.dll") as its callers see it. The
// media application loads it by name, calls fnMusic (or fnRecording) with
// its shared objects and unloads it when the call returns.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "ce/winuser.h"

class CMPtrArray;
class CMediaLibClient;
class PlayerNavLink;
struct SysCompMgr;
struct PlayerBinding;

// The navigation link as the music view library takes it; the host
// implements it over its own link. Every window of the library is listed
// while it is open, so the navigation program's forwarded answers and the
// language notice reach it. Borrowed for the length of one call.
class TuneshelfNavLink {
 public:
  // The window's index in the link's list; -1 for none.
  virtual int32_t AddWindow(HWND window) = 0;
  // 1 when a window was given.
  virtual int32_t RemoveWindow(HWND window) = 0;
  // 202 show a recording's place, 203 ask a recording's position, 204 a
  // file deleted, 1225 hand over to the navigation program (media windows
  // hidden first), 1325 ask the current position. 1 when sent.
  virtual int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) = 0;
  // The language index the host last told its windows.
  virtual int32_t LanguageIndex() = 0;
  // 1 while the host shows the media windows.
  virtual int32_t MediaShown() = 0;
  // The window the link treats as the current media view.
  virtual void SetCurrentWindow(HWND window) = 0;
  // The player control library's link, which the play views hand to the
  // player binding: it outlives the call, as the binding does.
  virtual PlayerNavLink* PlayerLink() = 0;

 protected:
  ~TuneshelfNavLink() = default;
};

// Requests of the link this library sends.
enum : int32_t {
  kTsNavShowPlace = 202,
  kTsNavItemPosition = 203,
  kTsNavFileDeleted = 204,
  kTsNavHandOver = 1225,
  kTsNavWantPosition = 1325,
};

// 2 when the library did not start, 4096 when the user closed every
// window at once, else the first window's result.
typedef int32_t (*TuneshelfMusicFn)(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                    SysCompMgr* manager, TuneshelfNavLink* navLink,
                                    PlayerBinding* binding, CMPtrArray* dialogStacks);
typedef int32_t (*TuneshelfRecordingFn)(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                        SysCompMgr* manager, int32_t recording,
                                        TuneshelfNavLink* navLink, PlayerBinding* binding,
                                        CMPtrArray* dialogStacks);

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
