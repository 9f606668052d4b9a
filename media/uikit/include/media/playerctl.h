// The player control library ("Tunedrive.dll") as its callers see it: the
// play screens' notification interface, the play-setting record, the
// messages between the players, the controller window and the manager
// window, and one signature per export.
#pragma once

#include <cstdint>

#include "ce/types.h"

typedef struct HWND__* HWND;

class CMediaQueryList;

// The calling view's notices, on its UI thread. Eight operations in this
// order; the library never deletes an observer.
class PlayerObserver {
 public:
  virtual void OnCurrentChanged(int32_t id) = 0;
  virtual void OnStarted(int32_t id) = 0;
  virtual void OnPaused(int32_t id) = 0;
  virtual void OnStopped(int32_t id) = 0;
  virtual void OnResumed(int32_t id) = 0;
  virtual void OnProgress(int32_t id, int32_t position, int32_t duration) = 0;
  virtual void OnListFinished() = 0;
  virtual void OnAborted() = 0;

 protected:
  ~PlayerObserver() = default;
};

// Six 32-bit words: 0, 0, order type, repeat type, EQ mode, 0.
struct PlaySetting {
  int32_t reserved0;
  int32_t reserved1;
  int32_t orderType;
  int32_t repeatType;
  int32_t eqMode;
  int32_t reserved5;
};
static_assert(sizeof(PlaySetting) == 24);

// Controller types of Init.
constexpr int32_t kControllerMusic = 0;
constexpr int32_t kControllerBook = 1;
constexpr int32_t kControllerBookOnPlaycore = 2;

// Play status.
constexpr int32_t kPlayPaused = 0;
constexpr int32_t kPlayPlaying = 1;
constexpr int32_t kPlayStopped = 2;
constexpr int32_t kPlayNoController = 3;

// Repeat types: the entry, the whole list, the list once.
constexpr int32_t kRepeatOne = 0;
constexpr int32_t kRepeatAll = 1;
constexpr int32_t kRepeatOnce = 2;

// Posted to the manager window when a list ran out or playback was stopped
// from outside.
constexpr UINT kPlayerMsgListDone = 0xC08;
// The controller's hidden window: class and title.
constexpr const WCHAR* kPlayerControllerClass = u"LmxPlayerController";
// The navigation program is told of each file the music controller starts.
constexpr int32_t kNavRequestPlaying = 213;

// The navigation link as the player control library takes it (the link
// argument of Init): Request(code, text).
class PlayerNavLink {
 public:
  virtual int32_t Request(int32_t code, const WCHAR* text) = 0;

 protected:
  ~PlayerNavLink() = default;
};

typedef int32_t (*TdInitFn)(void* host, void* navLink, int32_t controllerType);
typedef void (*TdVoidFn)();
typedef int32_t (*TdPlaySingleFileFn)(const WCHAR* path, int32_t id, int32_t start);
typedef void (*TdSetPlaySettingFn)(const PlaySetting* setting);
typedef void (*TdGetPlayProgressFn)(int32_t* position, int32_t* duration);
typedef int32_t (*TdGetFn)();
typedef void (*TdSetObserverFn)(PlayerObserver* observer);
typedef void (*TdSetManagerFn)(HWND manager);
typedef int32_t (*TdSetViewFn)(CMediaQueryList* list, int32_t index, int32_t start);
typedef void (*TdSetPlayIndexFn)(int32_t index, int32_t restart);
typedef void (*TdSetFn)(int32_t value);
typedef void (*TdGetMediaInfoFn)(const WCHAR* path, void* record);
