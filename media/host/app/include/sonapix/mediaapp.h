// The media application's start-up: one instance, its language library,
// the component manager with the built-in classes, the media library over
// the database (its version checked first), the player component, the
// library client, the main window, the navigation link and the player
// binding, all made once and kept until the process ends.
#pragma once

#include <cstdint>

#include "ce/module.h"
#include "media/component.h"
#include "media/medialibclient.h"
#include "media/playerbinding.h"
#include "media/ptrcontainers.h"
#include "sonapix/navlink.h"

class MainMenuWnd;

constexpr uint32_t kClassPlayer = 0x91040100;
constexpr const char16_t* kSonapixTitle = u"Sonapix";

// The process-wide host objects the view libraries borrow.
class PlayerNavLink;

struct SonapixHost {
  HINSTANCE instance = nullptr;
  int32_t cardPresent = 0;
  SysCompMgr* manager = nullptr;
  void* library = nullptr;
  void* player = nullptr;
  CMediaLibClient* client = nullptr;
  CNavLink* link = nullptr;
  // The link the music and audiobook views hand to the player binding (the
  // player control library calls it as its own interface).
  PlayerNavLink* playerLink = nullptr;
  PlayerBinding* binding = nullptr;
  // The host's window groups (CMPtrArray of windows each) and the list the
  // view libraries put their dialog stacks in while their calls run.
  CMPtrArray* groups = nullptr;
  CMPtrArray* stacks = nullptr;
  // The program's built-in classes (the library, the player, codecs).
  int32_t (*registerClasses)(SysCompMgr* manager) = nullptr;
};
SonapixHost& Host();

class MediaApp {
 public:
  // Made on first use; null when it cannot be allocated.
  static MediaApp* Get();
  // Forgets the instance (tests and the program's end).
  static void Destroy();

  // 1 when every step succeeded; objects that exist are kept, so a second
  // run only fills what is missing.
  int32_t Initialize(HINSTANCE instance);
  void Shutdown();

  HINSTANCE Resources() const { return m_resources; }
  void SetResources(HINSTANCE module) { m_resources = module; }
  MainMenuWnd* Window() const { return m_window; }
  const WCHAR* Title() const { return m_title; }

 private:
  MediaApp();
  int32_t SetUpLibrary();

  HINSTANCE m_resources = nullptr;
  WCHAR m_title[260] = {};
  MainMenuWnd* m_window = nullptr;
};

// The program entry's work: 0 another instance runs, -1 no MediaApp, 16
// the start-up failed, else the quit message's wParam.
int SonapixMain(HINSTANCE instance);
// Exported by the program: its argument unchanged before the entry ran,
// else the result of a further start-up.
extern "C" int32_t StartUp(int32_t value);

// "<program folder>\reskit.dll" for language 1 (and any number outside 1
// to 11), "reskit<n>.dll" for the others; null when it cannot be had.
HMODULE LoadResourceLibrary(int32_t language);
// The new library replaces the current one only once it loaded: 1, else 0.
int32_t SwitchResourceLibrary(int32_t language);

// 1 image, 8 audiobook, 2 audio, 4 video, 22 playlist, 0 anything else.
int32_t ClassifyMediaFile(const WCHAR* path, const WCHAR* images, const WCHAR* audio,
                          const WCHAR* video, const WCHAR* audiobooks);
