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
#include "media/uichecklist.h"

// Entry signatures of the player control library.
typedef int32_t (*PlayerInitFn)(void* host, void* navLink, int32_t controllerType);
typedef void (*PlayerUnInitFn)();
typedef int32_t (*PlayerFn0)();
typedef void (*PlayerFn1)(int32_t);
typedef void (*PlayerFn2)(int32_t, int32_t);
typedef void (*PlayerManagerFn)(HWND);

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
  void Play(int32_t a, int32_t b);
  void Stop(int32_t a, int32_t b);
  void Pause(int32_t a, int32_t b);
  void Forward(int32_t a, int32_t b);
  void Rewind(int32_t a, int32_t b);
  void PlayPrevious(int32_t a);
  void PlayNext(int32_t a);
  void SetMute(int32_t a);
  void SetOrderType(int32_t a);
  void SetRepeatType(int32_t a);
  void SetEQ(int32_t a);
  // Made on first use; null without a client or when the list cannot be
  // opened (the next call tries again).
  CMediaQueryList* GetQueryList1();
  CMediaQueryList* GetQueryList2();
  CMediaQueryList* GetQueryList3();
  // Unload, then the three sources and lists deleted.
  void Release();

  // The player control library's entry points, in the record's order.
  PlayerInitFn Init;
  PlayerUnInitFn UnInit;
  void* PlaySingleFile;
  void* SetPlaySetting;
  void* GetPlayProgress;
  void* GetCurPlayID;
  void* SetObserver;
  PlayerManagerFn SetManagerEntry;
  void* SetView;
  void* SetPlayIndex;
  PlayerFn1 SetOrderTypeEntry;
  void* GetRepeatType;
  void* GetOrderType;
  PlayerFn1 SetRepeatTypeEntry;
  void* SetVolume;
  PlayerFn1 SetMuteEntry;
  void* SetPos;
  void* GetVolume;
  void* VolumeDown;
  void* VolumeUp;
  void* IsMute;
  void* GetMediaInfo;
  PlayerFn0 GetPlayStaus;
  PlayerFn2 PlayEntry;
  PlayerFn2 StopEntry;
  PlayerFn2 PauseEntry;
  PlayerFn2 ForwardEntry;
  PlayerFn2 RewindEntry;
  PlayerFn1 PlayPre;
  PlayerFn1 PlayNextEntry;
  PlayerFn1 SetEQEntry;
  HMODULE module;
  CMediaQueryList* list1;
  CMediaQueryList* list2;
  CMediaQueryList* list3;
  CMediaLibClient* client;
  uint32_t state;
  HWND manager;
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
