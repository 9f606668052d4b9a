// The map control's keys over the one map widget: ESC hides the cursor (in
// a modal screen it closes it with result 1), 5 and 6 zoom, the arrows and
// the diagonals pan, Enter sizes the map menu to the navigation menu's
// actions and, released on the main map screen, asks for the menu (request
// 9); the pan keys' release stops the panning. UI thread only.
#pragma once

#include <cstdint>

#include "peg/pegmessage.h"

class CMapWidget;

// Modes of a map control.
enum : int32_t {
  kMapModeMain = 0,
  kMapModeShow = 1,
  kMapModePick = 2,
  kMapModeRegion = 3,
};
constexpr WORD kMapMsgNavigate = 0x400C;
constexpr SHORT kMapRequestMenu = 9;

// A navigation request (0x400C) for the screen that holds `from`: the
// screen's window turns it into the screen the request tables name.
PegMessage MapNavigationRequest(PegThing* from, SHORT request);

struct MapKeyState {
  int32_t mode = kMapModeMain;
  bool enterPressed = false;
  int32_t result = 0;  // 0 none, 1 cancelled, 2 selected
};

// Handles a key press or release meant for `control`, which shows
// `widget`. 0 when the key was handled; -1 when the control's default
// handling takes it (`*listed` tells whether it was one of the map's keys,
// which end the start-up wait).
int HandleMapKey(CMapWidget* widget, PegThing* control, MapKeyState* state, const PegMessage& m,
                 bool* listed);
