// The controllers of the player control library: hidden kit windows that
// bind a player library by entry names, turn its posted notices into the
// observer's calls and survive another window taking the audio.
#pragma once

#include <cstdint>
#include <string>

#include "areadylb/areadylb.h"
#include "ce/module.h"
#include "media/playerctl.h"
#include "media/ptrcontainers.h"
#include "media/sysfile.h"
#include "media/uichecklist.h"
#include "media/uiwindow.h"
#include "playcore/playcore.h"

namespace tunedrive {

constexpr UINT_PTR kTimerNext = 1000;
constexpr UINT_PTR kTimerGiveUp = 1001;
constexpr UINT_PTR kTimerResume = 1002;
constexpr int32_t kPathChars = 260;
constexpr int32_t kShortFileMs = 330;

// Slots of the player library's entries.
enum Slot : int32_t {
  kInit,
  kPlayName,
  kSetPlay,
  kSetBackward,
  kSetForward,
  kSetVolDown,
  kSetVolUp,
  kSetPause,
  kSetOwner,
  kSetStop,
  kClosePlayer,
  kGetMediaDuration,
  kGetVolume,
  kIsMute,
  kSetMute,
  kPlaySeekTo,
  kGetMediaInfo,
  kSetVolume,
  kSetPlaySetting,
  kSetEQ,
  kSetStartPause,
  kSlotCount
};

class Controller : public UiWindow {
 public:
  explicit Controller(void* host) : m_host(host) {}
  ~Controller() override;

  // The library bound and the window made; 0 when binding failed (the
  // controller stays with what was bound).
  virtual int32_t Start() = 0;
  virtual void Teardown() = 0;

  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void CheckReactivate() override { AfterResume(); }
  void OnCardRemoved(int32_t) override { StopRequest(); }
  void OnCardInserted(int32_t) override {
    if (m_interrupted) m_seen502 = 1;
  }

  // Exports, in the controller's terms.
  void SetManager(HWND w) { m_manager = w; }
  void SetObserver(PlayerObserver* o) { m_observer = o; }
  virtual int32_t SetView(CMediaQueryList* list, int32_t index, int32_t start) = 0;
  virtual void SetPlaySetting(const PlaySetting*) {}
  virtual void SetPlayIndex(int32_t, int32_t) {}
  virtual void SetOrderType(int32_t) {}
  virtual int32_t GetOrderType() { return 0; }
  virtual void SetRepeatType(int32_t) {}
  virtual int32_t GetRepeatType() { return kRepeatAll; }
  void SetVolume(int32_t v) { Call1(kSetVolume, v); }
  int32_t GetVolume() { return Call0(kGetVolume); }
  void VolumeUp() { Call0(kSetVolUp); }
  void VolumeDown() { Call0(kSetVolDown); }
  void SetMute(int32_t f) { Call1(kSetMute, f); }
  int32_t IsMute() { return Call0(kIsMute); }
  virtual void SetPos(int32_t) = 0;
  virtual void SetEQ(int32_t) {}
  virtual void GetMediaInfo(const WCHAR* path, void* record) = 0;
  int32_t GetPlayStatus() const { return m_status; }
  void GetPlayProgress(int32_t* position, int32_t* duration) const;
  int32_t GetCurPlayID() const { return m_current; }
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Forward() = 0;
  virtual void Rewind() = 0;
  virtual void PlayPre() = 0;
  virtual void PlayNext(int32_t automatic) = 0;
  virtual int32_t PlaySingleFile(const WCHAR*, int32_t, int32_t) { return 0; }
  virtual bool IsMusic() const = 0;

 protected:
  // The player's notices and the controller's timers.
  virtual void OnProgressNotice(int32_t position, int32_t duration) = 0;
  virtual void OnPausedNotice() = 0;
  virtual void OnStoppedNotice() = 0;
  virtual void OnEndNotice() = 0;
  virtual void OnTimer(UINT_PTR id) = 0;
  virtual void TakeAudio() = 0;
  virtual void AfterResume() = 0;
  virtual void StopRequest() = 0;

  int32_t MakeWindow();
  // Looks up names into slots in order; false at the first missing one.
  bool BindNames(HMODULE module, const Slot* slots, int32_t count);
  int32_t Call0(Slot s);
  int32_t Call1(Slot s, int32_t v);
  void PostDone();
  bool ReadIdentity(const WCHAR* path, SysFileInfo* out);
  bool IdentityUnchanged();

  void* m_host;
  CMediaQueryList* m_list = nullptr;
  int32_t m_current = -1;
  int32_t m_status = kPlayStopped;
  HMODULE m_playcore = nullptr;
  PlayerObserver* m_observer = nullptr;
  HWND m_manager = nullptr;
  int32_t m_position = 0;
  int32_t m_duration = 0;
  int32_t m_interrupted = 0;
  int32_t m_wasNotPlaying = 0;
  int32_t m_seen503 = 0;
  int32_t m_seen502 = 0;
  int32_t m_resumePending = 0;
  WCHAR m_path[kPathChars] = {};
  SysFileInfo m_identity{};
  void* m_entries[kSlotCount] = {};
};

// The library-wide navigation link given to Init.
PlayerNavLink* NavLink();

Controller* NewMusicController(void* host);
Controller* NewBookController(void* host, int32_t type);

}  // namespace tunedrive
