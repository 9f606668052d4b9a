// The add-media library ("Importly.dll") as its callers see it: the media
// application loads it by name when the navigation program asks to attach
// media to an item, calls fnAddMediaInit with its shared objects and
// unloads it when the call returns; while the call runs the host may ask
// fnAddMediaExist and bring the run back with fnAddMediaShow. Every choice
// reaches the navigation program through the navigation link, never as a
// return value. Arguments are native pointers and handles, borrowed for the
// length of the call. UI thread only.
#pragma once

#include <cstdint>

#include "ce/module.h"
#include "ce/types.h"
#include "ce/winuser.h"

class CMPtrArray;
class CMediaLibClient;
struct PlayerBinding;
struct SysCompMgr;

// The host's link to the navigation program, as this library uses it. The
// host implements it over its own link object.
class AddMediaNavLink {
 public:
  // The window receives the navigation program's forwarded copy-data
  // answers (code 200: the position) and language notices while listed.
  virtual int32_t AddWindow(HWND window) = 0;
  virtual int32_t RemoveWindow(HWND window) = 0;
  // 205 attach and finish (media windows hidden first), 206 attach and go
  // on, 1325 store the navigation program's position with a record (-1:
  // only answer it), 1129 (a view went full screen) and 1134-1136 posted
  // as they are. 1 when sent.
  virtual int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) = 0;
  // The language index the host last told its windows.
  virtual int32_t LanguageIndex() = 0;
  // 1 while the host shows the media windows (the recorder comes back to
  // the front after its save window only then).
  virtual int32_t MediaShown() { return 1; }

 protected:
  ~AddMediaNavLink() = default;
};

// Requests of the navigation link this library sends.
enum : int32_t {
  kNavShowRecordingItem = 201,
  kNavShowRecordingPlace = 202,
  kNavAttachAndFinish = 205,
  kNavAttachAndContinue = 206,
  kNavStorePosition = 1325,
  kNavFullScreen = 1129,
  kNavToolbarNormal = 1134,
  kNavCameraStarts = 1135,
  kNavCameraEnded = 1136,
};
// The navigation program's position answer: copy-data code 200 with a
// record of six doubles {latitude, longitude, altitude, ...} in degrees.
constexpr ULONG_PTR kNavPositionAnswer = 200;
constexpr DWORD kNavPositionBytes = 48;

// What the library puts in the host's list of dialog stacks while a run
// lasts: its open kit dialogs, in opening order.
struct AddMediaDialogStack {
  int32_t (*count)();
  HWND (*at)(int32_t index);  // null outside 0 .. count - 1
};

// 1 in every case.
typedef int (*AddMediaInitFn)(HINSTANCE resources, HWND parent, SysCompMgr* manager,
                              CMediaLibClient* library, HMODULE* cameraSlot,
                              AddMediaNavLink* navLink, PlayerBinding* player,
                              CMPtrArray* dialogStacks);
// 1 while a run's menu exists; the argument is not read.
typedef int (*AddMediaExistFn)(void* ignored);
// 0 without a live menu; 1 after the menu and the topmost dialog were
// brought to the front.
typedef int (*AddMediaShowFn)();

#define IMPORTLY_MODULE u"Importly.dll"
#define IMPORTLY_INIT_EXPORT "fnAddMediaInit"
#define IMPORTLY_EXIST_EXPORT "fnAddMediaExist"
#define IMPORTLY_SHOW_EXPORT "fnAddMediaShow"
