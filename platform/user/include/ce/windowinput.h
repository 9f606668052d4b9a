// The display back end's input (the SDL2 window's mouse, keys and close)
// handed to the window layer as pen, keys and WM_CLOSE; what the platform's
// main() gives display_start, and tests that start a display themselves.
#pragma once

#include "ce/displaybackend.h"

namespace ce {

DisplayInput& window_input();

}  // namespace ce
