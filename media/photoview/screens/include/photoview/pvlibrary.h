// What the library's screens share while an entry point runs: the host's
// objects borrowed for the call and the library's own resources. One per
// loaded library, on the host's UI thread.
#pragma once

#include <cstdint>

#include "ce/module.h"
#include "media/component.h"
#include "photoview/navlink.h"

class CMediaLibClient;
class ThumbEngineClient;

// The host's background music player as the screens use it.
class PvMusicLink {
 public:
  // 1 while music plays.
  virtual int32_t GetState() = 0;
  virtual void Stop() = 0;

 protected:
  ~PvMusicLink() = default;
};

struct PvLibraryState {
  HINSTANCE resources = nullptr;
  SysCompMgr* manager = nullptr;
  CMediaLibClient* library = nullptr;
  ThumbEngineClient* engine = nullptr;
  PvNavLink* link = nullptr;
  PvMusicLink* music = nullptr;
  int32_t cardPresent = 0;
};

PvLibraryState& PvState();

// The photo list's and calendar's title. The host's one language library
// serves every view library: the add-media pick list takes 109 for its
// title too, and 108 is the music view's delete-playlist question.
constexpr UINT kPvTextTitle = 109;
