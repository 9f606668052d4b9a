// The play views' options in section "MusicSetting" of the settings file
// "\hdd\user\Setting.ini": shuffle, repeat and equaliser are read at view
// start; shuffle, repeat, the player's current item and the view's
// position are written at view end, after a shuffle toggle and after a
// read that missed a key.
#pragma once

#include <cstdint>

#include "media/playerbinding.h"

struct PlaySettingsView {
  PlaySetting setting{};             // words 2, 3 and 4: Shuffle, Repeat, EQMode
  int32_t position = 0;              // the view's position, ms
  PlayerBinding* binding = nullptr;  // asked for the current item at write time
  const WCHAR* file = u"\\hdd\\user\\Setting.ini";
};

// Reads the three keys (defaults 0, 1, 0; 0, 2, 0 when the file cannot be
// opened) and writes at once when any was missing. 1 when the file opened.
int32_t ReadPlaySettings(PlaySettingsView* view);
// "Shuffle", "Repeat", "CurrentPlayID", "CurrentPlayPos" in this order; 0
// when the file cannot be opened.
int32_t WritePlaySettings(PlaySettingsView* view);
