// The host's one record through which the media application and its view
// libraries reach the player control library. The music view library
// loads "Tunedrive.dll" into it and fills the entry points by name; the
// host then plays, pauses and changes settings through the wrappers, each
// skipped while its entry is not bound. The record also owns the three
// media query lists the player screens share. Its fields stand in this
// order: it is the contract between the host and the libraries.
#pragma once

#include <cstdint>

#include "ce/kernel.h"
#include "media/playerctl.h"
#include "media/uichecklist.h"

// One signature per export of the player control library
// (media/playerctl.h); the wrappers that take more values drop them.
struct PlayerBinding {
  explicit PlayerBinding(CMediaLibClient* client);
  ~PlayerBinding() = default;

  // UnInit when bound, the library freed, the entries, module and state
  // cleared (the lists, the client and the manager stay).
  void Unload();
  void SetManager(HWND window);
  // 3 while unbound.
  int32_t GetPlayState();
  // The photo view library's name for it (1 while music plays).
  int32_t GetState() { return GetPlayState(); }
  void Play(int32_t = 0, int32_t = 0);
  void Stop(int32_t = 0, int32_t = 0);
  void Pause(int32_t = 0, int32_t = 0);
  void Forward(int32_t = 0, int32_t = 0);
  void Rewind(int32_t = 0, int32_t = 0);
  void PlayPrevious(int32_t a);
  void PlayNext(int32_t a);
  void SetMute(int32_t a);
  void SetOrderType(int32_t a);
  void SetRepeatType(int32_t a);
  void SetEQ(int32_t a);
  // The other wrappers the views use; unbound: nothing, and the neutral
  // values (-1 id, 0 order type, volume and mute, 1 repeat type; progress
  // 0 and 0).
  void SetObserver(PlayerObserver* observer);
  void SetPlayIndex(int32_t index, int32_t restart);
  int32_t GetOrderType();
  int32_t GetRepeatType();
  void SetVolume(int32_t volume);
  void SetPos(int32_t position);
  int32_t GetVolume();
  void VolumeDown();
  void VolumeUp();
  int32_t IsMute();
  int32_t GetCurPlayID();
  void GetPlayProgress(int32_t* position, int32_t* duration);
  void GetMediaInfo(const WCHAR* path, void* record);
  void SetPlaySetting(const PlaySetting* setting);
  int32_t SetView(CMediaQueryList* list, int32_t index, int32_t start);
  // SetView at the entry of a record id (index -1 when it is not there).
  int32_t SetViewById(CMediaQueryList* list, int32_t id, int32_t start);
  int32_t PlaySingleFile(const WCHAR* path, int32_t id, int32_t start);

  // Unload, then "Tunedrive.dll" loaded and bound by name; at the first
  // missing name unloaded again (UnInit when already bound) and 0. Else
  // Init's result, after which the manager is set.
  int32_t Bind(void* host, void* navLink, int32_t controllerType,
               const WCHAR* library = u"Tunedrive.dll");
  // The music list (GetQueryList1) or the recording list (GetQueryList2)
  // played from an index (out of range: -1): SetView the first time and
  // after the other list (stopped first), SetPlayIndex while it stays.
  void ShowMusic(int32_t index);
  void ShowRecording(int32_t index);
  // Made on first use; null without a client or when the list cannot be
  // opened (the next call tries again).
  CMediaQueryList* GetQueryList1();
  CMediaQueryList* GetQueryList2();
  CMediaQueryList* GetQueryList3();
  // Unload, then the three sources and lists deleted.
  void Release();

  // The player control library's entry points, in the record's order.
  TdInitFn Init;
  TdVoidFn UnInit;
  TdPlaySingleFileFn PlaySingleFileEntry;
  TdSetPlaySettingFn SetPlaySettingEntry;
  TdGetPlayProgressFn GetPlayProgressEntry;
  TdGetFn GetCurPlayIDEntry;
  TdSetObserverFn SetObserverEntry;
  TdSetManagerFn SetManagerEntry;
  TdSetViewFn SetViewEntry;
  TdSetPlayIndexFn SetPlayIndexEntry;
  TdSetFn SetOrderTypeEntry;
  TdGetFn GetRepeatTypeEntry;
  TdGetFn GetOrderTypeEntry;
  TdSetFn SetRepeatTypeEntry;
  TdSetFn SetVolumeEntry;
  TdSetFn SetMuteEntry;
  TdSetFn SetPosEntry;
  TdGetFn GetVolumeEntry;
  TdVoidFn VolumeDownEntry;
  TdVoidFn VolumeUpEntry;
  TdGetFn IsMuteEntry;
  TdGetMediaInfoFn GetMediaInfoEntry;
  TdGetFn GetPlayStaus;
  TdVoidFn PlayEntry;
  TdVoidFn StopEntry;
  TdVoidFn PauseEntry;
  TdVoidFn ForwardEntry;
  TdVoidFn RewindEntry;
  TdSetFn PlayPre;
  TdSetFn PlayNextEntry;
  TdSetFn SetEQEntry;
  HMODULE module;
  CMediaQueryList* list1;
  CMediaQueryList* list2;
  CMediaQueryList* list3;
  CMediaLibClient* client;
  uint32_t state;
  HWND manager;
  // Makes the shared lists (1 music, 2 recordings, 3 audiobooks), opened;
  // null when one cannot be had. It is the code of the module that made
  // the record (the host), so a list a view library asks for first still
  // lives in code that stays loaded: the library is unloaded while the
  // lists, their listeners and the player's calls on them live on.
  CMediaQueryList* (*makeList)(CMediaLibClient* client, int32_t which);
};

// The photo view library knows the same record as its background music
// player link.
using MusicPlayerLink = PlayerBinding;

// The exported names in the record's order, for the library that binds it.
extern const char* const kPlayerEntryNames[31];
// What the music view library does: loads the library (when not loaded)
// and resolves every entry by name; unloads again when any is missing,
// else Init(host, navLink, controllerType) and SetManager(manager). 1 when
// bound.
int32_t PlayerBindingLoad(PlayerBinding* binding, LPCWSTR library, void* host, void* navLink,
                          int32_t controllerType);
