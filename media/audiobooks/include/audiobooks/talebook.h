// The audiobook view library ("Talebook.dll") as the media application
// sees it: one export, called modally with the host's shared objects.
// The pointers are borrowed for the call.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "ce/winuser.h"

class CMPtrArray;
class CMediaLibClient;
class PlayerNavLink;
struct PlayerBinding;
struct SysCompMgr;

// The navigation link as the audiobook view library takes it; the host
// implements it over its own link. Every dialog of the library is listed
// while it is open. Borrowed for the length of the call.
class TalebookNavLink {
 public:
  // The window's index in the link's list; -1 for none.
  virtual int32_t AddWindow(HWND window) = 0;
  // 1 when a window was given.
  virtual int32_t RemoveWindow(HWND window) = 0;
  // 1225 hands over to the navigation program (media windows hidden
  // first). 1 when sent.
  virtual int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) = 0;
  // 1 while the host shows the media windows.
  virtual int32_t MediaShown() = 0;
  // The window the link treats as the current media view.
  virtual void SetCurrentWindow(HWND window) = 0;
  // The player control library's link, which the player screen hands to
  // the binding: it outlives the call, as the binding does.
  virtual PlayerNavLink* PlayerLink() = 0;

 protected:
  ~TalebookNavLink() = default;
};
constexpr int32_t kTalebookNavHandOver = 1225;

// 40002 when the library cannot start, 4096 after the close-all command,
// else the home dialog's result (0 back key, 1 OK, 2 Cancel).
typedef int32_t (*TalebookEntryFn)(HINSTANCE resources, HWND parent, CMediaLibClient* library,
                                   SysCompMgr* manager, TalebookNavLink* navLink,
                                   PlayerBinding* binding, CMPtrArray* hostStacks);
constexpr int32_t kTalebookNotStarted = 40002;

#define TALEBOOK_MODULE u"Talebook.dll"
#define TALEBOOK_EXPORT_NAME "fnAudioBook"
