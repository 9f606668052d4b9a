// The SDL2 window back end. It is a module of its own
// (libplatform_display_sdl.so beside the display library) that the display
// opens when a window is asked for, so programs that run headless never load
// SDL2 and the libraries it pulls in. Its undefined symbols (the frame
// buffer, the screen size, the key names) resolve against the display
// library already in the process.
#pragma once

#include <string>

#include "ce/displaybackend.h"

namespace ce {

struct SdlBackEnd {
  bool (*start)(DisplayInput* input, std::string* error);
  void (*stop)();
  void (*flush)();
};

}  // namespace ce

#define TREK_SDL_BACKEND_ENTRY "trek_display_sdl_backend"
#define TREK_SDL_BACKEND_MODULE "libplatform_display_sdl.so"

extern "C" const ce::SdlBackEnd* trek_display_sdl_backend();
