// The SDL2 window back end (built when SDL2 is found).
#pragma once

#include <string>

#include "ce/displaybackend.h"

namespace ce {

bool sdl_start(DisplayInput* input, std::string* error);
void sdl_stop();
void sdl_flush();

}  // namespace ce
